/*
 * Checks how a capture pack's texts become the amp's start settings, in three layers. Packs built
 * in memory first go through startSettings, which turns tone controls into knob positions and
 * selectors into value indices. pickDefaultPack then chooses between several packs and decides
 * whose settings apply. Finally AmpProcessor is constructed and its parameter defaults are read
 * back, once over a replaced pack scanner and once over zip archives in a temporary factory
 * folder. The scanner and the environment variable are state outside the processors, so both are
 * set before construction.
 */
#include "processor/AmpProcessor.h"
#include "processor/ParameterLayout.h"
#include "products/Products.h"

#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace
{
using params::Pack;

// What a tone control of the first capture stage says about its start position.
struct Tone
{
    // The start position as text: a step number on a swept control, a position's name on the other
    // kind. When it is empty the reference counts instead, so an empty default with reference "4"
    // over 10 steps starts at 0.4.
    juce::String defaultText;
    juce::String referenceText;
    // Steps in the full turn: the knob is the number divided by this, with 1.0 as the upper limit.
    // Zero marks a control without a sweep, which then depends on its positions.
    int sweep = 0;
    // Named stops spread evenly over the knob, so the matching index divided by (count - 1) is the
    // start: "Mid" in Low, Mid, High gives 1 / 2 = 0.5. A single stop has no span to divide and
    // gives 0.
    juce::StringArray positions;
};

// A selector control of the first capture stage.
struct Selector
{
    const char* role;
    // A selector's start setting is an index into this list, so the order of the values matters to
    // the expected numbers.
    juce::StringArray values;
};

Tone sweep (int steps, const char* text, const char* reference = "")
{
    return { text, reference, steps, {} };
}

// Leaves the sweep at 0 so that the start text is looked up among the names instead of being read
// as a number.
Tone positions (juce::StringArray names, const char* text)
{
    return { text, "", 0, std::move (names) };
}

// Tones and selectors land in separate places, the stage's own tones and its captures' controls,
// and feed the knobs and the selectors respectively.
device::RigStage stage (device::RigStage::Kind kind, const std::vector<Tone>& tones = {},
                        const std::vector<Selector>& selectors = {})
{
    device::RigStage s;
    s.kind = kind;
    for (const auto& t : tones)
    {
        device::ToneControl control;
        control.default_value = t.defaultText.toStdString();
        control.reference = t.referenceText.toStdString();
        control.sweep = t.sweep;
        for (const auto& name : t.positions)
        {
            device::TonePosition position;
            position.value = name.toStdString();
            control.positions.push_back (position);
        }
        s.tones.push_back (control);
    }
    for (const auto& sel : selectors)
    {
        device::RigControl control;
        control.role = device::roleOf (sel.role);
        for (const auto& value : sel.values)
            control.values.push_back (value.toStdString());
        s.captures.controls.push_back (control);
    }
    return s;
}

// Gives the pack a chain of exactly one nam stage. Tests that need other stages alter the chain
// afterwards.
Pack pack (const char* name, const char* id, const std::vector<Tone>& tones = {},
           const std::vector<Selector>& selectors = {})
{
    Pack p;
    p.name = name;
    p.rigId = id;
    p.rig.chain = { stage (device::RigStage::Kind::nam, tones, selectors) };
    return p;
}

TEST (StartSettings, ToneControlsTakeTheirStartTexts)
{
    struct Case
    {
        Tone control;
        float knob;
    };
    // A number beyond the sweep is held at the end (9 of 4 steps gives 1.0) and blanks around it
    // are ignored. Text, a negative number and the seven-digit one do not count as numbers at all
    // and leave the knob at the centre, 0.5.
    const Case cases[] = {
        { sweep (10, "7"), 0.7f },
        { sweep (4, "9"), 1.0f },
        { sweep (4, " 3 "), 0.75f },
        { sweep (4, "abc"), 0.5f },
        { sweep (4, "-2"), 0.5f },
        { sweep (4, "1234567"), 0.5f },
        { sweep (10, "", "4"), 0.4f }, // no default: the reference
        { sweep (10, "2", "4"), 0.2f },
        { sweep (0, "3"), 0.5f }, // no sweep and no positions
        { positions ({ "Low", "Mid", "High" }, "Mid"), 0.5f },
        { positions ({ "Low", "Mid", "High" }, "High"), 1.0f },
        { positions ({ "Low", "Mid", "High" }, "mid"), 0.5f }, // exact comparison only
        { positions ({ "Only" }, "Only"), 0.0f },
        { positions ({ "A", "B", "A", "C", "D" }, "A"), 0.5f }, // the last equal position wins
    };
    for (const auto& c : cases)
    {
        const auto start = pack ("p", "id", { c.control }).startSettings();
        EXPECT_NEAR (start.knobs[0], c.knob, 1e-6f)
            << c.control.defaultText << " / " << c.control.referenceText << " sweep " << c.control.sweep;
        // The pack has one control, so the other five knobs must stay at the centre.
        for (size_t k = 1; k < 6; ++k)
            EXPECT_EQ (start.knobs[k], 0.5f);
    }
}

TEST (StartSettings, OnlyTheFirstSixControlsOfTheFirstCaptureStageCount)
{
    std::vector<Tone> seven;
    for (int k = 0; k < 7; ++k)
        seven.push_back (sweep (10, juce::String (k + 1).toRawUTF8()));
    Pack p = pack ("p", "id", seven);
    // Decoys around the capture stage: taking the ir stage would make the first knob 0.1, taking
    // the later nam stage would make it 0.9. The expected values run from 0.1 to 0.6, and the
    // seventh control's 0.7 has no knob to go to.
    p.rig.chain.insert (p.rig.chain.begin(), stage (device::RigStage::Kind::ir, { sweep (10, "1") }));
    p.rig.chain.push_back (stage (device::RigStage::Kind::nam, { sweep (10, "9") }));

    const auto start = p.startSettings();
    for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR (start.knobs[k], (float) (k + 1) / 10.0f, 1e-6f) << k;

    Pack eqOnly = pack ("p", "id");
    // A chain without a capture stage yields no tone controls, so the first knob stays at 0.5 and
    // not at the eq stage's 0.1.
    eqOnly.rig.chain = { stage (device::RigStage::Kind::eq, { sweep (10, "1") }) };
    const auto none = eqOnly.startSettings();
    EXPECT_EQ (none.knobs[0], 0.5f);
}

TEST (StartSettings, SelectorsSkipGainAndSingleValues)
{
    // Skipped selectors take up no slot: boost, third in this list, fills slot 0 with index 1,
    // since "OFF" matches whatever its case, and the second channel fills slot 1 with index 0.
    const std::vector<Selector> selectors {
        { "gain", { "1", "2", "3" } },   // skipped
        { "channel", { "solo" } },       // fewer than two values: skipped
        { "boost", { "on", "OFF" } },    // starts at its off value
        { "channel", { "ch1", "ch2" } }, // first value
        { "topology", { "x", "y" } },    // a third considered selector: ignored
    };
    const auto start = pack ("p", "id", {}, selectors).startSettings();
    EXPECT_EQ (start.selectors[0], 1);
    EXPECT_EQ (start.selectors[1], 0);

    // Without an off value the boost starts at its first value, "hi". That text is then looked up
    // again and the last equal entry wins, hence index 2 and not 0.
    const auto noOff = pack ("p", "id", {}, { { "boost", { "hi", "lo", "hi" } }, { "generic", { "a", "b" } } }).startSettings();
    EXPECT_EQ (noOff.selectors[0], 2) << "the first value, matched last";
    EXPECT_EQ (noOff.selectors[1], 0);

    const auto padded = pack ("p", "id", {}, { { "boost", { "on", " OFF " } } }).startSettings();
    EXPECT_EQ (padded.selectors[0], 1) << "an off word with blanks around it is still the off value";
}

TEST (DefaultPack, ChoiceOverAFakeLibrary)
{
    const juce::String named = params::defaultCaptureName;
    // The named capture is in the list twice, at 1 and 3, and the first one must win: knob 0.3,
    // not 0.8. Its channel comes before its boost, so its selectors read 0, 1, while the packs
    // with a boost alone would give 1 in the first slot. That tells whose settings were used.
    juce::Array<Pack> packs {
        pack ("First", "first-id", { sweep (10, "1") }, { { "boost", { "on", "off" } } }),
        pack (named.toRawUTF8(), "named-id", { sweep (10, "3"), sweep (10, "4") }, { { "channel", { "a", "b" } }, { "boost", { "on", "off" } } }),
        pack ("Preferred", "pref-id", { sweep (10, "9") }, { { "boost", { "on", "off" } } }),
        pack (named.toRawUTF8(), "named-again", { sweep (10, "8") }),
    };

    struct Case
    {
        const char* what;
        // Compared with the packs' rigId; nullopt means that the product prefers no pack.
        std::optional<juce::String> preferred;
        bool bass;
        int index;
        float knob0, knob1;
        int sel0, sel1;
    };
    // The index and the settings can come from different packs. A preferred pack takes the index,
    // yet knobs and selectors still come from the named one. For bass only the knobs move to the
    // preferred pack (0.9, and 0.5 for the control it lacks), and the selectors stay 0, 1. An id
    // that matches nothing acts as no preference.
    const Case cases[] = {
        { "named pack only", std::nullopt, false, 1, 0.3f, 0.4f, 0, 1 },
        { "preferred over named, named settings", juce::String ("pref-id"), false, 2, 0.3f, 0.4f, 0, 1 },
        { "bass: knobs of the preferred pack", juce::String ("pref-id"), true, 2, 0.9f, 0.5f, 0, 1 },
        { "unknown preferred id", juce::String ("nope"), false, 1, 0.3f, 0.4f, 0, 1 },
        { "preferred id is exact text", juce::String ("PREF-ID"), false, 1, 0.3f, 0.4f, 0, 1 },
    };
    for (const auto& c : cases)
    {
        const auto r = params::pickDefaultPack (packs, named, c.preferred, c.bass);
        EXPECT_EQ (r.index, c.index) << c.what;
        EXPECT_NEAR (r.start.knobs[0], c.knob0, 1e-6f) << c.what;
        EXPECT_NEAR (r.start.knobs[1], c.knob1, 1e-6f) << c.what;
        EXPECT_EQ (r.start.selectors[0], c.sel0) << c.what;
        EXPECT_EQ (r.start.selectors[1], c.sel1) << c.what;
    }

    // A pack named only by its alias counts; no named pack and no preference: the start defaults.
    Pack aliased = pack ("", "alias-id", { sweep (10, "6") });
    aliased.alias = named;
    // The aliased pack stands second so that its index, 1, differs from the 0 returned when
    // nothing is found.
    const auto byAlias = params::pickDefaultPack (juce::Array<Pack> { packs[0], aliased }, named, std::nullopt, false);
    EXPECT_EQ (byAlias.index, 1);
    EXPECT_NEAR (byAlias.start.knobs[0], 0.6f, 1e-6f);

    // An empty list and a list without the named capture both give index 0, so that index alone
    // does not prove a pack exists. The settings are the general start defaults, not those of the
    // pack at 0.
    for (const auto& list : { juce::Array<Pack> {}, juce::Array<Pack> { packs[0], packs[2] } })
    {
        const auto r = params::pickDefaultPack (list, named, std::nullopt, false);
        EXPECT_EQ (r.index, 0);
        EXPECT_EQ (r.start.knobs, params::startDefaults().start.knobs);
        EXPECT_EQ (r.start.selectors, params::startDefaults().start.selectors);
    }
}

// The installed pack listing feeds the layout's device defaults; the preferred pack comes
// from the product's own channel defaults.
juce::Array<Pack> fakeLibrary (const juce::String& product)
{
    // Other products see an empty library, which is what the Varnel half of the test below relies
    // on.
    if (product != "CorvaneAmp")
        return {};
    // The preferred pack sits at 1 and the default capture at 2, with different first knobs (0.2
    // and 0.7), so the test can tell the chosen device from the source of its settings.
    return {
        pack ("Other", "other"),
        pack ("Clean amp", "guitar-butler-clean-527c", { sweep (10, "2"), sweep (4, "1") }),
        pack (params::defaultCaptureName.toRawUTF8(), "x", { sweep (10, "7") }, { { "boost", { "on", "off" } } }),
    };
}

TEST (DefaultPack, LayoutTakesTheDeviceDefaultsFromTheLibrary)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // The layout scans while a processor is being constructed, so the replacement has to be in
    // place before both constructors. Passing nullptr afterwards brings back the device library's
    // own scan, which the next test needs.
    params::setPackScanner (fakeLibrary);
    AmpProcessor corvane (products::corvane());
    AmpProcessor varnel (products::varnel());
    params::setPackScanner (nullptr);

    const auto plain = [] (AmpProcessor& p, const char* id) {
        // getDefaultValue is normalised to 0..1, so it is converted back to the parameter's own
        // range; a device or selector then reads as its index.
        auto* r = p.parameters().getParameter (id);
        return r->convertFrom0to1 (r->getDefaultValue());
    };
    // Device 1 is the preferred pack, while knob 0.7 and the boost's off value at index 1 come
    // from the default capture at 2.
    EXPECT_EQ (plain (corvane, "preamp_device"), 1.0f);
    EXPECT_NEAR (plain (corvane, "preamp_meas1"), 0.7f, 1e-6f);
    EXPECT_EQ (plain (corvane, "preamp_sel1"), 1.0f);
    EXPECT_EQ (plain (varnel, "preamp_device"), 0.0f);
    EXPECT_EQ (plain (varnel, "preamp_meas1"), 0.5f);
}

