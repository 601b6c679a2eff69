// Audio benchmarks: DecodeAudioChunk throughput for each of the four sample
// formats, against the plain reference decoder and against copying the same
// PCM (what a raw track's feed costs), all timed in the same run, after the
// fast decoder's output has been checked against the reference decoder's (a
// difference stops the benchmark with an error); and the
// cost of one DriverService call with seven open tracks (for the refilling
// call also against copying the bytes it moves).
//
// Counters: MB/s = decoded PCM megabytes per second (fast decoder);
// vs_reference = reference time / fast time; vs_memcpy = fast time / copy
// time (how many copies of the sound one decode costs); ratio = PCM bytes /
// chunk bytes (the compression of the test sound).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "audio/decode.h"
#include "audio/track.h"
#include "bench/bench_util.h"
#include "platform/platform.h"
#include "platform/wave.h"
#include "platform/inspect.h"
#include "tools/writer/writer.h"

using namespace vexla;
using vexla::bench::SecondsPer;

namespace {

// Four seconds of a chord with a little noise, cut into frames of 1/15 s as a
// movie carries it, each frame one compressed chunk.
struct Sound {
  Sound(bool stereo, bool sixteen) : format(0x40000000u | 0x80000000u | 22050u) {
    if (stereo) format |= 0x10000000u;
    if (sixteen) format |= 0x20000000u;
    const uint32_t fs = SampleFrameBytes(format);
    const uint32_t rate = 22050, frames = rate * 4;
    std::mt19937 rng(5);
    pcm.resize(size_t{frames} * fs);
    for (uint32_t i = 0; i < frames; ++i) {
      for (uint32_t c = 0; c < (stereo ? 2u : 1u); ++c) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * (330 + 5 * c) * t) +
                   0.1 * std::sin(2 * M_PI * 440 * t) + 0.01 * (static_cast<double>(rng() % 200) / 100 - 1);
        uint8_t* p = &pcm[size_t{i} * fs + c * (sixteen ? 2 : 1)];
        if (sixteen) {
          const auto s = static_cast<int16_t>(v * 32767);
          p[0] = static_cast<uint8_t>(s);
          p[1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
        } else {
          p[0] = static_cast<uint8_t>(128 + v * 127);
        }
      }
    }
    const uint32_t perFrame = rate / 15 * fs;
    for (size_t at = 0; at < pcm.size(); at += perFrame) {
      const size_t n = std::min<size_t>(perFrame, pcm.size() - at);
      chunks.push_back(writer::CompressedAudioChunk(
          std::span<const uint8_t>(pcm.data() + at, n), stereo, sixteen));
      chunkBytes += chunks.back().size();
    }
    // A track buffer the size the engine gives it (one second and two frames).
    const uint32_t bps = rate * fs;
    buffer.resize(((bps + 2 * bps / 15 + 4095) / 4096) * 4096);
  }

  template <typename Decoder>
  void Decode(Decoder dec) {
    uint8_t* start = buffer.data();
    uint8_t* end = start + buffer.size();
    uint8_t* pos = start;
    for (const auto& c : chunks) {
      uint32_t unpacked;
      std::memcpy(&unpacked, c.data() + 4, 4);
      dec(c.data() + 8, c.size() - 8, unpacked, area, start, end, pos, format);
      size_t at = static_cast<size_t>(pos - start) + unpacked;
      pos = start + at % buffer.size();
    }
  }
  void Fast() { Decode(DecodeAudioChunk); }
  // Whether the fast decoder writes what the reference decoder writes, chunk
  // after chunk, over the whole track buffer (both filled alike first, so
  // that a stray write shows as well as a wrong sample) with the same
  // status; answers the first chunk that differs, or -1.
  int FirstDifference() {
    std::vector<uint8_t> fast(buffer.size(), 0xA5), reference(buffer.size(), 0xA5);
    std::vector<uint32_t> referenceArea(kAudioTreeAreaBytes / 4);
    size_t at = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
      const auto& c = chunks[i];
      uint32_t unpacked;
      std::memcpy(&unpacked, c.data() + 4, 4);
      const AudioChunkStatus a = DecodeAudioChunk(c.data() + 8, c.size() - 8, unpacked, area, fast.data(),
                                                  fast.data() + fast.size(), fast.data() + at, format);
      const AudioChunkStatus b =
          DecodeAudioChunkReference(c.data() + 8, c.size() - 8, unpacked, referenceArea.data(), reference.data(),
                                    reference.data() + reference.size(), reference.data() + at, format);
      if (a != b || a != AudioChunkStatus::Decoded || fast != reference) return static_cast<int>(i);
      at = (at + unpacked) % buffer.size();
    }
    return -1;
  }
  void Reference() { Decode(DecodeAudioChunkReference); }
  void Copy() {
    uint8_t* start = buffer.data();
    uint8_t* pos = start;
    const uint32_t perFrame = 22050 / 15 * SampleFrameBytes(format);
    for (size_t at = 0; at < pcm.size(); at += perFrame) {
      const size_t n = std::min<size_t>(perFrame, pcm.size() - at);
      pos = CopyCircular(start, start + buffer.size(), pos, pcm.data() + at, n);
    }
  }

  uint32_t format;
  std::vector<uint8_t> pcm;
  std::vector<std::vector<uint8_t>> chunks;
  size_t chunkBytes = 0;
  std::vector<uint8_t> buffer;
  alignas(16) uint32_t area[kAudioTreeAreaBytes / 4] = {};
};

