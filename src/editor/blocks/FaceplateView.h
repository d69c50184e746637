#pragma once

#include "editor/blocks/FaceplateLayout.h"
#include "editor/menus/BassMenus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class AmpProcessor;
class BlockFrame;
class CapturedBlockPanel;
class GuardBlock;
class CompBlock;
class DriveBlock;
class FilterBlock;
class ChorusBlock;
class DelayBlock;
class ReverbBlock;
class CabinetBlock;

/** The flagship editor's strip of block panels: it builds every block the product offers,
    lays them out in rows along the signal chain, hides the blocks taken out of the chain and
    opens a block's menu by name for everything inside it. Message thread. */
class FaceplateView : public juce::Component, public bass::MenuOpener
{
public:
    /** Builds the product's blocks over the processor, which must outlive the view. */
    explicit FaceplateView (AmpProcessor& processor);
    ~FaceplateView() override;

    /** The last name given to openMenu, whether or not a menu showed. */
    juce::String lastMenu;
    /** Which of the amp, delay, reverb and cabinet places count as shown rows. */
    bool ampShown = true, delayShown = true, reverbShown = true, cabinetShown = true;
    /** Asks for the two-row height whenever any row is shown. */
    bool fullHeight = false;

    bool isBass() const noexcept { return bass; }
    /** 588 for a bass amp, else 416, 204 or 4 from the shown rows and the full-height flag. */
    int preferredHeight() const;
    /** Shows the named block's menu at it when the block is built and showing: "COMP",
        "OCTAVE", "ENVELOPE", "CHORUS", "DELAY", "REVERB", "AMP" or "CAB IR". */
    void openMenu (const juce::String& name) override;
    /** The block panel a menu name stands for; null for another name or a block not built. */
    juce::Component* blockNamed (const juce::String& name) const;

    /** What the last layout read of the chain, and where it put every block. */
    faceplate::Chain chainNow() const;
    const faceplate::Layout& currentLayout() const noexcept { return layout; }
    /** The panel of a slot; null for one the product does not build. */
    juce::Component* blockAt (faceplate::Slot slot) const;

    CapturedBlockPanel& ampBlock() noexcept { return *amp; }
    GuardBlock& gateBlock() noexcept { return *gate; }
    GuardBlock& limiterBlock() noexcept { return *limiter; }
    DelayBlock& delayBlock() noexcept { return *delay; }
    ReverbBlock& reverbBlock() noexcept { return *reverb; }
    CabinetBlock& cabinetBlock() noexcept { return *cabinet; }
    GuardBlock* octaveBlock() const noexcept { return octave.get(); }
    FilterBlock* envelopeBlock() const noexcept { return envelope.get(); }
    ChorusBlock* chorusBlock() const noexcept { return chorus.get(); }
    CompBlock* compBlock() const noexcept { return comp.get(); }
    DriveBlock* driveBlock() const noexcept { return drive.get(); }

    void resized() override;

private:
    void buildGuards();
    void buildOctave();
    void wireRightClicks();
    bool present (const char* id) const;

    AmpProcessor& processor;
    bool bass;
    std::atomic<bool> octaveLatch { false };
    faceplate::Layout layout;

    std::unique_ptr<CapturedBlockPanel> amp;
    std::unique_ptr<DelayBlock> delay;
    std::unique_ptr<ReverbBlock> reverb;
    std::unique_ptr<CabinetBlock> cabinet;
    std::unique_ptr<GuardBlock> gate, limiter;
    std::unique_ptr<GuardBlock> octave;
    std::unique_ptr<FilterBlock> envelope;
    std::unique_ptr<ChorusBlock> chorus;
    std::unique_ptr<CompBlock> comp;
    std::unique_ptr<DriveBlock> drive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaceplateView)
};
