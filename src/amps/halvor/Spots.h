#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The invisible areas the Corvane editor lays over its drawn cabin, and the listeners that
// name its real widgets, both for the console's name tag. Message thread only.
namespace halvor
{
/** An invisible area over a drawn part: names it while the pointer rests on it and runs its
    action on a left (or middle) release inside it. Draws nothing. */
class Spot : public juce::Component
{
public:
    /** What the name tag shows. */
    juce::String name;
    /** Run by a click; empty for a spot that only names. */
    std::function<void()> action;
    /** Told true when the pointer enters, false when it leaves. */
    std::function<void (bool)> onHover;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
};

/** Names an existing component and everything inside it while the pointer is over it. It
    listens to the component and stops listening when it goes, if the component is still
    there. */
class Hover : public juce::MouseListener
{
public:
    Hover (juce::Component& component, std::function<void (bool)> callback);
    ~Hover() override;

    std::function<void (bool)> onHover;
    /** The component named; null once it is gone. */
    juce::Component* named() const { return target.getComponent(); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    juce::Component::SafePointer<juce::Component> target;

    JUCE_DECLARE_NON_COPYABLE (Hover)
};

/** A component's area in its parent after its transform, where the tag names it from. */
juce::Rectangle<float> transformedBounds (const juce::Component& component);
} // namespace halvor
