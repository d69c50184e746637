/*
 * Owns the block panels and lays them out to follow the signal chain. The constructor builds the
 * blocks the product has, then wires their menus, then adds the frames as children; the last two
 * steps need the finished pointers. On a resize, chainNow() turns the presence and place
 * parameters into flags, the faceplate functions turn those into rectangles, and the blocks are
 * moved, shown or hidden. A right click carries a block's name to openMenu(), which finds the
 * panel again through blockNamed() and blockAt().
 */
#include "editor/blocks/FaceplateView.h"

#include "editor/amp/CapturedBlockPanel.h"
#include "editor/blocks/BlockParameters.h"
#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/ChorusBlock.h"
#include "editor/blocks/CompBlock.h"
#include "editor/blocks/DelayBlock.h"
#include "editor/blocks/DriveBlock.h"
#include "editor/blocks/FilterBlock.h"
#include "editor/blocks/OctaveScope.h"
#include "editor/blocks/ReverbBlock.h"
#include "editor/widgets/Guard.h"
#include "face/PlainValue.h"
#include "processor/AmpProcessor.h"

#include <cmath>

using blockparams::parameterOf;

namespace
{
/** Marker values from low to high in steps, major where the predicate says. */
template <typename Major>
std::vector<GuardBlock::Marker> markersFrom (int low, int high, int step, float unit, Major major)
{
    // Counting in whole numbers and scaling at the end keeps rounding errors from adding up: -30
    // to -5 in fives with a unit of 0.1 gives -3.0 to -0.5. The predicate sees the unscaled
    // number.
    std::vector<GuardBlock::Marker> out;
    for (int v = low; v <= high; v += step)
        out.push_back ({ (float) v * unit, major (v) });
    return out;
}
} // namespace

FaceplateView::FaceplateView (AmpProcessor& p) : processor (p), bass (p.product().kind == ProductKind::bass)
{
    auto& chain = p.chain();
    amp = std::make_unique<CapturedBlockPanel> (p, p.capturedBlock(), "Amp", "preamp", 0,
                                                chain.tap (chain::ChainCore::Tap::ampEq),
                                                chain.tap (chain::ChainCore::Tap::ampOutput));
    delay = std::make_unique<DelayBlock> (p);
    reverb = std::make_unique<ReverbBlock> (p);
    cabinet = std::make_unique<CabinetBlock> (p);
    buildGuards();
    if (p.hasBlock (blocks::comp))
        comp = std::make_unique<CompBlock> (p);
    if (p.hasBlock (blocks::drive))
        drive = std::make_unique<DriveBlock> (p);
    if (bass)
    {
        buildOctave();
        envelope = std::make_unique<FilterBlock> (p);
        chorus = std::make_unique<ChorusBlock> (p);
    }
    wireRightClicks();

    // A slot whose block was not built, or is not a BlockFrame, gives a null cast and is passed
    // over.
    for (int s = 0; s < faceplate::slotCount; ++s)
        if (auto* block = dynamic_cast<BlockFrame*> (blockAt ((faceplate::Slot) s)))
        {
            block->switchShown = false;
            addAndMakeVisible (*block);
        }
}

FaceplateView::~FaceplateView() = default;

void FaceplateView::buildGuards()
{
    auto& meters = processor.chain().meters();
    gate = std::make_unique<GuardBlock> (
        "GATE", parameterOf (processor, "gate_threshold"), parameterOf (processor, "gate_on"), -80.0f, -30.0f, true,
        [&meters] {
            // Near silence the reading is forced to zero; otherwise a gate closed over a silent
            // input would go on showing its reduction. Above that level a gain of -20 dB reads as
            // 0.5 and -40 dB as 1. Relaxed loads are enough because each meter is used as a
            // separate number and guards no other data.
            if (meters.gateLevelDb.load (std::memory_order_relaxed) <= -89.5f)
                return 0.0f;
            return -meters.gateGainDb.load (std::memory_order_relaxed) / 40.0f;
        },
        meters.gateHint);
    gate->setNumberDecimals (0);
    gate->markers = markersFrom (-80, -30, 5, 1.0f, [] (int v) { return v % 10 == 0; });
    gate->labelDecimals = 0;
    gate->railLeft = true;

    // The reading is scaled so that a stored value of -3 dB gives 0.5 and -6 dB gives 1.
    limiter = std::make_unique<GuardBlock> (
        "LIMIT", parameterOf (processor, "limiter_ceiling"), parameterOf (processor, "limiter_on"), -3.0f, -0.1f, false,
        [&meters] { return -meters.limiterReductionDb.load (std::memory_order_relaxed) / 6.0f; }, meters.limiterActed);
    limiter->setNumberDecimals (1);
    limiter->markers = markersFrom (-30, -5, 5, 0.1f, [] (int) { return true; });
    limiter->labelDecimals = 1;
    limiter->railLeft = false;

    if (bass)
    {
        gate->getRail().setTooltip ("GATE: threshold");
        limiter->getRail().setTooltip ("LIMIT: ceiling");
    }
    // The rail and marker settings above are plain assignments, which start no layout by
    // themselves, so both guards are laid out again here.
    gate->resized();
    limiter->resized();
}

