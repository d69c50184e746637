/*
 * Draws one of several live views of the sound: the spectra of the chain's amp and cabinet
 * outputs, or the captured block's dry and wet signals. Each timer tick updates the analysers or
 * the fade, then reduces the coming picture to a key and repaints only if that key changed. The
 * shape, envelope and transfer views read the signals through takeSnapshot, which also leaves the
 * dry peak that the next fade step judges silence by. describeTap stands apart and reports the
 * settings as JSON.
 */
#include "face/console/Monitor.h"

#include "face/Theme.h"
#include "face/WebJson.h"
#include "processor/AmpProcessor.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace face
{
namespace
{
namespace theme = ui::theme;

// The earlier spectrum, a grey lilac that sits behind the later one in hot.
const juce::Colour spectrumEarly { 0xb29fb0cc };

constexpr int analysisOrder = 11;
// These three lines feed describeTap's report alone; the painting calls below are not given them,
// so a change here alters the report and not the picture.
constexpr float shapeFill = 0.92f, shapePeakFloor = 0.02f;
constexpr float dryWidth = 1.0f, wetWidth = 1.6f;
constexpr int shapeSamples = 600, shapeFps = 60;

// A counter that does not follow changes of the system's date and time, which would upset the
// fade's time steps.
double steadyMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The shortest text that reads back as the same double, so a float widened to double keeps
// every digit of its single-precision value.
juce::String number (double v)
{
    // The shortest form of a double needs at most 24 characters, so the conversion cannot run out
    // of room and its error code need not be read.
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), v).ptr;
    return juce::String (text, (size_t) (end - text));
}

// A JSON object written member by member in the order given.
struct JsonObject
{
    juce::String text;

    // The value must already be JSON text, which is how one object nests in another. The first
    // member opens the brace and later ones bring a comma; the text stays unclosed until done().
    JsonObject& raw (const char* key, const juce::String& value)
    {
        text << (text.isEmpty() ? "{" : ",") << juce::JSON::toString (juce::String (key)) << ":" << value;
        return *this;
    }
    JsonObject& string (const char* key, const juce::String& value) { return raw (key, juce::JSON::toString (value)); }
    JsonObject& real (const char* key, double value) { return raw (key, number (value)); }
    JsonObject& integer (const char* key, int value) { return raw (key, juce::String (value)); }
    JsonObject& boolean (const char* key, bool value) { return raw (key, value ? "true" : "false"); }
    juce::String done() const { return text.isEmpty() ? "{}" : text + "}"; }
};
} // namespace

// The history and snapshot buffers are allocated once here and reused by every frame. The view
// stays hidden, with no timer running, until setMode picks one.
Monitor::Monitor (AmpProcessor& p)
    : processor (p),
      history (std::make_unique<std::array<scope::HistoryEntry, scope::historyColumns>>()),
      snapshot (std::make_unique<std::array<float, 2 * scope::ringSize>>()),
      clock (steadyMs)
{
    for (auto& a : analysers)
        a = std::make_unique<SpectrumAnalyser>();
    requestColumns = [this] (int columns) { processor.capturedBlock().requestScopeColumns (columns); };
    // Room for the longest spectrum trace, so painting one never grows the path.
    trace.preallocateSpace (3 * 2 * 902);
    setVisible (false);
    setInterceptsMouseClicks (false, false);
}

// Stopped first so that no tick reaches members that are being destroyed.
Monitor::~Monitor() { stopTimer(); }

const juce::StringArray& Monitor::viewNames()
{
    static const juce::StringArray names { "None", "Spectrum", "Wave", "Shape", "Envelope", "Transfer" };
    return names;
}

void Monitor::setMode (int m)
{
    // A number outside the range is held to the nearest view instead of being refused.
    mode = std::clamp (m, (int) none, (int) transfer);
    setVisible (mode != none);
    if (mode == none)
        stopTimer();
    else
        startTimer (mode == spectrum ? 33 : 16);
    // A key left from the former view must not hold back the first picture of the new one.
    drawn.forget();
    repaint();
}

// An empty clock brings the default back, so fadeStep can call it without a check.
void Monitor::setClock (Clock c) { clock = c ? std::move (c) : Clock (steadyMs); }

juce::Rectangle<float> Monitor::drawnBand() const noexcept
{
    // A band without area in either direction means the whole component is drawn on.
    if (band.getWidth() > 0.0f && band.getHeight() > 0.0f)
        return band;
    return getLocalBounds().toFloat();
}

double Monitor::sampleRate() const noexcept
{
    const double rate = processor.preparedRate();
    // Before the processor is prepared there is no rate; 48000 keeps the frequency axis and the
    // logarithm in drawnKey finite.
    return rate > 0.0 ? rate : 48000.0;
}

