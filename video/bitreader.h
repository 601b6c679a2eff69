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

/// The fast decoders' bit source: the stream's next bits in a 64-bit
/// register that the caller tops up before it takes bits (Need), so that a
/// hot loop pays one test per refill instead of one per bit.  Bits above
/// Count() in the register are the data's next bits or 0; once the data has
/// ended, zero bits are supplied and counted, so that a caller can tell
/// whether it used any (Overrun) or how many of the buffered bits are real
/// (DataBits).  Never reads outside [data, data + size).
class FastBitReader {
 public:
  FastBitReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  /// Makes at least n bits available (n at most 48).
  void Need(unsigned n) {
    if (count_ < n) Refill();
  }

  /// Tops the register up to at least 48 bits (56 or more while 8 bytes of
  /// data are left; zeros beyond the end of the data).
  void Refill() {
    if (end_ - p_ >= 8) {
      RefillFromRoom();  // bits already held are the same bits
      return;
    }
    while (count_ <= 56 && p_ < end_) {
      buf_ |= static_cast<uint64_t>(*p_++) << count_;
      count_ += 8;
    }
    if (p_ == end_ && count_ < 48) {
      zeros_ += 48 - count_;
      count_ = 48;
    }
  }

  /// Bytes of the data not yet in the register.
  size_t Room() const { return static_cast<size_t>(end_ - p_); }
  /// Refill's step while 8 bytes of data are left, for a caller that knows
  /// they are (Room() >= 8): at least 56 bits buffered.
  void RefillFromRoom() {
    uint64_t w;
    std::memcpy(&w, p_, 8);  // little-endian host
    buf_ |= w << count_;
    p_ += (63 - count_) >> 3;
    count_ |= 56;
  }

  /// The next n buffered bits (n at most 32, made available by Need) without
  /// consuming them.
  uint32_t Peek(unsigned n) const {
    return static_cast<uint32_t>(buf_ & ((uint64_t{1} << n) - 1));
  }
  /// The buffered bits from the next one on, for table steps.
  uint64_t Buffer() const { return buf_; }
  /// Drops n buffered bits.
  void Skip(unsigned n) {
    buf_ >>= n;
    count_ -= n;
  }
  /// The next n buffered bits, consumed.
  uint32_t Take(unsigned n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  /// The next buffered bit, consumed.
  uint32_t TakeBit() {
    const uint32_t b = static_cast<uint32_t>(buf_ & 1);
    buf_ >>= 1;
    --count_;
    return b;
  }

  /// The next bit / n bits (n at most 32), refilling as needed: the same
  /// calls as BitReader's, for code shared by both readers.
  uint32_t Bit() {
    Need(1);
    return TakeBit();
  }
  uint32_t Bits(unsigned n) {
    Need(n);
    return Take(n);
  }

  /// Bits buffered.
  unsigned Count() const { return count_; }
  /// Buffered bits that come from the data (not zeros beyond its end).
  unsigned DataBits() const { return count_ > zeros_ ? count_ - static_cast<unsigned>(zeros_) : 0; }
  /// True when the next n buffered bits (made available by Need) reach
  /// beyond the end of the data.
  bool PastEnd(unsigned n) const { return zeros_ != 0 && n > DataBits(); }
  /// True once the buffer holds zeros from beyond the end of the data (no
  /// code taken from it since the last refill reaches past the end before).
  bool ZerosSupplied() const { return zeros_ != 0; }
  /// True once a bit beyond the end of the data was consumed.
  bool Overrun() const { return zeros_ > count_; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  uint64_t buf_ = 0;
  unsigned count_ = 0;
  uint64_t zeros_ = 0;  // zero bits supplied beyond the end
};

}  // namespace vexla
