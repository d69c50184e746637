/*
 * Turns ring samples into tuning readings per string in two stages. pushSamples() filters and
 * decimates the input into a circular history and watches high-band energy for plucks; step()
 * picks a window after the latest pluck and works through it in small units, so one analysis can
 * stretch over several ticks. An analysis covers the whole window, then its two halves, and
 * publish() compares the three before replacing the readings. prepare() has to come before any
 * samples; analyse() calls it when the sample rate changes.
 */
#include "dsp/tuner/TunerEngine.h"

#include "dsp/tuner/AnalysisRing.h"
#include "dsp/tuner/Notes.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace
{
constexpr double pi = 3.141592653589793;
} // namespace

TunerEngine::TunerEngine()
{
    current.stringCount = 6;
    updateTargets();
}

TunerEngine::~TunerEngine() = default;

// The comparison protects the running job: updateTargets() cancels it and blanks the readings, so
// repeating the same tuning must do nothing. A NaN reference fails the test and becomes 440.
void TunerEngine::setTuning (const Tuning& tuning, double reference)
{
    const double r = reference > 0.0 ? reference : 440.0;
    bool same = current.stringCount == std::clamp (tuning.stringCount, 1, 6) && current.notes == tuning.notes;
    same = same && std::string_view (current.id) == std::string_view (tuning.id);
    if (same && r == referenceHz)
        return;
    current = tuning;
    current.stringCount = std::clamp (tuning.stringCount, 1, 6);
    referenceHz = r;
    updateTargets();
}

void TunerEngine::updateTargets()
{
    jobRunning = false;
    const auto t = stringTargets (current, referenceHz, decimatedRateHz);
    for (int i = 0; i < 6; ++i)
    {
        targets[(size_t) i] = t.targetHz[i];
        order[(size_t) i] = t.order[i];
    }
    upperRange = t.upperRangeHz;
    maxAnalysis = t.maxAnalysisHz;
    publishedReadings = {};
    publishedReadings.stringCount = current.stringCount;
    for (int i = 0; i < 6; ++i)
        publishedReadings.strings[(size_t) i].targetHz = (float) targets[(size_t) i];
}

void TunerEngine::prepare (double fs)
{
    fs = std::max (fs, 8000.0);
    sampleRate = fs;
    // 48000 Hz gives 20 and exactly 2400 Hz; 44100 Hz gives 18 and 2450 Hz, so the lengths below
    // derive from decimatedRateHz.
    decimationFactor = std::max (1, (int) std::lround (fs / 2400.0));
    decimatedRateHz = fs / decimationFactor;

    // 8th-order Butterworth low-pass at 0.36 of the decimated rate, run at the full rate.
    const double w = 2.0 * pi * 0.36 * decimatedRateHz / fs;
    // Twice the Q of each second-order section, which is why alpha is sin w / k with no further
    // factor of two.
    const double k[4] = { 1.01959116, 1.20268978, 1.79995244, 5.1258309 };
    for (int i = 0; i < 4; ++i)
    {
        const double alpha = std::sin (w) / k[i];
        auto& q = lowpass[(size_t) i];
        q = {};
        q.b0 = q.b2 = (1.0 - std::cos (w)) / 2.0 / (1.0 + alpha);
        q.b1 = (1.0 - std::cos (w)) / (1.0 + alpha);
        q.a1 = -2.0 * std::cos (w) / (1.0 + alpha);
        q.a2 = (1.0 - alpha) / (1.0 + alpha);
    }
    // The onset detector's high band.
    const double wh = 2.0 * pi * std::min (0.2 * fs, 1000.0) / fs;
    const double alpha = std::sin (wh) / 1.41421356;
    highpass = {};
    highpass.b0 = highpass.b2 = (1.0 + std::cos (wh)) / 2.0 / (1.0 + alpha);
    highpass.b1 = -(1.0 + std::cos (wh)) / (1.0 + alpha);
    highpass.a1 = -2.0 * std::cos (wh) / (1.0 + alpha);
    highpass.a2 = (1.0 - alpha) / (1.0 + alpha);

    // At 2400 Hz: 600 samples to settle after a pluck, a window of at least 2400, 480 between
    // repeats and an onset check every 24.
    settleSamples = (int) std::lround (0.25 * decimatedRateHz);
    minWindow = (int) std::lround (decimatedRateHz);
    repeatGap = (int) std::lround (0.2 * decimatedRateHz);
    onsetStep = std::max (4, (int) std::lround (0.01 * decimatedRateHz));
    fastCoefficient = 1.0 - std::exp (-1.0 / (0.008 * decimatedRateHz));
    powerCoefficient = 1.0 - std::exp (-1.0 / (0.05 * decimatedRateHz));

    history.assign (historySize, 0.0f);
    readBuffer.assign (readSize, 0.0f);
    spectrum.assign (maxFft, {});
    magnitudes.assign (maxFft / 2 + 1, 0.0);
    humSpectrum.assign (maxFft, {});
    humMagnitudes.assign (maxFft / 2 + 1, 0.0);
    scratch.assign (2 * (maxFft / 2 + 1), 0.0);
    // Slot i holds the transform of size 2^i, up to 8192 in slot 13; slot 0 stays empty. The sizes
    // do not depend on the sample rate, so a second prepare() keeps them.
    for (int i = 1; i < (int) ffts.size(); ++i)
        if (! ffts[(size_t) i])
            ffts[(size_t) i] = std::make_unique<dsp::FftDouble> (1 << i);
    peaks.assign (maxPeaks, {});
    partials.assign (maxPartials, {});
    savedPartials.assign (maxPartials, {});
    bands.assign (maxBands, {});
    savedBands.assign (maxBands, {});
    observed.assign (maxBandBins, {});
    bandScratch.assign (historySize, {});
    const size_t perPartial = (size_t) maxBandPartials * maxBandBins;
    modelP.assign (perPartial, {});
    modelM.assign (perPartial, {});
    modelDP.assign (perPartial, {});
    modelDM.assign (perPartial, {});
    jacobian.setZero (2 * maxBandBins, 4 * maxBandPartials);
    residual.setZero (2 * maxBandBins);
    normal.setZero (4 * maxBandPartials, 4 * maxBandPartials);
    trial.setZero (4 * maxBandPartials, 4 * maxBandPartials);
    gradient.setZero (4 * maxBandPartials);
    solution.setZero (4 * maxBandPartials);

    reset();
    updateTargets();
}

