#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class AmpProcessor;
struct Product;

namespace ui
{
/** Shown in place of a console amp's editor when its art is missing: says where the shared
    factory data folder belongs and how to put it there. */
class FactoryMissingEditor : public juce::AudioProcessorEditor
{
public:
    /** An editor of 720 x 420 for the processor of the product. */
    FactoryMissingEditor (AmpProcessor& processor, const Product& product);

    /** The whole explanation: the title line, then the paragraphs. */
    juce::String message() const;

    void paint (juce::Graphics&) override;

private:
    const Product& product;
};

/** The full path of every candidate factory data folder, one per line. */
juce::String factoryFolderText();
} // namespace ui
