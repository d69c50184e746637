// The Corvane instruments on a real, prepared CorvaneAmp editor: presses that pick the wheel,
// the scene or the console, the wheel's turn, the medallion's click, the window and tuner
// menus through the test hook, the keys, and the animation step on a stepped clock (heading,
// pluck glow, needles by their pixels, the tuner's note from a tone through processBlock).

#include "EditorRig.h"

#include "amps/halvor/Cabin.h"
#include "amps/halvor/Instruments.h"
#include "face/sources/Links.h"
#include "processor/ProductPrefs.h"
#include "support/ui/MenuHook.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace
{
using halvor::HalvorEditor;
constexpr float hubX = 836.0f, hubY = 577.0f;

// A stage point at a pointer angle (degrees clockwise from up) and distance from the hub.
juce::Point<float> aroundHub (float degrees, float radius)
{
    const float a = juce::degreesToRadians (degrees);
    return { hubX + radius * std::sin (a), hubY - radius * std::cos (a) };
}

struct Pointer
{
    HalvorEditor& e;
    juce::Point<float> downAt;

    void down (juce::Point<float> p, juce::ModifierKeys mods = qmtest::leftButton)
    {
        downAt = p;
        e.mouseDown (qmtest::mouseAt (e.stage(), p, mods, p));
    }
    void drag (juce::Point<float> p) { e.mouseDrag (qmtest::mouseAt (e.stage(), p, qmtest::leftButton, downAt)); }
    void up (juce::Point<float> p, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        e.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, qmtest::leftButton, 1.0f, 0.0f,
                                     0.0f, 0.0f, 0.0f, &e.stage(), &e.stage(), now, downAt, now, 1, dragged));
    }
    void move (juce::Point<float> p) { e.mouseMove (qmtest::mouseAt (e.stage(), p)); }
};

TEST (CorvaneInstrumentTables, GaugesNamesAndNotes)
{
    // The needle table's squares: centre ± radius.
    const juce::Rectangle<float> boxes[] = { { 794, 657, 84, 84 }, { 870, 501, 216, 216 }, { 661, 676, 62, 62 }, { 561, 676, 62, 62 }, { 561, 676, 62, 62 }, { 1057, 676, 62, 62 }, { 122, 625, 290, 290 } };
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (halvor::gaugeBox (k), boxes[k]) << k;
    EXPECT_TRUE (halvor::gaugeBox (7).isEmpty());
    EXPECT_STREQ (halvor::needleTable[6].name, "tuner");

    const auto labels = halvor::instrumentLabels();
    ASSERT_EQ (labels.size(), 6u);
    const char* names[] = { "ALTIMETER", "VARIOMETER", "COMPASS", "INCLINOMETER", "GAS", "TUNER" };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (labels[i].name, names[i]);
    // The band under the incline's arc: 978 ∓ (108 sin 28.5° + 12), from 609 + 108 cos 28.5° - 12 to 741.
    const auto& incline = labels[3].area;
    EXPECT_NEAR (incline.getX(), 914.47f, 0.01f);
    EXPECT_NEAR (incline.getY(), 691.91f, 0.01f);
    EXPECT_NEAR (incline.getWidth(), 127.07f, 0.01f);
    EXPECT_NEAR (incline.getHeight(), 37.09f, 0.01f);

    const std::pair<const char*, int> notes[] = { { "C", 0 }, { "C#", 1 }, { "D", 2 }, { "E", 4 }, { "F#", 6 }, { "A", 9 }, { "A#", 10 }, { "B", 11 }, { "E#", -1 }, { "B#", -1 }, { "H", -1 }, { "", -1 }, { "c", -1 } };
    for (const auto& [name, pitch] : notes)
        EXPECT_EQ (halvor::pitchClassOf (name), pitch) << name;
}

