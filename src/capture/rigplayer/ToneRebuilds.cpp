// The rig player's tone side: the level curves and their FIR filters, the tone band sections
// and their mailbox, and the dry blend, rebuilt on the message thread from the loaded stage's
// tone controls and blend at their current values; plus the audio thread's end of the mailbox.

#include "capture/rigplayer/RigPlayer.h"

#include "dsp/convolution/FirDesign.h"

#include <algorithm>
#include <cmath>

namespace mirelka::rigplayer
{
namespace
{
// One position with sections is enough. The control then belongs to the bands at every position,
// and one whose current position has no sections adds nothing.
bool hasPositionSections (const device::ToneControl& control)
{
    return std::any_of (control.positions.begin(), control.positions.end(),
                        [] (const device::TonePosition& p) { return ! p.sections.empty(); });
}

// A control whose positions only name a frequency (and Q) for another control's sections.
bool isFrequencySelector (const device::ToneControl& control)
{
    // Only the first position's frequency is looked at, so it stands for the whole control.
    return ! control.positions.empty() && control.sections.empty() && control.positions.front().hz > 0.0;
}

// Too few points give an empty grid. A measured curve with values then fails the size comparison
// and is not used.
std::vector<double> gridOf (const device::ToneGrid& g, int fewest)
{
    return g.points >= fewest ? dsp::logGrid (g.f_lo, g.f_hi, g.points) : std::vector<double> {};
}

// dB to linear for the blend; -120 dB or less is silence.
double gainOf (double db) { return db <= -120.0 ? 0.0 : std::pow (10.0, db / 20.0); }

// A named empty list lets the choice between it and stage.tones bind by reference; a temporary in
// its place would copy the tones.
const std::vector<device::ToneControl> noTones;
} // namespace

// Adds up, in dB, the curves of the placement's level controls on the player's grid and turns the
// sum into one FIR, so any number of controls costs a single filter.
void RigPlayer::rebuildToneCurve (int placement)
{
    if (placement != 0 && placement != 1)
        return;
    const auto p = (size_t) placement;
    std::vector<double> sum (grid.size(), 0.0);
    bool any = false;
    for (const auto& control : loaded ? stage.tones : noTones)
    {
        if (placementIndexOf (control.placement) != placement || control.positions.empty() || hasPositionSections (control)
            || isFrequencySelector (control))
            continue;
        // A control is measured on its own grid; its curve is read at the player's frequencies
        // only when it joins the sum.
        const auto ownGrid = gridOf (control.grid, 1);
        const std::string text = toneValues[control.name];
        const int n = device::trimmedNumber (text);
        std::vector<double> curve;
        // A numbered control is placed by its share of the sweep: step 5 of 10 gives 0.5, and
        // steps past the last count as 1. Any other text must equal a position's value exactly.
        if (control.sweep >= 1 && n >= 0)
            curve = toneCurveAt (control, ownGrid, std::clamp ((double) n / (double) control.sweep, 0.0, 1.0));
        else
            for (const auto& position : control.positions)
                if (position.value == text && position.db.size() == ownGrid.size())
                {
                    curve = holdBelow50Hz (trustedCurve (position.db, control.trusted), ownGrid);
                    break;
                }
        // An empty curve and an empty grid have equal sizes, so emptiness is tested separately.
        // Otherwise a control without data would set any and bring in a flat filter.
        if (curve.empty() || curve.size() != ownGrid.size())
            continue;
        any = true;
        for (size_t k = 0; k < grid.size(); ++k)
            sum[k] += dsp::curveLevelAt (curve, ownGrid, grid[k]);
    }
    toneCurve[p] = any ? sum : std::vector<double> {};
    toneTaps[p] = any ? dsp::firFromCurve (sum, grid, sampleRate) : std::vector<float> {};
    // Read before the flag changes below: it tells a filter that is playing, which has to be faded
    // out, from one already off, which can stay off.
    const bool filtering = ! toneFilterOff[p].load (std::memory_order_relaxed);
    if (! toneTaps[p].empty() && prepared)
    {
        const float* response[1] { toneTaps[p].data() };
        toneFilters[p].setResponse (response, (int) toneTaps[p].size(), sampleRate);
        toneFilterOff[p].store (false, std::memory_order_relaxed);
    }
    else if (filtering && prepared)
    {
        // Switching a playing filter off would jump from the filtered to the dry signal (and
        // keep its stale history for the next time): fade to a unit impulse instead.
        const float one = 1.0f;
        const float* response[1] { &one };
        toneFilters[p].setResponse (response, 1, sampleRate);
    }
    else
        toneFilterOff[p].store (true, std::memory_order_relaxed);
}

void RigPlayer::primeToneFilters()
{
    // A freshly prepared filter plays silence until its first response has faded in; a unit
    // impulse faded in now, with audio stopped, makes the first curve fade in from the dry
    // signal instead of from silence.
    const float one = 1.0f;
    const float* response[1] { &one };
    std::vector<float> zeros ((size_t) blockSize * 2, 0.0f);
    // One buffer serves as two channels, the second starting blockSize samples in.
    float* io[2] { zeros.data(), zeros.data() + blockSize };
    for (auto& filter : toneFilters)
    {
        filter.setResponse (response, 1, sampleRate);
        // Runs until no response is pending or fading in, but for half a second of audio at most:
        // at 48000 Hz and blocks of 512 that is 47 passes.
        for (int done = 0; done < (int) (sampleRate * 0.5) && (filter.hasPending() || filter.convolver().swapState() != 0);
             done += blockSize)
        {
            filter.commit();
            // The filter works in place, so the buffer is cleared each pass to keep its output
            // from becoming the next input.
            std::fill (zeros.begin(), zeros.end(), 0.0f);
            filter.process (io, channels, blockSize);
        }
    }
}

// Designs all the placement's sections again, in control order, and publishes them as one block,
// so the audio thread never sees a half-changed set.
void RigPlayer::rebuildBands (int placement)
{
    if (placement != 0 && placement != 1)
        return;
    BandBlock block;
    const auto keep = [&] (const dsp::Biquad& section) {
        // Sections beyond a block's room are dropped.
        if (block.count < maxBandSections)
            block.sections[(size_t) block.count++] = section;
    };

    const auto& tones = loaded ? stage.tones : noTones;
    for (const auto& control : tones)
    {
        if (placementIndexOf (control.placement) != placement)
            continue;
        if (control.sections.empty())
        {
            if (hasPositionSections (control))
                for (const auto& section : positionBiquads (control, toneValues[control.name], sampleRate))
                    keep (section);
            continue;
        }
        const std::string text = toneValues[control.name];
        // A swept control needs a step number to have a deflection; without one its sections are
        // left out.
        if (control.sweep <= 0 || device::trimmedNumber (text) < 0)
            continue;
        const double d = deflectionOf (control, text);
        for (const auto& section : control.sections)
        {
            double hz = 0.0, q = 0.0;
            // Zero means no override, so a section without a usable selector keeps its own swept
            // frequency and Q.
            if (section.hz_by.empty() || ! selectorFrequency (tones, toneValues, section.hz_by, hz, q))
                hz = q = 0.0;
            keep (sweptBiquad (section, d, sampleRate, hz, q));
        }
    }
    designedBands[(size_t) placement] = block;
    publishBands (placement, block);
}

// Message thread's end of the mailbox. At most one slot is pending and one being read, so with one
// writer and one reader four slots leave a free one.
void RigPlayer::publishBands (int placement, const BandBlock& block)
{
    auto& slots = bandSlots[placement];
    for (int k = 0; k < 4; ++k)
    {
        // Acquire pairs with the release in takeBands: a slot seen free is no longer being read.
        if (slots[k].busy.load (std::memory_order_acquire))
            continue;
        slots[k].block = block;
        // Must come before the exchange. Set afterwards, it could overwrite the audio thread's
        // release and leave the slot busy for good.
        slots[k].busy.store (true, std::memory_order_release);
        // An earlier block the audio thread never took is free again.
        const int previous = currentBandSlot[placement].exchange (k, std::memory_order_seq_cst);
        // An index of -1 means the audio thread took that block and frees its slot itself.
        if (previous >= 0 && previous < 4)
            slots[previous].busy.store (false, std::memory_order_release);
        return;
    }
}

void RigPlayer::takeBands (int placement) noexcept
{
    // Swapping in -1 claims the block, so it is adopted once and the writer cannot free its slot
    // meanwhile.
    const int k = currentBandSlot[placement].exchange (-1, std::memory_order_seq_cst);
    if (k < 0 || k >= 4)
        return;
    bandCascades[placement].adopt (bandSlots[placement][k].block);
    // Freed only after adopt returns, because the writer may overwrite the block from here on.
    bandSlots[placement][k].busy.store (false, std::memory_order_release);
}

void RigPlayer::applyBands (int placement, float* const* channelData, int n) noexcept
{
    bandCascades[placement].process (channelData, channels, n, sampleRate);
}

void RigPlayer::rebuildBlend()
{
    dryTaps.clear();
    if (! stage.blends.empty())
    {
        const auto& b = stage.blends.front();
        const auto ownGrid = gridOf (b.grid, 1);
        std::vector<double> dryCurve;
        if (! b.dry.empty() && b.dry.size() == ownGrid.size())
            dryCurve = holdBelow50Hz (trustedCurve (b.dry, b.trusted), ownGrid);
        dryTaps = dsp::firFromCurve (dryCurve, ownGrid, sampleRate);
    }
    if (! dryTaps.empty() && prepared)
    {
        const float* response[1] { dryTaps.data() };
        dryFilter.setResponse (response, (int) dryTaps.size(), sampleRate);
        dryFilterOff.store (false, std::memory_order_relaxed);
    }
    else
        dryFilterOff.store (true, std::memory_order_relaxed);
    updateBlendGains();
    hasBlend.store (! stage.blends.empty(), std::memory_order_relaxed);
}

void RigPlayer::updateBlendGains()
{
    // Without a blend, or with a text no position matches, only the wet signal plays.
    double dry = 0.0, wet = 1.0;
    if (! stage.blends.empty())
    {
        const auto& b = stage.blends.front();
        // The two levels multiply as gains, so their dB add, and either one at silence mutes the
        // dry path.
        const auto dryOf = [&b] (const device::BlendPosition& p) { return gainOf (p.dry_db) * gainOf (b.dry_level_db); };
        const std::string text = blendValues[b.name];
        const int n = device::trimmedNumber (text);
        const auto& positions = b.positions;
        if (b.sweep < 1 || n < 0)
        {
            const auto it = std::find_if (positions.begin(), positions.end(),
                                          [&text] (const device::BlendPosition& p) { return p.value == text; });
            if (it != positions.end())
            {
                dry = dryOf (*it);
                wet = gainOf (it->wet_db);
            }
        }
        else if (! positions.empty())
        {
            const double x = std::clamp ((double) n / (double) b.sweep, 0.0, 1.0);
            if (positions.size() == 1 || x <= positions.front().norm)
            {
                dry = dryOf (positions.front());
                wet = gainOf (positions.front().wet_db);
            }
            else if (x >= positions.back().norm)
            {
                dry = dryOf (positions.back());
                wet = gainOf (positions.back().wet_db);
            }
            else
            {
                // Finds the first position at or above x; the norms must ascend. With norms 0, 0.5
                // and 1, x = 0.7 stops at i = 2 and t is 0.4.
                size_t i = 1;
                while (i + 1 < positions.size() && ! (x <= positions[i].norm))
                    ++i;
                const auto& lo = positions[i - 1];
                const auto& hi = positions[i];
                const double span = hi.norm - lo.norm;
                // Two positions at the same norm would divide by zero; the lower one's gains are
                // used.
                const double t = span > 1e-12 ? (x - lo.norm) / span : 0.0;
                // Between positions the gains move as linear gains, not in dB.
                dry = dryOf (lo) + (dryOf (hi) - dryOf (lo)) * t;
                // Halfway from 0 dB to silence this gives 0.5, about -6 dB.
                wet = gainOf (lo.wet_db) + (gainOf (hi.wet_db) - gainOf (lo.wet_db)) * t;
            }
        }
        if (b.polarity < 0)
            dry = -dry;
    }
    // The dry range is symmetric because inverted polarity makes the gain negative.
    dryGain.store ((float) std::clamp (dry, -4.0, 4.0), std::memory_order_relaxed);
    wetGain.store ((float) std::clamp (wet, 0.0, 4.0), std::memory_order_relaxed);
}

void RigPlayer::redesignTone (const device::ToneControl& control)
{
    if (! prepared)
        return;
    // Tested before the placement, since sections in either placement may take their frequency
    // from this control.
    if (isFrequencySelector (control))
    {
        rebuildBands (0);
        rebuildBands (1);
        return;
    }
    const int placement = placementIndexOf (control.placement);
    if (placement < 0)
        return;
    // Mirrors the choice in rebuildToneCurve and rebuildBands; a new kind of control must be added
    // in all three.
    if (control.sections.empty() && ! hasPositionSections (control))
        rebuildToneCurve (placement);
    else
        rebuildBands (placement);
}
} // namespace mirelka::rigplayer
