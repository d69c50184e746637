#pragma once

// The sample console: the console base over a real processor, its picture the sample art the
// build draws (face.webp), its places and look from the sample table. The console issues test
// their parts and bindings on it. Suites that include this link qm_console, qm_factoryart and
// qm_products and define QM_FACTORY_BUILD_DIR and QM_TEST_FACTORY_DIR.

#include "SampleFace.h"
#include "face/Art.h"
#include "face/console/Console.h"
#include "support/PlayingAmp.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace qmtest
{
/** The sample art as the console's parts take it; the images outlive every console made
    with it. */
struct SampleArt
{
    SampleArt()
    {
        const char* folder = "ConsoleSample";
        face = art::loadImageArgb (folder, "face.webp", nullptr);
        knobDrive = art::loadImageArgb (folder, "knob-drive.webp", nullptr);
        knobTone = art::loadImageArgb (folder, "knob-tone.webp", nullptr);
        sliderCap = art::loadImageArgb (folder, "slider-cap.webp", nullptr);
        faderCap = art::loadImageArgb (folder, "fader-cap.webp", nullptr);
        for (size_t i = 0; i < lamps.size(); ++i)
            lamps[i] = art::loadImageArgb (folder, "lamp-" + juce::String ((int) i) + ".webp", nullptr);
        mark = art::readText (folder, "mark.svg", nullptr);
    }

    face::Console::Look look() const
    {
        face::Console::Look l;
        l.knobDrive = &knobDrive;
        l.drivePointer = { 0.30f, 0.82f, 0.06f };
        l.knobTone = &knobTone;
        l.tonePointer = { 0.30f, 0.82f, 0.07f };
        l.sliderCap = &sliderCap;
        l.faderCap = &faderCap;
        for (size_t i = 0; i < lamps.size(); ++i)
            l.lamps[i] = &lamps[i];
        l.mark = mark;
        l.weight = 0.4f;
        return l;
    }

    juce::Image face, knobDrive, knobTone, sliderCap, faderCap;
    std::array<juce::Image, 4> lamps;
    juce::String mark;
};

/** The sample face as the console's picture; it counts how often its still art is drawn. */
class SamplePicture : public face::Picture
{
public:
    explicit SamplePicture (juce::Image art) : image (std::move (art)) {}

    void paintArt (juce::Graphics& g, float) override
    {
        ++artPaints;
        g.drawImage (image, juce::Rectangle<float> (0.0f, 0.0f, (float) stageWidth, (float) stageHeight));
    }

    juce::Image image;
    int artPaints = 0;
};

/** A console of the sample art that records what its slots are asked. */
class SampleConsole : public face::Console
{
public:
    SampleConsole (AmpProcessor& ampProcessor, const SampleArt& art, const Places& where = factoryart::samplePlaces())
        : face::Console (ampProcessor, std::make_unique<SamplePicture> (art.face), where, art.look())
    {
    }

    void channelShown (int channel) override { shownChannels.push_back (channel); }
    bool clickOnPicture (juce::Point<int> at) override
    {
        pictureClicks.push_back (at);
        return clickTaken;
    }
    bool pressOnPicture (juce::Point<int> at) override
    {
        picturePresses.push_back (at);
        return false;
    }
    bool channelKey (const juce::KeyPress& key) override { return channelKeys && channelKeys (key); }
    void layoutPicture() override { ++layouts; }
    void layoutToneModel (const ToneModel& model) override { laidOut.push_back (model); }

    void webExtras (const juce::File& folder, juce::DynamicObject& document, juce::DynamicObject& world) override
    {
        ++webExtrasCalls;
        if (extras)
            extras (folder, document, world);
    }
    void writeShot (const juce::File& folder, const juce::String& name, const juce::Image& still,
                    const juce::Image& live) override
    {
        if (shotWriter)
            shotWriter (folder, name, still, live);
        else
            face::Console::writeShot (folder, name, still, live);
    }
    // The web export's delays, stepped by the tests.
    juce::Timer& webSettleTimer() { return exporter().settleTimer(); }
    juce::Timer& webTimeoutTimer() { return exporter().timeoutTimer(); }

    SamplePicture& samplePicture() { return static_cast<SamplePicture&> (*picture()); }

    std::vector<int> shownChannels;
    std::vector<juce::Point<int>> pictureClicks, picturePresses;
    bool clickTaken = false;
    std::function<bool (const juce::KeyPress&)> channelKeys;
    int layouts = 0;
    std::vector<ToneModel> laidOut;
    int webExtrasCalls = 0;
    std::function<void (const juce::File&, juce::DynamicObject&, juce::DynamicObject&)> extras;
    /** Stands in for the poster pictures' writing when set. */
    std::function<void (const juce::File&, const juce::String&, const juce::Image&, const juce::Image&)> shotWriter;
};

/** A prepared amp of a console product over the tests' factory folder (the built data with the
    sample art) and the sample art loaded from it. */
struct SampleRig
{
    explicit SampleRig (const Product& product, const PlayingAmp::Maker& make = {})
        : amp (product, 48000.0, 256, QM_TEST_FACTORY_DIR, make)
    {
    }

    std::unique_ptr<SampleConsole> open (const face::Console::Places& where = factoryart::samplePlaces())
    {
        return std::make_unique<SampleConsole> (*amp.processor, art, where);
    }

    PlayingAmp amp;
    SampleArt art;
};
} // namespace qmtest
