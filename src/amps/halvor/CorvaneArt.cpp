#include "amps/halvor/CorvaneArt.h"

#include "amps/halvor/CabinLight.h"
#include "face/Art.h"

#include <webp/decode.h>

#include <cstdlib>

namespace halvor
{
namespace
{
// No picture within art::imageFits needs a file this long, so a longer one is not read.
constexpr juce::int64 maxPictureFileBytes = art::maxWebpPixels * 4 + (1 << 20);

// The named file inside the folder; none when the name would lead out of it.
juce::File childWithin (const juce::File& folder, const std::string& name)
{
    if (name.empty())
        return {};
    const auto file = folder.getChildFile (juce::String::fromUTF8 (name.c_str()));
    return file.isAChildOf (folder) ? file : juce::File();
}
} // namespace

juce::Image artImage (const juce::String& fileName) { return art::loadImageArgb (artFolderName, fileName, artDirVariable); }

bool dashboardExists() { return art::exists (artFolderName, "dashboard.webp", artDirVariable); }

juce::String midiText() { return art::readText (artFolderName, "midi.txt", artDirVariable); }

const EditorArt& editorArt()
{
    static const EditorArt shared = [] {
        EditorArt art;
        art.knobDrive = artImage ("knob-drive.webp");
        art.knobTone = artImage ("knob-tone.webp");
        art.faderCap = artImage ("fader-cap.webp");
        return art;
    }();
    return shared;
}

juce::File craftFolder()
{
    const char* overrideFolder = std::getenv (artDirVariable);
    if (overrideFolder != nullptr && *overrideFolder != 0)
    {
        // Relative to the working folder, as the art lookup takes it.
        const auto craft = juce::File::getCurrentWorkingDirectory().getChildFile (overrideFolder).getChildFile ("craft");
        if (craft.isDirectory())
            return craft;
    }
    return art::facesFolder (artFolderName).getChildFile ("craft");
}

bool readLayerPicture (const std::string& baseName, int light, HalvorGl::Picture& out)
{
    out.width = out.height = 0;
    const juce::File file (art::pathOf (artFolderName, juce::String::fromUTF8 (lightFileName (baseName, light).c_str()),
                                        artDirVariable));
    const auto length = file.existsAsFile() ? file.getSize() : 0;
    if (length <= 0 || length > maxPictureFileBytes)
        return false;

    // One buffer per thread, kept for that thread's next picture.
    thread_local std::vector<std::uint8_t> bytes;
    bytes.resize ((std::size_t) length);
    {
        juce::FileInputStream in (file);
        if (! in.openedOk() || in.read (bytes.data(), (int) length) != (int) length)
            return false;
    }

    WebPBitstreamFeatures features;
    if (WebPGetFeatures (bytes.data(), bytes.size(), &features) != VP8_STATUS_OK || features.has_animation)
        return false;
    // Sized only once the header's claim is within the limits: a few bytes may claim any size.
    if (! art::imageFits (features.width, features.height))
        return false;
    const std::size_t stride = (std::size_t) features.width * 4;
    out.pixels.resize (stride * (std::size_t) features.height);
    if (WebPDecodeRGBAInto (bytes.data(), bytes.size(), out.pixels.data(), out.pixels.size(), (int) stride) == nullptr)
        return false;
    out.width = features.width;
    out.height = features.height;
    return true;
}

std::vector<std::uint8_t> readCraftBytes (const std::string& name)
{
    const auto file = childWithin (craftFolder(), name);
    juce::MemoryBlock block;
    if (! file.existsAsFile() || ! file.loadFileAsData (block))
        return {};
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

std::string readCraftText (const std::string& name)
{
    const auto file = childWithin (craftFolder(), name);
    if (! file.existsAsFile())
        return {};
    return file.loadFileAsString().toStdString();
}

HalvorGl::Art shippedArt()
{
    HalvorGl::Art shipped;
    shipped.loadPicture = readLayerPicture;
    shipped.readBytes = readCraftBytes;
    shipped.readText = readCraftText;
    return shipped;
}
} // namespace halvor
