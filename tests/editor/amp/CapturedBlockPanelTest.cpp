// The amp block panel on a real, playing VarnelAmp (and the test bass product): the body
// layout as numbers worked from the column rules, the loudness tag, the views and their tags,
// the view and BOOST OUTPUT menus through the test hook, the spectrum order the processor is
// asked for, the theater on a display, and the view kept with the state but out of the undo
// history.

#include "editor/amp/CapturedBlockPanel.h"

#include "AmpRig.h"
#include "TestPacks.h"
#include "processor/AmpChannels.h"
#include "processor/BassProduct.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/Workspace.h"

#include "support/Gestures.h"
#include "support/ui/MenuHook.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
bool clicks (juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks (self, children);
    return self;
}

/** A real amp (playing its default capture for the guitar) and a panel built as the
    faceplate builds it. */
struct PanelRig
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::AmpRig rig;
    std::unique_ptr<CapturedBlockPanel> panel;

    explicit PanelRig (const Product& product = products::varnel()) : rig (product)
    {
        if (product.kind != ProductKind::bass)
        {
            EXPECT_TRUE (rig.playUntilLoaded());
        }
        build();
    }

    void build()
    {
        auto& p = rig.processor();
        auto& chain = p.chain();
        panel = std::make_unique<CapturedBlockPanel> (p, p.capturedBlock(), "Amp", "preamp", 0,
                                                      chain.tap (chain::ChainCore::Tap::ampEq),
                                                      chain.tap (chain::ChainCore::Tap::ampOutput));
    }

    /** Sizes the panel so that its body is w x h at (12, 23). */
    void body (int w, int h) { panel->setSize (w + 24, h + 34); }

    juce::RangedAudioParameter& p (const juce::String& id)
    {
        auto* parameter = rig.processor().parameters().getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        return *parameter;
    }
    float plain (const juce::String& id) { return p (id).convertFrom0to1 (p (id).getValue()); }
    void set (const juce::String& id, float v) { p (id).setValueNotifyingHost (p (id).convertTo0to1 (v)); }
};

TEST (CapturedBlockPanel, GuitarBodyLayoutAsNumbers)
{
    PanelRig r;
    auto& panel = *r.panel;
    r.body (400, 300);
    ASSERT_EQ (panel.bodyArea(), juce::Rectangle<int> (12, 23, 400, 300));
    const int x = 12, y = 23;
    // Columns 160, 150 and the rest (58) with 16 px gaps; the dividers in the gaps' middles.
    EXPECT_EQ (panel.columns[0], juce::Rectangle<int> (x, y, 160, 300));
    EXPECT_EQ (panel.columns[1], juce::Rectangle<int> (x + 176, y, 150, 300));
    EXPECT_EQ (panel.columns[2], juce::Rectangle<int> (x + 342, y, 58, 300));
    EXPECT_EQ (panel.dividers[0], x + 168);
    EXPECT_EQ (panel.dividers[1], x + 334);
    // The EQ row takes column C's bottom 72 px; the view the 226 above, less a 2 px gap.
    EXPECT_EQ (panel.vizArea, juce::Rectangle<int> (x + 342, y, 58, 226));
    EXPECT_EQ (panel.eq.curve.getBounds(), panel.vizArea) << "the EQ view is shown at first";
    // The BOOST key centred in column B's bottom row; the knob centred in column A above the stack.
    EXPECT_TRUE (panel.boostKey.isVisible());
    EXPECT_EQ (panel.boostKey.getY(), y + 300 - 72 + 24);
    EXPECT_NEAR (panel.boostKey.getBounds().getCentreX(), x + 176 + 75, 1);
    const int stack = 2 * 21 - 3; // SMOOTH alone still reserves two rows
    const int above = 300 - stack - 4;
    const int k = std::min (above - 16, 160);
    EXPECT_EQ (panel.gain.getBounds(), juce::Rectangle<int> (x + (160 - k) / 2, y + (above - (k + 16)) / 2, k, k + 16));
    EXPECT_EQ (panel.smoothTag.getBounds(),
               juce::Rectangle<int> (x + (160 - CapturedBlockPanel::smoothTagWidth()) / 2, y + 300 - stack,
                                     CapturedBlockPanel::smoothTagWidth(), 18));

    // With the EQ row on top, the view takes the bottom 226 px.
    panel.eqRowOnTop = true;
    panel.resized();
    EXPECT_EQ (panel.vizArea, juce::Rectangle<int> (x + 342, y + 300 - 226, 58, 226));
    panel.eqRowOnTop = false;
    panel.resized();

    // Narrower than column A: it takes the body, B and C are empty, both dividers beyond it.
    r.body (150, 300);
    EXPECT_EQ (panel.columns[0].getWidth(), 150);
    EXPECT_EQ (panel.columns[1].getWidth(), 0);
    EXPECT_EQ (panel.columns[2].getWidth(), 0);
    EXPECT_EQ (panel.dividers[0], x + 150 + 8);
    EXPECT_EQ (panel.dividers[1], x + 150 + 8);

    // Expanded: the view fills the body, the controls hide, no dividers.
    r.body (400, 300);
    panel.expandTag.onClick();
    EXPECT_TRUE (panel.expanded);
    EXPECT_EQ (panel.vizArea, panel.bodyArea());
    EXPECT_FALSE (panel.gain.isVisible());
    EXPECT_FALSE (panel.boostKey.isVisible());
    EXPECT_EQ (panel.dividers[0], -1);
    EXPECT_TRUE (panel.collapse());
    EXPECT_FALSE (panel.collapse());
    EXPECT_EQ (panel.vizArea.getWidth(), 58);
    qmtest::snapshot (panel, "guitar-400x300");
    r.body (700, 300);
    qmtest::snapshot (panel, "guitar-700x300");
}

