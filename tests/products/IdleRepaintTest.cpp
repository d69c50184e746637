// The consoles' scopes and tuner repaint only when what they draw changed. Each console
// product's editor as a host opens it (createEditor on a prepared amp over the test factory
// folder); its monitor and tuner face are counted by the UI kit's repaint log, a cached image to
// which the framework hands every repaint of a component. The parts' timers, the processor's
// and the tuner reading's clock are stepped by hand while blocks are played between the
// ticks: silence asks for no repaint at all, and what a paint would draw then is what was
// last drawn; a tone asks for repaints, and the pictures show it where the Part's formulas
// put it (the envelope's height by the ring's own peaks, the needle by the tone's cents).

#include "face/TunerFace.h"
#include "face/console/Monitor.h"
#include "processor/AmpProcessor.h"
#include "processor/TunerReading.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ui/RepaintLog.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
/** Counts the repaints the framework hands a part (every repaint goes through its cached
    image first) and paints the part as it is. The part owns it. */
qmtest::RepaintLog& countRepaints (juce::Component& part)
{
    return qmtest::RepaintLog::on (part, true);
}

template <typename Part>
std::vector<Part*> partsOf (juce::Component& root)
{
    std::vector<Part*> found;
    if (auto* p = dynamic_cast<Part*> (&root))
        found.push_back (p);
    for (auto* child : root.getChildren())
        for (auto* p : partsOf<Part> (*child))
            found.push_back (p);
    return found;
}

/** The part's picture as its paint draws it now, on a transparent ground. */
juce::Image pictureOf (juce::Component& part)
{
    juce::Image image (juce::Image::ARGB, std::max (1, part.getWidth()), std::max (1, part.getHeight()), true);
    juce::Graphics g (image);
    part.paint (g);
    return image;
}

/** Pixel for pixel, but for those in the area left out. */
::testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> leftOut = {})
{
    if (a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";
    int differ = 0;
    juce::Rectangle<int> where;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y) && ! leftOut.contains (x, y))
            {
                ++differ;
                where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
            }
    if (differ == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " pixels differ in " << where.toString();
}

constexpr double rate = 48000.0;
// A4 20 cents sharp: the needle's place is known without the tuner.
const double toneHz = 440.0 * std::pow (2.0, 20.0 / 1200.0);

std::function<float (int)> tone()
{
    return [] (int i) { return (float) (0.3 * std::sin (2.0 * std::numbers::pi * toneHz * i / rate)); };
}

const std::function<float (int)> silence = [] (int) { return 0.0f; };

/** A console product's editor opened over a prepared amp, its parts found and counted, and
    every clock the parts read stepped by the test. */
