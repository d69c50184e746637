// The DSP load panel on real processors: rows, sizes, the report against Python's own %
// formatting, colours read from the ink, the press table, the clipboard and detaching.

#include "face/sources/LoadBreakdown.h"

#include "processor/AmpProcessor.h"
#include "processor/BassProduct.h"
#include "products/Products.h"
#include "support/ui/ScopedDisplay.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

// The layout has to be accepted before preparing, and the rate and block are set on the base class
// too, where getSampleRate() reads them. A failed ASSERT leaves only this helper; the calling test
// goes on.
void prepare (AmpProcessor& processor, int channels, double rateHz = 48000.0, int block = 256)
{
    const auto set = channels == 2 ? Set::stereo() : Set::mono();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.setRateAndBufferSizeDetails (rateHz, block);
    processor.prepareToPlay (rateHz, block);
}

// Takes the value in the parameter's own units, such as 2 for the third stereo mode, and converts
// it to the 0 to 1 range that setValueNotifyingHost expects.
void setNormalised (AmpProcessor& processor, const char* id, float plain)
{
    auto* p = processor.parameters().getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}

// Distinct values per slot that exercise rounding in both columns.
void fillMeters (AmpProcessor& processor, float meanStep, float worstStep, std::uint32_t overruns)
{
    auto& m = processor.chain().loads();
    for (int k = 0; k < 16; ++k)
    {
        // With steps 7.31 and 13.77, slot 7 holds 51.22 and 96.89 and must print 51.2% and 97%.
        // Slot 0 sits on the halves: 0.05 prints 0.1 and 0.5 prints 0, since the half goes to the
        // even number.
        m.smoothed[(size_t) k].store (0.05f + meanStep * (float) k);
        m.worst[(size_t) k].store (0.5f + worstStep * (float) k);
    }
    m.overruns.store (overruns);
}

// The report as Python's % operator writes it from the same float values.
juce::String pythonReport (LoadBreakdown& panel, AmpProcessor& processor, int mode)
{
    auto& m = processor.chain().loads();
    // The script reads its arguments by position: name, rate, block, mode, overruns, then three
    // for each row. The calls to add below must keep that order.
    juce::StringArray args { "python3", "-c",
                             "import sys\n"
                             "a = sys.argv[1:]\n"
                             "name, rate, block, mode, overruns = a[0], float(a[1]), a[2], int(a[3]), a[4]\n"
                             "rows = a[5:]\n"
                             "out = '%s DSP report  |  %.1f kHz  |  block %s  |  %s\\n' % (name, rate / 1000, block, ['Mono', 'Stereo', 'Stereo Space'][mode])\n"
                             "out += '%-8s %8s %8s\\n' % ('STAGE', 'MEAN', 'WORST')\n"
                             "for i in range(0, len(rows), 3):\n"
                             "    out += '%-8s %7.1f%% %7.0f%%\\n' % (rows[i], float(rows[i + 1]), float(rows[i + 2]))\n"
                             "out += 'OVERRUNS %s\\n' % overruns\n"
                             "sys.stdout.write(out)\n" };
    args.add (processor.product().name);
    args.add (juce::String (processor.getSampleRate(), 17));
    args.add (juce::String (processor.preparedBlockSize()));
    args.add (juce::String (mode));
    args.add (juce::String ((juce::int64) m.overruns.load()));
    for (int slot : panel.listedSlots())
    {
        char mean[64], worst[64];
        // Seventeen significant digits bring the double back unchanged, so Python rounds the same
        // value as the panel and not a text already rounded once.
        std::snprintf (mean, sizeof (mean), "%.17g", (double) m.smoothed[(size_t) slot].load());
        std::snprintf (worst, sizeof (worst), "%.17g", (double) m.worst[(size_t) slot].load());
        args.add (panel.stageName (slot));
        args.add (mean);
        args.add (worst);
    }
    juce::ChildProcess python;
    // This text can't equal a report, so a missing python3 fails the comparison and the message
    // says why.
    if (! python.start (args))
        return "python3 did not start";
    return python.readAllProcessOutput();
}

juce::String slotNames (const LoadBreakdown& panel)
{
    juce::StringArray names;
    for (int slot : panel.listedSlots())
        names.add (panel.stageName (slot));
    return names.joinIntoString (",");
}

struct ProductCase
{
    const char* label;
    // A function pointer puts off building the product until a test calls it, so nothing is
    // constructed while this table is initialised at program start.
    const Product& (*product)();
};

const ProductCase products_[] = {
    { "VarnelAmp", []() -> const Product& { return products::varnel(); } },
    { "TestBass", []() -> const Product& { return qmtest::bassProduct(); } },
};

