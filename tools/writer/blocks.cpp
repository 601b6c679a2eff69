// Block analysis: each 4x4 block of a picture gets the cheapest kind that
// shows it, exactly or within an error bound, against what the decoder
// shows of the frame before; runs of equal kinds become type words.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tools/writer/encoder_parts.h"
#include "tools/writer/profile_forms.h"

namespace vexla::writer::parts {

namespace {

void BlockPixels(const std::vector<uint8_t>& picture, uint32_t width, uint32_t bx, uint32_t by,
                 uint8_t out[16]) {
  for (uint32_t y = 0; y < 4; ++y)
    std::memcpy(out + 4 * y, &picture[(4 * by + y) * size_t{width} + 4 * bx], 4);
}

struct BlockChoice {
  BlockKind kind;
  uint8_t colour;  // Solid
  uint8_t pixels[16];
};

BlockChoice ChooseBlock(const uint8_t px[16], const uint8_t* previous) {
  BlockChoice b{};
  std::memcpy(b.pixels, px, 16);
  if (previous && std::memcmp(px, previous, 16) == 0) {
    b.kind = kSkip;
    return b;
  }
  uint8_t c0 = px[0];
  int c1 = -1;
  bool more = false;
  for (int i = 1; i < 16; ++i) {
    if (px[i] == c0) continue;
    if (c1 < 0) {
      c1 = px[i];
    } else if (px[i] != c1) {
      more = true;
      break;
    }
  }
  if (c1 < 0) {
    b.kind = kSolid;
    b.colour = c0;
  } else if (!more) {
    b.kind = kMono;
  } else {
    b.kind = kFull;
  }
  return b;
}

#if defined(__SSE2__)
// The red, green and blue of 16 pixels, each channel in a register.
inline __attribute__((always_inline)) void Planes(const uint8_t px[16], const Distances& d, __m128i* r, __m128i* g,
                                                  __m128i* b) {
  alignas(16) uint32_t packed[16];
  for (int k = 0; k < 16; ++k) packed[k] = d.Packed(px[k]);
  __m128i q[4];
  for (int j = 0; j < 4; ++j) q[j] = _mm_load_si128(reinterpret_cast<const __m128i*>(packed + 4 * j));
  const __m128i low = _mm_set1_epi32(0xFF);
  auto bytes = [](__m128i a, __m128i b, __m128i c, __m128i e) {
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, e));
  };
  *r = bytes(_mm_and_si128(q[0], low), _mm_and_si128(q[1], low), _mm_and_si128(q[2], low), _mm_and_si128(q[3], low));
  *g = bytes(_mm_and_si128(_mm_srli_epi32(q[0], 8), low), _mm_and_si128(_mm_srli_epi32(q[1], 8), low),
             _mm_and_si128(_mm_srli_epi32(q[2], 8), low), _mm_and_si128(_mm_srli_epi32(q[3], 8), low));
  // Nothing lies above blue.
  *b = bytes(_mm_srli_epi32(q[0], 16), _mm_srli_epi32(q[1], 16), _mm_srli_epi32(q[2], 16), _mm_srli_epi32(q[3], 16));
}

__m128i Apart(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

// The largest of 16 bytes.
uint32_t Largest(__m128i v) {
  v = _mm_max_epu8(v, _mm_srli_si128(v, 8));
  v = _mm_max_epu8(v, _mm_srli_si128(v, 4));
  v = _mm_max_epu8(v, _mm_srli_si128(v, 2));
  v = _mm_max_epu8(v, _mm_srli_si128(v, 1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v) & 0xFF);
}
#endif

// The largest of 16 bytes' smallest of two.
template <bool kSse2>
uint32_t WorstOfNearer(const uint8_t a[16], const uint8_t b[16]) {
#if defined(__SSE2__)
  if constexpr (kSse2)
    return Largest(_mm_min_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
#endif
  uint32_t worst = 0;
  for (int k = 0; k < 16; ++k) worst = std::max<uint32_t>(worst, std::min(a[k], b[k]));
  return worst;
}

// A two-colour block's values as a Mono block writes them: the lower
// colour | the higher << 8, and the map of the higher colour's pixels.
struct MonoValues {
  uint16_t colours, map;
};
MonoValues MonoOf(const uint8_t px[16]) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
  __m128i lo = _mm_min_epu8(v, _mm_srli_si128(v, 8)), hi = _mm_max_epu8(v, _mm_srli_si128(v, 8));
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 4));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 4));
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 2));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 2));
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 1));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 1));
  const auto q0 = static_cast<uint8_t>(_mm_cvtsi128_si32(lo)), q1 = static_cast<uint8_t>(_mm_cvtsi128_si32(hi));
  const auto map = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(q1)))));
  return {static_cast<uint16_t>(q0 | q1 << 8), map};
#else
  uint8_t q0 = px[0], q1 = px[0];
  for (int k = 0; k < 16; ++k) {
    q0 = std::min(q0, px[k]);
    q1 = std::max(q1, px[k]);
  }
  uint16_t map = 0;
  for (int k = 0; k < 16; ++k)
    if (px[k] == q1) map = static_cast<uint16_t>(map | (1u << k));
  return {static_cast<uint16_t>(q0 | q1 << 8), map};
#endif
}

// The exact search, plain or with 16-byte vectors.  With SSE2, `given`: the
// block's planes when the caller has them.
template <bool kSse2>
BlockProfile Search(const uint8_t px[16], const Distances& d
#if defined(__SSE2__)
                    ,
                    const ColourPlanes* given
#endif
) {
  BlockProfile p;
  alignas(16) uint8_t colours[16] = {};  // in the order of their first pixels
  int n = 0;
#if defined(__SSE2__)
  if constexpr (kSse2) {
    // A pixel brings a new colour when no pixel before it has its colour:
    // the block against itself shifted by 1 to 15 pixels marks the others.
    const __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    __m128i again = _mm_setzero_si128(), shifted = P;
    // Shifting brings in zeros, which match every pixel of colour 0: of
    // those, the first brings its colour and the others do not.
#pragma GCC unroll 15
    for (int r = 1; r < 16; ++r) {
      shifted = _mm_slli_si128(shifted, 1);
      again = _mm_or_si128(again, _mm_cmpeq_epi8(P, shifted));
    }
    const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(P, _mm_setzero_si128())));
    const unsigned fresh0 = (~static_cast<unsigned>(_mm_movemask_epi8(again)) & ~zeros) | (zeros & (0u - zeros));
    colours[n++] = px[0];  // the first pixel always brings one
    for (unsigned fresh = fresh0 & 0xFFFEu; fresh; fresh &= fresh - 1)
      colours[n++] = px[__builtin_ctz(fresh)];
  } else
