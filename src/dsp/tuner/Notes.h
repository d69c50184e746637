#pragma once

#include <cstdint>

/** A frequency named as the nearest equal-tempered note and its deviation from it. */
struct NoteReading
{
    /** MIDI note number (69 is A4 at the reference). */
    int32_t note = 0;
    /** Deviation from that note in cents, -50 to 50. */
    float cents = 0.0f;
};

/** Names frequencyHz by the nearest note relative to referenceHz for A4, in single precision
    as every tuner display does, so that they all agree on a boundary. Callers pass positive
    values; nothing is checked. */
NoteReading frequencyToNote (float frequencyHz, float referenceHz) noexcept;

/** The frequency of MIDI note `note` relative to referenceHz for A4. */
double noteFrequencyHz (int note, double referenceHz) noexcept;

struct Tuning;

/** What the poly tuner derives from a tuning: each string's target, the strings in order of
    pitch and the highest frequencies its searches look at. */
struct StringTargets
{
    /** Strings in use, the tuning's count clamped to 1..6. */
    int32_t stringCount = 6;
    /** Target frequency of each of the six places (unused places from their note 0). */
    double targetHz[6] {};
    /** String indices sorted by ascending target. */
    int32_t order[6] {};
    /** Highest frequency a string's own partial search may look at: the octave of the top
        string plus 220 cents. */
    double upperRangeHz = 0.0;
    /** Highest frequency analysed at all. */
    double maxAnalysisHz = 0.0;
};

/** The targets of `tuning` relative to referenceHz for A4, for an analysis at decimatedRateHz. */
StringTargets stringTargets (const Tuning& tuning, double referenceHz, double decimatedRateHz) noexcept;
