/*
 * Lays the cabin art and, over it, the console's fixed furniture: knob sockets, plates and their
 * labels. setSockets turns the tone model's knobs into a list that paint and labelAreas both read,
 * while the other places come from constant tables. Each label goes through one choice: a name
 * that has a sign is drawn as that sign, fitted to its area, and any other name as text squeezed
 * to a width limit. The shown light sets the shadow colour handed to them.
 */
#include "amps/halvor/CabinLayers.h"

#include "amps/halvor/CabSketch.h"
#include "amps/halvor/InkText.h"
#include "amps/halvor/Signs.h"
#include "amps/halvor/sky/Cockpit.h"
#include "face/Fonts.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
namespace
{
juce::Rectangle<float> rectOf (const StageRect& r) { return { (float) r.x, (float) r.y, (float) r.w, (float) r.h }; }

juce::Rectangle<float> centredArea (double cx, double cy, double w, double h)
{
    return { (float) (cx - w / 2), (float) (cy - h / 2), (float) w, (float) h };
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float width, juce::uint32 colour)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.setColour (juce::Colour (colour));
    g.strokePath (arc, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// A sign in the area at its fitting scale, or false when the name has none.
bool drawSignIn (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area, juce::Colour colour, juce::Colour shadow)
{
    const auto kind = signs::kindOf (name);
    if (! kind)
        return false;
    signs::draw (g, *kind, area.getCentre(), signs::fitScale (*kind, area), colour, shadow);
    return true;
}
} // namespace

juce::String socketName (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return {};
    return t.substring (0, 1).toUpperCase() + t.substring (1).toLowerCase();
}

void drawSocket (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    using namespace layerColours;
    const float cx = centre.x, cy = centre.y, r = diameter / 2;
    // Keeps full strength out to the rim and fades to nothing 6 units beyond it: for a diameter of
    // 76, r is 38 and the stop sits at 38 / 44 = 0.86. The outer colour differs only in alpha, so
    // the fade keeps its hue.
    juce::ColourGradient shadow (juce::Colour (socketShadow), cx, cy, juce::Colour (socketShadow).withAlpha ((juce::uint8) 0), cx + r + 6,
                                 cy, true);
    if (r + 6 > 0)
        shadow.addColour (juce::jlimit (0.0, 1.0, (double) r / (r + 6)), juce::Colour (socketShadow));
    g.setGradientFill (shadow);
    g.fillEllipse (cx - (diameter + 12) / 2, cy - 1 - (diameter + 12) / 2, diameter + 12, diameter + 12);

    // The dark colour holds down to 0.55 r above the centre; the middle colour sits at −0.55 r +
    // 0.6 × 1.55 r = 0.38 r below it.
    juce::ColourGradient body (juce::Colour (bodyDark), cx, cy - 0.55f * r, juce::Colour (socketLow), cx, cy + r, false);
    body.addColour (0.6, juce::Colour (bodyMiddle));
    g.setGradientFill (body);
    g.fillEllipse (cx - r, cy - r, diameter, diameter);

    if (g.getClipBounds().isEmpty())
        return;
    // From 110° to 250° clockwise from the top, so round the bottom. At r + 0.6 a stroke of 1.2
    // touches the rim from outside; the shade after it runs 70° either side of the top and, at r −
    // 1 with width 2, stays inside the rim.
    strokeArc (g, cx, cy, r + 0.6f, 1.9198622f, 4.3633232f, 1.2f, highlight);
    strokeArc (g, cx, cy, r - 1.0f, -1.2217305f, 1.2217305f, 2.0f, shade);
}

void drawPlate (juce::Graphics& g, juce::Rectangle<float> area)
{
    using namespace layerColours;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float r = std::min (w, h) / 2;
    g.setColour (juce::Colour (plateShadow));
    g.fillRoundedRectangle (x - 2, y - 2, std::max (w + 4, 0.0f), std::max (h + 4, 0.0f), r + 2);

    juce::ColourGradient body (juce::Colour (bodyDark), x, y, juce::Colour (plateLow), x, y + h, false);
    // A wide plate has straight top and bottom edges, so it gets lines there; a tall or square one
    // is round at both ends and gets arcs like a socket's. At 100 × 20, r is 10 and the lines run
    // from x + 10 to x + 90.
    if (h < w)
    {
        g.setGradientFill (body);
        g.fillRoundedRectangle (area, r);
        if (x + w - r > x + r)
        {
            g.setColour (juce::Colour (highlight));
            g.drawHorizontalLine ((int) std::lround (y + h), x + r, x + w - r);
            g.setColour (juce::Colour (shade));
            g.drawHorizontalLine ((int) std::lround (y + 1), x + r, x + w - r);
        }
        return;
    }
    body.addColour (0.7, juce::Colour (bodyMiddle));
    g.setGradientFill (body);
    g.fillRoundedRectangle (area, r);
    if (g.getClipBounds().isEmpty())
        return;
    // Each arc is centred on its end's half circle; in a square plate the two centres coincide.
    strokeArc (g, x + w / 2, y + h - r, r + 0.6f, 1.7453293f, 4.5378561f, 1.2f, highlight);
    strokeArc (g, x + w / 2, y + r, r - 1.0f, -1.3962634f, 1.3962634f, 2.0f, shade);
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float widthLimit,
                float fontHeight, juce::Colour colour, bool bold, juce::Colour shadow)
{
    auto font = face::font (fontHeight);
    if (bold)
        font = font.withStyle (juce::Font::bold);
    const float m = font.getStringWidthFloat (text);
    // A text measuring 120 with a limit of 90 is drawn at 0.75 of its width; one that fits keeps
    // its shape. m stays the unsqueezed width, so the box below has room for either.
    if (widthLimit < m && m > 0)
        font = font.withHorizontalScale (widthLimit / m);
    const float boxWidth = std::max (m, widthLimit) + 4, boxHeight = fontHeight * 1.3f;
    const juce::Rectangle<float> box (centre.x - boxWidth / 2, centre.y - boxHeight / 2, boxWidth, boxHeight);
    g.setFont (font);
    // A bright text colour replaces the caller's shadow with the dark shade; the passed shadow
    // serves darker text.
    if (signs::brightness (colour) > 0.4f)
        shadow = juce::Colour (layerColours::shade);
    if (shadow.getAlpha() != 0)
    {
        g.setColour (solvey::alphaScaledBy (shadow, colour));
        g.drawText (text, box.translated (0.0f, 1.0f), juce::Justification::centred, false);
    }
    g.setColour (colour);
    g.drawText (text, box, juce::Justification::centred, false);
}

// widthLimit squeezes plain text only; a sign is scaled to the area instead.
void drawLabelOrSign (juce::Graphics& g, float fontHeight, juce::Colour shadow, const juce::String& name,
                      juce::Rectangle<float> area, float widthLimit, juce::Colour colour)
{
    if (! drawSignIn (g, name, area, colour, shadow))
        drawLabel (g, name, area.getCentre(), widthLimit, fontHeight, colour, false, shadow);
}

// The state may be null: paint then leaves the cabin art out and takes the shown light as 0.
CabinLayers::CabinLayers (const CabinState* s, CabinSource& src, std::function<bool()> check)
    : state (s), source (src), skyCheck (std::move (check))
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
}