#endif
  {
    uint64_t seen[4] = {0, 0, 0, 0};
    for (int k = 0; k < 16; ++k) {  // without branches: which pixels bring a new colour is anyone's guess
      uint64_t& word = seen[px[k] >> 6];
      const uint64_t bit = uint64_t{1} << (px[k] & 63);
      colours[n] = px[k];
      n += (word & bit) == 0;
      word |= bit;
    }
  }
  if (n == 1) {
    p.kind = kSolid;
    p.solidColour = px[0];
    return p;
  }
  p.kind = n == 2 ? kMono : kFull;
  // far[i][k]: how far pixel k is from colour i.
  alignas(16) uint8_t far[16][16];
  uint8_t worstOf[16];  // the largest of far[i]
  uint32_t bestSolid = UINT32_MAX;
  int si = 0;  // the best fill's colour
#if defined(__SSE2__)
  if constexpr (kSse2) {
    __m128i R, G, B;
    if (given) {
      R = given->r;
      G = given->g;
      B = given->b;
    } else {
      Planes(px, d, &R, &G, &B);
    }
    auto spread = [&](uint8_t c, int channel) {
      return _mm_load_si128(reinterpret_cast<const __m128i*>(d.Spread(c, channel)));
    };
    // Distances are symmetric: the largest of the rows, pixel by pixel, is
    // at pixel k the largest distance of pixel k's colour from any colour,
    // its fill error.  The best fill is the smallest of those; the first
    // pixel that small is the first pixel of the first colour that good.
    const __m128i colourRow = _mm_load_si128(reinterpret_cast<const __m128i*>(colours));
    __m128i fillErrors = _mm_setzero_si128();
    for (int i = 0; i < n; ++i) {
      __m128i v = _mm_max_epu8(Apart(R, spread(colours[i], 0)), Apart(G, spread(colours[i], 1)));
      v = _mm_max_epu8(v, Apart(B, spread(colours[i], 2)));
      _mm_store_si128(reinterpret_cast<__m128i*>(far[i]), v);
      fillErrors = _mm_max_epu8(fillErrors, v);
    }
    __m128i m = _mm_min_epu8(fillErrors, _mm_srli_si128(fillErrors, 8));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 4));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 2));
    m = _mm_min_epu8(m, _mm_srli_si128(m, 1));
    bestSolid = static_cast<uint32_t>(_mm_cvtsi128_si32(m) & 0xFF);
    const int first = __builtin_ctz(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(fillErrors, _mm_set1_epi8(static_cast<char>(bestSolid))))));
    si = __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(
                           _mm_cmpeq_epi8(colourRow, _mm_set1_epi8(static_cast<char>(px[first]))))) &
                       ((1u << n) - 1));
    worstOf[si] = static_cast<uint8_t>(bestSolid);
  } else
#endif
  {
    for (int i = 0; i < n; ++i) {
      uint32_t worst = 0;
      for (int k = 0; k < 16; ++k) {
        far[i][k] = static_cast<uint8_t>(d(px[k], colours[i]));
        worst = std::max<uint32_t>(worst, far[i][k]);
      }
      worstOf[i] = static_cast<uint8_t>(worst);
      if (worst < bestSolid) {
        bestSolid = worst;
        si = i;
      }
    }
  }
  p.solidColour = colours[si];
  p.solidError = static_cast<uint8_t>(bestSolid);
  if (n == 2) return p;
  // A good pair to start from, so that the bound below rules out most:
  // the best fill and the colour of the pixel farthest from it.
  int sj = 0;
#if defined(__SSE2__)
  if constexpr (kSse2) {
    // The first pixel that far from the fill, and the colour it has.
    const int farthest = __builtin_ctz(static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(far[si])),
                                         _mm_set1_epi8(static_cast<char>(worstOf[si]))))));
    sj = __builtin_ctz(static_cast<unsigned>(
                           _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(colours)),
                                                            _mm_set1_epi8(static_cast<char>(px[farthest]))))) &
                       ((1u << n) - 1));
  } else
#endif
  {
    int farthest = 0;  // the first pixel that far from the fill
    while (far[si][farthest] != worstOf[si]) ++farthest;
    while (colours[sj] != px[farthest]) ++sj;
  }
  uint32_t best = WorstOfNearer<kSse2>(far[si], far[sj]);
  int bi = std::min(si, sj), bj = std::max(si, sj);
  // A pair can only beat the best so far if no pixel is at least that far
  // from both of its colours: with each colour's pixels that far as a mask,
  // two masks that meet rule the pair out without measuring it.
  alignas(16) uint16_t atLeast[16] = {};
  auto markFarFrom = [&](uint32_t limit, int from) {
    for (int i = from; i < n; ++i) {
#if defined(__SSE2__)
      if constexpr (kSse2) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(far[i]));
        const __m128i ge = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(static_cast<char>(limit))), v);
        atLeast[i] = static_cast<uint16_t>(_mm_movemask_epi8(ge));
        continue;
      }
#endif
      uint16_t m = 0;
      for (int k = 0; k < 16; ++k)
        if (far[i][k] >= limit) m = static_cast<uint16_t>(m | 1u << k);
      atLeast[i] = m;
    }
  };
  markFarFrom(best, 0);
  // The colours j after i whose masks do not meet i's, as bits.
  auto partners = [&](int i, int after) -> uint32_t {
#if defined(__SSE2__)
    if constexpr (kSse2) {
      const uint32_t later = (uint32_t{1} << n) - (uint32_t{2} << after);
      const __m128i mine = _mm_set1_epi16(static_cast<short>(atLeast[i]));
      const __m128i zero = _mm_setzero_si128();
      const __m128i lo =
          _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(atLeast)), mine), zero);
      const __m128i hi =
          _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(atLeast + 8)), mine), zero);
      return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi))) & later;
    }
#endif
    uint32_t m = 0;
    for (int j = after + 1; j < n; ++j)
      if (!(atLeast[i] & atLeast[j])) m |= uint32_t{1} << j;
    return m;
  };
  for (int i = 0; i + 1 < n && best > 0; ++i)  // the last colour has no partner after it
    for (uint32_t m = partners(i, i); m && best > 0;) {
      const int j = __builtin_ctz(m);
      m &= m - 1;
      if (const uint32_t w = WorstOfNearer<kSse2>(far[i], far[j]); w < best) {
        best = w;
        bi = i;
        bj = j;
        if (best == 0) break;
        markFarFrom(best, i);  // the search goes on from colour i: the masks of those before are done with
        m = partners(i, j);
      }
    }
  if (far[bj][0] < far[bi][0]) std::swap(bi, bj);
  p.monoA = colours[bi];
  p.monoB = colours[bj];
  p.monoError = static_cast<uint8_t>(best);
