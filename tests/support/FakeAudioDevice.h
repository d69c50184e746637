#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace qmtest
{
/** One interface of the fake device type. */
struct FakeInterface
{
    /** Its name, as both input and output device. */
    juce::String name;
    /** Input channels it has (0..64 and more). */
    int inputs = 2;
    /** Output channels it has. */
    int outputs = 2;
};

/** An audio interface without hardware: each active input j carries the steady level
    signalOf (j), and blocks are delivered when the test pumps them or from the device's own
    thread. Rates 44100 and 48000 Hz. */
class FakeAudioDevice final : public juce::AudioIODevice
{
public:
    explicit FakeAudioDevice (const FakeInterface& spec);
    ~FakeAudioDevice() override;

    /** The level device input j carries: (j + 1) / 128. */
    static float signalOf (int input) noexcept { return (float) (input + 1) / 128.0f; }

    /** Delivers blocks to the started callback from the calling thread; false when stopped. */
    bool pump (int blocks = 1);
    /** Starts or stops a thread that delivers blocks until told to stop. */
    void runThread (bool run);
    /** The first sample of each output channel of the last block. */
    std::vector<float> lastOutputs() const;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512 }; }
    int getDefaultBufferSize() override { return 128; }
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    FakeInterface spec;
    bool opened = false;
    double sampleRate = 48000.0;
    int bufferSize = 128;
    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioBuffer<float> inputs, outputs;
    std::vector<float> lastOut;

    mutable std::mutex lock; // held around every block, as a driver holds its own
    juce::AudioIODeviceCallback* callback = nullptr;
    std::atomic<bool> threadRuns { false };
    std::thread thread;
};

/** A device type offering the given interfaces, for a holder built by a test. */
class FakeAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (std::vector<FakeInterface> interfaces);

    /** The device type's name. */
    static constexpr const char* typeName = "Fake";

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    std::vector<FakeInterface> interfaces;
};
} // namespace qmtest
