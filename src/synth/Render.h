#pragma once

#include "dsp/core/Biquad.h"
#include "synth/CabModel.h"

#include <complex>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pallon::synth
{
using Complex = std::complex<double>;

/** A point or direction in the cabinet's frame: x across the baffle, y up, z towards the
    listener; metres. */
struct Vec3
{
    double x = 0.0; ///< across
    double y = 0.0; ///< up
    double z = 0.0; ///< out of the baffle

    Vec3 operator- (const Vec3& o) const { return { x - o.x, y - o.y, z - o.z }; }
    double dot (const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    double length() const;
};

/** A capsule: where it is and the unit axis pointing at what it faces. */
struct Capsule
{
    Vec3 position; ///< capsule centre
    Vec3 axis;     ///< unit vector it faces along
};

/** One digital second-order section at a given rate, with its response and the cookbook
    designs the cabinet model names by word. */
struct Biquad : dsp::Biquad
{
    /** The section's complex response at f Hz for the rate it was designed at. */
    Complex at (double f, double sampleRate) const;

    /** The cookbook section "hp", "lp", "peak", "lowshelf" or "highshelf" (whole words, exact),
        normalised by a0 and not clamped; any other word gives the identity section. */
    static Biquad design (const std::string& type, double f, double q, double gainDb, double rate);
};

/** Second-order analogue low-pass 1 / (1 - x^2 + j x / q), x = f / fc. */
Complex lowpass2 (double f, double fc, double q);
/** Second-order analogue high-pass -x^2 / (1 - x^2 + j x / q). */
Complex highpass2 (double f, double fc, double q);
/** Second-order band-pass of unit gain at f0. */
Complex bandpass2 (double f, double f0, double q);
/** First-order low-pass 1 / (1 + j x). */
Complex lowpass1 (double f, double fc);
/** The phase of a path there and back: e^(-j 2 pi f 2 d / 343). */
Complex roundTrip (double f, double d);
/** Shading of the rear wave: ((1 - v) a + v) (0.5 a + 0.5). */
double rearWeight (double a, double v);
/** Bessel function of the first kind, order 1. */
double besselJ1 (double x);

/** The capsule's complex response at f to a source at offset d (capsule to source): the
    proximity effect, then a figure-of-eight or a cardioid with its off-axis top loss. */
Complex micResponse (const Cab& cab, const Capsule& mic, const Vec3& d, double f);

/** One mirror-image source of the room model. */
struct Image
{
    double x = 0.0;             ///< position
    double y = 0.0;             ///< position
    double z = 0.0;             ///< position
    double facing = 1.0;        ///< +1 or -1: the z direction its face points to
    std::int32_t wallHits = 0;  ///< reflections off the side walls, ceiling and end walls
    std::int32_t floorHits = 0; ///< reflections off the floor
};

/** In-place power-of-two complex transform: e^(-j 2 pi ik / n) forward, unscaled;
    e^(+j 2 pi ik / n) inverse with a factor 1/n. Length not a power of two: unchanged. */
void fft (std::vector<Complex>& buffer, bool inverse);

/** The minimum-phase spectrum of n bins whose magnitudes are given for bins 0 to n/2. */
std::vector<Complex> minimumPhase (const std::vector<double>& magnitude, int n);

/** Runs fn(k) for k = 1 .. count: the calling thread takes the first chunk, asynchronous
    tasks the others (threads 0: the hardware's count, 1 to 4). Waits for every task and passes
    a task's exception on. */
void forEachBin (int count, const std::function<void (int)>& fn, int threads);

/** Thrown by a render whose stop condition came true before it finished. */
struct RenderStopped : std::runtime_error
{
    RenderStopped() : std::runtime_error ("The cabinet render was stopped.") {}
};

/** The impulse response the cabinet's microphone hears, `sampleRate` samples per second,
    from a transform of n points (a power of two; grown for a long room tail), split over
    threads (0: choose). Not normalised. Blocks until its tasks are done. A given stop is
    polled from every task every few bins; once it answers true the render throws
    RenderStopped. */
std::vector<double> render (const Cab& cab, int n, int threads, const std::function<bool()>& stop = {});

/** The context of one render: the geometry and spectra prepared once, and the response at one
    bin. Lives for one call of render(). */
struct render
{
    /** A sample point of a cone. */
    struct ConePoint
    {
        double x = 0.0, y = 0.0, z = 0.0; ///< position (z behind the baffle)
        double weight = 0.0;              ///< share of the cone's area
        double ring = 0.0;                ///< radius fraction
        double angle = 0.0;               ///< radians
    };

    /** Prepares everything but the spectrum's bins, for a transform of n points. */
    render (const Cab& cab, int n);

    /** Computes spectrum[k], 1 <= k <= n/2. Writes nothing else. */
    void binResponse (int k);

    /** The sum of the room images as heard at the microphone. */
    Complex imageSum (const std::vector<Image>& images, double ka, double f) const;

    /** The room images of one source facing +1 or -1 along z. */
    std::vector<Image> imagesOf (double x, double y, double z, double facing) const;

    /** The spectrum (n bins) of the room's reverberant tail at an absorption. */
    std::vector<Complex> reverbTail (double absorption) const;

    /** The spectrum (n bins) of a decaying noise tail, normalised to unit energy. */
    std::vector<Complex> noiseTail (std::uint32_t seed, double decayMs) const;

    /** The impulse response: the spectrum made Hermitian, transformed back, cut and faded. */
    std::vector<double> samples();

    const Cab& cab;                                       ///< the cabinet, read only
    int n = 0;                                            ///< transform length
    std::vector<Biquad> eqSections;                       ///< one peak per eq entry
    std::vector<Biquad> presenceSections;                 ///< one peak per presence entry
    std::vector<Biquad> hornSections;                     ///< one peak per horn entry
    double stepDb = 0.0;                                  ///< baffle-step depth
    double stepHz = 0.0;                                  ///< baffle-step corner
    std::vector<std::vector<ConePoint>> cone;             ///< per driver, 112 points
    std::vector<std::vector<double>> jitter;              ///< per driver, seconds per point
    std::vector<std::vector<std::vector<double>>> shapes; ///< per driver, per mode, per point
    int images = 1;                                       ///< 1, or 2 with a floor image
    Capsule micA;                                         ///< the microphone
    Capsule refMic;                                       ///< the document's microphone place
    double floorY = 0.0;                                  ///< height of the floor plane
    double t0 = 0.0;                                      ///< time zero, seconds
    std::vector<Complex> coil;                            ///< per bin, the voice coil's response
    double x0 = 0.0, y0 = 0.0;                            ///< the first driver's centre
    double apexGap = 0.0;                                 ///< apex-to-rim path difference
    double nearSumA = 0.0;                                ///< first driver's weight / distance, micA
    double nearSumRef = 0.0;                              ///< the same for refMic
    Vec3 hornToRef;                                       ///< refMic to the horn source
    double hornToRefLength = 0.0;                         ///< its length
    Vec3 edges[4];                                        ///< baffle-edge points
    std::vector<Complex> topTail;                         ///< top tail spectrum, or empty
    std::vector<Complex> boxTail;                         ///< box tail spectrum, or empty
    double gBox = 0.0;                                    ///< box tail gain for this back
    std::vector<Complex> roomLow, roomHigh;               ///< reverberant tails, or empty
    double baffleRadius = 0.0;                            ///< radius of a disc of the baffle's area
    std::vector<std::vector<Image>> frontImages;          ///< per driver
    std::vector<std::vector<Image>> backImages;           ///< per driver
    std::vector<Complex> spectrum;                        ///< the output, n bins

private:
    void prepareRoom();

    // The bin-independent part of a cone point's path to the microphone, direct or by the floor.
    struct Path
    {
        double length = 0.0;  // metres
        double cosine = 0.0;  // of the angle off the capsule's axis
        double offAxis = 0.0; // the cardioid's loss curve at that angle, dB before scaling
        double reflection = 1.0;
    };
    std::vector<std::vector<Path>> conePaths; // per driver, per point, per image
    static constexpr int phaseLow = 64;       // entries of a path's low phase table
    int phaseStride = 0;                      // table entries per path
    std::vector<std::size_t> pathBase;        // first path of each driver
    std::vector<Complex> phaseTable;          // per path: low then high phase entries

    double dA = 0.0; // micA to the first driver's apex
    double wallsX[2] {}, wallsY[2] {}, wallsZ[2] {};
    double volume = 0.0, surface = 0.0, tStart = 0.0, tFull = 0.0;
    int tailLength = 0;            // M
    std::vector<double> roomNoise; // M values
};
} // namespace pallon::synth
