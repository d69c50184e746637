#include "face/Menus.h"

namespace ui
{
namespace
{
ListAnswer& listAnswer()
{
    static ListAnswer answer;
    return answer;
}

AlertAnswer& alertAnswer()
{
    static AlertAnswer answer;
    return answer;
}

/** Calls back only while the target, when there was one, still exists. */
std::function<void (int)> guardedBy (juce::Component* target, std::function<void (int)> chosen)
{
    juce::Component::SafePointer<juce::Component> watch (target);
    return [hadTarget = target != nullptr, watch, chosen = std::move (chosen)] (int id) {
        if (hadTarget && watch == nullptr)
            return;
        if (chosen)
            chosen (id);
    };
}

} // namespace

void showListAt (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> chosen)
{
    auto callback = guardedBy (options.getTargetComponent(), std::move (chosen));
    if (const auto& answer = listAnswer())
    {
        const int id = answer (menu, options);
        juce::MessageManager::callAsync ([callback, id] { callback (id); });
        return;
    }
    menu.showMenuAsync (options, std::move (callback));
}

juce::PopupMenu::Options atPointer (juce::Component* target)
{
    // Where the press that asks for the menu went down: the pointer as the events told it,
    // which a touch or a synthesised event gives as well as a mouse.
    const auto at = juce::Desktop::getInstance().getMainMouseSource().getLastMouseDownPosition().roundToInt();
    return juce::PopupMenu::Options().withTargetComponent (target).withTargetScreenArea ({ at.x, at.y, 1, 1 });
}

void setListAnswerForTests (ListAnswer answer)
{
    listAnswer() = std::move (answer);
}

void showAlert (Alert alert, juce::Component* target, std::function<void (int)> answered)
{
    auto callback = guardedBy (target, std::move (answered));
    if (alert.buttons.isEmpty())
        alert.buttons.add ("OK");
    if (const auto& answer = alertAnswer())
    {
        const int index = answer (alert);
        juce::MessageManager::callAsync ([callback, index] { callback (index); });
        return;
    }
    auto options = juce::MessageBoxOptions()
                       .withTitle (alert.title)
                       .withMessage (alert.message)
                       .withIconType (alert.warning    ? juce::MessageBoxIconType::WarningIcon
                                      : alert.question ? juce::MessageBoxIconType::QuestionIcon
                                                       : juce::MessageBoxIconType::NoIcon)
                       .withAssociatedComponent (target);
    for (const auto& text : alert.buttons)
        options = options.withButton (text);
    // The framework answers 1, 2 … for the buttons in order and 0 for the last one.
    const int count = alert.buttons.size();
    juce::AlertWindow::showAsync (options, [callback, count] (int result) { callback (result == 0 ? count - 1 : result - 1); });
}

void setAlertAnswerForTests (AlertAnswer answer)
{
    alertAnswer() = std::move (answer);
}
} // namespace ui
