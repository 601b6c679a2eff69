// The public headers compile on their own as C++.
#include "vexlabuf.h"
#include "vexla.h"

#include <cstddef>
#include <cstring>

static_assert(sizeof(VexlaSummaryData) == 21 * sizeof(uint32_t));
static_assert(OpenTrack0 == VexlaTrackFlag(0) && OpenTrack6 == 0x80000u);
static_assert(offsetof(VexlaBuffer, Palette) == 15 * sizeof(uint32_t));
static_assert(offsetof(VexlaBuffer, PaletteType) == 15 * sizeof(uint32_t) + 1024);
static_assert(PaletteBufferLayout == 6 && BufferRedrawn == 256);

int main() {
  char text[32];
  if (VexlaBufferString(text, BufferDib) != text + std::strlen("Standard Windows DIBs")) return 2;
  VexlaBufferClose(nullptr);
  return VexlaSimulate(0) == 0 ? 0 : 1;
}
