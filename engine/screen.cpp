// Output targets: the screen form of the DecodeTarget, for video memory seen
// through the 64 KB video window (switched bank by bank by a routine of the
// caller's) or for linear video memory.
#include "engine/screen.h"

#include <algorithm>
#include <cstring>

#include "engine/exports.h"
#include "engine/internal.h"
#include "platform/vidmem.h"

namespace vexla {

namespace {

constexpr uint64_t kBank = 65536;

ScreenEntry Segment(uint16_t code, const BlockGeometry& g, uint8_t* destination, uint32_t rows) {
  ScreenEntry e{};
  e.code = code;
  e.segment = {g, destination, rows};
  return e;
}

BlockGeometry Geometry(uint32_t lineStep, const ScreenLayout& l) {
  return {static_cast<int32_t>(lineStep), l.rowBytes / 4, static_cast<int32_t>(l.factor * lineStep - 4),
          static_cast<int32_t>(l.factor * lineStep), static_cast<int32_t>(l.lines * lineStep - l.rowBytes)};
}

// What a staged row starts from: the previous picture of a buffer target
// (so that Skip blocks keep their pixels), or the screen as it shows now.
struct StageSource {
  const uint8_t* previous;  // null: read the screen
  int64_t previousPitch;
  const ScreenLayout* layout;
  uint64_t span;
  const uint16_t* banks;
  VexlaBankRoutine bankRoutine;
  const uint8_t* window;
  uint8_t* staging;
};

void FillStagedRow(void* context, const StagedRow& s) {
  const auto& c = *static_cast<const StageSource*>(context);
  const ScreenLayout& l = *c.layout;
  uint8_t* stage = c.staging + s.offset;
  if (c.previous) {
    const uint8_t* src = c.previous + int64_t{s.row} * l.lines * c.previousPitch;
    for (uint32_t i = 0; i < l.lines; ++i) std::memcpy(stage + i * l.rowBytes, src + i * c.previousPitch, l.rowBytes);
    return;
  }
  // Without one, the rows start as the screen shows them now, read through
  // the window bank by bank.
  for (uint64_t bank = s.screen / kBank; bank <= (s.screen + c.span - 1) / kBank; ++bank) {
    c.bankRoutine(c.banks[bank]);
    for (uint32_t i = 0; i < l.lines; ++i) {
      const uint64_t from = std::max(s.screen + uint64_t{i} * l.lineStep, bank * kBank);
      const uint64_t to = std::min(s.screen + uint64_t{i} * l.lineStep + l.rowBytes, (bank + 1) * kBank);
      if (from < to)
        std::memcpy(stage + i * l.rowBytes + (from - s.screen - uint64_t{i} * l.lineStep), c.window + (from - bank * kBank),
                    static_cast<size_t>(to - from));
    }
  }
}

}  // namespace

void VexlaToScreenImpl(VexlaMovie* m, int32_t x, int32_t y, int32_t pitch, const uint16_t* banks,
                       VexlaBankRoutine bankRoutine) {
  if (!m) return;
  uint8_t* const window = plat::VideoWindow();
  uint8_t* linear = nullptr;  // linear video memory, when no bank is switched
  if (pitch == 320) {
    linear = window;
    bankRoutine = nullptr;
  } else if (!bankRoutine) {
    linear = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(banks));
  }

  // A buffer target holds the previous picture: the rows that go through
  // the staging area start from it, so that Skip blocks keep their pixels.
  const uint8_t* previous = nullptr;
  int64_t previousPitch = 0;
  if (const auto* t = static_cast<const DecodeTarget*>(m->DecodeTarget); t && (t->kind & 1)) {
    previous = t->destination;
    previousPitch = t->geometry.pitch;
  }
  ReleaseTarget(m);