void FaceplateView::buildOctave()
{
    auto& meters = processor.chain().meters();
    octave = std::make_unique<GuardBlock> (
        "OCTAVE", parameterOf (processor, "octave"), parameterOf (processor, "octave_on"), 0.0f, 1.0f, false,
        [&meters] { return meters.octaveRunning.load (std::memory_order_relaxed) ? 1.0f : 0.0f; }, octaveLatch);
    octave->lampShown = false;
    octave->markers = markersFrom (0, 10, 1, 0.1f, [] (int v) { return v % 5 == 0; });
    octave->markerLabels = false;

    auto& mix = octave->getRail();
    // bass:: names the namespace even though this class has a bool member called bass, because a
    // name before :: is looked up only among namespaces and types.
    bass::asBassAmount (mix, "MIX");
    mix.setTooltip ("MIX: WET/DRY");
    mix.onGesture = blockparams::undoStepPerDrag (processor);

    auto scope = std::make_unique<OctaveScope> (processor);
    // This has to come before the move in the next statement, which leaves the local pointer null.
    // The scope itself stays at the same address, now owned by the octave block.
    octave->dimWhenIdle (*scope, parameterOf (processor, "octave"));
    octave->setSideComponent (std::move (scope));

    auto& tone = octave->addSideRail (parameterOf (processor, "octave_tone_hz"), 50.0f, 500.0f);
    tone.logScale = true;
    tone.configure (
        "TONE", [] (float hz) { return juce::String (juce::roundToInt (hz)) + " Hz"; }, 1.0f, 0);
    tone.setTooltip ("TONE");
    tone.onGesture = blockparams::undoStepPerDrag (processor);

    octave->onMenu = [this] (juce::Point<int>) { bass::openBlockMenu (processor.parameters(), octave.get(), "OCTAVE"); };
    octave->resized();
}

void FaceplateView::wireRightClicks()
{
    // The null test lets blocks the product lacks be passed in freely. The callback keeps the
    // name, not the pointer, and capturing this is sound because the view owns the blocks that
    // hold the callbacks.
    const auto opens = [this] (BlockFrame* block, const char* name) {
        if (block != nullptr)
            block->setRightClick ([this, n = juce::String (name)] { openMenu (n); });
    };
    opens (comp.get(), "COMP");
    opens (delay.get(), "DELAY");
    opens (reverb.get(), "REVERB");
    if (! bass)
    {
        delay->catchChildRightClicks();
        reverb->catchChildRightClicks();
        // The frames now take every nested right click: the pictures' own handlers would open
        // the same menu a second time and apply its answer twice.
        delay->picture().onMenu = nullptr;
        reverb->picture().onMenu = nullptr;
        return;
    }
    opens (octave.get(), "OCTAVE");
    opens (envelope.get(), "ENVELOPE");
    opens (amp.get(), "AMP");
    opens (chorus.get(), "CHORUS");
    opens (cabinet.get(), "CAB IR");
    cabinet->pictureMenuIsBlockMenu();
}

// Null means the product has no such block, so callers test the result. The pointer stays owned by
// the view. Leaving out a default case lets the compiler warn when a new slot is not handled here.
juce::Component* FaceplateView::blockAt (faceplate::Slot slot) const
{
    switch (slot)
    {
        case faceplate::gate: return gate.get();
        case faceplate::comp: return comp.get();
        case faceplate::octave: return octave.get();
        case faceplate::envelope: return envelope.get();
        case faceplate::drive: return drive.get();
        case faceplate::amp: return amp.get();
        case faceplate::chorus: return chorus.get();
        case faceplate::delay: return delay.get();
        case faceplate::reverb: return reverb.get();
        case faceplate::cabinet: return cabinet.get();
        case faceplate::limiter: return limiter.get();
        case faceplate::slotCount: break;
    }
    return nullptr;
}

