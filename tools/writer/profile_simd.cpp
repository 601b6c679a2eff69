// The exact search for a block's profile with 32- and 64-byte vectors, and
// the choice of the form a machine runs.
//
// These forms work on the block's colours, not its pixels: a pixel is as far
// from a colour as its own colour is, so with D[c][i] the distance of colours
// c and i (symmetric), colour i fills the block with the error max over c of
// D[c][i], and the pair i, j draws it with max over c of min(D[c][i], D[c][j]).
// Each row D[c] is spread over every pair's place at once, so that all pairs
// are measured together, without a branch; the best is then picked with the
// ties that the profile promises.  Places beyond the block's colours hold its
// first colour again, which changes no largest error.
#include <algorithm>
#include <utility>

#include "tools/writer/profile_forms.h"

#if defined(VEXLA_WIDE_PROFILE)
// GCC 12's AVX-512 header makes its undefined registers from themselves.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif

namespace vexla::writer::parts {

#if defined(VEXLA_WIDE_PROFILE)
namespace {

#define VEXLA_AVX2 __attribute__((target("avx2,popcnt")))
#define VEXLA_AVX512 __attribute__((target("avx2,popcnt,avx512f,avx512bw,avx512vl,avx512cd")))

// The pairs of n colours in order, by first colour then second: place s
// pairs first[n][s] with second[n][s]; places from count[n] on are spare
// (their bytes 0xFF in spare[n]).
struct PairPlaces {
  alignas(64) uint8_t first[17][128];
  alignas(64) uint8_t second[17][128];
  alignas(64) uint8_t spare[17][128];
  uint8_t count[17];
};
constexpr PairPlaces MakePairPlaces() {
  PairPlaces p{};
  for (int n = 0; n <= 16; ++n) {
    int s = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        p.first[n][s] = static_cast<uint8_t>(i);
        p.second[n][s] = static_cast<uint8_t>(j);
        ++s;
      }
    p.count[n] = static_cast<uint8_t>(s);
    for (; s < 128; ++s) p.spare[n][s] = 0xFF;
  }
  return p;
}
constexpr PairPlaces kPairs = MakePairPlaces();

// For spreading rows of D over a register: in group g of a register of four
// (two) 16-byte lanes, lane l picks colour 4g + l (2g + l) in every byte.
struct RowPicks {
  alignas(64) uint8_t four[4][64];  // 64-byte registers
  alignas(64) uint8_t two[8][32];   // 32-byte registers
};
constexpr RowPicks MakeRowPicks() {
  RowPicks r{};
  for (int g = 0; g < 4; ++g)
    for (int b = 0; b < 64; ++b) r.four[g][b] = static_cast<uint8_t>(4 * g + b / 16);
  for (int g = 0; g < 8; ++g)
    for (int b = 0; b < 32; ++b) r.two[g][b] = static_cast<uint8_t>(2 * g + b / 16);
  return r;
}
constexpr RowPicks kRowPicks = MakeRowPicks();

// The places of a 16-bit mask's set bits, in order: those of its low byte
// (low), of its high byte (high, 8 added), then zeros; shift[k] moves 8
// bytes up by k.
struct Gathering {
  alignas(16) uint8_t low[256][8];
  alignas(16) uint8_t high[256][8];
  alignas(16) uint8_t shift[9][16];
};
constexpr Gathering MakeGathering() {
  Gathering g{};
  for (int m = 0; m < 256; ++m) {
    int n = 0;
    for (int b = 0; b < 8; ++b)
      if (m >> b & 1) {
        g.low[m][n] = static_cast<uint8_t>(b);
        g.high[m][n] = static_cast<uint8_t>(b + 8);
        ++n;
      }
  }
  for (int k = 0; k <= 8; ++k)
    for (int b = 0; b < 16; ++b) g.shift[k][b] = b >= k ? static_cast<uint8_t>(b - k) : 0x80;
  return g;
}
constexpr Gathering kGathering = MakeGathering();

template <class T>
const __m128i* At128(const T* p) {
  return reinterpret_cast<const __m128i*>(p);
}

// 16-byte steps, shared by both forms (compiled for each).
#define VEXLA_SMALL_STEPS(TARGET, NS)                                                                       \
  namespace NS {                                                                                            \
  TARGET inline __m128i Apart(__m128i a, __m128i b) {                                                   \
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));                                        \
  }                                                                                                       \
  /* The smallest and the largest of 16 bytes: the smaller of each two, */                                \
  /* as 16 bits, to the smallest of eight. */                                                             \
  TARGET inline uint32_t Smallest(__m128i v) {                                                            \
    const __m128i pairs = _mm_min_epu8(v, _mm_srli_epi16(v, 8));                                          \
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(pairs))) & 0xFF;                       \
  }                                                                                                       \
  TARGET inline uint32_t Largest(__m128i v) { return 255 - Smallest(_mm_xor_si128(v, _mm_set1_epi8(-1))); } \
  /* How far each pixel (planes r, g, b) is from colour c of the colours' planes. */                      \
  TARGET inline __attribute__((always_inline)) __m128i FarFrom(__m128i r, __m128i g, __m128i b, __m128i cr, \
                                                               __m128i cg, __m128i cb, int c) {            \
    const __m128i pick = _mm_set1_epi8(static_cast<char>(c));                                             \
    const __m128i v = _mm_max_epu8(Apart(r, _mm_shuffle_epi8(cr, pick)), Apart(g, _mm_shuffle_epi8(cg, pick))); \
    return _mm_max_epu8(v, Apart(b, _mm_shuffle_epi8(cb, pick)));                                         \
  }                                                                                                       \
  }

