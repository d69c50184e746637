#pragma once

#include "dsp/core/FftDouble.h"
#include "dsp/tuner/Tuning.h"

#include <Eigen/Core>

#include <array>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

class AnalysisRing;

/** Measures every string of the selected tuning at once from a strum: for each string whether
    it sounds, its frequency, its deviation from the target in cents with an uncertainty, and
    its level.

    It works on a copy of the input decimated to about 2400 Hz, watches for plucks, and after
    each pluck analyses the newest one to 1.7 seconds: a windowed spectrum, peak picking and
    assignment of peaks to strings, a joint fit of every string's harmonics as damped
    sinusoids (Levenberg-Marquardt in bands of neighbouring partials, with priors from each
    string's harmonic model), and an evaluation per string that must agree between the two
    halves of the window. It keeps its own estimate of mains hum so that hum harmonics are not
    taken for strings. One analysis is spread over several timer ticks under a work budget.

    Runs on the message thread (the processor's timer); it reads the audio only through the
    AnalysisRing and allocates nothing after prepare. Not for the audio thread. */
class TunerEngine
{
public:
    /** One string's published result. */
    struct StringReading
    {
        uint8_t state = 0;       ///< 0 not heard, 1 heard but no reading, 2 reading, 3 reading > 100 cents off
        float cents = 0.0f;      ///< 1200 log2 (measured / target)
        float measuredHz = 0.0f; ///< the string's measured fundamental
        float targetHz = 0.0f;   ///< the string's target
        float sigmaCents = 0.0f; ///< uncertainty of cents
        float levelDb = -200.0f; ///< 20 log10 of the string's strength; -200 none
    };

    /** One analysis result. */
    struct TunerReadings
    {
        int32_t stringCount = 6;                 ///< strings of the tuning
        std::array<StringReading, 6> strings {}; ///< lowest place first, as the tuning lists them
        float windowMs = 0.0f;                   ///< analysis window length
        double endSeconds = 0.0;                 ///< the window's end in seconds of input since the reset
        int32_t onsetCount = 0;                  ///< the onset count when the analysis started
        bool single = false;                     ///< exactly one string was confirmed
    };

    /** One spectral peak of the analysed segment. */
    struct Peak
    {
        double hz = 0.0;
        double magnitude = 0.0;
        bool valid = false; ///< not masked as a side lobe of a stronger peak
    };

    /** A frequency taken by a string's harmonic (hard) or by hum or a hint (soft). */
    struct Claim
    {
        double hz = 0.0;
        bool soft = false;
    };

    /** How a string was started in the segment. */
    struct StringSlot
    {
        int32_t source = 0;            ///< 0 none, 1 its own peak, 2 a claimed peak
        bool softClaimOnly = false;    ///< that claimed peak was claimed by soft claims only
        double loHz = 0.0, hiHz = 0.0; ///< the string's search range
        int32_t harmonicCount = 1;     ///< harmonics followed, 1..40
    };

    /** A Gaussian prior; sigma 0 means none. */
    struct Prior
    {
        double mean = 0.0;
        double sigma = 0.0;
    };

    /** One damped sinusoid 2|A| e^(-decay t) cos (omega t + arg A) of the segment's model. */
    struct Partial
    {
        int32_t string = -1;     ///< string index, -1 for a hum harmonic
        int32_t harmonic = 1;    ///< 1..40 for strings, 1..20 for hum
        bool seed = false;       ///< of a string started on a claimed peak: placed from the residual
        bool outOfRange = false; ///< above 1.02 upperRangeHz when made: fitted, not used for estimates
        bool active = true;      ///< included in fits
        double omega = 0.0;      ///< radians per decimated sample
        double decay = 0.0;      ///< amplitude decay per sample
        std::complex<double> amplitude {};
        Prior omegaPrior, decayPrior;
        double omegaLo = 0.0, omegaHi = 3.141592653589793;              ///< bounds omega may not leave
        double omegaVariance = std::numeric_limits<double>::infinity(); ///< from the last fit
    };

    /** Neighbouring partials fitted together. */
    struct Band
    {
        int32_t first = 0, count = 0; ///< partials [first, first + count) of the sorted list
        int32_t binLo = 0, binHi = 0; ///< FFT bins covered, at most 512
        double residualEnergy = 0.0;  ///< energy of the bins once the other bands are removed
        double residualCost = 0.0;    ///< energy left once this band's partials are removed too
        double cost = 0.0;            ///< residualCost / noiseScale plus the prior cost
    };

