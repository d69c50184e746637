#pragma once

#include "dsp/core/Fft.h"
#include "face/DrawnKey.h"
#include "face/Spectrum.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>

/** The signal views of a captured device's scope (SHAPE, ENVELOPE, TRANSFER, WAVE and TONE),
    shared by the flagship's amp panel and the consoles' monitor. They are free functions that
    keep nothing between calls: what persists (the fallback spectrum, the WAVE copy) is the
    caller's. The ring and history readers are templates over the record they read, so this
    library needs none of the engine's headers. Message thread. */
namespace scope
{
/** The samples a view draws: the amp's input and its output scaled to the input's level. */
struct ViewData
{
    const float* input = nullptr;
    const float* output = nullptr;
    int count = 0;
};

/** Samples a snapshot of the ring holds. */
inline constexpr int ringSize = 2048;

/** Copies a ring the audio thread writes under a sequence counter (odd while a block is
    written), oldest first, as a seqlock reader: a copy is taken again while the counter is odd
    or moved during it, at most a few times. The output is then scaled to the input's energy
    unless either is silent. False, the arrays untouched, before any block was written. The
    ring offers scopeIn, scopeOut (ringSize atomics), scopeWrite and scopeSeq. */
template <typename Ring>
bool snapshotRing (const Ring& ring, float* input, float* output)
{
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto before = ring.scopeSeq.load (std::memory_order_acquire);
        if (before == 0)
            return false;
        if ((before & 1) != 0 && attempt + 1 < attempts)
            continue;
        const int p = ring.scopeWrite.load (std::memory_order_relaxed);
        for (int i = 0; i < ringSize; ++i)
        {
            const auto at = (size_t) (((p + i) % ringSize + ringSize) % ringSize);
            input[i] = ring.scopeIn[at].load (std::memory_order_relaxed);
            output[i] = ring.scopeOut[at].load (std::memory_order_relaxed);
        }
        std::atomic_thread_fence (std::memory_order_acquire);
        if (ring.scopeSeq.load (std::memory_order_relaxed) == before)
            break;
    }
    double energyIn = 0.0, energyOut = 0.0;
    for (int i = 0; i < ringSize; ++i)
    {
        energyIn += (double) input[i] * (double) input[i];
        energyOut += (double) output[i] * (double) output[i];
    }
    if (energyIn > 1e-12 && energyOut > 1e-12)
    {
        const auto match = (float) std::sqrt (energyIn / energyOut);
        for (int i = 0; i < ringSize; ++i)
            output[i] *= match;
    }
    return true;
}

/** A sample on the 80 dB scale: 0 at -80 dB or below, 1 at full scale, negative for negative samples. */
float levelOf (float v);

/** SHAPE: the newest cycles of input and output, locked on a rising crossing of the input;
    opacity scales both traces (a view fading out in silence). */
void paintShape (juce::Graphics& g, juce::Rectangle<float> area, const ViewData& data, float opacity = 1.0f);
/** One trace across the area, the value times gain clamped to the area's half height. */
void traceWave (juce::Graphics& g, juce::Rectangle<float> area, const float* samples, int count, float gain, juce::Colour colour,
                float thickness);
/** ENVELOPE: 128 peak bins of input and output on the 80 dB scale. */
void paintEnvelope (juce::Graphics& g, juce::Rectangle<float> area, const ViewData& data, bool lineMode);
void paintEnvelopeCurve (juce::Graphics& g, juce::Rectangle<float> area, bool lineMode, const float* values, juce::Colour colour,
                         float fillAlpha);
/** TRANSFER: the output against the input over the newer half, in a square. */
void paintTransfer (juce::Graphics& g, juce::Rectangle<float> area, const ViewData& data);

/** One column of the level history: the input's and the level-matched output's extremes. */
struct HistoryEntry
{
    float inputMin = 0.0f, inputMax = 0.0f, outputMin = 0.0f, outputMax = 0.0f;
};

/** The most columns a history holds. */
inline constexpr int historyColumns = 4096;

/** Draws a copy of `columns` entries (the newest complete column last), moved left by the
    share of the column being filled. What paintHistory does once it has its copy. */
void drawHistory (juce::Graphics& g, juce::Rectangle<float> area, const HistoryEntry* copy, int columns, float fraction, bool half,
                  bool lineMode);

/** What a copy of the level history holds: its column count (0 when there is nothing to
    draw) and the share of the column being filled. */
struct HistoryCopy
{
    int columns = 0;
    float fraction = 0.0f;
};

/** Copies the level history as WAVE draws it, one column per pixel of the area. The history
    offers columns, pendingColumns(), writeColumn, filledColumns, samplesPerColumn,
    columnSamples and the four rings (the captured block's column tap); a width that needs
    another column count asks for it through requestColumns and copies nothing until a column
    of the new count has completed. copy is caller storage for historyColumns entries. */
