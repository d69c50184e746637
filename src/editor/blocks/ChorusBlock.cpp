/*
 * Shows the chorus as a mix rail, a picture and a rate rail, with the block's menu on a click. The
 * picture's timer copies recent phases from the processor chain's ring into a local trail, and
 * paint draws only from that copy plus the current parameters. Each tick also tells the chain
 * through chorusTrailWanted whether the trail is wanted, and the destructor withdraws that
 * request. The bottom strip of the picture has its own crossover list, while other clicks go
 * through onClick to the owning block.
 */
#include "editor/blocks/ChorusBlock.h"
#include "face/Showing.h"

#include "face/Menus.h"
#include "editor/blocks/FilterBlock.h"
#include "editor/menus/BassMenus.h"
#include "face/Fonts.h"
#include "face/PlainValue.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "editor/blocks/BlockParameters.h"
#include "processor/AmpProcessor.h"

#include <cmath>

using blockparams::parameterOf;

namespace
{
// The list's item ids are positions here plus one, so reordering the values changes what an id
// means.
constexpr float crossovers[] = { 200.0f, 250.0f, 300.0f, 400.0f, 500.0f };
const juce::Colour valueColour { ui::theme::argb::accentLight };

/** Each channel moved toward white by 0.35, as the hovered value is drawn. */
juce::Colour brightened (juce::Colour c)
{
    // The distance to 255 is divided by 1.35: 120 lies 135 away, which becomes 100, giving 155. A
    // channel at 255 stays there, and alpha is left alone.
    const auto up = [] (juce::uint8 v) { return (juce::uint8) (int) (255.0 - (255.0 - v) / 1.35); };
    return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
}
} // namespace

ChorusPicture::ChorusPicture (AmpProcessor& p)
    : processor (p), mix (parameterOf (p, "chorus")), crossover (parameterOf (p, "chorus_crossover_hz")),
      mixAttachment (mix, [this] (float) { repaint(); }), crossoverAttachment (crossover, [this] (float) { repaint(); })
{
    startTimer (20);
}

ChorusPicture::~ChorusPicture()
{
    // Stopped before the flag is cleared, so that no later tick can set it again.
    stopTimer();
    processor.chain().chorusTrailWanted.store (false);
}

float ChorusPicture::mixShare() const
{
    const float s = plainValue (mix);
    // A value that is not finite would spoil every radius derived from it, so it draws as half
    // mix.
    return std::isfinite (s) ? juce::jlimit (0.0f, 1.0f, s) : 0.5f;
}

float ChorusPicture::crossoverHz() const { return plainValue (crossover); }

int ChorusPicture::channels() const { return processor.workChannelCount() >= 2 ? 2 : 1; }

juce::Point<float> ChorusPicture::dotPosition (float p, int channel, float radius) const
{
    // The same 36 pixels that paint keeps for the strip, so the dots share the centre of the
    // rings.
    const float a = (float) std::max (0, getHeight() - 36);
    // Phase runs anticlockwise from three o'clock, with y subtracted because screen y grows
    // downwards. Channel 1 is a quarter turn ahead: at phase 0.25 channel 0 is at the top and
    // channel 1 at the left.
    const double theta = juce::MathConstants<double>::twoPi * p + (channel == 1 ? juce::MathConstants<double>::halfPi : 0.0);
    return { (float) getWidth() / 2.0f + (float) std::cos (theta) * radius, a / 2.0f - (float) std::sin (theta) * radius };
}

juce::PopupMenu ChorusPicture::crossoverItems() const
{
    juce::PopupMenu menu;
    const float current = crossoverHz();
    // The tick needs a match within half a hertz; a crossover of 275 Hz, say, leaves every item
    // unticked.
    for (int i = 0; i < (int) std::size (crossovers); ++i)
        menu.addItem (i + 1, juce::String (juce::roundToInt (crossovers[i])) + " Hz", true, std::abs (current - crossovers[i]) < 0.5f);
    return menu;
}

void ChorusPicture::openCrossoverList()
{
    // The answer arrives through a callback, by which time the picture may be gone; the safe
    // pointer then reads as null.
    juce::Component::SafePointer<ChorusPicture> self (this);
    ui::showListAt (crossoverItems(), juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (stripArea())), [self] (int id) {
        // Ids start at 1, so this also drops the 0 of a dismissed menu before it can index the
        // array.
        if (self == nullptr || id < 1 || id > (int) std::size (crossovers))
            return;
        auto& workspace = self->processor.workspace();
        workspace.beginEdit();
        params::setPlainById (self->processor.parameters(), "chorus_crossover_hz", crossovers[id - 1]);
        workspace.endEdit();
    });
}

