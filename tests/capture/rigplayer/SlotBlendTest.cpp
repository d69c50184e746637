// The two-slot blend state and the lag lines of the rig player.

#include "capture/rigplayer/SlotBlend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

namespace
{
using mirelka::rigplayer::BlendState;
using mirelka::rigplayer::BlendStep;
using mirelka::rigplayer::BlendTarget;
using mirelka::rigplayer::LagLine;

constexpr int chunk = 64;

std::vector<double> positions (BlendState& s, const BlendTarget& t, int steps, std::vector<BlendStep>* out = nullptr)
{
    std::vector<double> p;
    for (int i = 0; i < steps; ++i)
    {
        const auto r = s.step (t, chunk, 0.25, 0);
        p.push_back (r.posNew);
        if (out != nullptr)
            out->push_back (r);
    }
    return p;
}

TEST (BlendState, ShareAndFadeMoveInQuarterSteps)
{
    // Slot 0 usable with model 3, slot 1 empty: the position stays 0 and the fade rises.
    BlendState s;
    s.install (0, 3, 0);
    std::vector<double> fades;
    for (int i = 0; i < 5; ++i)
        fades.push_back (s.step ({ 3, 0, 0.0 }, chunk, 0.25, 0).fadeNew);
    EXPECT_THAT (fades, ::testing::ElementsAre (0.25, 0.5, 0.75, 1.0, 1.0));
    EXPECT_EQ (s.position, 0.0);

    // (3, 5, 0.3): slot 1 is asked for model 5 at once, then warms up before taking share.
    BlendState t;
    t.install (0, 3, 0);
    auto first = t.step ({ 3, 5, 0.3 }, chunk, 0.25, 0);
    EXPECT_TRUE (first.load);
    EXPECT_EQ (first.loadSlot, 1);
    EXPECT_EQ (first.loadModel, 5u);
    EXPECT_FALSE (t.step ({ 3, 5, 0.3 }, chunk, 0.25, 0).load) << "one request at a time";
    t.install (1, 5, 2 * chunk);
    EXPECT_THAT (positions (t, { 3, 5, 0.3 }, 5), ::testing::ElementsAre (0.0, 0.0, 0.25, 0.3, 0.3));

    // Both usable on 3 and 5, target (7, 5, 0.5): slot 0 is off target, so u = 1; once it is
    // silent it gets the request for 7.
    BlendState b;
    b.install (0, 3, 0);
    b.install (1, 5, 0);
    std::vector<BlendStep> steps;
    EXPECT_THAT (positions (b, { 7, 5, 0.5 }, 5, &steps), ::testing::ElementsAre (0.25, 0.5, 0.75, 1.0, 1.0));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (steps[(size_t) i].load) << i;
    EXPECT_TRUE (steps[3].load);
    EXPECT_EQ (steps[3].loadSlot, 0);
    EXPECT_EQ (steps[3].loadModel, 7u);

    // Neither slot on its target at position 0.5 goes to 0.
    BlendState n;
    n.install (0, 3, 0);
    n.install (1, 5, 0);
    n.position = 0.5;
    n.fade = 1.0;
    n.targetModel[0] = 8;
    n.targetModel[1] = 9;
    EXPECT_EQ (n.step ({ 8, 9, 0.5 }, chunk, 0.25, 0).posNew, 0.25);

    // With nothing usable the fade settles at 0 and the share holds.
    BlendState e;
    e.position = 0.4;
    e.fade = 0.6;
    auto r = e.step ({ 0, 0, 0.0 }, chunk, 0.25, 0);
    EXPECT_EQ (r.posNew, 0.4);
    EXPECT_NEAR (r.fadeNew, 0.35, 1e-12);
    EXPECT_EQ (e.step ({ 0, 0, 0.0 }, 0, 0.25, 0).posNew, 0.4) << "an empty chunk changes nothing";
}

TEST (BlendState, RefusedModelIsNotAskedForAgainUntilTheTargetChanges)
{
    BlendState s;
    s.install (0, 3, 0);
    ASSERT_TRUE (s.step ({ 3, 5, 0.5 }, chunk, 0.25, 0).load);
    s.fail (1);
    EXPECT_EQ (s.refused[1], 5u);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (s.step ({ 3, 5, 0.5 }, chunk, 0.25, 0).load) << i;
    EXPECT_EQ (s.model[1], 0u) << "the slot keeps its model";

    auto other = s.step ({ 3, 6, 0.5 }, chunk, 0.25, 0);
    EXPECT_TRUE (other.load);
    EXPECT_EQ (other.loadModel, 6u);
    s.fail (1);
    auto back = s.step ({ 3, 5, 0.5 }, chunk, 0.25, 0);
    EXPECT_TRUE (back.load) << "a new target clears the refusal";
    EXPECT_EQ (back.loadModel, 5u);
}

TEST (BlendState, AFailedSlotLetsTheEmptySlotBesideItLoadWhateverItsShare)
{
    // Fresh, both wanted: the silent slot 1 is asked first, as always.
    BlendState s;
    auto first = s.step ({ 3, 5, 0.5 }, chunk, 0.25, 0);
    ASSERT_TRUE (first.load);
    EXPECT_EQ (first.loadSlot, 1);
    s.fail (1);
    // Slot 0 holds the whole share but plays nothing: it is asked for its capture at once,
    // instead of waiting for a share that never moves.
    auto next = s.step ({ 3, 5, 0.5 }, chunk, 0.25, 0);
    ASSERT_TRUE (next.load);
    EXPECT_EQ (next.loadSlot, 0);
    EXPECT_EQ (next.loadModel, 3u);
    s.install (0, 3, 0);
    std::vector<double> fades;
    for (int i = 0; i < 5; ++i)
        fades.push_back (s.step ({ 3, 5, 0.5 }, chunk, 0.25, 0).fadeNew);
    EXPECT_THAT (fades, ::testing::ElementsAre (0.25, 0.5, 0.75, 1.0, 1.0)) << "slot 0 alone, faded in";
    EXPECT_EQ (s.position, 0.0);
}

TEST (BlendState, ParksAfterTheIdleLengthAndWakesOnATargetChange)
{
    const std::int64_t park = 96000; // 2 s at 48 kHz
    const int n = 480;
    BlendState s;
    s.install (0, 3, 0);
    s.install (1, 5, 0);
    int parkedAt = -1;
    for (int i = 0; i < 400 && parkedAt < 0; ++i)
    {
        s.step ({ 3, 5, 0.0 }, n, 0.25, park);
        if (s.parked[1])
            parkedAt = i;
    }
    // The first step sees a target change (idle 0); idle counting starts at step 1 and the
    // slot parks in the first step that starts with 96000 idle samples.
    EXPECT_EQ (parkedAt, 1 + park / n);
    EXPECT_FALSE (s.parked[0]);

    s.step ({ 3, 5, 0.5 }, n, 0.25, park);
    EXPECT_FALSE (s.parked[1]);
    EXPECT_EQ (s.played[1], n) << "woken and running again";

    BlendState never;
    never.install (0, 3, 0);
    never.install (1, 5, 0);
    for (int i = 0; i < 400; ++i)
        never.step ({ 3, 5, 0.0 }, n, 0.25, 0);
    EXPECT_FALSE (never.parked[1]);
}

TEST (LagLine, DelaysAndCrossfades)
{
    struct Case
    {
        int asked;
        int set;
    };
    for (const Case c : { Case { 200, 128 }, Case { -5, 0 }, Case { 128, 128 }, Case { 37, 37 } })
    {
        LagLine line;
        line.setDelay (c.asked, 0);
        EXPECT_EQ (line.delayNow, c.set) << c.asked;
        EXPECT_EQ (line.delayWanted, c.set) << c.asked;
    }

    // A fixed delay against a naive reference over chunks shorter and longer than the history.
    std::vector<float> input (1000);
    std::iota (input.begin(), input.end(), 1.0f);
    for (const int delay : { 0, 1, 5, 128 })
        for (const int n : { 7, 128, 300 })
        {
            LagLine line;
            line.setDelay (delay, 0);
            std::vector<float> out = input, scratch ((size_t) n);
            for (size_t pos = 0; pos < out.size(); pos += (size_t) n)
            {
                const int m = (int) std::min<size_t> ((size_t) n, out.size() - pos);
                line.process (1, out.data() + pos, m, scratch.data());
                line.advance (m);
            }
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ (out[i], i >= (size_t) delay ? input[i - (size_t) delay] : 0.0f) << delay << " " << n << " " << i;
        }

    // 10 -> 20 while a fade to 10 runs: the running fade ends first, then 480 samples to 20.
    LagLine line;
    line.setDelay (0, 0);
    line.setDelay (10, 480);
    EXPECT_EQ (line.delayNow, 10);
    EXPECT_EQ (line.delayBefore, 0);
    line.advance (100);
    line.setDelay (20, 480);
    EXPECT_EQ (line.delayNow, 10) << "queued";
    EXPECT_EQ (line.delayWanted, 20);
    line.advance (380);
    EXPECT_EQ (line.delayBefore, 10);
    EXPECT_EQ (line.delayNow, 20);
    EXPECT_EQ (line.fadePos, 0);
    EXPECT_EQ (line.fadeLength, 480);
    line.advance (480);
    EXPECT_EQ (line.fadePos, 480);
    EXPECT_EQ (line.delayNow, 20);

    // A crossfade is linear from the old delay to the new one over its length.
    LagLine fade;
    fade.setDelay (0, 0);
    std::vector<float> ramp (64), scratch (64);
    std::iota (ramp.begin(), ramp.end(), 100.0f);
    fade.process (0, ramp.data(), 64, scratch.data());
    fade.advance (64);
    fade.setDelay (4, 8);
    std::vector<float> x (8);
    std::iota (x.begin(), x.end(), 164.0f);
    fade.process (0, x.data(), 8, scratch.data());
    for (int i = 0; i < 8; ++i)
    {
        const float a = 164.0f + (float) i - 4.0f, b = 164.0f + (float) i;
        EXPECT_FLOAT_EQ (x[(size_t) i], b + (a - b) * (float) (i + 1) / 8.0f) << i;
    }
}

TEST (MixSlots, CrossfadeFadeAndShortcuts)
{
    std::vector<float> a (4, 1.0f), b (4, 3.0f);
    BlendStep step;
    step.posOld = 0.0;
    step.posNew = 1.0;
    step.fadeOld = step.fadeNew = 1.0;
    mirelka::rigplayer::mixSlots (a.data(), b.data(), 4, step);
    EXPECT_THAT (a, ::testing::Pointwise (::testing::FloatNear (1e-6f), std::vector<float> { 1.5f, 2.0f, 2.5f, 3.0f }));

    std::vector<float> c (4, 2.0f);
    step.posOld = step.posNew = 1.0;
    step.runA = false;
    step.fadeOld = 0.0;
    step.fadeNew = 1.0;
    mirelka::rigplayer::mixSlots (c.data(), b.data(), 4, step);
    EXPECT_THAT (c, ::testing::Pointwise (::testing::FloatNear (1e-6f), std::vector<float> { 0.75f, 1.5f, 2.25f, 3.0f }))
        << "slot 1 alone, faded in";

    std::vector<float> d (4, 2.0f);
    step = {};
    step.runB = false;
    step.fadeOld = step.fadeNew = 1.0;
    mirelka::rigplayer::mixSlots (d.data(), b.data(), 4, step);
    EXPECT_THAT (d, ::testing::Each (2.0f)) << "slot 1 idle";
}
} // namespace
