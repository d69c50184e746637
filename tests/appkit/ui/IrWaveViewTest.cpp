// The impulse-response view: what it reads of files sox writes, its envelope against a Python
// oracle, the zoom stepped by hand, drags with events made by hand, its menu through the test
// hook, and its picture at points computed from the drawing rules.

#include "Widgets.h"
#include "appkit/ui/IrWaveView.h"
#include "face/Menus.h"
#include "support/AllocationGuard.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace
{
namespace fs = std::filesystem;
using mirelka::appkit::IrWaveView;

std::string quoted (const fs::path& path)
{
    return "'" + path.string() + "'";
}

// A response written by sox: a 1 kHz sine over the given format options and length. The
// options go before the null input too, so that a length in samples counts at the file's rate.
juce::MemoryBlock soxResponse (const qmtest::TempDir& dir, const std::string& name, const std::string& format,
                               const std::string& length)
{
    const auto path = dir.path() / name;
    const auto command = "sox -q " + format + " -n " + format + " " + quoted (path) + " synth " + length + " sine 1000";
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
    juce::MemoryBlock bytes;
    juce::File (path.string()).loadFileAsData (bytes);
    return bytes;
}

// 16-bit mono WAV bytes of the samples at the rate, written by hand so a test can say exactly
// what the response holds; dataClaim, when set, is the audio chunk's claimed size.
juce::MemoryBlock wavOf (const std::vector<float>& samples, int rate, juce::uint32 dataClaim = 0)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (juce::uint32) samples.size() * 2;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (rate);
    out.writeInt (rate * 2);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) (dataClaim != 0 ? dataClaim : dataBytes));
    for (const auto s : samples)
        out.writeShort ((short) juce::jlimit (-32767, 32767, juce::roundToInt (s * 32767.0f)));
    return out.getMemoryBlock();
}

// A response of the length whose first sample is full scale and the rest silent: the picture
// then shows the grids without the waveform over them.
juce::MemoryBlock impulseOf (double lengthMs, int rate = 48000)
{
    std::vector<float> samples ((size_t) std::round (lengthMs * rate / 1000.0), 0.0f);
    samples[0] = 1.0f;
    return wavOf (samples, rate);
}

struct Loaded
{
    Loaded (const juce::MemoryBlock& bytes, int width = 300, int height = 120)
    {
        view.setSize (width, height);
        view.loadFromMemory (bytes.getData(), bytes.getSize());
    }
    juce::ScopedJuceInitialiser_GUI gui;
    IrWaveView view;
};

void expectCleared (const IrWaveView& view)
{
    EXPECT_TRUE (view.infoText().isEmpty());
    EXPECT_TRUE (view.compactInfoText().isEmpty());
    EXPECT_TRUE (view.envelope().empty());
    EXPECT_EQ (view.trimFraction, 1.0f);
    EXPECT_EQ (view.lengthMs(), 0.0);
    EXPECT_EQ (view.shownMs(), 0.0);
    EXPECT_EQ (view.targetMs(), 0.0);
    EXPECT_FALSE (view.isTimerRunning());
}

// Runs the zoom to its end, one 16 ms step at a time: the number of steps.
int runZoom (IrWaveView& view)
{
    int steps = 0;
    while (view.isTimerRunning() && steps < 10000)
    {
        view.timerCallback();
        ++steps;
    }
    return steps;
}

TEST (IrWaveView, InfoLinesOfFilesSoxWrites)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::TempDir dir;
    struct Case
    {
        const char* name;
        const char* format;
        const char* length;
        const char* info;
        const char* compact;
    };
    const Case cases[] = {
        { "stereo24.wav", "-r 48000 -c 2 -b 24", "4800s", "100ms  |  48.0kHz  |  24-bit  |  stereo", "100ms 48/24" },
        { "mono16.wav", "-r 44100 -c 1 -b 16", "4410s", "100ms  |  44.1kHz  |  16-bit  |  mono", "100ms 44.1/16" },
        { "stereo24.aiff", "-r 48000 -c 2 -b 24", "4800s", "100ms  |  48.0kHz  |  24-bit  |  stereo", "100ms 48/24" },
        { "mono16.aiff", "-r 44100 -c 1 -b 16", "4410s", "100ms  |  44.1kHz  |  16-bit  |  mono", "100ms 44.1/16" },
        { "three.wav", "-r 96000 -c 3 -b 16", "9600s", "100ms  |  96.0kHz  |  16-bit  |  3ch", "100ms 96/16" },
        { "long.wav", "-r 32000 -c 1 -b 8", "0.25", "250ms  |  32.0kHz  |  8-bit  |  mono", "250ms 32/8" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        IrWaveView view;
        view.setSize (300, 120);
        const auto bytes = soxResponse (dir, c.name, c.format, c.length);
        view.loadFromMemory (bytes.getData(), bytes.getSize());
        EXPECT_EQ (view.infoText(), juce::String (c.info));
        EXPECT_EQ (view.compactInfoText(), juce::String (c.compact));
        EXPECT_EQ (view.envelope().size(), 512u);
        EXPECT_EQ (view.trimFraction, 1.0f);
    }

    // The lengths the framework's reader and sox agree on.
    IrWaveView view;
    const auto bytes = soxResponse (dir, "exact.wav", "-r 48000 -c 2 -b 24", "4800s");
    view.loadFromMemory (bytes.getData(), bytes.getSize());
    EXPECT_DOUBLE_EQ (view.lengthMs(), 100.0);
}

