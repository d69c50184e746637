// The block menus on real processors: ids and actions across submenus, the pick lists and
// their custom entries, the reset's ids, the texts, the rails, and how a menu is shown.

#include "editor/menus/BassMenus.h"
#include "editor/widgets/Guard.h"
#include "face/PlainValue.h"
#include "face/Theme.h"
#include "processor/BassProduct.h"
#include "products/Products.h"

#include "support/ui/MenuWalk.h"
#include "support/Fixtures.h"
#include "RecordingOpener.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ParameterRecorder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using qmtest::WalkedItem;

using Amp = qmtest::MenuAmp;

// Holds a function rather than a product, so a product is fetched when a test calls product(), not
// while the static table is being set up.
struct Named
{
    const char* name;
    const Product& (*product)();
};

// The lambda captures nothing, so it converts to the plain function pointer that the other two
// entries supply directly.
const Named everyProduct[] = { { "TestBass", []() -> const Product& { return qmtest::bassProduct(); } },
                               { "VarnelAmp", products::varnel },
                               { "CorvaneAmp", products::corvane } };

// Switches flip; every other pick becomes the ticked entry of its list.
const std::set<juce::String> toggles { "ON", "SYNC", "HOST TEMPO", "TRIM", "HPF ON", "LPF ON" };

/** The item at the same place as like: same path and text, the same number of such before it. */
const WalkedItem* find (const std::vector<WalkedItem>& items, const WalkedItem& like, int nth)
{
    // The && chain evaluates nth-- last, so nth drops only on an item whose path and text match
    // and which is no submenu. In the HPF list "28 Hz" stands once under 5 STR and once under 4
    // STR with the same path: nth 0 returns the first, nth 1 skips it and returns the second.
    for (auto& item : items)
        if (item.path == like.path && item.text == like.text && ! item.submenu && nth-- == 0)
            return &item;
    // No such place in this menu. A pointer returned above points into the caller's vector, so
    // that vector has to stay alive and unchanged while the result is used.
    return nullptr;
}

