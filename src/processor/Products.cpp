/*
 * Builds the constant records of six amps and hands them out by reference. Each accessor holds its
 * record in a function-local static, made once on the first call even when threads race, so the
 * address stays the same for the whole run. makeProduct sets the common fields, and withLineup
 * adds the two hooks that read a channel lineup.
 */
#include "processor/Products.h"

#include "processor/AmpProcessor.h"
#include "processor/Lineup.h"
#include "processor/ParameterLayout.h"

namespace
{
juce::AudioProcessorEditor* genericEditor (AmpProcessor& processor)
{
    // Allocated with plain new because the caller takes ownership.
    return new juce::GenericAudioProcessorEditor (processor);
}

Product makeProduct (const char* name, int console, bool comp, bool drive, bool phaser)
{
    // Fields not set here keep the defaults of the struct, such as a null makeEngine and a tuner
    // floor of 40 Hz.
    Product p;
    p.name = name;
    p.makeEditor = genericEditor;
    p.console = console;
    p.kind = guitar;
    p.hasComp = comp;
    p.hasDrive = drive;
    p.hasPhaser = phaser;
    return p;
}
// The compressor of a layout hook reads a record of its own, not the layout step's.
void varnelParameters (const Product&, params::Layout& layout)
{
    params::addCompressor (layout, ChannelDefaults {});
    params::addDrive (layout);
}

void corvaneParameters (const Product&, params::Layout& layout)
{
    channels::corvaneLineup().addChannelParameter (layout);
    ChannelDefaults compDefaults;
    // The defaults must be filled before addCompressor reads them.
    channels::corvaneLineup().fillDefaults (compDefaults);
    params::addCompressor (layout, compDefaults);
    params::addPhaser (layout);
}

// The lineup is a template argument because the hooks are plain function pointers and cannot
// capture; each lineup gets a function of its own.
template <const channels::Lineup& (*lineup)()>
void channelParameter (const Product&, params::Layout& layout) { lineup().addChannelParameter (layout); }

template <const channels::Lineup& (*lineup)()>
void lineupDefaults (const Product&, ChannelDefaults& defaults) { lineup().fillDefaults (defaults); }

template <const channels::Lineup& (*lineup)()>
Product withLineup (Product p)
{
    // Replaces any hooks the record already had.
    p.addParameters = channelParameter<lineup>;
    p.fillChannelDefaults = lineupDefaults<lineup>;
    return p;
}
} // namespace

namespace products
{
const Product& varnel()
{
    static const Product p = []
    {
        auto r = makeProduct ("VarnelAmp", 0, true, true, false);
        r.addParameters = varnelParameters;
        return r;
    }();
    return p;
}
const Product& vintry()  { static const Product p = withLineup<channels::vintryLineup> (makeProduct ("VintryAmp", 1, false, false, false)); return p; }
const Product& ostrel()  { static const Product p = withLineup<channels::ostrelLineup> (makeProduct ("OstrelAmp", 1, false, false, false)); return p; }
const Product& kelbry()  { static const Product p = withLineup<channels::kelbryLineup> (makeProduct ("KelbryAmp", 1, false, false, false)); return p; }
const Product& tamsel()  { static const Product p = withLineup<channels::tamselLineup> (makeProduct ("TamselAmp", 1, false, false, false)); return p; }
const Product& corvane()
{
    static const Product p = []
    {
        auto r = withLineup<channels::corvaneLineup> (makeProduct ("CorvaneAmp", 1, true, false, true));
        // Must follow withLineup, which would overwrite it. The replacement adds the channel
        // parameter itself, along with the compressor and phaser, while the lineup's
        // fillChannelDefaults stays in place.
        r.addParameters = corvaneParameters;
        return r;
    }();
    return p;
}
} // namespace products
