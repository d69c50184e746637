/*
 * Impulse responses become fixed-length curves in dB here, by way of one real transform. A file in
 * memory is decoded to its first channel, and a microphone pair is mixed sample by sample; both
 * then end in spectrumOf, which pads, transforms, averages power around each grid point and
 * subtracts the mid-band mean. Input that can't be used gives an empty vector instead of an error.
 */
#include "synth/ResponseCurves.h"

#include "dsp/core/Fft.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace pallon::synth
{
namespace
{
// A sixth of an octave around a point: a twelfth of an octave on either side.
const double halfBand = std::pow (2.0, 1.0 / 12.0);

// The transform length: the bins at most 0.75 Hz apart, so even the 30 Hz band (3.5 Hz
// wide) holds several of them at any common rate.
int transformLength (double rate)
{
    // The smallest length equals curveSamples, so the samples copied in spectrumOf always fit. At
    // 48000 Hz the bins are 0.73 Hz apart and the length stays 65536; at 96000 Hz it doubles once.
    int n = 1 << 16;
    while (rate / n > 0.75 && n < (1 << 22))
        n *= 2;
    return n;
}
} // namespace

double curveHz (int i) noexcept
{
    return 30.0 * std::pow (400.0, i / (double) (curvePoints - 1));
}

std::vector<float> spectrumOf (const std::vector<float>& samples, double rate)
{
    if (samples.empty() || ! (rate > 0.0) || ! std::isfinite (rate))
        return {};
    const int n = transformLength (rate);
    dsp::Fft fft;
    if (! fft.prepare (n, dsp::Fft::real))
        return {};
    std::vector<float> input ((std::size_t) n, 0.0f), packed ((std::size_t) n);
    const std::size_t used = std::min (samples.size(), curveSamples);
    for (std::size_t i = 0; i < used; ++i)
        input[i] = std::isfinite (samples[i]) ? samples[i] : 0.0f;
    fft.forwardReal (input.data(), packed.data());

    const int half = n / 2;
    std::vector<double> power ((std::size_t) half + 1);
    // The packed layout puts the two purely real bins first, 0 Hz in slot 0 and Nyquist in slot 1;
    // bin k from 1 to half - 1 is the pair at 2k and 2k + 1.
    power[0] = (double) packed[0] * packed[0];
    power[(std::size_t) half] = (double) packed[1] * packed[1];
    for (int k = 1; k < half; ++k)
    {
        const double re = packed[(std::size_t) (2 * k)], im = packed[(std::size_t) (2 * k + 1)];
        power[(std::size_t) k] = re * re + im * im;
    }

    const double binHz = rate / n;
    std::vector<double> levels ((std::size_t) curvePoints);
    for (int i = 0; i < curvePoints; ++i)
    {
        // Above the Nyquist frequency the curve holds the last bin's level.
        const double at = std::min (curveHz (i) / binHz, (double) half);
        // Rounding inwards keeps only bins inside the band: at = 1365.33 gives bins 1289 to 1446,
        // a mean over 158 powers.
        const int lo = std::clamp ((int) std::ceil (at / halfBand), 0, half);
        const int hi = std::clamp ((int) std::floor (at * halfBand), 0, half);
        double mean = 0.0;
        if (lo <= hi)
        {
            for (int k = lo; k <= hi; ++k)
                mean += power[(std::size_t) k];
            mean /= hi - lo + 1;
        }
        else
        {
            // No bin within the band: between its two neighbours.
            const int k = std::min ((int) at, half - 1);
            const double t = at - k;
            mean = power[(std::size_t) k] * (1.0 - t) + power[(std::size_t) k + 1] * t;
        }
        // The floor keeps log10 away from zero: silence gives -300 dB at each point, and so a flat
        // curve at about 0 dB.
        levels[(std::size_t) i] = 10.0 * std::log10 (std::max (mean, 1e-30));
    }

    double reference = 0.0;
    int counted = 0;
    for (int i = 0; i < curvePoints; ++i)
        if (const double f = curveHz (i); f >= 100.0 && f <= 5000.0)
        {
            reference += levels[(std::size_t) i];
            ++counted;
        }
    // The fixed grid always has points between 100 and 5000 Hz, so counted is never 0.
    reference /= counted;
    std::vector<float> curve ((std::size_t) curvePoints);
    for (int i = 0; i < curvePoints; ++i)
        curve[(std::size_t) i] = (float) (levels[(std::size_t) i] - reference);
    return curve;
}

std::vector<float> mixedResponse (const std::vector<float>& first, const std::vector<float>& second, double value)
{
    if (first.empty() && second.empty())
        return {};
    // std::clamp would pass a NaN through, hence the separate test.
    const double share = std::isnan (value) ? 0.5 : std::clamp (value, 0.0, 1.0);
    std::vector<float> mixed (std::min (std::max (first.size(), second.size()), curveSamples), 0.0f);
    for (std::size_t i = 0; i < mixed.size(); ++i)
    {
        const double a = i < first.size() ? first[i] : 0.0f, b = i < second.size() ? second[i] : 0.0f;
        // Mixing samples, not curves, lets phase differences between the microphones cancel or
        // reinforce: share 0.25 with a = 1 and b = -1 gives 0.5.
        mixed[i] = (float) ((1.0 - share) * a + share * b);
    }
    return spectrumOf (mixed, pairRateHz);
}

std::vector<float> mixedResponseOf (const std::vector<float>& first, const std::vector<float>& second, double value)
{
    return mixedResponse (first, second, value);
}
} // namespace pallon::synth

namespace pallon
{
std::vector<float> readAudioSamples (const void* bytes, std::size_t size)
{
    if (bytes == nullptr || size == 0)
        return {};
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes, size, false);
    std::unique_ptr<juce::AudioFormatReader> reader;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        // A format that refused may have read part of the stream, so each attempt starts from the
        // beginning.
        stream->setPosition (0);
        // The reader owns the stream once it is made; a format that refuses leaves it here.
        reader.reset (formats.getKnownFormat (i)->createReaderFor (stream.get(), false));
        if (reader != nullptr)
            stream.release();
    }
    if (reader == nullptr || reader->lengthInSamples < 1 || ! (reader->sampleRate > 0.0) || reader->numChannels < 1)
        return {};
    // The minimum is taken in 64 bits, before narrowing, so a very long file can't overflow the
    // int.
    const int n = (int) std::min<juce::int64> (reader->lengthInSamples, (juce::int64) synth::curveSamples);
    juce::AudioBuffer<float> first (1, n);
    first.clear();
    if (! reader->read (&first, 0, n, 0, true, false))
        return {};
    return synth::spectrumOf (std::vector<float> (first.getReadPointer (0), first.getReadPointer (0) + n), reader->sampleRate);
}
} // namespace pallon
