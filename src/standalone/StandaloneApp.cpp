// The standalone program of one product: JUCE's standalone application, whose processor
// factory makes the program's fixed product.

#include "processor/AmpProcessor.h"
#include "face/Fonts.h"
#include "products/ProductRegistry.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client_Standalone.cpp>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Before the program's window first paints.
    face::useLookAndFeel();
    for (const auto& row : productTable())
        if (juce::String (row.code) == QM_PRODUCT_CODE)
            return ProductRegistry (row).release();

    // The build names a code of the table; reaching here is a build fault.
    jassertfalse;
    return nullptr;
}
