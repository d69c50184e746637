// The look of the web document: the editor's drawing constants for a page that draws the
// knob, the EQ curve, the meter column, the shape view and the tuner itself.

#include "editor/WebFaceplate.h"

#include "editor/widgets/ToneColours.h"
#include "face/Theme.h"

#include <cmath>

namespace
{
namespace theme = ui::theme;
using web::colourText;

/** The colour at an opacity: the alpha round (a x 255), computed in single precision with a
    half going to the even neighbour (0.5 gives 128, 0.9 gives 230). */
juce::Colour at (juce::Colour colour, float opacity)
{
    // Single precision matters here: 0.9f x 255 is a hair under 229.5, and only rounding to float
    // lifts it to 229.5 and so to 230. In double precision it would give 229.
    const float alpha = opacity * 255.0f;
    // The clamp keeps an opacity above 1 from wrapping round in the byte: 1.1 gives 255. The cast
    // picks the overload that takes a byte, not the one that takes a fraction from 0 to 1.
    return colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, (int) std::nearbyint (alpha)));
}

// The editor's theme colours under the page's names, in the document's order.
const juce::Colour panel2 { 0xff15151f }, capTop { 0xff1b1620 }, capBottom { 0xff120e17 }, spectrum { 0xff7f93b5 };
const juce::Colour green { 0xff5fc97a }, amber { 0xffe9c94c }, red { 0xffff4646 }, signalRed { 0xffff3b30 },
    deepViolet { 0xff443a7d };

struct Named
{
    const char* name;
    juce::Colour colour;
};

// Built once, on first use. describeLook copies the list front to back into an object that keeps
// insertion order, so moving a row here moves its key in the document.
const std::vector<Named>& themeColours()
{
    static const std::vector<Named> colours {
        { "orange", theme::hot },
        { "violet", theme::accent },
        { "lilac", theme::accentLight },
        { "tx", theme::text },
        { "txDim", theme::textMuted },
        { "txFaint", theme::textDim },
        { "panel", theme::buttonFill },
        { "panel2", panel2 },
        { "bezel", theme::well },
        { "ground", theme::backdrop },
        { "hair", at (theme::accent, 0.12f) },
        { "hair2", at (theme::accent, 0.24f) },
        { "capTop", capTop },
        { "capBottom", capBottom },
        { "spectrum", spectrum },
    };
    return colours;
}

/** An object built key by key in insertion order. */
class Object
{
public:
    // Returns the object itself so that calls can be chained. Setting a key a second time replaces
    // its value.
    Object& set (const char* key, const juce::var& value)
    {
        object.getDynamicObject()->setProperty (key, value);
        return *this;
    }
    /** A single-precision constant, written as the double of that float. */
    Object& number (const char* key, float value) { return set (key, (double) value); }
    Object& colour (const char* key, juce::Colour value) { return set (key, colourText (value)); }
    // Lets an Object go wherever a var is expected, such as a nested value or an array element.
    // The var shares the same DynamicObject by reference count; it is no copy, so a later set
    // shows through it.
    operator juce::var() const { return object; }

private:
    juce::var object = web::newObject();
};

// The angles are 1.25 pi and 2.75 pi in radians, a sweep of 270 degrees. The track and the rim of
// the body use one colour, the same as the theme's "hair2".
juce::var knob()
{
    const auto hair2 = at (theme::accent, 0.24f);
    juce::Array<juce::var> heat;
    // Nine samples of the meter's colour at 0, 0.125, 0.25 and so on up to 1; the loop includes 8
    // so that both ends are in the ramp.
    for (int k = 0; k <= 8; ++k)
        heat.add (colourText (ui::meterColour ((float) k / 8.0f)));
    return Object()
        .number ("startAngle", 3.926991f)
        .number ("endAngle", 8.63938f)
        .number ("ring", 0.42f)
        .number ("ringStroke", 0.055f)
        .colour ("track", hair2)
        .number ("notchOffset", 0.045f)
        .number ("notchLength", 0.05f)
        .number ("notchWidth", 0.018f)
        .number ("notchLitAlpha", 0.75f)
        .number ("body", 0.33f)
        .colour ("bodyTop", juce::Colour (0xff23222d))
        .colour ("bodyBottom", juce::Colour (0xff0e0e14))
        .colour ("bodyRim", hair2)
        .number ("pointerFrom", 0.55f)
        .number ("pointerTo", 0.94f)
        .number ("pointerWidth", 0.035f)
        .number ("pointerBrighter", 0.3f)
        .number ("valuePx", 0.19f)
        .number ("valueTracking", 0.01f)
        .colour ("value", juce::Colour (0xfff6f4fd))
        .colour ("labelColour", theme::textMuted)
        .number ("labelTracking", 0.15f)
        .set ("heatRamp", heat)
        .set ("heatPieces", 72);
}

