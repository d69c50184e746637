#include "face/TextPrompt.h"
#include "face/Theme.h"

namespace mirelka::appkit
{
namespace
{
/** Puts the typing focus in the field once its window can take it: a new window is mapped by
    the display a moment after it is shown, and until then it cannot be focused. */
void focusWhenShown (juce::Component::SafePointer<juce::TextEditor> field, int attemptsLeft)
{
    if (field == nullptr || field->hasKeyboardFocus (false))
        return;
    field->grabKeyboardFocus();
    if (! field->hasKeyboardFocus (false) && attemptsLeft > 0)
        juce::Timer::callAfterDelay (20, [field, attemptsLeft] { focusWhenShown (field, attemptsLeft - 1); });
}
} // namespace

void textPrompt (const juce::String& title, const juce::String& initialText, std::function<void (juce::String)> onAnswer)
{
    auto* window = new juce::AlertWindow (title, {}, juce::MessageBoxIconType::NoIcon, nullptr);
    window->addTextEditor ("v", initialText, {}, false);
    if (auto* field = window->getTextEditor ("v"))
    {
        field->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff2b2f36));
        field->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff808080));
        field->setColour (juce::TextEditor::focusedOutlineColourId, ui::theme::accent);
        field->setColour (juce::TextEditor::textColourId, juce::Colours::white);
        field->setSelectAllWhenFocused (true);
        // Return and Escape go on to the window's buttons.
        field->setReturnKeyStartsNewLine (false);
        field->setEscapeAndReturnKeysConsumed (false);
    }
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create ([safeWindow, onAnswer = std::move (onAnswer)] (int result) {
                                 juce::String text;
                                 if (safeWindow != nullptr)
                                     if (auto* field = safeWindow->getTextEditor ("v"))
                                         text = field->getText();
                                 text = text.trim();
                                 if (result == 1 && text.isNotEmpty() && onAnswer)
                                     onAnswer (text);
                             }),
                             true);
    window->toFront (true);
    focusWhenShown (window->getTextEditor ("v"), 50);
}
} // namespace mirelka::appkit
