/*
 * Holds the three constant rows that set the amps apart and turns a row into a full Skin.
 * buildSkin copies the row's values, adds those the three share, reads the MIDI text from disk and
 * wraps the row's scene maker so that it needs no argument. The rows are filled by position, so a
 * field added to or moved in SkinRow has to change at the same place in all three.
 */
#include "amps/ostrel/SkinRow.h"

#include "amps/ostrel/Worlds.h"
#include "face/Art.h"
#include "face/Theme.h"

#include <juce_graphics/juce_graphics.h>

namespace ostrel
{
juce::String readMidiMapText (const char* artFolderName, const char* artDirVariable)
{
    const auto path = art::pathOf (artFolderName, "midi.txt", artDirVariable);
    if (path.isEmpty())
        return {};
    const juce::File file (path);
    return file.existsAsFile() ? file.loadFileAsString() : juce::String();
}

namespace
{
/** Black at 70 % opacity, rounded as the framework's colours round it. */
uint32_t blackAt70Percent()
{
    return juce::Colour (0xff000000).withAlpha (0.7f).getARGB();
}
} // namespace

const SkinRow titanRow { "TamselAmp", tamselLayout, "TAMSEL_ART_DIR",
                         [] (int pairs) -> std::unique_ptr<scenery::Scene> { return std::make_unique<tamsel::TitanDrive> (pairs); }, "Titan (GPU)",
                         0xFFF2F6FF, 0xFFC9B8F5, ui::theme::argb::text, ui::theme::argb::hot, 0, 0.0f, 0, 0.0f, true, "GAIN", "IN", "OUT",
                         0xFFD48A45, 0xFFA29FB0, 0xFF5E5B6C, 0.8f, 0.28f, 0xFFD8D2EE, true };

const SkinRow marsRow { "OstrelAmp", ostrelLayout, "OSTREL_ART_DIR",
                        [] (int pairs) -> std::unique_ptr<scenery::Scene> { return std::make_unique<PlainsDrive> (pairs); }, "Plains (GPU)",
                        0xFF3FE6F2, 0xFFC9B8F5, ui::theme::argb::text, ui::theme::argb::hot, 0, 0.0f, 0, 0.0f, true, "DRIVE", "INPUT", "OUTPUT",
                        0xFFEE7A3C, 0xFFC29576, 0xFF955E3E, 0.9f, 0.4f, 0xFFD8D2EE, true };

// The one row whose edge, leastAlpha, shade and weight are not zero; its engravedShadow is false,
// so buildSkin sets shadow to 0, which draws none.
const SkinRow iceRow { "KelbryAmp", kelbryLayout, "KELBRY_ART_DIR",
                       [] (int pairs) -> std::unique_ptr<scenery::Scene> { return std::make_unique<kelbry::IceDrive> (pairs); }, "Ice (GPU)",
                       0xFF46E4FF, 0xFF0B1018, 0xFF030507, 0xFF8F3507, 0x8CF0F6FC, 0.72f, 0x73000208, 0.7f, false, "DRIVE", "INPUT", "OUTPUT",
                       0xFFF2F6FF, 0xFFE0E0E0, 0xFFA4A4A4, 0.0f, 0.0f, 0xFFE6E6E6, false };

Skin buildSkin (const SkinRow& row, const channels::Lineup& lineup)
{
    Skin s;
    s.name = row.name;
    // Only the address is kept, so the lineup must outlive the skin; a temporary passed here would
    // leave the pointer dangling.
    s.lineup = &lineup;
    s.layout = &row.layout();
    s.artDirVariable = row.artDirVariable;
    s.midiMap = readMidiMapText (row.name, row.artDirVariable);
    s.plateShown = true;
    s.nameOnHeader = false;
    s.firstScreen = 3;
    s.screwPlate = false;
    s.ringLight = row.ringLight;
    s.words = row.words;
    s.values = row.values;
    s.state = row.state;
    s.edge = row.edge;
    s.leastAlpha = row.leastAlpha;
    s.shade = row.shade;
    s.weight = row.weight;
    s.shadow = row.engravedShadow ? blackAt70Percent() : 0;
    // Each base channel and its Turbo partner make one gear.
    const int pairs = gearsFor ((int) s.lineup->channels.size());
    // The maker and the pair count are captured by value, so the factory does not depend on this
    // function's locals, and each call makes a new scene for the same number of gears.
    s.sceneFactory = [make = row.makeScene, pairs] { return make (pairs); };
    s.views = { row.world, "1993 (CPU)", "Still" };
    s.driveLabel = row.driveLabel;
    s.inLabel = row.inLabel;
    s.outLabel = row.outLabel;
    s.emblemLamp = row.emblemLamp;
    s.plateColour1 = row.plateColour1;
    s.plateColour2 = row.plateColour2;
    s.plateFactor1 = row.plateFactor1;
    s.plateFactor2 = row.plateFactor2;
    s.plateLamp = row.plateLamp;
    s.emblemSprite = row.emblemSprite;
    return s;
}
} // namespace ostrel
