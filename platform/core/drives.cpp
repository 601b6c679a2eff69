// Drives: which directory a drive letter stands for, of which type, and the
// file streams that open names on them.
#include "platform/drives.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend.h"

#if defined(_WIN32)
#include "platform/win32/win32.h"
namespace {
// The program's name as glibc gives it: its file name, here without ".exe".
const char* ProgramShortName() {
  static const std::string name = [] {
    std::string path = _pgmptr ? _pgmptr : "";
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // kept.
    path = path.substr(path.find_last_of("/\\") + 1);
    if (path.size() > 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".exe") == 0) path.resize(path.size() - 4);
    return path;
  }();
  return name.c_str();
}
}  // namespace
#define program_invocation_short_name ProgramShortName()
#endif

namespace plat {
namespace {

using Drive = DriveInfo;

const DriveOps& Ops() { return *CurrentBackend().drives; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Letter case does not matter; an unknown word gives nullopt, which ParseDriveList treats as an
// entry it cannot read.
std::optional<DriveType> ParseType(const std::string& text) {
  if (::strcasecmp(text.c_str(), "cdrom") == 0) return DriveType::CdRom;
  if (::strcasecmp(text.c_str(), "fixed") == 0) return DriveType::Fixed;
  if (::strcasecmp(text.c_str(), "removable") == 0) return DriveType::Removable;
  return std::nullopt;
}

// The map given by VEXLA_DRIVES.  Entries that cannot be read are reported on
// the standard error (once for each value of the variable) and left out; a
// later entry for a letter replaces an earlier one.
std::vector<Drive> ParseDriveList(const std::string& list) {
  static std::mutex warnLock;
  static std::string warnedFor;
  std::vector<std::string> bad, relative;
  std::vector<Drive> drives;
  size_t start = 0;
  // The last entry sets start to size + 1, which ends the loop. An empty list makes one pass with
  // an empty entry, which is skipped.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string entry = list.substr(start, comma - start);
    start = comma + 1;
    if (entry.empty()) continue;
    // The first colon divides type from directory, so the directory itself may hold colons, but
    // not a comma.
    size_t colon = entry.find(':');
    std::optional<DriveType> type;
    // The tests on the first two characters put the colon at index 2 or later, so colon - 2 cannot
    // wrap. In "D=cdrom:/mnt" it stands at 7, and substr(2, 5) gives "cdrom".
    if (entry.size() >= 3 && IsLetter(entry[0]) && entry[1] == '=' && colon != std::string::npos &&
        colon + 1 < entry.size())
      type = ParseType(entry.substr(2, colon - 2));
    if (!type) {
      bad.push_back(entry);
      continue;
    }
    if (entry[colon + 1] != '/') {  // a drive must not change with the current folder
      relative.push_back(entry);
      continue;
    }
    char letter = Upper(entry[0]);
    // Removing the earlier entry keeps one drive per letter; the letter is already upper case, so
    // "d=" replaces "D=".
    std::erase_if(drives, [&](const Drive& d) { return d.letter == letter; });
    drives.push_back({letter, *type, entry.substr(colon + 1)});
  }
  if (!bad.empty() || !relative.empty()) {
    // The messages carry the name of the program that reads the variable.
    std::lock_guard lock(warnLock);
    if (warnedFor != list) {
      warnedFor = list;
      for (const auto& entry : bad)
        std::fprintf(stderr,
                     "%s: VEXLA_DRIVES: ignoring \"%s\" (expected LETTER=TYPE:DIRECTORY, "
                     "TYPE cdrom, fixed or removable)\n",
                     program_invocation_short_name, entry.c_str());
      for (const auto& entry : relative)
        std::fprintf(stderr, "%s: VEXLA_DRIVES: ignoring \"%s\": the directory must be absolute (begin with /)\n",
                     program_invocation_short_name, entry.c_str());
    }
  }
  return drives;
}

// A set variable replaces the machine's drives entirely, even when none of its entries is usable.
// It is read again at each lookup, so a change applies from the next call.
std::vector<Drive> CurrentDrives() {
  if (const char* list = std::getenv("VEXLA_DRIVES")) return ParseDriveList(list);
  return Ops().machine_drives();
}

std::optional<Drive> FindDrive(char letter) {
  if (!IsLetter(letter)) return std::nullopt;
  letter = Upper(letter);
  for (auto& d : CurrentDrives())
    if (d.letter == letter) return d;
  return std::nullopt;
}

bool HasDrivePrefix(const char* name) { return name && IsLetter(name[0]) && name[1] == ':'; }

}  // namespace

std::optional<std::string> DriveRoot(char letter) {
  auto drive = FindDrive(letter);
  if (!drive) return std::nullopt;
  return drive->directory;
}

DriveType DriveTypeOf(const char* root) {
  if (!HasDrivePrefix(root)) return DriveType::NoRootDir;
  // Accepts "D:", "D:\" and "D:/" and nothing longer; root[3] is read only once root[2] is known
  // to be a separator.
  if (root[2] != '\0' && !((root[2] == '\\' || root[2] == '/') && root[3] == '\0'))
    return DriveType::NoRootDir;
  auto drive = FindDrive(root[0]);
  return drive ? drive->type : DriveType::NoRootDir;
}

// Works on the text alone: the file system is not asked whether the name exists, and links are not
// followed. A name with a drive counts from that drive's root and gets backslashes, so "d:a/../b"
// becomes "D:\b"; other names get forward slashes.
std::optional<std::string> FullPathName(const char* name) {
  if (!name || !*name) return std::nullopt;
  std::string prefix;
  std::string rest;
  char separator = '\\';
  if (HasDrivePrefix(name)) {
    prefix = std::string(1, Upper(name[0])) + ":";
    rest = name + 2;
  } else if (name[0] == '/' || name[0] == '\\') {
    separator = '/';
    rest = name;
  } else {
    separator = '/';
    std::string cwd;
    if (!Ops().working_directory(&cwd)) return std::nullopt;
    rest = cwd + "/" + name;
  }
  std::vector<std::string> parts;
  std::string cur;
  auto take = [&] {
    if (cur == "..") {
      // At the root there is nothing to remove, so a surplus ".." is dropped.
      if (!parts.empty()) parts.pop_back();
    } else if (!cur.empty() && cur != ".") {
      parts.push_back(cur);
    }
    cur.clear();
  };
  for (char c : rest) {
    if (c == '/' || c == '\\')
      take();
    else
      cur += c;
  }
  // When the name ends in a separator the loop has already taken its last part, so parts is
  // complete here. The test for empty parts keeps "D:\" from ending in two separators.
  bool trailing = !rest.empty() && (rest.back() == '/' || rest.back() == '\\') && !parts.empty();
  take();
  std::string full = prefix + separator;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) full += separator;
    full += parts[i];
  }
  if (trailing) full += separator;
  return full;
}

std::FILE* FileStreamOpen(const char* name, const char* mode) {
  if (!name || !mode || !*name) {
    errno = EINVAL;
    return nullptr;
  }
  // A letter without a drive fails here as a missing file, before the name is resolved or the
  // backend called.
  if (HasDrivePrefix(name) && !DriveRoot(name[0])) {
    errno = ENOENT;
    return nullptr;
  }
  std::string path = ResolvePath(name);
  return Ops().open_stream(path.c_str(), mode);
}

void StreamErrorClear() {
  // Call this before the operation whose error will be read: StreamErrorText reports whatever code
  // is left, and on Windows prefers _doserrno to errno.
  errno = 0;
#if defined(_WIN32)
  _doserrno = 0;
#endif
}

std::string StreamErrorText() {
  // Saved first, because the calls below may change errno.
  const int code = errno;
#if defined(_WIN32)
  // The C runtime turns the system's error into an errno of a few kinds and
  // keeps the system's own code.
  if (const unsigned long system = _doserrno; system != 0) {
    char text[512];
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(system), 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) --n;
    // If the system has no text for its code, the errno text below is used.
    if (n > 0) return std::string(text, n);
  }
#endif
  return std::strerror(code);
}

}  // namespace plat
