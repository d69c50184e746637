// The console's monitor on real amps: its views and timers, the spectrum trace against the
// analyser's bins and a sine's known place, the shape view's fade on a clock of the test's
// own, the drawn views of a loaded Ostrel amp checked against the painters' windows computed
// from the same ring, the web export's description, and the audio thread playing while the
// monitor reads its taps.

#include "chain/ChainCore.h"
#include "face/Theme.h"
#include "face/console/Monitor.h"
#include "products/Products.h"
#include "support/AllocationGuard.h"
#include "support/PlayingAmp.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace
{
using face::FreqAxis;
using face::Monitor;
using face::SpectrumAnalyser;
using qmtest::PlayingAmp;

constexpr int width = 418, height = 200;

std::function<float (int)> sine (double hz, float amplitude, double rate = 48000.0)
{
    return [=] (int i) { return amplitude * (float) std::sin (2.0 * std::numbers::pi * hz * i / rate); };
}

const std::function<float (int)> silence = [] (int) { return 0.0f; };

/** A prepared amp of the product on the tests' factory folder and a monitor over it. */
struct MonitorRig
{
    explicit MonitorRig (const Product& product = products::ostrel(), double rate = 48000.0)
        : amp (product, rate, 256, QM_TEST_FACTORY_DIR), monitor (*amp.processor)
    {
        monitor.setBounds (0, 0, width, height);
    }

    AmpProcessor& processor() { return *amp.processor; }

    /** Plays and pumps until the product's capture plays and sounds at the amp's output. */
    bool playUntilLoaded()
    {
        auto& block = processor().capturedBlock();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (std::chrono::steady_clock::now() < until)
        {
            amp.play (4, sine (220.0, 0.3f));
            processor().timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            float peak = 0.0f;
            for (const auto& v : block.deviceScope().scopeOut)
                peak = std::max (peak, std::abs (v.load()));
            if (block.player().isLoaded() && peak > 1e-3f)
                return true;
        }
        return false;
    }

    /** The monitor painted over the dark ground of a console's scenery, saved for a look. */
    juce::Image paint (const juce::String& name = {})
    {
        juce::Image image (juce::Image::ARGB, monitor.getWidth(), monitor.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (ui::theme::backdrop);
            monitor.paint (g);
        }
        if (name.isNotEmpty())
            qmtest::saveShot (image, name);
        return image;
    }

    /** The ring as the monitor's snapshot reads it. */
    std::pair<std::vector<float>, std::vector<float>> ring()
    {
        std::vector<float> dry (scope::ringSize), wet (scope::ringSize);
        EXPECT_TRUE (scope::snapshotRing (processor().capturedBlock().deviceScope(), dry.data(), wet.data()));
        return { dry, wet };
    }

    juce::ScopedJuceInitialiser_GUI gui;
    PlayingAmp amp;
    Monitor monitor;
};

// Ink by hue on the dark ground: the dry traces are lilac (blue above red), the wet ones hot orange.
bool lilac (juce::Colour c) { return c.getBlue() > 70 && c.getBlue() > c.getRed() + 15; }
bool orange (juce::Colour c) { return c.getRed() > 90 && c.getRed() > c.getBlue() + 40; }
bool inked (juce::Colour c) { return lilac (c) || orange (c); }

/** Rows of a column holding ink of the kind. */
std::vector<int> rowsOf (const juce::Image& image, int x, bool (*kind) (juce::Colour))
{
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        if (kind (image.getPixelAt (x, y)))
            rows.push_back (y);
    return rows;
}

bool nearRow (const std::vector<int>& rows, float y, float tolerance)
{
    return std::any_of (rows.begin(), rows.end(), [&] (int r) { return std::abs ((float) r + 0.5f - y) <= tolerance; });
}

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.emplace_back (it.x1, it.y1);
    return points;
}

