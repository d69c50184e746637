// The rig player's latency alignment: per-model delays, inversions and all-passes for the
// dry signal, the play slots' delays, and a lag offset that keeps the alignment continuous
// across reloads of the same rig.

#include "capture/rigplayer/RigPlayer.h"

#include "capture/namz/ModelTraits.h"

#include <algorithm>
#include <cmath>

namespace mirelka::rigplayer
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// Bound on lagOffset in either direction; adoptLagTable falls back to 0 beyond it instead of
// clamping.
constexpr int offsetLimit = 2048;
} // namespace

// The arrays are sized from capacity, so it must stay declared before them in the class. Making at
// least 16 entries lets rebuildAlignment reuse one table across small rigs.
ModelAlignment::ModelAlignment (std::size_t models)
    : capacity (std::max<std::size_t> (16, models)),
      delays (new std::atomic<std::int32_t>[capacity]),
      invert (new std::atomic<bool>[capacity]),
      allpass (new std::atomic<float>[2 * capacity])
{
    for (std::size_t i = 0; i < capacity; ++i)
    {
        delays[i].store (0, std::memory_order_relaxed);
        invert[i].store (false, std::memory_order_relaxed);
        allpass[2 * i].store (1.0f, std::memory_order_relaxed);
        allpass[2 * i + 1].store (1.0f, std::memory_order_relaxed);
    }
}

// Model numbers are 1-based and 0 means no model. Any number out of range gets a shared empty
// entry, so callers can read the name without a check.
const RigPlayer::ModelEntry& RigPlayer::modelAt (std::size_t model) const
{
    static const ModelEntry none;
    return model >= 1 && model <= models.size() ? models[model - 1] : none;
}

// Takes a 0-based index, unlike modelAt. A rate that is still NaN, because activate has not yet
// seen the capture, goes to rateMatch as -1.
double RigPlayer::effectiveRate (std::size_t i) const
{
    const double r = i < modelRates.size() && ! std::isnan (modelRates[i]) ? modelRates[i] : -1.0;
    return namz::rateMatch (sampleRate, r).modelRate;
}

// The longest delay of the amp blend path's dry line, 2048 samples at 48 kHz.
std::int32_t RigPlayer::maxAlignmentDelay() const
{
    return ampBlend.maxDelay;
}

void RigPlayer::rebuildAlignment()
{
    const std::size_t n = models.size();
    std::unique_ptr<ModelAlignment> fresh;
    ModelAlignment* table = alignment.get();
    if (table == nullptr || table->capacity < n)
    {
        fresh = std::make_unique<ModelAlignment> (n);
        table = fresh.get();
    }
    const double fs = sampleRate;
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& name = models[i].name;
        const int d = lagTable.lagOf (name, fs, effectiveRate (i), lagOffset, 0);
        table->delays[i].store (std::clamp (d, 0, maxAlignmentDelay()), std::memory_order_relaxed);
        const auto match = lagTable.cleanMatches.find (name);
        bool inverted = false;
        if (match != lagTable.cleanMatches.end())
            inverted = match->second.invert;
        else if (const auto it = lagTable.inverted.find (name); it != lagTable.inverted.end())
            inverted = it->second;
        table->invert[i].store (inverted, std::memory_order_relaxed);
        for (int j = 0; j < 2; ++j)
        {
            const double u = match == lagTable.cleanMatches.end() ? 0.0 : (j == 0 ? match->second.allpassA : match->second.allpassB);
            float coefficient = 1.0f;
            // The 0.49 bound keeps the tangent short of its pole at half the sample rate; outside
            // the range the coefficient stays at 1. At 48 kHz, 12000 Hz gives t = 1 and
            // coefficient 0, and 100 Hz gives about -0.987.
            if (u > 0.0 && fs > 0.0 && u < 0.49 * fs)
            {
                const double t = std::tan (pi * u / fs);
                coefficient = (float) ((t - 1.0) / (t + 1.0));
            }
            table->allpass[2 * i + (std::size_t) j].store (coefficient, std::memory_order_relaxed);
        }
    }
    if (fresh != nullptr)
    {
        // Publishing comes before the stamp is taken, so a block that starts after the stamp loads
        // the new table. A running block may still read the old one, which is why it is retired
        // and not freed.
        publishedAlignment.exchange (fresh.get(), std::memory_order_acq_rel);
        if (alignment != nullptr)
            retiredAlignments.push_back ({ std::move (alignment), blockCount.load (std::memory_order_acquire) });
        alignment = std::move (fresh);
    }
}

