/*
 * Decodes a WAV or AIFF cabinet response, shapes it, and convolves audio with it in place.
 * Loading, silence and changed settings all end in rebuild, which shapes the held response,
 * converts its rate when needed, applies the loudness gain, cuts silent edges and passes the
 * result to the engine. The loading side works under the lock; process never takes it and learns
 * of a new response through the atomic irCommitted. A response that the engine keeps pending needs
 * later commitPending calls. While the block is off, process feeds silence until the old tail or a
 * waiting swap is through, then goes idle.
 */
#include "dsp/convolution/Convolver.h"

#include "dsp/core/AudioFileChunks.h"
#include "dsp/core/Fft.h"
#include "dsp/convolution/Resample.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace dsp
{
namespace
{
// Opens a reader and says why when the bytes cannot be used.
std::unique_ptr<juce::AudioFormatReader> openReader (const void* data, size_t size, juce::String& why)
{
    if (data == nullptr || size == 0)
    {
        why = "The file is empty.";
        return nullptr;
    }
    auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
    // From here on why stays empty unless a check fails, so an empty text and a returned reader go
    // together; whyNotAudio relies on that.
    why = chunkDamage (*stream);
    if (why.isNotEmpty())
        return nullptr;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::AudioFormat* formats[] = { &wav, &aiff };
    // Each format must begin at the same place, because a failed attempt may have moved the
    // stream.
    const auto start = stream->getPosition();
    std::unique_ptr<juce::AudioFormatReader> reader;
    for (auto* format : formats)
    {
        stream->setPosition (start);
        // False leaves the stream ours when the format refuses it, so the next format can still
        // try it.
        if (auto* r = format->createReaderFor (stream.get(), false))
        {
            stream.release(); // the reader owns it now
            reader.reset (r);
            break;
        }
    }
    if (reader == nullptr)
    {
        why = "The file is not a WAV or AIFF file that can be read.";
        return nullptr;
    }
    if (reader->lengthInSamples < 1 || reader->numChannels < 1)
    {
        why = "The file holds no audio.";
        return nullptr;
    }
    // Only the first channel is kept, but every channel is decoded: a header claiming
    // thousands of them would make a small file a long decode.
    if (reader->numChannels > 8)
    {
        why = "The file has " + juce::String (reader->numChannels) + " channels; a response has at most 8.";
        return nullptr;
    }
    // Written as a negated range so that a NaN rate is refused too.
    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
    {
        why = "The sample rate of " + juce::String (reader->sampleRate, 0) + " Hz is outside 8000 to 768000 Hz.";
        return nullptr;
    }
    // Together with the rate limit this bounds the length at 5 x 768000 = 3840000 samples, so
    // loadFromMemory can cast it to int.
    if ((double) reader->lengthInSamples > 5.0 * reader->sampleRate)
    {
        why = "The response is longer than five seconds.";
        return nullptr;
    }
    return reader;
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int nearestEven (double x)
{
    return (int) std::nearbyint (x);
}

// Runs sections one after another over the response, each from rest, transposed direct form II.
void runSections (std::vector<float>& ir, std::initializer_list<Biquad> sections)
{
    for (const auto& s : sections)
    {
        // Every section starts from zero state and reads what the section before it wrote. The
        // sums run in double, but the state is rounded to float at each sample.
        float z1 = 0.0f, z2 = 0.0f;
        for (auto& v : ir)
        {
            const double x = v;
            const double y = s.b0 * x + z1;
            z1 = (float) (s.b1 * x - s.a1 * y + (double) z2);
            z2 = (float) (s.b2 * x - s.a2 * y);
            v = (float) y;
        }
    }
}

// Extra samples that settleSamples allows for the last stage: its partition size when enough
// partitions follow its first, else 0. With two channels 33 partitions suffice (2 x 32 = 64); with
// one channel it takes 65.
int spreadPart (const PartitionedConvolver& c)
{
    if (c.stageCountInUse() <= 0)
        return 0;
    const auto& last = c.planEntry (c.stageCountInUse() - 1);
    const int k = last.count - 1;
    const bool pays = c.channelCount() == 1 ? k >= 64 : 2 * k >= 64;
    return last.count >= 2 && pays ? last.partitionSize : 0;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> readAudioFromMemory (const void* data, size_t size)
{
    juce::String why;
    return openReader (data, size, why);
}

juce::String whyNotAudio (const void* data, size_t size)
{
    juce::String why;
    openReader (data, size, why);
    return why;
}

// Leaves no held response, so setShaping only stores its settings until the next load. Taking the
// lock keeps loading work out while the engine and buffers change size.
void Convolver::prepare (const Spec& spec, bool bass)
{
    const double rate = spec.sampleRateHz;
    const int channelCount = spec.numChannels;
    const int block = std::max (1, spec.maxBlockSize);
    const std::lock_guard<std::mutex> guard (lock);
    bassWeighting = bass; // no rebuild: the held response is forgotten below
    channels = std::clamp (channelCount, 1, 2);
    engine.prepare ({ rate, block, channels }, 5.0);
    workA.assign ((size_t) block, 0.0f);
    workB.assign ((size_t) block, 0.0f);
    // The fallback keeps later divisions by the running rate valid.
    sampleRate = rate > 0.0 ? rate : 48000.0;
    silenceLeft = holdLeft = 0;
    idle = true;
    irCommitted.store (false);
    rawIr.setSize (0, 0);
    irSeconds_.store (0.0f);
    resampled.clear();
}

void Convolver::reset() noexcept
{
    engine.reset();
    silenceLeft = holdLeft = 0;
    idle = true;
}

// The single zero sample goes through the same rebuild as a real response, so the old one is faded
// out rather than cut off.
void Convolver::loadSilence()
{
    const std::lock_guard<std::mutex> guard (lock);
    rawIr.setSize (1, 1);
    rawIr.clear();
    rawRate = 48000.0;
    resampled.clear();
    engine.dropPending();
    rebuild();
}

bool Convolver::loadFromMemory (const void* data, size_t size, juce::String* whyNot)
{
    juce::String why;
    // Decoding happens before the lock is taken, so a refused file changes nothing and a long
    // decode blocks no other caller.
    auto reader = openReader (data, size, why);
    if (reader == nullptr)
    {
        if (whyNot != nullptr)
            *whyNot = why;
        return false;
    }
    const int length = (int) reader->lengthInSamples;
    // A stereo file contributes its left channel only.
    juce::AudioBuffer<float> buffer (1, length);
    reader->read (&buffer, 0, length, 0, true, false);
    const std::lock_guard<std::mutex> guard (lock);
    rawIr = std::move (buffer);
    rawRate = reader->sampleRate;
    // The cached conversion belongs to the previous response; without this, rebuild would reuse
    // it.
    resampled.clear();
    rebuild();
    return true;
}

bool Convolver::setShaping (const Shaping& s)
{
    const std::lock_guard<std::mutex> guard (lock);
    const Shaping& o = shaping_;
    const bool same = s.trimOn == o.trimOn && juce::approximatelyEqual (s.trim, o.trim) && s.hpfOn == o.hpfOn
                      && juce::approximatelyEqual (s.hpfHz, o.hpfHz) && s.hpfSlope == o.hpfSlope && s.lpfOn == o.lpfOn
                      && juce::approximatelyEqual (s.lpfHz, o.lpfHz) && s.lpfSlope == o.lpfSlope && s.invert == o.invert;
    if (same)
        return false;
    // Stored even when no response is held, so the next load is shaped with these settings
    // although false is returned.
    shaping_ = s;
    if (rawIr.getNumSamples() > 0)
    {
        rebuild();
        return true;
    }
    return false;
}

Convolver::Shaping Convolver::shaping() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return shaping_;
}

std::vector<float> Convolver::heldResponse() const
{
    const std::lock_guard<std::mutex> guard (lock);
    const int n = rawIr.getNumSamples();
    return n > 0 ? std::vector<float> (rawIr.getReadPointer (0), rawIr.getReadPointer (0) + n) : std::vector<float>();
}

double Convolver::heldRate() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return rawRate;
}

std::vector<float> Convolver::convertedResponse() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return resampled;
}

void Convolver::commitPending()
{
    const std::lock_guard<std::mutex> guard (lock);
    // commit also returns true when nothing was pending, so hasPending is asked first; otherwise
    // irCommitted would announce a response that never came.
    if (engine.hasPending() && engine.commit())
        irCommitted.store (true);
}

bool Convolver::handedOver()
{
    const std::lock_guard<std::mutex> guard (lock);
    // Two places can hold a response: the engine's pending slot, and the convolver, where it waits
    // for or undergoes the crossfade.
    return ! engine.hasPending() && swapState() == 0;
}

// The trim comes first, so the filters see the shortened response; they work in place and whatever
// would ring past its end is lost.
void Convolver::shapeIr (std::vector<float>& ir, double rate, const Shaping& shaping)
{
    const int length = (int) ir.size();
    if (shaping.trimOn)
    {
        int kept = nearestEven ((float) length * shaping.trim);
        // At least 64 samples survive, or the whole response if it is shorter.
        kept = std::clamp (kept, std::min (length, 64), length);
        ir.resize ((size_t) kept);
        if (kept < length)
        {
            // The fade lasts 4 ms but at most a quarter of what is kept: 500 samples at 48 kHz get
            // min (192, 125) = 125. Its last factor is 0.5 x cos (pi) + 0.5 = 0, so the cut ends
            // at zero.
            const int f = std::min (nearestEven (0.004 * rate), kept / 4);
            for (int i = 0; i < f; ++i)
                ir[(size_t) (kept - f + i)] *= (float) (0.5 * std::cos (M_PI * (i + 1) / f) + 0.5);
        }
    }
    if (shaping.hpfOn)
        runEdgeFilter (ir, rate, true, shaping.hpfHz, shaping.hpfSlope);
    if (shaping.lpfOn)
        runEdgeFilter (ir, rate, false, shaping.lpfHz, shaping.lpfSlope);
    if (shaping.invert)
        for (auto& v : ir)
            v = -v;
}

void Convolver::runEdgeFilter (std::vector<float>& ir, double rate, bool highpass, float cornerHz, int slope)
{
    // Staying below half the rate keeps the tangent in the first-order section finite; at 48 kHz
    // the highest corner is 23520 Hz.
    const double f = std::clamp ((double) cornerHz, 10.0, 0.49 * rate);
    auto second = [&] (double q) { return highpass ? Biquad::matchedHighpass (f, rate, q) : Biquad::matchedLowpass (f, rate, q); };
    auto first = [&] {
        if (! highpass)
            return Biquad::matchedOnePoleLowpass (f, rate);
        // Bilinear first-order high-pass.
        const double k = std::tan (M_PI * f / rate);
        Biquad s;
        // b1 = -b0 blocks DC completely, and the gain at half the rate comes out as 1.
        s.b0 = 1.0 / (k + 1.0);
        s.b1 = -s.b0;
        s.a1 = (k - 1.0) / (k + 1.0);
        return s;
    };
    // Butterworth cascades: the Q values are those of the poles of each order.
    switch (slope)
    {
        case 6: runSections (ir, { first() }); break;
        case 18: runSections (ir, { first(), second (1.0) }); break;
        case 24: runSections (ir, { second (0.5411961), second (1.30656296) }); break;
        case 48: runSections (ir, { second (0.50979558), second (0.60134489), second (0.89997622), second (2.56291545) }); break;
        // Slope 12 lands here, as does any value not listed above.
        default: runSections (ir, { second (0.70710678) }); break;
    }
}

// Averages the weighted power spectrum of at most the first second and returns the linear factor
// that brings it to 1. A single sample of 1 has power 1 in every bin and so gets gain 1.
double Convolver::loudnessGain (const std::vector<float>& ir, double r, bool bassWeighting)
{
    const int length = (int) ir.size();
    if (length == 0 || ! (r > 0.0))
        return 1.0;
    const double nominal = bassWeighting ? std::nearbyint (r) : (r > 1048576.0 ? 1048576.0 : std::nearbyint (r));
    const int count = (int) std::min ((double) length, nominal);
    // Zero padding to at least twice the samples used, up to the size cap: 48000 samples need
    // 96000 and get 131072.
    int n = 256;
    while (n < 2 * count && n < 2097152)
        n *= 2;
    if (n < 4)
        return 1.0;
    double weighted = 0.0, weights = 0.0;
    if (bassWeighting)
    {
        Fft fft (n, Fft::complex);
        std::vector<float> data (2 * (size_t) n, 0.0f);
        for (int i = 0; i < count; ++i)
            data[2 * (size_t) i] = ir[(size_t) i];
        fft.transform (data.data(), n, false);
        // Bin 0 is left out, so a DC offset does not count as loudness.
        for (int k = 1; k < n / 2; ++k)
        {
            const double f = k * r / n;
            // A band around 69 Hz: the weight is about 0.81 there and about 0.49 at both 40 and
            // 120 Hz.
            const double w = 1.0 / ((1.0 + std::pow (40.0 / f, 4.0)) * (1.0 + std::pow (f / 120.0, 4.0)));
            const double re = data[2 * (size_t) k], im = data[2 * (size_t) k + 1];
            weighted += w * (re * re + im * im);
            weights += w;
        }
    }
    else
    {
        Fft fft (n, Fft::real);
        std::vector<float> x ((size_t) n, 0.0f), packed ((size_t) n);
        std::copy_n (ir.begin(), count, x.begin());
        fft.forwardReal (x.data(), packed.data());
        for (int k = 1; k <= n / 2; ++k)
        {
            const double f = k * r / n;
            // Falls with frequency: 1 near DC, 0.5 at 2000 Hz, 0.2 at 4000 Hz.
            const double w = 1.0 / (1.0 + (f / 2000.0) * (f / 2000.0));
            // The packed spectrum keeps the purely real bin at half the rate in slot 1; the other
            // bins used here are pairs of real and imaginary parts.
            const double power = k == n / 2 ? (double) packed[1] * packed[1]
                                            : (double) packed[2 * (size_t) k] * packed[2 * (size_t) k]
                                                  + (double) packed[2 * (size_t) k + 1] * packed[2 * (size_t) k + 1];
            weighted += w * power;
            weights += w;
        }
    }
    const double p = weights > 0.0 ? weighted / weights : 0.0;
    // A nearly silent response keeps its level instead of being raised by 30 dB.
    if (p < 1e-6)
        return 1.0;
    // A mean power of 0.01 gives +20 dB, a factor of 10; 0.00001 would ask for +50 dB and is held
    // at +30.
    const double g = std::clamp (-10.0 * std::log10 (p), -30.0, 30.0);
    return std::pow (10.0, g / 20.0);
}

void Convolver::rebuild()
{
    const int length = rawIr.getNumSamples();
    std::vector<float> ir (length > 0 ? rawIr.getReadPointer (0) : nullptr, length > 0 ? rawIr.getReadPointer (0) + length : nullptr);
    shapeIr (ir, rawRate, shaping_);
    // Measured on the shaped response at its own rate and used after conversion too, so the gain
    // does not depend on the running rate.
    const double gain = loudnessGain (ir, rawRate, bassWeighting);
    irSeconds_.store ((float) ((double) ir.size() / std::max (rawRate, 1.0)));

    // The tolerance is relative: at 48 kHz, rates within about 0.048 Hz count as equal.
    if (std::fabs (sampleRate - rawRate) > 1e-6 * std::max (sampleRate, rawRate))
    {
        // The cache holds the unshaped conversion, so a change of settings only repeats the
        // shaping.
        if (resampled.empty() && length > 0)
        {
            // A lead-in that maps to a whole number of output samples keeps the start exact.
            int lead = 64;
            if (std::floor (rawRate) == rawRate && std::floor (sampleRate) == sampleRate && sampleRate <= 16000000.0)
            {
                // h is the smallest number of input samples that spans whole output samples. From
                // 44100 to 48000 Hz it is 147, so the lead is 147 and the response starts at
                // output sample 160 exactly.
                const long long h = (long long) rawRate / std::gcd ((long long) rawRate, (long long) sampleRate);
                if (h <= 65536)
                    lead = (int) ((64 + h - 1) / h * h);
            }
            std::vector<float> padded ((size_t) lead, 0.0f);
            padded.insert (padded.end(), rawIr.getReadPointer (0), rawIr.getReadPointer (0) + length);
            padded.resize (padded.size() + 64, 0.0f);
            const auto converted = resampleKaiser (padded.data(), (int) padded.size(), rawRate, sampleRate, { 32, 8.0, 0.95 });
            const int m = std::max (1, (int) std::lround ((double) length * sampleRate / rawRate));
            const long start = std::lround ((double) lead * sampleRate / rawRate);
            // Keeps the sum of the samples, and so the filter's gain: from 96 to 48 kHz half as
            // many samples remain, each doubled.
            const float scale = (float) (rawRate / sampleRate);
            resampled.assign ((size_t) m, 0.0f);
            for (int i = 0; i < m; ++i)
                if ((size_t) (start + i) < converted.size())
                    resampled[(size_t) i] = converted[(size_t) (start + i)] * scale;
        }
        ir = resampled;
        // The shaping starts over from the unshaped conversion, with fade length and filter
        // coefficients worked out for the running rate.
        shapeIr (ir, sampleRate, shaping_);
    }

    for (auto& v : ir)
        v = (float) (v * gain);

    // Silent edges go; a response with nothing audible plays as one zero sample.
    auto loud = [] (float v) { return std::fabs (v) >= 1e-4f; };
    // The threshold applies after the gain, so it refers to the level played. Quiet samples
    // between loud ones stay: 0, 0.5, 0.00001, 0.2, 0 becomes 0.5, 0.00001, 0.2.
    const auto first = std::find_if (ir.begin(), ir.end(), loud);
    if (first == ir.end())
        ir.assign (1, 0.0f);
    else
    {
        const auto last = std::find_if (ir.rbegin(), ir.rend(), loud).base();
        ir = std::vector<float> (first, last);
    }

    const float* one[] = { ir.data() };
    engine.setResponse (one, (int) ir.size(), sampleRate);
    // If a swap held the response back, the flag stays unset here and commitPending sets it once
    // the response goes in.
    if (! engine.hasPending())
        irCommitted.store (true);
}

void Convolver::feedSilence (int n) noexcept
{
    if (! engine.convolver().isReady() || n > (int) workA.size() || n <= 0)
        return;
    // The engine writes its output over these buffers, so they must be cleared on every call.
    std::fill_n (workA.begin(), n, 0.0f);
    std::fill_n (workB.begin(), n, 0.0f);
    float* io[] = { workA.data(), workB.data() };
    engine.process (io, channels, n);
}

int Convolver::settleSamples() const noexcept
{
    // Summed in 64 bits and capped at the int range. With a block of 512, no extra partition and a
    // fade of 2400 samples the result is 2913.
    const long long settle = (long long) spreadPart (engine.convolver()) + engine.convolver().fadeSamples();
    return (int) std::min<long long> ((long long) workA.size() + 1 + std::min<long long> (settle, INT_MAX), INT_MAX);
}

void Convolver::process (float* const* chain, int chainChannels, int n, bool running) noexcept
{
    if (n <= 0)
        return;
    // Chain channels beyond the engine's count are neither convolved nor silenced.
    const int used = std::min (chainChannels, channels);
    auto silence = [&] {
        for (int c = 0; c < used; ++c)
            std::fill_n (chain[c], n, 0.0f);
    };
    if (! running)
    {
        // Read and cleared in one step, so a response committed just afterwards is seen by the
        // next call.
        const bool committed = irCommitted.exchange (false);
        if (! idle)
        {
            // Zero while not idle means the block has just been switched off, since running clears
            // the counter. At 48 kHz the drain is 240000 + 4097 samples, enough for the longest
            // response.
            if (silenceLeft <= 0)
                silenceLeft = (int) std::ceil (5.0 * sampleRate) + 4097;
            else if (committed)
                silenceLeft = std::max (silenceLeft, settleSamples());
        }
        else
        {
            // Idle with nothing new costs no convolution, and the chain is left as it is.
            if (! committed)
                return;
            idle = false;
            silenceLeft = settleSamples();
        }
        feedSilence (n);
        silenceLeft -= n;
        if (silenceLeft <= 0)
            idle = true;
        return;
    }

    silenceLeft = 0;
    if (holdLeft > 0)
    {
        feedSilence (n);
        holdLeft -= n;
        silence();
        return;
    }
    // One NaN or infinity in the input would linger in the convolver's history, so such samples
    // enter as zero.
    for (int c = 0; c < used; ++c)
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (chain[c][i]))
                chain[c][i] = 0.0f;
    idle = false;

    float* io[2] = { chain[0], nullptr };
    if (channels == 2)
    {
        if (chainChannels >= 2)
            io[1] = chain[1];
        else if ((int) workA.size() >= n)
        {
            // A mono chain feeds a two-channel engine silence on the second side; that side's
            // output stays in workA and is discarded.
            std::fill_n (workA.begin(), n, 0.0f);
            io[1] = workA.data();
        }
        else
        {
            silence();
            return;
        }
    }
    if (! engine.process (io, channels, n)) // false while the engine is not prepared
    {
        silence();
        return;
    }
    for (int c = 0; c < used; ++c)
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (chain[c][i]))
            {
                // One block, one sample and the response's length: 512 + 1 + 24000 for half a
                // second at 48 kHz. During that time silence replaces the input, pushing the old
                // history out.
                holdLeft = (int) workA.size() + 1 + (int) std::lround (irSeconds_.load() * sampleRate);
                silence();
                return;
            }
}
} // namespace dsp