VEXLA_SMALL_STEPS(VEXLA_AVX2, avx2)
VEXLA_SMALL_STEPS(VEXLA_AVX512, avx512)
#undef VEXLA_SMALL_STEPS

// The pixels' planes, their palette entries gathered eight at a time.
VEXLA_AVX2 inline __attribute__((always_inline)) void PixelPlanes(const uint8_t px[16], const Distances& d,
                                                                  __m128i* r, __m128i* g, __m128i* b) {
  const __m128i P = _mm_loadu_si128(At128(px));
  const int* packed = reinterpret_cast<const int*>(d.PackedAll());
  // Pixels 0-3 | 4-7 and 8-11 | 12-15, each quarter made red, green, blue, nothing.
  const __m256i split = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5, 9,
                                         13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i lo = _mm256_shuffle_epi8(_mm256_i32gather_epi32(packed, _mm256_cvtepu8_epi32(P), 4), split);
  const __m256i hi =
      _mm256_shuffle_epi8(_mm256_i32gather_epi32(packed, _mm256_cvtepu8_epi32(_mm_srli_si128(P, 8)), 4), split);
  const __m128i q0 = _mm256_castsi256_si128(lo), q1 = _mm256_extracti128_si256(lo, 1);
  const __m128i q2 = _mm256_castsi256_si128(hi), q3 = _mm256_extracti128_si256(hi, 1);
  const __m128i rg01 = _mm_unpacklo_epi32(q0, q1), rg23 = _mm_unpacklo_epi32(q2, q3);
  *r = _mm_unpacklo_epi64(rg01, rg23);
  *g = _mm_unpackhi_epi64(rg01, rg23);
  *b = _mm_unpacklo_epi64(_mm_unpackhi_epi32(q0, q1), _mm_unpackhi_epi32(q2, q3));
}

// Four rows (lanes) of D: the colours' planes, spread over every lane, against
// the colours `pick` chooses for each lane.
VEXLA_AVX512 inline __attribute__((always_inline)) __m512i Rows4(__m512i r, __m512i g, __m512i b, const uint8_t* pick) {
  const __m512i k = _mm512_load_si512(pick);
  const __m512i pr = _mm512_shuffle_epi8(r, k), pg = _mm512_shuffle_epi8(g, k), pb = _mm512_shuffle_epi8(b, k);
  const __m512i v = _mm512_max_epu8(_mm512_or_si512(_mm512_subs_epu8(r, pr), _mm512_subs_epu8(pr, r)),
                                    _mm512_or_si512(_mm512_subs_epu8(g, pg), _mm512_subs_epu8(pg, g)));
  return _mm512_max_epu8(v, _mm512_or_si512(_mm512_subs_epu8(b, pb), _mm512_subs_epu8(pb, b)));
}
// Two rows, the same with 32-byte registers.
VEXLA_AVX2 inline __attribute__((always_inline)) __m256i Rows2(__m256i r, __m256i g, __m256i b, const uint8_t* pick) {
  const __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i*>(pick));
  const __m256i pr = _mm256_shuffle_epi8(r, k), pg = _mm256_shuffle_epi8(g, k), pb = _mm256_shuffle_epi8(b, k);
  const __m256i v = _mm256_max_epu8(_mm256_or_si256(_mm256_subs_epu8(r, pr), _mm256_subs_epu8(pr, r)),
                                    _mm256_or_si256(_mm256_subs_epu8(g, pg), _mm256_subs_epu8(pg, g)));
  return _mm256_max_epu8(v, _mm256_or_si256(_mm256_subs_epu8(b, pb), _mm256_subs_epu8(pb, b)));
}