void RigPlayer::freeRetiredAlignments()
{
    // A table stamped 41 stays while the counter reads 41 and goes once it reads 42, when a later
    // process call has begun. This relies on process calls not overlapping.
    const auto now = blockCount.load (std::memory_order_acquire);
    retiredAlignments.erase (std::remove_if (retiredAlignments.begin(), retiredAlignments.end(),
                                             [now] (const RetiredAlignment& r) { return r.stamp < now; }),
                             retiredAlignments.end());
}

void RigPlayer::commitPending()
{
    for (auto& stages : stageSlot)
        for (auto& stageOfSlot : stages)
            namz::commitPending (stageOfSlot);
    freeRetiredAlignments();
    for (auto& filter : toneFilters)
        filter.commit();
    dryFilter.commit();
}

void RigPlayer::takeLagTable (const LagTable& table)
{
    // This settles lagOffset, which rebuildAlignment reads. The two rebuild steps below also read
    // the lagTable member, so they have to follow the assignment.
    adoptLagTable (table, false);
    lagTable = table;
    if (loaded)
        refreshSlotDelays();
    rebuildAlignment();
}

// Returns session samples from 0 to 128. A relative table derives the padding from the models'
// rates; any other table has its spread scaled to the session rate.
std::int32_t RigPlayer::delayOfModel (std::size_t model, const nam::NamStage& stageOfModel) const
{
    const auto& e = modelAt (model);
    const double fs = sampleRate;
    const double sr = namz::rateMatch (fs, namz::modelRateOf (stageOfModel)).modelRate;
    if (lagTable.relative)
    {
        // This model's rate comes from the stage passed in. Other models use modelRates, and
        // unknown names or rates use what rateMatch gives for -1.
        const auto rateOf = [&] (const std::string& name) {
            if (name == e.name)
                return sr;
            for (std::size_t i = 0; i < models.size(); ++i)
                if (models[i].name == name)
                    return i < modelRates.size() && ! std::isnan (modelRates[i]) ? namz::rateMatch (fs, modelRates[i]).modelRate
                                                                                 : namz::rateMatch (fs, -1.0).modelRate;
            return namz::rateMatch (fs, -1.0).modelRate;
        };
        const double d = lagTable.paddingFor (e.name, fs, rateOf);
        // Returning early keeps huge or infinite values away from lround, whose result is
        // unspecified when it does not fit a long.
        if (d >= 128.0)
            return 128;
        return (std::int32_t) std::clamp<long> (std::lround (d), 0, 128);
    }
    // With a table at 48 kHz and a session at 96 kHz, a spread of 20 becomes 40, and one of 100
    // becomes 200 and is capped at 128.
    const double base = lagTable.rate > 0.0 ? lagTable.rate : sr;
    const double ratio = base > 0.0 && fs > 0.0 ? fs / base : 1.0;
    return (std::int32_t) std::clamp<long> (std::lround ((double) lagTable.spreadOf (e.name) * ratio), 0, 128);
}

void RigPlayer::refreshSlotDelays()
{
    for (int k = 0; k < 2; ++k)
    {
        const std::int32_t f = k == 0 ? pair.fileA : pair.fileB;
        const std::uint64_t model = f >= 0 && (std::size_t) f < modelOfFile.size() ? (std::uint64_t) modelOfFile[(std::size_t) f] + 1 : 0;
        const auto* stageOfSlot = playing[k].load (std::memory_order_acquire);
        const int d = std::clamp (delayOfModel ((std::size_t) model, stageOfSlot != nullptr ? *stageOfSlot : stageSlot[k][0]), 0, 128);
        // Model and delay share one word so the audio side reads them together: model 3 with delay
        // 20 is stored as (3 << 32) | 20.
        slotDelay[k].store ((model << 32) | (std::uint64_t) (std::uint32_t) d, std::memory_order_relaxed);
    }
}

// The result serves as the blend's warm-up length. A receptive field of 4092 at 48 kHz spans 8184
// samples at 96 kHz; with a block of 512 and no further latency that makes 8696.
std::uint64_t RigPlayer::stageLatency (const nam::NamStage& stageOfModel) const
{
    const int rf = namz::receptiveFieldOf (stageOfModel);
    if (rf <= 0)
        return 0;
    const double fs = sampleRate;
    const double rate = namz::rateMatch (fs, namz::modelRateOf (stageOfModel)).modelRate;
    const double ratio = rate > 0.0 && fs > 0.0 ? fs / rate : 1.0;
    return (std::uint64_t) std::ceil ((double) rf * ratio) + (std::uint64_t) std::max (0, namz::latencyOf (stageOfModel))
           + (std::uint64_t) std::max (0, blockSize);
}

