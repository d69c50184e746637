/*
 * Shows the tuner's reading as a note, cents and a needle or strobe scale, or as the polyphonic
 * readout. Both the timer and paint fetch a view from source and let frame turn it into texts,
 * colours and positions, so drawing code takes no decisions about the pitch. The timer reduces the
 * frame to what is visible and asks for a repaint when that differs from the last one it asked
 * for. The clock serves the blinking mute sign.
 */
#include "editor/widgets/TunerStrip.h"

#include "dsp/tuner/Notes.h"
#include "face/sources/TunerReadout.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
// frame takes two margins and two tops off the size as the literals 28 and 10, so a change here
// has to be made there as well.
constexpr float margin = 14.0f, top = 5.0f, columnWidth = 52.0f;

juce::Font nameFont()
{
    return ui::font (20.0f).withExtraKerningFactor (0.05f);
}

juce::Font smallFont (float kerning)
{
    return ui::font (13.0f).withExtraKerningFactor (kerning);
}

juce::Colour humFaded (juce::Colour c, int hum)
{
    return hum != 0 ? c.withMultipliedAlpha (0.4f) : c;
}
} // namespace

// The lambda keeps a reference, so the reading must outlive the strip.
TunerStrip::TunerStrip (const TunerReading& reading) : TunerStrip ([&reading] { return reading.view(); }) {}

TunerStrip::TunerStrip (Source s) : source (std::move (s)), clock ([] { return juce::Time::getMillisecondCounter(); })
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    startTimer (33);
}

TunerStrip::~TunerStrip()
{
    stopTimer();
}

void TunerStrip::setClock (std::function<uint32_t()> c)
{
    clock = std::move (c);
}

// The plus sign is decided before rounding and a minus comes with the number: 0.6 gives "+1 C",
// 0.4 gives "0 C" and -3.2 gives "-3 C".
juce::String TunerStrip::centsText (float cents)
{
    const int whole = (int) std::nearbyint (cents);
    return (cents >= 0.5f ? "+" : "") + juce::String (whole) + " C";
}

tuner::Style TunerStrip::style()
{
    using namespace ui::theme;
    return { smallFont (0.05f), text, textDim, inTune, hot, accent.withAlpha ((juce::uint8) 0x99), accentLight, 25.0f, 2.5f };
}