#if defined(__SSE2__)
  if constexpr (kSse2) {
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(far[bi]));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(far[bj]));
    p.monoMap = static_cast<uint16_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, b), a)));
    return p;
  }
#endif
  for (int k = 0; k < 16; ++k)
    if (far[bj][k] < far[bi][k]) p.monoMap = static_cast<uint16_t>(p.monoMap | 1u << k);
  return p;
}

// A block's profile in the given form (which must run), from its pixels and,
// with SSE2, its planes when the caller has them.
BlockProfile ProfileAs(ProfileForm form, const uint8_t px[16], const Distances& d
#if defined(__SSE2__)
                       ,
                       const ColourPlanes* given = nullptr
#endif
) {
#if defined(__SSE2__)
  switch (form) {
#if defined(VEXLA_WIDE_PROFILE)
    case ProfileForm::kAvx512:
      return ProfileAvx512(px, d, given);
    case ProfileForm::kAvx2:
      return ProfileAvx2(px, d, given);
#endif
    case ProfileForm::kSse2:
      return Search<true>(px, d, given);
    default:
      return Search<false>(px, d, nullptr);
  }
#else
  (void)form;
  return Search<false>(px, d);
#endif
}

// A block's profile in the fastest form.
BlockProfile Profile(const uint8_t px[16], const Distances& d
#if defined(__SSE2__)
                     ,
                     const ColourPlanes* given = nullptr
#endif
) {
  static const ProfileForm fastest = FastestProfileForm();
#if defined(__SSE2__)
  return ProfileAs(fastest, px, d, given);
#else
  return ProfileAs(fastest, px, d);
#endif
}

// The pixels a block's pair shows.
void DrawPair(const BlockProfile& p, uint8_t out[16]) {
#if defined(__SSE2__)
  // The map's low byte in the first eight bytes, its high byte in the
  // others; each byte keeps its pixel's bit.
  __m128i m = _mm_cvtsi32_si128(p.monoMap);
  m = _mm_unpacklo_epi8(m, m);
  m = _mm_shuffle_epi32(_mm_unpacklo_epi16(m, m), 0x50);
  const __m128i bits = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  const __m128i isB = _mm_cmpeq_epi8(_mm_and_si128(m, bits), bits);
  const __m128i a = _mm_set1_epi8(static_cast<char>(p.monoA)), b = _mm_set1_epi8(static_cast<char>(p.monoB));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_and_si128(isB, b), _mm_andnot_si128(isB, a)));
#else
  for (int k = 0; k < 16; ++k) out[k] = p.monoMap >> k & 1 ? p.monoB : p.monoA;
#endif
}

// The largest error of showing `shown` for `px`; once above `stopAbove`
// it may stop short of it.
uint32_t FillErrorOf(const uint8_t px[16], const uint8_t shown[16], const Distances& d, uint32_t stopAbove) {
  uint32_t worst = 0;
#if defined(__SSE2__)
  // Only the pixels that differ can be in error.
  unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(
                        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(shown))))) &
                    0xFFFFu;
  for (; differ && worst <= stopAbove; differ &= differ - 1) {
    const int k = __builtin_ctz(differ);
    worst = std::max(worst, d(px[k], shown[k]));
  }
#else
  for (int k = 0; k < 16 && worst <= stopAbove; ++k) worst = std::max(worst, d(px[k], shown[k]));
#endif
  return worst;
}

uint32_t FillError(const uint8_t px[16], uint8_t colour, const Distances& d, uint32_t stopAbove) {
  uint32_t worst = 0;
  for (int k = 0; k < 16 && worst <= stopAbove; ++k) worst = std::max(worst, d(px[k], colour));
  return worst;
}

// The kind a block takes within `bound` (above 0) from its profile, as
// judged on its own: Skip exact or within the bound, an exact Solid, a
// Solid of one of its colours, an exact Mono, a Mono of two of its
// colours, else Full.  `mayContinue`: a Solid run before may take the
// block over.
struct Judged {
  BlockKind kind;
  uint8_t colour;
  bool two;  // a two-colour Mono
  uint32_t error;
  bool mayContinue;
};

inline __attribute__((always_inline)) Judged Judge(const BlockProfile& p, bool exactSkip, uint32_t skipError,
                                                   uint32_t bound) {
  if (exactSkip) return {kSkip, 0, false, 0, false};
  if (skipError <= bound) return {kSkip, 0, false, skipError, false};
  if (p.kind == kSolid) return {kSolid, p.solidColour, false, 0, false};
  if (p.solidError <= bound) return {kSolid, p.solidColour, false, p.solidError, true};
  if (p.kind == kMono) return {kMono, 0, false, 0, true};
  if (p.monoError <= bound) return {kMono, 0, true, p.monoError, true};
  return {kFull, 0, false, 0, true};
}

constexpr uint32_t kNoBlockBefore = 256;

// The run index of the longest run of at most n blocks (n at least 1), and
// of the shortest of at least n (n at most 2048), as searching
// kRunLengthTable would find them.
unsigned LongestRunIndex(uint32_t n) {
  if (n >= 128) return n >= 2048 ? 63 : n >= 1024 ? 62 : n >= 512 ? 61 : n >= 256 ? 60 : 59;
  return n >= 59 ? 58 : n - 1;
}
unsigned ShortestRunIndex(uint32_t n) {
  if (n <= 59) return n ? n - 1 : 0;
  return n <= 128 ? 59 : n <= 256 ? 60 : n <= 512 ? 61 : n <= 1024 ? 62 : 63;
}

}  // namespace

std::vector<BlockProfile> ProfileBlocks(const EncoderOptions& o, const std::vector<uint8_t>& picture,
                                        const Distances& dist, Workers* workers, ProfileForm form) {
  const uint32_t bw = o.width / 4, bh = o.height / 4;
  std::vector<BlockProfile> out(size_t{bw} * bh);
  auto row = [&](size_t by) {
    uint8_t px[16];
    for (uint32_t bx = 0; bx < bw; ++bx) {
      BlockPixels(picture, o.width, bx, static_cast<uint32_t>(by), px);
#if defined(__SSE2__)
      if (by % 2) {
        ColourPlanes planes;
        Planes(px, dist, &planes.r, &planes.g, &planes.b);
        out[by * bw + bx] = ProfileAs(form, px, dist, &planes);
        continue;
      }
#endif
      out[by * bw + bx] = ProfileAs(form, px, dist);
    }
  };
  if (workers) workers->For(bh, row);
  else
    for (size_t by = 0; by < bh; ++by) row(by);
  return out;
}

