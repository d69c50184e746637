// The web faceplate's device, poster and lineup describers on a real, prepared VarnelAmp over a
// device library of the test's own in a temporary home: a device of three channels made from a
// factory stand-in's rig, a device of two channels whose keys share a slug, and a single model
// without an id. The files written are counted by the kernel's own file events.

#include "editor/EditorOnAnAmp.h"
#include "editor/WebPageKit.h"
#include "editor/WebFaceplate.h"
#include "editor/amp/CapturedBlockPanel.h"

#include "capture/device/DeviceTestUtil.h"
#include "processor/AmpChannels.h"
#include "processor/ParameterIds.h"

#include "support/Fixtures.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <map>

namespace
{
using qmtest::webdoc::folderOf;
using qmtest::webdoc::keysOf;
using qmtest::webdoc::pngOf;
using Keys = std::vector<juce::String>;

/** Counts the files closed after writing in a folder while it lives. */
class WrittenFiles
{
public:
    // Reads on this descriptor must not block: with no event queued, read returns -1 at once, and
    // that is how counts() knows it is done. The watch covers the folder's direct children only,
    // so writes into "sprites" do not show in a watch on its parent. The folder must already
    // exist, or there is nothing to watch.
    explicit WrittenFiles (const juce::File& folder) : fd (::inotify_init1 (IN_NONBLOCK))
    {
        ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_CLOSE_WRITE);
    }
    // Closing the descriptor also drops its watch, so a counter lives no longer than its scope.
    ~WrittenFiles() { ::close (fd); }

    /** How often each file was written since the last call. */
    std::map<std::string, int> counts()
    {
        // Reading takes the events off the queue, which is why a second call counts from the first
        // one onwards. A file written twice gives two close events and so a count of 2, provided
        // the kernel has not merged them.
        std::map<std::string, int> seen;
        // The bytes are read back as inotify_event records, so the buffer needs that type's
        // alignment. One read can return many records.
        alignas (inotify_event) char buffer[65536];
        for (ssize_t n; (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
            for (char* p = buffer; p < buffer + n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (p);
                // A record without a name concerns the watched folder itself, not a file in it.
                if (event->len > 0)
                    ++seen[event->name];
                // Records vary in length: the fixed header is followed by len bytes of name,
                // padding included. Stepping by the header alone would land inside the name.
                p += sizeof (inotify_event) + event->len;
            }
        return seen;
    }

private:
    int fd;
};

class WebPostersOnAnAmp : public qmtest::EditorOnAnAmp
{
protected:
    // Each export gets its own folder below this one. The tests put further exports beside
    // "export", in "dup", "two", "none" and "check", so that files of one never pass for files of
    // another.
    qmtest::TempDir out;
    juce::File folder;

    /** The user's devices, which the amp scans. */
    void SetUp() override
    {
        QM_SKIP_WITHOUT_DISPLAY (screen);
        // The amp keeps a home of its own: the devices go there, and the amp scans again.
        amp = std::make_unique<qmtest::PlayingAmp> (product());
        const auto devices = device::DeviceLibrary::userDevicesFolder (product().name);
        const juce::File stand (juce::String (QM_FACTORY_BUILD_DIR) + "/revolt-clean-poweramp-bf62.varnelrig.zip");
        struct Channel
        {
            const char* file;
            const char* id;
            const char* name;
            const char* family;
            const char* bass;
        };
        // The first three rows share a family and become one device of three channels. The last
        // two have different ids, "web-dup-a" and "WEB DUP A", which both give the slug
        // "web-dup-a" in file names.
        const Channel channels[] = {
            { "Webtest Amp Clean", "web-test-clean", "Clean", "web-test", nullptr },
            { "Webtest Amp Crunch", "web-test-crunch", "Crunch", "web-test", "7" },
            { "Webtest Amp Lead", "web-test-lead", "Lead", "web-test", nullptr },
            { "Twin Dup A", "web-dup-a", "Dup one", "web-dup", nullptr },
            { "Twin Dup B", "WEB DUP A", "Dup two", "web-dup", nullptr },
        };
        juce::ZipFile zip (stand);
        // An archive that is missing or unreadable has no entries, so the set-up ends here with
        // its path instead of failing later on devices that were never made.
        ASSERT_GT (zip.getNumEntries(), 1) << stand.getFullPathName();
        for (const auto& c : channels)
        {
            std::vector<devicetest::Entry> entries;
            for (int k = 0; k < zip.getNumEntries(); ++k)
            {
                const auto name = zip.getEntry (k)->filename;
                std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (k));
                auto text = in->readEntireStreamAsString().toStdString();
                if (name == "rig.json")
                {
                    auto rig = nlohmann::json::parse (text);
                    rig["rig_id"] = c.id;
                    rig["name"] = c.name;
                    rig["family_id"] = c.family;
                    // Only Crunch gets a default of its own, the text "7". The lineup test relies
                    // on it: the first opening tone is 0.5 for Clean and Lead and something else
                    // for Crunch.
                    if (c.bass != nullptr)
                        rig["chain"][0]["tone"][0]["default"] = c.bass;
                    text = rig.dump();
                }
                entries.push_back ({ name.toStdString(), text });
            }
            devicetest::writeZip (devices.getChildFile (juce::String (c.file) + ".varnelrig.zip"), entries);
        }
        for (int k = 0; k < zip.getNumEntries(); ++k)
            if (zip.getEntry (k)->filename == "clean.nam")
            {
                std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (k));
                auto model = nlohmann::json::parse (in->readEntireStreamAsString().toStdString());
                model["metadata"]["gear_model"] = "Foo";
                devicetest::writeText (devices.getChildFile ("Foo.nam"), model.dump());
            }
        // The scan has to follow the last file written, since the packs' indexes and the device
        // groups come from what it finds.
        processor().rescanDevices();
        // A sine at a quarter of full scale, about 209 steps of i to a cycle (2 pi / 0.03), so the
        // amp has already run when a test opens the editor on it.
        amp->play (100, [] (int i) { return 0.25f * std::sin ((float) i * 0.03f); });
        folder = folderOf (out, "export");
        // Made before any WrittenFiles is set on it, because a watch cannot be placed on a folder
        // that does not exist.
        ASSERT_TRUE (folder.getChildFile ("sprites").createDirectory());
    }

