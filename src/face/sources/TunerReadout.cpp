/*
 * Turns a tuner view into what the face shows, clamping the counts and indices it takes from the
 * view.
 */
#include "face/sources/TunerReadout.h"

#include <algorithm>
#include <cmath>

namespace tuner
{
bool inTune (const TunerView& view) noexcept
{
    // The frequency test comes first because cents near zero would otherwise pass with no pitch
    // held.
    return view.frequencyHz > 0.0f && std::abs (view.cents) <= 2.5f;
}

Readout readout (const TunerView& view, bool live) noexcept
{
    Readout r;
    const auto& strings = view.strings;
    r.count = std::clamp ((int) strings.stringCount, 0, 6);
    const auto& tuning = tunerTunings[(size_t) std::clamp ((int) view.tuningRow, 0, (int) tunerTunings.size() - 1)];
    for (int i = 0; i < r.count; ++i)
    {
        auto& s = r.strings[(size_t) i];
        // Set before the live check, so the note names show even when no state does.
        s.note = tuning.notes[(size_t) i];
        if (! live)
            continue;
        const auto& reading = strings.strings[(size_t) i];
        if (reading.state == 1)
            s.state = Readout::pluck;
        else if (reading.state == 2)
        {
            s.state = Readout::reading;
            s.cents = std::clamp (reading.cents, -50.0f, 50.0f);
            // Judged on the unclamped cents: 60 is shown as 50, sharp and not in tune.
            s.inTune = std::abs (reading.cents) <= 2.5f;
            s.sharp = reading.cents > 0.0f;
        }
        else if (reading.state == 3)
        {
            // Only the direction is passed on; cents keeps its default.
            s.state = Readout::far;
            s.sharp = reading.cents > 0.0f;
        }
    }
    return r;
}
} // namespace tuner
