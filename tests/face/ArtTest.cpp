#include "appkit/Folders.h"
#include "face/Art.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
TEST (ArtPath, OverrideFolderWinsOnlyForFilesItHolds)
{
    qmtest::TempDir folder;
    std::ofstream (folder.path() / "cockpit.webp") << "x";
    std::filesystem::create_directory (folder.path() / "dashboard.webp");

    const auto defaultPath = [] (const char* file) {
        return mirelka::appkit::factoryFolder().getChildFile ("Faces").getChildFile ("VintryAmp").getChildFile (file).getFullPathName();
    };
    const auto overridePath = (folder.path() / "cockpit.webp").string();

    struct Case
    {
        const char* what;
        std::optional<std::string> variable;
        const char* file;
        juce::String expected;
    };
    const Case cases[] = {
        { "file in the override folder", folder.path().string(), "cockpit.webp", overridePath },
        { "file missing there", folder.path().string(), "sky.webp", defaultPath ("sky.webp") },
        { "a folder of that name there", folder.path().string(), "dashboard.webp", defaultPath ("dashboard.webp") },
        { "variable empty", std::string(), "cockpit.webp", defaultPath ("cockpit.webp") },
        { "variable unset", std::nullopt, "cockpit.webp", defaultPath ("cockpit.webp") },
    };
    for (const auto& c : cases)
    {
        qmtest::ScopedEnv env ("QM_TEST_ART_DIR", c.variable);
        EXPECT_EQ (art::pathOf ("VintryAmp", c.file, "QM_TEST_ART_DIR"), c.expected) << c.what;
    }
    EXPECT_EQ (art::pathOf ("VintryAmp", "cockpit.webp", nullptr), defaultPath ("cockpit.webp"));
}
} // namespace
