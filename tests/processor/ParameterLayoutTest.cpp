/*
 * Checks the parameters that the products' layouts produce: identity, range, default, text and
 * order. Whole processors are compared with the expected tables row by row through expectRow,
 * while a LayoutHost shows the plain defaults of a layout without an amp around it. HookedProduct
 * feeds chosen channel defaults into such a layout through a static value, which has to be set
 * before the layout is created. Each test starts a JUCE initialiser before it builds a processor
 * or a tree.
 */
#include "LayoutHost.h"
#include "ParameterTable.h"

#include "processor/AmpProcessor.h"
#include "processor/ParameterLayout.h"
#include "products/ProductRegistry.h"
#include "products/Products.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qmtest::Kind;
using qmtest::LayoutHost;
using qmtest::ParamRow;

float expectedSkew (const ParamRow& row)
{
    // The skew that puts centre at the middle of the normalised range solves ((centre - start) /
    // (end - start)) ^ skew = 0.5. For a range of 0 to 100 with centre 25 it is log 0.5 / log 0.25
    // = 0.5. A centre of 0 means that the row gives its skew directly, and any other centre must
    // lie strictly between start and end.
    if (row.centre != 0.0f)
        return (float) (std::log (0.5) / std::log ((row.centre - row.start) / (double) (row.end - row.start)));
    return row.skew;
}

// Everything a host and a preset can see of one parameter.
void expectRow (const juce::AudioProcessorParameter& parameter, const ParamRow& row, const juce::String& where)
{
    SCOPED_TRACE ((where + " " + row.id).toStdString());
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);
    // A failed assertion leaves this function but not the calling test, which goes on to the next
    // parameter.
    ASSERT_NE (ranged, nullptr);
    EXPECT_EQ (ranged->getParameterID(), juce::String (row.id));
    EXPECT_EQ (ranged->getName (100), juce::String (row.name));
    EXPECT_EQ (ranged->getVersionHint(), 1);
    EXPECT_EQ (ranged->getLabel(), juce::String (row.label));
    EXPECT_TRUE (ranged->isAutomatable());
    EXPECT_FALSE (ranged->isMetaParameter());
    EXPECT_FALSE (ranged->isOrientationInverted());
    EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

    const auto& range = ranged->getNormalisableRange();
    const float plainDefault = ranged->convertFrom0to1 (ranged->getDefaultValue());
    // The tolerance grows with the value above 1: a default of 700 may be off by 0.07, one of 0.5
    // by 0.0001.
    EXPECT_NEAR (plainDefault, row.value, 1e-4f * juce::jmax (1.0f, std::abs (row.value)));
    // This reads the current value, so it also expects a new processor to stand at its defaults.
    EXPECT_EQ (ranged->getCurrentValueAsText(), juce::String (row.text));

    // The kind decides which JUCE class the parameter must have, and the range or list is compared
    // where the kind has one.
    switch (row.kind)
    {
        case Kind::Switch:
            EXPECT_NE (dynamic_cast<const juce::AudioParameterBool*> (ranged), nullptr);
            break;
        case Kind::Float:
            ASSERT_NE (dynamic_cast<const juce::AudioParameterFloat*> (ranged), nullptr);
            EXPECT_FLOAT_EQ (range.start, row.start);
            EXPECT_FLOAT_EQ (range.end, row.end);
            EXPECT_FLOAT_EQ (range.interval, row.step);
            EXPECT_NEAR (range.skew, expectedSkew (row), 1e-5f);
            EXPECT_FALSE (range.symmetricSkew);
            break;
        case Kind::Int:
            ASSERT_NE (dynamic_cast<const juce::AudioParameterInt*> (ranged), nullptr);
            EXPECT_FLOAT_EQ (range.start, row.start);
            EXPECT_FLOAT_EQ (range.end, row.end);
            break;
        case Kind::Choice:
        {
            const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (ranged);
            ASSERT_NE (choice, nullptr);
            juce::StringArray expected;
            for (const auto* c : row.choices)
                expected.add (c);
            EXPECT_EQ (choice->choices, expected);
            break;
        }
    }
}

