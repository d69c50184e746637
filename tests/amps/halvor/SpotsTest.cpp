// The Corvane editor's spots and hover names over a real, prepared CorvaneAmp on the built test
// factory folder: where the spots lie and where the tag names them, which clicks run an action,
// the tone spots a tone model gets, every component id once on the stage, a product without a
// phaser, and real pointer moves over the editor in a window naming each part.

#include "EditorRig.h"

#include "amps/halvor/Signs.h"

#include "processor/ParameterLayout.h"
#include "products/Lineups.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"
#include "support/ui/WindowGrab.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <map>
#include <set>
#include <typeinfo>

namespace
{
using halvor::HalvorEditor;
using Knobs = std::vector<std::pair<juce::String, juce::String>>;

HalvorEditor::Spot* spotWithId (HalvorEditor& e, const juce::String& id)
{
    for (auto* list : { &e.spots, &e.toneSpots })
        for (auto& s : *list)
            if (s->getComponentID() == id)
                return s.get();
    return nullptr;
}

/** The tag's middle, where it is told to stand (it is a whole-unit box round it). */
juce::Point<float> tagCentre (HalvorEditor& e) { return e.nameTag().getBounds().toFloat().getCentre(); }

/** A hover listener's callback on the named component, as the pointer would call it. */
bool hoverOn (HalvorEditor& e, juce::Component& c, bool entering)
{
    for (auto& h : e.hovers)
        if (h->named() == &c)
        {
            h->onHover (entering);
            return true;
        }
    return false;
}

/** The CorvaneAmp without its phaser's parameters. */
const Product& phaserlessCorvane()
{
    static const Product p = [] {
        Product q = products::corvane();
        q.hasPhaser = false;
        q.addParameters = [] (const Product&, params::Layout& layout) {
            channels::corvaneLineup().addChannelParameter (layout);
            ChannelDefaults defaults;
            channels::corvaneLineup().fillDefaults (defaults);
            params::addCompressor (layout, defaults);
        };
        return q;
    }();
    return p;
}

TEST (HalvorSpots, AreasRoundToWholeUnitsAndTheTagStandsAboveTheirMiddle)
{
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    // Each spot's area from the tables, and where it lands.
    const std::map<juce::String, juce::Rectangle<int>> expected {
        { "sign-comp", { 317, 763, 94, 20 } },
        { "sign-gain", { 429, 763, 112, 20 } },
        { "gate", { 66, 896, 66, 22 } },
        { "limiter", { 1562, 896, 66, 22 } },
        { "delay-plate", { 1063, 763, 37, 20 } },
        { "phaser-plate", { 1103, 763, 37, 20 } },
        { "reverb-plate", { 1143, 763, 37, 20 } },
        { "sign-in", { 52, 763, 72, 20 } },
        { "sign-out", { 1548, 763, 72, 20 } },
    };
    for (const auto& [id, bounds] : expected)
    {
        auto* s = spotWithId (e, id);
        ASSERT_NE (s, nullptr) << id;
        EXPECT_EQ (s->getBounds(), bounds) << id;
        EXPECT_EQ (s->getParentComponent(), &e.stage()) << id;
    }

    auto& comp = *spotWithId (e, "sign-comp");
    comp.mouseEnter (qmtest::mouseAt (comp, { 5, 5 }));
    EXPECT_TRUE (e.nameTag().isVisible());
    EXPECT_EQ (e.nameTag().text(), "COMP");
    EXPECT_NEAR (tagCentre (e).x, 364.0f, 1.0f);
    EXPECT_NEAR (tagCentre (e).y, 749.0f, 1.0f);
    EXPECT_GT (e.stage().getIndexOfChildComponent (&e.nameTag()), e.stage().getIndexOfChildComponent (&comp)) << "the tag draws above";
    comp.mouseExit (qmtest::mouseAt (comp, { 5, 5 }));
    EXPECT_FALSE (e.nameTag().isVisible());

    // The lever's stops: their marks grown by 3 on every side, each moving the lever there.
    const char* const stops[] = { "sign-park", "sign-clean", "sign-dirty" };
    for (int j = 0; j < 3; ++j)
    {
        auto* s = spotWithId (e, stops[j]);
        ASSERT_NE (s, nullptr) << j;
        EXPECT_EQ (s->getBounds(), halvor::signs::leverMarkArea (j).expanded (3.0f).toNearestInt()) << j;
        EXPECT_EQ (s->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }
}

TEST (HalvorSpots, OnlyALeftReleaseInsideRunsTheAction)
{
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    auto& gate = *spotWithId (e, "gate");
    qmtest::MenuHook hook;
    const auto release = [&] (juce::Point<float> at, juce::ModifierKeys mods) {
        const auto before = hook.menus.size();
        gate.mouseDown (qmtest::mouseAt (gate, { 10, 10 }, mods));
        gate.mouseUp (qmtest::mouseAt (gate, at, mods, { 10, 10 }));
        qmtest::settleMenus();
        return hook.menus.size() - before;
    };
    EXPECT_EQ (release ({ 10, 10 }, qmtest::leftButton), 1u) << "the GATE menu";
    EXPECT_EQ (release ({ 65.5f, 21.5f }, qmtest::leftButton), 1u) << "the last pixel is inside";
    EXPECT_EQ (release ({ 10, 10 }, qmtest::rightButton), 0u);
    EXPECT_EQ (release ({ 66, 10 }, qmtest::leftButton), 0u) << "one unit right of the last pixel";
    EXPECT_EQ (release ({ 10, 22 }, qmtest::leftButton), 0u) << "one unit below";
    EXPECT_EQ (release ({ -1, 10 }, qmtest::leftButton), 0u);

    // The effect plates open their effects' menus.
    for (const char* id : { "delay-plate", "phaser-plate", "reverb-plate" })
    {
        auto& plate = *spotWithId (e, id);
        const auto before = hook.menus.size();
        plate.mouseUp (qmtest::mouseAt (plate, { 5, 5 }, qmtest::leftButton));
        qmtest::settleMenus();
        EXPECT_EQ (hook.menus.size(), before + 1) << id;
    }

    // A lever stop's spot glides the lever there and tells the lever follower; the shown stop
    // only settles again.
    auto& dirty = *spotWithId (e, "sign-dirty");
    dirty.mouseUp (qmtest::mouseAt (dirty, { 3, 3 }, qmtest::leftButton));
    EXPECT_EQ (e.lever.getDetent(), 2);
    EXPECT_EQ (e.channels()->currentChannel(), 1);
    int told = 0;
    const auto follower = e.lever.onDetent;
    e.lever.onDetent = [&] (int s) {
        ++told;
        follower (s);
    };
    dirty.mouseUp (qmtest::mouseAt (dirty, { 3, 3 }, qmtest::leftButton));
    EXPECT_EQ (told, 0);
}

TEST (HalvorSpots, NamesWithoutActionAndNoReverbBand)
{
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    for (const char* id : { "sign-comp", "sign-gain", "sign-in", "sign-out" })
    {
        auto* s = spotWithId (e, id);
        ASSERT_NE (s, nullptr) << id;
        EXPECT_FALSE ((bool) s->action) << id;
        s->mouseEnter (qmtest::mouseAt (*s, { 2, 2 }));
        EXPECT_EQ (e.nameTag().text(), juce::String (id).fromFirstOccurrenceOf ("sign-", false, false).toUpperCase()) << id;
        EXPECT_EQ (s->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor)) << id;
    }
    for (const char* id : { "gate", "limiter", "sign-park", "sign-clean", "sign-dirty" })
        EXPECT_TRUE ((bool) spotWithId (e, id)->action) << id;
    // Nothing lies over the middle band's place.
    const juce::Rectangle<int> reverbBand (1066, 763, 112, 20);
    for (auto& s : e.spots)
        EXPECT_NE (s->name, "REVERB BAND");
    for (auto* c : e.stage().getChildren())
        if (dynamic_cast<HalvorEditor::Spot*> (c) != nullptr)
        {
            EXPECT_FALSE (c->getBounds() == reverbBand) << c->getComponentID();
        }
    EXPECT_EQ (spotWithId (e, "sign-reverb"), nullptr);
}

TEST (HalvorSpots, ToneSpotsFollowTheToneModelsSignedLabels)
{
    qmtest::CorvaneRig rig;
    auto& e = rig.open();

    // "Level" has no sign: no spot, and the others keep the model's order.
    e.setToneKnobsOf ([] (int) { return Knobs { { "TREBLE", "" }, { "Level", "" }, { "bass", "" }, { "Mid", "" } }; });
    e.applyToneModel();
    ASSERT_EQ (e.cabinLayers.sockets().size(), 4u);
    ASSERT_EQ (e.toneSpots.size(), 3u);
    const char* const names[] = { "TREBLE", "BASS", "MID" };
    const char* const ids[] = { "sign-treble", "sign-bass", "sign-mid" };
    const int sockets[] = { 0, 2, 3 };
    for (size_t i = 0; i < 3; ++i)
    {
        auto& s = *e.toneSpots[i];
        EXPECT_EQ (s.name, names[i]);
        EXPECT_EQ (s.getTitle(), names[i]);
        EXPECT_EQ (s.getComponentID(), ids[i]);
        EXPECT_FALSE ((bool) s.action);
        EXPECT_EQ (s.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
        // Four knobs 117 apart: labels min(117 - 8, 96) = 96 wide on the label line.
        const auto& socket = e.cabinLayers.sockets()[(size_t) sockets[i]];
        const float cx = 572.0f + 117.0f * ((float) sockets[i] + 0.5f);
        EXPECT_NEAR (socket.centre.x, cx, 1e-3f);
        EXPECT_EQ (s.getBounds(), juce::Rectangle<float> (cx - 48.0f, 763.0f, 96.0f, 20.0f).toNearestInt()) << i;
        EXPECT_EQ (s.getParentComponent(), &e.stage());
    }

    e.setToneKnobsOf ([] (int) { return Knobs { { "Bass", "" } }; });
    e.applyToneModel();
    ASSERT_EQ (e.toneSpots.size(), 1u);
    // One knob: its label is min(468 - 8, 96) = 96 wide.
    EXPECT_EQ (e.toneSpots[0]->getWidth(), 96);
}

TEST (HalvorSpots, HoverNamesOfTheWidgetsAndARotatedOnesTransformedBounds)
{
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    const std::vector<std::pair<juce::Component*, juce::String>> named {
        { &e.undoKey(), "UNDO" },
        { &e.redoKey(), "REDO" },
        { e.registerKeys()[0].get(), "REGISTER A" },
        { e.registerKeys()[1].get(), "REGISTER B" },
        { e.registerKeys()[2].get(), "REGISTER C" },
        { e.registerKeys()[3].get(), "REGISTER D" },
        { &e.face::Console::drive(), "GAIN" },
        { &e.compKnob, "COMP" },
        { &e.delayFader, "DELAY" },
        { &e.phaserFader, "PHASER" },
        { &e.reverbFader, "REVERB" },
        { &e.lever, "TELEGRAPH" },
        { &e.cabinetScreen, "CABINET" },
    };
    for (const auto& [c, name] : named)
    {
        ASSERT_TRUE (hoverOn (e, *c, true)) << name;
        EXPECT_EQ (e.nameTag().text(), name);
        const auto b = c->getBoundsInParent().toFloat();
        EXPECT_NEAR (tagCentre (e).x, juce::jlimit ((float) e.nameTag().getWidth() / 2.0f, 1672.0f - (float) e.nameTag().getWidth() / 2.0f, b.getCentreX()), 1.0f) << name;
        EXPECT_NEAR (tagCentre (e).y, b.getY() - 14.0f, 1.0f) << name;
        hoverOn (e, *c, false);
        EXPECT_FALSE (e.nameTag().isVisible()) << name;
    }
    EXPECT_FALSE (hoverOn (e, e.medallion, true)) << "the medallion has no name";
    EXPECT_FALSE (hoverOn (e, e.squeeze, true));

    // A part turned a quarter about its middle: named over what it covers turned.
    juce::Component turned;
    e.stage().addAndMakeVisible (turned);
    turned.setBounds (600, 300, 100, 20);
    turned.setTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, 650.0f, 310.0f));
    e.nameOnHover (turned, "TURNED");
    ASSERT_TRUE (hoverOn (e, turned, true));
    // Turned, it covers (640, 260, 20, 100): the anchor is (650, 246).
    EXPECT_NEAR (tagCentre (e).x, 650.0f, 1.0f);
    EXPECT_NEAR (tagCentre (e).y, 246.0f, 1.0f);
    hoverOn (e, turned, false);
    // A listener outliving its component lets go of nothing; one made on a living one lets go.
    e.stage().removeChildComponent (&turned);
}

