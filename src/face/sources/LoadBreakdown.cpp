/*
 * Draws the processor's load meters as a panel and handles its two buttons. The constructor picks
 * the slots to list, and that list sets the panel's height, its rows and the lines of the report.
 * A timer drives the repaints, and each paint reads the meters afresh with relaxed loads, so
 * figures drawn together may come from slightly different moments. After detach() the paint, mouse
 * and timer handlers return before touching the processor; report() has no such check and needs it
 * alive.
 */
#include "face/sources/LoadBreakdown.h"

#include "chain/BlockTable.h"
#include "face/Text.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int rowHeight = 22;
// Top margin, title, graph, gap, overrun line, then 40 for the button area. The sum is 164, so ten
// rows make a panel 220 + 164 = 384 high. It must keep in step with the bands paint() takes.
constexpr int fixedBands = 4 + 24 + 64 + 6 + 26 + 32 + 8;
// At 66 ms a tick, "COPIED" stays for about 1.6 seconds.
constexpr int copiedTickCount = 24;
constexpr float graphTopPercent = 250.0f;

// Text beyond 127 characters is cut off. The values pass through C varargs, so their types must
// match the format, hence the casts to double and toRawUTF8() at the calls.
juce::String formatted (const char* format, auto... values)
{
    char line[128];
    std::snprintf (line, sizeof (line), format, values...);
    return juce::String (line);
}
} // namespace

LoadBreakdown::LoadBreakdown (EditorView p) : processor (p)
{
    for (int slot = 0; slot < loadslots::count; ++slot)
    {
        const int block = blockOfSlot (slot);
        // A slot that belongs to no block, such as the total, is listed for every product.
        if (block < 0 || processor.hasBlock (block))
            listed.push_back (slot);
    }
    setSize (360, rowHeight * (int) listed.size() + fixedBands);
    startTimer (66);
}

LoadBreakdown::~LoadBreakdown()
{
    stopTimer();
}

void LoadBreakdown::detach()
{
    detached = true;
    stopTimer();
}

int LoadBreakdown::blockOfSlot (int slot) noexcept
{
    // Returning before the search keeps a table entry that holds such a number from matching the
    // total.
    if (slot <= loadslots::total)
        return -1;
    // One block can own two slots, so both of its rows share one on/off state.
    for (int b = 0; b < blocks::count; ++b)
        if (blockTable[(size_t) b].loadSlot == slot || blockTable[(size_t) b].secondLoadSlot == slot)
            return b;
    return -1;
}

juce::String LoadBreakdown::stageName (int slot) const
{
    juce::String name (loadSlotLabels[(size_t) juce::jlimit (0, loadslots::count - 1, slot)]);
    if ((slot == loadslots::chorus || slot == loadslots::cabinet || slot == loadslots::limiter) && processor.workChannelCount() == 2)
        name << " x2";
    return name;
}

// Slots without a block, without an on parameter or with one the processor doesn't know count as
// on, so only a switch that is found and off dims a row.
bool LoadBreakdown::slotOn (int slot) const
{
    const int block = blockOfSlot (slot);
    if (block < 0 || blockTable[(size_t) block].onParameter == nullptr)
        return true;
    auto* parameter = processor.parameters().getParameter (blockTable[(size_t) block].onParameter);
    return parameter == nullptr || parameter->getValue() > 0.5f;
}

juce::String LoadBreakdown::report() const
{
    auto& meters = processor.loadMeters();
    static const char* const modes[] = { "Mono", "Stereo", "Stereo Space" };
    float modeValue = 0.0f;
    if (auto* raw = processor.parameters().getRawParameterValue ("stereo_mode"))
        modeValue = raw->load();
    // Rounded and clamped because it indexes modes; a missing parameter leaves 0, "Mono".
    const int mode = juce::jlimit (0, 2, (int) std::lround (modeValue));

    juce::String text;
    text << processor.product().name << " DSP report  |  "
         << formatted ("%.1f", processor.sampleRate() / 1000.0) << " kHz  |  block "
         << processor.preparedBlockSize() << "  |  " << modes[mode] << "\n";
    // Each figure takes 7 characters plus its percent sign, which matches the 8-character
    // headings.
    text << formatted ("%-8s %8s %8s\n", "STAGE", "MEAN", "WORST");
    for (int slot : listed)
        text << formatted ("%-8s %7.1f%% %7.0f%%\n", stageName (slot).toRawUTF8(),
                           (double) meters.smoothed[(size_t) slot].load (std::memory_order_relaxed),
                           (double) meters.worst[(size_t) slot].load (std::memory_order_relaxed));
    text << "OVERRUNS " << (juce::int64) meters.overruns.load (std::memory_order_relaxed) << "\n";
    return text;
}

