// The rig player's tone bands: one placement's full cascade of 24 sections on stereo
// 256-frame blocks at 48 kHz, resting and gliding, and the message thread's rebuilds of one
// swept control (sections only) and of one measured control (curve and FIR design).
// Run: build/release/bench/tone_bands_bench

#include "capture/rigplayer/RigPlayer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using mirelka::rigplayer::BandBlock;
using mirelka::rigplayer::BandCascade;

constexpr double rate = 48000.0;
constexpr int block = 256;

BandBlock fullBlock (double gainDb)
{
    BandBlock b;
    for (int i = 0; i < mirelka::rigplayer::maxBandSections; ++i)
        b.sections[(size_t) b.count++] = dsp::Biquad::cookbook (dsp::Biquad::bell, 60.0 * std::pow (1.3, i), gainDb, 2.0, rate, 0.5);
    return b;
}

void cascade (benchmark::State& state)
{
    const bool gliding = state.range (0) != 0;
    const BandBlock a = fullBlock (4.0), b = fullBlock (-4.0);
    BandCascade c;
    c.reset();
    c.adopt (a);
    std::vector<float> l (block), r (block);
    for (int i = 0; i < block; ++i)
        l[(size_t) i] = r[(size_t) i] = (float) std::sin (0.05 * i) * 0.3f;
    float* io[2] { l.data(), r.data() };
    bool toB = true;
    int blocks = 0;
    for (auto _ : state)
    {
        // A new block every 8 blocks (about 43 ms) keeps a glide running nearly always.
        if (gliding && ++blocks % 8 == 0)
        {
            c.adopt (toB ? b : a);
            toB = ! toB;
        }
        c.process (io, 2, block, rate);
        benchmark::DoNotOptimize (l.data());
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (cascade)->Arg (0)->Arg (1)->ArgName ("gliding");

device::RigStage stageOf (const char* json)
{
    bool valid = false;
    auto rig = device::readRigJson (json, &valid);
    return rig.chain.empty() ? device::RigStage {} : rig.chain.front();
}

void rebuild (benchmark::State& state)
{
    const bool measured = state.range (0) != 0;
    const auto stage = stageOf (R"({"format":"varnelrig","chain":[{"kind":"nam","files":[{"file":"id.nam"}],"tone":[
        {"name":"Swept","sweep":10,"reference":"5","placement":"pre","sections":[
            {"type":"bell","hz":800,"q":1,"range_db":[-12,12],"hz_at":[400,1600]},{"type":"low_shelf","hz":120,"q":0.7,"range_db":[-6,6]}]},
        {"name":"Measured","sweep":10,"reference":"0","placement":"post","grid":{"f_lo":20,"f_hi":20000,"points":8},
         "positions":[{"value":"0","norm":0,"db":[0,0,0,0,0,0,0,0]},{"value":"10","norm":1,"db":[-2,-2,-1,0,1.5,3,4,4]}]}]}]})");
    mirelka::rigplayer::RigPlayer player;
    player.prepare ({ rate, block, 2 });
    player.loadStage (stage, [] (const std::string&) { return std::vector<std::uint8_t> {}; });
    int value = 0;
    for (auto _ : state)
    {
        value = value % 10 + 1;
        player.setControl (measured ? "Measured" : "Swept", value);
        player.commitPending();
    }
}
BENCHMARK (rebuild)->Arg (0)->Arg (1)->ArgName ("measured")->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
