#pragma once

#include <array>
#include <cstdint>
#include <vector>

class AnalysisRing;

/** Drives the strobe display: follows the phase of a note's fundamental and of its 2nd and
    4th harmonics against exact reference oscillators at the target frequency (quadrature
    detection through four cascaded one-pole filters, as a lock-in amplifier does). The phase
    drift gives a wheel angle that turns at a speed proportional to the tuning error, and a
    drift rate in turns per second (scaled to A4, so +1 Hz at 440 Hz reads 1).
    Runs on the message thread (the processor's timer); not for the audio thread. */
class StrobeTracker
{
public:
    /** One detected partial (harmonic 1, 2 or 4). */
    struct Partial
    {
        bool active = false;    ///< its frequency lies below 0.45 of the sample rate
        double phase = 0.0;     ///< reference oscillator phase, cycles 0..1
        double increment = 0.0; ///< frequency / sample rate
        double cosine = 1.0, minusSine = 0.0;
        double stepCosine = 1.0, stepMinusSine = 0.0;
        std::array<double, 4> inPhase {}, quadrature {};
        double previousI = 0.0, previousQ = 0.0;
        double magnitude = 0.0; ///< detected amplitude (half the partial's peak)
        int32_t settleCount = 0;
        bool locked = false;            ///< settled and above -24 dB of the peak
        double cycles = 0.0;            ///< accumulated drift in cycles of the fundamental
        double wheel = 0.0;             ///< the strobe wheel's angle, turns 0..1
        double driftRate = 0.0;         ///< smoothed drift, turns per second scaled to A4
        float relativeMagnitude = 0.0f; ///< magnitude over the strongest locked partial's
    };

    /** Harmonic number of each partial. */
    static constexpr std::array<int, 3> harmonics { 1, 2, 4 };

    StrobeTracker();

    /** Sets up for a sample rate (the processor calls it with the pitch tracker's) and resets. */
    void configure (double sampleRateHz);

    /** Clears the note, the counters, the gate and every partial; a restart stays pending. */
    void reset() noexcept;

    /** One tick in strobe mode: picks the note from the pitch tracker's median (0 when none),
        retunes when the note or the reference changes and runs the new ring samples. */
    void update (const AnalysisRing& ring, double medianHz, double referenceHz, double floorDb);

    /** The display is not the strobe (or the tuner is off): the next strobe tick restarts
        from the newest samples. */
    void leaveStrobe() noexcept;

    /** Skips n samples: the oscillators run on, everything measured is cleared. */
    void advance (int64_t n) noexcept;

    /** Clears what the partials measured; phases and the gate stay. */
    void clearPartials() noexcept;

    /** The three partials (harmonics 1, 2, 4). */
    const std::array<Partial, 3>& partials() const noexcept { return parts; }
    /** MIDI note tracked, -1 none. */
    int note() const noexcept { return trackedNote; }
    /** The tracked note's frequency in Hz. */
    double targetHz() const noexcept { return target; }
    /** Whether the loop ran on this tick (a note is chosen). */
    bool active() const noexcept { return running; }
    /** Whether the last tick was a strobe tick. */
    bool strobeMode() const noexcept { return inStrobe; }
    /** Samples each partial must stay above -24 dB before it locks. */
    int settleSamples() const noexcept { return settle; }
    /** Whether the level gate is open. */
    bool gateOpen() const noexcept { return gate; }

private:
    void retune (int note, float referenceHz);
    void tick (double x) noexcept;

    double sampleRate = 0.0;
    double smoothing = 0.0;
    double target = 0.0;
    double magnitudePeak = 0.0;
    double peakDecay = 1.0;
    double threshold = 1e-6;
    double fastPower = 0.0, powerPeak = 0.0;
    double fastCoefficient = 0.0;
    double energy = 0.0;
    double slowPower = 0.0;
    double slowCoefficient = 0.0;
    double armedLevel = 0.0;
    bool gate = false, armed = false;
    int32_t armedCount = 0;
    int32_t armedLimit = 0;
    int32_t trackedNote = -1;
    float reference = 0.0f;
    bool noteValid = false, restartPending = true, inStrobe = false, running = false;
    uint32_t readCursor = 0;
    int32_t sampleCount = 0;
    int32_t settle = 0;
    std::array<Partial, 3> parts {};
    std::vector<float> readBuffer;
};
