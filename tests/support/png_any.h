// Reads a PNG of any format (as imagemagick's screenshots come) into
// 0x00RRGGBB pixels, for the tests that look at a real X screen.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

inline bool ReadPng(const std::string& path, std::vector<uint32_t>* out, int* w, int* h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  *w = static_cast<int>(image.width), *h = static_cast<int>(image.height);
  out->resize(size_t(*w) * *h);
  for (size_t i = 0; i < out->size(); ++i)
    (*out)[i] = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  return true;
}

}  // namespace fixtures