TEST (HalvorSpots, EveryIdOfTheTablesIsOnTheStageOnce)
{
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    std::map<juce::String, int> counts;
    for (auto* c : e.stage().getChildren())
        if (c->getComponentID().isNotEmpty())
            ++counts[c->getComponentID()];
    for (const char* id : { "delay", "phaser", "reverb", "comp", "squeeze", "lever", "medallion", "cabinet", "cabinet-picture",
                            "sign-park", "sign-clean", "sign-dirty", "gate", "limiter", "delay-plate", "phaser-plate",
                            "reverb-plate", "sign-comp", "sign-gain", "sign-in", "sign-out" })
        EXPECT_EQ (counts[id], 1) << id;

    // The layers lie just above the picture, over the whole stage, letting clicks through.
    EXPECT_EQ (e.cabinLayers.getParentComponent(), &e.stage());
    EXPECT_EQ (e.stage().getIndexOfChildComponent (&e.cabinLayers), e.stage().getIndexOfChildComponent (e.picture()) + 1);
    EXPECT_EQ (e.cabinLayers.getBounds(), juce::Rectangle<int> (0, 0, 1672, 941));
    EXPECT_FALSE (e.cabinLayers.isOpaque());
    EXPECT_TRUE (e.cabinLayers.isVisible());
    bool self = true, children = true;
    e.cabinLayers.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FLOAT_EQ (e.cabinLayers.phaserAlpha, 1.0f);
    // The tag draws over every spot.
    EXPECT_EQ (e.stage().getIndexOfChildComponent (&e.nameTag()), e.stage().getNumChildComponents() - 1);
}