// Walks each block's menu once to learn its items, then picks them one after another and compares
// the menu built before a pick with the one built after it.
TEST (BassMenus, IdsRunWithoutGapsAndEachPickShowsAsChosen)
{
    for (const auto& named : everyProduct)
    {
        // One processor serves all blocks of a product, so each pick starts from the state the
        // earlier picks left behind.
        Amp amp (named.product());
        // The parameter of a list or switch: where the product lacks it, the items are there but silent.
        const std::map<juce::String, juce::String> parameterOfPath {
            { "BLEND CROSSOVER", "amp_blend_hz" },
            { "MIX", "cab_mix" },
            { "HPF", "bass_hpf_on" },
            { "LPF", "bass_lpf_on" },
            { "RESONANCE", "filter_resonance" },
            { "CLEAN LOWS", "filter_keep_hz" }
        };
        // An empty id means the item has no mapped parameter. It counts as not lacking, so such an
        // item goes through the full check below.
        const auto lacks = [&] (const juce::String& id) { return id.isNotEmpty() && amp.tree().getParameter (id) == nullptr; };

        for (const auto& entry : blockTable)
        {
            SCOPED_TRACE (juce::String (named.name) + " " + entry.label);
            // This menu only supplies the list of items to try and their ids. Its actions are
            // never run.
            auto first = bass::blockMenu (amp.tree(), entry.label);
            const auto items = qmtest::walk (first.menu);
            std::vector<int> ids;
            // Separators, headers and submenu openers have no action. Disabled entries are still
            // counted, because they hold an id and an action slot too.
            for (auto& item : items)
                if (! item.separator && ! item.header && ! item.submenu)
                    ids.push_back (item.id);
            // Sorted so that the check does not depend on the order in which the walk meets the
            // items.
            std::sort (ids.begin(), ids.end());
            // Equal sizes together with ids 1 to n are what let the code below reach the action of
            // an id as actions[id - 1].
            ASSERT_EQ (ids.size(), first.actions.size());
            for (size_t i = 0; i < ids.size(); ++i)
                ASSERT_EQ (ids[i], (int) i + 1) << "ids 1 … n, each once";

            std::map<juce::String, int> seen;
            for (auto& item : items)
            {
                // Counts equal texts under one path: the first "28 Hz" gets 0, the second 1. find
                // uses that number to meet the same item again in a rebuilt menu.
                const int nth = seen[item.path + "|" + item.text]++;
                // RESET is neither a switch nor an entry of a list, so the tick rule at the end
                // would not fit it. ResetRestoresTheBlockValuesOnly covers it.
                if (item.separator || item.header || item.submenu || item.text == "RESET")
                    continue;
                SCOPED_TRACE (item.path + " / " + item.text);
                // Built anew for each pick, since ticks and enabled states describe the values at
                // the time of building and earlier picks have changed those.
                auto before = bass::blockMenu (amp.tree(), entry.label);
                const auto beforeItems = qmtest::walk (before.menu);
                const auto* was = find (beforeItems, item, nth);
                ASSERT_NE (was, nullptr);
                // Attached afresh for each pick, so the events counted below belong to this pick
                // alone.
                auto heard = qmtest::recordAll (amp.processor);
                // Ids start at 1 and the vector at 0. The slot is tested first because an entry
                // may come without an action to call.
                if (before.actions[(size_t) was->id - 1])
                    before.actions[(size_t) was->id - 1]();
                // The state before the pick decides here: an entry that was disabled must leave
                // the parameters silent, and its tick is not looked at again.
                if (! was->enabled)
                {
                    EXPECT_TRUE (heard->events.empty()) << "a disabled entry does nothing";
                    continue;
                }
                // Built after the pick, so its ticks show the new values. The vector is kept in a
                // local because now points into it.
                const auto after = qmtest::walk (bass::blockMenu (amp.tree(), entry.label).menu);
                const auto* now = find (after, item, nth);
                // A block's own ON sits at the top level and belongs to the parameter named in the
                // block table. Switches inside a submenu, such as HPF ON, are looked up by their
                // path instead.
                const juce::String onId = item.text == "ON" && item.path.isEmpty() ? juce::String (entry.onParameter) : juce::String();
                const auto listId = parameterOfPath.count (item.path) > 0 ? parameterOfPath.at (item.path) : juce::String();
                // With the parameter absent from this product the pick must send nothing, and
                // there is no tick to compare.
                if (lacks (onId) || lacks (listId))
                {
                    EXPECT_TRUE (heard->events.empty());
                    continue;
                }
                ASSERT_NE (now, nullptr);
                // Equality alone would also hold for 0 and 0, so the next check demands that at
                // least one gesture took place.
                EXPECT_EQ (heard->begins, heard->ends) << "complete gestures";
                EXPECT_GT (heard->begins, 0);
                // A switch such as SYNC must end up opposite to its earlier tick. A list entry
                // must be ticked afterwards even if it was ticked already, so picking the current
                // value again does not clear it.
                EXPECT_EQ (now->ticked, toggles.count (item.text) > 0 ? ! was->ticked : true);
            }
        }
    }
}

// One list in one state: which amp, the values to set, the block and submenu to open, and the
// entries it must then show.
struct ListCase
{
    const char* name;
    bool bassAmp;
    const char* block;
    // Parameter ids with plain values in their own units, such as 400 for delay_time_ms, not the
    // normalised 0 to 1.
    std::vector<std::pair<const char*, float>> settings;
    const char* path;
    /** The entries of that list: text, ticked, enabled ("-" a separator, "#" before a header). */
    std::vector<std::tuple<const char*, bool, bool>> expected;
};

