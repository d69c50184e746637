// The EQ section's bass filter menus and parameter values, on the test bass product.

#include "editor/menus/EqMenus.h"

#include "face/PlainValue.h"
#include "processor/AmpProcessor.h"
#include "processor/BassProduct.h"
#include "products/Products.h"

#include "support/ui/MenuWalk.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
using Amp = qmtest::MenuAmp;

// Each menu is built once, after one of the filter's values has been moved, and its actions are
// then called directly by id, so no popup has to be shown.
TEST (EqMenus, BassFilterMenusLeadWithTheirSwitchAndEndWithTheirReset)
{
    Amp amp (qmtest::bassProduct());
    struct Case
    {
        const char* name;
        bass::Menu (*build) (juce::AudioProcessorValueTreeState&);
        const char* switchId;
        const char* sections[2];
        const char* valueId;
        float moved;
    };
    const Case cases[] {
        { "HPF", eqmenus::bassHpfMenu, "bass_hpf_on", { "5 STR", "4 STR" }, "bass_hpf_hz_4", 35.0f },
        { "LPF", eqmenus::bassLpfMenu, "bass_lpf_on", { "FINGERS", "SLAP" }, "bass_lpf_hz_slap", 12000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Moved before the menu is built, so that RESET has a changed value to bring back.
        setPlainValue (amp.parameter (c.valueId), c.moved);
        // Read before any action runs: the tick has to match this state and ON has to invert it,
        // whichever way the switch starts.
        const bool wasOn = amp.plain (c.switchId) > 0.5f;
        auto m = c.build (amp.tree());
        const auto top = qmtest::itemsAt (m.menu, {});
        // Five is the least that holds ON, a separator, one entry, a separator and RESET. The
        // assertion stops the test before a shorter list is indexed.
        ASSERT_GE (top.size(), 5u);
        EXPECT_EQ (top[0].text, "ON");
        EXPECT_EQ (top[0].ticked, wasOn);
        EXPECT_TRUE (top[1].separator);
        EXPECT_TRUE (top[top.size() - 2].separator);
        EXPECT_EQ (top.back().text, "RESET");
        // The filter's sections lie between them.
        const auto all = qmtest::walk (m.menu);
        // A section may show up as an item's own text or as the path of the items under it; either
        // one counts.
        for (const char* section : c.sections)
            EXPECT_TRUE (std::any_of (all.begin(), all.end(), [&] (const auto& item) { return item.text == section || item.path == section; }))
                << section;

        // Ids run 1..n, each to its own action.
        std::vector<int> ids;
        for (const auto& item : all)
            if (item.id > 0 && ! item.submenu)
                ids.push_back (item.id);
        // Menu order need not be id order, hence the sort. Equal counts with ids[i] == i + 1
        // exclude gaps and duplicates, which makes id - 1 a valid index into the actions below.
        std::sort (ids.begin(), ids.end());
        ASSERT_EQ (ids.size(), m.actions.size());
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ (ids[i], (int) i + 1);

        // ON flips the switch; RESET restores the filter's values and leaves the switch.
        m.actions[(size_t) top[0].id - 1]();
        EXPECT_EQ (amp.plain (c.switchId) > 0.5f, ! wasOn);
        auto& value = amp.parameter (c.valueId);
        m.actions[(size_t) top.back().id - 1]();
        // The default is held as 0..1, so it is converted to plain units before comparing.
        EXPECT_FLOAT_EQ (amp.plain (c.valueId), value.convertFrom0to1 (value.getDefaultValue()));
        EXPECT_EQ (amp.plain (c.switchId) > 0.5f, ! wasOn);
    }
}

TEST (EqMenus, ParameterValuesReadInTheirOwnUnits)
{
    Amp amp (qmtest::bassProduct());
    struct Case
    {
        const char* id;
        float set;
        float expected;
    };
    const Case cases[] {
        { "bass_hpf_hz_5", 23.5f, 23.5f },
        { "reverb_predelay", 12.4f, 12.0f }, // steps of 1 ms snap
        { "bass_lpf", 1.0f, 1.0f },
        { "reverb_decay", 9.0f, 2.0f }, // clamped to the range
        { "no_such_parameter", 5.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // An unknown id yields no parameter, so nothing is set and the read below has to answer 0.
        if (auto* p = amp.tree().getParameter (c.id))
            p->setValueNotifyingHost (p->convertTo0to1 (c.set));
        EXPECT_NEAR (eqParameterValue (amp.tree(), c.id), c.expected, 1e-3f) << c.id;
    }
}
} // namespace