TEST (CapturedBlockPanel, BassBodyLayoutAsNumbers)
{
    PanelRig r (qmtest::blendBass());
    auto& panel = *r.panel;
    ASSERT_NE (panel.bassKnobs, nullptr);
    r.body (600, 300);
    const int x = 12, y = 23;
    const int a = std::max (CapturedBlockPanel::smoothTagWidth(), std::min (300 - 59, 200));
    EXPECT_EQ (panel.columns[0], juce::Rectangle<int> (x, y, a + 66, 300));
    // The rail is centred in the column's right 66 px, the full body high.
    auto& rail = panel.bassKnobs->blend;
    const int pw = rail.preferredWidth;
    EXPECT_EQ (rail.getBounds(), juce::Rectangle<int> (x + a + (66 - pw) / 2, y, pw, 300));
    // No lever on this device: column B is its least, 80.
    EXPECT_EQ (panel.columns[1], juce::Rectangle<int> (x + a + 66 + 16, y, 80, 300));
    EXPECT_FALSE (panel.boostKey.isVisible()) << "bass products have no BOOST key";
    EXPECT_EQ (rail.getTooltip(), "BLEND: 100% AMP, 0% CLEAN LOWS");
    // No device plays here: no curve menu on bass, and the empty body says so.
    EXPECT_FALSE ((bool) panel.eq.onCurveMenu);
    EXPECT_TRUE (panel.gearName.isEmpty());
    qmtest::snapshot (panel, "bass-no-device");
}