    // Reaches through the editor, so a test calls open() before it uses this or packOf().
    CapturedBlockPanel& panel() { return editor->faceplate.ampBlock(); }

    /** The pack index of a key text. */
    int packOf (const juce::String& key)
    {
        // Compares whole key texts, not slugs, so "web-dup-a" and "WEB DUP A" stay two packs. The
        // index holds only until the library is scanned again.
        const auto& packs = panel().captured.packs();
        for (int i = 0; i < packs.size(); ++i)
            if (device::deviceKey (packs.getReference (i)) == key)
                return i;
        // This marks the test as failed but does not stop it; the caller goes on with -1.
        ADD_FAILURE() << key << " is not in the library";
        return -1;
    }

    // The remembered channels as XML text, so that one string comparison covers the whole tree. An
    // amp that has no such tree yet gives an empty string.
    juce::String channels()
    {
        const auto tree = processor().parameters().state.getChildWithName (device::ampChannelsId());
        return tree.isValid() ? tree.toXmlString() : juce::String();
    }
};

TEST (WebPosterAreas, TheSelectorAndKeyAreasToneWordsAndTheCatalogue)
{
    // The selector's area grows by 6 on the left and on the right and keeps its height: x 10
    // becomes 4, and width 80 becomes 92.
    EXPECT_EQ (web::deviceArea ({ 10, 5, 80, 20 }), juce::Rectangle<float> (4, 5, 92, 20));
    // A key's area grows by 1 on each side and then out to whole pixels. Across: 10.25 to 40.75
    // becomes 9.25 to 41.75, then 9 to 42, which is 33 wide. Rectangles already on whole pixels
    // just grow by 2 each way, as the next case shows.
    EXPECT_EQ (web::keyArea ({ 10.25f, 4, 30.5f, 12 }), juce::Rectangle<float> (9, 3, 33, 14));
    EXPECT_EQ (web::keyArea ({ 0, 0, 10, 10 }), juce::Rectangle<float> (-1, -1, 12, 12));

    struct Tone
    {
        int type;
        const char* word;
    };
    // The ends of the range are covered too: -1 reads as "clean" like 0, and 7 reads as "modern"
    // like 4.
    for (const auto& t : { Tone { -1, "clean" }, Tone { 0, "clean" }, Tone { 1, "edge" }, Tone { 2, "crunch" }, Tone { 3, "high-gain" },
                           Tone { 4, "modern" }, Tone { 7, "modern" } })
        EXPECT_EQ (web::toneWord (t.type), t.word) << t.type;

    // The catalogue runs from choice 21 while the list has names, at most to 30.
    irs::FactoryList factory {};
    // Only entry 22 gets a file name. The other entries must come out with an empty "file" rather
    // than be left out of the catalogue.
    factory[22].fileName = "twenty-two.wav";
    struct Catalogue
    {
        int names;
        std::vector<int> indexes;
    };
    // 31 names end at index 30 and give all ten entries; 25 names end at 24 and give four; 21
    // names end at 20, just short of the first, and give none; 40 names still stop at 30.
    for (const auto& c : { Catalogue { 31, { 21, 22, 23, 24, 25, 26, 27, 28, 29, 30 } }, Catalogue { 25, { 21, 22, 23, 24 } },
                           Catalogue { 21, {} }, Catalogue { 40, { 21, 22, 23, 24, 25, 26, 27, 28, 29, 30 } } })
    {
        SCOPED_TRACE (c.names);
        juce::StringArray choices;
        for (int n = 0; n < c.names; ++n)
            choices.add ("Cab #" + juce::String (n));
        const auto catalog = web::irCatalog (choices, factory);
        ASSERT_TRUE (catalog.isArray());
        ASSERT_EQ (catalog.size(), (int) c.indexes.size());
        for (size_t k = 0; k < c.indexes.size(); ++k)
        {
            const auto entry = catalog[(int) k];
            // Keys is a vector, so this pins the order of the properties as well as their names.
            EXPECT_EQ (keysOf (entry), (Keys { "index", "name", "file", "sprite" }));
            EXPECT_EQ ((int) entry["index"], c.indexes[k]);
            EXPECT_EQ (entry["name"].toString(), "Cab #" + juce::String (c.indexes[k]));
            EXPECT_EQ (entry["file"].toString(), c.indexes[k] == 22 ? "twenty-two.wav" : "");
            EXPECT_EQ (entry["sprite"].toString(), "sprites/ir-cab-" + juce::String (c.indexes[k]) + ".png");
        }
    }
}