namespace {

// The type words and values of a record's blocks: runs of blocks of one
// key (kind | a Solid's colour << 8, `keyOf(k)` for block k) become type
// words, each followed by the values of its blocks when they have any
// (`putValues(from, to, kind, put)` puts those of blocks from to to), each
// value by `put(tree, value)`.
template <typename KeyOf, typename PutValues, typename Put>
void PutRuns(size_t total, const KeyOf& keyOf, const PutValues& putValues, const Put& put, EncodeStats* st) {
  size_t i = 0;
  while (i < total) {
    const uint32_t key = keyOf(i);
    const auto kind = static_cast<BlockKind>(key & 3);
    size_t end = i + 1;
    while (end < total && keyOf(end) == key) ++end;
    uint32_t n = static_cast<uint32_t>(end - i);
    st->blocks[kind] += n;
    // The last run of the frame may reach past its end: the decoder cuts it
    // there, so one type word covers up to 2048 blocks.
    const bool last = end == total && (kind == kSkip || kind == kSolid);
    size_t at = i;
    for (uint32_t left = n; left > 0;) {
      const unsigned idx = !last ? LongestRunIndex(left) : left > 2048 ? 63 : ShortestRunIndex(left);
      left -= std::min(left, kRunLengthTable[idx]);
      ++st->runs[idx];
      put(kTypeTree, TypeWord(kind, idx, static_cast<uint8_t>(key >> 8)));
      const size_t stop = std::min(total, at + kRunLengthTable[idx]);
      if (kind == kMono || kind == kFull) putValues(at, stop, kind, put);  // Skip and Solid have none of their own
      at = stop;
    }
    i = end;
  }
}

void PutFull(const uint8_t* p, const auto& put) {
  put(kFullTree, static_cast<uint16_t>(p[2] | (p[3] << 8)));
  put(kFullTree, static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// AnalyseRecord at a bound above 0 with what `known` has worked out: its
// choices of the blocks that change, which are drawn into `shown` in
// order; the others are Skips that `shown` holds already.
void AnalyseKnown(const EncoderOptions& o, const std::vector<uint8_t>& cur, const std::vector<uint8_t>* prev,
                  uint32_t bound, std::vector<uint8_t>* shown, RecordValues* rv, EncodeStats* st,
                  const std::vector<BlockProfile>& profiles, const RecordEstimate& known) {
  const uint32_t bw = o.width / 4, bh = o.height / 4;
  const size_t total = size_t{bw} * bh, width = o.width;
  const std::vector<uint32_t>& changed = known.Changed();
  const RecordEstimate::Choice* choices = known.Choose(bound);
  uint8_t* out = shown->data();
  const uint8_t* before = prev ? prev->data() : nullptr;
  const uint8_t* in = cur.data();
  uint32_t bx = 0, by = 0;
  size_t next = 0;  // the block after the last one drawn
  uint32_t inexact = 0, largest = st->largestError;
  size_t values = 0, runs = 0;  // values of the Mono and Full blocks; runs of blocks
  uint32_t last = UINT32_MAX;   // the key of the block before
  for (size_t i = 0; i < changed.size(); ++i) {
    const uint32_t k = changed[i];
    if (k != next) {
      bx = k % bw;
      by = k / bw;
      runs += last != kSkip;  // the blocks between, kept as before
      last = kSkip;
    }
    next = k + 1;
    const RecordEstimate::Choice c = choices[k];
    const uint32_t key = c.kind | uint32_t{c.colour} << 8;
    runs += key != last;
    last = key;
    const size_t at = 4 * by * width + 4 * bx;
    uint8_t* to = out + at;
    if (c.kind == kSkip) {
      if (before != out)
        for (size_t y = 0; y < 4; ++y) std::memcpy(to + y * width, before + at + y * width, 4);
    } else if (c.kind == kSolid) {
      for (size_t y = 0; y < 4; ++y) std::memset(to + y * width, c.colour, 4);
    } else if (c.two) {
      uint8_t px[16];
      DrawPair(profiles[k], px);
      for (size_t y = 0; y < 4; ++y) std::memcpy(to + y * width, px + 4 * y, 4);
    } else {
      for (size_t y = 0; y < 4; ++y) std::memcpy(to + y * width, in + at + y * width, 4);
    }
    values += c.kind == kMono ? 2 : c.kind == kFull ? 8 : 0;
    if (c.error) {
      ++inexact;
      largest = std::max<uint32_t>(largest, c.error);
    }
    if (++bx == bw) {
      bx = 0;
      ++by;
    }
  }
  runs += next < total && last != kSkip;
  st->inexactBlocks += inexact;
  st->largestError = largest;
  // A run takes a type word for every 59 blocks at most.  The room is a
  // power of two, as growing it would have made it: the allocator keeps
  // freed memory of the largest sizes given back for blocks of up to that
  // size, and the encodings after the fit ask for such.
  const size_t start = rv->values.size(), most = start + values + runs + total / 59 + 1;
  rv->values.reserve(std::bit_ceil(most));
  rv->values.resize(most);
  std::pair<uint8_t, uint16_t>* w = rv->values.data() + start;
  PutRuns(
      total, [&](size_t k) -> uint32_t { return choices[k].kind | uint32_t{choices[k].colour} << 8; },
      [&](size_t from, size_t to, BlockKind kind, const auto& put) {
        size_t x = from % bw, y = from / bw;
        for (size_t k = from; k < to; ++k) {
          const uint8_t* p = in + 4 * y * width + 4 * x;
          if (kind == kFull) {
            for (size_t row = 0; row < 4; ++row) PutFull(p + row * width, put);
          } else {  // a Mono as drawn
            uint8_t px[16];
            if (choices[k].two) DrawPair(profiles[k], px);
            else
              for (size_t row = 0; row < 4; ++row) std::memcpy(px + 4 * row, p + row * width, 4);
            const MonoValues m = MonoOf(px);
            put(kMonoColourTree, m.colours);
            put(kMonoMapTree, m.map);
          }
          if (++x == bw) {
            x = 0;
            ++y;
          }
        }
      },
      [&w](int tree, uint16_t v) __attribute__((always_inline)) { *w++ = {static_cast<uint8_t>(tree), v}; }, st);
  rv->values.resize(size_t(w - rv->values.data()));
}

}  // namespace

// Type words and values of one record's video data.  With `bound` 0 the
// blocks are exact; otherwise `dist` measures the errors and `shown`
// receives what the decoder shows of the record's blocks.
void AnalyseRecord(const EncoderOptions& o, const std::vector<uint8_t>& cur,
                   const std::vector<uint8_t>* prev, uint32_t bound, const Distances* dist,
                   std::vector<uint8_t>* shown, RecordValues* rv, EncodeStats* st, Workers* workers,
                   const std::vector<BlockProfile>* profiles, const RecordEstimate* known) {
  if (bound && known) {
    AnalyseKnown(o, cur, prev, bound, shown, rv, st, *profiles, *known);
    return;
  }
  const uint32_t bw = o.width / 4, bh = o.height / 4;
  const uint64_t total = uint64_t{bw} * bh;
  std::vector<BlockChoice> blocks(total);
  if (bound == 0) {
    uint8_t px[16], pp[16];
    for (uint32_t by = 0; by < bh; ++by)
      for (uint32_t bx = 0; bx < bw; ++bx) {
        BlockPixels(cur, o.width, bx, by, px);
        if (prev) BlockPixels(*prev, o.width, bx, by, pp);
        blocks[size_t{by} * bw + bx] = ChooseBlock(px, prev ? pp : nullptr);
      }
  } else {
    // Each block is judged on its own, rows of blocks on all the threads;
    // then, in order, a block that a Solid run before it can continue
    // within the bound takes that run's colour (as judging them in order,
    // one after the other, would have it).
    std::vector<uint32_t> errors(total);
    std::vector<uint8_t> mayContinue(total);
    auto row = [&](size_t by) {
      uint8_t px[16], pp[16];
      for (uint32_t bx = 0; bx < bw; ++bx) {
        const size_t k = by * bw + bx;
        BlockPixels(cur, o.width, bx, static_cast<uint32_t>(by), px);
        if (prev) BlockPixels(*prev, o.width, bx, static_cast<uint32_t>(by), pp);
        const bool exactSkip = prev && std::memcmp(px, pp, 16) == 0;
        const uint32_t skipError = exactSkip ? 0 : prev ? FillErrorOf(px, pp, *dist, bound) : kNoBlockBefore;
        // A block kept as before needs no profile.
        const BlockProfile p = exactSkip || skipError <= bound ? BlockProfile{}
                               : profiles && (*profiles)[k].kind != kUnprofiled ? (*profiles)[k]
                                                                               : Profile(px, *dist);
        const Judged j = Judge(p, exactSkip, skipError, bound);
        BlockChoice& b = blocks[k];
        b.kind = j.kind;
        b.colour = j.colour;
        if (j.kind == kSkip) std::memcpy(b.pixels, pp, 16);
        else if (j.kind == kSolid) std::memset(b.pixels, j.colour, 16);
        else if (j.two) DrawPair(p, b.pixels);
        else std::memcpy(b.pixels, px, 16);
        errors[k] = j.error;
        mayContinue[k] = j.mayContinue;
      }
    };
    if (workers) workers->For(bh, row);
    else
      for (size_t by = 0; by < bh; ++by) row(by);
    int lastSolid = -1;
    for (uint32_t by = 0; by < bh; ++by)
      for (uint32_t bx = 0; bx < bw; ++bx) {
        const size_t k = size_t{by} * bw + bx;
        BlockChoice& b = blocks[k];
        if (lastSolid >= 0 && mayContinue[k] && !(b.kind == kSolid && b.colour == lastSolid)) {
          uint8_t px[16];
          BlockPixels(cur, o.width, bx, by, px);
          const uint32_t worst = FillError(px, static_cast<uint8_t>(lastSolid), *dist, bound);
          if (worst <= bound) {
            b.kind = kSolid;
            b.colour = static_cast<uint8_t>(lastSolid);
            std::memset(b.pixels, lastSolid, 16);
            errors[k] = worst;
          }
        }
        lastSolid = b.kind == kSolid ? b.colour : -1;
        if (errors[k]) {
          ++st->inexactBlocks;
          st->largestError = std::max(st->largestError, errors[k]);
        }
        for (uint32_t y = 0; y < 4; ++y)
          std::memcpy(&(*shown)[(4 * by + y) * size_t{o.width} + 4 * bx], b.pixels + 4 * y, 4);
      }
  }
  auto put = [&](int tree, uint16_t v) { rv->values.emplace_back(static_cast<uint8_t>(tree), v); };
  size_t i = 0;
  while (i < blocks.size()) {
    const BlockChoice& first = blocks[i];
    size_t end = i + 1;
    while (end < blocks.size() && blocks[end].kind == first.kind &&
           (first.kind != kSolid || blocks[end].colour == first.colour))
      ++end;
    uint32_t n = static_cast<uint32_t>(end - i);
    st->blocks[first.kind] += n;
    // The last run of the frame may reach past its end: the decoder cuts it
    // there, so one type word covers up to 2048 blocks.
    const bool last = end == blocks.size() && (first.kind == kSkip || first.kind == kSolid);
    size_t at = i;
    for (uint32_t left = n; left > 0;) {
      const unsigned idx = !last ? LongestRunIndex(left) : left > 2048 ? 63 : ShortestRunIndex(left);
      left -= std::min(left, kRunLengthTable[idx]);
      ++st->runs[idx];
      put(kTypeTree, TypeWord(first.kind, idx, first.kind == kSolid ? first.colour : 0));
      const size_t stop = std::min(blocks.size(), at + kRunLengthTable[idx]);
      if (first.kind == kSkip || first.kind == kSolid) at = stop;  // no values of their own
      for (; at < stop; ++at) {
        const BlockChoice& b = blocks[at];
        if (b.kind == kMono) {
          const MonoValues m = MonoOf(b.pixels);
          put(kMonoColourTree, m.colours);
          put(kMonoMapTree, m.map);
        } else if (b.kind == kFull) {
          for (int y = 0; y < 4; ++y) {
            const uint8_t* p = b.pixels + 4 * y;
            put(kFullTree, static_cast<uint16_t>(p[2] | (p[3] << 8)));
            put(kFullTree, static_cast<uint16_t>(p[0] | (p[1] << 8)));
          }
        }
      }
    }
    i = end;
  }
}

}  // namespace vexla::writer::parts

namespace vexla::writer::parts {

void CodeLengths::From(const std::array<ValueTree, 4>& trees) {
  for (int t = 0; t < 4; ++t) {
    std::vector<uint8_t>& l = len[size_t(t)];
    const ValueTree& tree = trees[size_t(t)];
    std::vector<std::pair<uint16_t, uint8_t>> ordinary;
    uint32_t longest = 0;
    if (tree.Present())
      for (uint32_t v : tree.Body().Leaves())  // every ordinary value is a leaf's
        if (tree.HasOrdinary(static_cast<uint16_t>(v))) {
          ordinary.emplace_back(static_cast<uint16_t>(v),
                                static_cast<uint8_t>(tree.OrdinaryCode(static_cast<uint16_t>(v)).length));
          longest = std::max<uint32_t>(longest, ordinary.back().second);
        }
    l.assign(65536, static_cast<uint8_t>(std::clamp<uint32_t>(longest + 4, 16, 40)));  // values it lacks
    for (const auto& [v, n] : ordinary)
      if (n) l[v] = n;  // a lone leaf's empty code counts as lacking, as it always has
  }
}

namespace {

uint32_t MonoBits(const uint8_t shown[16], const CodeLengths& L) {
  const MonoValues m = MonoOf(shown);
  return L.Of(kMonoColourTree, m.colours) + L.Of(kMonoMapTree, m.map);
}

uint32_t FullBits(const uint8_t px[16], const CodeLengths& L) {
  uint32_t bits = 0;
  for (int y = 0; y < 4; ++y) {
    const uint8_t* p = px + 4 * y;
    bits += L.Of(kFullTree, static_cast<uint16_t>(p[2] | (p[3] << 8))) +
            L.Of(kFullTree, static_cast<uint16_t>(p[0] | (p[1] << 8)));
  }
  return bits;
}

}  // namespace

RecordEstimate::RecordEstimate(const EncoderOptions& o, const std::vector<uint8_t>& cur,
                               const std::vector<uint8_t>* prev, std::vector<BlockProfile>* profiles,
                               const Distances& dist, const CodeLengths& lengths, Workers* workers)
    : o_(o), cur_(cur), dist_(dist), lengths_(lengths), total_(size_t{o.width / 4} * (o.height / 4)) {
  const uint32_t bw = o.width / 4, bh = o.height / 4;
  planes_.assign(kPlanes * total_, 0);  // all 0: a block that is the block before
  if (profiles->empty()) {
    BlockProfile none;
    none.kind = kUnprofiled;
    profiles->assign(total_, none);
  }
  uint16_t* plane[kPlanes];
  for (int p = 0; p < kPlanes; ++p) plane[p] = planes_.data() + p * total_;
  // Each block that does not stay exactly as before gets its profile (when
  // it has none yet), the steps of its kinds and the bits of its values.
  auto row = [&](size_t by) {
    uint8_t px[16], pp[16];
    // A row of blocks that has not changed at all is common and quickly seen.
    const size_t at = 4 * by * size_t{o.width};
    const bool rowAsBefore = prev && std::memcmp(&cur[at], &(*prev)[at], 4 * size_t{o.width}) == 0;
#if defined(__SSE2__)
    // The next row of blocks is read from memory while this one is worked on.
    if (!rowAsBefore && by + 1 < bh)
      for (size_t i = at + 4 * size_t{o.width}; i < at + 8 * size_t{o.width}; i += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(&cur[i]), _MM_HINT_T0);
        if (prev) _mm_prefetch(reinterpret_cast<const char*>(&(*prev)[i]), _MM_HINT_T0);
      }
#endif
    uint32_t same = 0;  // bit j: block bx + j (of four) is unchanged
    for (uint32_t bx = 0; bx < bw; ++bx) {
      const size_t k = by * bw + bx;
      if (rowAsBefore) continue;
      bool exactSkip = true;
      if (!prev) {
        exactSkip = false;
      } else if (bx % 4 == 0 && bx + 4 <= bw) {
        // Four blocks at once: 16 pixels of each of their rows.
#if defined(__SSE2__)
        unsigned equal = 0xFFFF;
        for (uint32_t y = 0; y < 4; ++y) {
          const size_t i = at + y * size_t{o.width} + 4 * bx;
          equal &= static_cast<unsigned>(
              _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&cur[i])),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(&(*prev)[i])))));
        }
        same = 0;
        for (uint32_t j = 0; j < 4; ++j) same |= ((equal >> (4 * j) & 0xF) == 0xF ? 1u : 0u) << j;
