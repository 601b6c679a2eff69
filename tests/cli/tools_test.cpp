// The vexla tool on movies a new user brings: damaged and absurd files, full
// disks, folders that already hold a dump, and the frame hashes compared with
// what dump writes.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/fixtures.h"
#include "cli_files.h"
#include "support/run.h"

using namespace vexla::writer;
using clitest::Vexla;
using fixtures::RunResult;
using fixtures::TempFile;
namespace fs = std::filesystem;

namespace {

// Runs the vexla command line tool on movies encoded in memory and judges it by its exit status,
// its printed text and the files it leaves. Movie encodes a film, PutWord changes single header
// words in it, TempFile or Folder puts the bytes on disk, and Vexla runs one command on them. In
// these tests status 2 goes with a wrong command line and status 1 with a movie, folder or disk
// that stops the work or spoils part of it. Hashes and true-colour pictures are checked against
// dump's own files, read back through libpng and libsndfile.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A fresh folder under the temporary one, removed at the end.
struct Folder {
  fs::path path;
  // The process id in the name keeps test processes running side by side apart. The constructor
  // only clears the path and does not create the folder, so a test can check whether the tool made
  // it; a test that needs the folder beforehand calls create_directories itself.
  explicit Folder(const std::string& name) {
    path = fs::temp_directory_path() / ("vexla-tools-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(path);
  }
  ~Folder() { fs::remove_all(path); }
  std::string operator/(const std::string& n) const { return (path / n).string(); }
  std::vector<std::string> Names() const { return NamesIn(path); }
  // A folder that does not exist gives an empty list, just as an empty one does. The names are
  // sorted because directory_iterator promises no order and the tests compare whole lists.
  static std::vector<std::string> NamesIn(const fs::path& dir) {
    std::vector<std::string> out;
    if (fs::exists(dir))
      for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// A width of 0 from ReadPng is taken to mean that the picture could not be read.
bool WholePng(const fs::path& path) { return clitest::ReadPng(path).w != 0; }

// Encodes a movie with the ring record and, if asked, sound on track 2. The content depends on the
// arguments alone, so two calls with the same arguments ask for the same movie.
std::vector<uint8_t> Movie(uint32_t w, uint32_t h, int frames, bool sound, uint32_t soundRate = 11025,
                           uint32_t heightMode = 0) {
  EncoderOptions o;
  o.heightMode = heightMode;
  o.width = w;
  o.height = h;
  o.ring = true;
  if (sound) {
    SoundInput s;
    s.format = AudioFormat{soundRate, true, true, true};
    // Four bytes a sample frame at 15 pictures a second: 5 frames at 11025 Hz give 11025 * 4 * 5 /
    // 15 = 14700 bytes. Multiplying before dividing loses no more than the last fraction.
    s.pcm.resize(size_t{soundRate} * 4 * frames / 15);
    // The i >> 7 term shifts the pattern every 128 bytes; without it the bytes would repeat every
    // 256, and a misplaced stretch of sound could pass for the right one.
    for (size_t i = 0; i < s.pcm.size(); ++i) s.pcm[i] = static_cast<uint8_t>(i * 29 + (i >> 7));
    o.tracks[2] = s;
  }
  std::vector<Picture> pictures;
  for (int f = 0; f < frames; ++f) {
    Picture p;
    p.pixels.resize(size_t{w} * h);
    // The multiplication scatters the colour indices so that the pictures do not shrink to almost
    // nothing when compressed, which the full disk test relies on. Adding f * 7 makes every pixel
    // differ from the frame before.
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<uint8_t>(((i * 2654435761u) >> 13) + f * 7);
    // Palette values start as 6-bit numbers, 0 to 63, and are widened by Expand6. Adding f gives
    // each frame a palette of its own.
    for (int c = 0; c < 768; ++c) p.palette[c] = Expand6(static_cast<uint8_t>((c * 3 + f) & 63));
    pictures.push_back(std::move(p));
  }
  std::vector<uint8_t> bytes;
  std::string error;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns one.
  EXPECT_TRUE(EncodeMovie(o, pictures, &bytes, &error)) << error;
  return bytes;
}

// Overwrites four bytes in the machine's own byte order; the caller keeps at + 4 within the
// vector. The offsets used below are 4 for the width, 8 for the height, 12 for the number of
// frames, 20 for the flags, 52 for the size of the trees and 72 + 4 * track for a track's format.
void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Gives the digest as 32 lower-case hex digits, the form in which the hash command prints it, so
// the two can be compared as text.
std::string Md5(const void* data, size_t size) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data, size, d, &n, EVP_md5(), nullptr);
  std::string out;
  char hex[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", d[i]);
    out += hex;
  }
  return out;
}

}  // namespace

TEST(Tools, Md5IsRfc1321s) {
  // Test vectors of RFC 1321, through the same library call as the tool's.
  EXPECT_EQ(Md5("", 0), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5("message digest", 14), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(Tools, SaysWhatIsWrongWithAFile) {
  const std::vector<uint8_t> good = Movie(32, 16, 4, false);
  const uint32_t n = 5;  // four frames and the ring record
  Folder dir("messages");
  fs::create_directories(dir.path);
  auto file = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir / name;
  };
  // Keeps the first size bytes of the good movie, so the header still describes the full length
  // and the tool has to notice the missing rest.
  auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)); };
  uint32_t treeBytes;
  std::memcpy(&treeBytes, good.data() + 52, 4);
  std::vector<uint8_t> noFrames = good;
  // The flags are cleared together with the frame count, so the header does not announce a ring
  // record either.
  PutWord(noFrames, 12, 0);
  PutWord(noFrames, 20, 0);
  ::mkfifo((dir / "pipe").c_str(), 0600);
  // The damaged files follow the layout of a movie: a header of 104 bytes, 4 bytes a record for
  // sizes, 1 byte a record for types, then the trees and the records. With n = 5 the size table
  // ends at 124, so a cut at 112 is 12 bytes short; the type table ends at 129, so a cut at 127 is
  // 2 short. The text file has 300 bytes, more than a header, so that its first bytes are at fault
  // and not its length. Opening a pipe without a writer would normally block, so the tool has to
  // look at the kind of file first.
  struct Case {
    std::string path;
    const char* says;
    bool headerShown;
  } cases[] = {
      {dir.path.string(), "is a folder, not a movie", false},
      {file("empty", {}), "is an empty file", false},
      {dir / "pipe", "is not a regular file", false},
      {file("text", std::vector<uint8_t>(300, 'x')), "not a Vexlar movie (it does not begin with \"VXL2\")", false},
      {file("short-header", cut(60)), "the file ends 44 bytes before the end of its header", false},
      {file("sizes", cut(104 + 4 * n - 12)), "the file ends 12 bytes before the end of its size table", true},
      {file("types", cut(104 + 5 * n - 2)), "the file ends 2 bytes before the end of its type table", true},
      {file("trees", cut(104 + 5 * n + treeBytes - 1)), "the file ends 1 byte before the end of its trees section",
       true},
      {file("records", cut(good.size() - 812)), "the file ends 812 bytes before the end of its last frame record",
       true},
      {file("no-frames", noFrames), "its header says it has no frames", true},
      {"/nonexistent/movie.vxl", "/nonexistent/movie.vxl: No such file or directory", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const char* command : {"info", "dump", "hash", "info --play --rate 0 --no-sound"}) {
      SCOPED_TRACE(command);
      // The first letter of the command tells the folders apart: out-i, out-d and out-h. Only dump
      // is given its name, as the next line shows, but none of them may exist afterwards.
      const std::string out = (dir / "out-") + command[0];
      RunResult r = Vexla(std::string(command) + " " + c.path + (command[0] == 'd' ? " " + out : ""));
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_TRUE(Has(r.out, c.says)) << r.out;
      EXPECT_FALSE(fs::exists(out)) << "a folder is made for a movie that cannot be read";
    }
    // info shows what it could read of the header before what is wrong.
    RunResult info = Vexla("info " + c.path + " 2>/dev/null");
    EXPECT_EQ(Has(info.out, "picture      32 x 16"), c.headerShown) << info.out;
    // For programs, --json names the problem in a JSON object.
    RunResult json = Vexla("info --json " + c.path + " 2>/dev/null");
    // The text looked for starts with a closing quote, so the error has to follow another string
    // member of the object and not stand alone.
    EXPECT_TRUE(Has(json.out, "\",\"error\":\"")) << json.out;
  }
}

