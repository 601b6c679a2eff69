// The simulated legacy video window of the headless backend.  The window is
// a buffer of its own; switching banks writes its contents back to the bank
// it showed and loads the new bank, so that memory and window always agree
// the way a mapped window would.
#include "platform/vidmem.h"

#include "platform/headless/headless.h"
#include "platform/inspect.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat {
namespace {

struct VideoState {
  alignas(64) uint8_t window[kVideoWindowBytes] = {};
  std::vector<uint8_t> memory;
  uint32_t granularity = kVideoWindowBytes;
  size_t mapped = 0;  // memory offset the window shows
  std::vector<uint16_t> log;

  // Bytes of the window that lie inside the memory.
  size_t Inside() const { return mapped < memory.size() ? std::min<size_t>(kVideoWindowBytes, memory.size() - mapped) : 0; }
  void Flush() {
    if (size_t n = Inside()) std::memcpy(memory.data() + mapped, window, n);
  }
  void Load() {
    size_t n = Inside();
    if (n) std::memcpy(window, memory.data() + mapped, n);
    std::memset(window + n, 0, kVideoWindowBytes - n);
  }
};

VideoState& State() {
  static VideoState* state = new VideoState;  // lives as long as the process
  return *state;
}

uint8_t* Window() { return State().window; }

}  // namespace

const VideoMemoryOps HeadlessVideoMemory = {.window = Window};

bool VideoMemoryReset(size_t bytes, uint32_t granularity, uint8_t fill) {
  // Only while the window in use is this one (not on a backend without it).
  if (VideoWindow() != State().window || bytes == 0 || granularity == 0) return false;
  VideoState& s = State();
  s.memory.assign(bytes, fill);
  s.granularity = granularity;
  s.mapped = 0;
  s.log.clear();
  s.Load();
  return true;
}

void VideoSetBank(uint16_t code) {
  VideoState& s = State();
  s.Flush();
  s.mapped = size_t{code} * s.granularity;
  s.log.push_back(code);
  s.Load();
  // Whatever lies past the memory's end is not there: writes to it are lost.
}

const uint8_t* VideoMemory(size_t* bytes) {
  VideoState& s = State();
  s.Flush();
  if (bytes) *bytes = s.memory.size();
  return s.memory.empty() ? nullptr : s.memory.data();
}

void VideoMemoryWrite(size_t offset, const void* source, size_t count) {
  VideoState& s = State();
  if (offset >= s.memory.size()) return;
  count = std::min(count, s.memory.size() - offset);
  s.Flush();
  std::memcpy(s.memory.data() + offset, source, count);
  s.Load();
}

const uint16_t* VideoBankLog(size_t* count) {
  VideoState& s = State();
  if (count) *count = s.log.size();
  return s.log.data();
}

}  // namespace plat
