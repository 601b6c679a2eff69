// Audio chunk decompression: lossless delta-coded PCM with byte trees.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vexla.h"

namespace vexla {

/// The decoder's work area: four regions of 512 node words, tree k in region k.
inline constexpr size_t kAudioTreeAreaBytes = 8192;
inline constexpr uint32_t kAudioTreeRegionWords = 512;

/// What DecodeAudioChunk made of a chunk.
enum class AudioChunkStatus {
  Decoded,  ///< the unpacked length was written with the chunk's sound
  NoData,   ///< the data-present bit was 0: nothing was written
  Damaged,  ///< the chunk could not be decoded as a chunk of the track: the
            ///< unpacked length was written, silence where sound was missing
};

/// Decodes the bitstream of one compressed chunk (`bitBytes` bytes from chunk
/// offset 8) into `unpacked` bytes of PCM, written from `pos` on in the
/// circular buffer [start, end), continuing at `start` whenever `end` is
/// reached.  For plain linear output pass [dest, dest + unpacked) and `dest`.
/// `area` is the kAudioTreeAreaBytes work area (16-byte aligned).
///
/// `trackFormat` is the track's TrackFormat word: a chunk whose stereo or
/// 16-bit bit differs from it, whose trees do not fit their regions, or whose
/// bitstream ends before its last code is written as silence of the track's
/// format; a length that is not whole sample frames gets silence after its
/// last whole frame.  Nothing is ever read outside [bits, bits + bitBytes)
/// or written outside [start, end); exactly `unpacked` bytes are written
/// unless the data-present bit is 0 (or pos lies outside the buffer).
AudioChunkStatus DecodeAudioChunk(const uint8_t* bits, size_t bitBytes, uint32_t unpacked,
                                  uint32_t* area, uint8_t* start, uint8_t* end, uint8_t* pos,
                                  uint32_t trackFormat);

/// The same, written plainly step by step (one byte at a time, the shared
/// byte-tree walker): the reference the fast decoder is tested against.
AudioChunkStatus DecodeAudioChunkReference(const uint8_t* bits, size_t bitBytes, uint32_t unpacked,
                                           uint32_t* area, uint8_t* start, uint8_t* end,
                                           uint8_t* pos, uint32_t trackFormat);

/// Bytes of one sample frame (one sample of every channel): 1, 2 or 4.
constexpr uint32_t SampleFrameBytes(bool stereo, bool sixteen) {
  return (sixteen ? 2u : 1u) * (stereo ? 2u : 1u);
}
/// The same for a TrackFormat word (TrackStereo, Track16Bit).
constexpr uint32_t SampleFrameBytes(uint32_t trackFormat) {
  return SampleFrameBytes((trackFormat & TrackStereo) != 0, (trackFormat & Track16Bit) != 0);
}
/// The silence byte of a TrackFormat word: 0 for 16-bit, 0x80 for 8-bit.
constexpr uint8_t SilenceByte(uint32_t trackFormat) {
  return (trackFormat & Track16Bit) ? 0 : 0x80;
}

/// Writes `count` bytes of `value` from `pos` in the circular buffer
/// [start, end); returns the position after them.
uint8_t* FillCircular(uint8_t* start, uint8_t* end, uint8_t* pos, size_t count, uint8_t value);
/// Copies `count` bytes from `src` to `pos` in the circular buffer; returns
/// the position after them.
uint8_t* CopyCircular(uint8_t* start, uint8_t* end, uint8_t* pos, const uint8_t* src, size_t count);

}  // namespace vexla
