// The open implementations of our effect blocks that Debian packages (caps, swh-plugins,
// tap-plugins, calf-plugins, lsp-plugins-lv2, cmt, ardour-lv2-plugins; LV2 through lilv), each run like ours:
// stereo 64-frame blocks of the same noise at 48 kHz, ns_per_sample per stereo frame. A
// mono plug-in runs once per channel; a row of two plug-ins runs them in turn. Settings are
// chosen near ours (stages, voices, times, thresholds); the rest are the plug-ins' defaults.
// Named peer/<our block>/<plug-in>, so each row sorts beside our block of the same name.

#include "PluginHost.h"
#include "StereoBlocks.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
using peers::PeerSpec;
using Kind = PeerSpec::Kind;

struct Row
{
    const char* block; ///< the benchmark of ours it stands beside
    const char* name;  ///< the plug-in
    std::vector<PeerSpec> chain;
};

const std::string calf = "http://calf.sourceforge.net/plugins/";
const std::string lsp = "http://lsp-plug.in/plugins/lv2/";

std::vector<Row> rows()
{
    return {
        { "phaser", "CalfPhaser", { { Kind::lv2, "", calf + "Phaser", { { "stages", 6.0f }, { "feedback", 0.3f } } } } },
        { "phaser", "SwhLfoPhaser", { { Kind::ladspa, "phasers_1217.so", "lfoPhaser", { { "Feedback", 0.3f } } } } },
        { "chorus", "CalfMultiChorus1Voice", { { Kind::lv2, "", calf + "MultiChorus", { { "voices", 1.0f } } } } },
        { "chorus", "SwhMultivoiceChorus", { { Kind::ladspa, "multivoice_chorus_1201.so", "multivoiceChorus", { { "Number of voices", 1.0f } } } } },
        { "envelopeFilter", "CalfEnvelopeFilter", { { Kind::lv2, "", calf + "EnvelopeFilter", {} } } },
        { "envelopeFilter", "CapsAutoFilter", { { Kind::ladspa, "caps.so", "AutoFilter", {} } } },
        { "compressor", "SwhSc4Mono", { { Kind::ladspa, "sc4m_1916.so", "sc4m", { { "Threshold level (dB)", -30.0f }, { "Ratio (1:n)", 4.0f } } } } },
        { "compressor", "LspCompressorStereo", { { Kind::lv2, "", lsp + "compressor_stereo", {} } } },
        // CompressX2's own default saturates at 2x; mode 0 is the plain compressor beside
        // characters 0 and 1, mode 2 the 4x-oversampled saturation beside characters 3 and 4.
        { "compressor", "CapsCompressX2", { { Kind::ladspa, "caps.so", "CompressX2", {} } } },
        { "compressor", "CapsCompressX2Plain", { { Kind::ladspa, "caps.so", "CompressX2", { { "mode", 0.0f } } } } },
        { "compressor", "CapsCompressX2Saturating4x", { { Kind::ladspa, "caps.so", "CompressX2", { { "mode", 2.0f } } } } },
        { "delay", "CalfVintageDelay", { { Kind::lv2, "", calf + "VintageDelay", { { "timing", 1.0f }, { "ms", 350.0f }, { "feedback", 0.4f } } } } },
        { "delay", "TapStereoEcho", { { Kind::ladspa, "tap_echo.so", "tap_stereo_echo", { { "L Delay [ms]", 350.0f }, { "R/Haas Delay [ms]", 358.0f }, { "L Feedback [%]", 40.0f }, { "R/Haas Feedback [%]", 40.0f } } } } },
        { "delay", "ArdourADelay", { { Kind::lv2, "", "urn:ardour:a-delay", { { "time", 350.0f }, { "feedback", 40.0f } } } } },
        { "reverb", "ArdourAReverb", { { Kind::lv2, "", "urn:ardour:a-reverb", {} } } },
        { "reverb", "CmtFreeverb", { { Kind::ladspa, "cmt.so", "freeverb3", {} } } },
        { "preampEq", "CalfEqualizer8Band", { { Kind::lv2, "", calf + "Equalizer8Band", {} } } },
        { "preampEq", "CapsEq10X2", { { Kind::ladspa, "caps.so", "Eq10X2", {} } } },
        { "gate", "CapsNoisegate", { { Kind::ladspa, "caps.so", "Noisegate", {} } } },
        { "filterPair", "SwhButterworthHighThenLow", { { Kind::ladspa, "butterworth_1902.so", "butthigh_iir", {} }, { Kind::ladspa, "butterworth_1902.so", "buttlow_iir", {} } } },
        { "drive", "CalfSaturator", { { Kind::lv2, "", calf + "Saturator", {} } } },
        { "drive", "CapsSaturate8x", { { Kind::ladspa, "caps.so", "Saturate", {} } } },
        { "drive", "TapTubeWarmth", { { Kind::ladspa, "tap_tubewarmth.so", "tap_tubewarmth", {} } } },
        { "limiter", "SwhFastLookaheadLimiter", { { Kind::ladspa, "fast_lookahead_limiter_1913.so", "fastLookaheadLimiter", { { "Limit (dB)", -16.5f } } } } },
        { "limiter", "LspLimiterStereo", { { Kind::lv2, "", lsp + "limiter_stereo", {} } } },
    };
}

void runRow (benchmark::State& state, const Row& row)
{
    std::vector<std::unique_ptr<peers::Peer>> chain;
    for (const auto& spec : row.chain)
    {
        std::string error;
        auto peer = peers::Peer::open (spec, bench::rateHz, bench::frames, error);
        if (peer == nullptr)
        {
            state.SkipWithError (error.c_str());
            return;
        }
        chain.push_back (std::move (peer));
    }
    bench::StereoBlocks blocks;
    for (auto _ : state)
    {
        auto* const* ch = blocks.next();
        for (auto& peer : chain)
            peer->process (ch, bench::frames);
        benchmark::ClobberMemory();
    }
    bench::report (state);
}

const bool registered = [] {
    for (const auto& row : rows())
        benchmark::RegisterBenchmark ((std::string (row.block) + "/peer/" + row.name).c_str(),
                                      [row] (benchmark::State& s) { runRow (s, row); });
    return true;
}();
} // namespace