VEXLA_AVX2 inline __attribute__((always_inline)) __m256i Load256(const uint8_t* at) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
}

// The errors of the pairs in `regs` registers of 32 places (the others and
// the spare places 0xFF), from the n rows of D.
template <int kRegs>
VEXLA_AVX2 inline __attribute__((always_inline)) void PairErrors(const uint8_t* D, int n, const uint8_t* first,
                                                                 const uint8_t* second, const uint8_t* spare,
                                                                 __m256i e[4]) {
  __m256i e0 = _mm256_setzero_si256(), e1 = e0, e2 = e0, e3 = e0;
  const __m256i i0 = Load256(first), j0 = Load256(second);
  const __m256i i1 = kRegs > 1 ? Load256(first + 32) : e0, j1 = kRegs > 1 ? Load256(second + 32) : e0;
  const __m256i i2 = kRegs > 2 ? Load256(first + 64) : e0, j2 = kRegs > 2 ? Load256(second + 64) : e0;
  const __m256i i3 = kRegs > 3 ? Load256(first + 96) : e0, j3 = kRegs > 3 ? Load256(second + 96) : e0;
  for (int c = 0; c < n; ++c) {
    const __m256i row = _mm256_broadcastsi128_si256(_mm_load_si128(At128(D + 16 * c)));
    e0 = _mm256_max_epu8(e0, _mm256_min_epu8(_mm256_shuffle_epi8(row, i0), _mm256_shuffle_epi8(row, j0)));
    if constexpr (kRegs > 1)
      e1 = _mm256_max_epu8(e1, _mm256_min_epu8(_mm256_shuffle_epi8(row, i1), _mm256_shuffle_epi8(row, j1)));
    if constexpr (kRegs > 2)
      e2 = _mm256_max_epu8(e2, _mm256_min_epu8(_mm256_shuffle_epi8(row, i2), _mm256_shuffle_epi8(row, j2)));
    if constexpr (kRegs > 3)
      e3 = _mm256_max_epu8(e3, _mm256_min_epu8(_mm256_shuffle_epi8(row, i3), _mm256_shuffle_epi8(row, j3)));
  }
  e[0] = _mm256_or_si256(e0, Load256(spare));
  e[1] = _mm256_or_si256(e1, Load256(spare + 32));
  e[2] = _mm256_or_si256(e2, Load256(spare + 64));
  e[3] = _mm256_or_si256(e3, Load256(spare + 96));
}

// The pair a wide search found: the start pair (si, sj) when it is as good
// as the first place with the smallest error, else that place's pair; its
// colours into `p`, monoA the nearer to pixel 0 (which has colour 0).
// Returns the indices of monoA's and monoB's colours.
inline std::pair<int, int> TakePair(BlockProfile* p, const uint8_t colours[16], const uint8_t* D, int n, int place,
                                    uint32_t least, uint32_t startError, int si, int sj) {
  const bool start = startError <= least;
  int bi = start ? std::min(si, sj) : kPairs.first[n][place];
  int bj = start ? std::max(si, sj) : kPairs.second[n][place];
  if (D[16 * bj] < D[16 * bi]) std::swap(bi, bj);
  p->monoA = colours[bi];
  p->monoB = colours[bj];
  p->monoError = static_cast<uint8_t>(start ? startError : least);
  return {bi, bj};
}

