// The text prompt as a user meets it: a real alert window on a private display, keys sent
// through its window, the answer checked once the window has gone.

#include "face/TextPrompt.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
class TextPrompt : public ::testing::Test
{
protected:
    qmtest::ScopedDisplay screen;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::vector<juce::String> answers;

    void SetUp() override
    {
        QM_SKIP_WITHOUT_DISPLAY (screen);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    juce::AlertWindow* prompt()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Opens the prompt and waits for its window; the call must return before any answer. */
    juce::AlertWindow* open (const juce::String& initial)
    {
        mirelka::appkit::textPrompt ("Save preset", initial, [this] (juce::String text) { answers.push_back (text); });
        EXPECT_TRUE (answers.empty()) << "returned before the user answered";
        for (int i = 0; i < 40 && (prompt() == nullptr || prompt()->getPeer() == nullptr); ++i)
            pump (25);
        pump (100);
        return prompt();
    }

    void press (juce::AlertWindow& window, const juce::KeyPress& key)
    {
        window.getPeer()->handleKeyPress (key);
        pump (20);
    }

    void type (juce::AlertWindow& window, const juce::String& text)
    {
        for (auto c : text)
            press (window, juce::KeyPress (0, {}, c));
    }

    /** Waits for the window to go, as the framework deletes it after dismissal. */
    bool closed()
    {
        for (int i = 0; i < 40 && prompt() != nullptr; ++i)
            pump (25);
        pump (50);
        return prompt() == nullptr;
    }
};

TEST_F (TextPrompt, ReturnConfirmsTheTrimmedTypedText)
{
    auto* window = open ("Old name");
    ASSERT_NE (window, nullptr);
    auto* field = window->getTextEditor ("v");
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "Old name");
    // The field selected everything when it took focus, so typing replaces the text.
    type (*window, "  x y  ");
    EXPECT_EQ (field->getText(), "  x y  ");
    qmtest::saveShot (window->createComponentSnapshot (window->getLocalBounds()), "typed");
    press (*window, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (closed());
    EXPECT_EQ (answers, std::vector<juce::String> { "x y" });
}

TEST_F (TextPrompt, TheInitialTextConfirmedComesBackUnchanged)
{
    auto* window = open ("Preset 1");
    ASSERT_NE (window, nullptr);
    press (*window, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (closed());
    EXPECT_EQ (answers, std::vector<juce::String> { "Preset 1" });
}

TEST_F (TextPrompt, BlankEscapeAndClosingAnswerNothing)
{
    auto* blank = open ("Preset 1");
    ASSERT_NE (blank, nullptr);
    type (*blank, "   ");
    press (*blank, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (closed());

    auto* escaped = open ("Preset 1");
    ASSERT_NE (escaped, nullptr);
    type (*escaped, "new");
    press (*escaped, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (closed());

    auto* shut = open ("Preset 1");
    ASSERT_NE (shut, nullptr);
    shut->getPeer()->handleUserClosingWindow();
    ASSERT_TRUE (closed());

    EXPECT_TRUE (answers.empty());
}
} // namespace