template <typename History>
HistoryCopy copyHistory (HistoryEntry* copy, juce::Rectangle<float> area, const History& history,
                         const std::function<void (int)>& requestColumns)
{
    const int c = std::max ((int) area.getWidth(), 2);
    const int columns = std::clamp (c, 64, historyColumns);
    if (history.pendingColumns() != 0)
        return {};
    if (history.columns.load (std::memory_order_relaxed) != columns)
    {
        if (requestColumns)
            requestColumns (columns);
        return {};
    }
    if (history.filledColumns.load (std::memory_order_acquire) == 0)
        return {};
    const float fraction = (float) history.columnSamples.load (std::memory_order_relaxed)
                           / (float) std::max ((int) history.samplesPerColumn.load (std::memory_order_relaxed), 1);
    const int current = std::clamp ((int) history.writeColumn.load (std::memory_order_relaxed), 0, columns - 1);
    for (int i = 0; i < columns - 1; ++i)
    {
        const auto at = (size_t) (((current + 1) % columns + i) % columns);
        copy[i] = { history.firstMin[at].load (std::memory_order_relaxed), history.firstMax[at].load (std::memory_order_relaxed),
                    history.secondMin[at].load (std::memory_order_relaxed), history.secondMax[at].load (std::memory_order_relaxed) };
    }
    copy[columns - 1] = copy[columns - 2];
    return { columns, fraction };
}

/** WAVE: the level history as peaks over time, one column per pixel: copyHistory, then
    drawHistory of what it copied. */
template <typename History>
void paintHistory (HistoryEntry* copy, juce::Graphics& g, juce::Rectangle<float> area, const History& history,
                   const std::function<void (int)>& requestColumns, bool half, bool lineMode)
{
    const auto held = copyHistory (copy, area, history, requestColumns);
    if (held.columns != 0)
        drawHistory (g, area, copy, held.columns, held.fraction, half, lineMode);
}

/** What the views draw, for a part that repaints only on change: the traces' points to the
    pixel and their colours' alphas, by the painters' own windows and scales. A view that draws
    nothing (no data) adds only its name. */
void addShape (face::DrawnKey& key, juce::Rectangle<float> area, const ViewData& data, float opacity = 1.0f);
void addEnvelope (face::DrawnKey& key, juce::Rectangle<float> area, const ViewData& data);
void addTransfer (face::DrawnKey& key, juce::Rectangle<float> area, const ViewData& data);
/** A history copy's lines as drawHistory draws them in line mode; the share of the column
    being filled moves them by less than a pixel and is left out. */
void addHistory (face::DrawnKey& key, juce::Rectangle<float> area, const HistoryEntry* copy, const HistoryCopy& held, bool half);

/** The TONE view's fallback spectrum of the snapshot's output: its transform and smoothed
    levels, the caller's. */
struct SnapshotSpectrum
{
    std::array<float, ringSize> buffer {};
    std::array<float, ringSize / 2> smoothed {};
    int fftSize = 0;
    dsp::Fft fft;
    /** The product's "show_spectra"; null shows the analyser whenever there is one. */
    const std::atomic<bool>* showSpectra = nullptr;
};

/** The paths an analyser plot fills: the fill area (started by the caller), the average and the held curve. */
struct SpectrumPaths
{
    juce::Path fill, average, held;
};

/** A plot's place and ranges. */
struct PlotParameters
{
    juce::Rectangle<float> area;
    double lowHz = 20.0, highHz = 20000.0;
    double topDb = 0.0, bottomDb = -90.0;
};

/** A level curve to draw over the spectra, dB at a frequency. */
using ToneCurve = std::function<double (double hz)>;

class WideAnalyser;

/** TONE: the grid, the analyser's spectra (or the snapshot's fallback spectrum without one, or
    with spectra switched off) and the tone curve; nothing without a curve. */
void paintTone (SnapshotSpectrum& record, juce::Graphics& g, juce::Rectangle<float> area, const ToneCurve& curve,
                const ViewData& data, const face::SpectrumAnalyser* analyser, double sampleRate);
/** The same over the wide analyser. */
void paintToneWide (SnapshotSpectrum& record, juce::Graphics& g, juce::Rectangle<float> area, const ToneCurve& curve,
                    const ViewData& data, WideAnalyser* analyser, double sampleRate);
/** The TONE grid: decades, ±6 and ±12 dB, labels from 360 x 120 up. */
void paintToneGrid (juce::Graphics& g, juce::Rectangle<float> area, double low, double high);
/** The fallback spectrum of the snapshot's output, smoothed in the record. */
void paintSnapshotSpectrum (SnapshotSpectrum& record, juce::Graphics& g, juce::Rectangle<float> area, const ViewData& data,
                            double low, double high, double sampleRate);
/** An analyser's curves as points of the paths, tilted about the pivot. */
void plotAnalyser (const face::SpectrumAnalyser& analyser, const PlotParameters& plot, double sampleRate, double tilt, double pivot,
                   SpectrumPaths& paths);
} // namespace scope
