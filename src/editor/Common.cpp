/*
 * Converts parameter values between the host's 0 to 1 and their own range, and shows popup menus
 * whose answer a test can supply.
 */
#include "editor/Common.h"

float plainValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // The limit comes first, so a stray value lands on an end of the range.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}

void setPlainValue (juce::RangedAudioParameter& parameter, float plain)
{
    const auto& range = parameter.getNormalisableRange();
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plain)));
    parameter.endChangeGesture();
}

namespace phasermenu
{
juce::String numberText (float x)
{
    auto text = juce::String (x, x < 1.0f ? 2 : 1);
    // 0.5 becomes "0.50", then "0.5"; 10 becomes "10.0", then "10." and "10". Without the test for
    // a point, a plain "10" would lose its zero.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text + " Hz";
}
} // namespace phasermenu

namespace ui
{
namespace
{
ListAnswer& listAnswer()
{
    // Empty until a test sets it, and empty means real menus.
    static ListAnswer answer;
    return answer;
}

/** Calls back only while the target, when there was one, still exists. */
std::function<void (int)> guarded (const juce::PopupMenu::Options& options, std::function<void (int)> chosen)
{
    auto* target = options.getTargetComponent();
    juce::Component::SafePointer<juce::Component> watch (target);
    return [hadTarget = target != nullptr, watch, chosen = std::move (chosen)] (int id)
    {
        // A null watch alone could also mean there never was a target, hence the flag.
        if (hadTarget && watch == nullptr)
            return;
        if (chosen)
            chosen (id);
    };
}
} // namespace

void showListAt (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> chosen)
{
    auto callback = guarded (options, std::move (chosen));
    if (const auto& answer = listAnswer())
    {
        const int id = answer (menu, options);
        // Posted, so the callback runs after this function returns, as with a real menu.
        juce::MessageManager::callAsync ([callback, id] { callback (id); });
        return;
    }
    menu.showMenuAsync (options, std::move (callback));
}

void setListAnswerForTests (ListAnswer answer)
{
    listAnswer() = std::move (answer);
}
} // namespace ui
