#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The shell's colours and font. Message thread. */
namespace ui
{
namespace theme
{
/** Bright text and titles. */
inline const juce::Colour text { 0xffece9f6 };
/** Secondary text. */
inline const juce::Colour textMuted { 0xffa6a2bd };
/** Dimmed text, column titles and markers. */
inline const juce::Colour textDim { 0xff6f6b86 };
/** Full-window backgrounds and dimming layers. */
inline const juce::Colour backdrop { 0xff08080d };
/** Dark wells: graphs and photo frames. */
inline const juce::Colour well { 0xff050509 };
/** Pill buttons and cards. */
inline const juce::Colour buttonFill { 0xff111119 };
/** Warnings: overload, overruns, "COPIED". */
inline const juce::Colour hot { 0xffff8a3d };
/** The violet accent. */
inline const juce::Colour accent { 0xff9778ff };
/** Bar tracks: the accent, faint. */
inline const juce::Colour accentFaint = accent.withAlpha ((juce::uint8) 0x1f);
/** Outlines, rules and reference lines: the accent, half-faint. */
inline const juce::Colour accentLine = accent.withAlpha ((juce::uint8) 0x3d);
} // namespace theme

/** The drawn plates' typeface at the height; the default sans-serif in bold without it. */
juce::Font font (float heightPx);

/** The typeface at the height; the same bold fallback when it is null. */
juce::Font fontOf (juce::Typeface::Ptr typeface, float heightPx);
} // namespace ui