void TunerEngine::reset()
{
    decimated = 0;
    for (auto& q : lowpass)
        q.s1 = q.s2 = 0.0;
    highpass.s1 = highpass.s2 = 0.0;
    highEnergyAccumulator = 0.0;
    decimationPhase = 0;
    energy1 = energy2 = 0.0;
    stepPhase = 0;
    energyHistory = {};
    onsetSeen = false;
    onsetAt = 0;
    lastAnalysisStart = 0;
    // No onset count equals -1, so the first analysis after a reset does not wait for repeatGap.
    lastAnalysisOnset = -1;
    onsets = 0;
    humFundamental = 0.0;
    humHarmonics = 0;
    jobHumF0 = 0.0;
    jobHumMask = 0;
    jobRunning = false;
    power = peakPower = 0.0;
    afterOnset = false;
    lastHumRun = 0;
    readerStarted = false;
    std::fill (history.begin(), history.end(), 0.0f);
    publishedReadings = {};
    publishedReadings.stringCount = current.stringCount;
    for (int i = 0; i < 6; ++i)
        publishedReadings.strings[(size_t) i].targetHz = (float) targets[(size_t) i];
}

void TunerEngine::analyse (const AnalysisRing& ring, double fs, double floorDb)
{
    poly = true;
    if (! (fs > 0.0))
        return;
    if (fs != lastSampleRate)
    {
        prepare (fs);
        lastSampleRate = fs;
    }
    // floorKnown lets a first floor of 0 dB through, which equals lastFloorDb's starting value.
    // The result is an amplitude: -60 dB gives 0.001.
    if (! floorKnown || floorDb != lastFloorDb)
    {
        floorLevel = std::pow (10.0, floorDb / 20.0);
        lastFloorDb = floorDb;
        floorKnown = true;
    }
    const bool wasStarted = readerStarted;
    if (! readerStarted)
    {
        const uint32_t total = ring.total();
        // Starts up to 24576 samples back, about half a second at 48000 Hz, but no further than
        // the ring's total, so the unsigned subtraction cannot wrap.
        readCursor = total - std::min<uint32_t> ((uint32_t) readSize, total);
        readerStarted = true;
    }
    uint32_t skipped = 0;
    const int n = ring.readLatest (readCursor, readBuffer.data(), readSize, skipped);
    // The first read is exempt because no earlier samples adjoin it. Setting onsetAt before the
    // new samples are pushed keeps later windows clear of the gap.
    if (skipped > 0 && wasStarted)
    {
        // A gap in the input counts as a pluck without counting it.
        onsetAt = decimated;
        onsetSeen = true;
        jobRunning = false;
    }
    pushSamples (readBuffer.data(), n);
    step();
    ranThisTick = true;
}

