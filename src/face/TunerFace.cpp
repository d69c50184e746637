/*
 * Draws a tuner's readings as text, scales, needles and strobe bars, reading them from a const
 * source and storing none of them. A 33 ms timer compares a digest of what would be drawn with the
 * one last kept and asks for a repaint when they differ; the setters store their value, keep a new
 * digest and ask for the repaint themselves. Painting then picks one layout and reads the source
 * again, so the digest and the painters share no values, only the same rules. Anything a painter
 * newly draws must therefore also go into the digest, or the timer will not notice when it
 * changes.
 */
#include "face/TunerFace.h"

#include "face/Draw.h"
#include "face/Fonts.h"
#include "face/Theme.h"
#include "face/TunerBands.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace face
{
namespace
{
namespace theme = ui::theme;

// Also the row height of the strings in the poly dial layout, so changing it moves that block as
// well as resizing text.
constexpr float smallPx = 21.2265625f;

juce::Colour alpha (juce::Colour c, float fraction) { return withAlphaOf (c, fraction); }

void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> area, float px, juce::Colour colour,
           juce::Justification j)
{
    g.setColour (colour);
    g.setFont (font (px));
    // The false turns ellipsis off, so text that is too wide is not shortened with dots; the hum
    // labels are measured first for that reason.
    g.drawText (s, area, j, false);
}

// The needle's glow and its body, one rounded bar.
void needle (juce::Graphics& g, juce::Rectangle<float> bar, float corner, float glow, juce::Colour colour)
{
    juce::Path p;
    p.addRoundedRectangle (bar, corner);
    // The glow goes down first so that the solid body covers its middle.
    glowPath (g, p, colour, glow);
    g.setColour (colour);
    g.fillPath (p);
}

// Rounds to whole hertz, so 441.6 reads "A 442". The digest and the tests against 440 round the
// same way, which keeps label and repaint in step.
juce::String referenceText (float hz) { return "A " + juce::String (juce::roundToInt (hz)); }

tuner::Style stringsStyle()
{
    tuner::Style s;
    s.font = font (smallPx);
    s.text = theme::text;
    s.dim = alpha (theme::accentLight, 0.35f);
    s.inTune = theme::inTune;
    s.far = theme::hot;
    s.line = alpha (theme::accent, 0.9f);
    s.centre = alpha (theme::hot, 0.9f);
    // The same 25 cents over which deviationColour() mixes its colours, so a string's marker and
    // the single needle reach the far colour at the same deviation.
    s.span = 25.0f;
    s.markerWidth = 4.0f;
    return s;
}
} // namespace

// The source is held by reference and read from the timer and from paint, so it must outlive this
// component. Neither the face nor its children take clicks; they reach whatever lies beneath.
TunerFace::TunerFace (const Source& s) : source (s)
{
    setInterceptsMouseClicks (false, false);
    startTimer (33);
}

// Ends the looks before the members that the callback reads are destroyed.
TunerFace::~TunerFace() { stopTimer(); }

void TunerFace::setStatus (bool isOn, bool isMuted)
{
    // A caller may pass the status as often as it likes: unchanged values cost no repaint.
    if (isOn == on && isMuted == muted)
        return;
    on = isOn;
    muted = isMuted;
    repaintAll();
}

void TunerFace::setCompact (bool c)
{
    compact = c;
    repaintAll();
}

void TunerFace::setDial (const Dial& d)
{
    dial = d;
    repaintAll();
}

// A strobe target takes precedence over detection, so the note stays on the target even while no
// pitch is heard; the painters gate it with shown(). Without a target the source names the nearest
// note.
std::pair<int, float> TunerFace::reading() const
{
    if (source.strobeOn() && source.strobeNote() >= 0)
    {
        const double f = source.frequencyHz(), target = source.strobeTargetHz();
        // Cents are 1200 times the base 2 logarithm of the ratio: 442 Hz against a 440 Hz target
        // gives about +7.9. Both values must be above 0, as the ratio or its logarithm would
        // otherwise not be finite.
        return { source.strobeNote(), f > 0.0 && target > 0.0 ? (float) (1200.0 * std::log2 (f / target)) : 0.0f };
    }
    if (detected())
        return source.nearestNote (source.frequencyHz());
    return { 0, 0.0f };
}

int TunerFace::humReading() const { return on && detected() ? source.humHz() : 0; }

