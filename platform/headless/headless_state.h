// Inside the headless backend: the state its files keep for the test API
// (headless_inspect.cpp, built only into the test build of the platform
// library) to read and set: the clock, the fault seams of files, the wave
// devices, the sound buffers, the simulated video memory, the sound
// recordings, the display's refusal and the scripted keys.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless/headless_records.h"
#include "platform/vidmem.h"

namespace plat::headless {

namespace clock {
extern std::atomic<uint32_t> g_now;
extern std::atomic<uint32_t> g_step;     ///< ms a read moves the clock by
extern std::atomic<uint64_t> g_reads;    ///< reads so far
extern std::atomic<uint32_t> g_unmoved;  ///< reads since the clock was last moved by hand
/// Moves the clock forward to `target`, running each event due on the way.
void MoveTo(uint32_t target);
/// Moves the clock on by `ms` by hand (a wait does so too).
void Advance(uint32_t ms);
}  // namespace clock

namespace files {  // the fault seams, under g_faultLock
extern std::mutex g_faultLock;
extern int64_t g_readAllowance;  ///< bytes still to be read before reads are cut (-1: no limit)
extern int g_failOpens;
extern bool g_recording;
extern std::vector<FileReadRecord> g_records;
}  // namespace files

namespace wave {
struct Queued {
  WaveHeader* header;
  uint64_t start;   // in units of 1/bps milliseconds since the device opened
  uint64_t finish;  // a byte lasts 1000 units
};

struct Device : WaveDevice {
  size_t id = 0;
  int recording = -1;   // VEXLA_SOUND_DIR's K
  uint32_t origin = 0;  // clock at open
  int64_t lastMs = 0;   // latest time seen, ms since open (never goes back)
  uint64_t busyUntil = 0;
  bool idle = true;     // not playing since open or a reset: the next write starts it
  std::deque<Queued> queue;
  HeadlessWaveDevice info;
};

extern std::mutex g_lock;
extern std::vector<std::unique_ptr<Device>> g_devices;  ///< every device ever opened, for tests to read
extern std::vector<Device*> g_open;                      ///< the open ones, which play
extern std::atomic<size_t> g_openCount;                  ///< g_open.size(), read without the lock
extern std::vector<size_t> g_closed;                     ///< closed since the last HeadlessWaveForget
extern int g_failOpens;
extern bool g_hold;
extern bool g_record;
/// Plays the device up to `now` (lock held).
void Advance(Device& d, uint32_t now);
}  // namespace wave

namespace dsound {
struct ClockVoice : SoundVoice {
  size_t index = 0;
  int recording = -1;
  std::vector<uint8_t> block;  // whether it plays and loops is kept in its record
  uint32_t cursor = 0;
  uint32_t started = 0;  // clock when it (re)started at `startCursor`
  uint64_t passed = 0;   // bytes passed since then
};

extern std::mutex g_lock;  ///< the records below; each voice is used one call at a time
extern std::vector<HeadlessSoundBufferInfo> g_info;  ///< every voice ever made, by index
extern std::vector<ClockVoice*> g_live;              ///< by index: the voice while open
/// Plays up to `now`: records the bytes the cursor passes (lock held).
void Advance(ClockVoice& v, uint32_t now);
}  // namespace dsound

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

/// The state (lives as long as the process).
VideoState& Video();

namespace recorder {
struct Recording {
  std::FILE* file = nullptr;
  uint32_t dataBytes = 0;
  std::string sidecar;  // DIR/device-K.json
  WaveFormat format{};
  std::vector<std::pair<uint32_t, uint32_t>> starts;  // when it started playing: clock, byte
};

struct State {
  std::mutex mu;
  bool dirRead = false;
  std::string dir;
  int next = 0;
  std::vector<Recording> recordings;  // by K
  bool complained = false;
};

/// The recordings (made on first use, never freed).
State& S();
}  // namespace recorder

namespace display {
extern std::mutex g_lock;
extern bool g_refuse;  ///< every mode change is refused
}  // namespace display

namespace keys {
enum class KeyKind { Character, Key, Close };
struct ScriptKey {
  uint32_t at;  // ms after the start
  KeyKind kind;
  uint32_t code;
};

struct Script {
  std::mutex m;
  bool loaded = false;         // VEXLA_KEYS read (or replaced by a test)
  std::vector<ScriptKey> keys;  // in time order
  size_t next = 0;
  bool fromNow = false;        // the times count from `base`, not the first window
  uint32_t base = 0;
};

/// The script (made on first use, never freed).
Script& S();
/// Reads the script; every item that cannot be read is described in `errors`.
std::vector<ScriptKey> Parse(const char* text, std::vector<std::string>* errors);
/// Reads VEXLA_KEYS once (lock held).
void LoadLocked(Script& s);
}  // namespace keys

}  // namespace plat::headless
