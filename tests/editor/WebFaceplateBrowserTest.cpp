// The web faceplate export as a page shows it: the export of a real VarnelAmp editor that has
// played, served with our preview page on 127.0.0.1 and opened in headless Chromium, whose own
// report and screenshot are set against the export's files.

#include "editor/EditorOnAnAmp.h"
#include "editor/WebPageKit.h"
#include "editor/WebFaceplate.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/ReverbBlock.h"

#include "face/WebJson.h"

#include "support/Fixtures.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace
{
using WebExportInChromium = qmtest::EditorOnAnAmp;
using qmtest::webdoc::meanDifference;
using qmtest::webdoc::pageOver;
using qmtest::webdoc::rectOf;

/** An export of four controls alone over the frozen editor's cabin: the amp's gain knob, the
    reverb type, the cabinet's high-pass switch and the output column. */
juce::var exportControls (AmpEditor& e, const juce::File& folder)
{
    // The describers write their pictures into this folder as they run, so it has to exist before
    // the first of them is called.
    EXPECT_TRUE (folder.getChildFile ("sprites").createDirectory());
    WebFaceplate f (e, folder);
    // Freezing comes before the first description and thawing after the last picture, so the
    // sprites and the cabin show the editor in one and the same state.
    f.freeze();
    auto places = web::newObject();
    auto* o = places.getDynamicObject();
    // The order of these four entries counts: the page builds its controls in document order, and
    // the test addresses them as 0 to 3.
    o->setProperty ("gain", f.describeKnob (e.faceplate.ampBlock().gain, "preamp_gain", "gain"));
    auto& reverb = e.faceplate.reverbBlock();
    juce::StringArray texts;
    o->setProperty ("character", f.describeChoice (reverb, reverb.typeSelector(), "reverb_type", "room", { 0, 1, 2, 3, 4, 5 }, texts));
    o->setProperty ("hpf", f.describeSwitch (e.faceplate.cabinetBlock().filterToggle (0).toggle, "cab_hpf_on", "orange"));
    o->setProperty ("outColumn", f.describeColumn (e.outputColumn, "out-column"));
    // Each description has entered its component in this list. Hiding them leaves the cabin with
    // empty places where the page lays its live parts; a part left visible would show through
    // beneath its own sprite.
    for (auto* part : f.hiddenForCabin)
        part->setVisible (false);
    f.writePng ("cabin.png", f.renderEditor (2.0f));
    f.writePng ("cabin@1x.png", f.renderEditor (1.0f));
    // The parts belong to an editor that outlives this export, so they are made visible again once
    // both cabin sizes are drawn.
    for (auto* part : f.hiddenForCabin)
        part->setVisible (true);
    auto document = web::newObject();
    auto* doc = document.getDynamicObject();
    doc->setProperty ("format", "varnelamp-web-faceplate");
    doc->setProperty ("schema", 1);
    doc->setProperty ("stage", web::rectVar (f.stage().toFloat()));
    // Has to agree with the scale at which cabin.png was rendered above.
    doc->setProperty ("scale", 2.0);
    doc->setProperty ("places", places);
    doc->setProperty ("cabin", "cabin.png");
    doc->setProperty ("cabin1x", "cabin@1x.png");
    doc->setProperty ("posterPatches", juce::Array<juce::var>());
    doc->setProperty ("sprites", f.sprites);
    f.thaw();
    face::replaceWithWebText (folder.getChildFile ("places.json"), face::webJsonText (document, WebFaceplate::documentDecimals) + "\n");
    return document;
}

TEST_F (WebExportInChromium, ThePageRebuildsTheWholeFaceplateFromTheCabinAndItsSprites)
{
    qmtest::TempDir out;
    amp->play (100, [] (int i) { return 0.2f * std::sin ((float) i * 0.05f); });
    auto& e = open();
    const juce::File folder (juce::String (out.path().string()));
    WebFaceplate (e, folder).write();
    // The document is read back from disk, so the test compares the page with the same file the
    // page has loaded.
    const auto doc = juce::JSON::parse (folder.getChildFile ("places.json"));
    ASSERT_EQ (doc["posters"].size(), 1) << "the factory's device of one pack";
    const auto poster = juce::ImageFileFormat::loadFrom (folder.getChildFile (doc["posters"][0]["poster1x"].toString()));
    ASSERT_EQ (poster.getBounds(), juce::Rectangle<int> (0, 0, 884, 540));

    // The window is as wide as the stage and higher than its 540, so the faceplate fits without
    // being scaled or scrolled.
    auto browser = pageOver (out.path(), 884, 760);
    ASSERT_NE (browser, nullptr);
    const auto report = browser->evaluate ("window.faceplateReport");
    EXPECT_EQ (report["format"], "varnelamp-web-faceplate");
    EXPECT_EQ (report["schema"], 1);
    // The JSON library compares whole and fractional numbers by value, so a width the page reports
    // as 884 equals 884.0 here.
    EXPECT_EQ (report["stage"], (nlohmann::json { { "x", 0.0 }, { "y", 0.0 }, { "w", 884.0 }, { "h", 540.0 } }));
    EXPECT_EQ (report["cabin"], (nlohmann::json { { "w", 1768 }, { "h", 1080 } })) << "decoded at twice the stage";
    EXPECT_EQ (report["cabin1x"], (nlohmann::json { { "w", 884 }, { "h", 540 } }));
    EXPECT_EQ (report["failures"], nlohmann::json::array()) << "every referenced image decoded";
    EXPECT_EQ (report["patches"], doc["posterPatches"].size());

    // One element per live part, at its place.
    std::vector<juce::var> live;
    qmtest::webdoc::livePlaces (doc["places"], live);
    // Without a lower bound an export with no live parts would pass, since the loops below would
    // have nothing to check.
    ASSERT_GT (live.size(), 10u);
    // An assertion and not an expectation, as the loop uses one index for both lists.
    ASSERT_EQ (report["controls"].size(), live.size());
    for (size_t k = 0; k < live.size(); ++k)
    {
        const auto at = rectOf (live[k]["live"]["at"]);
        EXPECT_EQ (report["controls"][k]["at"], (nlohmann::json { { "x", at.getX() }, { "y", at.getY() }, { "w", at.getWidth() }, { "h", at.getHeight() } }));
    }

    // The page's faceplate is the export's own still of the frozen editor, at every live part.
    const auto shot = browser->screenshot ({ 0, 0, 884, 540 });
    ASSERT_EQ (shot.getBounds(), poster.getBounds());
    qmtest::saveShot (shot, "faceplate");
    // The live parts are compared one at a time, so that a failure names the sprite of the part
    // that is wrong, which the comparison of the whole picture cannot do.
    for (const auto& place : live)
        EXPECT_TRUE (qmtest::webdoc::showsAt (shot, poster, qmtest::webdoc::rectOf (place["live"]["at"])))
            << place["live"]["opens"].toString();
    EXPECT_TRUE (qmtest::sameWithin (shot, poster, { 48, 0.02 }));

    // The pointer and the keys reach the page as a user's would.
    browser->evaluate ("window.heard = []; addEventListener ('mousedown', (e) => heard.push (['down', e.clientX, "
                       "e.clientY, e.isTrusted])); addEventListener ('keydown', (e) => heard.push (['key', e.key, "
                       "e.isTrusted])); true");
    // The last field expected below is isTrusted, which a browser sets for real input and leaves
    // false for events dispatched by script.
    browser->click (120, 45);
    browser->press ("g", "KeyG", 'G', "g");
    EXPECT_EQ (browser->evaluate ("heard"), (nlohmann::json { { "down", 120, 45, true }, { "key", "g", true } }));
}

TEST_F (WebExportInChromium, TheControlsStandAtTheirPlacesAndMoveAsTheEditorsDo)
{
    qmtest::TempDir out;
    amp->play (100, [] (int i) { return 0.2f * std::sin ((float) i * 0.05f); });
    const auto folder = juce::File (juce::String (out.path().string()));
    const auto doc = exportControls (open(), folder);
    const auto places = doc["places"];
    auto browser = pageOver (out.path(), 884, 760);
    ASSERT_NE (browser, nullptr);

    const auto report = browser->evaluate ("window.faceplateReport");
    EXPECT_EQ (report["failures"], nlohmann::json::array());
    // The loop below indexes four controls, so a different count has to stop the test here.
    ASSERT_EQ (report["controls"].size(), 4u);
    const char* kinds[] = { "knob", "choice", "switch", "column" };
    const char* keys[] = { "gain", "character", "hpf", "outColumn" };
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (keys[k]);
        const auto& control = report["controls"][(size_t) k];
        const auto place = places[keys[k]];
        EXPECT_EQ (control["kind"], kinds[k]);
        EXPECT_EQ (control["param"], place["param"].toString().toStdString());
        const auto at = rectOf (place["live"]["at"]);
        EXPECT_EQ (control["at"], (nlohmann::json { { "x", at.getX() }, { "y", at.getY() }, { "w", at.getWidth() }, { "h", at.getHeight() } }));
        const auto element = "document.querySelectorAll ('.control')[" + std::to_string (k) + "]";
        EXPECT_EQ (browser->evaluate (element + ".dataset.param"), place["param"].toString().toStdString());
        // The element's box in the window is compared directly with stage units, which holds as
        // long as the page puts the stage at the window's corner and draws it at its natural size.
        EXPECT_EQ (browser->evaluate ("(() => { const r = " + element + ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()"),
                   (nlohmann::json { at.getX(), at.getY(), at.getWidth(), at.getHeight() }));
    }

    const auto sprite = [&] (const juce::var& path) { return juce::ImageFileFormat::loadFrom (folder.getChildFile (path.toString())); };
    // A click can start loading a new picture; the screenshot has to wait until the page counts
    // none as pending, or it could still show the old one.
    const auto settled = [&] { browser->waitUntil ("window.faceplatePending === 0"); };
    // Rounds inward to whole pixels, so the screenshot takes in nothing from beside the part:
    // edges at 10.5 and 20.5 become 11 and 20.
    const auto inside = [] (juce::Rectangle<float> r) {
        return juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (r.getX()), (int) std::ceil (r.getY()), (int) std::floor (r.getRight()),
                                                         (int) std::floor (r.getBottom()));
    };

    // A real click on a selector or a switch shows its next state's own picture.
    const auto clickShows = [&] (int control, const juce::var& live, const char* from, const char* to) {
        SCOPED_TRACE (to);
        const auto at = rectOf (live["at"]);
        const auto entry = "faceplateReport.controls[" + std::to_string (control) + "].state";
        EXPECT_EQ (browser->evaluate (entry), from);
        browser->click ((int) at.getCentreX(), (int) at.getCentreY());
        settled();
        EXPECT_EQ (browser->evaluate (entry), to);
        EXPECT_EQ (browser->evaluate ("document.querySelectorAll ('.control')[" + std::to_string (control) + "].querySelector ('img').getAttribute ('src')"),
                   live["states"][to].toString().toStdString());
        const auto area = inside (at);
        const auto shot = browser->screenshot (area);
        const auto shown = meanDifference (shot, area, sprite (live["states"][to]), at);
        EXPECT_LT (shown, 6.0);
        // The fixed limit alone could pass with the old picture still showing if the two states
        // look much alike, so the screenshot must also be nearer to the new sprite than to the old
        // one.
        EXPECT_LT (shown, meanDifference (shot, area, sprite (live["states"][from]), at));
    };
    clickShows (1, places["character"]["live"], "Plate", "Spring");
    clickShows (2, places["hpf"]["live"], "off", "on");

    // A wheel notch on the gain knob shows the next of its texts.
    const auto gain = places["gain"];
    const auto gainAt = rectOf (gain["live"]["at"]);
    const auto* texts = gain["texts"].getArray();
    ASSERT_NE (texts, nullptr);
    // The lookup needs the knob to stand exactly on one of its eleven texts, and the check against
    // 10 keeps one more text above it for the notch to reach.
    const int index = texts->indexOf (gain["text"]);
    ASSERT_GE (index, 0);
    ASSERT_LT (index, 10);
    // A negative delta is a turn upwards, which has to raise the knob by one text.
    browser->wheel ((int) gainAt.getCentreX(), (int) gainAt.getCentreY(), -100.0);
    EXPECT_EQ (browser->evaluate ("document.querySelectorAll ('.control')[0].dataset.text"), (*texts)[index + 1].toString().toStdString());

    // A drag on the output column moves its grip along the fader and says its level.
    const auto fader = places["outColumn"]["fader"];
    const double zeroY = fader["zeroY"], plusEndY = fader["plusEndY"];
    const int x = (int) ((double) fader["x"] + (double) fader["w"] / 2.0);
    const auto gripTop = [&] { return browser->evaluate ("document.querySelector ('.grip').getBoundingClientRect().y").get<double>(); };
    const double topBefore = gripTop();
    // The drag starts at the zero mark, where the grip stands while the trim is at 0 dB, and goes
    // straight down 40 pixels. The grip must travel the same 40, without first jumping to the
    // pointer.
    browser->drag (x, (int) zeroY, x, (int) zeroY + 40);
    EXPECT_DOUBLE_EQ (gripTop(), topBefore + 40.0);
    // The distance from the zero mark to the plus end stands for 24 dB, and downwards is negative.
    // With 142 pixels between them, 40 pixels down would be -40 / 142 x 24, about -6.76 dB.
    EXPECT_NEAR (browser->evaluate ("faceplateReport.controls[3].state").get<double>(), -40.0 / (zeroY - plusEndY) * 24.0, 1e-9);
    // Asked again at the end because the clicks have shown sprites that were not on view when the
    // page opened.
    EXPECT_EQ (browser->evaluate ("faceplateReport.failures"), nlohmann::json::array()) << "no image failed";
    qmtest::saveShot (browser->screenshot ({ 0, 0, 884, 540 }), "faceplate-states");
}
} // namespace
