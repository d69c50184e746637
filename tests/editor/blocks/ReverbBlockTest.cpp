// The reverb panel on a real VarnelAmp: the room's envelope against the engine run by the test,
// the preview's worker under bursts and deletion, the place and reset menu through the hook,
// the low cut's handle and its gesture, the picture by pixels, the live spectra of a played
// guitar, the layout as numbers and a golden.

#include "editor/blocks/ReverbBlock.h"

#include "chain/ChainCore.h"
#include "editor/widgets/OnFirst.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ParameterLayout.h"
#include "processor/ProductPrefs.h"
#include "products/Products.h"
#include "support/AllocationGuard.h"
#include "support/PlayingAmp.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/ScopedDisplay.h"
#include "support/ui/RepaintLog.h"
#include "support/ui/UiKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <thread>

namespace
{
using qmtest::leftButton;
using qmtest::mouseAt;
using qmtest::rightButton;

// The envelope as the test computes it from the engine run on its own: one 72000-sample block
// (the engine cuts it itself), slot peaks in dB, then the backwards hold after the loudest slot.
std::vector<float> directEnvelope (const reverbpreview::Settings& s)
{
    dsp::ReverbEngine engine;
    EXPECT_TRUE (engine.prepare ({ 48000.0, 72000, 2 }));
    engine.setType ((float) s.type);
    engine.setMixPercent (s.mixPercent);
    engine.setDecay (s.decay);
    engine.setPreDelayMs (s.preDelayMs);
    engine.reset();
    std::vector<float> l (72000, 0.0f), r (72000, 0.0f);
    l[0] = r[0] = 1.0f;
    float* channels[] { l.data(), r.data() };
    engine.process ({ channels, 2, 72000 });
    l[0] = 0.0f;
    std::vector<float> levels;
    for (int slot = 0; slot < 240; ++slot)
    {
        float peak = 0.0f;
        for (int i = slot * 300; i < slot * 300 + 300; ++i)
            peak = std::max (peak, std::abs (l[(size_t) i]));
        levels.push_back (peak > 1e-5f ? std::max (20.0f * std::log10 (peak), -100.0f) : -60.0f);
    }
    size_t loudest = 0;
    for (size_t i = 1; i < levels.size(); ++i)
        if (levels[i] > levels[loudest])
            loudest = i;
    for (size_t i = levels.size() - 1; i > loudest + 1; --i)
        levels[i - 1] = std::max (levels[i - 1], levels[i]);
    return levels;
}

// The first and the last slot above -60 dB: where the drawn envelope starts and ends.
std::pair<int, int> audibleSpan (const std::vector<float>& levels)
{
    int first = -1, last = -1;
    for (int i = 0; i < (int) levels.size(); ++i)
        if (levels[(size_t) i] > -60.0f)
        {
            if (first < 0)
                first = i;
            last = i;
        }
    return { first, last };
}

// A prepared VarnelAmp (or another product) on the factory data with its reverb panel.
struct Panel
{
    explicit Panel (const Product& product = products::varnel(), bool onScreen = false)
    {
        if (onScreen)
        {
            screen = std::make_unique<qmtest::ScopedDisplay>();
            if (! screen->available)
                return;
        }
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        amp = std::make_unique<qmtest::PlayingAmp> (product);
        block = std::make_unique<ReverbBlock> (*amp->processor);
        block->setBounds (40, 40, 320, 230);
        if (onScreen)
        {
            block->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            block->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }
        settle();
    }

    ~Panel()
    {
        if (block != nullptr && block->isOnDesktop())
            block->removeFromDesktop();
        block.reset();
    }

    bool ready() const { return block != nullptr; }

    juce::RangedAudioParameter& parameter (const char* id) const
    {
        auto* p = amp->processor->parameters().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float plain (const char* id) const { return amp->plain (id); }
    void set (const char* id, float value) { amp->set (id, value); }

    /** Runs the message loop until the preview has settled. */
    void settle()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while ((block->isPreviewBusy() || block->envelope().empty()) && std::chrono::steady_clock::now() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        EXPECT_FALSE (block->isPreviewBusy());
    }

    std::unique_ptr<qmtest::ScopedDisplay> screen;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<qmtest::PlayingAmp> amp;
    std::unique_ptr<ReverbBlock> block;
};

void expectEnvelopesNear (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), 240u);
    ASSERT_EQ (expected.size(), 240u);
    for (size_t i = 0; i < 240; ++i)
        ASSERT_NEAR (actual[i], expected[i], 0.01f) << "slot " << i;
}

