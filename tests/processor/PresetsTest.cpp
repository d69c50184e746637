// The flagship's ".varnelamp" presets: names that stay inside the presets folder, a save and
// load that bring the sound back bit for bit as one undo step, and refused files.

#include "BassProduct.h"
#include "appkit/Folders.h"
#include "processor/AmpProcessor.h"
#include "processor/Presets.h"
#include "products/Products.h"
#include "support/EntityBomb.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace
{
// Reads each parameter's raw value as its 32-bit pattern, keyed by parameter ID. Comparing two of
// these maps is stricter than comparing floats: 0.0f and -0.0f count as different, and no rounding
// tolerance can hide a value that changed on its way through a file.
std::map<juce::String, uint32_t> valuesOf (AmpProcessor& p)
{
    std::map<juce::String, uint32_t> v;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (auto* raw = p.parameters().getRawParameterValue (ranged->getParameterID()))
            {
                const float f = raw->load();
                uint32_t u;
                std::memcpy (&u, &f, sizeof u);
                v[ranged->getParameterID()] = u;
            }
    return v;
}

// Moves each ranged parameter to a repeatable spot inside its range. The counter is raised before
// use, so the first parameter gets step 4, a fraction of 0.17 + 0.063 * 4 = 0.422. The steps wrap
// at 12, which keeps the fractions between 0.17 and 0.863, away from both ends of the range.
void scramble (AmpProcessor& p)
{
    int k = 3;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (p.parameters().getParameter (ranged->getParameterID()) != nullptr)
            {
                const auto& range = ranged->getNormalisableRange();
                // Snapping matters for stepped and choice parameters, which can't hold a value
                // between steps. The position is taken linearly in plain units, and convertTo0to1
                // then applies whatever skew the range has.
                const float plain = range.snapToLegalValue (range.start + (0.17f + 0.063f * (float) (++k % 12)) * (range.end - range.start));
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (plain));
            }
}

/** A guitar amp without a drawn cabinet, so that its state holds only what a test sets. */
const Product& guitarAmp()
{
    // Built once and returned by reference, so every processor and folder lookup in these tests
    // shares one product. The changed name matters twice: the folder is derived from it, and the
    // saved file is stamped with it.
    static const Product p = [] {
        Product b = products::varnel();
        b.name = "PresetVarnel";
        b.defaultDrawnCabinet = nullptr;
        return b;
    }();
    return p;
}

class Presets : public ::testing::Test
{
protected:
    // Declared first so that JUCE is initialised before the other members and is shut down only
    // after they are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::ScopedHome home;

    // Builds the folder from the product's name alone, so two products with different names keep
    // their presets apart.
    static juce::File folderOf (const Product& product)
    {
        return mirelka::appkit::PresetFolder { product.name, presets::extension }.folder();
    }
};

