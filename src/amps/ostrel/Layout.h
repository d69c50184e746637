#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace ostrel
{
/** A knob's place: its centre, the light ring's radius and width, and the knob's side. */
struct KnobSpot
{
    juce::Point<float> centre;
    float radius = 0.0f;
    float width = 0.0f;
    float knob = 0.0f;
};

/** A square key: its centre, its side, and where its name is written. */
struct KeySpot
{
    juce::Point<float> centre;
    float size = 0.0f;
    juce::Point<float> name;
};

/** The learn key: its centre and side, and the distance between its two words' rows. */
struct LearnSpot
{
    juce::Point<float> centre;
    float size = 0.0f;
    float rowHeight = 0.0f;
};

/** The geometry of one Ostrel-family dashboard, in units of the 1672 x 941 design stage:
    where the editor places its parts, where the dashboard writes its words, and what the art
    tool draws the dashboard picture from, so the art lies under the parts by construction.
    A size of 0 means the dashboard has no such part. */
struct Layout
{
    // The glass and the navigation screen.
    juce::Rectangle<float> windscreen;
    /** The glass's outline, clockwise from its top-left corner; the dashboard is clear inside. */
    std::array<juce::Point<float>, 6> windscreenCorners {};
    /** Where the dashboard covers the glass after all (a roof strip); empty for none. */
    juce::Rectangle<float> roof;
    juce::Rectangle<float> screen, header, picture, speedHud;
    juce::Rectangle<float> filmBox;
    /** Above 0: the glass film covers the picture instead of filmBox. */
    float filmOnPicture = 0.0f;
    juce::Rectangle<float> learnGlass;

    // Knobs and their names.
    KnobSpot driveKnob;
    /** The first of six tone knobs; the others follow tonePitch apart to the right. */
    KnobSpot toneKnob;
    float tonePitch = 0.0f;
    float driveY = 0.0f;
    float tonesY = 0.0f;
    float namePx = 16.0f;
    /** Side of the socket every tone knob sits in. */
    float socketSize = 0.0f;

    // The console's keys: the two filter keys, then a row of four selector keys in a frame.
    std::array<juce::Point<float>, 6> keyCentres {};
    float keySize = 0.0f;
    /** The selector keys that become the searchlight keys; -1 for none. */
    std::array<int, 2> claimedKeys { -1, -1 };
    float capLeft = 0.0f, capRight = 0.0f, frameHeight = 0.0f;
    float signSize = 0.0f;
    bool onKeys = false;
    float overY = 0.0f, underY = 0.0f;
    std::array<bool, 6> over {};
    float keyRoom = 0.0f;

    // Undo, redo and the registers.
    std::array<juce::Point<float>, 6> holes {};
    float toggleRing = 0.0f;
    float markOffset = 0.0f;

    // The gear lever.
    juce::Rectangle<float> plate;
    juce::Point<float> leverBox;
    juce::Rectangle<float> slot;
    float slotX = 0.0f, notchX = 0.0f;
    std::vector<float> notches;
    float leverWidth = 0.0f;
    /** Height of the lever picture; its glow mask is glowPad wider on every side. */
    float leverHeight = 0.0f;
    float collarSink = 0.0f;

    KeySpot turbo;
    LearnSpot learn;
    std::array<juce::Point<float>, 4> wiperKeys {};
    float wiperKeySize = 0.0f;

    // Faders and meters.
    juce::Rectangle<float> gateFader, limiterFader;
    float faderCap = 0.0f, faderInset = 0.0f, faderWidth = 0.0f, faderScale = 0.0f;
    juce::Rectangle<float> inFader, outFader, inMeter, outMeter;
    std::array<juce::Rectangle<float>, 3> sliders {};
    std::array<juce::Rectangle<float>, 3> sliderNames {};
    float sliderCapLength = 0.0f;
    std::array<juce::Rectangle<float>, 4> lamps {};
    juce::Point<float> inName, outName;
    float nameGlow = 0.0f;

    // The emblem and the maker's lines.
    juce::Rectangle<float> emblem;
    std::array<juce::Point<float>, 7> platePoints {};
    std::array<juce::Colour, 3> plateColours {};
    float plateRadius = 0.0f;
    juce::Point<float> poweredBy, maker;
    float makerGlow = 0.0f;

    // The spot painted over on loading (a part the editor does not show); 0 for none.
    juce::Point<float> patchCentre, patchSource;
    float patchWidth = 0.0f, patchHalfHeight = 0.0f, patchDiameter = 0.0f;

    /** Centre of tone knob i (0 … 5). */
    juce::Point<float> toneCentre (int i) const noexcept { return toneKnob.centre.translated (tonePitch * (float) i, 0.0f); }
    /** Width of one cell of the key frame: a third of the span of the first three tone knobs. */
    float frameCell() const noexcept { return (toneCentre (2).x - toneCentre (0).x) / 3.0f; }
    /** The key frame: from the left cap to the right cap round the row of four keys. */
    juce::Rectangle<float> keyFrame() const noexcept;
    /** The glass's outline as a closed path. */
    juce::Path windscreenOutline() const;
};

/** The three dashboards. */
const Layout& tamselLayout();
const Layout& ostrelLayout();
const Layout& kelbryLayout();

/** How much wider than the lever the glow mask is on every side, in its picture's pixels. */
inline constexpr int glowPad = 26;
} // namespace ostrel
