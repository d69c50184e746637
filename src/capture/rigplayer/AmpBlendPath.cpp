/*
 * Mixes a delayed, phase-matched dry signal into the output of up to two amp models. For each
 * block, writeDry stores the dry input in a ring, settleSlot picks the alignment of each model
 * slot, alignDry renders the aligned dry signal into out, and blend mixes that into the channels.
 * The steps must run in this order with the same sample count, since each reads what the one
 * before left behind. Mix, shares, polarity, allpass values and crossover glide from block to
 * block; snap and engage set where they start. prepare sizes the buffers and comes first.
 */
#include "capture/rigplayer/AmpBlendPath.h"

#include "capture/rigplayer/RigPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirelka::rigplayer
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double sqrt2 = 1.4142135623730951;
constexpr int flushPeriod = 64;

// The rig player's smoothing rule: one step of exp(-n / 10 ms) toward the target, landing on
// it once the distance is negligible or no longer shrinks.
float glide (float now, float target, float c) noexcept
{
    const float away = (now - target) * c;
    const float next = target + away;
    return std::fabs (away) < 1e-30f || next == now ? target : next;
}

// Factors multiply, so two short chunks glide as far as one long chunk. At 48000 Hz, 64 samples
// give exp(-64 / 480), about 0.875.
float chunkFactor (int n, double rate) noexcept { return std::exp (-(float) n / (0.01f * (float) rate)); }

// Filter memory feeds back into itself, so a NaN would stay for good and tiny values could become
// slow denormals.
float clean (float v) noexcept { return std::isfinite (v) && std::fabs (v) >= 1e-15f ? v : 0.0f; }

bool hasShare (int slot, const BlendStep& step) noexcept
{
    // Slot 0 weighs 1 - position and slot 1 weighs the position; a share at either end of the step
    // counts, so a slot fading out is still heard.
    return slot == 0 ? (1.0 - step.posOld > 0.0 || 1.0 - step.posNew > 0.0) : (step.posOld > 0.0 || step.posNew > 0.0);
}

// One trapezoidal state-variable step of a section, as dsp::Svf::processSample runs it.
inline double sectionStep (dsp::Svf& s, int c, double x) noexcept
{
    const double ic1 = s.ic1[(size_t) c], ic2 = s.ic2[(size_t) c];
    const double t = x - ic2;
    const double band = s.a1 * ic1 + s.a2 * t;
    const double low = ic2 + s.a2 * ic1 + s.a3 * t;
    s.ic1[(size_t) c] = (float) (2.0 * band - ic1);
    s.ic2[(size_t) c] = (float) (2.0 * low - ic2);
    return s.m0 * x + s.m1 * band + s.m2 * low;
}
} // namespace

AmpBlendPath::AmpBlendPath()
{
    // Pass-through coefficients until setCrossover has run.
    for (auto& s : crossover)
    {
        s.sampleRate = 44100.0;
        s.channelCount = 2;
        s.a1 = s.a2 = s.a3 = 0.0;
        s.m0 = 1.0;
        s.m1 = s.m2 = 0.0;
        s.reset();
    }
}

void AmpBlendPath::prepare (const dsp::Spec& spec)
{
    sampleRate = spec.sampleRateHz;
    channels = std::clamp (spec.numChannels, 1, 2);
    const int block = std::max (1, spec.maxBlockSize);
    maxDelay = (std::int32_t) std::ceil (sampleRate * 0.042666666666666665);
    std::uint64_t length = 1;
    // A power of two lets a bit mask wrap the index. The ring must hold a block plus the longest
    // delay: block 512 and delay 2048 need 2561, so it gets 4096.
    while (length < (std::uint64_t) block + (std::uint64_t) maxDelay + 1)
        length <<= 1;
    for (auto& r : ring)
        r.assign ((size_t) length, 0.0f);
    ringMask = length - 1;
    for (auto& o : out)
        o.assign ((size_t) block, 0.0f);
    slotB.assign ((size_t) block, 0.0f);
    lagScratch.assign ((size_t) block, 0.0f);
    delayFadeSamples = std::max (1, (int) (sampleRate * 0.01));
    for (auto& s : crossover)
        s.prepare ({ sampleRate, block, channels });
}

// Jumps straight to the current targets with no fade, for starting in a settled state; engage is
// the way in that fades.
void AmpBlendPath::snap() noexcept
{
    const float share = dryShare.load (std::memory_order_relaxed);
    active = share > 0.0f;
    mixNow = active ? 1.0f : 0.0f;
    dryShareNow = share;
    wetShareNow = 1.0f - share;
    snapAll = true;
    crossoverNow = crossoverHz.load (std::memory_order_relaxed);
    setCrossover (crossoverNow);
    reset();
}

