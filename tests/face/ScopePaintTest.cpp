// The scope painters by pixels at points from their formulas: the ring snapshot's order,
// level match and retries, SHAPE, ENVELOPE, TRANSFER, WAVE on a column tap the test writes,
// and TONE with its grid, curve, fallback spectrum and analyser.

#include "face/ScopePaint.h"

#include "capture/analysis/RollingSpectrumTap.h"
#include "face/Theme.h"
#include "face/WideAnalyser.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

namespace
{
namespace theme = ui::theme;
using scope::ViewData;

// A ring as the captured block keeps it, written by the test.
struct Ring
{
    std::array<std::atomic<float>, scope::ringSize> scopeIn {}, scopeOut {};
    std::atomic<std::int32_t> scopeWrite { 0 };
    std::atomic<std::int32_t> scopeSeq { 0 };

    // One block of n samples, as the audio thread writes it.
    void write (int n, const std::function<float (int)>& in, const std::function<float (int)>& out)
    {
        scopeSeq.fetch_add (1);
        int w = scopeWrite.load();
        for (int i = 0; i < n; ++i)
        {
            scopeIn[(size_t) w].store (in (written));
            scopeOut[(size_t) w].store (out (written));
            ++written;
            w = (w + 1) % scope::ringSize;
        }
        scopeWrite.store (w);
        scopeSeq.fetch_add (1);
    }
    int written = 0;
};

TEST (ScopeSnapshot, CopiesTheRingOldestFirstAndMatchesTheLevel)
{
    auto ring = std::make_unique<Ring>();
    std::vector<float> in (2048, 7.0f), out (2048, 7.0f);
    EXPECT_FALSE (scope::snapshotRing (*ring, in.data(), out.data()));
    EXPECT_EQ (in[5], 7.0f) << "untouched before any block";

    // Writes that end at 0, 1000 and 2047: the copy starts at the write position.
    for (int end : { 0, 1000, 2047 })
    {
        SCOPED_TRACE (end);
        ring = std::make_unique<Ring>();
        const int total = 2048 * 2 + end;
        ring->write (
            total, [] (int i) { return (float) i; }, [] (int i) { return 2.0f * (float) i; });
        ASSERT_EQ (ring->scopeWrite.load(), end);
        ASSERT_TRUE (scope::snapshotRing (*ring, in.data(), out.data()));
        for (int i = 0; i < 2048; i += 97)
            EXPECT_EQ (in[(size_t) i], (float) (total - 2048 + i)) << i;
        // The output, twice the input, is brought down to its energy.
        for (int i = 1; i < 2048; i += 97)
            EXPECT_NEAR (out[(size_t) i] / in[(size_t) i], 1.0f, 1e-4f) << i;
    }

    // Energies of 1e-6 are matched; one at 1e-12 or less leaves the output as it is.
    struct Case
    {
        float in, out;
        bool matched;
    };
    for (const auto& c : { Case { 1e-3f / 45.25f, 2e-3f / 45.25f, true }, Case { 1e-8f, 0.5f, false }, Case { 0.5f, 0.0f, false } })
    {
        ring = std::make_unique<Ring>();
        ring->write (
            2048, [&] (int) { return c.in; }, [&] (int) { return c.out; });
        ASSERT_TRUE (scope::snapshotRing (*ring, in.data(), out.data()));
        EXPECT_NEAR (out[9], c.matched ? c.in : c.out, std::abs (c.out) * 1e-4f) << c.in << " " << c.out;
    }
}

// A sequence counter that reads odd, then moves during a copy, then holds: the reader must
// copy three times and keep the third copy.
struct ScriptedSeq
{
    std::vector<std::int32_t> reads;
    mutable size_t at = 0;
    mutable std::function<void()> onRead;
    std::int32_t load (std::memory_order = std::memory_order_seq_cst) const
    {
        if (onRead)
            onRead();
        return reads[std::min (at++, reads.size() - 1)];
    }
};

struct ScriptedRing
{
    std::array<std::atomic<float>, scope::ringSize> scopeIn {}, scopeOut {};
    std::atomic<std::int32_t> scopeWrite { 0 };
    ScriptedSeq scopeSeq;
};

TEST (ScopeSnapshot, ACopyIsTakenAgainWhileTheCounterIsOddOrMoves)
{
    auto ring = std::make_unique<ScriptedRing>();
    // Odd; then 4 before and 6 after a copy (moved); then 6 and 6 (whole).
    ring->scopeSeq.reads = { 3, 4, 6, 6, 6 };
    int copies = 0;
    // The data changes with each counter read, so the kept copy shows which attempt it was.
    ring->scopeSeq.onRead = [&] {
        ++copies;
        for (auto& v : ring->scopeIn)
            v.store ((float) copies);
    };
    std::vector<float> in (2048), out (2048);
    ASSERT_TRUE (scope::snapshotRing (*ring, in.data(), out.data()));
    EXPECT_EQ (ring->scopeSeq.at, 5u);
    EXPECT_EQ (in[100], 4.0f) << "the copy made between the two reads of 6";

    // A counter that never settles ends after a bounded number of tries with the last copy.
    ring->scopeSeq.reads = { 1 };
    ring->scopeSeq.at = 0;
    ASSERT_TRUE (scope::snapshotRing (*ring, in.data(), out.data()));
    EXPECT_LE (ring->scopeSeq.at, 20u);
}

// The mean row of the pixels in the column near the colour: where a trace crosses it.
std::optional<float> rowOf (const juce::Image& image, int x, juce::Colour colour, int tolerance = 40)
{
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        if (qmtest::near (image.getPixelAt (x, y), colour, tolerance))
        {
            sum += y + 0.5;
            ++n;
        }
    if (n == 0)
        return std::nullopt;
    return (float) (sum / n);
}

juce::Image paintInto (int w, int h, const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& paint,
                       juce::Colour ground = juce::Colour (0xff050509))
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (ground);
    paint (g, { 0.0f, 0.0f, (float) w, (float) h });
    return image;
}