TEST (IrWaveView, TheFlagshipsFactoryResponseHasTheLengthSoxiReports)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The flagship's default cabinet, as the factory data tool writes it into the build.
    const fs::path file = fs::path (QM_BINARY_DIR) / "factory" / "IRs" / "Deep Field" / "11-red-giant.wav";
    ASSERT_TRUE (fs::exists (file)) << file;
    const auto soxi = [&] (const char* flag) {
        const auto command = std::string ("soxi ") + flag + " " + quoted (file);
        auto* pipe = popen (command.c_str(), "r");
        char line[128] = {};
        const auto read = pipe != nullptr && std::fgets (line, sizeof line, pipe) != nullptr;
        if (pipe != nullptr)
            pclose (pipe);
        EXPECT_TRUE (read) << command;
        return std::atof (line);
    };
    const auto samples = soxi ("-s"), rate = soxi ("-r");
    ASSERT_GT (samples, 0.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (file.string()).loadFileAsData (bytes));
    IrWaveView view;
    view.loadFromMemory (bytes.getData(), bytes.getSize());
    EXPECT_NEAR (view.lengthMs(), samples / rate * 1000.0, 1e-9);
    EXPECT_TRUE (view.infoText().startsWith (juce::String (juce::roundToInt (samples / rate * 1000.0)) + "ms  |  "));
}

// Whatever the cabinet refuses clears the view, also one that held a response before.
TEST (IrWaveView, WhatTheCabinetRefusesClearsTheView)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::TempDir dir;
    std::mt19937 random (7);
    juce::MemoryBlock noise (4096);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (random() & 0xff);
    const auto good = soxResponse (dir, "good.wav", "-r 48000 -c 1 -b 16", "4800s");
    const std::pair<const char*, juce::MemoryBlock> refused[] = {
        { "random bytes", noise },
        { "an empty block", juce::MemoryBlock() },
        { "nine channels", soxResponse (dir, "nine.wav", "-r 48000 -c 9 -b 16", "480s") },
        { "six seconds", soxResponse (dir, "six.wav", "-r 8000 -c 1 -b 16", "6") },
    };
    for (const auto& [what, bytes] : refused)
    {
        SCOPED_TRACE (what);
        IrWaveView view;
        view.setSize (300, 120);
        view.loadFromMemory (good.getData(), good.getSize());
        view.trimFraction = 0.5f;
        view.setViewTarget (20.0);
        ASSERT_TRUE (view.isTimerRunning());
        view.loadFromMemory (bytes.getData(), bytes.getSize());
        expectCleared (view);
    }
}

// A small file whose audio chunk claims far more than it holds (as an embedded response in a
// preset or host state could): the view reads what is there and takes memory in proportion to
// the bytes, not to the claim.
TEST (IrWaveView, AClaimBeyondTheBytesReadsOnlyWhatIsThere)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<float> samples (480, 0.0f);
    samples[10] = 0.5f;
    const auto honest = wavOf (samples, 48000);
    const auto claiming = wavOf (samples, 48000, 48000u * 2u * 4u);
    IrWaveView view;
    view.setSize (300, 120);
    qmtest::AllocationGuard guard;
    view.loadFromMemory (claiming.getData(), claiming.getSize());
    EXPECT_LT (guard.largestAllocation(), 64 * claiming.getSize());
    EXPECT_GT (view.lengthMs(), 0.0);
    EXPECT_LE (view.lengthMs(), 10.0 + 0.5) << "no more than the 480 frames present, and the header's few";

    IrWaveView reference;
    reference.setSize (300, 120);
    reference.loadFromMemory (honest.getData(), honest.getSize());
    EXPECT_NEAR (reference.lengthMs(), 10.0, 1e-9);
}

