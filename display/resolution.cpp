// The screen's resolution: four fixed modes and the way back, through the
// display-settings function of "user32.dll", looked up once at run time so
// that a system without it still runs.
#include <cstring>

#include "display/exports.h"
#include "vexlabuf.h"
#include "platform/display.h"
#include "platform/module.h"

namespace {

struct Mode {
  uint32_t width, height;
};
constexpr Mode kModes[5] = {{0, 0}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}};

enum class Lookup { NotYet, Found, Missing };
Lookup g_lookup = Lookup::NotYet;
plat::ChangeDisplaySettingsProc g_change = nullptr;

}  // namespace

namespace vexla::display {

uint32_t VexlaSetSystemResImpl(uint32_t mode) {
  if (mode > 4) return 0;
  if (g_lookup == Lookup::NotYet) {
    plat::ModuleHandle user = plat::ModuleFind("user32.dll");
    g_change = user ? reinterpret_cast<plat::ChangeDisplaySettingsProc>(
                          plat::ModuleSymbol(user, "ChangeDisplaySettingsA"))
                    : nullptr;
    g_lookup = g_change ? Lookup::Found : Lookup::Missing;
  }
  if (g_lookup == Lookup::Missing) return 0;
  if (mode == 0) return g_change(nullptr, 0) == plat::DisplayChangeSuccessful ? 1 : 0;
  plat::DisplayMode record;
  std::memset(&record, 0, sizeof record);
  record.size = sizeof record;
  record.fields = plat::DisplayFieldPelsWidth | plat::DisplayFieldPelsHeight;
  record.pelsWidth = kModes[mode].width;
  record.pelsHeight = kModes[mode].height;
  return g_change(&record, 0) == plat::DisplayChangeSuccessful ? 1 : 0;
}

}  // namespace vexla::display