TEST (CorvaneInstrumentsMouse, PressesPickTheWheelTheSceneOrTheConsole)
{
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    Pointer pointer { e, {} };
    qmtest::MenuHook menus;

    pointer.down ({ 836, 377 });
    EXPECT_EQ (e.dragMode, 1) << "200 from the hub: the wheel";
    EXPECT_TRUE (e.wheelHeld);
    EXPECT_FALSE (e.medallionPressed);
    pointer.up ({ 836, 377 });
    EXPECT_EQ (e.dragMode, 0);
    EXPECT_FALSE (e.wheelHeld);

    pointer.down ({ 836, 307 });
    EXPECT_EQ (e.dragMode, 2) << "270 from the hub: the scene";
    pointer.drag ({ 836 + 209, 307 });
    EXPECT_FLOAT_EQ (e.steering.inputs[face::Steering::drag].load(), 0.5f) << "418 units across is full steering";
    pointer.up ({ 836 + 209, 307 }, true);
    EXPECT_FLOAT_EQ (e.steering.inputs[face::Steering::drag].load(), 0.0f);
    qmtest::settleMenus();
    EXPECT_TRUE (menus.menus.empty()) << "a drag opens no menu";

    // A still click on the scene: the window menu.
    pointer.down ({ 300, 200 });
    pointer.up ({ 300, 200 });
    qmtest::settleMenus();
    ASSERT_EQ (menus.menus.size(), 1u);
    EXPECT_NE (std::find_if (menus.menus[0].begin(), menus.menus[0].end(), [] (const auto& m) { return m.text == "LANDSCAPE"; }),
               menus.menus[0].end());

    // At y 661 and below, whatever x, and with the right button: the console's.
    for (const auto p : { juce::Point<float> (836, 661), juce::Point<float> (836, 700), juce::Point<float> (1500, 900) })
    {
        pointer.down (p);
        EXPECT_EQ (e.dragMode, 0) << p.toString();
        pointer.up (p);
    }
    pointer.down ({ 836, 377 }, qmtest::rightButton);
    EXPECT_EQ (e.dragMode, 0);
    qmtest::settleMenus();
    menus.menus.clear();

    // A left press in the tuner's area (above the panel's edge too) opens the console's TUNER menu.
    for (const auto p : { juce::Point<float> (200, 640), juce::Point<float> (267, 700) })
    {
        pointer.down (p);
        EXPECT_EQ (e.dragMode, 0);
        qmtest::settleMenus();
        ASSERT_EQ (menus.menus.size(), 1u) << p.toString();
        ASSERT_FALSE (menus.menus[0].empty());
        EXPECT_TRUE (menus.menus[0][0].header);
        EXPECT_EQ (menus.menus[0][0].text, "TUNER");
        menus.menus.clear();
    }
    EXPECT_EQ (e.stage().getComponentAt (200, 640), &e.stage()) << "nothing over the tuner takes the press";
}

TEST (CorvaneInstrumentsMouse, TheWheelTurnsWrapsStopsAtNinetyAndHoldsAtTheHub)
{
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    Pointer pointer { e, {} };

    // Across the bottom (pointer angle -170 to 170 is 20 degrees anticlockwise), no jump. The
    // press lies above the panel's edge; the drag may go anywhere.
    pointer.down (aroundHub (-150.0f, 80.0f));
    ASSERT_EQ (e.dragMode, 1);
    for (float a = -160.0f; a >= -200.0f; a -= 10.0f)
        pointer.drag (aroundHub (a, 200.0f));
    EXPECT_NEAR (e.steerAngle, -50.0f, 1e-3f);
    EXPECT_NEAR (e.steering.inputs[face::Steering::control].load(), -50.0f / 90.0f, 1e-5f);

    // Clockwise all the way round and past the bottom: it keeps turning, stopping at 90.
    for (float a = -190.0f; a <= 200.0f; a += 10.0f)
        pointer.drag (aroundHub (a, 200.0f));
    EXPECT_FLOAT_EQ (e.steerAngle, 90.0f);
    pointer.drag (aroundHub (180.0f, 200.0f));
    EXPECT_NEAR (e.steerAngle, 70.0f, 1e-3f) << "back from the stop at once";

    // Within 12 of the hub the wheel holds, and the next point only takes the grab again.
    pointer.drag ({ hubX + 5.0f, hubY });
    EXPECT_NEAR (e.steerAngle, 70.0f, 1e-3f);
    EXPECT_FALSE (e.wheelGrabValid);
    pointer.drag (aroundHub (90.0f, 100.0f));
    EXPECT_NEAR (e.steerAngle, 70.0f, 1e-3f);
    EXPECT_TRUE (e.wheelGrabValid);
    pointer.drag (aroundHub (80.0f, 100.0f));
    EXPECT_NEAR (e.steerAngle, 60.0f, 1e-3f);

    // Released, the wheel's input returns to 0 and the wheel eases home (0.7 s).
    pointer.up (aroundHub (80.0f, 100.0f), true);
    EXPECT_FLOAT_EQ (e.steering.inputs[face::Steering::control].load(), 0.0f);
    rig.run (0.5);
    EXPECT_LT (e.steerAngle, 60.0f);
    EXPECT_GT (e.steerAngle, 0.0f);
}

