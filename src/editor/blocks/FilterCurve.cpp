/*
 * Draws the filter's response on a logarithmic frequency axis and follows its movement through a
 * ring of numbered entries that the chain fills. A timer drives refresh, which sets the chain's
 * wanted flag, copies the newest entries into kept and repaints when the ring has advanced; paint
 * then draws from kept and from settings read afresh. Parameter attachments only trigger repaints,
 * so no setting is cached here. Hiding the component clears the flag and slows the timer.
 */
#include "editor/blocks/FilterCurve.h"
#include "face/Showing.h"

#include "face/Menus.h"
#include "face/PlainValue.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"

#include <cmath>

namespace
{
const juce::Colour background { 0xff121218 };
const juce::Colour violet { ui::theme::argb::accent };
const juce::Colour lavender { ui::theme::argb::accentLight };
const juce::Colour labelGrey { 0xffa6a2bd };
const juce::Colour bright { 0xffece9f6 };
// Paint looks back as far as 4 * 8 = 32 entries behind the newest, so 33 is the least that holds
// the whole trail.
constexpr int trailRoom = 33;

struct Range
{
    const char* name;
    double low, high;
};
constexpr Range ranges[] = { { "Low", 100.0, 1500.0 }, { "Mid", 150.0, 3000.0 }, { "High", 300.0, 6000.0 } };

/** What the curve passes when the processor has no filter. */
FilterSettings curveDefaults() { return {}; }

// The clamp keeps the logarithm finite for a zero or negative frequency.
double log2Clamped (double hz) { return std::log2 (juce::jlimit (20.0, 12000.0, hz)); }
} // namespace

juce::String hzText (double hz)
{
    if (hz < 1000.0)
        return juce::String ((long long) std::nearbyint (hz));
    // A value within 0.05 of a whole thousand drops its decimal: 2960 gives 2.96 and reads 3K,
    // while 1500 reads 1.5K.
    const double k = hz / 1000.0;
    return (std::abs (k - std::nearbyint (k)) < 0.05 ? juce::String ((long long) std::nearbyint (k)) : juce::String (k, 1)) + "K";
}

FilterCurve::FilterCurve (AmpProcessor& p) : processor (p), range (*p.parameters().getParameter ("filter_range"))
{
    rangeAttachment = std::make_unique<juce::ParameterAttachment> (range, [this] (float) { repaint(); });
    // An id the processor does not have is skipped, whereas filter_range is dereferenced above and
    // must exist.
    for (const char* id : { "filter_on", "filter", "filter_mode", "filter_direction", "filter_resonance", "filter_keep_lows",
                            "filter_keep_hz" })
        if (auto* parameter = p.parameters().getParameter (id))
            attachments.push_back (std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float) { repaint(); }));
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    startTimer (200);
}

FilterCurve::~FilterCurve()
{
    // The timer stops first so that no refresh can set the flag again. A hidden curve has already
    // cleared it and leaves it alone.
    stopTimer();
    if (showing)
        processor.chain().filterTrailWanted.store (false);
}

FilterSettings FilterCurve::settings() const { return processor.filterSettings (curveDefaults()); }

double FilterCurve::restHz() const { return settings().restHz(); }

double FilterCurve::reachHz() const
{
    const auto s = settings();
    if (s.wet <= 0.0)
        return s.restHz();
    // Sensitivity maps linearly to a share of the sweep: 18 dB and above give all of it, -12 dB
    // and below none. At 3 dB the share is 0.5, taken in octaves, so an upward sweep from 100 to
    // 1500 Hz reaches about 387 Hz. A downward one starts from the high end instead.
    const double r = juce::jlimit (0.0, 1.0, (juce::jlimit (-24.0, 36.0, s.sensitivityDb) - 18.0) / 30.0 + 1.0);
    const double span = log2Clamped (s.highHz) - log2Clamped (s.lowHz);
    return s.down != 0 ? std::exp2 (log2Clamped (s.highHz) - span * r) : std::exp2 (log2Clamped (s.lowHz) + span * r);
}

float FilterCurve::plotTop() const
{
    // The plot gives up 20 px above for the readout and 18 px below for the frequency labels. A
    // height of 120 leaves 118 inside the border, a top of 21 and a plot 80 px high; plotHeight
    // makes the same split, so the two must change together.
    const int g = std::max (getHeight() - 2, 0);
    return (float) std::min (g, 20) + 1.0f;
}

float FilterCurve::plotHeight() const
{
    const int g = std::max (getHeight() - 2, 0);
    const int rest = g - std::min (g, 20);
    return (float) (rest - std::min (rest, 18));
}

float FilterCurve::xOf (double hz) const
{
    // The axis covers 40 to 8000 Hz, a ratio of 200. At a width of 210 the usable span is 200 px,
    // so 40 Hz lands on x = 5 and 8000 Hz on 205.
    const double c = std::max (std::max (getWidth() - 2, 0) - 8, 0);
    return (float) (std::log (juce::jlimit (40.0, 8000.0, hz) / 40.0) / std::log (200.0) * c + 5.0);
}