TEST (LoadBreakdown, RowsSizeAndReportMatchPythonOnOneAndTwoChannels)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto& c : products_)
    {
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (c.label) + " channels " + juce::String (channels));
            AmpProcessor processor (c.product());
            prepare (processor, channels);
            LoadBreakdown panel (processor);

            const int rows = (int) panel.listedSlots().size();
            // Twelve rows give 22 * 12 + 164 = 428. Of the 164, 98 lie above the first row, as
            // rowTop() adds them up, and 66 below the last.
            EXPECT_EQ (panel.getHeight(), 22 * rows + 164);
            EXPECT_EQ (panel.getWidth(), 360);
            EXPECT_EQ (panel.listedSlots().front(), 0);
            if (juce::String (c.label) == "VarnelAmp")
            {
                EXPECT_EQ (rows, 12);
                EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 360, 428));
            }
            // stageName() is asked about every slot from 1 to 15, listed or not. Only 9, 13 and 14
            // may carry " x2", and only with two channels.
            for (int slot = 1; slot < 16; ++slot)
            {
                const auto name = panel.stageName (slot);
                const bool widened = slot == 9 || slot == 13 || slot == 14;
                EXPECT_EQ (name.endsWith (" x2"), widened && channels == 2) << name;
            }

            fillMeters (processor, 7.31f, 13.77f, channels == 2 ? 3u : 0u);
            for (int mode : { 0, 1, 2 })
            {
                // The mode in the report comes from the parameter alone, so all three names are
                // expected on a one channel processor as well.
                setNormalised (processor, "stereo_mode", (float) mode);
                EXPECT_EQ (panel.report(), pythonReport (panel, processor, mode)) << slotNames (panel);
            }
        }
    }
}

TEST (LoadBreakdown, ReportWidensTheNameColumnForTwoChannelStagesAndReadsAnUnpreparedProcessor)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        AmpProcessor processor (qmtest::bassProduct());
        prepare (processor, 2);
        LoadBreakdown panel (processor);
        fillMeters (processor, 1.0f, 1.0f, 0);
        const auto report = panel.report();
        // The bass offers the chorus; "CHORUS x2" is nine wide and pushes its figures right.
        EXPECT_NE (std::find (panel.listedSlots().begin(), panel.listedSlots().end(), 9), panel.listedSlots().end());
        // A width of 8 pads but never cuts. "CHORUS x2" has nine characters and keeps just the
        // separating space, while "CAB x2" has six and gets two of padding before it.
        EXPECT_TRUE (report.contains ("\nCHORUS x2 ")) << report;
        EXPECT_TRUE (report.contains ("\nCAB x2   ")) << report;
        EXPECT_TRUE (report.endsWith ("\nOVERRUNS 0\n")) << report;
        EXPECT_EQ (report, pythonReport (panel, processor, 0));
    }
    {
        AmpProcessor processor (products::varnel());
        // This processor was never prepared, so the rate and block read 0 and the report must
        // still come out whole.
        LoadBreakdown panel (processor);
        const auto report = panel.report();
        EXPECT_TRUE (report.startsWith ("VarnelAmp DSP report  |  0.0 kHz  |  block 0  |  ")) << report;
        // The check above stops before the mode name, so it doesn't depend on the default. The
        // full comparison does, so the mode is set first.
        setNormalised (processor, "stereo_mode", 0.0f);
        EXPECT_EQ (panel.report(), pythonReport (panel, processor, 0));
    }
}

// Pixel checks: where each row's figures lie (from the layout rules), and which colour inks them.
struct Painted
{
    juce::Image image;
    int rowTop (const LoadBreakdown& panel, int slot) const
    {
        const auto& listed = panel.listedSlots();
        const auto at = std::find (listed.begin(), listed.end(), slot) - listed.begin();
        // The title, graph and gaps take 98 pixels, then each row takes 22. The position in the
        // listed slots counts, not the slot number, so slot must be a listed one.
        return 4 + 24 + 64 + 6 + 22 * (int) at;
    }
};

bool inkedWith (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // One pixel within the tolerance of 40 is enough: glyphs cover little of the area and their
    // soft edges blend with the ground.
    return qmtest::shareNear (image, area, colour, 40) > 0.0;
}

