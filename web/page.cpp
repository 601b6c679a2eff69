// The page's player: the player's frame loop, run a slice at a time from the
// page's animation callback, over a movie the page holds (the web backend's
// files).  Each frame is decoded by the library into an 8-bit picture of the
// movie's own size; the changed rectangles are turned into RGBA through the
// movie's palette, which the page puts on its canvas as it is.
//
// Everything here is called by web/player.js through the exports below
// (C linkage, names vexla_page_*).
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/web/web.h"
#include "player/summary.h"
#include "tools/vexla/movie_layout.h"
#include "vexla.h"
#include "web/decode_loop.h"

namespace {

// The largest picture the page decodes into (its 8-bit and RGBA copies).
constexpr uint64_t kMaxPictureBytes = 64u << 20;

struct Page {
  VexlaMovie* movie = nullptr;
  std::vector<uint8_t> pixels;  // the library's picture, Width x Height
  std::vector<uint32_t> rgba;   // the canvas's, the same size
  uint8_t palette[768] = {};    // the palette of the picture shown (256 x red, green, blue)
  uint32_t colours[256] = {};   // the same as the canvas's bytes
  uint32_t last = 0;            // the last frame's index
  bool waiting = false;         // a frame was shown; the next waits for its time
  bool ending = false;          // the last frame was shown; the movie ends when its time is over
  bool paused = false, loop = false;
  bool redraw = false;          // the next frame shows the whole picture (after going to a frame)
  uint32_t steps = 0;           // Enter presses not yet answered by a frame (the player's key queue)
  uint32_t shown = 0;           // number (from 1) of the frame on the canvas, 0 for none
  uint32_t volume = 65536;
  VexlaSummaryData summary{};
  bool summarised = false;
  std::string text;             // the last text handed to the page
};

Page g;

// What is wrong with page file `id` as a movie, in the words `vexla info`
// uses; empty when it can be opened.
std::string Problem(int id) {
  const std::string name = plat::web::PageFileName(id);
  plat::FileHandle f = plat::FileOpenRead(name.c_str());
  if (f == plat::InvalidFile) return "the page does not hold this file any more";
  struct Closer {
    plat::FileHandle f;
    ~Closer() { plat::FileClose(f); }
  } closer{f};
  const int64_t size = plat::FileSize(f);
  if (size == 0) return "is an empty file";
  // The page's files know no reason for a failed read.
  cli::MovieLayout layout = cli::CheckLayout(static_cast<uint64_t>(size), [f](void* dst, size_t n, int* error) {
    const int64_t got = plat::FileRead(f, dst, static_cast<uint32_t>(n));
    *error = got < 0 ? -1 : 0;
    return got < 0 ? size_t{0} : static_cast<size_t>(got);
  });
  if (!layout.problem.empty()) return layout.problem;
  const VexlaMovie& h = layout.header;
  const uint64_t w = h.Width, shown = cli::ShownHeight(h);
  if (w == 0 || shown == 0)
    return "the picture is " + std::to_string(w) + " x " + std::to_string(shown) +
           " pixels: there is no picture to decode";
  if (w * shown * 5 > kMaxPictureBytes)
    return "the picture is " + std::to_string(w) + " x " + std::to_string(shown) +
           " pixels: too large for the page, which shows pictures of at most " +
           std::to_string(kMaxPictureBytes / 5 / 1000000) + " million pixels";
  return "";
}

// The rectangle's pixels into RGBA (kept inside the picture whatever it says).
void Convert(int32_t x, int32_t y, int32_t w, int32_t h) {
  const int64_t width = g.movie->Width, height = g.movie->Height;
  const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + w, width), y1 = std::min<int64_t>(int64_t{y} + h, height);
  if (x0 >= x1 || y0 >= y1) return;
  x = static_cast<int32_t>(x0);
  w = static_cast<int32_t>(x1 - x0);
  for (int64_t r = y0; r < y1; ++r) {
    const size_t at = static_cast<size_t>(width * r + x);
    const uint8_t* in = g.pixels.data() + at;
    uint32_t* out = g.rgba.data() + at;
    for (int32_t c = 0; c < w; ++c) out[c] = g.colours[in[c]];
  }
}