void CabinLayers::setSockets (const face::ToneModel& model)
{
    socketList.clear();
    const auto& knobs = model.knobRows;
    // The gap between the first two knobs stands for the whole row, so they must run from left to
    // right. A gap of 90 gives labels 82 wide and one of 120 the cap of 96; the 468 for fewer than
    // two knobs also ends at 96.
    const float spacing = knobs.size() >= 2 ? knobs[1].knob.getCentreX() - knobs[0].knob.getCentreX() : 468.0f;
    const float labelWidth = std::min (spacing - 8, 96.0f);
    for (const auto& k : knobs)
        socketList.push_back ({ socketName (k.name), k.knob.getCentre(), model.knobScale * 76.0f, labelWidth });
    repaint();
}

// These rectangles repeat the ones paint builds for the socket names, so 763 and 20 must change in
// both places.
std::vector<std::pair<juce::String, juce::Rectangle<float>>> CabinLayers::labelAreas() const
{
    std::vector<std::pair<juce::String, juce::Rectangle<float>>> areas;
    for (const auto& s : socketList)
        areas.emplace_back (s.name, juce::Rectangle<float> (s.centre.x - s.labelWidth / 2, 763.0f, s.labelWidth, 20.0f));
    return areas;
}

void CabinLayers::paint (juce::Graphics& g)
{
    // The art goes first so that sockets, plates and labels lie over it. An unset skyCheck counts
    // as false.
    if (! (skyCheck && skyCheck()) && state != nullptr)
        if (const auto* light = source.cabinLight())
            drawCabinArt (g, *state, *light, g.getClipBounds().toFloat());

    const auto ink = juce::Colour (layerColours::ink);
    const auto shadow = readoutGlow (toSixtyFourths (state != nullptr ? state->shownLight : 0.0f));
    const float f = layerFontHeight;

    for (const auto& s : socketList)
    {
        drawSocket (g, s.centre, s.diameter);
        drawLabelOrSign (g, f, shadow, s.name, { s.centre.x - s.labelWidth / 2, 763.0f, s.labelWidth, 20.0f }, s.labelWidth - 6, ink);
    }

    drawSocket (g, { (float) places::compSocket.x, (float) places::compSocket.y }, (float) places::compSocketDiameter);
    drawPlate (g, rectOf (places::squeezePlate));
    drawLabelOrSign (g, f, shadow, "Comp", rectOf (places::compLabel), (float) places::compLabelLimit, ink);
    drawSocket (g, { (float) places::gainSocket.x, (float) places::gainSocket.y }, (float) places::gainSocketDiameter);
    drawLabelOrSign (g, f, shadow, "Gain", rectOf (places::gainLabel), (float) places::gainLabelLimit, ink);
    for (const auto& c : places::faderCentres)
        drawPlate (g, centredArea (c.x, c.y, places::faderPlateWidth, places::faderPlateHeight));
    drawPlate (g, rectOf (places::cabinetScreen));

    // band_reverb is passed over here; a reverb sign comes from the fader loop below.
    for (const auto& band : places::bands)
        if (juce::String (band.id) != "band_reverb")
            drawLabelOrSign (g, f, shadow, band.label, centredArea (band.centre.x, band.centre.y, band.width, band.height),
                             (float) band.width - 6, ink);

    // The order must follow places::faderCentres, since the loop uses one index for both.
    const std::array<std::pair<signs::Kind, float>, 3> faders { { { signs::Kind::delay, 1.0f },
                                                                  { signs::Kind::phaser, phaserAlpha },
                                                                  { signs::Kind::reverb, 1.0f } } };
    for (std::size_t i = 0; i < faders.size(); ++i)
    {
        const auto& c = places::faderCentres[i];
        const auto area = centredArea (c.x, places::labelCentreY, places::faderSignWidth, places::faderSignHeight);
        // Scales the ink's own alpha: 255 × 0.5 = 127.5 rounds to 128. A negative factor counts as
        // 0 and the result stops at 255, so the cast to uint8 can't wrap.
        const auto alpha = std::min (255L, std::lround (ink.getAlpha() * (double) std::max (0.0f, faders[i].second)));
        signs::draw (g, faders[i].first, area.getCentre(), signs::fitScale (faders[i].first, area), ink.withAlpha ((juce::uint8) alpha),
                     shadow);
    }

    // The corner signs fit 58 × 20 units: fitScale of a 72 × 26 area.
    const auto signInk = juce::Colour (halvor::cream);
    for (const auto& [name, at] : { std::pair { "Gate", places::gateSign }, std::pair { "Limiter", places::limiterSign } })
        if (! drawSignIn (g, name, centredArea (at.x, at.y, 72, 26), signInk, shadow))
            drawLabel (g, name, { (float) at.x, (float) at.y }, 62.0f, f, signInk, false, shadow);
}
} // namespace halvor