TEST (CapturedBlockPanel, LoudnessTagTextsByRoom)
{
    PanelRig r;
    auto& panel = *r.panel;
    // The stand-in capture carries no loudness tag.
    EXPECT_EQ (panel.loudnessText (1000.0f), "no loudness tag - plays raw");
    const float full = face::trackedTextWidth ("no loudness tag - plays raw", ui::font (13.0f), 0.09f) + 1.0f;
    EXPECT_EQ (panel.loudnessText (full), "no loudness tag - plays raw");
    EXPECT_EQ (panel.loudnessText (full - 1.0f), "RAW");

    // With room right of the device box the tag reads in full and there is no RAW spot;
    // with less it is RAW, right-aligned in the header's free stretch.
    r.body (1100, 300);
    qmtest::snapshot (panel, "wide");
    EXPECT_TRUE (panel.rawTagArea.isEmpty());
    r.body (450, 300);
    const auto image = qmtest::snapshot (panel, "narrow");
    ASSERT_FALSE (panel.rawTagArea.isEmpty());
    EXPECT_FLOAT_EQ (panel.rawTagArea.getRight(), (float) panel.headerSlot().getRight());
    EXPECT_FLOAT_EQ (panel.rawTagArea.getHeight(), 18.0f);
    EXPECT_GT (qmtest::shareNear (image, panel.rawTagArea.toNearestInt(), juce::Colour (0xffff8a3d), 60), 0.02);
    // A repaint of what lies below the tag's row (the curve's) leaves the RAW spot where it was
    // and paints what the whole panel's paint painted there.
    const auto spot = panel.rawTagArea;
    const juce::Rectangle<int> below { 0, panel.headerSlot().getBottom() + 14, panel.getWidth(), 60 };
    const auto part = panel.createComponentSnapshot (below, true, 1.0f);
    EXPECT_EQ (panel.rawTagArea, spot);
    EXPECT_TRUE (qmtest::sameWithin (part, image.getClippedImage (below), { 0, 0.0 }));

    panel.showLoudness = false;
    qmtest::snapshot (panel, "no-loudness");
    EXPECT_TRUE (panel.rawTagArea.isEmpty());
}

TEST (CapturedBlockPanel, ViewsTagsAndTheirFade)
{
    PanelRig r;
    auto& panel = *r.panel;
    r.body (700, 300);
    const auto key = device::vizKey ("preamp");
    auto& state = r.rig.processor().parameters().state;
    EXPECT_EQ (panel.viz, 7);

    struct Case
    {
        int asked, shown;
    };
    for (const auto c : { Case { 9, 7 }, Case { -2, 0 }, Case { 4, 4 }, Case { 3, 3 } })
    {
        panel.setViz (c.asked);
        EXPECT_EQ (panel.viz, c.shown) << c.asked;
        EXPECT_EQ ((int) state.getProperty (key), c.shown) << c.asked;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (panel.scopes[(size_t) i]->isVisible(), i == c.shown) << c.asked << " scope " << i;
        EXPECT_EQ (panel.eq.curve.isVisible(), c.shown == 7);
        EXPECT_EQ (panel.halfTag.isVisible(), c.shown == 4) << "the half tag belongs to WAVE";
    }
    panel.setViz (4);
    EXPECT_EQ (panel.halfTag.getBounds(),
               juce::Rectangle<int> (panel.expandTag.getX() - 40, panel.vizArea.getY() + 4, 36, 16));
    EXPECT_EQ (panel.expandTag.getBounds(),
               juce::Rectangle<int> (panel.vizArea.getRight() - 28, panel.vizArea.getY() + 4, 22, 16));
    EXPECT_EQ (panel.pageTag.text, "WAVE");
    panel.halfTag.mouseDown (qmtest::mouseAt (panel.halfTag, { 5, 5 }));
    EXPECT_FALSE (panel.scopes[4]->half) << "the half tag's click reaches the WAVE view";

    // Cycling skips PHOTO without a picture.
    EXPECT_EQ (panel.nextViz (7), 0);
    EXPECT_EQ (panel.nextViz (5), 7);
    EXPECT_EQ (panel.nextViz (0), 1);
    EXPECT_FALSE (panel.hasPhoto());

    // The EQ view's page tag names the EQ mode.
    panel.setViz (7);
    EXPECT_EQ (panel.pageTag.text, "EQ");
    panel.eq.eqMode = 0;
    panel.layoutViz (panel.vizArea);
    EXPECT_EQ (panel.pageTag.text, "EQ RIG");
    panel.applyEqMode();

    // A left click in the view steps it; outside, the frame's own.
    panel.mouseDown (qmtest::mouseAt (panel, panel.vizArea.getCentre().toFloat()));
    EXPECT_EQ (panel.viz, 0);

    // The tags fade in over 8 ticks while held, out over 15, and take clicks only above 0.01.
    panel.stopTimer();
    EXPECT_FLOAT_EQ (panel.tagFade, 0.0f);
    EXPECT_FALSE (clicks (panel.expandTag));
    panel.holdTags = true;
    for (int i = 0; i < 7; ++i)
        panel.timerCallback();
    EXPECT_LT (panel.tagFade, 1.0f);
    panel.timerCallback();
    EXPECT_FLOAT_EQ (panel.tagFade, 1.0f);
    EXPECT_FLOAT_EQ (panel.pageTag.getAlpha(), 1.0f);
    EXPECT_TRUE (clicks (panel.pageTag));
    // Off, the tags dim to a third of their fade (and stay so when the children change).
    r.set ("preamp_on", 0.0f);
    EXPECT_NEAR (panel.expandTag.getAlpha(), 84.0f / 255.0f, 1e-6);
    panel.setViz (4);
    EXPECT_NEAR (panel.halfTag.getAlpha(), 84.0f / 255.0f, 1e-6);
    r.set ("preamp_on", 1.0f);
    EXPECT_FLOAT_EQ (panel.halfTag.getAlpha(), 1.0f);
    panel.holdTags = false;
    for (int i = 0; i < 14; ++i)
        panel.timerCallback();
    EXPECT_GT (panel.tagFade, 0.01f);
    EXPECT_TRUE (clicks (panel.expandTag));
    panel.timerCallback();
    EXPECT_FLOAT_EQ (panel.tagFade, 0.0f);
    EXPECT_FALSE (clicks (panel.expandTag));
    EXPECT_FALSE (clicks (panel.halfTag));
}

