#pragma once

#include "face/TunerFace.h"
#include "processor/TunerReading.h"

#include <functional>

/** The tuner face's source over the view the processor's tuner reading publishes. */
class TunerFaceSource : public face::TunerFace::Source
{
public:
    /** Reads the view the function gives at every call (the processor's newest). */
    explicit TunerFaceSource (std::function<TunerView()> viewOf);
    /** Over a processor's tuner reading. */
    explicit TunerFaceSource (const TunerReading& reading);

    float referenceHz() const override;
    float frequencyHz() const override;
    float cents() const override;
    int humHz() const override;
    std::pair<int, float> nearestNote (float frequencyHz) const override;
    bool strobeOn() const override;
    int strobeNote() const override;
    double strobeTargetHz() const override;
    tuner::StrobePartials strobePartials() const override;
    bool polyActive() const override;
    double polyReferenceHz() const override;
    tuner::Readout polyStrings (bool live) const override;

private:
    std::function<TunerView()> view;
};
