// The CAB panel's trim and filters on a real VarnelAmp with user responses of 300 and 1000 ms:
// the trim menu read and answered through the hook, what the host hears of each choice (every
// cab_* parameter recorded), how values from elsewhere read back as modes, the carry-over of a
// chosen time to the next response, the chain playing the trimmed response, the manual marker,
// the filters' fields and drags, and the phase item.

#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/CabinetPanel.h"
#include "editor/blocks/FaceplateView.h"
#include "processor/BassProduct.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using qmtest::writeWav;
using Panel = qmtest::CabinetPanel;

constexpr int trimOff = 1, trimManual = 7, phase = 10;
constexpr int time25 = 2, time100 = 4, time200 = 5, time500 = 6;

// A flagship whose factory set lists no responses and that draws no cabinet: nothing to show.
const Product& guitarWithoutResponses()
{
    static const Product p = [] {
        Product b = products::varnel();
        b.name = "VarnelWithoutResponses";
        b.defaultDrawnCabinet = nullptr;
        return b;
    }();
    return p;
}

// Every cab_* parameter of the processor, for a recorder.
juce::Array<juce::AudioProcessorParameter*> cabParameters (AmpProcessor& processor)
{
    juce::Array<juce::AudioProcessorParameter*> found;
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (withId->paramID.startsWith ("cab_"))
                found.add (p);
    return found;
}

// The recorded events without the values: "cab_trim begin", "cab_trim value", "cab_trim end".
std::vector<juce::String> shapeOf (const qmtest::ParameterRecorder& recorder)
{
    std::vector<juce::String> out;
    for (const auto& e : recorder.events)
        out.push_back (e.contains (" value ") ? e.upToFirstOccurrenceOf (" value ", true, false).trimEnd() : e);
    return out;
}

// One whole gesture (begin, value, end) per id, in order.
std::vector<juce::String> gestures (std::vector<const char*> ids)
{
    std::vector<juce::String> out;
    for (const char* id : ids)
        for (const char* what : { " begin", " value", " end" })
            out.push_back (juce::String (id) + what);
    return out;
}

std::vector<juce::String> gestures (const char* id, size_t times)
{
    return gestures (std::vector<const char*> (times, id));
}

// The trim menu as the hook sees it, answered with the given id.
std::vector<qmtest::MenuEntry> openTrimMenu (CabinetBlock& block, int answer = 0)
{
    qmtest::MenuHook hook (answer);
    block.showTrimMenu();
    qmtest::settleMenus();
    EXPECT_EQ (hook.menus.size(), 1u);
    return hook.menus.empty() ? std::vector<qmtest::MenuEntry> {} : hook.menus[0];
}

const qmtest::MenuEntry* item (const std::vector<qmtest::MenuEntry>& menu, int id)
{
    for (const auto& e : menu)
        if (e.id == id && ! e.separator && ! e.header)
            return &e;
    return nullptr;
}

// The ids ticked in a menu.
std::vector<int> ticked (const std::vector<qmtest::MenuEntry>& menu)
{
    std::vector<int> ids;
    for (const auto& e : menu)
        if (e.ticked)
            ids.push_back (e.id);
    return ids;
}

// Lets the view's zoom land, stepping its timer by hand.
void landZoom (mirelka::appkit::IrWaveView& view)
{
    for (int i = 0; i < 2000 && view.isTimerRunning(); ++i)
        view.timerCallback();
}

// A panel on a user response file of the given length, selected and shown.
struct FilePanel : Panel
{
    explicit FilePanel (std::initializer_list<double> lengths, double toneHz = 0.0)
    {
        for (double ms : lengths)
            writeWav (folder(), juce::String ((int) ms) + " ms.wav", ms, 48000, toneHz);
        block->rescanUserIrs();
    }

    // Selects the file of that length and waits until the view shows it.
    void choose (double ms)
    {
        const auto& files = block->userFiles();
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].getFileName() == juce::String ((int) ms) + " ms.wav")
            {
                block->select (catalogueSize() + (int) i);
                ASSERT_TRUE (settlesOn (catalogueSize() + (int) i));
                ASSERT_NEAR (block->view().lengthMs(), ms, 0.1);
                return;
            }
        FAIL() << "no file of " << ms << " ms";
    }
};

