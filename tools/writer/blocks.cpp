// Block analysis: each 4x4 block of a picture gets the cheapest kind that
// shows it, exactly or within an error bound, against what the decoder
// shows of the frame before; runs of equal kinds become type words.
#include <algorithm>
#include <cstring>

#include "tools/writer/encoder_parts.h"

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

// The cheapest block within `bound` of the picture's pixels: Skip, Solid,
// Mono, each exact before within the bound, then an exact Full block.
// `pixels` of the choice are what the decoder will show; `*error` is their
// largest distance from `px`.
BlockChoice ChooseNear(const uint8_t px[16], const uint8_t* previous, uint32_t bound, const Distances& d,
                       int lastSolid, uint32_t* error, bool* mayContinue) {
  *error = 0;
  *mayContinue = false;
  BlockChoice b = ChooseBlock(px, previous);
  if (b.kind == kSkip) return b;
  auto accept = [&](BlockKind kind, const uint8_t shown[16], uint8_t colour, uint32_t err) {
    BlockChoice c{};
    c.kind = kind;
    c.colour = colour;
    std::memcpy(c.pixels, shown, 16);
    *error = err;
    return c;
  };
  if (previous) {
    uint32_t worst = 0;
    for (int k = 0; k < 16 && worst <= bound; ++k) worst = std::max(worst, d(px[k], previous[k]));
    if (worst <= bound) return accept(kSkip, previous, 0, worst);
  }
  if (b.kind == kSolid) return b;
  // From here on the Solid run before could continue over this block.
  *mayContinue = true;
  uint8_t colours[16];
  int n = 0;
  for (int k = 0; k < 16; ++k)
    if (std::find(colours, colours + n, px[k]) == colours + n) colours[n++] = px[k];
  auto solidError = [&](uint8_t c) {
    uint32_t worst = 0;
    for (int k = 0; k < 16 && worst <= bound; ++k) worst = std::max(worst, d(px[k], c));
    return worst;
  };
  uint8_t fill[16];
  // The colour of the Solid run before continues it at no cost.
  if (lastSolid >= 0) {
    if (uint32_t e = solidError(static_cast<uint8_t>(lastSolid)); e <= bound) {
      std::memset(fill, lastSolid, 16);
      return accept(kSolid, fill, static_cast<uint8_t>(lastSolid), e);
    }
  }
  // near[i]: the pixels colour i shows within the bound, one bit each.
  uint32_t near[16];
  for (int i = 0; i < n; ++i) {
    near[i] = 0;
    for (int k = 0; k < 16; ++k)
      if (d(px[k], colours[i]) <= bound) near[i] |= 1u << k;
  }
  uint32_t bestError = UINT32_MAX;
  int best = -1;
  for (int i = 0; i < n; ++i) {
    if (near[i] != 0xFFFF) continue;  // not within the bound
    uint32_t e = solidError(colours[i]);
    if (e < bestError) {
      bestError = e;
      best = colours[i];
    }
  }
  if (bestError <= bound) {
    std::memset(fill, best, 16);
    return accept(kSolid, fill, static_cast<uint8_t>(best), bestError);
  }
  if (b.kind == kMono) return b;
  // Mono: the pair of the block's colours that draws it with the smallest
  // largest error (the first such pair with the first colour near the first
  // pixel): between them they must show every pixel within the bound.
  bestError = bound + 1;
  int pa = -1, pb = -1;
  for (int i = 0; i < n; ++i) {
    if (!(near[i] & 1) || near[i] == 0xFFFF) continue;
    const uint8_t a = colours[i];
    for (int j = 0; j < n; ++j) {
      if (j == i || (near[i] | near[j]) != 0xFFFF) continue;
      const uint8_t c = colours[j];
      uint32_t worst = 0;
      for (int k = 0; k < 16 && worst < bestError; ++k) worst = std::max(worst, std::min(d(px[k], a), d(px[k], c)));
      if (worst < bestError) {
        bestError = worst;
        pa = a;
        pb = c;
      }
    }
  }
  if (pa < 0) return b;
  uint8_t two[16];
  for (int k = 0; k < 16; ++k)
    two[k] = static_cast<uint8_t>(d(px[k], static_cast<uint8_t>(pa)) <= d(px[k], static_cast<uint8_t>(pb)) ? pa : pb);
  return accept(kMono, two, 0, bestError);
}

}  // namespace

// Type words and values of one record's video data.  With `bound` 0 the
// blocks are exact; otherwise `dist` measures the errors and `shown`
// receives what the decoder shows of the record's blocks.
void AnalyseRecord(const EncoderOptions& o, const std::vector<uint8_t>& cur,
                   const std::vector<uint8_t>* prev, uint32_t bound, const Distances* dist,
                   std::vector<uint8_t>* shown, RecordValues* rv, EncodeStats* st, Workers* workers) {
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
        bool may = false;
        blocks[k] = ChooseNear(px, prev ? pp : nullptr, bound, *dist, -1, &errors[k], &may);
        mayContinue[k] = may;
      }
    };
    if (workers) workers->For(bh, row);
    else
      for (size_t by = 0; by < bh; ++by) row(by);
    int lastSolid = -1;
    for (uint32_t by = 0; by < bh; ++by) {
      for (uint32_t bx = 0; bx < bw; ++bx) {
        const size_t k = size_t{by} * bw + bx;
        BlockChoice& b = blocks[k];
        if (lastSolid >= 0 && mayContinue[k] && !(b.kind == kSolid && b.colour == lastSolid)) {
          uint8_t px[16];
          BlockPixels(cur, o.width, bx, by, px);
          uint32_t worst = 0;
          for (int p = 0; p < 16 && worst <= bound; ++p) worst = std::max(worst, (*dist)(px[p], static_cast<uint8_t>(lastSolid)));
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
    std::vector<unsigned> pieces;
    if (end == blocks.size() && (first.kind == kSkip || first.kind == kSolid)) {
      // The last run of the frame may reach past its end: the decoder cuts
      // it there, so one type word covers up to 2048 blocks.
      uint32_t left = n;
      while (left > 2048) {
        pieces.push_back(63);
        left -= 2048;
      }
      unsigned idx = 0;
      while (kRunLengthTable[idx] < left) ++idx;
      pieces.push_back(idx);
    } else {
      pieces = SplitRun(n);
    }
    size_t at = i;
    for (unsigned idx : pieces) {
      ++st->runs[idx];
      put(kTypeTree, TypeWord(first.kind, idx, first.kind == kSolid ? first.colour : 0));
      size_t stop = std::min(blocks.size(), at + kRunLengthTable[idx]);
      for (; at < stop; ++at) {
        const BlockChoice& b = blocks[at];
        if (b.kind == kMono) {
          uint8_t q0 = b.pixels[0], q1 = b.pixels[0];
          for (uint8_t p : b.pixels) {
            q0 = std::min(q0, p);
            q1 = std::max(q1, p);
          }
          uint16_t map = 0;
          for (int k = 0; k < 16; ++k)
            if (b.pixels[k] == q1) map = static_cast<uint16_t>(map | (1u << k));
          put(kMonoColourTree, static_cast<uint16_t>(q0 | (q1 << 8)));
          put(kMonoMapTree, map);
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
