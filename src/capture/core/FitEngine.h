#pragma once

// The clean-match fit engine: for a capture file without a stated clean match, measure the
// capture's response at a few low frequencies and fit a delay, a polarity and up to two
// first-order all-passes to its phase, so that the amp blend path can line the clean signal
// up with it. Runs on the capture pool (the captured block's fitOne), one model at a time,
// and uses only its arguments.

#include "capture/rig/Rig.h"
#include "capture/rigplayer/LagTable.h"
#include "capture/rigplayer/NamStage.h"

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace core
{
/** Reads one file of a pack by name; empty when it is missing or unreadable. */
using PackReader = std::function<std::vector<std::uint8_t> (const std::string&)>;

/** Fitted clean matches by model file name. */
using FitResults = std::map<std::string, mirelka::rigplayer::CleanMatch>;

/** The test frequencies of a measurement, in Hz. */
inline constexpr std::array<double, 15> fitFrequencies { 30.0, 35.0, 41.2, 46.0, 55.0, 62.0, 73.4, 82.4,
                                                         98.0, 110.0, 130.0, 150.0, 180.0, 220.0, 260.0 };

/** Fits every named model file of the captures (each name once) that loads, answers and
    aligns better than the lags already say; the others get no entry. */
FitResults fitModels (const device::CaptureSet& captures, const PackReader& reader, const mirelka::rigplayer::LagTable& lags,
                      double inputDb, double rate);

/** The stage's complex response to a sine of each frequency at the given amplitude and rate
    (one channel, level not applied); empty when the stage fails. */
std::vector<std::complex<double>> measureResponse (mirelka::nam::NamStage& stage, std::span<const double> frequencies,
                                                   double amplitude, double rate);

/** The lag (samples at rate), polarity and all-pass corners whose phase best matches the
    responses; none when the responses are silent or the best does not beat startLag with the
    stated polarity (invertHint). */
std::optional<mirelka::rigplayer::CleanMatch> fitPhase (std::span<const double> frequencies,
                                                        std::span<const std::complex<double>> responses, int startLag,
                                                        bool invertHint, double rate);
} // namespace core