// The envelope against an independent Python reading of the rule, on random values.
TEST (IrWaveView, PeakEnvelopeMatchesAPythonOracle)
{
    qmtest::TempDir dir;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> value (0.0f, 1.0f);
    std::vector<float> values (100000);
    for (auto& v : values)
        v = value (random);
    const auto input = dir.path() / "values.txt";
    {
        std::ofstream out (input);
        out.precision (9);
        for (const auto v : values)
            out << v << "\n";
    }
    const int counts[] = { 0, 1, 511, 512, 513, 100000 };
    const auto output = dir.path() / "envelopes.txt";
    const std::string script = "import sys\n"
                               "v=[float(x) for x in open(sys.argv[1])]\n"
                               "out=open(sys.argv[2],'w')\n"
                               "for n in map(int, sys.argv[3:]):\n"
                               "  e=[]\n"
                               "  for i in range(512):\n"
                               "    a=n*i//512; b=n*(i+1)//512\n"
                               "    e.append(max(0.0, max(v[a:b]) if b>a else (v[a] if a<n else 0.0)))\n"
                               "  m=max(e)\n"
                               "  if m>0: e=[x/m for x in e]\n"
                               "  out.write(' '.join(repr(x) for x in e)+'\\n')\n";
    std::string command = "python3 -c \"" + script + "\" " + quoted (input) + " " + quoted (output);
    for (const auto n : counts)
        command += " " + std::to_string (n);
    ASSERT_EQ (std::system (command.c_str()), 0);

    std::ifstream expected (output);
    for (const auto n : counts)
    {
        SCOPED_TRACE ("n " + std::to_string (n));
        std::string line;
        ASSERT_TRUE (std::getline (expected, line));
        std::istringstream row (line);
        const auto envelope = IrWaveView::peakEnvelope (values, n);
        ASSERT_EQ (envelope.size(), 512u);
        for (size_t i = 0; i < 512; ++i)
        {
            double oracle = 0.0;
            row >> oracle;
            ASSERT_NEAR (envelope[i], oracle, 1e-6) << "bucket " << i;
        }
    }

    const auto silent = IrWaveView::peakEnvelope (std::vector<float> (1000, 0.0f), 1000);
    EXPECT_EQ (silent, std::vector<float> (512, 0.0f));
}

TEST (IrWaveView, ZoomStepsTowardsItsTargetOnTheTimer)
{
    Loaded loaded (impulseOf (1000.0));
    auto& view = loaded.view;
    ASSERT_DOUBLE_EQ (view.lengthMs(), 1000.0);

    // A tenfold zoom covers 6 % of the remaining log ratio a step: 88 steps.
    view.setViewTarget (100.0);
    EXPECT_EQ (runZoom (view), 88);
    EXPECT_DOUBLE_EQ (view.shownMs(), 100.0);

    // FULL goes back to the whole response, which shownMs 0 stands for.
    view.setViewTarget (0.0);
    EXPECT_EQ (runZoom (view), 88);
    EXPECT_EQ (view.shownMs(), 0.0);

    // A target that is the span already lands at once, without the timer.
    for (const double same : { 1000.0, 5000.0 })
    {
        view.setViewTarget (same);
        EXPECT_FALSE (view.isTimerRunning()) << same;
        EXPECT_EQ (view.shownMs(), same);
    }
}

// The envelope covers the span on screen: a zoom to the first tenth shows the impulse as the
// whole first bucket's worth of a tenth as many samples.
TEST (IrWaveView, EnvelopeFollowsTheSpanOnScreen)
{
    std::vector<float> samples (48000, 0.0f);
    samples[0] = 1.0f;
    samples[4700] = 0.5f; // inside the first 100 ms, in its last few buckets
    samples[40000] = 0.25f;
    Loaded loaded (wavOf (samples, 48000));
    auto& view = loaded.view;
    auto nonZero = [&] {
        int count = 0;
        for (const auto v : view.envelope())
            count += v > 0.0f;
        return count;
    };
    EXPECT_EQ (nonZero(), 3);
    view.setViewTarget (100.0);
    runZoom (view);
    EXPECT_EQ (nonZero(), 2) << "the sample at 833 ms is off screen";
    EXPECT_NEAR (view.envelope()[(size_t) (4700 * 512 / 4800)], 0.5f, 2e-4f);
}

struct DragCase
{
    const char* what;
    double shownSpan; // ms on screen before the press (0: all)
    bool autoZoom;
    float pressX;
    bool ctrl;
    float fraction;  // the trim after the press
    double targetMs; // the zoom target after it
};

