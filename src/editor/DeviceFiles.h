#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The user's capture files as the devices page brings them in: what counts as a device, the
    rig a pack names, the factory packs that already ship it, and the import of one dropped or
    chosen item into the Devices folder, which replaces older copies of the same rig by moving
    them away through the caller's removal and never overwrites anything. No state; the
    message thread waits until a copy is done. */
namespace devfiles
{
/** A pack folder (it holds a file "rig.json"), a ".nam" or ".namz" model or a ".varnelrig.zip"
    archive, the endings in any case; nothing that does not exist. */
bool isDeviceItem (const juce::File& item);

/** The trimmed rig id of a rig archive or pack folder, read through the pack reader and its
    size caps; empty when there is none or the description does not read as a rig. */
juce::String rigIdOf (const juce::File& item);

/** The rig archives and pack folders among the folder's children whose rig id is rigId
    (exactly), in listing order; folders that are no packs are searched depth levels down. */
juce::Array<juce::File> findRigItems (const juce::File& folder, const juce::String& rigId, int depth);

/** Removes, from the last to the first, every item whose file name is not one of the names;
    returns how many went. */
int keepListed (juce::Array<juce::File>& items, const juce::StringArray& names);

/** The product's factory packs, as its set list names them, that carry the rig id. */
juce::Array<juce::File> findShipped (const juce::File& factoryFolder, const juce::String& productName,
                                     const juce::String& rigId);

/** Removes a file or folder, with a way back (the trash); true on success. */
using Removal = std::function<bool (const juce::File&)>;

/** Brings one item into the Devices folder under a free name and returns where it now lies;
    an empty file when nothing was imported. A rig the factory set ships is refused, its pack's
    name (up to the first dot) going to shippedAs; a pack already lying in the folder stays
    as it is. After a complete copy, older copies of the same rig are handed to remove and the
    copy takes the item's own name once that is free. A pack folder is copied whole within
    fixed bounds, never through a link out of it, and not at all when it holds the Devices
    folder; a copy that fails leaves nothing behind and removes nothing. */
juce::File importItem (const juce::String& productName, const juce::File& item, const juce::File& devices,
                       const juce::File& factory, const Removal& remove, juce::String* shippedAs = nullptr);

/** The status line after an import: empty, "<name> already ships with <product> - not added",
    or the names joined by ", " with "already ship". */
juce::String shippedText (const juce::String& productName, const juce::StringArray& shippedNames);
} // namespace devfiles
