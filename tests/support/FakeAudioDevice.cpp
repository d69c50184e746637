/*
 * Stands in for an audio interface without hardware: it hands a JUCE callback blocks of constant
 * input levels and keeps a little of what comes back. Opening fixes the channels and buffers,
 * start publishes the callback, and pump delivers blocks on the calling thread or on the one
 * runThread owns. One mutex guards the callback and the last outputs, so stop waits for a pump in
 * progress.
 */
#include "support/FakeAudioDevice.h"

#include <chrono>

namespace qmtest
{
FakeAudioDevice::FakeAudioDevice (const FakeInterface& s) : juce::AudioIODevice (s.name, FakeAudioDeviceType::typeName), spec (s) {}

FakeAudioDevice::~FakeAudioDevice()
{
    // Joining first means the thread delivers no further block, and a std::thread destroyed while
    // joinable would end the program.
    runThread (false);
    stop();
}

juce::StringArray FakeAudioDevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < spec.outputs; ++i)
        names.add ("Out " + juce::String (i + 1));
    return names;
}

juce::StringArray FakeAudioDevice::getInputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < spec.inputs; ++i)
        names.add ("In " + juce::String (i + 1));
    return names;
}

juce::String FakeAudioDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                                    double rate, int size)
{
    activeInputs = inputChannels;
    // Drops requested channels the interface lacks: with 2 inputs and bits 0 to 3 asked for, the
    // range starts at 2 and covers 3 + 1 - 2 = 2 bits. An empty mask has highest bit -1, so the
    // count is held at 0.
    activeInputs.setRange (spec.inputs, std::max (0, activeInputs.getHighestBit() + 1 - spec.inputs), false);
    activeOutputs = outputChannels;
    activeOutputs.setRange (spec.outputs, std::max (0, activeOutputs.getHighestBit() + 1 - spec.outputs), false);
    sampleRate = rate == 44100.0 ? 44100.0 : 48000.0;
    bufferSize = size > 0 ? size : getDefaultBufferSize();
    // One channel stays allocated even with none active; pump still passes the true count.
    inputs.setSize (std::max (1, activeInputs.countNumberOfSetBits()), bufferSize);
    outputs.setSize (std::max (1, activeOutputs.countNumberOfSetBits()), bufferSize);
    opened = true;
    return {};
}

void FakeAudioDevice::close()
{
    runThread (false);
    stop();
    opened = false;
}

void FakeAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (newCallback == nullptr)
        return;
    // The callback prepares before it is published, so start lets no block reach it unprepared.
    newCallback->audioDeviceAboutToStart (this);
    const std::lock_guard<std::mutex> guard (lock);
    callback = newCallback;
}

void FakeAudioDevice::stop()
{
    juce::AudioIODeviceCallback* old = nullptr;
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::swap (old, callback);
    }
    // Told outside the lock, which is not recursive, so the callback may ask isPlaying here.
    if (old != nullptr)
        old->audioDeviceStopped();
}

bool FakeAudioDevice::isPlaying()
{
    const std::lock_guard<std::mutex> guard (lock);
    return callback != nullptr;
}

bool FakeAudioDevice::pump (int blocks)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (callback == nullptr)
        return false;
    const int numIn = activeInputs.countNumberOfSetBits();
    const int numOut = activeOutputs.countNumberOfSetBits();
    int channel = 0;
    // Active channels are packed: with inputs 0 and 3 active, buffers 0 and 1 carry 1/128 and
    // 4/128.
    for (int j = 0; j <= activeInputs.getHighestBit(); ++j)
        if (activeInputs[j])
            juce::FloatVectorOperations::fill (inputs.getWritePointer (channel++), signalOf (j), bufferSize);

    const juce::AudioIODeviceCallbackContext context {};
    for (int b = 0; b < blocks; ++b)
    {
        outputs.clear();
        callback->audioDeviceIOCallbackWithContext (inputs.getArrayOfReadPointers(), numIn, outputs.getArrayOfWritePointers(),
                                                    numOut, bufferSize, context);
    }
    lastOut.clear();
    for (int c = 0; c < numOut; ++c)
        lastOut.push_back (outputs.getSample (c, 0));
    return true;
}

// A joinable thread marks the running state, so repeating a call changes nothing. Stopping joins
// the thread, so it must not be asked for from a callback running on it.
void FakeAudioDevice::runThread (bool run)
{
    if (run && ! thread.joinable())
    {
        threadRuns = true;
        thread = std::thread ([this] {
            while (threadRuns.load())
            {
                pump();
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }
    else if (! run && thread.joinable())
    {
        threadRuns = false;
        thread.join();
    }
}

std::vector<float> FakeAudioDevice::lastOutputs() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return lastOut;
}

FakeAudioDeviceType::FakeAudioDeviceType (std::vector<FakeInterface> list)
    : juce::AudioIODeviceType (typeName), interfaces (std::move (list))
{
}

juce::StringArray FakeAudioDeviceType::getDeviceNames (bool) const
{
    juce::StringArray names;
    for (const auto& i : interfaces)
        names.add (i.name);
    return names;
}

int FakeAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    if (device == nullptr)
        return -1;
    return getDeviceNames (false).indexOf (device->getName());
}

juce::AudioIODevice* FakeAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    // The output name wins; the input name counts only when the output name is empty.
    const auto& name = outputDeviceName.isNotEmpty() ? outputDeviceName : inputDeviceName;
    for (const auto& i : interfaces)
        if (i.name == name)
            return new FakeAudioDevice (i);
    return nullptr;
}
} // namespace qmtest
