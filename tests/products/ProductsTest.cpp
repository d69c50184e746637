// The six product records, their lineups and skins, and the editors their factories make.

#include "appkit/Folders.h"
#include "editor/FactoryMissingEditor.h"
#include "face/Art.h"
#include "processor/AmpProcessor.h"
#include "products/Lineups.h"
#include "products/ProductRegistry.h"
#include "products/Products.h"
#include "products/Skin.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "synth/Cabinets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Lets two C strings that may be null be compared by content. A std::string must not be built from
// a null pointer, and the marker keeps a null key apart from an empty one.
std::string text (const char* s)
{
    return s == nullptr ? std::string ("<null>") : std::string (s);
}

// The order is part of what is checked: the MIDI map test further down takes the Ostrel row by its
// index, 2, so a reordered table would make it build another amp.
TEST (ProductTable, SixRowsInEntryOrder)
{
    struct Row
    {
        const char* name;
        const char* code;
        const char* bundleId;
    };
    const Row expected[] = {
        { "VarnelAmp", "Vamp", "com.quillmoor.varnelamp" },
        { "VintryAmp", "Vntr", "com.quillmoor.vintryamp" },
        { "OstrelAmp", "Ostr", "com.quillmoor.ostrelamp" },
        { "KelbryAmp", "Klby", "com.quillmoor.kelbryamp" },
        { "TamselAmp", "Tmsl", "com.quillmoor.tamselamp" },
        { "CorvaneAmp", "Hlvr", "com.quillmoor.corvaneamp" },
    };
    const auto& rows = productTable();
    // Stops the test on a wrong count, because the loop runs over the table's own size and would
    // otherwise read past the end of the expected rows.
    ASSERT_EQ (rows.size(), std::size (expected));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_STREQ (rows[i].name, expected[i].name);
        EXPECT_STREQ (rows[i].code, expected[i].code);
        EXPECT_STREQ (rows[i].bundleId, expected[i].bundleId);
        EXPECT_STREQ (rows[i].vst3Subcategories, "Fx|Distortion");

        std::vector<std::string> features;
        // The feature list is an array of C strings closed by a null pointer. A row without a list
        // gives an empty vector here, which then fails the comparison instead of crashing.
        for (auto* f = rows[i].clapFeatures; f != nullptr && *f != nullptr; ++f)
            features.emplace_back (*f);
        EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "guitar", "amplifier" }));

        // The registry knows every code of the table, and gives the accessor's own record.
        const Product* product = productForCode (rows[i].code);
        ASSERT_NE (product, nullptr);
        EXPECT_STREQ (product->name, expected[i].name);
    }
}