TEST_F (WebPostersOnAnAmp, APosterPerChannelWithTheDeviceAndKeySpritesAndThePackBeforeChosenAgain)
{
    auto& e = open();
    const int clean = packOf ("web-test-clean"), crunch = packOf ("web-test-crunch"), lead = packOf ("web-test-lead");
    const auto* entry = panel().deviceGroups.entryHolding (crunch);
    ASSERT_NE (entry, nullptr);
    // The order of the packs matters here: the posters, the labels and the lever's rows are all
    // matched to it by position.
    ASSERT_EQ (entry->packs, (juce::Array<std::int32_t> { clean, crunch, lead }));
    EXPECT_EQ (entry->labels, (juce::StringArray { "Clean", "Crunch", "Lead" }));
    // The second channel, not the first, is the one the user had.
    panel().chooseDevice (crunch);
    ASSERT_NE (panel().channelLever, nullptr);
    ASSERT_EQ (panel().channelLever->rows.size(), 3u);
    // Taken after Crunch is chosen and before the freeze, for comparison with the state after the
    // thaw.
    const auto memory = channels();

    WebFaceplate f (e, folder);
    f.freeze();
    // Two watches, since one on the top folder would miss the sprites. They start after the freeze
    // and are read right after the posters, so they count what shootPosters() writes and not the
    // checks further down.
    WrittenFiles sprites (folder.getChildFile ("sprites")), top (folder);
    const auto posters = f.shootPosters();
    const auto spriteWrites = sprites.counts(), topWrites = top.counts();
    EXPECT_EQ (device::selectedDevice (processor()), crunch) << "the pack before chosen again";

    const char* slugs[] = { "web-test-clean", "web-test-crunch", "web-test-lead" };
    const char* labels[] = { "Clean", "Crunch", "Lead" };
    ASSERT_TRUE (posters.isArray());
    ASSERT_EQ (posters.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (slugs[i]);
        const auto poster = posters[i];
        const juce::String slug (slugs[i]);
        EXPECT_EQ (keysOf (poster), (Keys { "pack", "key", "poster", "poster1x" }));
        EXPECT_EQ (poster["pack"].toString(), slug);
        EXPECT_EQ (poster["key"].toString(), labels[i]);
        EXPECT_EQ (poster["poster"].toString(), "poster-" + slug + ".png");
        EXPECT_EQ (poster["poster1x"].toString(), "poster-" + slug + "@1x.png");
        // at() throws for a name that was never written, so a missing file fails the test just as
        // a wrong count does.
        EXPECT_EQ (topWrites.at (("poster-" + slug + ".png").toStdString()), 1);
        EXPECT_EQ (topWrites.at (("poster-" + slug + "@1x.png").toStdString()), 1);
        EXPECT_EQ (spriteWrites.at (("device-" + slug + ".png").toStdString()), 1);
        // Each key lit in its own pass and unlit in the other two.
        EXPECT_EQ (spriteWrites.at (("key-" + slug + "-lit.png").toStdString()), 1);
        EXPECT_EQ (spriteWrites.at (("key-" + slug + "-unlit.png").toStdString()), 2);
        EXPECT_FALSE (f.sprites[juce::Identifier ("sprites/device-" + slug + ".png")].isVoid());
    }
    // Three device sprites, three lit keys and three unlit keys make nine names. The unlit ones
    // are written twice each but count once here.
    EXPECT_EQ (spriteWrites.size(), 9u) << "the device and key sprites only";

    // Each poster is the editor with that pack chosen; its device sprite the selector's crop,
    // its keys the lever's, lit for its own key. Revisiting gives each pack what it opened with.
    const auto area = web::deviceArea (panel().deviceBox.getBounds().toFloat()) + panel().getBounds().getPosition().toFloat()
                      + e.faceplate.getPosition().toFloat();
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (slugs[i]);
        // The faceplate is still frozen here, so the editor is drawn in the same state as when the
        // posters were shot.
        panel().chooseDevice (entry->packs[i]);
        const juce::String slug (slugs[i]);
        EXPECT_TRUE (qmtest::sameWithin (pngOf (folder.getChildFile ("poster-" + slug + "@1x.png")), f.renderEditor (1.0f), { 2, 0.001 }));
        EXPECT_TRUE (qmtest::sameWithin (pngOf (folder.getChildFile ("poster-" + slug + ".png")), f.renderEditor (2.0f), { 2, 0.001 }));
        // Twice the editor's 884 by 540, which is the size of the @1x still.
        EXPECT_EQ (pngOf (folder.getChildFile ("poster-" + slug + ".png")).getBounds(), juce::Rectangle<int> (0, 0, 1768, 1080));
        // The crop is in the editor's coordinates: the selector's place in the panel, plus the
        // panel's in the faceplate, plus the faceplate's in the editor.
        EXPECT_TRUE (qmtest::sameWithin (pngOf (folder.getChildFile ("sprites/device-" + slug + ".png")), f.cabinCrop (area), { 2, 0.001 }));
        // Only with Lead chosen does the live lever match both sprites: Lead's key lit, and
        // Clean's unlit as Lead's pass, the last one, left it.
        if (i == 2)
        {
            const auto lit = pngOf (folder.getChildFile ("sprites/key-web-test-lead-lit.png"));
            const auto unlit = pngOf (folder.getChildFile ("sprites/key-web-test-clean-unlit.png"));
            // A second faceplate with a folder of its own, so that spriteOf() writes its fresh
            // crops there and does not touch the export being checked.
            WebFaceplate check (e, folderOf (out, "check"));
            ASSERT_TRUE (folderOf (out, "check").getChildFile ("sprites").createDirectory());
            auto& lever = *panel().channelLever;
            EXPECT_TRUE (qmtest::sameWithin (lit, pngOf (folderOf (out, "check").getChildFile (check.spriteOf ("l.png", lever, web::keyArea (lever.rows[2])))), {}));
            EXPECT_TRUE (qmtest::sameWithin (unlit, pngOf (folderOf (out, "check").getChildFile (check.spriteOf ("u.png", lever, web::keyArea (lever.rows[0])))), {}));
            // Shows that lit and unlit really look different; without this the two matches above
            // would also hold for sprites that ignore the state.
            EXPECT_FALSE (qmtest::sameWithin (lit, pngOf (folder.getChildFile ("sprites/key-web-test-lead-unlit.png")), {}));
        }
    }
    // Back to the channel that was selected when the memory was taken, so the comparison after the
    // thaw starts from the same choice.
    panel().chooseDevice (crunch);
    f.thaw();
    EXPECT_EQ (channels(), memory) << "the thaw puts the device memory back";
}

