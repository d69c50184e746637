/*
 * Builds the impulse response of a loudspeaker cabinet at a microphone by working out one half of
 * a spectrum, bin by bin, and transforming it to samples. The free render() picks the transform
 * size and constructs a context, whose constructor prepares geometry, path phase tables, filters,
 * room images and noise tails. forEachBin then spreads bins 1 to n / 2 over threads. During that
 * phase binResponse only reads the prepared members and writes its own slot of the spectrum, so
 * bins may run in any order. samples() has to come last, because it mirrors and inverse transforms
 * that same buffer in place.
 */
#include "synth/Render.h"

#include "dsp/core/FftDouble.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <thread>

namespace pallon::synth
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double speedOfSound = 343.0;
constexpr Complex j { 0.0, 1.0 };

// The second-order denominator s^2 + s / q + 1 at s = jx, with x the frequency over the corner. At
// x = 1 it is j / q, which gives lowpass2 a gain of q and bandpass2 a gain of 1 there.
Complex analogDenominator (double x, double q)
{
    return { 1.0 - x * x, x / q };
}

// The FNV-1a style hash of the tails and the room: the low 32 bits of
// llround(value * 1000 + 1000000), XORed in, then a multiply.
std::uint32_t hashIn (std::uint32_t hash, double value)
{
    // Values count to the nearest thousandth: 0.5 becomes 1000500, and 0.5001 hashes the same. The
    // offset keeps values down to -1000 from going negative before the cast.
    hash ^= static_cast<std::uint32_t> (static_cast<std::uint64_t> (std::llround (value * 1000.0 + 1000000.0)));
    return hash * 16777619u;
}

// xorshift32, mapped to [-1, 1).
double nextNoise (std::uint32_t& state)
{
    // The state advances in place, so the sequence depends on the order of calls. A zero state
    // stays zero and would give -1 for ever.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state * 0x1.0p-31 - 1.0;
}

double pistonDirectivity (double u)
{
    // 2 J1(u) / u tends to 1 as u goes to 0, so the guard returns that limit instead of dividing 0
    // by 0.
    return std::abs (u) < 1e-6 ? 1.0 : 2.0 * besselJ1 (u) / u;
}

// The cardioid's off-axis loss curve in dB at an angle in degrees: 2.5 at 60, 4 at 90, 6 at 180.
double offAxisCurve (double degrees)
{
    // Linear between the corner points: 75 degrees gives 2.5 + 1.5 * 15 / 30 = 3.25.
    return degrees <= 60.0 ? 2.5 * degrees / 60.0 : degrees <= 90.0 ? 2.5 + 1.5 * (degrees - 60.0) / 30.0
                                                                    : 4.0 + 2.0 * (degrees - 90.0) / 90.0;
}

// What micResponse computes per frequency, once per bin, so that a path's response costs a
// division and an exponential.
struct BinCapsule
{
    BinCapsule (const Cab& cab, double f)
        : k (2.0 * pi * f / speedOfSound), figure8 (cab.figure8)
    {
        // Without a proximity corner hx stays 1, so the near-field boost is not rolled off towards
        // low frequencies.
        Complex hx = 1.0;
        if (cab.proximityCornerHz > 0.0)
        {
            const Complex s (0.0, f / cab.proximityCornerHz);
            // First-order high-pass on the proximity term, 0.707 in magnitude at the corner.
            hx = s / (1.0 + s);
        }
        proximity = 0.55 * cab.proximityStrength * hx;
        // How much of the off-axis loss applies at f: none up to 1 kHz, all of it from
        // micOffAxisTopHz, and linear in octaves between. With a top of 4000 Hz, 2000 Hz gives
        // 0.5.
        const double spread = std::clamp (std::log2 (f / 1000.0) / std::log2 (cab.micOffAxisTopHz / 1000.0), 0.0, 1.0);
        // 10^(-loss / 20) as an exponential of the curve's value.
        logGainPerDb = -(cab.micOffAxisDb / 4.0) * spread * std::log (10.0) / 20.0;
    }

    // Takes the path's length, the cosine between the capsule's axis and the direction to the
    // source, and the offAxisCurve value for that angle. All three are independent of frequency,
    // which is why the constructor of render can store them per path.
    Complex at (double length, double cosine, double offAxis) const
    {
        // The near-field term 1 / (jkr) grows as frequency or distance falls. The added 0.02 keeps
        // it finite at zero length.
        const Complex p = 1.0 + proximity / Complex (0.0, k * (length + 0.02));
        // A figure of eight keeps the sign of the cosine, so sound from behind arrives inverted,
        // and it gets no off-axis loss.
        if (figure8)
            return p * cosine;
        const Complex cardioid = 0.5 + 0.5 * cosine * p;
        // Up to 1 kHz the gain per dB is zero and the exponential would be 1, so it is skipped.
        return logGainPerDb == 0.0 ? cardioid : cardioid * std::exp (logGainPerDb * offAxis);
    }

    double k;
    bool figure8;
    Complex proximity;
    double logGainPerDb = 0.0;
};

// Image 0 is the source itself, any image but 1 leaves the point alone, and image 1 is its
// reflection in the floor: with floorY = -0.5, y = 0.1 becomes -1.1.
Vec3 mirroredY (Vec3 p, double floorY, int image)
{
    if (image == 1)
        p.y = 2.0 * floorY - p.y;
    return p;
}
} // namespace

double Vec3::length() const
{
    return std::sqrt (x * x + y * y + z * z);
}

Complex Biquad::at (double f, double sampleRate) const
{
    // z stands for one sample of delay, e^(-jw). The formula below takes the leading denominator
    // coefficient as 1, which design() ensures by dividing by a[0].
    const Complex z = std::exp (Complex (0.0, -2.0 * pi * f / sampleRate));
    return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
}

// Cookbook biquads at sampling rate rate. gainDb matters only to the peak and the shelves; a type
// that matches no name returns a default Biquad.
Biquad Biquad::design (const std::string& type, double f, double q, double gainDb, double rate)
{
    // The square root of the linear gain, hence 40 and not 20: the peak filter has A in the
    // numerator and 1 / A in the denominator, so its gain at f is A * A.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * pi * f / rate;
    const double c = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double s = 2.0 * std::sqrt (A) * alpha;
    double b[3], a[3];
    if (type == "hp")
    {
        b[0] = (1 + c) / 2, b[1] = -(1 + c), b[2] = (1 + c) / 2;
        a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha;
    }
    else if (type == "lp")
    {
        b[0] = (1 - c) / 2, b[1] = 1 - c, b[2] = (1 - c) / 2;
        a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha;
    }
    else if (type == "peak")
    {
        b[0] = 1 + alpha * A, b[1] = -2 * c, b[2] = 1 - alpha * A;
        a[0] = 1 + alpha / A, a[1] = -2 * c, a[2] = 1 - alpha / A;
    }
    else if (type == "lowshelf")
    {
        b[0] = A * ((A + 1) - (A - 1) * c + s), b[1] = 2 * A * ((A - 1) - (A + 1) * c), b[2] = A * ((A + 1) - (A - 1) * c - s);
        a[0] = (A + 1) + (A - 1) * c + s, a[1] = -2 * ((A - 1) + (A + 1) * c), a[2] = (A + 1) + (A - 1) * c - s;
    }
    else if (type == "highshelf")
    {
        b[0] = A * ((A + 1) + (A - 1) * c + s), b[1] = -2 * A * ((A - 1) + (A + 1) * c), b[2] = A * ((A + 1) + (A - 1) * c - s);
        a[0] = (A + 1) - (A - 1) * c + s, a[1] = 2 * ((A - 1) - (A + 1) * c), a[2] = (A + 1) - (A - 1) * c - s;
    }
    else
        return Biquad {};
    Biquad r;
    r.b0 = b[0] / a[0];
    r.b1 = b[1] / a[0];
    r.b2 = b[2] / a[0];
    r.a1 = a[1] / a[0];
    r.a2 = a[2] / a[0];
    return r;
}