void LoadBreakdown::paint (juce::Graphics& g)
{
    if (detached)
        return;
    auto& meters = processor.loadMeters();
    const auto font = ui::font (13.0f);
    const int width = getWidth();
    const int height = getHeight();
    const int innerW = juce::jmax (width - 24, 0);
    int left = juce::jmax (height - 8, 0);
    int y = 4;
    // Hands out bands from the top down and never more than is left, so a panel made too small
    // gets empty bands instead of negative heights. The calls below must stay in drawing order.
    const auto take = [&] (int size) {
        const int got = juce::jmin (size, left);
        left -= got;
        const juce::Rectangle<int> band (12, y, innerW, got);
        y += got;
        return band;
    };
    const auto text = [&] (const juce::String& s, juce::Rectangle<int> area, float tracking, juce::Justification j) {
        face::drawTrackedText (g, s, area.toFloat(), font, tracking, j.getFlags());
    };

    const auto title = take (24);
    g.setColour (titleColour);
    text ("DSP LOAD", title, 0.1f, juce::Justification::centredLeft);
    g.setColour (rowColour);
    text ("MEAN / WORST", title, 0.08f, juce::Justification::centredRight);

    const auto graph = take (64);
    g.setColour (ui::theme::well);
    g.fillRoundedRectangle (graph.toFloat(), 3.0f);
    const float graphH = (float) graph.getHeight();
    const float bottom = (float) graph.getBottom();
    g.setColour (ui::theme::accentLine);
    // The 100 % line: in a 64-pixel graph scaled to 250 %, it lies 25.6 pixels above the bottom.
    g.fillRect (juce::Rectangle<float> ((float) graph.getX(), bottom - graphH * 100.0f / graphTopPercent, (float) innerW, 1.0f));
    const float step = (float) innerW / (float) chain::LoadMeters::historyLength;
    const int newest = juce::jlimit (0, chain::LoadMeters::historyLength - 1, meters.historyIndex.load (std::memory_order_relaxed));
    for (int i = 0; i < chain::LoadMeters::historyLength; ++i)
    {
        // The history is a ring, so the entry after the newest is the oldest: it's drawn at the
        // left, and the last pass lands on the newest at the right.
        const int at = (newest + 1 + i) % chain::LoadMeters::historyLength;
        const float v = meters.history[(size_t) at].load (std::memory_order_relaxed);
        // Written as a negation so that NaN is skipped along with near-zero loads.
        if (! (v > 0.01f))
            continue;
        const float rise = juce::jlimit (0.0f, 1.0f, v / graphTopPercent) * graphH;
        g.setColour (v > 100.0f ? ui::theme::hot : ui::theme::accent.withAlpha (0.75f));
        g.fillRect (juce::Rectangle<float> (12.0f + (float) i * step, bottom - rise, juce::jmax (step, 1.0f), rise));
    }

    take (6);
    for (int slot : listed)
    {
        const auto row = take (rowHeight);
        const bool on = slotOn (slot);
        const juce::Colour nameColour = slot == loadslots::total ? titleColour : (on ? rowColour : dimColour);
        const float mean = meters.smoothed[(size_t) slot].load (std::memory_order_relaxed);
        const float worst = meters.worst[(size_t) slot].load (std::memory_order_relaxed);

        // Name, worst and mean are cut from the row first and the bar gets the rest: of 336
        // pixels, 130 remain, and 6 off each side leave a 118-pixel track.
        auto rest = row;
        const auto nameArea = rest.removeFromLeft (juce::jmin (innerW, 96));
        const auto worstArea = rest.removeFromRight (juce::jmin (rest.getWidth(), 58));
        const auto meanArea = rest.removeFromRight (juce::jmin (rest.getWidth(), 52));
        const juce::Rectangle<int> track (rest.getX() + 6, row.getY() + 7, juce::jmax (rest.getWidth() - 12, 0),
                                          juce::jmax (row.getHeight() - 14, 0));

        g.setColour (nameColour);
        text (stageName (slot), nameArea, 0.08f, juce::Justification::centredLeft);
        g.setColour (worst > 100.0f ? ui::theme::hot : dimColour);
        text (juce::String (std::lround (worst)) + "%", worstArea, 0.06f, juce::Justification::centredRight);
        // The mean turns hot above 50 %, the worst only above 100 %.
        g.setColour (mean > 50.0f ? ui::theme::hot : nameColour);
        text (formatted ("%.1f", (double) mean) + "%", meanArea, 0.06f, juce::Justification::centredRight);

        g.setColour (ui::theme::accentFaint);
        g.fillRoundedRectangle (track.toFloat(), 2.0f);
        // The bar is full at 100 %, unlike the graph's 250 %; a mean of 45 % fills 53 of 118
        // pixels.
        const float share = juce::jlimit (0.0f, 1.0f, mean / 100.0f);
        g.setColour (slot == loadslots::total ? ui::theme::accent : ui::theme::hot.withAlpha (0.8f));
        g.fillRoundedRectangle (track.toFloat().withWidth ((float) track.getWidth() * share), 2.0f);
    }

    const auto overrunLine = take (26);
    const auto overruns = meters.overruns.load (std::memory_order_relaxed);
    juce::String line ("OVERRUNS  ");
    line << (juce::int64) overruns;
    if (overruns != 0)
        line << "  = AUDIBLE DROPS";
    g.setColour (overruns != 0 ? ui::theme::hot : rowColour);
    text (line, overrunLine, 0.08f, juce::Justification::centredLeft);

    const auto button = [&] (juce::Rectangle<int> area, const juce::String& label, juce::Colour outline, juce::Colour ink) {
        g.setColour (ui::theme::buttonFill);
        g.fillRoundedRectangle (area.toFloat(), 12.0f);
        g.setColour (outline);
        const auto r = area.toFloat();
        // Inset by half a pixel so the one-pixel stroke stays inside the area.
        g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f }, 12.0f, 1.0f);
        g.setColour (ink);
        text (label, area, 0.1f, juce::Justification::centred);
    };
    // These rectangles are repeated as plain numbers in mouseDown(); move both together.
    button ({ 12, height - 32, 78, 24 }, "RESET", ui::theme::accentLine, rowColour);
    if (copiedTicks > 0)
        button ({ 98, height - 32, 78, 24 }, "COPIED", ui::theme::hot, ui::theme::hot);
    else
        button ({ 98, height - 32, 78, 24 }, "COPY", ui::theme::accentLine, rowColour);
}

