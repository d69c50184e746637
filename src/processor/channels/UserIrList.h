#pragma once

#include <juce_core/juce_core.h>

/** The lists of impulse-response files a console channel offers: which files count, their
    order and the names shown for them. Keeps no state; any thread. */
namespace channels
{
/** A file the channel lists: a WAV or AIFF file (".wav", ".aif", ".aiff" in any case) whose
    name does not start with a dot and whose size is at most irfiles::maxBytes (a size that
    cannot be read does not count against it). */
bool isListedIrFile (const juce::File& file);

/** Natural order ignoring case: runs of digits compare by their value, so "IR 2" comes
    before "IR 10". Negative when a comes first, 0 when the two rank alike. */
int compareNaturally (const juce::String& a, const juce::String& b);

/** The list order of two paths: below a non-empty root by their paths relative to it (so a
    first folder's files come before a later folder's), else, and on a tie, by file name. */
bool userIrBefore (const juce::String& root, const juce::String& a, const juce::String& b);

/** Sorts paths[first .. first + count) in place by userIrBefore with root, keeping the order
    of entries that rank alike. */
void sortUserIrs (juce::StringArray& paths, int first, int count, const juce::String& root);

/** The listed files among paths (isListedIrFile), sorted by userIrBefore with root. */
juce::StringArray filterIrFiles (const juce::StringArray& paths, const juce::String& root);

/** The listed files anywhere below folder, hidden folders left out, sorted by file name
    alone; empty when folder is not an existing folder. */
juce::StringArray listIrFiles (const juce::File& folder);

/** The factory impulse responses the product's set list names in the factory data folder. */
juce::StringArray factorySetIrs (const juce::String& productName);

/** The name of an impulse response without the number a file name starts with: the file
    name without extension, with leading digits and then every leading "-", "_", "." and
    space removed when something follows the digits. */
juce::String plainName (const juce::String& path);

/** plainName with "-" and "_" as spaces, trimmed: what menus show. */
juce::String displayName (const juce::String& path);
} // namespace channels