void Monitor::timerCallback()
{
    // The fade step has to precede the key, because the shape's key includes the opacity. It uses
    // the peak of the snapshot before, so it reacts one reading late.
    if (mode == spectrum)
    {
        auto& chain = processor.chain();
        face::feed (*analysers[0], chain.tap (chain::ChainCore::Tap::ampOutput), analysisOrder);
        face::feed (*analysers[1], chain.tap (chain::ChainCore::Tap::cabinetOutput), analysisOrder);
    }
    else if (mode == shape && fades)
        fadeStep();
    if (drawn.changed (drawnKey()))
        repaint (drawnBand().getSmallestIntegerContainer());
}

// Gathers what the picture depends on, rounded to pixels where it can be, so that changes too
// small to see cost no repaint. What paint draws must be reflected here, or the view would stand
// still when only that part changes.
DrawnKey Monitor::drawnKey()
{
    const auto area = drawnBand();
    DrawnKey key;
    key.add (mode).pixel (area.getX()).pixel (area.getY()).pixel (area.getWidth()).pixel (area.getHeight());
    if (mode == spectrum)
    {
        // Every bin's held level at its height on the plot, tilted and held to the band: the
        // trace is drawn through these, so it changes only where one of them moves a pixel.
        // Read per bin, not along the plot's walk, which is built (on the heap) at the first paint.
        const double rate = sampleRate();
        for (const auto& analyser : analysers)
        {
            // Bin 0 is left out, as its frequency of 0 has no logarithm, and the upper limit stays
            // inside heldDb.
            const int lastBin = std::clamp (analyser->binCount - 1, 1, SpectrumAnalyser::maxBins - 1);
            key.add (analyser->fftSize);
            for (int b = 1; b <= lastBin; ++b)
            {
                // Adds 4.5 dB per octave around 1 kHz: +4.5 dB at 2 kHz, -4.5 dB at 500 Hz. Slope
                // and reference must equal those paintSpectrum passes on, or the key would follow
                // another curve than the one drawn.
                const double tiltDb = std::log2 ((double) b * rate / (double) analyser->fftSize / 1000.0) * 4.5;
                const double level = (double) analyser->heldDb[(size_t) b] + tiltDb;
                // The same scale as the plot's axis: 0 dB at the top, -45 dB halfway down and -90
                // dB or less at the bottom.
                key.pixel ((float) (std::clamp (-level / 90.0, 0.0, 1.0) * (double) area.getHeight()));
            }
        }
    }
    else if (mode == wave)
        scope::addHistory (key, area, history->data(),
                           scope::copyHistory (history->data(), area, processor.capturedBlock().deviceScope().scopeTap, requestColumns),
                           true);
    else if (mode == shape || mode == envelope || mode == transfer)
    {
        // Taken even while the shape is faded out. No repaint comes then, so this is what
        // refreshes lastDryPeak and lets fadeStep notice that sound is back.
        const auto data = takeSnapshot();
        if (mode == shape && fades && shapeOpacity <= 0.0f)
            key.add ('0'); // faded out: nothing drawn, whatever the ring holds
        else if (mode == shape)
            scope::addShape (key, area, data, fades ? shapeOpacity : 1.0f);
        else if (mode == envelope)
            scope::addEnvelope (key, area, data);
        else
            scope::addTransfer (key, area, data);
    }
    return key;
}

void Monitor::fadeStep()
{
    const double now = clock();
    // The first step has nothing to measure from and counts as 0 ms. Later ones are capped at 100
    // ms, so a stall or a time in another view does not finish a fade in one jump.
    const double dt = stepped ? std::clamp (now - lastFrameMs, 0.0, 100.0) : 0.0;
    stepped = true;
    lastFrameMs = now;
    // A dry peak of 0.1 is -20 dB; silence is held at -120 dB, since the logarithm of 0 is not
    // finite.
    const float levelDb = lastDryPeak > 0.0f ? std::max (20.0f * std::log10 (lastDryPeak), -120.0f) : -120.0f;
    const auto fadeIn = [&] { shapeOpacity = std::min (1.0f, shapeOpacity + (float) (dt / fadeInMs)); };
    if (levelDb < quietDb)
    {
        if (quietSince < 0.0)
            quietSince = now;
        // The quiet has to last quietMs before the fade out begins. Until then the opacity still
        // rises, so a short gap between notes does not dim the shape.
        if (now - quietSince >= quietMs)
            shapeOpacity = std::max (0.0f, shapeOpacity - (float) (dt / fadeOutMs));
        else
            fadeIn();
    }
    else
    {
        // Negative marks that no quiet spell is running; the next quiet step then starts a new
        // count.
        quietSince = -1.0;
        fadeIn();
    }
}

