#pragma once

// The built bundle's amps as JUCE's VST3 hosting finds them, and the window a host shows a
// plug-in's editor in.

#include <juce_audio_processors/juce_audio_processors.h>

namespace qmtest
{
/** The built bundle's class of this name as JUCE's VST3 hosting finds it; a description without
    a name when the bundle has none. */
inline juce::PluginDescription bundledAmp (juce::VST3PluginFormat& format, const juce::String& name)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QM_VST3_BUNDLE);
    for (const auto* d : found)
        if (d->name == name)
            return *d;
    return {};
}

/** The host's plug-in window: a top-level window with the desktop's title bar, holding the
    plug-in's editor without owning it. The editor is made with the window; closed (hidden,
    taken out, deleted, the loop run) by close, or else with the window. */
class PluginWindow : public juce::DocumentWindow
{
public:
    PluginWindow (juce::AudioPluginInstance& plugin, const juce::String& title)
        : juce::DocumentWindow (title, juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (true);
        hosted = plugin.createEditorIfNeeded();
    }

    ~PluginWindow() override
    {
        if (hosted != nullptr)
            close (100);
    }

    /** The plug-in's editor; null when it made none or after close. */
    juce::AudioProcessorEditor* editor() const { return hosted; }

    /** The editor put in the window and the window shown. */
    void show()
    {
        setContentNonOwned (hosted, true);
        setVisible (true);
    }

    /** The same, the window placed at the point of the screen before it shows. */
    void showAt (juce::Point<int> topLeft)
    {
        setContentNonOwned (hosted, true);
        setTopLeftPosition (topLeft);
        setVisible (true);
    }

    /** The window hidden and emptied, the editor deleted, the message loop run for loopMs. */
    void close (int loopMs)
    {
        setVisible (false);
        clearContentComponent();
        delete hosted;
        hosted = nullptr;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (loopMs);
    }

private:
    juce::AudioProcessorEditor* hosted = nullptr;
};
} // namespace qmtest
