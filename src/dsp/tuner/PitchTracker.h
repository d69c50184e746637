#pragma once

#include "dsp/core/Fft.h"

#include <array>
#include <cstdint>
#include <vector>

class AnalysisRing;

/** Measures the pitch of a single note for the needle tuner and watches for steady mains hum.

    Pitch: the normalised square difference function of a low-passed copy of the newest ring
    samples decimated to about 12 kHz (its autocorrelation through an FFT), refined over
    several periods; the median of the last
    five detections is the reading. Mains: a history of level and pitch decides when a steady
    tone sounds (not a decaying string); only a steady tone within 3.5 cents of a harmonic of
    50 or 60 Hz counts as mains.
    Runs on the message thread (the processor's timer); not for the audio thread. */
class PitchTracker
{
public:
    PitchTracker();

    /** Sets up for a sample rate (no-op unless it is positive and differs from the last);
        empties the pitch list and the level history. */
    void configure (double sampleRateHz);

    /** One timer tick: reads the ring, detects the pitch, updates the median, the smoothed
        cents and the mains watch. lowestTunerHz is the product's lowest tuner frequency,
        floorDb and referenceHz the tuner settings; nowMs the wrapping millisecond tick. */
    void update (const AnalysisRing& ring, double lowestTunerHz, double floorDb, double referenceHz, uint32_t nowMs);

    /** How many ticks analysed the ring anew. A tick whose ring has had no samples since the
        last analysis, at the same settings, reuses that analysis (a host that stopped playing
        leaves the ring still). */
    int analyses() const noexcept { return analysed; }

    /** Pitch of x[0..n) in Hz, 0 when there is none (too short, too quiet or unclear). */
    float detectPitch (const float* x, int n);

    /** Spread (max - min) of the history's levels in dB over entries from fromMs on; -2000
        when none qualifies. */
    float recentRange (uint32_t fromMs, uint32_t toMs) const noexcept;

    /** Least-squares slope of the history's levels in dB per second over entries younger
        than windowMs; -1e9 when 7 or fewer qualify or the fit is degenerate. */
    double recentTrend (uint32_t windowMs, uint32_t nowMs) const noexcept;

    /** Median of the recent pitches in Hz, 0 when none. */
    float medianHz() const noexcept { return median; }
    /** Smoothed cents of the median from its nearest note (the in-tune light). */
    float smoothedCents() const noexcept { return smoothed; }
    /** The mains frequency heard: 50, 60 or 0. */
    int mainsHz() const noexcept { return mains; }
    /** The reference used for notes (440 when the setting is not positive). */
    float referenceHz() const noexcept { return reference; }
    /** Samples per decimated sample for the current rate. */
    int decimation() const noexcept { return factor; }
    /** Watch state: 0 quiet or decaying, 1 attack, 2 steady. */
    int watchState() const noexcept { return watch; }
    /** During an attack, how far in dB the level has fallen from its highest since the attack
        began (a string falls at once, hum holds its level); 0 otherwise. */
    float fallSinceAttackDb() const noexcept;

private:
    struct Section
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    struct Entry
    {
        uint32_t timeMs = 0;
        float levelDb = 0.0f;
        float hz = 0.0f;
    };

    void updateMedian (float pitchHz, uint32_t nowMs);
    void watchMains (double level, uint32_t nowMs);
    // The first of n input samples that detectPitch reads.
    int firstRead (int n) const noexcept;
    // The autocorrelation of the decimated samples at every lag, through the FFT.
    void autocorrelate() noexcept;
    double differenceAt (int lag) const noexcept;
    // Index of the entry whose age is nearest targetMs within 30 ms (newer wins ties), or -1.
    int entryNear (uint32_t targetMs, uint32_t nowMs) const noexcept;
    const Entry& entryAt (int newestFirst) const noexcept;

    double lowestHz = 40.0;
    double floorAmplitude = 0.001;
    double sampleRate = 48000.0;
    int factor = 4;
    std::array<Section, 2> lowpass;
    std::vector<float> decimated;
    std::vector<float> nsdf;
    std::vector<double> energyPrefix;
    std::vector<double> refine;
    dsp::Fft transform;
    std::vector<float> padded, spectrum, lags;
    double lastSampleRate = 0.0;
    // The last analysis and what it was made of.
    struct Analysis
    {
        bool valid = false;
        uint32_t total = 0;
        double rate = 0.0, lowestHz = 0.0, floorAmplitude = 0.0;
        float pitch = 0.0f;
        double level = 0.0;
    } last;
    int analysed = 0;
    std::vector<float> block;
    std::vector<float> recentHz;
    uint32_t lastPitchMs = 0;
    float reference = 440.0f;
    float median = 0.0f;
    float smoothed = 0.0f;
    std::array<Entry, 256> entries {};
    int entryCount = 0;
    int head = 0;
    int watch = 0;
    uint32_t attackMs = 0, quietMs = 0, lastPushMs = 0;
    float peakDb = -1000.0f;
    uint32_t dropMs = 0;
    int mains = 0;
};

/** 50 or 60 when f lies within toleranceCents (3.5 unless given) of one of the first four
    harmonics of that mains frequency (50 tried first), else 0; 0 for f <= 0. */
int detectMains (double frequencyHz, double toleranceCents = 3.5) noexcept;

/** Offset of the vertex of the parabola through (-1, a), (0, b), (1, c), clamped to [-1, 1];
    0 when the parabola is flat. */
double parabolicVertex (double a, double b, double c) noexcept;
