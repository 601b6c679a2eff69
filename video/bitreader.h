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
  BitReader(const uint8_t* data, size_t size) : begin_(data), p_(data), end_(data + size) {}

  /// The next bit.
  uint32_t Bit() {
    if (count_ == 0) Refill();
    if (count_ == 0) {
      overrun_ = true;
      ++phantom_;
      return 0;
    }
    uint32_t b = static_cast<uint32_t>(buf_ & 1);
    buf_ >>= 1;
    --count_;
    return b;
  }

  /// The next n bits (n at most 32), the first read as bit 0.
  uint32_t Bits(unsigned n) {
    uint32_t v = Peek(n);
    Consume(n);
    return v;
  }

  /// The next n bits (n at most 32) without consuming them; bits beyond the
  /// end read as 0.
  uint32_t Peek(unsigned n) {
    if (n == 0) return 0;
    if (count_ < n) Refill();
    uint64_t mask = n >= 32 ? 0xFFFFFFFFu : ((uint64_t{1} << n) - 1);
    return static_cast<uint32_t>(buf_ & mask);  // bits above count_ are 0
  }

  /// Drops the next n bits (n at most 32).
  void Consume(unsigned n) {
    if (n == 0) return;
    if (count_ < n) Refill();
    if (count_ < n) {
      phantom_ += n - count_;
      buf_ = 0;
      count_ = 0;
      overrun_ = true;
      return;
    }
    buf_ >>= n;
    count_ -= n;
  }

  /// True once a bit beyond the end was asked for.
  bool Overrun() const { return overrun_; }

  /// True when no bit of the data is left (the next bit would be beyond it).
  bool AtEnd() const { return count_ == 0 && p_ == end_; }

  /// Bits consumed so far, those beyond the end included.
  uint64_t Position() const {
    return static_cast<uint64_t>(p_ - begin_) * 8 - count_ + phantom_;
  }

 private:
  void Refill() {
    if (end_ - p_ >= 8) {
      uint64_t w;
      std::memcpy(&w, p_, 8);  // little-endian host
      unsigned take = (63 - count_) / 8;
      buf_ |= (w & ((uint64_t{1} << (8 * take)) - 1)) << count_;  // take is at most 7
      p_ += take;
      count_ += 8 * take;
      return;
    }
    while (count_ <= 56 && p_ < end_) {
      buf_ |= static_cast<uint64_t>(*p_++) << count_;
      count_ += 8;
    }
  }

  const uint8_t* begin_;
  const uint8_t* p_;
  const uint8_t* end_;
  uint64_t buf_ = 0;
  unsigned count_ = 0;
  bool overrun_ = false;
  uint64_t phantom_ = 0;
};

/// Reads one byte tree body (pre-order, 1 = internal, 0 = leaf + 8 bits,
/// closing 0) into node words from `nodes`: a leaf is 0x80000000 | value, an
/// internal node the byte distance to its second child (its first child is
/// the next word).  At most `capacity` words are written.  Returns false when
/// the tree needs more (a valid tree has at most 511 nodes); the area then
/// holds the single leaf 0, so that decoding with it stays inside it.
/// Returns true for the tree's words even when the data ran out (missing bits
/// read as 0, see BitReader::Overrun).
bool ReadByteTree(BitReader& bits, uint32_t* nodes, uint32_t capacity);

/// The next 8-bit value coded with the byte tree at `nodes`.  The area must
/// hold a tree written by ReadByteTree, or at least the leaf word
/// kByteTreeEmpty (an area that no tree filled).
uint8_t DecodeByteTree(const uint32_t* nodes, BitReader& bits);

/// The single leaf 0: what an area holds before any tree was read into it.
inline constexpr uint32_t kByteTreeEmpty = 0x80000000u;

/// Most words a byte tree takes (256 leaves).
inline constexpr uint32_t kByteTreeMaxNodes = 511;

}  // namespace vexla
