// The test API of the platform layer: what tests, benchmarks and fuzz
// targets use to drive and inspect the headless backend (its hand-driven
// clock, the fault seams of files and devices, the recorded wave output, the
// simulated video memory) and the backend choice itself.
//
// Nothing here is part of the installed library: these functions are
// defined in the platform layer's *_inspect.cpp files, which only its test
// build (vexlaplat_test, which the tests link) is made of besides the
// product's sources, and which it alone exports.  Apart from those files,
// the platform layer and the library never include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi.h"
#include "platform/dsound.h"
#include "platform/headless/headless_records.h"
#include "platform/vidmem.h"
#include "platform/wave.h"
#include "platform/window.h"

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
/// Starts (or with false stops) recording reads; RecordedReads returns them
/// (FileReadRecord: the position, the bytes asked and got; in
/// platform/headless/headless_records.h with the other records).
PLAT_INSPECT void FileRecordReads(bool on);
PLAT_INSPECT const FileReadRecord* RecordedReads(size_t* count);

// --------------------------------------------------- the headless device

/// What each device did: HeadlessWaveDevice (headless/headless_records.h).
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

// ----------------------------------------------- the headless sound buffers

/// What each buffer did: HeadlessSoundBufferInfo (headless/headless_records.h).
/// Every sound buffer made so far, in the order made (an open one is
/// played up to the clock's time first).
PLAT_INSPECT size_t HeadlessSoundBufferCount();
PLAT_INSPECT HeadlessSoundBufferInfo HeadlessSoundBufferInfoOf(size_t index);
/// Drops the records of released buffers (their entries stay, empty).
PLAT_INSPECT void HeadlessSoundBuffersForget();
/// The window a sound object's cooperative level bound it to (null for
/// none, or an unknown object).
PLAT_INSPECT WindowHandle SoundObjectBoundWindow(SoundObjectHandle object);
/// As VEXLA_SOUND_DIR (null or empty: no files), and K starts again from 0.
PLAT_INSPECT void SoundDirSet(const char* dir);

/// While set, the headless display refuses every mode change (as a display
/// that has no such mode).
PLAT_INSPECT void HeadlessDisplayRefuse(bool refuse);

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

// ------------------------------------------------ windows and messages
//
// The headless desktop's windows: the window list, the pictures presented,
// the message boxes shown, and a person's actions (keys, focus, the close
// button, the system menu) injected in-process.
//
// VEXLA_KEYS=MS:KEY,... presses keys at those times: MS milliseconds of the
// platform clock after the first top-level window was shown, KEY one
// character (a comma too: "100:,"), or one of space, enter, esc, tab, close
// (the close button of the active window), f1 to f12, left, right, up, down,
// home, end, pgup, pgdn, insert, delete.  Each key goes to the window with
// the keyboard focus as a key press and release (with Shift around it for a
// character that needs it) the first time the thread's queue is looked at
// once its time has come.  An item that cannot be read is reported on
// standard error and skipped.

/// Destroys every window and unregisters every class, empties every queue
/// and the key state, forgets the recorded boxes and pictures, drops the
/// scripted keys (VEXLA_KEYS is not read again) and sets the system version
/// back to 4.0.  Call it on the thread that owns the windows.
PLAT_INSPECT void HeadlessWindowsReset();

/// The top-level windows from the top of the z-order down (hidden ones too).
PLAT_INSPECT std::vector<WindowHandle> HeadlessZOrder();

