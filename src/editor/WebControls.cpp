// The web faceplate's describers of single controls and block parts: what the page needs to
// show a volume column, a knob, a choice selector or a switch by itself, and the pictures of
// the cabinet, the reverb and the delay in the states the page swaps between.

#include "editor/WebFaceplate.h"
#include "editor/WebParts.h"

#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/DelayBlock.h"
#include "editor/blocks/ReverbBlock.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/VoicingSelector.h"
#include "editor/widgets/VolumeColumn.h"
#include "processor/AmpProcessor.h"

#include <algorithm>

namespace
{
// The describers use this limit both when they store a state under its text and when they look up
// the state to open with, so the two texts are cut alike and still match.
constexpr int textLength = 64;
using web::liveAt;
using web::Moved;
using web::put;
} // namespace

// ---- Controls ----------------------------------------------------------------------------------

juce::var WebFaceplate::describeColumn (VolumeColumn& column, const juce::String& name)
{
    const auto origin = stageOrigin (column);
    const double X = origin.x, Y = origin.y, W = column.getWidth(), H = column.getHeight();
    // The fader's travel is the height less 2 units at top and bottom, held at 0 for a column
    // lower than that. With H = 204 the travel is 200: zeroY lies at Y + 102, and the plus and
    // minus ends, each 6 units inside the travel, at Y + 8 and Y + 196.
    const double T = std::max (H - 4.0, 0.0);
    const bool out = column.getSide() == VolumeColumn::Side::out;

    auto place = placeOf (column, {});
    put (place, "param", out ? "out_trim" : "in_trim");
    put (place, "name", out ? "OUT" : "IN");

    auto fader = web::newObject();
    const double zeroY = Y + 2.0 + T / 2.0;
    const double faderW = std::max (W - 4.0, 0.0);
    put (fader, "x", X + 2.0);
    put (fader, "w", faderW);
    put (fader, "top", Y + 2.0);
    put (fader, "bottom", Y + 2.0 + T);
    put (fader, "zeroY", zeroY);
    put (fader, "plusEndY", zeroY - (T / 2.0 - 6.0));
    put (fader, "minusEndY", zeroY + (T / 2.0 - 6.0));
    put (fader, "rangeDb", 24.0);
    put (place, "fader", fader);

    auto grip = web::newObject();
    put (grip, "w", faderW - 1.5);
    put (grip, "h", 22.0);
    put (place, "grip", grip);

    const auto m = column.meterArea();
    auto meter = web::newObject();
    put (meter, "x", X + (double) m.getX());
    put (meter, "w", (double) m.getWidth());
    put (meter, "top", Y + (double) m.getY());
    put (meter, "bottom", Y + (double) m.getY() + (double) m.getHeight());
    put (meter, "floorDb", -80.0);
    put (meter, "topDb", 0.0);
    put (place, "meter", meter);

    put (place, "live", liveAt (placeOf (column, {}), spriteOf ("open-" + name + ".png", column, {})));
    // This only records the part. write hides it after the places and the references are
    // described, so the sprite just taken still shows it.
    hiddenForCabin.push_back (&column);
    return place;
}