TEST_F (Presets, NamesStayInsideThePresetsFolder)
{
    const auto folder = folderOf (guitarAmp());
    struct Case
    {
        const char* name;
        const char* file;
    };
    // A null file marks a name that must be refused. Among the accepted ones, outer spaces are
    // trimmed and a dot inside the name is kept: "v1.2 edge" gains the extension and doesn't lose
    // ".2 edge" to it.
    const Case cases[] = {
        { "Clean", "Clean.varnelamp" },
        { "  Crunch lead  ", "Crunch lead.varnelamp" },
        { "v1.2 edge", "v1.2 edge.varnelamp" },
        { "../evil", nullptr },
        { "a/b", nullptr },
        { "a\\b", nullptr },
        { "/etc/passwd", nullptr },
        { "C:boot", nullptr },
        { "..", nullptr },
        { "x..y", nullptr },
        { "   ", nullptr },
        { "", nullptr },
        { "why?", nullptr },
        { "a:b", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto file = presets::fileFor (guitarAmp(), c.name);
        if (c.file != nullptr)
        {
            EXPECT_TRUE (presets::whyNotAName (c.name).isEmpty()) << c.name;
            EXPECT_EQ (file, folder.getChildFile (c.file)) << c.name;
        }
        else
        {
            EXPECT_TRUE (presets::whyNotAName (c.name).isNotEmpty()) << c.name;
            EXPECT_EQ (file, juce::File()) << c.name;
            // The same name also goes through an actual save, which must fail with the very text
            // whyNotAName gives, so the two can't drift apart.
            AmpProcessor amp (guitarAmp());
            const auto result = presets::save (amp, c.name);
            EXPECT_FALSE (result.ok) << c.name;
            EXPECT_EQ (result.message, presets::whyNotAName (c.name)) << c.name;
        }
    }
    // No refused name wrote anything.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (Presets, ASaveAndALoadBringTheSoundBackBitForBitAsOneUndoStep)
{
    AmpProcessor amp (guitarAmp());
    scramble (amp);
    ASSERT_TRUE (amp.loadUserIr (juce::File (qmtest::fixture ("ir/cab_celestion_48k.wav").string())));
    const auto saved = valuesOf (amp);
    // The outer spaces are trimmed, which is why the file is looked for as "Clean.varnelamp" and
    // later loaded as "Clean".
    const auto result = presets::save (amp, " Clean ");
    ASSERT_TRUE (result.ok) << result.message;
    // A save also marks the workspace as unchanged, by bringing the clean count level with the
    // change count.
    EXPECT_EQ (amp.workspace().changeCount, amp.workspace().cleanChangeCount);

    // The file: XML text with CR LF line ends, stamped, its response embedded.
    const auto file = folderOf (guitarAmp()).getChildFile ("Clean.varnelamp");
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    const auto tree = juce::ValueTree::fromXml (*xml);
    EXPECT_EQ (tree["product"].toString(), "PresetVarnel");
    EXPECT_EQ (tree["chain"].toString(), "guitar");
    ASSERT_TRUE (tree.getChildWithName ("EmbeddedIRs").isValid());

    // A fresh amp (an empty store) loads it as one step of its active register.
    AmpProcessor fresh (guitarAmp());
    const auto before = fresh.workspace().activeSlot().history.size();
    const auto loaded = presets::load (fresh, "Clean");
    ASSERT_TRUE (loaded.ok) << loaded.message;
    EXPECT_EQ (valuesOf (fresh), saved);
    // An ASSERT, since calling back() on an empty history would be undefined.
    ASSERT_EQ (fresh.workspace().activeSlot().history.size(), before + 1);
    EXPECT_EQ (fresh.workspace().activeSlot().history.back().label, "Load Clean");
    // The stamp belongs to the file only and must not leak into the live parameter state.
    EXPECT_FALSE (fresh.parameters().state.hasProperty ("product"));
    EXPECT_EQ (fresh.currentCabinetIr().toText(), amp.currentCabinetIr().toText());
    EXPECT_EQ (fresh.currentCabinetIr().name, "cab_celestion_48k");
    // Undo returns to the sound before the load in that one step.
    fresh.workspace().undo();
    // Meaningful because the fresh amp started from its defaults, not from the scrambled values.
    EXPECT_NE (valuesOf (fresh), saved);

    // Saving over it writes it anew, leaving no temporary file behind.
    amp.parameters().getParameter ("in_trim")->setValueNotifyingHost (0.9f);
    // Now "Clean" already exists, so this save takes the overwriting path. One child in the folder
    // afterwards means the old file was replaced.
    ASSERT_TRUE (presets::save (amp, "Clean").ok);
    EXPECT_EQ (folderOf (guitarAmp()).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    ASSERT_TRUE (presets::load (fresh, "Clean").ok);
    EXPECT_EQ (valuesOf (fresh), valuesOf (amp));
}

TEST_F (Presets, APresetOfTheOtherChainIsRefusedAndChangesNothing)
{
    AmpProcessor guitar (guitarAmp()), bassAmp (qmtest::bassProduct());
    ASSERT_TRUE (presets::save (guitar, "Six strings").ok);
    ASSERT_TRUE (presets::save (bassAmp, "Four strings").ok);
    // Each into the other's folder, under the other's name.
    folderOf (guitarAmp()).getChildFile ("Six strings.varnelamp").copyFileTo (folderOf (qmtest::bassProduct()).getChildFile ("Six strings.varnelamp"));
    // With the copies in place each amp finds a file under the requested name, so the refusal has
    // to come from what the file holds.
    folderOf (qmtest::bassProduct()).getChildFile ("Four strings.varnelamp").copyFileTo (folderOf (guitarAmp()).getChildFile ("Four strings.varnelamp"));

    struct Case
    {
        AmpProcessor* amp;
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        { &guitar, "Four strings", "Four strings\n\nThis preset is another amp's: a bass amp's." },
        { &bassAmp, "Six strings", "Six strings\n\nThis preset is another amp's: a guitar amp's." },
    };
    for (const auto& c : cases)
    {
        // Moves the amp off its defaults first, so a refused load that reset the parameters would
        // show up. The history size is read after this, so steps the scramble may add don't count.
        scramble (*c.amp);
        // copyState gives a deep copy. Holding the live tree instead would compare it with itself.
        const auto state = c.amp->parameters().copyState();
        const auto steps = c.amp->workspace().activeSlot().history.size();
        const auto result = presets::load (*c.amp, c.name);
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.message, c.message);
        EXPECT_TRUE (c.amp->parameters().state.isEquivalentTo (state));
        EXPECT_EQ (c.amp->workspace().activeSlot().history.size(), steps);
    }
}

TEST_F (Presets, TruncatedCorruptAndForeignFilesAreRefusedAndChangeNothing)
{
    AmpProcessor source (guitarAmp());
    scramble (source);
    ASSERT_TRUE (presets::save (source, "Good").ok);
    const auto folder = folderOf (guitarAmp());
    juce::MemoryBlock good;
    ASSERT_TRUE (folder.getChildFile ("Good.varnelamp").loadFileAsData (good));

    juce::String deep;
    for (int i = 0; i < 40; ++i)
        deep << "<state>";
    const auto laughs = qmtest::entityBomb ("<PARAMETERS gate_threshold=\"&l9;\"/>");
    juce::MemoryBlock badUtf8 (good);
    // 0xC3 opens a two-byte UTF-8 sequence and needs a following byte from 0x80 to 0xBF. 0x28 is a
    // plain "(", so the pair is invalid wherever it lands.
    static_cast<char*> (badUtf8.getData())[60] = (char) 0xC3;
    static_cast<char*> (badUtf8.getData())[61] = (char) 0x28;
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* message;
    };
    // The lengths are counted by hand and must follow any edit to the text. "Noise" has 2 + 7 + 1
    // = 10 bytes, and its 11 takes in the literal's closing zero as well.
    const Case cases[] = {
        { "Truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2), "The preset file is damaged or cut short." },
        { "Empty", juce::MemoryBlock(), "The preset file is empty." },
        { "Noise", juce::MemoryBlock ("\x01\x02garbage\xff", 11), "The file is not a preset." },
        { "Not utf8", badUtf8, "The file is not a preset." },
        { "Workspace", juce::MemoryBlock ("<Workspace schema=\"1\"/>", 23), "The file is not a preset." },
        { "Cabinet", juce::MemoryBlock ("box = \"4x12-closed\"\n", 20), "The preset file is damaged or cut short." },
        { "Deep", juce::MemoryBlock (deep.toRawUTF8(), deep.getNumBytesAsUTF8()), "The file is not a preset." },
        { "Laughs", juce::MemoryBlock (laughs.data(), laughs.size()), "The file is not a preset." },
        // Found by fuzzing: the framework's reader went round this for ever.
        { "Instruction", juce::MemoryBlock ("<PARAMETERS><?x?>text</PARAMETERS>", 34), "The file is not a preset." },
    };
    // One amp serves all the cases and is never reset, so its state and empty history must survive
    // the whole run of refusals.
    AmpProcessor amp (guitarAmp());
    const auto state = amp.parameters().copyState();
    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (juce::String (c.name) + ".varnelamp");
        // JUCE's replaceWithData deletes the file when given zero bytes, which would test a
        // missing preset instead of an empty one.
        if (c.bytes.getSize() == 0)
            file.create();
        else
            file.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        const auto result = presets::load (amp, c.name);
        EXPECT_FALSE (result.ok) << c.name;
        EXPECT_EQ (result.message, c.message) << c.name;
        EXPECT_TRUE (amp.parameters().state.isEquivalentTo (state)) << c.name;
        EXPECT_TRUE (amp.workspace().activeSlot().history.empty()) << c.name;
    }
    const auto missing = presets::load (amp, "Nowhere");
    EXPECT_FALSE (missing.ok);
    EXPECT_EQ (missing.message, "There is no preset named \"Nowhere\".");
    // The untouched file still loads into the same amp, so the refusals above came from the bad
    // contents and left the amp usable.
    EXPECT_TRUE (presets::load (amp, "Good").ok);
}
} // namespace