TEST (ScopePainters, ShapeLocksOnTheNewestRisingCrossing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int n = 2048, w = 400, h = 120;
    std::vector<float> in ((size_t) n), out ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        in[(size_t) i] = 0.5f * (float) std::sin (2.0 * std::numbers::pi * 220.0 * i / 48000.0 + 0.3);
        out[(size_t) i] = 0.8f * in[(size_t) i];
    }
    // The trigger and the window from the rules, computed here on their own.
    int trigger = n - 1;
    for (int i = n - 2; i > n / 2; --i)
        if (in[(size_t) i] <= 0.0f && in[(size_t) i + 1] > 0.0f)
        {
            trigger = i;
            break;
        }
    ASSERT_LT (trigger, n - 1);
    const int m = std::min (trigger, 600), start = trigger - m;
    const float gain = 0.92f / 0.5f;
    const auto image = paintInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
        scope::paintShape (g, a, { in.data(), out.data(), n });
    });
    qmtest::saveShot (image, "shape");
    for (int x : { 20, 100, 200, 300, 380 })
    {
        // The sample under x, and the output trace's y for it.
        const double k = x * (m - 1) / (double) w;
        const int s = start + (int) std::lround (k);
        const float expected = (float) h / 2.0f - (float) h * std::clamp (gain * out[(size_t) s], -1.0f, 1.0f) / 2.0f;
        const auto row = rowOf (image, x, theme::hot);
        ASSERT_TRUE (row.has_value()) << x;
        EXPECT_NEAR (*row, expected, 2.0f) << x;
    }

    // No rising crossing in the newer half: the last 600 samples, ending at n - 2.
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = out[(size_t) i] = (float) (i + 1) / (float) n;
    const auto ramp = paintInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
        scope::paintShape (g, a, { in.data(), out.data(), n });
    });
    const float peak = in[(size_t) n - 2];
    const auto yAt = [&] (int s) { return (float) h / 2.0f - (float) h * 0.92f * in[(size_t) s] / peak / 2.0f; };
    EXPECT_NEAR (*rowOf (ramp, w - 1, theme::hot), yAt (n - 2), 1.5f);
    EXPECT_NEAR (*rowOf (ramp, 0, theme::hot), yAt (n - 2 - 599), 1.5f);
}