TEST(Tools, AbsurdPicturesAreRefusedBeforeAnythingIsAllocated) {
  const std::vector<uint8_t> good = Movie(16, 8, 3, true);
  // The sizes go into the header of a small good movie, so the tables and records stay intact and
  // only the picture size is at fault. 100000 a side is within the PNG limit, but at one byte a
  // pixel it needs 10,000,000,000 bytes, which is 9537 MiB when rounded.
  struct Case {
    uint32_t width, height;
    const char* says;
  } cases[] = {
      {0x7FFFFFFF, 8, "2147483647 x 8 pixels: a PNG file holds at most 1000000 pixels a side"},
      {16, 0xFFFFFFFF, "16 x 4294967295 pixels: a PNG file holds at most"},  // in play: its frame buffer
      {100000, 100000, "100000 x 100000 pixels: its frame buffer of 9537 MiB is more than the 256 MiB allowed"},
      {0, 8, "the picture is 0 x 8 pixels: there is no picture to decode"},
      {16, 0, "the picture is 16 x 0 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<uint8_t> bytes = good;
    PutWord(bytes, 4, c.width);
    PutWord(bytes, 8, c.height);
    TempFile movie(bytes);
    Folder out("absurd");
    // dump: no frame is written, the sound track still is.
    RunResult r = Vexla(std::string("dump ") + movie.path() + " " + out.path.string());
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    // The refusal has to come from the tool's own check, before libpng is handed the size and
    // complains in its own words.
    EXPECT_FALSE(Has(r.out, "libpng")) << r.out;
    EXPECT_EQ(out.Names(), std::vector<std::string>{"track-2.wav"});
    for (const char* command : {"hash ", "info --play --rate 0 --no-sound "}) {
      RunResult p = Vexla(command + std::string(movie.path()));
      EXPECT_EQ(p.status, 1) << command << p.out;
      // Neither hash nor info writes a PNG file, so a size refused by dump for the PNG limit may
      // be refused here for its frame buffer instead.
      EXPECT_TRUE(Has(p.out, c.says) || (Has(c.says, "PNG") && Has(p.out, "frame buffer"))) << command << p.out;
    }
  }
  // The limit is raised by an option; the message names the size.
  std::vector<uint8_t> wide = Movie(1024, 1024, 1, false);
  TempFile movie(wide);
  // A limit of 0 is a wrong command line, hence status 2 and not the 1 of a refused movie.
  RunResult low = Vexla(std::string("hash --max-frame-mib 0 ") + movie.path());
  EXPECT_EQ(low.status, 2) << low.out;
  // 1024 x 1024 pixels at one byte each are exactly 1 MiB, so this also checks that a frame buffer
  // equal to the limit is allowed.
  RunResult under = Vexla(std::string("info --play --rate 0 --max-frame-mib 1 ") + movie.path());
  EXPECT_EQ(under.status, 0) << under.out;
  std::vector<uint8_t> doubled = wide;
  PutWord(doubled, 20, 1 | 4);  // doubled: the shown picture is 1024 x 2048, 2 MiB
  TempFile twice(doubled);
  RunResult over = Vexla(std::string("hash --max-frame-mib 1 ") + twice.path());
  EXPECT_EQ(over.status, 1);
  EXPECT_TRUE(Has(over.out, "1024 x 2048 pixels: its frame buffer of 2 MiB is more than the 1 MiB allowed"))
      << over.out;
  // The same boundary at 2 MiB, with the option written in its form with an equals sign.
  EXPECT_EQ(Vexla(std::string("hash --max-frame-mib=2 ") + twice.path() + " >/dev/null").status, 0);
}

TEST(Tools, DumpFolderRules) {
  const std::vector<uint8_t> bytes = Movie(16, 8, 3, true);
  TempFile movie(bytes);
  Folder root("folders");
  // Parents are made, as mkdir -p makes them.
  const std::string deep = root / "a/b/c";
  RunResult r = Vexla(std::string("dump ") + movie.path() + " " + deep);
  ASSERT_EQ(r.status, 0) << r.out;
  // The ring record gets no file: three frames in, three pictures out.
  const std::vector<std::string> dumped{"frame-00001.png", "frame-00002.png", "frame-00003.png", "track-2.wav"};
  EXPECT_EQ(Folder::NamesIn(deep), dumped);

  // A folder that holds a dump already is refused and left as it was.
  std::ofstream(deep + "/frame-00099.png") << "stale";
  std::ofstream(deep + "/notes.txt") << "mine";
  r = Vexla(std::string("dump ") + movie.path() + " " + deep);
  EXPECT_EQ(r.status, 1);
  // The five are the three frames, the track and the stale frame-00099.png. notes.txt is not
  // counted, since its name is not one that dump writes.
  EXPECT_TRUE(Has(r.out, "already holds 5 files of a dump (frame-00001.png, ...); use --force")) << r.out;
  EXPECT_TRUE(fs::exists(deep + "/frame-00099.png"));
  // --force replaces them and removes the stale ones; other files stay.
  r = Vexla(std::string("dump --force ") + movie.path() + " " + deep);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> want = dumped;
  // Position 3 keeps the list sorted, as NamesIn returns it: "notes.txt" falls between the frames
  // and "track-2.wav".
  want.insert(want.begin() + 3, "notes.txt");
  EXPECT_EQ(Folder::NamesIn(deep), want);

  // DIR missing: said so.
  r = Vexla(std::string("dump ") + movie.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Has(r.out, "the folder to write into (DIR) is missing")) << r.out;
  // A file where DIR should be.
  std::ofstream(root / "file") << "x";
  r = Vexla(std::string("dump ") + movie.path() + " " + (root / "file"));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.out, "is not a folder")) << r.out;
}

