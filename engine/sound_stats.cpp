// Sound figures for the playback statistics, read from the sync track.
#include "engine/sound_stats.h"

#include "audio/track.h"

namespace vexla {

uint32_t SyncTrackSilences(const VexlaMovie* m) {
  if (m->SyncTrack < 0 || m->SyncTrack > 6) return 0;
  const auto* t = static_cast<const SoundTrack*>(m->Track[m->SyncTrack]);
  return t ? t->silenceCount : 0;
}

}  // namespace vexla
