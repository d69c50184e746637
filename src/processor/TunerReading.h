#pragma once

#include "dsp/tuner/PitchTracker.h"
#include "dsp/tuner/StrobeTracker.h"
#include "dsp/tuner/TunerEngine.h"
#include "processor/LatestRecord.h"

#include <array>
#include <cstdint>
#include <functional>

class AnalysisRing;
struct Product;

/** The tuner displays as "tuner_display" names them. */
enum TunerDisplayMode : int32_t
{
    tunerNeedle = 0,
    tunerStrobe = 1,
    tunerPoly = 2,
    tunerAuto = 3
};

/** What the tuner displays show, as one record: the needle, the level's steadiness with the
    mains hum it recognised, the strobe and the per-string readings. */
struct TunerView
{
    /** One strobe partial (harmonics 1, 2 and 4 of the note). */
    struct StrobePartial
    {
        bool enabled = false;           ///< the harmonic lies below 0.45 of the sample rate
        bool settled = false;           ///< its phase is followed
        float wheel = 0.0f;             ///< the wheel's angle, turns 0..1
        float driftRate = 0.0f;         ///< turns per second, scaled so that +1 Hz at A4 reads 1
        float relativeAmplitude = 0.0f; ///< over the strongest settled partial's
    };

    uint32_t serial = 0;           ///< raised by every publication
    bool reading = false;          ///< the reading runs: an editor is open and the TUNER block is on
    int32_t display = tunerNeedle; ///< the display in use (a TunerDisplayMode)
    bool polyView = false;         ///< editors show the per-string face
    float referenceHz = 440.0f;    ///< A4 of every note below
    int32_t tuningRow = 0;         ///< the row of tunerTunings in use

    /** The needle's pitch (the median of the recent ones); 0 for none, and for a tone on a
        mains harmonic that has not yet shown itself to be a string (no attack) or hum. */
    float frequencyHz = 0.0f;
    int32_t note = -1;      ///< nearest MIDI note of frequencyHz; -1 none, or while it is hum
    float cents = 0.0f;     ///< the needle's offset from that note, smoothed; kept through silence
    int32_t steadiness = 0; ///< the level: 0 changing, 1 attack, 2 steady
    int32_t mainsHz = 0;    ///< mains hum heard: 50, 60 or 0

    bool strobeShown = false;                 ///< the strobe display is chosen and reading
    bool strobeActive = false;                ///< the strobe follows a note now
    int32_t strobeNote = -1;                  ///< the note the strobe is tuned to, -1 none
    double strobeTargetHz = 0.0;              ///< that note's frequency
    std::array<StrobePartial, 3> partials {}; ///< harmonics 1, 2, 4

    TunerEngine::TunerReadings strings {}; ///< the per-string readings
};

/** Reads the tuner on the processor's timer: turns the newest samples of the tuner feed into
    the needle, the steadiness and mains reading, the strobe and the per-string readings of
    the display chosen in the settings, and publishes them as one TunerView.

    While the reading is shut (no editor open, or the TUNER block off) a tick only keeps the
    tuning and the display flags current: nothing is read, analysed or copied.
    Message thread only (the timer), except view(), which any thread may call. */
class TunerReading
{
public:
    /** A wrapping millisecond counter. */
    using Clock = std::function<uint32_t()>;

    /** How much work the ticks did, for showing that a shut reading does none. */
    struct Work
    {
        uint64_t pitchReads = 0;  ///< windows the needle and level read
        uint64_t strobeReads = 0; ///< strobe runs over new samples
        uint64_t polyReads = 0;   ///< per-string analysis steps
        uint64_t publishes = 0;   ///< views published
    };

    /** A reading for product's settings and lowest tuner frequency; the clock is the
        framework's millisecond counter. */
    explicit TunerReading (const Product& product);

    /** Replaces the clock (tests drive the time rules with their own). */
    void setClock (Clock clock);

    /** One timer tick: applies the tuning and reference of the settings and, when open,
        reads the ring at sampleRateHz (0 or less: not prepared) for the display chosen. */
    void tick (const AnalysisRing& ring, double sampleRateHz, bool open);

    /** The newest published view. Any thread. */
    TunerView view() const noexcept { return published.read(); }

    /** The per-string analysis (its tuning and readings). */
    const TunerEngine& engine() const noexcept { return poly; }
    /** The needle's pitch and level reading. */
    const PitchTracker& pitch() const noexcept { return needle; }
    /** The strobe. */
    const StrobeTracker& strobe() const noexcept { return wheel; }
    /** The work done so far. */
    const Work& work() const noexcept { return done; }

private:
    void publish (bool open, int mode, float referenceHz, int row);

    const Product& product;
    int* displaySetting;
    int* referenceSetting;
    int* tuningSetting;
    int* floorSetting;
    Clock clock;

    PitchTracker needle;
    StrobeTracker wheel;
    TunerEngine poly;
    double preparedRateHz = 0.0;
    bool shutPublished = false;
    TunerView last;
    LatestRecord<TunerView> published;
    Work done;
};
