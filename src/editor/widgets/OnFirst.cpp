/*
 * Finds the block around a component by walking up its parents, then shows the caller's menu, led
 * by the block's power item if there is one. The answer comes later through a callback, which
 * checks that the component still exists before it acts.
 */
#include "editor/widgets/OnFirst.h"

#include "face/Menus.h"

namespace onfirst
{
namespace
{
Owner* ownerOf (juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* owner = dynamic_cast<Owner*> (c))
            return owner;
    return nullptr;
}

bool isOn (const juce::RangedAudioParameter& p)
{
    return p.convertFrom0to1 (p.getValue()) > 0.5f;
}
} // namespace

void show (const juce::PopupMenu& menu, juce::Component* component, juce::PopupMenu::Options options,
           std::function<void (int)> chosen)
{
    auto* owner = ownerOf (component);
    auto* power = owner != nullptr ? owner->powerParameter() : nullptr;
    // The answer may come after the block or the component went: it then does nothing.
    juce::Component::SafePointer<juce::Component> alive (component);
    // A null component and a deleted one both leave alive null; watched tells them apart, so a
    // menu opened without a component still answers.
    const bool watched = component != nullptr;

    if (power == nullptr)
    {
        ui::showListAt (menu, std::move (options), [alive, watched, chosen = std::move (chosen)] (int id) {
            if ((! watched || alive != nullptr) && chosen)
                chosen (id);
        });
        return;
    }

    juce::PopupMenu shown;
    shown.addItem (onItemId, "ON", true, isOn (*power));
    shown.addSeparator();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        shown.addItem (it.getItem());

    // The answer uses power after checking just the component, so the parameter must live at least
    // as long. The state to flip is read now, not when the menu opened.
    ui::showListAt (std::move (shown), std::move (options), [alive, power, chosen = std::move (chosen)] (int id) {
        if (alive == nullptr)
            return;
        if (id == onItemId)
        {
            power->beginChangeGesture();
            power->setValueNotifyingHost (power->convertTo0to1 (isOn (*power) ? 0.0f : 1.0f));
            power->endChangeGesture();
            return;
        }
        if (chosen)
            chosen (id);
    });
}
} // namespace onfirst