TEST_F (WebPostersOnAnAmp, TheDeviceAndItsChannelsNameTheSpritesThePostersWrite)
{
    auto& e = open();
    const int crunch = packOf ("web-test-crunch");
    panel().chooseDevice (crunch);
    WebFaceplate f (e, folder);
    f.freeze();
    // The posters come first because the description only names the device sprites; the checks
    // below look for the files themselves.
    f.shootPosters();
    // An entry of three packs with two labels.
    for (auto& d : panel().deviceGroups.user)
        if (d.packs.contains (crunch))
            d.labels.remove (2);
    // The entry now has three packs but only the labels Clean and Crunch. All three channels must
    // still be described, the last with an empty key.
    const auto device = f.describeDevice();
    EXPECT_EQ (keysOf (device), (Keys { "name", "channels" }));
    EXPECT_EQ (device["name"].toString(), "Webtest Amp");
    ASSERT_EQ (device["channels"].size(), 3);
    const char* keys[] = { "Clean", "Crunch", "" };
    for (int i = 0; i < 3; ++i)
    {
        const auto channel = device["channels"][i];
        EXPECT_EQ (keysOf (channel), (Keys { "pack", "key", "toneType", "name", "device" }));
        EXPECT_EQ (channel["key"].toString(), keys[i]);
        // The order of channels is not assumed here: each one's pack key leads back to the
        // library, and the expected values are read from there.
        EXPECT_EQ (channel["toneType"].toString(), web::toneWord (panel().captured.packs()[packOf (channel["pack"])].toneType));
        EXPECT_EQ (channel["name"].toString(), panel().captured.packs()[packOf (channel["pack"])].displayName());
        EXPECT_TRUE (folder.getChildFile (channel["device"].toString()).existsAsFile()) << channel["device"].toString();
        EXPECT_FALSE (f.sprites[juce::Identifier (channel["device"].toString())].isVoid());
    }

    // The lineup's channels follow the same entry: the third "key" empty too.
    const auto lineup = f.describeLineup();
    ASSERT_EQ (lineup["channels"].size(), 3);
    EXPECT_EQ (lineup["channels"][2]["key"].toString(), "");
    f.thaw();
}

