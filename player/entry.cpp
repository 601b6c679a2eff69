/*
 * Turns a program start into one command text and passes it to WinMain, whose result becomes the
 * exit code. A start with argv goes through PlayerMain, which rewrites file arguments and joins
 * them, while a raw command line, cut by CommandAfterProgram, can enter at PlayerMainCommand
 * directly. The length limit is checked there, so it covers both routes.
 */
#include "player/entry.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "player/options.h"
#include "player/player.h"
#include "player/summary.h"

namespace player {
namespace {

// Anything but a folder that exists: a pipe or a device named as a file
// (/dev/fd/3, a shell's <(...)) is a file name, refused when it is opened,
// not a switch for its leading slash.
bool IsFile(const std::string& name) {
  if (name.empty()) return false;
  const std::string path = plat::ResolvePath(name.c_str());
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

std::string CommandArgument(const std::string& argument) {
  // The extension only serves the test and is not added to the result: with "my songs/a.Vxl" on
  // disk, "my songs/a" becomes "my songs\a" in quotes.
  if (!IsFile(argument) && !IsFile(argument + ".Vxl")) return argument;
  std::string name = argument;
  for (char& c : name)
    if (c == '/') c = '\\';
  if (name.find(' ') != std::string::npos || name.find('\t') != std::string::npos) name = "\"" + name + "\"";
  return name;
}

std::string CommandText(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) {
    // Tests the text, not the position, so leading empty arguments leave no blank, but a later one
    // does.
    if (!text.empty()) text += ' ';
    text += CommandArgument(a);
  }
  return text;
}

std::string VersionLine() { return "vexlaplw (VexlaPlay) V 3.0c"; }

int PlayerMain(int argc, char** argv) {
  CatchStopSignals();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (arguments.size() == 1 && arguments[0] == "--help") {
    std::string usage = UsageText();
    std::string out;
    for (char c : usage)
      if (c != '\r') out += c;
    std::printf("%s\n%s\n", UsageTitle().c_str(), out.c_str());
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::printf("%s\n", VersionLine().c_str());
    return 0;
  }
  return PlayerMainCommand(CommandText(arguments));
}

std::string CommandAfterProgram(const char* commandLine) {
  const char* p = commandLine ? commandLine : "";
  if (*p == '"') {
    // Without a closing quote this runs to the end and the result is empty.
    for (++p; *p && *p != '"'; ++p) {
    }
    if (*p == '"') ++p;
  } else {
    while (*p && *p != ' ' && *p != '\t') ++p;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

int PlayerMainCommand(const std::string& command) {
  if (command == "--help" || command == "--version") {
    // PlayerMain matches this lone argument and returns at once, so the two functions do not call
    // each other endlessly.
    char name[] = "vexlaplw";
    std::string argument = command;
    char* argv[] = {name, argument.data(), nullptr};
    return PlayerMain(2, argv);
  }
  // Counts added quotes and blanks too; a text of exactly kCommandLimit characters still runs.
  if (command.size() > kCommandLimit) {
    const std::string text = "  The command line is longer than " + NumberToText(kCommandLimit) +
                             " characters (it has " + NumberToText(static_cast<uint32_t>(command.size())) + ").";
    ShowMessage(true, nullptr, nullptr, text.c_str(), nullptr);
    return 1;
  }
  return WinMain(command);
}

}  // namespace player
