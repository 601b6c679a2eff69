// Windows' own headers for the win32 backend.  Included after the platform
// layer's headers: Windows defines as macros the message and style names
// that the layer declares as constants of its own (WM_CLOSE, WS_POPUP, ...).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mmsystem.h>
