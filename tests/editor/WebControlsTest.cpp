// The web faceplate's control and block-part describers on a real, prepared VarnelAmp that has
// played: geometry on small component trees placed in the editor (the real blocks' sizes are
// fixed), states on the real editor's blocks, set against the layout formulas, the editor's own
// renders and what a host hears of every parameter moved.

#include "editor/EditorOnAnAmp.h"
#include "editor/WebExportKit.h"
#include "editor/WebFaceplate.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/DelayBlock.h"
#include "editor/blocks/ReverbBlock.h"

#include "support/Fixtures.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qmtest::webdoc::folderOf;
using qmtest::webdoc::keysOf;
using qmtest::webdoc::pngOf;
using qmtest::webdoc::rectOf;
using Keys = std::vector<juce::String>;

using WebControlsOnAnAmp = qmtest::webdoc::PlayedEditor;

// Each case hangs a column of its own on the open editor, describes it and takes it out again. The
// expected numbers are the layout formulas worked out by hand, so a changed inset in the column or
// in its description shows up here.
TEST_F (WebControlsOnAnAmp, AColumnGivesItsFaderGripAndMeterInStageUnits)
{
    auto& e = openPlayed();
    WebFaceplate f (e, folder);
    std::atomic<float> level { -20.0f };
    std::atomic<bool> clip { false };
    juce::Component holder;
    e.addAndMakeVisible (holder);
    // Stage units are the editor's coordinates: the holder at (4, 20) plus a column at (6, 30)
    // inside it puts the described corner at (10, 50), and the heights in the cases count from
    // there.
    holder.setBounds (4, 20, 300, 400);

    struct Case
    {
        const char* name;
        VolumeColumn::Side side;
        int w, h;
        double faderW, top, bottom, zeroY, plusEndY, minusEndY, gripW;
    };
    // The fader lies 2 inside the column on each side: 40 x 300 at (10, 50) gives a width of 36, a
    // top of 52 and a bottom of 348. Zero is halfway, at 200, the travel ends 6 inside the fader,
    // at 58 and 342, and the grip is 1.5 narrower than the fader, 34.5.
    const Case cases[] = {
        { "40 x 300", VolumeColumn::Side::out, 40, 300, 36, 52, 348, 200, 58, 342, 34.5 },
        { "narrower than 4", VolumeColumn::Side::in, 3, 300, 0, 52, 348, 200, 58, 342, -1.5 },
        { "lower than 4", VolumeColumn::Side::out, 40, 3, 36, 52, 52, 52, 58, 46, 34.5 },
    };
    // A size below 4 clamps the fader to nothing, but what is derived from it is not clamped
    // again. A width of 3 gives a fader of 0 and a grip of -1.5; a height of 3 puts both fader
    // ends at 52, so the plus end at 58 stands lower on the stage than the minus end at 46.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VolumeColumn column (c.side, level, clip, parameter (c.side == VolumeColumn::Side::out ? "out_trim" : "in_trim"));
        holder.addAndMakeVisible (column);
        column.setBounds (6, 30, c.w, c.h);
        const auto o = f.describeColumn (column, "test-column");
        holder.removeChildComponent (&column);

        // The keys are compared in their order, so a property that moves within the object fails
        // here as surely as one that is missing.
        EXPECT_EQ (keysOf (o), (Keys { "x", "y", "w", "h", "param", "name", "fader", "grip", "meter", "live" }));
        EXPECT_EQ (rectOf (o), juce::Rectangle<float> (10, 50, (float) c.w, (float) c.h));
        const bool outSide = c.side == VolumeColumn::Side::out;
        EXPECT_EQ (o["param"].toString(), outSide ? "out_trim" : "in_trim");
        EXPECT_EQ (o["name"].toString(), outSide ? "OUT" : "IN");
        const auto fader = o["fader"];
        EXPECT_EQ (keysOf (fader), (Keys { "x", "w", "top", "bottom", "zeroY", "plusEndY", "minusEndY", "rangeDb" }));
        EXPECT_EQ ((double) fader["x"], 12.0);
        EXPECT_EQ ((double) fader["w"], c.faderW);
        EXPECT_EQ ((double) fader["top"], c.top);
        EXPECT_EQ ((double) fader["bottom"], c.bottom);
        EXPECT_EQ ((double) fader["zeroY"], c.zeroY);
        EXPECT_EQ ((double) fader["plusEndY"], c.plusEndY);
        EXPECT_EQ ((double) fader["minusEndY"], c.minusEndY);
        EXPECT_EQ ((double) fader["rangeDb"], 24.0);
        EXPECT_EQ (keysOf (o["grip"]), (Keys { "w", "h" }));
        EXPECT_EQ ((double) o["grip"]["w"], c.gripW);
        EXPECT_EQ ((double) o["grip"]["h"], 22.0);

        // The meter as the column lays it out: x 12 on IN, 6 on OUT, 2 down, 10 + 4 narrower
        // than the fader.
        const auto meter = o["meter"];
        EXPECT_EQ (keysOf (meter), (Keys { "x", "w", "top", "bottom", "floorDb", "topDb" }));
        // Each step clamps on its own, as the nested layout does: a width of 40 gives 36, then 26,
        // then 22, while a width of 3 is already 0 at the first step and stays there.
        const double mw = std::max (std::max (std::max (c.w - 4.0, 0.0) - 10.0, 0.0) - 4.0, 0.0);
        EXPECT_EQ ((double) meter["x"], 10.0 + (outSide ? 6.0 : 12.0));
        EXPECT_EQ ((double) meter["w"], mw);
        EXPECT_EQ ((double) meter["top"], 52.0);
        EXPECT_EQ ((double) meter["bottom"], 52.0 + std::max (c.h - 4.0, 0.0));
        EXPECT_EQ ((double) meter["floorDb"], -80.0);
        EXPECT_EQ ((double) meter["topDb"], 0.0);

        EXPECT_EQ (keysOf (o["live"]), (Keys { "at", "opens" }));
        EXPECT_EQ (rectOf (o["live"]["at"]), rectOf (o));
        EXPECT_EQ (o["live"]["opens"].toString(), "sprites/open-test-column.png");
        // Sprites hold two pixels per stage unit, so the 40 x 300 column makes a picture of 80 x
        // 600.
        EXPECT_EQ (sprite (o["live"]["opens"]).getBounds(), juce::Rectangle<int> (0, 0, 2 * c.w, 2 * c.h));
        EXPECT_EQ (f.hiddenForCabin.back(), &column);
        // The list holds plain pointers and this column dies at the end of the pass, so its entry
        // has to go now. It also leaves the list empty for the comparison with the editor's own
        // two columns at the end.
        f.hiddenForCabin.clear();
    }
    e.removeChildComponent (&holder);

    // The editor's own columns, by their sides.
    const auto outColumn = f.describeColumn (e.outputColumn, "out-column");
    EXPECT_EQ (outColumn["param"].toString(), "out_trim");
    EXPECT_EQ (outColumn["name"].toString(), "OUT");
    EXPECT_EQ (outColumn["live"]["opens"].toString(), "sprites/open-out-column.png");
    EXPECT_TRUE (folder.getChildFile ("sprites/open-out-column.png").existsAsFile());
    EXPECT_EQ (f.describeColumn (e.inputColumn, "in-column")["param"].toString(), "in_trim");
    // Describing a column is what enters it in the list, in the order of the calls: the output
    // first, then the input.
    EXPECT_EQ (f.hiddenForCabin, (std::vector<juce::Component*> { &e.outputColumn, &e.inputColumn }));
}

