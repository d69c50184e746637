#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "appkit/Prefs.h"
#include "synth/FactoryIrTable.h"

#include <array>

/** Choice lists shared by the parameter layout, the chain and the editors. Built when the
    program is loaded, never changed, read from any thread. */
namespace choices
{
/** gate_pos. */
extern const juce::StringArray gateMuteAt;
/** gate_decay. */
extern const juce::StringArray gateDecay;
/** preamp_eq_mode. */
extern const juce::StringArray eqMode;
/** The filter slopes in dB per octave of the cabinet and amp EQ filters. */
extern const juce::StringArray slope;
/** stereo_mode. */
extern const juce::StringArray stereoMode;
/** Menu labels of the input-channel choice. */
extern const juce::StringArray inputSideLabels;
/** Stored values of the input-channel choice. */
extern const juce::StringArray inputSideValues;
/** delay_div: note values, dotted (".") and triplet ("T"). */
extern const juce::StringArray delayDivisions;
/** delay_place, reverb_place and phaser_place. */
extern const juce::StringArray place;
/** reverb_type. */
extern const juce::StringArray reverbType;
/** comp_attack. */
extern const juce::StringArray compAttack;
/** comp_release. */
extern const juce::StringArray compRelease;
/** comp_character. */
extern const juce::StringArray compCharacter;
/** The drive block's models. */
extern const juce::StringArray driveModel;
/** phaser_stages. */
extern const juce::StringArray phaserStages;
/** The envelope filter's ranges. */
extern const juce::StringArray filterRange;
/** cab_ir: the display names of the factory impulse responses, in table order. */
extern const juce::StringArray cabinetIr;
/** The Vintry channel lever's positions. */
extern const juce::StringArray vintryLever;
/** The Ostrel-family gear lever's positions. */
extern const juce::StringArray ostrelGears;
/** Knob names of the bass tone stack. */
extern const juce::StringArray bassToneKnobs;
/** Labels of the console's drive_steps setting. */
extern const juce::StringArray driveSteps;
/** Stored values of the Corvane scene setting. */
extern const juce::StringArray halvorSceneModes;
/** Menu labels of the Corvane scene setting. */
extern const juce::StringArray halvorSceneLabels;
/** Stored values of the Vintry sky mode. */
extern const juce::StringArray vintrySkyModes;
/** Stored values of the Ostrel-family scene setting. */
extern const juce::StringArray ostrelSceneModes;
} // namespace choices

/** Keys of the per-product settings store and of the per-channel state. */
namespace keys
{
extern const juce::Identifier showDemoPlayer, eqRowOnTop, showSpectra;
// The keys of the typed preferences belong to the application kit.
using prefs::keys::humMains, prefs::keys::humLastOn, prefs::keys::humWidthPlaying, prefs::keys::humWidthQuiet,
    prefs::keys::humUpTo;
using prefs::keys::viewLitByGuitar, prefs::keys::tunerFloorDb, prefs::keys::tunerReferenceHz,
    prefs::keys::tunerDisplay, prefs::keys::tunerTuning;
extern const juce::Identifier irsGathered, driveSteps, captureFolder, cabFolder;
extern const juce::Identifier landscape, landscapeFps, stars, window, screen, wipers, searchlights;

extern const juce::Identifier channel, active, i, cabinet, cabinetSlot, played, preset, presetSound;
/** "knob_1" … "knob_5", by knob position. */
extern const std::array<juce::Identifier, 5> knob;
} // namespace keys

/** Fixed texts. */
namespace texts
{
/** Help line of the equaliser's bass string standard. */
extern const juce::String bassStringsHelp;
/** Help line of the equaliser's bass playing style. */
extern const juce::String bassStyleHelp;
/** Prefix of the impulse-response tree's item sources. */
extern const juce::String irSourcePrefix;
} // namespace texts

/** The demo riffs the demo strip plays. */
namespace demo
{
/** One list of riffs: titles, their file names in the same order, and their folder. */
struct TrackList
{
    /** Titles as the menus show them. */
    juce::StringArray titles;
    /** One file name per title. */
    juce::StringArray files;
    /** Folder relative to the user's profile folder. */
    juce::String folder;
};

/** The guitar or the bass riffs. */
const TrackList& trackTitles (bool bass);
/** The riff folder under the user's profile folder; empty when the platform gives none. */
juce::File trackFile (bool bass);
/** Whether at least one riff of the list lies as a file in its folder; false without a profile folder. */
bool tracksAvailable (bool bass);
/** A riff's file name: its title in lower case, blanks made dashes, apostrophes dropped, ".wav". */
juce::String trackFileName (const juce::String& title);
} // namespace demo
