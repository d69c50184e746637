#pragma once

// Measurement kit for DSP tests: responses, spectra, distortion, latency and decay, all in
// double precision and independent of the code under test (its own plain FFT).

#include <complex>
#include <functional>
#include <string>
#include <vector>

namespace qmtest
{
/** Runs n samples of a mono signal through the system under test, in place. */
using MonoProcess = std::function<void (float* samples, int n)>;

/** In-place radix-2 complex FFT in double (size a power of two); inverse is scaled by 1/n. */
void fft (std::vector<std::complex<double>>& data, bool inverse);

/** The smallest power of two not below n. */
int nextPowerOfTwo (int n);

/** Response to a unit impulse over length samples, fed in blocks of blockSize. */
std::vector<float> impulseResponse (const MonoProcess& process, int length, int blockSize = 64);

/** Runs a whole signal through process in blocks of blockSize and returns the output. */
std::vector<float> runBlocks (const MonoProcess& process, std::vector<float> signal, int blockSize = 64);

/** Complex frequency response of an impulse response at one frequency (direct DFT sum). */
std::complex<double> responseAt (const std::vector<float>& ir, double frequencyHz, double sampleRateHz);

/** Magnitude in dB of an impulse response at one frequency. */
double magnitudeDbAt (const std::vector<float>& ir, double frequencyHz, double sampleRateHz);

/** Half spectrum (bins 0..N/2) of a signal zero-padded to a power of two of at least fftSize. */
std::vector<std::complex<double>> spectrum (const std::vector<float>& signal, int fftSize = 0);

/** Transfer function measured with an exponential sine sweep from lowHz to highHz:
    bins 0..N/2 of output / input, N a power of two covering the sweep plus tailSamples. */
struct SweepMeasurement
{
    std::vector<std::complex<double>> bins;
    double sampleRateHz = 0.0;
    int fftSize = 0;
    /** Magnitude in dB at a frequency (nearest bin). */
    double magnitudeDb (double frequencyHz) const;
    /** Phase in radians at a frequency (nearest bin). */
    double phase (double frequencyHz) const;
};
SweepMeasurement sweepResponse (const MonoProcess& process, double sampleRateHz, double lowHz, double highHz,
                                double seconds, int tailSamples = 4096, int blockSize = 64);

/** Total harmonic distortion of a steady tone at fundamentalHz: the RMS of harmonics
    2..harmonics relative to the fundamental (a ratio, not dB), from a Hann-windowed
    projection on each harmonic. */
double thd (const std::vector<float>& signal, double fundamentalHz, double sampleRateHz, int harmonics = 10);

/** Lag in samples (0..maxLag) at which output best matches input (cross-correlation peak). */
int latencyByCrossCorrelation (const std::vector<float>& input, const std::vector<float>& output, int maxLag);

/** Reverberation time in seconds from an impulse response: Schroeder backward integral,
    line fitted between -5 and -35 dB, extrapolated to -60 dB. Negative when the decay
    never reaches -35 dB. */
double rt60 (const std::vector<float>& ir, double sampleRateHz);

/** A signal through a second-order Butterworth high-pass at cornerHz (the analog prototype
    taken through the bilinear transform with the corner prewarped), in double. */
std::vector<double> butterworthHighPass (const std::vector<double>& signal, double cornerHz, double sampleRateHz);

/** y[i] = sum over k of h[k] x[from + i - k] for i below length: a direct convolution from
    sample `from` on. */
std::vector<double> convolveDirect (const std::vector<double>& x, const std::vector<double>& h, size_t length, size_t from = 0);

/** What the cabinet convolver plays for x, by direct convolution from sample `from` on: the
    response scaled by the loudness gain fitted to the convolver's output `out`, with its
    silent edges cut (below 1e-4 at that gain) as the convolver cuts them. */
std::vector<double> cabinetReference (const std::vector<double>& x, const std::vector<float>& response,
                                      const std::vector<float>& out, size_t from = 0);

/** Largest |a - b| over the common length, relative to the largest |b|, in dB. */
double relativeErrorDb (const std::vector<float>& a, const std::vector<double>& b);

/** Runs /usr/bin/python3 with a script on standard input and returns its standard output;
    fails the current test when it exits with an error. */
std::string runPython (const std::string& script);

/** Parses whitespace-separated numbers. */
std::vector<double> parseNumbers (const std::string& text);
} // namespace qmtest