TEST (ScopePainters, EnvelopeGridCurvesAndLabels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int n = 2048;
    std::vector<float> quiet ((size_t) n, 0.0f), full ((size_t) n, 1.0f);
    // The grid at 0.75, 0.5 and 0.25 of the height above the bottom, in the faint violet; on a
    // transparent picture the pixel is the colour itself.
    const int h = 160;
    juce::Image grid (juce::Image::ARGB, 400, h, true);
    {
        juce::Graphics g (grid);
        scope::paintEnvelope (g, { 0.0f, 0.0f, 400.0f, (float) h }, { quiet.data(), quiet.data(), n }, false);
    }
    for (float t : { 0.75f, 0.5f, 0.25f })
        EXPECT_TRUE (qmtest::colourNear (grid, 200, (int) ((float) h - t * (float) h), juce::Colour (0x1f9778ffu), 3)) << t;

    // A constant full-scale input runs along the top edge.
    const auto top = paintInto (400, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
        scope::paintEnvelope (g, a, { full.data(), quiet.data(), n }, true);
    });
    const auto topRow = rowOf (top, 200, theme::accentLight, 110);
    ASSERT_TRUE (topRow.has_value());
    EXPECT_NEAR (*topRow, 0.0f, 1.5f);

    // Labels from 360 x 120 up, not at 359.
    for (const auto& [w, labelled] : { std::pair { 360, true }, std::pair { 359, false } })
    {
        const auto image = paintInto (w, 120, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
            scope::paintEnvelope (g, a, { quiet.data(), quiet.data(), n }, false);
        });
        // "-20" above the 0.75 line, at x + 4.
        const int lineY = (int) (120.0f - 0.75f * 120.0f);
        EXPECT_EQ (qmtest::shareNear (image, { 4, lineY - 12, 34, 11 }, theme::textDim, 40) > 0.0, labelled) << w;
    }
}

TEST (ScopePainters, TransferDrawsEqualSignalsOnTheDiagonal)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int n = 2048, w = 300, h = 200;
    std::vector<float> sine ((size_t) n), faint ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        sine[(size_t) i] = 0.7f * (float) std::sin (2.0 * std::numbers::pi * 330.0 * i / 48000.0);
        faint[(size_t) i] = 0.001f * sine[(size_t) i] / 0.7f;
    }
    const auto image = paintInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
        scope::paintTransfer (g, a, { sine.data(), sine.data(), n });
    });
    qmtest::saveShot (image, "transfer");
    // The square is 200 wide, from x = 50; every orange pixel lies on its rising diagonal.
    const auto ink = qmtest::inkBounds (image, juce::Colour (0xff050509), 60);
    ASSERT_FALSE (ink.isEmpty());
    int checked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (qmtest::near (image.getPixelAt (x, y), theme::hot, 50))
            {
                ++checked;
                EXPECT_NEAR ((float) (x - 50) + 0.5f, (float) (h - y) - 0.5f, 2.0f) << x << ", " << y;
            }
    EXPECT_GT (checked, 100);

    // Silence: the gain stops at 0.92 / 0.02 = 46, so 0.001 full scale spans 4.6 % of the half square.
    const auto silent = paintInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
        scope::paintTransfer (g, a, { faint.data(), faint.data(), n });
    });
    juce::Rectangle<int> orange;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (qmtest::near (silent.getPixelAt (x, y), theme::hot, 80))
                orange = orange.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : orange.getUnion ({ x, y, 1, 1 });
    ASSERT_FALSE (orange.isEmpty());
    EXPECT_NEAR (orange.getCentreX(), 150, 2);
    EXPECT_NEAR (orange.getWidth(), 46.0f * 0.001f * 100.0f * 2.0f, 3.0f);
}

