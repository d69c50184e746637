// Appends entries to the GPU log as a program of its own would (a plug-in bundle, a standalone
// program): qm_gpulog_writer <name> <count> <padding>. Each message is
// "<name>-<index>-" followed by <padding> x's.
#include "gl/Gpu.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const juce::String name (argv[1]);
    const int count = std::atoi (argv[2]);
    const juce::String padding = juce::String::repeatedString ("x", std::atoi (argv[3]));
    for (int i = 0; i < count; ++i)
        gpu::writeLog ("w" + name, {}, name + "-" + juce::String (i) + "-" + padding);
    return 0;
}
