/*
 * Measures audio processing in double precision and computes references to compare it with. A
 * process is driven block by block with an impulse or a sweep, and its output is turned into
 * frequency responses through the transform here or a direct sum. Other functions reduce a
 * recording to one figure, such as distortion, delay or decay time. The last ones compute expected
 * output by other means: a Python script, a textbook filter and plain convolution.
 */
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qmtest
{
// In-place radix-2 transform; the length must be a power of two. Only the inverse divides by the
// length, so a forward and an inverse pass together give back the input.
void fft (std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    // Puts the samples in bit-reversed order, with j counting upwards from its top bit. For n = 8,
    // i = 1, 2, 3 give j = 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    // Twiddles computed directly (not by recurrence) so the error stays at rounding level.
    std::vector<std::complex<double>> twiddle (n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        twiddle[k] = std::polar (1.0, (inverse ? 2.0 : -2.0) * std::numbers::pi * (double) k / (double) n);
    for (size_t len = 2; len <= n; len <<= 1)
    {
        // One twiddle table serves every stage: with n = 8 and len = 4 the stride is 2, so entries
        // 0 and 2 are used.
        const size_t stride = n / len;
        for (size_t s = 0; s < n; s += len)
            for (size_t j = 0; j < len / 2; ++j)
            {
                const auto u = a[s + j];
                const auto v = a[s + j + len / 2] * twiddle[j * stride];
                a[s + j] = u + v;
                a[s + j + len / 2] = u - v;
            }
    }
    if (inverse)
        for (auto& x : a)
            x /= static_cast<double> (n);
}

// The smallest power of two not below n: 1000 gives 1024, 1024 stays, and 0 gives 1.
int nextPowerOfTwo (int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// The signal is taken by value and processed in place, so the caller's copy stays as it was. The
// last block may be short: 1000 samples in blocks of 256 end with one of 232. The block size must
// be above 0 for the loop to advance.
std::vector<float> runBlocks (const MonoProcess& process, std::vector<float> signal, int blockSize)
{
    const int total = (int) signal.size();
    for (int i = 0; i < total; i += blockSize)
        process (signal.data() + i, std::min (blockSize, total - i));
    return signal;
}

std::vector<float> impulseResponse (const MonoProcess& process, int length, int blockSize)
{
    std::vector<float> x ((size_t) length, 0.0f);
    if (length > 0)
        x[0] = 1.0f;
    return runBlocks (process, std::move (x), blockSize);
}

// Sums the response against a complex exponential at exactly this frequency, so the result is not
// tied to the bins of a transform.
std::complex<double> responseAt (const std::vector<float>& ir, double frequencyHz, double sampleRateHz)
{
    const double w = 2.0 * std::numbers::pi * frequencyHz / sampleRateHz;
    // A rotating phasor, re-anchored every 256 samples so its rounding error stays tiny.
    std::complex<double> sum = 0.0;
    const std::complex<double> rotation = std::polar (1.0, -w);
    std::complex<double> phasor = 1.0;
    for (size_t i = 0; i < ir.size(); ++i)
    {
        if ((i & 255) == 0)
            phasor = std::polar (1.0, -w * static_cast<double> (i));
        sum += static_cast<double> (ir[i]) * phasor;
        phasor *= rotation;
    }
    return sum;
}

double magnitudeDbAt (const std::vector<float>& ir, double frequencyHz, double sampleRateHz)
{
    return 20.0 * std::log10 (std::abs (responseAt (ir, frequencyHz, sampleRateHz)));
}

std::vector<std::complex<double>> spectrum (const std::vector<float>& signal, int fftSize)
{
    // Zero-pads to a power of two of at least 2. The input is real, so the upper half mirrors the
    // lower and only n / 2 + 1 bins are kept: 1024 points give 513, from 0 Hz to half the sample
    // rate.
    const int n = nextPowerOfTwo (std::max ((int) signal.size(), std::max (fftSize, 2)));
    std::vector<std::complex<double>> a ((size_t) n);
    for (size_t i = 0; i < signal.size(); ++i)
        a[i] = signal[i];
    fft (a, false);
    a.resize ((size_t) n / 2 + 1);
    return a;
}

double SweepMeasurement::magnitudeDb (double frequencyHz) const
{
    // The nearest bin answers, without interpolation: 1000 Hz at 48000 Hz with 65536 points is
    // 1365.33, so bin 1365. Frequencies above the last bin read the last one.
    const auto k = (size_t) std::lround (frequencyHz * fftSize / sampleRateHz);
    return 20.0 * std::log10 (std::abs (bins[std::min (k, bins.size() - 1)]));
}

double SweepMeasurement::phase (double frequencyHz) const
{
    const auto k = (size_t) std::lround (frequencyHz * fftSize / sampleRateHz);
    return std::arg (bins[std::min (k, bins.size() - 1)]);
}

// Plays an exponential sweep and divides the output's spectrum by the input's. The silent tail
// gives the process time to ring out; what rings on beyond it is missing from the result. The two
// frequencies must differ, as the logarithm of their ratio is a divisor.
SweepMeasurement sweepResponse (const MonoProcess& process, double fs, double lowHz, double highHz, double seconds,
                                int tailSamples, int blockSize)
{
    const int length = (int) std::lround (seconds * fs);
    const double rate = std::log (highHz / lowHz);
    std::vector<float> sweep ((size_t) (length + tailSamples), 0.0f);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / fs;
        // Short raised-cosine fades keep the sweep's ends from splattering.
        const int fade = std::min (length / 20, (int) (0.01 * fs));
        // At 48000 Hz a one-second sweep fades over min (2400, 480) = 480 samples. With a fade of
        // 0 neither branch is taken, so nothing is divided by zero.
        double env = 1.0;
        if (i < fade)
            env = 0.5 - 0.5 * std::cos (std::numbers::pi * i / fade);
        else if (i >= length - fade)
            env = 0.5 - 0.5 * std::cos (std::numbers::pi * (length - 1 - i) / fade);
        // The derivative of this phase is the momentary frequency, lowHz * exp (t / seconds *
        // rate), which runs from lowHz at the start to highHz at the end.
        sweep[(size_t) i] = (float) (0.5 * env * std::sin (2.0 * std::numbers::pi * lowHz * seconds / rate * (std::exp (t / seconds * rate) - 1.0)));
    }
    const auto out = runBlocks (process, sweep, blockSize);
    const auto x = spectrum (sweep);
    const auto y = spectrum (out);
    SweepMeasurement m;
    m.sampleRateHz = fs;
    m.fftSize = nextPowerOfTwo ((int) sweep.size());
    m.bins.resize (x.size());
    // Bins where the sweep has practically no energy are set to zero, as the quotient there would
    // be meaningless.
    for (size_t k = 0; k < x.size(); ++k)
        m.bins[k] = std::abs (x[k]) > 1e-9 ? y[k] / x[k] : std::complex<double> (0.0);
    return m;
}

// The root of the summed harmonic powers over the fundamental, as a ratio: 0.01 is one percent.
// Harmonics at or above half the sample rate are left out.
double thd (const std::vector<float>& signal, double f0, double fs, int harmonics)
{
    const size_t n = signal.size();
    auto amplitude = [&] (double f) {
        std::complex<double> sum = 0.0;
        const double w = 2.0 * std::numbers::pi * f / fs;
        for (size_t i = 0; i < n; ++i)
        {
            // The Hann window keeps a strong fundamental from leaking into the harmonics when the
            // signal holds no whole number of periods. Its gain is the same for each tone and
            // cancels in the ratio.
            const double hann = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / (double) (n - 1));
            sum += hann * signal[i] * std::polar (1.0, -w * (double) i);
        }
        return std::abs (sum);
    };
    const double fundamental = amplitude (f0);
    double harmonicPower = 0.0;
    for (int h = 2; h <= harmonics && h * f0 < fs / 2; ++h)
        harmonicPower += std::pow (amplitude (h * f0), 2.0);
    return std::sqrt (harmonicPower) / fundamental;
}

int latencyByCrossCorrelation (const std::vector<float>& input, const std::vector<float>& output, int maxLag)
{
    int best = 0;
    double bestValue = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = 0; i + (size_t) lag < output.size() && i < input.size(); ++i)
            sum += (double) input[i] * output[i + (size_t) lag];
        // The strict comparison keeps the smallest lag among equals, so silence gives 0. The sum
        // is signed, so an inverted copy does not count as a match.
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

// Sums the energy backwards, so each entry holds what is still to come and the decay curve falls
// smoothly. The fitted slope is stretched to 60 dB: -120 dB per second gives 0.5 s. Silence, or a
// response that does not fall by 35 dB, gives -1.
double rt60 (const std::vector<float>& ir, double fs)
{
    std::vector<double> energy (ir.size());
    double sum = 0.0;
    for (size_t i = ir.size(); i-- > 0;)
    {
        sum += (double) ir[i] * ir[i];
        energy[i] = sum;
    }
    if (sum <= 0.0)
        return -1.0;
    // Least-squares line through the decay curve between -5 and -35 dB.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    bool reached = false;
    for (size_t i = 0; i < energy.size(); ++i)
    {
        const double db = 10.0 * std::log10 (energy[i] / sum + 1e-300);
        if (db <= -35.0)
        {
            reached = true;
            break;
        }
        if (db > -5.0)
            continue;
        const double t = (double) i / fs;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    if (! reached || count < 2)
        return -1.0;
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

// The largest single difference relative to the peak of b, over the shared length only: a peak of
// 1 and an error of 0.001 give -60 dB. An exact match gives -400 instead of minus infinity.
double relativeErrorDb (const std::vector<float>& a, const std::vector<double>& b)
{
    double peak = 0.0, error = 0.0;
    const size_t n = std::min (a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        peak = std::max (peak, std::fabs (b[i]));
        error = std::max (error, std::fabs ((double) a[i] - b[i]));
    }
    if (error == 0.0)
        return -400.0;
    return 20.0 * std::log10 (error / std::max (peak, 1e-300));
}

std::string runPython (const std::string& script)
{
    char path[] = "/tmp/qm_python_XXXXXX";
    const int fd = mkstemp (path);
    if (fd < 0)
    {
        ADD_FAILURE() << "cannot create a temporary script";
        return {};
    }
    close (fd);
    {
        std::ofstream f (path);
        f << script;
    }
    const std::string command = std::string ("/usr/bin/python3 ") + path;
    std::string out;
    if (FILE* p = popen (command.c_str(), "r"))
    {
        char buf[4096];
        size_t got;
        while ((got = fread (buf, 1, sizeof buf, p)) > 0)
            out.append (buf, got);
        const int status = pclose (p);
        // A failed script fails the test, but whatever it printed is still returned.
        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            ADD_FAILURE() << "python reference failed:\n"
                          << script;
    }
    else
        ADD_FAILURE() << "cannot run /usr/bin/python3";
    std::remove (path);
    return out;
}

std::vector<double> parseNumbers (const std::string& text)
{
    std::vector<double> v;
    std::istringstream in (text);
    std::string token;
    // Going through strtod lets tokens such as nan and inf through, which reading doubles from the
    // stream may refuse; a token that is no number becomes 0.
    while (in >> token)
        v.push_back (std::strtod (token.c_str(), nullptr));
    return v;
}
std::vector<double> butterworthHighPass (const std::vector<double>& signal, double cornerHz, double sampleRateHz)
{
    // H(s) = s^2 / (s^2 + sqrt2 s + 1) with s = (1 - z^-1) / (K (1 + z^-1)), K = tan(pi f / fs).
    const double k = std::tan (3.14159265358979323846 * cornerHz / sampleRateHz);
    const double r = std::sqrt (2.0);
    const double norm = 1.0 / (1.0 + r * k + k * k);
    // The numerator is a scaled (1 - z^-1)^2, so its coefficients sum to zero and a constant input
    // dies away.
    const double b0 = norm, b1 = -2.0 * norm, b2 = norm;
    const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - r * k + k * k) * norm;
    std::vector<double> out (signal.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double x = signal[i];
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    return out;
}
// Computes only the samples from `from` onwards of the full convolution, with x taken as silent
// outside its range. With from = 100, output 0 takes x[97] through h[3].
std::vector<double> convolveDirect (const std::vector<double>& x, const std::vector<double>& h, size_t length, size_t from)
{
    std::vector<double> y (length, 0.0);
    for (size_t k = 0; k < h.size(); ++k)
        if (h[k] != 0.0)
            for (size_t i = 0; i < length; ++i)
                if (from + i >= k && from + i - k < x.size())
                    y[i] += h[k] * x[from + i - k];
    return y;
}

std::vector<double> cabinetReference (const std::vector<double>& x, const std::vector<float>& response,
                                      const std::vector<float>& out, size_t from)
{
    // The gain first roughly from the levels (the cut edges move the response in time, so a fit
    // against the whole response would be off), then the edges cut at that gain and the gain
    // fitted exactly, twice over.
    const std::vector<double> full (response.begin(), response.end());
    const auto energy = [] (const auto& v) {
        double sum = 0.0;
        for (auto value : v)
            sum += (double) value * (double) value;
        return sum;
    };
    double gain = std::sqrt (energy (out) / std::max (energy (convolveDirect (x, full, out.size(), from)), 1e-300));
    std::vector<double> expected;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Trims both ends where the scaled response stays below 1e-4 and keeps at least one
        // sample. The first sample kept becomes tap 0, so cutting 10 from the front makes the
        // output 10 samples earlier. The second pass repeats the cut with the fitted gain.
        size_t first = 0, last = full.size() - 1;
        while (first < last && std::abs ((float) (full[first] * gain)) < 1e-4f)
            ++first;
        while (last > first && std::abs ((float) (full[last] * gain)) < 1e-4f)
            --last;
        expected = convolveDirect (x, std::vector<double> (full.begin() + (long) first, full.begin() + (long) last + 1), out.size(), from);
        double num = 0.0, den = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
            num += out[i] * expected[i], den += expected[i] * expected[i];
        // The least-squares gain: the factor on expected that leaves the smallest squared
        // difference from out. A silent expectation gives 0.
        gain = den > 0.0 ? num / den : 0.0;
    }
    for (auto& v : expected)
        v *= gain;
    return expected;
}
} // namespace qmtest
