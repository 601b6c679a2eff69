// The exported sound functions: volume and pan, which tracks have sound,
// a frame's track data, switching sound on when the device cannot reopen,
// and the installed driver.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "platform/platform.h"
#include "platform/wave.h"
#include "platform/inspect.h"
#include "sound_movies.h"

using namespace soundtest;

namespace {

// The defaults give 8-bit mono at 22050 Hz.
AudioFormat Format(bool compressed, bool stereo = false, bool sixteen = false) {
  AudioFormat f;
  f.rate = 22050;
  f.compressed = compressed;
  f.stereo = stereo;
  f.sixteen = sixteen;
  return f;
}

class SoundApi : public SoundMovieTest {};

}  // namespace

TEST_F(SoundApi, VolumePanReachesTheNamedTracksDevices) {
  TrackSpec a{Format(false), Chunks(2, 100)}, b{Format(false, true), Chunks(2, 200)};
  MoviePtr m = Open(SoundMovie({{1, a}, {3, b}}, 2), OpenTrack1 | OpenTrack3);
  ASSERT_NE(m, nullptr);
  // The device list also counts devices opened earlier, so the two new ones are found from its
  // end, in track order.
  const size_t devA = plat::HeadlessWaveDeviceCount() - 2, devB = devA + 1;
  EXPECT_EQ(VexlaVolumePan(m.get(), OpenTrack3, 70000, 16384), 0u);  // 70000 acts as 65536
  // The low word is left, the high word right. Volume is capped at 65535, and pan 16384 is halfway
  // from full left to the centre at 32768: left stays whole, right is 65535 * 16384 / 32768 =
  // 32767.
  EXPECT_EQ(plat::HeadlessWaveDeviceInfo(devB).volume, (32767u << 16) | 65535u);
  EXPECT_EQ(plat::HeadlessWaveDeviceInfo(devA).volume, 0xFFFFFFFFu);  // untouched
  VexlaVolumePan(m.get(), OpenAllTracks, 32768, 100000);  // pan beyond 65536: full right
  // Full right leaves the left word 0 and gives the right word the whole 32768. The mono track
  // gets the same value as the stereo one.
  EXPECT_EQ(plat::HeadlessWaveDeviceInfo(devA).volume, 32768u << 16);
  EXPECT_EQ(plat::HeadlessWaveDeviceInfo(devB).volume, 32768u << 16);
  EXPECT_EQ(VexlaVolumePan(nullptr, OpenAllTracks, 0, 0), 0u);

  // Open mask 0: the movie has a sound track, but none is opened.
  MoviePtr silent = Open(SoundMovie({{1, a}}, 2), 0);
  EXPECT_EQ(VexlaVolumePan(silent.get(), OpenAllTracks, 0, 0), 0u);  // no track: no call
}

// The sound switched off and on again plays on a device opened anew: it
// keeps the volume and pan asked for, also when asked while it was off.
TEST_F(SoundApi, VolumePanOutlastsSwitchingTheSoundOff) {
  TrackSpec a{Format(false, true), Chunks(4, 1470)};
  MoviePtr m = Open(SoundMovie({{0, a}}, 4), OpenTrack0);
  ASSERT_NE(m, nullptr);
  VexlaDoFrame(m.get());
  VexlaNextFrame(m.get());
  // The first row sets the volume while the device is open, the second while it is closed. Pan
  // 16384 halves the right side, 32768 to 16384; pan 65536 silences the left. The results differ,
  // so the second round can't pass on the first one's setting.
  for (const auto& [volume, pan, whileOff, expected] :
       {std::tuple{32768u, 16384u, false, (16384u << 16) | 32768u},
        std::tuple{65536u, 65536u, true, 65535u << 16}}) {
    if (!whileOff) EXPECT_EQ(VexlaVolumePan(m.get(), OpenTrack0, volume, pan), 0u);
    EXPECT_EQ(VexlaSoundOnOff(m.get(), 0), 1u);
    if (whileOff) VexlaVolumePan(m.get(), OpenTrack0, volume, pan);  // no device to take it now
    EXPECT_EQ(VexlaSoundOnOff(m.get(), 1), 1u);
    // Switching on opens a new device, the last in the list.
    const size_t reopened = plat::HeadlessWaveDeviceCount() - 1;
    EXPECT_TRUE(plat::HeadlessWaveDeviceInfo(reopened).open);
    EXPECT_EQ(plat::HeadlessWaveDeviceInfo(reopened).volume, expected) << "volume " << volume << " pan " << pan;
  }
}

