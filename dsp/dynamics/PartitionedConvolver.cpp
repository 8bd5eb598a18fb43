/*
 * Convolves one or two audio channels with a long impulse response, block by block, with a latency
 * set by the first and smallest FFT. CPartitionedConvolver splits the impulse into partitions
 * whose FFT sizes grow with their start and hands each one to a CFftConvolver. On Avail it sums
 * every engine's output into its own queues, which the caller reads through GetOutputs and
 * releases with Advance. Each engine does overlap-add convolution in the frequency domain: it
 * keeps its input blocks as spectra in a ring, multiplies them with its impulse segments while
 * skipping silent ones, and lets two real channels share each transform. SetImpulse must come
 * before Add; Add queues input for every engine in step, and Avail does the transforms.
 */
#include "dsp/dynamics/PartitionedConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dsp/common/Numbers.h"
#include "dsp/dynamics/SpectralBinKernels.h"
#include "dsp/fft/PermutedComplexFft.h"

namespace vorn::dsp {

namespace {

constexpr int kLargestFft = kPermutedFftMaxSize;
constexpr int kSmallestFirstFft = 64;
constexpr int kMaxPartitions = 40;  // partitions grow fourfold, so 524288-point FFTs cap this far below
// Impulse samples and input samples below these levels count as silence, so whole segments and
// blocks can skip their transforms and products.
constexpr double kImpulseSilence = 1e-15;
constexpr double kInputSilence = 1e-12;

// Values too small to matter, and anything that is not a finite number, become exact zeros, so no
// denormal and no NaN ever enters a spectrum.
inline double Flush(double v) {
  return (std::fabs(v) < 0x1p-54 || !std::isfinite(v)) ? 0.0 : v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// CImpulseResponse

int CImpulseResponse::SetNumChannels(int n) {
  n = std::clamp(n, 1, 2);
  // Dropping to one channel frees the second. Raising to two starts the second as a copy of the
  // first; if that copy cannot be allocated, both channels are emptied but the count still
  // changes, so both lengths then read 0.
  if (n < numChannels_) {
    std::vector<double>().swap(channels_[1]);
  } else if (n > numChannels_) {
    try {
      channels_[1] = channels_[0];
    } catch (const std::bad_alloc&) {
      std::vector<double>().swap(channels_[0]);
      std::vector<double>().swap(channels_[1]);
    }
  }
  numChannels_ = n;
  return numChannels_;
}

int CImpulseResponse::SetLength(int n) {
  // Every channel in use is resized to n, with new samples zero. An allocation failure empties
  // both channels and reports 0, so the two channels are never left at different lengths.
  n = std::max(n, 0);
  try {
    for (int c = 0; c < numChannels_; ++c) channels_[c].resize(static_cast<std::size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    std::vector<double>().swap(channels_[0]);
    std::vector<double>().swap(channels_[1]);
    return 0;
  }
  return n;
}

int CImpulseResponse::GetLength(int channel) const {
  if (channel < 0 || channel >= numChannels_) return 0;
  return static_cast<int>(channels_[channel].size());
}

double* CImpulseResponse::Channel(int channel) {
  // Null for a channel out of range or with no samples, so a channel emptied by a failed
  // allocation reads as absent.
  if (channel < 0 || channel >= numChannels_ || channels_[channel].empty()) return nullptr;
  return channels_[channel].data();
}

const double* CImpulseResponse::Channel(int channel) const {
  if (channel < 0 || channel >= numChannels_ || channels_[channel].empty()) return nullptr;
  return channels_[channel].data();
}

// ---------------------------------------------------------------------------------------------------
// SampleQueue

void SampleQueue::Allocate(int capacity) {
  // The capacity is fixed here and Append never grows it, so callers check Free before appending.
  buffer_.assign(static_cast<std::size_t>(std::max(capacity, 0)), 0.0);
  read_ = write_ = 0;
}

double* SampleQueue::Append(int n) {
  // When the end of the buffer lacks room for n more, the waiting samples move to the front first,
  // so earlier Data or Append pointers no longer see the same samples. Append does not check that
  // n fits even after the move; n must fit in the free space.
  if (write_ + n > static_cast<int>(buffer_.size())) {
    const int waiting = Waiting();
    std::memmove(buffer_.data(), buffer_.data() + read_, sizeof(double) * static_cast<std::size_t>(waiting));
    read_ = 0;
    write_ = waiting;
  }
  double* out = buffer_.data() + write_;
  write_ += n;
  return out;
}

void SampleQueue::AppendZeros(int n) {
  if (n <= 0) return;
  std::fill_n(Append(n), n, 0.0);
}

void SampleQueue::Consume(int n) {
  // Consuming more than is waiting is clamped. An emptied queue rewinds to the start, so later
  // appends seldom need the move.
  read_ += std::clamp(n, 0, Waiting());
  if (read_ == write_) read_ = write_ = 0;
}

// ---------------------------------------------------------------------------------------------------
// CFftConvolver

CFftConvolver::CFftConvolver() = default;

int CFftConvolver::CountSegments(const CImpulseResponse& impulse, int offset, int length) const {
  // Example: lengths 1000 and 700, offset 0, no length limit, block 256: longest is 1000, giving
  // (1000 + 255) / 256 = 4 segments. An offset past both ends leaves longest at 0, which gives one
  // silent segment.
  int longest = 0;
  for (int c = 0; c < impulse.GetNumChannels(); ++c)
    longest = std::max(longest, impulse.GetLength(c) - offset);
  if (length > 0) longest = std::min(longest, length);
  // An engine always owns at least one segment, silent if need be, so that it streams.
  return std::max(1, (longest + blockSize_ - 1) / blockSize_);
}

int CFftConvolver::SetImpulse(const CImpulseResponse& impulse, int fftSize, int offset, int length,
                              int maxBlock, int partitionStart) {
  // Returns 0 for a size the permuted FFT cannot take or for a negative offset. Otherwise it
  // returns the block size B = fftSize / 2, which is the number of samples each block consumes and
  // produces.
  if (!IsPowerOfTwo(fftSize) || fftSize < 2 || fftSize > kLargestFft || offset < 0) return 0;
  InitPermutedFftTables(fftSize);  // the transforms of this size: set-up, not the audio thread
  fftSize_ = fftSize;
  blockSize_ = fftSize / 2;
  partitionStart_ = std::max(partitionStart, 0);
  impulseChannels_ = impulse.GetNumChannels();
  segments_ = CountSegments(impulse, offset, length);

  // A slot holds fftSize interleaved complex values: B samples and B zeros, so a block convolved
  // with a B-sample segment fits without wrapping. Spectra exist only for the impulse's channels;
  // history, tails and queues always exist for both input channels.
  const std::size_t slot = 2 * static_cast<std::size_t>(fftSize_);
  for (int c = 0; c < 2; ++c) {
    spectra_[c].assign(c < impulseChannels_ ? slot * segments_ : 0, 0.0);
    segmentFlags_[c].assign(c < impulseChannels_ ? segments_ : 0, 0);
    history_[c].assign(slot * segments_, 0.0);
    historyFlags_[c].assign(segments_, 0);
    tail_[c].assign(blockSize_, 0.0);
    // Input may pile up while this engine's output still holds its alignment zeros.
    input_[c].Allocate(maxBlock + partitionStart_ + 2 * blockSize_);
    output_[c].Allocate(maxBlock + partitionStart_ + 2 * blockSize_);
  }
  work_.assign(slot, 0.0);
  pairWork_.assign(slot, 0.0);
  // Position p holds bin k; its mirror position holds bin -k.
  std::vector<int> mirror(static_cast<std::size_t>(fftSize_));
  for (int k = 0; k < fftSize_; ++k)
    mirror[FftPermutedIndex(fftSize_, k)] = FftPermutedIndex(fftSize_, (fftSize_ - k) & (fftSize_ - 1));
  // Bins 0 and fftSize / 2 are their own mirror (for 8 points, (8 - 4) & 7 = 4), so they enter
  // pairs_ as (p, p).
  pairs_.clear();
  pairs_.reserve(static_cast<std::size_t>(fftSize_) + 2);
  for (int p = 0; p < fftSize_; ++p)
    if (mirror[p] >= p) pairs_.push_back(p), pairs_.push_back(mirror[p]);
  // -1 matches no layout, so the first Add after set-up aligns the queues for whatever channel
  // count arrives.
  inputChannels_ = -1;
  BuildSpectra(impulse, offset, length);
  Reset();
  return blockSize_;
}

bool CFftConvolver::UpdateImpulse(const CImpulseResponse& impulse, int offset, int length) {
  // Takes a new impulse without touching history, tails or queues, so the sound continues without
  // a gap. This works only while the channel count and segment count are unchanged, because the
  // spectra arrays keep their sizes.
  if (fftSize_ == 0 || impulse.GetNumChannels() != impulseChannels_ ||
      CountSegments(impulse, offset, length) != segments_)
    return false;
  BuildSpectra(impulse, offset, length);
  return true;
}

void CFftConvolver::BuildSpectra(const CImpulseResponse& impulse, int offset, int length) {
  const int f = fftSize_, b = blockSize_;
  const double scale = 1.0 / f;
  int end[2] = {0, 0};
  const double* samples[2] = {nullptr, nullptr};
  for (int c = 0; c < impulseChannels_; ++c) {
    samples[c] = impulse.Channel(c);
    end[c] = impulse.GetLength(c);
    // A length limit cuts each channel at offset + length; samples past a channel's end read as
    // zeros.
    if (length > 0) end[c] = std::min(end[c], offset + length);
  }
  const bool pair = impulseChannels_ == 2;
  const std::size_t slotSize = 2 * static_cast<std::size_t>(f);
  // In twin mode only the computed channel's spectra are rebuilt; the other channel's spectra are
  // left as they were.
  if (pair && twin_ >= 0) {
    // Twins: the computed channel alone, as the real part of its own transform.
    const int t = twin_;
    for (int j = 0; j < segments_; ++j) {
      double* seg = spectra_[t].data() + slotSize * j;
      std::fill_n(seg, 2 * f, 0.0);
      bool sounds = false;
      const int first = offset + j * b;
      for (int k = 0; k < b; ++k) {
        const int idx = first + k;
        const double v = (samples[t] && idx < end[t]) ? Flush(samples[t][idx] * scale) : 0.0;
        seg[2 * k] = v;
        sounds = sounds || std::fabs(v * f) > kImpulseSilence;
      }
      segmentFlags_[t][j] = sounds ? 1 : 0;
      // A silent segment keeps its zeroed slot and skips the transform, and its flag keeps
      // Accumulate from multiplying it.
      if (sounds) PermutedComplexFft(seg, f, FftDirection::kForward);
    }
    return;
  }
  for (int j = 0; j < segments_; ++j) {
    // Both impulse channels share one transform as real and imaginary part; the split afterwards
    // gives each channel its own spectrum.
    double* seg0 = spectra_[0].data() + slotSize * j;
    double* seg1 = pair ? spectra_[1].data() + slotSize * j : nullptr;
    std::fill_n(seg0, 2 * f, 0.0);
    bool sounds[2] = {false, false};
    const int first = offset + j * b;
    // Channel c goes into the real part (c = 0) or the imaginary part (c = 1). With one impulse
    // channel the imaginary parts stay zero, and the transform is simply channel 0's spectrum.
    for (int k = 0; k < b; ++k) {
      const int idx = first + k;
      for (int c = 0; c < impulseChannels_; ++c) {
        const double v = (samples[c] && idx < end[c]) ? Flush(samples[c][idx] * scale) : 0.0;
        seg0[2 * k + c] = v;
        // The silence test looks at the unscaled impulse sample.
        sounds[c] = sounds[c] || std::fabs(v * f) > kImpulseSilence;
      }
    }
    for (int c = 0; c < impulseChannels_; ++c) segmentFlags_[c][j] = sounds[c] ? 1 : 0;
    if (sounds[0] || sounds[1]) {
      PermutedComplexFft(seg0, f, FftDirection::kForward);
      if (pair) SplitPair(seg0, seg0, seg1);
    } else if (pair) {
      std::fill_n(seg1, 2 * f, 0.0);
    }
  }
}

void CFftConvolver::SplitPair(const double* z, double* a, double* b) const {
  // z = FFT(u + i v) with u, v real: U[k] = (Z[k] + conj Z[-k]) / 2, V[k] = -i (Z[k] - conj Z[-k]) / 2.
  // Each position is handled together with its mirror, so a may be z itself.
  // The pairs are listed once each, so the loop takes no branch on the permuted order.
  const int* pairs = pairs_.data();
  const int count = static_cast<int>(pairs_.size());
  for (int k = 0; k < count; k += 2) {
    const int p = pairs[k], m = pairs[k + 1];
    const double pr = z[2 * p], pi = z[2 * p + 1], mr = z[2 * m], mi = z[2 * m + 1];
    // For a self-mirrored position (m == p) this gives a = (pr, 0) and b = (pi, 0): at bins 0 and
    // N/2, each channel's value is real.
    a[2 * p] = 0.5 * (pr + mr);
    a[2 * p + 1] = 0.5 * (pi - mi);
    b[2 * p] = 0.5 * (pi + mi);
    b[2 * p + 1] = -0.5 * (pr - mr);
    // All four inputs are read before any write, so writing over z is harmless; when m == p, the
    // second set would only repeat the first.
    if (m != p) {
      a[2 * m] = 0.5 * (mr + pr);
      a[2 * m + 1] = 0.5 * (mi - pi);
      b[2 * m] = 0.5 * (mi + pi);
      b[2 * m + 1] = -0.5 * (mr - pr);
    }
  }
}

void CFftConvolver::SetTwin(int channel) {
  // Any value other than 0 or 1 turns twin mode off. While a twin is set, only that channel is
  // convolved, and the other channel's history, tails and spectra go stale. Leaving or switching
  // the twin first copies the computed channel's state across, so the next blocks continue from
  // consistent history; with a two-channel impulse, both channels then use the twin's impulse
  // spectra until the next BuildSpectra.
  channel = (channel == 0 || channel == 1) ? channel : -1;
  if (channel == twin_) return;
  if (twin_ >= 0) {
    // Equal sizes: the assignments reuse the other channel's storage and allocate nothing.
    const int from = twin_, to = 1 - twin_;
    history_[to] = history_[from];
    historyFlags_[to] = historyFlags_[from];
    historyPosition_[to] = historyPosition_[from];
    tail_[to] = tail_[from];
    if (impulseChannels_ == 2) {
      spectra_[to] = spectra_[from];
      segmentFlags_[to] = segmentFlags_[from];
    }
  }
  twin_ = channel;
}

void CFftConvolver::Reset() {
  // Histories, tails and queues are cleared; the spectra and the input layout (inputChannels_) are
  // kept.
  for (int c = 0; c < 2; ++c) {
    std::fill(history_[c].begin(), history_[c].end(), 0.0);
    std::fill(historyFlags_[c].begin(), historyFlags_[c].end(), 0);
    std::fill(tail_[c].begin(), tail_[c].end(), 0.0);
    historyPosition_[c] = 0;
    input_[c].Clear();
    output_[c].Clear();
    // A later partition's output starts as late as the partition starts in the impulse.
    output_[c].AppendZeros(partitionStart_);
  }
}

// False before a successful SetImpulse. Both queues are checked whatever the layout, because Add
// may append to both.
bool CFftConvolver::CanAdd(int n) const { return fftSize_ > 0 && input_[0].Free() >= n && input_[1].Free() >= n; }

void CFftConvolver::Add(const double* const* inputs, int n, int channels) {
  channels = std::clamp(channels, 1, 2);
  if (channels != inputChannels_) {
    // A new channel layout starts from clean history; a channel that joins waits as long as the
    // others, a channel that leaves drops its output.
    const int waiting = inputChannels_ > 0 ? output_[0].Waiting() : partitionStart_;
    for (int c = 0; c < 2; ++c) {
      historyPosition_[c] = 0;
      std::fill(history_[c].begin(), history_[c].end(), 0.0);
      std::fill(historyFlags_[c].begin(), historyFlags_[c].end(), 0);
      std::fill(tail_[c].begin(), tail_[c].end(), 0.0);
      if (c < channels) {
        // A joining channel's input is replaced by zeros as long as channel 0's backlog, so both
        // channels' blocks are cut at the same places.
        if (input_[c].Waiting() != input_[0].Waiting()) {
          input_[c].Clear();
          input_[c].AppendZeros(input_[0].Waiting());
        }
        // Example: with 300 samples queued in channel 0's output, a joining channel gets 300 zeros
        // as far as its free room allows. A negative difference appends nothing.
        output_[c].AppendZeros(std::min(waiting - output_[c].Waiting(), output_[c].Free()));
      } else {
        input_[c].Clear();
        output_[c].Clear();
      }
    }
    inputChannels_ = channels;
  }
  for (int c = 0; c < channels; ++c) {
    // A null inputs array, or a null channel pointer, queues silence. Append relies on CanAdd
    // having checked the room.
    const double* in = inputs ? inputs[c] : nullptr;
    double* dst = input_[c].Append(n);
    if (in)
      std::copy_n(in, n, dst);
    else
      std::fill_n(dst, n, 0.0);
  }
}

bool CFftConvolver::TakeInputBlock(int channel, double* slot, int part) {
  // Writes the next block of the channel as part `part` (0 real, 1 imaginary) of the slot's first B
  // values; reports whether it holds sound.
  const int b = blockSize_;
  // Reads the oldest B waiting samples. Avail only calls this when channel 0 holds a full block,
  // and Add keeps the channels level.
  const double* in = input_[channel].Data();
  bool sounds = false;
  for (int k = 0; k < b; ++k) {
    const double x = Flush(in[k]);
    slot[2 * k + part] = x;
    sounds = sounds || std::fabs(x) > kInputSilence;
  }
  input_[channel].Consume(b);
  return sounds;
}

bool CFftConvolver::Accumulate(int channel, int impulseChannel, double* work, bool started) const {
  const std::size_t slotSize = 2 * static_cast<std::size_t>(fftSize_);
  // p is the slot of the newest input block, and impulse segment s meets the block s blocks older,
  // at (p - s) mod segments; with 4 segments, p = 1 and s = 3 gives q = 2. started is false only
  // for the first product written. If nothing is written, work keeps stale values, and callers
  // must not read it.
  const int p = historyPosition_[channel];
  for (int s = 0; s < segments_; ++s) {
    if (!segmentFlags_[impulseChannel][s]) continue;
    const int q = (p - s + segments_) % segments_;
    if (!historyFlags_[channel][q]) continue;
    const double* x = history_[channel].data() + slotSize * q;
    const double* y = spectra_[impulseChannel].data() + slotSize * s;
    spectralbins::ComplexMultiply(work, x, y, fftSize_, started);
    started = true;
  }
  return started;
}

void CFftConvolver::EmitBlock(int channel, const double* work, int part, bool sounds) {
  const int b = blockSize_;
  // Overlap-add: the first B values of the inverse transform plus the previous tail become output,
  // and the second B values become the next tail. part picks the real (0) or imaginary (1) value.
  // B samples are appended, so Avail checks the output's room first.
  double* out = output_[channel].Append(b);
  double* tail = tail_[channel].data();
  if (sounds) {
    for (int k = 0; k < b; ++k) {
      out[k] = work[2 * k + part] + tail[k];
      tail[k] = work[2 * (b + k) + part];
    }
  } else {
    // Nothing sounded for this channel: no product, exact zeros, and the previous tail still drains.
    std::copy_n(tail, b, out);
    std::fill_n(tail, b, 0.0);
  }
}

void CFftConvolver::ConvolveBlock(int channel) {
  const int f = fftSize_;
  const std::size_t slotSize = 2 * static_cast<std::size_t>(f);
  int& p = historyPosition_[channel];
  // The history is a ring of segments slots. Advancing first makes p the newest block and
  // overwrites the one segments blocks old, which no segment reads any more.
  p = (p + 1) % segments_;
  double* slot = history_[channel].data() + slotSize * p;
  // Clearing the whole slot zeroes the imaginary parts and the padding half before the B new
  // samples go in.
  std::fill_n(slot, slotSize, 0.0);
  const bool sounds = TakeInputBlock(channel, slot, 0);
  historyFlags_[channel][p] = sounds ? 1 : 0;
  if (sounds) PermutedComplexFft(slot, f, FftDirection::kForward);

  // A one-channel impulse serves every input channel.
  const bool any = Accumulate(channel, std::min(channel, impulseChannels_ - 1), work_.data(), false);
  if (any) PermutedComplexFft(work_.data(), f, FftDirection::kInverse);
  EmitBlock(channel, work_.data(), 0, any);
}

void CFftConvolver::ConvolvePair() {
  // Two real channels share every transform: the input pair goes in as real and imaginary part and is
  // split into the two channels' spectra; the two products go back as real and imaginary part of one
  // inverse transform.
  const int f = fftSize_;
  const std::size_t slotSize = 2 * static_cast<std::size_t>(f);
  for (int& p : historyPosition_) p = (p + 1) % segments_;
  double* slot0 = history_[0].data() + slotSize * historyPosition_[0];
  double* slot1 = history_[1].data() + slotSize * historyPosition_[1];
  std::fill_n(slot0, slotSize, 0.0);
  const bool sounds0 = TakeInputBlock(0, slot0, 0);
  const bool sounds1 = TakeInputBlock(1, slot0, 1);
  historyFlags_[0][historyPosition_[0]] = sounds0 ? 1 : 0;
  historyFlags_[1][historyPosition_[1]] = sounds1 ? 1 : 0;
  if (sounds0 || sounds1) {
    PermutedComplexFft(slot0, f, FftDirection::kForward);
    SplitPair(slot0, slot0, slot1);
  } else {
    std::fill_n(slot1, slotSize, 0.0);
  }

  double* work = work_.data();
  double* part1 = pairWork_.data();
  const bool any0 = Accumulate(0, 0, work, false);
  const bool any1 = Accumulate(1, std::min(1, impulseChannels_ - 1), part1, false);
  if (any0 || any1) {
    // Accumulate left work untouched when channel 0 had no product, so work is cleared before
    // channel 1's product is added to it.
    if (!any0) std::fill_n(work, slotSize, 0.0);
    if (any1) {
      // work += i * part1
      for (int k = 0; k < f; ++k) {
        work[2 * k] -= part1[2 * k + 1];
        work[2 * k + 1] += part1[2 * k];
      }
    }
    PermutedComplexFft(work, f, FftDirection::kInverse);
  }
  // A channel without a product emits only its draining tail, even when the other channel's
  // transform ran.
  EmitBlock(0, work, 0, any0);
  EmitBlock(1, work, 1, any1);
}

void CFftConvolver::ConvolveTwin() {
  // The other channel's queued block is dropped unread, and the twin's newest B output samples are
  // copied in its place, so both queues stay level.
  const int t = twin_, other = 1 - twin_, b = blockSize_;
  ConvolveBlock(t);
  input_[other].Consume(b);
  const SampleQueue& done = output_[t];
  std::copy_n(done.Data() + done.Waiting() - b, b, output_[other].Append(b));
}

int CFftConvolver::Avail(int wanted) {
  if (fftSize_ == 0) return 0;
  // Before the first Add, inputChannels_ is -1, which counts as one channel.
  const int used = std::max(inputChannels_, 1);
  // The channels are queued and consumed together, so channel 0 speaks for all of them.
  while (output_[0].Waiting() < wanted && input_[0].Waiting() >= blockSize_ && output_[0].Free() >= blockSize_) {
    if (used == 2 && twin_ >= 0)
      ConvolveTwin();
    else if (used == 2)
      ConvolvePair();
    else
      ConvolveBlock(0);
  }
  // The least that any channel in use has ready; this can exceed wanted when earlier passes
  // already queued more.
  int waiting = output_[0].Waiting();
  for (int c = 1; c < used; ++c) waiting = std::min(waiting, output_[c].Waiting());
  return waiting;
}

// ---------------------------------------------------------------------------------------------------
// CPartitionedConvolver

CPartitionedConvolver::CPartitionedConvolver() = default;

CPartitionedConvolver::~CPartitionedConvolver() { DeleteEngines(); }

int CPartitionedConvolver::MaxBlockFor(int blockSizeHint, int firstFftSize) {
  return std::max(blockSizeHint, firstFftSize);
}

int CPartitionedConvolver::PlanPartitions(const CImpulseResponse* impulse, const ConvolverSettings& settings,
                                          Partition* out, int maxPartitions) const {
  const int maxFftSize = settings.maxFftSize;
  const int blockSizeHint = settings.blockSizeHint;
  const int impulseLength = settings.impulseLength;
  int impulseOffset = settings.impulseOffset;
  int allowedLatency = settings.allowedLatency;
  // Twice the magnitude of the asked maximum, except that 0, or a result beyond kLargestFft, gives
  // kLargestFft. The result is then rounded down by clearing low bits: 3000 gives 6000, then 4096.
  const long largestAsked = 2L * std::labs(static_cast<long>(maxFftSize));
  int largest = (maxFftSize != 0 && largestAsked <= kLargestFft) ? static_cast<int>(largestAsked) : kLargestFft;
  // A non-power-of-two maximum is rounded down to a size the FFT supports.
  while (!IsPowerOfTwo(largest)) largest &= largest - 1;
  largest = std::max(largest, 2);

  // Half of a power-of-two hint above 128, else 64. If this is under twice the allowed latency, it
  // is replaced by the smallest power of two from 16 that exceeds the latency: no hint and latency
  // 100 give 64 < 200, then 128.
  int first = (IsPowerOfTwo(blockSizeHint) && blockSizeHint > 128) ? blockSizeHint / 2 : kSmallestFirstFft;
  // The first partition is never processed without latency here: at least one sample is allowed.
  allowedLatency = std::max(allowedLatency, 1);
  if (first < 2 * allowedLatency) {
    first = 16;
    while (first <= allowedLatency && first < kLargestFft) first *= 2;
  }

  impulseOffset = std::max(impulseOffset, 0);
  // Only channel 0's length sets the plan; a longer second channel is cut to it by the lengths the
  // partitions pass on.
  int remaining = (impulse ? impulse->GetLength(0) : 0) - impulseOffset;
  if (impulseLength > 0 && impulseLength < remaining) remaining = impulseLength;

  int count = 0;
  int pos = 0;
  // long keeps 2 pos and 3 pos from overflowing int on long impulses.
  long fft = first, chunk = first;
  // Example: first 64, 10000 samples: (64, 0, 64), (128, 64, 192), (512, 256, 768), then at pos
  // 1024 three 3072-sample chunks exceed the 8976 left, so (2048, 1024, 8976) spans 9 segments of
  // 1024. The loop runs at least once, so an impulse with nothing left still gets one partition.
  do {
    // A partition takes one chunk while its FFT is below the largest, three chunks fall short of
    // the rest, and a slot remains for a later partition; otherwise it takes everything that is
    // left.
    const int take = (fft < largest && 3 * chunk < remaining && count + 1 < maxPartitions)
                         ? static_cast<int>(chunk)
                         : remaining;
    out[count++] = Partition{static_cast<int>(std::min<long>(fft, largest)), pos, take};
    remaining -= take;
    pos += take;
    fft = 2L * pos;
    chunk = 3L * pos;
  } while (remaining > 0);
  return count;
}

bool CPartitionedConvolver::SetImpulse(const CImpulseResponse* impulse, const ConvolverSettings& settings) {
  // The old engines go first, so a failed set-up leaves no engines behind.
  DeleteEngines();
  if (!impulse) return false;
  Partition parts[kMaxPartitions];
  const int count = PlanPartitions(impulse, settings, parts, kMaxPartitions);
  // The block the queues must take: the hint, or the first FFT size if that is larger. Every
  // engine's queues and the final output queues are sized from it.
  maxBlock_ = MaxBlockFor(settings.blockSizeHint, parts[0].fftSize);
  const int offset = std::max(settings.impulseOffset, 0);
  engines_.reserve(count);
  for (int i = 0; i < count; ++i) {
    auto engine = std::make_unique<CFftConvolver>();
    // A length of 0 or less is passed on as -1, meaning no limit: the engine takes each channel
    // from its offset to its end.
    const int length = parts[i].length > 0 ? parts[i].length : -1;
    // start is both the offset into the impulse and the number of leading zeros in the engine's
    // output, so each partition's contribution lands at its own place in the sum.
    if (engine->SetImpulse(*impulse, parts[i].fftSize, offset + parts[i].start, length, maxBlock_,
                           parts[i].start) == 0) {
      DeleteEngines();
      return false;
    }
    engine->SetTwin(twin_);
    engines_.push_back(std::move(engine));
  }
  for (auto& queue : output_) queue.Allocate(2 * maxBlock_);
  Reset();
  return true;
}

bool CPartitionedConvolver::UpdateImpulse(const CImpulseResponse* impulse,
                                          const ConvolverSettings& settings) {
  if (!impulse || engines_.empty()) return false;
  Partition parts[kMaxPartitions];
  const int count = PlanPartitions(impulse, settings, parts, kMaxPartitions);
  // A new impulse is taken in place only when it plans to the same partitions; otherwise the
  // caller needs SetImpulse.
  if (count != EngineCount()) return false;
  for (int i = 0; i < count; ++i)
    if (engines_[i]->FftSize() != parts[i].fftSize || engines_[i]->PartitionStart() != parts[i].start)
      return false;
  const int offset = std::max(settings.impulseOffset, 0);
  bool taken = true;
  for (int i = 0; i < count; ++i) {
    const int length = parts[i].length > 0 ? parts[i].length : -1;
    // The call comes before && taken, so every engine is offered the new impulse even after one
    // refuses. A false result can leave some engines on the new impulse and others on the old one.
    taken = engines_[i]->UpdateImpulse(*impulse, offset + parts[i].start, length) && taken;
  }
  return taken;
}

int CPartitionedConvolver::GetLatency() const {
  // The first partition gives no output until it holds one block, which is half its FFT.
  return engines_.empty() ? 0 : engines_[0]->FftSize() / 2;
}

void CPartitionedConvolver::SetTwin(int channel) {
  // Also stored, so that SetImpulse applies it to the engines it builds later.
  twin_ = (channel == 0 || channel == 1) ? channel : -1;
  for (auto& engine : engines_) engine->SetTwin(twin_);
}

void CPartitionedConvolver::Reset() {
  for (auto& engine : engines_) engine->Reset();
  for (auto& queue : output_) queue.Clear();
}

void CPartitionedConvolver::DeleteEngines() {
  while (!engines_.empty()) engines_.pop_back();
}

bool CPartitionedConvolver::Add(const double* const* inputs, int n, int channels) {
  // All or nothing: every engine's room is checked before any engine takes samples, so the engines
  // never fall out of step, and false means nothing was queued.
  if (n <= 0) return true;
  for (const auto& engine : engines_)
    if (!engine->CanAdd(n)) return false;
  channels_ = std::clamp(channels, 1, 2);
  for (auto& engine : engines_) engine->Add(inputs, n, channels_);
  return true;
}

int CPartitionedConvolver::Avail(int wanted) {
  if (wanted <= 0) return 0;
  // ready is bounded by wanted, by the room in both output queues, and by the fewest samples any
  // engine has. Each engine's samples are summed into the queues and then consumed, so all engines
  // advance by the same count.
  int ready = std::min(wanted, std::min(output_[0].Free(), output_[1].Free()));
  for (auto& engine : engines_) ready = std::min(ready, engine->Avail(wanted));
  if (ready > 0) {
    for (int c = 0; c < channels_; ++c) {
      double* dst = output_[c].Append(ready);
      std::fill_n(dst, ready, 0.0);
      for (auto& engine : engines_) {
        const double* src = engine->Output(c).Data();
        for (int k = 0; k < ready; ++k) dst[k] += src[k];
      }
    }
    for (auto& engine : engines_)
      for (int c = 0; c < channels_; ++c) engine->Output(c).Consume(ready);
  }
  // Includes samples summed by earlier calls that have not yet been Advanced.
  return std::min(wanted, output_[0].Waiting());
}

double** CPartitionedConvolver::GetOutputs() {
  // Null for an unused channel or an empty queue. The pointers show the waiting samples only until
  // the next Avail or Advance, either of which can move them.
  for (int c = 0; c < 2; ++c)
    outputPointers_[c] = (c < channels_ && output_[c].Waiting() > 0) ? output_[c].Data() : nullptr;
  return outputPointers_;
}

void CPartitionedConvolver::Advance(int n) {
  // Consume clamps, so advancing past what is waiting just empties a queue.
  for (auto& queue : output_) queue.Consume(n);
}

}  // namespace vorn::dsp