TEST (ProductRecords, ValuesOfTheSixAmps)
{
    struct Expected
    {
        // Kept as a function and not as a reference, so that the loop can call it twice and
        // compare the addresses it gives.
        const Product& (*accessor)();
        const char* name;
        int console;
        bool comp, drive, phaser;
        const char* inputOffsetKey;
        // Compared by address, so a product must point at the one shared skin and not at an equal
        // copy. Null stands for an amp for which skinOf finds no skin: the Varnel, Vintry and
        // Corvane rows.
        const ostrel::Skin* skin;
        bool defaultCabinetHook;
    };
    const Expected cases[] = {
        { products::varnel, "VarnelAmp", 0, true, true, false, nullptr, nullptr, true },
        { products::vintry, "VintryAmp", 1, false, false, false, "vintry_input_zero", nullptr, false },
        { products::ostrel, "OstrelAmp", 1, false, false, false, "zivuz_input_zero", &ostrel::mars(), false },
        { products::kelbry, "KelbryAmp", 1, false, false, false, "zivuz_input_zero", &ostrel::ice(), false },
        { products::tamsel, "TamselAmp", 1, false, false, false, "zivuz_input_zero", &ostrel::titan(), false },
        { products::corvane, "CorvaneAmp", 1, true, false, true, nullptr, nullptr, false },
    };
    for (const auto& c : cases)
    {
        const Product& p = c.accessor();
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (p.name, c.name);
        EXPECT_EQ (&c.accessor(), &p) << "an accessor must give the same record every time";
        EXPECT_NE (p.makeEditor, nullptr);
        EXPECT_NE (p.addParameters, nullptr);
        // The two fields must agree: the amps with console 1 carry the hook that fills channel
        // defaults, while VarnelAmp, with console 0, has a null pointer there. Code that calls the
        // hook has to allow for that.
        EXPECT_EQ (p.fillChannelDefaults != nullptr, c.console == 1);
        EXPECT_EQ (p.console, c.console);
        EXPECT_EQ (p.kind, ProductKind::guitar);
        EXPECT_EQ (p.hasComp, c.comp);
        EXPECT_EQ (p.hasDrive, c.drive);
        EXPECT_EQ (p.hasPhaser, c.phaser);
        EXPECT_FALSE (p.fixedBlendCutoff);
        EXPECT_EQ (p.tunerFloorHz, 40.0);
        EXPECT_FALSE (p.viewLitByGuitar);
        // Both sides can be null, as for VarnelAmp, so they go through the helper, which turns
        // null into a marker before the texts are compared.
        EXPECT_EQ (text (p.inputOffsetKey), text (c.inputOffsetKey));
        EXPECT_EQ (ostrel::skinOf (p), c.skin);
        EXPECT_EQ (p.defaultDrawnCabinet != nullptr, c.defaultCabinetHook);
    }

    // The flagship starts on the first featured guitar cabinet.
    const auto text = products::varnel().defaultDrawnCabinet();
    // The description may fail to parse, so the result is an optional that must be checked before
    // the next line reads it.
    const auto state = device::Cabinets::readDescription (text.toStdString());
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (device::Cabinets::indexInBuiltIn (2, *state), 40);
    // The hook's text is the embedded cabinet without its first two lines: putting the name and
    // style lines back in front must give the embedded text exactly, down to the line breaks. An
    // edit to one of the two without the other fails here.
    EXPECT_EQ (device::Cabinets::embeddedText (2, "top12-01-4x12-selfish-gene"),
               "name = \"TOP 12: 4x12 SELFISH GENE\"\nstyle = \"Top 12\"\n" + text.toStdString());
}

TEST (ProductRegistry, ProcessorPlaysTheRecordOfItsCode)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& row : productTable())
    {
        auto processor = ProductRegistry (row);
        ASSERT_NE (processor, nullptr) << row.code;
        // Compares addresses: the processor has to refer to the shared product record itself. A
        // copy with equal values would fail.
        EXPECT_EQ (&processor->product(), productForCode (row.code));
        EXPECT_EQ (processor->getName(), juce::String (row.name));
    }
    // A null code is a legal question with null as its answer, so the lookup must test the pointer
    // before it compares any text.
    EXPECT_EQ (productForCode (nullptr), nullptr);
}

// One row of a lineup's channel list as plain literals. The two selector fields are null for amps
// whose channels have no selector, and are then compared as empty strings.
struct ExpectedChannel
{
    const char* name;
    const char* capture;
    float reverbMix;
    float delayMix;
    bool hot;
    const char* selectorName;
    const char* selectorPosition;
};

struct ExpectedLineup
{
    const channels::Lineup& (*accessor)();
    const char* name;
    const char* channelParameterId;
    bool pairs;
    std::vector<std::pair<std::string, float>> presets;
    // Empty and 0.0 mean different things: an empty value says the lineup sets no output boost,
    // while the 0.0 in the Tamsel row is a default that has been set.
    std::optional<float> outBoost;
    std::vector<ExpectedChannel> channels;
};

// Shared by the lineup checks and the replacement test. The ids are compared as a whole vector, so
// their order counts as well as their presence.
const std::vector<std::string> topCabinets = {
    "top12-01-4x12-selfish-gene",
    "top12-02-4x12-ancestors-tale",
    "top12-03-4x12-green-mars",
    "top12-04-4x12-moonbow",
    "top12-05-4x12-neptunes-arcs",
    "top12-06-2x12-red-spot",
    "top12-07-1x12-tiktaalik",
    "top12-08-1x10-beagle-2",
    "top12-09-4x12-titan-lakes",
    "top12-10-4x12-kuiper-belt",
    "top12-11-4x12-quantum-leap",
    "top12-12-4x12-superstring",
};

