// The early hook that gathers a product's impulse responses of its old folder into the shared
// user folder once.

#include "appkit/Folders.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"
#include "products/IrGathering.h"
#include "products/Products.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
// Each case a product name of its own: the gathering remembers the names it served per process.
Product named (const char* name)
{
    Product p = products::ostrel();
    p.name = name;
    return p;
}

juce::File oldFolderOf (const Product& p)
{
    return mirelka::appkit::makerFolderOf (p.name).getChildFile ("IRs");
}

void write (const juce::File& f, const char* text)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
}

TEST (IrGathering, CopiesOnceKeepsTheSourcesAndMarksTheUserDone)
{
    const qmtest::ScopedHome home;
    const auto product = named ("GatherOne");
    const auto shared = mirelka::appkit::userFolderFor ("IRs");
    write (shared.getChildFile ("a.wav"), "shared a");
    write (shared.getChildFile ("b.wav"), "same b");
    const auto old = oldFolderOf (product);
    write (old.getChildFile ("a.wav"), "old a");
    write (old.getChildFile ("b.wav"), "same b");
    write (old.getChildFile ("Rigs/c.aiff"), "old c");
    write (old.getChildFile ("notes.txt"), "not a response");

    gatherIrsOnce (product);
    EXPECT_EQ (shared.getChildFile ("a.wav").loadFileAsString(), "shared a");
    EXPECT_EQ (shared.getChildFile ("a (GatherOne).wav").loadFileAsString(), "old a");
    EXPECT_FALSE (shared.getChildFile ("b (GatherOne).wav").exists());
    EXPECT_EQ (shared.getChildFile ("Rigs/c.aiff").loadFileAsString(), "old c");
    EXPECT_FALSE (shared.getChildFile ("notes.txt").exists());
    EXPECT_TRUE (old.getChildFile ("a.wav").existsAsFile());
    EXPECT_TRUE (prefs::readBool (product, keys::irsGathered, false));

    // Once per process: a file that turns up later waits for a process whose user is not done.
    write (old.getChildFile ("d.wav"), "old d");
    gatherIrsOnce (product);
    EXPECT_FALSE (shared.getChildFile ("d.wav").exists());
}

TEST (IrGathering, AUserMarkedDoneGathersNothingAndAMissingFolderCountsAsDone)
{
    const qmtest::ScopedHome home;
    const auto shared = mirelka::appkit::userFolderFor ("IRs");

    const auto done = named ("GatherDone");
    prefs::writeBool (done, keys::irsGathered, true);
    write (oldFolderOf (done).getChildFile ("x.wav"), "old x");
    gatherIrsOnce (done);
    EXPECT_FALSE (shared.getChildFile ("x.wav").exists());

    const auto none = named ("GatherNone");
    ASSERT_FALSE (oldFolderOf (none).exists());
    gatherIrsOnce (none);
    EXPECT_TRUE (prefs::readBool (none, keys::irsGathered, false));

    // A bass product gathers into its own folder.
    auto bassAmp = named ("GatherBass");
    bassAmp.kind = ProductKind::bass;
    write (oldFolderOf (bassAmp).getChildFile ("low.wav"), "old low");
    gatherIrsOnce (bassAmp);
    EXPECT_EQ (mirelka::appkit::userFolderFor ("Bass IRs").getChildFile ("low.wav").loadFileAsString(), "old low");
    EXPECT_FALSE (shared.getChildFile ("low.wav").exists());
}

TEST (IrGathering, IsTheEarlyHookOfTheFlagshipTheVintryAmpAndTheOstrelFamily)
{
    for (const Product* p : { &products::varnel(), &products::vintry(), &products::ostrel(), &products::kelbry(),
                              &products::tamsel() })
        EXPECT_EQ (p->earlyInit, &gatherIrsOnce) << p->name;
    EXPECT_EQ (products::corvane().earlyInit, nullptr);
}
} // namespace
