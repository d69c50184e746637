// The console's tone model: selector keys handed out to scripted selectors, the model's
// geometry computed again from the layout formulas on the sample console's places, the tone
// curves against the analogue filter responses evaluated on their own, and the model laid out
// on real Tamsel and Ostrel consoles.

#include "capture/rig/Rig.h"
#include "face/console/Console.h"
#include "processor/ParameterIds.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "support/ui/ParameterRecorder.h"
#include "support/ui/SampleConsole.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
using namespace qmtest;
using face::Console;
using face::SelectorEntry;

// Passes `hidden` on as `fixed`, the flag that keeps a selector from getting keys in
// `selectorEntriesFor`. Tests of console behaviour use it to script selectors without a device
// behind them.
channels::Selector selector (int index, const char* name, juce::StringArray positions, bool hidden = false)
{
    channels::Selector s;
    s.index = index;
    s.name = name;
    s.positions = std::move (positions);
    s.fixed = hidden;
    return s;
}

// Keeps the order of the entries, so comparing its result with a list checks the order of the keys
// as well as the set. An empty result means the selector was given no key at all.
std::vector<int> keysOf (const std::vector<SelectorEntry>& entries, int selectorNumber)
{
    std::vector<int> keys;
    for (const auto& e : entries)
        if (e.selector == selectorNumber)
            keys.push_back (e.key);
    return keys;
}

TEST (SelectorKeys, KeysAreHandedOutInOrderFromTheFreeOnes)
{
    const std::vector<channels::Selector> two { selector (0, "Voice", { "Bright", "Normal", "Dark" }),
                                                selector (1, "Gain", { "1", "2", "3" }) };
    // One flag per console key. Keys 0 and 1 belong to the filters even when nothing is reserved,
    // which leaves keys 2 to 7 as the pool; the two selectors of three positions fill it exactly.
    std::array<bool, 8> none {};
    auto entries = face::selectorEntriesFor (two, none);
    EXPECT_EQ (keysOf (entries, 0), (std::vector<int> { 2, 3, 4 }));
    EXPECT_EQ (keysOf (entries, 1), (std::vector<int> { 5, 6, 7 }));

    // One key reserved: the second selector finds two keys for its three positions and gets none.
    auto reserved = none;
    // The free keys are now 2, 3, 5, 6 and 7. Voice skips over the gap and takes 2, 3 and 5, so a
    // selector's keys need not be neighbours, but Gain may not be shown with only some of its
    // positions.
    reserved[4] = true;
    entries = face::selectorEntriesFor (two, reserved);
    EXPECT_EQ (keysOf (entries, 0), (std::vector<int> { 2, 3, 5 }));
    EXPECT_TRUE (keysOf (entries, 1).empty());

    // A hidden selector takes nothing; the next one still comes in.
    entries = face::selectorEntriesFor ({ selector (0, "Voice", { "A", "B" }, true), selector (1, "Boost", { "off", "on" }) }, none);
    // Boost has two positions but one of them is an off word, so it becomes a single switch key
    // and yields one entry. The size is asserted first because the next lines index into the
    // entries.
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].key, 2);
    EXPECT_EQ (entries[0].selector, 1);
}

