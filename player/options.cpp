/*
 * Takes the command text apart by erasing: a switch that is recognised is cut out of the string,
 * so what remains is the file list. ReadSwitches asks the two Take functions for one letter after
 * another and turns the answers into PlayerOptions; a slash left over at the end makes it fail.
 * TakeNextFileName then eats the list from the front, one name a call, and AddDefaultExtension
 * completes a name. The functions share no state beyond the strings and options passed by
 * reference, so the order of the calls decides what each one still finds.
 */
#include "player/options.h"

#include <cstddef>

namespace player {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Blank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

// A matching letter without a number is passed over and stays in the text, where TakeFlagSwitch
// can still find it. With 'L', the text "/L /L5" gives 5 and leaves "/L ". The search starts at
// any slash, whatever stands before it.
int32_t TakeNumberSwitch(int32_t fallback, char letter, std::string& text) {
  const char wanted = Upper(letter);
  for (size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1)) {
    if (slash + 1 >= text.size() || Upper(text[slash + 1]) != wanted) continue;
    size_t at = slash + 2;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    if (at >= text.size() || !Digit(text[at])) continue;
    uint32_t value = 0;
    while (at < text.size() && Digit(text[at])) value = value * 10u + static_cast<uint32_t>(text[at++] - '0');
    // Negating in unsigned arithmetic avoids signed overflow; "/X-5" becomes 0xFFFFFFFB, which the
    // cast below returns as -5.
    if (negative) value = 0u - value;
    text.erase(slash, at - slash);
    return static_cast<int32_t>(value);
  }
  return fallback;
}

bool TakeFlagSwitch(char letter, std::string& text) {
  const char wanted = Upper(letter);
  for (size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', slash + 1)) {
    if (slash + 1 >= text.size() || Upper(text[slash + 1]) != wanted) continue;
    // Digits and letters lie above '/', so "/L5" is not taken for a bare /L, while "/S/K" holds
    // two flags. The unsigned cast keeps bytes from 128 up from turning negative and passing as
    // separators.
    if (slash + 2 < text.size() && static_cast<unsigned char>(text[slash + 2]) > '/') continue;
    text.erase(slash, 2);
    return true;
  }
  return false;
}

void TrimBlanks(std::string& text) {
  size_t end = text.size();
  while (end > 0 && Blank(text[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && Blank(text[begin])) ++begin;
  text = text.substr(begin, end - begin);
}

// Both strings are changed, and the list comes back trimmed. A quoted name may contain blanks and
// loses its quotes; an unquoted one ends at the first blank.
void TakeNextFileName(std::string& list, std::string& name) {
  size_t at = 0;
  while (at < list.size() && Blank(list[at])) ++at;
  list.erase(0, at);
  name.clear();
  if (list.empty()) return;
  if (list[0] == '"') {
    const size_t close = list.find('"', 1);
    if (close == std::string::npos) {
      name = list;
      list.clear();
    } else {
      name = list.substr(1, close - 1);
      list.erase(0, close + 1);
    }
  } else {
    size_t end = 0;
    while (end < list.size() && !Blank(list[end])) ++end;
    name = list.substr(0, end);
    size_t next = end;
    while (next < list.size() && Blank(list[next])) ++next;
    // One comma after the blanks counts as part of the gap: "one , two" gives "one" and leaves
    // "two".
    if (next < list.size() && list[next] == ',') ++next;
    list.erase(0, next);
  }
  TrimBlanks(name);
  TrimBlanks(list);
}

void AddDefaultExtension(std::string& name) {
  // The index is tested before it is lowered, so the unsigned count stops at zero and an empty
  // name goes straight to the append. A full stop in a folder's name does not count: "C:\a.b\clip"
  // becomes "C:\a.b\clip.Vxl".
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == ':' || name[i] == '\\') break;
    if (name[i] == '.') return;
  }
  name += ".Vxl";
}

