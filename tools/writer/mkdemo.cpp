// vexla-mkdemo OUT.vxl: writes the demo movie.
#include <cstdio>
#include <string>

#include "tools/writer/writer.h"

// Writes the demo movie to the path given as the only argument and prints the writer's counters;
// it exits with 2 on a wrong argument count and 1 when writing fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vexla-mkdemo OUT.vxl\n");
    return 2;
  }
  std::string error;
  vexla::writer::EncodeStats st;
  if (!vexla::writer::WriteDemoMovie(argv[1], &error, &st)) {
    std::fprintf(stderr, "vexla-mkdemo: %s\n", error.c_str());
    return 1;
  }
  // The labels must follow the index order of st.blocks, which the encoder counts by BlockKind.
  std::printf("%s: blocks mono %llu, full %llu, skip %llu, solid %llu; %u palette chunks; "
              "video %llu bytes, sound %llu bytes, trees %u bytes\n",
              argv[1], static_cast<unsigned long long>(st.blocks[0]),
              static_cast<unsigned long long>(st.blocks[1]),
              static_cast<unsigned long long>(st.blocks[2]),
              static_cast<unsigned long long>(st.blocks[3]), st.paletteChunks,
              static_cast<unsigned long long>(st.videoBytes),
              static_cast<unsigned long long>(st.audioBytes), st.treeDataSize);
  return 0;
}