TEST(Tools, FullDiskLeavesOnlyWholeFiles) {
  // A 96 KiB file system of its own, in a mount namespace of this test.
  if (fixtures::Run("unshare -rm true").status != 0)
    GTEST_SKIP() << "unshare -rm (a private mount) is not allowed here";
  // Neither sound track fits into the 98304 bytes of the disk: the first movie has 11025 * 4 * 40
  // / 15 = 117600 bytes of it, the second 176400. The second has only 15 tiny pictures, which take
  // about 60 KiB in pages of 4 KiB, so there it is the sound that meets the full disk.
  struct Case {
    const char* name;
    std::vector<uint8_t> movie;
    const char* failing;  // the file the disk fills up in
  } cases[] = {
      {"frames", Movie(64, 64, 40, true), "frame-"},
      {"sound", Movie(8, 8, 15, true, 44100), "track-2.wav: No space left on device"},  // 176 KB of PCM
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile movie(c.movie);
    // mnt is the mount point and kept lies on the ordinary disk. kept must not exist yet: cp -a
    // then makes it the copy of out itself, whereas into an existing folder it would copy out as a
    // subfolder and the names below would not be found.
    Folder mnt(std::string("full-") + c.name), kept(std::string("kept-") + c.name);
    fs::create_directories(mnt.path);
    // What the full disk holds afterwards is copied out before the mount goes.
    RunResult r = fixtures::Run("unshare -rm sh -c 'mount -t tmpfs -o size=96k tmpfs " + mnt.path.string() + " && " +
                                VEXLA_CLI + " dump " + movie.path() + " " + (mnt / "out") + "; echo status $?; cp -a " +
                                (mnt / "out") + " " + kept.path.string() + "'");
    EXPECT_TRUE(Has(r.out, "No space left on device")) << r.out;
    EXPECT_TRUE(Has(r.out, c.failing)) << r.out;
    EXPECT_TRUE(Has(r.out, "status 1")) << r.out;
    const std::vector<std::string> names = kept.Names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "frame-00001.png");
    for (const std::string& name : names) {
      EXPECT_EQ(name.find("partial"), std::string::npos) << name;
      // The sound is larger than the whole disk in both cases, so a track-2.wav found here could
      // only be a cut-off one.
      EXPECT_NE(name, "track-2.wav");
      EXPECT_TRUE(WholePng(kept.path / name)) << name;
    }
  }
}