#else
        same = 0;
        for (uint32_t j = 0; j < 4; ++j) {
          bool equal = true;
          for (uint32_t y = 0; y < 4 && equal; ++y) {
            const size_t i = at + y * size_t{o.width} + 4 * (bx + j);
            equal = std::memcmp(&cur[i], &(*prev)[i], 4) == 0;
          }
          same |= (equal ? 1u : 0u) << j;
        }
#endif
        exactSkip = same & 1;
      } else if (bx % 4 != 0 && bx - bx % 4 + 4 <= bw) {
        exactSkip = same >> (bx % 4) & 1;
      } else {
        for (uint32_t y = 0; y < 4 && exactSkip; ++y) {
          const size_t i = at + y * size_t{o.width} + 4 * bx;
          exactSkip = std::memcmp(&cur[i], &(*prev)[i], 4) == 0;
        }
      }
      if (exactSkip) continue;
      BlockPixels(cur, o.width, bx, static_cast<uint32_t>(by), px);
      BlockProfile& p = (*profiles)[k];
      uint32_t skipError;
#if defined(__SSE2__)
      // The block's planes serve both its error as before and its profile.
      ColourPlanes mine;
      const bool planes = prev || p.kind == kUnprofiled;
      if (planes) Planes(px, dist, &mine.r, &mine.g, &mine.b);
      if (prev) {
        BlockPixels(*prev, o.width, bx, static_cast<uint32_t>(by), pp);
        __m128i r, g, e;
        Planes(pp, dist, &r, &g, &e);
        skipError = Largest(_mm_max_epu8(_mm_max_epu8(Apart(mine.r, r), Apart(mine.g, g)), Apart(mine.b, e)));
      } else {
        skipError = kNoBlockBefore;
      }
      if (p.kind == kUnprofiled) p = Profile(px, dist, &mine);
      // The error of filling the block with the colour the block before it
      // is filled with, for a Solid run to take it over.
      if (p.kind != kSolid && bx > 0 && plane[kSkipAt][k - 1]) {
        const auto c = static_cast<uint8_t>(plane[kColourKey][k - 1] >> 8);
        auto spread = [&](int ch) { return _mm_load_si128(reinterpret_cast<const __m128i*>(dist.Spread(c, ch))); };
        plane[kFillBefore][k] = static_cast<uint16_t>(
            planes ? Largest(_mm_max_epu8(_mm_max_epu8(Apart(mine.r, spread(0)), Apart(mine.g, spread(1))),
                                          Apart(mine.b, spread(2))))
                   : FillError(px, c, dist, 255));
      }
