// Drives: which directory a drive letter stands for, of which type, and the
// file streams that open names on them.
#include "platform/drives.h"
#include "platform/inspect.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace plat {
namespace {

// Turns a drive letter into a directory and a type, works out full path names, and opens C streams
// on names that may carry a letter. CurrentDrives builds the map afresh for each query, from
// VEXLA_DRIVES when it is set and otherwise from the mount table; FindDrive picks one letter out
// of it, and DriveRoot, DriveTypeOf and FileStreamOpen rest on that. No map is kept between calls:
// the state they share is the last list complained about, guarded by a mutex. FullPathName does
// not consult the map, so its letter needs no drive.
struct Drive {
  char letter;
  DriveType type;
  std::string directory;
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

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
  // The last list reported, so that repeated queries with an unchanged variable stay quiet.
  static std::string warnedFor;
  std::vector<std::string> bad, relative;
  std::vector<Drive> drives;
  size_t start = 0;
  // At the last entry comma equals the size and start becomes size + 1, which ends the loop; an
  // empty list gives one empty entry, skipped below.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string entry = list.substr(start, comma - start);
    start = comma + 1;
    if (entry.empty()) continue;
    size_t colon = entry.find(':');
    std::optional<DriveType> type;
    // The first colon splits the entry, so a directory may hold colons but no comma. In
    // "D=cdrom:/media/cdrom" the colon is at 7: the type is the 5 characters from 2, the directory
    // starts at 8.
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
    // Keeps letters unique. It runs after the checks, so a rejected later entry leaves the earlier
    // drive in place.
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

// A field of the mount table, with its octal escapes (\040 for a blank and
// so on) turned back into bytes.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A first digit of at most 3 keeps the value within a byte: \377 is 3*64 + 7*8 + 7 = 255.
    // Anything else is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      // Skips the digits, so a decoded backslash (\134) does not start another escape.
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The CD and DVD file systems of a mount table, lettered from D in order.
std::vector<Drive> DiscsOf(const std::string& table) {
  std::vector<Drive> drives;
  char letter = 'D';
  size_t start = 0;
  // Stops once Z is given out, which allows 23 discs.
  while (letter <= 'Z' && start < table.size()) {
    size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    std::string line = table.substr(start, end - start);
    start = end + 1;
    // device mount-point type options ...
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < 3 && at < line.size()) {
      size_t from = line.find_first_not_of(" \t", at);
      if (from == std::string::npos) break;
      size_t to = line.find_first_of(" \t", from);
      if (to == std::string::npos) to = line.size();
      fields.push_back(line.substr(from, to - from));
      at = to;
    }
    if (fields.size() < 3 || (fields[2] != "iso9660" && fields[2] != "udf")) continue;
    std::string dir = Unescape(fields[1]);
    bool seen = false;
    for (const auto& d : drives) seen = seen || d.directory == dir;
    // The letter advances only for a disc that is kept; a second mount on the same directory uses
    // none up.
    if (!seen) drives.push_back({letter++, DriveType::CdRom, dir});
  }
  return drives;
}

// Read in pieces to the end, since files under /proc do not tell their size beforehand. A table
// that cannot be opened counts as no discs.
std::vector<Drive> MountedDiscs() {
  std::FILE* mounts = std::fopen("/proc/self/mounts", "re");
  if (!mounts) return {};
  std::string table;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, mounts)) > 0) table.append(buffer, n);
  std::fclose(mounts);
  return DiscsOf(table);
}

std::vector<Drive> CurrentDrives() {
  // A variable set to nothing is still non-null here, so it gives an empty map and not the mounted
  // discs.
  if (const char* list = std::getenv("VEXLA_DRIVES")) return ParseDriveList(list);
  return MountedDiscs();
}

std::optional<Drive> FindDrive(char letter) {
  if (!IsLetter(letter)) return std::nullopt;
  letter = Upper(letter);
  for (auto& d : CurrentDrives())
    if (d.letter == letter) return d;
  return std::nullopt;
}

// The tests run in order, so an empty name stops at its terminator and name[1] is not read.
bool HasDrivePrefix(const char* name) { return name && IsLetter(name[0]) && name[1] == ':'; }

}  // namespace

std::vector<std::pair<char, std::string>> DiscDrivesIn(const std::string& mountTable) {
  std::vector<std::pair<char, std::string>> out;
  for (auto& d : DiscsOf(mountTable)) out.emplace_back(d.letter, d.directory);
  return out;
}

std::optional<std::string> DriveRoot(char letter) {
  auto drive = FindDrive(letter);
  if (!drive) return std::nullopt;
  return drive->directory;
}

DriveType DriveTypeOf(const char* root) {
  if (!HasDrivePrefix(root)) return DriveType::NoRootDir;
  // root[3] is read only after a separator at root[2], so "D:" is not read past its end; "D:\a" is
  // refused.
  if (root[2] != '\0' && !((root[2] == '\\' || root[2] == '/') && root[3] == '\0'))
    return DriveType::NoRootDir;
  auto drive = FindDrive(root[0]);
  return drive ? drive->type : DriveType::NoRootDir;
}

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
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
      // Only a buffer that is too small is worth another try; it doubles from 4096, and a failure
      // at 2 MiB gives up.
      if (errno != ERANGE || cwd.size() > (1u << 20)) return std::nullopt;
      cwd.resize(cwd.size() * 2);
    }
    rest = std::string(cwd.data()) + "/" + name;
  }
  std::vector<std::string> parts;
  std::string cur;
  // Closes the current component. Empty ones (doubled separators) and "." vanish, and ".." at the
  // root is dropped, so the path cannot climb above it.
  auto take = [&] {
    if (cur == "..") {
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
  // With no parts the root's own separator already ends the result, so "D:\" does not gain a
  // second one. "e:x//./y/" gives "E:\x\y\".
  bool trailing = !rest.empty() && (rest.back() == '/' || rest.back() == '\\') && !parts.empty();
  // The last component has no separator after it to close it.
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
  // Refused before any open, so a writing mode cannot create a file for a letter without a drive.
  if (HasDrivePrefix(name) && !DriveRoot(name[0])) {
    errno = ENOENT;
    return nullptr;
  }
  std::string path = ResolvePath(name);
  bool readOnly = mode[0] == 'r' && !std::strchr(mode, '+');
  // Writing and updating modes, "r+" included, go straight to fopen without the regular-file
  // check.
  if (!readOnly) return std::fopen(path.c_str(), mode);

  // Without O_NONBLOCK, opening a FIFO that has no writer would block here. The type is checked on
  // the open descriptor, so it is that of the very file the stream will read; the flag is cleared
  // again afterwards.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // On success the stream owns the descriptor and fclose closes it; on failure it must be closed
  // here.
  std::FILE* stream = ::fdopen(fd, mode);
  if (!stream) {
    // Saved first because close may change errno.
    int error = errno;
    ::close(fd);
    errno = error;
  }
  return stream;
}

}  // namespace plat