TEST (CorvaneInstrumentsMouse, TheMedallionsClickOpensTheProductPage)
{
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    Pointer pointer { e, {} };
    std::vector<juce::String> opened;
    e.openLink = [&] (const juce::String& url) { opened.push_back (url); };

    pointer.move ({ hubX + 30, hubY });
    EXPECT_FLOAT_EQ (e.medallion.glow.target, 1.0f);
    EXPECT_TRUE (e.medallion.isTimerRunning());
    pointer.move ({ hubX + 61, hubY });
    EXPECT_FLOAT_EQ (e.medallion.glow.target, 0.0f);

    // A click (within 3 units) within 60 of the hub: the page, and the ring stays lit.
    pointer.down ({ hubX + 30, hubY });
    EXPECT_TRUE (e.medallionPressed);
    pointer.up ({ hubX + 32, hubY + 2 });
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], links::productPage (products::corvane(), false));
    EXPECT_FLOAT_EQ (e.medallion.glow.target, 1.0f);
    for (int i = 0; i < 120 && e.medallion.isTimerRunning(); ++i)
        e.medallion.timerCallback();
    EXPECT_FLOAT_EQ (e.medallion.glow.position, 1.0f);

    // A drag from there opens nothing, wherever it ends.
    pointer.down ({ hubX + 30, hubY });
    pointer.drag ({ hubX + 30, hubY + 40 });
    pointer.up ({ hubX + 30, hubY + 5 }, true);
    EXPECT_EQ (opened.size(), 1u);
    EXPECT_FLOAT_EQ (e.medallion.glow.target, 1.0f) << "the pointer rests on it";
    // A click that ends outside the ring opens nothing either, and the ring goes out.
    pointer.down ({ hubX + 58, hubY });
    pointer.up ({ hubX + 61, hubY });
    EXPECT_EQ (opened.size(), 1u);
    EXPECT_FLOAT_EQ (e.medallion.glow.target, 0.0f);

    // Instrument names under the pointer, hidden off them and when the pointer leaves.
    pointer.move ({ 836, 700 });
    EXPECT_EQ (e.hoverName, "COMPASS");
    EXPECT_EQ (e.nameTag().text(), "COMPASS");
    pointer.move ({ 590, 700 });
    EXPECT_EQ (e.nameTag().text(), "ALTIMETER");
    pointer.move ({ 980, 720 });
    EXPECT_EQ (e.nameTag().text(), "INCLINOMETER");
    e.mouseExit (qmtest::mouseAt (e.stage(), { 980, 720 }));
    EXPECT_TRUE (e.hoverName.isEmpty());
    EXPECT_TRUE (e.nameTag().text().isEmpty() || ! e.nameTag().isVisible());
}

TEST (CorvaneInstrumentsKeys, ArrowsNeedTheFocusAndHidingResetsEveryInput)
{
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    e.steering.keyDown = [] (int code) { return code == juce::KeyPress::leftKey; };
    ASSERT_FALSE (e.hasKeyboardFocus (true));
    EXPECT_FALSE (e.keyStateChanged (true));
    EXPECT_FLOAT_EQ (e.steering.inputs[face::Steering::keys].load(), 0.0f);

    e.steering.set (face::Steering::control, 0.4f);
    e.steering.set (face::Steering::drag, 0.3f);
    e.steering.set (face::Steering::keys, -0.2f);
    e.dragMode = 1;
    e.wheelHeld = e.wheelGrabValid = true;
    e.setVisible (true);
    e.setVisible (false);
    EXPECT_EQ (e.dragMode, 0);
    EXPECT_FALSE (e.wheelHeld || e.wheelGrabValid);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ (e.steering.inputs[i].load(), 0.0f) << i;

    e.steering.set (face::Steering::keys, -1.0f);
    e.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FLOAT_EQ (e.steering.inputs[face::Steering::keys].load(), 0.0f);
}

