#pragma once

#include "dsp/core/Fft.h"
#include "face/ScopePaint.h"

#include <array>
#include <atomic>
#include <initializer_list>

namespace scope
{
/** The large TONE view's spectrum: each tap window analysed at up to four FFT sizes at once
    (16384, 4096 and 1024 points by default), a smoothed average and a falling hold per bin,
    plotted as 1/24-octave band powers, each frequency from the shortest transform whose bands
    still span two bins, neighbouring resolutions crossfaded over up to a third of an octave.
    All storage is inline (about 700 kB: keep it in a heap object); only the transform plans
    are made at construction. Message thread. */
class WideAnalyser
{
public:
    static constexpr int maxResolutions = 4;
    static constexpr int maxSize = 1 << 14;
    static constexpr int maxPoints = 901;
    // The most storage four distinct orders of 8..14 can take: 14, 13, 12 and 11.
    static constexpr int windowRoom = (1 << 14) + (1 << 13) + (1 << 12) + (1 << 11);
    static constexpr int binRoom = windowRoom / 2 + maxResolutions;
    static constexpr int sumRoom = binRoom + maxResolutions;

    struct Resolution
    {
        int order = 0, size = 0, bins = 0;
        int binOffset = 0, windowOffset = 0, sumOffset = 0;
        bool hasData = false;
        double normalisation = 1.0;  ///< 4 / (N sum w^2): a full-scale sine's power is 1
        double noiseBandwidth = 1.0; ///< N sum w^2 / (sum w)^2, in bins
    };

    /** A stretch of one resolution's bins, in running-sum coordinates. */
    struct Band
    {
        int lower = 0, upper = 0;
        double lowerFraction = 0.0, upperFraction = 0.0;
        double width = 0.0; ///< in bins; 0 is an empty band
        double narrowWeight = 0.0;
    };

    /** Configured for the orders 14, 12 and 10. */
    WideAnalyser();

    WideAnalyser (const WideAnalyser&) = delete;
    WideAnalyser& operator= (const WideAnalyser&) = delete;

    /** Resolutions for up to four orders (each clamped to 8..14, taken from 14 down; none
        means 14 alone), then reset. */
    void configure (std::initializer_list<int> orders);
    /** Forgets every level; the next plot maps its points afresh. */
    void reset();

    /** Analyses the window now in `input` (2^order samples, gap of them new since the last
        window) at every resolution that fits in it. */
    void analyse (int order, int gap) noexcept;
    /** One tick without a window: holds fall, and after 16 such ticks the averages halve. */
    void age() noexcept;

    /** The frequency from which resolution k serves: where a band spans the minimum bins. */
    double lowestFrequency (int k, double sampleRate) const noexcept;
    Band bandOf (double hz, int k, double sampleRate) const noexcept;
    /** The power in a band of the running sums (averageSums() or heldSums()). */
    double bandPower (const Band& band, const double* sums) const noexcept;

    /** Adds the plot's points to the paths, as plotAnalyser does with band powers. */
    void plot (const PlotParameters& plot, double sampleRate, double tilt, double pivot, SpectrumPaths& paths);

    /** The frames a resolution of size n transforms from a window of length l with gap new samples. */
    static int framesFor (int n, int l, int gap) noexcept;

    float fall = 0.8f;
    float smoothing = 0.25f;
    double bandWidth = 1.0 / 24.0;
    double blendWidth = 1.0 / 3.0;
    double minimumBins = 2.0;

    /** The window being analysed, written by the owner. */
    std::array<float, maxSize> input {};

    int resolutionCount() const noexcept { return count; }
    const Resolution& resolution (int k) const noexcept { return resolutions[(size_t) k]; }
    const float* averages() const noexcept { return averagePower.data(); }
    const float* holds() const noexcept { return heldPower.data(); }
    const double* averageSums() const noexcept { return averageSum.data(); }
    const double* heldSums() const noexcept { return heldSum.data(); }
    int ticksWithoutData() const noexcept { return idleTicks; }
    /** How often the point mapping was built: it is rebuilt only when the plot's parameters
        or the set of resolutions with data change. */
    int mappingBuilds() const noexcept { return builds; }

    /** One plotted point of the mapping: where it lies, its tilt, and the band (or the two
        crossfaded bands) it reads. */
    struct Point
    {
        float x = 0.0f;
        double tiltGain = 1.0, blend = 1.0;
        bool blending = false;
        Band current, previous;
    };
    /** Point i of the last mapping. */
    const Point& mappedPoint (int i) const noexcept { return points[(size_t) std::clamp (i, 0, maxPoints - 1)]; }

private:
    struct MappingKey
    {
        float width = -1.0f;
        int points = -1, resolutions = -1;
        unsigned dataMask = 0;
        double sampleRate = 0.0, lowHz = 0.0, highHz = 0.0, tilt = 0.0, pivot = 0.0;
        double bandWidth = 0.0, blendWidth = 0.0, minimumBins = 0.0;
        bool operator== (const MappingKey&) const = default;
    };

    void sumUp (int k) noexcept;
    void mapPoints (const PlotParameters& plot, double sampleRate, double tilt, double pivot, int points);
    float fallFactor() const noexcept;

    std::array<Resolution, maxResolutions> resolutions {};
    int count = 0;
    std::array<dsp::Fft, maxResolutions> plans;
    std::array<float, windowRoom> windows {};
    std::array<float, maxSize> frame {};
    std::array<float, maxSize> packed {};
    std::array<double, maxSize / 2 + 1> powerSum {};
    std::array<float, binRoom> averagePower {};
    std::array<float, binRoom> heldPower {};
    std::array<double, sumRoom> averageSum {};
    std::array<double, sumRoom> heldSum {};
    bool analysing = false;
    int idleTicks = 0;
    float factor = 1.0f;
    std::array<Point, maxPoints> points {};
    MappingKey key;
    int builds = 0;
};

/** One tick of the large TONE view's timer over a tap that publishes `ready`, `window`,
    `windowSize`, `windowOrder` and `gap` (the chain's sample taps): a waiting window is
    copied in and handed back, then analysed when its order is the one wanted (others are
    dropped), else the analyser ages. True when it analysed. */
template <typename Tap>
bool feed (WideAnalyser& analyser, Tap& tap, int wantedOrder) noexcept
{
    if (! tap.ready.load (std::memory_order_acquire))
    {
        analyser.age();
        return false;
    }
    const int order = tap.windowOrder, gap = tap.gap;
    const int n = std::clamp (tap.windowSize, 0, WideAnalyser::maxSize);
    std::copy (tap.window.data(), tap.window.data() + n, analyser.input.begin());
    tap.ready.store (false, std::memory_order_release);
    if (order != wantedOrder || n != (1 << std::clamp (order, 0, 14)))
    {
        analyser.age();
        return false;
    }
    analyser.analyse (order, gap);
    return true;
}
} // namespace scope
