#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace face
{
/** The typefaces compiled into the program. */
enum class Embedded
{
    sans,
    sansBold,
    mono
};

/** A typeface made from font file bytes; null when the bytes are not a font. */
juce::Typeface::Ptr typefaceFrom (const void* data, size_t numBytes);

/** One of the compiled-in typefaces, made once and shared; null only if its bytes do not load. */
juce::Typeface::Ptr embedded (Embedded which);

/** The drawn plates' typeface, the same object on every call; null when its data does not load. */
juce::Typeface::Ptr typeface();

/** The typeface at the height; without one, the default sans-serif in bold at the height
    limited to 0.1 ... 10000, so the widgets still draw in a plainer look. */
juce::Font fontOf (juce::Typeface::Ptr typeface, float heightPx);

/** The drawn plates' typeface at the height. */
juce::Font font (float heightPx);

/** Maps the framework's default sans-serif and monospaced fonts to the compiled-in typefaces,
    so text looks the same with no fonts installed at all. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The compiled-in typeface for the default names; the framework's choice for other names. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
};

/** Makes the project look and feel the default one. Message thread; cheap to call again, and
    needed again after the framework's desktop was rebuilt (a plug-in unloaded and reloaded). */
void useLookAndFeel();
} // namespace face
