#pragma once

#include "capture/rig/Rig.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace mirelka::rigplayer
{
/** A capture's fitted or stated alignment with the clean reference. */
struct CleanMatch
{
    /** Delay in samples at rate, 0 or more. */
    std::int32_t lag = 0;
    /** The capture's polarity is inverted. */
    bool invert = false;
    /** Corner in Hz of the first first-order all-pass section; 0 for none. */
    double allpassA = 0.0;
    /** Corner in Hz of the second section; 0 for none. */
    double allpassB = 0.0;
    /** Rate in Hz at which lag counts; 0 for the table's reference rate. */
    double rate = 0.0;
};

/** What a nam stage's rig description says about aligning its captures in time and polarity,
    per model file name. A plain value, built and changed on the message thread. */
struct LagTable
{
    /** Lag of each file in samples at the reference rate (stated, or derived from input lags). */
    std::map<std::string, int> lags;
    /** Rate of the lags; 0 for the caller's reference rate. */
    double rate = 0.0;
    /** The stage's first named file; derived lags are relative to it. */
    std::string reference;
    /** Absolute input lag of each file that states one. */
    std::map<std::string, int> inputLags;
    /** Files whose polarity is inverted. */
    std::map<std::string, bool> inverted;
    /** lags was derived from inputLags relative to reference. */
    bool relative = false;
    /** Clean match per file. */
    std::map<std::string, CleanMatch> cleanMatches;

    /** The table of a stage's capture files; a default table when they state nothing. */
    static LagTable build (const device::CaptureSet& captures);
    /** The file's delay in samples at runningRate, rounded and saturated to 32 bits. */
    std::int32_t lagOf (const std::string& name, double runningRate, double modelRate, std::int32_t extraLag,
                        std::int32_t offset) const;
    /** The delay that brings the file's input lag up to the stage's largest, in samples at
        runningRate; rateOf gives a file's rate (empty: runningRate). */
    double paddingFor (const std::string& name, double runningRate,
                       const std::function<double (const std::string&)>& rateOf) const;
    /** How far the file's lag lies below the largest lag; 0 for a file without a lag. */
    std::int32_t spreadOf (const std::string& name) const;
};
} // namespace mirelka::rigplayer