VEXLA_AVX512 BlockProfile Avx512Search(const uint8_t px[16], const Distances& d, const ColourPlanes* given) {
  BlockProfile p;
  const __m128i P = _mm_loadu_si128(At128(px));
  const __m512i wide = _mm512_cvtepu8_epi32(P);
  // A pixel brings a new colour when no pixel before it has its colour.
  const __m512i before = _mm512_conflict_epi32(wide);
  const unsigned fresh = _mm512_testn_epi32_mask(before, before);
  const int n = __builtin_popcount(fresh);
  if (n == 1) {
    p.kind = kSolid;
    p.solidColour = px[0];
    return p;
  }
  p.kind = n == 2 ? kMono : kFull;
  // The first pixels of the colours, in order (then pixel 0 again).
  const __m512i iota = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  const __m128i firsts = _mm512_cvtepi32_epi8(_mm512_maskz_compress_epi32(static_cast<__mmask16>(fresh), iota));
  alignas(16) uint8_t colours[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(colours), _mm_shuffle_epi8(P, firsts));
  __m128i r, g, b;
  if (given) {
    r = given->r;
    g = given->g;
    b = given->b;
  } else {
    const __m512i q = _mm512_i32gather_epi32(wide, d.PackedAll(), 4);
    r = _mm512_cvtepi32_epi8(q);
    g = _mm512_cvtepi32_epi8(_mm512_srli_epi32(q, 8));
    b = _mm512_cvtepi32_epi8(_mm512_srli_epi32(q, 16));
  }
  const __m128i cr = _mm_shuffle_epi8(r, firsts), cg = _mm_shuffle_epi8(g, firsts), cb = _mm_shuffle_epi8(b, firsts);
  const __m512i sr = _mm512_broadcast_i32x4(cr), sg = _mm512_broadcast_i32x4(cg), sb = _mm512_broadcast_i32x4(cb);
  // D, four rows a register (those of the block's colours); the largest of
  // the rows is each colour's fill error.
  alignas(64) uint8_t D[256];
  __m512i fills = Rows4(sr, sg, sb, kRowPicks.four[0]);
  _mm512_store_si512(D, fills);
  if (n > 4) {
    const __m512i v = Rows4(sr, sg, sb, kRowPicks.four[1]);
    _mm512_store_si512(D + 64, v);
    fills = _mm512_max_epu8(fills, v);
  }
  if (n > 8) {
    const __m512i v = Rows4(sr, sg, sb, kRowPicks.four[2]);
    _mm512_store_si512(D + 128, v);
    fills = _mm512_max_epu8(fills, v);
  }
  if (n > 12) {
    const __m512i v = Rows4(sr, sg, sb, kRowPicks.four[3]);
    _mm512_store_si512(D + 192, v);
    fills = _mm512_max_epu8(fills, v);
  }
  const __m256i fills2 = _mm256_max_epu8(_mm512_castsi512_si256(fills), _mm512_extracti64x4_epi64(fills, 1));
  const __m128i fill = _mm_max_epu8(_mm256_castsi256_si128(fills2), _mm256_extracti128_si256(fills2, 1));
  const uint32_t bestSolid = avx512::Smallest(fill);
  const int si = __builtin_ctz(_mm_cmpeq_epi8_mask(fill, _mm_set1_epi8(static_cast<char>(bestSolid))));
  p.solidColour = colours[si];
  p.solidError = static_cast<uint8_t>(bestSolid);
  if (n == 2) return p;
  // The start pair: the fill and the first colour farthest from it.
  const __m128i fillRow = _mm_load_si128(At128(D + 16 * si));
  const int sj = __builtin_ctz(_mm_cmpeq_epi8_mask(fillRow, _mm_set1_epi8(static_cast<char>(bestSolid))) &
                               ((1u << n) - 1));
  const uint32_t startError = avx512::Largest(_mm_min_epu8(fillRow, _mm_load_si128(At128(D + 16 * sj))));
  // Every pair at once.
  const int pairs = kPairs.count[n];
  const __m512i i0 = _mm512_load_si512(kPairs.first[n]), j0 = _mm512_load_si512(kPairs.second[n]);
  __m512i e0 = _mm512_setzero_si512(), e1 = e0;
  if (pairs > 64) {
    const __m512i i1 = _mm512_load_si512(kPairs.first[n] + 64), j1 = _mm512_load_si512(kPairs.second[n] + 64);
    for (int c = 0; c < n; ++c) {
      const __m512i row = _mm512_broadcast_i32x4(_mm_load_si128(At128(D + 16 * c)));
      e0 = _mm512_max_epu8(e0, _mm512_min_epu8(_mm512_shuffle_epi8(row, i0), _mm512_shuffle_epi8(row, j0)));
      e1 = _mm512_max_epu8(e1, _mm512_min_epu8(_mm512_shuffle_epi8(row, i1), _mm512_shuffle_epi8(row, j1)));
    }
  } else {
    for (int c = 0; c < n; ++c) {
      const __m512i row = _mm512_broadcast_i32x4(_mm_load_si128(At128(D + 16 * c)));
      e0 = _mm512_max_epu8(e0, _mm512_min_epu8(_mm512_shuffle_epi8(row, i0), _mm512_shuffle_epi8(row, j0)));
    }
  }
  e0 = _mm512_or_si512(e0, _mm512_load_si512(kPairs.spare[n]));
  e1 = _mm512_or_si512(e1, _mm512_load_si512(kPairs.spare[n] + 64));
  const __m512i least4 = _mm512_min_epu8(e0, e1);
  const __m256i least2 = _mm256_min_epu8(_mm512_castsi512_si256(least4), _mm512_extracti64x4_epi64(least4, 1));
  const uint32_t least =
      avx512::Smallest(_mm_min_epu8(_mm256_castsi256_si128(least2), _mm256_extracti128_si256(least2, 1)));
  // The first place with the smallest (spare places hold 0xFF: they come
  // first only when every pair is that far, and then the start pair wins).
  const __m512i want = _mm512_set1_epi8(static_cast<char>(least));
  const uint64_t m0 = _mm512_cmpeq_epi8_mask(e0, want), m1 = _mm512_cmpeq_epi8_mask(e1, want);
  const int place = m0 ? __builtin_ctzll(m0) : 64 + __builtin_ctzll(m1);
  const auto [bi, bj] = TakePair(&p, colours, D, n, place, least, startError, si, sj);
  p.monoMap = _mm_cmplt_epu8_mask(avx512::FarFrom(r, g, b, cr, cg, cb, bj), avx512::FarFrom(r, g, b, cr, cg, cb, bi));
  return p;
}

