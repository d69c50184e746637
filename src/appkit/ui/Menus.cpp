/*
 * Shows popup menus without blocking: showListAt wraps the caller's callback in guarded, which
 * drops the answer once the target component is gone, then hands it to the real menu or to the
 * answer function held in listAnswer().
 */
#include "appkit/ui/Menus.h"

namespace ui
{
namespace
{
ListAnswer& listAnswer()
{
    static ListAnswer answer;
    return answer;
}

/** Calls back only while the target, when there was one, still exists. */
std::function<void (int)> guarded (const juce::PopupMenu::Options& options, std::function<void (int)> chosen)
{
    auto* target = options.getTargetComponent();
    juce::Component::SafePointer<juce::Component> watch (target);
    // hadTarget separates a menu that never had a target from one whose target was deleted, as
    // watch is null in both cases.
    return [hadTarget = target != nullptr, watch, chosen = std::move (chosen)] (int id)
    {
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
