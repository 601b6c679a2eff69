// A movie with two sound tracks for the tests that play a whole movie
// through a driver and compare what the devices played with the movie's
// sound: its PCM never holds the silence byte of its track, so that the
// played sound with its silences taken out must equal the movie's sound
// byte for byte.
#pragma once

#include <algorithm>
#include <vector>

#include "sound_movies.h"

namespace soundtest {

struct DriverMovie {
  RawMovie raw;
  Pcm track[2];  ///< the sound of tracks 0 and 1, frame after frame
};

/// Track 0: 8-bit mono 22050 Hz, plain; track 1: 16-bit stereo 22050 Hz,
/// compressed; 15 frames a second, the first frame carrying a quarter
/// second more as a lead.
inline DriverMovie TwoTrackMovie(size_t frames = 45) {
  DriverMovie m;
  TrackSpec mono{AudioFormat{}, {}, 0};
  mono.format.compressed = false;
  TrackSpec stereo{AudioFormat{}, {}, 0};
  stereo.format.stereo = stereo.format.sixteen = true;
  for (size_t k = 0; k < frames; ++k) {
    const size_t lead = k == 0 ? 5512 : 0;
    Pcm a = Noise(1470 + lead, 7 + static_cast<uint32_t>(k));
    for (uint8_t& b : a)
      if (b == 0x80) b = 0x81;
    Pcm b = Noise(4 * (1470 + lead), 900 + static_cast<uint32_t>(k));  // never 0
    m.track[0].insert(m.track[0].end(), a.begin(), a.end());
    m.track[1].insert(m.track[1].end(), b.begin(), b.end());
    mono.frames.push_back(std::move(a));
    stereo.frames.push_back(std::move(b));
  }
  m.raw = SoundMovie({{0, mono}, {1, stereo}}, frames);
  return m;
}

/// `played` without the bytes of silence.
inline Pcm WithoutSilence(const Pcm& played, uint8_t silence) {
  Pcm out;
  std::copy_if(played.begin(), played.end(), std::back_inserter(out), [&](uint8_t b) { return b != silence; });
  return out;
}

/// Plays the movie to its end on the hand-driven clock, as the player's
/// loop does, then lets the devices play out what they hold.
inline void PlayToTheEnd(VexlaMovie* m) {
  for (uint32_t k = 0; k < m->FrameCount; ++k) {
    VexlaDoFrame(m);
    if (k + 1 == m->FrameCount) break;
    VexlaNextFrame(m);
    for (int waited = 0; VexlaWait(m) && waited < 10000; ++waited) plat::ClockAdvance(1);
  }
  for (int i = 0; i < 100; ++i) {
    plat::ClockAdvance(20);
    VexlaSoundCheck();
  }
}

}  // namespace soundtest