/** How much ink the layers' drawing over white has inside a stage area: the sum of 255 less
    each pixel's luminance. */
double inkIn (HalvorEditor& e, juce::Rectangle<int> area)
{
    // The sky counts as shown: the layers leave the cabin art out and draw only their own.
    e.skyForced = true;
    juce::Image image (juce::Image::ARGB, 1672, 941, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        e.cabinLayers.paintEntireComponent (g, false);
    }
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            sum += 255.0 - (0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue());
        }
    return sum;
}

TEST (HalvorSpots, AProductWithoutAPhaser)
{
    qmtest::CorvaneRig normal;
    auto& full = normal.open();
    EXPECT_TRUE (full.hasPhaser());
    ASSERT_NE (spotWithId (full, "phaser-plate"), nullptr);

    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp played (phaserlessCorvane(), 48000.0, 256, QM_TEST_FACTORY_DIR);
    HalvorEditor e (*played.processor);
    EXPECT_FALSE (e.hasPhaser());
    EXPECT_FALSE (e.phaserFader.isEnabled());
    EXPECT_FLOAT_EQ (e.phaserFader.getValue(), 0.0f);
    EXPECT_FLOAT_EQ (e.phaserFader.getAlpha(), 0.4f);
    EXPECT_FLOAT_EQ (e.cabinLayers.phaserAlpha, 0.4f);
    EXPECT_FALSE (hoverOn (e, e.phaserFader, true)) << "no hover name";
    auto* plate = spotWithId (e, "phaser-plate");
    ASSERT_NE (plate, nullptr);
    EXPECT_EQ (plate->name, "PHASER");
    EXPECT_FALSE ((bool) plate->action);
    plate->mouseEnter (qmtest::mouseAt (*plate, { 2, 2 }));
    EXPECT_EQ (e.nameTag().text(), "PHASER") << "the plate still names itself";

    // By pixels: the phaser's sign carries about 40 % of its ink on the full product, the
    // delay's all of it. Its glow is at 40 % too, and the two faint layers over each other
    // cover a little more than 40 % of what the two opaque ones did.
    const juce::Rectangle<int> delaySign (1063, 763, 38, 20), phaserSign (1103, 763, 38, 20);
    const double phaserShare = inkIn (e, phaserSign) / inkIn (full, phaserSign);
    EXPECT_GT (phaserShare, 0.36);
    EXPECT_LT (phaserShare, 0.56);
    EXPECT_NEAR (inkIn (e, delaySign) / inkIn (full, delaySign), 1.0, 0.02);
}