juce::var WebFaceplate::describeKnob (Knob& knob, const juce::String& parameterId, const juce::String& name)
{
    const auto origin = stageOrigin (knob);
    const double X = origin.x, Y = origin.y, W = knob.getWidth(), H = knob.getHeight();
    const int row = knob.captionHeight;
    // The caption row is cut to the knob's height, so the dial's height cannot go below 0. With W
    // = 60, H = 80 and a row of 16, the centre lies at Y + 16 + 32 = Y + 48 and the diameter is
    // min (64, 60) = 60.
    const double r = std::min (H, (double) row);

    auto place = placeOf (knob, {});
    put (place, "param", parameterId);
    auto dial = web::newObject();
    put (dial, "cx", X + W / 2.0);
    put (dial, "cy", Y + r + (H - r) / 2.0);
    put (dial, "d", std::min (H - r, W));
    put (dial, "labelRow", row);
    put (place, "knob", dial);

    put (place, "label", knob.caption);
    put (place, "labelPx", (double) knob.captionFont);
    put (place, "accent", web::colourText (knob.colour));
    put (place, "notches", knob.steps);
    put (place, "startAngle", (double) knob.startAngle);
    put (place, "endAngle", (double) knob.endAngle);
    put (place, "heat", knob.meterArc);
    put (place, "min", knob.getMinimum());
    put (place, "max", knob.getMaximum());
    put (place, "units", knob.getValue());
    // Without the parameter, "value" and "default" are left out of the place, while the range and
    // "units" still come from the knob itself.
    if (const auto* p = parameter (parameterId))
    {
        put (place, "value", (double) p->getValue());
        put (place, "default", (double) p->getDefaultValue());
    }

    const auto text = [&knob] (double v) { return knob.formatValue ? knob.formatValue (v) : juce::String(); };
    juce::Array<juce::var> texts;
    // Eleven texts, both ends included. They are taken at even steps of the knob's travel, so on a
    // skewed range the values between them are not evenly spaced. Without a formatter each text is
    // empty.
    for (int j = 0; j <= 10; ++j)
        texts.add (text (knob.proportionOfLengthToValue ((double) j / 10.0)));
    put (place, "texts", texts);
    put (place, "text", text (knob.getValue()));

    put (place, "live", liveAt (placeOf (knob, {}), spriteOf ("open-" + name + ".png", knob, {})));
    hiddenForCabin.push_back (&knob);
    return place;
}

juce::var WebFaceplate::describeChoice (juce::Component& block, VoicingSelector& selector, const juce::String& parameterId,
                                        const juce::String& prefix, const std::vector<int>& positions,
                                        juce::StringArray& texts)
{
    auto* p = parameter (parameterId);
    if (p == nullptr)
        return {};

    // A selector is as wide as its text: the area covers it in every state, with the margin
    // its box draws beyond its bounds.
    juce::Rectangle<float> area;
    for (const int position : positions)
    {
        // Declared outside the inner braces because it has to outlive Moved: the bounds are read
        // while the parameter stands at this position, and the move ends before the next one
        // starts.
        juce::Rectangle<float> padded;
        {
            const Moved moved (*p, web::normalisedOf (*p, (float) position));
            const auto r = selector.getBounds().toFloat().transformedBy (selector.getTransform());
            padded = { r.getX() - 6.0f, r.getY(), r.getWidth() + 12.0f, r.getHeight() };
        }
        // The width already has 12 units of margin, so a rectangle is empty here when the selector
        // has no height; such a position adds nothing to the area.
        if (! padded.isEmpty())
            area = area.isEmpty() ? padded : area.getUnion (padded);
    }
    if (! area.isEmpty())
        area = web::snappedOutward (area);
    // With no area to cut, the states are the whole block, where the page shows them.
    const auto at = area.isEmpty() ? placeOf (block, {}) : placeOf (block, area);
    // Read back from the place that goes into the document, so the sprites are cut by the same
    // numbers the page lays them at. placeOf has already turned block coordinates into stage
    // units.
    const juce::Rectangle<float> cut ((float) (double) at["x"], (float) (double) at["y"], (float) (double) at["w"],
                                      (float) (double) at["h"]);

    auto states = web::newObject();
    // A second pass, because the area is complete only after every position has been measured. All
    // states are cut from that one rectangle, so swapping them moves nothing on the page.
    for (const int position : positions)
    {
        const auto n = web::normalisedOf (*p, (float) position);
        const auto text = p->getText (n, textLength);
        texts.add (text);
        // Must live until the sprite is written: cabinCrop draws the whole editor anew and shows
        // the parameter as it stands at that moment. The text above needs no move, as it is asked
        // for the value n directly.
        const Moved moved (*p, n);
        put (states, text, writeSprite (prefix + "-" + web::slug (text) + ".png", cabinCrop (cut)));
    }

    auto place = placeOf (selector, {});
    put (place, "param", parameterId);
    auto live = web::newObject();
    put (live, "at", at);
    // The moves are over, so this is the value the parameter had on entry. When its text belongs
    // to none of the given positions the lookup gives null, and "opens" stays void.
    const auto* shown = states.getDynamicObject()->getProperties().getVarPointer (p->getText (p->getValue(), textLength));
    put (live, "opens", shown != nullptr ? *shown : juce::var());
    put (live, "states", states);
    put (place, "live", live);
    hiddenForCabin.push_back (&selector);
    return place;
}

