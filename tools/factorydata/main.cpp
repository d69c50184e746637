// Writes the factory data folder into the build tree:
//   factorydata <cabinet description folder> <output folder>
// Files whose bytes are already there are left alone, so a second run changes nothing.

#include "FactoryFolder.h"

#include <iostream>
#include <stdexcept>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: factorydata <cabinet description folder> <output folder>\n";
        return 2;
    }
    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto descriptions = here.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto out = here.getChildFile (juce::String::fromUTF8 (argv[2]));
    try
    {
        for (const auto& f : factorydata::factoryFiles (descriptions))
        {
            const auto file = out.getChildFile (juce::String::fromUTF8 (f.path.c_str()));
            juce::MemoryBlock existing;
            if (file.existsAsFile() && file.loadFileAsData (existing) && existing.getSize() == f.bytes.size()
                && (f.bytes.empty() || std::memcmp (existing.getData(), f.bytes.data(), f.bytes.size()) == 0))
                continue;
            if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (f.bytes.data(), f.bytes.size()))
            {
                std::cerr << "factorydata: could not write " << file.getFullPathName() << "\n";
                return 1;
            }
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