TEST (IrWaveView, TrimPressesSnapAndAutoZoom)
{
    const DragCase cases[] = {
        { "snaps to the 100 ms mark", 300.0, false, 105.0f, false, 0.1f, 300.0 },
        { "Ctrl keeps the exact place", 300.0, false, 105.0f, true, 0.105f, 300.0 },
        { "no mark within 19 px", 300.0, false, 150.0f, false, 0.15f, 300.0 },
        { "the nearest mark wins", 300.0, false, 190.0f, false, 0.2f, 300.0 },
        { "auto-zoom in around 15 ms", 0.0, true, 4.5f, true, 0.015f, 75.0 },
        { "auto-zoom out around 280 ms", 300.0, true, 280.0f, false, 0.28f, 350.0 },
        { "no auto-zoom inside 20..80 %", 300.0, true, 150.0f, false, 0.15f, 300.0 },
        { "never under two milliseconds", 300.0, false, 0.0f, true, 0.002f, 300.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Loaded loaded (impulseOf (1000.0));
        auto& view = loaded.view;
        view.manualTrim = view.trimShown = true;
        view.autoZoom = false;
        view.setViewTarget (c.shownSpan);
        runZoom (view);
        view.autoZoom = c.autoZoom;
        std::vector<float> told;
        view.onTrimChanged = [&] (float f) { told.push_back (f); };
        const juce::ModifierKeys mods = c.ctrl ? juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier
                                               : juce::ModifierKeys::leftButtonModifier;
        view.mouseDown (chrometest::mouseAt (view, { c.pressX, 60.0f }, mods));
        EXPECT_EQ (view.dragTarget(), IrWaveView::trim);
        EXPECT_NEAR (view.trimFraction, c.fraction, 1e-6f);
        ASSERT_EQ (told.size(), 1u);
        EXPECT_NEAR (told[0], c.fraction, 1e-6f);
        EXPECT_NEAR (view.targetMs(), c.targetMs, 1e-4) << "the trim is a float fraction";
    }
}

TEST (IrWaveView, ReleasingTheTrimZoomsAroundIt)
{
    Loaded loaded (impulseOf (1000.0));
    auto& view = loaded.view;
    view.manualTrim = view.trimShown = true;
    view.autoZoom = false;
    view.mouseDown (chrometest::mouseAt (view, { 30.0f, 60.0f }, juce::ModifierKeys::ctrlModifier));
    view.autoZoom = true;
    view.mouseUp (chrometest::mouseAt (view, { 30.0f, 60.0f }));
    EXPECT_EQ (view.dragTarget(), IrWaveView::none);
    // Trim at 100 ms: twice that is shown.
    EXPECT_NEAR (view.targetMs(), 200.0, 1e-4);
}

TEST (IrWaveView, ASpanShorterThanTheTrimPullsItIn)
{
    Loaded loaded (impulseOf (1000.0));
    auto& view = loaded.view;
    view.trimShown = true;
    view.trimFraction = 0.5f;
    std::vector<float> told;
    view.onTrimChanged = [&] (float f) { told.push_back (f); };
    view.setViewSpan (200.0);
    EXPECT_FLOAT_EQ (view.trimFraction, 0.2f);
    EXPECT_EQ (told, std::vector<float> { 0.2f });
    view.setViewSpan (500.0);
    EXPECT_EQ (told.size(), 1u) << "a span beyond the trim leaves it";
}

TEST (IrWaveView, FilterMarkersDragCutoffsAndSlopeSteps)
{
    Loaded loaded (impulseOf (1000.0));
    auto& view = loaded.view;
    view.filtersShown = view.hpfOn = view.lpfOn = true;
    view.manualTrim = view.trimShown = true;
    const auto xOf = [] (float hz) { return std::log (hz / 20.0f) * 300.0f / std::log (1000.0f); };
    std::vector<int> steps;
    std::vector<float> cutoffs;
    view.onHpfSlopeStep = [&] (int s) { steps.push_back (s); };
    view.onHpfChanged = [&] (bool on, float hz) {
        EXPECT_TRUE (on);
        cutoffs.push_back (hz);
    };

    // 60 px down: two steps, and 4 px towards the next.
    const auto x = xOf (view.hpfHz);
    view.mouseDown (chrometest::mouseAt (view, { x, 40.0f }));
    EXPECT_EQ (view.dragTarget(), IrWaveView::highPass);
    view.mouseDrag (chrometest::mouseAt (view, { x, 100.0f }));
    EXPECT_EQ (steps, std::vector<int> { 2 });
    view.mouseDrag (chrometest::mouseAt (view, { x, 123.0f }));
    EXPECT_EQ (steps, std::vector<int> { 2 });
    view.mouseDrag (chrometest::mouseAt (view, { x, 124.0f }));
    EXPECT_EQ (steps, (std::vector<int> { 2, 1 }));
    view.mouseDrag (chrometest::mouseAt (view, { x, 40.0f }));
    EXPECT_EQ (steps, (std::vector<int> { 2, 1, -3 }));
    ASSERT_FALSE (cutoffs.empty());
    EXPECT_NEAR (cutoffs.front(), 20.0f * std::pow (1000.0f, x / 300.0f), 1e-3f);

    // Drags stay in their ranges, past either end of the view.
    for (const auto& [to, expected] : { std::pair { 400.0f, 180.0f }, std::pair { -50.0f, 30.0f } })
    {
        view.mouseDrag (chrometest::mouseAt (view, { to, 40.0f }));
        EXPECT_FLOAT_EQ (view.hpfHz, expected);
        EXPECT_FLOAT_EQ (cutoffs.back(), expected);
    }
    view.mouseUp (chrometest::mouseAt (view, { 0.0f, 40.0f }));
    EXPECT_FLOAT_EQ (view.trimFraction, 1.0f) << "a marker drag leaves the trim";

    view.mouseDown (chrometest::mouseAt (view, { xOf (view.lpfHz), 40.0f }));
    EXPECT_EQ (view.dragTarget(), IrWaveView::lowPass);
    view.mouseDrag (chrometest::mouseAt (view, { 0.0f, 40.0f }));
    EXPECT_FLOAT_EQ (view.lpfHz, 4000.0f);
    view.mouseUp (chrometest::mouseAt (view, { 0.0f, 40.0f }));

    // Where both markers are near, the high-pass wins; away from both, the trim.
    view.hpfHz = 1000.0f;
    view.lpfHz = 1100.0f;
    EXPECT_EQ (view.targetAt (xOf (1050.0f)), IrWaveView::highPass);
    EXPECT_EQ (view.targetAt (xOf (1100.0f) + 10.0f), IrWaveView::lowPass);
    EXPECT_EQ (view.targetAt (5.0f), IrWaveView::trim);
    view.manualTrim = false;
    EXPECT_EQ (view.targetAt (5.0f), IrWaveView::none);
    view.filtersShown = false;
    view.manualTrim = true;
    EXPECT_EQ (view.targetAt (xOf (1000.0f)), IrWaveView::trim) << "markers only with the overlay shown";
}

TEST (IrWaveView, FilterGainIsTheButterworthMagnitude)
{
    juce::ScopedJuceInitialiser_GUI gui;
    IrWaveView view;
    EXPECT_FLOAT_EQ (view.filterGain (1000.0f), 1.0f);
    view.hpfOn = true;
    view.hpfSlope = 24; // four poles
    EXPECT_NEAR (view.filterGain (80.0f), std::sqrt (0.5f), 1e-6f);
    EXPECT_NEAR (view.filterGain (40.0f), 1.0f / std::sqrt (1.0f + 256.0f), 1e-6f);
    view.lpfOn = true;
    view.lpfSlope = 6;
    EXPECT_NEAR (view.filterGain (14000.0f), 1.0f / std::sqrt (1.0f + 4.0f) / std::sqrt (1.0f + std::pow (80.0f / 14000.0f, 8.0f)),
                 1e-6f);
}

struct MenuItem
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID != 0)
            items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
    }
    return items;
}

