/*
 * Ties each picture of the amp to its file and loads them. load walks the files table and
 * pictureOf turns each entry into the image it fills, so a new picture needs a member and a table
 * entry; cockpitArt keeps one such set for everyone. The sky pictures stay outside the set and go
 * through loadArtAsIs.
 */
#include "amps/vintry/CockpitArt.h"

#include "face/Art.h"

#include <algorithm>

namespace vintry
{
const std::array<CockpitArt::File, 13>& CockpitArt::files()
{
    // An entry names either a member or a lamp index; where the index is left out it is -1.
    static const std::array<File, 13> list { {
        { "cockpit.webp", &CockpitArt::cockpit },
        { "lamp-0.webp", nullptr, 0 },
        { "lamp-1.webp", nullptr, 1 },
        { "lamp-2.webp", nullptr, 2 },
        { "lamp-3.webp", nullptr, 3 },
        { "knob-drive.webp", &CockpitArt::knobDrive },
        { "knob-tone.webp", &CockpitArt::knobTone },
        { "socket.webp", &CockpitArt::socket },
        { "throttle-grip.webp", &CockpitArt::throttleGrip },
        { "guard-closed.webp", &CockpitArt::guardClosed },
        { "guard-open.webp", &CockpitArt::guardOpen },
        { "guard-on.webp", &CockpitArt::guardOn },
        { "fader-cap.webp", &CockpitArt::faderCap },
    } };
    return list;
}

const juce::Image& CockpitArt::pictureOf (const File& file) const
{
    // The lamp test must come first: a lamp's member pointer is null and must not be followed.
    return file.lamp >= 0 ? lamps[(size_t) file.lamp] : this->*file.picture;
}

juce::Image& CockpitArt::pictureOf (const File& file)
{
    return file.lamp >= 0 ? lamps[(size_t) file.lamp] : this->*file.picture;
}

CockpitArt CockpitArt::load()
{
    CockpitArt set;
    for (const auto& file : files())
        set.pictureOf (file) = loadArt (file.name);
    return set;
}

const CockpitArt& cockpitArt()
{
    // A function's static is made once, the first caller reading while the others wait.
    static const CockpitArt set = CockpitArt::load();
    return set;
}

juce::Image loadArt (const juce::String& fileName) { return art::loadImageArgb (artFolderName, fileName, artDirVariable); }

juce::Image loadArtAsIs (const juce::String& fileName) { return art::loadImage (artFolderName, fileName, artDirVariable); }

juce::Image stillSkyPicture (int channel)
{
    static const char* const names[] = { "sky-clean.jpg", "sky-edge.jpg", "sky-crunch.jpg", "sky-hi-gain.jpg" };
    // The clamp keeps the index inside the table: -1 reads the first name and 7 the last.
    return loadArtAsIs (names[std::clamp (channel, 0, 3)]);
}
} // namespace vintry