void ChorusPicture::timerCallback()
{
    const bool visible = face::showing (*this);
    // Written on every tick and ahead of the early return, so that hiding the picture also
    // withdraws the request.
    processor.chain().chorusTrailWanted.store (visible);
    if (! visible)
        return;
    const auto& ring = processor.chain().chorusTrail();
    const int n = ring.count.load();
    // The count keeps growing while the ring wraps, so the newest m entries are n - m to n - 1.
    // With n = 500 and m = 100, the loop reads entries 400 to 499, oldest first.
    const int m = std::min (n, trailRoom);
    for (int i = 0; i < m; ++i)
    {
        const int k = n - m + i;
        const auto& e = ring.entries[(size_t) (k % dsp::ChorusTrace::ringSize)];
        // Entry k is good only if its sequence reads k + 1 both before and after its fields. An
        // entry overwritten meanwhile shows another number and is marked invalid, so the order of
        // these four loads matters.
        const int before = e.sequence.load();
        const float p = e.phase.load();
        const int joined = e.continues.load();
        const int after = e.sequence.load();
        trail[(size_t) i] = { p, joined != 0, before == k + 1 && after == k + 1 };
    }
    length = m;
    // The dot takes the newest valid phase; if none is valid, it stays where it was.
    for (int i = m - 1; i >= 0; --i)
        if (trail[(size_t) i].valid)
        {
            phase = trail[(size_t) i].phase;
            break;
        }
    // An unchanged count means no new entries, so no repaint; parameter changes repaint through
    // their attachments.
    if (n != seen)
    {
        seen = n;
        repaint();
    }
}

void ChorusPicture::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float a = std::max (0.0f, h - 36.0f);
    const float cx = w / 2.0f, cy = a / 2.0f;
    // Leaves room outside the full-mix ring for the dots and letters. A 200 by 236 picture gives a
    // = 200 and big = 83, so half mix draws at radius 41.5.
    const float big = std::max (std::min (a, w) / 2.0f - 12.0f - 5.0f, 4.0f);
    const float r = mixShare() * big;

    g.setColour (ui::theme::accentLight.withAlpha ((juce::uint8) 0x59));
    g.drawEllipse (cx - big, cy - big, 2.0f * big, 2.0f * big, 1.0f);
    if (r > 0.5f)
    {
        g.setColour (ui::theme::hot);
        g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.2f);
    }
    g.setColour (ui::theme::accentLine);
    g.fillRect (juce::Rectangle<float> (cx - 3.5f, cy - 0.5f, 7.0f, 1.0f));
    g.fillRect (juce::Rectangle<float> (cx - 0.5f, cy - 3.5f, 1.0f, 7.0f));

    const int count = channels();
    arcs = 0;
    if (r > 0.5f)
        for (int i = 1; i < length; ++i)
        {
            const auto& prev = trail[(size_t) i - 1];
            const auto& cur = trail[(size_t) i];
            if (! prev.valid || ! cur.valid || ! cur.connected)
                continue;
            // Adds a turn when the phase wraps: 0.95 to 0.05 gives 0.1. A backward step from 0.5
            // to 0.4 gives 0.9 and is dropped by the test below.
            const float d = cur.phase - prev.phase + (prev.phase > cur.phase ? 1.0f : 0.0f);
            // A jump of more than a quarter turn is a gap, not a sweep.
            if (d > 0.25f)
                continue;
            // Opacity climbs to 0.7 at the newest segment. The divisor is at least 1, since the
            // loop runs only for a length of 2 or more.
            const float o = 0.7f * (float) i / (float) (length - 1);
            g.setColour (ui::theme::accent.withAlpha ((juce::uint8) juce::roundToInt (o * 255.0f)));
            for (int j = 0; j < count; ++j)
            {
                // JUCE arcs measure clockwise from twelve o'clock, whereas dotPosition goes
                // anticlockwise from three, hence the quarter turn minus the phase angle.
                // Advancing phase therefore lowers the arc's angle.
                const float alpha = juce::MathConstants<float>::halfPi
                                    - (juce::MathConstants<float>::twoPi * prev.phase + (j == 1 ? juce::MathConstants<float>::halfPi : 0.0f));
                juce::Path arc;
                arc.addCentredArc (cx, cy, r, r, 0.0f, alpha, alpha - juce::MathConstants<float>::twoPi * d, true);
                g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                ++arcs;
            }
        }

    const auto letterFont = face::typeface() != nullptr ? ui::fontOf (face::typeface(), 13.0f) : juce::Font (13.0f, juce::Font::bold);
    for (int j = 0; j < count; ++j)
    {
        const auto p = dotPosition (phase, j, r);
        g.setColour (ui::theme::accent);
        g.fillEllipse (p.x - 4.5f, p.y - 4.5f, 9.0f, 9.0f);
        // With one channel there is nothing to tell apart, so the letters are left out.
        if (count == 2)
        {
            const auto q = dotPosition (phase, j, r + 12.0f);
            g.setColour (juce::Colour (0xffece9f6));
            face::drawTrackedText (g, j == 0 ? "L" : "R", { q.x - 8.0f, q.y - 7.5f, 16.0f, 15.0f }, letterFont, 0.0f,
                                   juce::Justification::centred);
        }
    }

    const float t = h - 34.0f;
    const auto font = ui::font (13.0f);
    g.setColour (ui::theme::accentLight.withAlpha ((juce::uint8) 0xbf));
    face::drawTrackedText (g, "MONO", { 0.0f, t, w, 17.0f }, font, 0.06f, juce::Justification::centred);
    const auto value = juce::String (juce::roundToInt (crossoverHz())) + " Hz";
    const float tw = face::trackedTextWidth (value, font, 0.04f);
    // The 12 extra pixels hold the chevron, so text and chevron are centred together. For a text
    // 40 wide, the box starts 26 left of centre and the chevron's middle lies 47 from that start.
    const juce::Rectangle<float> box (w / 2.0f - (tw + 12.0f) / 2.0f, t + 17.0f, tw + 1.0f, 17.0f);
    const auto colour = hover ? brightened (valueColour) : valueColour;
    g.setColour (colour);
    face::drawTrackedText (g, value, box, font, 0.04f, juce::Justification::centredLeft);
    const float c = box.getX() + tw + 7.0f, e = t + 24.5f;
    juce::Path chevron;
    chevron.startNewSubPath (c - 3.0f, e);
    chevron.lineTo (c, e + 3.0f);
    chevron.lineTo (c + 3.0f, e);
    g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void ChorusPicture::mouseMove (const juce::MouseEvent& e)
{
    const bool over = stripArea().contains (e.getPosition());
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    // Repaints only when the pointer crosses the strip's edge, not on every move.
    if (over != hover)
    {
        hover = over;
        repaint();
    }
}

