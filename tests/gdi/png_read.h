// Reading back a screenshot: an 8-bit RGB PNG as 0x00RRGGBB pixels.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gdit {

/// Reads an 8-bit RGB PNG into 0x00RRGGBB pixels; false if it is not one.
inline bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint32_t>* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  const bool rgb = image.format == PNG_FORMAT_RGB;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) return false;
  *w = static_cast<int>(image.width);
  *h = static_cast<int>(image.height);
  out->resize(static_cast<size_t>(*w) * *h);
  for (size_t i = 0; i < out->size(); ++i)
    (*out)[i] = (uint32_t{buf[3 * i]} << 16) | (uint32_t{buf[3 * i + 1]} << 8) | buf[3 * i + 2];
  return rgb;
}

}  // namespace gdit