TEST (IrWaveView, ViewMenuThroughTheHook)
{
    struct Answer
    {
        double lengthMs, targetBefore;
        int chosen;
        double targetAfter;
        std::vector<int> enabledIds;
        int tickedId;
    };
    const Answer answers[] = {
        { 1000.0, 100.0, 100, 0.0, { 2, 3, 4, 5, 100 }, 3 },
        { 1000.0, 0.0, 4, 200.0, { 2, 3, 4, 5, 100 }, 100 },
        { 100.0, 0.0, 2, 50.0, { 2, 100 }, 100 },
        { 50.0, 0.0, 0, 0.0, { 100 }, 100 },
    };
    for (const auto& a : answers)
    {
        SCOPED_TRACE (juce::String (a.lengthMs) + " ms, choosing " + juce::String (a.chosen));
        Loaded loaded (impulseOf (a.lengthMs));
        auto& view = loaded.view;
        view.setViewTarget (a.targetBefore);
        runZoom (view);
        std::vector<MenuItem> seen;
        ui::setListAnswerForTests ([&] (const juce::PopupMenu& m, const juce::PopupMenu::Options&) {
            seen = itemsOf (m);
            return a.chosen;
        });
        view.mouseDown (chrometest::mouseAt (view, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        ui::setListAnswerForTests ({});

        ASSERT_EQ (seen.size(), 6u);
        const std::pair<int, const char*> texts[] = { { 2, "50 ms - DRY" }, { 3, "100 ms" }, { 4, "200 ms - WET" }, { 5, "500 ms" }, { 100, "FULL" }, { 200, "MANUAL TRIM" } };
        for (size_t i = 0; i < seen.size(); ++i)
        {
            EXPECT_EQ (seen[i].id, texts[i].first);
            EXPECT_EQ (seen[i].text, juce::String (texts[i].second));
            const auto enabled = std::find (a.enabledIds.begin(), a.enabledIds.end(), seen[i].id) != a.enabledIds.end();
            EXPECT_EQ (seen[i].enabled, enabled) << seen[i].text;
            EXPECT_EQ (seen[i].ticked, seen[i].id == a.tickedId) << seen[i].text;
        }
        EXPECT_EQ (view.targetMs(), a.targetAfter);
    }
}

TEST (IrWaveView, ManualTrimItemAndTheOwnersMenu)
{
    Loaded loaded (impulseOf (1000.0));
    auto& view = loaded.view;
    view.manualTrim = true;
    std::vector<bool> toggles;
    view.onManualTrimToggle = [&] (bool on) { toggles.push_back (on); };
    int asked = 0;
    ui::setListAnswerForTests ([&] (const juce::PopupMenu& m, const juce::PopupMenu::Options&) {
        ++asked;
        const auto items = itemsOf (m);
        EXPECT_TRUE (items.back().enabled);
        EXPECT_EQ (items.back().ticked, view.trimShown);
        return 200;
    });
    const auto rightClick = chrometest::mouseAt (view, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier);
    view.mouseDown (rightClick);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    view.trimShown = true;
    view.mouseDown (rightClick);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (toggles, (std::vector<bool> { true, false }));

    // The owner's menu replaces the view's.
    int ownMenus = 0;
    view.onContextMenu = [&] { ++ownMenus; };
    view.mouseDown (rightClick);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ui::setListAnswerForTests ({});
    EXPECT_EQ (ownMenus, 1);
    EXPECT_EQ (asked, 2);
}

// The answer comes on a later turn; the view may be gone by then.
TEST (IrWaveView, AnAnswerAfterTheViewIsDeletedDoesNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto bytes = impulseOf (1000.0);
    int toggles = 0;
    ui::setListAnswerForTests ([] (const juce::PopupMenu&, const juce::PopupMenu::Options&) { return 200; });
    {
        auto view = std::make_unique<IrWaveView>();
        view->setSize (300, 120);
        view->loadFromMemory (bytes.getData(), bytes.getSize());
        view->manualTrim = true;
        view->onManualTrimToggle = [&] (bool) { ++toggles; };
        view->showViewMenu();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ui::setListAnswerForTests ({});
    EXPECT_EQ (toggles, 0);
}

// Pictures. The background gradient runs from 0xff191920 at the top to 0xff101013 at the
// bottom: the colour of row y of a view of height h.
juce::Colour backgroundAt (float y, float h)
{
    return juce::Colour (0xff191920).interpolatedWith (juce::Colour (0xff101013), y / h);
}

juce::Image pictureOf (IrWaveView& view, const juce::String& name)
{
    face::useLookAndFeel();
    return qmtest::snapshot (view, name);
}

TEST (IrWaveView, EmptyShowsTheGradientAndNoIrOnlyAlsoDisabled)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE (enabled ? "enabled" : "disabled");
        IrWaveView view;
        view.setSize (300, 120);
        view.setEnabled (enabled);
        const auto image = pictureOf (view, enabled ? "empty" : "empty-disabled");
        for (const int y : { 1, 30, 90, 118 })
            EXPECT_TRUE (qmtest::colourNear (image, 5, y, backgroundAt ((float) y + 0.5f, 120.0f), 3));
        const auto ink = qmtest::inkBounds (image, juce::Colour (0xff151519), 10);
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_NEAR (ink.getCentreX(), 150, 3);
        EXPECT_NEAR (ink.getCentreY(), 60, 3);
        EXPECT_LT (ink.getWidth(), 40);
        EXPECT_GT (qmtest::shareNear (image, ink, juce::Colour (0xff3a3a40), 12), 0.05);
    }
}

// Its paint fills it: at full alpha what lies under it is not painted for its repaints, and
// dimmed it lets it show through again, mixed as the alpha says.
TEST (IrWaveView, OpaqueUnlessDimmed)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Under : juce::Component
    {
        int paints = 0;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            g.fillAll (juce::Colours::red);
        }
    } under;
    IrWaveView view;
    under.setSize (320, 140);
    under.addAndMakeVisible (view);
    view.setBounds (10, 10, 300, 120);
    const auto area = view.getBounds();

    auto image = under.createComponentSnapshot (area);
    EXPECT_EQ (under.paints, 0) << "nothing under the view is painted for it";
    const auto top = backgroundAt (30.5f, 120.0f);
    EXPECT_TRUE (qmtest::colourNear (image, 5, 30, top, 3));

    view.setAlpha (0.5f);
    image = under.createComponentSnapshot (area);
    EXPECT_EQ (under.paints, 1) << "dimmed, it shows what lies under it";
    EXPECT_TRUE (qmtest::colourNear (image, 5, 30, juce::Colours::red.interpolatedWith (top, 0.5f), 4));

    view.setAlpha (1.0f);
    under.createComponentSnapshot (area);
    EXPECT_EQ (under.paints, 1);
}