// The limit is inclusive on both sides: -2.5 and +2.5 cents both count. The on state is not looked
// at here; the painters ask shown() first.
bool TunerFace::inTune() const { return detected() && std::abs (source.cents()) <= 2.5f; }

// The mix is linear up to 25 cents and holds beyond: 12.5 cents gives half of each colour, 40
// cents the full far colour.
juce::Colour TunerFace::deviationColour() const
{
    const float share = juce::jlimit (0.0f, 1.0f, std::abs (source.cents()) / 25.0f);
    const auto mixed = theme::inTune.interpolatedWith (theme::hot, share);
    // Hum is tested before inTune(), so a pitch that is in tune is dimmed too. An opaque mix goes
    // from alpha 255 to 102.
    if (humReading() != 0)
        return mixed.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (mixed.getAlpha() * 0.4f)));
    if (inTune())
        return theme::inTune;
    return mixed;
}

juce::Colour TunerFace::strobeColour() const
{
    return humReading() != 0 ? alpha (theme::accentLight, 0.4f) : deviationColour();
}

// Off wins over muted: a face that is both reads "OFF".
juce::String TunerFace::statusText() const { return ! on ? "OFF" : muted ? "MUTE"
                                                                         : "ON"; }

juce::Colour TunerFace::statusColour() const { return on ? theme::hot : theme::accent; }

void TunerFace::timerCallback()
{
    if (drawn.changed (drawnKey()))
        repaint();
}

void TunerFace::repaintAll()
{
    // The digest is taken after the setter has stored its value, so it describes the picture now
    // being asked for.
    drawn.keep (drawnKey());
    repaint();
}

// Mirrors the painters' choices branch by branch and stops where nothing more would be drawn, so
// that changes in undrawn values cause no repaints. The 1 or 0 added after the dial's fields tells
// poly digests from the others.
DrawnKey TunerFace::drawnKey() const
{
    DrawnKey key;
    key.add (on).add (muted).add (compact).add (getWidth()).add (getHeight());
    for (const float v : { dial.cx, dial.cy, dial.radius, dial.sweep, dial.boxX, dial.boxY, dial.boxWidth, dial.boxHeight })
        key.exact (v);
    if (source.polyActive())
    {
        key.add (1).add (juce::roundToInt (source.polyReferenceHz()));
        // Asked for with the same on flag as paintPoly(), so the digest sees the strings as they
        // will be drawn.
        const auto strings = source.polyStrings (on);
        key.add (strings.count);
        for (int i = 0; i < juce::jlimit (0, 6, strings.count); ++i)
        {
            const auto& string = strings.strings[(size_t) i];
            key.add (string.note).add (string.state).exact (string.cents).add (string.inTune).add (string.sharp);
        }
        return key;
    }
    key.add (0).add (juce::roundToInt (source.referenceHz())).add (source.strobeOn()).add (shown()).add (humReading());
    // With nothing shown the note, its colours and the needle are absent, so their values must not
    // reach the digest.
    if (! shown())
        return key;
    // Only the note goes in, as its cents are never printed; the needle's place is covered further
    // down.
    key.add (reading().first).add (inTune()).add ((std::int64_t) deviationColour().getARGB());
    key.add ((std::int64_t) strobeColour().getARGB());
    if (source.strobeOn())
    {
        // The bars' place, width and wash follow every step of the partials.
        for (const auto& partial : source.strobePartials())
            key.exact ((float) partial.phase).exact ((float) partial.rate).exact (partial.level);
        return key;
    }
    // The needle's pixel: along the scale, or at the dial's tip.
    const float deviation = juce::jlimit (-50.0f, 50.0f, source.cents());
    // Pixels per cent in each layout, with the same widths the painters take off. Full at 358 wide
    // leaves 358 - 158 = 200 for 100 cents, so 2 pixels a cent. For the dial it is the arc at the
    // tip: radius 100 and sweep 0.5 give 1 pixel a cent. Change these together with the layouts.
    const float width = (float) getWidth();
    const float pixelsPerCent = dial.radius > 0.0f ? dial.radius * dial.sweep / 50.0f
                                : compact          ? juce::jmax (0.0f, width - 20.0f - 64.0f - 54.0f - 6.0f) / 100.0f
                                                   : juce::jmax (0.0f, width - 36.0f - 96.0f - 8.0f - 18.0f) / 100.0f;
    key.pixel (deviation * pixelsPerCent);
    return key;
}