// The palette's colours as the canvas's bytes: red, green, blue, opaque.
void TakePalette() {
  const uint8_t* p = g.movie->Palette;
  std::memcpy(g.palette, p, sizeof g.palette);
  for (int i = 0; i < 256; ++i)
    g.colours[i] = uint32_t{p[3 * i]} | uint32_t{p[3 * i + 1]} << 8 | uint32_t{p[3 * i + 2]} << 16 | 0xFF000000u;
}

// One pass of the player's frame loop, up to its wait.
void Frame() {
  VexlaMovie* m = g.movie;
  const bool newPalette = m->PaletteChanged != 0 || g.redraw;
  if (newPalette) TakePalette();
  g.redraw = false;
  VexlaDoFrame(m);
  const int32_t width = static_cast<int32_t>(m->Width), height = static_cast<int32_t>(m->Height);
  if (newPalette) {
    while (VexlaToBufferRect(m, 1)) {
    }
    Convert(0, 0, width, height);
  } else {
    while (VexlaToBufferRect(m, 0))
      if (m->ChangedW > 0 && m->ChangedH > 0) Convert(m->ChangedX, m->ChangedY, m->ChangedW, m->ChangedH);
  }
  g.shown = m->FrameIndex + 1;
  if (m->FrameIndex != g.last || g.loop)
    VexlaNextFrame(m);
  else
    g.ending = true;
  if (g.steps) --g.steps;
  g.waiting = true;
}

// Goes to frame `frame` (from 1) so that it shows as it does when the movie
// plays up to it.  The library's VexlaGoto decodes only the frame's own
// record, over the picture as it is, which is the frame only where its
// record draws every block; so the page goes on from the frame shown, or
// back to the first frame with VexlaGoto, and decodes the frames up to the
// one asked for, with the sound off.  The frame itself is shown by the
// next pass, with its sound.
void GoTo(uint32_t frame) {
  VexlaMovie* m = g.movie;
  uint32_t target = frame > 0 ? frame - 1 : 0;
  if (target > g.last) target = g.last;
  const bool sound = (m->EffectiveFlags & OpenAllTracks) != 0 && !m->SoundOff;
  if (sound) VexlaSoundOnOff(m, 0);
  if (target < m->FrameIndex || m->FrameIndex > g.last) {
    VexlaGoto(m, 1);
    std::fill(g.pixels.begin(), g.pixels.end(), 0);  // as at the open
  }
  while (m->FrameIndex < target && !m->ReadFailed) {
    VexlaDoFrame(m);
    VexlaNextFrame(m);
  }
  if (sound) VexlaSoundOnOff(m, 1);
  g.ending = false;
  g.redraw = true;
  ++g.steps;
}

void Finish() {
  if (!g.movie) return;
  VexlaSummary(g.movie, &g.summary);
  g.summarised = true;
  VexlaClose(g.movie);
  g.movie = nullptr;
  g.waiting = g.ending = false;
}

const char* Hand(std::string text) {
  g.text = std::move(text);
  return g.text.c_str();
}

const char* HeightMode(uint32_t flags) {
  switch (flags & HeaderHeightMask) {
    case HeaderInterlaced: return "interlaced";
    case HeaderDoubled: return "doubled";
    default: return "normal";
  }
}