TEST (CabinetBlockTrimMenu, TheTimesTheResponseHoldsAndAChoiceAsTwoGestures)
{
    FilePanel panel { 300 };
    panel.choose (300);
    auto& block = *panel.block;

    qmtest::ParameterRecorder recorder (cabParameters (panel.processor()));
    const auto menu = openTrimMenu (block, time100);
    // The block's power item first, then the trim menu; 500 ms does not fit (300 x 0.9 = 270).
    const struct
    {
        int id;
        const char* text;
        bool enabled, ticked, separator, header;
    } expected[] {
        { onfirst::onItemId, "ON", true, true, false, false },
        { 0, "", true, false, true, false },
        { 0, "TRIM", true, false, false, true },
        { trimOff, "OFF", true, true, false, false },
        { trimManual, "MANUAL", true, false, false, false },
        { 0, "", true, false, true, false },
        { time25, "25 MS", true, false, false, false },
        { 3, "50 MS - DRY", true, false, false, false },
        { time100, "100 MS", true, false, false, false },
        { time200, "200 MS - WET", true, false, false, false },
        { time500, "500 MS", false, false, false, false },
        { 0, "", true, false, true, false },
        { phase, "\xc3\x98 INVERT PHASE", true, false, false, false },
    };
    ASSERT_EQ (menu.size(), std::size (expected));
    for (size_t i = 0; i < menu.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.text);
        EXPECT_EQ (menu[i].separator, e.separator);
        if (e.separator)
            continue;
        EXPECT_EQ (menu[i].header, e.header);
        EXPECT_EQ (menu[i].text, juce::String::fromUTF8 (e.text));
        if (e.header)
            continue;
        EXPECT_EQ (menu[i].id, e.id);
        EXPECT_EQ (menu[i].enabled, e.enabled);
        EXPECT_EQ (menu[i].ticked, e.ticked);
    }

    // "100 MS": the trim as the nearest step to a third, then the switch, each a whole gesture.
    EXPECT_EQ (shapeOf (recorder), gestures ({ "cab_trim", "cab_trim_on" }));
    EXPECT_NEAR (panel.amp->plain ("cab_trim"), 0.333f, 1e-6f);
    EXPECT_EQ (panel.amp->plain ("cab_trim_on"), 1.0f);
    EXPECT_EQ (block.trimModeNow(), CabinetBlock::trimTimed);
    // 99.9 ms is within 1 ms of the time: the reopened menu ticks it.
    EXPECT_EQ (ticked (openTrimMenu (block)), (std::vector<int> { onfirst::onItemId, time100 }));
    EXPECT_TRUE (block.view().trimShown);
    EXPECT_FALSE (block.view().manualTrim);
    EXPECT_NEAR (block.view().targetMs(), 2 * 99.9, 0.01);
    landZoom (block.view());
    EXPECT_FALSE (qmtest::snapshot (block, "cabinet-trim-100ms").isNull());

    // A time the menu showed disabled changes nothing.
    recorder.clear();
    block.applyTrimChoice (time500);
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (block.trimTime(), 100.0);
}

TEST (CabinetBlockTrimMenu, WithoutAResponseTheTimesAreDisabledAndWriteNothing)
{
    Panel panel (guitarWithoutResponses());
    auto& block = *panel.block;
    ASSERT_EQ (block.view().lengthMs(), 0.0);
    qmtest::ParameterRecorder recorder (cabParameters (panel.processor()));
    const auto menu = openTrimMenu (block);
    for (int id : { time25, 3, time100, time200, time500 })
    {
        ASSERT_NE (item (menu, id), nullptr) << id;
        EXPECT_FALSE (item (menu, id)->enabled) << id;
        block.applyTrimChoice (id);
    }
    EXPECT_TRUE (item (menu, trimOff)->enabled);
    EXPECT_TRUE (item (menu, trimManual)->enabled);
    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (block.trimModeNow(), CabinetBlock::trimOff);
    // A trim from the host is not read as a time against no response.
    panel.amp->set ("cab_trim", 0.5f);
    panel.amp->set ("cab_trim_on", 1.0f);
    EXPECT_EQ (block.trimModeNow(), CabinetBlock::trimOff);
}

