/*
 * Shows the dry signal and the octave signal over a window that stays still from one refresh to
 * the next while a pitch is found. Each timer tick copies the chain's ring into local buffers, and
 * analyse looks for rising zero crossings in the octave signal to choose the window's start, span
 * and pitch. Paint works only from those results and the copied samples, so refresh must run
 * copyRing, analyse and the scale step in that order. The chain is asked for samples only while
 * the component shows.
 */
#include "editor/blocks/OctaveScope.h"
#include "face/Showing.h"

#include "face/Text.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ProductPrefs.h"

#include <algorithm>
#include <cmath>

namespace
{
// The frame's well, and the octave name's lighter violet.
const juce::Colour scopeWell { 0xff121218 };
const juce::Colour lowerNote { 0xffb49eff };
constexpr int header = 20;
constexpr int timerMs = 33;
// Four periods of a low E until a pitch was found.
constexpr double lowE = 41.2;
const char* const pitchClasses[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

OctaveScope::Source sourceOf (AmpProcessor& processor)
{
    auto& chain = processor.chain();
    auto& meters = chain.meters();
    const auto* product = &processor.product();
    // The tuning reference is a function and is asked anew whenever the names are made, so a
    // changed reference takes effect at the next paint. It holds a pointer to the product, which
    // must outlive the scope.
    return { chain.octaveScope(), chain.octaveScopeWanted, meters.octaveRunning, meters.octaveTracking,
             [product] { return (float) *prefs::humtune::tunerReferenceHz (*product); } };
}
} // namespace

OctaveScope::OctaveScope (AmpProcessor& processor) : OctaveScope (sourceOf (processor)) {}

OctaveScope::OctaveScope (Source from)
    : source (std::move (from)), dry ((size_t) ringSize, 0.0f), octave ((size_t) ringSize, 0.0f)
{
    crossings.reserve (crossingRoom);
    // Presses pass through to whatever lies behind the scope.
    setInterceptsMouseClicks (false, false);
    startTimer (timerMs);
}

OctaveScope::~OctaveScope()
{
    // The timer goes first, so that no late refresh can ask for samples again after the flag is
    // cleared.
    stopTimer();
    source.wanted.store (false);
}

void OctaveScope::updateShowing()
{
    showing = isShowing();
    source.wanted.store (showing);
}

juce::String OctaveScope::noteName (double hz, double referenceHz)
{
    // Note 69 is the reference itself. With 440 as reference, 41.2 Hz gives 28, and 28 % 12 = 4
    // with 28 / 12 - 1 = 1 makes E1. The second modulo keeps the index valid for negative note
    // numbers.
    const int n = (int) std::nearbyint (12.0 * std::log2 (hz / referenceHz) + 69.0);
    return juce::String (pitchClasses[((n % 12) + 12) % 12]) + juce::String ((int) std::floor (n / 12.0) - 1);
}

float OctaveScope::sampleAt (const std::vector<float>& buffer, double x) const
{
    if (count < 1)
        return 0.0f;
    // Positions outside the copy take the nearest end sample, and a fractional one is
    // interpolated: 10.25 is sample 10 plus a quarter of the step to sample 11.
    x = juce::jlimit (0.0, (double) (count - 1), x);
    const int i = (int) std::floor (x);
    const int next = std::min (i + 1, count - 1);
    const float k = (float) (x - i);
    return buffer[(size_t) i] + (buffer[(size_t) next] - buffer[(size_t) i]) * k;
}

void OctaveScope::copyRing (std::uint32_t k0)
{
    const auto& ring = source.ring;
    // Before the ring has filled once, only the k0 entries written so far are taken, oldest first.
    const std::uint32_t n = std::min<std::uint32_t> (k0, (std::uint32_t) ringSize);
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const auto slot = (size_t) ((k0 - n + i) % (std::uint32_t) ringSize);
        dry[i] = ring.dry[slot].load (std::memory_order_relaxed);
        octave[i] = ring.octave[slot].load (std::memory_order_relaxed);
    }
    // Entries up to the reserve count may have been rewritten while they were copied: the
    // oldest ones share their slots, so they go.
    const std::uint64_t h = (std::uint64_t) source.ring.reserve.load (std::memory_order_acquire) + n - k0;
    // With a full ring and a reserve count 100 past k0, h is ringSize + 100, so the oldest 100
    // copies are dropped. If that leaves nothing, count becomes 0 and analyse clears the picture.
    const std::uint64_t o = h > (std::uint64_t) ringSize ? h - (std::uint64_t) ringSize : 0;
    if (o >= n)
    {
        count = 0;
        return;
    }
    if (o > 0)
    {
        // The surviving samples move to the front so that index 0 is again the oldest. Both
        // buffers shift by the same amount, or the two traces would drift apart.
        std::copy (dry.begin() + (std::ptrdiff_t) o, dry.begin() + (std::ptrdiff_t) n, dry.begin());
        std::copy (octave.begin() + (std::ptrdiff_t) o, octave.begin() + (std::ptrdiff_t) n, octave.begin());
    }
    count = (int) (n - o);
}

