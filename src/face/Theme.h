#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The house palette and the shell's font. Every face takes its colours from here, so each
    colour is written once. Message thread. */
namespace ui
{
namespace theme
{
/** The palette's values as ARGB words, for colour sets kept as numbers and for tables
    initialised before any GUI object exists. */
namespace argb
{
inline constexpr juce::uint32 text = 0xffece9f6;
inline constexpr juce::uint32 textMuted = 0xffa6a2bd;
inline constexpr juce::uint32 textDim = 0xff6f6b86;
inline constexpr juce::uint32 inTune = 0xff5fc97a;
inline constexpr juce::uint32 clip = 0xffff3b30;
inline constexpr juce::uint32 backdrop = 0xff08080d;
inline constexpr juce::uint32 well = 0xff050509;
inline constexpr juce::uint32 buttonFill = 0xff111119;
inline constexpr juce::uint32 hot = 0xffff8a3d;
inline constexpr juce::uint32 accent = 0xff9778ff;
inline constexpr juce::uint32 accentLight = 0xffb9a6ff;
inline constexpr juce::uint32 plateText = 0xffc9b8f5;
inline constexpr juce::uint32 switchTrack = 0xff26262f;
inline constexpr juce::uint32 switchKnobOff = 0xff8a8a96;
inline constexpr juce::uint32 faceDark = 0xff05090b;
inline constexpr juce::uint32 faceClip = 0xffff4646;
inline constexpr juce::uint32 drive = 0xff4fae6a;
inline constexpr juce::uint32 glow = 0xffffc08a;
inline constexpr juce::uint32 markOff = 0xff3a2a22;

/** The colour with its alpha replaced. */
constexpr juce::uint32 withAlpha (juce::uint32 colour, juce::uint32 alpha) { return (colour & 0x00ffffffu) | (alpha << 24); }

inline constexpr juce::uint32 accentFaint = withAlpha (accent, 0x1f);
inline constexpr juce::uint32 accentLine = withAlpha (accent, 0x3d);
} // namespace argb

/** Bright text and titles. */
inline const juce::Colour text { argb::text };
/** Secondary text. */
inline const juce::Colour textMuted { argb::textMuted };
/** Dimmed text, column titles and markers. */
inline const juce::Colour textDim { argb::textDim };
/** A note in tune: the tuner's name, marker and bars. */
inline const juce::Colour inTune { argb::inTune };
/** A level past full scale: the volume columns' clip lamp. */
inline const juce::Colour clip { argb::clip };
/** Full-window backgrounds and dimming layers. */
inline const juce::Colour backdrop { argb::backdrop };
/** Dark wells: graphs and photo frames. */
inline const juce::Colour well { argb::well };
/** Pill buttons and cards. */
inline const juce::Colour buttonFill { argb::buttonFill };
/** Warnings: overload, overruns, "COPIED". */
inline const juce::Colour hot { argb::hot };
/** The violet accent. */
inline const juce::Colour accent { argb::accent };
/** Links and the emblem's inner ring: the accent, lighter. */
inline const juce::Colour accentLight { argb::accentLight };
/** Labels printed on the drawn plates: lavender. */
inline const juce::Colour plateText { argb::plateText };
/** The track of drawn on/off switches. */
inline const juce::Colour switchTrack { argb::switchTrack };
/** A switch's knob while off (white while on). */
inline const juce::Colour switchKnobOff { argb::switchKnobOff };
/** The drawn faces' darkest ground, towards which their colours are darkened. */
inline const juce::Colour faceDark { argb::faceDark };
/** The drawn faces' clipping red: their meters' top and their clip lamps. */
inline const juce::Colour faceClip { argb::faceClip };
/** The drive block's green: its panel, knobs and pill, and its entry in the strip. */
inline const juce::Colour drive { argb::drive };
/** The Corvane cabin's warm lamp light: its read-out's glow, at the cabin light's alpha. */
inline const juce::Colour glow { argb::glow };
/** A state mark that is off: an unlit, dark brown bar or lamp. */
inline const juce::Colour markOff { argb::markOff };
/** Bar tracks: the accent, faint. */
inline const juce::Colour accentFaint { argb::accentFaint };
/** Outlines, rules and reference lines: the accent, half-faint. */
inline const juce::Colour accentLine { argb::accentLine };
} // namespace theme

/** The drawn plates' typeface at the height; the default sans-serif in bold without it. */
juce::Font font (float heightPx);

/** The typeface at the height; the same bold fallback when it is null. */
juce::Font fontOf (juce::Typeface::Ptr typeface, float heightPx);
} // namespace ui