TEST (CabinetBlockTrimMenu, ThePhaseItemRightClicksAndAnAnswerAfterTheBlockIsGone)
{
    FilePanel panel { 300 };
    panel.choose (300);
    auto& block = *panel.block;
    qmtest::ParameterRecorder recorder (cabParameters (panel.processor()));
    for (const float expected : { 1.0f, 0.0f })
    {
        recorder.clear();
        openTrimMenu (block, phase);
        EXPECT_EQ (shapeOf (recorder), gestures ({ "cab_phase" }));
        EXPECT_EQ (panel.amp->plain ("cab_phase"), expected);
        const auto menu = openTrimMenu (block);
        ASSERT_NE (item (menu, phase), nullptr);
        EXPECT_EQ (item (menu, phase)->ticked, expected > 0.5f);
    }

    // A right click on the response opens the trim menu.
    {
        qmtest::MenuHook hook;
        auto& view = block.view();
        view.mouseDown (qmtest::mouseAt (view, { 40, 20 }, qmtest::rightButton));
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        ASSERT_NE (item (hook.menus[0], trimManual), nullptr);
    }

    // An answer arriving after the block was deleted does nothing.
    recorder.clear();
    {
        qmtest::MenuHook hook (time100);
        block.showTrimMenu();
        panel.block.reset();
        qmtest::settleMenus();
    }
    EXPECT_TRUE (recorder.events.empty());

    // In the faceplate, the flagship's response opens the trim menu and a bass product's the
    // block's own menu.
    {
        FaceplateView face (panel.processor());
        qmtest::MenuHook hook;
        auto& view = face.cabinetBlock().view();
        view.mouseDown (qmtest::mouseAt (view, { 40, 20 }, qmtest::rightButton));
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        EXPECT_NE (item (hook.menus[0], trimManual), nullptr);
        EXPECT_TRUE (face.lastMenu.isEmpty());
    }
    Panel bass (qmtest::bassProduct());
    FaceplateView face (bass.processor());
    qmtest::MenuHook hook;
    auto& view = face.cabinetBlock().view();
    view.mouseDown (qmtest::mouseAt (view, { 40, 20 }, qmtest::rightButton));
    qmtest::settleMenus();
    EXPECT_EQ (face.lastMenu, "CAB IR");
    for (const auto& menu : hook.menus)
        EXPECT_EQ (item (menu, trimManual), nullptr) << "no trim menu";
}

TEST (CabinetBlockTrim, ValuesFromTheHostReadAsTimesAndSwitchingOnZoomsOnce)
{
    FilePanel panel { 300 };
    panel.choose (300);
    auto& block = *panel.block;
    auto& view = block.view();

    // Switching the trim on zooms to twice the trim, at least 20 ms, the whole response when
    // longer; a value within 1 ms of a time reads as that time, any other as its own length.
    const struct
    {
        float trim;
        double storedMs; // the parameter's step is 0.001 of the response
        double zoomMs;   // 0: the whole response
        int tickedTime;  // 0: none
    } cases[] {
        { 0.3317f, 99.6, 199.2, time100 },
        { 0.4f, 120.0, 240.0, 0 },
        { 0.02f, 6.0, 20.0, 0 },
        { 0.0834f, 24.9, 49.8, time25 },
        { 0.8f, 240.0, 0.0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.trim);
        panel.amp->set ("cab_trim_on", 0.0f);
        EXPECT_EQ (block.trimModeNow(), CabinetBlock::trimOff);
        view.setViewTarget (0.0);
        landZoom (view);
        panel.amp->set ("cab_trim", c.trim);
        EXPECT_EQ (view.targetMs(), 0.0) << "no zoom while the trim is off";
        panel.amp->set ("cab_trim_on", 1.0f);
        EXPECT_NEAR (view.trimFraction * 300.0, c.storedMs, 0.01);
        EXPECT_NEAR (view.targetMs(), c.zoomMs, 0.01);
        EXPECT_EQ (block.trimModeNow(), CabinetBlock::trimTimed);
        EXPECT_NEAR (block.trimTime(), c.tickedTime == time25 ? 25.0 : c.tickedTime == time100 ? 100.0
                                                                                               : c.storedMs,
                     1e-3);
        const auto menu = openTrimMenu (block);
        std::vector<int> expected { onfirst::onItemId };
        if (c.tickedTime != 0)
            expected.push_back (c.tickedTime);
        EXPECT_EQ (ticked (menu), expected);

        // Later syncs leave the zoom where the user put it.
        view.setViewTarget (0.0);
        panel.amp->set ("cab_hpf_hz", 90.0f);
        panel.amp->set ("cab_trim", c.trim * 0.9f);
        EXPECT_EQ (view.targetMs(), 0.0);
    }
}

