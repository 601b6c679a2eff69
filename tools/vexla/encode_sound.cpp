// vexla encode: a sound file into a track's format.
#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "encode.h"

namespace cli::encode {

namespace {

// A sample of full 32-bit scale to the track's bits, rounded, clipped.
void PutSample(double v, bool sixteen, std::vector<uint8_t>* out) {
  if (sixteen) {
    long s = std::lround(std::clamp(v / 65536.0, -32768.0, 32767.0));
    out->push_back(static_cast<uint8_t>(s & 0xFF));
    out->push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  } else {
    long s = std::lround(std::clamp(v / 16777216.0, -128.0, 127.0));
    out->push_back(static_cast<uint8_t>(s + 128));
  }
}

}  // namespace

bool ReadSound(const std::string& path, const TrackWish& wish, bool compressed, vexla::writer::SoundInput* out,
               SoundReport* report, std::string* error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    *error = path + ": cannot read it as sound (" + sf_strerror(nullptr) + ")";
    return false;
  }
  if (info.samplerate <= 0 || info.channels <= 0) {
    sf_close(f);
    *error = path + ": a sound file without a sample rate or channels";
    return false;
  }
  sf_command(f, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);  // float files at full integer scale
  const int channels = info.channels;
  report->fileRate = static_cast<uint32_t>(info.samplerate);
  report->fileChannels = static_cast<uint32_t>(channels);
  std::vector<int> samples;
  std::vector<int> block(4096 * size_t(channels));
  for (;;) {
    sf_count_t got = sf_readf_int(f, block.data(), 4096);
    if (got <= 0) break;
    samples.insert(samples.end(), block.begin(), block.begin() + got * channels);
  }
  const int status = sf_error(f);
  sf_close(f);
  if (status != SF_ERR_NO_ERROR) {
    *error = path + ": reading the sound failed (" + sf_error_number(status) + ")";
    return false;
  }
  const size_t frames = samples.size() / size_t(channels);
  report->fileFrames = frames;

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

  // Channels: mono is the mean of all; stereo takes the even channels to the
  // left and the odd ones to the right (a mono file plays on both).
  std::vector<double> mixed(frames * outChannels);
  for (size_t i = 0; i < frames; ++i) {
    const int* s = &samples[i * size_t(channels)];
    if (outChannels == 1) {
      double sum = 0;
      for (int c = 0; c < channels; ++c) sum += s[c];
      mixed[i] = sum / channels;
    } else if (channels == 1) {
      mixed[2 * i] = mixed[2 * i + 1] = s[0];
    } else {
      double l = 0, r = 0;
      for (int c = 0; c < channels; ++c) (c % 2 ? r : l) += s[c];
      mixed[2 * i] = l / ((channels + 1) / 2);
      mixed[2 * i + 1] = r / (channels / 2);
    }
  }
  std::vector<int>().swap(samples);

  // Rate: libsamplerate's best converter.
  std::vector<double> converted;
  if (rate != static_cast<uint32_t>(info.samplerate) && frames > 0) {
    report->resampled = true;
    const double ratio = double(rate) / info.samplerate;
    std::vector<float> in(mixed.size()), outF(static_cast<size_t>(std::ceil(frames * ratio) + 16) * outChannels);
    for (size_t i = 0; i < mixed.size(); ++i) in[i] = static_cast<float>(mixed[i] / 2147483648.0);
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = static_cast<long>(frames);
    d.data_out = outF.data();
    d.output_frames = static_cast<long>(outF.size() / outChannels);
    d.src_ratio = ratio;
    if (int e = src_simple(&d, SRC_SINC_BEST_QUALITY, static_cast<int>(outChannels)); e != 0) {
      *error = path + ": converting the sample rate failed (" + src_strerror(e) + ")";
      return false;
    }
    converted.resize(size_t(d.output_frames_gen) * outChannels);
    for (size_t i = 0; i < converted.size(); ++i) converted[i] = outF[i] * 2147483648.0;
  } else {
    converted = std::move(mixed);
  }

  out->format = vexla::writer::AudioFormat{rate, outChannels == 2, bits == 16, compressed};
  out->pcm.clear();
  out->pcm.reserve(converted.size() * (bits / 8));
  for (double v : converted) PutSample(v, bits == 16, &out->pcm);
  return true;
}

}  // namespace cli::encode
