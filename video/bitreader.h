// BitReader: compressed data of a movie is a stream of little-endian words
// whose bits are taken from the least significant end upward, i.e. bytes in
// file order, bit 0 of each byte first.  This reader never reads outside
// [data, data + size): bits beyond the end read as 0 and set a sticky flag
// that the caller may check once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vexla {

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  /// The next bit.
  uint32_t Bit() {
    if (count_ == 0) Refill();
    if (count_ == 0) {
      overrun_ = true;
      return 0;
    }
    uint32_t b = static_cast<uint32_t>(buf_ & 1);
    buf_ >>= 1;
    --count_;
    return b;
  }

  /// The next n bits (n at most 32), the first read as bit 0.
  uint32_t Bits(unsigned n) {
    if (n == 0) return 0;
    if (count_ < n) Refill();
    if (count_ < n) {
      uint32_t v = static_cast<uint32_t>(buf_);  // what is left, then zeros
      buf_ = 0;
      count_ = 0;
      overrun_ = true;
      return n >= 32 ? v : v & ((1u << n) - 1);
    }
    uint32_t v = static_cast<uint32_t>(n >= 32 ? buf_ : buf_ & ((uint64_t{1} << n) - 1));
    buf_ = n >= 64 ? 0 : buf_ >> n;
    count_ -= n;
    return v;
  }

  /// True once a bit beyond the end was asked for.
  bool Overrun() const { return overrun_; }

 private:
  void Refill() {
    if (end_ - p_ >= 8) {
      uint64_t w;
      std::memcpy(&w, p_, 8);  // little-endian host
      unsigned take = (63 - count_) / 8;
      buf_ |= (take == 8 ? w : (w & ((uint64_t{1} << (8 * take)) - 1))) << count_;
      p_ += take;
      count_ += 8 * take;
      return;
    }
    while (count_ <= 56 && p_ < end_) {
      buf_ |= static_cast<uint64_t>(*p_++) << count_;
      count_ += 8;
    }
  }

  const uint8_t* p_;
  const uint8_t* end_;
  uint64_t buf_ = 0;
  unsigned count_ = 0;
  bool overrun_ = false;
};

/// Reads one byte tree body (pre-order, 1 = internal, 0 = leaf + 8 bits,
/// closing 0) into node words from `nodes`: a leaf is 0x80000000 | value, an
/// internal node the byte distance to its second child (its first child is
/// the next word).  At most `capacity` words are written.  Returns false when
/// the tree needs more (a valid tree has at most 511 nodes); the area then
/// holds the single leaf 0, so that decoding with it stays inside it.
bool ReadByteTree(BitReader& bits, uint32_t* nodes, uint32_t capacity);

/// The next 8-bit value coded with the byte tree at `nodes`.
uint8_t DecodeByteTree(const uint32_t* nodes, BitReader& bits);

}  // namespace vexla
