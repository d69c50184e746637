#pragma once

#include <juce_core/juce_core.h>

namespace mirelka::appkit
{
/** The places the shared factory data (packs, cabinets, pictures) may be installed in, in
    the order they are tried: the machine-wide application-data folder, the maker's folder
    in it, "Factory" in that. */
juce::Array<juce::File> factoryFolderCandidates();

/** The first candidate that is an existing folder, else the first candidate. Creates nothing. */
juce::File factoryFolder();
} // namespace mirelka::appkit
