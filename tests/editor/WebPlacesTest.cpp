// The web faceplate's places and reference sprites on a real, prepared VarnelAmp that has
// played, over the factory data in the test's own folder: the document's shape in its key
// orders, read against the editor's own components and the layout formulas; the cabin picture
// without the live parts; everything moved heard back by a recording listener.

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

#include <algorithm>
#include <cmath>

namespace
{
using qmtest::webdoc::folderOf;
using qmtest::webdoc::keysOf;
using qmtest::webdoc::pngOf;
using qmtest::webdoc::rectOf;
using Keys = std::vector<juce::String>;

// Adds the helpers shared by the tests below. A test takes the frozen editor, asks it for places
// or references, checks the answer against the components of that same editor, and thaws it at the
// end; values and component positions are read from the live objects and not from stored copies.
class WebPlacesOnAnAmp : public qmtest::webdoc::PlayedEditor
{
protected:
    CapturedBlockPanel& panel() { return editor->faceplate.ampBlock(); }

    // Normalised values in the processor's own parameter order, so two snapshots compare with
    // plain equality. There is no tolerance: a parameter put back only approximately makes the
    // snapshots differ.
    std::vector<float> values()
    {
        std::vector<float> v;
        for (auto* p : processor().getParameters())
            v.push_back (p->getValue());
        return v;
    }

