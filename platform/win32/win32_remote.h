// What the win32 backend's windows and its reach to other processes' windows
// (win32_window.cpp, win32_remote.cpp) use of each other.  Included after the
// platform layer's headers and platform/win32/win32.h.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "platform/win32/win32.h"

namespace plat::win32 {

/// The number of a real window (its handle: the system keeps handles within
/// 32 bits), and the handle a number names (sign-extended, as 64-bit Windows
/// does for handles that cross from 32-bit programs).
inline uint32_t NumberOf(HWND hwnd) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hwnd)); }
inline HWND HwndOf(uint32_t number) {
  return reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(number)));
}

// win32_window.cpp
/// The real window of a native record of ours (null for none).
HWND RealWindow(void* native);
/// The desktop's window that a real window of ours (of our class, in this
/// process) stands for, or none.
WindowHandle WindowOfReal(HWND hwnd);
/// Shows a system message box owned by `owner` (none: no owner).
void SystemBox(HWND owner, const char* text, const char* title, bool error);

// win32_remote.cpp: the window operations for numbers and owners.
uint32_t Number(void* native);
WindowHandle WindowOfNumber(uint32_t number);
bool OwnBy(void* native, uint32_t ownerNumber);
void BoxFor(uint32_t ownerNumber, const char* text, const char* title, bool error);
/// A message that the system delivered to the real window of `window` from
/// elsewhere (another process, or another thread through the system): private
/// messages and WM_COPYDATA are handed to the window's procedure as a
/// SendMessage from another thread is, and `answer` gets its answer.  False
/// for every other message (the real window's own handling).
bool Delivered(WindowHandle window, UINT message, WPARAM w, LPARAM l, LRESULT* answer);

}  // namespace plat::win32
