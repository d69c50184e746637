#include "dsp/effects/Dynamics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace dsp
{
int samplesForMs (double ms, double sampleRate, int factor) noexcept
{
    return factor * std::max (1, (int) std::lround (ms / 1000.0 * sampleRate));
}

//==============================================================================
void Ring::resize (int n)
{
    capacity = window = std::max (n, 1);
    // One spare slot: the deque may hold the whole window plus the value just pushed.
    values.assign ((std::size_t) capacity + 1, 0.0f);
    stamps.assign ((std::size_t) capacity + 1, 0);
    clear();
}

void Ring::setWindow (int n) noexcept
{
    window = std::clamp (n, 1, capacity);
}

void Ring::clear() noexcept
{
    head = tail = size = 0;
    counter = 0;
}

float Ring::push (float value) noexcept
{
    const int slots = capacity + 1;
    while (size > 0 && stamps[(std::size_t) head] < counter - window)
    {
        head = head + 1 == slots ? 0 : head + 1;
        --size;
    }
    while (size > 0)
    {
        const int last = tail == 0 ? slots - 1 : tail - 1;
        if (value < values[(std::size_t) last])
            break;
        tail = last;
        --size;
    }
    if (size == slots)
    {
        head = head + 1 == slots ? 0 : head + 1;
        --size;
    }
    values[(std::size_t) tail] = value;
    stamps[(std::size_t) tail] = counter;
    tail = tail + 1 == slots ? 0 : tail + 1;
    ++size;
    ++counter;
    return values[(std::size_t) head];
}

//==============================================================================
bool Dynamics::plan (LimiterSettings& s, double rate, int channels, int maxBlockSize) noexcept
{
    if (! std::isfinite (rate) || rate <= 0.0 || rate > 3000000.0 || channels < 1 || channels > 16)
        return false;
    LimiterSettings p;
    if (! Oversampler::plan (p.oversampler, rate, factor, channels, tapsPerPhase))
        return false;
    const int b = (int) std::ceil (0.02 * rate);
    if (b <= 1)
        return false;

    p.channels = channels;
    p.maxBlock = std::clamp (maxBlockSize, 1, maxBlockLimit);
    p.wideLength = p.maxBlock * factor;
    p.delayCapacity = factor * b;
    p.windowCapacity = factor * b + 1;
    p.lookahead = std::min (samplesForMs (1.0, rate, 1), b);
    p.latency = (tapsPerPhase - 1) + p.lookahead;
    s = p;
    return true;
}

bool Dynamics::prepare (const Spec& spec)
{
    const double rate = spec.sampleRateHz;
    const int channels = spec.numChannels;
    const int maxBlockSize = spec.maxBlockSize;
    prepared = false;
    latency.store (0, std::memory_order_release);
    LimiterSettings p;
    if (! plan (p, rate, channels, maxBlockSize) || ! oversampler.prepare ({ rate, maxBlockSize, channels }, factor, tapsPerPhase))
        return false;

    layout = p;
    sampleRate = rate;
    maxChannels = channels;
    maxBlock = p.maxBlock;
    wide.assign ((std::size_t) channels, std::vector<float> ((std::size_t) p.wideLength, 0.0f));
    widePointers.resize ((std::size_t) channels);
    for (int c = 0; c < channels; ++c)
        widePointers[(std::size_t) c] = wide[(std::size_t) c].data();
    delays.assign ((std::size_t) channels, DelayLine (p.delayCapacity));
    peakWindow.resize (p.windowCapacity);

    lookahead = p.lookahead;
    delaySamples = std::min (p.delayCapacity, factor * lookahead);
    peakWindow.setWindow (std::min (p.windowCapacity, factor * lookahead + 1));

    thresholdGlide = std::exp (-1.0 / (factor * (0.002 * sampleRate)));
    prepared = true;
    first = true;
    setParameters (stored);
    reset();
    latency.store (p.latency, std::memory_order_release);
    return true;
}

void Dynamics::timeCoefficient (double ms, float& coefficient, double& realMs) const noexcept
{
    const double s = ms * 0.001 * sampleRate * factor;
    float c = (float) std::exp (-1.0 / std::max (8.0 * factor, s));
    if (! (c < 1.0f))
        c = std::nextafter (1.0f, 0.0f);
    coefficient = c;
    realMs = c > 0.0f ? (-1.0 / std::log ((double) c)) / (factor * sampleRate * 0.001) : 0.0;
}

void Dynamics::setParameters (const Settings& settings) noexcept
{
    stored = settings;
    stored.clipOffsetDb = std::isfinite (settings.clipOffsetDb) ? std::clamp (settings.clipOffsetDb, 0.0, 12.0) : 1.0;
    stored.clipSoftness = std::isfinite (settings.clipSoftness) ? std::clamp (settings.clipSoftness, 0.0, 1.0) : 0.0;

    const double t = std::clamp (std::isfinite (settings.thresholdDb) ? settings.thresholdDb : -1.0, -200.0, 60.0);
    thresholdTarget = t;
    if (first || t >= threshold)
        threshold = t;
    first = false;

    timeCoefficient (std::isfinite (settings.releaseMs) ? settings.releaseMs : 100.0, releaseCoefficient, releaseTimeMs);
    timeCoefficient (std::isfinite (settings.holdReleaseMs) ? settings.holdReleaseMs : 200.0, holdCoefficient, holdTimeMs);
}

void Dynamics::reset() noexcept
{
    oversampler.clear();
    for (auto& w : wide)
        std::fill (w.begin(), w.end(), 0.0f);
    for (auto& d : delays)
    {
        std::fill (d.buffer.begin(), d.buffer.end(), 0.0f);
        d.writePosition = d.readPosition = 0;
    }
    peakWindow.clear();
    gainDb = holdGainDb = 0.0f;
    channelsSeen = 0;
    if (thresholdTarget != threshold)
        threshold = thresholdTarget;
    first = true;
}

bool Dynamics::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 0 || numSamples < 0 || ! prepared || numChannels > maxChannels)
        return false;
    if (numSamples == 0)
        return true;

    if (numChannels != channelsSeen && channelsSeen != 0)
        reset();
    channelsSeen = numChannels;

    if (numChannels == 0)
    {
        // Nothing to limit, but the threshold keeps gliding in time.
        for (long i = 0, steps = (long) factor * numSamples; i < steps && thresholdTarget < threshold; ++i)
        {
            const double d = (threshold - thresholdTarget) * thresholdGlide;
            threshold = d < 1e-9 ? thresholdTarget : thresholdTarget + d;
        }
        return true;
    }

    for (int done = 0; done < numSamples; done += maxBlock)
    {
        const int n = std::min (maxBlock, numSamples - done);
        float* piece[16];
        for (int c = 0; c < numChannels; ++c)
            piece[c] = channels[c] + done;
        limitPiece (piece, numChannels, n);
    }

    if (! std::isfinite (gainDb) || std::abs (gainDb) < 1e-15f)
        gainDb = 0.0f;
    return true;
}

