#pragma once

namespace dsp
{
/** One filter section H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), and the
    closed-form designs the chain's tone, EQ and edge filters are built from. First-order
    designs leave b2 = a2 = 0; a band list is a vector of these, in order of application.

    The matched designs take their poles from impulse invariance and choose the zeros so
    that the digital magnitude equals the analog prototype's at chosen frequencies, which
    keeps corners and bells where they belong near Nyquist (no bilinear warping). They do
    not check their inputs. The designs allocate nothing and take no lock.
    Audio thread: safe (every design). */
struct Biquad
{
    double b0 = 1.0; ///< feed-forward, current input
    double b1 = 0.0; ///< feed-forward, one sample back
    double b2 = 0.0; ///< feed-forward, two samples back
    double a1 = 0.0; ///< feedback, one sample back (a0 is 1)
    double a2 = 0.0; ///< feedback, two samples back

    /** The cookbook section kinds. */
    enum Kind : int
    {
        lowShelf = 0,  ///< shelf below the frequency
        bell = 1,      ///< peaking section
        highShelf = 2, ///< shelf above the frequency
        tilt = 3       ///< high shelf lowered so the low end sits at -pivot x gain
    };

    /** Impulse-invariant poles of the analog second-order prototype with natural frequency
        w0 (radians per sample) and damping 1/(2q): writes a1 and a2, returns a2. */
    static double matchedPoles (double w0, double q, double& a1Out, double& a2Out) noexcept;

    /** Bell of linear gain at frequencyHz: gain 1 at DC and exactly the gain at the
        frequency; a cut (0 < gain < 1) is the exact inverse of the equal boost. */
    static Biquad matchedPeak (double frequencyHz, double sampleRateHz, double q, double gain) noexcept;

    /** Second-order low-pass (b2 = 0): gain 1 at DC and q at frequencyHz. */
    static Biquad matchedLowpass (double frequencyHz, double sampleRateHz, double q) noexcept;

    /** Second-order high-pass: no gain at DC and q at frequencyHz. */
    static Biquad matchedHighpass (double frequencyHz, double sampleRateHz, double q) noexcept;

    /** First-order low-pass: gain 1 at DC, -3 dB at the cutoff (limited to 0.495 of the rate)
        and the analog prototype's gain at Nyquist. */
    static Biquad matchedOnePoleLowpass (double cutoffHz, double sampleRateHz) noexcept;

    /** The five quantities (u0, u1, u2, p, q, carried in b0, b1, b2, a1, a2 in that order) of
        a second-order shelf matched at DC, Nyquist and two more frequencies, for a corner x
        (corner / Nyquist frequency) and a gain ratio g that must not be 1. The EQ that uses
        it assembles the section's coefficients from them. */
    static Biquad matchedGainSection (double cornerX, double gainRatio) noexcept;

    /** Cookbook shelf, bell or tilt (kind 0..3, see Kind; any other kind is a high shelf).
        Repairs its inputs: a rate not above 0 becomes 48000, the frequency is clamped to
        10 Hz .. 0.49 x rate and q to 0.05 .. 20; pivot (0..1) places a tilt about 0 dB. */
    static Biquad cookbook (int kind, double frequencyHz, double gainDb, double q, double sampleRateHz,
                            double pivot) noexcept;
};
} // namespace dsp