Complex lowpass2 (double f, double fc, double q)
{
    return 1.0 / analogDenominator (f / fc, q);
}

Complex highpass2 (double f, double fc, double q)
{
    const double x = f / fc;
    // The numerator is s^2 at s = jx, so the gain tends to 1 well above fc and the sign is part of
    // the phase.
    return -x * x / analogDenominator (x, q);
}

Complex bandpass2 (double f, double f0, double q)
{
    const double x = f / f0;
    return Complex (0.0, x / q) / analogDenominator (x, q);
}

Complex lowpass1 (double f, double fc)
{
    return 1.0 / Complex (1.0, f / fc);
}

// The phase of a trip to a wall at distance d and back: d = 0.343 m is a delay of 2 ms.
Complex roundTrip (double f, double d)
{
    return std::exp (Complex (0.0, -2.0 * pi * f * 2.0 * d / speedOfSound));
}

// Equals 1 at a = 1 whatever v is, and v / 2 at a = 0. binResponse passes an a that falls from 1
// as frequency rises past the baffle step, so the shading v only takes hold above it.
double rearWeight (double a, double v)
{
    return ((1.0 - v) * a + v) * (0.5 * a + 0.5);
}

double besselJ1 (double x)
{
    // The rational approximation for |x| < 8 and the asymptotic form beyond (Numerical Recipes).
    const double ax = std::abs (x);
    if (ax < 8.0)
    {
        const double y = x * x;
        const double num = x * (72362614232.0 + y * (-7895059235.0 + y * (242396853.1 + y * (-2972611.439 + y * (15704.48260 + y * (-30.16036606))))));
        const double den = 144725228442.0 + y * (2300535178.0 + y * (18583304.74 + y * (99447.43394 + y * (376.9991397 + y * 1.0))));
        return num / den;
    }
    const double z = 8.0 / ax;
    const double y = z * z;
    const double xx = ax - 2.356194491;
    const double p = 1.0 + y * (0.183105e-2 + y * (-0.3516396496e-4 + y * (0.2457520174e-5 + y * (-0.240337019e-6))));
    const double q = 0.04687499995 + y * (-0.2002690873e-3 + y * (0.8449199096e-5 + y * (-0.88228987e-6 + y * 0.105787412e-6)));
    const double r = std::sqrt (0.636619772 / ax) * (std::cos (xx) * p - z * std::sin (xx) * q);
    // J1 is odd and the asymptotic form was evaluated at |x|, so the sign is put back here. The
    // rational branch gets it from its leading factor x.
    return x < 0.0 ? -r : r;
}

// The same response as the stored cone paths get, but with the BinCapsule and the angle worked out
// on each call, for sources that have few paths per bin. d points from the microphone to the
// source and must not have zero length.
Complex micResponse (const Cab& cab, const Capsule& mic, const Vec3& d, double f)
{
    const double l = d.length();
    // Rounding can push the quotient just past 1, where acos would return NaN.
    const double c = std::clamp (d.dot (mic.axis) / l, -1.0, 1.0);
    return BinCapsule (cab, f).at (l, c, offAxisCurve (std::acos (c) * 180.0 / pi));
}

void fft (std::vector<Complex>& buffer, bool inverse)
{
    const int n = static_cast<int> (buffer.size());
    dsp::FftDouble transform;
    // When prepare refuses the size, the buffer is left as it was and the caller gets no signal.
    if (! transform.prepare (n))
        return;
    transform.transform (buffer.data(), n, inverse);
    if (inverse)
        for (Complex& z : buffer)
            z /= static_cast<double> (n);
}

// Turns a magnitude curve into a spectrum with the matching minimum phase by folding its cepstrum.
// magnitude must hold at least n / 2 + 1 values, for bins 0 to n / 2.
std::vector<Complex> minimumPhase (const std::vector<double>& magnitude, int n)
{
    std::vector<Complex> x ((std::size_t) n);
    // The upper half mirrors the lower one, so the log spectrum is even: with n = 8, entry 5 reads
    // magnitude[3]. The floor of 1e-9 keeps the logarithm finite for zero magnitudes.
    for (int i = 0; i < n; ++i)
        x[(std::size_t) i] = std::log (std::max (1e-9, magnitude[(std::size_t) (i <= n / 2 ? i : n - i)]));
    fft (x, true); // the real cepstrum
    // Doubling the first half and clearing the second makes the cepstrum causal, which creates the
    // phase but leaves the log magnitude as it was. Entries 0 and n / 2 are their own mirrors and
    // stay untouched.
    if (n > 3)
    {
        for (int i = 1; i < n / 2; ++i)
            x[(std::size_t) i] *= 2.0;
        for (int i = n / 2 + 1; i < n; ++i)
            x[(std::size_t) i] = 0.0;
    }
    fft (x, false);
    for (Complex& z : x)
        z = std::exp (z);
    return x;
}

