#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace mirelka::appkit
{
/** What opens a web address: the default browser, unless a test put its own in place. */
using LinkLauncher = std::function<void (const juce::URL&)>;

/** Puts a launcher in place of the browser (tests); an empty one restores the browser.
    Message thread. */
void setLinkLauncherForTests (LinkLauncher launcher);

/** Opens an http or https address through the launcher; anything else (a file, a script, a
    malformed text) is refused, and false returned. Message thread. */
bool openLink (const juce::String& address);

/** The brand at the left end of the chrome bar: the maker's logo, the round mark (ringed for a
    bass amp), the product's name and the byline. A click on the logo or the texts opens the
    link. Message thread. */
class TwoLineBrand : public juce::Component
{
public:
    /** The width the brand needs: its logo, mark and both texts. */
    float preferredWidth() const;

    /** Only the logo and mark area and the text band count as the brand. */
    bool hitTest (int x, int y) override;
    /** Washes the areas while hovered, then logo, mark, ring and texts. */
    void paint (juce::Graphics&) override;
    /** Tracks whether the pointer is over the brand. */
    void mouseEnter (const juce::MouseEvent&) override;
    /** Tracks whether the pointer is over the brand. */
    void mouseMove (const juce::MouseEvent&) override;
    /** The pointer left: not hovered. */
    void mouseExit (const juce::MouseEvent&) override;
    /** A release over the brand opens the link. */
    void mouseUp (const juce::MouseEvent&) override;

    /** Height of the text band. */
    int bandHeight = 34;
    /** Height of the name's font. */
    float nameHeight = 26.0f;
    /** Height of the byline's font. */
    float bylineHeight = 16.0f;
    /** The product is a bass amp: the mark gets a ring. */
    bool bass = false;
    /** The maker's logo; may be absent. */
    std::unique_ptr<juce::Drawable> logo;
    /** Typeface of both texts; null for the default. */
    juce::Typeface::Ptr typeface;
    /** The product's name. */
    juce::String name;
    /** The web address a click opens. */
    juce::String link;
    /** The maker line, "by Quillmoor". */
    juce::String byline;
    /** The pointer is over the brand. */
    bool hovered = false;

private:
    float markSize() const;
    float textStart() const;
    juce::Font nameFont() const;
    juce::Font bylineFont() const;
    bool inside (juce::Point<float> p) const;
    void track (juce::Point<float> p);
};
} // namespace mirelka::appkit