void RigPlayer::adoptLagTable (const LagTable& table, bool onLoad)
{
    const bool rigChanged = onLoad && previousRigKey != rigKey;
    const bool sameRate = table.rate == rememberedRate;
    const auto refIt = table.lags.find (rememberedReference);
    const bool refUsable = refIt != table.lags.end() && sameRate;
    const bool sameReference = table.reference == rememberedReference;

    // True when the names are the same and all lags moved by one amount: 10 and 25 turning into 14
    // and 29 keep their distance of 15.
    const auto consistent = [&] {
        if (table.lags.size() != rememberedLags.size())
            return false;
        const auto newRef = table.lags.find (rememberedReference);
        const auto oldRef = rememberedLags.find (rememberedReference);
        if (newRef == table.lags.end() || oldRef == rememberedLags.end())
            return false;
        for (const auto& [name, lag] : rememberedLags)
        {
            const auto it = table.lags.find (name);
            if (it == table.lags.end() || (long) it->second - newRef->second != (long) lag - oldRef->second)
                return false;
        }
        return true;
    };
    // Dereferences refIt, so it may run only where refUsable holds. An offset of 5 and a new lag
    // of 14 for the remembered reference give -9.
    const auto shifted = [&] {
        const long e = (long) lagOffset - refIt->second;
        return e >= -offsetLimit && e <= offsetLimit ? (std::int32_t) e : 0;
    };

    // Another rig starts again at 0. Outside a load, a changed reference or rate is enough to
    // shift the offset without the consistency check.
    if (rigChanged)
        lagOffset = 0;
    else if (onLoad)
    {
        // The empty branch keeps the offset, so reloading identical lags moves nothing.
        if (sameReference && sameRate && table.lags == rememberedLags)
        {
        }
        else if (refUsable && consistent())
            lagOffset = shifted();
        else
            lagOffset = 0;
    }
    else if (! (sameReference && sameRate))
        lagOffset = refUsable ? shifted() : 0;

    previousRigKey = rigKey;
    rememberedReference = table.reference;
    rememberedRate = table.rate;
    rememberedLags = table.lags;
}

// Writes the blend and lag-line state that process uses, without any hand-over, so it must not
// overlap process. prepare calls it once the new rate is set.
void RigPlayer::rerate()
{
    const double ratio = preparedRate > 0.0 ? sampleRate / preparedRate : 1.0;
    preparedRate = sampleRate;
    if (! loaded)
        return;
    refreshSlotDelays();
    if (! alignmentReset.load (std::memory_order_acquire))
        for (int k = 0; k < 2; ++k)
        {
            if (blend.model[k] == 0)
                continue;
            const auto& stageOfSlot = *playing[k].load (std::memory_order_acquire);
            const auto latency = (std::int64_t) stageLatency (stageOfSlot);
            // A slot past its warm-up stays past it, and one still warming starts again. With a
            // new latency of 2000 and an old warm-up of 1000, 1500 played becomes 2000, while 600
            // played becomes 0.
            blend.played[k] = latency >= 1 && blend.played[k] >= blend.warmup[k] ? latency : 0;
            blend.warmup[k] = latency >= 1 ? latency : 0;
            if (ratio > 0.0 && ratio < 1e9)
                blend.idle[k] = std::llround ((double) blend.idle[k] * ratio);
            const int d = std::clamp (delayOfModel ((std::size_t) blend.model[k], stageOfSlot), 0, 128);
            appliedDelay[k] = d;
            lagLines[k].setDelay (d, 0);
            ampBlend.lag[k].setDelay (d, 0);
        }
    // A swap not yet taken carries a latency and delay worked out at the earlier rate, so both are
    // computed again.
    if (swapPending.load (std::memory_order_acquire))
    {
        const auto& swapped = *playing[swapSlot.load (std::memory_order_relaxed) & 1].load (std::memory_order_acquire);
        swapLatency.store ((std::int64_t) stageLatency (swapped), std::memory_order_relaxed);
        swapDelay.store (std::clamp (delayOfModel ((std::size_t) swapModel.load (std::memory_order_relaxed), swapped), 0, 128),
                         std::memory_order_relaxed);
    }
}
} // namespace mirelka::rigplayer
