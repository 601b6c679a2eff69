// vexla encode: a sound file into a track's format.
//
// The file is read in blocks as floating point at its own level (full scale
// 1.0, whatever its sample format), mixed to the track's channels, converted
// to the track's rate where it differs and rounded to the track's bits, so
// that memory holds the track's PCM and one block, not the whole file in
// several forms.  Floating-point sources (float WAV, Ogg Vorbis...) keep
// their level: nothing is scaled to their peak, and samples past full scale
// are clipped and counted.
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "encode.h"

namespace cli::encode {

namespace {

// A sample at full scale 1.0 to the track's bits, rounded; past full scale
// it is clipped and counted.
void PutSample(double v, bool sixteen, std::vector<uint8_t>* out, uint64_t* clipped) {
  if (v > 1.0 || v < -1.0) ++*clipped;
  if (sixteen) {
    long s = std::clamp(std::lround(v * 32768.0), -32768L, 32767L);
    out->push_back(static_cast<uint8_t>(s & 0xFF));
    out->push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  } else {
    long s = std::clamp(std::lround(v * 128.0), -128L, 127L);
    out->push_back(static_cast<uint8_t>(s + 128));
  }
}

struct SndCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
struct SrcCloser {
  void operator()(SRC_STATE* s) const { src_delete(s); }
};

}  // namespace

bool ReadSound(const std::string& path, const TrackWish& wish, bool compressed, uint64_t limitTime,
               vexla::writer::SoundInput* out, SoundReport* report, std::string* error) {
  struct stat sb {};
  if (::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode)) {
    *error = path + ": a folder, not a sound file";
    return false;
  }
  if (::stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_size == 0) {
    *error = path + ": an empty file, not a sound file";
    return false;
  }
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndCloser> f(sf_open(path.c_str(), SFM_READ, &info));
  if (!f) {
    *error = path + ": cannot read it as sound (" + sf_strerror(nullptr) + ")";
    return false;
  }
  if (info.samplerate <= 0 || info.channels <= 0) {
    *error = path + ": a sound file without a sample rate or channels";
    return false;
  }
  if (info.frames <= 0) {
    *error = path + ": the file holds no sound (a header without samples)";
    return false;
  }
  // Samples at the file's own level: integer formats to full scale 1.0,
  // floating-point ones as they are (never scaled to their peak).
  sf_command(f.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  sf_command(f.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_FALSE);
  const int channels = info.channels;
  report->fileRate = static_cast<uint32_t>(info.samplerate);
  report->fileChannels = static_cast<uint32_t>(channels);
  report->fileFrames = static_cast<uint64_t>(info.frames);

  const int sub = info.format & SF_FORMAT_SUBMASK;
  const bool eightBitFile = sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8;
  const uint32_t rate = wish.rate ? wish.rate : static_cast<uint32_t>(info.samplerate);
  const uint32_t bits = wish.bits ? wish.bits : eightBitFile ? 8 : 16;
  const uint32_t outChannels = wish.channels ? wish.channels : static_cast<uint32_t>(std::min(channels, 2));
  if (rate > vexla::writer::kTrackRateMask) {
    *error = path + ": a rate of " + std::to_string(rate) + " samples per second is more than a track holds (16777215)";
    return false;
  }
  report->reduced = bits < (eightBitFile ? 8u : sub == SF_FORMAT_PCM_16 ? 16u : 17u);
  report->mixed = outChannels != static_cast<uint32_t>(channels);
  report->resampled = rate != static_cast<uint32_t>(info.samplerate);
  const bool sixteen = bits == 16;
  const uint64_t limit = limitTime == UINT64_MAX
                             ? UINT64_MAX
                             : MulDiv(limitTime, rate, 100000);
  out->format = vexla::writer::AudioFormat{rate, outChannels == 2, sixteen, compressed};
  out->pcm.clear();
  const uint64_t expected = report->resampled
                                ? static_cast<uint64_t>(std::ceil(double(info.frames) * rate / info.samplerate))
                                : static_cast<uint64_t>(info.frames);
  out->pcm.reserve(std::min(expected, limit) * outChannels * (bits / 8));

  std::unique_ptr<SRC_STATE, SrcCloser> src;
  if (report->resampled) {
    int e = 0;
    src.reset(src_new(SRC_SINC_BEST_QUALITY, static_cast<int>(outChannels), &e));
    if (!src) {
      *error = path + ": converting the sample rate failed (" + src_strerror(e) + ")";
      return false;
    }
  }
  constexpr sf_count_t kBlock = 4096;
  std::vector<double> block(size_t(kBlock) * size_t(channels));
  std::vector<float> in(size_t(kBlock) * outChannels), converted(size_t(kBlock) * outChannels);
  const size_t frameBytes = outChannels * (bits / 8);
  auto produced = [&] { return out->pcm.size() / frameBytes; };
  auto put = [&](double v) { PutSample(v, sixteen, &out->pcm, &report->clipped); };
  for (bool end = false; !end && produced() < limit;) {
    sf_count_t got = sf_readf_double(f.get(), block.data(), kBlock);
    if (got < 0) got = 0;
    end = got < kBlock;
    // Channels: mono is the mean of all; stereo takes the even channels to
    // the left and the odd ones to the right (a mono file plays on both).
    std::vector<double> mixed(size_t(got) * outChannels);
    for (sf_count_t i = 0; i < got; ++i) {
      const double* s = &block[size_t(i) * size_t(channels)];
      if (outChannels == 1) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) sum += s[c];
        mixed[size_t(i)] = sum / channels;
      } else if (channels == 1) {
        mixed[2 * size_t(i)] = mixed[2 * size_t(i) + 1] = s[0];
      } else {
        double l = 0, r = 0;
        for (int c = 0; c < channels; ++c) (c % 2 ? r : l) += s[c];
        mixed[2 * size_t(i)] = l / ((channels + 1) / 2);
        mixed[2 * size_t(i) + 1] = r / (channels / 2);
      }
    }
    if (!src) {
      for (size_t i = 0; i < mixed.size() && produced() < limit; ++i) put(mixed[i]);
      continue;
    }
    // Rate: libsamplerate's best converter, fed block by block.
    for (size_t i = 0; i < mixed.size(); ++i) in[i] = static_cast<float>(mixed[i]);
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = static_cast<long>(got);
    d.src_ratio = double(rate) / info.samplerate;
    d.end_of_input = end ? 1 : 0;
    for (;;) {
      d.data_out = converted.data();
      d.output_frames = static_cast<long>(converted.size() / outChannels);
      if (int e = src_process(src.get(), &d); e != 0) {
        *error = path + ": converting the sample rate failed (" + src_strerror(e) + ")";
        return false;
      }
      for (long i = 0; i < d.output_frames_gen * long(outChannels) && produced() < limit; ++i)
        put(converted[size_t(i)]);
      d.data_in += d.input_frames_used * long(outChannels);
      d.input_frames -= d.input_frames_used;
      if (produced() >= limit) break;
      if (d.input_frames == 0 && (!end || d.output_frames_gen == 0)) break;
    }
  }
  const int status = sf_error(f.get());
  if (status != SF_ERR_NO_ERROR) {
    *error = path + ": reading the sound failed (" + sf_error_number(status) + ")";
    return false;
  }
  if (out->pcm.empty()) {
    *error = path + ": the file holds no sound that could be read";
    return false;
  }
  return true;
}

void FitSound(uint64_t frames, vexla::writer::SoundInput* s) {
  s->pcm.resize(size_t(frames) * s->format.FrameBytes(), s->format.sixteen ? 0x00 : 0x80);
}

}  // namespace cli::encode