    // Moves a component's own area into editor coordinates by mapping only its origin, so width
    // and height pass through unscaled. An empty area, including one whose width or height is
    // zero, stands for the whole component; callers that compute an area must keep it non-empty to
    // get that area back.
    juce::Rectangle<float> onStage (juce::Component& c, juce::Rectangle<float> area = {})
    {
        if (area.isEmpty())
            area = c.getLocalBounds().toFloat();
        return area + editor->getLocalPoint (&c, juce::Point<int>()).toFloat();
    }
};

// Checks the document key by key. Key lists are compared as ordered vectors, so a key that is
// added, dropped or moved fails just as a wrong value does.
TEST_F (WebPlacesOnAnAmp, EveryPartInTheKeyOrderWithItsControlsAndStatesAndEveryParameterBack)
{
    auto& f = frozen();
    auto& e = *editor;
    // These are checked one at a time so that a failure names the parameter; the full snapshot
    // taken below covers the rest without naming them.
    const char* moved[] = { "delay_mix", "reverb_type", "cab_ir", "cab_hpf_on", "cab_lpf_on" };
    std::vector<float> before;
    for (const auto* id : moved)
        before.push_back (processor().parameters().getParameter (id)->getValue());
    const auto everything = values();
    // A hidden part gives no patch.
    panel().eq.hpfLabel.setVisible (false);

    // The label has to be hidden while this call runs, because the patch list read further down
    // must lack it. It is shown again straight afterwards, before anything else is compared.
    const auto places = f.describePlaces();
    panel().eq.hpfLabel.setVisible (true);
    for (size_t k = 0; k < std::size (moved); ++k)
        EXPECT_EQ (processor().parameters().getParameter (moved[k])->getValue(), before[k]) << moved[k];
    EXPECT_EQ (values(), everything);

    EXPECT_EQ (keysOf (places), (Keys { "amp", "delay", "reverb", "cab", "inColumn", "outColumn", "tuner", "emblem", "chrome",
                                        "layoutStrip", "footer" }));

    // The amp block.
    const auto ampPlace = places["amp"];
    Keys ampKeys { "block", "device" };
    // The lever is optional. When it exists its row comes between the device and the gain, so the
    // key is added before the others are appended.
    if (panel().channelLever != nullptr)
        ampKeys.push_back ("channelRow");
    for (const auto* k : { "gain", "gainKnob", "smooth", "picture", "shapeBand", "tones", "eqCurve", "loudnessTag" })
        ampKeys.push_back (k);
    EXPECT_EQ (keysOf (ampPlace), ampKeys);
    EXPECT_EQ (rectOf (ampPlace["block"]), onStage (panel()));
    const auto box = onStage (panel().deviceBox);
    EXPECT_EQ (rectOf (ampPlace["device"]), box);
    EXPECT_EQ (keysOf (ampPlace["device"]["live"]), (Keys { "at" }));
    // The live area is 6 units wider on each side. withX moves the box without resizing it, so the
    // width needs the full 12: a box at x 100 and 200 wide becomes x 94 and 212 wide, ending at
    // 306.
    EXPECT_EQ (rectOf (ampPlace["device"]["live"]["at"]), box.withX (box.getX() - 6).withWidth (box.getWidth() + 12));
    // The knob appears twice, under its own key and inside the gain. Both copies must agree in key
    // order and in each value.
    EXPECT_EQ (keysOf (ampPlace["gainKnob"]), keysOf (ampPlace["gain"]["knob"]));
    for (const auto& k : keysOf (ampPlace["gainKnob"]))
        EXPECT_EQ (ampPlace["gainKnob"][juce::Identifier (k)], ampPlace["gain"]["knob"][juce::Identifier (k)]) << k;
    EXPECT_EQ (ampPlace["gain"]["param"].toString(), "preamp_gain");
    EXPECT_EQ (ampPlace["smooth"]["param"].toString(), "preamp_smooth");
    EXPECT_EQ (rectOf (ampPlace["smooth"]), onStage (panel().smoothTag));
    auto& shape = *panel().scopes[0];
    EXPECT_EQ (rectOf (ampPlace["picture"]), onStage (shape));
    // The band is the picture's area less 6 units on all four sides, so 300 by 100 would leave 288
    // by 88.
    EXPECT_EQ (rectOf (ampPlace["shapeBand"]), onStage (shape).reduced (6.0f));

    const auto& bands = panel().eq.bands;
    // These two stop the test instead of only recording a failure: the loop indexes the tones by
    // band, and with no bands it would pass without checking anything.
    ASSERT_EQ (ampPlace["tones"].size(), (int) bands.size());
    ASSERT_GT (bands.size(), 0u);
    for (size_t i = 0; i < bands.size(); ++i)
    {
        SCOPED_TRACE (bands[i].name);
        const auto tone = ampPlace["tones"][(int) i];
        const auto keys = keysOf (tone);
        // The iterator arithmetic on the next line needs at least three keys. Only the last three
        // are pinned here; the keys before them may vary in number.
        ASSERT_GE (keys.size(), 3u);
        EXPECT_EQ (Keys (keys.end() - 3, keys.end()), (Keys { "name", "marker", "anchorHz" }));
        EXPECT_EQ (tone["param"].toString(), bands[i].parameterId);
        EXPECT_EQ (tone["name"].toString(), bands[i].name);
        EXPECT_EQ (tone["marker"].toString(), web::colourText (bands[i].colour));
        EXPECT_EQ ((double) tone["anchorHz"], bands[i].frequency);
        // The file name comes from the slug of the band's name, so bands whose names give the same
        // slug would point at the same sprite.
        EXPECT_EQ (tone["live"]["opens"].toString(), "sprites/open-" + web::slug (bands[i].name) + ".png");
        // The EQ's knobs run parallel to its bands: knob i belongs to band i.
        EXPECT_EQ (rectOf (tone), onStage (*panel().eq.knobs[i]));
    }
    const auto axis = ampPlace["eqCurve"]["axis"];
    EXPECT_EQ (keysOf (axis), (Keys { "minHz", "maxHz", "x", "rangeDb", "insetY" }));
    EXPECT_EQ ((double) axis["minHz"], 20.0);
    EXPECT_EQ ((double) axis["maxHz"], 20000.0);
    EXPECT_EQ (axis["x"].toString(), "log: minHz at the box's left edge, maxHz at its right");
    EXPECT_EQ ((double) axis["rangeDb"], 15.0);
    EXPECT_EQ ((double) axis["insetY"], 6.0);
    // The frozen editor shows its SHAPE picture where the curve would be: the curve is no live
    // part then. In the EQ view it is.
    EXPECT_FALSE (panel().eq.curve.isVisible());
    EXPECT_EQ (keysOf (ampPlace["eqCurve"]), (Keys { "x", "y", "w", "h", "axis" }));
    // The loudness tag: right of the title text to the end of the header's free stretch.
    const auto title = panel().titleRect(), header = panel().headerSlot();
    // Leaves the tag a positive width. With none, onStage would take the empty area for the whole
    // panel and the comparison would be against the wrong rectangle.
    ASSERT_GT (header.getRight(), title.getRight() + 6);
    // The tag starts 6 units after the title. A title ending at 200 and a header ending at 320
    // give a left edge of 206 and a width of 114.
    const float tagX = (float) (title.getRight() + 6);
    EXPECT_EQ (rectOf (ampPlace["loudnessTag"]),
               onStage (panel(), { tagX, (float) header.getY(), std::max ((float) header.getRight() - tagX, 0.0f), (float) header.getHeight() }));

    // The delay, the reverb and the cabinet, with their states.
    const auto delay = places["delay"];
    EXPECT_EQ (keysOf (delay), (Keys { "block", "time", "field", "mix", "repeats", "dark", "offset", "comb" }));
    EXPECT_EQ (delay["repeats"]["param"].toString(), "delay_repeats");
    EXPECT_EQ (delay["dark"]["param"].toString(), "delay_dark");
    EXPECT_EQ (delay["offset"]["param"].toString(), "delay_offset");
    EXPECT_EQ (delay["mix"]["param"].toString(), "delay_mix");
    EXPECT_EQ (keysOf (delay["comb"]["byMix"]), (Keys { "0", "25", "50", "75", "100" }));
    EXPECT_EQ (delay["comb"]["byMix"]["75"].toString(), "sprites/delay-comb-75.png");

    const auto reverb = places["reverb"];
    EXPECT_EQ (keysOf (reverb), (Keys { "block", "character", "mix", "decay", "pre", "picture" }));
    // The type names are taken from the block itself, so both the selector's states and the room
    // pictures must follow its order, and a new type needs no change here.
    Keys types;
    for (const auto& t : ReverbBlock::typeNames())
        types.push_back (t);
    EXPECT_EQ (keysOf (reverb["character"]["live"]["states"]), types);
    EXPECT_EQ (keysOf (reverb["picture"]["byRoom"]), types);
    EXPECT_EQ (reverb["pre"]["param"].toString(), "reverb_predelay");

    const auto cab = places["cab"];
    EXPECT_EQ (keysOf (cab), (Keys { "block", "ir", "hpf", "lpf", "picture" })) << "no trim selector to place";
    const auto irs = keysOf (cab["ir"]["live"]["states"]);
    // The count is fixed, so a change in the number of cabinet states must be made here too. The
    // pictures are then held to the same names in the same order.
    EXPECT_EQ (irs.size(), 10u);
    EXPECT_EQ (keysOf (cab["picture"]["byIr"]), irs);
    // Each cabinet has a picture for every on and off combination of the two filters: ten cabinets
    // with four each make forty entries.
    for (const auto& name : irs)
        EXPECT_EQ (keysOf (cab["picture"]["byIr"][juce::Identifier (name)]), (Keys { "none", "hpf", "lpf", "both" })) << name;
    EXPECT_EQ (cab["hpf"]["live"]["states"]["on"].toString(), "sprites/switch-on-orange.png");
    EXPECT_EQ (cab["lpf"]["live"]["states"]["on"].toString(), "sprites/switch-on-violet.png");

    // The columns, the tuner and the bars.
    EXPECT_EQ (places["inColumn"]["param"].toString(), "in_trim");
    EXPECT_EQ (places["outColumn"]["param"].toString(), "out_trim");
    EXPECT_EQ (places["tuner"]["live"]["opens"].toString(), "sprites/open-tuner.png");
    EXPECT_EQ (rectOf (places["tuner"]), onStage (e.tunerStrip));
    const float h = (float) e.chrome.brand.getHeight();
    // The emblem is a square of side h - 4, which must be positive for onStage to use it. A brand
    // 30 high gives a square of 26 at (4, 2).
    ASSERT_GT (h, 4.0f);
    EXPECT_EQ (rectOf (places["emblem"]), onStage (e.chrome.brand, { 4, 2, h - 4, h - 4 }));
    EXPECT_EQ (rectOf (places["chrome"]), onStage (e.chrome));
    EXPECT_EQ (rectOf (places["layoutStrip"]), onStage (*e.layoutStrip));
    EXPECT_EQ (rectOf (places["footer"]), onStage (e.footer));

    // The live parts are left out of the cabin.
    for (juce::Component* part : { (juce::Component*) &panel().deviceBox, (juce::Component*) &panel().gain, (juce::Component*) &e.faceplate.delayBlock().mixFader(), (juce::Component*) &e.faceplate.reverbBlock().typeSelector(),
                                   (juce::Component*) &e.faceplate.cabinetBlock().titleButton(), (juce::Component*) &e.inputColumn,
                                   (juce::Component*) &e.outputColumn, (juce::Component*) &e.tunerStrip })
        EXPECT_NE (std::find (f.hiddenForCabin.begin(), f.hiddenForCabin.end(), part), f.hiddenForCabin.end()) << part->getName();

    // The patches in the Part's order, those of hidden parts left out.
    std::vector<juce::String> order { "smooth", "eqHpf", "eqLpf", "eqHpfLabel", "eqLpfLabel", "eqHpfSlope", "eqLpfSlope", "pictureGlyph",
                                      "pictureGlyph", "pictureGlyph", "delayTime", "delayField", "delayRepeats", "delayDark",
                                      "delayOffset", "reverbDecay", "reverbPre", "brand", "undo", "redo" };
    // One entry per button, because the inclusion check below counts repeats: two register patches
    // need two register entries to match.
    for (size_t k = 0; k < e.chrome.registerButtons.size(); ++k)
        order.push_back ("register");
    for (const auto* n : { "preset", "fullScreen", "setup", "layoutStrip", "footer" })
        order.push_back (n);
    std::vector<juce::String> names;
    for (const auto& patch : f.posterPatches)
        names.push_back (patch["name"].toString());
    // Accepts any selection from the full order, since hidden parts leave gaps. Repeated names are
    // matched one for one, so at most three picture glyphs pass.
    EXPECT_TRUE (std::includes (order.begin(), order.end(), names.begin(), names.end(),
                                [&order] (const juce::String& a, const juce::String& b) {
                                    // Ranks a name by its first position in the order, so the
                                    // three picture glyphs all rank 7 and count as equal. A name
                                    // that is not listed ranks past the end, matches nothing and
                                    // fails the check.
                                    return std::find (order.begin(), order.end(), a) < std::find (order.begin(), order.end(), b);
                                }));
    // The inclusion check would also pass on an empty list, so the patches that must be there are
    // asked for by name.
    for (const auto* always : { "smooth", "delayTime", "delayRepeats", "reverbDecay", "brand", "undo", "redo", "footer" })
        EXPECT_NE (std::find (names.begin(), names.end(), always), names.end()) << always;
    EXPECT_EQ (std::find (names.begin(), names.end(), "eqHpfLabel"), names.end()) << "hidden";
    EXPECT_EQ (std::find (names.begin(), names.end(), "cabTrim"), names.end());
    // The names were collected one per patch, so the position found here is also the patch's
    // index.
    const auto brand = std::find (names.begin(), names.end(), "brand") - names.begin();
    const float w = (float) e.chrome.brand.getWidth();
    EXPECT_EQ (rectOf (f.posterPatches[(int) brand]), onStage (e.chrome.brand, { h, 0, std::max (w - h, 0.0f), h }));

    // Changing the view makes the curve visible, and a second description must then give it a live
    // entry. The first view is set again before the thaw.
    panel().setViz (7);
    ASSERT_TRUE (panel().eq.curve.isVisible());
    const auto inEqView = f.describePlaces()["amp"]["eqCurve"];
    EXPECT_EQ (keysOf (inEqView), (Keys { "x", "y", "w", "h", "axis", "live" }));
    EXPECT_EQ (inEqView["live"]["opens"].toString(), "sprites/open-eq-curve.png");
    EXPECT_EQ (rectOf (inEqView["live"]["at"]), onStage (panel().eq.curve));
    panel().setViz (0);
    f.thaw();
}

// Tests the area formula on plain sizes, without an editor, which reaches sizes that the real
// brand component does not have.
TEST (WebPlaceAreas, TheEmblemAndTheBrandPatch)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<float> emblem, brand;
    };
    // At 200 by 30 the emblem's side is 30 - 4 = 26 and the brand takes the remaining 170 from x
    // 30. At height 3 the side would be -1, so the emblem is empty. At width 20 the brand's width
    // would be -10 and is held at 0.
    for (const auto& c : { Case { 200, 30, { 4, 2, 26, 26 }, { 30, 0, 170, 30 } }, Case { 200, 3, {}, { 3, 0, 197, 3 } },
                           Case { 20, 30, { 4, 2, 26, 26 }, { 30, 0, 0, 30 } } })
    {
        const auto [emblem, brand] = web::brandAreas (c.w, c.h);
        EXPECT_EQ (emblem, c.emblem) << c.w << " x " << c.h << ": empty is the whole component";
        EXPECT_EQ (brand, c.brand) << c.w << " x " << c.h;
    }
}