TEST (ReverbBlock, ThePreviewIsTheEnvelopeOfTheEngineRunDirectly)
{
    Panel p;
    struct Case
    {
        const char* name;
        int type;
        float mix, decay, pre;
    };
    const Case cases[] {
        { "the product's settings", -1, -1.0f, -1.0f, -1.0f },
        { "Hall, mix 50", 2, 50.0f, 1.0f, 0.0f },
        { "Spring, decay 2", 4, 30.0f, 2.0f, 0.0f },
        { "Modulated, pre 40 ms", 5, 30.0f, 1.0f, 40.0f },
        { "Ambience, decay 0.5", 0, 80.0f, 0.5f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.type >= 0)
        {
            p.set ("reverb_type", (float) c.type);
            p.set ("reverb_mix", c.mix);
            p.set ("reverb_decay", c.decay);
            p.set ("reverb_predelay", c.pre);
        }
        p.settle();
        const auto s = p.block->previewSettings();
        EXPECT_EQ (s.type, (int) std::lround (p.plain ("reverb_type")));
        EXPECT_FLOAT_EQ (s.mixPercent, p.plain ("reverb_mix"));
        EXPECT_FLOAT_EQ (s.decay, p.plain ("reverb_decay"));
        EXPECT_FLOAT_EQ (s.preDelayMs, p.plain ("reverb_predelay"));
        expectEnvelopesNear (p.block->envelope(), directEnvelope (s));
        // After its loudest slot the envelope never rises.
        const auto& e = p.block->envelope();
        const auto loudest = std::max_element (e.begin(), e.end()) - e.begin();
        for (auto i = loudest + 1; i < 240; ++i)
            EXPECT_LE (e[(size_t) i], e[(size_t) i - 1]) << i;
    }
}

TEST (ReverbBlock, MixDecayAndPreDelayShapeTheEnvelope)
{
    Panel p;
    p.set ("reverb_type", 2.0f);
    p.set ("reverb_mix", 40.0f);
    p.set ("reverb_decay", 1.0f);
    p.set ("reverb_predelay", 0.0f);
    p.settle();
    const auto base = audibleSpan (p.block->envelope());
    ASSERT_GE (base.first, 0);

    // A longer decay rings on: the last audible slot moves right.
    p.set ("reverb_decay", 2.0f);
    p.settle();
    EXPECT_GT (audibleSpan (p.block->envelope()).second, base.second);

    // 100 ms of pre-delay is 16 slots of 6.25 ms.
    p.set ("reverb_decay", 1.0f);
    p.set ("reverb_predelay", 100.0f);
    p.settle();
    EXPECT_EQ (audibleSpan (p.block->envelope()).first, base.first + 16);

    // Mix 0: every slot silent, and the picture draws no envelope (no envelope ink, no label).
    p.set ("reverb_mix", 0.0f);
    p.settle();
    for (float level : p.block->envelope())
        ASSERT_EQ (level, -60.0f);
    p.block->picture().setSize (300, 120);
    const auto image = qmtest::snapshot (p.block->picture(), "mix-0");
    const auto envelopeInk = juce::Colour (0xff101016).interpolatedWith (ui::theme::accent, 0.6f);
    EXPECT_EQ (qmtest::shareNear (image, { 4, 4, 292, 60 }, envelopeInk, 20), 0.0);
    EXPECT_EQ (qmtest::shareNear (image, { 250, 4, 45, 12 }, ui::theme::textDim, 40), 0.0) << "no 1.5 S label";
}

TEST (ReverbBlock, ABurstOfChangesRendersOffTheMessageThreadAFewTimes)
{
    std::mutex lock;
    std::set<std::thread::id> threads;
    int renders = 0;
    ReverbPreviewJob::renderHookForTests = [&] {
        const std::lock_guard<std::mutex> hold (lock);
        threads.insert (std::this_thread::get_id());
        ++renders;
    };
    {
        Panel p;
        {
            const std::lock_guard<std::mutex> hold (lock);
            renders = 0;
        }
        // 200 changes as automation would bring them.
        for (int i = 0; i < 200; ++i)
        {
            p.set ("reverb_decay", 0.5f + 1.5f * (float) i / 199.0f);
            p.set ("reverb_predelay", (float) (i % 50));
        }
        p.settle();
        {
            const std::lock_guard<std::mutex> hold (lock);
            EXPECT_FALSE (threads.count (std::this_thread::get_id()) > 0) << "never on the message thread";
            EXPECT_GE (renders, 1);
            EXPECT_LE (renders, 4) << "newer settings replace a waiting request";
        }
        expectEnvelopesNear (p.block->envelope(), directEnvelope (p.block->previewSettings()));
        EXPECT_FLOAT_EQ (p.block->previewSettings().decay, 2.0f);
        EXPECT_FLOAT_EQ (p.block->previewSettings().preDelayMs, 49.0f);
    }
    ReverbPreviewJob::renderHookForTests = nullptr;
}

