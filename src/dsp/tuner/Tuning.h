#pragma once

#include <array>
#include <cstdint>

/** One tuning the tuner offers: the strings' MIDI notes, lowest string first. */
struct Tuning
{
    /** The value stored in the "tuner_tuning" setting, e.g. "guitar". */
    const char* id;
    /** The text the tuner menus show, e.g. "Guitar standard". */
    const char* label;
    /** Strings in use, 1 to 6. */
    int32_t stringCount;
    /** MIDI note of each string; places beyond stringCount hold 0. */
    std::array<int32_t, 6> notes;
};

/** The tunings in menu order: guitar rows first, then bass rows from tunerFirstBassRow. */
inline constexpr std::array<Tuning, 9> tunerTunings { {
    { "guitar", "Guitar standard", 6, { 40, 45, 50, 55, 59, 64 } },
    { "guitar-drop-d", "Guitar drop D", 6, { 38, 45, 50, 55, 59, 64 } },
    { "guitar-half-down", "Guitar half step down", 6, { 39, 44, 49, 54, 58, 63 } },
    { "guitar-whole-down", "Guitar whole step down", 6, { 38, 43, 48, 53, 57, 62 } },
    { "bass-4", "Bass 4 strings", 4, { 28, 33, 38, 43, 0, 0 } },
    { "bass-5", "Bass 5 strings", 5, { 23, 28, 33, 38, 43, 0 } },
    { "bass-6", "Bass 6 strings", 6, { 23, 28, 33, 38, 43, 48 } },
    { "bass-drop-d", "Bass drop D", 4, { 26, 33, 38, 43, 0, 0 } },
    { "bass-half-down", "Bass half step down", 4, { 27, 32, 37, 42, 0, 0 } },
} };

/** The first row of the guitar tunings. */
inline constexpr int tunerFirstGuitarRow = 0;
/** The first row of the bass tunings; the guitar rows end before it. */
inline constexpr int tunerFirstBassRow = 4;
