// Sound figures for the playback statistics.
#pragma once

#include <cstdint>

#include "vexla.h"

namespace vexla {

/// The silence count of the movie's sync track (how often its device ran
/// dry and silence was put in), 0 without a sync track.
uint32_t SyncTrackSilences(const VexlaMovie* movie);

}  // namespace vexla