TEST (SelectorKeys, SwitchesTitlesAndNames)
{
    struct Case
    {
        const char* label;
        channels::Selector selector;
        // One tuple per expected key, in key order from key 2. A dark value of -1 marks a key that
        // stands for one position of several and so has no value to go back to when it is pressed
        // again.
        std::vector<std::tuple<int, int, const char*, const char*>> keys; // lit, dark, key name, title
    };
    // A pair with an off word becomes one key named after the selector; case and surrounding
    // spaces do not matter, and the off word may come first or second, which swaps the lit and
    // dark values. Otherwise each position has its own key. Bare numbers get the selector's name
    // as a title over them, while a number beside a word carries the name on its own key, as in
    // "GAIN +3", and has no title.
    const Case cases[] = {
        { "off then on", selector (0, "Boost", { "off", "on" }), { { 1, 0, "BOOST", "" } } },
        { "on then off", selector (0, "Boost", { " On", "OFF " }), { { 0, 1, "BOOST", "" } } },
        { "no and 0 are off words", selector (0, "Fat", { "no", "yes" }), { { 1, 0, "FAT", "" } } },
        { "two values neither off", selector (0, "Mode", { "on", "1" }), { { 0, -1, "ON", "MODE" }, { 1, -1, "1", "MODE" } } },
        { "numbers", selector (0, "Gain ", { "1", "2", "3" }), { { 0, -1, "1", "GAIN" }, { 1, -1, "2", "GAIN" }, { 2, -1, "3", "GAIN" } } },
        { "words", selector (0, "Voice", { "Bright", "Dark" }), { { 0, -1, "BRIGHT", "" }, { 1, -1, "DARK", "" } } },
        { "mixed", selector (0, "Gain", { "Low", "+3" }), { { 0, -1, "LOW", "" }, { 1, -1, "GAIN +3", "" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto entries = face::selectorEntriesFor ({ c.selector }, {});
        ASSERT_EQ (entries.size(), c.keys.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const auto& [lit, dark, name, title] = c.keys[i];
            EXPECT_EQ (entries[i].key, 2 + (int) i);
            EXPECT_EQ (entries[i].litValue, lit);
            EXPECT_EQ (entries[i].darkValue, dark);
            EXPECT_EQ (entries[i].keyName, name);
            EXPECT_EQ (entries[i].title, title);
        }
    }
}

// The model recomputed from the layout formulas, field by field.
TEST (ToneModelGeometry, KnobsKeysTitlesAndPlateFromThePlaces)
{
    auto places = factoryart::samplePlaces();
    // The left and right margins differ, as do the two name lines, so a formula that took one for
    // the other would fail below.
    places.selectorPlateLeft = 6.0f;
    places.selectorPlateRight = 9.0f;
    places.selectorPlateHeight = 50.0f;
    places.keySize = 30.0f;
    places.selectorNameYOver = 700.0f;
    places.selectorNameYUnder = 760.0f;

    face::ToneInputs in;
    for (const char* name : { "Bass", "Middle", "Treble", "Presence", "Depth", "Air" })
    {
        in.knobNames.add (name);
        in.parameterIds.add (juce::String ("tone_") + name);
    }
    // Voice has four words and takes keys 2 to 5 without a title; Gain has two numbers and takes
    // keys 6 and 7 under the title GAIN. Together they use up the pool, so the selector row has
    // six places.
    in.entries = face::selectorEntriesFor ({ selector (0, "Voice", { "Bright", "Normal", "Dark", "Fat" }),
                                             selector (1, "Gain", { "1", "2" }) },
                                           {});

    for (const int knobs : { 3, 6 })
    {
        SCOPED_TRACE (knobs);
        auto inputs = in;
        // With six knobs this removes nothing. The parameter ids are left at six in both rounds,
        // so the number of knobs in the model has to come from the names.
        inputs.knobNames.removeRange (knobs, 6);
        const auto model = Console::toneModelOf (places, inputs);
        const auto row = face::layoutRow (places.knobRow, knobs);
        ASSERT_EQ (model.knobRows.size(), (size_t) knobs);
        EXPECT_EQ (model.knobScale, row.scale);
        EXPECT_EQ (model.namePx, places.knobNamePx);
        for (size_t i = 0; i < (size_t) knobs; ++i)
        {
            const auto& k = model.knobRows[i];
            // The knob's side and its label's width both follow the row's scale; the label is one
            // scaled pitch wide less 8, which leaves a gap between neighbouring labels. The
            // rectangles are compared exactly, so regrouping the arithmetic here can break the
            // test through rounding alone.
            const float side = row.scale * places.knobSize, w = row.scale * places.knobRow.pitch - 8.0f;
            EXPECT_EQ (k.knob, juce::Rectangle<float> (side, side).withCentre (row.centres[i]));
            EXPECT_EQ (k.label, juce::Rectangle<float> (row.centres[i].x - w / 2.0f,
                                                        places.knobNameY + places.knobNameDrop - 14.0f, w, 28.0f));
            EXPECT_EQ (k.name, in.knobNames[(int) i].toUpperCase());
            EXPECT_EQ (k.parameterId, in.parameterIds[(int) i]);
            EXPECT_EQ (k.index, (int) i);
        }

        // The filter keys first, their names on them.
        ASSERT_EQ (model.firstSelector, 2);
        // Rows 0 and 1 are the filter keys, so selector key j is found at row 2 + j from here on.
        // A name box equal to the key's own rectangle is how a name on the key shows in the
        // geometry.
        EXPECT_EQ (model.keyRows[0].name, "HPF");
        EXPECT_EQ (model.keyRows[1].name, "LPF");
        EXPECT_TRUE (model.keyRows[0].nameOnKey);
        EXPECT_EQ (model.keyRows[1].key.getCentre(), places.keys[1]);
        EXPECT_EQ (model.keyRows[1].nameBox, model.keyRows[1].key);

        // Six selector keys: names under them, the numbers' title over the run of two.
        const auto keys = face::layoutRow (places.selectorRow, 6);
        // The same scale applies to the keys, the title's width and the plate, while the name
        // boxes keep their full width and height at any scale.
        const float d = keys.scale;
        ASSERT_EQ (model.keyRows.size(), 8u);
        for (size_t j = 0; j < 6; ++j)
        {
            const auto& key = model.keyRows[2 + j];
            EXPECT_EQ (key.key, juce::Rectangle<float> (d * 30.0f, d * 30.0f).withCentre (keys.centres[j]));
            // The box is 20 high and centred on the lower name line: 760 - 10 = 750.
            EXPECT_EQ (key.nameBox, juce::Rectangle<float> (keys.centres[j].x - places.selectorNameWidth / 2.0f, 750.0f,
                                                            places.selectorNameWidth, 20.0f));
        }
        ASSERT_EQ (model.titles.size(), 1u);
        EXPECT_EQ (model.titles[0].text, "GAIN");
        // The title spans from the first to the last key of its run, centres 4 and 5, and half a
        // scaled pitch beyond each. Its top is the upper name line less half the box height: 700 -
        // 10 = 690.
        const float xa = keys.centres[4].x, xb = keys.centres[5].x, tw = d * places.selectorRow.pitch + (xb - xa);
        EXPECT_EQ (model.titles[0].box, juce::Rectangle<float> ((xa + xb) / 2.0f - tw / 2.0f, 690.0f, tw, 20.0f));

        // The plate reaches half a scaled pitch past the outer key centres and then the scaled
        // margins, 6 on the left and 9 on the right. Its edges are sums of several rounded terms,
        // hence the tolerance instead of an exact match.
        const float half = places.selectorRow.pitch * 0.5f * d;
        const float left = keys.centres[0].x - half - d * 6.0f, right = keys.centres[5].x + half + d * 9.0f;
        EXPECT_NEAR (model.plate.getX(), left, 1e-3f);
        EXPECT_NEAR (model.plate.getRight(), right, 1e-3f);
        EXPECT_NEAR (model.plate.getHeight(), 50.0f * d, 1e-4f);
        EXPECT_NEAR (model.plate.getCentreY(), places.selectorRow.area.getCentreY(), 1e-3f);
    }

    // Alternating names: odd keys without a title take the over line; the titled run does not.
    places.selectorNamesAlternate = true;
    auto model = Console::toneModelOf (places, in);
    // The upper line gives 700 - 10 = 690 and the lower one 760 - 10 = 750. Keys 1 and 3 belong to
    // Voice and move up; key 5 is odd too, but the title GAIN already stands at 690 above it, so
    // its name stays below.
    const std::vector<float> tops { 750, 690, 750, 690, 750, 750 };
    for (size_t j = 0; j < 6; ++j)
        EXPECT_EQ (model.keyRows[2 + j].nameBox.getY(), tops[j]) << j;

    // Names on the keys: the boxes are the keys, the title sits 12 above the keys' tops.
    places.selectorNamesOnKeys = true;
    // Alternating names are still switched on here, so this also shows that names on the keys take
    // precedence over the alternation.
    model = Console::toneModelOf (places, in);
    const auto keys = face::layoutRow (places.selectorRow, 6);
    for (size_t j = 0; j < 6; ++j)
    {
        EXPECT_EQ (model.keyRows[2 + j].nameBox, model.keyRows[2 + j].key);
        EXPECT_TRUE (model.keyRows[2 + j].nameOnKey);
    }
    // The key's top is its centre less half its scaled side of 30. The title's centre lies 12
    // above that, and the last 10 is half the height of the title's box.
    EXPECT_EQ (model.titles[0].box.getY(), keys.centres[4].y - keys.scale * 30.0f * 0.5f - 12.0f - 10.0f);

    // Without filter keys the selectors come first; without selectors there is no plate.
    places.filterKeysShown = false;
    // The knob names are still passed, so the empty key rows, plate and titles come from the
    // missing keys and not from an empty input.
    model = Console::toneModelOf (places, { in.knobNames, in.parameterIds, {}, {} });
    EXPECT_EQ (model.firstSelector, 0);
    EXPECT_TRUE (model.keyRows.empty());
    EXPECT_TRUE (model.plate.isEmpty());
    EXPECT_TRUE (model.titles.empty());
}

// The analogue shelves and peak, evaluated from their transfer functions at s = j f / f0.
double analogueDb (int kind, double f, double f0, double q, double g, double w)
{
    // The 40 rather than 20 makes a the square root of the full gain, since the gain appears as a
    // squared in the responses. At 6 dB a is about 1.41 and a squared about 2.
    const double a = std::pow (10.0, g / 40.0), ra = std::sqrt (a);
    const std::complex<double> s (0.0, f / f0);
    std::complex<double> h;
    if (kind == 0)
        h = a * (s * s + ra / q * s + a) / (a * s * s + ra / q * s + 1.0);
    else if (kind == 1)
        h = (s * s + a / q * s + 1.0) / (s * s + s / (a * q) + 1.0);
    else
        h = a * (a * s * s + ra / q * s + 1.0) / (s * s + ra / q * s + a);
    // With g = 5 and w = 0.3 the curve drops by 1.5 dB and runs from -1.5 to 3.5 dB. The shift is
    // the same at every frequency, so it cancels when a single section's curve is normalised.
    return 20.0 * std::log10 (std::abs (h)) - (kind == 3 ? g * w : 0.0);
}

// Maps the lowest level to 0 and the highest to 1. A span below 0.1 dB gives 0.5 throughout, which
// also keeps a constant curve from dividing by zero. The input must not be empty, because the
// iterators to its extremes are dereferenced.
std::vector<float> normalised (const std::vector<double>& db)
{
    const auto [lo, hi] = std::minmax_element (db.begin(), db.end());
    std::vector<float> out;
    for (double v : db)
        out.push_back (*hi - *lo < 0.1 ? 0.5f : (float) ((v - *lo) / (*hi - *lo)));
    return out;
}

// The 40 points run from 30 Hz at i = 0 to 16 kHz at i = 39, evenly spaced in log frequency, so
// each is about 1.17 times the one before. The expectations hold only while `toneCurve` samples
// the same points.
double frequencyAt (int i) { return 30.0 * std::pow (16000.0 / 30.0, i / 39.0); }

TEST (ToneCurves, SectionsAgainstTheirAnalogueResponsesTablesAndFlatCurves)
{
    using Type = device::ToneSection::Type;
    struct Sec
    {
        Type type;
        // `first` and `second` become the two ends of the section's dB range.
        double hz, q, first, second, pivot;
    };
    struct Case
    {
        const char* label;
        std::vector<Sec> sections;
    };
    // In the last case the bell has no frequency and the high shelf has a q of 0, so neither
    // shapes the curve; the low shelf at 120 Hz alone sets what is expected.
    const Case cases[] = {
        { "low shelf +6 dB at 200 Hz", { { Type::low_shelf, 200.0, 0.707, 6.0, 0.0, 0.5 } } },
        { "peak", { { Type::bell, 800.0, 1.4, -2.0, 9.0, 0.5 } } },
        { "high shelf", { { Type::high_shelf, 3000.0, 0.8, -8.0, 0.0, 0.5 } } },
        { "high shelf less its weighted gain", { { Type::tilt, 1500.0, 0.6, 5.0, 0.0, 0.3 } } },
        { "two sections, one without a frequency",
          { { Type::bell, 0.0, 1.0, 12.0, 0.0, 0.5 }, { Type::high_shelf, 2500.0, 0.0, 6.0, 0.0, 0.5 }, { Type::low_shelf, 120.0, 0.9, -4.0, 0.0, 0.5 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        device::ToneControl control;
        std::vector<double> db (40, 0.0);
        for (const auto& s : c.sections)
        {
            device::SweptSection section;
            section.type = s.type;
            section.hz = s.hz;
            section.q = s.q;
            section.range_db = { s.first, s.second };
            section.pivot = s.pivot;
            control.sections.push_back (section);
            // The curve is drawn for the range's second end, unless that is zero, in which case
            // the first end is used. The peak's range of -2 to 9 is drawn at 9 dB, the high
            // shelf's -8 to 0 at -8 dB.
            const double g = std::abs (s.second) > 1e-6 ? s.second : s.first;
            // Skipping these sections also keeps `analogueDb` from dividing by a zero f0 or q. The
            // cast of the type needs the enum to number its values as `analogueDb` numbers its
            // kinds.
            if (s.hz > 0.0 && s.q > 0.0)
                for (int i = 0; i < 40; ++i)
                    db[(size_t) i] += analogueDb ((int) s.type, frequencyAt (i), s.hz, s.q, g, s.pivot);
        }
        // Sections work one after the other, so their levels add up in dB, and the sum is
        // normalised once at the end. Normalising each section first would lose their relative
        // weight.
        const auto expected = normalised (db);
        const auto curve = face::toneCurve (control);
        ASSERT_EQ (curve.size(), 40u);
        for (size_t i = 0; i < 40; ++i)
            EXPECT_NEAR (curve[i], expected[i], 2e-5f) << i;
    }

    // Without sections of its own, the last position's fixed sections shape it.
    device::ToneControl positioned;
    // Only the second of the two positions is given a section, so a curve taken from the first one
    // would come out flat and fail.
    positioned.positions.resize (2);
    device::ToneSection fixed;
    fixed.type = Type::low_shelf;
    fixed.hz = 200.0;
    fixed.q = 0.707;
    fixed.gain_db = 6.0;
    positioned.positions.back().sections.push_back (fixed);
    std::vector<double> shelf;
    for (int i = 0; i < 40; ++i)
        shelf.push_back (analogueDb (0, frequencyAt (i), 200.0, 0.707, 6.0, 0.0));
    const auto fromPosition = face::toneCurve (positioned);
    const auto shelfCurve = normalised (shelf);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_NEAR (fromPosition[i], shelfCurve[i], 2e-5f) << i;

    // A table over log frequency from 100 Hz to 10 kHz, held at its ends.
    device::ToneControl tabled;
    // Three table values over two decades put 0 dB at 100 Hz, 4 dB at 1 kHz and 12 dB at 10 kHz.
    tabled.grid.f_lo = 100.0;
    tabled.grid.f_hi = 10000.0;
    tabled.positions.resize (1);
    tabled.positions[0].db = { 0.0, 4.0, 12.0 };
    const auto table = face::toneCurve (tabled);
    for (int i = 0; i < 40; ++i)
    {
        // `at` is the place in the table, from 0 to 2. At 1 kHz it is log10(10) / 2 * 2 = 1, which
        // gives 4 dB and a curve value of 4 / 12, about 0.33. The curve's ends at 30 Hz and 16 kHz
        // lie outside the table and are clamped to 0 and 12 dB, so the full span is 12 and
        // dividing by it normalises.
        const double at = std::clamp (std::log10 (frequencyAt (i) / 100.0) / 2.0, 0.0, 1.0) * 2.0;
        const double v = at < 1.0 ? 4.0 * at : 4.0 + 8.0 * (at - 1.0);
        EXPECT_NEAR (table[(size_t) i], v / 12.0, 1e-5) << i;
    }

    // Flat within 0.1 dB: 0.5 everywhere; no sections and no table: flat too.
    device::ToneControl flat;
    device::SweptSection tiny;
    tiny.type = Type::bell;
    tiny.hz = 1000.0;
    tiny.q = 1.0;
    // The second end is zero, so the bell is drawn at 0.05 dB, half the span that counts as flat.
    tiny.range_db = { 0.05, 0.0 };
    flat.sections.push_back (tiny);
    for (const auto& control : { flat, device::ToneControl() })
        for (float v : face::toneCurve (control))
            EXPECT_EQ (v, 0.5f);
}
} // namespace

namespace
{
TEST (ConsoleToneModel, ChannelsLayOutTheirKnobsAndKeysOnRealConsoles)
{
    // JUCE's message thread has to be set up before any component is made. Declared first, it is
    // also the last to go, after the console and the rig.
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto* product : { &products::tamsel(), &products::ostrel() })
    {
        SCOPED_TRACE (product->name);
        SampleRig rig (*product);
        auto console = rig.open();
        auto& channels = *console->channels();
        const int count = (int) channels.channelLineup().channels.size();
        for (int n = 0; n < count; ++n)
        {
            SCOPED_TRACE (n);
            // Emptied before each channel is selected, so a model found in the list afterwards was
            // reported for this selection and not for an earlier one.
            console->laidOut.clear();
            console->selectChannel (n);
            // A channel number may resolve to another channel, so everything below is looked up by
            // the resolved number c and not by n.
            ASSERT_EQ (channels.currentChannel(), channels.resolveChannel (n));
            const int c = channels.currentChannel();
            const auto names = channels.knobNames (c);
            const auto& model = console->toneModel();
            ASSERT_FALSE (console->laidOut.empty()) << "the editor is told the model";
            EXPECT_TRUE (console->laidOut.back() == model);
            EXPECT_TRUE (console->picture()->toneModel == model);
            // The console has six tone knobs; names beyond the sixth are not shown, and knobs
            // beyond the names are hidden.
            ASSERT_EQ (model.knobRows.size(), (size_t) juce::jmin (6, names.size()));
            for (size_t i = 0; i < 6; ++i)
            {
                const bool shown = i < model.knobRows.size();
                EXPECT_EQ (console->toneKnobs()[i]->isVisible(), shown) << i;
                if (shown)
                {
                    // The model keeps fractions while component bounds are whole pixels, hence the
                    // rounding before the comparison.
                    EXPECT_EQ (console->toneKnobs()[i]->getBounds(), model.knobRows[i].knob.toNearestInt());
                    EXPECT_EQ (model.knobRows[i].name, names[(int) i].toUpperCase());
                    EXPECT_EQ (model.knobRows[i].parameterId, channels.toneParameterId (c, (int) i));
                }
            }
            // Exactly the selector keys of the channel's entries are shown, where the model puts them.
            std::array<bool, 8> used {};
            // Entry u and model row `firstSelector` + u describe the same key, but the button
            // itself is found by the entry's key number, which can differ from the row when keys
            // are reserved or the filter keys are not shown.
            for (size_t u = 0; u < console->selectorEntries().size(); ++u)
            {
                const auto k = (size_t) console->selectorEntries()[u].key;
                used[k] = true;
                EXPECT_EQ (console->keys()[k]->getBounds(),
                           model.keyRows[(size_t) model.firstSelector + u].key.toNearestInt());
            }
            // Starts at 2 because keys 0 and 1 belong to the filters and appear in no selector
            // entry.
            for (size_t k = 2; k < 8; ++k)
                EXPECT_EQ (console->keys()[k]->isVisible(), used[k]) << k;
        }
    }
}

TEST (ConsoleToneModel, SelectorKeysSetTheirSelectorAsOneGestureAndFollowIt)
{
    // The factory's devices hold their one switch fixed, so the channel's selectors are scripted:
    // a switch as the first selector and three positions as the second.
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    console->setSelectorsOf ([] (int) {
        return std::vector<channels::Selector> { selector (0, "Boost", { "off", "on" }),
                                                 selector (1, "Voice", { "1", "2", "3" }) };
    });
    auto& processor = *rig.amp.processor;
    auto& first = *processor.parameters().getParameter (params::selectorId (params::preampPrefix, 0));
    auto& second = *processor.parameters().getParameter (params::selectorId (params::preampPrefix, 1));
    // The parameter takes values from 0 to 1, so positions are converted first. Both selectors
    // start at position 0 to give the keys a known state whatever the rig loaded.
    first.setValueNotifyingHost (first.convertTo0to1 (0.0f));
    second.setValueNotifyingHost (second.convertTo0to1 (0.0f));
    console->refreshSelectors();
    // Boost needs one key and Voice three, so keys 2 to 5 are in use and key 6 is the first one
    // left over.
    ASSERT_EQ (console->selectorEntries().size(), 4u);
    for (size_t k = 2; k < 6; ++k)
        EXPECT_TRUE (console->keys()[k]->isVisible()) << k;
    EXPECT_FALSE (console->keys()[6]->isVisible());
    EXPECT_EQ (console->keyNames()[2], "BOOST");
    // The console's name for a key joins the title to a bare number, since "2" alone would not say
    // which selector it sets.
    EXPECT_EQ (console->keyNames()[4], "VOICE 2");
    EXPECT_FALSE (console->keys()[2]->isOn());
    EXPECT_TRUE (console->keys()[3]->isOn()) << "position 0 of the second selector";

    // The switch through its key's toggle: one gesture, and the parameter relights the key.
    ParameterRecorder host (first);
    // The recorder was attached after the starting values were set, so the counts of one begin and
    // one end belong to this toggle alone.
    console->keys()[2]->onToggle (true);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (juce::roundToInt (first.convertFrom0to1 (first.getValue())), 1);
    EXPECT_TRUE (console->keys()[2]->isOn());
    console->keys()[2]->onToggle (false);
    EXPECT_EQ (juce::roundToInt (first.convertFrom0to1 (first.getValue())), 0);
    EXPECT_FALSE (console->keys()[2]->isOn());

    // Pressing another position of the second selector moves the light there.
    console->keys()[5]->onToggle (true);
    // Keys 3, 4 and 5 hold Voice's positions 0, 1 and 2, so key 5 sets position 2.
    EXPECT_EQ (juce::roundToInt (second.convertFrom0to1 (second.getValue())), 2);
    EXPECT_FALSE (console->keys()[3]->isOn());
    EXPECT_TRUE (console->keys()[5]->isOn());

    // A value between positions lights the nearest one.
    second.setValueNotifyingHost (1.4f / 15.0f);
    // The parameter spans 0 to 15, so 1.4 / 15 stands for 1.4. That rounds to position 1, which is
    // key 4.
    EXPECT_TRUE (console->keys()[4]->isOn());
    EXPECT_FALSE (console->keys()[5]->isOn());
}

TEST (ConsoleToneModel, KeysSwitchedOnByTheirParametersLightTheirLabelsInThePicture)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    console->setSelectorsOf ([] (int) {
        return std::vector<channels::Selector> { selector (0, "Boost", { "off", "on" }), selector (1, "Voice", { "1", "2", "3" }) };
    });
    auto& processor = *rig.amp.processor;
    auto& boost = *processor.parameters().getParameter (params::selectorId (params::preampPrefix, 0));
    auto& voice = *processor.parameters().getParameter (params::selectorId (params::preampPrefix, 1));
    auto& highPass = *processor.parameters().getParameter ("cab_hpf_on");
    boost.setValueNotifyingHost (boost.convertTo0to1 (0.0f));
    voice.setValueNotifyingHost (voice.convertTo0to1 (2.0f));
    highPass.setValueNotifyingHost (0.0f);
    // Builds the entries from the scripted selectors; the model's row numbers below are read only
    // after this.
    console->refreshSelectors();
    const auto& model = console->picture()->toneModel;
    const auto first = (size_t) model.firstSelector;
    ASSERT_EQ (model.keyRows.size(), first + 4);
    // Fetches the lit flags anew on each call, so every check sees the state after the latest
    // parameter change. The flags are indexed by model row, not by key number.
    const auto lit = [&] { return console->picture()->litKeys; };
    EXPECT_FALSE (lit()[first]);
    EXPECT_TRUE (lit()[first + 3]) << "voice 3";
    EXPECT_FALSE (lit()[first + 1] || lit()[first + 2]);

    // The switch's parameter on: its key and its label light, the rest as they were.
    boost.setValueNotifyingHost (boost.convertTo0to1 (1.0f));
    // Boost's key is number 2 and its row is `first`; Voice's positions 0 to 2 follow in rows
    // `first` + 1 to `first` + 3.
    EXPECT_TRUE (console->keys()[2]->isOn());
    EXPECT_TRUE (lit()[first]);
    EXPECT_TRUE (lit()[first + 3]);
    voice.setValueNotifyingHost (voice.convertTo0to1 (0.0f));
    EXPECT_TRUE (lit()[first + 1]);
    EXPECT_FALSE (lit()[first + 3]);

    // The filter keys through their own bindings, and by a click on the key itself.
    ASSERT_EQ (first, 2u);
    // With `first` asserted to be 2, rows 0 and 1 are the filter keys, and their row and key
    // numbers agree.
    EXPECT_FALSE (lit()[0]);
    highPass.setValueNotifyingHost (1.0f);
    EXPECT_TRUE (lit()[0]);
    console->keys()[1]->setOn (true, true);
    EXPECT_TRUE (console->keys()[1]->isOn());
    EXPECT_TRUE (lit()[1]);
    highPass.setValueNotifyingHost (0.0f);
    EXPECT_FALSE (lit()[0]);
}

TEST (ConsoleToneModel, ALitKeyOfAManyPositionSelectorStaysLit)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& p = *rig.amp.processor->parameters().getParameter (params::selectorId (params::preampPrefix, 0));
    const float before = p.getValue();
    // Voice takes keys 2, 3 and 4, so key 3 is its position B.
    console->setSelectorEntries (face::selectorEntriesFor ({ selector (0, "Voice", { "A", "B", "C" }) }, {}));
    auto& key = *console->keys()[3];
    key.setOn (true, false);
    ParameterRecorder host (p);
    // Imitates a click that would switch the lit key off. One position must stay chosen, so the
    // key keeps its light, and the parameter is neither changed nor touched by a gesture.
    console->pressSelectorKey (3, false);
    EXPECT_TRUE (key.isOn());
    EXPECT_EQ (p.getValue(), before);
    EXPECT_TRUE (host.events.empty());
}

TEST (ConsoleToneModel, AnEqualModelLeavesThePicturesCacheAndAReservedKeyLeavesThePool)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto console = rig.open();
    auto& picture = console->samplePicture();
    (void) snapshot (*console, "tone-model-first");
    // Counted after a first snapshot, when the art has been drawn and cached, so any later
    // increase means the cache was dropped.
    const int paints = picture.artPaints;
    console->refreshSelectors();
    (void) snapshot (*console, "tone-model-again");
    EXPECT_EQ (picture.artPaints, paints) << "the same model keeps the cached art";

    // A model that differs (the tone knobs moved) draws the art again.
    auto model = console->toneModel();
    // `model` is a copy, so only the picture is given the changed scale and the console's own
    // model stays as it was.
    model.knobScale += 0.5f;
    picture.setToneModel (model);
    (void) snapshot (*console, "tone-model-changed");
    EXPECT_EQ (picture.artPaints, paints + 1);

    // Reserving takes effect at once: the selectors are handed keys without number 2, and that key
    // loses its selector action but stays enabled for its new owner.
    console->reserveKey (2, "TURBO");
    EXPECT_EQ (console->keyNames()[2], "TURBO");
    for (const auto& e : console->selectorEntries())
        EXPECT_NE (e.key, 2);
    EXPECT_FALSE (static_cast<bool> (console->keys()[2]->onToggle));
    EXPECT_TRUE (console->keys()[2]->isEnabled());
}
} // namespace


namespace
{
TEST (ConsoleToneModel, PicturesWithThreeAndSixToneKnobs)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::vintry());
    auto console = rig.open();
    const juce::StringArray all { "Bass", "Middle", "Treble", "Presence", "Depth", "Air" };
    for (const int knobs : { 3, 6 })
    {
        SCOPED_TRACE (knobs);
        face::ToneInputs in;
        for (int i = 0; i < knobs; ++i)
        {
            in.knobNames.add (all[i]);
            in.parameterIds.add ("tone_" + juce::String (i));
        }
        in.entries = face::selectorEntriesFor ({ selector (0, "Voice", { "Bright", "Dark" }) }, {});
        // The console gets the same entries as the model below, so the keys it shows, 2 and 3, are
        // those the model places.
        console->setSelectorEntries (in.entries);
        const auto model = Console::toneModelOf (console->places(), in);
        console->showToneModel (model);
        const auto image = snapshot (*console, "tone-knobs-" + juce::String (knobs));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (console->toneKnobs()[(size_t) i]->isVisible(), i < knobs);
        // Each knob's centre shows the knob art, not the strip's recess.
        const float s = console->stageScale();
        // The model is in stage units and the snapshot in pixels, so each centre is multiplied by
        // the stage scale before its colour is read.
        for (const auto& k : model.knobRows)
        {
            const auto at = k.knob.getCentre() * s;
            const auto recess = factoryart::wellColour (factoryart::Well::strip);
            EXPECT_FALSE (colourNear (image, juce::roundToInt (at.x), juce::roundToInt (at.y), recess, 6)) << k.name;
        }
        EXPECT_TRUE (console->keys()[2]->isVisible());
        EXPECT_TRUE (console->keys()[3]->isVisible());
    }
}
} // namespace