TEST (CapturedBlockPanel, SpectrumOrderFollowsTheLargeSpectrum)
{
    PanelRig r;
    auto& panel = *r.panel;
    auto& processor = r.rig.processor();
    r.body (700, 300);
    const auto order = [&] {
        EXPECT_EQ (panel.scopes[3]->order(), processor.ampTapOrderAsked());
        return processor.ampTapOrderAsked();
    };
    panel.setViz (3);
    EXPECT_EQ (order(), 11);
    panel.expandTag.onClick();
    EXPECT_EQ (order(), 14) << "expanded TONE";
    panel.setViz (7);
    EXPECT_EQ (order(), 11) << "expanded EQ";
    panel.collapse();
    panel.setViz (3);
    panel.expandTag.onClick();
    EXPECT_EQ (order(), 14);
    EXPECT_TRUE (panel.collapse());
    EXPECT_EQ (order(), 11);
}

TEST (CapturedBlockPanelMenus, ViewMenuItemsTicksAndAnswers)
{
    PanelRig r;
    auto& panel = *r.panel;
    r.body (700, 300);
    const auto textsOf = [] (const std::vector<qmtest::MenuEntry>& items) {
        juce::StringArray texts;
        for (const auto& e : items)
            if (! e.separator && e.id != onfirst::onItemId)
                texts.add (e.text + (e.ticked ? "*" : "") + (e.enabled ? "" : "-") + "=" + juce::String (e.id));
        return texts.joinIntoString (" ");
    };
    const bool besidePicture = panel.deviceShowsPhoto();
    {
        qmtest::MenuHook hook (0);
        panel.showVizMenu ({ 10, 10 });
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        const juce::String views = besidePicture ? "SHAPE=1 ENVELOPE=2 TRANSFER=3 TONE=4 WAVE=5 DEVICE=6"
                                                 : "SHAPE=1 ENVELOPE=2 TRANSFER=3 TONE=4 WAVE=5 DEVICE=6 PHOTO-=7";
        EXPECT_EQ (textsOf (hook.menus[0]), "WHOLE SCREEN=9 PICTURE=0 EQ*=8 " + views + " RESET=11");
    }
    // Another view: ticked there, and no RESET.
    panel.setViz (2);
    {
        qmtest::MenuHook hook (0);
        panel.showVizMenu ({ 10, 10 });
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto texts = textsOf (hook.menus[0]);
        EXPECT_TRUE (texts.contains ("TRANSFER*=3")) << texts;
        EXPECT_FALSE (texts.contains ("RESET")) << texts;
        EXPECT_TRUE (texts.contains ("EQ=8")) << texts;
    }
    // Answers: a view, the EQ.
    for (const auto& [answer, shown] : { std::pair { 5, 4 }, std::pair { 8, 7 }, std::pair { 1, 0 } })
    {
        qmtest::MenuHook hook (answer);
        panel.showVizMenu ({ 10, 10 });
        qmtest::settleMenus();
        EXPECT_EQ (panel.viz, shown) << answer;
    }

    // Where the device tone is offered, "EQ RIG" and "EQ" choose the EQ mode, one gesture each.
    auto& processor = r.rig.processor();
    for (const auto& [answer, mode] : { std::pair { 10, 0 }, std::pair { 8, 1 } })
    {
        panel.setViz (2);
        r.set ("preamp_eq_mode", 1.0f - (float) mode);
        panel.eq.deviceToneOffered = true;
        qmtest::Gestures gestures (processor);
        qmtest::MenuHook hook (answer);
        panel.showVizMenu ({ 10, 10 });
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        const auto texts = textsOf (hook.menus[0]);
        EXPECT_TRUE (texts.contains ("EQ RIG=10 EQ=8")) << texts;
        EXPECT_FLOAT_EQ (r.plain ("preamp_eq_mode"), (float) mode) << answer;
        EXPECT_EQ (gestures.whole["preamp_eq_mode"], 1) << answer;
        EXPECT_EQ (panel.viz, 7);
    }

    // RESET resets the EQ.
    r.set ("preamp_eq_lo_db", 6.0f);
    {
        qmtest::MenuHook hook (11);
        panel.showVizMenu ({ 10, 10 });
        qmtest::settleMenus();
    }
    EXPECT_FLOAT_EQ (r.plain ("preamp_eq_lo_db"), 0.0f);

    // A right click in the view opens the same menu on guitar.
    {
        qmtest::MenuHook hook (0);
        auto e = qmtest::mouseAt (panel, panel.vizArea.getCentre().toFloat(), juce::ModifierKeys::rightButtonModifier);
        panel.mouseDown (e);
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        EXPECT_TRUE (textsOf (hook.menus[0]).startsWith ("WHOLE SCREEN=9"));
    }

    // An answer after the panel went does nothing.
    {
        qmtest::MenuHook hook (1);
        panel.showVizMenu ({ 10, 10 });
        r.panel.reset();
        qmtest::settleMenus();
        EXPECT_EQ ((int) processor.parameters().state.getProperty (device::vizKey ("preamp")), 7);
    }
}

