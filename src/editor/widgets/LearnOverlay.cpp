/*
 * Paints two panels that let clicks through to what lies beneath: a level trace with a suggested
 * threshold and a closing message, and a ruler for a control being dragged. Both pull their data
 * through pointers and callbacks at paint time, and a 33 ms timer keeps repainting them. The
 * overlay runs from show() until a message has used up its hold ticks, when it hides itself. The
 * ruler's timer simply follows its visibility.
 */
#include "editor/widgets/LearnOverlay.h"

#include "face/Fonts.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
// juce::String expects plain char literals to be ASCII, so these UTF-8 bytes go in through
// CharPointer_UTF8.
const juce::String stayQuiet (juce::CharPointer_UTF8 (" \xe2\x80\x94 STAY QUIET"));
} // namespace

float LearnOverlay::Layout::levelY (float db) const noexcept
{
    // Levels outside -80 to 0 stick to the edges. On a graph 160 high with its bottom at 200, -40
    // dB lands at 200 - 40 * 160 / 80 = 120.
    return graph.getBottom() - (std::clamp (db, -80.0f, 0.0f) + 80.0f) * graph.getHeight() / 80.0f;
}

LearnOverlay::LearnOverlay()
{
    setInterceptsMouseClicks (false, false);
}

LearnOverlay::~LearnOverlay()
{
    stopTimer();
}

// Height goes to the title first, then the gap, then the graph, and no part turns negative. At 300
// x 120 the inner height is 92: title 22, gap 6, graph 64 high and 264 wide. At a height of 40 the
// title gets all 12 and the graph none.
LearnOverlay::Layout LearnOverlay::layout (int width, int height) noexcept
{
    const float inner = (float) std::max (height - 28, 0);
    const float th = std::min (inner, 22.0f);
    const float gap = std::min (inner - th, 6.0f);
    const float w = (float) std::max (width - 36, 0);
    return { { 18.0f, 14.0f, w, th }, { 18.0f, 14.0f + th + gap, w, inner - th - gap } };
}

juce::String LearnOverlay::heading() const
{
    // A title other than "LEARN" carries the extra words only until a message arrives.
    return message.isEmpty() && title != "LEARN" ? title + stayQuiet : title;
}

void LearnOverlay::show()
{
    message.clear();
    holdTicks = 0;
    setVisible (true);
    // Passing false brings the overlay forward without taking the keyboard focus.
    toFront (false);
    startTimer (33);
}

void LearnOverlay::timerCallback()
{
    if (message.isNotEmpty())
    {
        // The count is tested before it drops: 3 hides on the third tick, and 30 holds for about a
        // second. A message set with holdTicks at 0 or 1 disappears on the next tick, so the two
        // belong together.
        if (holdTicks-- <= 1)
        {
            setVisible (false);
            stopTimer();
            return;
        }
    }
    repaint();
}