// The smoothed means are left alone, so the MEAN column carries on while worst, overruns and graph
// restart. The processor may write in between, so a fresh value can appear at once.
void LoadBreakdown::resetMeters()
{
    auto& meters = processor.loadMeters();
    for (auto& w : meters.worst)
        w.exchange (0.0f, std::memory_order_relaxed);
    meters.overruns.exchange (0, std::memory_order_relaxed);
    for (auto& h : meters.history)
        h.exchange (0.0f, std::memory_order_relaxed);
}

void LoadBreakdown::copyReport()
{
    juce::SystemClipboard::copyTextToClipboard (report());
    copiedTicks = copiedTickCount;
}

void LoadBreakdown::mouseDown (const juce::MouseEvent& e)
{
    const int x = e.x;
    const int y = e.y;
    if (detached || x < 12)
        return;
    // In a panel 384 high, the buttons take presses from y 352 to 375. RESET spans x 12 to 89 and
    // COPY 98 to 175; the gap between them does nothing.
    const bool buttonRow = y >= getHeight() - 32 && y < getHeight() - 8;
    if (! buttonRow)
        return;
    if (x < 90)
        resetMeters();
    else if (x >= 98 && x < 176)
        copyReport();
    else
        return;
    repaint();
}

void LoadBreakdown::timerCallback()
{
    if (detached)
        return;
    // Counted down before the repaint, so the tick that reaches zero already draws "COPY" again.
    if (copiedTicks > 0)
        --copiedTicks;
    repaint();
}