TEST (ParameterLayout, EveryProductMatchesItsTable)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // The counts include the bypass. A product missing from this map makes at() throw, so a new
    // product needs an entry here.
    const std::map<juce::String, int> hostCounts { { "VarnelAmp", 90 }, { "CorvaneAmp", 93 }, { "VintryAmp", 78 }, { "OstrelAmp", 78 }, { "KelbryAmp", 78 }, { "TamselAmp", 78 } };
    for (const auto& row : productTable())
    {
        auto processor = ProductRegistry (row);
        ASSERT_NE (processor, nullptr);
        const auto expected = qmtest::productRows (row.name);
        const auto& parameters = processor->getParameters();
        EXPECT_EQ (parameters.size(), hostCounts.at (row.name)) << row.name;
        // The loop below indexes both lists, so unequal lengths must stop the test first.
        ASSERT_EQ ((size_t) parameters.size(), expected.size()) << row.name;
        // Rows are matched by position, which makes the order the host sees part of what is
        // checked.
        for (size_t i = 0; i < expected.size(); ++i)
            expectRow (*parameters[(int) i], expected[i], row.name);

        // The bypass is the processor's own and stays out of the tree.
        EXPECT_EQ (processor->getBypassParameter(), parameters.getLast());
        EXPECT_EQ (processor->parameters().getParameter ("bypass"), nullptr);
        // Beside the parameters the tree holds only a console's channels node.
        int parameterChildren = 0;
        for (const auto& child : processor->parameters().state)
            parameterChildren += child.hasType ("PARAM") ? 1 : 0;
        // One less than the host's count because the bypass is not in the tree: VarnelAmp shows 90
        // parameters and has 89 nodes.
        EXPECT_EQ (parameterChildren, parameters.size() - 1);
        EXPECT_EQ (processor->parameters().state.getNumChildren(), parameters.size() - 1 + processor->product().console);
    }
}

TEST (ParameterLayout, BlocksNoLayoutDeclaresAreAbsent)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& row : productTable())
    {
        auto processor = ProductRegistry (row);
        // Looking up an id that the layout did not declare gives null, so no block may be present
        // even in part.
        for (const char* id : { "cab_mix", "chorus_on", "octave_on", "filter_present", "amp_blend_hz", "bass_lpf_on" })
            EXPECT_EQ (processor->parameters().getParameter (id), nullptr) << row.name << " " << id;
    }
}

TEST (ParameterLayout, ValueTextsFollowTheStep)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AmpProcessor processor (products::varnel());
    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };
    // The cases cover one, two, three and no decimals, then a choice and a switch, whose texts are
    // words.
    const Case cases[] = {
        { "in_trim", 3.5f, "3.5" },
        { "comp_ratio", 4.0f, "4.00" },
        { "preamp_meas1", 0.25f, "0.250" },
        { "gate_threshold", -50.0f, "-50" },
        { "preamp_device", 12.0f, "12" },
        { "cab_ir", 0.0f, "COMET TAIL" },
        { "gate_on", 1.0f, "On" },
    };
    for (const auto& c : cases)
    {
        auto* p = processor.parameters().getParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.plain), 100), juce::String (c.text)) << c.id;
    }
}

// A product record of the test's own, to reach the hooks that no real product uses.
struct HookedProduct
{
    // fill is static and has no object to read from, so the values are shared here. They outlast a
    // test, which is why each test that uses the hook sets them before it creates a layout.
    static inline ChannelDefaults given;
    static void fill (const Product&, ChannelDefaults& d) { d = given; }

    Product make (int kind)
    {
        Product p = products::varnel();
        // Without the product's own parameters the layout shows what the base alone declares.
        p.addParameters = nullptr;
        p.fillChannelDefaults = fill;
        p.kind = kind;
        return p;
    }
};

TEST (ParameterLayout, StereoModeComesFromWrapperInputAndKind)
{
    struct Case
    {
        int kind;
        bool standalone;
        int inputs;
        int mode;
    };
    juce::ScopedJuceInitialiser_GUI juce;
    // A guitar product gets 2 when standalone, whatever its inputs. As a plug-in it gets 1 from
    // two inputs upwards and 0 below that. A bass product gets 0 in either form.
    const Case cases[] = {
        { ProductKind::guitar, true, 2, 2 },
        { ProductKind::guitar, true, 1, 2 },
        { ProductKind::guitar, false, 2, 1 },
        { ProductKind::guitar, false, 4, 1 },
        { ProductKind::guitar, false, 1, 0 },
        { ProductKind::guitar, false, 0, 0 },
        { ProductKind::bass, true, 2, 0 },
        { ProductKind::bass, false, 2, 0 },
    };
    HookedProduct hooked;
    HookedProduct::given = {};
    HookedProduct::given.stereoMode = 2; // the hook cannot decide it
    for (const auto& c : cases)
    {
        const auto product = hooked.make (c.kind);
        LayoutHost host (params::createLayout (product, c.standalone, c.inputs));
        EXPECT_EQ (host.plain ("stereo_mode"), (float) c.mode)
            << "kind " << c.kind << " standalone " << c.standalone << " inputs " << c.inputs;
    }
}

