#pragma once

// The drive's oversampled steps four doubles wide (AVX2 with fused multiply-adds), compiled in
// a file of their own and chosen at run time; the stage keeps its two-lane form for processors
// without them. Nothing here is inline with outside linkage, so no function compiled for the
// wide set can stand in for one of the baseline's.

namespace dsp::drivewide
{
/** Whether the stage uses the wide kernels: the processor runs them (read once) and they are
    allowed (the default; tests turn them off to run the two-lane form). */
bool available() noexcept;
void allow (bool wide) noexcept;

/** The tone shaping after the diodes, five one-poles in series and the shelves between them,
    as one linear system stepped eight oversampled samples at a time: out = C s + D g and
    s' = A s + B g for the state s (DC blocker, tilt, treble, tone, top) and eight inputs g.
    Column k of a matrix is the response to state k or input k alone. */
struct ToneBlock
{
    static constexpr int size = 8;
    alignas (32) double outFromState[5][size] {};
    alignas (32) double outFromInput[size][size] {};
    alignas (32) double stateFromState[5][size] {}; // lanes 5..7 stay zero
    alignas (32) double stateFromInput[size][size] {};
    // The serial form, for the samples after the last whole block.
    double c[5] {};
    double trebleGain = 0.0, toneGain = 1.0;
    bool toneActive = false;
};

/** One serial step of the tone shaping: g in, the top low-pass's output out, states s advanced. */
static inline double toneStep (const ToneBlock& t, double* s, double g) noexcept
{
    auto pole = [] (double c, double& state, double x) noexcept {
        const double a = (x - state) * c;
        const double y = state + a;
        state = y + a;
        return y;
    };
    const double h = g - pole (t.c[0], s[0], g);
    const double y = pole (t.c[1], s[1], h);
    double p = y + (y - pole (t.c[2], s[2], y)) * t.trebleGain;
    const double q = pole (t.c[3], s[3], p);
    if (t.toneActive)
        p = q + (p - q) * t.toneGain;
    return pole (t.c[4], s[4], p);
}

/** Fills the block matrices from the serial coefficients already in `t`. */
static inline void buildToneBlock (ToneBlock& t) noexcept
{
    constexpr int n = ToneBlock::size;
    for (int k = 0; k < 5 + n; ++k)
    {
        double s[5] = {};
        if (k < 5)
            s[k] = 1.0;
        for (int i = 0; i < n; ++i)
        {
            const double out = toneStep (t, s, k - 5 == i ? 1.0 : 0.0);
            (k < 5 ? t.outFromState[k] : t.outFromInput[k - 5])[i] = out;
        }
        for (int j = 0; j < 5; ++j)
            (k < 5 ? t.stateFromState[k] : t.stateFromInput[k - 5])[j] = s[j];
    }
}

/** The diode solves of one piece, four lanes at a time: four neighbouring oversampled samples
    of a channel (two channels: two such chains side by side), or, narrow, two neighbours of
    each of two channels (where a piece's length need not be a multiple of 4). Each lane starts
    where the last three solutions of its channel point, so the result never depends on where
    a piece begins, and a channel's lanes never depend on the other channel's. */
struct SolveJob
{
    // Per channel: the gain path's oversampled samples, 1 / r1, and the feedback resistance
    // before the piece's first sample and its rise per oversampled sample.
    const float* gain[2] {};
    double inverseR1[2] {}, resistorFrom[2] {}, resistorRise[2] {};
    double* voltage[2] {};     // out: the solutions, m per channel
    double* scratch = nullptr; // 8 m doubles: the currents, bounds and conductances
    int m = 0;                 // oversampled samples per channel (a multiple of 4; of 2 when narrow)
    int channels = 1;          // 1 or 2
    bool narrow = false;
    // Per channel, the last three solutions before the piece; updated on return.
    double last[2] {}, before[2] {}, earlier[2] {};
};

void solve (SolveJob& job) noexcept;

/** The tone shaping of one channel's m oversampled samples: g = voltage + clean, then the
    output gain gliding from `fromGain` to `toGain` (reached at the last sample), as float into
    `out` (which may be `clean`). `state` holds the five one-pole states. */
void shape (const ToneBlock& t, double* state, const double* voltage, const float* clean, float* out, int m,
            double fromGain, double toGain) noexcept;

/** e^x and e^-x for |x| <= 80 from one reduction, as the solver forms them; for tests. */
void expBoth (double x, double& up, double& down) noexcept;
/** asinh y for |y| >= 100 as the solver's bound forms it; for tests. */
double asinhOfLarge (double y) noexcept;
} // namespace dsp::drivewide
