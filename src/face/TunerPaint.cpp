/*
 * Draws tuner read-outs from plain values: a row of strings, each a note name beside a small dial,
 * and three strobe rows. Control runs from the whole row through one string to its dial, where the
 * string's state picks a dash, a pick, the word FAR or a scale with a marker. Nothing is kept
 * between calls; colours, font and sizes come in with each call. The label width is measured over
 * all drawn strings and handed down, so that their dials line up.
 */
#include "face/TunerPaint.h"

#include <algorithm>
#include <cmath>

namespace tuner
{
juce::String noteName (int note)
{
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The second remainder lifts negative notes into range: -1 gives -1 + 12 = 11, "B". Note 69
    // gives 9, "A".
    return names[((note % 12) + 12) % 12];
}

int octaveOf (int note) noexcept
{
    // Note 60 is C4: 60 / 12 - 1 = 4.
    return note / 12 - 1;
}

juce::Colour blend (juce::Colour inTune, juce::Colour far, float cents, float span)
{
    // The sign of the cents does not matter: -12.5 over a span of 25 gives 0.5. A span of 0 or
    // less gives the far colour, which also avoids dividing by 0.
    const float share = span > 0.0f ? std::clamp (std::abs (cents) / span, 0.0f, 1.0f) : 1.0f;
    return inTune.interpolatedWith (far, share);
}

float labelWidth (const Readout& readout, const Style& style)
{
    float widest = 0.0f;
    for (int i = 0; i < std::clamp (readout.count, 0, 6); ++i)
        widest = std::max (widest, style.font.getStringWidthFloat (noteName (readout.strings[(size_t) i].note)));
    // Adds a quarter of the font's height as the gap before the dial and rounds up: 20.3 at a
    // height of 16 gives 25.
    return std::ceil (widest + style.font.getHeight() / 4.0f);
}

void paint (juce::Graphics& g, juce::Rectangle<float> area, const Readout& readout, const Style& style, float gap)
{
    const int n = std::min (readout.count, 6);
    // Leaves before the division by n below.
    if (n < 1)
        return;
    const float label = labelWidth (readout, style);
    // Six strings in 170 with gaps of 10 get (170 - 50) / 6 = 20 each. Gaps wider than the area
    // give a width of 0.
    const float width = std::max ((area.getWidth() - (float) (n - 1) * gap) / (float) n, 0.0f);
    for (int i = 0; i < n; ++i)
        paintReadout (g, { area.getX() + (float) i * (width + gap), area.getY(), width, area.getHeight() },
                      readout.strings[(size_t) i], style, label);
}

void paintReadout (juce::Graphics& g, juce::Rectangle<float> column, const Readout::String& s, const Style& style,
                   float label)
{
    g.setFont (style.font);
    const auto name = noteName (s.note);
    const float cw = column.getWidth();
    // Where the space beside the name is too narrow for the word FAR, a plus or minus takes its
    // place and still tells the direction.
    if (s.state == Readout::far && cw - label < style.font.getStringWidthFloat ("FAR"))
    {
        const float part = std::min (cw, label);
        g.setColour (style.far);
        g.drawText (name, column.withWidth (part), juce::Justification::centredLeft, false);
        g.drawText (s.sharp ? "+" : "-", column.withTrimmedLeft (part), juce::Justification::centred, false);
        return;
    }
    g.setColour (s.inTune ? style.inTune : s.state != Readout::nothing ? style.text
                                                                       : style.dim);
    g.drawText (name, column.withWidth (std::min (cw, label)), juce::Justification::centredLeft, false);
    paintDial (g, column.withTrimmedLeft (std::min (cw, label)), s, style);
}

void paintDial (juce::Graphics& g, juce::Rectangle<float> area, const Readout::String& s, const Style& style)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), a = area.getHeight();
    const float c = a / 2.0f, b = style.font.getHeight();
    switch (s.state)
    {
        case Readout::nothing:
        {
            // The dash follows the font but stays under half of a narrow dial, and is at least 2
            // high so that it remains visible.
            const float dw = std::min (0.85f * b, 0.45f * w), dh = std::max (0.14f * b, 2.0f);
            g.setColour (style.dim);
            g.fillRoundedRectangle (juce::Rectangle<float> (dw, dh).withCentre (area.getCentre()), dh / 2.0f);
            break;
        }
        case Readout::pluck:
            paintPick (g, area.getCentreX(), area.getCentreY(), 0.85f * std::min (b, a), style.far);
            break;
        case Readout::far:
        {
            g.setColour (style.far);
            g.setFont (style.font);
            // The word shows its direction by leaning right when sharp and left when flat. That
            // only reads with room to spare, so at 1.6 times its width or less it is centred.
            const bool room = w > 1.6f * style.font.getStringWidthFloat ("FAR");
            const auto where = ! room    ? juce::Justification::centred
                               : s.sharp ? juce::Justification::centredRight
                                         : juce::Justification::centredLeft;
            g.drawText ("FAR", area, where, false);
            break;
        }
        case Readout::reading:
        {
            g.setColour (style.line);
            g.fillRect (x, y + c - 0.5f, w, 1.0f);
            g.fillRect (x, y + c - a / 4.0f, 1.0f, a / 2.0f);
            g.fillRect (x + w - 1.0f, y + c - a / 4.0f, 1.0f, a / 2.0f);
            g.setColour (style.centre);
            g.fillRect (x + w / 2.0f - 0.75f, y + c - 0.45f * a, 1.5f, 0.9f * a);
            const float mw = style.markerWidth;
            // Keeps the whole marker inside the dial. In a dial narrower than the marker hi would
            // fall below lo, which std::clamp does not allow, so it is raised to lo.
            const float lo = x + mw / 2.0f, hi = std::max (lo, x + w - mw / 2.0f);
            // With x = 0 and w = 100, +20 cents lands at 70; +50 lands at 100 and is held at 98
            // for a marker 4 wide.
            const float mx = std::clamp ((s.cents + 50.0f) * w / 100.0f + x, lo, hi);
            g.setColour (s.inTune ? style.inTune : blend (style.inTune, style.far, s.cents, style.span));
            g.fillRoundedRectangle ({ mx - mw / 2.0f, y, mw, a }, mw / 2.0f);
            break;
        }
        default: break;
    }
}