struct Dashboard
{
    explicit Dashboard (const Product& product) : amp (product, rate, 256, QM_TEST_FACTORY_DIR)
    {
        amp.set ("tuner_on", 1.0f);
        amp.set ("tuner_mute", 0.0f);
        amp.processor->tunerReading().setClock ([this] { return nowMs; });
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        editor.reset (amp.processor->createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        if (editor == nullptr)
            return;
        monitors = partsOf<face::Monitor> (*editor);
        tuners = partsOf<face::TunerFace> (*editor);
        for (auto* m : monitors)
        {
            m->setClock ([this] { return (double) nowMs; });
            monitorCounts.push_back (&countRepaints (*m));
        }
        for (auto* t : tuners)
            tunerCounts.push_back (&countRepaints (*t));
    }

    ~Dashboard()
    {
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    /** One 33 ms step: its blocks played, the monitors' tick at 16 ms, then at 33 ms the
        processor's, the monitors' and the tuner faces'. */
    void step (const std::function<float (int)>& signal)
    {
        amp.play (3, signal); // 256-frame blocks, 16 ms
        nowMs += 16;
        for (auto* m : monitors)
            m->timerCallback();
        amp.play (3, signal);
        nowMs += 17;
        amp.processor->timerCallback();
        for (auto* m : monitors)
            m->timerCallback();
        for (auto* t : tuners)
            t->timerCallback();
    }

    void steps (int n, const std::function<float (int)>& signal)
    {
        for (int i = 0; i < n; ++i)
            step (signal);
    }

    static int total (const std::vector<qmtest::RepaintLog*>& counters)
    {
        int n = 0;
        for (auto* c : counters)
            n += c->count();
        return n;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
    juce::uint32 nowMs = 1000;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::vector<face::Monitor*> monitors;
    std::vector<face::TunerFace*> tuners;
    std::vector<qmtest::RepaintLog*> monitorCounts, tunerCounts;
};

struct Case
{
    // The name apart from the product: naming the tests must not build the products (and read
    // their skins' files) when the suite registers, before another test's fresh process sets
    // its art folder.
    const char* name;
    const Product& (*product)();
    bool monitor; // the editor owns a monitor
    bool tuner;   // its tuner face shows
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

class IdleRepaint : public ::testing::TestWithParam<Case>
{
};

// Ticks enough for a silent amp's spectra to fall below the plot and its tuner to let go.
constexpr int settleSteps = 240, countedSteps = 60;

TEST_P (IdleRepaint, SilenceRepaintsNothingAndATonePaintsItsLevelAndNeedle)
{
    Dashboard d (GetParam().product());
    ASSERT_NE (d.editor, nullptr);
    ASSERT_EQ (d.monitors.size(), GetParam().monitor ? 1u : 0u);
    ASSERT_EQ (d.tuners.size(), 1u) << "every console has its tuner face";
    auto& face = *d.tuners.front();
    ASSERT_EQ (face.isVisible(), GetParam().tuner);
    ASSERT_TRUE (face.isOn());

    // The tuner face: silence, then a tone, then silence again.
    d.steps (settleSteps, silence);
    const auto idleFace = pictureOf (face);
    const int before = Dashboard::total (d.tunerCounts);
    d.steps (countedSteps, silence);
    EXPECT_EQ (Dashboard::total (d.tunerCounts), before) << "a silent tuner repaints nothing";
    EXPECT_TRUE (samePixels (pictureOf (face), idleFace)) << "and its picture has not changed";

    d.steps (120, tone());
    const int toned = Dashboard::total (d.tunerCounts);
    if (GetParam().tuner)
    {
        EXPECT_GT (toned, before) << "a tone moves the tuner";
        EXPECT_EQ (face.reading().first, 69) << "A4";
        // Full view (W x H): a = W - 36, e = min (a, 96), r = a - e, gap = min (r, 8),
        // x0 = e + 18 + gap, s = (r - gap) - min (r - gap, 18); the needle at x0 + (c + 50) s / 100.
        // Compact: a = W - 20 less 64 and 54, gap = min (a, 6), x3 = 64 + 10 + 54 + gap, s = a - gap.
        const float W = (float) face.getWidth();
        float x = 0.0f, y = 0.0f;
        if (face.getHeight() > 40)
        {
            const float a = W - 36.0f, e = std::min (a, 96.0f), r = a - e, gap = std::min (r, 8.0f);
            const float s = (r - gap) - std::min (r - gap, 18.0f);
            x = e + 18.0f + gap + 70.0f * s / 100.0f;
            y = 12.0f;
        }
        else
        {
            const float a = W - 20.0f - 64.0f - 54.0f, gap = std::min (a, 6.0f);
            x = 64.0f + 10.0f + 54.0f + gap + 70.0f * (a - gap) / 100.0f;
            y = (float) face.getHeight() / 2.0f;
        }
        const auto picture = pictureOf (face);
        qmtest::saveShot (picture, juce::String (GetParam().product().name) + "-tuner-tone");
        double sum = 0.0;
        int count = 0;
        for (int px = 0; px < picture.getWidth(); ++px)
            if (qmtest::near (picture.getPixelAt (px, (int) y), face.deviationColour(), 40))
                sum += px + 0.5, ++count;
        ASSERT_GT (count, 0) << "the needle crosses row " << y;
        // A cent of the tuner's reading is under two pixels of these scales.
        EXPECT_NEAR (sum / count, x, 3.0) << "the needle at +20 cents";
    }
    else
        EXPECT_EQ (toned, before) << "a hidden face asks for nothing";

    d.steps (settleSteps, silence);
    const int after = Dashboard::total (d.tunerCounts);
    const auto silentAgain = pictureOf (face);
    d.steps (countedSteps, silence);
    EXPECT_EQ (Dashboard::total (d.tunerCounts), after);
    EXPECT_TRUE (samePixels (pictureOf (face), silentAgain));
    if (GetParam().tuner)
    {
        EXPECT_TRUE (samePixels (silentAgain, idleFace)) << "the last repaint of the tone's end brought the idle face back";
    }

    if (d.monitors.empty())
        return;
    // The monitor, each view: silence, a tone, silence.
    auto& monitor = *d.monitors.front();
    auto& counted = *d.monitorCounts.front();
    for (int view = face::Monitor::spectrum; view <= face::Monitor::transfer; ++view)
    {
        SCOPED_TRACE (face::Monitor::viewNames()[view]);
        monitor.setMode (view);
        // The wave's newest column moves the line's right end by the share of it filled, under a
        // pixel: its last two columns and the stroke's end past them may differ without a repaint.
        const auto band = monitor.drawnBand().getSmallestIntegerContainer();
        const auto end = view == face::Monitor::wave ? juce::Rectangle<int> (band.getRight() - 2, band.getY() - 2, 4, band.getHeight() + 4)
                                                     : juce::Rectangle<int>();
        d.steps (settleSteps, silence);
        const auto idle = pictureOf (monitor);
        const int quiet = counted.count();
        d.steps (countedSteps, silence);
        EXPECT_EQ (counted.count(), quiet) << "a silent amp's monitor repaints nothing";
        EXPECT_TRUE (samePixels (pictureOf (monitor), idle, end));

        d.steps (30, tone());
        EXPECT_GE (counted.count(), quiet + 10) << "a tone repaints the view";
        if (view == face::Monitor::envelope)
        {
            // Each of 128 parts of the ring's 2048 samples at (dB + 80) / 80 of the band by its
            // dry peak: the ring read here, apart from the monitor.
            std::vector<float> dry (scope::ringSize), wet (scope::ringSize);
            ASSERT_TRUE (scope::snapshotRing (d.amp.processor->capturedBlock().deviceScope(), dry.data(), wet.data()));
            const auto picture = pictureOf (monitor);
            qmtest::saveShot (picture, juce::String (GetParam().product().name) + "-envelope-tone");
            const auto plot = monitor.drawnBand();
            for (const int k : { 10, 64, 120 })
            {
                float part = 0.0f;
                for (int j = 16 * k; j < 16 * (k + 1); ++j)
                    part = std::max (part, std::abs (dry[(size_t) j]));
                const float t = std::clamp ((20.0f * std::log10 (part) + 80.0f) / 80.0f, 0.0f, 1.0f);
                const int x = (int) std::round (plot.getX() + (float) k / 127.0f * plot.getWidth());
                const float yExpected = plot.getBottom() - t * plot.getHeight();
                bool found = false;
                for (int dx = -1; dx <= 1 && ! found; ++dx)
                    for (int py = 0; py < picture.getHeight() && ! found; ++py)
                        found = picture.getPixelAt (std::clamp (x + dx, 0, picture.getWidth() - 1), py).getAlpha() > 100
                                && std::abs ((float) py + 0.5f - yExpected) <= 3.0f;
                EXPECT_TRUE (found) << "part " << k << " at " << x << ", " << yExpected;
            }
        }
        d.steps (settleSteps, silence);
        const int settled = counted.count();
        const auto silent = pictureOf (monitor);
        d.steps (countedSteps, silence);
        EXPECT_EQ (counted.count(), settled) << "silent again, nothing";
        EXPECT_TRUE (samePixels (pictureOf (monitor), silent, end));
    }
    monitor.setMode (face::Monitor::none);
}

INSTANTIATE_TEST_SUITE_P (Consoles, IdleRepaint,
                          ::testing::Values (Case { "TamselAmp", &products::tamsel, true, true }, Case { "OstrelAmp", &products::ostrel, true, true },
                                             Case { "KelbryAmp", &products::kelbry, true, true }, Case { "CorvaneAmp", &products::corvane, false, false },
                                             Case { "VintryAmp", &products::vintry, true, true }),
                          [] (const auto& tested) { return std::string (tested.param.name); });
} // namespace
