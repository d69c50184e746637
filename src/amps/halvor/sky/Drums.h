#pragma once

#include <cstdint>

// The motion of the Corvane sky's note drums: each drum is a damped spring that rolls towards
// a whole face; two drums of eight faces, a letter drum and a sharp drum, show a note.
namespace halvor
{
/** A drum as a damped spring towards a whole face (one turn is 8 faces). */
struct Spring
{
    double position = 0.0; ///< faces, continuous
    double velocity = 0.0; ///< faces per second
    int target = 0;        ///< the face it rolls to, 0 … 7 after every change made here

    /** Moves the drum on by dt seconds, in sub-steps of at most 1/120 s. */
    void advance (double dt);

    /** Rolls to the nearest blank face (a whole turn), the shorter way. */
    void toBlank();
};

/** A letter drum and a sharp drum showing one note, or blank. */
struct NoteDrums
{
    Spring letter;
    Spring sharp;
    int shown = -1; ///< pitch class 0 … 11, -1 when blank

    /** Turns the drums to the pitch class n; 12 or more blanks them. A rise of one to five
        semitones rolls forward, a fall backward, anything else the shorter way. */
    void showNote (unsigned n);
};

/** The value moved from towards to over dt seconds with time constant tau; tau 0 or less
    reaches the target at once. */
double approach (double from, double to, double tau, double dt);
} // namespace halvor
