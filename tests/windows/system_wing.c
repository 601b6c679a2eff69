/* A WING32.DLL of the system's, for the test of modules found by the
   system's loader (win32_display_test.cpp): it exports the six functions
   of the bitmap library by name.  Their work is the platform's own, so none
   of them is ever called: each ends the program if it is. */
#include <stdio.h>
#include <stdlib.h>

static void Called(const char* name) {
  fprintf(stderr, "system_wing: %s was called\n", name);
  abort();
}

#define EXPORT __declspec(dllexport)
EXPORT void WinGCreateDC(void) { Called("WinGCreateDC"); }
EXPORT void WinGCreateBitmap(void) { Called("WinGCreateBitmap"); }
EXPORT void WinGBitBlt(void) { Called("WinGBitBlt"); }
EXPORT void WinGStretchBlt(void) { Called("WinGStretchBlt"); }
EXPORT void WinGRecommendDIBFormat(void) { Called("WinGRecommendDIBFormat"); }
EXPORT void WinGSetDIBColorTable(void) { Called("WinGSetDIBColorTable"); }