std::vector<juce::Point<float>> trace (const SpectrumAnalyser& a, const FreqAxis& axis, double rate, double tilt = 0.0,
                                       juce::Point<float> origin = {})
{
    juce::Path path;
    bool starts = true;
    Monitor::PathSink sink { starts, path, origin };
    Monitor::tracePath (a, axis, rate, tilt, 1000.0, sink);
    EXPECT_FALSE (starts) << "the first point clears the sink's flag";
    return pointsOf (path);
}

TEST (MonitorModes, EachViewShowsWithItsTimerAndNoneHides)
{
    MonitorRig rig;
    auto& m = rig.monitor;
    EXPECT_FALSE (m.isVisible());
    bool clicks = true, childClicks = true;
    m.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_EQ (Monitor::viewNames(), juce::StringArray ({ "None", "Spectrum", "Wave", "Shape", "Envelope", "Transfer" }));
    struct Case
    {
        int mode;
        bool shown;
        int intervalMs; // 0: stopped
    };
    for (const auto& c : { Case { 1, true, 33 }, Case { 0, false, 0 }, Case { 2, true, 16 }, Case { 3, true, 16 }, Case { 4, true, 16 },
                           Case { 5, true, 16 }, Case { 1, true, 33 }, Case { 0, false, 0 } })
    {
        SCOPED_TRACE (c.mode);
        m.setMode (c.mode);
        EXPECT_EQ (m.getMode(), c.mode);
        EXPECT_EQ (m.isVisible(), c.shown);
        EXPECT_EQ (m.isTimerRunning(), c.intervalMs != 0);
        if (c.intervalMs != 0)
        {
            EXPECT_EQ (m.getTimerInterval(), c.intervalMs);
        }
    }
}

TEST (MonitorModes, AnEmptyBandMakesTheWholeComponentTheBand)
{
    MonitorRig rig;
    auto& m = rig.monitor;
    const juce::Rectangle<float> whole (0.0f, 0.0f, (float) width, (float) height);
    for (const auto& b : { juce::Rectangle<float>(), juce::Rectangle<float> (10.0f, 20.0f, 0.0f, 50.0f),
                           juce::Rectangle<float> (10.0f, 20.0f, 80.0f, 0.0f), juce::Rectangle<float> (10.0f, 20.0f, -5.0f, 50.0f) })
    {
        m.band = b;
        EXPECT_EQ (m.drawnBand(), whole) << b.toString();
    }
    m.band = { 10.0f, 20.0f, 80.0f, 50.0f };
    EXPECT_EQ (m.drawnBand(), m.band);

    // The transfer view of a ring holding sound stays inside the band.
    rig.amp.play (16, sine (220.0, 0.3f));
    m.setMode (Monitor::transfer);
    const auto ink = qmtest::inkBounds (rig.paint(), ui::theme::backdrop, 40);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_TRUE (juce::Rectangle<int> (10, 20, 80, 50).contains (ink)) << ink.toString();
}

TEST (MonitorTrace, PointCountsAndTheBinsItReads)
{
    struct Count
    {
        float width;
        size_t points;
    };
    auto a = std::make_unique<SpectrumAnalyser>();
    for (const auto& c : { Count { 1000.0f, 901 }, Count { 100.0f, 257 }, Count { 418.0f, 419 } })
        EXPECT_EQ (trace (*a, { c.width, 90.0f }, 48000.0).size(), c.points) << c.width;

    // The trace draws the held levels: only they are loud here.
    a->heldDb.fill (0.0f);
    auto points = trace (*a, { 400.0f, 90.0f }, 48000.0, 0.0, { 7.0f, 3.0f });
    for (const auto& p : points)
        EXPECT_NEAR (p.y, 3.0f, 1e-3f);
    EXPECT_FLOAT_EQ (points.front().x, 7.0f);
    EXPECT_FLOAT_EQ (points.back().x, 407.0f);

    // An axis from 200 Hz at 48 kHz starts on bin 8.53: the loud bins 0 to 7 below it never
    // lift the first point, which lies between the quiet bins 8 and 9.
    a->heldDb.fill (-90.0f);
    std::fill (a->heldDb.begin(), a->heldDb.begin() + 8, 0.0f);
    points = trace (*a, { 400.0f, 90.0f, 200.0 }, 48000.0);
    EXPECT_NEAR (points.front().y, 90.0f, 1e-3f);
}

