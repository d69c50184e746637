#pragma once

#include "face/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The drawn widgets of the flagship's top bar, library views and footer. Message thread. */
namespace mirelka::appkit::chrome
{
/** Colours, typeface and letter spacing of the chrome widgets, copied into each. */
struct ChromeTheme
{
    /** The bar's fill; for the owner, not drawn by the widgets. */
    juce::Colour background { 0xff0e1014 };
    /** A hover wash; for the owner, not drawn by the widgets. */
    juce::Colour hover { 0x12ffffff };
    /** Outline of the active register. */
    juce::Colour accent { ui::theme::accent };
    /** The register's stored-state dot and its drop outline. */
    juce::Colour hot { ui::theme::hot };
    /** Text under the mouse; the wash of a hovered register. */
    juce::Colour text { 0xffd8d8d8 };
    /** Text at rest. */
    juce::Colour mutedText { 0x99ffffff };
    /** Text of the active register. */
    juce::Colour bright { 0xffffffff };
    /** Typeface of the text; null for the framework's default. */
    juce::Typeface::Ptr typeface;
    /** Extra letter spacing in em per letter (flat items only). */
    float tracking = 0.0f;
};

/** The brand typeface compiled into the program, built once; null when it does not load, and
    the widgets then use the framework's default typeface. Any thread. */
juce::Typeface::Ptr brandTypeface();

/** The start of a register's drag description; the dragged register's index follows. */
inline constexpr const char* registerDragPrefix = "mirelka.appkit.chrome/register:";

/** A text button drawn as bare text, muted at rest and brighter under the mouse, with optional
    letter spacing. The owner sets the theme's members directly: text and mutedText colour the
    text (their alpha replaced: full enabled, 0.4 disabled); tracking of 0 or less draws the
    text plainly centred. */
class FlatItem : public juce::TextButton, public ChromeTheme
{
public:
    /** An item without text. */
    FlatItem();
    /** An item showing the text. */
    explicit FlatItem (const juce::String& buttonText);

    /** Draws the text; see the members for its colours and font. */
    void paintButton (juce::Graphics&, bool hovered, bool pressed) override;

    /** The theme's text colour, not the framework button's private text. */
    using ChromeTheme::text;
    /** Height of the text in pixels. */
    float fontHeight = 12.0f;

    /** The font the text is drawn in: the theme's typeface at fontHeight, else the default. */
    juce::Font font() const;
};

/** The cell that shows the current preset's name as a flat item. */
class PresetCell : public juce::Component
{
public:
    /** A cell showing "Default", its item drawn with the theme. */
    explicit PresetCell (const ChromeTheme& theme);

    /** Remembers the name and shows it. */
    void setText (const juce::String& presetName);

    /** The item fills the cell less 4 px at top and bottom. */
    void resized() override;

    /** The theme the cell was made with. */
    ChromeTheme theme;
    /** The item that shows the name. */
    FlatItem item;
    /** Called when the item is clicked; set by the owner. */
    std::function<void()> onClick;
    /** The name last set. */
    juce::String name;
};

/** One of the registers A to D: a button that can be dragged onto another register inside a
    drag-and-drop container, and that offers a menu on a right press. Of the theme it draws the
    accent outline when active, the hot stored dot and drop outline, and the text colours; it
    has no letter spacing, and without a typeface it uses the default in bold. */
class RegisterButton : public juce::TextButton, public juce::DragAndDropTarget, public ChromeTheme
{
public:
    RegisterButton();

    /** Outline when active, wash when hovered, the stored dot and the drop outline. */
    void paintButton (juce::Graphics&, bool hovered, bool pressed) override;

    /** A right press calls onMenu only; other presses press the button. */
    void mouseDown (const juce::MouseEvent&) override;
    /** More than 6 px from the press starts a drag when a container holds the button. */
    void mouseDrag (const juce::MouseEvent&) override;
    /** Ends a drag without a click; a right release does nothing. */
    void mouseUp (const juce::MouseEvent&) override;

    /** Another register's drag description, never this register's own. */
    bool isInterestedInDragSource (const SourceDetails&) override;
    /** Shows the drop outline. */
    void itemDragEnter (const SourceDetails&) override;
    /** Hides the drop outline. */
    void itemDragExit (const SourceDetails&) override;
    /** Hides the drop outline and calls onDrop with the dragged register's index and this one's. */
    void itemDropped (const SourceDetails&) override;

    /** The theme's text colour, not the framework button's private text. */
    using ChromeTheme::text;
    /** Height of the letter in pixels. */
    float fontHeight = 12.5f;
    /** Called on a right press. */
    std::function<void()> onMenu;
    /** Called on a drop with (dragged register's index, this register's index). */
    std::function<void (int, int)> onDrop;
    /** This register's number from 0. */
    int index = 0;
    /** A drag of this register is under way. */
    bool dragging = false;
    /** The register holds a stored state; set by the owner. */
    bool stored = false;
    /** Another register's drag is over this one. */
    bool dragOver = false;

private:
    bool rightPressed = false;
};
} // namespace mirelka::appkit::chrome