TEST (LoadBreakdown, ColoursOfWorstMeanAndSwitchedOffRowsAndTheGraphColumns)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    prepare (processor, 2);
    LoadBreakdown panel (processor);
    auto& m = processor.chain().loads();
    // 10 and 20 lie below both limits, so hot ink can only come from the slots changed next.
    for (int k = 0; k < 16; ++k)
    {
        m.smoothed[(size_t) k].store (10.0f);
        m.worst[(size_t) k].store (20.0f);
    }
    // The colour follows the unrounded value: 100.4 is above 100 though it prints as 100%, and the
    // 50.04 below is above 50 though it prints as 50.0%.
    m.worst[0].store (100.4f);    // reads 100%, drawn hot
    m.smoothed[7].store (50.04f); // AMP: reads 50.0%, drawn hot
    m.smoothed[2].store (50.0f);  // GATE: not above 50
    // The gate is on so that its row shows the colours of a running stage; the delay is off so
    // that its name shows the dimmer one.
    setNormalised (processor, "gate_on", 1.0f);
    setNormalised (processor, "delay_on", 0.0f);
    setNormalised (processor, "reverb_on", 1.0f);

    // Ring: the write position at 99, so the oldest value sits at 100 and is drawn at i = 0.
    for (auto& h : m.history)
        h.store (0.0f);
    const int newest = 99;
    m.historyIndex.store (newest);
    const std::pair<int, float> columns[] = { { 0, 100.0f }, { 1, 0.01f }, { 2, 101.0f }, { 3, 300.0f }, { 359, 100.0f } };
    // Column 0 lands at (99 + 1 + 0) % 360 = 100 and column 359 at 459 % 360 = 99, the newest
    // value.
    for (auto [i, v] : columns)
        m.history[(size_t) ((newest + 1 + i) % 360)].store (v);

    Painted p { qmtest::snapshot (panel, "meters") };
    const auto& image = p.image;
    const int W = 360 - 24;
    const int rowsRight = 12 + W;
    // The rows end at 348, so worst covers x from 290 to 348 and mean from 238 to 290. They touch
    // without overlapping, so hot ink in one can't count for the other.
    const auto worstArea = [&] (int slot) { return juce::Rectangle<int> (rowsRight - 58, p.rowTop (panel, slot) + 3, 58, 16); };
    const auto meanArea = [&] (int slot) { return juce::Rectangle<int> (rowsRight - 110, p.rowTop (panel, slot) + 3, 52, 16); };
    const auto nameArea = [&] (int slot) { return juce::Rectangle<int> (12, p.rowTop (panel, slot) + 3, 96, 16); };

    EXPECT_TRUE (inkedWith (image, worstArea (0), ui::theme::hot));
    EXPECT_FALSE (inkedWith (image, worstArea (2), ui::theme::hot));
    EXPECT_TRUE (inkedWith (image, worstArea (2), ui::theme::textDim));
    EXPECT_TRUE (inkedWith (image, meanArea (7), ui::theme::hot));
    EXPECT_FALSE (inkedWith (image, meanArea (2), ui::theme::hot));
    EXPECT_TRUE (inkedWith (image, meanArea (2), ui::theme::textMuted));
    EXPECT_TRUE (inkedWith (image, nameArea (0), ui::theme::text));
    EXPECT_TRUE (inkedWith (image, nameArea (12), ui::theme::textMuted));
    EXPECT_TRUE (inkedWith (image, nameArea (11), ui::theme::textDim)); // DELAY off
    EXPECT_FALSE (inkedWith (image, nameArea (11), ui::theme::textMuted));

    // Graph: 4 + 24 = 28 to 92, 64 high. At 384 wide one history value is one pixel column.
    panel.setSize (384, panel.getHeight());
    const auto graphImage = qmtest::snapshot (panel, "graph");
    panel.setSize (360, panel.getHeight());
    const int graphBottom = 92;
    const auto column = [] (int i) { return 12 + i; };
    // The bars are drawn at three quarters opacity over the well, so the colour to look for is the
    // blend and not the plain accent.
    const auto accent = ui::theme::well.overlaidWith (ui::theme::accent.withAlpha (0.75f));
    struct Column
    {
        int i;
        int y;
        juce::Colour colour;
        const char* what;
    };
    // A rise of 25.6 for 100 in 64 pixels puts the top at 250. So 100 inks the pixel 10 above the
    // bottom but not the one 30 above, 300 would rise 76.8 and is held at the top, and 0.01 rises
    // far less than a pixel.
    for (auto c : { Column { 0, graphBottom - 10, accent, "100: accent" },
                    Column { 0, graphBottom - 30, ui::theme::well, "100 rises 25.6 only" },
                    Column { 1, graphBottom - 5, ui::theme::well, "0.01: a gap" },
                    Column { 2, graphBottom - 10, ui::theme::hot, "101: hot" },
                    Column { 3, 28, ui::theme::hot, "300: the top" },
                    Column { 4, graphBottom - 5, ui::theme::well, "0: nothing" },
                    Column { 359, graphBottom - 10, accent, "the newest, last" } })
        EXPECT_TRUE (qmtest::colourNear (graphImage, column (c.i), c.y, c.colour, 12)) << c.what;

    // The picture compared is the first snapshot, taken at the normal width before the panel was
    // resized for the graph.
    expectMatchesGolden (image, "face/sources", "load-breakdown");
    // A look by eye: the panel over the shell's backdrop with a busy history.
    const auto shots = juce::File ("/work/shots/loadpanel");
    // Nothing here is checked. The picture is only written where the parent directory exists, so
    // other machines skip the block.
    if (shots.getParentDirectory().isDirectory() && shots.createDirectory())
    {
        // The sine moves between 5 and 65, and each 97th value gets 80 more. At i = 0 that makes
        // 115, above 100, so the picture also shows hot bars.
        for (int i = 0; i < 360; ++i)
            m.history[(size_t) i].store (35.0f + 30.0f * std::sin ((float) i * 0.07f) + (i % 97 == 0 ? 80.0f : 0.0f));
        juce::Image shot (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        {
            juce::Graphics g (shot);
            g.fillAll (ui::theme::backdrop);
            panel.paintEntireComponent (g, true);
        }
        // A JUCE file stream opens an existing file at its end, so without deleting first the new
        // picture would be added behind the old one.
        shots.getChildFile ("load-breakdown.png").deleteFile();
        juce::FileOutputStream out (shots.getChildFile ("load-breakdown.png"));
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
}

// Tells whether a press had an effect by comparing the tick count, the first worst value and the
// report before and after. A press that leaves all three equal returns false even on a button,
// such as RESET on meters already at zero.
bool press (LoadBreakdown& panel, int x, int y)
{
    const auto before = panel.report();
    const int ticks = panel.copiedTicks;
    auto& m = panel.processor.loadMeters();
    const float worst = m.worst[0].load();
    auto* source = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    (void) source;
    // The event is built by hand and given straight to mouseDown, so the panel needs no window and
    // the position is exact.
    juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { (float) x, (float) y }, {}, 1.0f, 0, 0, 0, 0,
                        &panel, &panel, juce::Time::getCurrentTime(), { (float) x, (float) y }, juce::Time::getCurrentTime(), 1, false);
    panel.mouseDown (e);
    return panel.copiedTicks != ticks || m.worst[0].load() != worst || panel.report() != before;
}

