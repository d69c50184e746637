// Draws the consoles' art into a factory data folder the build wrote:
//   factoryart <factory folder>           the sets the factory installs
//   factoryart --tests <factory folder>   the test sets as well (the build's test folder only)
// Files whose bytes are already there are left alone, so a second run changes nothing.

#include "ArtSets.h"

#include <iostream>

int main (int argc, char** argv)
{
    const bool tests = argc == 3 && std::string (argv[1]) == "--tests";
    if (argc != 2 && ! tests)
    {
        std::cerr << "usage: factoryart [--tests] <factory folder>\n";
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[argc - 1]));
    auto sets = factoryart::productSets();
    if (tests)
        sets.insert (sets.end(), factoryart::testSets().begin(), factoryart::testSets().end());
    juce::String error;
    if (! factoryart::writeSets (folder, sets, error))
    {
        std::cerr << "factoryart: " << error << "\n";
        return 1;
    }
    return 0;
}