// Turns the null selectors of the expected tables into empty strings, the form in which the
// lineup's own string fields hold "not set".
juce::String str (const char* s)
{
    return s == nullptr ? juce::String() : juce::String (s);
}

// Compares one lineup with its expected row. Values written out in the body, such as the impulse
// response, the cabinets and default channel 0, hold for all five console lineups; what differs
// between amps comes from the row. To give one amp a different value, move that value into the
// expected structs first.
void expectLineup (const channels::Lineup& l, const ExpectedLineup& e)
{
    SCOPED_TRACE (std::string (e.name) + " / " + e.channelParameterId);
    EXPECT_EQ (l.name, str (e.name));
    EXPECT_EQ (l.channelParameterId, str (e.channelParameterId));
    EXPECT_EQ (l.defaultImpulseResponse, "red-giant");
    EXPECT_EQ (l.pairs, e.pairs);
    EXPECT_TRUE (l.extraPerChannelIds.empty());
    EXPECT_EQ (l.defaultChannel, 0);
    EXPECT_EQ (l.outBoostDefault, e.outBoost);

    std::vector<std::pair<std::string, float>> presets;
    // Copied into standard pairs so that the whole list is compared at once, with order, count and
    // exact values. A preset added to a lineup therefore needs its entry in the expected row too.
    for (const auto& p : l.presets)
        presets.emplace_back (p.id.toStdString(), p.value);
    EXPECT_EQ (presets, e.presets);

    EXPECT_TRUE (l.cabinetSlots);
    std::vector<std::string> cabinetIds;
    for (const auto& c : l.cabinets)
    {
        cabinetIds.push_back (c.builtinId.toStdString());
        EXPECT_TRUE (c.horn);
        EXPECT_TRUE (c.name.isEmpty());
        EXPECT_TRUE (c.secondMic.isEmpty());
    }
    EXPECT_EQ (cabinetIds, topCabinets);

    // Guards the indexing below. A failed assertion returns from this helper alone, so the
    // caller's loop still goes on to the remaining lineups.
    ASSERT_EQ (l.channels.size(), e.channels.size());
    for (size_t i = 0; i < l.channels.size(); ++i)
    {
        const auto& c = l.channels[i];
        const auto& x = e.channels[i];
        SCOPED_TRACE (x.name);
        EXPECT_EQ (c.name, str (x.name));
        EXPECT_EQ (c.capture, str (x.capture));
        EXPECT_EQ (c.reverbType, "Plate");
        // Wrapped in an optional so that a channel which leaves its reverb mix unset fails the
        // check; the mix has to be set and equal.
        EXPECT_EQ (c.reverbMix, std::optional<float> (x.reverbMix));
        EXPECT_EQ (c.delayMix, x.delayMix);
        EXPECT_EQ (c.hot, x.hot);
        EXPECT_EQ (c.selectorName, str (x.selectorName));
        EXPECT_EQ (c.selectorPosition, str (x.selectorPosition));
        EXPECT_EQ (c.cabinetSlot, 0);
        EXPECT_FALSE (c.ampBlendWet.has_value());
        EXPECT_FALSE (c.blend);
    }
}

