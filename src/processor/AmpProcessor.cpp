#include "processor/AmpProcessor.h"

#include "processor/ConstantTables.h"
#include "processor/ParameterLayout.h"

AmpProcessor::AmpProcessor (const Product& product)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      product_ (product),
      state (*this, nullptr, "state",
             params::createLayout (product, wrapperType == wrapperType_Standalone, getTotalNumInputChannels())),
      workspace_ ([this] { return state.copyState(); },
                  [this] (const juce::ValueTree& tree) { state.replaceState (tree.createCopy()); },
                  Workspace::Config { 4, 64, 12 })
{
    // Not part of the tree: hosts see it as the plug-in's own bypass, so the wrappers add none.
    auto owned = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false);
    bypass = owned.get();
    addParameter (owned.release());

    // The fresh state counts as saved.
    workspace_.reset();
    if (! workspace_.busy())
        workspace_.cleanChangeCount = workspace_.changeCount;

    refreshStateCache (true);
    startTimer (33);
}

AmpProcessor::~AmpProcessor()
{
    stopTimer();
}

void AmpProcessor::timerCallback()
{
    workspace_.historyStep();
    refreshStateCache (false);
}

float AmpProcessor::defaultForDevice (const juce::RangedAudioParameter& parameter, int deviceIndex)
{
    const auto& id = parameter.getParameterID();
    const auto normalised = [&] (float plain)
    {
        return parameter.convertTo0to1 (parameter.getNormalisableRange().snapToLegalValue (plain));
    };

    if (id == "preamp_device")
        return normalised ((float) deviceIndex);
    if (id == "stereo_mode")
        return normalised (0.0f);
    if (id == "reverb_type")
        return normalised ((float) juce::jmax (0, choices::reverbType.indexOf ("Plate")));
    if (id == "reverb_mix")
        return normalised (30.0f);
    if (id == "delay_mix")
        return normalised (0.0f);
    return parameter.getDefaultValue();
}

const juce::String AmpProcessor::getName() const
{
    return product_.name;
}

void AmpProcessor::prepareToPlay (double, int) {}

void AmpProcessor::releaseResources() {}

bool AmpProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo()
        && (in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono());
}

void AmpProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Until the chain exists the amp passes its input through; a mono input feeds both sides.
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

juce::AudioProcessorEditor* AmpProcessor::createEditor()
{
    return product_.makeEditor (*this);
}

void AmpProcessor::setInputChoice (int choice)
{
    if (inputChoice_.exchange (choice) != choice)
    {
        stateDirty_.store (true);
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    }
}