// Compares the exported cabin with two fresh drawings of the editor, one with the live parts and
// one without. It must match the second within each part's area and differ from the first where a
// part was showing.
TEST_F (WebPlacesOnAnAmp, TheCabinLacksEveryLivePartWhichShowsAgainAfterwards)
{
    // Which live parts the frozen editor shows.
    // (The freeze builds the EQ's band knobs anew: they are compared by their order.)
    auto& first = frozen();
    // Called for its effect on hiddenForCabin, which the loop below reads; the returned document
    // is not needed.
    first.describePlaces();
    std::vector<bool> visible;
    for (auto* part : first.hiddenForCabin)
        visible.push_back (part->isVisible());
    first.thaw();

    auto& e = *editor;
    WebFaceplate (e, folder).write();
    const auto cabin = pngOf (folder.getChildFile ("cabin.png"));
    // Twice a stage of 884 by 540, the same factor of 2 used for the drawings and areas below. The
    // test stops on another size, as the clipped areas would no longer correspond.
    ASSERT_EQ (cabin.getBounds(), juce::Rectangle<int> (0, 0, 1768, 1080));

    // The same frozen editor drawn again with those parts and without them.
    WebFaceplate again (e, folderOf (out, "again"));
    // This export is driven step by step and not through write, so the test makes the sprites
    // folder itself before asking for the places.
    ASSERT_TRUE (folderOf (out, "again").getChildFile ("sprites").createDirectory());
    again.freeze();
    again.describePlaces();
    const auto parts = again.hiddenForCabin;
    // Visibility recorded in the first freeze is matched to these parts by index, which needs
    // lists of equal length.
    ASSERT_EQ (parts.size(), visible.size());
    for (size_t k = 0; k < parts.size(); ++k)
        EXPECT_EQ (parts[k]->isVisible(), visible[k]) << "as it was after the export";
    // Must be drawn before the loop below hides the parts, or both drawings would lack them.
    const auto shown = again.renderEditor (2.0f);
    // All parts are hidden before the second drawing. Hiding them one at a time would leave others
    // showing wherever their areas overlap.
    for (auto* part : parts)
        part->setVisible (false);
    const auto without = again.renderEditor (2.0f);
    int differing = 0;
    for (size_t k = 0; k < parts.size(); ++k)
    {
        // Stage units to pixels: a part at x 10 and 50 wide covers pixels from 20 over a width of
        // 100.
        const auto area = (onStage (*parts[k]) * 2.0f).toNearestInt();
        EXPECT_TRUE (qmtest::sameWithin (cabin.getClippedImage (area), without.getClippedImage (area), { 2, 0.001 }));
        // Counts a part only if it was visible and its area in the cabin differs from the full
        // drawing. A part that was already hidden proves nothing, as both pictures lack it.
        differing += visible[k] && ! qmtest::sameWithin (cabin.getClippedImage (area), shown.getClippedImage (area), { 2, 0.001 }) ? 1 : 0;
        parts[k]->setVisible (visible[k]);
    }
    // Guards against a pass on pictures that never showed the parts, in which case the comparisons
    // above would all succeed.
    EXPECT_GE (differing, 10) << "the parts show in the editor and not in the cabin";
    again.thaw();
}

