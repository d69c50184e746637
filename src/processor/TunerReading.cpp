#include "processor/TunerReading.h"

#include "dsp/tuner/AnalysisRing.h"
#include "dsp/tuner/Notes.h"
#include "processor/ProductPrefs.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// How far a tone on a mains harmonic must fall after its attack to read as a string: hum
// holds its level within a tenth of a decibel, a string falls by more within a few ticks.
constexpr float stringFallDb = 0.3f;
// How near a mains harmonic a tone counts as possible hum while its pitch settles after an
// attack. At A = 440 Hz no note lies this near one; at another reference a string that does
// shows its note a few ticks later, once it has fallen.
constexpr double attackMainsCents = 25.0;

// Rates count as one when they differ by rounding only.
bool sameRate (double a, double b) noexcept
{
    const double d = std::abs (a - b);
    return d <= std::numeric_limits<double>::min()
           || d <= std::numeric_limits<double>::epsilon() * std::max (std::abs (a), std::abs (b));
}

int displayOf (int setting) noexcept
{
    return setting >= tunerNeedle && setting <= tunerAuto ? setting : tunerNeedle;
}

// The needle's tone, or 0 while it may still be hum. A tone on a mains harmonic is hum until
// the level rules decide. Hum that starts while the tuner listens rises as a string's attack
// does, then holds, while its pitch is still settling onto the harmonic: through an attack a
// tone near one counts only once its level falls as a string's does.
float decidedToneHz (const PitchTracker& needle) noexcept
{
    const float f = needle.medianHz();
    const int steadiness = needle.watchState();
    const bool attackNearMains = steadiness == 1 && detectMains (f, attackMainsCents) != 0 && needle.fallSinceAttackDb() < stringFallDb;
    const bool undecidedHum = (steadiness == 0 && detectMains (f) != 0) || attackNearMains;
    return f > 0.0f && ! undecidedHum ? f : 0.0f;
}
} // namespace

TunerReading::TunerReading (const Product& p)
    : product (p),
      displaySetting (prefs::humtune::tunerDisplay (p)),
      referenceSetting (prefs::humtune::tunerReferenceHz (p)),
      tuningSetting (prefs::humtune::tunerTuning (p)),
      floorSetting (prefs::humtune::tunerFloorDb (p)),
      clock ([] { return juce::Time::getMillisecondCounter(); })
{
}

void TunerReading::setClock (Clock c)
{
    clock = std::move (c);
}

void TunerReading::tick (const AnalysisRing& ring, double fs, bool open)
{
    const int mode = displayOf (*displaySetting);
    const float referenceHz = *referenceSetting > 0 ? (float) *referenceSetting : 440.0f;
    const int row = std::clamp (*tuningSetting, 0, (int) tunerTunings.size() - 1);
    // The engine compares the row's id and the reference itself and retargets on a change only.
    poly.setTuning (tunerTunings[(size_t) row], referenceHz);
    const double floorDb = *floorSetting;

    if (! open)
    {
        wheel.leaveStrobe();
        poly.tick (ring, mode, false, fs, floorDb);
        if (last.reading || last.display != mode || last.polyView != poly.polyView() || last.tuningRow != row
            || last.referenceHz != referenceHz || done.publishes == 0)
            publish (false, mode, referenceHz, row);
        return;
    }

    if (fs > 0.0 && ! sameRate (fs, preparedRateHz))
    {
        needle.configure (fs);
        wheel.configure (fs);
        preparedRateHz = fs;
    }

    needle.update (ring, product.tunerFloorHz, floorDb, referenceHz, clock());
    ++done.pitchReads;

    if (mode == tunerStrobe)
    {
        // The strobe tunes to the note the needle would show, so it never turns on hum it
        // has not yet called hum.
        wheel.update (ring, decidedToneHz (needle), needle.referenceHz(), floorDb);
        ++done.strobeReads;
    }
    else
        wheel.leaveStrobe();

    poly.tick (ring, mode, true, fs, floorDb);
    if (fs > 0.0 && (mode == tunerPoly || mode == tunerAuto))
        ++done.polyReads;

    publish (true, mode, referenceHz, row);
}

void TunerReading::publish (bool open, int mode, float referenceHz, int row)
{
    TunerView v;
    v.serial = last.serial + 1;
    v.reading = open;
    v.display = mode;
    v.polyView = poly.polyView();
    v.referenceHz = referenceHz;
    v.tuningRow = row;
    v.strings = poly.published();

    if (open)
    {
        v.steadiness = needle.watchState();
        v.mainsHz = needle.mainsHz();
        v.cents = needle.smoothedCents();
        // Possible hum shows no note meanwhile.
        if (const float f = decidedToneHz (needle); f > 0.0f)
        {
            v.frequencyHz = f;
            if (v.mainsHz == 0)
                v.note = frequencyToNote (f, needle.referenceHz()).note;
        }

        v.strobeShown = wheel.strobeMode();
        v.strobeActive = wheel.active() && v.strobeShown;
        v.strobeNote = wheel.note();
        v.strobeTargetHz = wheel.targetHz();
        for (size_t k = 0; k < v.partials.size(); ++k)
        {
            const auto& p = wheel.partials()[k];
            v.partials[k] = { p.active, p.locked, (float) p.wheel, (float) p.driftRate, p.relativeMagnitude };
        }
    }

    last = v;
    published.publish (v);
    ++done.publishes;
}