TEST (IrWaveView, LevelLinesSitWhereTheScaleSays)
{
    // Height 200: centre 100, full-scale peak 92 px from it.
    for (const bool db : { true, false })
    {
        SCOPED_TRACE (db ? "dB" : "linear");
        Loaded loaded (impulseOf (1000.0), 300, 200);
        auto& view = loaded.view;
        view.dbScale = db;
        const auto image = pictureOf (view, db ? "levels-db" : "levels-linear");
        // -24 dB of a -48 dB floor is half-way; -6 dB on the linear scale 0.501 of the way.
        const auto offset = 92.0f * (db ? 0.5f : std::pow (10.0f, -6.0f / 20.0f));
        for (const auto row : { std::floor (100.0f - offset), std::floor (100.0f + offset) })
        {
            const auto line = backgroundAt (row + 0.5f, 200.0f).overlaidWith (juce::Colour (0x12ffffff));
            EXPECT_TRUE (qmtest::colourNear (image, 100, (int) row, line, 3)) << row;
            EXPECT_TRUE (qmtest::colourNear (image, 100, (int) row + 2, backgroundAt (row + 2.5f, 200.0f), 3)) << row;
        }
        // The centre line (x 100 is clear of the time marks at 60 and 150).
        EXPECT_TRUE (qmtest::colourNear (image, 100, 100, backgroundAt (100.5f, 200.0f).overlaidWith (juce::Colour (0x14ffffff)), 3));
    }
}

