#pragma once

#include "face/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** The consoles' live label: a label and a value on one line in the plate typeface, with an
    optional orange dot after them. It is also a small control surface: a click, a double
    click, a vertical drag (from 4 px) and the wheel each go to a callback. It can flash, its
    text nearly white for 110 ms, to acknowledge an input. To take no clicks or to stand turned,
    use the component's own setInterceptsMouseClicks and setTransform. Message thread only. */
class Legend : public juce::Component, public juce::Timer
{
public:
    /** A legend whose texts are set at the font height. */
    explicit Legend (float fontHeight);
    ~Legend() override;

    juce::Colour labelColour = ui::theme::plateText; ///< the label's colour
    juce::Colour valueColour = ui::theme::text;      ///< the value's colour
    juce::Colour shadowColour;                       ///< drawn a pixel below each text; transparent = none
    juce::Colour highlightColour;                    ///< drawn a pixel above each text; transparent = none
    float boldness = 0.0f;                           ///< faux bold of the texts
    bool upperCase = true;                           ///< texts shown in capitals
    bool leftAligned = false;                        ///< the line starts at the left edge, not centred
    bool shrinkToFit = false;                        ///< squeeze a line wider than the legend

    std::function<void()> onClick;       ///< a release inside without a drag
    std::function<void()> onDoubleClick; ///< a double click
    std::function<void()> onBegin;       ///< a drag or a wheel step begins
    std::function<void()> onEnd;         ///< it ends
    std::function<void (float)> onDrag;  ///< movement in pixels, upwards positive
    std::function<void (bool)> onHover;  ///< the pointer entered or left

    /** The clock the flash reads, in milliseconds; the high-resolution counter unless set. */
    std::function<double()> clock;

    /** Takes both texts when either differs, and repaints; nothing otherwise. */
    void show (juce::String label, juce::String value);
    /** Lights the dot after the text, or puts it out. */
    void setDot (bool lit);
    bool hasDot() const noexcept { return dot; }
    const juce::String& labelText() const noexcept { return label; }
    const juce::String& valueText() const noexcept { return value; }
    /** Shows the text flashed for 110 ms: repaints now and again 120 ms later, if still there. */
    void flash();
    /** The late repaint of the newest flash: a one-shot tick. */
    void timerCallback() override;

    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getValue() const noexcept { return value; }

    /** The line as drawn: its texts, fonts and widths. */
    struct Layout
    {
        juce::String label, value; ///< as shown (in capitals when asked)
        juce::Font labelFont, valueFont;
        float labelWidth = 0.0f; ///< 0 for an empty text
        float valueWidth = 0.0f;
        float gap = 0.0f;   ///< 14 between two texts, else 0
        float total = 0.0f; ///< gap + both widths + 16 for a lit dot
    };
    Layout layout() const;
    /** The whole line's width. */
    float textWidth() const { return layout().total; }

    /** A text colour as shown now: flashed towards white, or lit while hovered. */
    juce::Colour tint (juce::Colour colour) const;
    /** One text with the highlight above and the shadow below, their alphas scaled by the text's. */
    void drawShaded (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Colour colour,
                     juce::Rectangle<float> area) const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    bool hovered() const;
    bool flashing() const;
    juce::Colour shadowShown() const;

    float fontHeight;
    juce::String label, value;
    bool dot = false;
    bool dragging = false;
    int lastY = 0; // screen y at the last drag step
    double flashUntil = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Legend)
};
} // namespace face