TEST (Lineups, ChannelsCabinetsAndPresetsOfEachConsoleAmp)
{
    const char* off = "off";
    const char* on = "on";
    const char* boost = "Boost";
    // In the rows marked as pairs, neighbouring channels share one capture and differ in the
    // selector position: channel 0, Clean, is Boost off and channel 1, Clean Turbo, is Boost on.
    // The channel count is thus even there, and half of it is the number of pairs: 6 channels make
    // 3 for Tamsel and Kelbry, 4 make 2 for Ostrel.
    const ExpectedLineup lineups[] = {
        { channels::corvaneLineup, "halvor", "halvor_channel", false, { { "comp_present", 1.0f }, { "preamp_boost", 0.0f } }, {}, { { "Clean", "guitar-butler-clean-527c", 15.0f, 0.0f, false, nullptr, nullptr }, { "Dirty", "guitar-butler-dirty-e2fe", 15.0f, 0.0f, false, nullptr, nullptr } } },
        { channels::vintryLineup, "vintry", "vintry_channel", false, {}, {}, { { "Clean", "vintry-normal", 20.0f, 15.0f, false, nullptr, nullptr }, { "Edge", "vintry-altered", 15.0f, 8.0f, false, nullptr, nullptr }, { "Crunch", "vintry-crunch", 12.0f, 0.0f, true, nullptr, nullptr }, { "Hi-Gain", "vintry-overdrive", 10.0f, 0.0f, true, nullptr, nullptr } } },
        { channels::tamselLineup, "zivuz", "zivuz_channel", true, {}, 0.0f, { { "Clean", "v4-copper-4ae0", 20.0f, 15.0f, false, boost, off }, { "Clean Turbo", "v4-copper-4ae0", 30.0f, 30.0f, false, boost, on }, { "Crunch", "v4-sheriff-ch1-82ab", 15.0f, 8.0f, false, boost, off }, { "Crunch Turbo", "v4-sheriff-ch1-82ab", 30.0f, 30.0f, false, boost, on }, { "Hi-Gain", "v4-kraken-ch1-f7fc", 10.0f, 0.0f, true, boost, off }, { "Hi-Gain Turbo", "v4-kraken-ch1-f7fc", 30.0f, 0.0f, true, boost, on } } },
        { channels::kelbryLineup, "zivuz", "zivuz_channel", true, {}, {}, { { "Clean", "revolt-clean-poweramp-bf62", 20.0f, 15.0f, false, boost, off }, { "Clean Turbo", "revolt-clean-poweramp-bf62", 30.0f, 30.0f, false, boost, on }, { "Crunch", "revolt-crunch-poweramp-73a7", 15.0f, 8.0f, false, boost, off }, { "Crunch Turbo", "revolt-crunch-poweramp-73a7", 30.0f, 30.0f, false, boost, on }, { "Hi-Gain", "revolt-lead-poweramp-f5dc", 10.0f, 0.0f, true, boost, off }, { "Hi-Gain Turbo", "revolt-lead-poweramp-f5dc", 30.0f, 0.0f, true, boost, on } } },
        { channels::ostrelLineup, "zivuz", "zivuz_channel", true, {}, {}, { { "Crunch", "ir-x-ch1-poweramp-3e66", 15.0f, 15.0f, false, boost, off }, { "Crunch Turbo", "ir-x-ch1-poweramp-3e66", 30.0f, 30.0f, false, boost, on }, { "Hi-Gain", "ir-x-ch2-poweramp-67e9", 10.0f, 0.0f, true, boost, off }, { "Hi-Gain Turbo", "ir-x-ch2-poweramp-67e9", 30.0f, 0.0f, true, boost, on } } },
    };
    for (const auto& e : lineups)
    {
        expectLineup (e.accessor(), e);
        // Two calls must give the same object, since the skins keep the lineup's address and are
        // compared by it further down.
        EXPECT_EQ (&e.accessor(), &e.accessor());
    }
}

TEST (Lineups, TopCabinetsReplaceWhateverTheLineupHad)
{
    channels::Lineup lineup;
    // Starts from a lineup that already has a cabinet: appending the top list instead of replacing
    // would leave 13 entries with "old" in front, and both the size and the front check would
    // fail.
    lineup.cabinets.push_back ({ "old", false, "mic", "" });
    const auto finished = channels::withTopCabinets (std::move (lineup));
    EXPECT_TRUE (finished.cabinetSlots);
    ASSERT_EQ (finished.cabinets.size(), topCabinets.size());
    EXPECT_EQ (finished.cabinets.front().builtinId, "top12-01-4x12-selfish-gene");
    EXPECT_TRUE (finished.cabinets.front().name.isEmpty());
}