TEST(Tools, HashIsWhatDumpWrites) {
  for (uint32_t mode : {0u, kHeightDoubled, kHeightInterlaced}) {
    SCOPED_TRACE(mode);
    // Both height modes show each of the 12 coded rows as two, so the PNG files and the picture
    // line of the hash have 24 rows.
    const uint32_t shown = mode ? 24 : 12;
    const std::vector<uint8_t> bytes = Movie(24, 12, 5, true, 11025, mode);
    TempFile movie(bytes);
    RunResult h = Vexla(std::string("hash ") + movie.path());
    ASSERT_EQ(h.status, 0) << h.out;
    Folder out("hash-" + std::to_string(mode));
    ASSERT_EQ(Vexla(std::string("dump ") + movie.path() + " " + out.path.string()).status, 0);
    // The hashes of the dump's own files, read back with libpng and libsndfile.
    std::ostringstream want;
    // The expected text is built line by line in the order hash prints it: version, picture size
    // with the number of frames, frames, then tracks. The 5 leaves out the ring record.
    want << "vexla-hash 1\npicture 24 " << shown << " 5\n";
    for (int i = 1; i <= 5; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%05d.png", i);
      clitest::Png png = clitest::ReadPng(out / name);
      ASSERT_EQ(png.w, 24u) << name;
      ASSERT_EQ(png.h, shown) << name;
      const std::vector<uint8_t>& pixels = png.pixels;
      const std::vector<uint8_t>& palette = png.palette;
      want << "frame " << i << " " << Md5(pixels.data(), pixels.size()) << " " << Md5(palette.data(), palette.size())
           << "\n";
    }
    SF_INFO info{};
    SNDFILE* wav = sf_open((out / "track-2.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(wav, nullptr);
    // 1 MiB is ample for the 14700 bytes of sound. sf_read_raw wants a whole number of sample
    // frames, which a multiple of 4 is, and returns the bytes it really read; the vector is cut to
    // that.
    std::vector<uint8_t> pcm(1 << 20);
    pcm.resize(static_cast<size_t>(sf_read_raw(wav, pcm.data(), static_cast<sf_count_t>(pcm.size()))));
    sf_close(wav);
    want << "track 2 " << Md5(pcm.data(), pcm.size()) << " " << pcm.size() << "\n";
    EXPECT_EQ(h.out, want.str());

    // --verify: the same movie passes; another one stops at its first
    // different frame and names it.
    std::ofstream(out / "hashes.txt") << h.out;
    RunResult same = Vexla("hash --verify " + (out / "hashes.txt") + " " + movie.path());
    EXPECT_EQ(same.status, 0) << same.out;
    EXPECT_EQ(same.out, "");
    std::string changed = h.out;
    // "frame 3 " has 8 characters, so at is the first digit of that frame's pixel hash. Swapping
    // it for another hex digit keeps the line well formed, and the run fails on the hash and not
    // on the syntax.
    size_t at = changed.find("frame 3 ") + 8;
    changed[at] = changed[at] == '0' ? '1' : '0';
    std::ofstream(out / "changed.txt") << changed;
    RunResult differs = Vexla("hash --verify " + (out / "changed.txt") + " " + movie.path());
    EXPECT_EQ(differs.status, 1);
    EXPECT_TRUE(Has(differs.out, "vexla hash: frame 3 differs")) << differs.out;
    EXPECT_FALSE(Has(differs.out, "frame 4")) << differs.out;
    // The same hashes with CR LF line ends pass too.
    std::string crlf;
    for (char c : h.out) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(out / "crlf.txt", std::ios::binary) << crlf;
    RunResult windows = Vexla("hash --verify " + (out / "crlf.txt") + " " + movie.path());
    EXPECT_EQ(windows.status, 0) << windows.out;
  }
}

// A header whose track format the sound does not fit (here: 16-bit stereo
// for sound of an odd number of bytes): dump and hash both take the whole
// sample frames, say so in the same words, and end with status 1; the hash
// is still that of the WAV dump writes.
TEST(Tools, DumpAndHashAgreeOnATrackFormatTheSoundDoesNotFit) {
  EncoderOptions o;
  o.width = 8;
  o.height = 8;
  SoundInput s;
  s.format = AudioFormat{11025, false, false, true};
  // 2001 is odd on purpose. The encoder gets a format that is neither 16-bit nor stereo, so the
  // length suits it; the two flags are set in the header only afterwards. Read at 4 bytes a frame,
  // 2001 bytes are 500 whole frames and 1 byte over.
  s.pcm.resize(2001);
  for (size_t i = 0; i < s.pcm.size(); ++i) s.pcm[i] = static_cast<uint8_t>(128 + (i % 40));
  o.tracks[1] = s;
  std::vector<Picture> pictures(3);
  for (auto& p : pictures) p.pixels.assign(64, 1);
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(EncodeMovie(o, pictures, &bytes, &error)) << error;
  uint32_t format = 0;
  // The track formats are words from offset 72 on, so that of track 1 is at 76. The old bits are
  // kept, since they also hold the rest of the format.
  std::memcpy(&format, bytes.data() + 72 + 4, 4);
  PutWord(bytes, 72 + 4, format | kTrackStereo | kTrack16Bit);
  TempFile movie(bytes);
  Folder out("odd-track");
  RunResult d = Vexla(std::string("dump ") + movie.path() + " " + out.path.string());
  RunResult h = Vexla(std::string("hash ") + movie.path());
  const std::string words =
      "track 1: its 2001 bytes of sound are not whole sample frames of the format the header gives it (16-bit stereo, "
      "4 bytes a frame); the last byte is left out";
  // Status 1 here does not mean that nothing was written: the WAV file and the hash line are both
  // there, short of one byte.
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(h.status, 1);
  EXPECT_TRUE(Has(d.out, "vexla dump: " + std::string(movie.path()) + ": " + words)) << d.out;
  EXPECT_TRUE(Has(h.out, "vexla hash: " + std::string(movie.path()) + ": " + words)) << h.out;
  SF_INFO info{};
  SNDFILE* wav = sf_open((out / "track-1.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(wav, nullptr);
  std::vector<uint8_t> pcm(4096);
  pcm.resize(static_cast<size_t>(sf_read_raw(wav, pcm.data(), static_cast<sf_count_t>(pcm.size()))));
  sf_close(wav);
  EXPECT_EQ(pcm.size(), 2000u);
  EXPECT_TRUE(Has(h.out, "track 1 " + Md5(pcm.data(), pcm.size()) + " 2000")) << h.out;
}

// dump --frames A:B writes those frames (under their own numbers) and the
// sound of those frames; --rgb writes the same pictures in true colour.
TEST(Tools, DumpARangeOfFramesInTrueColour) {
  TempFile movie(Movie(24, 12, 5, true));
  Folder all("range-all"), part("range-part");
  ASSERT_EQ(Vexla(std::string("dump ") + movie.path() + " " + all.path.string()).status, 0);
  RunResult r = Vexla(std::string("dump --frames 2:4 --rgb ") + movie.path() + " " + part.path.string());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(part.Names(), (std::vector<std::string>{"frame-00002.png", "frame-00003.png", "frame-00004.png", "track-2.wav"}));
  for (int i = 2; i <= 4; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", i);
    const clitest::Png indexed = clitest::ReadPng(all / name), rgb = clitest::ReadPng(part / name);
    ASSERT_EQ(rgb.colourType, PNG_COLOR_TYPE_RGB) << name;
    // One index byte in the indexed picture becomes three colour bytes here. For pixel k with
    // index v, bytes 3k to 3k + 2 have to equal palette bytes 3v to 3v + 2.
    ASSERT_EQ(rgb.pixels.size(), indexed.pixels.size() * 3) << name;
    for (size_t k = 0; k < indexed.pixels.size(); ++k)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(rgb.pixels[3 * k + c], indexed.palette[3 * indexed.pixels[k] + c]) << name << " pixel " << k;
  }
  // A file that cannot be opened gives an empty vector, which the size check below then reports.
  auto wav = [](const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<uint8_t> pcm(1 << 20);
    pcm.resize(f ? static_cast<size_t>(sf_read_raw(f, pcm.data(), static_cast<sf_count_t>(pcm.size()))) : 0);
    if (f) sf_close(f);
    return pcm;
  };
  // Frames 2 to 4 carry sample frames 734 to 2939 of 11025 Hz at 15.0015
  // frames a second, 4 bytes each.
  const std::vector<uint8_t> whole = wav(all / "track-2.wav"), some = wav(part / "track-2.wav");
  // One picture lasts 11025 / 15.0015 = 734.93 sample frames. Frame 2 starts after one picture,
  // rounded down to 734, and frame 4 ends after four, 2939.7 rounded down to 2939; times 4 that is
  // bytes 2936 up to, but not including, 11756. The size check comes first because the iterators
  // below would otherwise run past the end.
  ASSERT_GE(whole.size(), 11756u);
  EXPECT_EQ(some, std::vector<uint8_t>(whole.begin() + 2936, whole.begin() + 11756));

  // "6:" is well formed and fails only against this movie, hence status 1. The others are wrong
  // whatever the movie: an end before the start, a frame 0 where counting begins at 1, and no
  // start at all.
  struct Case {
    const char* range;
    int status;
    const char* message;
  } cases[] = {{"6:", 1, "--frames starts at 6, but the movie has 5 frames"},
               {"3:2", 2, "--frames takes A:B"},
               {"0:2", 2, "--frames takes A:B"},
               {":", 2, "--frames takes A:B"}};
  for (const Case& c : cases) {
    Folder none("range-none");
    r = Vexla(std::string("dump --frames ") + c.range + " " + movie.path() + " " + none.path.string());
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_TRUE(Has(r.out, c.message)) << c.range << "\n" << r.out;
    // A refused range must be noticed before the output folder is made.
    EXPECT_FALSE(fs::exists(none.path)) << c.range;
  }
  // An open end: from frame 4 to the last.
  Folder tail("range-tail");
  ASSERT_EQ(Vexla(std::string("dump --frames 4: ") + movie.path() + " " + tail.path.string()).status, 0);
  EXPECT_EQ(tail.Names(), (std::vector<std::string>{"frame-00004.png", "frame-00005.png", "track-2.wav"}));
}

TEST(Tools, VersionAndHelp) {
  RunResult v = Vexla("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_TRUE(Has(v.out, "vexla 0.")) << v.out;
  RunResult help = Vexla("--help");
  EXPECT_TRUE(Has(help.out, "WAV")) << help.out;
  EXPECT_TRUE(Has(help.out, "hash MOVIE")) << help.out;
  EXPECT_TRUE(Has(Vexla("hash --help").out, "frame N PIXELS PALETTE"));
  // Without a movie the command line is incomplete, which is status 2 as for dump without its
  // folder.
  EXPECT_EQ(Vexla("hash").status, 2);
}
