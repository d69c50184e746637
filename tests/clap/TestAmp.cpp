/*
 * Builds an amp whose sound, parameters and state are predictable, and hosts it behind the CLAP
 * wrapper. Each processed block logs incoming MIDI against a running frame count, runs the base
 * class, then applies the gain. Saving writes a marker, the normalised parameter values in index
 * order and a patterned body; loading checks all of it before changing a parameter. WrappedAmp
 * creates and initialises the plugin, and ends it through the plugin's own destroy.
 */
#include "TestAmp.h"

#include "clap/ClapFactory.h"

#include <cstring>

namespace clapHost
{
namespace
{
constexpr uint32_t stateMagic = 0x51414d50;
constexpr int bodyBytes = 10000;
} // namespace

TestAmp::TestAmp (bool reversed) : AmpProcessor (products::varnel())
{
    auto g = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "t_gain", 1 }, "Test gain",
                                                          juce::NormalisableRange<float> (0.0f, 2.0f), 1.0f);
    auto m = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "t_mode", 1 }, "Test mode",
                                                           juce::StringArray { "Clean", "Crunch", "Lead" }, 1);
    auto b = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "t_bright", 1 }, "Test bright", false);
    // The 0.5 skew makes the normalised value non-linear: 0 dB is (12 / 36)^0.5, about 0.577, not
    // 0.333.
    auto d = std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "t_drive_db", 1 }, "Test drive", juce::NormalisableRange<float> (-12.0f, 24.0f, 0.0f, 0.5f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB"));
    auto v = std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "t_voices", 1 }, "Test voices", 1, 8, 2);
    // Raw pointers are taken before the moves below empty the unique_ptrs; the processor owns the
    // parameters once they are added.
    gain = g.get();
    mode = m.get();
    bright = b.get();
    driveDb = d.get();
    voices = v.get();

    std::vector<std::unique_ptr<juce::AudioProcessorParameter>> all;
    all.push_back (std::move (g));
    all.push_back (std::move (m));
    all.push_back (std::move (b));
    all.push_back (std::move (d));
    all.push_back (std::move (v));
    if (reversed)
        std::reverse (all.begin(), all.end());
    for (auto& p : all)
        addParameter (p.release());
}

void TestAmp::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Runs before the frame count advances, so a message at sample 5 of a second 64-frame block is
    // logged at 69. Messages past the array's capacity are dropped.
    for (const auto message : midi)
        if (midiCount < (int) midiSeen.size())
        {
            auto& seen = midiSeen[(size_t) midiCount++];
            seen.frame = framesProcessed + message.samplePosition;
            seen.size = message.numBytes;
            // Longer messages keep their full size but only their first three bytes.
            std::memcpy (seen.bytes, message.data, (size_t) std::min (message.numBytes, 3));
        }
    framesProcessed += buffer.getNumSamples();

    AmpProcessor::processBlock (buffer, midi);
    buffer.applyGain (gain->get());
    // The exchange takes a request once; 0 is a valid target, so only negatives mean none.
    if (const float v = moveVoicesTo.exchange (-1.0f); v >= 0.0f)
        voices->setValueNotifyingHost (v);
}

void TestAmp::getStateInformation (juce::MemoryBlock& block)
{
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) stateMagic);
    for (auto* p : getParameters())
        out.writeFloat (p->getValue());
    for (int i = 0; i < bodyBytes; ++i)
        out.writeByte ((char) (i * 7));
}

void TestAmp::setStateInformation (const void* data, int size)
{
    juce::MemoryInputStream in (data, (size_t) size, false);
    const int expectedSize = 4 + 4 * getParameters().size() + bodyBytes;
    if (size != expectedSize || (uint32_t) in.readInt() != stateMagic)
        return;
    // Values wait here until the body is verified, so a damaged blob leaves every parameter as it
    // was.
    std::vector<float> values;
    for (int i = 0; i < getParameters().size(); ++i)
        values.push_back (in.readFloat());
    for (int i = 0; i < bodyBytes; ++i)
        if (in.readByte() != (char) (i * 7))
            return;
    // Matched by index, so a blob fits only an amp with the same parameter order.
    for (int i = 0; i < getParameters().size(); ++i)
        getParameters()[i]->setValueNotifyingHost (values[(size_t) i]);
    ++stateLoads;
}

//==============================================================================
WrappedAmp::WrappedAmp (TestHost& host, bool reversed, std::unique_ptr<TestAmp> amp)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // A supplied amp keeps its own order; reversed then has no effect.
    if (amp == nullptr)
        amp = std::make_unique<TestAmp> (reversed);
    wrapper = new ClapJuceWrapper (host.clap(), std::move (amp), &clapentry::descriptors()[0]);
    plugin = wrapper->plugin();
    plugin->init (plugin);
}

WrappedAmp::~WrappedAmp()
{
    plugin->destroy (plugin);
}

TestAmp& WrappedAmp::amp() const
{
    // The cast holds because the constructor hands the wrapper nothing but a TestAmp.
    return static_cast<TestAmp&> (wrapper->processor());
}

const clap_plugin_params& WrappedAmp::params() const
{
    return *extension<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
}
} // namespace clapHost
