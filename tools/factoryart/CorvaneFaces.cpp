/*
 * Builds the list of pictures that make up the cabin: for each of three lights it works out one
 * palette, then pairs each entry of the cabin layer table with a painter. Nothing is drawn while
 * the list is built; each entry holds a closure that paints when it is called, so it carries its
 * own copy of the palette. Painters of the panel, front lip and glass work in stage coordinates,
 * while wheel, needles, drums, knobs and cap start at their own picture's top left corner. Places
 * and dial angles come from the shared cockpit tables, and the layer's index alone decides which
 * painter it gets.
 */
#include "CorvaneFaces.h"

#include "amps/halvor/sky/Cockpit.h"
#include "face/Fonts.h"

#include <cmath>

namespace factoryart
{
namespace
{
using R = juce::Rectangle<float>;
using P = juce::Point<float>;
namespace h = halvor;

constexpr float stageW = (float) h::stageWidth, stageH = (float) h::stageHeight;

R rect (const h::StageRect& r) { return { (float) r.x, (float) r.y, (float) r.w, (float) r.h }; }
R around (P centre, float radius) { return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius }; }
P centreOf (const h::Instrument& i) { return { (float) i.centreX, (float) i.centreY }; }

// A point at the distance along an angle in degrees clockwise from straight up (y down).
P along (P centre, double degrees, double distance)
{
    // With y growing downwards, 0 degrees and distance 10 give (x, y - 10), and 90 degrees give (x
    // + 10, y).
    const double a = degrees * juce::MathConstants<double>::pi / 180.0;
    return { centre.x + (float) (std::sin (a) * distance), centre.y - (float) (std::cos (a) * distance) };
}

// The light's version of a colour: the colour kept, its alpha always kept, so the three lights
// of a layer draw the same coverage.
juce::Colour lit (juce::uint32 argb, int light)
{
    // The mixing is done on an opaque copy, because interpolating a translucent colour with an
    // opaque one would shift its alpha too. The source alpha goes back on at the end.
    const juce::Colour c (argb);
    const auto opaque = c.withAlpha ((juce::uint8) 255);
    juce::Colour out = opaque;
    // Light 1 goes 62% of the way to a near-black blue, so a red of 210 falls to about 93. Light 2
    // goes 45% of the way to a pale blue, and any other value leaves the colour as given.
    if (light == 1)
        out = opaque.interpolatedWith (juce::Colour (0xff161a22), 0.62f);
    else if (light == 2)
        out = opaque.interpolatedWith (juce::Colour (0xffcfdcff), 0.45f);
    return out.withAlpha (c.getAlpha());
}

juce::Font letters (float height) { return face::fontOf (face::embedded (face::Embedded::sansBold), height); }

void ring (juce::Graphics& g, P centre, float outer, float inner, const juce::FillType& fill)
{
    juce::Path p;
    p.addEllipse (around (centre, outer));
    p.addEllipse (around (centre, inner));
    // Even-odd filling makes the inner ellipse a hole. With non-zero winding both ellipses,
    // running the same way, would fill as one solid disc.
    p.setUsingNonZeroWinding (false);
    g.setFillType (fill);
    g.fillPath (p);
}

// A round instrument's bed: a rim with light from above and a dark face.
void dialFace (juce::Graphics& g, P centre, float radius, const CabinColours& c)
{
    // The rim lies wholly outside the radius, 6 units wide, so ticks and needles measured by the
    // radius stay on the face.
    ring (g, centre, radius + 6.0f, radius,
          juce::ColourGradient (c.bezel, centre.x, centre.y - radius, c.bezelLow, centre.x, centre.y + radius, false));
    g.setColour (c.face);
    g.fillEllipse (around (centre, radius));
}

// The scale's inner and outer ends are fractions of the radius. Each tick's value is counted from
// the first one rather than summed up, so rounding does not build up, and it goes through
// dialAngle like the words on the dials.
void ticks (juce::Graphics& g, P centre, const h::DialScale& s, float radius, juce::Colour colour, float width)
{
    g.setColour (colour);
    for (int k = 0; k < s.count; ++k)
    {
        const double angle = h::dialAngle (s.dial, s.first + s.step * k);
        g.drawLine ({ along (centre, angle, s.inner * radius), along (centre, angle, s.outer * radius) }, width);
    }
}

// The text box is six heights wide and 1.2 high round the centre: a height of 16 gives 96 by 19.2.
// Text too long for it gets no ellipsis.
void word (juce::Graphics& g, const juce::String& text, P centre, float height, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (letters (height));
    g.drawText (text, R (centre.x - 3.0f * height, centre.y - height * 0.6f, 6.0f * height, height * 1.2f),
                juce::Justification::centred, false);
}

// Gives the first table entry for the dial; further entries for the same dial are not seen here. A
// dial with no entry silently gets the table's first scale, so a new dial needs its own row.
const h::DialScale& scaleOf (int dial)
{
    for (const auto& s : h::dialScales)
        if (s.dial == dial)
            return s;
    return h::dialScales[0];
}

R drumWindow (const h::Drum& d)
{
    return { (float) (d.centreX - d.width / 2), (float) (d.centreY - d.height / 2), (float) d.width, (float) d.height };
}

R window() { return R::leftTopRightBottom ((float) h::windowLeft, (float) h::windowTop, (float) h::windowRight, (float) h::windowBottom); }

// The hole in the panel, the seal round it and the clip of the glass all use this one outline, so
// they keep meeting when the window or its corner radius changes.
juce::Path windowOutline()
{
    juce::Path p;
    p.addRoundedRectangle (window(), 26.0f);
    return p;
}

// The order of the steps matters: the drum windows are cut from the clip before anything is drawn
// and stay cut to the end, and each later step paints over the earlier ones.
void paintDashboard (juce::Graphics& g, const CabinColours& c)
{
    // The drum windows stay clear of everything, so the drums show through them.
    for (const auto& d : h::drums)
        g.excludeClipRegion (drumWindow (d).toNearestInt());

    // The panel everywhere but the window.
    juce::Path panel;
    // Beyond the stage on every side, so its edges are whole pixels of the picture.
    panel.addRectangle (R (-8, -8, stageW + 16, stageH + 16));
    // Under the even-odd rule the window inside the rectangle becomes a hole, which stays
    // transparent.
    panel.addPath (windowOutline());
    panel.setUsingNonZeroWinding (false);
    // The gradient starts at the window's bottom edge, so everything above it has the plain upper
    // colour.
    g.setGradientFill (juce::ColourGradient (c.enamel, 0, (float) h::windowBottom, c.enamelLow, 0, stageH, false));
    g.fillPath (panel);
    // The path's fill leaves the picture's last column a little short of opaque; a rectangle
    // below the window does not.
    g.fillRect (R (0, (float) h::windowBottom, stageW, stageH - (float) h::windowBottom));
    {
        // The roof and the pillars overlap the window's rectangle, so they are clipped to the
        // panel. The saved state ends with this block and the beds below draw without that clip.
        juce::Graphics::ScopedSaveState kept (g);
        g.reduceClipRegion (panel);
        g.setColour (c.roof);
        // Reaching 30 units past the window's edge fills the panel behind the rounded corners,
        // whose radius is 26. A larger radius than 30 would leave enamel showing there.
        g.fillRect (R (0, 0, stageW, (float) h::windowTop + 30.0f));
        g.setColour (c.frame);
        g.fillRect (R (0, 0, (float) h::windowLeft + 30.0f, (float) h::windowBottom));
        g.fillRect (R ((float) h::windowRight - 30.0f, 0, stageW - (float) h::windowRight + 30.0f, (float) h::windowBottom));
        // The window's seal, on the panel's side only.
        g.setColour (c.frame.darker (0.6f));
        // The stroke is centred on the outline, so the clip leaves 5 of its 10 units.
        g.strokePath (windowOutline(), juce::PathStrokeType (10.0f));
        // A seam between the instruments and the controls.
        g.setColour (c.enamelLow);
        g.fillRect (R ((float) h::windowLeft, 752.0f, (float) (h::windowRight - h::windowLeft), 2.0f));
    }

    // Beds: the history keys' strip, the cabinet bay, the in and out columns, the lever's gate.
    const auto bed = [&g, &c] (R area, float corner) {
        // The lighter copy goes first, 1.5 units lower, so that the well covers all but a thin lit
        // lip along its bottom edge.
        g.setColour (c.enamel.brighter (0.25f));
        g.fillRoundedRectangle (area.translated (0, 1.5f), corner);
        g.setColour (c.well);
        g.fillRoundedRectangle (area, corner);
    };
    bed (rect (h::historyStrip), 10.0f);
    // The readout and the sketch share one bed, the union of their areas.
    bed (rect (h::places::readout).getUnion (rect (h::places::sketch)).expanded (10.0f, 8.0f), 12.0f);
    for (int i = 0; i < 2; ++i)
        bed (rect (h::places::meters[(size_t) i]).getUnion (rect (h::places::columnFaders[(size_t) i])).expanded (6.0f), 10.0f);
    const float slotX = (float) h::places::leverKnobX;
    // The stops must run from top to bottom and there must be at least one, since the slot's
    // height is the last minus the first, plus 10 units at each end.
    const auto& stops = h::places::leverDetents;
    bed (R (slotX - 6.0f, (float) stops.front() - 10.0f, 12.0f, (float) (stops.back() - stops.front()) + 20.0f), 6.0f);
    // Each notch begins on the slot's centre line, so its first 6 units lie inside the slot and
    // the two read as one cut.
    for (double y : stops)
        bed (R (slotX, (float) y - 5.0f, 24.0f, 10.0f), 5.0f);
    for (const auto& p : { P (20, 690), P (1652, 690), P (20, 890), P (1652, 890) })
    {
        g.setColour (c.well);
        g.fillEllipse (around (p, 5.0f));
        g.setColour (c.enamel.brighter (0.3f));
        g.drawLine (p.x - 3.0f, p.y, p.x + 3.0f, p.y, 1.2f);
    }

    // The tuner: a fan from −54° to 54° round its pivot, its scale near the rim.
    const auto& tuner = h::instruments[6];
    const P tc = centreOf (tuner);
    const float tr = (float) tuner.radius;
    {
        // The angles are radians clockwise from the top: 0.95 is about 54.4 degrees and 0.92 about
        // 52.7. The wider, larger segment goes first, leaving a bezel edge round the face.
        juce::Path rim, fan;
        rim.addPieSegment (around (tc, tr + 8.0f), -0.95f, 0.95f, 0.0f);
        fan.addPieSegment (around (tc, tr + 2.0f), -0.92f, 0.92f, 0.0f);
        g.setGradientFill (juce::ColourGradient (c.bezel, tc.x, tc.y - tr, c.bezelLow, tc.x, tc.y, false));
        g.fillPath (rim);
        g.setColour (c.face);
        g.fillPath (fan);
        ticks (g, tc, scaleOf (6), tr, c.scale, 2.5f);
        const auto& zero = scaleOf (6);
        // The zero mark is drawn over its ordinary tick, longer towards the pivot by 0.06 of the
        // radius and 4 units wide instead of 2.5.
        g.drawLine ({ along (tc, h::dialAngle (6, 0), (zero.inner - 0.06) * tr), along (tc, h::dialAngle (6, 0), zero.outer * tr) }, 4.0f);
        word (g, "-", along (tc, h::dialAngle (6, -50), 0.74 * tr), 16.0f, c.scale);
        word (g, "+", along (tc, h::dialAngle (6, 50), 0.74 * tr), 16.0f, c.scale);
        // The drum windows' frames.
        for (const auto& d : h::drums)
        {
            // These rectangles cover the whole window, but the clip set at the start keeps its
            // inside clear, so a 3-unit frame remains. They come after the fan, which would
            // otherwise paint over them.
            g.setColour (c.bezelLow);
            g.fillRoundedRectangle (drumWindow (d).expanded (3.0f), 3.0f);
        }
    }

    // The round instruments.
    for (int i : { 0, 1, 2, 3, 5 })
    {
        // Index 6 is left out because the tuner already has its fan in place of a round face.
        const auto& in = h::instruments[(size_t) i];
        dialFace (g, centreOf (in), (float) in.radius, c);
    }
    const float small = 2.0f;
    // This goes through every table row rather than using scaleOf, so a dial with several rows,
    // such as long and short ticks, gets them all.
    for (const auto& s : h::dialScales)
        if (s.dial != 6)
            ticks (g, centreOf (h::instruments[(size_t) s.dial]), s, (float) h::instruments[(size_t) s.dial].radius, c.scale,
                   s.dial == 1 ? 3.0f : small);

    const P compass = centreOf (h::instruments[0]);
    const float cr = (float) h::instruments[0].radius;
    const char* const points[] = { "N", "E", "S", "W" };
    for (int k = 0; k < 4; ++k)
        word (g, points[k], along (compass, h::dialAngle (0, 90.0 * k), 0.52 * cr), 11.0f, c.scale);
    const P gas = centreOf (h::instruments[5]);
    // The letters are placed by the dial values 0 and 1, so they follow the ends of the scale if
    // its angles change.
    word (g, "E", along (gas, h::dialAngle (5, 0), 0.45 * h::instruments[5].radius), 9.0f, c.scale);
    word (g, "F", along (gas, h::dialAngle (5, 1), 0.45 * h::instruments[5].radius), 9.0f, c.scale);
    const P vario = centreOf (h::instruments[2]);
    word (g, "+", along (vario, h::dialAngle (2, 0.5), 0.45 * h::instruments[2].radius), 9.0f, c.scale);
    word (g, "-", along (vario, h::dialAngle (2, -0.5), 0.45 * h::instruments[2].radius), 9.0f, c.scale);
    // The incline's fixed horizon: two short bars either side of its pivot.
    const P incline = centreOf (h::instruments[1]);
    const float ir = (float) h::instruments[1].radius;
    g.setColour (c.scale);
    // The bars span 0.32 to 0.62 of the radius on either side: for a radius of 50, from 16 to 31
    // units off the pivot.
    g.fillRect (R (incline.x - ir * 0.62f, incline.y - 1.5f, ir * 0.3f, 3.0f));
    g.fillRect (R (incline.x + ir * 0.32f, incline.y - 1.5f, ir * 0.3f, 3.0f));
}

// A needle pointing up from the middle of its square, with a faint tail as long: its opaque
// box is centred on the pivot, where the cabins turn it.
void paintNeedle (juce::Graphics& g, int index, const CabinColours& c)
{
    const auto& in = h::instruments[(size_t) index];
    const float r = (float) in.radius;
    // The pivot is the middle only if the layer's picture is a square of twice the instrument's
    // radius; the layer table has to keep to that.
    const P pivot (r, r);
    const float length = index == 6 ? 141.0f : r * (index == 3 ? 0.58f : 0.88f);
    // Both are half widths with a floor, so small needles stay visible: a radius of 60 gives 4.2
    // and 1.05, a radius of 30 gives the floors 2.4 and 0.9.
    const float base = std::max (2.4f, r * 0.07f), tip = std::max (0.9f, base * 0.25f);
    const auto pointer = [&] (float sign, juce::Colour colour) {
        juce::Path p;
        p.startNewSubPath (pivot.x - base, pivot.y);
        p.lineTo (pivot.x - tip, pivot.y - sign * length);
        p.lineTo (pivot.x + tip, pivot.y - sign * length);
        p.lineTo (pivot.x + base, pivot.y);
        p.closeSubPath();
        g.setColour (colour);
        g.fillPath (p);
    };
    if (index == 0)
        pointer (-1.0f, c.scale); // the compass points both ways
    else
    {
        g.setColour (c.tail);
        // The line stops 1 unit short and the dot of radius 1 at its end makes up the rest, so the
        // tail reaches exactly as far down as the pointer reaches up. Changing one without the
        // other moves the box off the pivot.
        g.drawLine (pivot.x, pivot.y, pivot.x, pivot.y + length - 1.0f, 1.0f);
        g.fillEllipse (around ({ pivot.x, pivot.y + length - 1.0f }, 1.0f));
    }
    pointer (1.0f, c.pointer);
    // The hub is drawn last to hide where pointer and tail meet.
    g.setColour (c.bezelLow);
    g.fillEllipse (around (pivot, base * 1.6f));
}

void paintWheel (juce::Graphics& g, const CabinColours& c)
{
    const float side = (float) h::wheelArea.w;
    const P centre (side / 2.0f, side / 2.0f);
    // The rim is 28 units wide and ends 4 short of the picture's edge: a side of 400 gives radii
    // of 196 and 168.
    const float outer = side / 2.0f - 4.0f, inner = outer - 28.0f, hubOuter = 90.0f, hubInner = 72.0f;
    for (double angle : h::wheelSpokes)
    {
        juce::Path spoke;
        // The spoke's ends run 4 units under the hub ring and the rim. Both rings are drawn after
        // the spokes and hide the joints.
        const auto a = along (centre, angle - 4.5, hubOuter - 4.0f), b = along (centre, angle + 4.5, hubOuter - 4.0f);
        const auto d = along (centre, angle - 2.6, inner + 4.0f), e = along (centre, angle + 2.6, inner + 4.0f);
        spoke.startNewSubPath (a);
        spoke.lineTo (d);
        spoke.lineTo (e);
        spoke.lineTo (b);
        spoke.closeSubPath();
        g.setColour (c.spoke);
        g.fillPath (spoke);
    }
    ring (g, centre, outer, inner, juce::ColourGradient (c.rimLight, 0, centre.y - outer, c.rim, 0, centre.y + outer, false));
    ring (g, centre, hubOuter, hubInner, juce::ColourGradient (c.rimLight, 0, centre.y - hubOuter, c.spoke, 0, centre.y + hubOuter, false));
    // A worn grip line along the rim's middle.
    g.setColour (c.rim);
    g.drawEllipse (around (centre, (outer + inner) / 2.0f), 2.0f);
}

void paintFront (juce::Graphics& g, const CabinColours& c)
{
    const R lip (-8, 919, stageW + 16, stageH - 919);
    juce::Path p;
    // Only the top corners are rounded. As the lip starts 8 units outside each side, just the last
    // 2 units of a 10-unit corner fall inside the picture. The extra height runs off the bottom.
    p.addRoundedRectangle (lip.getX(), lip.getY(), lip.getWidth(), lip.getHeight() + 12.0f, 10.0f, 10.0f, true, true, false, false);
    g.setGradientFill (juce::ColourGradient (c.lipLight, 0, lip.getY(), c.lip, 0, stageH, false));
    g.fillPath (p);
    g.setColour (c.lip);
    g.fillRect (R (12, 922, stageW - 24, 1.5f));
}

void paintGlass (juce::Graphics& g, const CabinColours& c)
{
    juce::Graphics::ScopedSaveState kept (g);
    g.reduceClipRegion (windowOutline());
    const auto w = window();
    // Each pair is a band's left edge at the top and its width. The bottom is shifted 260 units
    // left, so the first band runs from 180–330 down to -80–70, and the clip cuts off what leaves
    // the window.
    for (const auto& [x, width] : { std::pair { 180.0f, 150.0f }, std::pair { 420.0f, 60.0f }, std::pair { 1180.0f, 110.0f } })
    {
        juce::Path band;
        band.startNewSubPath (x, w.getY());
        band.lineTo (x + width, w.getY());
        band.lineTo (x + width - 260.0f, w.getBottom());
        band.lineTo (x - 260.0f, w.getBottom());
        band.closeSubPath();
        g.setGradientFill (juce::ColourGradient (c.sheen.withAlpha ((juce::uint8) 40), 0, w.getY(), c.sheen.withAlpha ((juce::uint8) 6), 0,
                                                 w.getBottom(), false));
        g.fillPath (band);
    }
    g.setColour (c.sheen.withAlpha ((juce::uint8) 56));
    // The inset of 30 keeps this highlight on the straight part of the top edge, clear of the
    // corners of radius 26.
    g.fillRect (R (w.getX() + 30.0f, w.getY() + 4.0f, w.getWidth() - 60.0f, 2.0f));
}

// A strip of eight faces of 32 units round its drum: the letter drum blank then C to B, the
// sharp drum a sharp on every odd face.
void paintDrum (juce::Graphics& g, bool sharp, const CabinColours& c)
{
    // These widths are fixed here and have to agree with the two drum layers' design widths.
    const float width = sharp ? 22.0f : 32.0f;
    const auto face = (float) h::drumFaceHeight;
    g.setColour (c.strip);
    g.fillRect (R (0, 0, width, face * (float) h::drumFaces));
    // The loop below indexes this by face, so drumFaces must not exceed the eight names.
    const char* const names[] = { "", "C", "D", "E", "F", "G", "A", "B" };
    for (int k = 0; k < h::drumFaces; ++k)
    {
        const P centre (width / 2.0f, face * ((float) k + 0.5f));
        g.setColour (c.stripInk.withAlpha ((juce::uint8) 255).interpolatedWith (c.strip, 0.7f));
        g.fillRect (R (0, face * (float) k, width, 0.8f));
        if (sharp)
        {
            if (k % 2 == 1)
                word (g, "#", centre, 22.0f, c.stripInk);
        }
        else
            word (g, names[k], centre, 24.0f, c.stripInk);
    }
}

void paintKnob (juce::Graphics& g, float side, juce::Colour body, juce::Colour mark)
{
    const R all (0, 0, side, side);
    g.setGradientFill (juce::ColourGradient (body.brighter (0.5f), 0, 0, body.darker (0.5f), 0, side, false));
    g.fillEllipse (all);
    g.setColour (body);
    g.fillEllipse (all.reduced (side * 0.1f));
    g.setColour (mark);
    // The mark points straight up, the knob's unturned position. Its width has a floor of 2 units:
    // a side of 30 gives 2, a side of 60 gives 3.
    g.drawLine (side / 2.0f, side * 0.14f, side / 2.0f, side * 0.38f, std::max (2.0f, side * 0.05f));
}

void paintCap (juce::Graphics& g, float width, float height, const CabinColours& c)
{
    const R all (0, 0, width, height);
    g.setGradientFill (juce::ColourGradient (c.bezel, 0, 0, c.bezelLow, 0, height, false));
    g.fillRoundedRectangle (all, height * 0.25f);
    g.setColour (c.pointer);
    g.fillRect (R (width * 0.1f, height * 0.45f, width * 0.8f, height * 0.1f));
}

ArtFile picture (const juce::String& name, float width, float height, std::function<void (juce::Graphics&)> paint)
{
    // The file's size is rounded to whole units, while the painter keeps the exact size it
    // captured. The empty member is the text maker, used by files that are not painted.
    return { name, juce::roundToInt (width), juce::roundToInt (height), std::move (paint), {}, 90.0f };
}
} // namespace

