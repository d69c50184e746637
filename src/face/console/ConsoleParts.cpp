/*
 * Builds the console's parts from the processor, the places and the look's art, leaving the
 * placing and parameter binding to the console. The initialiser list finds the channel engine and
 * makes the parts held by value; the body then copies the look and fills the arrays of knobs,
 * keys, sliders and lamps. Meters, lamps and learners read the processor's live meter values, so
 * the processor must outlive this object.
 */
#include "face/console/ConsoleParts.h"

#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "processor/channels/Presets.h"

namespace face
{
namespace
{
constexpr float legendPx = 21.2265625f; // 13 of the design
constexpr juce::uint32 clipRed = ui::theme::argb::faceClip, orange = ui::theme::argb::hot;
constexpr juce::uint32 darkOrange = 0xffc46a2e, violet = ui::theme::argb::accent;

channels::Engine* engineOf (AmpProcessor& processor)
{
    // The cast gives null for a product with no engine or with another kind, and the channels
    // pointer then stays null too.
    return dynamic_cast<channels::Engine*> (processor.productEngine());
}
} // namespace

// Members initialise in the order the header declares them, and some need earlier ones: the
// channels need the engine, the tuner face its source, and the learn glass both learners. Keep
// that order when moving fields.
ConsoleParts::ConsoleParts (AmpProcessor& p, std::unique_ptr<Picture> drawn, const ConsolePlaces& where,
                            const ConsoleLook& art)
    : processor_ (p),
      engine_ (engineOf (p)),
      channels_ (engine_ != nullptr ? &engine_->channels() : nullptr),
      places_ (where),
      picture_ (std::move (drawn)),
      drive_ (art.knobDrive, { art.drivePointer.inner, art.drivePointer.outer, art.drivePointer.width }),
      reverbLegend_ (legendPx),
      cabinetLegend_ (legendPx),
      tempoLegend_ (legendPx),
      divisionLegend_ (legendPx),
      bpmLegend_ (legendPx),
      inFader_ (art.faderCap),
      outFader_ (art.faderCap),
      inMeter_ ([&m = p.chain().meters()] { return m.inputLevelDb.load (std::memory_order_relaxed); }),
      outMeter_ ([&m = p.chain().meters()] { return m.outputLevelDb.load (std::memory_order_relaxed); }),
      gateLegend_ (legendPx),
      limiterLegend_ (legendPx),
      tunerSource_ (p.tunerReading()),
      tunerFace_ (tunerSource_),
      gateLearner_ (p.parameters(), p.chain().meters().inputLevelDb),
      humLearner_ (p.product(), p.humLearnExchange(), p.chain().meters().inputLevelDb, p.humQuietWidthHz()),
      learnGlass_ (gateLearner_, humLearner_),
      emblem_ (where.emblemFace, where.emblemMark),
      versionLegend_ (legendPx),
      loadLegend_ (where.readingPx),
      memoryLegend_ (where.readingPx),
      presetLegend_ (legendPx)
{
    // The look's shapes and colours; the art pointers stay with the parts that draw them.
    look_.midiMap = art.midiMap;
    look_.mark = art.mark;
    look_.drivePointer = art.drivePointer;
    look_.tonePointer = art.tonePointer;
    look_.handLight = art.handLight;
    look_.words = art.words;
    look_.values = art.values;
    look_.state = art.state;
    look_.edge = art.edge;
    look_.leastAlpha = art.leastAlpha;
    look_.shade = art.shade;
    look_.weight = art.weight;
    look_.emblemLamp = art.emblemLamp;

    for (auto& knob : toneKnobs_)
        knob = std::make_unique<ArtKnob> (art.knobTone, ArtKnob::Pointer { art.tonePointer.inner, art.tonePointer.outer,
                                                                           art.tonePointer.width });
    for (auto& spot : toneSpots_)
        spot = std::make_unique<HoverSpot>();
    keys_[0] = std::make_unique<PushButton> ("HIGHPASS");
    keys_[1] = std::make_unique<PushButton> ("LOWPASS");
    for (size_t k = 2; k < keys_.size(); ++k)
        keys_[k] = std::make_unique<PushButton> (juce::String());
    for (size_t k = 0; k < registerKeys_.size(); ++k)
        registerKeys_[k] = std::make_unique<PushButton> (juce::String::charToString ((juce::juce_wchar) ('A' + k)));
    undoKey_.togglesOnClick = redoKey_.togglesOnClick = false;
    for (auto& key : registerKeys_)
        key->togglesOnClick = false;
    // The cabinet slider gets one step per cabinet but at least two: five cabinets give 5, while
    // one cabinet or no channels gives 2.
    const int cabinetSteps = channels_ != nullptr ? juce::jmax (2, (int) channels_->channelLineup().cabinets.size()) : 2;
    sliders_[0] = std::make_unique<PlateSlider> (art.sliderCap, juce::Colour (darkOrange), juce::Colour (orange), 0);
    sliders_[1] = std::make_unique<PlateSlider> (art.sliderCap, juce::Colour (violet), juce::Colour (orange), 0);
    sliders_[2] = std::make_unique<PlateSlider> (art.sliderCap, juce::Colour (darkOrange), juce::Colour (orange), cabinetSteps);

    auto& meters = p.chain().meters();
    // The clip sources clear their flag as they read it, so one clip is reported once and a second
    // reader would take it from the lamp. The other two turn negative decibels into brightness: a
    // gate gain of -10 dB gives 0.5, a limiter reduction of -3 dB gives 1.
    const std::array<std::function<float()>, 4> lampSources {
        [&meters] { return meters.inputClip.exchange (false) ? 1.0f : 0.0f; },
        [&meters] { return meters.outputClip.exchange (false) ? 1.0f : 0.0f; },
        [&meters] { return -meters.gateGainDb.load (std::memory_order_relaxed) / 20.0f; },
        [&meters] { return -meters.limiterReductionDb.load (std::memory_order_relaxed) / 3.0f; },
    };
    // Indexed like the sources: input clip, output clip, gate, limiter.
    const std::array<double, 4> holds { 1000.0, 1000.0, 150.0, 300.0 }, fades { 500.0, 500.0, 350.0, 400.0 };
    for (size_t k = 0; k < lamps_.size(); ++k)
    {
        lamps_[k] = std::make_unique<Lamp> (art.lamps[k], lampSources[k], holds[k], fades[k]);
        lamps_[k]->colour = juce::Colour (k < 2 ? clipRed : orange);
    }
}
// Defaulted here, where the presets' type is complete; the header only forward-declares it, and
// the unique_ptr needs the full type to delete it.
ConsoleParts::~ConsoleParts() = default;
} // namespace face