TEST (Skins, FacesOfTheOstrelFamily)
{
    struct Expected
    {
        const ostrel::Skin& (*accessor)();
        const Product& (*product)();
        const char* name;
        const channels::Lineup& (*lineup)();
        const char* artDirVariable;
        // In the order ringLight, words, values, state, as the loop below reads them. Each colour
        // has its alpha in the top byte.
        uint32_t colours[4];
        uint32_t edge;
        float leastAlpha;
        uint32_t shade;
        float weight;
        // Chooses between two rules for the shadow: black at part opacity when true, the plain
        // value 0 when false, as in the ice skin.
        bool blackShadow;
        const char* firstView;
        const char* driveLabel;
        const char* inLabel;
        const char* outLabel;
        uint32_t emblemLamp, plateColour1, plateColour2;
        float plateFactor1, plateFactor2;
        uint32_t plateLamp;
        bool emblemSprite;
        int channelPairs;
    };
    const Expected cases[] = {
        { ostrel::titan, products::tamsel, "TamselAmp", channels::tamselLineup, "TAMSEL_ART_DIR", { 0xFFF2F6FF, 0xFFC9B8F5, 0xFFECE9F6, 0xFFFF8A3D }, 0, 0.0f, 0, 0.0f, true, "Titan (GPU)", "GAIN", "IN", "OUT", 0xFFD48A45, 0xFFA29FB0, 0xFF5E5B6C, 0.8f, 0.28f, 0xFFD8D2EE, true, 3 },
        { ostrel::mars, products::ostrel, "OstrelAmp", channels::ostrelLineup, "OSTREL_ART_DIR", { 0xFF3FE6F2, 0xFFC9B8F5, 0xFFECE9F6, 0xFFFF8A3D }, 0, 0.0f, 0, 0.0f, true, "Plains (GPU)", "DRIVE", "INPUT", "OUTPUT", 0xFFEE7A3C, 0xFFC29576, 0xFF955E3E, 0.9f, 0.4f, 0xFFD8D2EE, true, 2 },
        { ostrel::ice, products::kelbry, "KelbryAmp", channels::kelbryLineup, "KELBRY_ART_DIR", { 0xFF46E4FF, 0xFF0B1018, 0xFF030507, 0xFF8F3507 }, 0x8CF0F6FC, 0.72f, 0x73000208, 0.7f, false, "Ice (GPU)", "DRIVE", "INPUT", "OUTPUT", 0xFFF2F6FF, 0xFFE0E0E0, 0xFFA4A4A4, 0.0f, 0.0f, 0xFFE6E6E6, false, 3 },
    };
    // Each skin is checked field by field, then from the side of its product, so that record and
    // skin cannot drift apart.
    for (const auto& c : cases)
    {
        const auto& s = c.accessor();
        SCOPED_TRACE (c.name);
        EXPECT_EQ (&c.accessor(), &s);
        EXPECT_STREQ (s.name, c.name);
        // The skin holds a pointer to the shared lineup, so this compares identity and not
        // contents.
        EXPECT_EQ (s.lineup, &c.lineup());
        EXPECT_STREQ (s.artDirVariable, c.artDirVariable);
        EXPECT_EQ (s.ringLight, c.colours[0]);
        EXPECT_EQ (s.words, c.colours[1]);
        EXPECT_EQ (s.values, c.colours[2]);
        EXPECT_EQ (s.state, c.colours[3]);
        EXPECT_EQ (s.edge, c.edge);
        EXPECT_FLOAT_EQ (s.leastAlpha, c.leastAlpha);
        EXPECT_EQ (s.shade, c.shade);
        EXPECT_FLOAT_EQ (s.weight, c.weight);
        if (c.blackShadow)
        {
            // The mask drops the alpha byte and leaves red, green and blue, which must be zero for
            // black. Alpha is checked apart from them on the next line.
            EXPECT_EQ (s.shadow & 0x00FFFFFFu, 0u);
            // 70 % of 255 is 178.5, which no byte can hold; the tolerance of 0.5 accepts both 178
            // and 179, whichever way the opacity was rounded.
            EXPECT_NEAR ((double) (s.shadow >> 24), 0.7 * 255.0, 0.5); // black at 70 % opacity
        }
        else
        {
            EXPECT_EQ (s.shadow, 0u);
        }
        // The first view's name belongs to the skin, while the other two are the same for the
        // three skins. The order matters, as the lists are compared entry by entry.
        EXPECT_EQ (s.views, juce::StringArray (c.firstView, "1993 (CPU)", "Still"));
        EXPECT_STREQ (s.driveLabel, c.driveLabel);
        EXPECT_TRUE (s.plateShown);
        EXPECT_STREQ (s.inLabel, c.inLabel);
        EXPECT_STREQ (s.outLabel, c.outLabel);
        EXPECT_FALSE (s.nameOnHeader);
        EXPECT_EQ (s.firstScreen, 3);
        EXPECT_FALSE (s.screwPlate);
        EXPECT_EQ (s.emblemLamp, c.emblemLamp);
        EXPECT_EQ (s.plateColour1, c.plateColour1);
        EXPECT_EQ (s.plateColour2, c.plateColour2);
        EXPECT_FLOAT_EQ (s.plateFactor1, c.plateFactor1);
        EXPECT_FLOAT_EQ (s.plateFactor2, c.plateFactor2);
        EXPECT_EQ (s.plateLamp, c.plateLamp);
        EXPECT_EQ (s.emblemSprite, c.emblemSprite);

        // The product record of the skin.
        const Product& p = c.product();
        EXPECT_EQ (ostrel::skinOf (p), &s);
        // Both names are C strings, so this compares pointers: the record has to carry the very
        // name pointer of its skin, beyond equal text.
        EXPECT_EQ (p.name, s.name);
    }
}