// ---- Real pointer moves over the editor in a window ----------------------------------------

class HalvorSpotsOnScreen : public qmtest::ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        home = std::make_unique<qmtest::ScopedHome>();
        played = std::make_unique<qmtest::PlayingAmp> (products::corvane(), 48000.0, 256, QM_TEST_FACTORY_DIR);
        auto editor = std::make_unique<HalvorEditor> (*played->processor);
        e = editor.get();
        e->setTopLeftPosition (40, 40);
        window = std::move (editor);
        movePointer ({ 5, 5 }, 10);
        showWindow();
        pump (200);
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->removeFromDesktop();
        window.reset();
        played.reset();
        home.reset();
        ScreenTest::TearDown();
    }

    /** Moves the pointer to a stage point and lets the editor hear it. */
    void pointAt (juce::Point<float> stagePoint)
    {
        movePointer (e->stage().localPointToGlobal (stagePoint).roundToInt(), 30);
    }

    /** Runs the loop until the tag says the text (hidden for an empty one), for at most 3 s. */
    bool tagSays (const juce::String& text)
    {
        const auto shows = [&] { return text.isEmpty() ? ! e->nameTag().isVisible() : (e->nameTag().isVisible() && e->nameTag().text() == text); };
        for (int i = 0; i < 150 && ! shows(); ++i)
            pump (20);
        return shows();
    }

    /** What a failed wait saw: the tag's text and the part the framework has under the pointer. */
    juce::String seen() const
    {
        const auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        const auto part = under == nullptr ? juce::String ("nothing")
                                           : under->getComponentID() + " \"" + under->getTitle() + "\" " + typeid (*under).name();
        // The framework's part against the part at the pointer's place now: they differ when
        // a move went unread.
        juce::String more;
        const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
        if (auto* hit = e->getComponentAt (e->getLocalPoint (nullptr, mouse).roundToInt()))
            more << "; at the pointer " << mouse.toString() << " lies " << hit->getComponentID() << " " << typeid (*hit).name();
        return "the tag says \"" + e->nameTag().text() + "\" (" + (e->nameTag().isVisible() ? "shown" : "hidden")
               + "), the framework has the pointer over " + part + more;
    }

    std::unique_ptr<qmtest::ScopedHome> home;
    std::unique_ptr<qmtest::PlayingAmp> played;
    HalvorEditor* e = nullptr;
};

