#pragma once

#include "editor/widgets/OnFirst.h"
#include "face/LayerCache.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** The frame every block panel is drawn in: a rounded body with a coloured outline, the title
    cut into the outline's top edge and a pill power switch at the right of the header line.
    It follows the block's power parameter, dims its contents while off, can shield them from
    clicks and opens a power menu on a right click. Blocks place and paint their contents
    through the overridable operations below. Message thread. */
class BlockFrame : public juce::Component, public onfirst::Owner
{
public:
    /** style 0 is the amp look (orange), any other the effect look (violet). */
    BlockFrame (juce::String title, int style);
    ~BlockFrame() override;

    /** Font height of the title. */
    float titleHeight = 14.0f;
    /** Width of the power switch. */
    int switchWidth = 42;
    /** Height of the header line; the outline's top edge runs through its middle. */
    int headerHeight = 22;
    /** Draw the title at the left of the header. */
    bool showTitle = true;
    /** Multiplies the outline's alpha. */
    float outlineStrength = 1.0f;
    /** While off, cover the panel with the shield so that only the switch reacts. */
    bool shieldWhenOff = true;
    /** Draw and react to the power switch and the power menu. */
    bool switchShown = true;
    /** Bounds of a control sitting on the header line; the outline is cut away behind it. */
    juce::Rectangle<int> headerGap;
    /** Replaces the power menu on right clicks. */
    std::function<void()> onRightClick;
    /** Told when the power changes through setPower with notification. */
    std::function<void (bool)> onPowerChanged;

    /** Follows the parameter from now on (above 0.5 is on), starting with its current value. */
    void attachPower (juce::RangedAudioParameter& parameter);
    /** Switches the block; with notify, also the parameter (one gesture) and onPowerChanged. */
    void setPower (bool shouldBeOn, bool notify);
    /** Dims the component while the parameter is at or below 0 (the block's idle state). */
    void dimWhenIdle (juce::Component& target, juce::RangedAudioParameter& parameter);
    /** Sets every child's alpha from the power and idle states. */
    void applyDim();
    /** Keeps the control at full opacity when the block is dimmed (the bass EQ's cuts, which
        play whether the block is on or not). */
    void keepLit (juce::Component& control);
    /** Puts the shield back on top when a child went above it. */
    void keepShieldOnTop();
    /** Leaves the control uncovered while the block is off: a selector whose menu holds the
        block's "ON" item must still open that menu once the item switched the block off. */
    void reachWhenOff (juce::Component& control);
    /** Whether a press at the point (frame coordinates) lands on a control left uncovered. */
    bool reachableWhileOff (juce::Point<int> point) const;
    /** Right presses on nested controls reach onRightClick (catchChildRightClicks). */
    bool catchesChildRightClicks() const noexcept { return catchingRightClicks; }

    /** Where the title is drawn, from its measured width. */
    juce::Rectangle<int> titleRect() const;
    /** The free stretch of the header line between the title and the switch. */
    juce::Rectangle<int> headerSlot() const;
    /** The area the block's contents go in. */
    juce::Rectangle<int> bodyArea() const;
    /** Where the power switch is drawn and pressed. */
    juce::Rectangle<int> switchRect() const;

    void setRightClick (std::function<void()> callback);
    /** From now on right clicks on any nested control reach onRightClick as well. */
    void catchChildRightClicks();
    /** Replaces the style's accent for the outline, the switch and the title. */
    void setAccent (juce::Colour colour);

    bool isOn() const { return on; }
    const juce::String& getTitle() const { return title; }
    juce::RangedAudioParameter* powerParameter() const override { return power; }

    /** Covers the panel while off, passing every press to the frame. */
    class OffShield : public juce::Component
    {
    public:
        explicit OffShield (BlockFrame& owner) : frame (owner) {}
        void mouseDown (const juce::MouseEvent& e) override;
        bool hitTest (int x, int y) override;

    private:
        BlockFrame& frame;
    };

    /** Hands right clicks on nested controls to onRightClick. */
    class RightClicks : public juce::MouseListener
    {
    public:
        explicit RightClicks (BlockFrame& owner) : frame (owner) {}
        void mouseDown (const juce::MouseEvent& e) override;

    private:
        BlockFrame& frame;
    };

    /** The title's rectangle when shown; blocks that centre their own title return theirs. */
    virtual juce::Rectangle<int> titleArea() const;
    /** Height of a row between the header and the body; 0 for none. */
    virtual int headerExtraHeight() const { return 0; }
    virtual void layoutHeaderExtra (juce::Rectangle<int>) {}
    /** Places the block's controls in the body. */
    virtual void layoutBody (juce::Rectangle<int>) {}
    /** Draws under the block's controls. */
    virtual void paintBody (juce::Graphics&) {}
    /** Told when the power state changed. */
    virtual void powerChanged (bool) {}

    void mouseDown (const juce::MouseEvent& e) override;
    void childrenChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    /** How often the body was drawn into its picture. */
    int bodyPaints() const noexcept { return bodyLayer.paints(); }

private:
    struct Palette
    {
        juce::Colour top, bottom, accent, title;
        float outlineAlpha;
    };
    Palette palette() const;
    void powerFollowed (bool nowOn);
    void flipPower();
    void openPowerMenu (juce::Point<int> screenPosition);
    void eraseOutlineBehind (juce::Graphics& g, juce::Rectangle<int> area, float top, juce::Colour fill) const;

    juce::String title;
    int style;
    std::optional<juce::Colour> accent;
    bool on = true;
    bool idle = false;
    juce::RangedAudioParameter* power = nullptr;
    std::unique_ptr<juce::ParameterAttachment> powerAttachment;
    std::unique_ptr<juce::ParameterAttachment> idleAttachment;
    juce::Component::SafePointer<juce::Component> idleTarget;
    std::vector<juce::Component::SafePointer<juce::Component>> litControls;
    std::vector<juce::Component::SafePointer<juce::Component>> uncovered;
    // The body's gradient and outline as a picture: a live view inside repaints its area 30
    // times a second, and the frame under it was filled and stroked again each time.
    struct BodyLook
    {
        juce::Rectangle<float> body;
        juce::uint32 top = 0, bottom = 0, outline = 0;
        bool operator== (const BodyLook&) const = default;
    };
    face::LayerCache bodyLayer;
    BodyLook bodyLook;
    OffShield shield { *this };
    RightClicks rightClicks { *this };
    bool raisingShield = false;
    bool catchingRightClicks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockFrame)
};