void TunerEngine::tick (const AnalysisRing& ring, int display, bool tunerOn, double fs, double floorDb)
{
    const bool runs = tunerOn && fs > 0.0 && (display == 2 || display == 3);
    if (runs)
    {
        analyse (ring, fs, floorDb);
        if (display == 3)
        {
            int count = 0;
            for (int i = 0; i < publishedReadings.stringCount; ++i)
                count += publishedReadings.strings[(size_t) i].state >= 2 ? 1 : 0;
            if (publishedReadings.windowMs > 0.0f && count >= 1)
            {
                // A new pluck decides afresh; within one pluck the view can switch to poly but not
                // back. If a repeat confirms two strings, poly stays on even when the next repeat
                // confirms one.
                if (! autoLatched || publishedReadings.onsetCount != autoOnset)
                {
                    autoLatched = true;
                    autoOnset = publishedReadings.onsetCount;
                    autoPoly = count > 1;
                }
                else
                    autoPoly = autoPoly || count > 1;
            }
            poly = autoPoly;
        }
        return;
    }
    poly = tunerOn && fs > 0.0 ? false : display == 2;
    // The automatic choice belongs to the readings it came from, which the reset below drops:
    // kept, it would show the per-string face before anything was read again.
    autoLatched = autoPoly = false;
    if (ranThisTick)
    {
        reset();
        ranThisTick = false;
    }
}

void TunerEngine::pushSamples (const float* x, int n)
{
    if (history.empty())
        return;
    for (int i = 0; i < n; ++i)
    {
        const double v = std::isfinite (x[i]) ? x[i] : 0.0;
        double y = v;
        for (auto& q : lowpass)
            y = q.run (y);
        const double h = highpass.run (v);
        highEnergyAccumulator += h * h;
        // The phase carries over between calls, so the block size of the input does not change
        // which samples are kept.
        if (++decimationPhase >= decimationFactor)
        {
            pushDecimated (y, highEnergyAccumulator / decimationFactor);
            highEnergyAccumulator = 0.0;
            decimationPhase = 0;
        }
    }
    // Tiny or broken filter states become zero, so silence stays cheap and a fault heals.
    auto settle = [] (double& state) {
        if (! std::isfinite (state) || std::abs (state) < 1e-15)
            state = 0.0;
    };
    for (auto& q : lowpass)
    {
        settle (q.s1);
        settle (q.s2);
    }
    settle (highpass.s1);
    settle (highpass.s2);
}

// Leaves the energies and the onset detector untouched, so samples fed this way raise no onset.
void TunerEngine::pushDecimatedSamples (const float* y, int n)
{
    for (int i = 0; i < n; ++i)
    {
        history[(size_t) (decimated % historySize)] = y[i];
        ++decimated;
    }
}

void TunerEngine::pushDecimated (double y, double e)
{
    history[(size_t) (decimated % historySize)] = (float) y;
    ++decimated;
    energy1 += fastCoefficient * (e - energy1);
    energy2 += fastCoefficient * (energy1 - energy2);
    power += powerCoefficient * (y * y - power);
    peakPower = std::max (peakPower, power);

    if (++stepPhase < onsetStep)
        return;
    stepPhase = 0;
    // Taken before the new value goes in, so energy2 is compared with the previous 15 checks, 150
    // ms at 24 samples each. A pluck must more than double that maximum and also clear a small
    // absolute level, 4.5e-10 for a floor of 0.001.
    const double m = *std::max_element (energyHistory.begin(), energyHistory.end());
    std::copy_backward (energyHistory.begin(), energyHistory.end() - 1, energyHistory.end());
    energyHistory[0] = energy2;

    const double quiet = 0.03 * floorLevel;
    if (! (energy2 > 2.0 * m && energy2 > 0.5 * quiet * quiet))
        return;
    const auto doubleTrigger = (uint64_t) (0.15 * decimatedRateHz);
    // Measured from the latest trigger, 360 samples at 2400 Hz, so a chain of close triggers
    // counts once while onsetAt moves along with it.
    if (onsetSeen && decimated - onsetAt <= doubleTrigger)
        onsetAt = decimated; // a second trigger within 150 ms is the same pluck
    else
    {
        ++onsets;
        analyseHum();
        if (decimated > doubleTrigger)
        {
            peakPower = power;
            afterOnset = true;
        }
    }
    onsetSeen = true;
    onsetAt = decimated;
}