TEST (LoadBreakdown, PressTableResetCopyTicksAndDetaching)
{
    qmtest::ScopedDisplay display; // outlives the framework's connection to it
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    prepare (processor, 1);
    LoadBreakdown panel (processor);
    auto& m = processor.chain().loads();
    const auto fill = [&] {
        // Means, worsts, overruns and history all start away from zero, so what RESET clears and
        // what it keeps can be told apart.
        fillMeters (processor, 3.0f, 5.0f, 4);
        for (auto& h : m.history)
            h.store (42.0f);
        m.historyIndex.store (123);
    };
    fill();
    const int h = panel.getHeight();

    struct Miss
    {
        int x, y;
        const char* why;
    };
    // RESET covers x 12 to 89, COPY 98 to 175, and both cover y from h - 32 to h - 9. Most of
    // these points lie a single pixel outside: 11, 90, 97 and 176 across, h - 33 and h - 8 down.
    for (auto miss : { Miss { 11, h - 20, "left of the buttons" }, Miss { 90, h - 20, "between" }, Miss { 97, h - 20, "between" },
                       Miss { 40, h - 8, "bottom 8" }, Miss { 120, h - 1, "bottom 8" }, Miss { 40, h - 33, "above" },
                       Miss { 176, h - 20, "right of COPY" } })
        EXPECT_FALSE (press (panel, miss.x, miss.y)) << miss.why << " " << miss.x << "," << miss.y;

    // RESET zeroes worst, overruns and history and keeps the means and the ring position.
    EXPECT_TRUE (press (panel, 12, h - 32));
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ (m.worst[(size_t) k].load(), 0.0f);
        EXPECT_FLOAT_EQ (m.smoothed[(size_t) k].load(), 0.05f + 3.0f * (float) k);
    }
    EXPECT_EQ (m.overruns.load(), 0u);
    for (auto& v : m.history)
        EXPECT_EQ (v.load(), 0.0f);
    EXPECT_EQ (m.historyIndex.load(), 123);

    // COPY: the report on the X clipboard, "COPIED" for 24 stepped ticks.
    fill();
    EXPECT_TRUE (press (panel, 175, h - 9));
    EXPECT_EQ (panel.copiedTicks, 24);
    if (display.available)
    {
        EXPECT_EQ (qmtest::readClipboard(), panel.report());
    }
    // Reading the clipboard turned the message loop, where the panel's own timer ticks too:
    // a second press starts the count again, and the steps below are the only ticks.
    press (panel, 98, h - 32);
    EXPECT_EQ (panel.copiedTicks, 24);
    const auto copied = qmtest::snapshot (panel, "copied");
    const juce::Rectangle<int> copyButton (98, h - 32, 78, 24);
    EXPECT_TRUE (inkedWith (copied, copyButton, ui::theme::hot));
    // 23 ticks take 24 down to 1, the next reaches 0, and one more must leave it at 0 and not go
    // below.
    for (int t = 0; t < 23; ++t)
        panel.timerCallback();
    EXPECT_EQ (panel.copiedTicks, 1);
    panel.timerCallback();
    EXPECT_EQ (panel.copiedTicks, 0);
    panel.timerCallback();
    EXPECT_EQ (panel.copiedTicks, 0);
    EXPECT_FALSE (inkedWith (qmtest::snapshot (panel, "copy"), copyButton, ui::theme::hot));

    // Detached: paint leaves the image untouched, presses and ticks do nothing.
    EXPECT_TRUE (press (panel, 100, h - 20));
    panel.detached = true;
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    image.clear (image.getBounds(), juce::Colours::green);
    {
        juce::Graphics g (image);
        panel.paint (g);
    }
    // A share of 1.0 at tolerance 0 means every pixel is still exactly the green it was filled
    // with.
    EXPECT_EQ (qmtest::shareNear (image, image.getBounds(), juce::Colours::green, 0), 1.0);
    const int ticks = panel.copiedTicks;
    panel.timerCallback();
    EXPECT_EQ (panel.copiedTicks, ticks);
    EXPECT_FALSE (press (panel, 12, h - 32));
    // fill() gave slot 3 a worst of 0.5 + 5 * 3 = 15.5, which a working RESET at that spot would
    // have cleared.
    EXPECT_NE (m.worst[3].load(), 0.0f);
}

