// The Corvane instruments by real pointer events: a CorvaneAmp editor on the desktop, pressed
// and dragged through the XTEST extension, landing where the direct calls of the instruments'
// tests say (the wheel, the scene, the console, the tuner's menu, the medallion's page).

#include "EditorRig.h"

#include "face/sources/Links.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ScreenTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace
{
using halvor::HalvorEditor;

bool hasHeader (const std::vector<qmtest::MenuEntry>& menu, const char* text)
{
    return std::any_of (menu.begin(), menu.end(), [text] (const auto& m) { return m.header && m.text == text; });
}

class CorvaneInstrumentsOnScreen : public qmtest::ScreenTest
{
protected:
    std::optional<qmtest::CorvaneRig> rig;
    HalvorEditor* editor = nullptr;

    void SetUp() override
    {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rig.emplace();
        // As a host opens it.
        std::unique_ptr<juce::AudioProcessorEditor> owned (rig->processor().createEditor());
        editor = dynamic_cast<HalvorEditor*> (owned.get());
        ASSERT_NE (editor, nullptr);
        editor->now = [this] { return rig->clock; };
        window = std::move (owned);
        window->setTopLeftPosition (60, 40);
        showWindow();
    }

    void TearDown() override
    {
        ScreenTest::TearDown(); // the editor goes before its processor
        rig.reset();
    }

    void moveTo (juce::Point<float> stagePoint) { movePointer (editor->stage().localPointToGlobal (stagePoint).roundToInt(), 30); }
    void press (juce::Point<float> stagePoint)
    {
        moveTo (stagePoint);
        pressButton (1, true, 30);
    }
    void release() { pressButton (1, false, 30); }
    /** Runs the loop until the editor has seen what the pointer did, at most 3 s. */
    bool waitFor (const std::function<bool()>& seen)
    {
        const auto until = juce::Time::getMillisecondCounter() + 3000;
        while (! seen() && juce::Time::getMillisecondCounter() < until)
            pump (5);
        return seen();
    }
};

TEST_F (CorvaneInstrumentsOnScreen, PressesLandOnTheWheelTheSceneTheConsoleAndTheTuner)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    qmtest::MenuHook menus;
    auto& e = *editor;

    // The wheel: a quarter of a turn clockwise from the top, then back.
    press ({ 836, 377 });
    EXPECT_EQ (e.dragMode, 1);
    EXPECT_TRUE (e.wheelHeld);
    for (float a = 5.0f; a <= 30.0f; a += 5.0f)
        moveTo ({ 836.0f + 200.0f * std::sin (juce::degreesToRadians (a)), 577.0f - 200.0f * std::cos (juce::degreesToRadians (a)) });
    // Whole pixels at the window's 0.61 scale: within a degree of the pointer's turn.
    EXPECT_TRUE (waitFor ([&e] { return std::abs (e.steerAngle - 30.0f) < 1.0f; })) << e.steerAngle;
    release();
    EXPECT_EQ (e.dragMode, 0);
    EXPECT_FALSE (e.wheelHeld);
    pump (30);
    EXPECT_TRUE (menus.menus.empty());

    // The scene: a still click opens the window menu and gives the editor the keys.
    press ({ 836, 307 });
    EXPECT_EQ (e.dragMode, 2);
    release();
    qmtest::settleMenus();
    ASSERT_EQ (menus.menus.size(), 1u);
    EXPECT_TRUE (hasHeader (menus.menus[0], "LANDSCAPE"));
    menus.menus.clear();
    ASSERT_TRUE (e.hasKeyboardFocus (true));
    e.steering.keyDown = [] (int code) { return code == juce::KeyPress::rightKey; };
    EXPECT_TRUE (e.keyStateChanged (true));
    EXPECT_FLOAT_EQ (e.steering.inputs[face::Steering::keys].load(), 1.0f) << "with the focus the arrows steer";
    e.steering.keyDown = [] (int) { return false; };
    EXPECT_FALSE (e.keyStateChanged (false));
    EXPECT_FLOAT_EQ (e.steering.inputs[face::Steering::keys].load(), 0.0f);

    // Below the panel's edge the console has it.
    press ({ 836, 700 });
    EXPECT_EQ (e.dragMode, 0);
    release();

    // The tuner's area: the console's TUNER menu.
    press ({ 200, 640 });
    EXPECT_EQ (e.dragMode, 0);
    release();
    qmtest::settleMenus();
    ASSERT_EQ (menus.menus.size(), 1u);
    EXPECT_TRUE (hasHeader (menus.menus[0], "TUNER"));
}

TEST_F (CorvaneInstrumentsOnScreen, TheMedallionGlowsUnderThePointerAndItsClickOpensThePage)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    auto& e = *editor;
    std::vector<juce::String> opened;
    e.openLink = [&] (const juce::String& url) { opened.push_back (url); };

    moveTo ({ 836, 700 });
    EXPECT_TRUE (waitFor ([&e] { return e.hoverName == "COMPASS"; })) << e.hoverName;
    moveTo ({ 850, 580 });
    EXPECT_TRUE (waitFor ([&e] { return e.medallion.glow.target == 1.0f && e.hoverName.isEmpty(); }));
    pressButton (1, true, 30);
    EXPECT_TRUE (e.medallionPressed);
    release();
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], links::productPage (products::corvane(), false));
    EXPECT_FLOAT_EQ (e.medallion.glow.target, 1.0f);

    // Pressed there and dragged away, still on the ring: no page, the ring lit.
    press ({ 850, 580 });
    moveTo ({ 850, 600 });
    moveTo ({ 850, 620 });
    release();
    EXPECT_EQ (opened.size(), 1u);
    EXPECT_FLOAT_EQ (e.medallion.glow.target, 1.0f);
}
} // namespace