void TunerFace::paint (juce::Graphics& g)
{
    // The order is the precedence: poly goes before a dial, and a dial before the compact flag.
    // paintPoly() makes the dial, compact or full choice again for its own layout.
    if (source.polyActive())
        paintPoly (g);
    else if (dial.radius > 0.0f)
        paintDial (g);
    else if (compact)
        paintCompact (g);
    else
        paintFull (g);
}

void TunerFace::paintFull (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // The space inside margins of 18 at the sides and 10 above and below. The left column takes up
    // to 96 of it and the scale the rest: 358 wide gives a = 322, e = 96, r = 226. The limits keep
    // a tiny component from producing negative sizes.
    const float a = juce::jmax (0.0f, W - 36.0f), b = juce::jmax (0.0f, H - 20.0f);
    const float e = juce::jmin (a, 96.0f), r = a - e;
    const float reference = source.referenceHz();
    // Shown only when it differs from 440 after rounding: 440.4 stays hidden, 441 appears.
    if (juce::roundToInt (reference) != 440)
        text (g, referenceText (reference), { 18.0f, 10.0f, e, 20.0f }, smallPx, alpha (theme::accentLight, 0.8f),
              juce::Justification::centredLeft);
    text (g, statusText(), { 18.0f, b - 14.0f, e, 24.0f }, smallPx, statusColour(), juce::Justification::centredLeft);

    const int hum = humReading();
    // Hum takes the place of the note; the dash stands in when there is neither.
    if (hum != 0)
    {
        const juce::String s = "HUM " + juce::String (hum);
        const float t = font (24.0f).getStringWidthFloat (s) + 2.0f;
        // The right edge is fixed at e + 14 and the box grows to the left by the measured width,
        // so the text keeps clear of the scale.
        text (g, s, { e + 14.0f - t, 10.0f, t, b }, 24.0f, theme::text, juce::Justification::centredRight);
    }
    else if (shown())
    {
        const int note = reading().first;
        text (g, tuner::noteName (note), { 18.0f, 10.0f, juce::jmax (0.0f, e - 26.0f), b }, 52.0f,
              inTune() ? theme::inTune : theme::text, juce::Justification::centredRight);
        // The octave sits in the lower 58% of the height, like a subscript. In a full column the
        // name ends at e - 8 and the octave starts at e - 6, so they stay 2 apart.
        const float ow = juce::jmin (e, 24.0f);
        text (g, juce::String (tuner::octaveOf (note)), { e + 18.0f - ow, 0.42f * b + 10.0f, ow, 0.58f * b }, smallPx,
              alpha (theme::accentLight, 0.8f), juce::Justification::centredLeft);
    }
    else
    {
        g.setColour (alpha (theme::accentLight, 0.35f));
        g.fillRoundedRectangle (e / 2.0f + 3.0f, b / 2.0f + 7.5f, 30.0f, 5.0f, 2.5f);
    }

    const float gap = juce::jmin (r, 8.0f);
    const float x0 = e + 18.0f + gap;
    // Up to 18 stays free to the right of the scale, where half of the label at +50 reaches past
    // its mark. Taking the smaller of the two keeps s from going below 0.
    const float s = (r - gap) - juce::jmin (r - gap, 18.0f);
    // The bars use the scale's place, so ticks, labels and needle are skipped.
    if (source.strobeOn())
    {
        tuner::paintBars (g, { x0, 14.0f, juce::jmax (0.0f, s), juce::jmax (0.0f, b - 8.0f) }, source.strobePartials(),
                          shown(), strobeColour(), alpha (theme::accent, 0.16f), alpha (theme::accentLight, 0.5f), 48.0f,
                          3.0f);
        return;
    }
    // The bottom lh of the height holds the labels and sh above it the ticks; m is the middle line
    // the ticks are centred on.
    const float lh = juce::jmin (b, 24.0f), sh = b - lh, m = sh / 2.0f + 10.0f;
    // Maps -50 to +50 cents onto the scale's width: with s = 200, +25 lands 150 to the right of
    // x0.
    const auto xOf = [&] (float c) { return x0 + (c + 50.0f) * s / 100.0f; };
    for (int c = -50; c <= 50; c += 5)
    {
        // Every fifth tick is tall, at -50, -25, 0, 25 and 50; the remainder is 0 for the negative
        // ones too.
        const bool major = c % 25 == 0;
        const float h = major ? 0.8f * sh : 0.45f * sh;
        g.setColour (alpha (c == 0 ? theme::hot : theme::accent, major ? 0.9f : 0.4f));
        g.fillRect (juce::Rectangle<float> (xOf ((float) c) - 1.0f, m - h / 2.0f, 2.0f, h));
    }
    // Where the scale is too short for all five labels, 0 comes first, then the ends, then
    // the quarter marks, each only where it keeps clear of the labels already placed.
    std::vector<juce::Range<float>> placed;
    for (int c : { 0, -50, 50, -25, 25 })
    {
        const auto label = c > 0 ? "+" + juce::String (c) : juce::String (c);
        // Half the text plus 4 on each side, so two placed labels have at least 8 between their
        // texts. The wider 60 box below only serves to centre the text.
        const float half = font (smallPx).getStringWidthFloat (label) / 2.0f + 4.0f;
        const auto span = juce::Range<float> (xOf ((float) c) - half, xOf ((float) c) + half);
        if (std::any_of (placed.begin(), placed.end(), [span] (juce::Range<float> other) { return other.intersects (span); }))
            continue;
        placed.push_back (span);
        text (g, label, { xOf ((float) c) - 30.0f, b + 10.0f - lh, 60.0f, lh }, smallPx, alpha (theme::accentLight, 0.6f),
              juce::Justification::centred);
    }
    if (shown())
    {
        // A larger deviation parks the needle at the end of the scale: +73 cents is drawn at +50.
        const float d = juce::jlimit (-50.0f, 50.0f, source.cents());
        needle (g, { xOf (d) - 2.0f, 10.0f, 4.0f, sh }, 2.0f, 8.0f, deviationColour());
    }
}

