/*
 * Converts between frequencies and notes on a scale of 12 equal steps per octave, and derives the
 * poly tuner's search limits from a tuning's notes.
 */
#include "dsp/tuner/Notes.h"

#include "dsp/tuner/Tuning.h"

#include <algorithm>
#include <cmath>

NoteReading frequencyToNote (float frequencyHz, float referenceHz) noexcept
{
    // 445 Hz against 440 gives 69.196, so note 69 and 19.6 cents.
    const float x = 12.0f * std::log2 (frequencyHz / referenceHz) + 69.0f;
    const float note = std::round (x);
    return { (int32_t) note, (x - note) * 100.0f };
}

double noteFrequencyHz (int note, double referenceHz) noexcept
{
    return referenceHz * std::exp2 ((note - 69) / 12.0);
}

StringTargets stringTargets (const Tuning& tuning, double referenceHz, double decimatedRateHz) noexcept
{
    StringTargets t;
    t.stringCount = std::clamp (tuning.stringCount, 1, 6);
    for (int i = 0; i < 6; ++i)
    {
        t.targetHz[i] = noteFrequencyHz (tuning.notes[(size_t) i], referenceHz);
        t.order[i] = i;
    }
    std::stable_sort (t.order, t.order + t.stringCount, [&] (int a, int b) { return t.targetHz[a] < t.targetHz[b]; });
    double highest = 0.0;
    for (int i = 0; i < t.stringCount; ++i)
        highest = std::max (highest, t.targetHz[i]);
    // A top string of 329.63 Hz gives 748.6 here and 880.9 below, unless 0.36 of the decimated
    // rate is lower.
    t.upperRangeHz = 2.0 * highest * std::exp2 (11.0 / 60.0);
    t.maxAnalysisHz = std::min (0.36 * decimatedRateHz, 1.15 * t.upperRangeHz + 20.0);
    return t;
}