TEST (LoadBreakdown, NoiseThroughTheProcessorGivesTotalAndAmpLoads)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    prepare (processor, 2, 48000.0, 256);
    LoadBreakdown panel (processor);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // The seed is fixed, so each run feeds the same noise; only the measured times differ between
    // machines.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    // 48000 / 256 is 187.5, so 188 blocks run, about a second of sound for the smoothed loads to
    // rise.
    for (int done = 0; done < 48000; done += 256)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, noise (random));
        processor.processBlock (buffer, midi);
    }
    auto& m = processor.chain().loads();
    // How high a load gets depends on the machine, so only being above zero is asked of it.
    EXPECT_GT (m.smoothed[0].load(), 0.0f);
    EXPECT_GT (m.smoothed[7].load(), 0.0f);
    const auto lines = juce::StringArray::fromLines (panel.report());
    EXPECT_TRUE (lines[2].startsWith ("TOTAL ")) << lines[2];
    EXPECT_FALSE (lines[2].contains (" 0.0%")) << lines[2];
}

// The audio thread books loads while the message thread paints, builds reports and resets.
TEST (LoadBreakdownConcurrency, AudioRunsWhileTheTimerReadsAndResetFires)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    prepare (processor, 2, 48000.0, 64);
    LoadBreakdown panel (processor);
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            // processBlock writes its output into the same buffer, so each block is cleared and
            // given a fresh single click as input.
            buffer.clear();
            buffer.setSample (0, 0, 0.5f);
            processor.processBlock (buffer, midi);
        }
    });
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    const int h = panel.getHeight();
    for (int i = 0; i < 60; ++i)
    {
        panel.timerCallback();
        juce::Graphics g (image);
        panel.paint (g);
        // The counts change while the audio thread runs, so only the label can be relied on.
        EXPECT_TRUE (panel.report().contains ("OVERRUNS "));
        // This point lies inside RESET, so each round clears meters that the audio thread may be
        // writing. The result is ignored, since the report can change by itself between the two
        // readings.
        press (panel, 20, h - 20);
    }
    stop = true;
    // The thread uses the processor and must end before it is destroyed; destroying a std::thread
    // that was not joined would also terminate the program.
    audio.join();
}
} // namespace
