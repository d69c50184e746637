/*
 * Works out the console's fit, colours, texts, key meanings, menu ticks and tapped tempo from the
 * arguments alone, keeping no state between calls; only the check of dropped files also looks at
 * the disk. The scale feeds the origin, and both feed the letterbox, so the bars follow the same
 * geometry as the stage they surround.
 */
#include "face/console/ConsoleRules.h"

#include "synth/IrLibrary.h"

#include <cmath>
#include <numeric>

namespace face
{
namespace
{
constexpr float slowestTap = 40.0f, fastestTap = 240.0f;

juce::uint8 alphaByte (float fraction)
{
    // Written as a negation so that NaN also gives 0. In between, 0.85 becomes 216.75 and rounds
    // to 217.
    if (! (fraction > 0.0f))
        return 0;
    if (fraction >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (fraction * 255.0f);
}
} // namespace

float ConsoleRules::fitScale (int width, int height) noexcept
{
    const float s = (float) width / (float) stageWidth;
    // The pixel of slack keeps the width scale where rounding made the window slightly short: 1024
    // x 576 gives a stage 576.3 high, which still counts as fitting. At 1024 x 500 the height
    // decides instead.
    if ((float) height + 1.0f < s * (float) stageHeight)
        return (float) height / (float) stageHeight;
    return s;
}

juce::Point<float> ConsoleRules::fitOrigin (int width, int height) noexcept
{
    const float s = fitScale (width, height);
    // The slack in fitScale can leave the stage a little taller than the window; the clamp keeps
    // that margin from going negative. In 1024 x 700 the spare height is 123.7, so the stage
    // starts at y 62.
    return { (float) juce::roundToInt (juce::jmax (0.0f, ((float) width - s * (float) stageWidth) / 2.0f)),
             (float) juce::roundToInt (juce::jmax (0.0f, ((float) height - s * (float) stageHeight) / 2.0f)) };
}

void ConsoleRules::paintLetterbox (juce::Graphics& g, int width, int height)
{
    const float s = fitScale (width, height);
    const auto origin = fitOrigin (width, height);
    const float w = s * (float) stageWidth, h = s * (float) stageHeight;
    if ((float) width <= w + 1.0f && (float) height <= h + 1.0f)
        return;
    juce::Graphics::ScopedSaveState state (g);
    // Cuts the stage out of the clip so that the fill reaches only the bars. In 1024 x 700 the
    // hole is 1022 x 574 at (1, 63), and the one-pixel overlap covers seams left by rounding the
    // origin.
    g.excludeClipRegion ({ juce::roundToInt (origin.x + 1.0f), juce::roundToInt (origin.y + 1.0f),
                           juce::roundToInt (juce::jmax (0.0f, w - 2.0f)), juce::roundToInt (juce::jmax (0.0f, h - 2.0f)) });
    g.fillAll (juce::Colours::black);
}

juce::Colour ConsoleRules::accentColourOf (const ConsoleLook& look)
{
    return look.words.withAlpha (alphaByte (juce::jmax (look.leastAlpha, 0.85f)));
}

juce::Colour ConsoleRules::loadColour (float percent, juce::Colour readingColour, const ConsoleLook& look)
{
    // Both limits are exclusive: exactly 80 still gets the middle colour and exactly 50 the calm
    // one.
    if (percent > 80.0f)
        return look.state;
    const bool unset = readingColour.getAlpha() == 0;
    if (percent > 50.0f)
        return unset ? look.values : readingColour.interpolatedWith (look.state, 0.5f);
    return unset ? accentColourOf (look) : readingColour;
}

juce::String ConsoleRules::loadText (float percent) { return juce::String ((int) std::lround (percent)) + "%"; }

juce::String ConsoleRules::memoryText (double megabytes)
{
    // The switch comes at 1000 but the division is by 1024, so 1000 MB reads 0.98, shown as "1.0
    // GB".
    if (megabytes < 1000.0)
        return juce::String ((int) std::lround (megabytes)) + " MB";
    return juce::String (megabytes / 1024.0, 1) + " GB";
}

bool ConsoleRules::wantsDroppedFiles (const juce::StringArray& files, bool drawnCabinets)
{
    if (drawnCabinets)
        return false;
    for (const auto& path : files)
    {
        // juce::File expects an absolute path, so anything else in the drag is passed over before
        // one is built.
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (device::IrLibrary::isIrFile (file) || file.isDirectory()
            || (file.existsAsFile() && file.getFileExtension().equalsIgnoreCase (".zip")))
            return true;
    }
    return false;
}

juce::Point<float> ConsoleRules::hintPoint (juce::Rectangle<float> bounds, float angleRadians)
{
    // A turned part needs the upright box around it, or the hint would sit at the wrong height. A
    // 100 x 20 part at (0, 40) turned a quarter spans about 0 to 100 down, so its hint lands near
    // (50, -22).
    if (angleRadians != 0.0f)
        bounds = bounds.transformedBy (juce::AffineTransform::rotation (angleRadians, bounds.getCentreX(), bounds.getCentreY()))
                     .getSmallestIntegerContainer()
                     .toFloat();
    return { bounds.getX() + bounds.getWidth() / 2.0f, bounds.getY() - 22.0f };
}

bool ConsoleRules::preampSmoothDisagrees (float preampSmooth, bool driveSnaps) noexcept
{
    // Smoothing at 1 with a stepped drive gives true; once preampSmoothFor has set it to 0 the
    // same test gives false, so a sync settles after one step.
    return (preampSmooth > 0.5f) == driveSnaps;
}

float ConsoleRules::preampSmoothFor (bool driveSnaps) noexcept { return driveSnaps ? 0.0f : 1.0f; }

ConsoleRules::KeyAction ConsoleRules::keyActionOf (const juce::KeyPress& key, bool fullScreen)
{
    const auto mods = key.getModifiers();
    // The Command key counts as Ctrl, so the shortcuts work the same on macOS.
    const bool ctrl = mods.isCtrlDown() || mods.isCommandDown(), shift = mods.isShiftDown(), alt = mods.isAltDown();
    const int code = key.getKeyCode();
    // Upper-cased by hand for the Cyrillic letters: the C library's case maps follow the locale.
    auto letter = juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code);
    if (letter >= 0x0430 && letter <= 0x044f)
        letter -= 0x20;
    KeyAction a;
    // The order matters: redo must come before undo, whose test ignores Shift and would also match
    // Ctrl+Shift+Z. Escape outside full screen falls through to the last two cases.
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
        // Other letters leave the index at -1 and the gate flag false, so the key remains plain
        // with no letter rule attached.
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

juce::String ConsoleRules::decibelText (float db)
{
    // Without this, -0.04 would print as "-0.0" and 0.04 as "+0.0".
    if (std::abs (db) < 0.05f)
        db = 0.0f;
    return (db > 0.0f ? "+" : "") + juce::String (db, 1) + " dB";
}

float ConsoleRules::tappedTempo (const std::vector<double>& intervals)
{
    if (intervals.empty())
        return fastestTap;
    const double mean = std::accumulate (intervals.begin(), intervals.end(), 0.0) / (double) intervals.size();
    // Also true for NaN, so the division below only sees a positive mean.
    if (! (mean > 0.0))
        return fastestTap;
    // Taps 500 and 520 ms apart average 510, which is 117.6 and gives 118; a mean of 2000 ms would
    // be 30 and is raised to 40.
    return juce::jlimit (slowestTap, fastestTap, (float) std::round (60000.0 / mean));
}

int ConsoleRules::wholeDecibels (float db) { return (int) std::nearbyint (db); }

bool ConsoleRules::thresholdTicked (float itemDb, float thresholdDb)
{
    // The comparison is strict and uses the rounded threshold: -42.5 becomes -42, so an item at
    // -40 is ticked and one at -45 is not.
    return std::abs (itemDb - (float) wholeDecibels (thresholdDb)) < 3.0f;
}

bool ConsoleRules::ceilingTicked (float itemDb, float ceilingDb) { return std::abs (ceilingDb - itemDb) < 0.05f; }

juce::String ConsoleRules::clockSuffix (double hours)
{
    if (! (hours > 0.0) || ! std::isfinite (hours))
        return {};
    // Rounding the total minutes before splitting them lets 1.999 hours become 120 minutes and
    // "-2h", never 60 minutes past 1.
    const auto minutes = std::llround (hours * 60.0);
    // Maps hours onto 1 to 12: 0 and 12 both give 12, and 13 gives 1, so 0.25 reads "-12h15".
    const auto hour = ((minutes / 60) + 11) % 12 + 1;
    juce::String text = "-" + juce::String (hour) + "h";
    if (minutes % 60 != 0)
        text << juce::String (minutes % 60).paddedLeft ('0', 2);
    return text;
}
} // namespace face