// Starts with the mix at 0 and the crossover at 1 Hz, so the first blended sample continues the
// plain model signal and blend can glide from there.
void AmpBlendPath::engage() noexcept
{
    active = true;
    mixNow = 0.0f;
    dryShareNow = 0.0f;
    wetShareNow = 1.0f;
    snapAll = true;
    crossoverNow = 1.0f;
    setCrossover (1.0f);
    reset();
}

void AmpBlendPath::reset() noexcept
{
    for (auto& s : crossover)
        s.reset();
    for (auto& r : ring)
        std::fill (r.begin(), r.end(), 0.0f);
    for (auto& line : lag)
        line.clear();
    std::memset (allpassIn, 0, sizeof allpassIn);
    std::memset (allpassOut, 0, sizeof allpassOut);
    written = 0;
    flushCount = 0;
    for (auto& d : slotDelay)
        d = SlotDelay {};
}

// Forgets one channel's history but leaves delays, ramps and the write position, which both
// channels share. An inactive path is skipped, since engage and snap clear everything themselves.
void AmpBlendPath::clearChannel (int c) noexcept
{
    if (! active || (c != 0 && c != 1))
        return;
    for (auto& line : lag)
        line.clearChannel (c);
    for (int s = 0; s < 2; ++s)
        for (int f = 0; f < 2; ++f)
            allpassIn[s][c][f] = allpassOut[s][c][f] = 0.0f;
    std::fill (ring[(size_t) c].begin(), ring[(size_t) c].end(), 0.0f);
    for (auto& s : crossover)
        s.ic1[(size_t) c] = s.ic2[(size_t) c] = 0.0f;
}

void AmpBlendPath::clearSlot (int slot) noexcept
{
    const int s = slot & 1;
    lag[s].clear();
    std::memset (allpassIn[s], 0, sizeof allpassIn[s]);
    std::memset (allpassOut[s], 0, sizeof allpassOut[s]);
}

// Sections 0 and 1 form a low pass and 2 and 3 a high pass, each two equal Butterworth stages in
// series. Such a pair (Linkwitz-Riley) adds up to a flat level.
void AmpBlendPath::setCrossover (float f) noexcept
{
    // The upper limit stays below half the sample rate, where the tangent would run off to
    // infinity.
    const double hz = std::min (0.49 * sampleRate, std::max (1.0, (double) f));
    const double g = std::tan (pi * hz / sampleRate);
    const double a1 = 1.0 / (1.0 + g * (g + sqrt2));
    for (int k = 0; k < 4; ++k)
    {
        auto& s = crossover[k];
        s.a1 = a1;
        s.a2 = g * a1;
        s.a3 = g * s.a2;
        if (k < 2)
        {
            s.m0 = 0.0;
            s.m1 = 0.0;
            s.m2 = 1.0;
        }
        else
        {
            s.m0 = 1.0;
            s.m1 = -sqrt2;
            s.m2 = -1.0;
        }
    }
    // Stores the requested value, not the clamped one; otherwise blend would see a difference and
    // redesign in each chunk.
    crossoverDesigned = f;
}

void AmpBlendPath::writeDry (const float* const* dry, int n) noexcept
{
    for (int c = 0; c < channels; ++c)
    {
        float* r = ring[(size_t) c].data();
        for (int i = 0; i < n; ++i)
            r[(written + (std::uint64_t) i) & ringMask] = dry[c][i];
    }
    // Now points one past the newest sample, from where alignSlot counts back n samples.
    written += (std::uint64_t) std::max (0, n);
}

void AmpBlendPath::settleSlot (int s, std::uint64_t model, const ModelAlignment* table, const BlendStep& step, bool& invert,
                               float allpass[2]) noexcept
{
    // Model numbers start at 1. Without a table entry the slot gets delay 0, no inversion and
    // allpass values of 1, which pass the signal through.
    const bool known = table != nullptr && model >= 1 && model <= table->capacity;
    const std::size_t m = known ? (std::size_t) (model - 1) : 0;
    // The clamp keeps reads inside the history the ring was sized for.
    const int wanted = std::clamp (known ? table->delays[m].load (std::memory_order_relaxed) : 0, 0, maxDelay);
    const bool silent = ! hasShare (s, step) || (step.fadeOld <= 0.0 && step.fadeNew <= 0.0);
    auto& d = slotDelay[s];
    if (model == d.lastModel && ! silent)
    {
        d.delayWanted = wanted;
        // A new delay waits until the running crossfade has ended. The wanted value is read again
        // on each call, so a change made during a fade is picked up afterwards.
        if (d.fadePos >= delayFadeSamples && wanted != d.delayNow)
        {
            d.delayBefore = d.delayNow;
            d.delayNow = wanted;
            d.fadePos = 0;
        }
    }
    else
    {
        // A slot that is not heard, or holds another model, jumps to its delay.
        snapSlot[s] = true;
        if (wanted != d.delayNow || d.fadePos < delayFadeSamples || model != d.lastModel)
        {
            d.delayWanted = d.delayNow = d.delayBefore = wanted;
            d.fadePos = delayFadeSamples;
        }
    }
    d.lastModel = model;
    invert = known && table->invert[m].load (std::memory_order_relaxed);
    allpass[0] = known ? table->allpass[2 * m].load (std::memory_order_relaxed) : 1.0f;
    allpass[1] = known ? table->allpass[2 * m + 1].load (std::memory_order_relaxed) : 1.0f;
}