#else
      if (prev) {
        BlockPixels(*prev, o.width, bx, static_cast<uint32_t>(by), pp);
        skipError = FillErrorOf(px, pp, dist, 255);
      } else {
        skipError = kNoBlockBefore;
      }
      if (p.kind == kUnprofiled) p = Profile(px, dist);
      if (p.kind != kSolid && bx > 0 && plane[kSkipAt][k - 1])
        plane[kFillBefore][k] =
            static_cast<uint16_t>(FillError(px, static_cast<uint8_t>(plane[kColourKey][k - 1] >> 8), dist, 255));
#endif
      plane[kSkipAt][k] = static_cast<uint16_t>(skipError + 1);
      plane[kKind][k] = p.kind;
      plane[kColourKey][k] = static_cast<uint16_t>(p.solidColour << 8);
      plane[kSolidAt][k] = p.kind == kSolid ? 0 : static_cast<uint16_t>(p.solidError + 1);
      plane[kMonoAt][k] = p.kind == kFull ? static_cast<uint16_t>(p.monoError + 1) : 0;
      if (p.kind == kMono) {
        plane[kMonoBits][k] = static_cast<uint16_t>(MonoBits(px, lengths));
      } else if (p.kind == kFull) {
        // The values of the pair as a Mono block writes them: the lower
        // colour first, the map of the higher one's pixels.
        const bool bHigher = p.monoB > p.monoA;
        const auto q0 = bHigher ? p.monoA : p.monoB, q1 = bHigher ? p.monoB : p.monoA;
        const auto map = static_cast<uint16_t>(bHigher ? p.monoMap : ~p.monoMap);
        plane[kMonoBits][k] = static_cast<uint16_t>(
            lengths.Of(kMonoColourTree, static_cast<uint16_t>(q0 | q1 << 8)) + lengths.Of(kMonoMapTree, map));
        plane[kFullBits][k] = static_cast<uint16_t>(FullBits(px, lengths));
      }
    }
  };
  if (workers) workers->For(bh, row);
  else
    for (size_t by = 0; by < bh; ++by) row(by);
  // The first block of a row follows the last of the row before.
  for (uint32_t by = 1; by < bh; ++by) {
    const size_t k = size_t{by} * bw;
    if (plane[kSkipAt][k] && plane[kKind][k] != kSolid && plane[kSkipAt][k - 1]) {
      uint8_t px[16];
      BlockPixels(cur, o.width, 0, by, px);
      plane[kFillBefore][k] =
          static_cast<uint16_t>(FillError(px, static_cast<uint8_t>(plane[kColourKey][k - 1] >> 8), dist, 255));
    }
  }
  for (size_t k = 0; k < total_; ++k)
    if (plane[kSkipAt][k]) changed_.push_back(static_cast<uint32_t>(k));
}