void BM_DecodeAudio(benchmark::State& state, bool stereo, bool sixteen) {
  auto s = std::make_unique<Sound>(stereo, sixteen);
  // A decoder that is fast but wrong gets no figure.
  if (const int chunk = s->FirstDifference(); chunk >= 0) {
    state.SkipWithError(("the fast decoder differs from the reference decoder at chunk " + std::to_string(chunk))
                            .c_str());
    return;
  }
  for (auto _ : state) {
    s->Fast();
    benchmark::DoNotOptimize(s->buffer.data());
  }
  const double fast = SecondsPer([&] { s->Fast(); });
  const double reference = SecondsPer([&] { s->Reference(); });
  const double copy = SecondsPer([&] { s->Copy(); });
  const double mb = static_cast<double>(s->pcm.size()) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s->pcm.size()));
  state.counters["MB/s"] = mb / fast;
  state.counters["vs_reference"] = reference / fast;
  state.counters["vs_memcpy"] = fast / copy;
  state.counters["ratio"] = static_cast<double>(s->pcm.size()) / static_cast<double>(s->chunkBytes);
}

// Seven tracks on the waveOut driver over the headless device.  "busy": the
// device is still playing both buffers of every track (the common call);
// "refill": a buffer of every track has come back and is refilled.
void BM_DriverService(benchmark::State& state, bool refill) {
  const SoundDriver& d = WaveOutDriver();
  const uint32_t rates[7] = {22050, 22050, 11025, 44100, 22050, 44100, 22050};
  std::vector<std::vector<uint8_t>> buffers(7);
  std::vector<SoundTrack> tracks(7);
  plat::ClockSetStep(0);
  plat::HeadlessWaveRecord(false);  // the device's own record is not the driver's cost
  for (int i = 0; i < 7; ++i) {
    SoundTrack& t = tracks[i];
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    buffers[i].assign(1 << 20, static_cast<uint8_t>(i));
    t.bufferStart = t.readPos = t.writePos = buffers[i].data();
    t.bufferEnd = t.bufferStart + buffers[i].size();
    t.bufferSize = static_cast<uint32_t>(buffers[i].size());
    t.sampleRate = rates[i];
    t.is16Bit = i % 2;
    t.bytesPerSecond = rates[i] * (t.is16Bit ? 2 : 1);
    if (!d.DriverOpenTrack(0, &t)) {
      state.SkipWithError("the headless device did not open");
      return;
    }
  }
  auto topUp = [&] {
    for (SoundTrack& t : tracks) t.queuedBytes = t.bufferSize / 2;
  };
  topUp();
  d.DriverService();  // both buffers of every track with the device
  d.DriverService();
  for (auto _ : state) {
    if (refill) {
      state.PauseTiming();
      plat::ClockAdvance(2000);  // every buffer has played
      topUp();
      state.ResumeTiming();
    }
    d.DriverService();
  }
  if (refill) {
    // Against copying what one refilling call moves: a device buffer per track.
    std::vector<uint8_t> scratch(64 << 10);
    const double call = SecondsPer([&] {
      plat::ClockAdvance(2000);
      topUp();
      d.DriverService();
    });
    const double copy = SecondsPer([&] {
      for (SoundTrack& t : tracks) std::memcpy(scratch.data(), t.bufferStart, t.deviceBufferSize);
      benchmark::DoNotOptimize(scratch.data());
    });
    uint64_t moved = 0;
    for (SoundTrack& t : tracks) moved += t.deviceBufferSize;
    state.counters["KB/call"] = static_cast<double>(moved) / 1024.0;
    state.counters["vs_memcpy"] = call / copy;
  }
  for (SoundTrack& t : tracks) d.DriverCloseTrack(&t);
  plat::HeadlessWaveForget();
  state.counters["tracks"] = 7;
}

}  // namespace

BENCHMARK_CAPTURE(BM_DecodeAudio, mono8, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAudio, stereo8, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAudio, mono16, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeAudio, stereo16, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DriverService, busy, false);
BENCHMARK_CAPTURE(BM_DriverService, refill, true);

int main(int argc, char** argv) {
  // The driver benchmark plays on the headless device and its clock.
  ::setenv("VEXLA_BACKEND", "headless", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