void LearnOverlay::paint (juce::Graphics& g)
{
    using namespace ui::theme;
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (buttonFill.withAlpha ((juce::uint8) 0xf5));
    g.fillRoundedRectangle (bounds, 9.0f);
    g.setColour (accent.withAlpha ((juce::uint8) 0xd9));
    g.drawRoundedRectangle (bounds.reduced (0.75f), 9.0f, 1.5f);

    const auto l = layout (getWidth(), getHeight());
    g.setColour (accentLight);
    g.setFont (ui::font (16.0f).withExtraKerningFactor (0.15f));
    g.drawText (heading(), l.title, juce::Justification::centredLeft, false);

    const auto& graph = l.graph;
    for (int db : { -20, -40, -60 })
    {
        const float y = l.levelY ((float) db);
        g.setColour (accent.withAlpha ((juce::uint8) 0x1f));
        g.fillRect (graph.getX(), y, graph.getWidth(), 1.0f);
        g.setColour (textDim);
        g.setFont (face::font (10.0f).withExtraKerningFactor (0.06f));
        g.drawText (juce::String (db), juce::Rectangle<float> (22.0f, y - 13.0f, 40.0f, 12.0f), juce::Justification::centredLeft, false);
    }

    if (history != nullptr && history->size() >= 2)
    {
        const int n = count ? count() : fixedCount;
        // The step comes from the expected number of readings, not the recorded one, so the trace
        // grows from the left. With 90 expected on 264 px it is 264 / 89, about 2.97 px, and 45
        // readings end near the middle.
        const float step = graph.getWidth() / (float) std::max (n - 1, 1);
        juce::Path trace, area;
        // The filled area starts and ends on the graph's bottom, while the trace is a separate
        // path so that its stroke leaves out those sides. The 18 is the graph's left edge from
        // layout() and must change with it.
        area.startNewSubPath (18.0f, graph.getBottom());
        for (size_t i = 0; i < history->size(); ++i)
        {
            const juce::Point<float> p (18.0f + (float) i * step, l.levelY ((*history)[i]));
            if (i == 0)
                trace.startNewSubPath (p);
            else
                trace.lineTo (p);
            area.lineTo (p);
        }
        area.lineTo (18.0f + (float) (history->size() - 1) * step, graph.getBottom());
        area.closeSubPath();
        g.setColour (accent.withAlpha ((juce::uint8) 0x2e));
        g.fillPath (area);
        g.setColour (accent);
        g.strokePath (trace, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float suggested = suggestion ? suggestion() : -999.0f;
    // The bound lies far above the -999 that means none, yet below real levels; one under -80 is
    // still drawn, at the graph's bottom. Once a message is up the mark goes away.
    if (suggested > -200.0f && message.isEmpty())
    {
        const float y = l.levelY (suggested);
        const float dashes[] { 5.0f, 4.0f };
        g.setColour (accentLight);
        g.drawDashedLine ({ graph.getX(), y, graph.getRight(), y }, dashes, 2, 1.4f);
        g.setFont (ui::font (13.0f).withExtraKerningFactor (0.08f));
        g.drawText (juce::String ((int) std::nearbyint (suggested)) + " DB",
                    juce::Rectangle<float> (18.0f + graph.getWidth() - 74.0f, y - 18.0f, 70.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }

    if (message.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (ui::font (24.0f).withExtraKerningFactor (0.12f));
        g.drawText (message, graph, juce::Justification::centred, false);
    }
}

// ---------------------------------------------------------------------------------------------

DragRuler::DragRuler() : liveColour (ui::theme::hot)
{
    setInterceptsMouseClicks (false, false);
}

DragRuler::~DragRuler()
{
    stopTimer();
}

juce::String DragRuler::label (float v) const
{
    if (oneDecimal)
        return juce::String (v, 1);
    // Whole labels are cut towards zero and positive ones get a plus: 6 gives "+6", -12.5 gives
    // "-12".
    return (v > 0.0f ? "+" : "") + juce::String ((int) std::trunc (v));
}

juce::Rectangle<float> DragRuler::area() const noexcept
{
    return { 2.0f, 2.0f, (float) std::max (getWidth() - 4, 0), (float) std::max (getHeight() - 4, 0) };
}

// Showing or hiding the ruler is all that starts or stops its repaints.
void DragRuler::visibilityChanged()
{
    if (isVisible())
        startTimer (33);
    else
        stopTimer();
}

void DragRuler::paint (juce::Graphics& g)
{
    if (! mapping)
        return;
    using namespace ui::theme;
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setColour (buttonFill.withAlpha ((juce::uint8) 0xe0));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
    g.setColour (accentLine);
    g.drawRoundedRectangle (0.5f, 0.5f, W - 1.0f, H - 1.0f, 5.0f, 1.0f);

    const auto a = area();
    for (const auto& m : marks)
    {
        // Marks and the live line go through the same mapping and area, so they line up; both are
        // centred on the y it returns.
        const float y = mapping (a, m.value);
        const float length = m.major ? 7.0f : 4.5f;
        g.setColour (juce::Colours::white.withAlpha (m.major ? 0.45f : 0.28f));
        g.fillRect (ticksAtLeft ? 2.0f : 2.0f + a.getWidth() - length, y - 1.0f, length, 2.0f);
        if (! m.major)
            continue;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.setFont (face::font (10.5f).withExtraKerningFactor (0.04f));
        // Major ticks end at x 9 on the left, so text from 12 clears them; on the right the box
        // stops 5 px short of the tick.
        g.drawText (label (m.value), juce::Rectangle<float> (ticksAtLeft ? 12.0f : 4.0f, y - 6.0f, a.getWidth() - 14.0f, 12.0f),
                    ticksAtLeft ? juce::Justification::centredLeft : juce::Justification::centredRight, false);
    }

    if (value)
    {
        g.setColour (liveColour);
        g.fillRect (a.getX(), mapping (a, value()) - 1.0f, a.getWidth(), 2.0f);
    }
}
