/*
 * Stands in for the product's editor when its data folder or one of its pictures can't be found,
 * and tells the user what to reinstall and where. The text is built anew on each paint from the
 * state of the disk, and its first line becomes the title while the rest is fitted below.
 */
#include "editor/FactoryMissingEditor.h"

#include "appkit/Folders.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"

namespace ui
{
juce::String factoryFolderText()
{
    juce::StringArray lines;
    for (const auto& folder : mirelka::appkit::factoryFolderCandidates())
        lines.add (folder.getFullPathName());
    return lines.joinIntoString ("\n");
}

// A plug-in editor needs a size by the end of its constructor, so it is set here.
FactoryMissingEditor::FactoryMissingEditor (AmpProcessor& ampProcessor, const Product& p, const juce::File& art)
    : juce::AudioProcessorEditor (ampProcessor), product (p), missingArt (art)
{
    setSize (720, 420);
}

juce::String FactoryMissingEditor::message() const
{
    // Saying the folder is missing when it is there would send the user looking for the wrong thing.
    const auto folder = mirelka::appkit::factoryFolder();
    // The picture text needs both an existing folder and a named file, since it quotes the two
    // paths. Both texts must open with a single line followed by a blank one, because painting
    // splits them at the first line break.
    if (folder.isDirectory() && missingArt != juce::File())
        return juce::String (product.name) + " cannot find its pictures.\n\n"
               + "The factory data folder of the Quillmoor amps is installed here:\n\n" + folder.getFullPathName()
               + "\n\nbut the pictures " + product.name + " is drawn from are not in it. This file is missing:\n\n"
               + missingArt.getFullPathName() + "\n\n"
               + "Run the Quillmoor Amps installer again. From a zip, copy its Factory folder over that one.";
    return juce::String (product.name) + " cannot find its data folder.\n\n"
           + "The packs, the cabinets and the pictures the Quillmoor amps play are installed once, in a folder "
             "they share, and it is not there. It belongs here:\n\n"
           + factoryFolderText() + "\n\n"
           + "Run the Quillmoor Amps installer again. From a zip, copy its Factory folder to that place.";
}

void FactoryMissingEditor::paint (juce::Graphics& g)
{
    const auto text = message();
    const int w = juce::jmax (getWidth() - 96, 0);
    const int h = juce::jmax (getHeight() - 80, 0);
    // Title, gap and body take their heights in turn from what is left, so none goes negative in a
    // tiny window. At 720 by 420 the text area is 624 by 340: 34 for the title, 14 for the gap and
    // 292 for the body.
    const int titleHeight = juce::jmin (h, 34);
    const int gap = juce::jmin (h - titleHeight, 14);
    const int rest = h - titleHeight - gap;

    g.fillAll (theme::backdrop);
    g.setColour (theme::text);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText (text.upToFirstOccurrenceOf ("\n", false, false), 48, 40, w, titleHeight,
                juce::Justification::centredLeft, true);

    g.setColour (theme::textMuted);
    g.setFont (juce::Font (16.0f));
    // Trimming drops the blank line left after the title, so the body starts right at the top of
    // its area.
    g.drawFittedText (text.fromFirstOccurrenceOf ("\n", false, false).trim(), 48, 40 + titleHeight + gap, w, rest,
                      juce::Justification::topLeft, 20, 1.0f);
}
} // namespace ui
