/*
 * Answers the tuner face's questions from a TunerView. Each method fetches a view of its own
 * through the stored function, so two calls in a row may describe different moments; values that
 * must agree have to come from one fetch.
 */
#include "face/sources/TunerFaceSource.h"

#include "dsp/tuner/Notes.h"
#include "face/sources/TunerReadout.h"

TunerFaceSource::TunerFaceSource (std::function<TunerView()> viewOf) : view (std::move (viewOf)) {}

// Keeps a reference to the reading, which must outlive this source.
TunerFaceSource::TunerFaceSource (const TunerReading& reading) : view ([&reading] { return reading.view(); }) {}

float TunerFaceSource::referenceHz() const { return view().referenceHz; }
float TunerFaceSource::frequencyHz() const { return view().frequencyHz; }
float TunerFaceSource::cents() const { return view().cents; }
int TunerFaceSource::humHz() const { return view().mainsHz; }

std::pair<int, float> TunerFaceSource::nearestNote (float hz) const
{
    // Uses the view's current reference pitch, so the same frequency can give other cents once
    // that changes.
    const auto n = frequencyToNote (hz, view().referenceHz);
    return { n.note, n.cents };
}

bool TunerFaceSource::strobeOn() const { return view().strobeShown; }
int TunerFaceSource::strobeNote() const { return view().strobeNote; }
double TunerFaceSource::strobeTargetHz() const { return view().strobeTargetHz; }

tuner::StrobePartials TunerFaceSource::strobePartials() const
{
    // One view for the whole loop, so the partials belong together.
    const auto v = view();
    tuner::StrobePartials p;
    for (size_t k = 0; k < p.size(); ++k)
        p[k] = { (double) v.partials[k].wheel, (double) v.partials[k].driftRate, v.partials[k].relativeAmplitude };
    return p;
}

bool TunerFaceSource::polyActive() const { return view().polyView; }
double TunerFaceSource::polyReferenceHz() const { return view().referenceHz; }
tuner::Readout TunerFaceSource::polyStrings (bool live) const { return tuner::readout (view(), live); }
