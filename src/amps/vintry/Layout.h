#pragma once

#include "face/RowPlace.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where the Vintry cockpit's parts sit on the console's 1672 x 941 stage, in stage units. The
    editor, the cockpit picture and the art tool all read these, so the drawn art and the parts
    laid over it agree by construction. Nothing here changes at run time. */
namespace vintry::layout
{
using Rect = juce::Rectangle<float>;
using Point = juce::Point<float>;

/** The sky window: the star field's and the still sky's bounds, where clicks steer. */
inline const Rect glass { 152.0f, 29.0f, 1368.0f, 241.0f };
/** The windshield inside the glass: the monitor's bounds. */
inline const Rect windshield { 152.0f, 60.0f, 1368.0f, 210.0f };
/** The channel lever's frame; the lever itself reaches 34 further left. */
inline const Rect leverFrame { 254.0f, 376.0f, 261.0f, 217.0f };
/** The turbo guard button. */
inline const Rect turboFrame { 799.0f, 401.0f, 165.0f, 180.0f };
/** The tuner face and the learn glass. */
inline const Rect tunerStrip { 635.0f, 799.0f, 402.0f, 104.0f };
/** The three plate sliders: reverb mix, delay mix, cabinet. */
inline const std::array<Rect, 3> sliderFrames { Rect { 258.0f, 660.0f, 342.0f, 53.0f }, Rect { 665.0f, 660.0f, 345.0f, 53.0f },
                                                Rect { 1073.0f, 660.0f, 341.0f, 53.0f } };
/** The maker's mark inside the badge. */
inline const Rect badgeMark { 787.08f, 246.56f, 97.92f, 96.0f };
/** The input fader's slot as the cockpit art draws it: its top cap from y 381, its bottom cap
    from y 711. The corner faders' slots are cut from it. */
inline const Rect faderArt { 113.0f, 381.0f, 70.0f, 354.0f };
inline const Rect inMeter { 47.0f, 383.0f, 53.0f, 350.0f };
inline const Rect inFader { 116.0f, 383.0f, 65.0f, 350.0f };
inline const Rect outMeter { 1493.0f, 383.0f, 53.0f, 350.0f };
inline const Rect outFader { 1562.0f, 383.0f, 65.0f, 350.0f };
/** Input clip, output clip, gate and limiter lamps, in the console's order. */
inline const std::array<Rect, 4> lamps { Rect { 81.0f, 325.0f, 66.0f, 38.0f }, Rect { 1525.0f, 325.0f, 67.0f, 38.0f },
                                         Rect { 62.0f, 824.0f, 54.0f, 49.0f }, Rect { 1556.0f, 824.0f, 55.0f, 48.0f } };
inline const Rect memoryLegend { 316.0f, 908.0f, 140.0f, 26.0f };
inline const Rect loadLegend { 1246.0f, 908.0f, 126.0f, 26.0f };
/** The frame of the tone-knob row: three knobs at pitch 149.2 fill it exactly. */
inline const Rect toneRow { 988.3f, 404.9f, 442.4f, 144.0f };

/** A miniature fader slot in a lower corner: its centre, its turn (radians, clockwise
    positive) and whether it is the mirror image of the input fader's slot. */
struct CornerSlot
{
    float x = 0.0f, y = 0.0f;
    float angle = 0.0f;
    bool mirrored = false;
};

inline constexpr CornerSlot gateSlot { 155.5f, 865.0f, -0.532f, false };
inline constexpr CornerSlot limiterSlot { 1515.5f, 865.0f, 0.532f, true };

/** Undo, redo and registers A to D: the history buttons' centres. */
inline const std::array<Point, 6> historySpots { Point { 626.0f, 60.0f }, Point { 726.0f, 60.0f }, Point { 834.0f, 60.0f },
                                                 Point { 901.0f, 60.0f }, Point { 967.0f, 60.0f }, Point { 1035.0f, 60.0f } };

/** The badge's outline, closed, and its six screws. */
inline const std::array<Point, 7> badgeOutline { Point { 775.56f, 239.84f }, Point { 897.48f, 239.84f }, Point { 926.28f, 267.68f },
                                                 Point { 897.48f, 350.24f }, Point { 837.0f, 356.0f }, Point { 776.52f, 350.24f },
                                                 Point { 745.8f, 267.68f } };
inline const std::array<Point, 6> badgeScrews { Point { 778.44f, 245.6f }, Point { 892.68f, 245.6f }, Point { 749.64f, 270.56f },
                                                Point { 920.52f, 270.56f }, Point { 783.24f, 346.4f }, Point { 887.88f, 346.4f } };
/** The panel behind the badge, closed. */
inline const std::array<Point, 7> badgePanel { Point { 773.0f, 235.0f }, Point { 900.0f, 235.0f }, Point { 930.0f, 264.0f },
                                               Point { 900.0f, 350.0f }, Point { 837.0f, 356.0f }, Point { 774.0f, 350.0f },
                                               Point { 742.0f, 264.0f } };

/** The drive knob's square and the two filter keys' centres, with their sides. */
inline const Rect driveKnob { 567.668f, 417.668f, 171.864f, 171.864f };
inline const std::array<Point, 2> filterKeys { Point { 1117.7833f, 573.0f }, Point { 1288.5167f, 573.0f } };
inline constexpr float filterKeyWidth = 82.5f, filterKeyHeight = 66.0f;
/** A selector key's side, and a tone knob's at row scale 1 in its cell. */
inline constexpr float keySize = 34.0f;
inline constexpr float toneKnobSize = 127.51f, toneCell = 144.0f, tonePitch = 149.2f;
} // namespace vintry::layout

namespace vintry
{
/** The names along the key strip, left to right: the two filter keys, then four selector keys. */
const std::array<juce::String, 6>& keyNames();

/** The font the key names are measured in: the face font at 17.9609375 px with an extra
    kerning of 0.04. */
juce::Font keyNameFont();

/** The one-line width of a name in the font, whitespace included. */
float nameWidth (const juce::String& name, const juce::Font& font);

/** The selector keys' pitch: the largest of mean width + 7.5 over the neighbouring names,
    the pair of the last filter key and the first selector key left out (at least 0). */
float keyPitch (const juce::Font& font = keyNameFont(), const std::array<juce::String, 6>& names = keyNames());

/** The selector row: four keys at the pitch, the last key's name ending at x 1418; y 546 and
    34 high whatever the font. */
face::RowPlace selectorRow (const juce::Font& font = keyNameFont(), const std::array<juce::String, 6>& names = keyNames());

/** Plate slider i's legend (i clamped to 0..2): above the slider at y 625, as wide as it, 30 high. */
juce::Rectangle<float> sliderLegend (int i);

/** The rectangle of that size centred on the point. */
juce::Rectangle<float> centredRect (juce::Point<float> centre, float width, float height);
} // namespace vintry
