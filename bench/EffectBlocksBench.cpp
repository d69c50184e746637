// Cost of the effect blocks in the way the chain runs them: stereo 64-frame blocks at
// 48 kHz, reported as nanoseconds per stereo sample (ns_per_sample), and beside them the open
// implementations Debian packages (peers/PeersBench.cpp), in one run. Run on demand:
//   build/release/bench/effect_blocks_bench

#include "dsp/effects/Chorus.h"
#include "dsp/effects/Compressor.h"
#include "dsp/effects/DelayEngine.h"
#include "dsp/effects/DriveStage.h"
#include "dsp/effects/Dynamics.h"
#include "dsp/effects/EnvelopeFilter.h"
#include "dsp/effects/FilterPair.h"
#include "dsp/effects/Gate.h"
#include "dsp/effects/Phaser.h"
#include "dsp/effects/PreampEq.h"
#include "dsp/effects/ReverbEngine.h"

#include "StereoBlocks.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
using bench::frames;
using bench::rateHz;
using bench::report;
using bench::StereoBlocks;

// The guitar input filter (high-pass on) and a bass pair with both sections running.
void filterPair (benchmark::State& state)
{
    const bool both = state.range (0) != 0;
    dsp::FilterPair pair;
    pair.prepare ({ rateHz, frames, 2 });
    const dsp::FilterPair::Settings settings { true, 50.0, both, 4500.0 };
    StereoBlocks blocks;
    for (auto _ : state)
    {
        pair.setSettings (settings);
        pair.process ({ blocks.next(), 2, frames });
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK (filterPair)->ArgName ("bothSections")->Arg (0)->Arg (1);

// The preamp EQ with its bands only, and with every section running (48 dB edges).
void preampEq (benchmark::State& state)
{
    dsp::PreampEq eq;
    eq.prepare ({ rateHz, frames, 2 });
    dsp::PreampEq::Settings s;
    s.lowDb = 3.0, s.band1Db = -2.0, s.band2Db = 4.0, s.highDb = -3.0;
    if (state.range (0) != 0)
    {
        s.hpfOn = true, s.hpfSlope = 48;
        s.lpfOn = true, s.lpfSlope = 48;
        s.band3On = true, s.band3Db = 6.0;
    }
    eq.setSettings (s);
    StereoBlocks blocks;
    for (auto _ : state)
    {
        eq.process ({ blocks.next(), 2, frames });
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK (preampEq)->ArgName ("allSections")->Arg (0)->Arg (1);
// The phaser at six stages with feedback.
void phaser (benchmark::State& state)
{
    dsp::Phaser p;
    p.prepare ({ rateHz, frames, 2 });
    const dsp::Phaser::Settings s { 0.5f, 0.5f, 0.7f, 0.3f, 6 };
    p.setSettings (s);
    p.reset();
    StereoBlocks blocks;
    for (auto _ : state)
    {
        p.process ({ blocks.next(), 2, frames });
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK (phaser);

// The chorus at full amount.
void chorus (benchmark::State& state)
{
    dsp::Chorus c;
    c.prepare ({ rateHz, frames, 2 });
    c.setSettings ({ 1.0f, 3.0f, 0.8f, 400.0f });
    c.reset();
    StereoBlocks blocks;
    for (auto _ : state)
    {
        c.process ({ blocks.next(), 2, frames });
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK (chorus);

// The envelope filter in low-pass and band-pass mode with the lows kept (the bass amps run
// it on one channel: about half this).
void envelopeFilter (benchmark::State& state)
{
    dsp::EnvelopeFilter e;
    e.prepare ({ rateHz, frames, 2 });
    dsp::EnvelopeFilter::Settings s;
    s.lowPass = state.range (0) == 0;
    e.setSettings (s);
    StereoBlocks blocks;
    for (auto _ : state)
    {
        e.process ({ blocks.next(), 2, frames });
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK (envelopeFilter)->ArgName ("bandPass")->Arg (0)->Arg (1);

// The gate keyed on both channels, then its curve applied to both.
void gate (benchmark::State& state)
{
    dsp::Gate g;
    g.prepare ({ rateHz, frames, 2 });
    g.startFaded (true);
    StereoBlocks blocks;
    for (auto _ : state)
    {
        auto* const* ch = blocks.next();
        g.setSettings ({ true, -50.0f });
        g.process ({ ch, 2, frames });
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK (gate);

// The compressor on both channels, as the chain runs it for a stereo guitar product, with the
// graph's trace attached, per character ("Opto", "FET" and "Squash" add the colour stage).
void compressor (benchmark::State& state)
{
    const int character = (int) state.range (0);
    dsp::Compressor comp;
    dsp::CompTrace trace;
    trace.prepare (rateHz);
    comp.prepare ({ rateHz, frames, 2 });
    comp.update (1.0);
    comp.setTrace (&trace);
    comp.setSettings ({ 1.0, { 1.0f, 1.0f, false, 0 }, 1, 0, character, -30.0, 4.0 });
    StereoBlocks blocks;
    for (auto _ : state)
    {
        comp.process ({ blocks.next(), 2, frames });
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK (compressor)->ArgName ("character")->DenseRange (0, 4);

// The delay at its default time and repeats, with an offset so both lines of each side run.
void delay (benchmark::State& state)
{
    dsp::DelayEngine d;
    d.setOffsetMs (8.0f);
    d.setMixPercent (30.0f);
    d.prepare ({ rateHz, frames, 2 });
    StereoBlocks blocks;
    for (auto _ : state)
    {
        d.process ({ blocks.next(), 2, frames });
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK (delay);

// The reverb in stereo with a pre-delay, per type ("Modulated", 5, adds the chorus).
void reverb (benchmark::State& state)
{
    dsp::ReverbEngine r;
    r.setType ((float) state.range (0));
    r.setPreDelayMs (20.0f);
    r.setMixPercent (30.0f);
    r.prepare ({ rateHz, frames, 2 });
    StereoBlocks blocks;
    for (auto _ : state)
    {
        r.process ({ blocks.next(), 2, frames });
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK (reverb)->ArgName ("type")->Arg (2)->Arg (5);

// Both channels of the drive at a mid setting, side by side as a stereo chain runs them.
void drive (benchmark::State& state)
{
    dsp::DriveStage stage;
    dsp::DriveStage::Settings k;
    k.gain = 7.0f;
    k.tone = 6.0f;
    stage.prepare ({ rateHz, frames, 2 });
    stage.setSettings (k);
    StereoBlocks blocks;
    for (auto _ : state)
    {
        stage.process (dsp::BlockView (blocks.next(), 2, frames));
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK (drive);

// The output limiter 6 dB into its threshold.
void limiter (benchmark::State& state)
{
    dsp::Dynamics lim;
    lim.prepare ({ rateHz, frames, 2 });
    dsp::Dynamics::Settings s;
    s.thresholdDb = -16.5;
    s.releaseMs = 60.0;
    lim.setSettings (s);
    StereoBlocks blocks;
    for (auto _ : state)
    {
        lim.process ({ blocks.next(), 2, frames });
        benchmark::ClobberMemory();
    }
    report (state);
}
BENCHMARK (limiter);
} // namespace

BENCHMARK_MAIN();
