// The Corvane editor's history and register keys under a real pointer (XTEST on the test's
// display): an enabled key under the pointer shows four corner brackets, UNDO with nothing to
// undo shows none.

#include "EditorRig.h"

#include "support/ui/ScreenTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class CorvaneKeysOnScreen : public qmtest::ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rig = std::make_unique<qmtest::CorvaneRig>();
        editor = &rig->open();
        window = std::make_unique<juce::Component>();
        window->setBounds (0, 0, editor->getWidth(), editor->getHeight());
        window->addAndMakeVisible (*editor);
        showWindow();
    }

    void TearDown() override
    {
        ScreenTest::TearDown();
        rig.reset();
    }

    /** The key drawn with the pointer resting on it, and then with the pointer away. */
    std::pair<juce::Image, juce::Image> overAndAway (face::PushButton& key)
    {
        movePointer (key.localPointToGlobal (key.getLocalBounds().getCentre()), 100);
        EXPECT_TRUE (hoverSettles (key, true)) << "the pointer on the key";
        auto over = qmtest::snapshot (key, "over-" + key.caption);
        movePointer (window->localPointToGlobal (juce::Point<int> (40, 40)), 100);
        EXPECT_TRUE (hoverSettles (key, false)) << "the pointer away";
        return { over, qmtest::snapshot (key, "away-" + key.caption) };
    }

    /** Runs the loop until the key holds the pointer as over it or not, for at most 10 s: a
        loaded machine's framework may not have read the motion yet. Whether it does. */
    bool hoverSettles (face::PushButton& key, bool over)
    {
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (key.isMouseOver() != over && juce::Time::getMillisecondCounter() < until)
            pump (20);
        return key.isMouseOver() == over;
    }

    std::unique_ptr<qmtest::CorvaneRig> rig;
    halvor::HalvorEditor* editor = nullptr;
};

int difference (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue())
           + std::abs (a.getAlpha() - b.getAlpha());
}

TEST_F (CorvaneKeysOnScreen, AnEnabledKeyUnderThePointerShowsCornerBrackets)
{
    if (IsSkipped())
        return;
    auto& key = *editor->registerKeys()[1];
    const auto [over, away] = overAndAway (key);
    const int w = over.getWidth(), h = over.getHeight();
    // A leg along each edge from every corner, nothing in the middle of the edges.
    const juce::Point<int> legs[] = { { 3, 0 }, { w - 4, 0 }, { 3, h - 1 }, { w - 4, h - 1 }, { 0, 3 }, { w - 1, 3 }, { 0, h - 4 }, { w - 1, h - 4 } };
    for (const auto p : legs)
        EXPECT_GT (difference (over.getPixelAt (p.x, p.y), away.getPixelAt (p.x, p.y)), 60) << p.toString();
    for (const auto p : { juce::Point<int> (w / 2, 0), juce::Point<int> (w / 2, h - 1), juce::Point<int> (0, h / 2),
                          juce::Point<int> (w - 1, h / 2), juce::Point<int> (w / 2, h / 2) })
        EXPECT_LT (difference (over.getPixelAt (p.x, p.y), away.getPixelAt (p.x, p.y)), 8) << p.toString();
}

TEST_F (CorvaneKeysOnScreen, UndoWithNothingToUndoShowsNoBrackets)
{
    if (IsSkipped())
        return;
    editor->picture()->setHistory (false, false, 0);
    const auto [over, away] = overAndAway (editor->undoKey());
    EXPECT_TRUE (qmtest::sameWithin (over, away, { 0, 0.0 }));
}
} // namespace
