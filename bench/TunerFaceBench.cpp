// One paint of each tuner face view at 400 x 100 (the face repaints 30 times a second):
// full with a needle, full with strobe bars, compact, dial, poly.
// Run on demand: build/release/bench/tuner_face_bench

#include "face/TunerFace.h"

#include <benchmark/benchmark.h>

namespace
{
struct Held : face::TunerFace::Source
{
    bool strobe = false, poly = false;
    float referenceHz() const override { return 440.0f; }
    float frequencyHz() const override { return 110.0f; }
    float cents() const override { return -6.0f; }
    int humHz() const override { return 0; }
    std::pair<int, float> nearestNote (float) const override { return { 45, -6.0f }; }
    bool strobeOn() const override { return strobe; }
    int strobeNote() const override { return 45; }
    // The pitch of note 45 at the 440 Hz reference: 440 * 2^((45 - 69) / 12) = 110.
    double strobeTargetHz() const override { return 110.0; }
    tuner::StrobePartials strobePartials() const override
    {
        return { tuner::StrobePartial { 0.2, 0.5, 1.0f }, tuner::StrobePartial { 0.4, 9.0, 0.6f },
                 tuner::StrobePartial { 0.1, 30.0, 0.5f } };
    }
    bool polyActive() const override { return poly; }
    double polyReferenceHz() const override { return 440.0; }
    tuner::Readout polyStrings (bool) const override
    {
        tuner::Readout r;
        r.count = 6;
        // MIDI notes of standard guitar tuning, E2 to E4.
        const int notes[] = { 40, 45, 50, 55, 59, 64 };
        // The third value runs -10, -6, -2, 2, 6, 10, and the flags differ between strings, so one
        // paint covers mixed states.
        for (int i = 0; i < 6; ++i)
            r.strings[(size_t) i] = { notes[i], tuner::Readout::reading, (float) (i * 4 - 10), i == 3, i > 2 };
        return r;
    }
};

void paintView (benchmark::State& state)
{
    Held source;
    face::TunerFace face (source);
    face.setSize (400, 100);
    const int view = (int) state.range (0);
    // View 0 leaves both flags false; view 3 shares the strobe with view 1 and adds the dial
    // below.
    source.strobe = view == 1 || view == 3;
    source.poly = view == 4;
    face.setCompact (view == 2);
    if (view == 3)
        face.setDial ({ 200.0f, 80.0f, 70.0f, 0.9f, 180.0f, 84.0f, 40.0f, 14.0f });
    // Made once and not cleared between iterations, so each paint lands on the previous one.
    juce::Image screen (juce::Image::ARGB, 400, 100, true);
    for (auto _ : state)
    {
        juce::Graphics g (screen);
        face.paint (g);
        benchmark::ClobberMemory();
    }
    // Indexed by the view number, so the order must follow the cases above and the length must
    // cover the registered range, 0 to 4 inclusive.
    const char* names[] = { "full needle", "full strobe", "compact", "dial strobe", "poly" };
    state.SetLabel (names[view]);
}
} // namespace

BENCHMARK (paintView)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
