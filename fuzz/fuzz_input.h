// Reading a fuzz input from its front: little-endian numbers, then the rest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  /// The next byte, or 0 when none is left.
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  /// The next little-endian word (missing bytes read as 0).
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= uint32_t{Byte()} << (8 * i);
    return w;
  }
  /// Up to `n` bytes from here on.
  const uint8_t* Take(size_t n, size_t* got) {
    const uint8_t* p = data_ + at_;
    *got = n < size_ - at_ ? n : size_ - at_;
    at_ += *got;
    return p;
  }
  const uint8_t* Rest(size_t* got) { return Take(size_ - at_, got); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fuzzing