TEST (CapturedBlockPanelMenus, BoostOutputMenu)
{
    PanelRig r;
    auto& panel = *r.panel;
    r.body (700, 300);
    r.set ("out_boost", 3.0f);
    EXPECT_EQ (panel.boostKey.valueText, "+3");
    {
        qmtest::MenuHook hook (1);
        panel.boostKey.onValueClick();
        qmtest::settleMenus();
        ASSERT_EQ (hook.menus.size(), 1u);
        juce::StringArray texts;
        for (const auto& e : hook.menus[0])
            if (! e.separator && e.id != onfirst::onItemId)
                texts.add (e.text + (e.ticked ? "*" : ""));
        EXPECT_EQ (texts.joinIntoString ("|"), "BOOST OUTPUT|-3 dB|0 dB|+3 dB*|+6 dB|+9 dB");
    }
    EXPECT_FLOAT_EQ (r.plain ("out_boost"), -3.0f);
    EXPECT_EQ (panel.boostKey.valueText, "-3");
    {
        qmtest::MenuHook hook (5);
        panel.boostKey.onRightClick();
        r.panel.reset();
        qmtest::settleMenus();
    }
    EXPECT_FLOAT_EQ (r.plain ("out_boost"), -3.0f) << "answered after the panel went";
}

TEST (CapturedBlockPanel, ViewIsSavedButNotAnUndoStep)
{
    PanelRig r;
    auto& panel = *r.panel;
    auto& processor = r.rig.processor();
    auto& workspace = processor.workspace();
    for (int i = 0; i < 40; ++i)
        workspace.historyStep();
    const auto before = workspace.activeSlot().history.size();
    panel.setViz (2);
    panel.setViz (5);
    for (int i = 0; i < 40; ++i)
        workspace.historyStep();
    EXPECT_EQ (workspace.activeSlot().history.size(), before) << "a view change is no undo step";

    // A sound change is; undoing it leaves the view where it is.
    r.set ("preamp_eq_lo_db", 4.0f);
    for (int i = 0; i < 40; ++i)
        workspace.historyStep();
    EXPECT_EQ (workspace.activeSlot().history.size(), before + 1);
    panel.setViz (1);
    EXPECT_TRUE (workspace.undo());
    EXPECT_EQ ((int) processor.parameters().state.getProperty (device::vizKey ("preamp")), 1);

    // The view survives a save into another processor, whose panel opens on it.
    qmtest::PlayingAmp other;
    qmtest::saveInto (processor, *other.processor);
    EXPECT_EQ ((int) other.processor->parameters().state.getProperty (device::vizKey ("preamp"), -1), 1);
}