  const bool interlaced = m->EffectiveFlags & OpenInterlace;
  const bool doubled = m->EffectiveFlags & OpenDouble;
  ScreenLayout l{};
  l.lines = doubled ? 8 : 4;
  l.factor = l.lines - 1;
  const int64_t lineStep = interlaced ? 2 * int64_t{pitch} : pitch;
  const uint32_t decodedHeight = DecodedHeight(m);
  // Whole blocks only: a width or height that is not a multiple of 4 leaves
  // the pixels beyond the last whole block as they are.
  l.rowBytes = 4 * (m->Width / 4);
  l.blockRows = decodedHeight / 4;
  const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(x) & ~3u);

  // Refuse what the target cannot describe: a pitch that is not positive or
  // overlaps the lines, steps beyond 32 bits, and for the window a place
  // outside it or a block row that would cross more than one bank boundary.
  if (pitch <= 0 || lineStep * l.lines > INT32_MAX) return;
  const bool windowed = bankRoutine || pitch == 320;
  const uint64_t span = uint64_t{l.lines - 1} * static_cast<uint64_t>(lineStep) + l.rowBytes;
  const uint64_t step = uint64_t{l.lines} * static_cast<uint64_t>(lineStep);
  if (windowed) {
    if (!window || left < 0 || y < 0 || lineStep < l.rowBytes || span > kBank) return;
    l.offset = static_cast<uint64_t>(left) + static_cast<uint64_t>(pitch) * static_cast<uint64_t>(y);
    if (l.rowBytes != 0 && l.blockRows != 0) {  // the bytes the movie covers, [offset, end)
      const uint64_t end = l.offset + (l.blockRows - 1) * step + span;
      if (pitch == 320 ? end > kBank : (end - 1) / kBank > 0xFFFF) return;
    }
    if (bankRoutine && !banks) return;
  } else if (!linear) {
    return;
  }
  l.lineStep = static_cast<uint32_t>(lineStep);

  // The list is measured first, so that the target is one allocation: the
  // banked list with its staged rows, or one segment and the end code.
  const bool empty = l.rowBytes == 0 || l.blockRows == 0;
  const bool banked = bankRoutine && !empty;
  const ScreenPlanSize size = banked ? PlanBankedScreen(l, banks, window) : ScreenPlanSize{2, 0};

  // The figures count room for one staged block row per bank the movie
  // reaches, and 1024 bytes for the list.
  const int64_t reach = std::max<int64_t>(0, (int64_t{y} + m->Height) * pitch / 65536);
  const uint64_t counted =
      std::min<uint64_t>(uint64_t{m->Width} * l.lines * static_cast<uint64_t>(reach) + 1024, UINT32_MAX);
  auto* t = static_cast<ScreenTarget*>(MovieAlloc(m, counted, ScreenTargetBytes(size.entries, size.stagingBytes)));
  if (!t) {
    AccountMemory(m, -static_cast<int64_t>(counted));
    return;
  }
  m->DecodeTarget = t;
  m->DecodeTargetSize = static_cast<uint32_t>(counted);
  m->TargetX = left;
  m->TargetY = y;

  t->kind = 0;
  t->doubled = doubled ? 1 : 0;
  t->bankRoutine = bankRoutine;
  t->copyLineStep = static_cast<int32_t>(l.lineStep - l.rowBytes);
  t->copyLineBytes = l.rowBytes;
  t->entryCount = size.entries;
  t->staging = reinterpret_cast<uint8_t*>(t->entries + size.entries);
  t->stagingBytes = size.stagingBytes;
  if (banked) {
    StageSource source{previous, previousPitch, &l, span, banks, bankRoutine, window, t->staging};
    PlanBankedScreen(l, banks, window, t->entries, t->staging, FillStagedRow, &source);
    return;
  }
  t->entries[0] = Segment(kSegmentNoBank, Geometry(l.lineStep, l), empty ? nullptr : linear + (left + int64_t{pitch} * y),
                          empty ? 0 : l.blockRows);
  t->entries[1] = ScreenEntry{};
  t->entries[1].code = kEndOfList;
}

ScreenPlanSize PlanBankedScreen(const ScreenLayout& l, const uint16_t* banks, uint8_t* window, ScreenEntry* entries,
                                uint8_t* staging, StagedRowVisitor visit, void* context) {
  ScreenPlanSize size;
  const BlockGeometry screen = Geometry(l.lineStep, l);
  const BlockGeometry stagingGeometry = Geometry(l.rowBytes, l);
  const uint64_t span = uint64_t{l.lines - 1} * l.lineStep + l.rowBytes;  // first pixel to past the last line
  const uint64_t step = uint64_t{l.lines} * l.lineStep;                   // one block row to the next

  // Each entry is counted, and written when there is a list to write.
  auto add = [&](const ScreenEntry& e) {
    if (entries) entries[size.entries] = e;
    ++size.entries;
  };
  uint64_t at = l.offset;
  uint64_t bank = at / kBank;
  add(Segment(banks[bank], screen, window + at % kBank, 0));
  uint32_t open = 0;  // the entry whose rows count grows
  auto growOpen = [&] {
    if (!entries) return;
    ScreenEntry& e = entries[open];
    ++(e.code == kSplitRowCopy ? e.copy.blockRows : e.segment.blockRows);
  };
  for (uint32_t r = 0; r < l.blockRows; ++r, at += step) {
    const uint64_t first = at / kBank, last = (at + span - 1) / kBank;
    if (first == last) {
      if (first != bank) {  // the row begins in a later bank
        bank = first;
        add(Segment(banks[bank], screen, window + at % kBank, 0));
        open = size.entries - 1;
      }
      growOpen();
      continue;
    }
    // The row crosses the boundary at the end of bank `first`: decode it into
    // the staging area (mapping that bank first when another one is mapped)
    // and copy it across.
    const StagedRow s{size.entries, size.entries + 1, size.stagingBytes, at, r};
    uint8_t* const stage = staging ? staging + s.offset : nullptr;
    add(Segment(first != bank ? banks[first] : kSegmentNoBank, stagingGeometry, stage, 1));
    const uint64_t boundary = (first + 1) * kBank;
    uint32_t k = 0;  // whole lines before the one that crosses
    while (at + uint64_t{k + 1} * l.lineStep <= boundary) ++k;
    const uint64_t crossing = at + uint64_t{k} * l.lineStep;
    ScreenEntry c{};
    c.code = kSplitRowCopy;
    c.copy.source = stage;
    c.copy.destination = window + (at - first * kBank);
    c.copy.linesBefore = k;
    c.copy.bytesBefore = static_cast<uint32_t>(std::min<uint64_t>(boundary - crossing, l.rowBytes));
    c.copy.nextBank = banks[last];
    c.copy.bytesAfter = l.rowBytes - c.copy.bytesBefore;
    c.copy.linesAfter = l.lines - k - 1;
    c.copy.geometry = screen;
    c.copy.blockRows = 0;
    add(c);
    open = size.entries - 1;
    bank = last;
    if (entries && visit) visit(context, s);
    size.stagingBytes += l.rowBytes * l.lines;
  }
  ScreenEntry end{};
  end.code = kEndOfList;
  add(end);
  return size;
}

}  // namespace vexla
