// vexla encode: pictures from PNG files, taken as they are when they are
// palette pictures, quantised to 256 colours otherwise.
#include <dlfcn.h>
#include <libimagequant.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "encode.h"

namespace cli::encode {

using vexla::writer::Expand6;
using vexla::writer::Nearest6;
using vexla::writer::Palette;
using vexla::writer::Picture;

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The printf-style number of a pattern: where it is, how wide, whether
// zero-padded.  False when the name has none; `error` is set when it is
// malformed.
struct Pattern {
  std::string before, after;
  int width = 0;
  bool zeros = false;
  std::string Name(unsigned long n) const {
    char digits[32];
    std::snprintf(digits, sizeof digits, zeros ? "%0*lu" : "%*lu", width, n);
    return before + digits + after;
  }
};

bool ParsePattern(const std::string& text, Pattern* p, std::string* error) {
  bool found = false;
  std::string* part = &p->before;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *part += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    if (j < text.size() && text[j] == '0') {
      p->zeros = true;
      ++j;
    }
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) p->width = p->width * 10 + (text[j++] - '0');
    if (j >= text.size() || text[j] != 'd' || found || p->width > 20) {
      *error = text + ": a pattern holds one number, written %d, %4d or %04d (%% for a percent sign)";
      return false;
    }
    found = true;
    part = &p->after;
    i = j;
  }
  return found;
}

// --- PNG reading -------------------------------------------------------------

struct PngError {
  std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
  static_cast<PngError*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// One PNG file: palette indices and palette, or red-green-blue triples.
struct Image {
  uint32_t width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> pixels;  // 1 byte a pixel indexed, else 3
  Palette palette{};            // indexed: the PNG's entries, the rest black
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads `path`; with `headerOnly` only its size and kind.  `asColour`
// decodes even a palette PNG into colours.  Transparency is dropped: pixels
// are blended onto black.
bool ReadPng(const std::string& path, bool headerOnly, bool asColour, Image* out, std::string* error) {
  struct stat sb {};
  if (::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) {
    *error = path + ": a folder, not a picture (a folder of PNGs is given as FOLDER/)";
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, f.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    *error = path + ": not a PNG file";
    return false;
  }
  PngError pe;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pe, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = path + ": out of memory";
    return false;
  }
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = path + ": damaged PNG (" + pe.message + ")";
    return false;
  }
  png_init_io(png, f.get());
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, 1u << 16, 1u << 16);
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info);
  out->indexed = type == PNG_COLOR_TYPE_PALETTE && !asColour;
  if (headerOnly) {
    out->indexed = type == PNG_COLOR_TYPE_PALETTE;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  if (out->indexed) {
    png_set_packing(png);  // 1, 2 and 4-bit indices to bytes
    png_colorp plte = nullptr;
    int count = 0;
    out->palette.fill(0);
    if (png_get_PLTE(png, info, &plte, &count))
      for (int i = 0; i < count && i < 256; ++i) {
        out->palette[3 * i] = plte[i].red;
        out->palette[3 * i + 1] = plte[i].green;
        out->palette[3 * i + 2] = plte[i].blue;
      }
  }
  // Colours without transparency come as they are, three bytes a pixel.
  const bool alpha = !out->indexed && ((type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS));
  if (!out->indexed) {
    png_set_expand(png);  // palette to colours, small greys to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const size_t wanted = out->indexed ? out->width : size_t{out->width} * (alpha ? 4 : 3);
  if (rowBytes != wanted) png_error(png, "unexpected row layout");
  std::vector<uint8_t> raw(rowBytes * out->height);
  rows.resize(out->height);
  for (uint32_t y = 0; y < out->height; ++y) rows[y] = raw.data() + y * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!alpha) {
    out->pixels = std::move(raw);
  } else {
    const size_t n = size_t{out->width} * out->height;
    out->pixels.resize(3 * n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* p = &raw[4 * i];
      for (int c = 0; c < 3; ++c) out->pixels[3 * i + c] = static_cast<uint8_t>((p[c] * p[3] + 127) / 255);
    }
  }
  return true;
}

