#pragma once

// The amp panels' test rig: a prepared amp of the product on the factory data the build
// writes (copied into the test's own folder under a home of its own), ticked until its
// default capture plays, with a thread that plays it in real time, and a way to add the
// packs the stand-ins lack to the home's Devices folder.

#include "FactoryFolder.h"
#include "capture/device/DeviceLibrary.h"
#include "support/PlayingAmp.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace qmtest
{
class AmpRig
{
public:
    /** VarnelAmp by default (qmtest::bassProduct() for the bass panels), prepared at 48 kHz
        in blocks of 256, rate and block size given before preparing. */
    explicit AmpRig (const Product& product = products::varnel()) : amp (product) {}

    ~AmpRig() { stopPlaying(); }

    AmpProcessor& processor() { return *amp.processor; }

    /** Plays blocks of a test tone and ticks the processor's timer and the message loop until
        the named capture is selected, loaded and sounding at the amp's output; false when it
        does not within the time. */
    bool playUntilLoaded (const juce::String& name = "Varnel Crunch", int timeoutMs = 20000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        auto& block = processor().capturedBlock();
        while (std::chrono::steady_clock::now() < until)
        {
            amp.play (4, tone);
            processor().timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            if (block.selectedName() == name && block.player().isLoaded() && ampSounds())
                return true;
        }
        return false;
    }

    /** Whether the amp's output in the device scope's ring holds sound. */
    bool ampSounds()
    {
        float peak = 0.0f;
        for (const auto& v : processor().capturedBlock().deviceScope().scopeOut)
            peak = std::max (peak, std::abs (v.load (std::memory_order_relaxed)));
        return peak > 1e-4f;
    }

    /** Plays blocks at once on this thread. */
    void play (int blocks, const std::function<float (int)>& signal) { amp.play (blocks, signal); }

    /** A thread plays the signal through processBlock in real time until stopPlaying. */
    void startPlaying (std::function<float (int)> signal)
    {
        stopPlaying();
        stop = false;
        player = std::thread ([this, signal = std::move (signal)] {
            const auto start = std::chrono::steady_clock::now();
            const int first = amp.played;
            while (! stop.load())
            {
                amp.play (1, signal);
                std::this_thread::sleep_until (start + std::chrono::microseconds ((long long) (amp.played - first) * 1000000 / 48000));
            }
        });
    }

    void stopPlaying()
    {
        stop = true;
        if (player.joinable())
            player.join();
    }

    /** Writes a pack of the rig description and its models (file name, content) into the
        home's Devices folder and has the processor scan its devices again. */
    juce::File addPack (const juce::String& fileName, const std::string& rigJson,
                        const std::vector<std::pair<std::string, std::string>>& models)
    {
        const auto folder = device::DeviceLibrary::userDevicesFolder (processor().product().name);
        folder.createDirectory();
        const auto bytes = factorydata::packArchive (rigJson, models);
        const auto file = folder.getChildFile (fileName);
        file.replaceWithData (bytes.data(), bytes.size());
        processor().rescanDevices();
        return file;
    }

    /** A quiet 440 Hz tone. */
    static float tone (int i) { return 0.1f * std::sin (2.0f * 3.14159265f * 440.0f * (float) i / 48000.0f); }

    PlayingAmp amp;

private:
    std::atomic<bool> stop { true };
    std::thread player;
};
} // namespace qmtest