TEST_F (WebPostersOnAnAmp, AModelWithoutAnIdTwoKeysOfOneSlugTwoKeyRectanglesAndNoEntry)
{
    auto& e = open();
    {
        SCOPED_TRACE ("a single model named Foo: no lever, no key sprites");
        panel().chooseDevice (packOf ("name:Foo"));
        EXPECT_EQ (panel().channelLever, nullptr);
        WebFaceplate f (e, folder);
        f.freeze();
        const auto posters = f.shootPosters();
        ASSERT_EQ (posters.size(), 1);
        // "pack" keeps the key as it is, while file names use its slug: "name:Foo" becomes
        // "name-foo".
        EXPECT_EQ (posters[0]["pack"].toString(), "name:Foo");
        EXPECT_EQ (posters[0]["poster"].toString(), "poster-name-foo.png");
        EXPECT_TRUE (folder.getChildFile ("poster-name-foo.png").existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("poster-name-foo@1x.png").existsAsFile());
        // Without a lever there are no keys to crop, so the device sprite is the only one
        // recorded.
        EXPECT_EQ (keysOf (f.sprites), (Keys { "sprites/device-name-foo.png" }));
        f.thaw();
    }
    {
        SCOPED_TRACE ("two packs whose keys give one slug share the files");
        panel().chooseDevice (packOf ("web-dup-a"));
        WebFaceplate f (e, folderOf (out, "dup"));
        ASSERT_TRUE (folderOf (out, "dup").getChildFile ("sprites").createDirectory());
        f.freeze();
        const auto posters = f.shootPosters();
        ASSERT_EQ (posters.size(), 2);
        // The posters stay apart by pack even though they name the same files, so a pack is to be
        // told by its key and not by its file name.
        EXPECT_NE (posters[0]["pack"], posters[1]["pack"]);
        EXPECT_EQ (posters[0]["poster"].toString(), "poster-web-dup-a.png");
        EXPECT_EQ (posters[1]["poster"], posters[0]["poster"]);
        EXPECT_EQ (posters[1]["poster1x"], posters[0]["poster1x"]);
        f.thaw();
    }
    {
        SCOPED_TRACE ("three packs, a lever of two key rectangles");
        const int crunch = packOf ("web-test-crunch");
        panel().chooseDevice (crunch);
        WebFaceplate f (e, folderOf (out, "two"));
        ASSERT_TRUE (folderOf (out, "two").getChildFile ("sprites").createDirectory());
        f.freeze();
        // A lever of three positions that lays out two key rectangles, whenever it lays out;
        // the panel keeps it, since it has as many positions as the entry has packs.
        struct TwoKeys : ChannelLever
        {
            TwoKeys() : ChannelLever (3) {}
            void resized() override
            {
                // The base lays out its rows afresh on each call, so the cut comes after it and in
                // the override; trimming the rows once from outside would be undone by the next
                // layout.
                ChannelLever::resized();
                rows.resize (2);
            }
        };
        // The old lever leaves the panel before the unique_ptr deletes it, and the new one is then
        // added as a child, so the panel's child and channelLever are the same component.
        panel().removeChildComponent (panel().channelLever.get());
        panel().channelLever = std::make_unique<TwoKeys>();
        panel().addChildComponent (*panel().channelLever);
        panel().refreshNameplate();
        panel().resized();
        // Confirms that refreshing and laying out the panel did not replace the lever with an
        // ordinary one of three rows.
        ASSERT_EQ (panel().channelLever->rows.size(), 2u);
        WrittenFiles sprites (folderOf (out, "two").getChildFile ("sprites"));
        // The number of posters follows the packs, not the rows: Lead still gets a poster, though
        // it has no key to crop.
        EXPECT_EQ (f.shootPosters().size(), 3);
        const auto written = sprites.counts();
        EXPECT_EQ (written.at ("key-web-test-clean-lit.png"), 1);
        // Crunch's key is unlit in Clean's pass and in Lead's, hence two writes.
        EXPECT_EQ (written.at ("key-web-test-crunch-unlit.png"), 2);
        // count() is used because at() would throw for names that are meant to be absent.
        EXPECT_EQ (written.count ("key-web-test-lead-lit.png") + written.count ("key-web-test-lead-unlit.png"), 0u);
        f.thaw();
    }
    {
        SCOPED_TRACE ("no entry holds the selected pack");
        const int before = device::selectedDevice (processor());
        // The groups stay empty from here on, which is why this case comes last in the test.
        panel().deviceGroups = {};
        WebFaceplate f (e, folderOf (out, "none"));
        ASSERT_TRUE (folderOf (out, "none").getChildFile ("sprites").createDirectory());
        // Listens to the device parameter itself. Comparing the selection before and after would
        // not notice a pack that was chosen and then put back.
        qmtest::ParameterRecorder heard (*processor().parameters().getParameter (params::deviceId (params::preampPrefix)));
        const auto posters = f.shootPosters();
        EXPECT_TRUE (posters.isArray());
        // With no entry the posters are an empty array, while the device description is void.
        EXPECT_EQ (posters.size(), 0);
        EXPECT_TRUE (f.describeDevice().isVoid());
        EXPECT_TRUE (heard.events.empty()) << "no pack chosen";
        EXPECT_EQ (device::selectedDevice (processor()), before);
        EXPECT_EQ (folderOf (out, "none").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "only the empty sprites folder";
        EXPECT_TRUE (keysOf (f.sprites).empty());
        const auto lineup = f.describeLineup();
        // Only "device" and "channels" depend on the entry; the rest of the lineup is still
        // described.
        EXPECT_EQ (keysOf (lineup), (Keys { "memory", "reverb", "delay", "cab", "cuts", "turbo" }));
    }
}

TEST_F (WebPostersOnAnAmp, TheLineupAfterTheFreeze)
{
    auto& e = open();
    const int crunch = packOf ("web-test-crunch");
    panel().chooseDevice (crunch);
    WebFaceplate f (e, folder);
    f.freeze();
    const auto lineup = f.describeLineup();
    EXPECT_EQ (keysOf (lineup), (Keys { "device", "channels", "memory", "reverb", "delay", "cab", "cuts", "turbo" }));
    EXPECT_EQ (lineup["device"].toString(), "Webtest Amp");

    const auto& packs = panel().captured.packs();
    const auto bands = panel().eq.bands.size();
    ASSERT_GT (bands, 0u);
    // Keeps the index k below within the first six knobs of the start settings.
    ASSERT_LE (bands, 6u);
    const char* ids[] = { "web-test-clean", "web-test-crunch", "web-test-lead" };
    ASSERT_EQ (lineup["channels"].size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (ids[i]);
        const auto channel = lineup["channels"][i];
        EXPECT_EQ (keysOf (channel), (Keys { "pack", "key", "toneType", "opening" }));
        EXPECT_EQ (channel["pack"].toString(), ids[i]);
        EXPECT_EQ (keysOf (channel["opening"]), (Keys { "gain", "smooth", "tones" }));
        // The amp's own gain and smooth, the same in every channel.
        EXPECT_EQ ((double) channel["opening"]["gain"], 5.0);
        EXPECT_TRUE ((bool) channel["opening"]["smooth"]);
        // The expected tones come from each pack's own start settings, though Crunch is the only
        // one selected: a lineup that repeated the selected channel's tones would fail for the
        // others.
        const auto start = packs.getReference (packOf (ids[i])).startSettings();
        ASSERT_EQ (channel["opening"]["tones"].size(), (int) bands);
        for (int k = 0; k < (int) bands; ++k)
            EXPECT_EQ ((double) channel["opening"]["tones"][k], (double) start.knobs[(size_t) k]) << k;
        // The crunch rig sets its first control's default; the others say nothing of it.
        EXPECT_EQ ((double) channel["opening"]["tones"][0] != 0.5, i == 1);
    }

    const auto memory = lineup["memory"];
    EXPECT_EQ (keysOf (memory), (Keys { "kind", "keptPerChannel", "firstVisitCarries", "firstVisitOpens", "global" }));
    EXPECT_EQ (memory["kind"].toString(), "varnelamp");
    juce::StringArray kept;
    for (const auto& id : *memory["keptPerChannel"].getArray())
        kept.add (id.toString());
    // The same ids in the same order as describePreamp() gives them; the next line pins one of
    // them by name.
    EXPECT_EQ (kept, describePreamp (processor()));
    EXPECT_EQ (kept[1], "preamp_smooth");
    EXPECT_EQ (memory["firstVisitCarries"], juce::var (juce::Array<juce::var> { "preamp_gain", "preamp_smooth", "preamp_eq_*" }));

    EXPECT_EQ (lineup["reverb"]["type"].toString(), "Plate");
    EXPECT_EQ ((double) lineup["reverb"]["mix"], 30.0);
    EXPECT_EQ (keysOf (lineup["delay"]), (Keys { "division", "bpm", "mix", "repeats" }));
    EXPECT_EQ (lineup["delay"]["division"].toString(), "1/4");
    EXPECT_EQ ((double) lineup["delay"]["bpm"], 120.0);
    EXPECT_EQ ((double) lineup["delay"]["mix"], 0.0);
    EXPECT_EQ ((double) lineup["delay"]["repeats"], 35.0);
    EXPECT_EQ ((double) lineup["cuts"]["hpfHz"], 80.0);
    EXPECT_EQ ((double) lineup["cuts"]["lpfHz"], 7000.0);
    EXPECT_EQ (lineup["turbo"].toString(), "none");

    // The cabinet: choice 29 by name, the last ten with the factory's own file names, sprites
    // that no part writes.
    const auto* ir = dynamic_cast<juce::AudioParameterChoice*> (processor().parameters().getParameter ("cab_ir"));
    ASSERT_NE (ir, nullptr);
    // 31 choices put the last index at 30, so the catalogue runs from 21 to 30 and has its full
    // ten entries.
    ASSERT_EQ (ir->choices.size(), 31);
    EXPECT_EQ (keysOf (lineup["cab"]), (Keys { "irName", "catalog" }));
    EXPECT_EQ (lineup["cab"]["irName"].toString(), ir->choices[29]);
    const auto& factory = irs::listFor (product().name);
    const auto catalog = lineup["cab"]["catalog"];
    ASSERT_EQ (catalog.size(), 10);
    // An empty file name equals an empty one in the factory list, so the loop alone would pass if
    // nothing were named. The count rules that out.
    int named = 0;
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_EQ ((int) catalog[k]["index"], 21 + k);
        EXPECT_EQ (catalog[k]["name"].toString(), ir->choices[21 + k]);
        EXPECT_EQ (catalog[k]["file"].toString(), factory[(size_t) (21 + k)].fileName);
        named += catalog[k]["file"].toString().isNotEmpty() ? 1 : 0;
        EXPECT_FALSE (folder.getChildFile (catalog[k]["sprite"].toString()).exists());
    }
    EXPECT_GT (named, 0) << "the factory data names its responses";
    f.thaw();
}

