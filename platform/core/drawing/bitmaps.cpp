// Bitmaps and DIB sections: 8-bit pictures with a colour table, made by the
// caller's header and selected into memory contexts.
#include <cstring>

#include "platform/core/drawing/state.h"

namespace plat {
using namespace drawing;

namespace drawing {

// Makes 8-bit bitmaps, selects them into memory contexts and changes their colours. InfoOk accepts
// a header and works out its row count and pitch, which CreateDibSection uses to allocate the
// pixels. A bitmap's `holder` names the context it is selected in, which bars a second selection
// and deletion. The functions that touch bitmaps or contexts hold the lock of the shared State.
bool InfoOk(const BitmapInfo* info, int64_t* rows, size_t* pitch) {
  if (!info) return false;
  const BitmapInfoHeader& h = info->header;
  if (h.size < sizeof(BitmapInfoHeader) || h.planes != 1 || h.bitCount != 8 || h.compression != BitmapRgb)
    return false;
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return false;
  // A negative height marks rows stored from the top. INT32_MIN is refused above because its
  // 2147483648 rows would not fit the bitmap's int height.
  const int64_t r = h.height < 0 ? -int64_t{h.height} : h.height;
  // Rows are padded to four bytes: a width of 5 gives a pitch of 8.
  const size_t p = (static_cast<size_t>(h.width) + 3) & ~size_t{3};
  if (p * static_cast<uint64_t>(r) > (uint64_t{1} << 31)) return false;
  *rows = r;
  *pitch = p;
  return true;
}

uint32_t TableSize(const BitmapInfoHeader& h) { return h.clrUsed == 0 || h.clrUsed > 256 ? 256 : h.clrUsed; }

}  // namespace drawing

BitmapHandle SelectBitmap(DcHandle dcH, BitmapHandle bitmapH) {
  DcObject* dc = AsDc(dcH);
  BitmapObject* bitmap = AsBitmap(bitmapH);
  State& s = S();
  Lock lock(s.mu);
  if (!dc || dc->kind != DcKind::Memory) return nullptr;
  if (!bitmap) return nullptr;
  // Comes before the holder test, which would refuse a bitmap this context already holds.
  if (bitmap == dc->bitmap) return bitmapH;
  if (!bitmap->stock && bitmap->holder) return nullptr;
  BitmapObject* old = dc->bitmap;
  // The stock bitmap has no holder, so many contexts can share it.
  if (old && !old->stock) old->holder = nullptr;
  if (!bitmap->stock) bitmap->holder = dc;
  dc->bitmap = bitmap;
  return ToHandle(old);
}

bool DeleteBitmap(BitmapHandle bitmapH) {
  BitmapObject* bitmap = AsBitmap(bitmapH);
  State& s = S();
  Lock lock(s.mu);
  // Deleting the stock bitmap counts as done but frees nothing.
  if (bitmap == &s.stockBitmap) return true;
  if (!bitmap || bitmap->holder) return false;
  HandleRemove(bitmap);
  delete bitmap;
  return true;
}

BitmapHandle CreateDibSection(DcHandle dcH, const BitmapInfo* info, uint32_t usage, void** bits, void* section,
                         uint32_t offset) {
  // Cleared first, so a failed call leaves null. On success it points into the bitmap's own
  // memory, valid until DeleteBitmap.
  if (bits) *bits = nullptr;
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  Ready();
  int64_t rows = 0;
  size_t pitch = 0;
  if (!bits || section || offset || (usage != DibRgbColors && usage != DibPalColors)) return nullptr;
  if ((dcH && !dc) || (!dc && usage == DibPalColors) || !InfoOk(info, &rows, &pitch))
    return nullptr;
  auto* b = new BitmapObject;
  b->width = info->header.width;
  b->height = static_cast<int>(rows);
  b->topDown = info->header.height < 0;
  b->pitch = pitch;
  b->bits = std::make_unique<uint8_t[]>(pitch * static_cast<size_t>(rows));  // zeroed
  const uint32_t n = TableSize(info->header);
  for (uint32_t i = 0; i < n; ++i) {
    if (usage == DibRgbColors) {
      b->table[i] = info->colors[i];
      b->table[i].reserved = 0;
    } else {
      const PaletteObject& p = SelectedPalette(s, dc);
      uint16_t k = info->indices[i];
      // An index beyond the palette takes entry 0.
      const PaletteEntry& e = p.entries[k < p.entries.size() ? k : 0];
      b->table[i] = RgbQuad{e.blue, e.green, e.red, 0};
    }
  }
  AddHandle(b);
  *bits = b->bits.get();
  return ToHandle(b);
}

uint32_t SetDibColorTable(DcHandle dcH, uint32_t start, uint32_t count, const RgbQuad* colors) {
  DcObject* dc = AsDc(dcH);
  State& s = S();
  Lock lock(s.mu);
  if (!dc || dc->kind != DcKind::Memory || !dc->bitmap || dc->bitmap->stock || !colors)
    return 0;
  // Also keeps the subtraction below from wrapping. Start 250 with count 10 sets 6 entries and
  // returns 6.
  if (start >= 256) return 0;
  count = std::min(count, 256 - start);
  for (uint32_t i = 0; i < count; ++i) {
    dc->bitmap->table[start + i] = colors[i];
    dc->bitmap->table[start + i].reserved = 0;
  }
  return count;
}

}  // namespace plat
