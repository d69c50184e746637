#include "editor/widgets/DevicePhoto.h"

#include "appkit/ui/Picture.h"
#include "face/Art.h"

namespace devicephoto
{
namespace
{
// A photograph is a few hundred kilobytes; more is not a photograph of a pack.
constexpr std::size_t photoByteLimit = 8u << 20;

bool plainName (const juce::String& name)
{
    return name.isNotEmpty() && ! juce::File::isAbsolutePath (name) && ! name.containsAnyOf ("/\\:") && name != "."
           && name != "..";
}
} // namespace

juce::Image read (const device::DeviceLibrary::Pack& pack)
{
    const auto name = juce::String::fromUTF8 (pack.rig.picture.c_str(), (int) pack.rig.picture.size()).trim();
    if (! plainName (name))
        return {};
    const auto bytes = pack.readFile (name);
    if (bytes.getSize() == 0 || bytes.getSize() > photoByteLimit)
        return {};
    if (auto webp = mirelka::appkit::webpImage (bytes.getData(), bytes.getSize()); webp.isValid())
        return webp;
    // Decoded by what the bytes are, not the name: a pack's picture may be named loosely.
    return art::decodeImage ("photo", bytes.getData(), bytes.getSize());
}
} // namespace devicephoto