TEST (MonitorTrace, AboveHalfTheRateTheTraceLiesOnTheFloorOnceTheBinsRunOut)
{
    // At 44100 Hz the last bin is 22050 Hz; an axis up to 40 kHz runs past it.
    auto a = std::make_unique<SpectrumAnalyser>();
    a->heldDb.fill (0.0f);
    const FreqAxis axis { 900.0f, 90.0f, 20.0, 40000.0 };
    const auto points = trace (*a, axis, 44100.0, 4.5);
    ASSERT_EQ (points.size(), 901u);
    bool passed = false; // the previous point reached the last bin
    int floorStart = -1;
    for (int i = 0; i <= 900; ++i)
    {
        const double f = axis.frequencyAt ((float) i);
        const double tilted = std::log2 (f / 1000.0) * 4.5;
        if (f > 22050.0 && passed)
        {
            EXPECT_FLOAT_EQ (points[(size_t) i].y, 90.0f) << f;
            floorStart = floorStart < 0 ? i : floorStart;
        }
        else
            EXPECT_NEAR (points[(size_t) i].y, juce::jlimit (0.0, 90.0, -tilted), 1e-3) << f;
        passed = f * 2048.0 / 44100.0 >= 1024.0;
    }
    // The floor starts one pixel past 22050 Hz.
    EXPECT_NEAR (axis.frequencyAt ((float) floorStart - 1.0f), 22050.0, 22050.0 * 0.01);
}

/** Puts a frame on one of the processor's spectrum taps as the chain would. */
void offer (chain::SampleTap& tap, int order, const std::function<float (int)>& signal)
{
    tap.windowOrder = order;
    tap.windowSize = 1 << order;
    for (int i = 0; i < tap.windowSize; ++i)
        tap.window[(size_t) i] = signal (i);
    tap.ready.store (true);
}

TEST (MonitorSpectrum, ASineFromTheTapPeaksAtItsFrequencyWithTheTilt)
{
    MonitorRig rig;
    auto& m = rig.monitor;
    auto& first = rig.processor().chain().tap (chain::ChainCore::Tap::ampOutput);
    auto& second = rig.processor().chain().tap (chain::ChainCore::Tap::cabinetOutput);
    m.setMode (Monitor::spectrum);

    // Two sines at -26 dB (0.05) at 1 and 4 kHz, on the same share of a bin, so the window
    // loses as much at each; the 4 kHz one is two octaves up: 9 dB of tilt, still on the plot.
    const auto pair = [] (int i) { return sine (1000.0, 0.05f) (i) + sine (4000.0, 0.05f) (i); };
    // Frames enough for the smoothed levels to settle from the floor.
    for (int i = 0; i < 40; ++i)
    {
        offer (first, 11, pair);
        offer (second, 11, silence);
        m.timerCallback();
        ASSERT_FALSE (first.ready.load()) << "the frame was taken";
    }
    const int bin1k = (int) std::round (1000.0 * 2048.0 / 48000.0), bin4k = (int) std::round (4000.0 * 2048.0 / 48000.0);
    const float held1k = m.analyser (0).heldDb[(size_t) bin1k], held4k = m.analyser (0).heldDb[(size_t) bin4k];
    EXPECT_NEAR (held1k, -26.0f - 1.0f, 1.5f) << "the sine's level less the window's loss between bins";
    EXPECT_NEAR (held1k, held4k, 0.2f);

    const FreqAxis axis { 900.0f, 90.0f };
    const auto points = trace (m.analyser (0), axis, 48000.0, 4.5);
    const auto xOf = [] (double hz) { return 900.0 * std::log10 (hz / 20.0) / 3.0; };
    const auto peakNear = [&] (double hz) {
        juce::Point<float> best { 0.0f, 1e9f };
        for (const auto& p : points)
            if (std::abs (p.x - xOf (hz)) < 20.0 && p.y < best.y)
                best = p;
        return best;
    };
    const auto p1 = peakNear (1000.0), p4 = peakNear (4000.0);
    EXPECT_NEAR (p1.x, xOf (1000.0), 2.0);
    EXPECT_NEAR (p4.x, xOf (4000.0), 2.0);
    EXPECT_NEAR (p1.y, -held1k, 1.0f) << "no tilt at 1 kHz";
    EXPECT_NEAR (p1.y - p4.y, 9.0f, 1.0f) << "4.5 dB an octave";

    // Painted: the first spectrum's ink is highest over 1 kHz and 4 kHz of the 418 px plot.
    const auto image = rig.paint ("spectrum");
    const auto column = [&] (double hz) { return (int) std::round (width * std::log10 (hz / 20.0) / 3.0); };
    int top = height, topX = -1;
    for (int x = 0; x < column (2000.0); ++x)
        for (int y = 0; y < top; ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.3f)
            {
                top = y;
                topX = x;
            }
    EXPECT_NEAR (topX, column (1000.0), 3);
    EXPECT_NEAR ((float) top, -held1k * height / 90.0f, 3.0f);
}

