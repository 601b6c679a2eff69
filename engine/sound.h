// The engine's side of sound: opening and closing tracks, the per-frame sound
// feed, the sound clock and its tests, and the restart at frame 0.
#pragma once

#include <cstdint>

#include "audio/track.h"
#include "vexla.h"

namespace vexla {

/// Opens track n of `movie` (its record already allocated by the caller is
/// not assumed: this allocates and counts everything itself).  True when the
/// track opened; its bit is then set in EffectiveFlags by the caller.
bool OpenSoundTrack(VexlaMovie* movie, int n);
/// Closes every open track of `movie` and frees the shared audio tree area
/// when no track is open in any movie any more (ReleaseAudioTreeArea).
void CloseSoundTracks(VexlaMovie* movie);
/// Feeds this frame's sound to the open tracks and advances the sound clock.
void SoundFeed(VexlaMovie* movie);
/// True when the frame is late (the sync track played half a second past it).
bool SkipTest(VexlaMovie* movie);
/// True when the sync track has played up to the end of the current frame.
bool FrameEndReached(VexlaMovie* movie);
/// True when the current frame's sound fell short of its period (the sync
/// track's sound has ended): the frame period times it too.
bool SoundShort(VexlaMovie* movie);
/// Restarts the tracks when positioning at frame 0 (when this movie owns
/// every open track of the process).
void RestartTracks(VexlaMovie* movie);

}  // namespace vexla
