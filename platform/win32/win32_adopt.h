// Windows that the program made itself, taken into the desktop
// (win32_adopt.cpp): the window operations of win32_window.cpp hand a
// native record of this kind to the functions here.
#pragma once

#include "platform/window_backend.h"

namespace plat::win32 {

/// The adopt_system operation of the win32 backend.
bool AdoptSystemWindow(WindowHandle window, uintptr_t value, detail::NativeState* state, WindowProc* proc,
                       bool* focused, void** native);
/// True when `native` is the record of a window taken in.
bool IsAdopted(void* native);
/// The operations on such a record.
void AdoptedDestroy(void* native);
void AdoptedSync(void* native, const detail::NativeState& state);
void AdoptedActivate(void* native);
/// The invalidate operation (of any native record: false for the backend's own windows).
bool AdoptedInvalidate(void* native, const Rect* rect, bool erase);
void AdoptedPresent(void* native, const uint32_t* pixels, int width, int height, int stride, const Rect& changed);
/// The real window of such a record (as a HWND).
void* AdoptedWindow(void* native);
/// The desktop's window that a real window (a HWND) taken in is bound to,
/// or none.
WindowHandle AdoptedHandleOf(void* hwnd);

}  // namespace plat::win32
