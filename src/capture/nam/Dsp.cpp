/*
 * Surrounds a derived model's processBlock with buffer sizing, a silent warm-up and block cutting.
 * prepare records the largest block in capacity_, which prewarm and process rely on, and Reset
 * runs prepare, clearState and then, if enabled, prewarm. process passes on a block that fits and
 * splits a longer one, so processBlock gets at most capacity_ frames from here.
 */
#include "capture/nam/Dsp.h"

#include <algorithm>
#include <stdexcept>

namespace nam
{
namespace
{
double valueOr (const std::optional<double>& v, const char* what)
{
    if (! v)
        throw std::logic_error (std::string ("the model has no ") + what);
    return *v;
}
} // namespace

DSP::DSP (int numInputs, int numOutputs, double expectedSampleRate)
    : numInputs_ (numInputs), numOutputs_ (numOutputs), expectedSampleRate_ (expectedSampleRate)
{
}

DSP::~DSP() = default;

double DSP::loudnessDb() const { return valueOr (loudnessDb_, "loudness"); }
double DSP::inputLevelDbu() const { return valueOr (inputLevelDbu_, "input level"); }
double DSP::outputLevelDbu() const { return valueOr (outputLevelDbu_, "output level"); }

void DSP::prepare (int maxFrames)
{
    maxFrames = std::max (1, maxFrames);
    prepareBuffers (maxFrames);
    silence_.assign ((size_t) maxFrames, 0.0f);
    // Outputs are written, so each has its own stretch of maxFrames floats; the inputs are only
    // read and can share one block of zeros.
    discard_.assign ((size_t) maxFrames * (size_t) std::max (1, numOutputs_), 0.0f);
    silencePtrs_.assign ((size_t) std::max (1, numInputs_), silence_.data());
    discardPtrs_.resize ((size_t) std::max (1, numOutputs_));
    for (size_t ch = 0; ch < discardPtrs_.size(); ++ch)
        discardPtrs_[ch] = discard_.data() + ch * (size_t) maxFrames;
    // Set after the allocations, so a first prepare that throws leaves 0, which prewarm and
    // process take as never prepared.
    capacity_ = maxFrames;
}

void DSP::Reset (double, int maxBlockFrames)
{
    prepare (maxBlockFrames);
    clearState();
    if (prewarmOnReset_)
        prewarm();
}

void DSP::prewarm() noexcept
{
    if (capacity_ == 0)
        return; // never prepared: nothing to warm
    // Rounds up to whole blocks: 1000 samples at capacity_ 64 run 16 blocks, 1024 samples in all.
    const int needed = prewarmSamples();
    // Whole blocks of the reset size, as a host would feed them.
    for (int done = 0; done < needed; done += capacity_)
        processBlock (silencePtrs_.data(), discardPtrs_.data(), capacity_);
}

void DSP::process (const float* const* input, float* const* output, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;
    if (capacity_ == 0)
    {
        // Every builder sizes its models, so this is a model that was never built fully.
        for (int ch = 0; ch < numOutputs_; ++ch)
            std::fill (output[ch], output[ch] + numFrames, 0.0f);
        return;
    }
    if (numFrames <= capacity_)
    {
        processBlock (input, output, numFrames);
        return;
    }
    // Longer than the buffers: cut it. Channel counts are small; fixed arrays keep this
    // allocation-free.
    constexpr int maxChannels = 64;
    const float* in[maxChannels];
    float* out[maxChannels];
    const int nIn = std::min (numInputs_, maxChannels), nOut = std::min (numOutputs_, maxChannels);
    // With capacity_ 64, 150 frames run as 64, 64 and 22, in time order because the model's state
    // carries over between blocks.
    for (int start = 0; start < numFrames; start += capacity_)
    {
        const int n = std::min (capacity_, numFrames - start);
        for (int ch = 0; ch < nIn; ++ch)
            in[ch] = input[ch] + start;
        for (int ch = 0; ch < nOut; ++ch)
            out[ch] = output[ch] + start;
        processBlock (in, out, n);
    }
}
} // namespace nam