void TunerFace::paintCompact (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // What is left of the width, used up from left to right by status, note cell, gap and scale.
    // Each piece takes at most what remains, so a narrow face loses its scale first and no width
    // turns negative.
    float a = juce::jmax (0.0f, W - 20.0f);
    const float b = juce::jmax (0.0f, H - 2.0f);
    const float w1 = juce::jmin (a, 64.0f);
    text (g, statusText(), { 10.0f, 1.0f, w1, b }, smallPx, statusColour(), juce::Justification::centredLeft);
    a -= w1;
    const float x1 = w1 + 10.0f;
    const int hum = humReading();
    const juce::String humText = "HUM " + juce::String (hum);
    // Hum text may need more than the usual 54, and the scale then gives up the difference.
    const float cell = hum != 0 ? juce::jmax (54.0f, font (smallPx).getStringWidthFloat (humText) + 4.0f) : 54.0f;
    const float w2 = juce::jmin (a, cell);
    a -= w2;
    const juce::Rectangle<float> cellBox (x1, 1.0f, w2, b);
    if (hum != 0)
        text (g, humText, cellBox, smallPx, theme::text, juce::Justification::centredLeft);
    else if (shown())
    {
        const int note = reading().first;
        text (g, tuner::noteName (note) + juce::String (tuner::octaveOf (note)), cellBox, smallPx,
              inTune() ? theme::inTune : theme::text, juce::Justification::centredLeft);
    }
    else
    {
        g.setColour (alpha (theme::accentLight, 0.35f));
        g.fillRoundedRectangle (x1 + 3.0f, b / 2.0f - 0.5f, 18.0f, 3.0f, 1.5f);
    }
    const float gap = juce::jmin (a, 6.0f);
    const float x3 = x1 + w2 + gap, s = a - gap;
    if (source.strobeOn())
    {
        tuner::paintBars (g, { x3, 3.0f, juce::jmax (0.0f, s), juce::jmax (0.0f, b - 4.0f) }, source.strobePartials(),
                          shown(), strobeColour(), alpha (theme::accent, 0.16f), alpha (theme::accentLight, 0.5f), 32.0f,
                          1.5f);
        return;
    }
    for (int c = -50; c <= 50; c += 5)
    {
        const bool major = c % 25 == 0;
        const float h = major ? 0.8f * b : 0.4f * b;
        g.setColour (alpha (c == 0 ? theme::hot : theme::accent, major ? 0.9f : 0.4f));
        // Subtracting half of the 1.5 width centres the tick on its cents, and the 1 added is the
        // top margin.
        g.fillRect (juce::Rectangle<float> (x3 + ((float) c + 50.0f) * s / 100.0f - 0.75f, b / 2.0f + 1.0f - h / 2.0f, 1.5f, h));
    }
    if (shown())
    {
        const float d = juce::jlimit (-50.0f, 50.0f, source.cents());
        needle (g, { x3 + (d + 50.0f) * s / 100.0f - 1.5f, 1.0f, 3.0f, b }, 1.5f, 5.0f, deviationColour());
    }
}