void OctaveScope::refresh()
{
    const bool nowShowing = face::showing (*this);
    if (nowShowing != showing)
    {
        showing = nowShowing;
        source.wanted.store (showing);
    }
    // While the octave is not running the method stops here, and the last analysed picture stays.
    if (! showing || ! source.running.load())
        return;

    const auto k0 = source.ring.running.load (std::memory_order_acquire);
    copyRing (k0);
    const bool tracking = source.tracking.load();
    // Nothing new means no analysis and no repaint. The count is compared too, since dropped
    // entries can change it while k0 stays the same.
    if (seenOnce && k0 == seenRunning && tracking == seenTracking && count == seenCount)
        return;
    seenOnce = true;
    seenRunning = k0;
    seenTracking = tracking;
    seenCount = count;

    analyse (tracking);

    const int lo = std::max (0, (int) std::floor (start));
    // One sample past the window's end is included because interpolation can reach it, but never
    // one past the copy.
    const int hi = std::min ((int) std::floor (start + span) + 2, count) - 1;
    float level = 0.0f;
    for (int i = lo; i <= hi; ++i)
    {
        level = std::max (level, std::abs (dry[(size_t) i]));
        // The octave counts towards the level only when it is locked, because paint draws it only
        // then.
        if (locked)
            level = std::max (level, std::abs (octave[(size_t) i]));
    }
    // The scale grows at once with a louder signal but shrinks by at most a fifth per refresh:
    // from 0.5 with a level of 0.1 it goes to 0.4, then 0.32. It does not fall below 0.001 here,
    // and paint divides by it.
    scale = level > 0.001f ? std::max (0.8f * scale, level) : std::max (0.8f * scale, 0.001f);
    ++repaints;
    repaint();
}

