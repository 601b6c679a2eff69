// The sound recordings of VEXLA_SOUND_DIR (headless/headless_recorder.h).
#include "platform/headless/headless_recorder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless/headless_state.h"

namespace plat::headless {

// Writes the bytes a device plays to a WAV file and notes in a JSON file beside it when playing
// began. RecordingOpen hands out the number k that the other three calls take; without a directory
// or a writable file its file pointer stays null, and those calls do nothing. Each of the four
// holds mu throughout, and the helpers given the State or a Recording rely on that.
recorder::State& recorder::S() {
  static State* s = new State;  // recordings may still be written at exit
  return *s;
}

using namespace recorder;

namespace {

// Stores the low byte first, the order WAV files use whatever the host's: 44100 (0xAC44) becomes
// 44 AC 00 00.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The 44-byte header of a PCM WAV file holding `dataBytes`.
void Header(uint8_t h[44], const WaveFormat& f, uint32_t dataBytes) {
  const char* tags = "RIFF....WAVEfmt ";
  for (int i = 0; i < 16; ++i) h[i] = static_cast<uint8_t>(tags[i]);
  // The RIFF size leaves out the file's first 8 bytes, so it is 44 - 8 = 36 plus the data; it
  // replaces the four dots copied above.
  Put32(h + 4, 36 + dataBytes);
  Put32(h + 16, 16);
  Put16(h + 20, f.formatTag);
  Put16(h + 22, f.channels);
  Put32(h + 24, f.samplesPerSec);
  Put32(h + 28, f.avgBytesPerSec);
  Put16(h + 32, f.blockAlign);
  Put16(h + 34, f.bitsPerSample);
  h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
  Put32(h + 40, dataBytes);
}

// Writes the recording's device-K.json (under a temporary name first, so
// that a reader never sees half of it).
void WriteSidecar(int k, const Recording& r) {
  std::string text = "{\"device\":" + std::to_string(k) + ",\"rate\":" + std::to_string(r.format.samplesPerSec) +
                     ",\"bits\":" + std::to_string(r.format.bitsPerSample) + ",\"channels\":" +
                     std::to_string(r.format.channels);
  if (!r.starts.empty()) text += ",\"started_ms\":" + std::to_string(r.starts.front().first);
  text += ",\"starts\":[";
  for (size_t i = 0; i < r.starts.size(); ++i)
    text += (i ? ",{\"ms\":" : "{\"ms\":") + std::to_string(r.starts[i].first) + ",\"byte\":" +
            std::to_string(r.starts[i].second) + "}";
  text += "]}\n";
  const std::string temporary = r.sidecar + ".tmp";
  std::FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) return;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // std::filesystem::rename replaces an earlier sidecar on Windows too,
  // where std::rename refuses a name that exists.
  const bool closed = std::fclose(f) == 0;
  std::error_code failed;
  // Closing flushes the buffered text, so a full disk may show only there. After a failed write or
  // close the earlier sidecar stays as it was.
  if (closed && written) std::filesystem::rename(temporary, r.sidecar, failed);
  if (!closed || !written || failed) std::remove(temporary.c_str());
}

void ReadDir(State& s) {
  if (s.dirRead) return;
  s.dirRead = true;
  if (const char* d = std::getenv("VEXLA_SOUND_DIR"); d && *d) s.dir = d;
}

}  // namespace

int RecordingOpen(const WaveFormat& format) {
  State& s = S();
  std::lock_guard lock(s.mu);
  ReadDir(s);
  // The number is used up even if the file cannot be opened below, so numbers keep following the
  // order of opening.
  const int k = s.next++;
  if (s.recordings.size() <= static_cast<size_t>(k)) s.recordings.resize(k + 1);
  if (s.dir.empty()) return k;
  std::error_code ignored;
  std::filesystem::create_directory(s.dir, ignored);  // an existing directory is fine
  const std::string path = s.dir + "/device-" + std::to_string(k) + ".wav";
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  if (!f) {
    if (!s.complained) std::fprintf(stderr, "vexla: VEXLA_SOUND_DIR: cannot write %s\n", path.c_str());
    s.complained = true;
    return k;
  }
  uint8_t h[44];
  Header(h, format, 0);
  std::fwrite(h, 1, sizeof h, f);
  std::fflush(f);
  Recording& r = s.recordings[k];
  r = Recording{};
  r.file = f;
  r.sidecar = s.dir + "/device-" + std::to_string(k) + ".json";
  r.format = format;
  WriteSidecar(k, r);
  return k;
}

void RecordingStarted(int k, uint32_t now) {
  State& s = S();
  std::lock_guard lock(s.mu);
  if (k < 0 || static_cast<size_t>(k) >= s.recordings.size()) return;
  Recording& r = s.recordings[k];
  if (!r.file) return;
  // dataBytes is the offset of the next byte, so the caller must first append all that played
  // before; Write in headless_wave.cpp does so by calling Advance.
  r.starts.emplace_back(now, r.dataBytes);
  WriteSidecar(k, r);
}

void RecordingAppend(int k, const uint8_t* data, size_t count) {
  State& s = S();
  std::lock_guard lock(s.mu);
  if (k < 0 || static_cast<size_t>(k) >= s.recordings.size() || count == 0) return;
  Recording& r = s.recordings[k];
  if (!r.file) return;
  // The last append left the position at 44, behind the size it rewrote; without this seek new
  // data would overwrite the first samples.
  std::fseek(r.file, 0, SEEK_END);
  std::fwrite(data, 1, count, r.file);
  r.dataBytes += static_cast<uint32_t>(count);
  uint8_t v[4];
  // Both sizes are totals: 500 bytes added to 1000 put 1536 at offset 4 and 1500 at offset 40.
  Put32(v, 36 + r.dataBytes);
  std::fseek(r.file, 4, SEEK_SET);
  std::fwrite(v, 1, 4, r.file);
  Put32(v, r.dataBytes);
  std::fseek(r.file, 40, SEEK_SET);
  std::fwrite(v, 1, 4, r.file);
  std::fflush(r.file);
}

void RecordingClose(int k) {
  State& s = S();
  std::lock_guard lock(s.mu);
  if (k < 0 || static_cast<size_t>(k) >= s.recordings.size()) return;
  Recording& r = s.recordings[k];
  if (r.file) std::fclose(r.file);
  // The null file makes later calls for k return early, and a second close do nothing.
  r.file = nullptr;
}

}  // namespace plat::headless