// A value on a step ticks that step. A value off the steps gets an entry of its own, ticked but
// disabled and placed in numeric order, so the list still shows the current setting.
TEST (BassMenus, PickListsTickTheValueOrListItAsCustom)
{
    // 400 ms falls between 375 and 500 and is listed there as custom; 200 BPM exceeds the last
    // step and goes to the end. 100.4 BPM is 0.4 % away from 100, so it ticks 100 BPM without a
    // custom entry. With bass_hpf at 1 the 4 STR section alone is marked: the 24 Hz stored for
    // five strings shows up nowhere. CLEAN LOWS ticks OFF when its switch is off, although 150 Hz
    // is still stored.
    const std::vector<ListCase> cases {
        { "time between steps", false, "DELAY", { { "delay_time_ms", 400.0f } }, "TIME (FREE)", { { "60 ms", false, true }, { "120 ms", false, true }, { "250 ms", false, true }, { "350 ms", false, true }, { "375 ms", false, true }, { "400 ms (custom)", true, false }, { "500 ms", false, true }, { "750 ms", false, true }, { "1000 ms", false, true }, { "1500 ms", false, true } } },
        { "tempo above every step", false, "DELAY", { { "delay_bpm", 200.0f } }, "BPM", { { "60 BPM", false, true }, { "80 BPM", false, true }, { "90 BPM", false, true }, { "100 BPM", false, true }, { "120 BPM", false, true }, { "140 BPM", false, true }, { "160 BPM", false, true }, { "200 BPM (custom)", true, false } } },
        { "tempo within half a percent", false, "DELAY", { { "delay_bpm", 100.4f } }, "BPM", { { "60 BPM", false, true }, { "80 BPM", false, true }, { "90 BPM", false, true }, { "100 BPM", true, true }, { "120 BPM", false, true }, { "140 BPM", false, true }, { "160 BPM", false, true } } },
        { "four strings: only its section marks", true, "AMP", { { "bass_hpf", 1.0f }, { "bass_hpf_hz_5", 24.0f }, { "bass_hpf_hz_4", 30.0f } }, "HPF", { { "HPF ON", true, true }, { "#5 STR", false, true }, { "18 Hz", false, true }, { "20 Hz", false, true }, { "22 Hz", false, true }, { "25 Hz", false, true }, { "28 Hz", false, true }, { "#4 STR", false, true }, { "28 Hz", false, true }, { "30 Hz", true, true }, { "32 Hz", false, true }, { "35 Hz", false, true }, { "40 Hz", false, true } } },
        { "four strings between steps", true, "AMP", { { "bass_hpf", 1.0f }, { "bass_hpf_hz_4", 31.0f } }, "HPF", { { "HPF ON", true, true }, { "#5 STR", false, true }, { "18 Hz", false, true }, { "20 Hz", false, true }, { "22 Hz", false, true }, { "25 Hz", false, true }, { "28 Hz", false, true }, { "#4 STR", false, true }, { "28 Hz", false, true }, { "30 Hz", false, true }, { "31 Hz (custom)", true, false }, { "32 Hz", false, true }, { "35 Hz", false, true }, { "40 Hz", false, true } } },
        { "clean lows off", true, "ENVELOPE", { { "filter_keep_lows", 0.0f }, { "filter_keep_hz", 150.0f } }, "CLEAN LOWS", { { "OFF", true, true }, { "80 Hz", false, true }, { "120 Hz", false, true }, { "150 Hz", false, true }, { "200 Hz", false, true }, { "300 Hz", false, true } } },
        { "clean lows on", true, "ENVELOPE", { { "filter_keep_lows", 1.0f }, { "filter_keep_hz", 150.2f } }, "CLEAN LOWS", { { "OFF", false, true }, { "80 Hz", false, true }, { "120 Hz", false, true }, { "150 Hz", true, true }, { "200 Hz", false, true }, { "300 Hz", false, true } } },
        { "resonance", true, "ENVELOPE", { { "filter_resonance", 4.0f } }, "RESONANCE", { { "Q 1", false, true }, { "Q 2", false, true }, { "Q 4", true, true }, { "Q 6", false, true }, { "Q 8", false, true }, { "Q 12", false, true } } },
        { "decay", false, "REVERB", { { "reverb_decay", 1.1f } }, "DECAY", { { "0.50 x", false, true }, { "0.75 x", false, true }, { "1.00 x", false, true }, { "1.10 x (custom)", true, false }, { "1.25 x", false, true }, { "1.50 x", false, true }, { "2.00 x", false, true } } },
        { "trim keeps", true, "CAB IR", { { "cab_trim", 0.5f } }, "TRIM KEEPS", { { "10 % of the IR", false, true }, { "25 % of the IR", false, true }, { "50 % of the IR", true, true }, { "75 % of the IR", false, true }, { "100 % of the IR", false, true } } },
        { "choices upper-cased", true, "ENVELOPE", { { "filter_direction", 1.0f } }, "DIRECTION", { { "UP", false, true }, { "DOWN", true, true } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case, so values set for one case cannot reach the next.
        Amp amp (c.bassAmp ? qmtest::bassProduct() : products::varnel());
        for (const auto& [id, value] : c.settings)
            amp.set (id, value);
        const auto menu = bass::blockMenu (amp.tree(), c.block);
        const auto items = qmtest::itemsAt (menu.menu, c.path);
        // Must stop the test on a mismatch, because the loop uses the index of items to read
        // c.expected.
        ASSERT_EQ (items.size(), c.expected.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            const auto& [text, ticked, enabled] = c.expected[i];
            // The leading # is a mark of the table, not part of the menu text: it says that a
            // header is wanted and is trimmed off before the texts are compared.
            const juce::String want (text);
            SCOPED_TRACE (want);
            EXPECT_EQ (items[i].header, want.startsWith ("#"));
            EXPECT_EQ (items[i].text, want.trimCharactersAtStart ("#"));
            EXPECT_EQ (items[i].ticked, ticked);
            EXPECT_EQ (items[i].enabled, enabled);
            // Headers cannot be picked, so their id is left unchecked.
            if (! items[i].header)
            {
                EXPECT_GE (items[i].id, 1) << "every entry takes an id, disabled ones too";
            }
        }
    }
}

// One pick in a section writes three parameters: the frequency, the number of strings and the
// switch.
TEST (BassMenus, FilterSectionPickIsThreeGesturesInOrder)
{
    // Starts on the four-string section with the filter off, the opposite of what the pick must
    // leave, so the change of section and switch is really put to the test.
    Amp amp (qmtest::bassProduct());
    amp.set ("bass_hpf", 1.0f);
    amp.set ("bass_hpf_on", 0.0f);
    auto menu = bass::blockMenu (amp.tree(), "AMP");
    // "20 Hz" of the five-string section comes first; the four-string list has no 20 Hz.
    const int id = qmtest::idOf (menu.menu, "HPF", "20 Hz");
    // An id of 0 would turn id - 1 into a huge index once cast to size_t.
    ASSERT_GT (id, 0);
    // Listens to these three parameters only, in one shared event list, which is what makes the
    // order between them visible.
    qmtest::ParameterRecorder heard ({ &amp.parameter ("bass_hpf_hz_5"), &amp.parameter ("bass_hpf"), &amp.parameter ("bass_hpf_on") });
    menu.actions[(size_t) id - 1]();
    // Events carry normalised values with four decimals, so 20 Hz is first converted through the
    // parameter's own range. bass_hpf goes to 0 for the five-string section, and the filter is
    // switched on last.
    const std::vector<juce::String> expected { "bass_hpf_hz_5 begin",
                                               "bass_hpf_hz_5 value " + juce::String (amp.parameter ("bass_hpf_hz_5").convertTo0to1 (20.0f), 4),
                                               "bass_hpf_hz_5 end",
                                               "bass_hpf begin",
                                               "bass_hpf value 0.0000",
                                               "bass_hpf end",
                                               "bass_hpf_on begin",
                                               "bass_hpf_on value 1.0000",
                                               "bass_hpf_on end" };
    EXPECT_EQ (heard.events, expected);
    // Reads the frequency back in Hz, so the check does not rest on the normalised text alone.
    EXPECT_FLOAT_EQ (amp.plain ("bass_hpf_hz_5"), 20.0f);
}

TEST (BassMenus, WhichBlocksHaveWhichItems)
{
    struct Case
    {
        bool bassAmp;
        const char* block;
        // Top-level texts in menu order, with "-" for a separator. A submenu appears by its name
        // and its entries are left out.
        std::vector<const char*> top;
    };
    // IN, OUT and an unknown block name all give an empty menu. The same block can differ between
    // products: OCTAVE offers RESET on the bass amp but ends at the separator on the other.
    const std::vector<Case> cases {
        { true, "IN", {} },
        { false, "IN", {} },
        { false, "OUT", {} },
        { false, "DRIVE", { "ON", "-" } },
        { false, "PHASER", { "ON", "-" } },
        { false, "LIMIT", { "ON", "-" } },
        { true, "OCTAVE", { "ON", "-", "RESET" } },
        { true, "CHORUS", { "ON", "-", "RESET" } },
        { false, "OCTAVE", { "ON", "-" } },
        { false, "COMP", { "ON", "-", "ATTACK", "RELEASE", "-", "RESET" } },
        { true, "ENVELOPE", { "ON", "-", "MODE", "DIRECTION", "RESONANCE", "CLEAN LOWS", "-", "RESET" } },
        { false, "DELAY", { "ON", "-", "SYNC", "DIVISION", "TIME (FREE)", "HOST TEMPO", "BPM", "REPEATS", "DARK", "OFFSET", "PLACE", "-", "RESET" } },
        { false, "REVERB", { "ON", "-", "TYPE", "DECAY", "PRE-DELAY", "PLACE", "-", "RESET" } },
        { true, "AMP", { "ON", "-", "BLEND CROSSOVER", "HPF", "LPF", "-", "RESET" } },
        { true, "CAB IR", { "ON", "-", "MIX", "TRIM", "TRIM KEEPS", "-", "RESET" } },
        { false, "NO SUCH", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bassAmp ? "bass " : "guitar ") + c.block);
        Amp amp (c.bassAmp ? qmtest::bassProduct() : products::varnel());
        const auto items = qmtest::itemsAt (bass::blockMenu (amp.tree(), c.block).menu, {});
        std::vector<juce::String> texts;
        for (auto& item : items)
            texts.push_back (item.separator ? juce::String ("-") : item.text);
        // Compares whole vectors, so a missing, extra or misplaced item fails. The C strings are
        // converted first to give both sides the same type.
        EXPECT_EQ (texts, std::vector<juce::String> (c.top.begin(), c.top.end()));
    }
}

// Works out the parameters a reset must touch from the processor's own list, then checks resetIds
// against it and finally the events of a real RESET pick.
TEST (BassMenus, ResetRestoresTheBlockValuesOnly)
{
    struct Case
    {
        bool bassAmp;
        const char* block;
        std::vector<const char*> prefixes;
        // Ids named by hand as a check on the derived list, which could otherwise be empty or too
        // wide and still agree with resetIds.
        std::vector<const char*> mustReset, mustSpare;
    };
    const std::vector<Case> cases {
        { false, "AMP", { "preamp_", "amp_blend", "bass_hpf", "bass_lpf" }, { "preamp_gain", "preamp_eq_hpf_hz" }, { "preamp_on", "preamp_device", "preamp_eq_hpf_on" } },
        { true, "CAB IR", { "di_mix", "cab_trim" }, { "di_mix", "cab_trim" }, { "cab_trim_on", "cab_mix" } },
        { true, "ENVELOPE", { "filter" }, { "filter", "filter_keep_hz" }, { "filter_on", "filter_present" } },
        { true, "HPF", { "bass_hpf" }, { "bass_hpf", "bass_hpf_hz_4" }, { "bass_hpf_on", "bass_lpf" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.block);
        Amp amp (c.bassAmp ? qmtest::bassProduct() : products::varnel());
        // What RESET must touch, from the parameter list itself.
        std::vector<juce::RangedAudioParameter*> expected;
        // The processor's order is kept, and it matters: both the ids from resetIds and the
        // recorded events are compared in sequence.
        for (auto* base : amp.processor.getParameters())
        {
            // The id is read through RangedAudioParameter, so a parameter of another type is
            // passed over.
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (base);
            if (p == nullptr)
                continue;
            const auto id = p->getParameterID();
            bool prefixed = false;
            for (const char* prefix : c.prefixes)
                prefixed = prefixed || id.startsWith (prefix);
            // Switches, presence flags and device choices stay as the player set them. Under the
            // prefix "filter", filter and filter_keep_hz are reset while filter_on and
            // filter_present are not.
            if (prefixed && ! id.endsWith ("_on") && ! id.endsWith ("_present") && ! id.endsWith ("_device"))
                expected.push_back (p);
        }
        juce::StringArray expectedIds;
        for (auto* p : expected)
            expectedIds.add (p->getParameterID());
        EXPECT_EQ (bass::resetIds (amp.tree(), c.block), expectedIds);
        for (const char* id : c.mustReset)
            EXPECT_TRUE (expectedIds.contains (id)) << id;
        for (const char* id : c.mustSpare)
            EXPECT_FALSE (expectedIds.contains (id)) << id;

        // The block's values and the spared ones away from their defaults.
        for (auto* p : expected)
            p->setValueNotifyingHost (p->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
        // Goes to the end of the range farther from the default: a default of 0.3 is moved to 1,
        // one of 0.8 to 0. A wrongly reset value would therefore show.
        for (const char* id : c.mustSpare)
            amp.parameter (id).setValueNotifyingHost (amp.parameter (id).getDefaultValue() > 0.5f ? 0.0f : 1.0f);
        // Read back from the parameters instead of assumed, since a parameter may snap to a step
        // of its own.
        std::map<juce::String, float> spared;
        for (const char* id : c.mustSpare)
            spared[id] = amp.parameter (id).getValue();

        auto menu = bass::blockMenu (amp.tree(), c.block);
        const int id = qmtest::idOf (menu.menu, {}, "RESET");
        ASSERT_GT (id, 0);
        // Attached after the values were moved, so that set-up leaves no events in the list.
        auto heard = qmtest::recordAll (amp.processor);
        menu.actions[(size_t) id - 1]();
        // Three events for each parameter, completed before the next one begins. The recorder
        // hears the whole processor, so a write to a spared parameter would break the comparison
        // too.
        std::vector<juce::String> expectedEvents;
        for (auto* p : expected)
        {
            const auto pid = p->getParameterID();
            expectedEvents.push_back (pid + " begin");
            expectedEvents.push_back (pid + " value " + juce::String (p->getDefaultValue(), 4));
            expectedEvents.push_back (pid + " end");
            EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << pid;
        }
        EXPECT_EQ (heard->events, expectedEvents) << "each restored in a gesture of its own, nothing else touched";
        // Compared exactly, because a value that nobody writes has no rounding to allow for.
        for (const auto& [sparedId, value] : spared)
            EXPECT_EQ (amp.parameter (sparedId.toRawUTF8()).getValue(), value) << sparedId;
    }
}

TEST (BassMenus, Texts)
{
    struct Case
    {
        // The three formatters share this signature, so one table can hold them all.
        juce::String (*text) (float);
        float x;
        const char* expected;
    };
    // Frequencies and milliseconds show a decimal only when there is one to show: 5.0 gives "5
    // ms", 2.5 gives "2.5 ms". Percentages are whole numbers with halves going to the even
    // neighbour, so 12.5 gives 12 and 13.5 gives 14.
    for (const auto& c : { Case { frequencyText, 28.0f, "28 Hz" }, Case { frequencyText, 62.5f, "62.5 Hz" },
                           Case { frequencyText, 5.5f, "5.5 Hz" }, Case { frequencyText, 1500.0f, "1.5 kHz" },
                           Case { frequencyText, 10500.0f, "10.5 kHz" }, Case { frequencyText, 300.0f, "300 Hz" },
                           Case { bass::msText, 2.5f, "2.5 ms" }, Case { bass::msText, -5.0f, "-5 ms" },
                           Case { bass::msText, 250.0f, "250 ms" }, Case { bass::msText, 12.5f, "12.5 ms" },
                           Case { bass::msText, 5.0f, "5 ms" }, Case { bass::percentText, 35.0f, "35 %" },
                           Case { bass::percentText, 12.5f, "12 %" }, Case { bass::percentText, 13.5f, "14 %" } })
        EXPECT_EQ (c.text (c.x), c.expected) << c.x;
}

TEST (BassMenus, RailsReadAmountsInPercent)
{
    Amp amp (qmtest::bassProduct());
    amp.set ("chorus", 0.35f);
    // The rail covers the stored range of 0 to 1. The display scale of 100 turns 0.35 into 35
    // without touching the parameter.
    GuardRail amount (amp.parameter ("chorus"), 0.0f, 1.0f);
    bass::asBassAmount (amount, "MIX");
    EXPECT_EQ (amount.currentText(), "35%");
    EXPECT_TRUE (amount.isFaderMode());
    EXPECT_EQ (amount.decimals, 0);
    EXPECT_FLOAT_EQ (amount.displayScale, 100.0f);

    // A second rail on the same parameter shows what the plain style does by itself: the same
    // scaling, but no percent sign.
    GuardRail plain (amp.parameter ("chorus"), 0.0f, 1.0f);
    bass::asBassRail (plain);
    EXPECT_EQ (plain.currentText(), "35");
    EXPECT_EQ (plain.gripColour, juce::Colour (0xffff8a3d));
    EXPECT_FLOAT_EQ (plain.gripFont, 13.0f);
    EXPECT_EQ (plain.decimals, 0);
    EXPECT_FLOAT_EQ (plain.displayScale, 100.0f);
}

TEST (BassMenuShow, AnswersThatRunNothing)
{
    Amp amp (products::varnel());
    amp.set ("delay_time_ms", 400.0f);
    // Each show gets a menu of its own, built from the values at that moment.
    const auto build = [&] { return bass::blockMenu (amp.tree(), "DELAY"); };
    // 400 ms is no step of the list, so it appears as the custom entry: it has a valid id but is
    // disabled, which makes it one of the answers to try.
    const int custom = qmtest::idOf (build().menu, "TIME (FREE)", "400 ms (custom)");
    const int sync = qmtest::idOf (build().menu, {}, "SYNC");
    ASSERT_GT (custom, 0);
    ASSERT_GT (sync, 0);
    const int count = (int) build().actions.size();

    // 0 is what JUCE reports for a menu closed without a pick. -1 and count + 1 lie just outside
    // the ids 1 to count, and custom lies inside them but must not change a value.
    for (int answer : { 0, -1, count + 1, custom })
    {
        SCOPED_TRACE (answer);
        juce::Component target;
        qmtest::MenuHook hook (answer);
        auto heard = qmtest::recordAll (amp.processor);
        bass::show (build(), &target);
        qmtest::settleMenus();
        // Proves that the menu did open, so the silence checked next comes from the answer and not
        // from a menu that never appeared.
        EXPECT_EQ (hook.menus.size(), 1u);
        EXPECT_TRUE (heard->events.empty());
    }

    // A real pick for a component that is gone meanwhile.
    qmtest::MenuHook hook (sync);
    // This recorder stays attached for both remaining parts. It must still be empty after the
    // first for the count of one gesture at the end to hold.
    auto heard = qmtest::recordAll (amp.processor);
    auto target = std::make_unique<juce::Component>();
    bass::show (build(), target.get());
    // The component goes after show but before the pending menu is settled, so the answer arrives
    // when its target no longer exists.
    target.reset();
    qmtest::settleMenus();
    EXPECT_TRUE (heard->events.empty());

    // The same pick while it lives: delay_sync flips.
    juce::Component alive;
    // Remembered because the pick flips the switch, so the expected result depends on where it
    // stood.
    const float was = amp.plain ("delay_sync");
    bass::show (build(), &alive);
    qmtest::settleMenus();
    EXPECT_EQ (heard->begins, 1);
    EXPECT_NE (amp.plain ("delay_sync"), was);
}

// The menu's parent is the outermost component found by following the parents, while its target
// remains the component that asked.
TEST (BassMenuShow, OpensInsideTheTopmostAncestor)
{
    Amp amp (products::varnel());
    juce::Component top, middle, leaf, alone;
    top.addChildComponent (middle);
    middle.addChildComponent (leaf);
    std::vector<juce::Component*> parents, targets;
    // The callback refers to the two local vectors, so it has to be removed before the test ends.
    // Returning 0 picks nothing.
    ui::setListAnswerForTests ([&] (const juce::PopupMenu&, const juce::PopupMenu::Options& options) {
        parents.push_back (options.getParentComponent());
        targets.push_back (options.getTargetComponent());
        return 0;
    });
    bass::show (bass::blockMenu (amp.tree(), "DELAY"), &leaf);
    bass::show (bass::blockMenu (amp.tree(), "DELAY"), &alone);
    // Pending menus are settled while the callback is still installed. Clearing it first could
    // leave them without an answer.
    qmtest::settleMenus();
    ui::setListAnswerForTests ({});
    // The checks below index the vectors, so the test stops here unless both menus were shown.
    ASSERT_EQ (parents.size(), 2u);
    EXPECT_EQ (parents[0], &top);
    EXPECT_EQ (targets[0], &leaf);
    EXPECT_EQ (parents[1], nullptr) << "a component without a parent opens the menu as a window";
    EXPECT_EQ (targets[1], &alone);
}

// openBlockMenu looks for an opener first and hands over the block's name. Only without one does
// it show a menu itself, as the next test does.
TEST (BassMenuShow, AnOpenerAboveTakesTheRequest)
{
    Amp amp (qmtest::bassProduct());
    qmtest::RecordingOpener opener;
    juce::Component panel, child;
    opener.addChildComponent (panel);
    panel.addChildComponent (child);
    qmtest::MenuHook hook;
    // The opener is two levels up here, so the search has to climb past the panel. In the next
    // call the component passed in is itself the opener and must be found as well.
    bass::openBlockMenu (amp.tree(), &child, "COMP");
    bass::openBlockMenu (amp.tree(), &opener, "CHORUS");
    qmtest::settleMenus();
    EXPECT_EQ (opener.asked, juce::StringArray ({ "COMP", "CHORUS" }));
    EXPECT_TRUE (hook.menus.empty()) << "the opener shows it, not the panel";
}

TEST (BassMenuShow, APanelOverTheProcessorOpensItsDelayMenu)
{
    Amp amp (products::varnel());
    amp.set ("delay_div", 5.0f);
    // Neither component is an opener, so the request is answered by a menu built directly from the
    // parameter tree.
    juce::Component editor, panel;
    editor.addAndMakeVisible (panel);
    std::vector<WalkedItem> shown;
    // Answers from the menu really being shown: it copies the entries for the checks below and
    // looks up the id of 1/8 there, so the test does not depend on a fixed number.
    ui::setListAnswerForTests ([&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options&) {
        shown = qmtest::walk (menu);
        return qmtest::idOf (menu, "DIVISION", "1/8");
    });
    qmtest::ParameterRecorder heard (amp.parameter ("delay_div"));
    bass::openBlockMenu (amp.tree(), &panel, "DELAY");
    qmtest::settleMenus();
    ui::setListAnswerForTests ({});
    // front() and back() are undefined on an empty vector, which is what shown would be if no menu
    // had opened.
    ASSERT_FALSE (shown.empty());
    EXPECT_EQ (shown.front().text, "ON");
    EXPECT_EQ (shown.front().ticked, amp.plain ("delay_on") > 0.5f);
    EXPECT_EQ (shown.back().text, "RESET");
    std::vector<juce::String> top;
    // The walk also returns the entries inside submenus, so those with a path are dropped before
    // the top level is compared.
    for (auto& item : shown)
        if (item.path.isEmpty())
            top.push_back (item.separator ? juce::String ("-") : item.text);
    const std::vector<juce::String> expected { "ON", "-", "SYNC", "DIVISION", "TIME (FREE)", "HOST TEMPO", "BPM",
                                               "REPEATS", "DARK", "OFFSET", "PLACE", "-", "RESET" };
    EXPECT_EQ (top, expected);
    EXPECT_EQ (heard.begins, 1);
    EXPECT_EQ (heard.ends, 1);
    // Asks the parameter for its own text, which confirms the choice independently of the menu's
    // ticks.
    EXPECT_EQ (amp.tree().getParameter ("delay_div")->getCurrentValueAsText(), "1/8");
}
} // namespace