// Without a replacement of the scan, the layout asks the device library: a factory pack
// named like the default capture, listed in the product's set list, becomes the default
// device with its rig's start positions.
TEST (DefaultPack, FactoryPackOfTheDefaultNameIsTheDefaultDevice)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qmtest::ScopedHome home;
    qmtest::TempDir factoryDir;
    // Points the factory folder at the temporary directory for the length of the test. It must
    // precede the processor, whose constructor looks for the packs.
    qmtest::ScopedEnv factoryOverride (mirelka::appkit::factoryFolderVariable, factoryDir.path().string());
    const juce::File factory (factoryDir.path().string());

    // Builds a rig text with one three-position tone control and two selectors; only the id and
    // the tone's default vary. "mid" would start the knob at 1 / 2 and "on" at 2 / 2, which tells
    // the archives apart.
    const auto rig = [] (const char* id, const char* defaultTone) {
        return juce::String (R"({"format":"varnelrig","schema":1,"rig_id":")") + id + R"(","name":"R","chain":[{
            "kind":"nam","slot":"amp",
            "controls":[{"name":"Boost","role":"boost","values":["on","off"]},{"name":"Ch","role":"channel","values":["A","B"]}],
            "files":[{"file":"a.nam","settings":{"Boost":"off","Ch":"A"}}],
            "tone":[{"name":"Bright","default":")"
               + defaultTone + R"(","reference":"off","positions":[
              {"value":"off","sections":[{"type":"high_shelf","hz":3000,"q":0.7,"gain_db":0}]},
              {"value":"mid","sections":[{"type":"high_shelf","hz":3000,"q":0.7,"gain_db":2}]},
              {"value":"on","sections":[{"type":"high_shelf","hz":3000,"q":0.7,"gain_db":4}]}]}]}]})";
    };
    const auto writeArchive = [&factory] (const juce::String& fileName, const juce::String& rigText) {
        juce::ZipFile::Builder builder;
        // The builder takes ownership of the stream, and the stream keeps its own copy of the
        // text. The 9 is the strongest compression level.
        builder.addEntry (new juce::MemoryInputStream (rigText.toRawUTF8(), rigText.getNumBytesAsUTF8(), true), 9,
                          "rig.json", juce::Time::getCurrentTime());
        juce::FileOutputStream out (factory.getChildFile (fileName));
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    };
    // The default capture is listed second, behind Amber, so device 1 cannot be mistaken for the
    // fallback to 0. The third archive lies in the folder but not in the set list.
    writeArchive ("Amber.varnelrig.zip", rig ("amber", "mid"));
    writeArchive (params::defaultCaptureName + ".varnelrig.zip", rig ("crunch", "on"));
    writeArchive ("Unlisted.varnelrig.zip", rig ("unlisted", "on"));
    const auto sets = factory.getChildFile ("sets");
    ASSERT_TRUE (sets.createDirectory());
    // The set list is named after the product and holds one archive file name per line.
    ASSERT_TRUE (sets.getChildFile (juce::String (products::varnel().name) + ".txt")
                     .replaceWithText ("Amber.varnelrig.zip\n" + params::defaultCaptureName + ".varnelrig.zip\n"));

    AmpProcessor varnel (products::varnel());
    const auto plain = [&varnel] (const char* id) {
        auto* r = varnel.parameters().getParameter (id);
        return r->convertFrom0to1 (r->getDefaultValue());
    };
    EXPECT_EQ (plain ("preamp_device"), 1.0f) << "Amber first, then the default capture";
    EXPECT_NEAR (plain ("preamp_meas1"), 1.0f, 1e-6f) << "the last of three positions";
    // The rig has a single tone control, so the second knob keeps its centre position.
    EXPECT_EQ (plain ("preamp_meas2"), 0.5f);
    EXPECT_EQ (plain ("preamp_sel1"), 1.0f) << "a boost starts at its off value";
    EXPECT_EQ (plain ("preamp_sel2"), 0.0f);
}
} // namespace