TEST (MonitorSpectrum, FramesOfAnotherOrderAgeTheAnalyser)
{
    MonitorRig rig;
    auto& m = rig.monitor;
    auto& tap = rig.processor().chain().tap (chain::ChainCore::Tap::ampOutput);
    m.setMode (Monitor::spectrum);
    for (int i = 0; i < 40; ++i)
    {
        offer (tap, 11, sine (1000.0, 0.5f));
        m.timerCallback();
    }
    const int bin = 43;
    const float held = m.analyser (0).heldDb[bin];
    ASSERT_GT (held, -20.0f);

    struct Case
    {
        const char* label;
        int order; // 0: no frame
    };
    float expected = held;
    for (const auto& c : { Case { "order 12", 12 }, Case { "no frame", 0 }, Case { "order 10", 10 }, Case { "order 14", 14 } })
    {
        SCOPED_TRACE (c.label);
        if (c.order != 0)
            offer (tap, c.order, sine (1000.0, 0.5f));
        m.timerCallback();
        expected -= 0.8f;
        EXPECT_FALSE (tap.ready.load());
        EXPECT_EQ (m.analyser (0).order, 11);
        EXPECT_NEAR (m.analyser (0).heldDb[bin], expected, 1e-3f);
    }
    // Another view leaves the analysers alone.
    m.setMode (Monitor::wave);
    offer (tap, 12, silence);
    m.timerCallback();
    EXPECT_NEAR (m.analyser (0).heldDb[bin], expected, 1e-3f);
    EXPECT_TRUE (tap.ready.load());
}