TEST_F (WebPostersOnAnAmp, ThePageShowsEachChannelsPosterUnderItsLitKey)
{
    auto& e = open();
    panel().chooseDevice (packOf ("web-test-clean"));
    // One call makes the whole export, places.json included, with no freeze or thaw by the test.
    WebFaceplate (e, folder).write();
    const auto doc = juce::JSON::parse (folder.getChildFile ("places.json"));
    ASSERT_EQ (doc["posters"].size(), 3);
    const auto keys = doc["places"]["amp"]["channelRow"]["keys"];
    ASSERT_EQ (keys.size(), 3);
    // Clean was selected when the export was written, so its key opens lit and the other two
    // unlit.
    EXPECT_EQ (keys[0]["opens"].toString(), "lit");
    EXPECT_EQ (keys[1]["opens"].toString(), "unlit");

    // The window is as wide as the faceplate, 884, but taller than its 540, so the screenshots
    // below cut out the top part.
    auto browser = qmtest::webdoc::pageOver (out.path() / "export", 884, 760);
    ASSERT_NE (browser, nullptr);
    const auto report = browser->evaluate ("window.faceplateReport");
    EXPECT_EQ (report["failures"], nlohmann::json::array());
    const auto& channels = report["channels"];
    ASSERT_EQ (channels["keys"].size(), 3u);
    const char* packs[] = { "web-test-clean", "web-test-crunch", "web-test-lead" };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (channels["keys"][(size_t) k]["pack"], packs[k]);
        // The keys in the page must stand in the same order as in its report, since the clicks and
        // checks below go by position.
        EXPECT_EQ (browser->evaluate ("document.querySelectorAll ('.control.key')[" + std::to_string (k) + "].dataset.pack"), packs[k]);
    }

    // Clicks one key and checks the page against the export: the poster shown, the state of all
    // three keys, then the pixels.
    const auto showsPoster = [&] (int key) {
        SCOPED_TRACE (packs[key]);
        const auto at = qmtest::webdoc::rectOf (keys[key]);
        browser->click ((int) at.getCentreX(), (int) at.getCentreY());
        // Until nothing is pending, the report and the screenshot could still show the poster from
        // before the click.
        browser->waitUntil ("window.faceplatePending === 0");
        const auto poster = doc["posters"][key]["poster1x"].toString();
        EXPECT_EQ (browser->evaluate ("faceplateReport.channels.shown"), poster.toStdString());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (browser->evaluate ("faceplateReport.channels.keys[" + std::to_string (k) + "].state"), k == key ? "lit" : "unlit");
        // The export's own still of the editor with that channel, its keys lit as it shows them.
        const auto still = pngOf (folder.getChildFile (poster));
        const auto shot = browser->screenshot ({ 0, 0, 884, 540 });
        // The tolerance is wider than between two stills of the editor, because here a browser has
        // drawn the page.
        EXPECT_TRUE (qmtest::sameWithin (shot, still, { 48, 0.01 }));
        std::vector<juce::var> live;
        qmtest::webdoc::livePlaces (doc["places"], live);
        std::vector<juce::Rectangle<float>> areas;
        for (const auto& place : live)
            areas.push_back (qmtest::webdoc::rectOf (place["live"]["at"]));
        for (int k = 0; k < 3; ++k)
            areas.push_back (qmtest::webdoc::rectOf (keys[k]));
        // A small wrong spot could be lost in a comparison of the whole picture, so each live
        // place and each key is checked on its own as well.
        for (const auto& area : areas)
            EXPECT_TRUE (qmtest::webdoc::showsAt (shot, still, area));
        return shot;
    };
    // Clean is lit when the page opens, so Crunch goes first to make the click change something;
    // the click on Clean then shows that the way back works too.
    const auto crunch = showsPoster (1);
    qmtest::saveShot (crunch, "faceplate-channels");
    showsPoster (0);
}
} // namespace