// Keeps the even rows of an image (the interlaced and doubled modes store
// half the rows); true when an odd row differs from the row above it.
bool KeepEvenRows(Image* im) {
  const size_t row = im->pixels.size() / std::max<uint32_t>(im->height, 1);
  bool differs = false;
  for (uint32_t y = 1; y < im->height; y += 2)
    differs |= std::memcmp(&im->pixels[y * row], &im->pixels[(y - 1) * row], row) != 0;
  const uint32_t kept = im->height / 2;
  for (uint32_t y = 0; y < kept; ++y) std::memmove(&im->pixels[y * row], &im->pixels[2 * y * row], row);
  im->pixels.resize(kept * row);
  im->height = kept;
  return differs;
}

// --- Quantising ------------------------------------------------------------------

// Decoded pictures kept between reading their colours and mapping them, at
// most; beyond it they are read again.
constexpr size_t kKeepPictureBytes = size_t{256} << 20;

// libimagequant's speed (1 slowest to 10): the histogram it gets is small
// (at most one colour per 6-bit cell).  6 gives nearly the palettes of 4
// (on photographs the mean error grows by about 1%) in two thirds of the
// time; 8 costs 7% more error.
constexpr int kQuantiserSpeed = 6;

// libimagequant works with OpenMP threads when it is built with them.  It
// is kept to the calling thread: its results then do not depend on the
// machine's cores (the pictures are mapped on threads of our own), and no
// idle thread of its spins while we work.
void OneQuantiserThread() {
  using SetThreads = void (*)(int);
  if (auto set = reinterpret_cast<SetThreads>(::dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set(1);
}

struct LiqAttr {
  liq_attr* p = liq_attr_create();
  LiqAttr() = default;
  LiqAttr(const LiqAttr&) = delete;
  LiqAttr& operator=(const LiqAttr&) = delete;
  ~LiqAttr() { liq_attr_destroy(p); }
};
struct LiqHistogram {
  explicit LiqHistogram(const liq_attr* attr) : p(liq_histogram_create(attr)) {}
  ~LiqHistogram() {
    if (p) liq_histogram_destroy(p);
  }
  LiqHistogram(const LiqHistogram&) = delete;
  LiqHistogram& operator=(const LiqHistogram&) = delete;
  liq_histogram* p;
};

// A coarse colour histogram (4 levels a component) to tell scenes apart.
using Signature = std::array<uint32_t, 64>;
Signature SignatureOf(const Image& im) {
  Signature s{};
  for (size_t i = 0; i + 2 < im.pixels.size(); i += 3)
    ++s[(im.pixels[i] >> 6) << 4 | (im.pixels[i + 1] >> 6) << 2 | im.pixels[i + 2] >> 6];
  return s;
}

// A new scene starts where more than a third of the pixels moved to
// another coarse colour.
bool SceneChange(const Signature& a, const Signature& b, size_t pixels) {
  uint64_t moved = 0;
  for (size_t i = 0; i < a.size(); ++i) moved += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
  return moved / 2 * 3 > pixels;
}

// The nearest entry of a palette to any colour (smallest squared distance,
// the lowest index among equals), searched among the entries that can be
// nearest anywhere in the colour's cell of 8 x 8 x 8 levels: those whose
// nearest point of the cell is no farther than the farthest point of the
// cell is from the entry that is nearest to that.  A cell's list is made
// when a colour first falls in it, by whichever thread finds it first (the
// list is the same); the lists are shared by the threads that map.  A list
// is in order of the entries' distance from the cell, so that the search
// stops at the first entry farther from the cell than the best one found
// is from the colour.
class Nearest {
 public:
  struct Candidate {
    int32_t fromCell;  // squared distance of the entry from the nearest point of the cell
    uint8_t r, g, b, index;
  };
  using List = std::vector<Candidate>;
  explicit Nearest(const Palette& p) : palette_(p), lists_(kCells), made_(kCells) {}
  static size_t CellOf(int r, int g, int b) { return size_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)); }
  const List& ListOf(size_t cell) const {
    std::call_once(made_[cell], [&] { Build(cell); });
    return lists_[cell];
  }
  static uint8_t Pick(const List& list, int r, int g, int b) {
    int best = list[0].index, bestD = INT32_MAX;
    for (const Candidate& c : list) {
      if (c.fromCell > bestD) break;  // every entry after it is farther still
      const int dr = r - c.r, dg = g - c.g, db = b - c.b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestD || (d == bestD && c.index < best)) {
        bestD = d;
        best = c.index;
      }
    }
    return static_cast<uint8_t>(best);
  }

 private:
  static constexpr size_t kCells = 32 * 32 * 32;
  void Build(size_t cell) const {
    const int lo[3] = {int(cell >> 10) * 8, int(cell >> 5 & 31) * 8, int(cell & 31) * 8};
    int nearest[256], farthest = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
      int near = 0, far = 0;
      for (int c = 0; c < 3; ++c) {
        const int v = palette_[size_t(3 * i + c)];
        const int below = lo[c] - v, above = v - (lo[c] + 7);
        const int inside = below > 0 ? below : above > 0 ? above : 0;
        const int out = std::max(std::abs(v - lo[c]), std::abs(v - lo[c] - 7));
        near += inside * inside;
        far += out * out;
      }
      nearest[i] = near;
      farthest = std::min(farthest, far);
    }
    List& list = lists_[cell];
    for (int i = 0; i < 256; ++i)
      if (nearest[i] <= farthest)
        list.push_back({nearest[i], palette_[size_t(3 * i)], palette_[size_t(3 * i + 1)], palette_[size_t(3 * i + 2)],
                        static_cast<uint8_t>(i)});
    std::stable_sort(list.begin(), list.end(),
                     [](const Candidate& a, const Candidate& b) { return a.fromCell < b.fromCell; });
  }
  const Palette& palette_;
  mutable std::vector<List> lists_;
  mutable std::vector<std::once_flag> made_;
};