// Works on one channel of one slot: delay, lag line, two allpass stages, then gain. It reads the
// ramps but does not move them, so the next channel starts from the same values.
void AmpBlendPath::alignSlot (int s, int k, float* x, int n, const float gainStep, const float allpassStep[2],
                              const bool engaged[2]) noexcept
{
    const auto& d = slotDelay[s];
    const float* r = ring[(size_t) k].data();
    const std::uint64_t start = written - (std::uint64_t) n;
    for (int i = 0; i < n; ++i)
    {
        // The unsigned subtraction may wrap below zero, and the mask still finds the right cell:
        // start 0 with delay 10 reads cell ringMask - 9, which holds silence after a reset.
        const float a = r[(start + (std::uint64_t) i - (std::uint64_t) d.delayNow) & ringMask];
        if (d.fadePos + i < delayFadeSamples)
        {
            const float b = r[(start + (std::uint64_t) i - (std::uint64_t) d.delayBefore) & ringMask];
            // With a fade of 480 samples the new delay weighs 1/480 on the first and 480/480 on
            // the last, so the switch ends without a jump.
            x[i] = b + (a - b) * (float) (d.fadePos + i + 1) / (float) delayFadeSamples;
        }
        else
            x[i] = a;
    }
    lag[s].process (k, x, n, lagScratch.data());
    for (int f = 0; f < 2; ++f)
    {
        float& x1 = allpassIn[s][k][f];
        float& y1 = allpassOut[s][k][f];
        // At u = 1 with equal memories the stage returns its input. Setting both to the last
        // sample keeps that true, so the stage can join in later without a click.
        if (! engaged[f])
        {
            if (n > 0)
                x1 = y1 = x[n - 1];
            continue;
        }
        const float u0 = allpassNow[s][f];
        for (int i = 0; i < n; ++i)
        {
            const float u = u0 + (float) (i + 1) * allpassStep[f];
            const float y = u * (x[i] - y1) + x1;
            x1 = x[i];
            y1 = y;
            x[i] = y;
        }
    }
    const float g0 = gainNow[s];
    if (! (g0 == 1.0f && gainStep == 0.0f))
        for (int i = 0; i < n; ++i)
            x[i] *= g0 + (float) (i + 1) * gainStep;
}

void AmpBlendPath::alignDry (int numChannels, int n, const BlendStep& step, const bool invert[2], const float allpass[2][2]) noexcept
{
    if (n <= 0)
        return;
    const float c = chunkFactor (n, sampleRate);
    float gainNext[2], gainStep[2], allpassNext[2][2], allpassStep[2][2];
    bool engaged[2][2];
    for (int s = 0; s < 2; ++s)
    {
        // A polarity change glides from 1 through 0 to -1 instead of flipping at once.
        const float target = invert[s] ? -1.0f : 1.0f;
        const bool snapNow = snapAll || snapSlot[s];
        snapSlot[s] = false;
        if (snapNow)
            gainNow[s] = target;
        gainNext[s] = glide (gainNow[s], target, c);
        gainStep[s] = (gainNext[s] - gainNow[s]) / (float) n;
        for (int f = 0; f < 2; ++f)
        {
            if (snapNow)
                allpassNow[s][f] = allpass[s][f];
            allpassNext[s][f] = glide (allpassNow[s][f], allpass[s][f], c);
            allpassStep[s][f] = (allpassNext[s][f] - allpassNow[s][f]) / (float) n;
            // The stage is bypassed only if its value is 1 at both ends of the ramp.
            engaged[s][f] = allpassNow[s][f] != 1.0f || allpassNext[s][f] != 1.0f;
        }
    }

    for (int k = 0; k < channels; ++k)
    {
        float* a = out[(size_t) k].data();
        // blend reads out for each prepared channel, so one the caller did not supply has to be
        // silent rather than stale.
        if (k >= numChannels)
        {
            std::fill_n (a, n, 0.0f);
            continue;
        }
        float* b = slotB.data();
        if (step.runA)
            alignSlot (0, k, a, n, gainStep[0], allpassStep[0], engaged[0]);
        else
            std::fill_n (a, n, 0.0f);
        if (step.runB)
            alignSlot (1, k, b, n, gainStep[1], allpassStep[1], engaged[1]);
        else
            std::fill_n (b, n, 0.0f);
        mixSlots (a, b, n, step);
    }

    // Moved on only after the channel loop, since each channel must see the same fade position.
    for (auto& d : slotDelay)
        d.fadePos = std::min (delayFadeSamples, d.fadePos + n);
    lag[0].advance (n);
    lag[1].advance (n);

    for (int s = 0; s < 2; ++s)
    {
        gainNow[s] = gainNext[s];
        for (int f = 0; f < 2; ++f)
            allpassNow[s][f] = allpassNext[s][f];
        for (int k = 0; k < 2; ++k)
            for (int f = 0; f < 2; ++f)
            {
                allpassIn[s][k][f] = clean (allpassIn[s][k][f]);
                allpassOut[s][k][f] = clean (allpassOut[s][k][f]);
            }
    }
    snapAll = false;
}

