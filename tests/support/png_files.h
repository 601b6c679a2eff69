// PNG files for the tests, written and read with libpng: palette pictures at
// any bit depth, colour and grey pictures.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fixtures {

struct Png {
  uint32_t w = 0, h = 0;
  int bitDepth = 0, colourType = 0;
  std::vector<uint8_t> pixels;   ///< one byte a pixel for palette PNGs, as libpng hands rows out otherwise
  std::vector<uint8_t> palette;  ///< 3 bytes an entry
};

/// Reads a PNG from an open file as it is stored (rows unpacked to bytes
/// for small bit depths); an empty record when it cannot be read.
inline Png ReadPngFrom(FILE* f) {
  Png out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Png{};
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.w = png_get_image_width(png, info);
  out.h = png_get_image_height(png, info);
  out.bitDepth = png_get_bit_depth(png, info);
  out.colourType = png_get_color_type(png, info);
  png_set_packing(png);
  png_read_update_info(png, info);
  png_colorp plte = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &plte, &count);
  for (int i = 0; i < count; ++i) out.palette.insert(out.palette.end(), {plte[i].red, plte[i].green, plte[i].blue});
  const size_t row = png_get_rowbytes(png, info);
  out.pixels.resize(row * out.h);
  for (uint32_t y = 0; y < out.h; ++y) png_read_row(png, out.pixels.data() + y * row, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

/// ReadPngFrom of a file by name.
inline Png ReadPng(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Png{};
  Png out = ReadPngFrom(f);
  std::fclose(f);
  return out;
}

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