void OctaveScope::analyse (bool trackingNow)
{
    const double rate = source.ring.rateHz.load();
    crossings.clear();
    // 64 entries or fewer are too few to show: the frame keeps only its centre line.
    if (count <= 64 || ! (rate > 0.0))
    {
        // A span of zero makes paint stop after the centre line, and clearing the lock removes the
        // note names.
        start = span = 0.0;
        locked = false;
        frequency = octavePeriod = 0.0;
        return;
    }
    // Without a lock the window keeps the last locked width, so the zoom does not jump. Before any
    // lock it is four low E periods, about 4660 samples at 48 kHz.
    double f = rememberedSpan > 0.0 ? rememberedSpan : rate * 4.0 / lowE;
    float v = 0.0f;
    for (int i = 0; i < count; ++i)
        v = std::max (v, std::abs (octave[(size_t) i]));
    const double e = count - 1;

    bool found = false;
    if (trackingNow && v > 1e-4f)
    {
        // The newest crossings are the ones the window needs: a busy signal keeps only those.
        std::array<double, crossingRoom> latest {};
        size_t total = 0;
        bool armed = false;
        for (int j = 1; j < count; ++j)
        {
            const float a = octave[(size_t) j - 1], b = octave[(size_t) j];
            // A crossing counts only after the signal has dipped below a fifth of its peak, so
            // ripple around zero does not add false ones.
            if (a < -0.2f * v)
                armed = true;
            if (armed && a < 0.0f && b >= 0.0f)
            {
                // The crossing is placed between samples: from -0.1 at sample 100 to 0.3 at 101 it
                // falls on 100.25. The divisor is positive because a is below zero and b is not.
                latest[total % (size_t) crossingRoom] = (j - 1) + (double) (-a) / (double) (b - a);
                ++total;
                armed = false;
            }
        }
        const size_t kept = std::min (total, (size_t) crossingRoom);
        // Starting at total - kept reads the wrapped array from oldest to newest, the order the
        // interval and candidate loops rely on.
        for (size_t i = total - kept; i < total; ++i)
            crossings.push_back (latest[i % (size_t) crossingRoom]);

        if (crossings.size() >= 3)
        {
            std::vector<double> intervals;
            for (size_t i = crossings.size() - 1; i > 0 && intervals.size() < 4; --i)
                intervals.push_back (crossings[i] - crossings[i - 1]);
            std::sort (intervals.begin(), intervals.end());
            const size_t m = intervals.size();
            // The median of up to four recent intervals keeps one missed or extra crossing from
            // shifting the pitch.
            const double median = m % 2 == 1 ? intervals[m / 2] : (intervals[m / 2 - 1] + intervals[m / 2]) / 2.0;
            const double w = median / 2.0;
            // The upper note has half the octave's period: an interval of 1165 samples at 48 kHz
            // gives w = 582.5 and d of about 82.4 Hz, with the octave at 41.2 Hz. Results outside
            // 15 to 600 Hz are not locked.
            const double d = w > 0.0 ? rate / w : 0.0;
            if (d >= 15.0 && d <= 600.0)
            {
                const double c = 2.0 * w;
                // The window holds two octave periods and starts a sixteenth of its width ahead of
                // the crossing: 2330 samples and about 146 in the same example.
                const double window = 2.0 * c;
                const double early = window / 16.0;
                double bestPeak = -1.0;
                std::vector<std::pair<double, float>> candidates;
                for (size_t i = crossings.size(); i-- > 0 && candidates.size() < 4;)
                {
                    const double x = crossings[i];
                    // Crossings are visited newest first, so once one would start before the
                    // buffer, the older ones would too. One whose window runs past the newest
                    // sample is merely passed over.
                    if (x - early < 0.0)
                        break;
                    if (x - early + window > count - 1)
                        continue;
                    float peak = 0.0f;
                    const int to = std::min ((int) std::floor (x + w), count - 1);
                    for (int k = (int) std::floor (x); k <= to; ++k)
                        peak = std::max (peak, octave[(size_t) k]);
                    candidates.emplace_back (x, peak);
                    bestPeak = std::max (bestPeak, (double) peak);
                }
                for (const auto& [x, peak] : candidates)
                    if (peak >= 0.9 * bestPeak)
                    {
                        // The newest candidate whose peak is within 10% of the best wins, which
                        // keeps the trigger off weaker cycles when strong and weak ones alternate.
                        trigger = x;
                        start = x - early;
                        rememberedSpan = f = window;
                        locked = true;
                        octavePeriod = c;
                        frequency = d;
                        found = true;
                        break;
                    }
            }
        }
    }
    if (! found)
    {
        // Without a lock the window is the newest stretch of the copy, cut to its length so that
        // start is not negative.
        f = std::min (e, f);
        start = e - f;
        octavePeriod = frequency = 0.0;
        locked = false;
    }
    span = f;
}

std::pair<juce::String, juce::String> OctaveScope::headerNames() const
{
    if (! locked || ! (frequency > 0.0))
        return {};
    const double reference = source.referenceHz ? source.referenceHz() : 440.0;
    return { noteName (frequency, reference), noteName (frequency / 2.0, reference) };
}

