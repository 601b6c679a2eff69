// The test API of the platform layer: what tests, benchmarks and fuzz
// targets use to drive and inspect the headless backend (its hand-driven
// clock, the fault seams of files and devices, the recorded wave output, the
// simulated video memory) and the backend choice itself.
//
// Nothing here is part of the installed library: the installed
// libvexlaplat.so is built with these functions hidden, and only the test
// build of it (vexlaplat_test, which the tests link) exports them.  Apart
// from the files that define these functions, the platform layer and the
// library never include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/vidmem.h"
#include "platform/wave.h"

namespace plat {

struct Backend;

// ------------------------------------------------------------ the choice

/// The name of the backend in use (making the choice if not made yet).
PLAT_INSPECT const char* BackendName();
/// Adds a backend to those VEXLA_BACKEND can name; only before the choice
/// is made (false after it, or for a name that exists).  For tests of the
/// choice, run in a process of their own.
PLAT_INSPECT bool AddBackend(const Backend* backend);

// ----------------------------------------------------------------- clock

/// Hand-driven clock of the headless backend.  Its start value comes from
/// VEXLA_CLOCK_START (default 1000).  Each read advances it by the step set
/// with ClockSetStep (0 by default), so that busy-wait loops still finish; a
/// clock polled 100,000 times in a row without being moved starts to step
/// 1 ms a read by itself, so that a busy wait never hangs.  Moving the clock
/// forward runs the timer events that fall due on the way, in order, on the
/// caller's thread, each with the clock at its due time (platform/timer.h).
PLAT_INSPECT void ClockSet(uint32_t ms);
PLAT_INSPECT void ClockAdvance(uint32_t ms);
PLAT_INSPECT void ClockSetStep(uint32_t msPerRead);
/// Number of clock reads so far (tests use it to see that code polled).
PLAT_INSPECT uint64_t ClockReads();

// ----------------------------------------------------------------- files

/// Fault seam: after `bytes` more bytes have been read in all, every read is
/// cut short (returns what was left of the allowance, then 0).  A negative
/// value removes the limit.
PLAT_INSPECT void FileSetReadLimit(int64_t bytes);
/// Fault seam: the next `count` opens fail.
PLAT_INSPECT void FileFailOpens(int count);
/// Counts and sizes of the reads made so far (for tests of read alignment).
struct FileReadRecord {
  int64_t position;
  uint32_t asked;
  int64_t got;
};
/// Starts (or with false stops) recording reads; RecordedReads returns them.
PLAT_INSPECT void FileRecordReads(bool on);
PLAT_INSPECT const FileReadRecord* RecordedReads(size_t* count);

// --------------------------------------------------- the headless device

/// What one headless device (one WaveOutOpen) did.
struct HeadlessWaveDevice {
  WaveFormat format{};
  bool open = false;
  uint32_t volume = 0xFFFFFFFFu;   ///< last WaveOutSetVolume value
  uint32_t buffersWritten = 0;
  uint32_t resets = 0;
  std::vector<uint8_t> played;     ///< every byte played, in order
  std::vector<uint32_t> playedAt;  ///< clock (ms) at which each buffer finished
};

/// The next `count` opens fail with WaveBadDevice.
PLAT_INSPECT void HeadlessWaveFailOpens(int count);
/// While set, devices play nothing: written buffers never come back done
/// (WaveOutReset still hands them back).
PLAT_INSPECT void HeadlessWaveHold(bool hold);
/// Whether devices keep what they play (on by default; benchmarks that play
/// for long switch it off).
PLAT_INSPECT void HeadlessWaveRecord(bool record);
/// Every device opened so far, by identifier (the identifier WaveOutGetId
/// gives is the index here; identifiers are never reused).
PLAT_INSPECT size_t HeadlessWaveDeviceCount();
PLAT_INSPECT HeadlessWaveDevice HeadlessWaveDeviceInfo(size_t id);
/// Drops the records of closed devices (their entries stay, empty) and
/// clears the seams.
PLAT_INSPECT void HeadlessWaveForget();

// ------------------------------------------------ the simulated video memory

/// Makes a new simulated video memory of `bytes`, every byte `fill`, in
/// which bank code c starts at c x `granularity` bytes (64 KB by default;
/// smaller granularities make windows that overlap).  Bank 0 is mapped and
/// the log of bank switches is emptied.  False when the backend has no
/// window or the sizes are 0.
PLAT_INSPECT bool VideoMemoryReset(size_t bytes, uint32_t granularity = kVideoWindowBytes, uint8_t fill = 0);
/// The bank routine of the window: maps bank `code` into it.  The part of a
/// window beyond the end of the memory reads as 0 and drops writes.
PLAT_INSPECT void VideoSetBank(uint16_t code);
/// The whole memory as it stands (what the window holds is written back
/// first); `bytes` receives its size.  Null without a memory.
PLAT_INSPECT const uint8_t* VideoMemory(size_t* bytes);
/// Writes `count` bytes at `offset` of the memory, seen at once through the
/// window when it maps them.  Bytes beyond the memory's end are dropped.
PLAT_INSPECT void VideoMemoryWrite(size_t offset, const void* source, size_t count);
/// The bank codes given to VideoSetBank since the last reset, in order;
/// `count` receives their number.
PLAT_INSPECT const uint16_t* VideoBankLog(size_t* count);

// ---------------------------------------------------------------- timers

/// The timer resolutions begun and not yet ended, in the order begun.
PLAT_INSPECT std::vector<uint32_t> TimerPeriodsBegun();
/// Events set and not yet killed (a one-shot event counts until it has run).
PLAT_INSPECT size_t TimerEventCount();

// ------------------------------------------------------ console and drives

/// Restores the current console and starts again on the given descriptors
/// (input, output), with a fresh record.
PLAT_INSPECT void ConsoleUse(int inputFd, int outputFd);
/// The default drive map's part of the mount table: the letter and
/// directory of each CD or DVD file system in `mountTable` (the text of
/// /proc/self/mounts), from D in order.
PLAT_INSPECT std::vector<std::pair<char, std::string>> DiscDrivesIn(const std::string& mountTable);

}  // namespace plat