std::string Info(const VexlaMovie* m) {
  char line[256];
  std::string out;
  const uint32_t stored = (m->EffectiveFlags & 0x300000u) == 0x100000u || (m->EffectiveFlags & 0x300000u) == 0x200000u
                              ? m->Height / 2
                              : m->Height;
  std::snprintf(line, sizeof line, "picture      %u x %u, %s height", m->Width, stored, HeightMode(m->HeaderFlags));
  out += line;
  if (stored != m->Height) {
    std::snprintf(line, sizeof line, " (shown %u x %u)", m->Width, m->Height);
    out += line;
  }
  std::snprintf(line, sizeof line, "\nframes       %u%s\n", m->FrameCount,
                (m->HeaderFlags & HeaderRingRecord) ? " and a ring record" : "");
  out += line;
  if (m->Period)
    std::snprintf(line, sizeof line, "frame rate   %.3f frames per second (code %d, period %u x 10 us)\n",
                  100000.0 / m->Period, m->FrameRate, m->Period);
  else
    std::snprintf(line, sizeof line, "frame rate   as fast as possible (code 0)\n");
  out += line;
  std::snprintf(line, sizeof line, "header flags 0x%08X\n", m->HeaderFlags);
  out += line;
  std::snprintf(line, sizeof line,
                "trees        section %u bytes; node areas %u, %u, %u, %u bytes (mono map, mono colour, full, type)\n",
                m->TreeDataSize, m->TreeSize[0], m->TreeSize[1], m->TreeSize[2], m->TreeSize[3]);
  out += line;
  const uint32_t records = m->FrameCount + (m->HeaderFlags & HeaderRingRecord);
  uint64_t total = 0;
  uint32_t largest = 0, largestAt = 0;
  for (uint32_t i = 0; i < records; ++i) {
    total += m->SizeTable[i];
    if (m->SizeTable[i] > largest) largest = m->SizeTable[i], largestAt = i;
  }
  std::snprintf(line, sizeof line, "records      %llu bytes in all; largest %u bytes (record %u); average %u bytes\n",
                static_cast<unsigned long long>(total), largest, largestAt, m->AverageRecordSize);
  out += line;
  std::snprintf(line, sizeof line, "busiest second %u bytes from frame %u\n", m->HighestRate, m->HighestRateFrame + 1);
  out += line;
  bool tracks = false;
  for (int t = 0; t < 7; ++t) {
    const uint32_t fmt = m->TrackFormat[t];
    if (!(fmt & TrackPresent)) continue;
    tracks = true;
    std::snprintf(line, sizeof line, "track %d      %u Hz, %s, %s, %s, largest chunk %u bytes%s%s\n", t,
                  fmt & TrackRateMask, (fmt & Track16Bit) ? "16-bit" : "8-bit", (fmt & TrackStereo) ? "stereo" : "mono",
                  (fmt & TrackCompressed) ? "compressed" : "raw", m->TrackChunkMax[t],
                  (fmt & TrackRateMask) ? "" : " (rate 0: cannot play)",
                  (m->EffectiveFlags & VexlaTrackFlag(t)) ? ", playing" : "");
    out += line;
  }
  if (!tracks) out += "tracks       none\n";
  return out;
}

int Open(int id, uint32_t tracks) {
  Finish();
  g.summarised = false;
  const std::string name = plat::web::PageFileName(id);
  VexlaMovie* m = VexlaOpen(name.c_str(), tracks & OpenAllTracks, 0xFFFFFFFFu);
  if (!m) return 0;
  if (m->ReadFailed) {
    VexlaClose(m);
    return 0;
  }
  g.movie = m;
  const size_t n = size_t{m->Width} * m->Height;
  g.pixels.assign(n, 0);
  g.rgba.assign(n, 0xFF000000u);
  std::memset(g.colours, 0, sizeof g.colours);
  std::memset(g.palette, 0, sizeof g.palette);
  VexlaToBuffer(m, 0, 0, static_cast<int32_t>(m->Width), m->Height, g.pixels.data(), 0);
  g.last = m->FrameCount - 1;
  g.waiting = g.ending = false;
  g.steps = 0;
  g.shown = 0;
  if (g.volume != 65536) VexlaVolumePan(m, OpenAllTracks, g.volume, 32768);
  return 1;
}

}  // namespace