TEST (CorvaneInstrumentsMotion, FullTiltTurnsTheHeadingSixDegreesASecond)
{
    const qmtest::ScopedEnv steer ("HALVOR_STEER", std::string ("1"));
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    ASSERT_FLOAT_EQ (e.steerTilt, 18.0f);
    e.onVBlank(); // the first blank steps by 0
    const float start = e.heading;
    rig.run (2.0);
    EXPECT_NEAR (e.heading - start, 12.0f, 0.01f);
    EXPECT_FLOAT_EQ (e.steerAngle, 90.0f) << "HALVOR_STEER holds the wheel over";
    EXPECT_FLOAT_EQ ((float) e.readings.heading, e.heading);
    EXPECT_FLOAT_EQ ((float) e.readings.tilt, 18.0f);
    // The incline eases after the tilt with 0.25 s: after 2 s within e^-8 of it.
    EXPECT_NEAR (e.readings.verticalRate, 18.0 * (1.0 - std::exp (-2.0 / 0.25)), 0.01);
    rig.run (60.0);
    EXPECT_GE (e.heading, 0.0f);
    EXPECT_LT (e.heading, 360.0f) << "wrapped";
}

TEST (CorvaneInstrumentsMotion, EachPluckResetsTheGlowWhichDecaysWithAThirdOfASecond)
{
    qmtest::CorvaneRig rig;
    auto* lit = prefs::viewLitByGuitar (products::corvane());
    ASSERT_NE (lit, nullptr);
    const bool was = lit->load();
    lit->store (true);
    auto& e = rig.open();
    e.onVBlank();
    const double dt = 1.0 / 60.0;
    int resets = 0, frames = 0;
    const auto frame = [&] (float amplitude) {
        rig.played.play (3, [amplitude] (int i) { return amplitude * (float) std::sin (2.0 * std::numbers::pi * 220.0 * i / 48000.0); });
        const int plucks = e.readings.plucks;
        const double glow = e.readings.strikeLamp;
        rig.run (dt, dt);
        ++frames;
        if (e.readings.plucks != plucks)
        {
            ++resets;
            EXPECT_DOUBLE_EQ (e.readings.strikeLamp, 1.0) << "frame " << frames;
        }
        else
        {
            EXPECT_NEAR (e.readings.strikeLamp, glow * std::exp (-dt / 0.33), 1e-6) << "frame " << frames;
        }
        EXPECT_EQ (e.readings.seenPlucks, e.readings.plucks);
    };
    std::vector<int> plucksAfter;
    for (int pluck = 0; pluck < 2; ++pluck)
    {
        for (int i = 0; i < 60; ++i)
            frame (0.0f);
        for (int i = 0; i < 12; ++i)
            frame (0.5f);
        plucksAfter.push_back (e.readings.plucks);
    }
    for (int i = 0; i < 60; ++i)
        frame (0.0f);
    lit->store (was);
    ASSERT_EQ (plucksAfter.size(), 2u);
    EXPECT_GE (plucksAfter[0], 1) << "the first pluck counted";
    EXPECT_GT (plucksAfter[1], plucksAfter[0]) << "the second pluck counted again";
    EXPECT_GE (resets, 2);
    EXPECT_LT (e.readings.strikeLamp, std::exp (-0.9 / 0.33)) << "a second after the last pluck the glow has decayed";
    EXPECT_GT (e.readings.level, 0.0) << "the gas gauge heard the guitar";
}

