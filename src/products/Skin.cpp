#include "products/Skin.h"

#include "face/Art.h"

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
/** What the three skins share; each skin then sets its own values. */
Skin baseSkin (const char* name, const channels::Lineup& lineup, const char* artDirVariable)
{
    Skin s;
    s.name = name;
    s.lineup = &lineup;
    s.artDirVariable = artDirVariable;
    s.midiMap = readMidiMapText (name, artDirVariable);
    s.plateShown = true;
    s.inLabel = "INPUT";
    s.outLabel = "OUTPUT";
    s.driveLabel = "DRIVE";
    s.nameOnHeader = false;
    s.firstScreen = 3;
    s.screwPlate = false;
    return s;
}

/** Half the lineup's channels: each base channel and its Turbo partner make one gear. */
int channelPairsOf (const channels::Lineup& lineup)
{
    return (int) lineup.channels.size() / 2;
}

/** Black at 70 % opacity, rounded as the framework's colours round it. */
uint32_t blackAt70Percent()
{
    return juce::Colour (0xff000000).withAlpha (0.7f).getARGB();
}
} // namespace

const Skin& titan()
{
    static const Skin skin = []
    {
        auto s = baseSkin ("TamselAmp", channels::tamselLineup(), "TAMSEL_ART_DIR");
        s.ringLight = 0xFFF2F6FF;
        s.words = 0xFFC9B8F5;
        s.values = 0xFFECE9F6;
        s.state = 0xFFFF8A3D;
        s.shadow = blackAt70Percent();
        const int pairs = channelPairsOf (*s.lineup);
        s.driveFactory = [pairs]() -> std::unique_ptr<Drive> { return std::make_unique<tamsel::TitanDrive> (pairs); };
        s.views = { "Titan (GPU)", "1993 (CPU)", "Still" };
        s.driveLabel = "GAIN";
        s.inLabel = "IN";
        s.outLabel = "OUT";
        s.emblemLamp = 0xFFD48A45;
        s.plateColour1 = 0xFFA29FB0;
        s.plateColour2 = 0xFF5E5B6C;
        s.plateFactor1 = 0.8f;
        s.plateFactor2 = 0.28f;
        s.plateLamp = 0xFFD8D2EE;
        s.emblemSprite = true;
        return s;
    }();
    return skin;
}

const Skin& mars()
{
    static const Skin skin = []
    {
        auto s = baseSkin ("OstrelAmp", channels::ostrelLineup(), "OSTREL_ART_DIR");
        s.ringLight = 0xFF3FE6F2;
        s.words = 0xFFC9B8F5;
        s.values = 0xFFECE9F6;
        s.state = 0xFFFF8A3D;
        s.shadow = blackAt70Percent();
        const int pairs = channelPairsOf (*s.lineup);
        s.driveFactory = [pairs]() -> std::unique_ptr<Drive> { return std::make_unique<PlainsDrive> (pairs); };
        s.views = { "Plains (GPU)", "1993 (CPU)", "Still" };
        s.emblemLamp = 0xFFEE7A3C;
        s.plateColour1 = 0xFFC29576;
        s.plateColour2 = 0xFF955E3E;
        s.plateFactor1 = 0.9f;
        s.plateFactor2 = 0.4f;
        s.plateLamp = 0xFFD8D2EE;
        s.emblemSprite = true;
        return s;
    }();
    return skin;
}

const Skin& ice()
{
    static const Skin skin = []
    {
        auto s = baseSkin ("KelbryAmp", channels::kelbryLineup(), "KELBRY_ART_DIR");
        s.ringLight = 0xFF46E4FF;
        s.words = 0xFF0B1018;
        s.values = 0xFF030507;
        s.state = 0xFF8F3507;
        s.edge = 0x8CF0F6FC;
        s.leastAlpha = 0.72f;
        s.shade = 0x73000208;
        s.weight = 0.7f;
        s.shadow = 0;
        const int pairs = channelPairsOf (*s.lineup);
        s.driveFactory = [pairs]() -> std::unique_ptr<Drive> { return std::make_unique<kelbry::IceDrive> (pairs); };
        s.views = { "Ice (GPU)", "1993 (CPU)", "Still" };
        s.emblemLamp = 0xFFF2F6FF;
        s.plateColour1 = 0xFFE0E0E0;
        s.plateColour2 = 0xFFA4A4A4;
        s.plateFactor1 = 0.0f;
        s.plateFactor2 = 0.0f;
        s.plateLamp = 0xFFE6E6E6;
        s.emblemSprite = false;
        return s;
    }();
    return skin;
}
} // namespace ostrel