// A column tap the test writes: column c of the copy gets the level e / 64 of the scale.
using Tap = mirelka::analysis::RollingSpectrumTapT<14>;

float atLevel (float t)
{
    return std::pow (10.0f, (t * 80.0f - 80.0f) / 20.0f);
}

void writeColumns (Tap& tap, int columns, const std::function<float (int)>& level)
{
    const int spc = tap.samplesPerColumn.load();
    std::vector<float> first ((size_t) spc), second ((size_t) spc);
    // Alternating signs: each column's minimum is minus its maximum.
    for (int c = 0; c < columns; ++c)
    {
        for (int i = 0; i < spc; ++i)
        {
            first[(size_t) i] = (i % 2 == 0 ? 1.0f : -1.0f) * level (c);
            second[(size_t) i] = 0.5f * first[(size_t) i];
        }
        tap.write (first.data(), second.data(), spc);
    }
}

TEST (ScopeWave, ColumnsFollowTheWidthAndEntriesThePixels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto tap = std::make_unique<Tap>();
    tap->prepare (48000.0);
    std::vector<scope::HistoryEntry> copy (scope::historyColumns);
    std::vector<int> asked;
    const auto request = [&] (int n) {
        asked.push_back (n);
        tap->requestColumns (n);
    };
    const auto paint = [&] (int w, int h, bool half, bool line) {
        return paintInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
            scope::paintHistory (copy.data(), g, a, *tap, request, half, line);
        });
    };
    const juce::Colour ground (0xff050509);

    // 40 px ask for 64 columns; nothing is drawn while the request waits.
    EXPECT_TRUE (qmtest::inkBounds (paint (40, 64, true, false), ground, 2).isEmpty());
    EXPECT_EQ (asked, std::vector<int> { 64 });
    EXPECT_TRUE (qmtest::inkBounds (paint (40, 64, true, false), ground, 2).isEmpty());
    EXPECT_EQ (asked.size(), 1u) << "a waiting request is not made again";
    // The writer takes it; nothing is drawn before a column completes.
    tap->write (nullptr, nullptr, 0);
    ASSERT_EQ (tap->columns.load(), 64);
    EXPECT_TRUE (qmtest::inkBounds (paint (40, 64, true, false), ground, 2).isEmpty());

    // Copy entry e holds the level 0.5 + e / 128 of the scale (written column e + 1, the
    // oldest first after a wrap), so on 128 rows it stands at 64 - e.
    writeColumns (*tap, 64, [] (int c) { return atLevel (0.5f + (float) std::max (c - 1, 0) / 128.0f); });
    ASSERT_EQ (tap->columnSamples.load(), 0);
    const auto wave = paint (40, 128, true, true);
    qmtest::saveShot (wave, "wave-40");
    for (int i = 0; i < 39; ++i)
    {
        // Member 2, the output's peak in line mode (drawn over the input's, which it equals
        // once level-matched): the edge through pixel i reads entry floor(i * 64 / 40), at
        // 64 - entry rows from the top.
        const int e = i * 64 / 40, next = std::min ((i + 1) * 64 / 40, 62);
        const auto row = rowOf (wave, i, theme::accentLight, 110);
        ASSERT_TRUE (row.has_value()) << i;
        EXPECT_NEAR (*row, 64.0f - 0.5f * (float) (e + next), 2.0f) << i;
    }

    // The ten members by colour: the input orange (filled at half alpha in fill mode), the
    // output lilac in line mode and violet in fill mode. Strong ink is sorted by its nearest
    // house colour; the fill is read inside the input's band.
    struct Member
    {
        bool half, line;
        bool orangeFill, lilac, violet;
    };
    const Member members[] { { true, true, false, true, false }, { false, true, false, true, false }, { true, false, true, false, true }, { false, false, true, false, true } };
    for (const auto& m : members)
    {
        SCOPED_TRACE (juce::String (m.half ? "half" : "full") + (m.line ? " line" : " fill"));
        const auto image = paint (40, 128, m.half, m.line);
        int lilac = 0, violet = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 40; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) < 0xf0)
                    continue;
                const auto distance = [&c] (juce::Colour k) {
                    const int r = c.getRed() - k.getRed(), g = c.getGreen() - k.getGreen(), b = c.getBlue() - k.getBlue();
                    return r * r + g * g + b * b;
                };
                const int dl = distance (theme::accentLight), dv = distance (theme::accent), dh = distance (theme::hot);
                lilac += dl < dv && dl < dh ? 1 : 0;
                violet += dv < dl && dv < dh ? 1 : 0;
            }
        EXPECT_EQ (lilac > 0, m.lilac) << lilac;
        EXPECT_EQ (violet > 0, m.violet) << violet;
        // Inside the input's band at x = 30: from the baseline up in half mode, round the middle otherwise.
        const int inside = m.half ? 120 : 64;
        const auto halfOrange = ground.interpolatedWith (theme::hot, 0x80 / 255.0f);
        EXPECT_EQ (qmtest::near (image.getPixelAt (30, inside), halfOrange, 12), m.orangeFill);
    }

    // A resize to another column count asks again and clears the history once taken.
    paint (640, 64, true, false);
    EXPECT_EQ (asked.back(), 640);
    tap->write (nullptr, nullptr, 0);
    writeColumns (*tap, 3, [] (int) { return 0.5f; });
    asked.clear();
    EXPECT_FALSE (qmtest::inkBounds (paint (640, 64, true, false), ground, 2).isEmpty());
    EXPECT_TRUE (asked.empty());
    EXPECT_TRUE (qmtest::inkBounds (paint (641, 64, true, false), ground, 2).isEmpty());
    EXPECT_EQ (asked, std::vector<int> { 641 });
    tap->write (nullptr, nullptr, 0);
    EXPECT_EQ (tap->filledColumns.load(), 0);
    EXPECT_TRUE (qmtest::inkBounds (paint (641, 64, true, false), ground, 2).isEmpty());
}

