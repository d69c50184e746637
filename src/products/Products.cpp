#include "products/Products.h"

#include "editor/AmpEditor.h"
#include "editor/EditorStart.h"
#include "editor/FactoryMissingEditor.h"
#include "face/Art.h"
#include "processor/AmpProcessor.h"
#include "products/IrGathering.h"
#include "products/Lineups.h"
#include "processor/ParameterLayout.h"
#include "processor/channels/Engine.h"
#include "products/Skin.h"
#include "amps/ostrel/OstrelEditor.h"
#include "synth/Cabinets.h"

bool artIsInstalled (const char* artFolderName, const char* artFileName, const char* artDirVariable)
{
    const auto path = art::pathOf (artFolderName, artFileName, artDirVariable);
    return path.isNotEmpty() && juce::File (path).existsAsFile();
}

namespace
{
// The Corvane and Vintry editors are not built yet: each shows the framework's generic editor
// in their place, behind the same art check the console editors make.
juce::AudioProcessorEditor* standInEditor (AmpProcessor& processor)
{
    ui::startEditor();
    return new juce::GenericAudioProcessorEditor (processor);
}

juce::AudioProcessorEditor* flagshipEditor (AmpProcessor& processor)
{
    ui::startEditor();
    return new AmpEditor (processor);
}

juce::AudioProcessorEditor* consoleEditorOrMissing (AmpProcessor& processor, const char* artFolderName,
                                                    const char* artFileName, const char* artDirVariable)
{
    if (! artIsInstalled (artFolderName, artFileName, artDirVariable))
    {
        ui::startEditor();
        return new ui::FactoryMissingEditor (processor, processor.product(),
                                             juce::File (art::pathOf (artFolderName, artFileName, artDirVariable)));
    }
    return standInEditor (processor);
}

juce::AudioProcessorEditor* vintryEditor (AmpProcessor& processor)
{
    return consoleEditorOrMissing (processor, "VintryAmp", "cockpit.webp", "VINTRY_ART_DIR");
}

juce::AudioProcessorEditor* corvaneEditor (AmpProcessor& processor)
{
    return consoleEditorOrMissing (processor, "CorvaneAmp", "dashboard.webp", "HALVOR_ART_DIR");
}

juce::AudioProcessorEditor* ostrelFamilyEditor (AmpProcessor& processor)
{
    ui::startEditor();
    if (auto* editor = ostrel::makeEditor (processor))
        return editor;
    const auto* skin = ostrel::skinOf (processor.product());
    return consoleEditorOrMissing (processor, skin->name, "dashboard.webp", skin->artDirVariable);
}

// The flagship starts on the first featured guitar cabinet; none when that list is empty.
juce::String varnelDefaultDrawnCabinet()
{
    const auto& cabinets = device::Cabinets::list (2);
    return cabinets.empty() ? juce::String() : device::Cabinets::describe (cabinets.front());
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
    channels::corvaneLineup().fillDefaults (compDefaults);
    params::addCompressor (layout, compDefaults);
    params::addPhaser (layout);
}

template <const channels::Lineup& (*lineup)()>
void channelParameter (const Product&, params::Layout& layout) { lineup().addChannelParameter (layout); }

template <const channels::Lineup& (*lineup)()>
std::unique_ptr<ProductEngine> channelEngine (AmpProcessor& processor) { return channels::Engine::create (processor, lineup()); }

std::unique_ptr<ProductEngine> skinChannelEngine (AmpProcessor& processor)
{
    return channels::Engine::create (processor, *ostrel::skinOf (processor.product())->lineup);
}

template <const channels::Lineup& (*lineup)()>
void lineupDefaults (const Product&, ChannelDefaults& defaults) { lineup().fillDefaults (defaults); }

// The Ostrel family's hooks go through the product's own skin.
void skinChannelParameter (const Product& product, params::Layout& layout)
{
    ostrel::skinOf (product)->lineup->addChannelParameter (layout);
}

void skinLineupDefaults (const Product& product, ChannelDefaults& defaults)
{
    ostrel::skinOf (product)->lineup->fillDefaults (defaults);
}

} // namespace

namespace ostrel
{
Product makeSkinProduct (const Skin& skin)
{
    return { .name = skin.name, .makeEditor = ostrelFamilyEditor, .earlyInit = gatherIrsOnce, .addParameters = skinChannelParameter, .makeEngine = skinChannelEngine, .face = &skin, .inputOffsetKey = "zivuz_input_zero", .fillChannelDefaults = skinLineupDefaults, .console = 1, .kind = ProductKind::guitar };
}

// Only makeSkinProduct gives a product a face, and always a skin.
const Skin* skinOf (const Product& product) noexcept
{
    return static_cast<const Skin*> (product.face);
}
} // namespace ostrel

// The six product rows; the Ostrel family's three differ only by their skins.
namespace products
{
const Product& varnel()
{
    static const Product p { .name = "VarnelAmp", .makeEditor = flagshipEditor, .earlyInit = gatherIrsOnce, .addParameters = varnelParameters, .console = 0, .kind = ProductKind::guitar, .hasComp = true, .hasDrive = true, .hasPhaser = false, .defaultDrawnCabinet = varnelDefaultDrawnCabinet };
    return p;
}

const Product& vintry()
{
    static const Product p { .name = "VintryAmp", .makeEditor = vintryEditor, .earlyInit = gatherIrsOnce, .addParameters = channelParameter<channels::vintryLineup>, .makeEngine = channelEngine<channels::vintryLineup>, .inputOffsetKey = "vintry_input_zero", .fillChannelDefaults = lineupDefaults<channels::vintryLineup>, .console = 1, .kind = ProductKind::guitar };
    return p;
}

const Product& corvane()
{
    static const Product p { .name = "CorvaneAmp", .makeEditor = corvaneEditor, .addParameters = corvaneParameters, .makeEngine = channelEngine<channels::corvaneLineup>, .fillChannelDefaults = lineupDefaults<channels::corvaneLineup>, .console = 1, .kind = ProductKind::guitar, .hasComp = true, .hasDrive = false, .hasPhaser = true };
    return p;
}

const Product& ostrel()
{
    static const Product p = ostrel::makeSkinProduct (ostrel::mars());
    return p;
}
const Product& kelbry()
{
    static const Product p = ostrel::makeSkinProduct (ostrel::ice());
    return p;
}
const Product& tamsel()
{
    static const Product p = ostrel::makeSkinProduct (ostrel::titan());
    return p;
}
} // namespace products