TEST_F (HalvorSpotsOnScreen, RestingOnEachPartShowsItsName)
{
    ASSERT_NE (e, nullptr);
    ASSERT_EQ (e->getWidth(), 1024);
    e->setToneKnobsOf ([] (int) { return Knobs { { "Treble", "" }, { "Level", "" } }; });
    e->applyToneModel();
    ASSERT_EQ (e->toneSpots.size(), 1u);

    std::vector<std::pair<juce::Point<float>, juce::String>> rests;
    for (const char* id : { "gate", "limiter", "delay-plate", "phaser-plate", "reverb-plate", "sign-comp", "sign-gain", "sign-in",
                            "sign-out", "sign-park", "sign-clean", "sign-dirty" })
        rests.emplace_back (spotWithId (*e, id)->getBounds().toFloat().getCentre(), spotWithId (*e, id)->name);
    rests.emplace_back (e->toneSpots[0]->getBounds().toFloat().getCentre(), "TREBLE");
    rests.emplace_back (e->undoKey().getBounds().toFloat().getCentre(), "UNDO");
    rests.emplace_back (e->redoKey().getBounds().toFloat().getCentre(), "REDO");
    for (size_t k = 0; k < 4; ++k)
        rests.emplace_back (e->registerKeys()[k]->getBounds().toFloat().getCentre(),
                            "REGISTER " + juce::String::charToString ((juce::juce_wchar) ('A' + k)));
    rests.emplace_back (e->face::Console::drive().getBounds().toFloat().getCentre(), "GAIN");
    rests.emplace_back (e->compKnob.getBounds().toFloat().getCentre(), "COMP");
    rests.emplace_back (e->delayFader.getBounds().toFloat().getCentre(), "DELAY");
    rests.emplace_back (e->phaserFader.getBounds().toFloat().getCentre(), "PHASER");
    rests.emplace_back (e->reverbFader.getBounds().toFloat().getCentre(), "REVERB");
    // The lever away from its stops' marks.
    rests.emplace_back (juce::Point<float> (330, 900), "TELEGRAPH");
    rests.emplace_back (e->cabinetScreen.getBounds().toFloat().getCentre(), "CABINET");

    for (const auto& [at, name] : rests)
    {
        pointAt ({ 836, 300 }); // the bare windscreen names nothing
        EXPECT_TRUE (tagSays ({})) << "before " << name << ": " << seen();
        pointAt (at);
        EXPECT_TRUE (tagSays (name)) << name << ": " << seen();
    }
    pointAt ({ 836, 300 });
    EXPECT_TRUE (tagSays ({}));

    // Laying the same tone model again, as every channel sync does (an undo step, a cabinet
    // that finishes drawing), leaves the spot and its name under a resting pointer...
    pointAt (e->toneSpots[0]->getBounds().toFloat().getCentre());
    ASSERT_TRUE (tagSays ("TREBLE")) << seen();
    const auto* treble = e->toneSpots[0].get();
    e->applyToneModel();
    pump (20);
    EXPECT_EQ (e->toneSpots[0].get(), treble);
    EXPECT_TRUE (e->nameTag().isVisible() && e->nameTag().text() == "TREBLE") << seen();

    // A rebuild that changes the spots under the pointer hides the tag of the one that went...
    e->setToneKnobsOf ([] (int) { return Knobs { { "Bass", "" }, { "Treble", "" } }; });
    e->applyToneModel();
    EXPECT_FALSE (e->nameTag().isVisible());
    // ...while resting on a fixed spot, a rebuild leaves its tag.
    pointAt (spotWithId (*e, "sign-gain")->getBounds().toFloat().getCentre());
    ASSERT_TRUE (tagSays ("GAIN")) << seen();
    e->setToneKnobsOf ([] (int) { return Knobs { { "Mid", "" } }; });
    e->applyToneModel();
    pump (60);
    EXPECT_TRUE (e->nameTag().isVisible());
    EXPECT_EQ (e->nameTag().text(), "GAIN");

    // The tag over the cabin with its layers, for the record.
    pointAt (e->compKnob.getBounds().toFloat().getCentre());
    pump (300);
    // Grabbed from the display: the sky and the cabin come through the editor's GL context.
    XSync (display, False);
    qmtest::saveShot (qmtest::grabWindow (display, (unsigned long) (juce::pointer_sized_uint) e->getPeer()->getNativeHandle()),
                      "165-spots-comp-tag");
}
} // namespace