void Dynamics::limitPiece (float* const* channels, int numChannels, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        for (int j = 0; j < n; ++j)
        {
            const float x = channels[c][j];
            channels[c][j] = std::isfinite (x) ? std::clamp (x, -1e6f, 1e6f) : 0.0f;
        }

    oversampler.up (channels, numChannels, n, widePointers.data());

    const int m = n * factor;
    const int ringLength = delays.empty() ? 1 : (int) delays[0].buffer.size();
    constexpr float ln10Over20 = 0.11512925464970229f;

    for (int i = 0; i < m; ++i)
    {
        if (thresholdTarget < threshold)
        {
            const double d = (threshold - thresholdTarget) * thresholdGlide;
            threshold = d < 1e-9 ? thresholdTarget : thresholdTarget + d;
        }

        float peak = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            peak = std::max (peak, std::abs (wide[(std::size_t) c][(std::size_t) i]));

        const float loudest = peakWindow.push (peak);
        const float need = std::min (0.0f, (float) threshold - 20.0f * std::log10 (std::max (loudest, 1e-12f)));
        gainDb = std::min (gainDb * releaseCoefficient, need);
        const float g = std::exp (gainDb * ln10Over20);

        for (int c = 0; c < numChannels; ++c)
        {
            auto& line = delays[(std::size_t) c];
            float* w = wide[(std::size_t) c].data();
            int read = line.writePosition - delaySamples;
            if (read < 0)
                read += ringLength;
            line.buffer[(std::size_t) line.writePosition] = w[i];
            const float delayed = line.buffer[(std::size_t) read];
            w[i] = delayed * g;
            line.readPosition = read;
            if (++line.writePosition == ringLength)
                line.writePosition = 0;
        }
    }

    oversampler.down (widePointers.data(), numChannels, n, channels);
}

//==============================================================================
void LookaheadDelay::prepare (int numChannels, int latencySamples)
{
    length = std::max (0, latencySamples);
    rings.assign ((std::size_t) std::max (numChannels, 0), std::vector<std::uint32_t> ((std::size_t) std::max (1, latencySamples), 0u));
    position = 0;
}

void LookaheadDelay::process (const float* const* input, float* const* output, int numChannels, int n) noexcept
{
    if (n <= 0)
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        const float* in = input[c];
        float* out = output != nullptr ? output[c] : nullptr;
        if (c >= (int) rings.size() || length <= 0)
        {
            if (out != nullptr && out != in)
                std::memcpy (out, in, sizeof (float) * (std::size_t) n);
            continue;
        }
        std::uint32_t* ring = rings[(std::size_t) c].data();
        int p = position;
        for (int j = 0; j < n; ++j)
        {
            const std::uint32_t bits = std::bit_cast<std::uint32_t> (in[j]);
            if (out != nullptr)
                out[j] = std::bit_cast<float> (ring[p]);
            ring[p] = bits;
            if (++p == length)
                p = 0;
        }
    }
    if (length > 0)
        position = (int) (((long long) position + n) % length);
}
} // namespace dsp
