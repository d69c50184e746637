// A pack the user adds, end to end on a real VarnelAmp: imported into its Devices folder, found
// by the rescan, drawn as a row, chosen as the device and heard.

#include "editor/DeviceFiles.h"
#include "editor/DeviceRow.h"

#include "appkit/Trash.h"
#include "processor/AmpChannels.h"
#include "processor/PreampDevice.h"
#include "support/ChordRender.h"
#include "support/PlayingAmp.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// Plays with the message loop turning until the capture loads, the cabinet and the device
// choice have come to rest, then lets every fade end.
void settle (AmpProcessor& processor)
{
    // Each of these finishes on its own schedule, so all four are asked: one still at work could
    // change the sound after a render has begun. The device choice counts as at rest once its
    // restore ticks are down to 0.
    const auto busy = [&] {
        return processor.capturedBlock().player().isLoadPending() || processor.cabinetPool().getNumJobs() > 0
               || processor.chain().cabinet().swapState() != 0 || processor.deviceRestoreTicks() > 0;
    };
    ASSERT_TRUE (qmtest::playUntilAtRest (processor, blockSize, busy)) << "the amp never came to rest";
    qmtest::playSilence (processor, (int) rate / 2, blockSize);
}

TEST (DeviceImportOnAnAmp, AnAddedPackIsListedChosenAndHeard)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::InstalledFactory factory;
    AmpProcessor processor (products::varnel());
    processor.prepareToPlay (rate, blockSize);
    settle (processor);
    // The reference sound, taken after settling and before the pack exists, so the later
    // difference comes from the new device and not from a load still under way.
    const auto before = qmtest::renderChord (processor, rate, blockSize);
    const int previous = device::selectedDevice (processor);
    ASSERT_GE (previous, 0);

    // A pack folder holding a real capture, dropped from outside.
    const auto drop = juce::File (juce::String ((home.path() / "drop/Test Capture").string()));
    ASSERT_TRUE (drop.createDirectory().wasOk());
    ASSERT_TRUE (juce::File (juce::String (qmtest::fixture ("nam/wavenet.nam").string())).copyFileTo (drop.getChildFile ("cap.nam")));
    // The chain names cap.nam, the name the capture was copied to above; the two must match. The
    // id "test-capture" is how the pack is found again after the rescan.
    ASSERT_TRUE (drop.getChildFile ("rig.json")
                     .replaceWithText (R"({"format":"varnelrig","schema":1,"rig_id":"test-capture","name":"Test Capture",)"
                                       R"("chain":[{"kind":"nam","slot":"amp","tone_type":"crunch","files":[{"file":"cap.nam"}]}]})"));
    const auto devices = device::DeviceLibrary::userDevicesFolder ("VarnelAmp");
    const auto imported = devfiles::importItem ("VarnelAmp", drop, devices, mirelka::appkit::factoryFolder(),
                                                [] (const juce::File& f) { return mirelka::appkit::trash::moveToTrash (f); });
    ASSERT_EQ (imported, devices.getChildFile ("Test Capture"));

    // The import only places files on disk. The rescan has to run before the pack list is
    // searched, since the index found there is the value the parameter takes.
    processor.rescanDevices();
    const auto& packs = processor.capturedBlock().packs();
    int added = -1;
    for (int i = 0; i < packs.size(); ++i)
        if (packs.getReference (i).rigId == "test-capture")
            added = i;
    ASSERT_GE (added, 0) << "the rescan finds the new pack";
    // Were the two indices equal, choosing the pack would change nothing and the later checks on
    // the selection would prove little.
    ASSERT_NE (added, previous);

    DeviceRow row (packs[added]);
    row.setSize (300, DeviceRow::height);
    const auto image = qmtest::snapshot (row, "added");
    EXPECT_FALSE (qmtest::inkBounds (image, juce::Colours::transparentBlack, 40, DeviceRow::layoutOf (300, 26, false).name).isEmpty());

    // A host parameter takes values from 0 to 1, so the pack's index is converted first.
    auto* choice = processor.parameters().getParameter ("preamp_device");
    choice->setValueNotifyingHost (choice->convertTo0to1 ((float) added));
    // Applies the choice directly instead of waiting for it to be picked up; settle then plays on
    // until the new capture has loaded.
    core::applyPreampDevice (processor);
    settle (processor);
    EXPECT_EQ (device::selectedDevice (processor), added);
    EXPECT_EQ (processor.capturedBlock().selectedName(), "Test Capture");
    const auto after = qmtest::renderChord (processor, rate, blockSize);
    // Both checks are needed: silence would also differ from the previous device's chord, so the
    // level is tested before the difference.
    EXPECT_GT (qmtest::rms (after), 1e-4) << "the new device plays";
    EXPECT_GT (qmtest::apart (after, before), 0.1) << "and sounds unlike the previous one";
}
} // namespace