// An outline about the centre, 0.86 s across at its upper corners, running along the top, down the
// right side to the tip and back up the left. The sides mirror each other, so change their numbers
// in pairs.
void paintPick (juce::Graphics& g, float cx, float cy, float s, juce::Colour colour)
{
    juce::Path p;
    p.startNewSubPath (cx - 0.43f * s, cy - 0.38f * s);
    p.cubicTo (cx - 0.258f * s, cy - 0.54f * s, cx + 0.258f * s, cy - 0.54f * s, cx + 0.43f * s, cy - 0.38f * s);
    p.cubicTo (cx + 0.447f * s, cy + 0.05f * s, cx + 0.138f * s, cy + 0.42f * s, cx, cy + 0.5f * s);
    p.cubicTo (cx - 0.138f * s, cy + 0.42f * s, cx - 0.447f * s, cy + 0.05f * s, cx - 0.43f * s, cy - 0.38f * s);
    p.closeSubPath();
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (std::max (0.09f * s, 1.2f)));
}

// Row 0 is the bottom one. A height of 65 with gaps of 2.5 gives rows 20 high, the last starting
// at the area's top.
std::array<juce::Rectangle<float>, 3> barRows (juce::Rectangle<float> area, float gap) noexcept
{
    const float o = std::max ((area.getHeight() - 2.0f * gap) / 3.0f, 0.0f);
    std::array<juce::Rectangle<float>, 3> rows;
    for (int i = 0; i < 3; ++i)
        rows[(size_t) i] = { area.getX(), area.getBottom() - (float) (i + 1) * o - (float) i * gap, area.getWidth(), o };
    return rows;
}

void paintBars (juce::Graphics& g, juce::Rectangle<float> area, const StrobePartials& partials, bool held,
                juce::Colour bar, juce::Colour rowColour, juce::Colour wash, float period, float gap)
{
    static constexpr int harmonics[] { 1, 2, 4 };
    const auto rows = barRows (area, gap);
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& row = rows[i];
        g.setColour (rowColour);
        g.fillRect (row);
        // Without a held note only the empty rows are drawn.
        if (! held)
            continue;
        const auto& p = partials[i];
        const double k = harmonics[i];
        // Drift counts times the row's factor: up to 8 is fully steady, from 14 not at all. A rate
        // of 3 gives 3, 6 and 12, so 1, 1 and about 0.33: the upper row blurs first.
        const float steadiness = (float) std::clamp (1.0 - (std::abs (p.rate) * k - 8.0) / 6.0, 0.0, 1.0);
        // Levels up to 0.05 count as silent and from 0.5 as full; 0.275 gives 0.5.
        const float level = std::clamp ((p.level - 0.05f) / 0.45f, 0.0f, 1.0f);
        const float washShare = (1.0f - steadiness) * level * 0.5f;
        if (washShare > 0.0f)
        {
            g.setColour (wash.withMultipliedAlpha (washShare));
            g.fillRect (row);
        }
        const float strength = level > 0.0f ? (0.7f * level + 0.3f) * 0.5f * steadiness : 0.0f;
        // A period of 0 would also leave the loop below with a step of 0, and it would never end.
        if (! (strength > 0.0f) || ! (period > 0.0f))
            continue;
        // A period of 48 puts bars 48, 24 and 12 apart in the three rows.
        const float e = period / (float) k;
        const float offset = (float) std::fmod (p.phase * period, (double) e);
        // At least 2 wide to stay visible, but never over half the spacing; the second limit wins
        // when the spacing is under 4.
        const float width = std::min (std::max (e * strength, 2.0f), e / 2.0f);
        // Restores the clip at the end of each pass, so one row's clip does not cut the next.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (row.toNearestInt());
        g.setColour (bar);
        // Starts a spacing early so that a bar sliding in at the left edge is drawn in part. Each
        // bar is centred in the first half of its spacing, so a change of width does not shift it.
        for (float x = area.getX() + offset - e; x < area.getRight(); x += e)
            g.fillRect (x + (e / 2.0f - width) / 2.0f, row.getY(), width, row.getHeight());
    }
}
} // namespace tuner