TEST (MonitorFade, TheShapeStaysThroughShortSilenceThenFadesAndSoundBringsItBack)
{
    MonitorRig rig;
    auto& m = rig.monitor;
    double now = 1000.0;
    m.setClock ([&] { return now; });
    m.fades = true;
    m.setMode (Monitor::shape);

    // One frame: the fade step at `at` ms, then the paint that snapshots the ring.
    const auto frame = [&] (double at) {
        now = at;
        m.timerCallback();
        rig.paint();
    };
    rig.amp.play (16, sine (220.0, 0.3f));
    frame (1000.0);
    EXPECT_GT (m.dryPeak(), 0.01f);
    EXPECT_FLOAT_EQ (m.opacity(), 1.0f);

    // Silence fills the ring; quiet is first seen at the step of 1010 ms.
    rig.amp.play (12, silence);
    frame (1005.0);
    EXPECT_LT (m.dryPeak(), 0.003f) << "below -50 dB";
    struct Step
    {
        double atMs;
        float opacity;
    };
    for (const auto& s : { Step { 1010.0, 1.0f }, Step { 1060.0, 1.0f }, Step { 1100.0, 1.0f }, Step { 1110.0, 0.95f },
                           Step { 1210.0, 0.45f }, Step { 1300.0, 0.0f }, Step { 1400.0, 0.0f } })
    {
        frame (s.atMs);
        EXPECT_NEAR (m.opacity(), s.opacity, 1e-4f) << s.atMs;
    }
    // Faded out: nothing drawn, where without fading a silent ring draws its flat line.
    EXPECT_TRUE (qmtest::inkBounds (rig.paint ("shape-faded"), ui::theme::backdrop, 20).isEmpty());
    m.fades = false;
    EXPECT_FALSE (qmtest::inkBounds (rig.paint(), ui::theme::backdrop, 20).isEmpty());
    m.fades = true;

    // Sound: back within 30 ms.
    rig.amp.play (16, sine (220.0, 0.3f));
    rig.paint();
    for (const auto& s : { Step { 1410.0, 1.0f / 3.0f }, Step { 1420.0, 2.0f / 3.0f }, Step { 1430.0, 1.0f } })
    {
        frame (s.atMs);
        EXPECT_NEAR (m.opacity(), s.opacity, 1e-4f) << s.atMs;
    }

    // A view change keeps the fade; a step of half a second counts as 100 ms.
    rig.amp.play (12, silence);
    frame (1440.0);
    frame (1540.0);
    EXPECT_FLOAT_EQ (m.opacity(), 1.0f);
    m.setMode (Monitor::envelope);
    m.setMode (Monitor::shape);
    frame (2040.0);
    EXPECT_NEAR (m.opacity(), 0.5f, 1e-4f);
}