TEST_F(SoundApi, SoundInTrackLooksAtTheHeaderOnly) {
  TrackSpec a{Format(false), Chunks(1, 10)};
  RawMovie raw = SoundMovie({{2, a}}, 1);
  // Both halves of a format word are needed: tracks 4 and 5 have one each and must count as
  // silent.
  raw.header.trackFormat[4] = 0x40000000u;  // present with rate 0
  raw.header.trackFormat[5] = 22050;        // rate without the present bit
  MoviePtr m = Open(raw, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(VexlaSoundInTrack(m.get(), OpenTrack2), 1u);  // not opened, still has sound
  // One named track with sound is enough, although track 0 has none.
  EXPECT_EQ(VexlaSoundInTrack(m.get(), OpenTrack0 | OpenTrack2), 1u);
  EXPECT_EQ(VexlaSoundInTrack(m.get(), OpenTrack4), 0u);
  EXPECT_EQ(VexlaSoundInTrack(m.get(), OpenTrack5), 0u);
  EXPECT_EQ(VexlaSoundInTrack(m.get(), 0x2000u >> 1), 0u);  // outside the track bits
  EXPECT_EQ(VexlaSoundInTrack(nullptr, OpenAllTracks), 0u);
}

TEST_F(SoundApi, GetTrackDataCopiesOrDecodesTheFramesChunk) {
  const Pcm pcm16 = Noise(400, 9);
  // The second frame is an empty chunk, not a missing one: the call must return 0 for both kinds.
  TrackSpec plain{Format(false), {Noise(300, 1), Pcm{}}};
  TrackSpec packed{Format(true, true, true), {pcm16, pcm16}};
  RawMovie raw = SoundMovie({{1, plain}, {3, packed}}, 2);
  // No track is opened, so the data has to come from the frame's record and not from a playing
  // track.
  MoviePtr m = Open(raw, 0);
  ASSERT_NE(m, nullptr);
  std::vector<uint8_t> dest(1000, 0xA5);
  // Two tracks are named but one is delivered, the lower: 300 bytes, not 400 or 700.
  EXPECT_EQ(VexlaGetTrackData(m.get(), dest.data(), OpenTrack1 | OpenTrack3), 300u);  // track 1
  EXPECT_EQ(std::vector<uint8_t>(dest.begin(), dest.begin() + 300), *plain.frames[0]);
  // The byte just past the data keeps its fill value, which shows that the copy stopped at 300.
  EXPECT_EQ(dest[300], 0xA5);
  EXPECT_EQ(VexlaGetTrackData(m.get(), dest.data(), OpenTrack3), 400u);
  EXPECT_EQ(std::vector<uint8_t>(dest.begin(), dest.begin() + 400), pcm16);
  EXPECT_EQ(dest[400], 0xA5);
  EXPECT_EQ(VexlaGetTrackData(m.get(), dest.data(), OpenTrack0), 0u);  // no chunk
  EXPECT_EQ(VexlaGetTrackData(m.get(), dest.data(), 0), 0u);
  VexlaNextFrame(m.get());
  std::fill(dest.begin(), dest.end(), 0xA5);
  EXPECT_EQ(VexlaGetTrackData(m.get(), dest.data(), OpenTrack1), 0u);  // chunk length 4
  EXPECT_EQ(dest[0], 0xA5);
}

TEST_F(SoundApi, GetTrackDataHandsSpecialLengthsBackAndStaysInsideTheDestination) {
  using namespace vexla::writer;
  RawMovie raw = fixtures::PlainMovie({}, false);
  // The track is described by hand, since its chunks below claim lengths that don't match their
  // contents.
  raw.header.trackFormat[0] = Format(true).Word();
  raw.header.trackChunkMax[0] = 64;
  BitWriter off;
  // A first bit of 0 says that the bitstream holds no sound, so the claimed length is all such a
  // chunk carries.
  off.PutBit(0);
  const std::vector<uint8_t> offBits = off.Finish();
  const Pcm big = Noise(200, 4);
  // One record per case, in the order they are read below: the length with all bits set, 50
  // without data, and 200 real bytes against a maximum of 64.
  for (auto chunk : {CompressedAudioChunk(0xFFFFFFFFu, offBits), CompressedAudioChunk(50, offBits),
                     CompressedAudioChunk(big, false, false)}) {
    RecordParts parts;
    parts.audio[0] = chunk;
    parts.video = {0, 0, 0, 0};
    raw.AddRecord(parts);
  }
  raw.FillCounts();
  MoviePtr m = Open(raw, 0);
  ASSERT_NE(m, nullptr);
  // The 16 bytes beyond the track's maximum are a guard zone.
  std::vector<uint8_t> dest(64 + 16, 0xA5);
  EXPECT_EQ(VexlaGetTrackData(m.get(), dest.data(), OpenTrack0), 0xFFFFFFFFu);
  VexlaNextFrame(m.get());
  EXPECT_EQ(VexlaGetTrackData(m.get(), dest.data(), OpenTrack0), 50u);  // nothing decoded
  // Checked after both calls, so it covers the first special length as well.
  EXPECT_EQ(dest, std::vector<uint8_t>(80, 0xA5));
  VexlaNextFrame(m.get());
  // 200 bytes claimed, the destination holds TrackChunkMax = 64.
  EXPECT_EQ(VexlaGetTrackData(m.get(), dest.data(), OpenTrack0), 64u);
  // The sound is cut, not refused: the first 64 bytes are still decoded correctly.
  EXPECT_EQ(std::vector<uint8_t>(dest.begin(), dest.begin() + 64), Pcm(big.begin(), big.begin() + 64));
  EXPECT_EQ(std::vector<uint8_t>(dest.begin() + 64, dest.end()), std::vector<uint8_t>(16, 0xA5));
}

TEST_F(SoundApi, SoundStaysOffWhenTheSyncDeviceCannotReopen) {
  TrackSpec a{Format(false), Chunks(4, 1470)};
  MoviePtr m = Open(SoundMovie({{0, a}}, 4), OpenTrack0);
  ASSERT_NE(m, nullptr);
  // Gets playback going first, so that the switch acts on a track in use.
  VexlaDoFrame(m.get());
  VexlaNextFrame(m.get());
  EXPECT_EQ(VexlaSoundOnOff(m.get(), 0), 1u);
  // Makes just the next open fail, so the later try in this test gets its device.
  plat::HeadlessWaveFailOpens(1);
  EXPECT_EQ(VexlaSoundOnOff(m.get(), 1), 0u);
  // A failed switch must leave the movie marked as off; otherwise it would wait on a device that
  // isn't there.
  EXPECT_EQ(m->SoundOff, 1u);
  EXPECT_EQ(VexlaWait(m.get()), 0u);  // nothing holds the frames back
  EXPECT_EQ(VexlaSoundOnOff(m.get(), 1), 1u);  // a later try succeeds
  EXPECT_EQ(m->SoundOff, 0u);
  EXPECT_NE(Track(m.get(), 0)->device, nullptr);
}

TEST_F(SoundApi, TheFirstDriverInstalledStays) {
  TrackSpec a{Format(false), Chunks(1, 10)};
  MoviePtr m = Open(SoundMovie({{0, a}}, 1), OpenTrack0);  // installs waveOut if none was
  ASSERT_NE(m, nullptr);
  // A driver is in place since the open above, so this call installs nothing and returns 0.
  EXPECT_EQ(VexlaSoundUseWin(), 0);
  // The service function's address serves as the driver's identity.
  EXPECT_EQ(vexla::InstalledDriver().DriverService, vexla::WaveOutDriver().DriverService);
  EXPECT_EQ(VexlaSoundCheck(), 1u);
  // Destroying the movie closes its track, and the check drops from 1 to 0 while the driver stays
  // installed.
  m.reset();
  EXPECT_EQ(VexlaSoundCheck(), 0u);  // no track open
}
