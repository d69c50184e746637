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
} // namespace mirelka::appkit
