/*
 * Defines the shared choice lists, settings keys and fixed texts, and finds the demo riffs on
 * disk. The namespace constants are built at load time in the order they stand here; the order
 * against other source files isn't fixed, so another file's static initialiser must not read them.
 * The riff lists are instead built on first use: trackTitles derives the file names through
 * makeList, trackFile resolves the folder, and tracksAvailable joins the two to look for files.
 */
#include "processor/ConstantTables.h"

namespace
{
juce::StringArray cabinetNames()
{
    juce::StringArray names;
    // A row without a display name still adds an empty entry. Skipping it would shift the later
    // names, and a choice index would no longer equal its table row.
    for (const auto& row : factoryIrTable())
        names.add (row.displayName != nullptr ? juce::String (row.displayName) : juce::String());
    return names;
}
} // namespace

namespace choices
{
const juce::StringArray gateMuteAt { "Start", "End" };
const juce::StringArray gateDecay { "Normal", "Metal" };
const juce::StringArray eqMode { "Device Tone", "Universal EQ" };
// A choice index is not a slope: index 3 is 24 dB and index 4 is 48, so the steps are uneven.
const juce::StringArray slope { "6", "12", "18", "24", "48" };
// Order matters: the chain tests the rounded mode value against 1, which is "Stereo" here.
const juce::StringArray stereoMode { "Mono", "Stereo", "Stereo Space" };
const juce::StringArray inputSideLabels { "Left", "Right", "L+R" };
// Pairs by position with inputSideLabels, so "L+R" is stored as "both"; change both lists
// together.
const juce::StringArray inputSideValues { "left", "right", "both" };
// Grouped by note value, not sorted by length: "1/2T" lasts 1/3 of a whole note yet stands before
// "1/4.", which lasts 3/8.
const juce::StringArray delayDivisions { "1/1", "1/2.", "1/2", "1/2T", "1/4.", "1/4", "1/4T",
                                         "1/8.", "1/8", "1/8T", "1/16.", "1/16", "1/16T" };
const juce::StringArray place { "PRE", "POST" };
const juce::StringArray reverbType { "Ambience", "Room", "Hall", "Plate", "Spring", "Modulated" };
const juce::StringArray compAttack { "Slow", "Med", "Fast" };
// Runs the other way from compAttack: index 2 is "Slow" here but "Fast" there.
const juce::StringArray compRelease { "Auto", "Fast", "Slow" };
const juce::StringArray compCharacter { "Smooth", "Punchy", "Opto", "FET", "Squash" };
const juce::StringArray driveModel { "TS" };
const juce::StringArray phaserStages { "4", "6" };
const juce::StringArray filterRange { "Low", "Mid", "High" };
const juce::StringArray cabinetIr = cabinetNames();
const juce::StringArray vintryLever { "CLEAN", "EDGE", "CRUNCH", "HI-GAIN" };
const juce::StringArray ostrelGears { "CLEAN", "CRUNCH", "HI-GAIN" };
const juce::StringArray bassToneKnobs { "Bass", "Middle", "Treble" };
const juce::StringArray driveSteps { "Smoothly", "In steps" };
// Pairs by position with halvorSceneLabels: "The view" is stored as "world".
const juce::StringArray halvorSceneModes { "world", "1993", "still" };
const juce::StringArray halvorSceneLabels { "The view", "1993", "Still" };
const juce::StringArray vintrySkyModes { "opengl", "cpu", "off" };
const juce::StringArray ostrelSceneModes { "plains", "1993", "still" };
} // namespace choices

namespace keys
{
const juce::Identifier showDemoPlayer { "show_demo_player" }, eqRowOnTop { "eq_row_on_top" },
    showSpectra { "show_spectra" };
const juce::Identifier irsGathered { "irs_gathered" }, driveSteps { "drive_steps" },
    captureFolder { "capture_folder" }, cabFolder { "cab_folder" };
const juce::Identifier landscape { "landscape" }, landscapeFps { "landscape_fps" }, stars { "stars" },
    window { "window" }, screen { "screen" }, wipers { "wipers" }, searchlights { "searchlights" };

const juce::Identifier channel { "channel" }, active { "active" }, i { "i" }, cabinet { "cabinet" },
    cabinetSlot { "cabinet_slot" }, played { "played" }, preset { "preset" }, presetSound { "presetSound" };
// Counted from zero, so knob[0] is "knob_1".
const std::array<juce::Identifier, 5> knob { juce::Identifier ("knob_1"), juce::Identifier ("knob_2"),
                                             juce::Identifier ("knob_3"), juce::Identifier ("knob_4"),
                                             juce::Identifier ("knob_5") };
} // namespace keys

namespace texts
{
const juce::String bassStringsHelp { "STR:   4 or 5 strings, where the low cut sits   (right click: its frequencies)" };
const juce::String bassStyleHelp { "STYL:   F fingers, S slap, where the high cut sits   (right click: its frequencies)" };
const juce::String irSourcePrefix { "varnelamp-ir:" };
} // namespace texts

namespace demo
{
// "Night Ferry I" becomes "night-ferry-i.wav". Each blank gives its own dash, and other
// punctuation stays.
juce::String trackFileName (const juce::String& title)
{
    return title.toLowerCase().replaceCharacter (' ', '-').removeCharacters ("'") + ".wav";
}

namespace
{
TrackList makeList (juce::StringArray titles, const char* folder)
{
    TrackList list;
    list.titles = std::move (titles);
    // Reads list.titles because the parameter has been moved from; files therefore keep the order
    // of the titles.
    for (const auto& title : list.titles)
        list.files.add (trackFileName (title));
    list.folder = folder;
    return list;
}
} // namespace

// Both lists are built on the first call, whichever is asked for, and live until the program ends,
// so the reference may be kept.
const TrackList& trackTitles (bool bass)
{
    // Four parts of one piece, two of a second, then three single pieces; the bass list
    // reuses the first piece's opening parts and plays the second piece whole.
    static const TrackList guitar = makeList ({ "Night Ferry I", "Night Ferry II", "Night Ferry III",
                                                "Night Ferry IV", "Copper Road I", "Copper Road II",
                                                "Slow Burn", "Dust Devil", "Paper Moon" },
                                              "IdeaProjects/varnel-amp/.private/loops");
    // "Night Ferry I" gives the same file name in both lists; only the folder tells the two
    // recordings apart.
    static const TrackList bassList = makeList ({ "Night Ferry I", "Night Ferry II", "Low Tide",
                                                  "Copper Road", "Deep Water" },
                                                "IdeaProjects/varnel-amp/.private/loops/bass-clean");
    return bass ? bassList : guitar;
}

juce::File trackFile (bool bass)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The empty File is passed on as the sign for "no folder". Whether a returned folder exists is
    // not checked here.
    if (home == juce::File())
        return {};
    return home.getChildFile (trackTitles (bass).folder);
}

bool tracksAvailable (bool bass)
{
    const auto folder = trackFile (bass);
    if (folder == juce::File())
        return false;
    // Stops at the first hit, so true doesn't promise the other riffs. With none present it asks
    // the disk nine times for guitar, five for bass.
    for (const auto& name : trackTitles (bass).files)
        if (folder.getChildFile (name).existsAsFile())
            return true;
    return false;
}
} // namespace demo