    /** A string's harmonic model f_h = h F0 sqrt (1 + B h^2). */
    struct StringModel
    {
        bool valid = false;
        double logF0 = 0.0;         ///< natural log of F0 in the unit of the points
        double inharmonicity = 0.0; ///< B, within [0, 0.003]
        double varLogF0 = 0.0, covariance = 0.0, varInharmonicity = 0.0;
    };

    /** A point of a model fit: u = h^2, y = ln (omega / h). */
    struct ModelPoint
    {
        double u = 0.0, y = 0.0, variance = 0.0;
        bool active = true;
        bool fixed = false; ///< never rejected as an outlier
    };

    static constexpr int historySize = 16384;
    static constexpr int readSize = 24576;
    static constexpr int maxFft = 8192;
    static constexpr int maxPeaks = 1024;
    static constexpr int maxClaims = 128;
    static constexpr int maxPartials = 128;
    static constexpr int maxBands = 128;
    static constexpr int maxBandBins = 512;
    static constexpr int maxBandPartials = 8;
    static constexpr int maxHarmonics = 40;
    /** Work units one step may spend before it yields to the next tick. */
    static constexpr double workBudget = 2000000.0;

    TunerEngine();
    ~TunerEngine();

    /** One timer tick: reads new ring samples, feeds them and advances the analysis. */
    void analyse (const AnalysisRing& ring, double sampleRateHz, double floorDb);

    /** Takes a tuning row (string count clamped to 1..6) and a reference (440 when not
        positive); retargets when either changed. */
    void setTuning (const Tuning& tuning, double referenceHz);

    /** Sizes every buffer for a sample rate (at least 8000 Hz is assumed) and resets. */
    void prepare (double sampleRateHz);

    /** Clears the feeding and the analysis state and the published readings. */
    void reset();

    /** Recomputes the targets from the tuning and reference; cancels a running analysis and
        clears the published readings. */
    void updateTargets();

    /** The processor's display modes: Poly and Auto run the engine, Needle and Strobe (and
        a tuner switched off) reset it once. display 0 Needle, 1 Strobe, 2 Poly, 3 Auto. */
    void tick (const AnalysisRing& ring, int display, bool tunerOn, double sampleRateHz, double floorDb);

    /** The latest confirmed readings. */
    const TunerReadings& published() const noexcept { return publishedReadings; }
    /** Whether editors show the poly display. */
    bool polyView() const noexcept { return poly; }
    /** The tuning in use. */
    const Tuning& tuning() const noexcept { return current; }

    /** Feeds raw input samples through the front filters and the decimator. */
    void pushSamples (const float* x, int n);
    /** Advances the scheduling and the running analysis by one tick's budget. */
    void step();

    // Analysis steps, public for tests and the benchmark.

    /** Hann-windowed spectrum of decimated samples [start, start + n) with its noise, peaks,
        string assignment and partial list; false when the segment is quieter than the floor. */
    bool buildSpectrum (uint64_t start, int n);
    /** 0 free, 1 claimed by a string, 2 claimed only softly. */
    int claimOf (double hz, double seconds) const noexcept;
    /** Looks for mains hum in the quiet stretch before now. */
    void analyseHum();
    /** Hann-windowed DFT of `count` history samples at hz. */
    std::complex<double> hannDft (uint64_t start, int count, double hz);
    /** Sorts the partials and groups them into bands. */
    void groupBands();
    /** Refits band b in sweep `sweep` with priors from the string models. */
    void refitBand (int b, int sweep);
    /** Fits band b; returns its cost. */
    double fitBand (int b, int iterationLimit, bool commitOnly);
    /** The weighted model fit over points. */
    static StringModel fitStringModel (ModelPoint* points, int count);
    /** String s's model from its fitted partials, leaving out partial `excluded` (-1 none). */
    StringModel stringModel (int s, int excluded);

    // Inspection for tests and the benchmark.