void Monitor::paint (juce::Graphics& g)
{
    const auto area = drawnBand();
    if (mode == spectrum)
    {
        paintSpectrum (g, area);
        return;
    }
    if (mode == wave)
    {
        scope::paintHistory (history->data(), g, area, processor.capturedBlock().deviceScope().scopeTap, requestColumns, true, true);
        return;
    }
    if (mode != shape && mode != envelope && mode != transfer)
        return;

    // A reading of its own, possibly newer than the one the key was made from; the next tick
    // compares again.
    const auto data = takeSnapshot();
    if (data.count == 0)
        return;
    if (mode == shape)
    {
        if (! fades)
            scope::paintShape (g, area, data);
        else if (shapeOpacity > 0.0f)
            scope::paintShape (g, area, data, shapeOpacity);
    }
    else if (mode == envelope)
        scope::paintEnvelope (g, area, data, true);
    else
        scope::paintTransfer (g, area, data);
}

// Copies dry into the first half of the buffer and wet into the second. The returned data points
// into that buffer, so it holds only until the next call.
scope::ViewData Monitor::takeSnapshot()
{
    float* dry = snapshot->data();
    float* wet = dry + scope::ringSize;
    if (! scope::snapshotRing (processor.capturedBlock().deviceScope(), dry, wet))
    {
        // No reading counts as silence, so the shape fades out instead of keeping its last peak.
        lastDryPeak = 0.0f;
        return {};
    }
    float peak = 0.0f;
    for (int i = 0; i < scope::ringSize; ++i)
        peak = std::max (peak, std::abs (dry[i]));
    lastDryPeak = peak;
    return { dry, wet, scope::ringSize };
}

void Monitor::paintSpectrum (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::Graphics::ScopedSaveState saved (g);
    // Leaves the lowest two pixels free, where a trace lying at the -90 dB end would run.
    g.reduceClipRegion (area.withHeight (std::max (0.0f, area.getHeight() - 2.0f)).toNearestInt());
    const FreqAxis axis { area.getWidth(), area.getHeight(), 20.0, 20000.0, 0.0, -90.0 };
    const double rate = sampleRate();
    // Drawn in this order, so the cabinet's curve lies over the amp's.
    const std::pair<const SpectrumAnalyser*, std::pair<juce::Colour, float>> curves[] {
        { analysers[0].get(), { spectrumEarly, 1.1f } },
        { analysers[1].get(), { theme::hot, 1.4f } },
    };
    for (const auto& [analyser, ink] : curves)
    {
        // One path serves both curves and keeps the room reserved in the constructor, which is why
        // it is emptied and not made anew.
        trace.clear();
        bool starts = true;
        PathSink sink { starts, trace, area.getPosition() };
        tracePath (*analyser, axis, rate, 4.5, 1000.0, sink);
        g.setColour (ink.first);
        g.strokePath (trace, juce::PathStrokeType (ink.second));
    }
}

void Monitor::tracePath (const SpectrumAnalyser& analyser, const FreqAxis& axis, double sampleRate, double tiltDbPerOctave,
                         double tiltReferenceHz, PathSink& sink)
{
    FreqAxis::curvePoints (analyser, analyser.heldDb, axis, sampleRate, tiltDbPerOctave, tiltReferenceHz, sink);
}

juce::String Monitor::describeTap() const
{
    // An alpha of 0xbf is 191 of 255, about three quarters opaque.
    const auto dry = theme::accentLight.withAlpha ((juce::uint8) 0xbf);
    // Moved by the component's position, so the report gives the band in the parent's coordinates.
    // It is the band as set, without drawnBand's fallback to the whole component.
    const auto at = band.translated ((float) getX(), (float) getY());
    JsonObject tap;
    tap.raw ("dry", JsonObject()
                        .string ("colour", colourText (dry))
                        .real ("width", (double) dryWidth)
                        .string ("tap", "the amp's input: the captured block's own, after INPUT and the gate, before the model; channel 0")
                        .done());
    tap.raw ("wet", JsonObject()
                        .string ("colour", colourText (theme::hot))
                        .real ("width", (double) wetWidth)
                        .string ("tap", "the amp's output: the model's, before the tone stack, the delay, the room and the cabinet; channel 0")
                        .done());
    tap.integer ("tapSamples", scope::ringSize)
        .string ("window", "back from the last rising zero crossing of dry in the tap's later half (its end if none)")
        .integer ("samples", shapeSamples)
        .real ("fill", (double) shapeFill)
        .real ("peakFloor", (double) shapePeakFloor)
        .integer ("fps", shapeFps)
        .string ("noFrame", "no fresh tap since the last frame: nothing drawn");
    tap.raw ("band", JsonObject()
                         .real ("x", (double) at.getX())
                         .real ("y", (double) at.getY())
                         .real ("w", (double) at.getWidth())
                         .real ("h", (double) at.getHeight())
                         .done());
    tap.raw ("silence", JsonObject()
                            .boolean ("fades", fades)
                            .string ("judgedOn", "dry's peak over the tap; no frame is no sound")
                            .real ("quietDb", (double) quietDb)
                            .real ("quietMs", quietMs)
                            .real ("fadeOutMs", fadeOutMs)
                            .real ("fadeInMs", fadeInMs)
                            .done());
    return tap.done();
}
} // namespace face