// ---- Block parts --------------------------------------------------------------------------------

void WebFaceplate::describeCabPictures (const juce::StringArray& names, int position, CabinetBlock& block, juce::var& target)
{
    // The index is two bits, 1 for the high-pass and 2 for the low-pass switch: s = 2 leaves the
    // first off and turns the second on, which is "lpf", and s = 3 is "both". The order must
    // follow the bits tested below.
    static const char* const labels[] = { "none", "hpf", "lpf", "both" };
    auto states = web::newObject();
    auto* hpf = parameter ("cab_hpf_on");
    auto* lpf = parameter ("cab_lpf_on");
    const auto name = names[position];
    // Both switches are needed for the four states. If either is missing, the cabinet is still
    // stored under its name, with an empty object.
    if (hpf != nullptr && lpf != nullptr)
        for (int s = 0; s < 4; ++s)
        {
            const Moved high (*hpf, (s & 1) != 0 ? 1.0f : 0.0f);
            const Moved low (*lpf, (s & 2) != 0 ? 1.0f : 0.0f);
            shootCabPicture (states, name, labels[s], block);
        }
    put (target, name, states);
}

void WebFaceplate::shootCabPicture (juce::var& states, const juce::String& cabinet, const juce::String& label,
                                    CabinetBlock& block)
{
    put (states, label, spriteOf ("cab-picture-" + web::slug (cabinet) + "-" + label + ".png", block.view(), {}));
}

juce::var WebFaceplate::describeSwitch (juce::Component& toggle, const juce::String& parameterId,
                                        const juce::String& spriteName)
{
    auto place = placeOf (toggle, {});
    put (place, "param", parameterId);
    auto live = web::newObject();
    // A place of its own, not the one above: copies of a var share one object, and "live" is
    // stored in that place below, so reusing it would make the object contain itself.
    put (live, "at", placeOf (toggle, {}));
    auto states = web::newObject();
    auto* p = parameter (parameterId);
    if (p != nullptr)
        for (const bool on : { false, true })
        {
            const Moved moved (*p, on ? 1.0f : 0.0f);
            shootSwitch (states, on, spriteName, toggle);
        }
    put (live, "states", states);
    // Read after both moves have ended, so it names the sprite of the switch as it stood on entry.
    // Without the parameter "states" is empty and "opens" void.
    put (live, "opens", p != nullptr ? states[p->getValue() > 0.5f ? "on" : "off"] : juce::var());
    put (place, "live", live);
    hiddenForCabin.push_back (&toggle);
    return place;
}

void WebFaceplate::shootSwitch (juce::var& states, bool on, const juce::String& spriteName, juce::Component& toggle)
{
    const juce::String state = on ? "on" : "off";
    put (states, state, spriteOf ("switch-" + state + "-" + spriteName + ".png", toggle, {}));
}

void WebFaceplate::shootReverbPicture (juce::var& target, const juce::StringArray& names, int v, ReverbBlock& block)
{
    put (target, names[v], spriteOf ("reverb-picture-" + web::slug (names[v]) + ".png", block.picture(), {}));
}

void WebFaceplate::shootDelayComb (juce::var& target, int n, DelayBlock& block)
{
    put (target, juce::String (n), spriteOf ("delay-comb-" + juce::String (n) + ".png", block.picture(), {}));
}

juce::var WebFaceplate::withParam (juce::var place, const juce::String& parameterId)
{
    // Passing a var by value does not copy its object, so the caller's place gains the property
    // too.
    put (place, "param", parameterId);
    return place;
}
