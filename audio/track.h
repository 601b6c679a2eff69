// Sound tracks and the sound driver: the record of one open track with its
// circular buffer and sound clock, the table of driver operations through
// which everything reaches a device, and the program-wide sound state.
#pragma once

#include <cstdint>

#include "audio/decode.h"
#include "vexla.h"

namespace vexla {

/// The size of a SoundTrack as the memory figures count it.
inline constexpr uint32_t kSoundTrackRecordSize = 132;

/// One open sound track.  The engine fills and feeds it (bufferStart to
/// chunkSize, sampleRate, noData, is16Bit, isStereo, starvedHandled); the
/// driver owns nextInDriver, device, deviceBufferSize, starved, playedBase
/// to periodBytes and movieFlags, moves readPos and lowers queuedBytes.
struct SoundTrack {
  uint8_t* bufferStart;
  uint8_t* bufferEnd;
  uint8_t* readPos;        ///< next byte the driver takes out
  uint8_t* writePos;       ///< next byte the engine writes
  uint32_t queuedBytes;    ///< written and not yet taken by the driver
  uint32_t bytesPerSecond;
  uint32_t bufferSize;
  uint32_t frameBytes1024;  ///< sound bytes per frame period, × 1024
  uint32_t clock1024;       ///< the sound clock beyond clockBase, × 1024
  uint32_t clockBase;       ///< whole bytes of the sound clock
  uint32_t lateMark1024;    ///< clock1024 + half a second of sound × 1024
  uint32_t deliveredBytes;  ///< written since the last restart, silence included
  uint32_t overflowCount;   ///< chunks cut short because the buffer was full
  uint32_t silenceCount;    ///< silence insertions after the device ran dry
  uint32_t chunkSize;       ///< TrackChunkMax with its two low bits cleared
  SoundTrack* nextInDriver;
  void* device;             ///< the driver's device; null while suspended
  uint32_t deviceBufferSize;
  uint32_t sampleRate;
  uint32_t noData;          ///< the last fed frame had no chunk for the track
  uint32_t is16Bit;
  uint32_t isStereo;
  uint32_t starved;         ///< set by DriverService when the device ran dry
  uint32_t starvedHandled;  ///< the engine has answered the current starve
  uint32_t playedBase;      ///< bytes written to the device in ended periods
  uint8_t* deviceBuffer1;   ///< header + data; one block holds both buffers
  uint8_t* deviceBuffer2;
  uint32_t periodStart;     ///< clock at the start of the current period, 0 before
  uint32_t periodMs;        ///< play time of periodBytes
  uint32_t periodBytes;     ///< bytes written to the device in the current period
  uint32_t movieFlags;      ///< EffectiveFlags as handed to DriverOpenTrack
  /// The silence to write in front of the next chunk when sound is switched
  /// back on: how far the delivered sound ran ahead of the sound clock when
  /// it was switched off (in this track's bytes, whole sample frames).
  uint32_t resumeSilence;
  /// For the sync track: the current frame has less sound than its period
  /// holds (the sound has run out, or nearly), so the sound cannot time the
  /// frame on its own: the frame period on the clock times it as well.
  uint32_t soundShort;
  /// The volume and pan last asked for (VexlaVolumePan), as given; a device
  /// opened again when the sound is switched back on gets them too, and
  /// one asked for while the sound is off gets them then.
  uint32_t volumePanAsked;  ///< 1 once asked for
  uint32_t volume;
  uint32_t pan;
};

/// The eight operations of a sound driver.  A driver counts as installed when
/// DriverOpenTrack is set.
struct SoundDriver {
  bool (*DriverOpenTrack)(uint32_t movieFlags, SoundTrack* track);
  void (*DriverCloseTrack)(SoundTrack* track);
  void (*DriverService)();
  uint32_t (*DriverPlayedBytes)(SoundTrack* track);
  void (*DriverResetTrack)(SoundTrack* track);
  void (*DriverSuspend)(SoundTrack* track);
  bool (*DriverResume)(SoundTrack* track);
  uint32_t (*DriverSetVolumePan)(uint32_t pan, uint32_t volume, SoundTrack* track);
};

/// The two-buffer drivers give a device no fewer bytes than this: up to
/// three queued bytes wait for more sound to come after them.
inline constexpr uint32_t kDeviceLeastBytes = 4;

/// The installed driver (all operations null until one is installed).
SoundDriver& InstalledDriver();
inline bool DriverInstalled() { return InstalledDriver().DriverOpenTrack != nullptr; }

/// Installs `driver` unless one is installed already; true when it was.
bool InstallDriver(const SoundDriver& driver);

// --- The program-wide sound state ------------------------------------------
// The count of tracks open in all movies and the decoder's work area, which
// every movie's tracks share, are kept here and changed only through these.

/// The number of tracks open in all movies.
uint32_t OpenTrackCount();
/// True while any sound track is open in any movie.
inline bool AnyTrackOpen() { return OpenTrackCount() != 0; }
/// Counts a track that opened / one that closed.
void CountTrackOpened();
void CountTrackClosed();
/// Calls the installed driver's DriverService when any track is open.
void ServiceSound();

/// The shared audio decoder work area (kAudioTreeAreaBytes), allocated on
/// first use and counted then in `movie`'s memory figures.  Null when it
/// cannot be had (the figures are then as they were).
uint32_t* AcquireAudioTreeArea(VexlaMovie* movie);
/// The work area as it is now (null before the first AcquireAudioTreeArea).
uint32_t* AudioTreeArea();
/// Frees the work area once no track is open in any movie (it stays counted
/// in the figures of the movie that allocated it).
void ReleaseAudioTreeArea();

/// The waveOut driver's table (what VexlaSoundUseWin installs).
const SoundDriver& WaveOutDriver();

/// Bytes of one sample frame of the track: 1, 2 or 4.
inline uint32_t TrackFrameBytes(const SoundTrack* t) {
  return SampleFrameBytes(t->isStereo != 0, t->is16Bit != 0);
}
inline uint8_t TrackSilence(const SoundTrack* t) { return t->is16Bit ? 0 : 0x80; }
/// Where the current frame ends on the sync track's sound clock, in bytes of
/// its sound: clockBase + clock1024 / 1024.
inline uint32_t TrackFrameEnd(const SoundTrack* t) { return t->clockBase + t->clock1024 / 1024; }

/// The track in slot n of a movie, or null.
inline SoundTrack* MovieTrack(VexlaMovie* m, int n) { return static_cast<SoundTrack*>(m->Track[n]); }

}  // namespace vexla
