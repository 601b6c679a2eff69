// vexla: look into Vexlar movies.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"

namespace cli {

VexlaMovie* OpenForCommand(const std::string& path, uint32_t flags, uint32_t extra) {
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    std::fprintf(stderr, "vexla: %s: %s\n", path.c_str(), std::strerror(errno));
    return nullptr;
  }
  VexlaMovie* m = VexlaOpen(path.c_str(), flags, extra);
  if (!m) std::fprintf(stderr, "vexla: %s: not a Vexlar movie, or damaged beyond playing\n", path.c_str());
  return m;
}

}  // namespace cli

namespace {

constexpr const char* kUsage =
    "usage: vexla COMMAND [OPTIONS] ...\n"
    "\n"
    "Commands:\n"
    "  info MOVIE         the header, frames, rate, tracks and trees of a movie;\n"
    "                     with --play, how it plays on this machine\n"
    "  dump MOVIE DIR     every frame as an 8-bit palette PNG in DIR\n"
    "  encode FRAMES... -o MOVIE  a movie of PNG pictures and sound files\n"
    "\n"
    "'vexla COMMAND --help' tells more about a command.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  cli::Args args(argv + 2, argv + argc);
  std::string command = argv[1];
  if (command == "info") return cli::Info(args);
  if (command == "dump") return cli::Dump(args);
  if (command == "encode") return cli::Encode(args);
  std::fprintf(stderr, "vexla: unknown command '%s'\n\n%s", command.c_str(), kUsage);
  return 2;
}
