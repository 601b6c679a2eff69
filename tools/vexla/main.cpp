// vexla: look into Vexlar movies.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "commands.h"
#include "movie_check.h"

namespace cli {

// Redraws one line on stderr by starting with a carriage return; the newline comes only when
// `done` reaches `total`. With 30 of 120, 10 cells are filled and 30 are padded with blanks. A
// total of 0 draws a full bar and avoids the division. The product is widened to 64 bits because
// `done` times 40 can exceed 32.
void Progress(uint32_t done, uint32_t total) {
  constexpr int kCells = 40;
  int filled = total ? static_cast<int>(uint64_t{done} * kCells / total) : kCells;
  std::fprintf(stderr, "\r[%.*s%*s] %u/%u", filled, "########################################", kCells - filled, "",
               done, total);
  if (done == total) std::fputc('\n', stderr);
}

// Returns -1 when args[*i] is another argument, 0 when the limit was stored in `*bytes`, and 2
// after printing what is wrong. `*bytes` changes only on success, so the caller's default survives
// otherwise.
int TakeMaxFrameOption(const char* who, const Args& args, size_t* i, uint64_t* bytes) {
  const std::string& a = args[*i];
  std::string value;
  const std::string option = kMaxFrameOption;
  if (a == option) {
    if (*i + 1 >= args.size()) {
      std::fprintf(stderr, "%s: %s needs a number of MiB\n", who, option.c_str());
      return 2;
    }
    // Leaves `*i` on the value, so that the caller's own increment moves on to the next argument.
    value = args[++*i];
  } else if (a.compare(0, option.size() + 1, option + "=") == 0) {
    // The comparison included the "=", so a longer option that merely starts with the same letters
    // is not claimed.
    value = a.substr(option.size() + 1);
  } else {
    return -1;
  }
  char* end = nullptr;
  // strtoull reports overflow only through errno, which it does not clear itself. It also accepts
  // a minus sign and wraps the number, hence the separate test for '-'. The upper bound of 2^40
  // MiB keeps the shift by 20 within 64 bits: at most 2^60 bytes. A value of 256 becomes
  // 268435456.
  errno = 0;
  unsigned long long mib = std::strtoull(value.c_str(), &end, 10);
  if (value.empty() || value[0] == '-' || *end || errno || mib == 0 || mib > (uint64_t{1} << 40)) {
    std::fprintf(stderr, "%s: %s: '%s' is not a number of MiB\n", who, option.c_str(), value.c_str());
    return 2;
  }
  *bytes = static_cast<uint64_t>(mib) << 20;
  return 0;
}

}  // namespace cli

namespace {

constexpr const char* kUsage =
    "usage: vexla COMMAND [OPTIONS] ...\n"
    "\n"
    "Commands:\n"
    "  info MOVIE         the header, frames, rate, tracks and trees of a movie;\n"
    "                     with --play, how it plays on this machine\n"
    "  dump MOVIE DIR     every frame as an 8-bit palette PNG in DIR, and each\n"
    "                     sound track as a WAV file\n"
    "  hash MOVIE         an MD5 of every frame's pixels and palette and of each\n"
    "                     sound track, to compare decoders and versions\n"
    "  encode FRAMES... -o MOVIE\n"
    "                     a movie of PNG pictures and sound files\n"
    "\n"
    "'vexla COMMAND --help' tells more about a command; 'vexla --version' the version.\n";

// Help that was asked for goes to stdout with status 0; a call without a command gets the same
// text on stderr with status 2.
int Run(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("vexla %s\n", VEXLA_VERSION);
    return 0;
  }
  // Skips the program name and the command, so a command sees its own arguments from index 0.
  cli::Args args(argv + 2, argv + argc);
  std::string command = argv[1];
  if (command == "info") return cli::Info(args);
  if (command == "dump") return cli::Dump(args);
  if (command == "hash") return cli::Hash(args);
  if (command == "encode") return cli::Encode(args);
  std::fprintf(stderr, "vexla: unknown command '%s'\n\n%s", command.c_str(), kUsage);
  return 2;
}

}  // namespace

// Every failure becomes a message and exit status 1: nothing is thrown out
// of main.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler has to stand first for this wording to
    // be used.
    std::fprintf(stderr, "vexla: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexla: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "vexla: an unexpected failure\n");
  }
  return 1;
}