TEST (IrWaveView, TimeMarksOfTheSpan)
{
    Loaded loaded (impulseOf (1000.0), 300, 120);
    auto& view = loaded.view;
    view.setViewTarget (300.0);
    runZoom (view);
    const auto image = pictureOf (view, "marks-300ms");
    for (const double mark : { 25.0, 50.0, 100.0, 200.0, 500.0 })
    {
        const auto shown = mark < 300.0 && 300.0 < 10.0 * mark;
        const auto x = (int) std::floor (mark / 300.0 * 300.0);
        const auto line = backgroundAt (40.5f, 120.0f).overlaidWith (juce::Colour (0x30ffffff));
        // Row 40 is clear of labels, the centre line and the level lines.
        const auto expected = shown ? line : backgroundAt (40.5f, 120.0f);
        EXPECT_TRUE (qmtest::colourNear (image, juce::jmin (x, 299), 40, expected, 4)) << mark;
    }
}

TEST (IrWaveView, TrimShadeMarkerAndHandle)
{
    Loaded loaded (impulseOf (1000.0), 300, 120);
    auto& view = loaded.view;
    view.trimShown = true;
    const auto accent = view.accent;

    // Untrimmed: no shade, the marker 4 px inside the right edge.
    auto image = pictureOf (view, "untrimmed");
    EXPECT_TRUE (qmtest::colourNear (image, 280, 40, backgroundAt (40.5f, 120.0f), 3));
    EXPECT_GT (image.getPixelAt (296, 40).getPerceivedBrightness(), backgroundAt (40.5f, 120.0f).getPerceivedBrightness() + 0.1f);

    // Trimmed at 0.5 with the handle: shade right of x 150, the handle filled with the accent.
    view.trimFraction = 0.5f;
    view.manualTrim = true;
    image = pictureOf (view, "trimmed");
    EXPECT_TRUE (qmtest::colourNear (image, 250, 40, backgroundAt (40.5f, 120.0f).overlaidWith (juce::Colour (0x73000000)), 3));
    EXPECT_TRUE (qmtest::colourNear (image, 100, 40, backgroundAt (40.5f, 120.0f), 3));
    EXPECT_TRUE (qmtest::colourNear (image, 146, 45, accent, 3)) << "handle, clear of its grip lines";
    EXPECT_LT (image.getPixelAt (150, 60).getPerceivedBrightness(), accent.getPerceivedBrightness() - 0.1f) << "grip line";
}

TEST (IrWaveView, ValueLabelStaysInsideTheView)
{
    Loaded loaded (impulseOf (1000.0), 300, 120);
    auto& view = loaded.view;
    view.trimShown = view.manualTrim = true;
    view.autoZoom = false;
    // A trim press at the left edge: "2 ms" (4 characters), a box 40 px wide pushed right.
    view.mouseDown (chrometest::mouseAt (view, { 0.0f, 60.0f }, juce::ModifierKeys::ctrlModifier));
    const auto image = pictureOf (view, "label-left");
    const juce::Colour box (0xdd0e0e12);
    // The box: centre line at 60, anchor 52, top clamp(36, 9, 111) - 8 = 28, so rows 28..44.
    // Everything right of the trim (at 0.6 px) is shaded.
    const auto shaded = backgroundAt (36.5f, 120.0f).overlaidWith (juce::Colour (0x73000000));
    EXPECT_TRUE (qmtest::colourNear (image, 38, 36, shaded.overlaidWith (box), 4)) << "the box's right end, 40 px wide";
    EXPECT_TRUE (qmtest::colourNear (image, 42, 36, shaded, 4)) << "nothing beyond it";
}

TEST (IrWaveView, DisabledVeilCoversALoadedView)
{
    Loaded loaded (impulseOf (1000.0), 300, 120);
    auto& view = loaded.view;
    view.setEnabled (false);
    const auto image = pictureOf (view, "disabled");
    EXPECT_TRUE (qmtest::colourNear (image, 100, 40, backgroundAt (40.5f, 120.0f).overlaidWith (juce::Colour (0xa8141417)), 3));
}

TEST (IrWaveView, OverlayIsPaintedOnlyWhenEnabled)
{
    Loaded loaded (impulseOf (1000.0), 300, 120);
    auto& view = loaded.view;
    int painted = 0;
    juce::Rectangle<float> area;
    view.paintOverlay = [&] (juce::Graphics&, juce::Rectangle<float> r) {
        ++painted;
        area = r;
    };
    pictureOf (view, "overlay");
    EXPECT_EQ (painted, 1);
    EXPECT_EQ (area, juce::Rectangle<float> (0.0f, 0.0f, 300.0f, 120.0f));
    view.setEnabled (false);
    pictureOf (view, "overlay-disabled");
    EXPECT_EQ (painted, 1);
}

