// The dashboard editor's additions to the face's web export, over real Tamsel, Ostrel and
// Kelbry amps on the built test factory folder: the files written and parsed back, the world's
// entries in their order, the posing record and the patches.

#include "amps/ostrel/ArtSet.h"
#include "amps/ostrel/OstrelEditor.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "face/Art.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
using ostrel::OstrelEditor;

// Properties come back in the order they were added, so joining the result with commas checks
// order as well as presence. Anything that is not an object, such as a void value, gives an empty
// list rather than a failure.
juce::StringArray keysOf (const juce::var& value)
{
    juce::StringArray keys;
    if (auto* o = value.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

/** An editor of the product over a prepared amp, and one call of its export extras. */
struct Export
{
    // The folder has to be created before webExtras runs, since the extras write their files into
    // it. The editor is built in the body, once the amp it refers to is ready. The extras are
    // called directly here, so no message loop has to run before the results can be read.
    explicit Export (const Product& product, const char* factory = QM_TEST_FACTORY_DIR) : amp (product, 48000.0, 256, factory)
    {
        editor = std::make_unique<OstrelEditor> (*amp.processor);
        folder.createDirectory();
        editor->webExtras (folder, *document, *world);
    }
    // The body runs before any member is destroyed, so the folder goes while the editor and amp
    // are still alive.
    ~Export() { folder.deleteRecursively(); }

    // A missing or unparsable file gives a void value, which is why callers check isObject before
    // looking at entries.
    juce::var file (const juce::String& name) const { return juce::JSON::parse (folder.getChildFile (name)); }
    // Takes the bare name, so "key-up" looks for sprites/key-up.webp.
    bool sprite (const juce::String& name) const { return folder.getChildFile ("sprites/" + name + ".webp").existsAsFile(); }

    // Member order matters: JUCE and the scoped home are set up before the amp is built, and in
    // reverse the editor is destroyed before the processor it holds a reference to.
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp amp;
    // This only picks an unused name in the temp directory; nothing exists on disk until the
    // constructor creates it.
    juce::File folder = juce::File::createTempFile ("ostrel-web");
    std::unique_ptr<OstrelEditor> editor;
    // Both are reference counted, so a juce::var made from one shares the same object instead of
    // copying it.
    juce::DynamicObject::Ptr document = new juce::DynamicObject(), world = new juce::DynamicObject();
};

TEST (OstrelWeb, TamselWritesItsDocumentSpritesAndWorldInOrder)
{
    Export e (products::tamsel());
    const auto rover = e.file ("zivuz.json");
    ASSERT_TRUE (rover.isObject());
    EXPECT_EQ (keysOf (rover).joinIntoString (","), "windscreen,windscreenCorners,lever,turbo,wiperKeys,wiperKeySize,gears");
    EXPECT_EQ (keysOf (rover["lever"]).joinIntoString (","),
               "slot,slotX,notchX,notches,names,leverWidth,collarSink,gripBar,leverBox,plate,glowPad");
    EXPECT_EQ (keysOf (rover["turbo"]).joinIntoString (","), "centre,size,name,kind");
    const auto text = e.folder.getChildFile ("zivuz.json").loadFileAsString();
    // The raw text is searched because it pins the digits as written, which a parsed number would
    // hide.
    EXPECT_TRUE (text.contains ("0.8500000238418579")) << "the float 0.85 widened as it is";
    // A number written with a decimal point would parse as a double, so this tells 26 from 26.0.
    EXPECT_TRUE (rover["lever"]["glowPad"].isInt());
    EXPECT_EQ ((int) rover["lever"]["glowPad"], 26);
    EXPECT_EQ ((int) rover["gears"], 3);
    EXPECT_EQ (rover["wiperKeys"].size(), 4);

    // The world starts with the rover document's seven entries, then its own, in order.
    const auto world = juce::var (e.world.get());
    EXPECT_EQ (keysOf (world).joinIntoString (","),
               "windscreen,windscreenCorners,lever,turbo,wiperKeys,wiperKeySize,gears,keys,rows,knobRing,knobNames,filterSigns,keyNames,claimedKeys,wipers,speeds,nav");
    // One side was read back from disk and the other is still in memory. Comparing their JSON text
    // covers nested values and their order, and the failing key is printed.
    for (const auto& key : keysOf (rover))
        EXPECT_EQ (juce::JSON::toString (world[juce::Identifier (key)]), juce::JSON::toString (rover[juce::Identifier (key)])) << key;
    EXPECT_EQ ((double) world["knobRing"]["from"], -135.0);
    EXPECT_TRUE (e.sprite ("emblem"));
    EXPECT_TRUE (e.sprite ("key-up") && e.sprite ("lever") && e.sprite ("socket"));
    for (const char* sign : { "hpf-off", "hpf-on", "lpf-off", "lpf-on" })
        EXPECT_TRUE (e.sprite (sign)) << sign;

    const auto& claimed = *world["claimedKeys"].getArray();
    ASSERT_EQ (claimed.size(), 2);
    EXPECT_EQ ((int) claimed[0]["key"], 4);
    EXPECT_EQ (claimed[1]["name"].toString(), "SEARCHLIGHT RIGHT");
    EXPECT_EQ (claimed[0]["does"].toString(), "lights.left");
    EXPECT_TRUE ((bool) claimed[1]["latching"]);
    EXPECT_EQ (claimed[1]["sign"].toString(), "lamp-right");
    EXPECT_TRUE (world["wipers"].isObject());

    const auto nav = world["nav"];
    const auto hud = nav["speedHud"];
    EXPECT_EQ ((double) hud["x"], 1050.0);
    EXPECT_EQ ((double) hud["y"], 58.0);
    EXPECT_EQ ((double) hud["w"], 140.0);
    EXPECT_EQ ((double) hud["h"], 56.0);
    EXPECT_EQ (nav["speedHudLook"]["fill"].toString(), "#9dffc8d1");
    EXPECT_EQ (nav["speedHudLook"]["glow"]["colour"].toString(), "#9dffc88c");
    EXPECT_EQ (nav["type"]["gearColour"].toString(), "#ff8a3dff");
    EXPECT_EQ (nav["type"]["wordsColour"].toString(), "#ece9f6ff");
    EXPECT_EQ (nav["type"]["unitColour"].toString(), "#c9b8f5cc");
    EXPECT_EQ (nav["firstScreen"].toString(), "Shape");
    EXPECT_EQ (nav["lines"].size(), 6);
    EXPECT_TRUE (e.folder.getChildFile ("nav-glass.webp").existsAsFile());

    // The second argument puts the array on one line, so the comparison does not depend on line
    // breaks.
    EXPECT_EQ (juce::JSON::toString (e.document->getProperty ("stills"), true), "[\"still.webp\"]");
    EXPECT_TRUE (e.document->getProperty ("window").isObject());

    juce::StringArray patches;
    for (const auto& p : e.editor->exporter().patches())
        patches.add (p.name);
    // Drops whatever comes before "gateFader" but keeps that name, so only the tail of the list
    // and its order are fixed. If the name were absent the result would be empty and the check
    // would fail.
    EXPECT_EQ (patches.joinIntoString (",").fromFirstOccurrenceOf ("gateFader", true, false), "gateFader,limiterFader,nav,learn,wipers");
    EXPECT_EQ (e.editor->exporter().posing().placeCount, 3);
    EXPECT_TRUE (e.editor->exporter().posing().liveText.contains ("Titan drive"));
    EXPECT_EQ (e.editor->exporter().posing().window, e.editor->skin->layout->windscreen);
}

TEST (OstrelWeb, KelbryHasNoEmblemSpriteClaimedKeysWipersOrSpeedDisplay)
{
    Export e (products::kelbry());
    const auto world = juce::var (e.world.get());
    EXPECT_FALSE (e.sprite ("emblem"));
    // size() is 0 for an empty array and also for a value that is no array, so this accepts
    // either.
    EXPECT_EQ (world["claimedKeys"].size(), 0);
    EXPECT_TRUE (world["wiperKeys"].isVoid());
    // Stricter than the void check above: the property must not exist at all, whereas isVoid also
    // passes for an entry present with a null value.
    EXPECT_FALSE (e.world->hasProperty ("wipers"));
    EXPECT_TRUE (world["nav"]["speedHud"].isVoid());
    EXPECT_FALSE (world["nav"].getDynamicObject()->hasProperty ("speedHudLook"));
    for (const auto& p : e.editor->exporter().patches())
        EXPECT_NE (p.name, "wipers");
}
TEST (OstrelWeb, OstrelFollowsItsOwnLayoutAndPostersKeepTheSkinsStill)
{
    Export e (products::ostrel());
    // Expected positions are read from the skin's own layout, so they follow a layout change; the
    // counts and names below are fixed in the test. The reference is valid only while the export's
    // editor lives.
    const auto& l = *e.editor->skin->layout;
    const auto world = juce::var (e.world.get());
    EXPECT_EQ ((int) world["gears"], 2);
    EXPECT_EQ (world["lever"]["names"].size(), 2);
    EXPECT_EQ (world["lever"]["names"][0].toString(), "CRUNCH");
    EXPECT_EQ ((double) world["windscreen"]["w"], (double) l.windscreen.getWidth());
    EXPECT_EQ ((double) world["nav"]["speedHud"]["x"], (double) l.speedHud.getX());
    EXPECT_EQ (world["claimedKeys"].size(), 0);
    EXPECT_TRUE (e.sprite ("emblem"));
    EXPECT_TRUE (e.editor->exporter().posing().liveText.contains ("Plains drive"));
    // The checks hold whether or not the skin has a still: without one, both images are invalid
    // with empty bounds, and no still.webp may exist. Validity and bounds are compared, not
    // pixels.
    const auto still = ostrel::stillPicture (*e.editor->skin);
    for (int place = 0; place < 2; ++place)
    {
        const auto posed = e.editor->exporter().posing().still (place);
        EXPECT_EQ (posed.isValid(), still.isValid());
        EXPECT_EQ (posed.getBounds(), still.getBounds());
    }
    EXPECT_EQ (e.folder.getChildFile ("still.webp").existsAsFile(), still.isValid());
}

// Art missing from the product's folder writes no sprite and leaves null entries; without a
// still no "still.webp" is written while "stills" still names it.
TEST (OstrelWeb, MissingArtLeavesItsEntriesNull)
{
    // Works on a copy so that deleting art cannot affect other tests using the shared factory
    // folder. Being declared before the export, the directory outlives the editor that reads from
    // it.
    qmtest::TempDir dir;
    const auto factory = juce::File (dir.path().string()).getChildFile ("Factory");
    ASSERT_TRUE (juce::File (QM_TEST_FACTORY_DIR).copyDirectoryTo (factory));
    for (const char* gone : { "key-up.webp", "socket.webp", "still.jpg", "lever-glow.webp" })
        factory.getChildFile ("Faces/TamselAmp").getChildFile (gone).deleteFile();
    // Kept in a named variable because the pointer from c_str is valid only as long as this string
    // exists.
    const auto source = factory.getFullPathName().toStdString();
    Export e (products::tamsel(), source.c_str());
    const auto world = juce::var (e.world.get());
    EXPECT_FALSE (e.sprite ("key-up"));
    EXPECT_FALSE (e.sprite ("socket"));
    EXPECT_FALSE (e.sprite ("lever-glow"));
    // The pressed key's art was left in place, so it must still be written: one missing picture
    // may not take its neighbours with it.
    EXPECT_TRUE (e.sprite ("key-down"));
    EXPECT_TRUE (world["keys"]["up"].isVoid());
    EXPECT_FALSE (world["keys"]["down"].isVoid());
    EXPECT_TRUE (world["rows"]["socket"].isVoid());
    EXPECT_FALSE (e.folder.getChildFile ("still.webp").exists());
    EXPECT_EQ (juce::JSON::toString (e.document->getProperty ("stills"), true), "[\"still.webp\"]");
    EXPECT_FALSE (e.editor->exporter().posing().still (0).isValid());
    // Without the unlit key's art its filter sign fills the whole square.
    EXPECT_TRUE (e.sprite ("hpf-off"));
}

// The whole export that the environment variable asks for, posters included, ends with done.txt.
TEST (OstrelWeb, AWholeExportEndsWithDone)
{
    // One product: a whole export with its posters takes a while on a loaded machine.
    for (const auto* product : { &products::tamsel() })
    {
        SCOPED_TRACE (product->name);
        juce::ScopedJuceInitialiser_GUI gui;
        qmtest::ScopedHome home;
        qmtest::PlayingAmp amp (*product, 48000.0, 256, QM_TEST_FACTORY_DIR);
        qmtest::TempDir dir;
        const auto folder = juce::File (dir.path().string()).getChildFile ("face");
        // Set before the editor is constructed, so the request is already visible to it, and
        // restored only after the editor is gone.
        qmtest::ScopedEnv variable ("VARNELAMP_WEB_EXPORT", folder.getFullPathName().toStdString());
        OstrelEditor editor (*amp.processor);
        // Applied before the message loop first runs below.
        editor.exporter().setDelays ({ 50, 500 });
        // Its WebP encoding takes about a minute alone and several under a loaded test run.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 600000.0;
        // The wait pumps messages in 50 ms slices because a plain sleep would block the message
        // thread and any work queued on it. On a timeout the assertion after the loop reports the
        // failure.
        while (! folder.getChildFile ("done.txt").existsAsFile() && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        ASSERT_TRUE (folder.getChildFile ("done.txt").existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("zivuz.json").existsAsFile());
        // The search goes into subfolders, and the pattern also matches names with something
        // between "poster" and the extension.
        const auto posters = folder.findChildFiles (juce::File::findFiles, true, "poster*.webp");
        ASSERT_FALSE (posters.isEmpty());
        // Starts from the first match so there is a picture even if none is called exactly
        // "poster.webp"; the loop then prefers that one.
        juce::File main = posters[0];
        for (const auto& f : posters)
            if (f.getFileName() == "poster.webp")
                main = f;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (main.loadFileAsData (bytes));
        // Decoding shows that the poster holds a readable picture, which its existence alone would
        // not.
        const auto picture = art::decodeImage (main.getFileName(), bytes.getData(), bytes.getSize());
        ASSERT_TRUE (picture.isValid());
        qmtest::saveShot (picture, juce::String (product->name) + "-poster");
    }
}
} // namespace