TEST (MonitorViews, ALoadedOstrelAmpDrawsWhatThePaintersWindowsPredict)
{
    MonitorRig rig;
    auto& m = rig.monitor;

    // Before any block: no snapshot, nothing drawn, the dry peak is silence.
    for (const int mode : { Monitor::shape, Monitor::envelope, Monitor::transfer })
    {
        m.setMode (mode);
        EXPECT_TRUE (qmtest::inkBounds (rig.paint(), ui::theme::backdrop, 20).isEmpty()) << mode;
        EXPECT_EQ (m.dryPeak(), 0.0f);
    }

    ASSERT_TRUE (rig.playUntilLoaded());
    rig.amp.play (16, sine (220.0, 0.3f));
    const auto [dry, wet] = rig.ring();
    const float w = (float) width, h = (float) height;

    // SHAPE: the window of up to 600 samples ends at the last rising crossing of dry in the
    // later half; dry's rising crossings inside it lie on the centre line where the window puts them.
    m.setMode (Monitor::shape);
    auto image = rig.paint ("shape");
    int trigger = scope::ringSize - 1;
    for (int i = scope::ringSize - 2; i > scope::ringSize / 2; --i)
        if (dry[(size_t) i] <= 0.0f && dry[(size_t) i + 1] > 0.0f)
        {
            trigger = i;
            break;
        }
    ASSERT_LT (trigger, scope::ringSize - 1) << "a 220 Hz sine crosses zero in the later half";
    const int start = trigger - 600;
    float peak = 0.02f;
    for (int j = start; j < trigger; ++j)
        peak = std::max ({ peak, std::abs (dry[(size_t) j]), std::abs (wet[(size_t) j]) });
    // Every 40th sample of dry where the window puts it, at its height scaled to the window's
    // peak; the rising crossings among them on the centre line.
    const float gain = 0.92f / peak;
    int crossings = 0;
    for (int j = start; j < trigger; ++j)
    {
        const bool rising = dry[(size_t) j] <= 0.0f && dry[(size_t) j + 1] > 0.0f;
        if ((j - start) % 40 != 0 && ! rising)
            continue;
        const int x = (int) std::floor ((float) (j - start) / 599.0f * w);
        if (x < 2 || x > width - 3)
            continue;
        const float y = h / 2.0f - h / 2.0f * juce::jlimit (-1.0f, 1.0f, gain * dry[(size_t) j]);
        bool found = false;
        for (int dx = -1; dx <= 1 && ! found; ++dx)
            found = nearRow (rowsOf (image, x + dx, inked), y, 3.0f);
        EXPECT_TRUE (found) << "dry sample " << j << " at " << x << ", " << y;
        crossings += rising ? 1 : 0;
    }
    EXPECT_GE (crossings, 2);

    // ENVELOPE: 128 parts of 16 samples; each part's dry peak at (dB + 80) / 80 of the height.
    m.setMode (Monitor::envelope);
    image = rig.paint ("envelope");
    for (const int k : { 5, 31, 64, 90, 122 })
    {
        float part = 0.0f;
        for (int j = 16 * k; j < 16 * (k + 1); ++j)
            part = std::max (part, std::abs (dry[(size_t) j]));
        const float t = juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (part) + 80.0f) / 80.0f);
        const int x = (int) std::round ((float) k / 127.0f * w);
        bool found = false;
        for (int dx = -1; dx <= 1 && ! found; ++dx)
            found = nearRow (rowsOf (image, std::clamp (x + dx, 0, width - 1), inked), h - t * h, 3.0f);
        EXPECT_TRUE (found) << "part " << k;
    }

    // TRANSFER: inside the largest centred square, 200 x 200 at x 109, reaching most of it.
    m.setMode (Monitor::transfer);
    image = rig.paint ("transfer");
    const auto ink = qmtest::inkBounds (image, ui::theme::backdrop, 40);
    const juce::Rectangle<int> square (109, 0, 200, 200);
    EXPECT_TRUE (square.contains (ink)) << ink.toString();
    EXPECT_GT (ink.getWidth(), 150);
    EXPECT_GT (ink.getHeight(), 120);

    // WAVE: one column per pixel. The first paint asks the history for 418 columns and draws
    // nothing; three seconds of silence, then half a second of sound: the loud columns are
    // the newest, at the right.
    m.setMode (Monitor::wave);
    EXPECT_TRUE (qmtest::inkBounds (rig.paint(), ui::theme::backdrop, 20).isEmpty());
    rig.amp.play (600, silence);
    const auto& history = rig.processor().capturedBlock().deviceScope().scopeTap;
    EXPECT_EQ (history.columns.load(), width);
    const int loudBlocks = 94; // 24064 samples: 70 columns of 344
    rig.amp.play (loudBlocks, sine (220.0, 0.3f));
    image = rig.paint ("wave");
    const int loudColumns = loudBlocks * 256 / history.samplesPerColumn.load();
    const auto upper = [&] (int x) { return ! rowsOf (image, x, inked).empty() && rowsOf (image, x, inked).front() < height / 2; };
    for (const int x : { 5, 100, 300, width - loudColumns - 8 })
        EXPECT_FALSE (upper (x)) << "silent at " << x;
    for (const int x : { width - loudColumns + 6, width - 30, width - 4 })
        EXPECT_TRUE (upper (x)) << "loud at " << x;
}