uint64_t RecordEstimate::RunBits(unsigned kind, uint8_t colour, uint32_t n, bool last) const {
  const auto k = static_cast<BlockKind>(kind);
  const uint8_t c = kind == kSolid ? colour : 0;
  uint64_t bits = 0;
  if (last && (kind == kSkip || kind == kSolid)) {
    for (; n > 2048; n -= 2048) bits += lengths_.Of(kTypeTree, TypeWord(k, 63, c));
    return bits + lengths_.Of(kTypeTree, TypeWord(k, ShortestRunIndex(n), c));
  }
  while (n > 0) {
    const unsigned idx = LongestRunIndex(n);
    bits += lengths_.Of(kTypeTree, TypeWord(k, idx, c));
    n -= kRunLengthTable[idx];
  }
  return bits;
}

// The blocks in order as AnalyseRecord chooses them at `bound`: each takes
// the kind of the steps it reaches at the bound, or continues a Solid run
// before it within the bound; runs of equal kinds (and Solid colours)
// become type words.  With kChoose, also each block's choice.  Where SSE2
// is there, eight blocks at a time, block by block only where a Solid run
// may take one over.
template <bool kChoose>
RecordEstimate::Walked RecordEstimate::Walk(uint32_t bound, Choice* out) const {
  const uint32_t bw = o_.width / 4;
  const uint8_t* typeLength = lengths_.len[kTypeTree].data();
  // A block's steps lie one above its errors; bound 0 takes only the kinds
  // that are exact, and no Solid run takes a block over.
  const uint32_t at = bound ? bound + 1 : 0;
  const bool mayContinue = bound != 0;
  const uint16_t *skipAt = Plane(kSkipAt), *solidAt = Plane(kSolidAt), *monoAt = Plane(kMonoAt);
  const uint16_t *colourKey = Plane(kColourKey), *kinds = Plane(kKind);
  const uint16_t *monoBits = Plane(kMonoBits), *fullBits = Plane(kFullBits), *fillBefore = Plane(kFillBefore);
  Walked w;
  uint32_t runKey = kNoRun;  // the run so far: its kind | colour << 8, from block runStart
  size_t runStart = 0;
  // The type word of a run of at most 59 blocks is that of its length; a
  // longer run takes the words RunBits finds.
  auto endRun = [&](size_t k) __attribute__((always_inline)) {
    const auto n = static_cast<uint32_t>(k - runStart);
    if (n <= 59) [[likely]]
      w.typeBits += typeLength[runKey | (n - 1) << 2];
    else
      w.typeBits += RunBits(runKey & 3, static_cast<uint8_t>(runKey >> 8), n, false);
  };
  // By (at or above the skip step) << 2 | (the Solid step) << 1 | (the Mono
  // step): the kind, two bits each.
  constexpr uint32_t kKinds = kFull | kMono << 2 | kSolid << 4 | kSolid << 6 | kSkip << 8 | kSkip << 10 |
                              kSkip << 12 | kSkip << 14;
  auto step = [&](size_t k) __attribute__((always_inline)) {
    const unsigned steps = (at >= skipAt[k] ? 4u : 0u) | (at >= solidAt[k] ? 2u : 0u) | (at >= monoAt[k] ? 1u : 0u);
    unsigned kind = kKinds >> (2 * steps) & 3;
    uint32_t key = kind | (steps >> 1 == 1 ? colourKey[k] : 0u);
    uint32_t error = steps & 4   ? skipAt[k]
                     : steps & 2 ? solidAt[k]
                     : steps & 1 ? monoAt[k]
                                 : 0;
    error = error ? error - 1 : 0;
    if (mayContinue && (runKey & 3) == kSolid && kind != kSkip && kinds[k] != kSolid && key != runKey) {
      uint32_t worst;
      if (runKey == (kSolid | colourKey[k - 1])) {  // the block before's own colour (a run is before k)
        worst = fillBefore[k];
      } else {
        uint8_t px[16];
        BlockPixels(cur_, o_.width, static_cast<uint32_t>(k % bw), static_cast<uint32_t>(k / bw), px);
        worst = FillError(px, static_cast<uint8_t>(runKey >> 8), dist_, bound);
      }
      if (worst <= bound) {
        kind = kSolid;
        key = runKey;
        error = worst;
      }
    }
    w.monoBits += kind == kMono ? monoBits[k] : 0u;
    w.fullBits += kind == kFull ? fullBits[k] : 0u;
    if constexpr (kChoose)
      out[k] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(error),
                kind == kMono && kinds[k] == kFull};
    if (key != runKey) {
      if (runKey != kNoRun) endRun(k);
      runKey = key;
      runStart = k;
    }
  };
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i atAll = _mm_set1_epi16(static_cast<int16_t>(at)), one = _mm_set1_epi16(1),
                three = _mm_set1_epi16(3), zero = _mm_setzero_si128();
  __m128i mono = zero, full = zero;  // sums of pairs of blocks
  auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto pick = [](__m128i mask, __m128i a, __m128i b) {  // a where mask, else b
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
  };
  for (; k + 8 <= total_; k += 8) {
    // Below each step (the steps are at most 257, the compare signed).
    const __m128i belowSkip = _mm_cmpgt_epi16(load(skipAt + k), atAll),
                  belowSolid = _mm_cmpgt_epi16(load(solidAt + k), atAll),
                  belowMono = _mm_cmpgt_epi16(load(monoAt + k), atAll);
    __m128i kind = _mm_and_si128(belowMono, one);  // Full, else Mono
    kind = pick(belowSolid, kind, three);
    kind = pick(belowSkip, kind, _mm_set1_epi16(kSkip));
    const __m128i solid = _mm_andnot_si128(belowSolid, belowSkip);
    const __m128i colours = load(colourKey + k);
    const __m128i key = _mm_or_si128(kind, _mm_and_si128(solid, colours));
    // Each block's key against the block's before it.
    const __m128i before = _mm_insert_epi16(_mm_slli_si128(key, 2), static_cast<int>(runKey), 0);
    const __m128i same = _mm_cmpeq_epi16(key, before);
    if (mayContinue) {
      // A block a Solid run may take over: one after a Solid of another
      // colour or kind that is not kept as before nor an exact Solid.
      const __m128i afterSolid = _mm_cmpeq_epi16(_mm_and_si128(before, three), three);
      const __m128i open = _mm_andnot_si128(_mm_or_si128(same, _mm_cmpeq_epi16(load(kinds + k), three)),
                                            _mm_and_si128(afterSolid, belowSkip));
      if (_mm_movemask_epi8(open)) {
        // Where the run before is the block before's own Solid, its fill
        // error says whether it takes the block over; where none does,
        // the kinds stand; else the group goes block by block.
        const __m128i ownBefore = _mm_cmpeq_epi16(
            before, _mm_or_si128(_mm_insert_epi16(_mm_slli_si128(colours, 2), k ? colourKey[k - 1] : 0, 0), three));
        const __m128i over = _mm_cmpgt_epi16(load(fillBefore + k), _mm_set1_epi16(static_cast<int16_t>(bound)));
        if (_mm_movemask_epi8(_mm_andnot_si128(_mm_and_si128(ownBefore, over), open))) {
          for (size_t j = k; j < k + 8; ++j) step(j);
          continue;
        }
      }
    }
    const __m128i isMono = _mm_cmpeq_epi16(kind, zero), isFull = _mm_cmpeq_epi16(kind, one);
    mono = _mm_add_epi32(mono, _mm_madd_epi16(_mm_and_si128(isMono, load(monoBits + k)), one));
    full = _mm_add_epi32(full, _mm_madd_epi16(_mm_and_si128(isFull, load(fullBits + k)), one));
    if constexpr (kChoose) {
      auto less = [&](const uint16_t* p) { return _mm_subs_epu16(load(p + k), one); };  // 0 stays 0
      const __m128i error =
          pick(belowSkip, pick(belowSolid, _mm_andnot_si128(belowMono, less(monoAt)), less(solidAt)), less(skipAt));
      const __m128i two = _mm_and_si128(_mm_and_si128(isMono, _mm_cmpeq_epi16(load(kinds + k), one)),
                                        _mm_set1_epi16(0x100));
      const __m128i second = _mm_or_si128(error, two);  // error | two << 8
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi16(key, second));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4), _mm_unpackhi_epi16(key, second));
    }
    unsigned starts = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(same, zero))) & 0xFFu;
    if (!starts) continue;
    alignas(16) uint16_t keys[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(keys), key);
    if (runKey == kNoRun) {  // the first block starts the first run
      runKey = keys[0];
      starts &= ~1u;
    }
    for (; starts; starts &= starts - 1) {
      const unsigned j = static_cast<unsigned>(__builtin_ctz(starts));
      endRun(k + j);
      runKey = keys[j];
      runStart = k + j;
    }
  }
  alignas(16) uint32_t sums[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(sums), mono);
  w.monoBits += uint64_t{sums[0]} + sums[1] + sums[2] + sums[3];
  _mm_store_si128(reinterpret_cast<__m128i*>(sums), full);
  w.fullBits += uint64_t{sums[0]} + sums[1] + sums[2] + sums[3];