TEST (IrWaveView, FilterOverlayOnlyWithAFilterOn)
{
    Loaded loaded (impulseOf (1000.0), 300, 120);
    auto& view = loaded.view;
    view.filtersShown = true;
    // The high-pass marker in the middle of pixel column 70, clear of the time marks.
    view.hpfHz = 20.0f * std::pow (1000.0f, 70.5f / 300.0f);
    const auto off = pictureOf (view, "filters-off");
    view.hpfOn = view.lpfOn = true;
    const auto on = pictureOf (view, "filters-on");
    // Row 30 is on the marker's fourth dash (5 on, 4 off from y 2), above the filter curve.
    EXPECT_TRUE (qmtest::colourNear (off, 70, 30, backgroundAt (30.5f, 120.0f), 3));
    EXPECT_GT (on.getPixelAt (70, 30).getRed(), off.getPixelAt (70, 30).getRed() + 60);
}

// The overlay's repaints draw the ground and the waveform from their pictures; each change of
// what they show paints them again. The reference is a fresh view in the same state, whose
// first paint draws everything.
TEST (IrWaveView, OverlayRepaintsKeepTheStillLayersAndChangesRedrawThem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<float> samples (24000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::exp (-(float) i / 2400.0f) * std::sin ((float) i * 0.05f);
    const auto bytes = wavOf (samples, 48000);
    const auto dress = [] (IrWaveView& v) {
        v.setSize (300, 120);
        v.trimShown = true;
    };
    IrWaveView view;
    dress (view);
    view.loadFromMemory (bytes.getData(), bytes.getSize());
    int overlays = 0;
    const auto overlay = [&overlays] (juce::Graphics& g, juce::Rectangle<float> area) {
        // A live trace that moves with every paint.
        g.setColour (juce::Colours::orange.withAlpha (0.5f));
        g.fillRect (area.withWidth (20.0f).translated ((float) (overlays++ % 10) * 25.0f, 0.0f));
    };
    view.paintOverlay = overlay;

    // Beside the trace, the picture is the one without it: the waveform over a translucent
    // trace is drawn whole.
    view.paintOverlay = nullptr;
    const auto plain = pictureOf (view, "layers-plain");
    view.paintOverlay = overlay;
    const auto traced = pictureOf (view, "layers-first");
    EXPECT_TRUE (qmtest::sameWithin (traced.getClippedImage ({ 40, 0, 260, 120 }), plain.getClippedImage ({ 40, 0, 260, 120 }), { 2, 0.0 }));
    const int first = view.stillPaints();
    EXPECT_EQ (first, 2) << "the ground and the waveform, once each";
    for (int i = 0; i < 5; ++i)
        pictureOf (view, "layers-again");
    EXPECT_EQ (view.stillPaints(), first) << "the overlay's repaints paint no still layer again";

    const struct
    {
        const char* what;
        std::function<void (IrWaveView&)> change;
    } changes[] = {
        { "trim", [] (IrWaveView& v) { v.trimFraction = 0.4f; } },
        { "linear scale", [] (IrWaveView& v) { v.dbScale = false; } },
        { "floor", [] (IrWaveView& v) { v.floorDb = -30.0f; } },
        { "wave colour", [] (IrWaveView& v) { v.waveColour = juce::Colours::limegreen; } },
        { "span", [] (IrWaveView& v) { v.setViewTarget (200.0); runZoom (v); } },
        { "size", [] (IrWaveView& v) { v.setSize (260, 100); } },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        const int before = view.stillPaints();
        c.change (view);
        overlays = 0;
        const auto kept = pictureOf (view, juce::String ("layers-") + c.what);
        EXPECT_GT (view.stillPaints(), before);

        IrWaveView fresh;
        dress (fresh);
        fresh.loadFromMemory (bytes.getData(), bytes.getSize());
        fresh.paintOverlay = overlay;
        // Every change so far, in order, on a view that never painted.
        for (const auto& d : changes)
        {
            d.change (fresh);
            if (&d == &c)
                break;
        }
        overlays = 0;
        const auto reference = pictureOf (fresh, juce::String ("layers-fresh-") + c.what);
        EXPECT_TRUE (qmtest::sameWithin (kept, reference, { 2, 0.0 }));
    }
}

// A golden of the loaded view with both filters, the trim and a label, where numbers alone
// would not show the curve's shape.
TEST (IrWaveView, GoldenWithBothFilters)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::vector<float> samples (24000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::exp (-(float) i / 2400.0f) * std::sin ((float) i * 0.05f) * (i % 7 == 0 ? 1.0f : 0.6f);
    const auto bytes = wavOf (samples, 48000);
    IrWaveView view;
    view.setSize (420, 140);
    view.loadFromMemory (bytes.getData(), bytes.getSize());
    view.filtersShown = view.hpfOn = view.lpfOn = view.trimShown = view.manualTrim = true;
    view.hpfSlope = 24;
    view.trimFraction = 0.6f;
    view.mouseMove (chrometest::mouseAt (view, { std::log (4.0f) * 420.0f / std::log (1000.0f), 50.0f }));
    const auto image = pictureOf (view, "golden");
    expectMatchesGolden (image, "appkit/ui", "ir-wave-view");
}
} // namespace