TEST (ParameterLayout, StandaloneProcessorStartsInStereoSpace)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // What the standalone wrapper does around its processor factory.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    // The AudioProcessor constructor picks up the type set just before it, so each processor has
    // to be built between setting the type and clearing it.
    AmpProcessor standalone (products::tamsel());
    // Clearing the type keeps it from reaching processors that are built later.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    AmpProcessor plugin (products::tamsel());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    EXPECT_EQ (standalone.parameters().getParameter ("stereo_mode")->getCurrentValueAsText(), "Stereo Space");
    EXPECT_EQ (plugin.parameters().getParameter ("stereo_mode")->getCurrentValueAsText(), "Stereo");
}

TEST (ParameterLayout, ChannelDefaultsReachTheBaseDefaults)
{
    juce::ScopedJuceInitialiser_GUI juce;
    HookedProduct hooked;
    ChannelDefaults d;
    d.reverbOn = false;
    d.delayOn = false;
    d.reverbMix = 42.5f;
    d.delayMix = 12.0f;
    d.outBoost = -2.0f;
    d.b1Hz = 700.0f;
    d.reverbType = "Hall";
    // The layout asks the hook while it is being created, so the values must be in place by now.
    HookedProduct::given = d;
    LayoutHost host (params::createLayout (hooked.make (ProductKind::guitar), false, 2));
    EXPECT_EQ (host.plain ("reverb_on"), 0.0f);
    EXPECT_EQ (host.plain ("delay_on"), 0.0f);
    EXPECT_NEAR (host.plain ("reverb_mix"), 42.5f, 1e-4f);
    EXPECT_NEAR (host.plain ("delay_mix"), 12.0f, 1e-4f);
    EXPECT_EQ (host.plain ("out_boost"), -2.0f);
    EXPECT_NEAR (host.plain ("preamp_eq_b1_hz"), 700.0f, 1e-3f);
    // The type is given by name and stored as a choice index, 2 for "Hall".
    EXPECT_EQ (host.plain ("reverb_type"), 2.0f);

    // A name that is not recognised, the empty one included, falls back to index 0 and does not
    // keep the "Hall" set above.
    for (const char* unknown : { "Cathedral", "", "plate" })
    {
        HookedProduct::given.reverbType = unknown;
        LayoutHost other (params::createLayout (hooked.make (ProductKind::guitar), false, 2));
        EXPECT_EQ (other.plain ("reverb_type"), 0.0f) << '"' << unknown << '"';
    }
}

TEST (ParameterLayout, DefaultForDeviceIgnoresProductDefaults)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AmpProcessor corvane (products::corvane()); // reverb 15 %, stereo by default
    auto& tree = corvane.parameters();
    // Gives the normalised default for a parameter when the given device is chosen. It is a static
    // function, so it has no processor whose product defaults it could consult.
    const auto at = [&] (const char* id, int device) { return AmpProcessor::defaultForDevice (*tree.getParameter (id), device); };

    // Device indices run from 0 to 127, so 5 becomes 5 / 127, about 0.039. An index outside the
    // range is held at its nearer end: 500 gives 1 and -3 gives 0.
    EXPECT_NEAR (at ("preamp_device", 5), 5.0f / 127.0f, 1e-6f);
    EXPECT_NEAR (at ("preamp_device", 500), 1.0f, 1e-6f);
    EXPECT_NEAR (at ("preamp_device", -3), 0.0f, 1e-6f);
    EXPECT_NEAR (at ("reverb_mix", 0), 0.3f, 1e-6f);
    EXPECT_EQ (at ("delay_mix", 0), 0.0f);
    EXPECT_EQ (at ("stereo_mode", 0), 0.0f);
    // Converted back to the plain value, since the choice index is easier to read than its
    // normalised fraction.
    EXPECT_NEAR (tree.getParameter ("reverb_type")->convertFrom0to1 (at ("reverb_type", 0)), 3.0f, 1e-5f);
    // Parameters without a default of this kind return their own, and the device index makes no
    // difference to them.
    EXPECT_EQ (at ("comp_present", 0), tree.getParameter ("comp_present")->getDefaultValue());
    EXPECT_EQ (at ("in_trim", 9), tree.getParameter ("in_trim")->getDefaultValue());
}
} // namespace