TEST (CabinetBlockTrim, AChosenTimeCarriesOverToTheNextResponse)
{
    FilePanel panel { 300, 1000 };
    panel.choose (300);
    auto& block = *panel.block;
    openTrimMenu (block, time100);
    ASSERT_NEAR (panel.amp->plain ("cab_trim"), 0.333f, 1e-6f);

    panel.choose (1000);
    EXPECT_NEAR (panel.amp->plain ("cab_trim"), 0.1f, 1e-6f);
    EXPECT_EQ (block.trimTime(), 100.0);
    EXPECT_EQ (ticked (openTrimMenu (block)), (std::vector<int> { onfirst::onItemId, time100 }));

    // A catalogue cabinet keeps the fraction; the time then reads from its own length.
    block.select (3);
    ASSERT_TRUE (panel.settlesOn (3));
    const double length = block.view().lengthMs();
    ASSERT_GT (length, 0.0);
    ASSERT_GT (std::abs (length - 1000.0), 10.0);
    EXPECT_NEAR (panel.amp->plain ("cab_trim"), 0.1f, 1e-6f);
    EXPECT_EQ (panel.amp->plain ("cab_trim_on"), 1.0f);
    EXPECT_EQ (block.trimModeNow(), CabinetBlock::trimTimed);
    EXPECT_NEAR (block.trimTime(), 0.1 * length, 1.0);
}

