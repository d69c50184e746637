/*
 * Shows one learn run at a time: a learner's start callback sets the mode and resets the pane, the
 * 33 ms timer repaints the growing graph, and the end callback puts up a result that counts down
 * to dismissal. An empty result is what marks a run as still listening; the title, the graph's
 * strength and the countdown hang on it. The learners are held by reference and called again in
 * the destructor, so they must outlive the glass. A load problem is kept apart and drawn while the
 * pane is hidden.
 */
#include "face/LearnGlass.h"

#include "face/Draw.h"
#include "face/Fonts.h"
#include "face/ProblemPlate.h"
#include "face/Theme.h"

#include <cmath>

namespace face
{
namespace theme = ui::theme;

juce::String dbText (float level) { return juce::String ((int) std::nearbyint (level)) + " dB"; }

LearnGlass::LearnGlass (LearnSource& gateLearner, LearnSource& humLearner) : gate (gateLearner), hum (humLearner)
{
    gate.follow (
        [this] {
            humMode = false;
            reset();
        },
        [this] (const LearnSource::Ending& e) {
            // Kind 0 shows the threshold; the other kinds show a fixed line, whatever threshold
            // they carry.
            showResult (e.kind == 0, e.kind == 2 ? "CANCELLED" : e.kind != 0 ? "NOTHING HEARD"
                                                                             : dbText (e.threshold));
        });
    hum.follow (
        [this] {
            humMode = true;
            reset();
        },
        [this] (const LearnSource::Ending& e) { showResult (e.success, e.text); });
}

LearnGlass::~LearnGlass()
{
    gate.follow ({}, {});
    hum.follow ({}, {});
    result.clear();
    onShown = nullptr;
    onProblem = nullptr;
    stopTimer();
}

void LearnGlass::showResult (bool succeeded, const juce::String& text)
{
    success = succeeded;
    result = text;
    // 300 ticks of 33 ms are 9.9 s. No timer is started here: the countdown relies on the one that
    // reset started.
    countdown = resultTicks;
    repaint();
}

void LearnGlass::reset()
{
    result.clear();
    countdown = 0;
    shown = true;
    if (onShown)
        onShown (true);
    startTimer (33);
    repaint();
}

void LearnGlass::dismiss()
{
    stopTimer();
    result.clear();
    shown = false;
    if (onShown)
        onShown (false);
    repaint();
}

void LearnGlass::timerCallback()
{
    // While the result is empty the test stops before the decrement, so a run of any length uses
    // up no ticks.
    if (result.isNotEmpty() && --countdown <= 0)
    {
        dismiss();
        return;
    }
    repaint();
}

void LearnGlass::mouseDown (const juce::MouseEvent&)
{
    if (gate.learning())
        gate.cancelLearning();
    else if (hum.learning())
        hum.cancelLearning();
    else
        dismiss();
}

bool LearnGlass::hitTest (int, int) { return shown; }

void LearnGlass::setProblem (const juce::String& text)
{
    if (text == problemText)
        return;
    const bool had = problemText.isNotEmpty();
    problemText = text;
    // A shown glass does not draw the problem, and dismiss repaints, so the new text appears then.
    if (! shown)
        repaint();
    if (had != text.isNotEmpty() && onProblem)
        onProblem (text.isNotEmpty());
}

void LearnGlass::paintProblem (juce::Graphics& g)
{
    paintProblemPlate (g, getLocalBounds().toFloat().reduced (inset.x, inset.y), problemText, problemPx);
}

void LearnGlass::paint (juce::Graphics& g)
{
    if (! shown)
    {
        if (problemText.isNotEmpty())
            paintProblem (g);
        return;
    }
    const float W = juce::jmax ((float) getWidth() - 2.0f * inset.x, 0.0f);
    const float H = juce::jmax ((float) getHeight() - 2.0f * inset.y, 0.0f);
    const float left = inset.x, top = inset.y, bottom = top + H;

    const auto titleFont = font (titlePx).withExtraKerningFactor (0.04f);
    juce::String title = humMode ? "HUM LEARN" : "LEARN";
    if (result.isEmpty())
        title += juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x94 STAY QUIET"));
    const juce::Rectangle<float> titleBox (left, top, W, juce::jmin (H, titleHeight));
    g.setColour (theme::plateText);
    g.setFont (titleFont);
    g.drawText (title, titleBox, juce::Justification::centredLeft, false);

    const float y0 = titleBox.getBottom() + juce::jmin (bottom - titleBox.getBottom(), 4.0f);
    const juce::Rectangle<float> graph (left, y0, W, juce::jmax (0.0f, bottom - y0));
    const float t = result.isEmpty() ? 1.0f : 0.35f;
    // -90 dB lies on the bottom edge and -10 dB on the graph's top, and levels beyond are held
    // there: -50 dB is 40 of the 80, half way up.
    const auto yOf = [&] (float db) { return bottom - (juce::jlimit (-90.0f, -10.0f, db) + 90.0f) * graph.getHeight() / 80.0f; };

    const auto& source = humMode ? hum : gate;
    const auto& levels = source.heardLevels();
    if (levels.size() >= 2)
    {
        const int n = humMode ? hum.runLength() : 90;
        // n points have n - 1 steps between them: 90 ticks over 890 px stand 10 px apart. The
        // divisor stays at 1 or more even for a run of one tick.
        const float step = W / (float) juce::jmax (1, n - 1);
        juce::Path line, area;
        area.startNewSubPath (left, bottom);
        for (size_t i = 0; i < levels.size(); ++i)
        {
            const juce::Point<float> p (left + (float) i * step, yOf (levels[i]));
            area.lineTo (p);
            if (i == 0)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }
        area.lineTo (left + (float) (levels.size() - 1) * step, bottom);
        area.closeSubPath();
        g.setColour (withAlphaOf (theme::accent, 0.18f * t));
        g.fillPath (area);
        g.setColour (withAlphaOf (theme::accent, t));
        g.strokePath (line, juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float suggested = gate.suggestion();
    if (! humMode && result.isEmpty() && suggested > -999.0f)
    {
        const float y = yOf (suggested);
        const float dashes[] = { 8.0f, 6.0f };
        g.setColour (theme::accentLight);
        g.drawDashedLine (juce::Line<float> (left, y, left + W, y), dashes, 2, 2.0f);
        float boxTop = y - labelHeight - 2.0f;
        if (boxTop < y0)
            boxTop = y + 2.0f;
        g.setColour (theme::text);
        g.setFont (titleFont);
        g.drawText (dbText (suggested), juce::Rectangle<float> (left + W - labelWidth, boxTop, labelWidth, labelHeight),
                    juce::Justification::centredRight, false);
    }

    if (result.isNotEmpty())
    {
        auto messageFont = font (messagePx).withExtraKerningFactor (0.06f);
        const float width = messageFont.getStringWidthFloat (result);
        // A message that is too wide shrinks in proportion, but not below leastMessagePx: at W =
        // 300 a width of 400 gives 39.1875 * 0.75 = 29.4 px, while a width of 600 would give 19.6
        // and stays at 26.1.
        float height = messagePx;
        if (width > W)
            height = juce::jmax (height * W / width, leastMessagePx);
        if (height > graph.getHeight())
            height = juce::jmax (graph.getHeight(), leastMessagePx);
        messageFont = messageFont.withHeight (juce::jlimit (0.1f, 10000.0f, height));
        juce::Graphics::ScopedSaveState clip (g);
        // At its least size the text can still be larger than the graph; the clip keeps it off the
        // title.
        g.reduceClipRegion (graph.getSmallestIntegerContainer());
        g.setColour (success ? theme::text : theme::plateText);
        g.setFont (messageFont);
        g.drawText (result, graph, juce::Justification::centred, false);
    }
}
} // namespace face