TunerStrip::Frame TunerStrip::frame (const TunerView& view, int width, int height)
{
    using namespace ui::theme;
    Frame f;
    const float w = (float) std::max (width - 28, 0), h = (float) std::max (height - 10, 0);
    f.inner = { margin, top, w, h };
    // The polyphonic face uses just the inner area and the readout, so the fields for a single
    // note are left at their defaults.
    if (view.polyView)
    {
        f.face = Frame::poly;
        f.readout = tuner::readout (view, view.reading);
        return f;
    }

    const float hz = view.frequencyHz;
    f.held = hz > 0.0f;
    f.needleCents = view.cents;
    // With a strobe note the cents are measured from that note's target and not from the nearest
    // note: 441 Hz against 440 gives about 3.9. The note stays on show when no pitch is held, but
    // its cents are then 0 and the hum is dropped.
    if (view.strobeShown && view.strobeNote >= 0)
    {
        f.note = view.strobeNote;
        f.cents = hz > 0.0f && view.strobeTargetHz > 0.0 ? (float) (1200.0 * std::log2 (hz / view.strobeTargetHz)) : 0.0f;
        f.humHz = f.held ? view.mainsHz : 0;
    }
    else if (f.held)
    {
        const auto n = frequencyToNote (hz, view.referenceHz > 0.0f ? view.referenceHz : 440.0f);
        f.note = n.note;
        f.cents = n.cents;
        f.humHz = view.mainsHz;
    }
    f.name = tuner::noteName (f.note);
    f.octave = tuner::octaveOf (f.note);
    // This tests the view's own cents, which also place the marker, and not f.cents, which fill
    // the text. Mains hum rules out the in-tune colour however close the pitch is.
    f.inTune = f.held && std::abs (view.cents) <= 2.5f && f.humHz == 0;

    // The name gets its width first, then the cents, and the scale takes the rest less a 9 px gap
    // at each side. A width of 300 leaves 272: the name spans 14 to 66, the scale 75 to 225 and
    // the cents 234 to 286.
    const float nameWidth = std::min (w, columnWidth);
    const float rest = w - nameWidth;
    const float centsWidth = std::min (rest, columnWidth);
    f.nameArea = { margin, top, nameWidth, h };
    f.centsArea = { margin + w - centsWidth, top, centsWidth, h };
    f.scale = { margin + nameWidth + 9.0f, top, std::max (rest - centsWidth - 18.0f, 0.0f), h };
    f.centreY = h / 2.0f + top;

    f.nameColour = f.inTune ? inTune : text;
    f.centsColour = humFaded (textMuted, f.humHz);
    if (f.held)
        f.centsText = centsText (f.cents);
    const auto drift = f.inTune ? inTune : tuner::blend (inTune, hot, view.cents, 25.0f);
    f.markerColour = humFaded (drift, f.humHz);
    f.barColour = f.humHz != 0 ? accentLight.withMultipliedAlpha (0.4f) : drift;
    f.marker = f.held;
    // The range from -50 to 50 cents maps onto the scale's width, and readings beyond it rest at
    // the ends. On a scale from 75 that is 150 wide, 10 cents gives 60 * 1.5 + 75 = 165.
    f.markerX = (std::clamp (view.cents, -50.0f, 50.0f) + 50.0f) * f.scale.getWidth() / 100.0f + f.scale.getX();
    if (view.strobeShown)
    {
        f.face = Frame::strobe;
        for (size_t k = 0; k < f.partials.size(); ++k)
            f.partials[k] = { (double) view.partials[k].wheel, (double) view.partials[k].driftRate, view.partials[k].relativeAmplitude };
    }
    return f;
}

void TunerStrip::paint (juce::Graphics& g)
{
    using namespace ui::theme;
    // The frame is built afresh instead of taken from the last tick, so a repaint that the timer
    // did not ask for, such as after a resize, still shows the current reading and layout.
    const auto f = frame (source());
    g.setColour (buttonFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 9.0f);
    if (f.face == Frame::poly)
    {
        tuner::paint (g, f.inner, f.readout, style(), 8.0f);
        return;
    }

    const float h = f.inner.getHeight();
    // Hum takes the place of the note name, so a mains frequency is not read as a played note.
    if (f.humHz != 0)
    {
        const auto font = smallFont (0.05f);
        const float humWidth = font.getStringWidthFloat ("HUM");
        g.setFont (font);
        g.setColour (text);
        g.drawText ("HUM", juce::Rectangle<float> (margin, top, humWidth, h), juce::Justification::centredLeft, false);
        g.setColour (textMuted);
        const float from = margin + humWidth + 3.0f;
        g.drawText (juce::String (f.humHz), juce::Rectangle<float> (from, top, std::max (f.nameArea.getRight() - from, 0.0f), h),
                    juce::Justification::centredLeft, false);
    }
    else if (! f.held)
    {
        g.setColour (textDim);
        // The top edge at h / 2 + 3 puts the middle of this 4 px dash at h / 2 + 5, level with the
        // scale's centre.
        g.fillRoundedRectangle ({ margin, h / 2.0f + 3.0f, 30.0f, 4.0f }, 2.0f);
    }
    else
    {
        const auto font = nameFont();
        const float nameWidth = font.getStringWidthFloat (f.name);
        g.setFont (font);
        g.setColour (f.nameColour);
        g.drawText (f.name, juce::Rectangle<float> (margin, top, nameWidth, h), juce::Justification::centredLeft, false);
        // The 20 px are the 14 px margin plus a 6 px gap after the name. The octave's box starts
        // 35% down and ends at the inner bottom, which sets it lower than the name.
        const float x = nameWidth + 20.0f, y = h * 0.35f + top;
        g.setFont (smallFont (0.05f));
        g.setColour (textMuted);
        g.drawText (juce::String (f.octave), juce::Rectangle<float> (x, y, std::max (f.nameArea.getRight() - x, 0.0f), h + top - y),
                    juce::Justification::centredLeft, false);
    }

    if (f.held)
    {
        g.setFont (smallFont (0.12f));
        g.setColour (f.centsColour);
        g.drawText (f.centsText, f.centsArea, juce::Justification::centredRight, false);
    }

    if (f.face == Frame::strobe)
        tuner::paintBars (g, f.scale, f.partials, f.held, f.barColour, accent.withAlpha ((juce::uint8) 0x29),
                          accentLight.withAlpha ((juce::uint8) 0x80), 32.0f, 1.5f);
    else
        paintNeedle (g, f, mutedNow());
}