// Channel 0 of the amp's answer to a unit impulse, after a silence long enough for any earlier
// tail and the cabinet's hand-over to end, with the processor's timer run as the host's would.
std::vector<float> impulseAnswer (AmpProcessor& processor, int samples)
{
    constexpr int block = 256;
    juce::AudioBuffer<float> buffer (1, block);
    juce::MidiBuffer midi;
    auto& convolver = processor.chain().cabinet();
    for (int b = 0; b < 48000 * 3 / block || convolver.swapState() != 0; ++b)
    {
        if (b % 8 == 0)
            processor.timerCallback();
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
    std::vector<float> out;
    for (int done = 0; done < samples; done += block)
    {
        buffer.clear();
        if (done == 0)
            buffer.setSample (0, 0, 1.0f);
        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return out;
}

TEST (CabinetBlockTrim, TheChainPlaysTheTrimmedResponse)
{
    FilePanel panel ({ 1000 }, 1000.0);
    // The cabinet alone: every block before and after it off.
    for (const char* id : { "preamp_on", "gate_on", "comp_on", "drive_on", "phaser_on", "delay_on", "reverb_on",
                            "limiter_on" })
        if (panel.processor().parameters().getParameter (id) != nullptr)
            panel.amp->set (id, 0.0f);
    panel.choose (1000);
    auto& processor = panel.processor();
    const int late = processor.getLatencySamples();
    const int cut = late + 4800; // 100 ms at 48 kHz; the fade ends inside the kept part
    // The loudest sample from the cut on against the loudest before it, in dB.
    const auto tailDb = [&] (const std::vector<float>& out) {
        const auto magnitude = [] (float a, float b) { return std::abs (a) < std::abs (b); };
        const float peak = std::abs (*std::max_element (out.begin(), out.begin() + cut, magnitude));
        const float tail = std::abs (*std::max_element (out.begin() + cut, out.end(), magnitude));
        EXPECT_GT (peak, 1e-3f);
        return 20.0 * std::log10 (std::max (tail, 1e-12f) / peak);
    };
    const int length = 48000 * 3 / 2;
    const double before = tailDb (impulseAnswer (processor, length));
    EXPECT_GT (before, -30.0) << "the whole response rings on past 100 ms";

    openTrimMenu (*panel.block, time100);
    ASSERT_NEAR (panel.amp->plain ("cab_trim"), 0.1f, 1e-6f);
    const double after = tailDb (impulseAnswer (processor, length));
    EXPECT_LT (after, -90.0);
}

TEST (CabinetBlockTrim, ManualFollowsTheDraggedMarkerAndOffKeepsTheLength)
{
    FilePanel panel { 300 };
    panel.choose (300);
    auto& block = *panel.block;
    auto& view = block.view();
    qmtest::ParameterRecorder recorder (cabParameters (panel.processor()));
    const auto xOfMs = [&] (double ms) {
        const double shown = view.shownMs() > 0.0 ? std::min (view.shownMs(), 300.0) : 300.0;
        return (float) (ms / shown * view.getWidth());
    };
    const auto drag = [&] (double fromMs, double toMs) {
        landZoom (view);
        const float from = xOfMs (fromMs);
        view.mouseDown (qmtest::mouseAt (view, { from, 30.0f }, qmtest::leftButton));
        view.mouseDrag (qmtest::mouseAt (view, { xOfMs (toMs), 30.0f }, qmtest::leftButton, { from, 30.0f }));
        view.mouseUp (qmtest::mouseAt (view, { xOfMs (toMs), 30.0f }, {}, { from, 30.0f }));
    };

    // Timed, the marker does not move.
    openTrimMenu (block, time100);
    recorder.clear();
    drag (100, 160);
    EXPECT_TRUE (recorder.events.empty());

    openTrimMenu (block, trimManual);
    EXPECT_EQ (ticked (openTrimMenu (block)), (std::vector<int> { onfirst::onItemId, trimManual }));
    EXPECT_TRUE (view.manualTrim);
    // Drags to any length, a round time among them, keep the mode manual; each value the
    // marker takes reaches cab_trim as a whole gesture.
    double at = 100.0;
    for (const double ms : { 173.0, 100.0, 70.0, 130.0 })
    {
        SCOPED_TRACE (ms);
        recorder.clear();
        drag (at, ms);
        at = view.trimFraction * 300.0;
        ASSERT_FALSE (recorder.events.empty());
        EXPECT_EQ (shapeOf (recorder), gestures ("cab_trim", recorder.events.size() / 3));
        EXPECT_NEAR (panel.amp->plain ("cab_trim"), view.trimFraction, 0.0005f);
        EXPECT_NEAR (at, ms, 3.0);
        EXPECT_EQ (block.trimModeNow(), CabinetBlock::trimManual);
        EXPECT_EQ (ticked (openTrimMenu (block)), (std::vector<int> { onfirst::onItemId, trimManual }));
    }

    // OFF: the whole response, the switch off, the length kept.
    const float kept = panel.amp->plain ("cab_trim");
    recorder.clear();
    openTrimMenu (block, trimOff);
    EXPECT_EQ (shapeOf (recorder), gestures ({ "cab_trim_on" }));
    EXPECT_EQ (view.targetMs(), 0.0);
    EXPECT_EQ (panel.amp->plain ("cab_trim_on"), 0.0f);
    EXPECT_EQ (panel.amp->plain ("cab_trim"), kept);
    EXPECT_FALSE (view.manualTrim);
    EXPECT_FALSE (view.trimShown);
    EXPECT_EQ (ticked (openTrimMenu (block)), (std::vector<int> { onfirst::onItemId, trimOff }));
}

TEST (CabinetBlockFilters, TheViewReadsPlainValuesAndItsEditsStayInRange)
{
    FilePanel panel { 300 };
    panel.choose (300);
    auto& block = *panel.block;
    auto& view = block.view();
    const auto expectFields = [&] (const std::string& what) {
        SCOPED_TRACE (what);
        EXPECT_EQ (view.hpfOn, panel.amp->plain ("cab_hpf_on") > 0.5f);
        EXPECT_EQ (view.lpfOn, panel.amp->plain ("cab_lpf_on") > 0.5f);
        EXPECT_FLOAT_EQ (view.hpfHz, panel.amp->plain ("cab_hpf_hz"));
        EXPECT_FLOAT_EQ (view.lpfHz, panel.amp->plain ("cab_lpf_hz"));
        const int slopes[] { 6, 12, 18, 24, 48 };
        EXPECT_EQ (view.hpfSlope, slopes[(int) panel.amp->plain ("cab_hpf_slope")]);
        EXPECT_EQ (view.lpfSlope, slopes[(int) panel.amp->plain ("cab_lpf_slope")]);
        EXPECT_EQ (std::make_pair (view.hpfMinHz, view.hpfMaxHz), std::make_pair (0.0f, 1000.0f));
        EXPECT_EQ (std::make_pair (view.lpfMinHz, view.lpfMaxHz), std::make_pair (1200.0f, 20000.0f));
    };
    const struct
    {
        const char* id;
        float plain;
    } changes[] {
        { "cab_hpf_on", 1 },
        { "cab_hpf_hz", 0 },
        { "cab_hpf_hz", 1000 },
        { "cab_hpf_hz", 137 },
        { "cab_lpf_on", 1 },
        { "cab_lpf_hz", 1200 },
        { "cab_lpf_hz", 20000 },
        { "cab_lpf_hz", 5400 },
        { "cab_hpf_slope", 0 },
        { "cab_hpf_slope", 4 },
        { "cab_lpf_slope", 2 },
        { "cab_lpf_slope", 3 },
    };
    for (const auto& c : changes)
    {
        panel.amp->set (c.id, c.plain);
        expectFields (std::string (c.id) + " " + std::to_string (c.plain));
    }

    // Slope steps stay among the five slopes.
    const struct
    {
        const char* id;
        int from, step, to;
    } steps[] { { "cab_hpf_slope", 4, 1, 4 }, { "cab_lpf_slope", 2, -5, 0 }, { "cab_hpf_slope", 1, 2, 3 }, { "cab_lpf_slope", 0, -1, 0 } };
    for (const auto& s : steps)
    {
        panel.amp->set (s.id, (float) s.from);
        (std::string (s.id) == "cab_hpf_slope" ? view.onHpfSlopeStep : view.onLpfSlopeStep) (s.step);
        EXPECT_EQ (panel.amp->plain (s.id), (float) s.to) << s.id << " " << s.from << " " << s.step;
        expectFields ("slope step");
    }

    // A high-pass marker drag, past both ends of the view: whole gestures within 0..1000 Hz.
    panel.amp->set ("cab_hpf_hz", 200.0f);
    qmtest::ParameterRecorder recorder (cabParameters (panel.processor()));
    const float width = (float) view.getWidth();
    const float marker = std::log (200.0f / 20.0f) * width / std::log (1000.0f);
    view.mouseDown (qmtest::mouseAt (view, { marker, 30.0f }, qmtest::leftButton));
    ASSERT_EQ (view.dragTarget(), mirelka::appkit::IrWaveView::highPass);
    for (const float x : { width * 0.8f, width + 60.0f, -40.0f, width * 0.5f })
    {
        view.mouseDrag (qmtest::mouseAt (view, { x, 30.0f }, qmtest::leftButton, { marker, 30.0f }));
        const float plain = panel.amp->plain ("cab_hpf_hz");
        EXPECT_GE (plain, 0.0f);
        EXPECT_LE (plain, 1000.0f);
        const float expected = juce::jlimit (0.0f, 1000.0f, 20.0f * std::pow (1000.0f, juce::jlimit (0.0f, 1.0f, x / width)));
        EXPECT_NEAR (plain, expected, 0.5f) << x; // the parameter keeps whole hertz
        expectFields ("drag");
    }
    view.mouseUp (qmtest::mouseAt (view, { width * 0.5f, 30.0f }, {}, { marker, 30.0f }));
    EXPECT_EQ (shapeOf (recorder), gestures ("cab_hpf_hz", 5)); // the press and four drags
}
} // namespace
