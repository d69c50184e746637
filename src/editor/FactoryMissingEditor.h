#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class AmpProcessor;
struct Product;

namespace ui
{
/** Shown in place of a console amp's editor when its art is missing: says what is missing
    (the shared factory data folder, or only the amp's pictures in it), where it belongs and
    how to put it there. */
class FactoryMissingEditor : public juce::AudioProcessorEditor
{
public:
    /** An editor of 720 x 420 for the processor of the product; missingArt is the picture
        file the amp looked for (empty when unknown). */
    FactoryMissingEditor (AmpProcessor& processor, const Product& product, const juce::File& missingArt = {});

    /** The whole explanation: the title line, then the paragraphs. */
    juce::String message() const;

    void paint (juce::Graphics&) override;

private:
    const Product& product;
    const juce::File missingArt;
};

/** The full path of every candidate factory data folder, one per line. */
juce::String factoryFolderText();
} // namespace ui