// For F and L the number form must be taken before the bare form, since each has its own meaning.
// Switches that are absent get their fallback here, so earlier values in the options do not
// survive.
bool ReadSwitches(std::string& text, PlayerOptions& o) {
  TrimBlanks(text);
  o.windowX = TakeNumberSwitch(-1, 'X', text);
  o.windowY = TakeNumberSwitch(-1, 'Y', text);
  const bool doubleBuffer = TakeFlagSwitch('B', text);
  o.keepBuffer = TakeFlagSwitch('C', text);
  o.soundOnly = TakeFlagSwitch('O', text);
  o.readSpeed = TakeNumberSwitch(0, 'M', text);
  if (o.readSpeed != 0) o.openFlags |= 0x800u;
  o.extra = TakeNumberSwitch(-1, 'E', text);
  const int32_t loops = TakeNumberSwitch(0, 'L', text);
  if (TakeFlagSwitch('P', text)) o.openFlags |= 0x200u;
  if (TakeFlagSwitch('N', text)) o.openFlags |= 0x400u;
  if (TakeFlagSwitch('G', text)) o.openFlags |= 0x100u;
  // The reader's default of 127 gives every track when /T is absent; a /T
  // names the tracks itself (/T5 plays tracks 0 and 2, /T0 none).
  o.openFlags = (o.openFlags & ~(127u << 13)) | (static_cast<uint32_t>(TakeNumberSwitch(127, 'T', text)) & 127u) << 13;
  int32_t rate = TakeNumberSwitch(-1, 'F', text);
  switch (TakeNumberSwitch(0, 'A', text)) {
    case 1: o.openFlags |= 0x100000u; break;
    case 2: o.openFlags |= 0x200000u; break;
    case 3: o.openFlags |= 0x300000u; break;
    default: break;
  }
  // -1 stands for no number after /F; only then is a bare /F looked for, which sets the rate to 0.
  if (rate == -1) {
    if (TakeFlagSwitch('F', text)) rate = 0;
  } else if (rate >= -1500 && rate <= -2) {
    // The range leaves out -1, the mark for no rate. "/F-15" is stored as -1500.
    rate *= 100;
  }
  o.frameRate = rate;
  if (rate != -1) o.openFlags |= 0x80u;
  // The run lowers this count before testing it for zero, so 1 means a single playing, and "/L0"
  // also ends up as 1.
  o.loopCount = loops != 0 ? static_cast<uint32_t>(loops) : 1u;
  // A bare /L starts the countdown at 4294967295, which is endless in practice.
  if (loops == 0 && TakeFlagSwitch('L', text)) o.loopCount = 0xFFFFFFFFu;
  o.lockMask = TakeNumberSwitch(0, 'U', text);
  o.showSummary = TakeFlagSwitch('S', text);
  o.clearEachFrame = TakeFlagSwitch('K', text);
  o.frameInCaption = TakeFlagSwitch('Q', text);
  o.directSound = TakeFlagSwitch('Z', text);
  const int32_t style = TakeNumberSwitch(0, 'I', text);
  o.windowStyle = style >= 1 && style <= 4 ? style : 0;
  o.noRemap = TakeFlagSwitch('R', text);
  switch (TakeNumberSwitch(0, 'V', text)) {
    case 1: o.bufferType = 1; break;
    // The one place where /B matters: "/V2" gives type 2 with it and type 3 without.
    case 2: o.bufferType = doubleBuffer ? 2 : 3; break;
    case 3: o.bufferType = 4; break;
    case 4: o.bufferType = 5; break;
    default: o.bufferType = 0; break;
  }
  o.playWithoutFocus = TakeFlagSwitch('J', text);
  // Must follow the choice by /V, because /O overrides it.
  if (o.soundOnly) o.bufferType = 4;
  o.stretchWidth = static_cast<uint16_t>(TakeNumberSwitch(0, 'W', text));
  o.stretchHeight = static_cast<uint16_t>(TakeNumberSwitch(0, 'H', text));
  o.displayMode = TakeNumberSwitch(0, 'D', text);
  // Only after every switch has been cut out does a remaining slash show an unknown switch or a
  // malformed one, such as "/X" without its number.
  return !text.empty() && text.find('/') == std::string::npos;
}

std::string UsageTitle() { return "VexlaPlay  V 3.0c - Plays Vexlar movies in a window."; }

std::string UsageText() {
  static const char* const kLines[][2] = {
      {"/P  ", "Preload the entire Vexlar animation."},
      {"/L##", "Loop the animation (/L for infinite)."},
      {"/F##", "Use this frame rate (/F for fast)."},
      {"/T##", "Play the specified sound tracks."},
      {"/S  ", "Show the playback summary when finished."},
      {"/X##", "Specifies the X coordinate of the playback."},
      {"/Y##", "Specifies the Y coordinate of the playback."},
      {"/B  ", "Double-buffer (slower, but reduces tearing)."},
      {"/M##", "Simulate this read speed (in bytes/second)."},
      {"/E##", "Use this much extra memory for buffering."},
      {"/G  ", "Fill the extra memory buffer in VexlaOpen."},
      {"/U##", "Disable controls: 1=pause, 2=skip, 4=quit."},
      {"/N  ", "Never skip frames when falling behind."},
      {"/C  ", "Don't clear the buffer in between animations."},
      {"/O  ", "Play sound tracks only - no video."},
      {"/K  ", "Only show differences between frames."},
      {"/A##", "Height scaling: 1=Interlace, 2=Double, 3=Force none."},
      {"/Z  ", "Use DirectSound for sound output."},
      {"/Q  ", "Show current frame number in caption."},
      {"/I# ", "Window style: 1=thin border, 2=thin, no caption, 3=no caption, 4=nothing."},
      {"/J  ", "Don't pause the video when the focus is lost."},
      {"/R  ", "Don't remap the palette on 256 color video cards."},
      {"/W##", "Stretch to this width in pixels (very slow!!)"},
      {"/H##", "Stretch to this height in pixels (very slow!!)"},
      {"/D##", "Display resolution: 1=640x400, 2=640x480, 3=800x600, 4=1024x768."},
      {"/V##", "Video type: 1=320x240, 2=320x200, 3=Standard, 4=DIBSection."},
  };
  std::string text = "  SYNTAX: VexlaPly <Vexla1 Vexla2...> [/Switches]\r\n  Switches:";
  // The line break leads each row, so the text ends without one.
  for (const auto& line : kLines) text += std::string("\r\n    ") + line[0] + "\t- " + line[1];
  return text;
}

}  // namespace player