TEST_F (WebPlacesOnAnAmp, ReferenceSpritesAtTheEndsAndDefaultsAndEverythingBackAfterwards)
{
    auto& f = frozen();
    auto& e = *editor;
    // Four different levels, none of them the -12 or 0 that the column sprites are keyed by, so a
    // level left over from drawing or swapped between columns shows up below.
    e.inputColumn.showLevels (-30.0f, -20.0f);
    e.outputColumn.showLevels (-6.0f, -3.0f);
    const auto everything = values();
    // Starts listening only after the snapshot, so what it hears comes from describing the
    // references.
    qmtest::ParameterRecorder heard (processor().getParameters());

    const auto references = f.describeReferences();
    EXPECT_EQ (values(), everything);
    EXPECT_EQ (e.inputColumn.shownLevel(), -30.0f);
    EXPECT_EQ (e.inputColumn.heldPeak(), -20.0f);
    EXPECT_EQ (e.outputColumn.shownLevel(), -6.0f);
    EXPECT_EQ (e.outputColumn.heldPeak(), -3.0f);
    // Every change heard is undone: each parameter's last value is the one it had.
    std::map<juce::String, juce::String> last;
    // An event reads like "delay_mix value 0.3500"; the text before the first space is the id.
    // Later events overwrite earlier ones, which leaves the last one for each parameter.
    for (const auto& event : heard.events)
        last[event.upToFirstOccurrenceOf (" ", false, false)] = event;
    // The expected text is built with four decimals to match the recorder's wording, so 0.35 must
    // read "0.3500".
    for (const auto& [id, event] : last)
        EXPECT_EQ (event, id + " value " + juce::String (processor().parameters().getParameter (id)->getValue(), 4));
    // Without any event the loop above would check nothing, so at least one parameter must have
    // been heard moving.
    EXPECT_FALSE (last.empty());

    Keys keys { "gain", "reverb-mix", "delay-mix" };
    for (const auto& band : panel().eq.bands)
        keys.push_back (web::slug (band.name));
    for (const auto* k : { "inColumn", "outColumn", "eqCurve" })
        keys.push_back (k);
    EXPECT_EQ (keysOf (references), keys);

    for (const auto* knob : { "gain", "reverb-mix", "delay-mix" })
    {
        SCOPED_TRACE (knob);
        const auto states = references[knob];
        EXPECT_EQ (keysOf (states), (Keys { "min", "default", "max" }));
        EXPECT_EQ (states["max"].toString(), "sprites/ref-" + juce::String (knob) + "-max.png");
        EXPECT_FALSE (qmtest::sameWithin (sprite (states["min"]), sprite (states["max"]), {})) << "the pointer moves";
    }
    const auto band = references[juce::Identifier (web::slug (panel().eq.bands[0].name))];
    EXPECT_FALSE (qmtest::sameWithin (sprite (band["min"]), sprite (band["max"]), {}));
    for (const auto* column : { "inColumn", "outColumn" })
    {
        SCOPED_TRACE (column);
        const auto states = references[column];
        EXPECT_EQ (keysOf (states), (Keys { "floor", "-12", "0" }));
        // The file name drops "Column" from the key and spells out the minus sign: the -12 state
        // of inColumn is ref-in-column-minus12.png.
        const juce::String stem = juce::String (column) == "inColumn" ? "in" : "out";
        EXPECT_EQ (states["-12"].toString(), "sprites/ref-" + stem + "-column-minus12.png");
        EXPECT_FALSE (qmtest::sameWithin (sprite (states["floor"]), sprite (states["0"]), {}));
    }
    EXPECT_EQ (keysOf (references["eqCurve"]), (Keys { "min", "mid", "max" }));
    EXPECT_FALSE (qmtest::sameWithin (sprite (references["eqCurve"]["min"]), sprite (references["eqCurve"]["max"]), {}));

    // A band labelled "Gain" takes the gain knob's key in its place; a band whose id names no
    // parameter has no key and no sprite.
    auto& eq = panel().eq;
    // A copy and not a reference, since setBands below replaces the list and the original is
    // needed to put it back.
    const auto bands = eq.bands;
    auto gainBand = bands[0];
    gainBand.name = "Gain";
    auto ghost = bands[0];
    ghost.name = "Ghost";
    ghost.parameterId = "no_such_parameter";
    eq.setBands ({ gainBand, ghost });
    const auto replaced = f.describeReferences();
    // Neither band adds a key: "Gain" falls on the key already there, which keeps its first place,
    // and the ghost is skipped. Six keys remain.
    EXPECT_EQ (keysOf (replaced), (Keys { "gain", "reverb-mix", "delay-mix", "inColumn", "outColumn", "eqCurve" }));
    EXPECT_FALSE (folder.getChildFile ("sprites/ref-ghost-min.png").exists());
    EXPECT_EQ (values(), everything);
    // The original bands go back before the thaw, so the editor is not left with the two made up
    // here.
    eq.setBands (bands);
    f.thaw();
}
} // namespace
