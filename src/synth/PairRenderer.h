#pragma once

#include "synth/Assembly.h"
#include "synth/Render.h"

#include <functional>
#include <string>
#include <vector>

namespace pallon::synth
{
/** The finished response of a microphone pair and the two microphones' shares of it
    (mix = shareA + shareB sample by sample; both empty when one microphone renders alone). */
struct PairParts
{
    std::vector<float> mix;    ///< the finished response, peaking at 0.5
    std::vector<float> shareA; ///< microphone A's share
    std::vector<float> shareB; ///< microphone B's share
    bool failed = false;       ///< a render failed; the parts are empty and slot B is unchanged
};

/** Renders a microphone pair into a finished cabinet impulse response, keeping the last
    response of each microphone so that a change of one microphone renders only that one and
    a change of blend, polarity, shift or EQ renders nothing. Not locked: one caller thread at a
    time (the cabinet pool's); microphone B may render on a task of its own. */
class PairRenderer
{
public:
    /** What renders one cabinet; tests count and fail renders through it. */
    using Render = std::function<std::vector<double> (const Cab&, int length)>;

    PairRenderer();
    PairRenderer (const PairRenderer&) = delete;
    PairRenderer& operator= (const PairRenderer&) = delete;

    /** The pair's mixed response with its final EQ, normalised to peak at 0.5. A failing render
        gives a failed result (nothing escapes): slot A keeps what it rendered and slot B its
        previous key and response. A given stop is polled by the default render; one it stops
        fails the same way. */
    PairParts filtered (const Doc& doc, const std::string& cabinet, const Pair& pair, int length, double rate,
                        const std::function<bool()>& stop = {});

    Render renderCabinet; ///< the render call, pallon::synth::render with the default workers

private:
    PairParts mixed (const Doc& doc, const std::string& cabinet, const Pair& pair, int length, double rate);
    const std::vector<double>& cached (const std::string& key, const Cab& cab, int length);

    std::string keyA;
    std::vector<double> responseA;
    std::string keyB;
    std::vector<double> responseB;
    const Doc* document = nullptr;
    const std::function<bool()>* stopping = nullptr; // the running filtered call's stop
};

/** The text that names one microphone render: cabinet, setup, reference delay, length, rate. */
std::string cacheKey (const std::string& cabinet, const MicSetup& setup, double referenceDelay, int length, double rate);

/** The final EQ's sections at the rate: none when it is off or does nothing. */
std::vector<Biquad> eqSections (const State::Eq& eq, double rate);

/** Appends the sections of one high-pass (highPass) or low-pass of slope dB per octave. */
void passSections (std::vector<Biquad>& sections, bool highPass, double cornerHz, int slopeDbPerOctave, double rate);

/** The response delayed by seconds (a fractional delay through the FFT), same length. */
std::vector<double> shifted (const std::vector<double>& response, double seconds, double rate);

/** The response's energy between 500 and 2000 Hz, over a transform of length points. */
double presenceLevel (const std::vector<double>& response, int length, double rate);
} // namespace pallon::synth