CabinColours cabinColours (int light)
{
    const auto c = [light] (juce::uint32 argb) { return lit (argb, light); };
    // Every member has to be set below, since a default juce::Colour is fully transparent and
    // would simply not show.
    CabinColours k;
    k.enamel = c (0xffd2b58a);
    k.enamelLow = c (0xffa88a62);
    k.roof = c (0xff4a3a2c);
    k.frame = c (0xff5c4736);
    k.well = c (0xff2a2018);
    k.face = c (0xff1c1612);
    k.scale = c (0xfff3e8d0);
    k.bezel = c (0xffc8bca8);
    k.bezelLow = c (0xff5e554a);
    k.pointer = c (0xffff8a3d);
    // The one translucent colour: its alpha of 77 out of 255 comes through lit unchanged in all
    // three lights.
    k.tail = c (0x4dd8cbb4);
    k.rim = c (0xff3a2a20);
    k.rimLight = c (0xff7a604a);
    k.spoke = c (0xff9a9088);
    k.lip = c (0xff3a2c22);
    k.lipLight = c (0xff8a6e52);
    // Opaque here; paintGlass gives it the alpha it needs at each use.
    k.sheen = c (0xfffff6e6);
    k.strip = c (0xfff0e6d2);
    k.stripInk = c (0xff120a05);
    return k;
}