void OctaveScope::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float hb = std::min (h, (float) header), hs = h - hb;

    if (locked && frequency > 0.0)
    {
        const auto [upper, lower] = headerNames();
        const auto font = ui::font (13.0f);
        const float a = face::trackedTextWidth (upper, font, 0.04f), b = face::trackedTextWidth (lower, font, 0.04f);
        // The 30 px are the wide arrow of 18 and two gaps of 6. Two names of 20 px in a width of
        // 60 need 70, so the compact form is used and takes 56.
        const bool compact = a + b + 30.0f > w;
        const float gap = compact ? 3.0f : 6.0f, arrow = compact ? 10.0f : 18.0f;
        const float x0 = w / 2.0f - (arrow + gap + a + gap + b) / 2.0f;
        g.setColour (ui::theme::hot);
        face::drawTrackedText (g, upper, { x0, 0.0f, a + 2.0f, hb }, font, 0.04f, juce::Justification::centredLeft);
        juce::Path head;
        head.addArrow ({ x0 + gap + a, hb / 2.0f, x0 + gap + a + arrow, hb / 2.0f }, 1.4f, 6.0f, 6.0f);
        g.setColour (ui::theme::textMuted);
        g.fillPath (head);
        g.setColour (lowerNote);
        face::drawTrackedText (g, lower, { x0 + a + 2.0f * gap + arrow, 0.0f, b + 2.0f, hb }, font, 0.04f,
                               juce::Justification::centredLeft);
    }

    const float inner = std::max (w - 2.0f, 0.0f), tall = std::max (hs - 2.0f, 0.0f);
    g.setColour (scopeWell);
    g.fillRoundedRectangle (1.0f, hb + 1.0f, inner, tall, 3.0f);
    const float my = tall / 2.0f + hb + 1.0f;
    g.setColour (ui::theme::accentFaint);
    g.fillRect (3.0f, my - 0.5f, inner - 4.0f, 1.0f);

    if (count <= 1 || span <= 1.0)
        return;
    const int n = std::max ((int) std::floor (inner) - 4, 1);
    // A sample equal to the scale reaches 44% of the well's height from the centre line, which
    // leaves a margin above and below.
    const float o = tall * 0.44f / scale;
    juce::Path band;
    std::vector<juce::Point<float>> bottoms;
    bottoms.reserve ((size_t) n);
    float previous = sampleAt (dry, start);
    for (int i = 0; i < n; ++i)
    {
        const int from = juce::jlimit (0, count - 1, (int) std::floor (i * span / n + start));
        const int to = std::min (count - 1, (int) std::ceil ((i + 1) * span / n + start));
        // Each column starts from the last sample of the one before, so steep parts join up
        // without gaps.
        float u = previous, v = previous;
        for (int k = from; k <= to; ++k)
        {
            u = std::min (u, dry[(size_t) k]);
            v = std::max (v, dry[(size_t) k]);
        }
        previous = dry[(size_t) std::max (from, to)];
        // A column is at least 1.4 px tall: one spanning 0.4 px gets 0.5 px more on each side, so
        // a flat signal stays visible.
        const float thick = std::max (1.4f - (v - u) * o, 0.0f) / 2.0f;
        const float x = (float) i + 3.0f;
        const juce::Point<float> top (x, my - v * o - thick);
        if (i == 0)
            band.startNewSubPath (top);
        else
            band.lineTo (top);
        bottoms.push_back ({ x, my - u * o + thick });
    }
    // The lower edge is followed from right to left, so the outline closes without crossing
    // itself.
    for (auto it = bottoms.rbegin(); it != bottoms.rend(); ++it)
        band.lineTo (*it);
    band.closeSubPath();
    g.setColour (ui::theme::hot.withAlpha ((juce::uint8) 0xcc));
    g.strokePath (band, juce::PathStrokeType (0.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (locked)
    {
        juce::Path line;
        for (int i = 0; i <= n; ++i)
        {
            const juce::Point<float> p ((float) i + 3.0f, my - sampleAt (octave, i * span / n + start) * o);
            if (i == 0)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }
        g.setColour (ui::theme::accent.withAlpha ((juce::uint8) 0xe6));
        g.strokePath (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}
