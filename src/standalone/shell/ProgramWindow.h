#pragma once

#include "standalone/shell/Holder.h"
#include "standalone/shell/QueuedEventWake.h"

namespace standaloneShell
{
/** The framework's standalone window around this program's Holder. The framework's window
    builds a holder of its own class in its constructor; here that first holder gets a
    placeholder processor and no device, and is replaced by a Holder before anything is
    shown, so the program's processor, device and editor are made once. */
class ProgramWindow final : public juce::StandaloneFilterWindow
{
public:
    /** The framework's window arguments. */
    ProgramWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                   bool takeOwnershipOfSettings, const juce::Array<juce::StandalonePluginHolder::PluginInOuts>& channels = {});

private:
    // Without it a close request read early by a repaint could wait unseen for good.
    QueuedEventWake queueWake { *this };
};

/** When the framework's window is building its first holder, the processor that holder
    gets (the caller owns it); null otherwise. The program's processor factory asks first. */
juce::AudioProcessor* placeholderProcessor();
} // namespace standaloneShell