// The colours of a scene at the palette's precision (6 bits a component):
// per cell the number of pixels and the sums of their colours, so that the
// quantiser sees each cell's mean colour with its weight, however many
// pictures the scene has.
class SceneColours {
 public:
  SceneColours() : cells_(size_t{1} << 18) {
    for (int v = 0; v < 256; ++v) six_[size_t(v)] = vexla::writer::Nearest6(static_cast<uint8_t>(v));
  }
  void Add(const Image& im) {
    for (size_t i = 0; i + 2 < im.pixels.size(); i += 3) {
      const uint8_t* p = &im.pixels[i];
      Cell& c = cells_[size_t{six_[p[0]]} << 12 | size_t{six_[p[1]]} << 6 | six_[p[2]]];
      ++c.n;
      c.r += p[0];
      c.g += p[1];
      c.b += p[2];
    }
  }
  bool AddTo(liq_histogram* hist, const liq_attr* attr) const {
    std::vector<liq_histogram_entry> entries;
    for (const Cell& c : cells_) {
      if (!c.n) continue;
      auto mean = [&](uint64_t sum) { return static_cast<unsigned char>((sum + c.n / 2) / c.n); };
      entries.push_back({{mean(c.r), mean(c.g), mean(c.b), 255}, static_cast<unsigned>(std::min<uint64_t>(c.n, UINT32_MAX))});
    }
    return entries.empty() ||
           liq_histogram_add_colors(hist, attr, entries.data(), static_cast<int>(entries.size()), 0) == LIQ_OK;
  }

 private:
  struct Cell {
    uint64_t n = 0, r = 0, g = 0, b = 0;
  };
  std::vector<Cell> cells_;
  std::array<uint8_t, 256> six_{};
};

