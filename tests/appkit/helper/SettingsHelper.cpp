// A second process for the settings store's lock tests and for settings read back after a restart.
//   settings_helper set <product> <prefix> <count>   sets <prefix>0 … to 0 …; exit 0 when every set succeeded
//   settings_helper queue <product> <prefix> <count> <done-file> <end-file>
//       sets <prefix>0 … to -1 …, then to 0 …; creates done-file, waits until end-file exists
//       (at most 60 s), prints how many sets stayed queued and exits, leaving the rest to the store
//   settings_helper hold <product> <ms>               holds the store's lock, prints "held", waits, exits
//   settings_helper hold <product> <end-file>         the same, until end-file exists (at most 60 s)
//   settings_helper display <product>                 prints the tuner display mode the product starts with
#include "appkit/Prefs.h"
#include "appkit/SettingsStore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    using mirelka::appkit::SettingsStore;
    if (argc == 5 && std::strcmp (argv[1], "set") == 0)
    {
        auto& store = SettingsStore::storeFor (juce::String (argv[2]));
        const int count = std::atoi (argv[4]);
        int failures = 0;
        for (int i = 0; i < count; ++i)
        {
            if (! store.set (juce::Identifier (juce::String (argv[3]) + juce::String (i)), i))
                ++failures;
        }
        return failures == 0 ? 0 : 1;
    }
    const auto waitForFile = [] (const char* path) {
        const juce::File end (juce::String::fromUTF8 (path));
        for (int waited = 0; waited < 60000 && ! end.exists(); waited += 5)
            juce::Thread::sleep (5);
    };
    if (argc == 7 && std::strcmp (argv[1], "queue") == 0)
    {
        auto& store = SettingsStore::storeFor (juce::String (argv[2]));
        const int count = std::atoi (argv[4]);
        int queued = 0;
        for (const bool last : { false, true })
            for (int i = 0; i < count; ++i)
                if (! store.set (juce::Identifier (juce::String (argv[3]) + juce::String (i)), last ? i : -1))
                    ++queued;
        juce::File (juce::String::fromUTF8 (argv[5])).create();
        waitForFile (argv[6]);
        std::printf ("%d\n", queued);
        std::fflush (stdout);
        return 0;
    }
    if (argc == 4 && std::strcmp (argv[1], "hold") == 0)
    {
        auto& store = SettingsStore::storeFor (juce::String (argv[2]));
        // Locks of the same names, as any other process running the product would make.
        const auto path = store.file().getFullPathName();
        juce::InterProcessLock lock (SettingsStore::lockNameFor (path)), turnstile (SettingsStore::turnstileNameFor (path));
        const SettingsStore::FileLock held (turnstile, lock);
        if (! held.isLocked())
            return 2;
        std::printf ("held\n");
        std::fflush (stdout);
        if (juce::String (argv[3]).containsOnly ("0123456789"))
            juce::Thread::sleep (std::atoi (argv[3]));
        else
            waitForFile (argv[3]);
        return 0;
    }
    if (argc == 3 && std::strcmp (argv[1], "display") == 0)
    {
        std::printf ("%d\n", *prefs::humtune::tunerDisplay ({ juce::String (argv[2]), false, false }));
        return 0;
    }
    std::fprintf (stderr, "usage: settings_helper set <product> <prefix> <count> | queue <product> <prefix> <count> <done> <end> | hold "
                          "<product> <ms|end> | display <product>\n");
    return 3;
}
