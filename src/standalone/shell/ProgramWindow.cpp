#include "standalone/shell/ProgramWindow.h"

namespace standaloneShell
{
namespace
{
bool buildingPlaceholder = false;

/** Nothing to play and nothing to show: what the framework's first holder gets. */
class Placeholder final : public juce::AudioProcessor
{
public:
    Placeholder() : AudioProcessor (BusesProperties()) {}
    const juce::String getName() const override { return "Placeholder"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

/** Arguments for the framework's window that make its own holder a placeholder. */
juce::PropertySet* beginPlaceholder()
{
    buildingPlaceholder = true;
    return nullptr;
}

const juce::Array<juce::StandalonePluginHolder::PluginInOuts> noChannels { { 0, 0 } };
} // namespace

juce::AudioProcessor* placeholderProcessor()
{
    return buildingPlaceholder ? new Placeholder() : nullptr;
}

ProgramWindow::ProgramWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                              bool takeOwnershipOfSettings, const juce::Array<juce::StandalonePluginHolder::PluginInOuts>& channels)
    : StandaloneFilterWindow (title, backgroundColour, beginPlaceholder(), false, {}, nullptr, noChannels)
{
    buildingPlaceholder = false;

    pluginHolder->stopPlaying();
    clearContentComponent();
    auto holder = std::make_unique<Holder> (settings, takeOwnershipOfSettings, juce::String(), nullptr, channels);
    auto* ours = holder.get();
    pluginHolder = std::move (holder);

    // The framework rebuilds the window's content only through its reset, which remakes the
    // processor and forgets the saved state; the holder keeps its processor and its settings
    // stay out of reach until the content stands.
    ours->rebuildWindowContent ([this] { resetToDefaultState(); });

    // Where the framework's window would have placed itself had it had the settings.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    auto bounds = getBounds();
    if (auto* props = ours->settings(); props != nullptr && props->containsKey ("windowX") && props->containsKey ("windowY"))
    {
        const juce::Point<int> at (props->getIntValue ("windowX"), props->getIntValue ("windowY"));
        const auto limits = displays.getDisplayForRect (bounds.withPosition (at))->userArea;
        bounds.setPosition (juce::jlimit (limits.getX(), juce::jmax (limits.getX(), limits.getRight() - bounds.getWidth()), at.x),
                            juce::jlimit (limits.getY(), juce::jmax (limits.getY(), limits.getBottom() - bounds.getHeight()), at.y));
    }
    else if (auto* primary = displays.getPrimaryDisplay())
    {
        bounds.setCentre (primary->userArea.getCentre());
    }
    setBoundsConstrained (bounds);

    if (auto* editor = getAudioProcessor() != nullptr ? getAudioProcessor()->getActiveEditor() : nullptr)
        setResizable (editor->isResizable(), false);
}
} // namespace standaloneShell
