#include "processor/AmpProcessor.h"
#include "processor/ParameterLayout.h"
#include "products/Products.h"

#include <gtest/gtest.h>

namespace
{
using params::PackInfo;
using params::PackSelector;
using params::PackStage;
using params::PackToneControl;

PackToneControl sweep (int steps, const char* text, const char* reference = "")
{
    return { text, reference, steps, {} };
}

PackToneControl positions (juce::StringArray names, const char* text)
{
    return { text, "", 0, std::move (names) };
}

PackInfo pack (const char* name, const char* id, std::vector<PackToneControl> tones = {},
               std::vector<PackSelector> selectors = {})
{
    PackInfo p;
    p.name = name;
    p.identifier = id;
    p.rig = { PackStage { "nam", std::move (tones), std::move (selectors) } };
    return p;
}

TEST (StartSettings, ToneControlsTakeTheirStartTexts)
{
    struct Case { PackToneControl control; float knob; };
    const Case cases[] = {
        { sweep (10, "7"), 0.7f },
        { sweep (4, "9"), 1.0f },
        { sweep (4, " 3 "), 0.75f },
        { sweep (4, "abc"), 0.5f },
        { sweep (4, "-2"), 0.5f },
        { sweep (4, "1234567"), 0.5f },
        { sweep (10, "", "4"), 0.4f },       // no default: the reference
        { sweep (10, "2", "4"), 0.2f },
        { sweep (0, "3"), 0.5f },            // no sweep and no positions
        { positions ({ "Low", "Mid", "High" }, "Mid"), 0.5f },
        { positions ({ "Low", "Mid", "High" }, "High"), 1.0f },
        { positions ({ "Low", "Mid", "High" }, "mid"), 0.5f }, // exact comparison only
        { positions ({ "Only" }, "Only"), 0.0f },
        { positions ({ "A", "B", "A", "C", "D" }, "A"), 0.5f }, // the last equal position wins
    };
    for (const auto& c : cases)
    {
        const auto start = params::startSettings (pack ("p", "id", { c.control }));
        EXPECT_NEAR (start.knobs[0], c.knob, 1e-6f)
            << c.control.defaultText << " / " << c.control.referenceText << " sweep " << c.control.sweep;
        for (size_t k = 1; k < 6; ++k)
            EXPECT_EQ (start.knobs[k], 0.5f);
    }
}

TEST (StartSettings, OnlyTheFirstSixControlsOfTheFirstCaptureStageCount)
{
    PackInfo p = pack ("p", "id");
    p.rig.insert (p.rig.begin(), PackStage { "ir", { sweep (10, "1") }, {} });
    p.rig[1].toneControls.clear();
    for (int k = 0; k < 7; ++k)
        p.rig[1].toneControls.push_back (sweep (10, juce::String (k + 1).toRawUTF8()));
    p.rig.push_back (PackStage { "nam", { sweep (10, "9") }, {} });

    const auto start = params::startSettings (p);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR (start.knobs[k], (float) (k + 1) / 10.0f, 1e-6f) << k;

    const auto none = params::startSettings (PackInfo { "p", "", "id", { PackStage { "eq", { sweep (10, "1") }, {} } } });
    EXPECT_EQ (none.knobs[0], 0.5f);
}

TEST (StartSettings, SelectorsSkipGainAndSingleValues)
{
    const std::vector<PackSelector> selectors {
        { "gain", { "1", "2", "3" } },     // skipped
        { "channel", { "solo" } },         // fewer than two values: skipped
        { "boost", { "on", "OFF" } },      // starts at its off value
        { "channel", { "ch1", "ch2" } },   // first value
        { "topology", { "x", "y" } },      // a third considered selector: ignored
    };
    const auto start = params::startSettings (pack ("p", "id", {}, selectors));
    EXPECT_EQ (start.selectors[0], 1);
    EXPECT_EQ (start.selectors[1], 0);

    const auto noOff = params::startSettings (pack ("p", "id", {}, { { "boost", { "hi", "lo", "hi" } }, { "generic", { "a", "b" } } }));
    EXPECT_EQ (noOff.selectors[0], 2) << "the first value, matched last";
    EXPECT_EQ (noOff.selectors[1], 0);

    const auto padded = params::startSettings (pack ("p", "id", {}, { { "boost", { "on", " OFF " } } }));
    EXPECT_EQ (padded.selectors[0], 1) << "an off word with blanks around it is still the off value";
}

TEST (DefaultPack, ChoiceOverAFakeLibrary)
{
    const juce::String named = params::defaultCaptureName;
    const std::vector<PackInfo> packs {
        pack ("First", "first-id", { sweep (10, "1") }, { { "boost", { "on", "off" } } }),
        pack (named.toRawUTF8(), "named-id", { sweep (10, "3"), sweep (10, "4") }, { { "channel", { "a", "b" } }, { "boost", { "on", "off" } } }),
        pack ("Preferred", "pref-id", { sweep (10, "9") }, { { "boost", { "on", "off" } } }),
        pack (named.toRawUTF8(), "named-again", { sweep (10, "8") }),
    };

    struct Case
    {
        const char* what;
        std::optional<juce::String> preferred;
        bool bass;
        int index;
        float knob0, knob1;
        int sel0, sel1;
    };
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
    PackInfo aliased = pack ("", "alias-id", { sweep (10, "6") });
    aliased.alias = named;
    const auto byAlias = params::pickDefaultPack ({ packs[0], aliased }, named, std::nullopt, false);
    EXPECT_EQ (byAlias.index, 1);
    EXPECT_NEAR (byAlias.start.knobs[0], 0.6f, 1e-6f);

    for (const auto& list : { std::vector<PackInfo> {}, std::vector<PackInfo> { packs[0], packs[2] } })
    {
        const auto r = params::pickDefaultPack (list, named, std::nullopt, false);
        EXPECT_EQ (r.index, 0);
        EXPECT_EQ (r.start.knobs, params::startDefaults().start.knobs);
        EXPECT_EQ (r.start.selectors, params::startDefaults().start.selectors);
    }
}

// The installed pack listing feeds the layout's device defaults; the preferred pack comes
// from the product's own channel defaults.
std::vector<PackInfo> fakeLibrary (const juce::String& product)
{
    if (product != "CorvaneAmp")
        return {};
    return {
        pack ("Other", "other"),
        pack ("Clean amp", "guitar-butler-clean-527c", { sweep (10, "2"), sweep (4, "1") }),
        pack (params::defaultCaptureName.toRawUTF8(), "x", { sweep (10, "7") }, { { "boost", { "on", "off" } } }),
    };
}

TEST (DefaultPack, LayoutTakesTheDeviceDefaultsFromTheLibrary)
{
    juce::ScopedJuceInitialiser_GUI juce;
    params::setPackScanner (fakeLibrary);
    AmpProcessor corvane (products::corvane());
    AmpProcessor varnel (products::varnel());
    params::setPackScanner (nullptr);

    const auto plain = [] (AmpProcessor& p, const char* id)
    {
        auto* r = p.parameters().getParameter (id);
        return r->convertFrom0to1 (r->getDefaultValue());
    };
    EXPECT_EQ (plain (corvane, "preamp_device"), 1.0f);
    EXPECT_NEAR (plain (corvane, "preamp_meas1"), 0.7f, 1e-6f);
    EXPECT_EQ (plain (corvane, "preamp_sel1"), 1.0f);
    EXPECT_EQ (plain (varnel, "preamp_device"), 0.0f);
    EXPECT_EQ (plain (varnel, "preamp_meas1"), 0.5f);
}
} // namespace
