// The Corvane editor's web export as a VST3 host opens it: the built bundle through JUCE's
// VST3 hosting, the editor in a window on a private X server with a temporary home, asked for
// the export through VARNELAMP_WEB_EXPORT, writes its document with the Corvane world and ends
// with "done.txt".

#include "vst3/HostedEditor.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/UiKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
TEST (Vst3CorvaneWeb, TheHostedEditorsExportEndsWithDone)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    qmtest::TempDir dir;
    const auto folder = juce::File (dir.path().string()).getChildFile ("face");
    qmtest::ScopedEnv variable ("VARNELAMP_WEB_EXPORT", folder.getFullPathName().toStdString());
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    const auto description = qmtest::bundledAmp (format, "CorvaneAmp");
    ASSERT_EQ (description.name, "CorvaneAmp");
    auto* loop = juce::MessageManager::getInstance();

    juce::String error;
    auto plugin = format.createInstanceFromDescription (description, 48000.0, 256, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 256);
    {
        qmtest::PluginWindow window (*plugin, "CorvaneAmp");
        auto* editor = window.editor();
        ASSERT_NE (editor, nullptr);
        window.show();
        // The posters wait for the software renderer's frames; the export takes minutes.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 600000.0;
        while (! folder.getChildFile ("done.txt").existsAsFile() && juce::Time::getMillisecondCounterHiRes() < deadline)
            loop->runDispatchLoopUntil (50);
        EXPECT_TRUE (folder.getChildFile ("done.txt").existsAsFile());
        window.close (50);
    }
    plugin->releaseResources();
    plugin.reset();
    loop->runDispatchLoopUntil (50);

    const auto doc = juce::JSON::parse (folder.getChildFile ("places.json"));
    ASSERT_TRUE (doc.isObject());
    EXPECT_EQ (doc["emblemFace"].size(), 48);
    EXPECT_EQ ((int) doc["world"]["gears"], 2);
    EXPECT_EQ (doc["world"]["lever"]["names"].size(), 3);
    EXPECT_EQ (doc["posters"].size(), 3);
    EXPECT_TRUE (folder.getChildFile ("still.webp").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("cabin.webp").existsAsFile());
}
} // namespace