// The tip of one needle drawn alone: its farthest ink from the pivot, as an angle (degrees
// clockwise from up).
float tipAngle (const halvor::CabinState& state, const halvor::CabinLight& light, int kind)
{
    halvor::CabinLight alone;
    alone.needles[(size_t) kind] = light.needles[(size_t) kind];
    juce::Image image (juce::Image::ARGB, 1672, 941, true);
    {
        juce::Graphics g (image);
        halvor::drawCabinArt (g, state, alone, { 0, 0, 1672, 941 });
    }
    const auto& at = halvor::needleTable[(size_t) kind];
    const auto box = halvor::gaugeBox (kind).expanded (3.0f).getSmallestIntegerContainer().getIntersection (image.getBounds());
    float best = -1.0f;
    juce::Point<float> tip;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                const juce::Point<float> p ((float) x + 0.5f, (float) y + 0.5f);
                const float d = p.getDistanceFrom ({ (float) at.centreX, (float) at.centreY });
                if (d > best)
                    best = d, tip = p;
            }
    EXPECT_GT (best, 0.3f * (float) at.radius) << "needle " << kind << " drawn";
    return juce::radiansToDegrees (std::atan2 (tip.x - (float) at.centreX, (float) at.centreY - tip.y));
}

TEST (CorvaneInstrumentsMotion, TheNeedlesStandAtTheirReadingsAngles)
{
    const qmtest::ScopedEnv steer ("HALVOR_STEER", std::string ("0.75")), tuner ("HALVOR_TUNER", std::string ("2_20"));
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    e.onVBlank();
    rig.run (3.0);
    ASSERT_TRUE (e.readings.tunerOn);
    const auto* light = e.lightSets.get (1, true);
    ASSERT_NE (light, nullptr);

    halvor::CabinState rest;
    rest.readings.height = 53.0;
    for (const int kind : { 0, 1, 6 })
    {
        const float moved = halvor::gaugeAngle (e.readings, kind) - halvor::gaugeAngle (rest.readings, kind);
        ASSERT_GT (std::abs (moved), 5.0f) << "kind " << kind << " moved";
        const float turned = tipAngle (e.cabin, *light, kind) - tipAngle (rest, *light, kind);
        // The tip's pixel lies within a degree or two of its exact direction.
        EXPECT_NEAR (std::remainder (turned - moved, 360.0f), 0.0f, kind == 6 ? 1.0f : 2.5f) << "kind " << kind;
    }
    EXPECT_NEAR (halvor::gaugeAngle (e.readings, 6), 16.0f, 1e-4f) << "20 cents on the tuner's ±40° for ±50";
}

