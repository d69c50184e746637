/*
 * Assembles the records that describe each product to the rest of the program. A row names the
 * hooks for parameters, engine and channel defaults, most of them stamped out from a lineup
 * accessor by the templates below, and withFace then fills in the editor and face. Each accessor
 * builds its row once, on first call, and returns the same object afterwards.
 */
#include "products/Products.h"

#include "processor/AmpProcessor.h"
#include "processor/ParameterLayout.h"
#include "processor/channels/Engine.h"
#include "products/IrGathering.h"
#include "products/Lineups.h"
#include "products/ProductFaces.h"
#include "synth/Cabinets.h"

namespace
{
// The flagship starts on the first featured guitar cabinet; none when that list is empty.
juce::String varnelDefaultDrawnCabinet()
{
    const auto& cabinets = device::Cabinets::list (2);
    // The emptiness test must come first, as front() on an empty list is undefined.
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
    // The compressor gets defaults filled from this amp's lineup, where the flagship passes an
    // untouched record.
    channels::corvaneLineup().fillDefaults (compDefaults);
    params::addCompressor (layout, compDefaults);
    params::addPhaser (layout);
}

// Taking the accessor as a template argument makes each hook a plain function with no captured
// state. The lineup is fetched when the hook runs, not when the row is built.
template <const channels::Lineup& (*lineup)()>
void channelParameter (const Product&, params::Layout& layout) { lineup().addChannelParameter (layout); }

template <const channels::Lineup& (*lineup)()>
std::unique_ptr<ProductEngine> channelEngine (AmpProcessor& processor) { return channels::Engine::create (processor, lineup()); }

template <const channels::Lineup& (*lineup)()>
void lineupDefaults (const Product&, ChannelDefaults& defaults) { lineup().fillDefaults (defaults); }

// A row with its face's editor and face record.
Product withFace (Product row, ProductFaceParts parts)
{
    // Overwrites both fields, so an editor or face set in the row itself would be lost.
    row.makeEditor = parts.makeEditor;
    row.face = parts.face;
    return row;
}

// The Ostrel family's three rows differ only by their names, lineups and faces.
template <const channels::Lineup& (*lineup)()>
Product ostrelFamilyRow (const char* name)
{
    // All three rows share one input offset key. Fields not named in the initialiser keep the
    // defaults of Product.
    return { .name = name, .earlyInit = gatherIrsOnce, .addParameters = channelParameter<lineup>, .makeEngine = channelEngine<lineup>, .inputOffsetKey = "zivuz_input_zero", .fillChannelDefaults = lineupDefaults<lineup>, .console = 1, .kind = ProductKind::guitar };
}
} // namespace

// The six product rows, each with its face (none in a build without faces).
namespace products
{
const Product& varnel()
{
    // The flags mirror what varnelParameters adds, a compressor and a drive but no phaser, so a
    // change to one needs the other. This row names no engine, offset key or channel defaults,
    // unlike the console rows.
    static const Product p = withFace ({ .name = "VarnelAmp", .earlyInit = gatherIrsOnce, .addParameters = varnelParameters, .console = 0, .kind = ProductKind::guitar, .hasComp = true, .hasDrive = true, .hasPhaser = false, .defaultDrawnCabinet = varnelDefaultDrawnCabinet }, productfaces::varnel());
    return p;
}

const Product& vintry()
{
    static const Product p = withFace ({ .name = "VintryAmp", .earlyInit = gatherIrsOnce, .addParameters = channelParameter<channels::vintryLineup>, .makeEngine = channelEngine<channels::vintryLineup>, .inputOffsetKey = "vintry_input_zero", .fillChannelDefaults = lineupDefaults<channels::vintryLineup>, .console = 1, .kind = ProductKind::guitar }, productfaces::vintry());
    return p;
}

const Product& corvane()
{
    // Here too the flags follow the parameter hook: corvaneParameters adds a compressor and a
    // phaser but no drive. There is no early-init hook, so no impulse responses are gathered for
    // this product.
    static const Product p = withFace ({ .name = "CorvaneAmp", .addParameters = corvaneParameters, .makeEngine = channelEngine<channels::corvaneLineup>, .fillChannelDefaults = lineupDefaults<channels::corvaneLineup>, .console = 1, .kind = ProductKind::guitar, .hasComp = true, .hasDrive = false, .hasPhaser = true }, productfaces::corvane());
    return p;
}

const Product& ostrel()
{
    // The lineup and the face are chosen separately, so both must name the same product.
    static const Product p = withFace (ostrelFamilyRow<channels::ostrelLineup> ("OstrelAmp"), productfaces::ostrel());
    return p;
}
const Product& kelbry()
{
    static const Product p = withFace (ostrelFamilyRow<channels::kelbryLineup> ("KelbryAmp"), productfaces::kelbry());
    return p;
}
const Product& tamsel()
{
    static const Product p = withFace (ostrelFamilyRow<channels::tamselLineup> ("TamselAmp"), productfaces::tamsel());
    return p;
}
} // namespace products