TEST (ReverbPreviewLifetime, APanelDeletedMidRenderLeavesNothingBehind)
{
    std::atomic<int> started { 0 };
    ReverbPreviewJob::renderHookForTests = [&] { started.fetch_add (1); };
    {
        Panel p;
        for (int round = 0; round < 5; ++round)
        {
            auto block = std::make_unique<ReverbBlock> (*p.amp->processor);
            const int before = started.load();
            p.set ("reverb_decay", 1.0f + 0.1f * (float) round);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (5);
            while (started.load() == before && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            // Deleted while its worker renders, and again while a result is on its way.
            block.reset();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }
    ReverbPreviewJob::renderHookForTests = nullptr;
}

TEST (ReverbBlock, ResetRestoresTheFourSettingsInACompleteGestureEach)
{
    // VarnelAmp, and a product whose defaults give the mix 45: RESET sets 30 either way.
    static const Product mix45 = [] {
        Product p = products::varnel();
        p.name = "TestVarnel45";
        p.fillChannelDefaults = [] (const Product&, ChannelDefaults& d) { d.reverbMix = 45.0f; };
        return p;
    }();
    for (const Product* product : { &products::varnel(), &mix45 })
    {
        SCOPED_TRACE (product->name);
        Panel p (*product);
        EXPECT_FLOAT_EQ (p.plain ("reverb_mix"), product == &mix45 ? 45.0f : 30.0f);
        p.set ("reverb_mix", 70.0f);
        p.set ("reverb_decay", 1.7f);
        p.set ("reverb_predelay", 55.0f);
        p.set ("reverb_hpf_hz", 300.0f);
        p.set ("reverb_type", 4.0f);
        p.set ("reverb_place", 1.0f);
        qmtest::ParameterRecorder heard ({ &p.parameter ("reverb_mix"), &p.parameter ("reverb_decay"),
                                           &p.parameter ("reverb_predelay"), &p.parameter ("reverb_hpf_hz"),
                                           &p.parameter ("reverb_type"), &p.parameter ("reverb_place"),
                                           &p.parameter ("reverb_on") });
        qmtest::MenuHook hook (1);
        p.block->picture().mouseDown (mouseAt (p.block->picture(), { 200.0f, 30.0f }, rightButton));
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto& menu = hook.menus[0];
        ASSERT_GE (menu.size(), 3u);
        EXPECT_EQ (menu[0].text, "ON");
        EXPECT_EQ (menu[0].id, onfirst::onItemId);
        EXPECT_TRUE (menu[0].ticked);
        EXPECT_TRUE (menu[1].separator);
        EXPECT_EQ (menu.back().text, "RESET TO DEFAULT");
        EXPECT_EQ (menu.back().id, 1);

        const auto v = [&] (const char* id, float plainValue) {
            return juce::String (id) + " value " + juce::String (p.parameter (id).convertTo0to1 (plainValue), 4);
        };
        EXPECT_EQ (heard.events, (std::vector<juce::String> { "reverb_mix begin", v ("reverb_mix", 30.0f), "reverb_mix end",
                                                              "reverb_decay begin", v ("reverb_decay", 1.0f), "reverb_decay end",
                                                              "reverb_predelay begin", v ("reverb_predelay", 0.0f),
                                                              "reverb_predelay end", "reverb_hpf_hz begin",
                                                              v ("reverb_hpf_hz", 120.0f), "reverb_hpf_hz end" }));
        EXPECT_FLOAT_EQ (p.plain ("reverb_type"), 4.0f);
        EXPECT_FLOAT_EQ (p.plain ("reverb_place"), 1.0f);
        EXPECT_FLOAT_EQ (p.plain ("reverb_on"), 1.0f);
    }
}

TEST (ReverbBlock, TheMenuPlacesTheReverbBeforeOrAfterTheCabinet)
{
    Panel p;
    p.set ("reverb_place", 0.0f);
    qmtest::ParameterRecorder heard (p.parameter ("reverb_place"));
    {
        qmtest::MenuHook hook (9002);
        p.block->openMenu();
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto& menu = hook.menus[0];
        std::vector<juce::String> texts;
        for (const auto& e : menu)
            texts.push_back (e.separator ? "-" : e.text);
        EXPECT_EQ (texts, (std::vector<juce::String> { "ON", "-", "PLACE", "PRE, before the cabinet", "POST, after the cabinet", "-",
                                                       "RESET TO DEFAULT" }));
        EXPECT_TRUE (menu[2].header);
        EXPECT_EQ (menu[3].id, 9001);
        EXPECT_TRUE (menu[3].ticked);
        EXPECT_EQ (menu[4].id, 9002);
        EXPECT_FALSE (menu[4].ticked);
    }
    EXPECT_FLOAT_EQ (p.plain ("reverb_place"), 1.0f);
    EXPECT_EQ (heard.begins, 1);
    EXPECT_EQ (heard.ends, 1);
    // PRE puts it back; the reset leaves the place alone.
    p.block->applyMenuResult (9001);
    EXPECT_FLOAT_EQ (p.plain ("reverb_place"), 0.0f);
    p.set ("reverb_place", 1.0f);
    p.block->applyMenuResult (1);
    EXPECT_FLOAT_EQ (p.plain ("reverb_place"), 1.0f);
}

TEST (ReverbBlock, TheMenuDismissedOrTakenOverChangesNothing)
{
    Panel p;
    auto& mix = p.parameter ("reverb_mix");
    qmtest::ParameterRecorder heard (mix);
    {
        qmtest::MenuHook hook (0);
        p.block->openMenu();
        qmtest::settleMenus();
        EXPECT_EQ (hook.menus.size(), 1u);
    }
    EXPECT_TRUE (heard.events.empty());
    // Answers that name no item do nothing either.
    for (int result : { 2, 77, -1 })
        p.block->applyMenuResult (result);
    EXPECT_TRUE (heard.events.empty());

    // The frame's right click, once set, is the only thing a right click on the picture does.
    int called = 0;
    p.block->onRightClick = [&] { ++called; };
    {
        qmtest::MenuHook hook (1);
        p.block->picture().mouseDown (mouseAt (p.block->picture(), { 20.0f, 20.0f }, rightButton));
        qmtest::settleMenus();
        EXPECT_TRUE (hook.menus.empty());
    }
    EXPECT_EQ (called, 1);
    EXPECT_TRUE (heard.events.empty());

    // A menu answered after the panel went does nothing.
    p.block->onRightClick = nullptr;
    {
        qmtest::MenuHook hook (1);
        p.block->openMenu();
        p.block.reset();
        qmtest::settleMenus();
    }
    EXPECT_TRUE (heard.events.empty());
}

TEST (ReverbBlock, HostAutomationOfTheTypeMovesThePillTheHeaderAndTheEnvelope)
{
    Panel p;
    p.set ("reverb_type", 1.0f);
    p.settle();
    EXPECT_EQ (p.block->typeSelector().getSelected(), 1);
    EXPECT_EQ (p.block->typeSelector().fitText().text, "ROOM");
    const auto roomBounds = p.block->typeSelector().getBounds();
    const auto roomEnvelope = p.block->envelope();

    p.set ("reverb_type", 5.0f);
    p.settle();
    EXPECT_EQ (p.block->typeSelector().fitText().text, "MODULATED");
    const auto modulated = p.block->typeSelector().getBounds();
    EXPECT_GT (modulated.getWidth(), roomBounds.getWidth()) << "the pill widens with its name";
    EXPECT_EQ (modulated.getWidth(), p.block->typeSelector().preferredWidth());
    EXPECT_EQ (p.block->headerGap, modulated);
    EXPECT_NE (p.block->envelope(), roomEnvelope);
    expectEnvelopesNear (p.block->envelope(), directEnvelope (p.block->previewSettings()));

    // The pill's own pick writes the type in one gesture.
    qmtest::ParameterRecorder heard (p.parameter ("reverb_type"));
    p.block->typeSelector().onChange (2);
    EXPECT_EQ (heard.begins, 1);
    EXPECT_EQ (heard.ends, 1);
    EXPECT_FLOAT_EQ (p.plain ("reverb_type"), 2.0f);
    EXPECT_EQ (p.block->typeSelector().getSelected(), 2);
}

// Coverage of the handle's ink across one row: the sum over columns of how far each pixel's
// red has moved from the ground towards the accent, so a line's width times its alpha.
float lineCoverage (const juce::Image& image, int y, int fromX, int toX)
{
    const float ground = (float) juce::Colour (0xff101016).getRed(), ink = (float) ui::theme::hot.getRed();
    float sum = 0.0f;
    for (int x = fromX; x <= toX; ++x)
        sum += ((float) image.getPixelAt (x, y).getRed() - ground) / (ink - ground);
    return sum;
}

TEST (ReverbBlock, TheLowCutHandleGrabsNearItsLineAndDragsInOneGesture)
{
    Panel p;
    auto& view = p.block->picture();
    view.setSize (300, 120);
    p.set ("reverb_hpf_hz", 120.0f);
    const float lineX = (float) (std::log (120.0 / 20.0) * 300.0 / std::log (1000.0));
    auto& hpf = p.parameter ("reverb_hpf_hz");
    qmtest::ParameterRecorder heard (hpf);

    // 14 px away is no grab; 13 px is.
    for (float off : { 14.0f, -14.0f, 20.0f })
    {
        view.mouseDown (mouseAt (view, { lineX + off, 60.0f }, leftButton));
        EXPECT_FALSE (view.dragging) << off;
        view.mouseUp (mouseAt (view, { lineX + off, 60.0f }));
    }
    EXPECT_TRUE (heard.events.empty());

    const juce::Point<float> grab (lineX + 13.0f, 60.0f);
    view.mouseDown (mouseAt (view, grab, leftButton, grab));
    EXPECT_TRUE (view.dragging);
    // The press itself moves the line to where it grabbed.
    EXPECT_NEAR (p.plain ("reverb_hpf_hz"), 20.0 * std::pow (1000.0, grab.x / 300.0), 0.1);
    const auto dragging = qmtest::snapshot (view, "handle-dragging");
    view.mouseDrag (mouseAt (view, { 150.0f, 60.0f }, leftButton, grab));
    view.mouseDrag (mouseAt (view, { -40.0f, 60.0f }, leftButton, grab));
    EXPECT_FLOAT_EQ (p.plain ("reverb_hpf_hz"), 40.0f) << "the left edge is the parameter's minimum";
    view.mouseDrag (mouseAt (view, { 340.0f, 60.0f }, leftButton, grab));
    view.mouseUp (mouseAt (view, { 340.0f, 60.0f }, {}, grab));
    EXPECT_FALSE (view.dragging);
    EXPECT_FLOAT_EQ (p.plain ("reverb_hpf_hz"), 500.0f) << "the right edge is its maximum";
    EXPECT_EQ (heard.begins, 1);
    EXPECT_EQ (heard.ends, 1);
    EXPECT_EQ (heard.events.front(), "begin");
    EXPECT_EQ (heard.events.back(), "end");

    // The dashed line: opaque and 2.2 px while dragging, 65 % and 1.4 px after. Row 4 lies in
    // the first dash (2 .. 7 px).
    const float grabbed = lineCoverage (dragging, 4, juce::roundToInt (grab.x) - 4, juce::roundToInt (grab.x) + 4);
    const int x = juce::roundToInt (lineX);
    EXPECT_NEAR (grabbed, 2.2f, 0.2f);
    p.set ("reverb_hpf_hz", 120.0f);
    const auto after = qmtest::snapshot (view, "handle-released");
    EXPECT_NEAR (lineCoverage (after, 4, x - 4, x + 4), 1.4f * 0.65f, 0.15f);
    // Between two dashes (7 .. 11 px) there is no ink.
    EXPECT_NEAR (lineCoverage (after, 9, x - 4, x + 4), 0.0f, 0.05f);

    // A right click anywhere, on the handle too, opens the menu instead of grabbing.
    qmtest::MenuHook hook (0);
    view.mouseDown (mouseAt (view, { lineX, 60.0f }, rightButton));
    qmtest::settleMenus();
    EXPECT_FALSE (view.dragging);
    EXPECT_EQ (hook.menus.size(), 1u);
}

TEST (ReverbBlock, APanelClosedMidDragEndsTheHostGesture)
{
    Panel p;
    auto& view = p.block->picture();
    view.setSize (300, 120);
    p.set ("reverb_hpf_hz", 200.0f);
    qmtest::ParameterRecorder heard (p.parameter ("reverb_hpf_hz"));
    const juce::Point<float> grab ((float) (std::log (10.0) * 300.0 / std::log (1000.0)), 50.0f);
    view.mouseDown (mouseAt (view, grab, leftButton, grab));
    view.mouseDrag (mouseAt (view, grab + juce::Point<float> (30.0f, 0.0f), leftButton, grab));
    ASSERT_EQ (heard.begins, 1);
    p.block.reset();
    EXPECT_EQ (heard.ends, 1);
    EXPECT_EQ (heard.events.back(), "end");
}

TEST (ReverbBlock, ThePictureDrawsItsGridSpectraEnvelopeAndLowCut)
{
    Panel p;
    auto& view = p.block->picture();
    view.setSize (300, 120);
    const juce::Colour ground (0xff101016);
    // The grid of 100 Hz, 1 kHz and 10 kHz at 23.3, 56.6 and 90.0 % of the width.
    const double shares[] { 0.233, 0.566, 0.900 };
    const double hzs[] { 100.0, 1000.0, 10000.0 };
    auto* show = prefs::showSpectra (p.amp->processor->product());
    ASSERT_NE (show, nullptr);
    const bool shown = show->load();
    show->store (false);
    const auto grid = qmtest::snapshot (view, "grid");
    for (int i = 0; i < 3; ++i)
    {
        const double x = std::log (hzs[i] / 20.0) / std::log (1000.0) * 300.0;
        EXPECT_NEAR (x / 300.0, shares[i], 0.001);
        // At mid height, away from the curve and the envelope's shade: the line is brighter
        // than its neighbours.
        const int column = (int) x;
        const int y = 20;
        EXPECT_GT (grid.getPixelAt (column, y).getBrightness(), grid.getPixelAt (column + 2, y).getBrightness() + 0.02f) << hzs[i];
    }

    // Spectra: a flat -20 dB fills the lower picture in the input's blue-grey and the room's
    // orange while shown; with "show_spectra" off none of it is drawn, the rest stands.
    for (auto* a : { &p.block->inputAnalyser(), &p.block->roomAnalyser() })
    {
        a->smoothedDb.fill (-20.0f);
        a->heldDb.fill (-20.0f);
    }
    const auto off = qmtest::snapshot (view, "spectra-off");
    show->store (true);
    const auto on = qmtest::snapshot (view, "spectra-on");
    // Well below the peak lines, in the fill: on differs from off, off matches the grid-only view.
    const juce::Point<int> inFill (120, 100);
    EXPECT_FALSE (qmtest::near (on.getPixelAt (inFill.x, inFill.y), off.getPixelAt (inFill.x, inFill.y), 6));
    EXPECT_TRUE (qmtest::near (off.getPixelAt (inFill.x, inFill.y), grid.getPixelAt (inFill.x, inFill.y), 2));
    EXPECT_TRUE (qmtest::inkBounds (off, ground, 6, { 4, 4, 292, 112 }).getWidth() > 0) << "envelope and low cut still drawn";

    // A room silent above 2 kHz: its peak line leaves the picture there instead of running
    // along the bottom edge, whose row shows only the border.
    auto& room = p.block->roomAnalyser();
    for (int bin = 0; bin < room.binCount; ++bin)
        room.heldDb[(size_t) bin] = room.smoothedDb[(size_t) bin] = bin * 48000.0 / 2048.0 < 2000.0 ? -30.0f : -200.0f;
    p.block->inputAnalyser().heldDb.fill (-200.0f);
    p.block->inputAnalyser().smoothedDb.fill (-200.0f);
    const auto silentHighs = qmtest::snapshot (view, "silent-highs");
    show->store (false);
    const auto border = qmtest::snapshot (view, "border-only");
    show->store (shown);
    const int from = (int) (std::log (4000.0 / 20.0) / std::log (1000.0) * 300.0);
    for (int x = from; x < 294; ++x)
        for (int y : { 118, 119 })
            ASSERT_TRUE (qmtest::near (silentHighs.getPixelAt (x, y), border.getPixelAt (x, y), 4)) << x << ", " << y;
}

// The level of every bin of an analyser's smoothed curve, summed: it moves when a frame lands.
double curveSum (const face::SpectrumAnalyser& a)
{
    double sum = 0.0;
    for (int i = 0; i < a.binCount; ++i)
        sum += a.smoothedDb[(size_t) i];
    return sum;
}

TEST (ReverbBlock, LiveSpectraFollowAPlayedGuitarOnlyWhileTheBlockIsOn)
{
    Panel p (products::varnel(), true);
    if (! p.ready())
        GTEST_SKIP() << "no X display and no Xvfb";
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (juce::File (qmtest::fixture ("audio/di_guitar_lead.wav").string())));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> di (1, (int) reader->lengthInSamples);
    reader->read (&di, 0, di.getNumSamples(), 0, true, false);
    ASSERT_EQ (reader->sampleRate, 48000.0);

    if (p.amp->processor->parameters().getParameter ("reverb_present") != nullptr)
        p.set ("reverb_present", 1.0f);
    p.set ("reverb_on", 1.0f);
    p.set ("reverb_mix", 60.0f);
    const auto guitar = [&di] (int i) { return di.getSample (0, i % di.getNumSamples()); };
    // 33 ms of guitar per tick, as the panel's timer sees it.
    const auto tick = [&] {
        p.amp->play (6, guitar);
        p.block->timerCallback();
    };
    for (int i = 0; i < 10; ++i)
        tick();

    int inputMoves = 0, roomMoves = 0;
    for (int i = 0; i < 30; ++i)
    {
        const double input = curveSum (p.block->inputAnalyser()), room = curveSum (p.block->roomAnalyser());
        tick();
        inputMoves += curveSum (p.block->inputAnalyser()) != input ? 1 : 0;
        roomMoves += curveSum (p.block->roomAnalyser()) != room ? 1 : 0;
    }
    EXPECT_GE (inputMoves, 20);
    EXPECT_GE (roomMoves, 20);
    EXPECT_GT (*std::max_element (p.block->roomAnalyser().smoothedDb.begin(), p.block->roomAnalyser().smoothedDb.begin() + 1025),
               -80.0f);

    // The ticks' own work (taking windows, feeding the analysers) allocates nothing; the
    // framework's repaint of the picture may add up to two to its dirty-region list, depending
    // on when the window last painted, which a loaded machine decides.
    {
        qmtest::AllocationGuard guard;
        for (int i = 0; i < 10; ++i)
            p.block->timerCallback();
        EXPECT_LE (guard.allocations(), 20u);
    }

    // Switched off, the curves stand still while the guitar plays on.
    p.set ("reverb_on", 0.0f);
    EXPECT_FALSE (p.block->isOn());
    const double input = curveSum (p.block->inputAnalyser()), room = curveSum (p.block->roomAnalyser());
    for (int i = 0; i < 15; ++i)
        tick();
    EXPECT_EQ (curveSum (p.block->inputAnalyser()), input);
    EXPECT_EQ (curveSum (p.block->roomAnalyser()), room);
    // On again, they move again.
    p.set ("reverb_on", 1.0f);
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_NE (curveSum (p.block->inputAnalyser()), input);

    // With the spectra hidden the curves still follow the guitar, but the picture is asked
    // for one repaint only, the one that takes them away; shown, at once again.
    auto* show = prefs::showSpectra (p.amp->processor->product());
    auto& log = qmtest::RepaintLog::on (p.block->picture(), true);
    show->store (false);
    const double hidden = curveSum (p.block->roomAnalyser());
    for (int i = 0; i < 15; ++i)
        tick();
    EXPECT_NE (curveSum (p.block->roomAnalyser()), hidden);
    EXPECT_EQ (log.count(), 1);
    EXPECT_EQ (log.wholes, 1);
    show->store (true);
    log.clear();
    tick();
    EXPECT_GE (log.wholes, 1);
    p.block->picture().setCachedComponentImage (nullptr);
}

TEST (ReverbBlock, LayoutFollowsTheBodyForTwoSizes)
{
    Panel p;
    for (const auto size : { juce::Point<int> (320, 230), juce::Point<int> (250, 150) })
    {
        SCOPED_TRACE (size.toString());
        p.block->setSize (size.x, size.y);
        // The frame's body: 12 in, under half the 22 px header and 12 more, 11 px above the bottom.
        const juce::Rectangle<int> body (12, 23, size.x - 24, size.y - 11 - 1 - 22);
        EXPECT_EQ (p.block->bodyArea(), body);
        const int x = body.getX(), y = body.getY(), W = body.getWidth(), H = body.getHeight();
        EXPECT_EQ (p.block->mixFader().getBounds(), juce::Rectangle<int> (x, y, 46, H));
        const int x2 = x + 56, R = W - 56, third = R / 3;
        EXPECT_EQ (p.block->decayKnob().getBounds(), juce::Rectangle<int> (x2, y, third, 59));
        EXPECT_EQ (p.block->preKnob().getBounds(), juce::Rectangle<int> (x2 + third, y, third, 59));
        EXPECT_EQ (p.block->lowCutKnob().getBounds(), juce::Rectangle<int> (x2 + 2 * third, y, R - 2 * third, 59));
        EXPECT_EQ (p.block->picture().getBounds(), juce::Rectangle<int> (x2, y + 65, R, H - 65));
        for (auto* k : { &p.block->decayKnob(), &p.block->preKnob(), &p.block->lowCutKnob() })
            EXPECT_EQ (k->valueBandTrim, 6);
        EXPECT_EQ (p.block->mixFader().valueBandTrim, 0);
        // The pill centred on the header between the margins and the switch.
        const int right = size.x - 18 - 42, avail = right - 18 - 18;
        EXPECT_EQ (p.block->typeSelector().getBounds(),
                   juce::Rectangle<int> ((18 + right) / 2 - avail / 2, 1, std::min (p.block->typeSelector().preferredWidth(), avail), 22));
        EXPECT_FALSE (p.block->showTitle);
    }
}

TEST (ReverbBlock, ControlsShowTheirValuesAndHelp)
{
    Panel p;
    p.set ("reverb_mix", 42.5f);
    p.set ("reverb_decay", 1.25f);
    p.set ("reverb_predelay", 12.0f);
    p.set ("reverb_hpf_hz", 120.5f);
    auto& b = *p.block;
    const struct
    {
        Knob* knob;
        const char* text;
        const char* help;
    } cases[] {
        { &b.mixFader(), "42%", "MIX:   how much of the room rides over the dry" },
        { &b.decayKnob(), "1.2x", "DECAY:   how long the tail rings, times the character's own" },
        { &b.preKnob(), "12", "PRE:   the tail held back so the attack stays dry, in ms" },
        { &b.lowCutKnob(), "120", "LOW CUT:   the tail's lows cut away so the room never booms, in Hz: the dashed line on the picture" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.knob->formatValue (c.knob->getValue()), c.text) << c.help;
        EXPECT_EQ (c.knob->getTooltip(), c.help);
        EXPECT_EQ (c.knob->getValueField().getTooltip(), c.help);
        EXPECT_TRUE (c.knob->isValueShown());
        EXPECT_FALSE (c.knob->valueInDial);
    }
    EXPECT_TRUE (b.mixFader().faderLook);
    EXPECT_EQ (b.typeSelector().getItems().size(), 6u);
    EXPECT_EQ (b.typeSelector().getItems()[3].text, "Plate");
}

TEST (ReverbBlock, GoldenPanel)
{
    Panel p;
    p.set ("reverb_type", 2.0f);
    p.set ("reverb_mix", 35.0f);
    p.set ("reverb_decay", 1.4f);
    p.set ("reverb_predelay", 20.0f);
    p.set ("reverb_hpf_hz", 150.0f);
    p.settle();
    // Spectra as a played guitar would leave them, fixed for the picture.
    auto& in = p.block->inputAnalyser();
    auto& room = p.block->roomAnalyser();
    for (int bin = 1; bin < in.binCount; ++bin)
    {
        const double hz = bin * 48000.0 / 2048.0;
        const auto level = (float) (-30.0 - 9.0 * std::log2 (std::max (hz / 300.0, 1.0)) - 6.0 * std::abs (std::sin (bin * 0.37)));
        in.smoothedDb[(size_t) bin] = level - 6.0f;
        in.heldDb[(size_t) bin] = level;
        room.smoothedDb[(size_t) bin] = level - 14.0f - (hz < 150.0 ? 20.0f : 0.0f);
        room.heldDb[(size_t) bin] = level - 9.0f - (hz < 150.0 ? 20.0f : 0.0f);
    }
    p.block->setSize (320, 230);
    expectMatchesGolden (qmtest::snapshot (*p.block, "panel"), "editor/blocks", "reverb-block");
}
} // namespace