// A ball lit from above, with a thin dark rim. The dial layouts draw it last so that it lies over
// what meets at the pivot.
void TunerFace::paintHub (juce::Graphics& g, float cx, float cy, float k)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4a52), cx, cy - k, juce::Colour (0xff101013), cx, cy + k, false));
    g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);
    g.setColour (alpha (juce::Colours::black, 0.6f));
    g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 0.8f);
}

void TunerFace::paintDial (juce::Graphics& g)
{
    // The dial is given in the parent's coordinates, so this component's own position comes off to
    // get drawing coordinates.
    const float cx = dial.cx - (float) getX(), cy = dial.cy - (float) getY(), R = dial.radius;
    const float bx = dial.boxX - (float) getX(), by = dial.boxY - (float) getY(), bw = dial.boxWidth, bh = dial.boxHeight;
    const float k = 0.07f * R;
    // The bands go first, leaving texts and hub on top. At a radius of 100 they run from 28 to 86,
    // clear of the hub's 7.
    if (source.strobeOn())
        drawStrobeBands (g, { cx, cy }, 0.28f * R, 0.86f * R, dial.sweep, source.strobePartials(), shown(),
                         strobeColour(), alpha (theme::accent, 0.16f), alpha (theme::accentLight, 0.5f), 2.0f);

    const int hum = humReading();
    const juce::Rectangle<float> box (bx, by, bw, bh);
    if (hum != 0)
    {
        const juce::String s = "HUM " + juce::String (hum);
        // Widens the box about its own centre when the hum text is longer than a note.
        const float w = juce::jmax (bw, font (smallPx).getStringWidthFloat (s) + 4.0f);
        text (g, s, box.withSizeKeepingCentre (w, bh), smallPx, theme::text, juce::Justification::centred);
    }
    else if (shown())
    {
        const int note = reading().first;
        text (g, tuner::noteName (note) + juce::String (tuner::octaveOf (note)), box, smallPx,
              inTune() ? theme::inTune : theme::text, juce::Justification::centred);
    }
    else
    {
        g.setColour (alpha (theme::accentLight, 0.35f));
        g.fillRoundedRectangle (bx + bw / 2.0f - 9.0f, by + bh / 2.0f - 1.5f, 18.0f, 3.0f, 1.5f);
    }
    // Fills the space from the hub's lower edge to the top of the note box, and is twice that
    // box's width.
    text (g, statusText(), { cx - bw, cy + k, 2.0f * bw, by - cy - k }, smallPx, statusColour(), juce::Justification::centred);
    const float reference = source.referenceHz();
    if (juce::roundToInt (reference) != 440)
        text (g, referenceText (reference), { cx - bw, cy - 0.45f * R - bh / 2.0f, 2.0f * bw, bh }, smallPx,
              alpha (theme::accentLight, 0.8f), juce::Justification::centred);

    if (shown() && ! source.strobeOn())
    {
        // The needle is built pointing straight up with its pivot at the origin: the tip at -R, a
        // short tail at 0.14 R, and a taper from 3.2 to 1.2 wide.
        juce::Path p;
        p.startNewSubPath (-1.6f, 0.14f * R);
        p.lineTo (-0.6f, -R);
        p.lineTo (0.6f, -R);
        p.lineTo (1.6f, 0.14f * R);
        p.closeSubPath();
        const float d = juce::jlimit (-50.0f, 50.0f, source.cents());
        // The turn must come before the move, or the needle would swing about the component's
        // corner. Positive cents lean right: +25 with a sweep of 0.8 turns it by 0.4 radians.
        p.applyTransform (juce::AffineTransform::rotation (d * dial.sweep / 50.0f).translated (cx, cy));
        glowPath (g, p, deviationColour(), 6.0f);
        g.setColour (deviationColour());
        g.fillPath (p);
    }
    paintHub (g, cx, cy, k);
}