void AmpBlendPath::flushSections() noexcept
{
    for (auto& s : crossover)
        s.flushTiny();
}

void AmpBlendPath::blend (float* const* channelData, int n) noexcept
{
    const float a = dryShare.load (std::memory_order_relaxed);
    const float b = crossoverHz.load (std::memory_order_relaxed);
    const bool full = b >= 20000.0f;
    // The filters stand still while the blend covers the full band, so their memory is outdated
    // when the mode changes.
    if (full != fullBand)
    {
        for (auto& s : crossover)
            s.reset();
        fullBand = full;
    }

    for (int done = 0; done < n;)
    {
        // Chunks end on the flush boundary even across blocks: with 50 samples counted, the next
        // chunk is at most 14 long.
        const int m = std::min (n - done, flushPeriod - flushCount);
        const float c = chunkFactor (m, sampleRate);
        float mixTarget, crossoverTarget;
        // The order hides the crossover. Switching on, the mix rises to 0.95 before the crossover
        // leaves 1 Hz; switching off, the mix holds until the crossover is back at 1.5 Hz or less,
        // then fades to 0.
        if (a > 0.0f)
        {
            mixTarget = 1.0f;
            crossoverTarget = mixNow >= 0.95f && ! full ? b : 1.0f;
        }
        else if (crossoverNow <= 1.5f)
        {
            mixTarget = 0.0f;
            crossoverTarget = 1.0f;
        }
        else
        {
            mixTarget = mixNow;
            crossoverTarget = 1.0f;
        }
        const float mixNext = glide (mixNow, mixTarget, c);
        const float dryNext = glide (dryShareNow, a, c);
        const float wetNext = glide (wetShareNow, 1.0f - a, c);
        crossoverNow = glide (crossoverNow, crossoverTarget, c);
        // Saves the tangent and the division while the crossover rests.
        if (crossoverNow != crossoverDesigned)
            setCrossover (crossoverNow);

        const float mixStep = (mixNext - mixNow) / (float) m;
        const float dryStep = (dryNext - dryShareNow) / (float) m;
        const float wetStep = (wetNext - wetShareNow) / (float) m;
        const bool whole = mixNow == 1.0f && mixNext == 1.0f;
        for (int k = 0; k < channels; ++k)
        {
            float* x = channelData[k] + done;
            const float* dry = out[(size_t) k].data() + done;
            for (int j = 0; j < m; ++j)
            {
                const float step = (float) (j + 1);
                const float mix = mixNow + step * mixStep;
                const float D = x[j];
                double e = (double) (dryShareNow + step * dryStep) * dry[j] + (double) (wetShareNow + step * wetStep) * D;
                if (! full)
                {
                    // Highs come from the model alone and lows from the mix, so the dry signal is
                    // heard only below the crossover.
                    const double high = sectionStep (crossover[3], k, sectionStep (crossover[2], k, D));
                    const double low = sectionStep (crossover[1], k, sectionStep (crossover[0], k, e));
                    e = high + low;
                }
                x[j] = whole ? (float) e : ((float) e - D) * mix + D;
            }
        }
        mixNow = mixNext;
        dryShareNow = dryNext;
        wetShareNow = wetNext;
        flushCount += m;
        if (flushCount >= flushPeriod)
        {
            flushCount = 0;
            flushSections();
        }
        done += m;
    }
    for (auto& s : crossover)
        s.flushNonFinite();

    // Switches off only once the glides have landed, so the output already equals the model
    // signal. The exact values clear the last rounding, and engage or snap turns the path on
    // again.
    if (a <= 0.0f && std::fabs (mixNow) < 1e-9f && std::fabs (dryShareNow) < 1e-9f && std::fabs (wetShareNow - 1.0f) < 1e-9f)
    {
        mixNow = 0.0f;
        dryShareNow = 0.0f;
        wetShareNow = 1.0f;
        active = false;
    }
}
} // namespace mirelka::rigplayer