TEST (CorvaneInstrumentsMotion, AToneThroughTheAmpShowsItsNoteOnTheDrums)
{
    qmtest::CorvaneRig rig;
    rig.played.set ("tuner_on", 1.0f);
    auto& processor = rig.processor();
    std::unique_ptr<juce::AudioProcessorEditor> owned (processor.createEditorIfNeeded());
    auto* e = dynamic_cast<HalvorEditor*> (owned.get());
    ASSERT_NE (e, nullptr);
    e->now = [&rig] { return rig.clock; };
    uint32_t ms = 1000;
    processor.tunerReading().setClock ([&ms] { return ms; });
    const auto playAndStep = [&] (const std::function<float (int)>& signal, int ticks) {
        for (int tick = 0; tick < ticks; ++tick)
        {
            rig.played.play (6, signal); // 32 ms
            ms += 32;
            processor.timerCallback();
            rig.clock += 0.032;
            e->onVBlank();
        }
    };
    playAndStep ([] (int i) { return (float) (0.3 * std::sin (2.0 * std::numbers::pi * 146.83 * i / 48000.0)); }, 120);
    EXPECT_EQ (e->noteText, "D");
    EXPECT_EQ (e->noteDrums.shown, 2);
    EXPECT_EQ (e->noteDrums.letter.target, 2) << "D on the letter drum's face 2";
    EXPECT_EQ (e->noteDrums.sharp.target % 2, 0) << "no sharp";
    EXPECT_NEAR (e->noteDrums.letter.position, 2.0, 0.01) << "rolled there";
    EXPECT_NEAR (e->cabin.notePosition, 2.0f, 0.01f);
    EXPECT_TRUE (e->readings.tunerOn);
    EXPECT_NEAR (e->readings.cents, processor.tunerReading().view().cents, 1e-6);
    EXPECT_LT (std::abs (e->readings.cents), 5.0) << "146.83 Hz is D3 within a cent";

    // Mains hum: no note, the drums roll to their blank faces.
    playAndStep ([] (int i) {
        const double w = 2.0 * std::numbers::pi * 50.0 * i / 48000.0;
        return (float) (0.05 * std::sin (w) + 0.03 * std::sin (2.0 * w) + 0.02 * std::sin (3.0 * w));
    },
                 120);
    ASSERT_EQ (processor.tunerReading().view().mainsHz, 50);
    EXPECT_TRUE (e->noteText.isEmpty());
    EXPECT_EQ (e->noteDrums.shown, -1);
    EXPECT_EQ (e->noteDrums.letter.target % 8, 0);
    EXPECT_EQ (e->noteDrums.sharp.target % 8, 0);
    EXPECT_FALSE (e->readings.tunerOn);
    EXPECT_EQ (halvor::gaugeAngle (e->readings, 6), 0.0f);

    // The tone again, then the tuner off: blank again.
    playAndStep ([] (int i) { return (float) (0.3 * std::sin (2.0 * std::numbers::pi * 146.83 * i / 48000.0)); }, 120);
    ASSERT_EQ (e->noteDrums.shown, 2);
    rig.played.set ("tuner_on", 0.0f);
    playAndStep ([] (int i) { return (float) (0.3 * std::sin (2.0 * std::numbers::pi * 146.83 * i / 48000.0)); }, 10);
    EXPECT_EQ (e->noteDrums.shown, -1);
    EXPECT_TRUE (e->noteText.isEmpty());
    EXPECT_EQ (e->noteDrums.letter.target % 8, 0);
    owned.reset();
}
} // namespace

namespace
{
// The CPU cabin as the instruments leave it, with the medallion lit over it: the wheel turned,
// the needles on their readings and the drums on D. Saved for a look by eye.
TEST (CorvaneInstrumentsPicture, TheInstrumentsWithTheMedallionLit)
{
    const qmtest::ScopedEnv steer ("HALVOR_STEER", std::string ("0.5")), tuner ("HALVOR_TUNER", std::string ("2_12"));
    qmtest::CorvaneRig rig;
    auto& e = rig.open();
    e.onVBlank();
    rig.run (2.0);
    e.medallion.setTarget (1.0f);
    for (int i = 0; i < 200 && e.medallion.isTimerRunning(); ++i)
        e.medallion.timerCallback();
    ASSERT_FLOAT_EQ (e.medallion.glow.position, 1.0f);

    auto& cabin = static_cast<halvor::Cabin&> (*e.picture());
    const auto unlit = cabin.render (1.0f);
    auto image = unlit.createCopy();
    {
        juce::Graphics g (image);
        g.drawImageAt (e.medallion.image (1.0f), e.medallion.getX(), e.medallion.getY());
    }
    qmtest::saveShot (image, "CorvaneInstruments/instruments-medallion-lit");
    // The ring's accent on its circle (radius 61.5) left of the hub, warmer than the cabin
    // there without it; well inside the ring the cabin as it was.
    const auto warmth = [] (const juce::Image& picture) {
        int warmest = -255;
        for (int x = 836 - 65; x <= 836 - 58; ++x)
        {
            const auto c = picture.getPixelAt (x, 577);
            warmest = std::max (warmest, (int) c.getRed() - (int) c.getBlue());
        }
        return warmest;
    };
    EXPECT_GT (warmth (image), warmth (unlit) + 60);
    EXPECT_EQ (image.getPixelAt (836 - 40, 577), unlit.getPixelAt (836 - 40, 577));

    // The editor as it shows itself, its cabin layers drawing the wheel and needles.
    e.setSize (1672, 941);
    const auto shown = qmtest::snapshot (e, "editor-medallion-lit");
    EXPECT_GT (warmth (shown), warmth (unlit) + 60);
}
} // namespace