// Maps colours to palette entries, nearest first, with Floyd-Steinberg
// error diffusion when asked; adds each pixel's largest component error.
std::vector<uint8_t> Remap(const Image& im, const Palette& pal, const Nearest& nearest, bool dither, uint64_t* errorSum,
                           uint32_t* largest) {
  const uint32_t w = im.width, h = im.height;
  std::vector<uint8_t> out(size_t{w} * h);
  uint64_t sum = 0;  // kept here, not in memory another thread's picture shares
  uint32_t most = 0;
  std::vector<int> carry(dither ? 3 * (size_t{w} + 2) * 2 : 0, 0);  // two rows of 16ths, one pixel of margin
  // The entries found for colours seen before, by a hash of the colour:
  // photographs repeat their colours many times over.
  struct Seen {
    uint32_t key = 0;  // colour | 1 << 24; 0: empty
    uint8_t index = 0;
    uint8_t error = 0;  // the largest component error, without dithering
  };
  std::vector<Seen> seen(size_t{1} << 15);
  for (uint32_t y = 0; y < h; ++y) {
    int* here = dither ? &carry[3 * (w + 2) * (y & 1)] : nullptr;
    int* below = dither ? &carry[3 * (w + 2) * ((y + 1) & 1)] : nullptr;
    if (dither) std::fill(below, below + 3 * (w + 2), 0);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = &im.pixels[3 * (size_t{y} * w + x)];
      int c[3];
      // The diffused error moves a colour by at most kDitherReach levels,
      // so that it cannot pile up where the palette has no colour near.
      constexpr int kDitherReach = 32;
      for (int k = 0; k < 3; ++k)
        c[k] = dither ? std::clamp(p[k] + std::clamp((here[3 * (x + 1) + k] + 8) / 16, -kDitherReach, kDitherReach),
                                   0, 255)
                      : p[k];
      const uint32_t key = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]) | 1u << 24;
      Seen& memo = seen[(key * 2654435761u) >> 17];
      if (memo.key != key) {
        memo.key = key;
        memo.index = Nearest::Pick(nearest.ListOf(Nearest::CellOf(c[0], c[1], c[2])), c[0], c[1], c[2]);
        int e = 0;
        for (int k = 0; k < 3; ++k) e = std::max(e, std::abs(c[k] - pal[3 * size_t{memo.index} + size_t(k)]));
        memo.error = static_cast<uint8_t>(e);
      }
      const uint8_t idx = memo.index;
      out[size_t{y} * w + x] = idx;
      int worst = dither ? 0 : memo.error;  // without dithering the colour looked up is the pixel's
      for (int k = 0; dither && k < 3; ++k) {
        worst = std::max(worst, std::abs(p[k] - pal[3 * idx + k]));
        int e = c[k] - pal[3 * idx + k];
        here[3 * (x + 2) + k] += 7 * e;
        below[3 * x + k] += 3 * e;
        below[3 * (x + 1) + k] += 5 * e;
        below[3 * (x + 2) + k] += e;
      }
      sum += static_cast<uint64_t>(worst);
      most = std::max(most, static_cast<uint32_t>(worst));
    }
  }
  *errorSum += sum;
  *largest = std::max(*largest, most);
  return out;
}

// A scene's palette: the quantiser's colours brought to 6-bit components;
// entries it does not use are black.
bool QuantiseScene(liq_histogram* hist, liq_attr* attr, Palette* out, std::string* error) {
  liq_result* result = nullptr;
  if (liq_histogram_quantize(hist, attr, &result) != LIQ_OK || !result) {
    *error = "the colour quantiser failed";
    return false;
  }
  const liq_palette* p = liq_get_palette(result);
  out->fill(0);
  for (unsigned i = 0; i < p->count && i < 256; ++i) {
    (*out)[3 * i] = Expand6(Nearest6(p->entries[i].r));
    (*out)[3 * i + 1] = Expand6(Nearest6(p->entries[i].g));
    (*out)[3 * i + 2] = Expand6(Nearest6(p->entries[i].b));
  }
  liq_result_destroy(result);
  return true;
}

}  // namespace

namespace {

bool IsFolder(const std::string& path) {
  struct stat sb {};
  return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// The numbers of the files in the pattern's folder that it names exactly;
// false when the folder cannot be listed (the pattern is then probed).
bool ListNumbers(const Pattern& p, std::vector<unsigned long>* out) {
  if (p.after.find('/') != std::string::npos) return false;
  const size_t slash = p.before.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : p.before.substr(0, slash + 1);
  const std::string prefix = slash == std::string::npos ? p.before : p.before.substr(slash + 1);
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return false;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= prefix.size() + p.after.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - p.after.size(), p.after.size(), p.after) != 0)
      continue;
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - p.after.size());
    const size_t digits = middle.find_first_not_of(' ');
    if (digits == std::string::npos || middle.find_first_not_of("0123456789", digits) != std::string::npos ||
        middle.size() - digits > 19)
      continue;
    const unsigned long n = std::stoul(middle.substr(digits));
    if (p.Name(n) == (slash == std::string::npos ? name : p.before.substr(0, slash + 1) + name)) out->push_back(n);
  }
  std::sort(out->begin(), out->end());
  return true;
}

}  // namespace