/// Key presses as a person makes them, to the window with the focus: the
/// key goes down (WM_KEYDOWN, or WM_SYSKEYDOWN while Alt is down or for F10)
/// or up, with the key state updated at once.
PLAT_INSPECT void InjectKeyDown(uint32_t virtualKey);
PLAT_INSPECT void InjectKeyUp(uint32_t virtualKey);
/// Types one character: its key down and up, with Shift down around them
/// when the character needs it.  A character no key types arrives as
/// WM_CHAR alone.
PLAT_INSPECT void InjectCharacter(char c);
/// The close button: WM_SYSCOMMAND with SC_CLOSE.
PLAT_INSPECT void InjectClose(WindowHandle window);
/// A person clicks on the window: it is activated and gets the focus
/// (nothing for a hidden window).
PLAT_INSPECT void InjectActivate(WindowHandle window);
/// A person picks the item at `position` of the window's system menu:
/// WM_SYSCOMMAND with its command is posted unless the item is greyed or
/// disabled (then nothing happens and the answer is false).
PLAT_INSPECT bool InjectSystemMenu(WindowHandle window, int position);
/// Replaces the scripted keys, as VEXLA_KEYS would set them; the times count
/// from the first top-level window shown after this call (from now when one
/// is shown already).  Answers false, changing nothing, when an item cannot
/// be read; `error` then says which.  A null script reads VEXLA_KEYS again,
/// as at the start: items that cannot be read are reported on standard
/// error and skipped.
PLAT_INSPECT bool HeadlessSetKeyScript(const char* script, std::string* error);

/// One message box as shown.
struct ShownMessageBox {
  std::string title, text;
  bool errorIcon;
  WindowHandle owner;
};
/// Every box shown since the last reset, oldest first.
PLAT_INSPECT std::vector<ShownMessageBox> HeadlessMessageBoxes();

/// The last picture presented to the window (0x00RRGGBB, `width` × `height`,
/// top row first), and how many pictures were presented to it.  Empty
/// before any.
struct PresentedPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t count = 0;
};
PLAT_INSPECT PresentedPicture HeadlessPresented(WindowHandle window);

/// Sets what GetVersion answers.
PLAT_INSPECT void HeadlessSetVersion(uint32_t version);

// ------------------------------------------- the screen, drawing, modules

/// Sets the screen: width, height, bits per pixel (4, 8, 16, 24, 32) and the
/// static colours of an 8-bit screen (even, 2 to 20).  The system palette is
/// made anew (static use, free entries black) and every window's surface is
/// cleared.  False, and nothing changed, for values out of range.
PLAT_INSPECT bool ScreenConfigure(int width, int height, int bitsPerPixel, int staticColors = 20);
/// The screen as VEXLA_DESKTOP / VEXLA_STATIC_COLORS (or their defaults) set it.
PLAT_INSPECT void ScreenConfigureFromEnvironment();

/// The client area of a window as a person sees it: w × h pixels 0x00RRGGBB,
/// rows top down (through the system palette as it stands on 4- and 8-bit
/// screens).  Empty for an unknown window.
PLAT_INSPECT std::vector<uint32_t> WindowClientRgb(WindowHandle window, int* w = nullptr, int* h = nullptr);
/// The whole screen composed of the shown windows in z-order (black where
/// none is), ScreenWidth() × ScreenHeight() pixels 0x00RRGGBB.
PLAT_INSPECT std::vector<uint32_t> ScreenRgb();
/// Writes the screen as an RGB PNG, to a temporary name then renamed over
/// `path`.  False when it could not be written.
PLAT_INSPECT bool ScreenshotWrite(const char* path);
/// The file VEXLA_SCREENSHOT names (empty: none); tests may set it.
PLAT_INSPECT void ScreenshotSetPath(const std::string& path);

/// Makes modules or functions absent as VEXLA_MODULES_ABSENT does (the list
/// replaces the one in force; loaded modules stay loaded).  Null reads
/// VEXLA_MODULES_ABSENT again.
PLAT_INSPECT void ModulesSetAbsent(const char* list);
/// One module load (ModuleLoad or ModuleRun) and the error mode in force.
struct ModuleLoadRecord {
  std::string name;
  uint32_t errorMode;
  bool found;
};
PLAT_INSPECT std::vector<ModuleLoadRecord> ModuleLoads();
/// Unloads every module and forgets the loads (between tests).
PLAT_INSPECT void ModulesReset();
/// The uses counted on a module (0: not loaded).
PLAT_INSPECT int ModuleUses(const char* name);

/// Live handles of each kind (for leak checks).
struct GdiCounts {
  size_t dcs, bitmaps, palettes;
};
PLAT_INSPECT GdiCounts GdiLiveCounts();

}  // namespace plat