TEST (Skins, EachSceneFactoryMakesItsWorldWithTheLineupsPairs)
{
    // These three own the scenes. The typed pointers taken from them below are borrowed and stay
    // valid while the owners live, to the end of the test.
    auto titan = ostrel::titan().sceneFactory();
    auto plains = ostrel::mars().sceneFactory();
    auto ice = ostrel::ice().sceneFactory();

    auto* t = dynamic_cast<tamsel::TitanDrive*> (titan.get());
    auto* p = dynamic_cast<ostrel::PlainsDrive*> (plains.get());
    auto* i = dynamic_cast<kelbry::IceDrive*> (ice.get());
    ASSERT_NE (t, nullptr);
    ASSERT_NE (p, nullptr);
    ASSERT_NE (i, nullptr);
    // One gear per channel pair of the skin's lineup: six channels give 3, the four of Ostrel give
    // 2. Adding a pair to a lineup changes the count expected here.
    EXPECT_EQ (t->gearCount(), 3);
    EXPECT_EQ (p->gearCount(), 2);
    EXPECT_EQ (i->gearCount(), 3);

    // Every call makes a fresh scene.
    auto another = ostrel::mars().sceneFactory();
    // The first scene is still alive at this point, so equal addresses could mean nothing but a
    // shared scene. Had it been freed, a new one might have landed on the same address.
    EXPECT_NE (another.get(), plains.get());
}

TEST (Skins, MidiMapTextComesFromTheArtFolder)
{
    qmtest::TempDir art;
    const auto midi = art.path() / "midi.txt";
    const std::string contents = "cc 20 = drive\ncc 21 = channel\n";
    // The stream is a temporary that dies at the end of the statement, which flushes and closes
    // the file before anything reads it.
    std::ofstream (midi) << contents;

    {
        // The block ends this override before the next case sets the same variable again.
        qmtest::ScopedEnv env ("QM_TEST_ART_DIR", art.path().string());
        // The text must come back unchanged, line breaks included. The product name is a made-up
        // one, so that an installed amp's own map does not answer in the cases that expect an
        // empty text.
        EXPECT_EQ (ostrel::readMidiMapText ("NoSuchAmp", "QM_TEST_ART_DIR"), juce::String (contents));
    }
    {
        // "midi.txt" as a folder reads as no map.
        qmtest::TempDir other;
        std::filesystem::create_directory (other.path() / "midi.txt");
        qmtest::ScopedEnv env ("QM_TEST_ART_DIR", other.path().string());
        EXPECT_EQ (ostrel::readMidiMapText ("NoSuchAmp", "QM_TEST_ART_DIR"), juce::String());
    }
    // With the variable unset there is no override folder, and the answer is an empty text, not an
    // error.
    qmtest::ScopedEnv env ("QM_TEST_ART_DIR", std::nullopt);
    EXPECT_EQ (ostrel::readMidiMapText ("NoSuchAmp", "QM_TEST_ART_DIR"), juce::String());
}

