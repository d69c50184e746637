#include "processor/AmpProcessor.h"

#include <cmath>

// The chain's frame: what every chunk goes through before and after the blocks. The blocks
// themselves join between the input fold and the output copy as their stages arrive.
void AmpProcessor::processChain (juce::AudioBuffer<float>& chunk) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    sanitiseParameters();

    const int numChannels = chunk.getNumChannels();
    const int numSamples = chunk.getNumSamples();

    // Outputs that no input feeds start silent.
    for (int c = juce::jmax (getTotalNumInputChannels(), 0); c < juce::jmin (getTotalNumOutputChannels(), numChannels); ++c)
        chunk.clear (c, 0, numSamples);

    mixInputChannels (chunk);

    // Mono and "Stereo Space" carry one channel through the front of the chain; bass amps
    // always do. Until the rear stages widen it, every further channel gets a copy.
    const bool bothApart = product_.kind != bass && std::nearbyint (stereoModeValue()) == 1.0f;
    if (! bothApart)
        for (int c = 1; c < numChannels; ++c)
            chunk.copyFrom (c, 0, chunk, 0, 0, numSamples);
}
