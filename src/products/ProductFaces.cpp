/*
 * Connects each product to the function that opens its editor and, for the Ostrel family, to its
 * skin. The console amps first try their own editor; when that returns null,
 * consoleEditorOrMissing chooses a fallback by whether the main art file is installed.
 */
#include "products/ProductFaces.h"

#include "amps/halvor/ConsoleSetup.h"
#include "amps/ostrel/OstrelEditor.h"
#include "amps/vintry/VintryEditor.h"
#include "editor/AmpEditor.h"
#include "editor/EditorStart.h"
#include "editor/FactoryMissingEditor.h"
#include "face/Art.h"
#include "processor/AmpProcessor.h"
#include "products/Skin.h"

bool artIsInstalled (const char* artFolderName, const char* artFileName, const char* artDirVariable)
{
    const auto path = art::pathOf (artFolderName, artFileName, artDirVariable);
    // An empty path counts as not installed.
    return path.isNotEmpty() && juce::File (path).existsAsFile();
}

namespace
{
juce::AudioProcessorEditor* flagshipEditor (AmpProcessor& processor)
{
    ui::startEditor();
    return new AmpEditor (processor);
}

// Called only after an amp's own makeEditor returned null, so it has two cases to tell apart: art
// that is absent, and art that is present but did not lead to an editor. It returns an editor in
// both.
juce::AudioProcessorEditor* consoleEditorOrMissing (AmpProcessor& processor, const char* artFolderName,
                                                    const char* artFileName, const char* artDirVariable)
{
    if (! artIsInstalled (artFolderName, artFileName, artDirVariable))
    {
        ui::startEditor();
        // The path goes to the editor as the lookup gave it, even though no file was found there.
        return new ui::FactoryMissingEditor (processor, processor.product(),
                                             juce::File (art::pathOf (artFolderName, artFileName, artDirVariable)));
    }
    // An editor that declined over installed art: the framework's generic editor.
    ui::startEditor();
    return new juce::GenericAudioProcessorEditor (processor);
}

juce::AudioProcessorEditor* vintryEditor (AmpProcessor& processor)
{
    ui::startEditor();
    if (auto* editor = vintry::makeEditor (processor))
        return editor;
    return consoleEditorOrMissing (processor, "VintryAmp", "cockpit.webp", "VINTRY_ART_DIR");
}

juce::AudioProcessorEditor* corvaneEditor (AmpProcessor& processor)
{
    ui::startEditor();
    if (auto* editor = halvor::makeEditor (processor))
        return editor;
    return consoleEditorOrMissing (processor, "CorvaneAmp", "dashboard.webp", "HALVOR_ART_DIR");
}

juce::AudioProcessorEditor* ostrelFamilyEditor (AmpProcessor& processor)
{
    ui::startEditor();
    if (auto* editor = ostrel::makeEditor (processor))
        return editor;
    const auto* skin = ostrel::skinOf (processor.product());
    // The skin is dereferenced without a null check, so this function may only be paired with a
    // face that is a Skin, as the three family rows below do.
    return consoleEditorOrMissing (processor, skin->name, "dashboard.webp", skin->artDirVariable);
}
} // namespace

namespace ostrel
{
// Only the Ostrel family's rows carry a face, and always a skin.
const Skin* skinOf (const Product& product) noexcept
{
    // The cast is unchecked: a face must be either null, which stays null here, or a real Skin.
    // Giving another product a different kind of face record would break this.
    return static_cast<const Skin*> (product.face);
}
} // namespace ostrel

namespace productfaces
{
ProductFaceParts varnel() { return { flagshipEditor, nullptr }; }
ProductFaceParts vintry() { return { vintryEditor, nullptr }; }
ProductFaceParts corvane() { return { corvaneEditor, nullptr }; }
ProductFaceParts ostrel() { return { ostrelFamilyEditor, &ostrel::mars() }; }
ProductFaceParts kelbry() { return { ostrelFamilyEditor, &ostrel::ice() }; }
ProductFaceParts tamsel() { return { ostrelFamilyEditor, &ostrel::titan() }; }
} // namespace productfaces