    /** Input samples per decimated sample and the decimated rate. */
    double decimatedRate() const noexcept { return decimatedRateHz; }
    int decimation() const noexcept { return decimationFactor; }
    /** Decimated samples since the last reset. */
    uint64_t decimatedCount() const noexcept { return decimated; }
    /** Plucks counted since the reset, and when the latest began (decimated samples). */
    int onsetCount() const noexcept { return onsets; }
    uint64_t onsetTime() const noexcept { return onsetAt; }
    /** Whether an analysis is under way, and its window. */
    bool running() const noexcept { return jobRunning; }
    uint64_t jobStart() const noexcept { return jobFirst; }
    int jobLength() const noexcept { return jobSamples; }
    /** Work units spent by the last step (or by the calls since it). */
    double work() const noexcept { return workDone; }
    /** Work the last step had spent before its final unit: under the budget, or it would
        have yielded before that unit. */
    double workBeforeFinalUnit() const noexcept { return workBeforeLast; }
    /** The decimated count when the latest analysis started. */
    uint64_t lastAnalysisStartCount() const noexcept { return lastAnalysisStart; }
    /** The latest mains hum found: fundamental (0 none) and harmonics as bits 1..20. */
    double humF0() const noexcept { return humFundamental; }
    uint32_t humMask() const noexcept { return humHarmonics; }
    /** Sets the hum a hand-run analysis claims and fits. */
    void setHum (double f0, uint32_t mask) noexcept
    {
        jobHumF0 = f0;
        jobHumMask = mask;
    }
    /** The search limits of the current tuning. */
    double upperRangeHz() const noexcept { return upperRange; }
    double maxAnalysisHz() const noexcept { return maxAnalysis; }
    /** Target of string s. */
    double targetHz (int s) const noexcept { return targets[(size_t) s]; }
    /** The segment's noise floor (bin magnitude) and the fits' variance unit. */
    double noiseMagnitude() const noexcept { return noiseMag; }
    double noiseScale() const noexcept { return noiseUnit; }
    /** The segment's peaks. */
    int peakCount() const noexcept { return peaksFound; }
    const Peak& peak (int i) const noexcept { return peaks[(size_t) i]; }
    /** How string s was started, and where harmonic h of it was found or predicted. */
    const StringSlot& slot (int s) const noexcept { return slots[(size_t) s]; }
    double harmonicHz (int s, int h) const noexcept { return harmonicsHz[(size_t) s][(size_t) h]; }
    /** The partials (sorted by frequency once grouped) and the bands. */
    int partialCount() const noexcept { return partialsUsed; }
    const Partial& partial (int i) const noexcept { return partials[(size_t) i]; }
    Partial& partial (int i) noexcept { return partials[(size_t) i]; }
    int bandCount() const noexcept { return bandsUsed; }
    const Band& band (int i) const noexcept { return bands[(size_t) i]; }
    /** The segment's natural bin spacing (radians per sample), FFT size and length. */
    double resolution() const noexcept { return naturalBin; }
    int fftSize() const noexcept { return fftPoints; }
    int segmentLength() const noexcept { return segmentSamples; }
    /** The quietest analysable RMS; setting it here stands until analyse gets a new floor. */
    double floorAmplitude() const noexcept { return floorLevel; }
    void setFloorAmplitude (double a) noexcept
    {
        floorLevel = a;
        floorKnown = true;
    }
    /** A frequency hint for string s, claimed softly by the next assignment. */
    void setHint (int s, double hz) noexcept { hintHz[(size_t) s] = hz; }
    /** Adds to a partial list being built by hand (tests); false when full. */
    bool addPartial (const Partial& p) noexcept;
    /** Empties the partial list. */
    void clearPartials() noexcept { partialsUsed = 0; }
    /** A partial's amplitude at the middle of the segment, 2 |A| e^(-decay n / 2). */
    double partialStrength (const Partial& p) const noexcept;
    /** Copies decimated samples straight into the history (tests and the benchmark). */
    void pushDecimatedSamples (const float* y, int n);

private:
    struct Section
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double s1 = 0, s2 = 0;
        double run (double x) noexcept
        {
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    void pushDecimated (double y, double energy);
    int advanceAnalysis();
    void publish();
    void runFft (std::complex<double>* data, int n);
    float historyAt (uint64_t i) const noexcept { return history[(size_t) (i % historySize)]; }

    // Spectrum and assignment.
    void estimateNoise();
    void findPeaks();
    void assignStrings();
    void fitStringHarmonics (int s, double f0, double seconds);
    void buildPartials();
    void addClaim (double hz, bool soft) noexcept;

    // Fitting.
    void partialSpectrum (const Partial& p, int binLo, int count, std::complex<double>* P, std::complex<double>* M,
                          std::complex<double>* dP, std::complex<double>* dM);
    double bandResidual (int b, const Partial* fitted, int p, bool withJacobian);
    double priorCost (const Partial* fitted, int p) const noexcept;
    void subtractPartial (const Partial& p, int binLo, int count, std::complex<double>* bins);

    // Evaluation.
    void fixOctaves();
    void measureStrengths();
    void evaluateString (int s, TunerReadings& block, double toleranceCents);
    void noteHint (int s, double hz, bool allowed);
    void combinedEstimate (int s, int t, double& hz, double& sigmaCents);
    bool isShared (const Partial& p) const noexcept;
    bool stringExplainsEnergy (int s);
    bool hasLowerFundamental (int s, double hz, double b) const noexcept;
    bool nearMainsMultiple (double hz, double b) const noexcept;
    bool isHumHarmonic (double hz, double b) const noexcept;
    int fundamentalOf (int s) const noexcept;

    // Tuning.
    Tuning current = tunerTunings[0];
    double referenceHz = 440.0;
    std::array<double, 6> targets {};
    std::array<int32_t, 6> order {};
    double upperRange = 750.0;
    double maxAnalysis = 800.0;

    // Rates and front filters.
    double sampleRate = 48000.0;
    double decimatedRateHz = 2400.0;
    int decimationFactor = 20;
    std::array<Section, 4> lowpass {};
    Section highpass {};
    double highEnergyAccumulator = 0.0;
    int decimationPhase = 0;

    // Levels and onsets.
    double floorLevel = 0.001;
    std::vector<float> history;
    uint64_t decimated = 0;
    double fastCoefficient = 0.0;
    int onsetStep = 24;
    int stepPhase = 0;
    double energy1 = 0.0, energy2 = 0.0;
    std::array<double, 15> energyHistory {};
    bool onsetSeen = false;
    uint64_t onsetAt = 0;
    int onsets = 0;

    // Scheduling.
    uint64_t lastAnalysisStart = 0;
    int settleSamples = 600, repeatGap = 480, minWindow = 2400;
    int lastAnalysisOnset = -1;

    // Hum.
    double humFundamental = 0.0;
    uint32_t humHarmonics = 0;
    double jobHumF0 = 0.0;
    uint32_t jobHumMask = 0;

    // The running job.
    bool jobRunning = false;
    int jobOnset = 0;
    uint64_t jobFirst = 0;
    int jobSamples = 0;
    int pass = 0, jobState = 0, sweep = 0, bandCursor = 0, stringCursor = 0, hintRepeats = 0;
    bool hintRaised = false;
    std::array<std::array<double, 6>, 2> halfDecay {};
    std::array<bool, 3> passHadSound {};

    // Per analysis.
    std::array<double, 6> hintHz {};
    double workDone = 0.0;
    double workBeforeLast = 0.0;
    std::array<double, 6> strength {};
    double loudest = 0.0;
    bool humUnexplained = false;

    // Power.
    double powerCoefficient = 0.0, power = 0.0, peakPower = 0.0;
    bool afterOnset = false;
    uint64_t lastHumRun = 0;
    bool readerStarted = false;
    uint32_t readCursor = 0;
    std::vector<float> readBuffer;

    // Spectrum.
    int segmentSamples = 0, fftPoints = 0;
    double naturalBin = 0.0;
    std::vector<std::complex<double>> spectrum;
    // The hum finder's own transform: it may run between the ticks of an analysis that still
    // needs the segment's spectrum.
    std::vector<std::complex<double>> humSpectrum;
    std::vector<double> humMagnitudes;
    std::vector<double> magnitudes;
    std::vector<double> scratch;
    std::array<std::unique_ptr<dsp::FftDouble>, 14> ffts; // by log2 of the size
    double noisePower = 0.0, noiseMag = 0.0, noiseUnit = 1.0;
    std::vector<Peak> peaks;
    int peaksFound = 0;
    double maxPeakMagnitude = 0.0, peakThreshold = 0.0;
    std::array<Claim, maxClaims> claims {};
    int claimCount = 0;
    std::array<StringSlot, 6> slots {};
    std::array<std::array<double, maxHarmonics + 1>, 6> harmonicsHz {};

    // Fitting.
    std::vector<Partial> partials, savedPartials;
    int partialsUsed = 0, savedPartialsUsed = 0;
    std::vector<Band> bands, savedBands;
    int bandsUsed = 0, savedBandsUsed = 0;
    std::vector<std::complex<double>> observed, bandScratch;
    // Per fitted partial: its transform P, the mirror M and their derivatives.
    std::vector<std::complex<double>> modelP, modelM, modelDP, modelDM;
    Eigen::MatrixXd jacobian; // rows: real and imaginary part of each bin
    Eigen::VectorXd residual;
    Eigen::MatrixXd normal, trial;
    Eigen::VectorXd gradient, solution;
    double ridge = 0.0;

    // Results.
    TunerReadings publishedReadings;
    std::array<TunerReadings, 3> passBlocks {};
    std::array<std::array<double, maxHarmonics + 1>, 6> harmonicWeight {};
    std::array<std::array<bool, maxHarmonics + 1>, 6> harmonicShared {};
    std::array<bool, 6> ambiguous {};
    std::array<double, 6> passDecay {};
    double windowSeconds = 1.0;

    // View.
    bool poly = true;
    bool ranThisTick = false;
    bool autoLatched = false, autoPoly = false;
    int autoOnset = 0;
    double lastSampleRate = 0.0;
    double lastFloorDb = 0.0;
    bool floorKnown = false;
};
