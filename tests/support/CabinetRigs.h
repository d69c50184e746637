#pragma once

// Rigs for the cabinet tests: the Vintry lineup playing impulse-response files instead of
// drawn cabinets (no shipped amp does, so the tests make one), a product that plays it, and
// a processor that answers every drawing request at once and keeps what it was asked.

#include "processor/AmpProcessor.h"
#include "processor/channels/Engine.h"
#include "products/Lineups.h"
#include "products/Products.h"
#include "synth/Cabinets.h"
#include "synth/WavWriter.h"

#include <mutex>
#include <vector>

namespace qmtest
{
/** The Vintry lineup playing impulse-response files instead of cabinet slots. */
inline const channels::Lineup& fileModeLineup()
{
    static const channels::Lineup lineup = [] {
        auto l = channels::vintryLineup();
        l.name = "filetest";
        l.cabinetSlots = false;
        l.cabinets.clear();
        l.defaultImpulseResponse = "red-giant";
        return l;
    }();
    return lineup;
}

/** The Vintry amp whose engine plays the file-mode lineup: its console lists files. */
inline const Product& fileModeVintry()
{
    static const Product p = [] {
        Product b = products::vintry();
        b.makeEngine = [] (AmpProcessor& processor) -> std::unique_ptr<ProductEngine> {
            return channels::Engine::create (processor, fileModeLineup());
        };
        return b;
    }();
    return p;
}

/** A processor that answers every cabinet request at once with a short response and keeps
    the descriptions it was asked to draw. */
class RecordingProcessor : public AmpProcessor
{
public:
    using AmpProcessor::AmpProcessor;

    /** One request the cabinet pool received. */
    struct Request
    {
        juce::String description;
        bool live = false;
    };

    std::vector<Request> requests()
    {
        const std::scoped_lock lock (mutex);
        return received;
    }

protected:
    CabSynthesis synthesiseCab (const pallon::State& cabinet, bool live) override
    {
        {
            const std::scoped_lock lock (mutex);
            const auto described = device::Cabinets::writeDescription (cabinet);
            received.push_back ({ juce::String::fromUTF8 (described.c_str()), live });
        }
        std::vector<float> ir (256, 0.0f);
        ir[0] = 0.5f;
        ir[1] = (float) (0.4 * cabinet.blend);
        const auto wav = pallon::writeWav (ir);
        return { std::make_shared<const juce::MemoryBlock> (wav.data(), wav.size()), nullptr };
    }

private:
    std::mutex mutex;
    std::vector<Request> received;
};
} // namespace qmtest