/** Reads "midi.txt" in a fresh process, where the Ostrel skin is not built yet; exits 0 when
    the map is the file's first text even after the file changed and a second processor
    was made. */
[[noreturn]] void buildOstrelTwiceWhileMidiMapChanges()
{
    qmtest::TempDir art;
    const auto midi = art.path() / "midi.txt";
    std::ofstream (midi) << "first";
    // Has to be set before the first processor is made, because the skin reads its map while it is
    // being built.
    qmtest::ScopedEnv env ("OSTREL_ART_DIR", art.path().string());

    juce::ScopedJuceInitialiser_GUI juce;
    // Index 2 is the OstrelAmp row, in the order that the table test pins down.
    const auto* row = &productTable()[2];
    auto first = ProductRegistry (*row);
    // Rewrites the file between the two processors. A skin that read its map again for the second
    // one would now hold "second", and the exit code would be 1.
    std::ofstream (midi, std::ios::trunc) << "second";
    auto second = ProductRegistry (*row);

    // The null checks come first, so a processor that was not made gives exit code 1 and is not
    // dereferenced. Equal skin addresses show that both processors share one skin.
    const bool ok = first != nullptr && second != nullptr && ostrel::skinOf (first->product()) == ostrel::skinOf (second->product())
                    && ostrel::skinOf (first->product())->midiMap == "first";
    // Ends the process at once, without exit handlers or static destructors, so the code the
    // parent sees is the one decided here. It also keeps the promise that the function does not
    // return.
    std::_Exit (ok ? 0 : 1);
}

TEST (Skins, MidiMapIsReadOnceWhenTheSkinIsBuilt)
{
    // This style starts the test program afresh for the child. A plain fork would inherit a skin
    // that an earlier test had already built, with its map read before the variable was set.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (buildOstrelTwiceWhileMidiMapChanges(), ::testing::ExitedWithCode (0), "");
}