TEST_F (WebControlsOnAnAmp, AKnobGivesItsDialLookRangeAndTextsAlongItsTravel)
{
    auto& e = openPlayed();
    WebFaceplate f (e, folder);
    juce::Component holder;
    e.addAndMakeVisible (holder);
    holder.setBounds (40, 150, 300, 300);

    struct Case
    {
        const char* name;
        int w, h, row;
        double cx, cy, d;
    };
    // The knob's corner is at (100, 200) on the stage. The dial is the largest circle in what the
    // caption row leaves: 60 x 80 less 11 leaves 60 x 69, so the diameter is 60 and the centre is
    // at y 200 + 11 + 34.5 = 245.5. A row of 100 takes the whole height of 80, which leaves a
    // diameter of 0 at the bottom edge, 280.
    const Case cases[] = {
        { "60 x 80, a caption row of 11", 60, 80, 11, 130, 245.5, 60 },
        { "40 x 90: the width limits the dial", 40, 90, 11, 120, 250.5, 40 },
        { "a caption row above the height", 60, 80, 100, 130, 280, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Knob knob ("Test", juce::Colour (0xff4d7cf0), 5);
        // The skew of 0.5 makes the travel uneven: 2.5 is a quarter of the range but sits at the
        // square root of that, half way along the travel. A description that stepped evenly
        // through the values would give 5.00 as the middle text.
        knob.setNormalisableRange ({ 0.0, 10.0, 0.0, 0.5 });
        knob.setValue (2.5, juce::dontSendNotification);
        knob.formatValue = [] (double v) { return juce::String (v, 2) + " u"; };
        knob.captionHeight = c.row;
        holder.addAndMakeVisible (knob);
        knob.setBounds (60, 50, c.w, c.h);
        const auto o = f.describeKnob (knob, "no_such_parameter", "test-knob");
        holder.removeChildComponent (&knob);

        // Without a parameter: every key but "value" and "default".
        EXPECT_EQ (keysOf (o), (Keys { "x", "y", "w", "h", "param", "knob", "label", "labelPx", "accent", "notches",
                                       "startAngle", "endAngle", "heat", "min", "max", "units", "texts", "text", "live" }));
        EXPECT_EQ (rectOf (o), juce::Rectangle<float> (100, 200, (float) c.w, (float) c.h));
        EXPECT_EQ (o["param"].toString(), "no_such_parameter");
        EXPECT_EQ (keysOf (o["knob"]), (Keys { "cx", "cy", "d", "labelRow" }));
        EXPECT_EQ ((double) o["knob"]["cx"], c.cx);
        EXPECT_EQ ((double) o["knob"]["cy"], c.cy);
        EXPECT_EQ ((double) o["knob"]["d"], c.d);
        EXPECT_TRUE (o["knob"]["labelRow"].isInt());
        // The row is passed on unclamped, so the third case reports 100 although the dial was laid
        // out with no more than the knob's 80.
        EXPECT_EQ ((int) o["knob"]["labelRow"], c.row) << "as the knob holds it";
        EXPECT_EQ (o["label"].toString(), "Test");
        EXPECT_EQ ((double) o["labelPx"], 8.0);
        EXPECT_EQ (o["accent"].toString(), "#4d7cf0ff");
        EXPECT_EQ ((int) o["notches"], 5);
        // The sweep is 1.5 pi, from 1.25 pi to 2.75 pi. The product is formed in float and widened
        // afterwards, because the description holds the knob's float and a product formed in
        // double would differ in its last digits.
        EXPECT_EQ ((double) o["startAngle"], (double) (1.25f * juce::MathConstants<float>::pi));
        EXPECT_EQ ((double) o["endAngle"], (double) (2.75f * juce::MathConstants<float>::pi));
        EXPECT_FALSE ((bool) o["heat"]);
        EXPECT_EQ ((double) o["min"], 0.0);
        EXPECT_EQ ((double) o["max"], 10.0);
        EXPECT_EQ ((double) o["units"], 2.5);
        // Along the travel with the skew: a proportion p stands for 10 p^(1 / 0.5).
        const auto* texts = o["texts"].getArray();
        ASSERT_NE (texts, nullptr);
        // Eleven texts stand at tenths of the travel, both ends included, so index 5 is the middle
        // and index 8 is 10 x 0.8 x 0.8 = 6.40.
        ASSERT_EQ (texts->size(), 11);
        EXPECT_EQ ((*texts)[0].toString(), "0.00 u");
        EXPECT_EQ ((*texts)[5].toString(), "2.50 u");
        EXPECT_EQ ((*texts)[8].toString(), "6.40 u");
        EXPECT_EQ ((*texts)[10].toString(), "10.00 u");
        EXPECT_EQ (o["text"].toString(), "2.50 u");
        EXPECT_EQ (rectOf (o["live"]["at"]), rectOf (o));
        EXPECT_EQ (o["live"]["opens"].toString(), "sprites/open-test-knob.png");
        EXPECT_EQ (f.hiddenForCabin.back(), &knob);
        f.hiddenForCabin.clear();
    }
    e.removeChildComponent (&holder);

    // A real knob on its parameter: value and default normalised, doubles of the floats held.
    auto& mix = e.faceplate.reverbBlock().mixFader();
    // The arc is switched on for the one description, which has to report it as heat, and off
    // again at once, since this knob belongs to the editor and not to the test.
    mix.meterArc = true;
    amp->set ("reverb_mix", 42.0f);
    const auto o = f.describeKnob (mix, "reverb_mix", "reverb-mix");
    mix.meterArc = false;
    const auto& p = parameter ("reverb_mix");
    EXPECT_EQ ((double) o["value"], (double) p.getValue());
    EXPECT_EQ ((double) o["default"], (double) p.getDefaultValue());
    // The two extra keys go in between "units" and "texts", after the sixteen keys that a knob
    // without a parameter has as well.
    EXPECT_EQ (keysOf (o)[16], "value");
    EXPECT_EQ (keysOf (o)[17], "default");
    EXPECT_TRUE ((bool) o["heat"]);
    EXPECT_EQ (o["accent"].toString(), web::colourText (mix.colour));
    EXPECT_EQ (o["label"].toString(), mix.caption);
    EXPECT_EQ ((double) o["units"], 42.0);
    EXPECT_EQ (o["text"].toString(), "42%");
    EXPECT_EQ (o["texts"][0].toString(), mix.formatValue (mix.getMinimum()));
    EXPECT_EQ (o["texts"][10].toString(), mix.formatValue (mix.getMaximum()));
    EXPECT_EQ (sprite (o["live"]["opens"]).getBounds(), juce::Rectangle<int> (0, 0, 2 * mix.getWidth(), 2 * mix.getHeight()));
}

/** A block whose selector is 80 wide at x 10 at the first reverb type and 120 wide at x 0 at
    the others, following the parameter as the real blocks do. */
struct FollowingBlock : juce::Component
{
    FollowingBlock (juce::RangedAudioParameter& p, juce::AffineTransform shift = {}, int height = 16)
        : transform (shift), selectorHeight (height)
    {
        selector.setItems ({ { "A", 0, false } });
        addAndMakeVisible (selector);
        // The attachment hands over the plain value and not the normalised one, so the first type
        // arrives as 0 and the second as 1, which is what the threshold in layOut tells apart.
        follow = std::make_unique<juce::ParameterAttachment> (p, [this] (float v) { layOut (v); });
        // Without this first call the selector would keep empty bounds until the parameter next
        // changed.
        follow->sendInitialUpdate();
    }
    void layOut (float v)
    {
        selector.setTransform (transform);
        selector.setBounds (v < 0.01f ? juce::Rectangle<int> (10, 4, 80, selectorHeight)
                                      : juce::Rectangle<int> (0, 4, 120, selectorHeight));
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    VoicingSelector selector;
    juce::AffineTransform transform;
    int selectorHeight;
    // Declared last so that it is destroyed first: its callback lays out the selector, which must
    // still exist for as long as the attachment listens.
    std::unique_ptr<juce::ParameterAttachment> follow;
};

TEST_F (WebControlsOnAnAmp, AChoiceCoversItsSelectorInEveryStateWithAPictureOfEach)
{
    auto& f = frozen();
    // The editor is opened inside frozen(), so the member can be read only after that call.
    auto& e = *editor;
    auto& type = parameter ("reverb_type");
    juce::Component holder;
    e.addAndMakeVisible (holder);
    holder.setBounds (150, 60, 400, 100);

    struct Case
    {
        const char* name;
        juce::AffineTransform shift;
        int height;
        std::vector<int> positions;
        juce::Rectangle<float> at; // before placing; empty: the whole block
    };
    // The area is the union of the selector's places in all the given states, widened by 6 to the
    // left and right. In the first case 10 to 90 and 0 to 120 join to 0 to 120, which becomes -6
    // to 126, 132 wide. In the second 4.3 to 96.3 snaps outward to half units, 4 to 96.5, since a
    // half unit is one pixel of the doubled picture.
    const Case cases[] = {
        { "80 wide at 10, then 120 wide at 0", {}, 16, { 0, 1 }, { -6, 4, 132, 16 } },
        { "moved by a fraction, snapped outward", juce::AffineTransform::translation (0.3f, 0.2f), 16, { 0 }, { 4, 4, 92.5f, 16.5f } },
        { "no positions", {}, 16, {}, {} },
        { "no height in any state", {}, 0, { 0, 1 }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FollowingBlock block (type, c.shift, c.height);
        holder.addAndMakeVisible (block);
        block.setBounds (50, 40, 300, 40);
        const float before = type.getValue();
        // The entry already there shows that the texts are appended and not replaced, and it is
        // why the text of position k is read at k + 1 below.
        juce::StringArray texts { "kept" };
        qmtest::ParameterRecorder heard (type);
        const auto o = f.describeChoice (block, block.selector, "reverb_type", "test", c.positions, texts);
        EXPECT_EQ (type.getValue(), before);
        // Two positions make 8 changes: two passes, each with a set and a restore for both. This
        // is checked before the picture loop, whose own sets the recorder would hear too.
        EXPECT_EQ (heard.values.size(), 4 * c.positions.size()) << "a set and a restore per position in each pass";

        EXPECT_EQ (keysOf (o), (Keys { "x", "y", "w", "h", "param", "live" }));
        // The place itself is the selector's bounds at the present type, without its transform.
        // The live area covers the states asked for, transform included, so the two can differ in
        // both position and size.
        EXPECT_EQ (rectOf (o), block.selector.getBounds().toFloat() + juce::Point<float> (200, 100));
        EXPECT_EQ (keysOf (o["live"]), (Keys { "at", "opens", "states" }));
        const auto at = rectOf (o["live"]["at"]);
        // The block stands at (150 + 50, 60 + 40) = (200, 100) on the stage. Without a state, or
        // without any height in the states, there is no union to use and the whole block stands in
        // for it.
        EXPECT_EQ (at, (c.at.isEmpty() ? block.getLocalBounds().toFloat() : c.at) + juce::Point<float> (200, 100));
        EXPECT_EQ (texts.size(), 1 + (int) c.positions.size());
        if (c.positions.empty())
        {
            EXPECT_TRUE (o["live"]["states"].isObject());
            EXPECT_TRUE (keysOf (o["live"]["states"]).empty());
            EXPECT_TRUE (o["live"]["opens"].isVoid());
        }
        // Each state's picture is the editor drawn with that choice, over the common area.
        for (size_t k = 0; k < c.positions.size(); ++k)
        {
            const auto text = texts[(int) k + 1];
            const auto picture = sprite (o["live"]["states"][juce::Identifier (text)]);
            type.setValueNotifyingHost (web::normalisedOf (type, (float) c.positions[k]));
            // The area lies on half units, so doubling it gives whole pixels and the rounding
            // changes nothing: 92.5 x 16.5 becomes 185 x 33.
            const auto expected = f.renderEditor (2.0f).getClippedImage ((at * 2.0f).toNearestInt());
            // The restore comes before the assertions, so a picture that fails to load does not
            // leave the parameter on the test's choice.
            type.setValueNotifyingHost (before);
            ASSERT_TRUE (picture.isValid()) << text;
            EXPECT_EQ (picture.getBounds(), expected.getBounds());
            EXPECT_TRUE (qmtest::sameWithin (picture, expected, { 2, 0.001 })) << text;
        }
        EXPECT_EQ (f.hiddenForCabin.back(), &block.selector);
        holder.removeChildComponent (&block);
    }
    e.removeChildComponent (&holder);

    // No such parameter: nothing, no text and no sprite.
    {
        FollowingBlock block (type);
        juce::StringArray texts;
        const auto sprites = keysOf (f.sprites);
        // The unknown parameter has to be noticed before any work is done: the result is void, the
        // list of texts stays empty and the export's sprite table gains no key.
        EXPECT_TRUE (f.describeChoice (block, block.selector, "no_such_parameter", "test", { 0, 1 }, texts).isVoid());
        EXPECT_TRUE (texts.isEmpty());
        EXPECT_EQ (keysOf (f.sprites), sprites);
    }
    f.thaw();
}

TEST_F (WebControlsOnAnAmp, TheRealSelectorsGiveTheirStatesInOrderAndEndWhereTheyWere)
{
    auto& f = frozen();
    auto& e = *editor;
    auto& reverb = e.faceplate.reverbBlock();
    auto& type = parameter ("reverb_type");
    const float before = type.getValue();
    juce::StringArray texts;
    const auto room = f.describeChoice (reverb, reverb.typeSelector(), "reverb_type", "room", { 0, 1, 2, 3, 4, 5 }, texts);
    EXPECT_EQ (type.getValue(), before);
    EXPECT_EQ (texts, ReverbBlock::typeNames());
    Keys names;
    for (const auto& n : ReverbBlock::typeNames())
        names.push_back (n);
    EXPECT_EQ (keysOf (room["live"]["states"]), names);
    // The file name joins the given prefix and the state's text in lower case, while the key keeps
    // the text as it is.
    EXPECT_EQ (room["live"]["states"]["Hall"].toString(), "sprites/room-hall.png");
    EXPECT_EQ (room["live"]["opens"], room["live"]["states"]["Plate"]) << "the frozen type";
    // The type's text changes the selector's width: the pictures of two types differ.
    EXPECT_FALSE (qmtest::sameWithin (sprite (room["live"]["states"]["Ambience"]), sprite (room["live"]["states"]["Modulated"]), {}));

    auto& cabinet = e.faceplate.cabinetBlock();
    auto& ir = parameter ("cab_ir");
    std::vector<int> last;
    for (int n = 21; n <= 30; ++n)
        last.push_back (n);
    juce::StringArray irs;
    const auto cab = f.describeChoice (cabinet, cabinet.titleButton(), "cab_ir", "ir", last, irs);
    ASSERT_EQ (irs.size(), 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (irs[k], ir.getText (web::normalisedOf (ir, (float) (21 + k)), 64));
    // The texts serve as keys, so two responses with the same name would collapse into one entry;
    // ten keys show that all ten names differ.
    EXPECT_EQ (keysOf (cab["live"]["states"]).size(), 10u);
    // The positions start at 21, so index 8 stands for choice 21 + 8 = 29, the one the frozen
    // editor holds.
    EXPECT_EQ (cab["live"]["opens"], cab["live"]["states"][juce::Identifier (irs[8])]) << "choice 29";
    EXPECT_EQ (f.paramPlain ("cab_ir"), 29.0f);

    amp->set ("cab_ir", 3.0f);
    const float three = ir.getValue();
    juce::StringArray again;
    // Choice 3 is outside 21 to 30, so no picture shows what is now chosen and "opens" stays void.
    // The parameter must still return to 3 and not to one of the pictured choices.
    EXPECT_TRUE (f.describeChoice (cabinet, cabinet.titleButton(), "cab_ir", "ir", last, again)["live"]["opens"].isVoid())
        << "a response outside the states";
    EXPECT_EQ (ir.getValue(), three);
    f.thaw();
}

TEST_F (WebControlsOnAnAmp, TheBlockPartsArePicturedInEachStateAndEverythingIsSetBack)
{
    auto& f = frozen();
    auto& e = *editor;
    auto& cabinet = e.faceplate.cabinetBlock();
    auto& hpf = parameter ("cab_hpf_on");
    auto& lpf = parameter ("cab_lpf_on");
    const float hpfBefore = hpf.getValue(), lpfBefore = lpf.getValue();

    // The cut states, each change paired with its restore: a picture is taken between them.
    auto target = web::newObject();
    // Both names reduce to the file name part "box-a", which lets the test tell the keys, kept as
    // written, from the files, which the two share.
    const juce::StringArray names { "Box A", "box-a" };
    {
        qmtest::ParameterRecorder heard ({ &hpf, &lpf });
        f.describeCabPictures (names, 0, cabinet, target);
        std::vector<juce::String> expected;
        const std::pair<int, int> states[] = { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 } };
        // The restores run in the reverse order of the sets: high-pass, low-pass, then low-pass,
        // high-pass. Four states of four changes make sixteen events, and their order in the table
        // is that of the keys "none", "hpf", "lpf" and "both".
        for (const auto& [h, l] : states)
        {
            expected.push_back ("cab_hpf_on value " + juce::String ((float) h, 4));
            expected.push_back ("cab_lpf_on value " + juce::String ((float) l, 4));
            expected.push_back ("cab_lpf_on value " + juce::String (lpfBefore, 4));
            expected.push_back ("cab_hpf_on value " + juce::String (hpfBefore, 4));
        }
        EXPECT_EQ (heard.events, expected);
    }
    EXPECT_EQ (hpf.getValue(), hpfBefore);
    EXPECT_EQ (lpf.getValue(), lpfBefore);
    f.describeCabPictures (names, 1, cabinet, target);
    EXPECT_EQ (keysOf (target), (Keys { "Box A", "box-a" })) << "two keys over one slug";
    const auto pictures = target["Box A"];
    EXPECT_EQ (keysOf (pictures), (Keys { "none", "hpf", "lpf", "both" }));
    EXPECT_EQ (pictures["hpf"].toString(), "sprites/cab-picture-box-a-hpf.png");
    EXPECT_EQ (target["box-a"]["hpf"], pictures["hpf"]);

    // The "hpf" picture is the view with only the high-pass on; the cuts show, nothing else
    // moves.
    hpf.setValueNotifyingHost (1.0f);
    // A second picture of the same view, taken with the switch set by hand, is the yardstick for
    // the "hpf" sprite. It is compared with no tolerance, so the export must have had exactly this
    // state set when it drew.
    const auto withHpf = sprite (f.spriteOf ("check-hpf.png", cabinet.view(), {}));
    hpf.setValueNotifyingHost (hpfBefore);
    const auto none = sprite (pictures["none"]), both = sprite (pictures["both"]), onlyHpf = sprite (pictures["hpf"]);
    EXPECT_EQ (onlyHpf.getBounds(), juce::Rectangle<int> (0, 0, 2 * cabinet.view().getWidth(), 2 * cabinet.view().getHeight()));
    EXPECT_TRUE (qmtest::sameWithin (onlyHpf, withHpf, { 0, 0.0 }));
    EXPECT_FALSE (qmtest::sameWithin (none, both, {}));
    EXPECT_FALSE (qmtest::sameWithin (none, onlyHpf, {}));
    // The drawn part keeps its box whether the cuts show or not, so one picture can replace the
    // other without a jump.
    EXPECT_EQ (web::opaqueBox (none), web::opaqueBox (both));

    // The cut switches: off and on pictures, opening as the parameter stands, left out of
    // the cabin.
    auto& toggle = cabinet.filterToggle (0).toggle;
    {
        qmtest::ParameterRecorder heard (hpf);
        const auto place = f.describeSwitch (toggle, "cab_hpf_on", "orange");
        // Each of the two pictures sets the parameter and puts it back before the next is taken,
        // so the old value is heard twice.
        EXPECT_EQ (heard.values, (std::vector<float> { 0.0f, hpfBefore, 1.0f, hpfBefore }));
        EXPECT_EQ (hpf.getValue(), hpfBefore);
        EXPECT_EQ (keysOf (place), (Keys { "x", "y", "w", "h", "param", "live" }));
        EXPECT_EQ (keysOf (place["live"]), (Keys { "at", "states", "opens" }));
        EXPECT_EQ (keysOf (place["live"]["states"]), (Keys { "off", "on" }));
        EXPECT_EQ (rectOf (place["live"]["at"]), rectOf (place));
        EXPECT_EQ (place["live"]["states"]["off"].toString(), "sprites/switch-off-orange.png");
        EXPECT_EQ (place["live"]["states"]["on"].toString(), "sprites/switch-on-orange.png");
        EXPECT_EQ (place["live"]["opens"], place["live"]["states"]["off"]);
        EXPECT_EQ (f.hiddenForCabin.back(), &toggle);
        EXPECT_FALSE (qmtest::sameWithin (sprite (place["live"]["states"]["off"]), sprite (place["live"]["states"]["on"]), {}));
    }
    // The rule on a switch whose control writes nothing back (the cut switches snap a value
    // between to off or on): 0.5 opens off, 0.51 on.
    auto& sync = parameter ("delay_sync");
    struct Opening
    {
        float value;
        const char* opens;
    };
    for (const auto& o : { Opening { 0.5f, "off" }, Opening { 0.51f, "on" } })
    {
        sync.setValueNotifyingHost (o.value);
        qmtest::ParameterRecorder heard (sync);
        const auto place = f.describeSwitch (toggle, "delay_sync", "rule");
        // The value put back is the one found, 0.51 and not a rounded 1, although the switch opens
        // as on.
        EXPECT_EQ (heard.values, (std::vector<float> { 0.0f, o.value, 1.0f, o.value }));
        EXPECT_EQ (sync.getValue(), o.value);
        EXPECT_EQ (place["live"]["opens"], place["live"]["states"][o.opens]) << o.value;
    }
    sync.setValueNotifyingHost (1.0f);

    // The comb as the caller sets its mix; the reverb picture under the type's own name.
    auto& delay = e.faceplate.delayBlock();
    auto byMix = web::newObject();
    f.shootDelayComb (byMix, 0, delay);
    // The mix is moved between the two calls because the number passed along only has to match it:
    // it becomes the key and part of the file name.
    amp->set ("delay_mix", 100.0f);
    f.shootDelayComb (byMix, 100, delay);
    amp->set ("delay_mix", 0.0f);
    EXPECT_EQ (keysOf (byMix), (Keys { "0", "100" }));
    EXPECT_EQ (byMix["0"].toString(), "sprites/delay-comb-0.png");
    const auto dry = sprite (byMix["0"]), wet = sprite (byMix["100"]);
    EXPECT_FALSE (qmtest::sameWithin (dry, wet, {}));
    // The two ends of the mix look different but fill the same box, so the pictures can stand in
    // for each other at one place.
    EXPECT_EQ (web::opaqueBox (dry), web::opaqueBox (wet));

    auto byRoom = web::newObject();
    const auto hall = ReverbBlock::typeNames().indexOf ("Hall");
    // The type is set before the picture is taken, so that what is filed under the name at the
    // index for Hall also shows Hall.
    f.setParamText ("reverb_type", "Hall");
    f.shootReverbPicture (byRoom, ReverbBlock::typeNames(), hall, e.faceplate.reverbBlock());
    EXPECT_EQ (byRoom["Hall"].toString(), "sprites/reverb-picture-hall.png");
    EXPECT_TRUE (folder.getChildFile ("sprites/reverb-picture-hall.png").existsAsFile());

    const auto tagged = WebFaceplate::withParam (web::rectVar ({ 1, 2, 3, 4 }), "delay_dark");
    // The parameter's key is added after the four of the rectangle, which stay as they were.
    EXPECT_EQ (keysOf (tagged), (Keys { "x", "y", "w", "h", "param" }));
    EXPECT_EQ (tagged["param"].toString(), "delay_dark");
    f.thaw();
}
} // namespace