VEXLA_AVX2 BlockProfile Avx2Search(const uint8_t px[16], const Distances& d, const ColourPlanes* given) {
  BlockProfile p;
  // A pixel brings a new colour when no pixel before it has its colour:
  // the block against itself shifted by 1 to 15 pixels marks the others,
  // shifts of 1 to 8 in the low half of a register, 9 to 16 in the high.
  const __m128i P = _mm_loadu_si128(At128(px));
  const __m256i twice = _mm256_broadcastsi128_si256(P);
  __m256i shifted = _mm256_inserti128_si256(twice, _mm_slli_si128(P, 8), 1), marked = _mm256_setzero_si256();
  // Shifting brings in zeros, which match every pixel of colour 0: of
  // those, the first brings its colour and the others do not.
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    shifted = _mm256_slli_si256(shifted, 1);
    marked = _mm256_or_si256(marked, _mm256_cmpeq_epi8(twice, shifted));
  }
  const __m128i again = _mm_or_si128(_mm256_castsi256_si128(marked), _mm256_extracti128_si256(marked, 1));
  const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(P, _mm_setzero_si128())));
  const unsigned fresh =
      ((~static_cast<unsigned>(_mm_movemask_epi8(again)) & ~zeros) | (zeros & (0u - zeros))) & 0xFFFFu;
  const int n = __builtin_popcount(fresh);
  if (n == 1) {
    p.kind = kSolid;
    p.solidColour = px[0];
    return p;
  }
  p.kind = n == 2 ? kMono : kFull;
  // The first pixels of the colours, in order (then pixel 0 again).
  const unsigned lowFresh = fresh & 0xFF;
  const __m128i firsts = _mm_or_si128(
      _mm_loadl_epi64(At128(kGathering.low[lowFresh])),
      _mm_shuffle_epi8(_mm_loadl_epi64(At128(kGathering.high[fresh >> 8])),
                       _mm_load_si128(At128(kGathering.shift[__builtin_popcount(lowFresh)]))));
  alignas(16) uint8_t colours[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(colours), _mm_shuffle_epi8(P, firsts));
  __m128i r, g, b;
  if (given) {
    r = given->r;
    g = given->g;
    b = given->b;
  } else {
    PixelPlanes(px, d, &r, &g, &b);
  }
  const __m128i cr = _mm_shuffle_epi8(r, firsts), cg = _mm_shuffle_epi8(g, firsts), cb = _mm_shuffle_epi8(b, firsts);
  const __m256i sr = _mm256_broadcastsi128_si256(cr), sg = _mm256_broadcastsi128_si256(cg),
                sb = _mm256_broadcastsi128_si256(cb);
  // D, two rows a register (those of the block's colours); the largest of
  // the rows is each colour's fill error.
  alignas(32) uint8_t D[256];
  __m256i fills = _mm256_setzero_si256();
  for (int k = 0; k < n; k += 2) {
    const __m256i v = Rows2(sr, sg, sb, kRowPicks.two[k / 2]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(D + 16 * k), v);
    fills = _mm256_max_epu8(fills, v);
  }
  const __m128i fill = _mm_max_epu8(_mm256_castsi256_si128(fills), _mm256_extracti128_si256(fills, 1));
  const uint32_t bestSolid = avx2::Smallest(fill);
  const int si = __builtin_ctz(static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(fill, _mm_set1_epi8(static_cast<char>(bestSolid))))));
  p.solidColour = colours[si];
  p.solidError = static_cast<uint8_t>(bestSolid);
  if (n == 2) return p;
  // The start pair: the fill and the first colour farthest from it.
  const __m128i fillRow = _mm_load_si128(At128(D + 16 * si));
  const int sj = __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(
                                   _mm_cmpeq_epi8(fillRow, _mm_set1_epi8(static_cast<char>(bestSolid))))) &
                               ((1u << n) - 1));
  const uint32_t startError = avx2::Largest(_mm_min_epu8(fillRow, _mm_load_si128(At128(D + 16 * sj))));
  // Every pair at once, in 32 places a register.
  const int pairs = kPairs.count[n];
  __m256i e[4];
  switch ((pairs + 31) / 32) {
    case 1:
      PairErrors<1>(D, n, kPairs.first[n], kPairs.second[n], kPairs.spare[n], e);
      break;
    case 2:
      PairErrors<2>(D, n, kPairs.first[n], kPairs.second[n], kPairs.spare[n], e);
      break;
    case 3:
      PairErrors<3>(D, n, kPairs.first[n], kPairs.second[n], kPairs.spare[n], e);
      break;
    default:
      PairErrors<4>(D, n, kPairs.first[n], kPairs.second[n], kPairs.spare[n], e);
      break;
  }
  const __m256i least2 = _mm256_min_epu8(_mm256_min_epu8(e[0], e[1]), _mm256_min_epu8(e[2], e[3]));
  const uint32_t least =
      avx2::Smallest(_mm_min_epu8(_mm256_castsi256_si128(least2), _mm256_extracti128_si256(least2, 1)));
  // The first place with the smallest (spare places hold 0xFF: they come
  // first only when every pair is that far, and then the start pair wins).
  const __m256i want = _mm256_set1_epi8(static_cast<char>(least));
  const uint64_t m0 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(e[0], want))) |
                      uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(e[1], want)))} << 32;
  const uint64_t m1 = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(e[2], want))) |
                      uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(e[3], want)))} << 32;
  const int place = m0 ? __builtin_ctzll(m0) : 64 + __builtin_ctzll(m1);
  const auto [bi, bj] = TakePair(&p, colours, D, n, place, least, startError, si, sj);
  const __m128i fa = avx2::FarFrom(r, g, b, cr, cg, cb, bi), fb = avx2::FarFrom(r, g, b, cr, cg, cb, bj);
  p.monoMap = static_cast<uint16_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(fa, fb), fa)));
  return p;
}

}  // namespace

BlockProfile ProfileAvx512(const uint8_t px[16], const Distances& d, const ColourPlanes* given) {
  return Avx512Search(px, d, given);
}
BlockProfile ProfileAvx2(const uint8_t px[16], const Distances& d, const ColourPlanes* given) {
  return Avx2Search(px, d, given);
}

#endif  // VEXLA_WIDE_PROFILE

bool Runs(ProfileForm form) {
  switch (form) {
    case ProfileForm::kPlain:
      return true;
    case ProfileForm::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case ProfileForm::kAvx2:
#if defined(VEXLA_WIDE_PROFILE)
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
      return false;
#endif
    case ProfileForm::kAvx512:
#if defined(VEXLA_WIDE_PROFILE)
      __builtin_cpu_init();
      return Runs(ProfileForm::kAvx2) && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512cd");
#else
      return false;
#endif
  }
  return false;
}

ProfileForm FastestProfileForm() {
  for (const ProfileForm f : {ProfileForm::kAvx512, ProfileForm::kAvx2, ProfileForm::kSse2})
    if (Runs(f)) return f;
  return ProfileForm::kPlain;
}

}  // namespace vexla::writer::parts
