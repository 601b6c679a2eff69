// Sound while no sound driver is built in: track bits are accepted and no
// track opens, so every sound step has nothing to do.
#include "engine/sound.h"

namespace vexla {

bool AnyTrackOpen() { return false; }
void ServiceSound() {}
bool OpenSoundTrack(VexlaMovie*, int) { return false; }
void CloseSoundTracks(VexlaMovie*) {}
void SoundFeed(VexlaMovie*) {}
bool SkipTest(VexlaMovie*) { return false; }
bool FrameEndReached(VexlaMovie*) { return true; }
void RestartTracks(VexlaMovie*) {}

}  // namespace vexla