// The sign is on for 500 ms and off for 500 ms: 1200 ms gives 2, which is even and on, and 1700 ms
// gives 3 and off.
bool TunerStrip::mutedNow() const
{
    return mutedQuery && mutedQuery() && (clock() / 500u) % 2u == 0u;
}

bool TunerStrip::Drawn::sameAs (const Drawn& o) const noexcept
{
    // A marker that moved by less than half a pixel draws the same: no repaint for it.
    const auto samePartials = [&] {
        // Partials are compared exactly, without the marker's tolerance, so any change in a
        // wheel's phase counts as a new picture.
        for (size_t k = 0; k < partials.size(); ++k)
            if (partials[k].phase != o.partials[k].phase || partials[k].rate != o.partials[k].rate
                || partials[k].level != o.partials[k].level)
                return false;
        return true;
    };
    return face == o.face && held == o.held && marker == o.marker && muted == o.muted && name == o.name && centsText == o.centsText
           && octave == o.octave && humHz == o.humHz && nameColour == o.nameColour && centsColour == o.centsColour
           && markerColour == o.markerColour && barColour == o.barColour && std::abs (markerX - o.markerX) < 0.5f
           && scale == o.scale && samePartials();
}

TunerStrip::Drawn TunerStrip::drawnOf (const Frame& f) const
{
    Drawn d;
    d.face = f.face;
    d.held = f.held;
    d.marker = f.marker;
    // The blink counts for the needle face alone, since the strobe face does not draw the sign and
    // would otherwise repaint twice a second for nothing.
    d.muted = f.face == Frame::needle && mutedNow();
    d.name = f.name;
    d.centsText = f.centsText;
    d.octave = f.octave;
    d.humHz = f.humHz;
    d.nameColour = f.nameColour.getARGB();
    d.centsColour = f.centsColour.getARGB();
    d.markerColour = f.markerColour.getARGB();
    d.barColour = f.barColour.getARGB();
    d.markerX = f.markerX;
    d.partials = f.partials;
    d.scale = f.scale;
    return d;
}

// The polyphonic face is repainted at each tick without a comparison. Clearing lastDrawn there
// makes the first tick back on another face repaint too, as there is nothing to match.
void TunerStrip::timerCallback()
{
    const auto f = frame (source());
    if (f.face != Frame::poly)
    {
        auto d = drawnOf (f);
        if (lastDrawn.has_value() && lastDrawn->sameAs (d))
            return;
        // Compared with the last repaint, not the last tick, so that a slow creep still moves it.
        lastDrawn = std::move (d);
    }
    else
        lastDrawn.reset();
    ++asked;
    repaint();
}

