/*
 * Serves the built-in SVG as a drawable owned by a function-local static, which callers must not
 * delete, and as text decoded anew each call.
 */
#include "face/MakerLogo.h"

#include "MakerLogoData.h"

namespace mirelka::appkit
{
const juce::Drawable* makerLogo()
{
    static const std::unique_ptr<juce::Drawable> logo =
        juce::Drawable::createFromImageData (makerLogoData::makerlogo_svg, (size_t) makerLogoData::makerlogo_svgSize);
    return logo.get();
}

juce::String makerLogoSvg()
{
    return juce::String::fromUTF8 (makerLogoData::makerlogo_svg, makerLogoData::makerlogo_svgSize);
}
} // namespace mirelka::appkit