TEST (MonitorExport, TheShapeViewsDescriptionIsItsGolden)
{
    MonitorRig rig;
    juce::Component parent;
    parent.setBounds (0, 0, 800, 600);
    parent.addChildComponent (rig.monitor);
    rig.monitor.setBounds (30, 40, width, height);
    rig.monitor.band = { 5.5f, 6.0f, 200.0f, 100.1f };
    rig.monitor.fades = true;
    const juce::String golden =
        R"j({"dry":{"colour":"#b9a6ffbf","width":1,"tap":"the amp's input: the captured block's own, after INPUT and the gate, before the model; channel 0"},)j"
        R"j("wet":{"colour":"#ff8a3dff","width":1.600000023841858,"tap":"the amp's output: the model's, before the tone stack, the delay, the room and the cabinet; channel 0"},)j"
        R"j("tapSamples":2048,"window":"back from the last rising zero crossing of dry in the tap's later half (its end if none)",)j"
        R"j("samples":600,"fill":0.9200000166893005,"peakFloor":0.019999999552965164,"fps":60,)j"
        R"j("noFrame":"no fresh tap since the last frame: nothing drawn","band":{"x":35.5,"y":46,"w":200,"h":100.0999984741211},)j"
        R"j("silence":{"fades":true,"judgedOn":"dry's peak over the tap; no frame is no sound","quietDb":-50,"quietMs":100,"fadeOutMs":200,"fadeInMs":30}})j";
    const auto text = rig.monitor.describeTap();
    EXPECT_EQ (text, golden);
    // JUCE's own reader takes it, members in the order written.
    const auto parsed = juce::JSON::parse (text);
    ASSERT_TRUE (parsed.isObject());
    juce::StringArray keys;
    for (const auto& p : parsed.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    EXPECT_EQ (keys.joinIntoString (" "), "dry wet tapSamples window samples fill peakFloor fps noFrame band silence");
    EXPECT_EQ ((double) parsed["fill"], (double) 0.92f);
    parent.removeChildComponent (&rig.monitor);
}

TEST (MonitorConcurrency, AudioPlaysWhileTheTimerTakesFramesAndPaints)
{
    MonitorRig rig;
    auto& m = rig.monitor;
    m.fades = true;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (1, 256);
        juce::MidiBuffer midi;
        int n = 0;
        while (! stop.load())
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, 0.3f * (float) std::sin (2.0 * std::numbers::pi * 220.0 * (n++) / 48000.0));
            rig.processor().processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    juce::Image image (juce::Image::ARGB, width, height, true);
    std::size_t timerAllocations = 0;
    for (int round = 0; round < 3; ++round)
        for (const int mode : { Monitor::spectrum, Monitor::wave, Monitor::shape, Monitor::envelope, Monitor::transfer })
        {
            m.setMode (mode);
            const int from = blocks.load();
            // Frames until the audio thread has moved on by a few blocks, however slow it runs.
            while (blocks.load() < from + 8 && std::chrono::steady_clock::now() < deadline)
            {
                {
                    qmtest::AllocationGuard guard;
                    m.timerCallback();
                    timerAllocations += guard.allocations();
                }
                juce::Graphics g (image);
                m.paint (g);
            }
        }
    stop = true;
    audio.join();
    EXPECT_LT (std::chrono::steady_clock::now(), deadline);
    EXPECT_EQ (timerAllocations, 0u);
}

TEST (MonitorConcurrency, TheTimerTakesNoHeapAndPaintingDoesNotGrow)
{
    // The timer's work (taking frames, analysing, the fade) allocates nothing. A paint's only
    // heap use is the renderer's paths and edge tables: as many on the fortieth frame as on
    // the third, so nothing piles up or is made afresh as time goes on.
    MonitorRig rig;
    auto& m = rig.monitor;
    m.fades = true;
    auto& tap = rig.processor().chain().tap (chain::ChainCore::Tap::ampOutput);
    rig.amp.play (16, sine (220.0, 0.3f));
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (const int mode : { Monitor::spectrum, Monitor::wave, Monitor::shape, Monitor::envelope, Monitor::transfer })
    {
        SCOPED_TRACE (Monitor::viewNames()[mode]);
        m.setMode (mode);
        std::vector<std::size_t> paints;
        for (int frame = 0; frame < 40; ++frame)
        {
            rig.amp.play (1, sine (220.0, 0.3f));
            offer (tap, 11, sine (1000.0, 0.5f));
            {
                qmtest::AllocationGuard guard;
                m.timerCallback();
                EXPECT_EQ (guard.allocations(), 0u) << "frame " << frame;
            }
            qmtest::AllocationGuard guard;
            {
                juce::Graphics g (image);
                m.paint (g);
            }
            paints.push_back (guard.allocations());
        }
        EXPECT_LE (paints.back(), paints[2] + paints[2] / 10 + 2);
    }
}
} // namespace