// 12 dB is the top edge and -30 dB the bottom one; 0 dB lies 12/42 of the way down.
float FilterCurve::yOf (double db) const { return plotTop() + (float) ((12.0 - juce::jlimit (-30.0, 12.0, db)) / 42.0) * plotHeight(); }

juce::Path FilterCurve::responsePath (double centreHz) const
{
    const auto s = settings();
    const double c = std::max (std::max (getWidth() - 2, 0) - 8, 0);
    // About one step per pixel, and at least two so that the division by n holds in a tiny
    // component. The steps are even in log frequency, which puts each point at the x that xOf
    // would give.
    const int n = std::max ((int) c, 2);
    const double rate = processor.getSampleRate();
    juce::Path path;
    for (int i = 0; i <= n; ++i)
    {
        const double f = 40.0 * std::pow (200.0, (double) i / n);
        const juce::Point<float> at ((float) (i * c / n + 5.0), yOf (s.responseDb (centreHz, f, rate)));
        if (i == 0)
            path.startNewSubPath (at);
        else
            path.lineTo (at);
    }
    return path;
}

juce::Rectangle<float> FilterCurve::readoutArea() const
{
    const auto text = hzText (restHz());
    const float tw = face::trackedTextWidth (text, ui::font (13.0f), 0.02f) + 8.0f;
    const float g = (float) std::max (getHeight() - 2, 0);
    const float highest = (float) std::max (std::max (getWidth() - 2, 0) - 6, 0) + 4.0f - tw;
    // The lower bound wins when the plot is narrower than the text.
    const float x = std::max (4.0f, std::min (xOf (restHz()) - tw / 2.0f, highest));
    return { x, 3.0f, tw, std::min (std::max (g - 4.0f, 0.0f), 18.0f) };
}

double FilterCurve::currentHz() const
{
    // Until an entry written since the curve was shown has been copied, the live meter value
    // stands in for the trail.
    if (! kept.empty() && kept.back().number >= shownFrom)
        return kept.back().hz;
    return processor.chain().meters().filterHz.load();
}

void FilterCurve::refresh()
{
    auto& wanted = processor.chain().filterTrailWanted;
    const auto& ring = processor.chain().filterTrail();
    const bool s = face::showing (*this);
    if (s == showing)
    {
        if (! s)
            return;
        // The flag is set again on every tick, so if another curve on the same processor clears it
        // in its destructor, this one restores it.
        wanted.store (true);
    }
    else
    {
        showing = s;
        if (s)
            shownFrom = ring.count.load();
        wanted.store (s);
        startTimer (s ? 1000 / 30 : 1000 / 5);
        if (! s)
            return;
    }
    const auto k0 = ring.count.load();
    // Limiting n to the count keeps k0 - n from wrapping below zero while the ring has fewer than
    // 33 entries.
    const auto n = std::min<std::uint32_t> (trailRoom, k0);
    kept.clear();
    for (std::uint32_t k = k0 - n; k < k0; ++k)
    {
        float hz = 0.0f;
        // An entry that cannot be read is left out, so kept can have gaps and must be searched by
        // number, not by position.
        if (ring.read (k, hz))
            kept.push_back ({ k, hz });
    }
    if (k0 != seen)
    {
        seen = k0;
        repaint();
    }
}

juce::PopupMenu FilterCurve::rangeItems() const
{
    const int current = (int) std::nearbyint (plainValue (range));
    const bool down = settings().down != 0;
    juce::PopupMenu menu;
    // Ids start at 1 because a popup menu reports 0 when it is dismissed; the pick takes the 1 off
    // again.
    for (int i = 0; i < 3; ++i)
        menu.addItem (i + 1, juce::String (ranges[i].name) + "   " + hzText (down ? ranges[i].high : ranges[i].low), true, i == current);
    return menu;
}

void FilterCurve::openRangeList()
{
    // The list answers later, when the component may already be gone, so the callback holds a
    // pointer that turns null with it.
    juce::Component::SafePointer<FilterCurve> self (this);
    const auto area = localAreaToGlobal (readoutArea().getSmallestIntegerContainer());
    ui::showListAt (rangeItems(), juce::PopupMenu::Options().withTargetScreenArea (area), [self] (int id) {
        if (self == nullptr || id <= 0 || id > 3)
            return;
        auto& workspace = self->processor.workspace();
        workspace.beginEdit();
        self->rangeAttachment->setValueAsCompleteGesture ((float) (id - 1));
        workspace.endEdit();
    });
}

