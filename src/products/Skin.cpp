#include "products/Skin.h"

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

/** What sets one skin apart; everything else the three share. */
struct SkinRow
{
    const char* name;
    const channels::Lineup& (*lineup)();
    const Layout& (*layout)();
    const char* artDirVariable;
    std::unique_ptr<scenery::Scene> (*makeScene) (int channelPairs);
    const char* world; ///< the GPU view's name
    uint32_t ringLight, words, values, state, edge;
    float leastAlpha;
    uint32_t shade;
    float weight;
    bool engravedShadow; ///< names are engraved with a 70 % black shadow
    const char *driveLabel, *inLabel, *outLabel;
    uint32_t emblemLamp, plateColour1, plateColour2;
    float plateFactor1, plateFactor2;
    uint32_t plateLamp;
    bool emblemSprite;
};

const SkinRow titanRow { "TamselAmp", channels::tamselLineup, tamselLayout, "TAMSEL_ART_DIR",
                         [] (int pairs) -> std::unique_ptr<scenery::Scene> { return std::make_unique<tamsel::TitanDrive> (pairs); }, "Titan (GPU)",
                         0xFFF2F6FF, 0xFFC9B8F5, ui::theme::argb::text, ui::theme::argb::hot, 0, 0.0f, 0, 0.0f, true, "GAIN", "IN", "OUT",
                         0xFFD48A45, 0xFFA29FB0, 0xFF5E5B6C, 0.8f, 0.28f, 0xFFD8D2EE, true };

const SkinRow marsRow { "OstrelAmp", channels::ostrelLineup, ostrelLayout, "OSTREL_ART_DIR",
                        [] (int pairs) -> std::unique_ptr<scenery::Scene> { return std::make_unique<PlainsDrive> (pairs); }, "Plains (GPU)",
                        0xFF3FE6F2, 0xFFC9B8F5, ui::theme::argb::text, ui::theme::argb::hot, 0, 0.0f, 0, 0.0f, true, "DRIVE", "INPUT", "OUTPUT",
                        0xFFEE7A3C, 0xFFC29576, 0xFF955E3E, 0.9f, 0.4f, 0xFFD8D2EE, true };

const SkinRow iceRow { "KelbryAmp", channels::kelbryLineup, kelbryLayout, "KELBRY_ART_DIR",
                       [] (int pairs) -> std::unique_ptr<scenery::Scene> { return std::make_unique<kelbry::IceDrive> (pairs); }, "Ice (GPU)",
                       0xFF46E4FF, 0xFF0B1018, 0xFF030507, 0xFF8F3507, 0x8CF0F6FC, 0.72f, 0x73000208, 0.7f, false, "DRIVE", "INPUT", "OUTPUT",
                       0xFFF2F6FF, 0xFFE0E0E0, 0xFFA4A4A4, 0.0f, 0.0f, 0xFFE6E6E6, false };

Skin buildSkin (const SkinRow& row)
{
    Skin s;
    s.name = row.name;
    s.lineup = &row.lineup();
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
} // namespace

const Skin& titan()
{
    static const Skin skin = buildSkin (titanRow);
    return skin;
}

const Skin& mars()
{
    static const Skin skin = buildSkin (marsRow);
    return skin;
}

const Skin& ice()
{
    static const Skin skin = buildSkin (iceRow);
    return skin;
}
} // namespace ostrel
