// The standalone program of one product: JUCE's standalone application, whose window holds
// the shell's Holder and whose processor factory makes the program's fixed product.

#include "face/Fonts.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"
#include "standalone/shell/ProgramWindow.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp>

namespace
{
class ProgramApp final : public juce::StandaloneFilterApp
{
public:
    juce::StandaloneFilterWindow* createWindow() override
    {
        return new standaloneShell::ProgramWindow (getApplicationName(),
                                                   juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                   appProperties.getUserSettings(), false);
    }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    if (auto* placeholder = standaloneShell::placeholderProcessor())
        return placeholder;

    // Before the program's window first paints.
    face::useLookAndFeel();
    // The processor's own alignment (64 bytes) reaches the aligned allocation of new.
    return new AmpProcessor (products::QM_PRODUCT_RECORD());
}

JUCE_CREATE_APPLICATION_DEFINE (ProgramApp)
JUCE_MAIN_FUNCTION_DEFINITION