void TunerFace::paintPoly (juce::Graphics& g)
{
    // While off, the strings are asked for as not live, so the layout stays and the strings show
    // nothing.
    const auto strings = source.polyStrings (on);
    const auto style = stringsStyle();
    const double polyReference = source.polyReferenceHz();
    const bool otherReference = juce::roundToInt (polyReference) != 440;
    const float W = (float) getWidth(), H = (float) getHeight();

    if (dial.radius > 0.0f)
    {
        const float cx = dial.cx - (float) getX(), cy = dial.cy - (float) getY(), R = dial.radius;
        const float bx = dial.boxX - (float) getX(), by = dial.boxY - (float) getY(), bw = dial.boxWidth, bh = dial.boxHeight;
        const float k = 0.07f * R;
        // At most six strings, two to a row, with an odd one taking a row of its own: five strings
        // make three rows.
        const int n = juce::jlimit (0, 6, strings.count);
        const int rows = (n + 1) / 2;
        const float rowGap = 0.07f * smallPx;
        const float block = (float) rows * smallPx + (float) juce::jmax (0, rows - 1) * rowGap;
        // The last row ends level with the hub's lower edge, where the status text begins; more
        // rows grow upwards. Six strings make a block about 66.7 high.
        const float top = cy + k - block;
        const float label = tuner::labelWidth (strings, style);
        for (int i = 0; i < n; ++i)
        {
            // Even indices go left, odd ones right. The columns run from -0.58 R to -0.08 R and
            // from 0.08 R to 0.58 R, which leaves room between them for the hub of radius 0.07 R.
            const float x = cx - 0.58f * R + (float) (i % 2) * 0.66f * R;
            const float y = top + (float) (i / 2) * (smallPx + rowGap);
            tuner::paintReadout (g, { x, y, 0.5f * R, smallPx }, strings.strings[(size_t) i], style, label);
        }
        text (g, statusText(), { cx - bw, cy + k, 2.0f * bw, by - cy - k }, smallPx, statusColour(),
              juce::Justification::centred);
        // The note box is free here, as the strings carry their own names, so the reference goes
        // there.
        if (otherReference)
            text (g, referenceText ((float) polyReference), { bx, by, bw, bh }, smallPx, alpha (theme::accentLight, 0.8f),
                  juce::Justification::centred);
        paintHub (g, cx, cy, k);
        return;
    }
    if (compact)
    {
        // Below a width of 20 this is negative; the limits at its uses turn it into 0.
        const float w1 = juce::jmin (W - 20.0f, 64.0f);
        text (g, statusText(), { 10.0f, 1.0f, juce::jmax (0.0f, w1), juce::jmax (0.0f, H - 2.0f) }, smallPx,
              statusColour(), juce::Justification::centredLeft);
        const float rest = juce::jmax (0.0f, W - 20.0f - w1);
        const float gap = juce::jmin (rest, 6.0f);
        tuner::paint (g, { 10.0f + juce::jmax (0.0f, w1) + gap, 1.0f, rest - gap, juce::jmax (0.0f, H - 2.0f) }, strings,
                      style, 8.0f);
        return;
    }
    const float b = juce::jmax (0.0f, H - 20.0f), lh = juce::jmin (b, 24.0f);
    // One row shared by status on the left, reference on the right and the damping hint in the
    // middle.
    const juce::Rectangle<float> bottomRow (18.0f, b + 10.0f - lh, juce::jmax (0.0f, W - 36.0f), lh);
    text (g, statusText(), bottomRow, smallPx, statusColour(), juce::Justification::centredLeft);
    if (otherReference)
        text (g, referenceText ((float) polyReference), bottomRow, smallPx, alpha (theme::accentLight, 0.8f),
              juce::Justification::centredRight);
    bool together = false;
    // A single string in the pluck state is enough to bring up the hint.
    for (int i = 0; i < juce::jlimit (0, 6, strings.count); ++i)
        together = together || strings.strings[(size_t) i].state == tuner::Readout::pluck;
    if (together)
        text (g, juce::String (juce::CharPointer_UTF8 ("DAMP \xc2\xb7 PLUCK ALONE")), bottomRow, smallPx, theme::hot,
              juce::Justification::centred);
    // The cells take the height above the bottom row, less a gap of up to 6.
    drawNoteRow (g, { 18.0f, 10.0f, juce::jmax (0.0f, W - 36.0f), b - lh - juce::jmin (b - lh, 6.0f) }, strings, style,
                 font (26.125002f), 16.0f);
}
} // namespace face
