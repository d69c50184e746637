#pragma once

#include "capture/rig/Rig.h"
#include "dsp/core/Biquad.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace mirelka::rigplayer
{
/** Most tone band sections one placement plays; the rest are dropped and counted. */
constexpr int maxBandSections = 24;

/** One placement's tone band sections, handed to the audio thread whole, by value. */
struct BandBlock
{
    std::int32_t count = 0;                               ///< sections in use, 0 .. 24
    std::array<dsp::Biquad, maxBandSections> sections {}; ///< identity beyond count
};

/** One slot of a placement's four-slot band mailbox. */
struct BandSlot
{
    BandBlock block;                  ///< the block written by the message thread
    std::atomic<bool> busy { false }; ///< pending or being read: the writer keeps off it
};

/** 0 for "pre", 1 for "post", -1 for any other text (never built). */
int placementIndexOf (const std::string& placement);

/** Where a numbered control's value lies around its reference: -1 at step 0, 0 at the
    reference step, +1 at the last step; 0 when the reference or value is not a usable number. */
double deflectionOf (const device::ToneControl& control, const std::string& valueText);

/** A swept section designed at deflection d (-1 .. 1): gain from range_db, frequency swept
    geometrically toward hz_at, Q linearly toward q_at, unless an override above 0 is given. */
dsp::Biquad sweptBiquad (const device::SweptSection& section, double deflection, double sampleRateHz,
                         double hzOverride, double qOverride);

/** The fixed sections of the first position whose value is the text, designed in order;
    empty when none matches. */
std::vector<dsp::Biquad> positionBiquads (const device::ToneControl& control, const std::string& valueText,
                                          double sampleRateHz);

/** A measured curve held at its trusted grid indices, or all zeros (flat) when the trusted
    range contradicts itself; unchanged when the range says nothing (levels below 2). */
std::vector<double> trustedCurve (const std::vector<double>& curveDb, const device::TrustedRange& range);

/** The curve held flat below 50 Hz, where measurements are not to be believed. */
std::vector<double> holdBelow50Hz (const std::vector<double>& curveDb, const std::vector<double>& gridHz);

/** A curve between the two neighbouring positions' curves by norm, interpolated in dB. */
std::vector<double> curveBetween (const std::vector<std::vector<double>>& curves, const std::vector<double>& norms,
                                  double x);

/** A level control's curve at position x (0 .. 1) on its grid; empty when it has none. */
std::vector<double> toneCurveAt (const device::ToneControl& control, const std::vector<double>& gridHz, double x);

/** Frequency and Q of the frequency selector named name at its current value (from values
    without inserting, else its default, else its reference); false when there is none. */
bool selectorFrequency (const std::vector<device::ToneControl>& controls, const device::Settings& values,
                        const std::string& name, double& hz, double& q);

/** Samples for a section's impulse response to decay by 60 dB, from its largest pole
    radius; the cap for a pole on or outside the unit circle. */
std::int32_t decaySamples (double a1, double a2, std::int32_t cap);

/** The tone band cascade of one placement: the block in force, and per section a glide from
    the coefficients reached to new ones over the sections' own decay time, so that a tone
    change does not click. States are cleaned every 64 samples.
    Audio thread: safe (everything). */
class BandCascade
{
public:
    /** No sections, every state, glide and the cleaning count zero (prepare). */
    void reset() noexcept;
    /** Takes a new block: sections new to the cascade start afresh at their coefficients
        with zero states; the others glide toward theirs when next run. */
    void adopt (const BandBlock& block) noexcept;
    /** Runs the cascade over n samples of channels 0 .. numChannels - 1 (at most 2) in place. */
    void process (float* const* channelData, int numChannels, int n, double sampleRateHz) noexcept;

private:
    /** One channel of one section: the coefficients it runs and its two states. */
    struct Channel
    {
        dsp::Biquad coefficients; ///< in use now
        float s1 = 0.0f;          ///< first state
        float s2 = 0.0f;          ///< second state
    };

    /** Runs section i over m samples from offset on 1 or 2 channels, gliding while its
        glide runs. */
    void applyBand (int i, float* const* channelData, int numChannels, int offset, int m) noexcept;

    BandBlock activeBands;                                       ///< the block in force
    std::array<dsp::Biquad, maxBandSections> bandNow {};         ///< coefficients reached per section
    std::array<dsp::Biquad, maxBandSections> bandFrom {};        ///< start of the running glide
    std::array<dsp::Biquad, maxBandSections> bandTo {};          ///< end of the running glide
    std::array<std::int32_t, maxBandSections> bandRampPos {};    ///< samples of the glide done
    std::array<std::int32_t, maxBandSections> bandRampLength {}; ///< glide length; 0 none
    std::int32_t bandFlushCount = 0;                             ///< samples since the last cleaning, 0 .. 63
    Channel bandChannel[maxBandSections][2] {};                  ///< per section and channel
};
} // namespace mirelka::rigplayer