extern "C" {

/// What is wrong with the page's file `id` as a movie, or "" when nothing is.
EMSCRIPTEN_KEEPALIVE const char* vexla_page_check(int id) {
  try {
    return Hand(Problem(id));
  } catch (const std::bad_alloc&) {
    return Hand("there is not enough memory to look into it");
  }
}

/// Opens the page's file `id` (checked) with the sound tracks `tracks`
/// (track flags; those the header has sound for are opened), ready to show
/// its first frame.  0 when the library cannot open it.
EMSCRIPTEN_KEEPALIVE int vexla_page_open(int id, uint32_t tracks) {
  try {
    return Open(id, tracks);
  } catch (const std::bad_alloc&) {  // the picture's buffers
    Finish();
    return 0;
  }
}

/// Plays for up to `budget` milliseconds: frames that are due are shown,
/// and the call returns at the first wait.  Bit 0 of the answer: the
/// picture changed; bit 1: the movie ended (it is closed and summarised).
EMSCRIPTEN_KEEPALIVE int vexla_page_tick(double budget) {
  if (!g.movie) return 0;
  const double start = emscripten_get_now();
  int answer = 0;
  for (;;) {
    if (g.waiting) {
      const uint32_t busy = VexlaWait(g.movie);
      if (busy || (g.paused && g.steps == 0)) break;
      g.waiting = false;
      if (g.ending) {
        Finish();
        return answer | 2;
      }
    }
    Frame();
    answer |= 1;
    if (emscripten_get_now() - start >= budget) break;
  }
  return answer;
}

EMSCRIPTEN_KEEPALIVE void vexla_page_pause(int paused) {
  g.paused = paused != 0;
  g.steps = 0;
}
/// While paused: exactly one more frame is shown.
EMSCRIPTEN_KEEPALIVE void vexla_page_step() {
  if (g.paused) ++g.steps;
}
EMSCRIPTEN_KEEPALIVE void vexla_page_loop(int loop) { g.loop = loop != 0; }
/// Goes to frame `frame` (from 1) and shows it, also while paused.
EMSCRIPTEN_KEEPALIVE void vexla_page_goto(uint32_t frame) {
  if (g.movie) GoTo(frame);
}
/// Ends the movie now (closed and summarised).
EMSCRIPTEN_KEEPALIVE void vexla_page_stop() { Finish(); }
/// Volume of every playing track, 0 to 65536.
EMSCRIPTEN_KEEPALIVE void vexla_page_volume(uint32_t volume) {
  g.volume = volume > 65536 ? 65536 : volume;
  if (g.movie) VexlaVolumePan(g.movie, OpenAllTracks, g.volume, 32768);
}

EMSCRIPTEN_KEEPALIVE int vexla_page_playing() { return g.movie != nullptr; }
EMSCRIPTEN_KEEPALIVE const uint32_t* vexla_page_rgba() { return g.rgba.data(); }
/// The library's picture of the frame shown (width x height palette
/// indices, rows top-down) and its palette (768 bytes).
EMSCRIPTEN_KEEPALIVE const uint8_t* vexla_page_pixels() { return g.pixels.data(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* vexla_page_palette() { return g.palette; }
EMSCRIPTEN_KEEPALIVE uint32_t vexla_page_width() { return g.movie ? g.movie->Width : 0; }
EMSCRIPTEN_KEEPALIVE uint32_t vexla_page_height() { return g.movie ? g.movie->Height : 0; }
EMSCRIPTEN_KEEPALIVE uint32_t vexla_page_frames() { return g.movie ? g.movie->FrameCount : 0; }
/// The number (from 1) of the open movie's frame on the canvas; 0 before
/// its first, and while no movie is open.
EMSCRIPTEN_KEEPALIVE uint32_t vexla_page_shown() { return g.movie ? g.shown : 0; }
/// Track flags of the tracks the header has sound for.
EMSCRIPTEN_KEEPALIVE uint32_t vexla_page_sound_tracks() {
  uint32_t flags = 0;
  for (int t = 0; t < 7; ++t)
    if (g.movie && VexlaSoundInTrack(g.movie, VexlaTrackFlag(t))) flags |= VexlaTrackFlag(t);
  return flags;
}
/// Track flags of the tracks that play.
EMSCRIPTEN_KEEPALIVE uint32_t vexla_page_open_tracks() { return g.movie ? g.movie->EffectiveFlags & OpenAllTracks : 0; }
/// The header's facts, as `vexla info` gives them.
EMSCRIPTEN_KEEPALIVE const char* vexla_page_info() { return Hand(g.movie ? Info(g.movie) : ""); }
/// The playback summary of the movie that ended last (the player's /S
/// text, for a canvas of true colour), or "" when none has ended.
EMSCRIPTEN_KEEPALIVE const char* vexla_page_summary() {
  if (!g.summarised || g.summary.FramesDone == 0) return Hand("");
  std::string s = player::SummaryText(g.summary, 16777216, "HTML canvas");
  return Hand(s.size() > 1 ? s.substr(1) : s);  // a message drops the first of its two leading blanks
}

/// Decodes every frame of the page's file `id` as fast as it can, without
/// sound, `rounds` times; the milliseconds it took (-1 if it cannot open).
EMSCRIPTEN_KEEPALIVE double vexla_page_decode_time(int id, int rounds) {
  const std::string name = plat::web::PageFileName(id);
  VexlaMovie* m = VexlaOpen(name.c_str(), OpenWholeFile, 0xFFFFFFFFu);
  if (!m) return -1;
  const double took = webbench::DecodeRounds(m, rounds, [] { return emscripten_get_now(); });
  VexlaClose(m);
  return took;
}

}  // extern "C"