void ChorusPicture::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void ChorusPicture::mouseDown (const juce::MouseEvent& e)
{
    // A popup click on the strip falls through to onClick, so it opens the block's menu like a
    // click elsewhere on the picture.
    if (! e.mods.isPopupMenu() && stripArea().contains (e.getPosition()))
    {
        openCrossoverList();
        return;
    }
    if (onClick)
        onClick (e.getScreenPosition());
}

ChorusBlock::ChorusBlock (AmpProcessor& p)
    : BlockFrame ("CHORUS", 1), processor (p), mix (parameterOf (p, "chorus"), &parameterOf (p, "chorus_on"), 0.0f, 1.0f, false),
      rate (parameterOf (p, "chorus_rate_hz"), nullptr, 0.1f, 5.0f, false), chorusPicture (p)
{
    shieldWhenOff = false;
    bass::asBassAmount (mix, "MIX");
    mix.setTooltip ("MIX: WET/DRY");
    // The switch at 9.95 avoids "10.0 Hz", since one decimal would round up there; 0.8 reads "0.8
    // Hz".
    rate.configure (
        "RATE", [] (float hz) { return (hz < 9.95f ? juce::String (hz, 1) : juce::String (hz, 0)) + " Hz"; }, 1.0f, 1);
    rate.logScale = true;
    rate.setTooltip ("RATE");
    // A rail drag is one undo step.
    mix.onGesture = blockparams::undoStepPerDrag (processor);
    rate.onGesture = mix.onGesture;

    addAndMakeVisible (mix);
    addAndMakeVisible (chorusPicture);
    addAndMakeVisible (rate);

    // The click position is ignored: the picture and both rails open the same menu for the whole
    // block.
    const auto menuAt = [this] (juce::Point<int>) { openMenu(); };
    chorusPicture.onClick = menuAt;
    mix.onClickAt = menuAt;
    rate.onClickAt = menuAt;

    attachPower (parameterOf (p, "chorus_on"));
    dimWhenIdle (chorusPicture, parameterOf (p, "chorus"));
}

ChorusBlock::~ChorusBlock() = default;

void ChorusBlock::openMenu() { bass::openBlockMenu (processor.parameters(), this, "CHORUS"); }

void ChorusBlock::mouseDown (const juce::MouseEvent&)
{
    // The header's switch too: the chorus goes on and off through the menu's "ON".
    openMenu();
}

void ChorusBlock::layoutBody (juce::Rectangle<int> body) { FilterBlock::layoutBetween (body, mix, chorusPicture, rate); }
