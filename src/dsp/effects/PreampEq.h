#pragma once

#include "dsp/core/Biquad.h"
#include "dsp/core/BlockView.h"
#include "dsp/core/Spec.h"

#include <array>

namespace dsp
{
/** The amp block's equaliser: thirteen second-order sections in double precision, a
    high-pass and a low-pass of 6 to 48 dB per octave (up to four sections each), a low
    shelf, three peaking bands and a high shelf, all from the matched designs so corners and
    bells keep their place near Nyquist. Only active sections run. A new design keeps the
    filter states, so sweeping a knob does not click. A switch (the high-pass, the low-pass,
    band 3 or the gains turned on or off) fades from the sections that ran to the new ones over
    15 ms, as the chain's block switches do.

    Section order: 0..3 high-pass, 4..7 low-pass, 8 low shelf, 9..11 bands 1..3, 12 high
    shelf; an unused section holds the identity.

    Audio thread: safe (setSettings, process, reset); prepare runs while audio is stopped. */
class PreampEq
{
public:
    static constexpr int sectionCount = 13;
    static constexpr int lowShelfSection = 8;
    static constexpr int firstBandSection = 9;
    static constexpr int highShelfSection = 12;

    /** The whole EQ as the parameters give it; compared exactly to decide on a redesign. */
    struct Settings
    {
        bool hpfOn = false;      ///< high-pass on
        double hpfHz = 80.0;     ///< high-pass corner
        int hpfSlope = 12;       ///< dB per octave: 6, 12, 18, 24 or 48
        double lowDb = 0.0;      ///< low shelf gain
        double lowHz = 100.0;    ///< low shelf corner
        double band1Db = 0.0;    ///< first peaking band gain
        double band1Hz = 400.0;  ///< its centre
        double band1Q = 0.7;     ///< its Q
        double band2Db = 0.0;    ///< second peaking band gain
        double band2Hz = 1000.0; ///< its centre
        double band2Q = 0.7;     ///< its Q
        bool band3On = false;    ///< third peaking band on
        double band3Db = 0.0;    ///< its gain
        double band3Hz = 3000.0; ///< its centre
        double band3Q = 8.0;     ///< its Q
        double highDb = 0.0;     ///< high shelf gain
        double highHz = 8000.0;  ///< high shelf corner
        bool lpfOn = false;      ///< low-pass on
        double lpfHz = 10000.0;  ///< low-pass corner
        int lpfSlope = 12;       ///< dB per octave: 6, 12, 18, 24 or 48
        bool gainsOn = true;     ///< the shelves and bands play (off while the device's own tone has them)
    };

    /** Each section's coefficients as designed, the identity where a section does not run:
        for drawing the curve, whose product over the sections is the EQ's response. */
    const std::array<Biquad, sectionCount>& displaySections() const noexcept { return display; }
    /** The rate the sections are designed for, Hz. */
    double designRate() const noexcept { return sampleRate; }

    /** Rate (48000 when not a positive finite number), channels clamped to 1..2, a design
        from the settings last given (flat before any), states zeroed. Any block size works. */
    void prepare (const Spec& spec) noexcept;

    /** Zeroes both states of every section and channel and ends a fade: nothing plays yet
        that a switch could click in. */
    void reset() noexcept;

    /** Redesigns (keeping the states) only when any field differs from the settings in
        force; doubles compared exactly, so a NaN always counts as a change. */
    void setSettings (const Settings& asked) noexcept;

    /** Runs the active sections in order on each channel up to the prepared count. A
        non-finite sample passes as it is and the sections hear silence in its place. */
    void process (const BlockView& block) noexcept;

private:
    /** One running section: double coefficients, float states per channel. */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; ///< coefficients
        float s1[2] {};                                          ///< first state per channel
        float s2[2] {};                                          ///< second state per channel
    };

    /** Designs every section from the settings and stores them; clear also zeroes the states. */
    void design (const Settings& asked, bool clear) noexcept;

    std::array<bool, sectionCount> active {};       ///< whether section k runs
    std::array<bool, sectionCount> fadingActive {}; ///< whether section k ran before the switch
    std::array<Section, sectionCount> fading {};    ///< the sections before the switch, while they fade out
    float fadeWeight = 1.0f;                        ///< share of the new sections, 0 .. 1
    float fadeStep = 1.0f;                          ///< its change per sample
    bool heard = false;                             ///< a block ran since prepare or reset: a switch fades
    std::array<Biquad, sectionCount> display {};    ///< each section's coefficients, for drawing
    std::array<Section, sectionCount> sections {};  ///< the running filters
    Settings settings;                              ///< the settings of the current design
    double sampleRate = 48000.0;                    ///< Hz
    int channels = 1;                               ///< channels processed, 1 or 2
};
} // namespace dsp