#endif
  for (; k < total_; ++k) step(k);
  if (total_) w.typeBits += RunBits(runKey & 3, static_cast<uint8_t>(runKey >> 8), static_cast<uint32_t>(total_ - runStart), true);
  return w;
}

// The room for the choices at a bound above 0; `made`: they are there.
RecordEstimate::Choice* RecordEstimate::ChosenAt(uint32_t bound, bool* made) const {
  for (Chosen& c : chosen_)
    if (c.bound == bound && c.choices) {
      *made = true;
      return c.choices.get();
    }
  Chosen& c = chosen_[nextChosen_];
  nextChosen_ = (nextChosen_ + 1) % kChosenKept;
  c.bound = bound;
  if (!c.choices) c.choices.reset(new Choice[total_]);  // left unset: a walk writes every block's choice before any is read
  *made = false;
  return c.choices.get();
}

double RecordEstimate::Bits(uint32_t bound, const std::array<double, 4>& weight) const {
  Walked w;
  if (bound) {
    bool made;
    w = Walk<true>(bound, ChosenAt(bound, &made));
  } else {
    w = Walk<false>(bound, nullptr);
  }
  return double(w.typeBits) * weight[kTypeTree] + double(w.monoBits) * weight[kMonoColourTree] +
         double(w.fullBits) * weight[kFullTree];
}

const RecordEstimate::Choice* RecordEstimate::Choose(uint32_t bound) const {
  bool made;
  Choice* choices = ChosenAt(bound, &made);
  if (!made) Walk<true>(bound, choices);
  return choices;
}

}  // namespace vexla::writer::parts
