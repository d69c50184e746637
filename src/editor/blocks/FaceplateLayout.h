#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** Where the faceplate's block panels sit: rows that follow the signal chain, as one table of
    named rectangles. Pure arithmetic, so the view, the editor and tests read the same numbers. */
namespace faceplate
{
/** The blocks the faceplate can hold, as names of the table's rows. */
enum Slot : int
{
    gate = 0,
    comp,
    octave,
    envelope,
    drive,
    amp,
    chorus,
    delay,
    reverb,
    cabinet,
    limiter,
    slotCount
};

/** What the layout needs of the chain: which blocks take a place and where the delay and the
    reverb sit. A block that is not built or not present has its flag cleared. */
struct Chain
{
    std::array<bool, slotCount> placed {};
    bool delayAfterCabinet = false;
    bool reverbAfterCabinet = false;

    bool has (Slot s) const { return placed[(size_t) s]; }
};

/** One rectangle per slot; a slot that takes no place has an empty one and shown false. */
struct Layout
{
    std::array<juce::Rectangle<int>, slotCount> bounds {};
    std::array<bool, slotCount> shown {};

    juce::Rectangle<int> operator[] (Slot s) const { return bounds[(size_t) s]; }
    bool isShown (Slot s) const { return shown[(size_t) s]; }
};

/** Two rows: gate, compressor, drive and the amp on top; the chorus, the delay, reverb and
    cabinet in chain order and the limiter at the right end below. */
Layout guitar (int width, int height, const Chain& chain);

/** Three rows: gate, compressor, octave and envelope; the amp over the full width; the chorus,
    delay, reverb and cabinet with the limiter at the right end. The gate, limiter and
    compressor always take their place. */
Layout bass (int width, int height, const Chain& chain);

/** The height the rows want: 588 for a bass amp; otherwise 4 with no row open, 416 with the
    full-height flag or the amp row and another row open, else 204. */
int preferredHeight (bool bassRows, bool ampRow, bool otherRow, bool fullHeight);
} // namespace faceplate