TEST (CapturedBlockPanelTheater, OpensOverTheDisplayAndClosesSafely)
{
    qmtest::ScopedDisplay display;
    QM_SKIP_WITHOUT_DISPLAY (display);
    PanelRig r;
    auto& panel = *r.panel;
    auto& processor = r.rig.processor();
    r.body (700, 300);
    panel.addToDesktop (0);
    panel.setVisible (true);

    panel.setViz (7);
    panel.openTheater();
    ASSERT_NE (panel.theater, nullptr);
    auto* theater = panel.theater.get();
    EXPECT_EQ (theater->view().viewNumber(), 3) << "the EQ view opens as TONE";
    EXPECT_EQ (processor.ampTapOrderAsked(), 14);
    EXPECT_EQ (theater->tap(), &processor.chain().tap (chain::ChainCore::Tap::ampEq));
    EXPECT_EQ (theater->getBounds(),
               juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getSmallestIntegerContainer());
    EXPECT_TRUE (theater->isOnDesktop());
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), theater);
    for (auto& s : panel.scopes)
        EXPECT_FALSE (s->isVisible());
    EXPECT_FALSE (panel.eq.curve.isVisible());
    panel.openTheater();
    EXPECT_EQ (panel.theater.get(), theater) << "a second open does nothing";

    // Escape closes it from inside its own key handler: hidden at once, deleted later.
    EXPECT_TRUE (theater->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (panel.theater, nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
    EXPECT_EQ (processor.ampTapOrderAsked(), 11);
    EXPECT_TRUE (panel.eq.curve.isVisible());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // A margin press closes it too, inside its mouseDown.
    panel.setViz (0);
    panel.openTheater();
    ASSERT_NE (panel.theater, nullptr);
    EXPECT_EQ (processor.ampTapOrderAsked(), 11) << "a SHAPE theater needs no fine spectrum";
    panel.theater->mouseDown (qmtest::mouseAt (*panel.theater, { 2.0f, 2.0f }));
    EXPECT_EQ (panel.theater, nullptr);
    EXPECT_TRUE (panel.scopes[0]->isVisible());

    // The panel deleted with the theater open and a menu waiting for its answer.
    panel.openTheater();
    qmtest::MenuHook hook (9);
    panel.showVizMenu ({ 5, 5 });
    r.panel.reset();
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
    qmtest::settleMenus();
}

// The view's tags under the display's own pointer, moved through XTEST: they hold however the
// panel learns where the pointer is.
class CapturedBlockPanelOnScreen : public qmtest::ScreenTest
{
};

// The tags fade in while the pointer is over the view, whichever child lies there, and out when
// it leaves the view for the rest of the panel, the window or the screen.
TEST_F (CapturedBlockPanelOnScreen, TagsFadeInWhileThePointerIsOverTheView)
{
    PanelRig r;
    auto& panel = *r.panel;
    r.body (700, 300);
    panel.stopTimer();
    window = std::make_unique<juce::Component>();
    window->setBounds (100, 100, panel.getWidth() + 40, panel.getHeight() + 40);
    window->addAndMakeVisible (panel);
    panel.setTopLeftPosition (20, 20);
    showWindow();
    if (HasFatalFailure())
        return;
    const auto view = panel.vizArea;
    ASSERT_FALSE (view.isEmpty());

    struct Case
    {
        const char* where;
        juce::Point<int> global;
        bool overPanel, inView;
    };
    const auto onPanel = [&] (int x, int y) { return panel.localPointToGlobal (juce::Point<int> (x, y)); };
    // Each case turns the fade the other way, so each shows the pointer's move was seen.
    const Case cases[] = {
        { "the view's middle", onPanel (view.getCentreX(), view.getCentreY()), true, true },
        { "the panel's title, above the view", onPanel (view.getCentreX(), 4), true, false },
        { "the view under its expand tag", onPanel (view.getRight() - 15, view.getY() + 10), true, true },
        { "the window beside the panel", window->localPointToGlobal (juce::Point<int> (5, 5)), false, false },
        { "the view's bottom left pixel", onPanel (view.getX(), view.getBottom() - 1), true, true },
        { "the panel just right of the view", onPanel (view.getRight(), view.getCentreY()), true, false },
        { "the view again", onPanel (view.getCentreX(), view.getCentreY()), true, true },
        { "off the window", juce::Point<int> (40, 40), false, false },
    };
    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        // What the framework finds under that point; once it names it, the motion was read.
        const auto local = window->getLocalPoint (nullptr, c.global);
        juce::Component* under = window->getLocalBounds().contains (local) ? window->getComponentAt (local) : nullptr;
        EXPECT_EQ (under != nullptr && (under == &panel || panel.isParentOf (under)), c.overPanel)
            << "the point lies where the case says";
        movePointer (c.global, 0);
        const auto until = juce::Time::getMillisecondCounter() + 3000;
        while (mouse.getComponentUnderMouse() != under && juce::Time::getMillisecondCounter() < until)
            pump (5);
        ASSERT_EQ (mouse.getComponentUnderMouse(), under);
        const float from = panel.tagFade;
        panel.timerCallback();
        if (c.inView)
            EXPECT_GT (panel.tagFade, from) << "the first tick fades in";
        else
            EXPECT_LT (panel.tagFade, from) << "the first tick fades out";
        for (int i = 0; i < 14; ++i)
            panel.timerCallback();
        EXPECT_FLOAT_EQ (panel.tagFade, c.inView ? 1.0f : 0.0f);
    }
}
} // namespace

namespace
{
// The loudness tag and the views read the player's stages and the scope feed while the audio
// thread plays: paints, ticks and view changes run against a playing amp.
TEST (CapturedBlockPanelConcurrency, PaintsAndTicksWhileTheAmpPlays)
{
    PanelRig r;
    auto& panel = *r.panel;
    r.body (700, 300);
    r.rig.startPlaying (qmtest::AmpRig::tone);
    for (int i = 0; i < 16; ++i)
    {
        panel.setViz (i % 8);
        panel.timerCallback();
        for (auto& s : panel.scopes)
            s->timerCallback();
        auto image = panel.createComponentSnapshot (panel.getLocalBounds());
        EXPECT_EQ (image.getWidth(), 724);
        EXPECT_EQ (panel.loudnessText (1000.0f), "no loudness tag - plays raw");
    }
    r.rig.stopPlaying();
}
} // namespace
