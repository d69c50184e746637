/*
 * Turns a published route into per-output gains and mixes the device inputs with them, block by
 * block. A route travels from publish to process as one atomic word, so its mode and inputs can't
 * be seen half changed. When the word differs from the current route, setRoute writes new targets
 * and process walks the gains toward them. Peaks go the other way, from process to takePeak,
 * through one atomic per input. Gains, targets and ramp counters are unguarded, which is why reset
 * must not overlap process.
 */
#include "standalone/inputs/Router.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace standaloneInputs
{
Router::Router() noexcept
{
    reset (48000.0, ~std::uint64_t { 0 });
}

std::uint32_t Router::encode (const Route& r) noexcept
{
    const auto clampInput = [] (int i) { return (std::uint32_t) std::clamp (i, 0, maxInputs - 1); };
    // Left 2 and right 3 in mode both pack to 0x010203. The mode goes in as its enum value, so it
    // has to match the 1 and 2 that decode tests for.
    return ((std::uint32_t) r.mode << 16) | (clampInput (r.left) << 8) | clampInput (r.right);
}

Route Router::decode (std::uint32_t word) noexcept
{
    const auto modeBits = (word >> 16) & 0xffu;
    const Mode mode = modeBits == 1 ? Mode::both : modeBits == 2 ? Mode::stereo
                                                                 : Mode::single;
    return { mode, (int) ((word >> 8) & 0xffu), (int) (word & 0xffu) };
}

void Router::publish (const Route& r) noexcept
{
    routeWord.store (encode (r), std::memory_order_release);
}

Route Router::published() const noexcept
{
    return decode (routeWord.load (std::memory_order_acquire));
}

void Router::reset (double sampleRateHz, std::uint64_t activeMask) noexcept
{
    // The callback delivers only active inputs, packed together, so each one gets the next free
    // index: with mask binary 1010, input 1 maps to 0, input 3 to 1 and the rest to -1.
    int next = 0;
    for (int j = 0; j < maxInputs; ++j)
        channelIndex[(size_t) j] = ((activeMask >> j) & 1u) != 0 ? next++ : -1;

    for (auto& peak : peaks)
        peak.store (0.0f, std::memory_order_relaxed);

    // The length comes from the rate itself: through the float step, 1 / step can land a
    // hair above the whole number and the ramp would run one sample long.
    const double rampSamples = std::max (sampleRateHz, 1.0) * 0.02;
    // The step is for a full swing from 0 to 1. At 48000 Hz that is 960 samples and a length of
    // 962; the two spare samples let a gain that rounding left just short still reach its target.
    rampStep = (float) (1.0 / rampSamples);
    rampLength = (int) std::ceil (rampSamples - 1.0e-9) + 2;

    // setRoute starts a ramp, so copying the targets and zeroing the counter afterwards cancels it
    // and the route applies at once.
    setRoute (published());
    std::memcpy (gains, targets, sizeof (gains));
    rampLeft = 0;
}

void Router::setRoute (const Route& r) noexcept
{
    route = r;
    std::memset (targets, 0, sizeof (targets));
    const auto add = [this] (int out, int input, float gain) {
        // Added rather than assigned, so mode both with the same input on each side gives 0.5 +
        // 0.5 = 1 instead of half the level.
        if (input >= 0 && input < maxInputs)
            targets[out][input] += gain;
    };

    switch (r.mode)
    {
        case Mode::single:
            for (int out = 0; out < numOutputs; ++out)
                add (out, r.left, 1.0f);
            break;
        case Mode::both:
            for (int out = 0; out < numOutputs; ++out)
            {
                add (out, r.left, 0.5f);
                add (out, r.right, 0.5f);
            }
            break;
        case Mode::stereo:
            add (0, r.left, 1.0f);
            add (1, r.right, 1.0f);
            break;
    }

    // The gains are left alone, so a route changed in mid-ramp continues from the current levels,
    // with the full length to run again.
    rampLeft = rampLength;
}

void Router::process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputChannels,
                      int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    const auto inputOf = [&] (int j) -> const float* {
        const int index = channelIndex[(size_t) j];
        if (inputs == nullptr || index < 0 || index >= numInputs)
            return nullptr;
        return inputs[index];
    };

    for (int j = 0; j < maxInputs; ++j)
    {
        const float* in = inputOf (j);
        if (in == nullptr)
            continue;
        float blockPeak = 0.0f;
        for (int s = 0; s < numSamples; ++s)
            blockPeak = std::max (blockPeak, std::abs (in[s]));
        auto& peak = peaks[(size_t) j];
        float stored = peak.load (std::memory_order_relaxed);
        // Only raises the stored peak. If takePeak clears it between the load and the exchange,
        // the exchange fails, reloads the value and tries again, so this block's peak is not lost.
        while (stored < blockPeak && ! peak.compare_exchange_weak (stored, blockPeak, std::memory_order_relaxed))
        {
        }
    }

    const Route wanted = decode (routeWord.load (std::memory_order_acquire));
    // Only a changed route may restart the ramp; calling setRoute in every block would refill
    // rampLeft each time.
    if (! wanted.sameAs (route))
        setRoute (wanted);

    float* out[numOutputs] { nullptr, nullptr, nullptr };
    int thirdChannel = -1;
    if (outputs != nullptr)
    {
        if (numOutputChannels > 0)
            out[0] = outputs[0];
        if (numOutputChannels > 1)
            out[1] = outputs[1];
        for (int c = 2; c < numOutputChannels; ++c)
            if (outputs[c] != nullptr)
            {
                out[2] = outputs[c];
                thirdChannel = c;
                break;
            }
    }

    for (int k = 0; k < numOutputs; ++k)
    {
        int listed[maxInputs];
        int count = 0;
        // An input with a target of 0 stays listed while its gain is above 0, so the old input
        // fades out as the new one fades in.
        for (int j = 0; j < maxInputs; ++j)
            if (gains[k][j] > 0.0f || targets[k][j] > 0.0f)
                listed[count++] = j;

        if (out[k] == nullptr)
        {
            // With no buffer to write, the gain still moves by the whole block's worth of steps,
            // clamped at the target, and stays in time with the other outputs.
            const float blockStep = (float) numSamples * rampStep;
            for (int n = 0; n < count; ++n)
            {
                const int j = listed[n];
                float& gain = gains[k][j];
                const float target = targets[k][j];
                gain = gain < target ? std::min (gain + blockStep, target) : std::max (gain - blockStep, target);
            }
            continue;
        }

        float* dest = out[k];
        // Cleared before the inputs are read, so an output buffer must not double as an input
        // buffer.
        std::fill (dest, dest + numSamples, 0.0f);
        for (int n = 0; n < count; ++n)
        {
            const int j = listed[n];
            float gain = gains[k][j];
            const float target = targets[k][j];
            const float* in = inputOf (j);
            if (in == nullptr)
            {
                const float blockStep = (float) numSamples * rampStep;
                gain = gain < target ? std::min (gain + blockStep, target) : std::max (gain - blockStep, target);
            }
            else if (gain == target)
            {
                for (int s = 0; s < numSamples; ++s)
                    dest[s] += gain * in[s];
            }
            else
            {
                for (int s = 0; s < numSamples; ++s)
                {
                    gain = gain < target ? std::min (gain + rampStep, target) : std::max (gain - rampStep, target);
                    dest[s] += gain * in[s];
                }
            }
            gains[k][j] = gain;
        }
    }

    // The test against out[2] keeps memcpy from copying a buffer onto itself when two channels
    // share one.
    if (out[2] != nullptr)
        for (int c = thirdChannel + 1; c < numOutputChannels; ++c)
            if (outputs[c] != nullptr && outputs[c] != out[2])
                std::memcpy (outputs[c], out[2], sizeof (float) * (size_t) numSamples);

    // With blocks of 512 a ramp of 962 counts down to 450, then 0, where the copy removes any
    // remaining rounding difference.
    rampLeft = std::max (rampLeft - numSamples, 0);
    if (rampLeft == 0)
        std::memcpy (gains, targets, sizeof (gains));
}

float Router::takePeak (int input) noexcept
{
    if (input < 0 || input >= maxInputs)
        return 0.0f;
    // Read and cleared in one atomic step, so a peak stored meanwhile is either returned now or
    // kept for the next take.
    return peaks[(size_t) input].exchange (0.0f, std::memory_order_relaxed);
}
} // namespace standaloneInputs
