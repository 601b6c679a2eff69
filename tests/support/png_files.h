// PNG files for the tests, written with libpng: palette pictures at any bit
// depth, colour and grey pictures.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fixtures {

/// Writes a PNG into an open file: `colourType` PNG_COLOR_TYPE_PALETTE with `palette` (3
/// bytes an entry) and indices at `bitDepth` bits, or RGB, RGBA, GRAY with 8
/// bits a component; `pixels` one byte a component (an index a byte).
inline bool WritePngTo(FILE* f, uint32_t w, uint32_t h, int colourType, const std::vector<uint8_t>& pixels,
                       const std::vector<uint8_t>& palette, int bitDepth) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, w, h, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  for (size_t i = 0; i + 2 < palette.size(); i += 3) colours.push_back({palette[i], palette[i + 1], palette[i + 2]});
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_write_info(png, info);
  if (bitDepth < 8) png_set_packing(png);
  const size_t components = colourType == PNG_COLOR_TYPE_RGB    ? 3
                            : colourType == PNG_COLOR_TYPE_RGBA ? 4
                                                                : 1;
  for (uint32_t y = 0; y < h; ++y)
    png_write_row(png, const_cast<uint8_t*>(pixels.data()) + size_t{y} * w * components);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

inline bool WritePng(const std::string& path, uint32_t w, uint32_t h, int colourType, const std::vector<uint8_t>& pixels,
                     const std::vector<uint8_t>& palette = {}, int bitDepth = 8) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = WritePngTo(f, w, h, colourType, pixels, palette, bitDepth);
  return std::fclose(f) == 0 && ok;
}

}  // namespace fixtures
