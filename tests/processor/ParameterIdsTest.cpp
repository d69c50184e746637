/*
 * Compares what the id builders return with ids written out in full, so a changed builder cannot
 * rename a parameter unnoticed.
 */
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
TEST (ParameterIds, BuildersSpellTheAmpBlockIds)
{
    struct Case
    {
        juce::String built;
        const char* expected;
    };
    // Indices count from zero and ids from one, so selector 9 becomes sel10 and band 0 becomes b1.
    // An empty block name keeps the underscore, as in "_sel1".
    const Case cases[] = {
        { params::eqModeId ("preamp"), "preamp_eq_mode" },
        { params::selectorId ("preamp", 0), "preamp_sel1" },
        { params::selectorId ("preamp", 9), "preamp_sel10" },
        { params::deviceId ("preamp"), "preamp_device" },
        { params::smoothId ("preamp"), "preamp_smooth" },
        { params::measId (0), "preamp_meas1" },
        { params::measId (5), "preamp_meas6" },
        { params::preampEqId ("lpf_on"), "preamp_eq_lpf_on" },
        { params::hpfSlopeId(), "preamp_eq_hpf_slope" },
        { params::bandGainId (0), "preamp_eq_b1_db" },
        { params::bandFreqId (1), "preamp_eq_b2_hz" },
        { params::bandQId (2), "preamp_eq_b3_q" },
        { params::eqModeId (""), "_eq_mode" },
        { params::selectorId ("", 0), "_sel1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.built, juce::String (c.expected));
}
} // namespace
