// Running the vexla tool from the tests, and reading back the PNG files it
// writes.
#pragma once

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run.h"

namespace clitest {

inline fixtures::RunResult Vexla(const std::string& args) { return fixtures::Run(std::string(VEXLA_CLI) + " " + args); }

struct Png {
  uint32_t w = 0, h = 0;
  int bitDepth = 0, colourType = 0;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // 3 bytes an entry
};

/// Reads a PNG file whole; w == 0 when it cannot be read (missing, cut
/// short or damaged).
inline Png ReadPng(const std::filesystem::path& path) {
  Png out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return Png{};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.w = png_get_image_width(png, info);
  out.h = png_get_image_height(png, info);
  out.bitDepth = png_get_bit_depth(png, info);
  out.colourType = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &plte, &count);
  for (int i = 0; i < count; ++i) out.palette.insert(out.palette.end(), {plte[i].red, plte[i].green, plte[i].blue});
  const size_t row = size_t{out.w} * (out.colourType == PNG_COLOR_TYPE_RGB ? 3 : 1);  // 8-bit files
  out.pixels.resize(row * out.h);
  for (uint32_t y = 0; y < out.h; ++y) png_read_row(png, out.pixels.data() + size_t{y} * row, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return out;
}

}  // namespace clitest