void TunerEngine::step()
{
    workDone = 0.0;
    workBeforeLast = 0.0;
    if (decimated - lastHumRun >= (uint64_t) decimatedRateHz)
        analyseHum();

    // A new pluck makes the job stale, and after 16384 samples the circular history begins to
    // overwrite its window; either ends it.
    if (jobRunning && ! (jobOnset == onsets && decimated - jobFirst < (uint64_t) historySize))
        jobRunning = false;

    if (! jobRunning)
    {
        const uint64_t earliest = onsetSeen ? onsetAt + (uint64_t) settleSamples : 0;
        if (decimated < earliest + (uint64_t) minWindow)
            return;
        if (lastAnalysisOnset == onsets && decimated - lastAnalysisStart < (uint64_t) repeatGap)
            return;
        // With a pluck at 10000, earliest is 10600 and the analysis can start at 13000 with 2400
        // samples. At 15000 the window is the newest 4096, from 10904. The inner minimum stops the
        // unsigned subtraction from wrapping soon after a reset.
        const uint64_t start = std::max (earliest, decimated - std::min<uint64_t> (decimated, 4096));
        const uint64_t length = decimated - start;
        if (length < (uint64_t) minWindow)
            return;
        lastAnalysisStart = decimated;
        lastAnalysisOnset = onsets;
        pass = 0;
        jobState = 0;
        sweep = 0;
        bandCursor = stringCursor = hintRepeats = 0;
        hintRaised = false;
        jobFirst = start;
        jobSamples = (int) length;
        // Copied because analyseHum() may run while the job is under way; the job keeps one view
        // of the hum to its end.
        jobHumF0 = humFundamental;
        jobHumMask = humHarmonics;
        jobRunning = true;
        jobOnset = onsets;
        hintHz = {};
        passHadSound = {};
        windowSeconds = (double) length / decimatedRateHz;
    }

    // Work added by analyseHum() above is left out of the budget. The check follows each unit, so
    // a step can overshoot by part of one unit.
    const double before = workDone;
    workBeforeLast = 0.0;
    while (jobRunning)
    {
        workBeforeLast = workDone - before;
        if (advanceAnalysis() != 0)
            break;
        if (workDone - before >= workBudget)
            break;
    }
}

// Runs one unit of a state machine: 0 builds the spectrum, 1 regroups the bands, 2 refits one
// band, 3 evaluates one string and 4 closes the pass. Returns 0 to go on, 1 after publishing and
// -1 when the whole window is too quiet, which leaves the earlier readings in place.
int TunerEngine::advanceAnalysis()
{
    switch (jobState)
    {
        case 0:
        {
            uint64_t start = jobFirst;
            int length = jobSamples;
            if (pass == 1)
                length = jobSamples / 2;
            else if (pass == 2)
            {
                // An odd length leaves out the middle sample: 4095 gives two halves of 2047, the
                // second at offset 2048.
                start = jobFirst + (uint64_t) (jobSamples - jobSamples / 2);
                length = jobSamples / 2;
            }
            passDecay = {};
            const bool sound = buildSpectrum (start, length);
            passHadSound[(size_t) pass] = sound;
            if (pass == 0 && ! sound)
            {
                jobRunning = false;
                return -1;
            }
            passBlocks[(size_t) pass] = {};
            sweep = 0;
            // A quiet half goes straight to the end of its pass with an empty block, and publish()
            // then confirms no reading.
            jobState = sound ? 1 : 4;
            return 0;
        }
        case 1:
        {
            if (sweep > 0)
            {
                fixOctaves();
                constexpr double threeCents = 0.0017328679513998633;
                for (int i = 0; i < partialsUsed; ++i)
                {
                    auto& p = partials[(size_t) i];
                    if (p.string < 0)
                        continue;
                    // Partial i is left out of the model, so a wrong partial cannot vouch for
                    // itself.
                    const auto model = stringModel (p.string, i);
                    if (! model.valid)
                        continue;
                    const double h = p.harmonic, u = h * h / (2.0 * (1.0 + model.inharmonicity * h * h));
                    const double predicted = h * std::exp (model.logF0) * std::sqrt (1.0 + model.inharmonicity * h * h);
                    // Carries the model's uncertainty to this harmonic; u is the slope of ln omega
                    // in B. Rounding could push the sum below zero, hence the maximum before the
                    // square root.
                    const double variance = std::max (0.0, model.varLogF0 + 2.0 * u * model.covariance + u * u * model.varInharmonicity);
                    const double spread = std::sqrt (threeCents * threeCents + variance);
                    // With no model variance the limit is 5 x 0.00173, about 0.87 % or 15 cents,
                    // unless half a natural bin is wider. A stray partial returns to its
                    // prediction with zero amplitude, since the old amplitude belonged to another
                    // frequency.
                    if (std::abs (p.omega - predicted) > std::max (0.5 * naturalBin, 5.0 * spread * predicted))
                    {
                        p.omega = predicted;
                        p.amplitude = {};
                        p.omegaVariance = std::numeric_limits<double>::infinity();
                    }
                }
            }
            groupBands();
            bandCursor = 0;
            jobState = 2;
            return 0;
        }
        case 2:
        {
            if (bandCursor < bandsUsed)
            {
                refitBand (bandCursor, sweep);
                ++bandCursor;
                return 0;
            }
            if (sweep >= 2)
            {
                measureStrengths();
                stringCursor = 0;
                jobState = 3;
            }
            else
                jobState = 1;
            ++sweep;
            return 0;
        }
        case 3:
        {
            if (stringCursor < current.stringCount)
            {
                evaluateString (stringCursor, passBlocks[(size_t) pass], pass == 0 ? 0.5 : 1.415);
                ++stringCursor;
                return 0;
            }
            jobState = 4;
            return 0;
        }
        default:
        {
            if (pass == 1 || pass == 2)
                halfDecay[(size_t) pass - 1] = passDecay;
            jobState = 0;
            // A hint raised in the whole-window pass repeats that pass with hintHz kept, at most
            // three times, before the halves start.
            if (pass == 0 && hintRaised && hintRepeats <= 2)
            {
                hintRaised = false;
                ++hintRepeats;
                return 0;
            }
            ++pass;
            if (pass > 2)
            {
                jobRunning = false;
                publish();
                return 1;
            }
            return 0;
        }
    }
}