/** Console amps show their editor only when their main art is installed. */
TEST (ProductEditors, ArtCheckPicksTheEditor)
{
    juce::ScopedJuceInitialiser_GUI juce;
    struct Case
    {
        const char* code;
        const char* artFile;
        const char* variable;
    };
    const Case cases[] = {
        { "Vntr", "cockpit.webp", "VINTRY_ART_DIR" },
        { "Hlvr", "dashboard.webp", "HALVOR_ART_DIR" },
        { "Ostr", "dashboard.webp", "OSTREL_ART_DIR" },
        { "Klby", "dashboard.webp", "KELBRY_ART_DIR" },
        { "Tmsl", "dashboard.webp", "TAMSEL_ART_DIR" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        const Product* product = productForCode (c.code);
        ASSERT_NE (product, nullptr);
        // One processor serves all the variants: the art check runs when an editor is asked for,
        // so the variables can change between calls.
        AmpProcessor processor (*product);
        // With the real art in place the variants that expect a missing picture cannot be set up.
        // The skip leaves the whole test, so the amps after this one are not tried either.
        if (juce::File (art::facesFolder (product->name).getChildFile (c.artFile)).exists())
            GTEST_SKIP() << "factory art is installed on this machine";

        qmtest::TempDir withArt, withFolder, empty, factory;
        // Three letters are no picture, yet the variant that uses this folder expects the
        // console's own editor: the check asks whether the file is there, not whether it decodes.
        std::ofstream (withArt.path() / c.artFile) << "art";
        // A folder with the picture's name. A bare test for existence would accept it; the variant
        // below expects it to count as missing.
        std::filesystem::create_directory (withFolder.path() / c.artFile);
        // A path that is named but not created, which stands for a factory folder that is not
        // there.
        const auto noFolder = (factory.path() / "not-installed").string();

        // What the note must say is missing: the pictures when the factory folder is there,
        // the folder itself when it is not.
        struct Variant
        {
            const char* what;
            std::optional<std::string> artFolder, factoryFolder;
            const char* title; // nullptr: the console's own editor
        };
        // The first row pairs good art with an absent factory folder: the art override alone is
        // enough for the console's editor. In the other rows the art fails, and the factory folder
        // decides which of the two titles the note carries.
        const Variant variants[] = {
            { "art present", withArt.path().string(), noFolder, nullptr },
            { "art file is a folder, factory there", withFolder.path().string(), factory.path().string(), "cannot find its pictures." },
            { "art missing, factory there", empty.path().string(), factory.path().string(), "cannot find its pictures." },
            { "no override, factory there", std::nullopt, factory.path().string(), "cannot find its pictures." },
            { "no override, no factory", std::nullopt, noFolder, "cannot find its data folder." },
        };
        for (const auto& v : variants)
        {
            SCOPED_TRACE (v.what);
            // An empty optional stands for the variable being unset. Both overrides must outlive
            // the call that makes the editor, so they are held to the end of this pass of the
            // loop.
            qmtest::ScopedEnv env (c.variable, v.artFolder);
            qmtest::ScopedEnv factoryEnv (mirelka::appkit::factoryFolderVariable, v.factoryFolder);
            if (v.factoryFolder == noFolder && mirelka::appkit::factoryFolder().isDirectory())
                continue; // a factory folder installed on this machine is found after the override
            // Declared inside the loop, so the editor is destroyed before the next one is made and
            // before its processor goes; a JUCE editor must not outlive its processor.
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            ASSERT_NE (editor, nullptr);
            auto* missing = dynamic_cast<ui::FactoryMissingEditor*> (editor.get());
            // Compares two truth values, which covers both directions: the note must appear when a
            // title is expected and must not appear when none is.
            EXPECT_EQ (missing == nullptr, v.title == nullptr);
            if (missing != nullptr)
            {
                const auto text = missing->message();
                // For the Vintry amp with its art missing, the text has to open with "VintryAmp
                // cannot find its pictures." and a blank line.
                EXPECT_TRUE (text.startsWith (juce::String (product->name) + " " + v.title + "\n\n")) << text;
                if (v.factoryFolder == noFolder)
                {
                    EXPECT_TRUE (text.contains (ui::factoryFolderText())) << text;
                }
                else
                {
                    // The note names the place in the factory folder, for instance
                    // Faces/VintryAmp/cockpit.webp below it, even in the variants where the art
                    // variable points elsewhere.
                    const auto art = juce::File (factory.path().string()).getChildFile ("Faces").getChildFile (product->name).getChildFile (c.artFile);
                    EXPECT_TRUE (text.contains ("installed here:\n\n" + juce::String (factory.path().string()) + "\n\n")) << text;
                    EXPECT_TRUE (text.contains ("This file is missing:\n\n" + art.getFullPathName() + "\n\n")) << text;
                    // The two notes exclude each other: while the factory folder exists, the user
                    // must not be told that it is missing.
                    EXPECT_FALSE (text.contains ("cannot find its data folder")) << text;
                }
                EXPECT_EQ (missing->getWidth(), 720);
                EXPECT_EQ (missing->getHeight(), 420);
            }
        }
    }
}

// The counterpart of the art check: no variables are set and no files are laid out, and the editor
// must still be something other than the missing-files note.
TEST (ProductEditors, FlagshipNeedsNoArt)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AmpProcessor processor (products::varnel());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    // The cast gives null for any other editor type. The assertion before it matters, since a null
    // editor would also cast to null and pass unnoticed.
    EXPECT_EQ (dynamic_cast<ui::FactoryMissingEditor*> (editor.get()), nullptr);
}
} // namespace
