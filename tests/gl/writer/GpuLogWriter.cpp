// Appends entries to the GPU log as a program of its own would (a plug-in bundle, a standalone
// program): qm_gpulog_writer <name> <count> <padding> <start file>. Each message is
// "<name>-<index>-" followed by <padding> x's. It starts once the start file exists, so that
// writers started one after the other append at the same time.
#include "gl/Gpu.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const juce::File start (argv[4]);
    for (int waited = 0; ! start.exists(); ++waited)
    {
        if (waited > 20000)
            return 3;
        juce::Thread::sleep (1);
    }
    const juce::String name (argv[1]);
    const int count = std::atoi (argv[2]);
    const juce::String padding = juce::String::repeatedString ("x", std::atoi (argv[3]));
    for (int i = 0; i < count; ++i)
        gpu::writeLog ("w" + name, {}, name + "-" + juce::String (i) + "-" + padding);
    return 0;
}