void TunerEngine::publish()
{
    auto& whole = passBlocks[0];
    for (int j = 0; j < current.stringCount; ++j)
    {
        auto& r = whole.strings[(size_t) j];
        if (r.state != 2 && r.state != 3)
            continue;
        const auto& first = passBlocks[1].strings[(size_t) j];
        const auto& second = passBlocks[2].strings[(size_t) j];
        const double d = ambiguous[(size_t) j] ? 2.0 : 1.0;
        const double e = r.cents, g = first.cents, f = second.cents, h = r.sigmaCents;
        const double u = first.sigmaCents, v = second.sigmaCents;
        const double a = halfDecay[0][(size_t) j], b = halfDecay[1][(size_t) j];
        // Combines the disagreement of the halves, the whole window's sigma and its distance from
        // their mean. For 4.0 cents overall, halves of 4.2 and 3.9 and sigma 0.1, t is sqrt (0.09
        // + 0.01 + 0.0025) = 0.32, inside the limit of 0.5, and becomes the published sigma.
        const double t = std::sqrt ((g - f) * (g - f) + h * h + (e - (g + f) / 2.0) * (e - (g + f) / 2.0));
        const bool confirmed = passHadSound[1] && passHadSound[2] && (first.state == 2 || first.state == 3)
                               && (second.state == 2 || second.state == 3) && std::abs (g - f) <= d
                               && std::abs (e - (g + f) / 2.0) <= d && std::abs (a - b) <= 0.3 && b - a <= 0.1
                               && t <= d / 2.0 && std::sqrt (u * u + v * v) <= 0.7 * d;
        if (confirmed)
            r.sigmaCents = (float) t;
        else
        {
            // An unconfirmed reading falls back to not heard; this branch leaves its target and
            // level as they were.
            r.state = 0;
            r.cents = r.measuredHz = r.sigmaCents = 0.0f;
        }
    }
    int confirmedCount = 0;
    for (int j = 0; j < current.stringCount; ++j)
        confirmedCount += whole.strings[(size_t) j].state >= 2 ? 1 : 0;
    whole.single = confirmedCount == 1;
    whole.stringCount = current.stringCount;
    whole.windowMs = (float) (jobSamples * 1000.0 / decimatedRateHz);
    whole.endSeconds = (double) (jobFirst + (uint64_t) jobSamples) / decimatedRateHz;
    whole.onsetCount = jobOnset;
    // Reached even when no string was confirmed, so readings of an earlier analysis do not linger.
    publishedReadings = whole;
}

// n must be a power of two from 2 to 8192 to match a filled slot. A transform of 8192 counts as
// 2.5 x 8192 x 13 = 266240 work units, so about seven fit in one step's budget.
void TunerEngine::runFft (std::complex<double>* data, int n)
{
    const int log2n = (int) std::lround (std::log2 (n));
    ffts[(size_t) log2n]->transform (data, n, false);
    workDone += 2.5 * n * log2n;
}
