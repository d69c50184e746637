#pragma once

#include "face/HostLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace face
{
/** The process's one look of the cabinet drawings, the host look: the eleven house colours,
    a plain font and the kit's tracked lettering. The same record on every call, made once
    whichever thread asks first. */
pallon::Look& accentColours();

/** The overlay a console shows a panel on: the whole console dimmed, the panel framed in its
    middle. A press outside the frame or a plain Escape tells its owner, who drops it; the
    sheet never deletes itself. Message thread. */
class Sheet : public juce::Component
{
public:
    /** Owns the content and shows it on top of the sheet; the sheet wants keyboard focus. */
    explicit Sheet (std::unique_ptr<juce::Component> content);
    ~Sheet() override;

    /** Called on a press outside the frame and on Escape without Shift, Ctrl or Alt. */
    std::function<void()> onDismiss;

    /** The content, centred; the frame is 12 pixels wider on every side. */
    juce::Component* content() const noexcept { return shown.get(); }
    juce::Rectangle<int> frame() const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

    static constexpr int margin = 12;

private:
    void centre();

    std::unique_ptr<juce::Component> shown;
    bool centring = false;
};

/** A small floating tag saying a short text beside a spot: it sizes itself to the text and
    keeps inside its parent. It takes no clicks. Message thread. */
class NameTag : public juce::Component
{
public:
    NameTag();

    /** Shows the text in a tag centred on the anchor (parent coordinates), kept whole inside
        the parent; an empty text hides the tag. */
    void setText (juce::Point<float> anchor, const juce::String& text);
    const juce::String& text() const noexcept { return shownText; }

    void paint (juce::Graphics&) override;

    /** The text's size and extra kerning. */
    static constexpr float textPx = 21.2265625f;
    static constexpr float kerning = 0.06f;

private:
    juce::String shownText;
};
} // namespace face