bool ExpandFrames(const std::vector<std::string>& frames, const FrameOptions& options, std::vector<std::string>* names,
                  std::string* error) {
  for (const std::string& f : frames) {
    if (IsFolder(f)) {
      // A folder: its PNG files in name order.
      std::vector<std::string> found;
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(f, ec)) {
        std::string ext = entry.path().extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".png" && !IsFolder(entry.path().string())) found.push_back(entry.path().string());
      }
      if (ec) {
        *error = f + ": the folder cannot be read (" + ec.message() + ")";
        return false;
      }
      if (found.empty()) {
        *error = f + ": a folder without PNG files";
        return false;
      }
      std::sort(found.begin(), found.end());
      names->insert(names->end(), found.begin(), found.end());
      continue;
    }
    Pattern p;
    if (!ParsePattern(f, &p, error)) {
      if (!error->empty()) return false;
      names->push_back(f);
      continue;
    }
    std::vector<unsigned long> numbers;
    const bool listed = ListNumbers(p, &numbers);
    unsigned long n = 0;
    if (options.start >= 0) {
      n = static_cast<unsigned long>(options.start);
      if (!Exists(p.Name(n))) {
        *error = f + ": --start " + std::to_string(n) + ", but there is no " + p.Name(n);
        return false;
      }
    } else if (Exists(p.Name(0)) || Exists(p.Name(1))) {
      n = Exists(p.Name(0)) ? 0 : 1;
    } else if (listed && !numbers.empty() && options.allowGaps) {
      n = numbers.front();
    } else {
      *error = f + ": no file matches (looked for " + p.Name(0) + " and " + p.Name(1) + ")";
      if (listed && !numbers.empty()) *error += "; the first is " + p.Name(numbers.front()) + ": give --start " + std::to_string(numbers.front());
      return false;
    }
    unsigned long last = n;
    for (; Exists(p.Name(n)); ++n) {
      names->push_back(p.Name(n));
      last = n;
    }
    // Files after a gap: taken only when asked for.
    auto later = std::upper_bound(numbers.begin(), numbers.end(), last);
    if (later == numbers.end()) continue;
    if (!options.allowGaps) {
      *error = f + ": " + p.Name(last + 1) + " is missing, but " + p.Name(*later) +
               " follows; fill the gap, or give --allow-gaps to take the files as they are numbered";
      return false;
    }
    for (; later != numbers.end(); ++later) names->push_back(p.Name(*later));
  }
  if (names->empty()) {
    *error = "no pictures given";
    return false;
  }
  return true;
}

