#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** A transparent spot that tells when the mouse enters (true) and leaves (false). */
class HoverSpot : public juce::Component
{
public:
    std::function<void (bool)> onHover;
    void mouseEnter (const juce::MouseEvent&) override
    {
        if (onHover)
            onHover (true);
    }
    void mouseExit (const juce::MouseEvent&) override
    {
        if (onHover)
            onHover (false);
    }
};
} // namespace face
