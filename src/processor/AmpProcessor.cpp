#include "processor/AmpProcessor.h"

AmpProcessor::AmpProcessor (const Product& product)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      product_ (product)
{
}

AmpProcessor::~AmpProcessor() = default;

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

void AmpProcessor::getStateInformation (juce::MemoryBlock&) {}

void AmpProcessor::setStateInformation (const void*, int) {}