ArtSet corvaneFacesSet (std::vector<ArtFile> others)
{
    ArtSet set { "CorvaneAmp", {} };
    auto& f = set.files;
    for (int light = 0; light < 3; ++light)
    {
        const auto c = cabinColours (light);
        // The branches rely on the table's order: 0 to 3 are panel, wheel, front and glass, 4 to
        // 10 the needles of instruments 0 to 6, 11 the letter drum and 12 the sharp drum.
        // Reordering the table without them would store pictures under the wrong names.
        for (int i = 0; i < h::cabinLayerCount; ++i)
        {
            const auto& layer = h::cabinLayers[(size_t) i];
            const juce::String name (h::lightFileName (layer.name, light));
            std::function<void (juce::Graphics&)> paint;
            if (i == 0)
                paint = [c] (juce::Graphics& g) { paintDashboard (g, c); };
            else if (i == 1)
                paint = [c] (juce::Graphics& g) { paintWheel (g, c); };
            else if (i == 2)
                paint = [c] (juce::Graphics& g) { paintFront (g, c); };
            else if (i == 3)
                paint = [c] (juce::Graphics& g) { paintGlass (g, c); };
            else if (i < 11)
                paint = [c, i] (juce::Graphics& g) { paintNeedle (g, i - 4, c); };
            else
                paint = [c, i] (juce::Graphics& g) { paintDrum (g, i == 12, c); };
            f.push_back (picture (name, (float) layer.design.w, (float) layer.design.h, std::move (paint)));
            // Nine of them cover the whole stage at twice its size: the encoder's middle effort
            // keeps the build's drawing of them to seconds.
            f.back().method = 4;
        }
    }
    // The knobs and the cap exist in light 0 only, so their names carry no light.
    const auto clean = cabinColours (0);
    const float drive = (float) h::places::gainKnob.w, tone = (float) h::places::toneKnobArt;
    f.push_back (picture ("knob-drive.webp", drive, drive, [clean, drive] (juce::Graphics& g) { paintKnob (g, drive, clean.rim, clean.scale); }));
    f.push_back (picture ("knob-tone.webp", tone, tone, [clean, tone] (juce::Graphics& g) { paintKnob (g, tone, clean.rim, clean.pointer); }));
    f.push_back (picture ("fader-cap.webp", 36.0f, 18.0f, [clean] (juce::Graphics& g) { paintCap (g, 36.0f, 18.0f, clean); }));
    // The given files go last in their own order, and are moved out of the parameter, which is
    // this function's own copy.
    for (auto& file : others)
        f.push_back (std::move (file));
    return set;
}
} // namespace factoryart