bool ReadPictures(const std::vector<std::string>& names, const QuantiseOptions& q, uint32_t rowStep,
                  std::vector<Picture>* pictures, PictureReport* report, std::string* error,
                  const std::function<void(const char*, uint32_t, uint32_t)>& progress) {
  const uint32_t total = static_cast<uint32_t>(names.size());
  // The sizes and kinds first, so that a wrong picture is found before any
  // work is done.
  bool allIndexed = true;
  for (uint32_t i = 0; i < total; ++i) {
    Image im;
    if (!ReadPng(names[i], true, false, &im, error)) return false;
    if (i == 0) {
      report->width = im.width;
      report->height = im.height;
    } else if (im.width != report->width || im.height != report->height) {
      *error = names[i] + ": " + std::to_string(im.width) + " x " + std::to_string(im.height) + ", but " +
               names[0] + " is " + std::to_string(report->width) + " x " + std::to_string(report->height) +
               "; every picture must have the size of the first";
      return false;
    }
    allIndexed &= im.indexed;
  }
  // Pictures read twice (quantising: histograms, then mapping) are counted
  // once, where `count` says.
  auto load = [&](uint32_t i, bool asColour, Image* im, bool count = true) {
    if (!ReadPng(names[i], false, asColour, im, error)) return false;
    if (rowStep == 2 && KeepEvenRows(im) && count) ++report->lostRows;
    return true;
  };
  pictures->clear();
  pictures->reserve(total);
  if (allIndexed) {
    for (uint32_t i = 0; i < total; ++i) {
      Image im;
      if (!load(i, false, &im)) return false;
      Picture pic;
      pic.pixels = std::move(im.pixels);
      bool rounded = false;
      for (size_t k = 0; k < 768; ++k) {
        pic.palette[k] = Expand6(Nearest6(im.palette[k]));
        rounded |= pic.palette[k] != im.palette[k];
      }
      report->roundedPalettes += rounded;
      pictures->push_back(std::move(pic));
      if (progress) progress("reading", i + 1, total);
    }
    return true;
  }

  // Quantising: the histograms of the scenes, then every picture mapped to
  // its scene's palette.
  report->quantised = true;
  OneQuantiserThread();
  LiqAttr attr;
  liq_set_max_colors(attr.p, 256);
  liq_set_quality(attr.p, 0, 100);
  liq_set_speed(attr.p, kQuantiserSpeed);
  // The scenes' colours, each scene's histogram made once it ends.
  std::vector<std::unique_ptr<LiqHistogram>> scenes;
  std::vector<uint32_t> sceneOf(total);
  Signature last{};
  std::unique_ptr<SceneColours> colours;
  std::vector<Image> kept(total);
  size_t keptBytes = 0;
  auto endScene = [&](uint32_t at) {
    if (!colours) return true;
    scenes.push_back(std::make_unique<LiqHistogram>(attr.p));
    if (colours->AddTo(scenes.back()->p, attr.p)) return true;
    *error = names[at] + ": the colour quantiser cannot take this scene's colours";
    return false;
  };
  for (uint32_t i = 0; i < total; ++i) {
    Image im;
    if (!load(i, true, &im)) return false;
    Signature s = SignatureOf(im);
    if (i == 0 || (q.scenePalettes && SceneChange(last, s, size_t{im.width} * im.height))) {
      if (!endScene(i)) return false;
      colours = std::make_unique<SceneColours>();
    }
    last = s;
    sceneOf[i] = static_cast<uint32_t>(scenes.size());
    colours->Add(im);
    // Kept for mapping while they take little memory, else read again.
    if (keptBytes + im.pixels.size() <= kKeepPictureBytes) {
      keptBytes += im.pixels.size();
      kept[i] = std::move(im);
    }
    if (progress) progress("analysing colours", i + 1, total);
  }
  if (!endScene(total - 1)) return false;
  colours.reset();
  report->palettes = static_cast<uint32_t>(scenes.size());

  // The scenes' palettes, in order (each is aligned to the one before).
  std::vector<Palette> palettes(scenes.size());
  Palette previous{};
  for (size_t k = 0; k < scenes.size(); ++k) {
    Palette made;
    if (!QuantiseScene(scenes[k]->p, attr.p, &made, error)) return false;
    scenes[k].reset();
    // Colours the last scene had stay where they were when that makes
    // the palette chunk shorter.
    Palette aligned = vexla::writer::AlignPalette(previous, made, nullptr);
    palettes[k] = k > 0 && vexla::writer::EncodePaletteChange(previous, aligned).size() <
                               vexla::writer::EncodePaletteChange(previous, made).size()
                      ? aligned
                      : made;
    previous = palettes[k];
  }

  // Every picture mapped to its scene's palette, on `threads` threads, each
  // taking the next picture; the results do not depend on which.
  pictures->resize(total);
  std::vector<uint64_t> errorSums(total, 0);
  std::vector<uint32_t> largest(total, 0);
  std::vector<std::string> errors(total);
  std::atomic<uint32_t> next{0}, done{0};
  std::atomic<bool> failed{false};
  std::mutex progressLock;
  const uint32_t threads = std::max<uint32_t>(1, std::min<uint32_t>(q.threads, total));
  std::vector<std::unique_ptr<Nearest>> nearest(palettes.size());
  for (size_t k = 0; k < palettes.size(); ++k) nearest[k] = std::make_unique<Nearest>(palettes[k]);
  auto work = [&] {
    for (uint32_t i; !failed && (i = next++) < total;) {
      Image im = std::move(kept[i]);
      if (im.pixels.empty()) {
        if (!ReadPng(names[i], false, true, &im, &errors[i])) {
          failed = true;
          break;
        }
        if (rowStep == 2) KeepEvenRows(&im);
      }
      Picture& pic = (*pictures)[i];
      pic.palette = palettes[sceneOf[i]];
      pic.pixels = Remap(im, pic.palette, *nearest[sceneOf[i]], q.dither, &errorSums[i], &largest[i]);
      const uint32_t n = ++done;
      if (progress) {
        std::lock_guard<std::mutex> hold(progressLock);
        progress("quantising", n, total);
      }
    }
  };
  std::vector<std::thread> pool;
  for (uint32_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (uint32_t i = 0; i < total; ++i)
    if (!errors[i].empty()) {
      *error = errors[i];
      return false;
    }
  uint64_t errorSum = 0, pixels = 0;
  for (uint32_t i = 0; i < total; ++i) {
    errorSum += errorSums[i];
    report->largestError = std::max(report->largestError, largest[i]);
    pixels += (*pictures)[i].pixels.size();
  }
  report->meanError = pixels ? double(errorSum) / double(pixels) : 0.0;
  return true;
}

}  // namespace cli::encode
