#pragma once

#include "face/console/ConsoleLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace face
{
/** The console's pure rules, with no editor behind them: the design stage and how it fits a
    window, the readings' texts and colours, the keys' meaning, the menus' ticks and the taps'
    tempo. The console derives from it, so each is also reached as Console::name. */
struct ConsoleRules
{
    /** The design stage and the window's sizes: the aspect is kept between the least and the
        largest size, and the editor opens at the initial one. */
    static constexpr int stageWidth = 1672, stageHeight = 941;
    static constexpr int leastWidth = 960, leastHeight = 540;
    static constexpr int largestWidth = 2048, largestHeight = 1153;
    static constexpr int initialWidth = 1024, initialHeight = 576;
    static constexpr double aspect = 1672.0 / 941.0;

    /** The stage's scale in a window: width / 1672, unless the stage would then be more than
        a pixel taller than the window, then height / 941. */
    static float fitScale (int width, int height) noexcept;
    /** The scaled stage's top-left corner, centred and rounded to whole pixels. */
    static juce::Point<float> fitOrigin (int width, int height) noexcept;
    /** The black bars round the scaled stage; nothing when the stage fills the window within
        a pixel. They overlap the stage's outermost pixel on every side. */
    static void paintLetterbox (juce::Graphics& g, int width, int height);

    /** The accent of a look: its words colour at the alpha max (leastAlpha, 0.85). */
    static juce::Colour accentColourOf (const ConsoleLook& look);
    /** The load reading's colour for a CPU load in percent: the state colour above 80; above
        50 the values colour, or the reading colour half way to the state colour; else the
        accent, or the reading colour. An unset reading colour has alpha 0. */
    static juce::Colour loadColour (float percent, juce::Colour readingColour, const ConsoleLook& look);
    /** The load reading's value: the rounded percent and "%". */
    static juce::String loadText (float percent);
    /** The memory reading's value for megabytes in use: "999 MB" below 1000, else gigabytes
        with one decimal ("1.0 GB"). */
    static juce::String memoryText (double megabytes);
    /** A level as the faders say it: one decimal, "+" above 0, " dB"; under 0.05 either way is 0. */
    static juce::String decibelText (float db);

    /** Whether a drag of these files may drop cabinets: never on a lineup that draws its
        cabinets; otherwise when one of them is an impulse-response file, an existing folder
        or an existing ".zip" file (any case). */
    static bool wantsDroppedFiles (const juce::StringArray& files, bool drawnCabinets);
    /** Where a momentary hint is said for a part: (x + w / 2, y - 22) of its bounds, taken
        round the bounds turned by the angle about their centre. */
    static juce::Point<float> hintPoint (juce::Rectangle<float> bounds, float angleRadians);
    /** Whether preamp smoothing is due to be brought in line with the drive's steps: it is
        always their opposite, so a sync is due when smoothing (above 0.5) equals them. */
    static bool preampSmoothDisagrees (float preampSmooth, bool driveSnaps) noexcept;
    /** The smoothing value that brings it in line: 0 with the drive in steps, else 1. */
    static float preampSmoothFor (bool driveSnaps) noexcept;

    /** What a key asks of the console, in the order its rules are tried. A plain key first
        goes to the amp's own channel keys; only when they decline does the letter rule act. */
    struct KeyAction
    {
        enum Kind
        {
            pass,             ///< not consumed
            redo,             ///< Ctrl+Shift+Z or Ctrl+Y
            undo,             ///< Ctrl+Z
            toggleFullScreen, ///< Ctrl+F or F11
            leaveFullScreen,  ///< Escape in full screen
            plain,            ///< a key without Shift, Ctrl or Alt: channel keys, then the letters
        };
        Kind kind = pass;
        /** For a plain key: the register A to D it selects (0 … 3), or -1. */
        int registerIndex = -1;
        /** For a plain key: it switches the gate (G, or the Cyrillic letter on its key). */
        bool gateSwitch = false;
    };
    static KeyAction keyActionOf (const juce::KeyPress& key, bool fullScreen);

    /** The tempo a tap sequence sets for its intervals (ms): 60000 over their mean, rounded
        (halves away from zero) into 40 … 240; 240 when the mean is not above 0. */
    static float tappedTempo (const std::vector<double>& intervals);
    /** A threshold in whole decibels as the gate menu shows it: halves to the even neighbour. */
    static int wholeDecibels (float db);
    /** Whether the gate menu ticks a threshold item: within 3 dB of the whole-dB threshold. */
    static bool thresholdTicked (float itemDb, float thresholdDb);
    /** Whether the limiter menu ticks a ceiling item: within 0.05 dB of the ceiling. */
    static bool ceilingTicked (float itemDb, float ceilingDb);
    /** A saved capture's clock text: "-" + the hour 1 … 12 + "h", then the minutes as two
        digits unless on the hour ("-2h15", "-12h"); empty for no position. */
    static juce::String clockSuffix (double hours);
};
} // namespace face