void TunerStrip::paintNeedle (juce::Graphics& g, const Frame& f, bool muted) const
{
    using namespace ui::theme;
    const auto& s = f.scale;
    const float L = s.getX(), N = s.getWidth(), K = s.getHeight(), M = f.centreY;
    if (N > 0.0f && K > 0.0f)
    {
        juce::ColourGradient band (accent.withAlpha ((juce::uint8) 0x61), L, M, accent.withAlpha ((juce::uint8) 0x61), L + N, M, false);
        // The tint shows at both ends of the scale and fades to nothing between 35% and 65% of its
        // width, which leaves the middle to the in-tune glow drawn next.
        band.addColour (0.35, accent.withAlpha ((juce::uint8) 0));
        band.addColour (0.65, accent.withAlpha ((juce::uint8) 0));
        g.setGradientFill (band);
        g.fillRect (s);
        g.setGradientFill (juce::ColourGradient (inTune.withAlpha ((juce::uint8) 0x3d), L + N / 2.0f, M,
                                                 inTune.withAlpha ((juce::uint8) 0), L + N / 2.0f + 0.07f * N, M, true));
        g.fillRect (s);
    }

    // One tick stands every 5 cents: the centre is the tallest on a scale of usual height,
    // multiples of 25 take half the height and the others 0.3 of it. This uses the marker's
    // mapping, shifted left by half a pixel.
    for (int c = -50; c <= 50; c += 5)
    {
        const float x = (float) (c + 50) * N / 100.0f + L - 0.5f;
        if (c == 0)
        {
            g.setColour (accentLight);
            g.fillRect (juce::Rectangle<float> (2.0f, K - 4.0f).withCentre ({ x, M }));
        }
        else
        {
            const bool major = c % 25 == 0;
            g.setColour (hot.withAlpha ((juce::uint8) (major ? 0xe6 : 0x80)));
            g.fillRect (juce::Rectangle<float> (1.0f, (major ? 0.5f : 0.3f) * K).withCentre ({ x, M }));
        }
    }
    g.setColour (accentLight.withAlpha ((juce::uint8) 0x40));
    g.fillRoundedRectangle ({ L + N / 2.0f - 2.5f, top, 5.0f, K }, 2.5f);

    if (f.marker)
    {
        // Three bars of falling width and rising strength make a glow, drawn widest first so that
        // the core ends on top. They are taller than the scale and stand out at both its edges.
        // Multiplying the alpha keeps the fading that hum has already put into the colour.
        const float V = f.markerX, k = K + 4.0f;
        const auto S = f.markerColour;
        g.setColour (S.withMultipliedAlpha (0.18f));
        g.fillRoundedRectangle (juce::Rectangle<float> (10.0f, k + 4.0f).withCentre ({ V, M }), 5.0f);
        g.setColour (S.withMultipliedAlpha (0.45f));
        g.fillRoundedRectangle (juce::Rectangle<float> (5.0f, k + 2.0f).withCentre ({ V, M }), 2.5f);
        g.setColour (S);
        g.fillRoundedRectangle (juce::Rectangle<float> (2.5f, k).withCentre ({ V, M }), 1.25f);
    }

    if (muted)
    {
        juce::Path speaker;
        speaker.startNewSubPath (L + 4.0f, M - 2.1f);
        speaker.lineTo (L + 8.0f, M - 2.1f);
        speaker.lineTo (L + 12.8f, M - 7.0f);
        speaker.lineTo (L + 12.8f, M + 7.0f);
        speaker.lineTo (L + 8.0f, M + 2.1f);
        speaker.lineTo (L + 4.0f, M + 2.1f);
        speaker.closeSubPath();
        g.setColour (hot);
        g.fillPath (speaker);
        g.drawLine (L + 14.88f, M - 2.8f, L + 20.0f, M + 2.8f, 1.5f);
        g.drawLine (L + 14.88f, M + 2.8f, L + 20.0f, M - 2.8f, 1.5f);
    }
}

// A right press without a handler ends here and does not fall through to onLeftClick; a press of
// any other button counts as a left one. The right handler gets a screen position, the left one
// the whole event.
void TunerStrip::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (e.getScreenPosition());
    }
    else if (onLeftClick)
        onLeftClick (e);
}
