// The grip's typing field in a real window on a private display, keys sent through the window,
// and the grip's value text.

#include "editor/widgets/GripEditor.h"

#include "support/PlayingAmp.h"
#include "support/ui/DisplayTest.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// Values are rounded to a tenth, a trailing ".0" is dropped, and a plus sign marks what is above
// zero. So -23.96 reads "-24" and 1.03 reads "+1".
TEST (GripEditor, ValueTexts)
{
    // The pairs around zero fix the edges: -0.04 rounds to a plain "0" with no minus sign, 0.05
    // still reads "0", and 0.06 becomes "+0.1".
    const std::pair<float, const char*> cases[] { { 1.03f, "+1" }, { 1.2f, "+1.2" }, { -0.04f, "0" }, { -0.3f, "-0.3" }, { 0.05f, "0" }, { 0.06f, "+0.1" }, { -6.0f, "-6" }, { 24.0f, "+24" }, { -23.96f, "-24" }, { 0.0f, "0" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (meterrail::valueText (value), text) << value;
}

// The editor is declared after the window and the focus target, so it is destroyed before them.
// The JUCE initialiser is held by pointer because SetUp creates it after the display check.
class GripTyping : public ::testing::Test
{
protected:
    qmtest::ScopedDisplay screen;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<juce::Component> window, other;
    meterrail::GripEditor editor;
    std::vector<float> commits;

    void SetUp() override
    {
        QM_SKIP_WITHOUT_DISPLAY (screen);
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        window = std::make_unique<juce::Component>();
        other = std::make_unique<juce::Component>();
        // This is somewhere else for the focus to go: taking it away from the field is how the
        // focus-loss commit is provoked.
        other->setWantsKeyboardFocus (true);
        window->addAndMakeVisible (*other);
        other->setBounds (0, 150, 30, 30);
        window->setBounds (100, 100, 60, 200);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        // Waits at most 40 turns of 25 ms, one second, for the native window, because press() uses
        // the peer without checking it.
        for (int i = 0; i < 40 && window->getPeer() == nullptr; ++i)
            pump (25);
        pump (100);
    }

    void TearDown() override
    {
        // The window is still null when SetUp left early for want of a display.
        if (window != nullptr)
            window->removeFromDesktop();
    }

    void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Without a callback of its own, a test finds the committed values in commits, in order; with
    // one, commits stays untouched.
    void open (float value, std::function<void (float)> commit = {})
    {
        if (! commit)
            commit = [this] (float v) { commits.push_back (v); };
        editor.open (*window, { 0, 60, 60, 22 }, value, juce::Colour (0xffff8a3d), commit, 0, 12.0f);
        pump (50);
    }

    void press (const juce::KeyPress& key)
    {
        // The peer hands the key to whichever component holds the keyboard focus, so these tests
        // also depend on the field having taken it.
        window->getPeer()->handleKeyPress (key);
        pump (20);
    }

    void type (const juce::String& text)
    {
        // Characters go in one at a time with key code 0 and just the text character, as typed
        // text and not as a command key.
        for (auto c : text)
            press (juce::KeyPress (0, {}, c));
    }
};

// All parts share the one commits list, so each size check also proves that the earlier parts
// added nothing late. Typing replaces the selected "3", and of "-6:dB" just the -6 in front of the
// colon is read.
TEST_F (GripTyping, ReturnCommitsTheNumberBeforeAColon)
{
    open (3.4f);
    ASSERT_TRUE (editor.isOpen());
    EXPECT_EQ (editor.textField().getText(), "3") << "the value rounded, all of it selected";
    EXPECT_TRUE (editor.textField().hasKeyboardFocus (false));
    type ("-6:dB");
    EXPECT_EQ (editor.textField().getText(), "-6:dB");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (editor.isOpen());
    EXPECT_EQ (commits, std::vector<float> { -6.0f });

    open (0.0f);
    type ("abc");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (editor.isOpen());
    EXPECT_EQ (commits.size(), 1u) << "letters alone commit nothing";

    open (0.0f);
    type ("12");
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (editor.isOpen());
    EXPECT_EQ (commits.size(), 1u) << "Escape hides without committing";
    editor.commit();
    EXPECT_EQ (commits.size(), 1u) << "nothing while hidden";

    open (0.0f);
    type ("+2.5");
    other->grabKeyboardFocus();
    pump (50);
    EXPECT_FALSE (editor.isOpen());
    EXPECT_EQ (commits, (std::vector<float> { -6.0f, 2.5f })) << "focus loss commits";
}

// The editor applies no limit of its own: 30 reaches the callback as 30, and the parameter behind
// the attachment holds it at the top of its range, 24.
TEST_F (GripTyping, AValueBeyondTheGripsRangeIsPassedOnForTheParameterToHold)
{
    qmtest::PlayingAmp amp;
    auto& trim = *amp.processor->parameters().getParameter ("in_trim");
    juce::ParameterAttachment attachment (trim, [] (float) {});
    std::vector<float> passed;
    open (0.0f, [&] (float v) { passed.push_back (v); attachment.setValueAsCompleteGesture (v); });
    type ("30");
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (passed, std::vector<float> { 30.0f });
    EXPECT_FLOAT_EQ (amp.plain ("in_trim"), 24.0f);
}
} // namespace