// Calls fn once for each k from 1 to count; bin 0 is left out. The calling thread takes the first
// chunk itself and the others run at the same time, so fn must tolerate concurrent calls with
// different k.
void forEachBin (int count, const std::function<void (int)>& fn, int threads)
{
    // hardware_concurrency may return 0 when it can't tell, which the clamp turns into one thread.
    if (threads <= 0)
        threads = std::clamp (static_cast<int> (std::thread::hardware_concurrency()), 1, 4);
    // Rounded up so that no bin is left over: 10 bins on 4 threads give chunks of 3, as 1-3, 4-6,
    // 7-9 and 10.
    const int chunk = (count + threads - 1) / threads;
    std::vector<std::future<void>> tasks;
    for (int i = 1; i < threads; ++i)
    {
        const int first = i * chunk + 1, last = std::min ((i + 1) * chunk, count);
        // With more threads than bins the later chunks are empty and start no task.
        if (first <= last)
            tasks.push_back (std::async (std::launch::async, [&fn, first, last] {
                for (int k = first; k <= last; ++k)
                    fn (k);
            }));
    }
    // Wait for every task even when one fails, so none outlives the data it reads.
    std::exception_ptr failure;
    try
    {
        for (int k = 1; k <= std::min (chunk, count); ++k)
            fn (k);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    for (auto& t : tasks)
    {
        try
        {
            t.get();
        }
        catch (...)
        {
            // Only one failure can be rethrown: the calling thread's own if there is one,
            // otherwise that of the earliest chunk that failed.
            if (! failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception (failure);
}

render::render (const Cab& c, int points) : cab (c), n (points)
{
    spectrum.assign ((std::size_t) n, Complex {});
    const std::size_t drivers = cab.drivers.size();
    // The first driver is the reference for both microphones, the edge points and dA, so the list
    // must not be empty. The free render() returns before this for a cabinet without drivers.
    x0 = cab.drivers.front().x;
    y0 = cab.drivers.front().y;

    // The microphone leans towards the driver's axis as it is tilted.
    micA.position = { x0 + cab.radius * cab.mic.offsetX, y0 + cab.radius * cab.mic.offsetY, cab.mic.distance };
    const double rho = std::hypot (cab.mic.offsetX, cab.mic.offsetY);
    // A unit vector from the microphone's offset back to the driver's axis. A centred microphone
    // has no such direction, so it leans towards -x.
    const double px = rho > 1e-6 ? -cab.mic.offsetX / rho : -1.0, py = rho > 1e-6 ? -cab.mic.offsetY / rho : 0.0;
    const double tau = cab.mic.tiltDeg * pi / 180.0;
    // Without tilt the axis is (0, 0, -1), straight at the baffle. An offset along +x with a tilt
    // of 45 degrees gives (-0.707, 0, -0.707). The vector has unit length, as the cosines in the
    // capsule need.
    micA.axis = { std::sin (tau) * px, std::sin (tau) * py, -std::cos (tau) };

    // 7 rings of 16 points per cone, each ring's share of the disc's area split evenly.
    cone.resize (drivers);
    for (std::size_t d = 0; d < drivers; ++d)
        for (int k = 0; k < 7; ++k)
            for (int i = 0; i < 16; ++i)
            {
                ConePoint p;
                // The middle of the ring as a fraction of the cone's radius, from 1 / 14 to 13 /
                // 14.
                p.ring = (2.0 * k + 1.0) / 14.0;
                // The ring's area share is (2k + 1) / 49, split over 16 points, so the weights of
                // one cone add up to 1.
                p.weight = ((k + 1.0) * (k + 1.0) - k * k) / 49.0 / 16.0;
                // Odd rings are turned by half a step, so the points of neighbouring rings don't
                // line up.
                p.angle = (i + (k % 2 == 1 ? 0.5 : 0.0)) * 2.0 * pi / 16.0;
                p.x = cab.drivers[d].x + cab.radius * p.ring * std::cos (p.angle);
                p.y = cab.drivers[d].y + cab.radius * p.ring * std::sin (p.angle);
                // Zero at the rim and deepest at the centre; negative z lies behind the baffle.
                p.z = -cab.coneDepth * cab.radius * (1.0 - p.ring);
                // The position in this list is the index that jitter, shapes and conePaths share,
                // so all of them must keep this order.
                cone[d].push_back (p);
            }

    // y = 0 is the middle of the baffle, so the floor lies half its height plus the gap below.
    floorY = -cab.baffleHeight / 2.0 - cab.floorGap;
    // Loops over images run b = 0 for the direct path and b = 1 for the floor reflection, which is
    // dropped when the floor reflects nothing.
    images = cab.floorReflection > 0.0 ? 2 : 1;
    edges[0] = { -cab.baffleWidth / 2.0, y0, 0.0 };
    edges[1] = { cab.baffleWidth / 2.0, y0, 0.0 };
    edges[2] = { x0, -cab.baffleHeight / 2.0, 0.0 };
    edges[3] = { x0, cab.baffleHeight / 2.0, 0.0 };

    jitter.assign (drivers, std::vector<double> (112, 0.0));
    if (cab.coneDecoupleFloor > 0.0)
        for (std::size_t d = 0; d < drivers; ++d)
            for (std::size_t p = 0; p < 112; ++p)
            {
                // A hash of driver and point, not a running generator, so each point's delay is
                // the same on every render. It ends up between 0 and coneFloorJitterMs, in
                // seconds. 112 is the 7 * 16 points of a cone.
                std::uint32_t u = static_cast<std::uint32_t> (d) * 7919u + 1u + static_cast<std::uint32_t> (p) * 104729u;
                u ^= u >> 16;
                u *= 0x7FEB352Du;
                u ^= u >> 15;
                u *= 0x846CA68Bu;
                u ^= u >> 16;
                jitter[d][p] = u * 0x1.0p-32 * cab.coneFloorJitterMs * 0.001;
            }

    shapes.resize (drivers);
    for (std::size_t d = 0; d < drivers && d < cab.driverModes.size(); ++d)
        for (const Mode& m : cab.driverModes[d])
        {
            std::vector<double> shape;
            shape.reserve (112);
            for (const ConePoint& p : cone[d])
            {
                // A mode of circular order 0 is the same all the way round, so its phase and
                // asymmetry are ignored.
                const double circular = m.circularOrder != 0 ? std::cos (m.circularOrder * p.angle + m.circularPhase) + m.asymmetry : 1.0;
                shape.push_back (std::cos (m.radialOrder * pi * p.ring + m.radialPhase) * circular);
            }
            shapes[d].push_back (std::move (shape));
        }

    double nearest = 1e9;
    for (const auto& driverPoints : cone)
        for (const ConePoint& p : driverPoints)
            nearest = std::min (nearest, (Vec3 { p.x, p.y, p.z } - micA.position).length());
    // The time that counts as zero in the output. Without a given reference delay it is the
    // arrival from the nearest cone point: 0.0343 m gives 0.1 ms.
    t0 = cab.referenceDelay >= 0.0 ? cab.referenceDelay : nearest / speedOfSound;

    conePaths.resize (drivers);
    pathBase.assign (drivers, 0);
    // Where each driver's paths start in the phase table, counted in paths: with a floor image
    // every cone has 224, so driver 1 starts at 224.
    for (std::size_t d = 1; d < drivers; ++d)
        pathBase[d] = pathBase[d - 1] + cone[d - 1].size() * (std::size_t) images;
    // Entries per path: phaseLow fine steps, then the coarse ones. The extra 1 is for bin n / 2
    // itself, whose coarse index is n / 2 / phaseLow.
    phaseStride = phaseLow + n / 2 / phaseLow + 1;
    for (std::size_t d = 0; d < drivers; ++d)
        for (const ConePoint& p : cone[d])
            for (int b = 0; b < images; ++b)
            {
                // Vectors run from the microphone to the source throughout, as the capsule's
                // cosine expects. The nesting of driver, point and image fixes the path index that
                // binResponse recomputes.
                const Vec3 to = mirroredY ({ p.x, p.y, p.z }, floorY, b) - micA.position;
                Path path;
                path.length = to.length();
                path.cosine = std::clamp (to.dot (micA.axis) / path.length, -1.0, 1.0);
                path.offAxis = offAxisCurve (std::acos (path.cosine) * 180.0 / pi);
                path.reflection = b == 0 ? 1.0 : cab.floorReflection;
                conePaths[d].push_back (path);
                // The path's phase at bin k, e^(-j 2 pi k (rate / n) l / 343), as the product of
                // two table entries (k = 64 kHigh + kLow): one multiply per bin instead of a sine
                // and a cosine, and the same numbers however the bins are split.
                const double perBin = 2.0 * pi * cab.sampleRate / n * path.length / speedOfSound;
                for (int low = 0; low < phaseLow; ++low)
                    phaseTable.push_back (std::polar (1.0, -perBin * low));
                for (int high = 0; high <= n / 2 / phaseLow; ++high)
                    phaseTable.push_back (std::polar (1.0, -perBin * phaseLow * high));
            }

    const int half = n / 2;
    if (cab.coilCornerHz > 0.0)
    {
        std::vector<double> magnitude ((std::size_t) half + 1);
        // Half-order roll-off: 0.84 at the corner, then about 3 dB per octave above it. Only the
        // magnitude is given here; minimumPhase supplies the phase.
        for (int i = 0; i <= half; ++i)
            magnitude[(std::size_t) i] = std::pow (1.0 + std::pow (i * cab.sampleRate / n / cab.coilCornerHz, 2.0), -0.25);
        coil = minimumPhase (magnitude, n);
    }
    else
        coil.assign ((std::size_t) n, Complex (1.0, 0.0));

    // The weighted mean of 1 / distance over the first cone. Multiplied by dA it ties the port's
    // level to that of the cone; nearSumRef does the same for the horn at the reference
    // microphone.
    for (const ConePoint& p : cone.front())
        nearSumA += p.weight / (Vec3 { p.x, p.y, p.z } - micA.position).length();

    const double tauRef = cab.refMic.tiltDeg * pi / 180.0;
    // Leans the reference microphone back towards the axis: towards +x for a negative offset,
    // otherwise towards -x, a centred one included.
    const double side = cab.refMic.offset < -1e-6 ? 1.0 : -1.0;
    refMic.position = { x0 + cab.radius * cab.refMic.offset, y0, cab.refMic.distance };
    refMic.axis = { side * std::sin (tauRef), 0.0, -std::cos (tauRef) };
    for (const ConePoint& p : cone.front())
        nearSumRef += p.weight / (Vec3 { p.x, p.y, p.z } - refMic.position).length();
    hornToRef = Vec3 { cab.horn.x, cab.horn.y, -cab.hornExtraDepth } - refMic.position;
    hornToRefLength = hornToRef.length();

    const double h = cab.radius * cab.coneDepth + cab.mic.distance;
    // How much longer the way to the rim is than the way to the apex, for a point h in front of
    // the apex on the axis. A radius of 0.15 and h = 0.2 give 0.25 - 0.2 = 0.05.
    apexGap = std::sqrt (cab.radius * cab.radius + h * h) - h;

    for (const Triple& t : cab.eq)
        eqSections.push_back (Biquad::design ("peak", t.hz, t.q, t.value, cab.sampleRate));
    for (const Triple& t : cab.micPresenceEq)
        presenceSections.push_back (Biquad::design ("peak", t.hz, t.q, t.value, cab.sampleRate));
    for (const Triple& t : cab.hornEq)
        hornSections.push_back (Biquad::design ("peak", t.hz, t.q, t.value, cab.sampleRate));

    stepDb = cab.baffleStepDb;
    stepHz = 115.0 / cab.baffleWidth;
    // The radius of the disc with the same area as the baffle.
    baffleRadius = std::sqrt (cab.baffleWidth * cab.baffleHeight / pi);
    // The distance to the first driver's apex. Contributions that fall as 1 / r are multiplied by
    // it, so the level stays comparable as the microphone moves away.
    dA = (Vec3 { x0, y0, -cab.coneDepth * cab.radius } - micA.position).length();

    // Has to follow the lines above: the room needs floorY, the microphone's position and dA.
    if (cab.roomWidth > 0.0)
        prepareRoom();

    // The tails stay empty when their gain is not positive, and binResponse tests the same
    // condition before it indexes them.
    if (cab.tailTop.gain > 0.0)
        topTail = noiseTail (0u, cab.tailTop.decayMs);
    if (cab.boxTail.gain > 0.0)
        boxTail = noiseTail (0x9E3779B9u, cab.boxTail.decayMs);
    // A half-open back blends the two gains: a closed fraction of 0.75 takes 0.25 of openGain and
    // 0.75 of gain.
    gBox = ! cab.openBack ? cab.boxTail.gain
           : cab.halfBack ? (1.0 - cab.halfBackClosedFraction) * cab.boxTail.openGain + cab.halfBackClosedFraction * cab.boxTail.gain
                          : cab.boxTail.openGain;
}

void render::prepareRoom()
{
    const double W = cab.roomWidth, L = cab.roomLength, H = cab.roomHeight;
    wallsX[0] = cab.roomSide - W / 2.0;
    wallsX[1] = cab.roomSide + W / 2.0;
    // The low y wall is the floor; imagesOf counts hits on it apart from the other surfaces.
    wallsY[0] = floorY;
    wallsY[1] = floorY + H;
    wallsZ[0] = -cab.baffleDepth - cab.roomBack;
    wallsZ[1] = wallsZ[0] + L;
    for (const Point& d : cab.drivers)
    {
        // One list per driver, in the order of cab.drivers: the front radiates towards +z from the
        // baffle, the back towards -z from the rear of the cabinet.
        frontImages.push_back (imagesOf (d.x, d.y, 0.0, 1.0));
        backImages.push_back (imagesOf (d.x, d.y, -cab.baffleDepth, -1.0));
    }
    volume = W * L * H;
    surface = 2.0 * (W * H + L * W + L * H);
    // The diffuse tail fades in between these times. A room of 4 by 5 by 2.5 m gives 3.6 ms and 29
    // ms.
    tStart = std::min ({ W, L, H }) * 0.5 / speedOfSound;
    tFull = std::max ({ W, L, H }) * 2.0 / speedOfSound;
    tailLength = static_cast<int> (std::lround (cab.sampleRate * cab.lengthMs / 1000.0));

    std::uint32_t hash = 2166136261u;
    // The microphone's position is rounded to quarter metres, so small moves keep the same noise
    // and the tail doesn't change character.
    for (double v : { std::round (4.0 * micA.position.x), std::round (4.0 * micA.position.y), std::round (4.0 * micA.position.z), W, L, H })
        hash = hashIn (hash, v);
    roomNoise.resize ((std::size_t) std::max (tailLength, 0));
    for (double& v : roomNoise)
        v = nextNoise (hash);

    // Both tails use the same roomNoise, which must be filled first, so binResponse blends two
    // versions of one sequence with different decays.
    roomLow = reverbTail (cab.roomAbsorption);
    roomHigh = reverbTail (cab.roomAbsorptionHigh);
}

// Lists the mirrored sources with one or two reflections in total, over all three axes. That
// leaves 23 images: 5 single ones without the floor's own, and 18 double ones.
std::vector<Image> render::imagesOf (double x, double y, double z, double facing) const
{
    struct Position
    {
        double p;
        int hits;   // reflections on this axis
        bool offLo; // a single reflection off the low wall
    };
    auto positions = [] (double p, const double (&walls)[2]) {
        const double lo = walls[0], hi = walls[1];
        // One reflection mirrors p in a wall, two shift it by twice the room's size. With walls at
        // -1 and 3, p = 0 gives -2, 6, 8 and -8.
        return std::vector<Position> { { p, 0, false }, { 2 * lo - p, 1, true }, { 2 * hi - p, 1, false }, { p + 2 * (hi - lo), 2, false }, { p - 2 * (hi - lo), 2, false } };
    };
    std::vector<Image> out;
    for (const Position& px : positions (x, wallsX))
        for (const Position& py : positions (y, wallsY))
            for (const Position& pz : positions (z, wallsZ))
            {
                const int total = px.hits + py.hits + pz.hits;
                // No reflection at all is the direct sound, which the cone points already cover.
                if (total < 1 || total > 2)
                    continue;
                // The floor alone is the render's own floor image.
                if (total == 1 && py.hits == 1 && py.offLo)
                    continue;
                Image im;
                im.x = px.p;
                im.y = py.p;
                im.z = pz.p;
                // Each reflection in the front or back wall turns the source round, so an odd
                // count flips its facing.
                im.facing = pz.hits % 2 == 1 ? -facing : facing;
                // Of the y reflections, the floor's count apart: one off each wall for two.
                const int floorHits = py.hits == 2 ? 1 : (py.offLo ? 1 : 0);
                im.floorHits = floorHits;
                im.wallHits = px.hits + (py.hits - floorHits) + pz.hits;
                out.push_back (im);
            }
    return out;
}

std::vector<Complex> render::reverbTail (double absorption) const
{
    // The limits keep both the reverberation time and the room constant finite.
    const double a = std::clamp (absorption, 0.01, 0.99);
    const double area = a * surface;
    // Sabine's reverberation time.
    const double rt = 0.161 * volume / area;
    const double roomConstant = area / (1.0 - a);
    const int stored = std::min (tailLength, n);
    std::vector<Complex> buffer ((std::size_t) n);
    double sum = 0.0;
    for (int i = 0; i < tailLength; ++i)
    {
        const double t = i / cab.sampleRate;
        // e^(-6.91) is about 0.001, so the amplitude is down 60 dB at t = rt. The clamp is the
        // linear fade-in from tStart to tFull.
        const double v = std::exp (-6.91 * t / rt) * std::clamp ((t - tStart) / (tFull - tStart), 0.0, 1.0) * roomNoise[(std::size_t) i];
        if (i < stored)
            buffer[(std::size_t) i] = v;
        // Counts the whole tail even where it runs past n, so the transform's size doesn't change
        // the level of the part that is kept.
        sum += v * v;
    }
    // Sets the tail's energy to a target rather than its peak. The exponential is the energy decay
    // reached midway through the fade-in, and dA * dA puts the tail on the same footing as the
    // direct sound.
    const double scale = sum > 0.0 ? std::sqrt (std::exp (-6.9 * (tFull + tStart) / rt) * cab.roomTail * 8.0 * pi * dA * dA / roomConstant / sum) : 0.0;
    for (Complex& z : buffer)
        z *= scale;
    fft (buffer, false);
    return buffer;
}

std::vector<Complex> render::noiseTail (std::uint32_t seed, double decayMs) const
{
    std::uint32_t hash = 2166136261u;
    for (double v : { cab.baffleWidth, cab.baffleHeight, cab.baffleDepth, static_cast<double> (cab.drivers.size()) })
        hash = hashIn (hash, v);
    // The hash depends on the cabinet's size and number of drivers and not on the microphone, so
    // moving the microphone keeps the noise. The seed keeps the top and box tails apart.
    std::uint32_t state = seed ^ hash;
    std::vector<Complex> buffer ((std::size_t) n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = 1000.0 * i / cab.sampleRate;
        // Silent for the first millisecond, then faded in until 6 ms. The generator still advances
        // during the silence.
        const double v = std::exp (-t / decayMs) * nextNoise (state) * std::clamp ((t - 1.0) / 5.0, 0.0, 1.0);
        buffer[(std::size_t) i] = v;
        sum += v * v;
    }
    // Scaled to unit energy, so the gain alone sets the tail's level, however long the decay.
    if (sum > 0.0)
        for (Complex& z : buffer)
            z /= std::sqrt (sum);
    fft (buffer, false);
    return buffer;
}

Complex render::imageSum (const std::vector<Image>& list, double ka, double f) const
{
    // Absorption moves from the low to the high value between 1 and 4 kHz, linear in octaves: 2
    // kHz is halfway.
    const double alpha = std::clamp (cab.roomAbsorption + (cab.roomAbsorptionHigh - cab.roomAbsorption) * std::clamp (std::log2 (f / 1000.0) / 2.0, 0.0, 1.0), 0.0, 0.99);
    // Absorption is a share of energy while the sum is of pressures, hence the root: 0.36 absorbed
    // leaves a factor of 0.8 per wall.
    const double beta = std::sqrt (1.0 - alpha);
    const double k = 2.0 * pi * f / speedOfSound;
    const double shadow = 1.0 / std::sqrt (1.0 + std::pow (k * baffleRadius, 2.0));
    const double omega = 2.0 * pi * f;
    Complex sum;
    for (const Image& im : list)
    {
        const Vec3 d = Vec3 { im.x, im.y, im.z } - micA.position;
        const double l = d.length();
        // The cosine between the image's facing and the way to the microphone; positive means the
        // microphone is in front of it.
        const double m = -d.z * im.facing / l;
        // In front, the piston's pattern at that angle. Behind, its value at 90 degrees, weakened
        // further by the baffle's shadow as frequency rises.
        const double directivity = m >= 0.0 ? pistonDirectivity (ka * std::sqrt (std::max (0.0, 1.0 - m * m))) : shadow * pistonDirectivity (ka);
        sum += micResponse (cab, micA, d, f) * std::pow (beta, im.wallHits) * std::pow (cab.floorReflection, im.floorHits) * directivity / l
               * std::exp (-j * omega * (l / speedOfSound - t0));
    }
    return sum;
}

// Adds up all that reaches the microphone at bin k and stores it. k must be at least 1, since f
// appears in divisors and logarithms.
void render::binResponse (int k)
{
    const double f = k * cab.sampleRate / n;
    const double omega = 2.0 * pi * f;
    auto delay = [&] (double d) { return std::polar (1.0, -omega * (d / speedOfSound - t0)); };
    auto reflection = [&] (int b) { return b == 0 ? 1.0 : cab.floorReflection; };
    const Complex coilK = coil[(std::size_t) k];
    const BinCapsule capsule (cab, f);
    // The phase table holds plain travel times, so t0 is put back here; delay() already includes
    // it.
    const Complex timeZero = std::polar (1.0, omega * t0);

    auto [hc, hp] = cab.boxResponse (f);
    Complex transfer = 0.0;
    if (cab.openBack)
    {
        const auto [load, t] = cab.openBackLoad (f);
        // A half-open back applies only the open share of the load: with a closed fraction of 0.75
        // the factor is 1 + (load - 1) * 0.25.
        hc *= cab.halfBack ? 1.0 + (load - 1.0) * (1.0 - cab.halfBackClosedFraction) : load;
        transfer = t;
    }

    // The body: cavity and panel modes, the cone's equalisers, the box echo and the baffle step.
    Complex body = 1.0;
    const double depthMode = speedOfSound / (2.0 * cab.baffleDepth);
    for (const Triple& m : cab.cavityModes)
    {
        double sigma = 1.0;
        if (cab.openBack)
        {
            // A mode within 8 % of the depth resonance needs the back panel, so it vanishes with
            // an open back and keeps the closed fraction with a half-open one. The other modes
            // keep openBackCavityShare, or a blend of that with 1.
            const bool atDepth = std::abs (m.hz - depthMode) < 0.08 * m.hz;
            if (cab.halfBack)
                sigma = atDepth ? cab.halfBackClosedFraction : 1.0 - (1.0 - cab.openBackCavityShare) * (1.0 - cab.halfBackClosedFraction);
            else
                sigma = atDepth ? 0.0 : cab.openBackCavityShare;
        }
        // bandpass2 is 1 at its centre, so a mode adds exactly its value there. Modes add to the
        // direct sound, while the equalisers below multiply the whole.
        body += bandpass2 (f, m.hz, m.q) * m.value * sigma;
    }
    for (const Triple& m : cab.panelModes)
        body += bandpass2 (f, m.hz, m.q) * m.value;
    for (const Biquad& s : eqSections)
        body *= s.at (f, cab.sampleRate);
    const double v = cab.echoGain * (! cab.openBack ? 1.0 : cab.halfBack ? cab.halfBackClosedFraction
                                                                         : 0.0);
    if (v != 0.0)
    {
        const double w = cab.baffleWidth, h = cab.baffleHeight, d = cab.baffleDepth;
        Complex echo;
        if (cab.echoPaths == 1)
            echo = roundTrip (f, d);
        else if (cab.echoPaths == 7)
        {
            for (double len : { d, w, h, std::hypot (w, h), std::hypot (d, h), std::hypot (d, w), std::sqrt (d * d + w * w + h * h) })
                echo += roundTrip (f, len);
            echo /= 7.0;
        }
        else
            echo = (roundTrip (f, d) + roundTrip (f, w) + roundTrip (f, h)) / 3.0;
        const Complex band = highpass2 (f, cab.echoLowHz, 0.707) * lowpass2 (f, cab.echoHighHz, 0.707);
        // With a single path only the band's magnitude is used, so the filters add no phase to the
        // echo.
        const Complex x = cab.echoPaths == 1 ? echo * v * std::abs (band) : echo * v * band;
        // For |x| below 1 this is the sum 1 + x + x^2 and so on, the echo going round again and
        // again.
        body *= 1.0 / (1.0 - x);
    }
    // The full stepDb is lost at low frequencies, half of it in dB at stepHz and almost none far
    // above: 6 dB becomes 3 dB at stepHz.
    body *= std::pow (10.0, -stepDb / (20.0 * (1.0 + std::pow (f / stepHz, 2.0))));

    Complex woofer = lowpass2 (f, cab.wooferLowpassHz, cab.wooferEnvelopeQ);
    if (cab.wooferLowpass2Hz > 0.0)
        woofer *= lowpass2 (f, cab.wooferLowpass2Hz, cab.wooferLowpass2Q);
    const Complex capFilter = cab.capTop.gain > 0.0
                                  ? cab.capTop.gain * std::pow (highpass2 (f, cab.capTop.highpassHz, 0.707), 2) * lowpass2 (f, cab.capTop.lowpassHz, cab.capTop.q)
                                  : Complex {};

    Complex sum, roomSource;
    double ka = 0.0;
    const bool room = cab.roomWidth > 0.0;
    std::vector<Complex> modes;
    for (std::size_t d = 0; d < cab.drivers.size(); ++d)
    {
        const double gain = d < cab.driverGains.size() ? cab.driverGains[d] : 1.0;
        modes.clear();
        if (d < cab.driverModes.size())
            for (const Mode& m : cab.driverModes[d])
                modes.push_back (bandpass2 (f, m.hz, m.q) * m.residue);
        double e = 0.0, t = 0.0;
        for (const ConePoint& p : cone[d])
        {
            // Outer rings drop out first as frequency rises; e / t is the share of the cone that
            // still moves with the coil.
            e += p.weight / (1.0 + std::pow (f * p.ring / cab.coneDecoupleHz, 2.0));
            t += p.weight;
        }
        const double mu = cab.coneFixedMassFraction;
        // A smaller moving share means less mass and so more motion; mu is the part of the mass
        // that never decouples.
        const Complex wd = woofer / ((1.0 - mu) * e / t + mu);
        // The piston size shrinks with the root of the moving area. The rings and weights are
        // alike for all drivers, so the value left after the loop holds for each of them.
        ka = std::sqrt (e / t) * omega / speedOfSound * cab.radius;

        Complex driverSum, driverRoom;
        for (std::size_t i = 0; i < cone[d].size(); ++i)
        {
            const ConePoint& p = cone[d][i];
            const double xi = std::pow (f * p.ring / cab.coneDecoupleHz, 2.0);
            Complex vi = 1.0 / (1.0 + xi);
            // The decoupled part of the point's motion, growing as 1 / (1 + xi) falls. Its own
            // small delay keeps the points from adding up in step.
            if (cab.coneDecoupleFloor > 0.0)
                vi += cab.coneDecoupleFloor / (1.0 + std::pow (f / cab.coneFloorLowpassHz, 2.0)) * xi / (1.0 + xi) * std::exp (-j * omega * jitter[d][i]);
            for (std::size_t m = 0; m < modes.size(); ++m)
                vi += modes[m] * shapes[d][m][i];
            vi *= wd;
            Complex paths;
            for (int b = 0; b < images; ++b)
            {
                const std::size_t index = i * (std::size_t) images + (std::size_t) b;
                const Path& path = conePaths[d][index];
                const Complex* table = &phaseTable[(pathBase[d] + index) * (std::size_t) phaseStride];
                // Bin 200 is 3 * 64 + 8, so it takes fine entry 8 and coarse entry 3.
                const Complex phase = table[k % phaseLow] * table[phaseLow + k / phaseLow] * timeZero;
                paths += path.reflection * capsule.at (path.length, path.cosine, path.offAxis) / path.length * phase;
            }
            driverSum += p.weight * vi * paths;
            // The cone's output for the room, referred to the baffle plane by its depth alone;
            // imageSum adds the distances to the microphone.
            if (room)
                driverRoom += p.weight * vi * std::exp (j * omega * p.z / speedOfSound);
        }
        if (cab.capTop.gain > 0.0)
            for (int b = 0; b < images; ++b)
            {
                const Vec3 to = mirroredY ({ cab.drivers[d].x, cab.drivers[d].y, -cab.coneDepth * cab.radius }, floorY, b) - micA.position;
                const double l = to.length();
                driverSum += capFilter * reflection (b) * micResponse (cab, micA, to, f) / l * delay (l);
            }
        sum += gain * driverSum * hc * body * coilK;
        if (room)
        {
            const Complex y = gain * driverRoom * hc * body * coilK;
            // imageSum has the 1 / l but not dA, which the multiplication after the loop supplies.
            sum += y * imageSum (frontImages[d], ka, f);
            roomSource += y;
        }
    }
    sum *= dA;

    if (cab.ported)
    {
        const Complex leak = lowpass2 (f, cab.portLeakLowpassHz, 0.707);
        for (int b = 0; b < images; ++b)
        {
            const Vec3 to = mirroredY ({ cab.port.x, cab.port.y, 0.0 }, floorY, b) - micA.position;
            const double r = to.length();
            const Complex m = micResponse (cab, micA, to, f);
            if (cab.coneFixedMassFraction > 0.0)
            {
                // A rear port is weaker and its sound first has to travel round the cabinet: its
                // depth and half its width.
                const double share = cab.rearPort ? 0.35 : 1.0;
                const double path = r + (cab.rearPort ? 0.5 * cab.baffleWidth + cab.baffleDepth : 0.0);
                const double gp = cab.chambers * cab.chamberDrivers * pi * cab.radius * cab.radius / (2.0 * pi * path * apexGap) * share;
                sum += hp * reflection (b) * coilK * gp * dA * nearSumA * leak * m * delay (path);
            }
            else
            {
                // The port's area over the cone's; the factor 10000 turns the cone's square metres
                // into square centimetres.
                const double gp = cab.portAreaCm2 / (pi * cab.radius * cab.radius * 10000.0);
                sum += hp * reflection (b) * gp * cab.chamberDrivers * leak * m * (dA / r) * delay (r);
            }
        }
    }

    if (cab.openBack)
    {
        const double a = 1.0 / (1.0 + std::pow (f / stepHz, 2.0));
        Complex rearFilter;
        if (cab.halfBack)
        {
            const double area = (1.0 - cab.halfBackClosedFraction) * cab.baffleWidth * cab.baffleHeight;
            const double ro = std::sqrt (area / pi);
            // A Helmholtz resonance: the open area as the neck, with a length taken from its
            // equivalent radius, and the cabinet as the volume.
            const double fh = speedOfSound / (2.0 * pi) * std::sqrt (area / ((1.7 * ro + 0.015) * cab.baffleWidth * cab.baffleHeight * cab.baffleDepth));
            rearFilter = lowpass2 (f, fh, cab.halfBackQ);
        }
        else
            rearFilter = lowpass1 (f, cab.openBackLowpassHz);
        const double hm = std::max (0.005, cab.mic.distance);
        const double phi = std::atan (baffleRadius / hm);
        const double kappa = (baffleRadius - phi * hm) * 2.0 / pi;
        const double depth2 = cab.baffleDepth * cab.baffleDepth;
        for (std::size_t d = 0; d < cab.drivers.size(); ++d)
        {
            const double gain = d < cab.driverGains.size() ? cab.driverGains[d] : 1.0;
            for (int b = 0; b < images; ++b)
            {
                const Vec3 q = mirroredY ({ cab.drivers[d].x, cab.drivers[d].y, -cab.baffleDepth }, floorY, b);
                const Vec3 to = q - micA.position;
                const double r = to.length();
                // Less of the rear sound remains the longer its path and the shallower the
                // cabinet, but never under a fifth.
                const double shade = std::clamp (1.0 - r * kappa / depth2, 0.2, 1.0);
                const double w = cab.openBackFullBelowStep ? rearWeight (a, shade) : 0.5 * shade;
                // Subtracted because the back of the cone pushes while the front pulls.
                sum -= hc * reflection (b) * transfer * coilK * gain * w * (dA / r) * rearFilter * micResponse (cab, micA, to, f) * delay (r);
                if (cab.backWall > 0.0)
                {
                    // The wall behind acts as a mirror, so the image lies twice the gap further
                    // back.
                    const Vec3 qw = mirroredY ({ cab.drivers[d].x, cab.drivers[d].y, -cab.baffleDepth - 2.0 * cab.backWall }, floorY, b);
                    const Vec3 tw = qw - micA.position;
                    const double rw = tw.length();
                    const double shadeW = std::clamp (1.0 - kappa * rw / depth2, 0.2, 1.0);
                    sum -= hc * reflection (b) * cab.backWallReflection * transfer * coilK * gain * rearWeight (a, shadeW) * (dA / rw) * rearFilter
                           * micResponse (cab, micA, tw, f) * delay (rw);
                }
            }
            if (room)
            {
                const double wr = cab.openBackFullBelowStep ? 0.5 * a + 0.5 : 0.5;
                const Complex y = hc * transfer * coilK * gain * rearFilter * wr;
                sum -= y * dA * imageSum (backImages[d], ka, f);
                // Front and back are added by power, as if unrelated. The phase is lost, but only
                // the magnitude is used below.
                roomSource = std::sqrt (std::norm (y) + std::norm (roomSource));
            }
        }
    }

    if (cab.hasHorn)
    {
        Complex horn = std::pow (10.0, cab.hornDb / 20.0) * highpass2 (f, cab.hornCrossoverHz, cab.hornFilterQ) * lowpass2 (f, cab.hornLowpassHz, 0.707);
        for (const Biquad& s : hornSections)
            horn *= s.at (f, cab.sampleRate);
        for (int b = 0; b < images; ++b)
        {
            const Vec3 to = mirroredY ({ cab.horn.x, cab.horn.y, -cab.hornExtraDepth }, floorY, b) - micA.position;
            const double r = to.length();
            if (cab.hornLevelAtMic)
            {
                // The horn's level is fixed at the document's own microphone place.
                const double lambda = (std::abs (micResponse (cab, micA, to, f)) / r)
                                      / (std::abs (micResponse (cab, refMic, hornToRef, f)) / hornToRefLength);
                sum += horn * reflection (b) * lambda * dA * nearSumRef * delay (r);
            }
            else
                sum += horn * reflection (b) * micResponse (cab, micA, to, f) * (dA / r) * delay (r);
        }
    }

    // Each of the four edges carries a quarter of the diffracted sound, which is subtracted.
    const Complex edge = 0.25 * std::pow (10.0, cab.diffractionDb / 20.0) * hc * woofer * lowpass2 (f, cab.diffractionLowpassHz, 0.707);
    for (const Vec3& e : edges)
    {
        // The sound runs along the baffle from the first driver to the edge and then on to the
        // microphone.
        const double a = std::hypot (e.x - x0, e.y - y0);
        const Vec3 to = e - micA.position;
        const double r = to.length();
        sum -= coilK * edge * micResponse (cab, micA, to, f) * std::exp (-j * omega * ((r + a) / speedOfSound - t0));
    }

    // Taken before the tails are added, so both follow the direct level and not each other.
    const double level = std::abs (sum);
    if (cab.tailTop.gain > 0.0)
        sum += highpass2 (f, cab.tailTop.highpassHz, 0.707) * cab.tailTop.gain * level * topTail[(std::size_t) k];
    if (cab.boxTail.gain > 0.0)
        sum += std::abs (highpass2 (f, cab.boxTail.highpassHz, 0.707) * lowpass2 (f, cab.boxTail.lowpassHz, 0.707)) * gBox * level * boxTail[(std::size_t) k];
    if (room)
    {
        // The limit for small ka is 1; below 0.05 it is used directly, since the formula would
        // subtract nearly equal numbers and divide by a tiny one.
        const double x = ka < 0.05 ? 1.0 : std::sqrt (2.0 * (1.0 - besselJ1 (2.0 * ka) / ka)) / ka;
        double diffuse = 0.0;
        // The root mean square of the capsule's response from six directions stands in for sound
        // arriving from all around.
        for (const Vec3& dv : { Vec3 { 3, 0, 0 }, Vec3 { -3, 0, 0 }, Vec3 { 0, 3, 0 }, Vec3 { 0, -3, 0 }, Vec3 { 0, 0, 3 }, Vec3 { 0, 0, -3 } })
            diffuse += std::norm (micResponse (cab, micA, dv, f));
        diffuse = std::sqrt (diffuse / 6.0);
        // Blends the two room tails between 500 Hz and 4 kHz: 1 kHz takes a third of the high one.
        const double p = std::clamp (std::log2 (f / 500.0) / 3.0, 0.0, 1.0);
        sum += ((1.0 - p) * roomLow[(std::size_t) k] + p * roomHigh[(std::size_t) k]) * std::abs (roomSource) * x * diffuse;
    }

    Complex mic = cab.micTopCornerHz > 0.0 ? lowpass1 (f, cab.micTopCornerHz) : lowpass2 (f, cab.micLowpassHz, 0.707);
    mic *= highpass2 (f, cab.micHighpassHz, 0.707);
    for (const Biquad& s : presenceSections)
        mic *= s.at (f, cab.sampleRate);
    spectrum[(std::size_t) k] = sum * mic;
}

std::vector<double> render::samples()
{
    const int half = n / 2;
    // Conjugate symmetry makes the inverse transform real. Bin n / 2 has no partner and stays as
    // computed.
    for (int k = 1; k < half; ++k)
        spectrum[(std::size_t) (n - k)] = std::conj (spectrum[(std::size_t) k]);
    spectrum[0] = 0.0; // no DC
    fft (spectrum, true);
    const int length = static_cast<int> (std::min<long> (std::lround (cab.sampleRate * cab.lengthMs / 1000.0), n));
    const int fade = static_cast<int> (std::lround (cab.sampleRate * cab.tailFadeMs / 1000.0));
    std::vector<double> out ((std::size_t) std::max (length, 0));
    for (int i = 0; i < length; ++i)
    {
        double v = spectrum[(std::size_t) i].real();
        // A raised cosine over the last samples: with a length of 1000 and a fade of 100, sample
        // 900 keeps its value and sample 950 is halved.
        if (fade > 0 && i >= length - fade)
            v *= 0.5 + 0.5 * std::cos ((i + fade - length) * pi / fade);
        out[(std::size_t) i] = v;
    }
    return out;
}

std::vector<double> render (const Cab& cab, int n, int threads, const std::function<bool()>& stop)
{
    if (cab.drivers.empty())
        return std::vector<double> ((std::size_t) std::max (n, 0), 0.0);
    // A room tail longer than the transform would wrap round, so n doubles until it holds 1.1
    // times the length: 500 ms at 48 kHz needs 26400, and 16384 becomes 32768. A size of 8192 or
    // less is kept, which caps the output at n samples.
    if (cab.roomWidth > 0.0 && n > 8192)
        while (n < 1.1 * cab.lengthMs * cab.sampleRate / 1000.0)
            n *= 2;
    // A stopped render ends within a few bins of each task, so whoever waits for it waits little.
    constexpr int binsPerPoll = 16;
    // May be called from several threads at once. An empty function means the render can't be
    // stopped.
    const auto stopped = [&stop] { return stop != nullptr && stop(); };
    if (stopped())
        throw RenderStopped();
    // The keyword struct is needed because the function of the same name hides the type.
    struct render context (cab, n);
    forEachBin (
        n / 2, [&context, &stopped] (int k) {
            if (k % binsPerPoll == 0 && stopped())
                throw RenderStopped();
            context.binResponse (k);
        },
        threads);
    if (stopped())
        throw RenderStopped();
    return context.samples();
}

// Returns the transfer of the cone and of the port; the second is 0 without a port.
std::pair<Complex, Complex> Cab::boxResponse (double f) const
{
    const Complex s (0.0, 2.0 * pi * f);
    const double ws = 2.0 * pi * fs;
    // The ratio of the drivers' equivalent volume to the box's, the stiffness the enclosed air
    // adds.
    double alpha = chamberDrivers * vasLitres / boxLitres;
    if (ported)
    {
        const double h = portHz / fs, wb = 2.0 * pi * portHz, w0 = 2.0 * pi * std::sqrt (fs * portHz);
        const double ql = portLossQ, q = qts;
        const double a1 = (ql + h * q) / (std::sqrt (h) * ql * q);
        const double a2 = (h + (alpha + 1.0 + h * h) * ql * q) / (h * ql * q);
        const double a3 = (h * ql + q) / (std::sqrt (h) * ql * q);
        const Complex s2 = s * s;
        const Complex d = s2 * s2 + a1 * w0 * s2 * s + a2 * w0 * w0 * s2 + a3 * w0 * w0 * w0 * s + std::pow (w0, 4.0);
        // The two parts sum to s^4 / d, a fourth-order high-pass: far above tuning the cone alone
        // remains, with a gain of 1.
        return { s2 * (s2 + s * wb / ql + wb * wb) / d, -s2 * (s * wb / ql + wb * wb) / d };
    }
    if (! openBack || halfBack)
    {
        if (halfBack)
            alpha *= halfBackClosedFraction;
        // The enclosed air raises resonance and Q alike: alpha = 3 doubles both, before boxQ. A
        // half-open back counts only the closed fraction of alpha.
        const double wc = ws * std::sqrt (1.0 + alpha), qc = qts * std::sqrt (1.0 + alpha) * boxQ;
        return { s * s / (s * s + s * wc / qc + wc * wc), 0.0 };
    }
    return { s * s / (s * s + s * ws / (qts * openQ) + ws * ws), 0.0 };
}

// Returns the change in the cone's motion caused by the air behind it, and the transfer from the
// cone to the open back.
std::pair<Complex, Complex> Cab::openBackLoad (double f) const
{
    const double w = 2.0 * pi * f, ws = 2.0 * pi * fs;
    const double sd = pi * radius * radius;
    // The suspension's compliance from the equivalent volume, litres turned into cubic metres.
    // Mass and resistance then follow from fs and qts.
    const double cms = (vasLitres / 1000.0) / (141178.8 * sd * sd);
    const double mms = 1.0 / (ws * ws * cms);
    const double rms = mms * ws / qts;
    const Complex zm (rms, w * mms - 1.0 / (w * cms));
    const double ad = baffleWidth * baffleHeight / std::max<double> (1.0, static_cast<double> (drivers.size()));
    const double baffleRadius = std::sqrt (baffleWidth * baffleHeight / pi);
    const double theta = w * (0.6 * baffleRadius + baffleDepth) / speedOfSound;
    // The cabinet is treated as a short open pipe. The loss keeps tanh and cosh away from the pole
    // and the zero they would reach at a quarter wavelength.
    const Complex g (openBackLoss, theta);
    const double rhoC = 1.2 * 343.0;
    const Complex za = sd * sd * (rhoC / ad) * std::tanh (g);
    return { zm / (zm + za), 1.0 / std::cosh (g) };
}
} // namespace pallon::synth