void FilterCurve::paint (juce::Graphics& g)
{
    const float w = (float) std::max (getWidth() - 2, 0), gh = (float) std::max (getHeight() - 2, 0);
    const float c = (float) std::max (std::max (getWidth() - 2, 0) - 8, 0);
    const float t = plotTop(), m = plotHeight(), b = t + m;
    g.setColour (background);
    g.fillRoundedRectangle ({ 1.0f, 1.0f, w, gh }, 3.0f);
    g.setColour (violet.withAlpha ((juce::uint8) 0x1f));
    for (double f : { 100.0, 1000.0 })
        g.fillRect (juce::Rectangle<float> (xOf (f) - 0.5f, t, 1.0f, m));
    g.setColour (violet.withAlpha ((juce::uint8) 0x3d));
    g.fillRect (juce::Rectangle<float> (5.0f, yOf (0.0) - 0.5f, c, 1.0f));

    const auto font = ui::font (13.0f);
    g.setColour (labelGrey);
    for (const auto& [f, label] : { std::pair { 100.0, "100" }, std::pair { 1000.0, "1K" } })
    {
        const float tw = face::trackedTextWidth (label, font, 0.02f);
        face::drawTrackedText (g, label, { xOf (f) - (tw + 2.0f) / 2.0f, b + 2.0f, tw + 2.0f, 15.0f }, font, 0.02f,
                               juce::Justification::centred);
    }

    const auto s = settings();
    const double rest = s.restHz();
    const double reach = reachHz();
    const double far = s.down != 0 ? s.lowHz : s.highHz;
    const float z = b - 3.0f, xR = xOf (reach), xS = xOf (rest);
    g.setColour (lavender.withAlpha ((juce::uint8) 0x59));
    g.fillRect (juce::Rectangle<float> (xOf (far) - 0.5f, z - 6.0f, 1.0f, 6.0f));
    g.setColour (lavender);
    g.fillRect (juce::Rectangle<float> (std::min (xR, xS), z - 0.75f, std::abs (xR - xS), 1.5f));
    g.fillRect (juce::Rectangle<float> (xR - 0.75f, z - 6.0f, 1.5f, 6.0f));
    g.setColour (lavender.withAlpha ((juce::uint8) 0x99));
    const float dashes[] = { 3.0f, 3.0f };
    g.drawDashedLine ({ xR, t, xR, z - 6.0f }, dashes, 2, 1.0f);
    g.setColour (lavender);
    g.fillRect (juce::Rectangle<float> (xS - 0.5f, t, 1.0f, m));

    {
        juce::Graphics::ScopedSaveState clip (g);
        // The strokes are clipped to the plot so that their width cannot spill over the readout or
        // the labels.
        g.reduceClipRegion (5, juce::roundToInt (t - 1.0f), juce::roundToInt (c), juce::roundToInt (m + 2.0f));
        if (! kept.empty() && kept.back().number >= shownFrom)
        {
            const auto newest = kept.back().number;
            // Older positions are drawn first and newer ones over them, with alpha rising from 16
            // at y = 8 to 125 at y = 1.
            for (int y = 8; y >= 1; --y)
            {
                // The first test guards the unsigned subtraction in the second, which would wrap
                // to a huge number early in the ring's life.
                if (newest < (std::uint32_t) (4 * y) || newest - (std::uint32_t) (4 * y) < shownFrom)
                    continue;
                const auto number = newest - (std::uint32_t) (4 * y);
                for (const auto& e : kept)
                    if (e.number == number)
                    {
                        g.setColour (violet.withAlpha ((juce::uint8) juce::roundToInt (255.0 * (1.0 - y / 9.0) * 0.55)));
                        g.strokePath (responsePath (e.hz), juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
                    }
            }
        }
        g.setColour (violet.withAlpha ((juce::uint8) 0xf2));
        g.strokePath (responsePath (currentHz()), juce::PathStrokeType (1.75f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto area = readoutArea();
    g.setColour (hover ? bright : lavender);
    face::drawTrackedText (g, hzText (rest), area, font, 0.02f, juce::Justification::centred);
    if (hover)
    {
        g.setColour (lavender.withAlpha ((juce::uint8) 0x99));
        g.fillRect (juce::Rectangle<float> (area.getX() + 3.0f, area.getBottom() - 2.0f, area.getWidth() - 6.0f, 1.0f));
    }
}

void FilterCurve::mouseMove (const juce::MouseEvent& e)
{
    const bool over = readoutArea().contains (e.position);
    if (over != hover)
    {
        hover = over;
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        repaint();
    }
}

void FilterCurve::mouseExit (const juce::MouseEvent&)
{
    if (hover)
    {
        hover = false;
        repaint();
    }
}

void FilterCurve::mouseDown (const juce::MouseEvent& e)
{
    // A popup press goes to onRightClick even on the readout; only a plain press there opens the
    // range list.
    if (! e.mods.isPopupMenu() && readoutArea().contains (e.position))
    {
        openRangeList();
        return;
    }
    if (onRightClick)
        onRightClick (e.getScreenPosition());
}

// Refreshing at once, here and on a change of parent, updates the wanted flag without waiting for
// the next tick.
void FilterCurve::visibilityChanged() { refresh(); }

void FilterCurve::parentHierarchyChanged() { refresh(); }