// The strokes run from wide and faint to narrow and solid, so a page that draws them in order ends
// with the sharp line on top of its glow.
juce::var eqCurve()
{
    struct Stroke
    {
        float width, opacity;
    };
    juce::Array<juce::var> curve;
    // A stroke at full opacity takes the theme colour as it is, while the fainter ones have its
    // alpha replaced.
    for (const auto& s : { Stroke { 5.0f, 0.12f }, Stroke { 2.5f, 0.22f }, Stroke { 1.5f, 1.0f } })
        curve.add (Object().number ("width", s.width).colour ("colour", s.opacity < 1.0f ? at (theme::hot, s.opacity) : theme::hot));
    return Object()
        .colour ("well", theme::well)
        .number ("radius", 9.0f)
        .colour ("rim", at (theme::accent, 0.24f))
        .colour ("gridMajor", at (theme::accent, 0.2f))
        .colour ("gridMinor", at (theme::accent, 0.07f))
        .colour ("labels", theme::textDim)
        .number ("labelPx", 12.0f)
        .colour ("fill", at (theme::accent, 0.4f))
        .set ("curve", curve)
        .number ("markerRadius", 3.0f)
        .number ("markerHalo", 1.2f);
}

juce::var column()
{
    struct Stop
    {
        float at;
        juce::Colour colour;
    };
    // Positions must rise from 0 to 1. The lower stops let the well show through; the last two use
    // their colours without an added opacity.
    const Stop stops[] = {
        { 0.0f, at (deepViolet, 0.55f) },
        { 0.4f, at (theme::accent, 0.6f) },
        { 0.52f, at (green, 0.75f) },
        { 0.7f, at (green, 0.78f) },
        { 0.8f, at (amber, 0.85f) },
        { 0.88f, theme::hot },
        { 1.0f, red },
    };
    juce::Array<juce::var> fill;
    for (const auto& s : stops)
        fill.add (Object().number ("at", s.at).colour ("colour", s.colour));
    // The rates are per tick, so they depend on ticksPerSecond: at 30 ticks a second, 1.4 dB a
    // tick falls 42 dB a second, a hold of 60 ticks lasts 2 seconds, and the held peak then falls
    // 24 dB a second. Changing the tick rate alone changes all three.
    return Object()
        .colour ("well", theme::well)
        .number ("radius", 5.0f)
        .set ("fill", "meterrail::paintFill, heat: the thermometer from the floor to 0 dBFS")
        .set ("fillStops", fill)
        .colour ("grip", theme::hot)
        .number ("gripAlphaAtRest", 0.3f)
        .colour ("gripSeat", at (juce::Colours::black, 0.45f))
        .number ("gripPx", 11.0f)
        .colour ("clipCap", signalRed)
        .colour ("clipCapIdle", at (juce::Colours::white, 0.06f))
        .number ("clipCapH", 3.0f)
        .set ("ticksPerSecond", 30)
        .number ("releaseDbPerTick", 1.4f)
        .set ("holdTicks", 60)
        .number ("holdReleaseDbPerTick", 0.8f)
        .number ("floorDb", -80.0f);
}

// Each trace is a nested object with its own colour and width; the dry one is thinner and partly
// transparent, so the wet one stands out.
juce::var shape()
{
    return Object()
        .set ("dry", Object().colour ("colour", at (theme::accentLight, 0.75f)).number ("width", 1.0f))
        .set ("wet", Object().colour ("colour", theme::hot).number ("width", 1.6f))
        .set ("samples", 600)
        .number ("fill", 0.92f)
        .number ("peakFloor", 0.02f);
}

// The in-tune colour is the same constant as the green of the meter column, so a change there
// changes both.
juce::var tuner()
{
    return Object()
        .colour ("panel", theme::buttonFill)
        .number ("radius", 9.0f)
        .colour ("note", theme::text)
        .colour ("inTune", green)
        .colour ("quiet", theme::textMuted)
        .colour ("idle", theme::textDim)
        .colour ("tick", at (theme::hot, 0.5f))
        .colour ("majorTick", at (theme::hot, 0.9f))
        .colour ("centreTick", theme::accentLight)
        .number ("needleWarmsToOrangeByCents", 25.0f)
        .number ("notePx", 24.0f)
        .number ("smallPx", 13.0f);
}
} // namespace

// Gathers the sections built above into one object, in the order the document lists them. It reads
// none of the faceplate's members, so it may be called at any time.
juce::var WebFaceplate::describeLook() const
{
    Object themeObject;
    for (const auto& c : themeColours())
        themeObject.colour (c.name, c.colour);
    juce::Array<juce::var> nodes;
    for (const auto argb : { 0xff5ec8ffu, 0xff62d2a2u, 0xffb388ffu, 0xfff06292u, 0xff4dd0e1u })
        nodes.add (colourText (juce::Colour (argb)));
    // Added after the loop, so the node colours and the off opacity follow the named colours in
    // the document.
    themeObject.set ("eqNode", nodes).number ("offAlpha", 0.33f);

    // The auto copies the Object out of the temporary chain. Both share one DynamicObject, which
    // the copy keeps alive. The font's height does not matter, as only the typeface name is read.
    const auto fonts = Object()
                           .set ("face", ui::font (10.0f).getTypefaceName())
                           .set ("tracking", "each glyph advanced by trackingEm x the font's height (theme::drawTracked)");
    return Object()
        .set ("theme", themeObject)
        .set ("fonts", fonts)
        .set ("knob", knob())
        .set ("eqCurve", eqCurve())
        .set ("column", column())
        .set ("shape", shape())
        .set ("tuner", tuner());
}
