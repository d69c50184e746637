#include "face/console/Console.h"

#include "synth/IrLibrary.h"

#include <cmath>

namespace face
{
void Console::Pulse::timerCallback()
{
    if (action)
        action();
}

void Console::After::timerCallback()
{
    stopTimer();
    if (action)
        action();
}

void Console::HoverSpot::mouseEnter (const juce::MouseEvent&)
{
    if (onHover)
        onHover (true);
}

void Console::HoverSpot::mouseExit (const juce::MouseEvent&)
{
    if (onHover)
        onHover (false);
}

float Console::fitScale (int width, int height) noexcept
{
    const float s = (float) width / (float) stageWidth;
    if ((float) height + 1.0f < s * (float) stageHeight)
        return (float) height / (float) stageHeight;
    return s;
}

juce::Point<float> Console::fitOrigin (int width, int height) noexcept
{
    const float s = fitScale (width, height);
    return { (float) juce::roundToInt (juce::jmax (0.0f, ((float) width - s * (float) stageWidth) / 2.0f)),
             (float) juce::roundToInt (juce::jmax (0.0f, ((float) height - s * (float) stageHeight) / 2.0f)) };
}

void Console::paintLetterbox (juce::Graphics& g, int width, int height)
{
    const float s = fitScale (width, height);
    const auto origin = fitOrigin (width, height);
    const float w = s * (float) stageWidth, h = s * (float) stageHeight;
    if ((float) width <= w + 1.0f && (float) height <= h + 1.0f)
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.excludeClipRegion ({ juce::roundToInt (origin.x + 1.0f), juce::roundToInt (origin.y + 1.0f),
                           juce::roundToInt (juce::jmax (0.0f, w - 2.0f)), juce::roundToInt (juce::jmax (0.0f, h - 2.0f)) });
    g.fillAll (juce::Colours::black);
}

namespace
{
juce::uint8 alphaByte (float fraction)
{
    if (! (fraction > 0.0f))
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (fraction * 255.0f);
}
} // namespace

juce::Colour Console::accentColourOf (const Look& look)
{
    return look.words.withAlpha (alphaByte (juce::jmax (look.leastAlpha, 0.85f)));
}

juce::Colour Console::loadColour (float percent, juce::Colour readingColour, const Look& look)
{
    if (percent > 80.0f)
        return look.state;
    const bool unset = readingColour.getAlpha() == 0;
    if (percent > 50.0f)
        return unset ? look.values : readingColour.interpolatedWith (look.state, 0.5f);
    return unset ? accentColourOf (look) : readingColour;
}

juce::String Console::loadText (float percent) { return juce::String ((int) std::lround (percent)) + "%"; }

juce::String Console::memoryText (double megabytes)
{
    if (megabytes < 1000.0)
        return juce::String ((int) std::lround (megabytes)) + " MB";
    return juce::String (megabytes / 1024.0, 1) + " GB";
}

bool Console::wantsDroppedFiles (const juce::StringArray& files, bool drawnCabinets)
{
    if (drawnCabinets)
        return false;
    for (const auto& path : files)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (device::IrLibrary::isIrFile (file) || file.isDirectory()
            || (file.existsAsFile() && file.getFileExtension().equalsIgnoreCase (".zip")))
            return true;
    }
    return false;
}

juce::Point<float> Console::hintPoint (juce::Rectangle<float> bounds, float angleRadians)
{
    if (angleRadians != 0.0f)
        bounds = bounds.transformedBy (juce::AffineTransform::rotation (angleRadians, bounds.getCentreX(), bounds.getCentreY()))
                     .getSmallestIntegerContainer()
                     .toFloat();
    return { bounds.getX() + bounds.getWidth() / 2.0f, bounds.getY() - 22.0f };
}

bool Console::preampSmoothDisagrees (float preampSmooth, bool driveSnaps) noexcept
{
    return (preampSmooth > 0.5f) == driveSnaps;
}

float Console::preampSmoothFor (bool driveSnaps) noexcept { return driveSnaps ? 0.0f : 1.0f; }

Console::KeyAction Console::keyActionOf (const juce::KeyPress& key, bool fullScreen)
{
    const auto mods = key.getModifiers();
    const bool ctrl = mods.isCtrlDown() || mods.isCommandDown(), shift = mods.isShiftDown(), alt = mods.isAltDown();
    const int code = key.getKeyCode();
    // Upper-cased by hand for the Cyrillic letters: the C library's case maps follow the locale.
    auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);
    if (letter >= 0x0430 && letter <= 0x044f)
        letter -= 0x20;
    KeyAction a;
    if (ctrl && shift && letter == 'Z')
        a.kind = KeyAction::redo;
    else if (ctrl && letter == 'Y')
        a.kind = KeyAction::redo;
    else if (ctrl && letter == 'Z')
        a.kind = KeyAction::undo;
    else if (ctrl && letter == 'F')
        a.kind = KeyAction::toggleFullScreen;
    else if (code == juce::KeyPress::F11Key && ! ctrl && ! shift && ! alt)
        a.kind = KeyAction::toggleFullScreen;
    else if (code == juce::KeyPress::escapeKey && fullScreen)
        a.kind = shift || ctrl || alt ? KeyAction::pass : KeyAction::leaveFullScreen;
    else if (shift || ctrl || alt)
        a.kind = KeyAction::pass;
    else
    {
        // The Cyrillic letters lie on the same physical keys of a Russian layout.
        a.kind = KeyAction::plain;
        switch (letter)
        {
            case 'A':
            case 0x0424: a.registerIndex = 0; break;
            case 'B':
            case 0x0418: a.registerIndex = 1; break;
            case 'C':
            case 0x0421: a.registerIndex = 2; break;
            case 'D':
            case 0x0412: a.registerIndex = 3; break;
            case 'G':
            case 0x041f: a.gateSwitch = true; break;
            default: break;
        }
    }
    return a;
}

void paintHistoryArrow (juce::Graphics& g, juce::Point<float> centre, float size, bool mirrored, juce::Colour colour)
{
    const float r = size;
    const float deg = juce::MathConstants<float>::pi / 180.0f;
    juce::Path arc;
    arc.addCentredArc (0.0f, 0.0f, r, r, 0.0f, -140.0f * deg, 70.0f * deg, true);
    const float s70 = std::sin (70.0f * deg), c70 = std::cos (70.0f * deg);
    const juce::Point<float> end (r * s70, -r * c70);
    const juce::Point<float> tip = end + juce::Point<float> (c70, s70) * (0.85f * r);
    const juce::Point<float> side = juce::Point<float> (s70, -c70) * (0.527f * r);
    juce::Path head;
    head.addTriangle (tip, end + side, end - side);
    auto frame = mirrored ? juce::AffineTransform::scale (-1.0f, 1.0f) : juce::AffineTransform();
    frame = frame.translated (centre);
    juce::Path stroke;
    juce::PathStrokeType (0.26f * r, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroke, arc);
    stroke.applyTransform (frame);
    head.applyTransform (frame);
    g.setColour (colour);
    g.fillPath (stroke);
    g.fillPath (head);
}
} // namespace face
