/*
 * Saves the current sound as a named XML file and loads it back into the active register of the
 * workspace. Both directions check the name first and report a refusal as a Result with a message
 * instead of throwing. Saving brings the processor up to date, copies its parameter tree, embeds
 * and stamps the copy, then writes it. Loading runs from the file through parse to loadTree, which
 * prepares the tree before the workspace stores it.
 */
#include "processor/Presets.h"

#include "appkit/Folders.h"
#include "appkit/XmlText.h"
#include "processor/AmpProcessor.h"
#include "processor/PluginState.h"

namespace presets
{
namespace
{
Result refused (const juce::String& why)
{
    return { false, why };
}
} // namespace

juce::String whyNotAName (const juce::String& name)
{
    // The checks see the trimmed name, so callers that build a path or a message must trim it as
    // well.
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return "A preset needs a name.";
    // Two dots are refused anywhere, so "a..b" fails too.
    if (trimmed.containsAnyOf ("/\\") || trimmed.contains (".."))
        return "A preset name cannot hold \"/\", \"\\\" or \"..\": it names a file in the presets folder.";
    // Tested before the general check, which would also refuse the colon but with a less exact
    // message.
    if (trimmed.length() >= 2 && trimmed[1] == ':')
        return "A preset name cannot start like a drive (\"" + trimmed.substring (0, 2) + "\").";
    // createLegalFileName drops forbidden characters and shortens long names, so any difference
    // means the name would not survive as typed.
    if (juce::File::createLegalFileName (trimmed) != trimmed)
        return "A preset name cannot hold any of \" # @ , ; : < > * ^ | ? or be longer than 128 characters.";
    return {};
}

juce::File fileFor (const Product& product, const juce::String& name)
{
    if (whyNotAName (name).isNotEmpty())
        return {};
    const auto folder = mirelka::appkit::PresetFolder { product.name, extension }.folder();
    const auto file = folder.getChildFile (name.trim() + extension);
    // Confirms that the result lies directly in the presets folder, whatever getChildFile made of
    // the name.
    return file.getParentDirectory() == folder ? file : juce::File();
}

juce::ValueTree parse (const void* data, size_t size, juce::String& whyNot)
{
    if (data == nullptr || size == 0)
    {
        whyNot = "The preset file is empty.";
        return {};
    }
    if ((juce::int64) size > maxBytes)
    {
        whyNot = "The preset file is larger than any preset.";
        return {};
    }
    const auto* text = static_cast<const char*> (data);
    const auto xml = mirelka::appkit::readXmlText (text, size);
    if (xml == nullptr)
    {
        // The text is scanned again only to say which refusal it was.
        whyNot = mirelka::appkit::isReadableXmlText (text, size) ? "The preset file is damaged or cut short." : "The file is not a preset.";
        return {};
    }
    // The root element's tag becomes the tree's type, so well-formed XML of another kind is
    // refused just below.
    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.hasType (pluginstate::parameterTreeType))
    {
        whyNot = "The file is not a preset.";
        return {};
    }
    return tree;
}

Result save (AmpProcessor& processor, const juce::String& name)
{
    if (const auto why = whyNotAName (name); why.isNotEmpty())
        return refused (why);
    // The name has already passed, so an empty File here can only come from the folder.
    const auto file = fileFor (processor.product(), name);
    if (file == juce::File())
        return refused ("The presets folder cannot be found.");

    // The device and cabinet as the pump leaves them, and the names of a device chosen since
    // the last tick, as a host's state request has them.
    processor.pumpCapture();
    processor.pumpCabinet();
    processor.syncDevice();
    // copyState returns a separate copy, so embedding and stamping leave the live parameters
    // alone.
    auto tree = processor.parameters().copyState();
    processor.embedCabinetIrs (tree);
    processor.stampState (tree);
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return refused ("The sound could not be written as a preset.");
    const auto text = xml->toString();

    // Written whole beside its place first: a failed write never leaves half a preset.
    juce::TemporaryFile temporary (file);
    // The target is replaced only if the whole text was written. The byte count excludes the
    // terminator, so the file ends with the XML.
    const auto written = temporary.getFile().replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8())
                         && temporary.overwriteTargetFileWithTemporary();
    if (! written)
        return refused ("The preset \"" + name.trim() + "\" could not be written.");

    auto& workspace = processor.workspace();
    // While the workspace is busy the clean mark stays where it was, yet the save still counts as
    // done.
    if (! workspace.busy())
        workspace.cleanChangeCount = workspace.changeCount;
    return { true, {} };
}

Result load (AmpProcessor& processor, const juce::String& name)
{
    if (const auto why = whyNotAName (name); why.isNotEmpty())
        return refused (why);
    const auto file = fileFor (processor.product(), name);
    if (! file.existsAsFile())
        return refused ("There is no preset named \"" + name.trim() + "\".");
    // Checked before reading, so an oversized file is never brought into memory; parse repeats the
    // limit for bytes that come from elsewhere.
    if (file.getSize() > maxBytes)
        return refused ("The preset file is larger than any preset.");
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return refused ("The preset \"" + name.trim() + "\" could not be read.");
    juce::String why;
    auto tree = parse (bytes.getData(), bytes.getSize(), why);
    if (! tree.isValid())
        return refused (why);
    return loadTree (processor, std::move (tree), name.trim());
}

Result loadTree (AmpProcessor& processor, juce::ValueTree tree, const juce::String& name)
{
    // parse has tested this for load, but other callers may pass a tree directly.
    if (! tree.hasType (pluginstate::parameterTreeType))
        return refused ("The file is not a preset.");
    if (! processor.stateIsBass (tree))
        return refused (name + "\n\nThis preset is another amp's: "
                        + (processor.product().kind == ProductKind::bass ? "a guitar amp's." : "a bass amp's."));
    // A ValueTree is a shared handle, so changes these steps make to it also show in the caller's
    // tree. They come before storeSnap so that the register receives the prepared tree.
    processor.unstampState (tree);
    processor.takeEmbeddedIrs (tree);
    processor.restoreInputSettings (tree);
    processor.restoreCabinet (tree);
    processor.restoreCabinetIrs (tree);

    auto& workspace = processor.workspace();
    if (workspace.busy())
        return refused ("The preset \"" + name + "\" was not loaded while the sound was being changed.");
    // An open gesture is ended first, so the load stays an undo step of its own.
    workspace.closeGesture();
    workspace.storeSnap (workspace.active(), tree, "Load " + name);
    return { true, {} };
}
} // namespace presets