juce::Component* FaceplateView::blockNamed (const juce::String& name) const
{
    // The texts must match those given in wireRightClicks() exactly, case included, or the right
    // click finds no panel. The gate, drive and limiter have no entry and give null.
    static const std::pair<const char*, faceplate::Slot> names[] = {
        { "COMP", faceplate::comp },
        { "OCTAVE", faceplate::octave },
        { "ENVELOPE", faceplate::envelope },
        { "CHORUS", faceplate::chorus },
        { "DELAY", faceplate::delay },
        { "REVERB", faceplate::reverb },
        { "AMP", faceplate::amp },
        { "CAB IR", faceplate::cabinet },
    };
    for (const auto& [text, slot] : names)
        if (name == text)
            return blockAt (slot);
    return nullptr;
}

void FaceplateView::openMenu (const juce::String& name)
{
    // The name is recorded before the checks, so lastMenu changes even when no menu opens. A menu
    // needs a block that is really on screen: isShowing() is also false when a parent is hidden.
    lastMenu = name;
    auto* block = blockNamed (name);
    if (block != nullptr && block->isShowing())
        bass::show (bass::blockMenu (processor.parameters(), name), block);
}

bool FaceplateView::present (const char* id) const
{
    // A product without the presence switch always has the block in its chain.
    const auto* p = processor.parameters().getParameter (id);
    return p == nullptr || plainValue (*p) > 0.5f;
}

// Optional blocks need both a built panel and a presence switch that is on or absent. Since
// present() answers true for a missing switch, the pointer tests are what keep an unbuilt block
// from claiming space.
faceplate::Chain FaceplateView::chainNow() const
{
    faceplate::Chain c;
    const auto place = [&c] (faceplate::Slot s, bool on) { c.placed[(size_t) s] = on; };
    place (faceplate::gate, true);
    place (faceplate::amp, true);
    place (faceplate::cabinet, true);
    place (faceplate::limiter, true);
    // The bass rows always hold the compressor; the guitar's follows its presence switch.
    place (faceplate::comp, comp != nullptr && (bass || present ("comp_present")));
    place (faceplate::drive, drive != nullptr && present ("drive_present"));
    place (faceplate::octave, octave != nullptr && present ("octave_present"));
    place (faceplate::envelope, envelope != nullptr && present ("filter_present"));
    place (faceplate::chorus, chorus != nullptr && present ("chorus_present"));
    // The delay and the reverb are built for every product, so their switches alone decide.
    place (faceplate::delay, present ("delay_present"));
    place (faceplate::reverb, present ("reverb_present"));
    // Here a missing parameter means false, the opposite of present(): without a place setting the
    // effect stays before the cabinet.
    const auto after = [this] (const char* id) {
        const auto* p = processor.parameters().getParameter (id);
        return p != nullptr && plainValue (*p) > 0.5f;
    };
    c.delayAfterCabinet = after ("delay_place");
    c.reverbAfterCabinet = after ("reverb_place");
    return c;
}

int FaceplateView::preferredHeight() const
{
    // The delay, reverb and cabinet share one row, so any one of them counts as the other row. For
    // a guitar, the amp alone wants 204 and the amp with the delay 416.
    return faceplate::preferredHeight (bass, ampShown, delayShown || reverbShown || cabinetShown, fullHeight);
}

void FaceplateView::resized()
{
    // The flags are read afresh on each call, so a changed presence or place setting takes effect
    // once resized() runs.
    const auto chain = chainNow();
    layout = bass ? faceplate::bass (getWidth(), getHeight(), chain) : faceplate::guitar (getWidth(), getHeight(), chain);
    for (int s = 0; s < faceplate::slotCount; ++s)
        if (auto* block = blockAt ((faceplate::Slot) s))
        {
            const bool shown = layout.shown[(size_t) s];
            // A hidden block keeps its last bounds; only the visibility changes, and it gets a new
            // rectangle when it is shown again.
            if (shown)
                block->setBounds (layout.bounds[(size_t) s]);
            block->setVisible (shown);
        }
}
