// The player's command line: the switches and their settings, the file list
// and its names, and the usage text.
#pragma once

#include <cstdint>
#include <string>

namespace player {

/// The command text as the system hands it over, the file list, and one file
/// name with its default extension: the longest each may be.
inline constexpr size_t kCommandLimit = 255;
inline constexpr size_t kFileListLimit = 127;
inline constexpr size_t kNameLimit = 127;

/// The settings of the switches, filled once before the first movie.
struct PlayerOptions {
  int32_t windowX = -1;
  int32_t windowY = -1;
  uint32_t openFlags = 127u << 13;  ///< all seven sound tracks
  int32_t extra = -1;
  int32_t readSpeed = 0;
  int32_t frameRate = -1;
  uint32_t loopCount = 1;
  int32_t lockMask = 0;             ///< 1 pause, 2 skip, 4 quit
  int32_t displayMode = 0;
  uint32_t bufferType = 0;          ///< 0 to 5
  uint16_t stretchWidth = 0;
  uint16_t stretchHeight = 0;
  int32_t windowStyle = 0;          ///< 0 to 4
  bool keepBuffer = false;          ///< /C
  bool soundOnly = false;           ///< /O
  bool showSummary = false;         ///< /S
  bool clearEachFrame = false;      ///< /K
  bool frameInCaption = false;      ///< /Q
  bool playWithoutFocus = false;    ///< /J
  bool noRemap = false;             ///< /R
  bool directSound = false;         ///< /Z was given
};

/// The number of the first /letter followed by a number (an optional minus
/// sign and digits, wrapping in 32 bits), cut out of the text with its
/// number; `fallback` when there is none.
int32_t TakeNumberSwitch(int32_t fallback, char letter, std::string& text);
/// Whether a bare /letter (followed by the end, a blank, a control character
/// or "!" to "/") is in the text; the first one is cut out.
bool TakeFlagSwitch(char letter, std::string& text);
/// Removes the leading and trailing characters at or below the blank.
void TrimBlanks(std::string& text);
/// Moves the next name from the front of the list into `name` (empty when
/// the list is used up).
void TakeNextFileName(std::string& list, std::string& name);
/// Appends ".Vxl" when the name has no extension (a full stop met before a
/// colon or a backslash, scanning backwards).
void AddDefaultExtension(std::string& name);

/// Reads every switch out of `text` into `options` in the player's order.
/// Answers false when something is left that is no file name (a slash
/// anywhere) or nothing is left; the caller then shows the usage box.
/// `directSound` tells /Z apart: the caller acts on it at once.
bool ReadSwitches(std::string& text, PlayerOptions& options);

/// The usage box: its title and its 28 lines.
std::string UsageTitle();
std::string UsageText();

}  // namespace player
