#include "editor/amp/CapturedBlockPanel.h"

#include "face/Text.h"
#include "face/Theme.h"

#include <algorithm>
#include <cmath>

namespace theme = ui::theme;

namespace
{
const juce::Colour theaterGround { 0xff060609 };
const juce::String smoothLabel ("SMOOTH");

juce::Font tagFont()
{
    return ui::font (13.0f);
}

juce::Colour tagGround()
{
    return theme::well.withAlpha ((juce::uint8) 0xcc);
}

// A switch tag flips itself, then tells the panel.
void flip (juce::Component& tag, bool& on, const std::function<void()>& onClick)
{
    on = ! on;
    tag.repaint();
    if (onClick)
        onClick();
}

void paintGround (juce::Graphics& g, float w, float h)
{
    g.setColour (tagGround());
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h / 2.0f);
}
} // namespace

int CapturedBlockPanel::smoothTagWidth()
{
    return (int) std::lround (face::trackedTextWidth (smoothLabel, tagFont(), 0.06f) + 32.0f + 10.0f);
}

void CapturedBlockPanel::SmoothTag::mouseDown (const juce::MouseEvent&)
{
    flip (*this, on, onClick);
}

void CapturedBlockPanel::SmoothTag::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    paintGround (g, w, h);
    const float avail = std::max (w - 6.0f, 0.0f);
    const float tw = std::min (avail, 26.0f);
    const float rest = avail - tw;
    const float s = std::max (h - 7.0f, 0.0f);
    g.setColour (on ? theme::switchTrack.overlaidWith (theme::hot.withAlpha ((juce::uint8) 0x8c)) : theme::switchTrack);
    g.fillRoundedRectangle (3.0f, 3.5f, tw, s, s / 2.0f);
    const float k = s - 3.0f;
    g.setColour (on ? juce::Colours::white : theme::switchKnobOff);
    g.fillEllipse (on ? tw + 1.5f - k : 4.5f, 5.0f, k, k);
    g.setColour (on ? theme::hot : theme::textMuted);
    face::drawTrackedText (g, smoothLabel, { tw + 9.0f, 0.0f, std::max (rest - 6.0f, 0.0f), h }, tagFont(), 0.06f,
                           juce::Justification::centredLeft);
}

void CapturedBlockPanel::HalfTag::mouseDown (const juce::MouseEvent&)
{
    flip (*this, on, onClick);
}

void CapturedBlockPanel::HalfTag::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    paintGround (g, w, h);
    g.setColour (on ? theme::hot : theme::textMuted);
    face::drawTrackedText (g, "1/2", { 0.0f, 0.0f, w, h }, tagFont(), 0.04f, juce::Justification::centred);
}

void CapturedBlockPanel::ExpandTag::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void CapturedBlockPanel::ExpandTag::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    paintGround (g, w, h);
    const float x0 = (w - 11.0f) / 2.0f, y0 = (h - 9.0f) / 2.0f, x1 = x0 + 11.0f, y1 = y0 + 9.0f;
    constexpr float armX = 3.5f, armY = 3.0f;
    juce::Path icon;
    // Each corner mark: (cx, cy) its corner, dx and dy the directions its arms run.
    const auto mark = [&icon] (float cx, float cy, float dx, float dy) {
        icon.startNewSubPath (cx + dx * armX, cy);
        icon.lineTo (cx, cy);
        icon.lineTo (cx, cy + dy * armY);
    };
    if (! on)
    {
        mark (x0, y0, 1, 1);
        mark (x1, y0, -1, 1);
        mark (x0, y1, 1, -1);
        mark (x1, y1, -1, -1);
    }
    else
    {
        mark (x0 + armX, y0 + armY, -1, -1);
        mark (x1 - armX, y0 + armY, 1, -1);
        mark (x0 + armX, y1 - armY, -1, 1);
        mark (x1 - armX, y1 - armY, 1, 1);
    }
    g.setColour (theme::hot);
    g.strokePath (icon, juce::PathStrokeType (1.3f));
}

void CapturedBlockPanel::PageTag::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick (localPointToGlobal (juce::Point<int> (0, getHeight())));
}

void CapturedBlockPanel::PageTag::paint (juce::Graphics& g)
{
    const float w = std::max ((float) getWidth() - 1.0f, 0.0f), h = std::max ((float) getHeight() - 1.0f, 0.0f);
    g.setColour (theme::buttonFill.withAlpha ((juce::uint8) 0xd9));
    g.fillRoundedRectangle (0.5f, 0.5f, w, h, h / 2.0f);
    g.setColour (theme::accentLine);
    g.drawRoundedRectangle (0.5f, 0.5f, w, h, h / 2.0f, 1.0f);
    g.setColour (theme::textMuted);
    face::drawTrackedText (g, text, { 0.5f, 0.5f, std::max (w - 14.0f, 0.0f), h }, tagFont(), 0.12f, juce::Justification::centred);
    const float cx = w - 12.5f, cy = h / 2.0f - 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 3.0f, cy);
    chevron.lineTo (cx, cy + 3.0f);
    chevron.lineTo (cx + 3.0f, cy);
    g.strokePath (chevron, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

CapturedBlockPanel::ScopeTheater::ScopeTheater (core::CapturedBlock& block, scope::ToneCurve curve, int view, bool half,
                                                double sampleRate, chain::SampleTap* tap, int order, scope::Circuit circuit,
                                                juce::StringArray plateLines, juce::StringArray plateDetails, juce::Image picture,
                                                std::function<void()> onClose)
    : scope (block, std::move (curve)), close (std::move (onClose))
{
    scope.setView (view);
    scope.half = half;
    scope.setSampleRate (sampleRate);
    if (view == DeviceScope::tone && tap != nullptr)
    {
        scope.setTap (tap, order);
        spectrumTap = tap;
    }
    scope.setCircuit (std::move (circuit));
    scope.setPlateLines (std::move (plateLines));
    scope.setPlateDetails (std::move (plateDetails));
    scope.setPlatePicture (std::move (picture));
    setOpaque (true);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (scope);
}

void CapturedBlockPanel::ScopeTheater::mouseDown (const juce::MouseEvent&)
{
    if (close)
        close();
}

void CapturedBlockPanel::ScopeTheater::paint (juce::Graphics& g)
{
    g.fillAll (theaterGround);
}

bool CapturedBlockPanel::ScopeTheater::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || ! close)
        return false;
    close();
    return true;
}

void CapturedBlockPanel::ScopeTheater::resized()
{
    scope.setBounds (24, 24, std::max (getWidth() - 48, 0), std::max (getHeight() - 48, 0));
}
