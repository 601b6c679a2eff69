// The test API of the headless backend (platform/inspect.h): the hand-driven
// clock, the fault seams of files and devices, what the devices and buffers
// played, the simulated video memory, the sound recordings' folder, the
// display's refusal and the scripted keys.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless/headless_state.h"
#include "platform/inspect.h"
#include "platform/window_backend.h"

namespace plat {

// --------------------------------------------------- the clock

void ClockSet(uint32_t ms) {
  using namespace headless::clock;
  g_unmoved = 0;
  const uint32_t now = g_now.load();
  if (static_cast<int32_t>(now - ms) < 0)
    MoveTo(ms);
  else
    g_now = ms;  // backwards (or not at all): nothing falls due
}
void ClockAdvance(uint32_t ms) { headless::clock::Advance(ms); }
void ClockSetStep(uint32_t msPerRead) {
  using namespace headless::clock;
  g_step = msPerRead;
  g_unmoved = 0;
}
uint64_t ClockReads() { return headless::clock::g_reads.load(); }

// ------------------------------------------------------- files

void FileSetReadLimit(int64_t bytes) {
  using namespace headless::files;
  std::lock_guard lock(g_faultLock);
  g_readAllowance = bytes;
}

void FileFailOpens(int count) {
  using namespace headless::files;
  std::lock_guard lock(g_faultLock);
  g_failOpens = count;
}

void FileRecordReads(bool on) {
  using namespace headless::files;
  std::lock_guard lock(g_faultLock);
  g_recording = on;
  g_records.clear();
}

const FileReadRecord* RecordedReads(size_t* count) {
  using namespace headless::files;
  *count = g_records.size();
  return g_records.data();
}

// ------------------------------------------------ wave devices

void HeadlessWaveFailOpens(int count) {
  using namespace headless::wave;
  std::lock_guard<std::mutex> lock(g_lock);
  g_failOpens = count;
}

void HeadlessWaveHold(bool hold) {
  using namespace headless::wave;
  std::lock_guard<std::mutex> lock(g_lock);
  g_hold = hold;
}

void HeadlessWaveRecord(bool record) {
  using namespace headless::wave;
  std::lock_guard<std::mutex> lock(g_lock);
  g_record = record;
}

size_t HeadlessWaveDeviceCount() {
  using namespace headless::wave;
  std::lock_guard<std::mutex> lock(g_lock);
  return g_devices.size();
}

HeadlessWaveDevice HeadlessWaveDeviceInfo(size_t id) {
  using namespace headless::wave;
  bool open = false;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (id >= g_devices.size() || !g_devices[id]) return {};  // none, or forgotten
    open = g_devices[id]->info.open;
  }
  const uint32_t now = open ? ClockMs() : 0;
  std::lock_guard<std::mutex> lock(g_lock);
  if (!g_devices[id]) return {};
  Device& d = *g_devices[id];
  if (d.info.open) Advance(d, now);
  return d.info;
}

void HeadlessWaveForget() {
  using namespace headless::wave;
  std::lock_guard<std::mutex> lock(g_lock);
  // A closed device's record goes whole (its entry stays, empty), so that a
  // run of opens and closes keeps no memory.
  for (size_t id : g_closed) g_devices[id].reset();
  g_closed = {};
  g_failOpens = 0;
  g_hold = false;
  g_record = true;
}

// ----------------------------------------------- sound buffers

size_t HeadlessSoundBufferCount() {
  using namespace headless::dsound;
  std::lock_guard lock(g_lock);
  return g_info.size();
}

HeadlessSoundBufferInfo HeadlessSoundBufferInfoOf(size_t index) {
  using namespace headless::dsound;
  const uint32_t now = ClockMs();
  std::lock_guard lock(g_lock);
  if (index >= g_info.size()) return {};
  // Voices are used one call at a time by the core; the inspection plays an
  // open one up to now under the same lock as every voice operation.
  if (ClockVoice* v = g_live[index]) Advance(*v, now);
  return g_info[index];
}

void HeadlessSoundBuffersForget() {
  using namespace headless::dsound;
  std::lock_guard lock(g_lock);
  for (HeadlessSoundBufferInfo& info : g_info)
    if (!info.open) info.played = {};
}

// ------------------------------------------------ video memory

bool VideoMemoryReset(size_t bytes, uint32_t granularity, uint8_t fill) {
  using namespace headless;
  // Only while the window in use is this one (not on a backend without it).
  if (VideoWindow() != Video().window || bytes == 0 || granularity == 0) return false;
  VideoState& s = Video();
  s.memory.assign(bytes, fill);
  s.granularity = granularity;
  s.mapped = 0;
  s.log.clear();
  s.Load();
  return true;
}

void VideoSetBank(uint16_t code) {
  using namespace headless;
  VideoState& s = Video();
  s.Flush();
  s.mapped = size_t{code} * s.granularity;
  s.log.push_back(code);
  s.Load();
  // Whatever lies past the memory's end is not there: writes to it are lost.
}

const uint8_t* VideoMemory(size_t* bytes) {
  using namespace headless;
  VideoState& s = Video();
  s.Flush();
  if (bytes) *bytes = s.memory.size();
  return s.memory.empty() ? nullptr : s.memory.data();
}

void VideoMemoryWrite(size_t offset, const void* source, size_t count) {
  using namespace headless;
  VideoState& s = Video();
  if (offset >= s.memory.size()) return;
  count = std::min(count, s.memory.size() - offset);
  s.Flush();
  std::memcpy(s.memory.data() + offset, source, count);
  s.Load();
}

const uint16_t* VideoBankLog(size_t* count) {
  using namespace headless;
  VideoState& s = Video();
  if (count) *count = s.log.size();
  return s.log.data();
}

// -------------------------------------------------- recordings

void SoundDirSet(const char* dir) {
  headless::recorder::State& s = headless::recorder::S();
  std::lock_guard lock(s.mu);
  for (headless::recorder::Recording& r : s.recordings)
    if (r.file) std::fclose(r.file);
  s.recordings.clear();
  s.dirRead = true;
  s.dir = dir ? dir : "";
  s.next = 0;
  s.complained = false;
}

// ------------------------------------------------- the display

void HeadlessDisplayRefuse(bool refuse) {
  using namespace headless::display;
  std::lock_guard lock(g_lock);
  g_refuse = refuse;
}

// ----------------------------------------------- scripted keys

bool HeadlessSetKeyScript(const char* script, std::string* error) {
  using namespace headless::keys;
  Script& s = S();
  uint32_t first = 0;
  if (!script) {
    std::lock_guard<std::mutex> lock(s.m);
    s.loaded = false;
    LoadLocked(s);
    s.fromNow = detail::FirstShownTime(&first);
    s.base = s.fromNow ? ClockMs() : 0;
    return true;
  }
  std::vector<std::string> errors;
  std::vector<ScriptKey> keys = Parse(script, &errors);
  if (!errors.empty()) {
    if (error) *error = "cannot read the item " + errors.front() + " (MS:KEY)";
    return false;
  }
  std::lock_guard<std::mutex> lock(s.m);
  s.loaded = true;
  s.keys = std::move(keys);
  s.next = 0;
  s.fromNow = detail::FirstShownTime(&first);
  s.base = s.fromNow ? ClockMs() : 0;
  return true;
}

}  // namespace plat