TEST (ScopeTone, GridCurveFallbackAndAnalyser)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int w = 600, h = 200;
    // Grid lines on a transparent picture: alpha 0x33 at 1, 2 and 5 of a decade, 0x12 between.
    juce::Image grid (juce::Image::ARGB, w, h, true);
    {
        juce::Graphics g (grid);
        scope::paintToneGrid (g, { 0.0f, 0.0f, (float) w, (float) h }, 20.0, 20000.0);
    }
    const std::pair<double, int> lines[] { { 100.0, 0x33 }, { 200.0, 0x33 }, { 500.0, 0x33 }, { 300.0, 0x12 }, { 7000.0, 0x12 } };
    for (const auto& [hz, alpha] : lines)
    {
        // A line at a fractional x shares its alpha between two columns; row 55 is clear of
        // the level lines (40, 70, 100, 130, 160).
        const int x = (int) (std::log (hz / 20.0) / std::log (1000.0) * w);
        EXPECT_NEAR (grid.getPixelAt (x, 55).getAlpha() + grid.getPixelAt (x + 1, 55).getAlpha(), alpha, 4) << hz;
    }

    // The tone curve: +10 dB a quarter of the way down.
    scope::SnapshotSpectrum record;
    std::vector<float> sine (2048);
    for (int i = 0; i < 2048; ++i)
        sine[(size_t) i] = 0.5f * (float) std::sin (2.0 * std::numbers::pi * 1000.0 * i / 48000.0);
    const ViewData data { sine.data(), sine.data(), 2048 };
    const scope::ToneCurve plus10 = [] (double) { return 10.0; };
    const auto curve = paintInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
        scope::paintTone (record, g, a, plus10, data, nullptr, 48000.0);
    });
    const auto curveRow = rowOf (curve, 300, theme::hot, 90);
    ASSERT_TRUE (curveRow.has_value());
    EXPECT_NEAR (*curveRow, h / 4.0f, 1.5f);
    // No curve, nothing at all.
    const auto none = paintInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
        scope::paintTone (record, g, a, {}, data, nullptr, 48000.0);
    });
    EXPECT_TRUE (qmtest::inkBounds (none, juce::Colour (0xff050509), 1).isEmpty());

    // The fallback spectrum starts at the top and settles onto the signal: its peak at 1 kHz.
    // Drawn alone on a transparent picture, the highest ink of the fill marks the peak.
    juce::Image settled (juce::Image::ARGB, w, h, true);
    for (int paint = 0; paint < 80; ++paint)
    {
        settled.clear (settled.getBounds());
        juce::Graphics g (settled);
        scope::paintSnapshotSpectrum (record, g, { 0.0f, 0.0f, (float) w, (float) h }, data, 20.0, 20000.0, 48000.0);
    }
    qmtest::saveShot (settled, "tone-fallback");
    int best = -1, bestRow = h;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < bestRow; ++y)
            if (settled.getPixelAt (x, y).getAlpha() > 0x20)
            {
                bestRow = y;
                best = x;
                break;
            }
    EXPECT_NEAR (best, std::log (1000.0 / 20.0) / std::log (1000.0) * w, 4.0);
    EXPECT_LT (bestRow, h / 4) << "a -6 dB sine stands high on the 78 dB scale";
    const scope::ToneCurve flat = [] (double) { return -40.0; };

    // With an analyser and no flag, the analyser's spectrum is drawn; with the flag off, the fallback.
    auto analyser = std::make_unique<face::SpectrumAnalyser>();
    analyser->smoothedDb.fill (-20.0f);
    analyser->heldDb.fill (-10.0f);
    const juce::Colour spectrum (0xff7f93b5);
    const auto withAnalyser = paintInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
        scope::paintTone (record, g, a, flat, data, analyser.get(), 48000.0);
    });
    std::atomic<bool> off { false };
    record.showSpectra = &off;
    const auto flagOff = paintInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
        scope::paintTone (record, g, a, flat, data, analyser.get(), 48000.0);
    });
    const juce::Rectangle<int> band (0, 0, w, h);
    EXPECT_GT (qmtest::shareNear (withAnalyser, band, spectrum, 50), 0.002);
    EXPECT_EQ (qmtest::shareNear (flagOff, band, spectrum, 30), 0.0);
}
TEST (ScopeTone, TheWideTwinPlotsTheWideAnalyser)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int w = 600, h = 200;
    scope::SnapshotSpectrum record;
    std::vector<float> quiet (2048, 0.0f);
    const ViewData data { quiet.data(), quiet.data(), 2048 };
    const scope::ToneCurve flat = [] (double) { return -40.0; };
    auto wide = std::make_unique<scope::WideAnalyser>();
    for (int i = 0; i < scope::WideAnalyser::maxSize; ++i)
        wide->input[(size_t) i] = 0.5f * (float) std::sin (2.0 * std::numbers::pi * 2000.0 * i / 48000.0);
    wide->analyse (14, 16384);
    const juce::Colour spectrum (0xff7f93b5);
    const auto plotted = paintInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
        scope::paintToneWide (record, g, a, flat, data, wide.get(), 48000.0);
    });
    qmtest::saveShot (plotted, "tone-wide");
    // The sine's band stands out at 2 kHz: the average curve's ink there is high in the plot.
    const int x = (int) (std::log (2000.0 / 20.0) / std::log (1000.0) * w);
    const auto row = rowOf (plotted, x, spectrum.withAlpha ((juce::uint8) 0xff), 90);
    ASSERT_TRUE (row.has_value());
    EXPECT_LT (*row, h * 0.3f);
    // Without an analyser the silent snapshot's fallback draws no spectrum ink.
    const auto fallback = paintInto (w, h, [&] (juce::Graphics& g, juce::Rectangle<float> a) {
        scope::paintToneWide (record, g, a, flat, data, nullptr, 48000.0);
    });
    EXPECT_EQ (qmtest::shareNear (fallback, { 0, 0, w, h }, spectrum, 30), 0.0);
}
} // namespace
