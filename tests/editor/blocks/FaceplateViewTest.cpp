// The faceplate: its rows as numbers worked out by hand from the packing rules, the blocks it
// builds per product, its menus by name and the right clicks that reach them, and the gate,
// limiter and octave blocks it configures, on real amps playing through processBlock.

#include "editor/blocks/CabinetBlock.h"
#include "editor/blocks/ChorusBlock.h"
#include "editor/blocks/CompBlock.h"
#include "editor/blocks/DelayBlock.h"
#include "editor/blocks/DriveBlock.h"
#include "editor/blocks/FaceplateView.h"
#include "editor/blocks/FilterBlock.h"
#include "editor/blocks/ReverbBlock.h"
#include "editor/widgets/Guard.h"
#include "processor/BassProduct.h"

#include "support/PlayingAmp.h"
#include "support/ui/MenuHook.h"
#include "support/ui/ScopedDisplay.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using faceplate::Slot;
using Rect = juce::Rectangle<int>;
using Rects = std::map<Slot, Rect>;

const char* slotName (Slot s)
{
    // Indexed by the slot's own number, so the order here has to match the enum and there must be
    // an entry for every value below slotCount. A slot added in the middle without a name would
    // shift the trace labels of those after it, and one past the end would be read outside the
    // array.
    static const char* names[] = { "gate", "comp", "octave", "envelope", "drive", "amp",
                                   "chorus", "delay", "reverb", "cabinet", "limiter" };
    return names[(size_t) s];
}

/** Every slot of the expectation is shown at its rectangle; every other slot is hidden. */
void expectLayout (const faceplate::Layout& layout, const Rects& expected)
{
    // Walks all slots rather than just the expected ones, so a block that shows when it should not
    // fails as clearly as one that is missing or misplaced. The rectangle of a hidden slot is not
    // compared.
    for (int s = 0; s < faceplate::slotCount; ++s)
    {
        const auto slot = (Slot) s;
        SCOPED_TRACE (slotName (slot));
        const auto it = expected.find (slot);
        EXPECT_EQ (layout.isShown (slot), it != expected.end());
        if (it != expected.end())
        {
            EXPECT_EQ (layout[slot], it->second);
        }
    }
}

// A chain with just these slots placed. The two flags are positional, delay first, so a
// reverb-only move is written as chainOf ({ ... }, false, true). Order within the list means
// nothing, since it only sets flags.
faceplate::Chain chainOf (std::initializer_list<Slot> placed, bool delayAfter = false, bool reverbAfter = false)
{
    faceplate::Chain c;
    for (auto s : placed)
        c.placed[(size_t) s] = true;
    c.delayAfterCabinet = delayAfter;
    c.reverbAfterCabinet = reverbAfter;
    return c;
}

// ---------------------------------------------------------------------------------------------
// Rows as numbers

TEST (FaceplateLayout, GuitarRowsAtTheWidthsTheEditorGives)
{
    using namespace faceplate;
    struct Case
    {
        const char* name;
        int width, height;
        Chain chain;
        Rects expected;
    };
    // The slots shared by all the guitar cases below. The cases add comp and drive on top, the two
    // blocks of this row set that can be absent.
    const auto always = { gate, amp, delay, reverb, cabinet, limiter };
    // Copies the shared slots before adding to them, so cases do not affect one another. An empty
    // list gives the plain chain.
    const auto with = [&always] (std::initializer_list<Slot> more) {
        std::vector<Slot> all (always);
        all.insert (all.end(), more);
        Chain c;
        for (auto s : all)
            c.placed[(size_t) s] = true;
        return c;
    };
    // Takes the chain by value and returns the changed copy, so it can wrap the result of with()
    // inside the table.
    const auto after = [] (Chain c, bool delayAfter, bool reverbAfter) {
        c.delayAfterCabinet = delayAfter;
        c.reverbAfterCabinet = reverbAfter;
        return c;
    };
    // The bottom row shares what the limiter and its gap leave, n counting the blocks still
    // to place: 690 → 220 | 456 → 221 | 221 at 784, and the amp keeps 690 at every width the
    // editor gives (it adds 334 for the compressor and 264 for the drive).
    const Case cases[] = {
        { "784, neither", 784, 416, with ({}), { { gate, { 0, 2, 80, 200 } }, { amp, { 94, 2, 690, 200 } }, { limiter, { 704, 214, 80, 200 } }, { delay, { 0, 214, 220, 200 } }, { reverb, { 234, 214, 221, 200 } }, { cabinet, { 469, 214, 221, 200 } } } },
        { "1382, comp and drive", 1382, 416, with ({ comp, drive }), { { gate, { 0, 2, 80, 200 } }, { comp, { 94, 2, 320, 200 } }, { drive, { 428, 2, 250, 200 } }, { amp, { 692, 2, 690, 200 } }, { limiter, { 1302, 214, 80, 200 } }, { delay, { 0, 214, 420, 200 } }, { reverb, { 434, 214, 420, 200 } }, { cabinet, { 868, 214, 420, 200 } } } },
        { "1048, drive, delay after", 1048, 416, after (with ({ drive }), true, false), { { gate, { 0, 2, 80, 200 } }, { drive, { 94, 2, 250, 200 } }, { amp, { 358, 2, 690, 200 } }, { limiter, { 968, 214, 80, 200 } }, { reverb, { 0, 214, 308, 200 } }, { cabinet, { 322, 214, 309, 200 } }, { delay, { 645, 214, 309, 200 } } } },
        { "1118, comp, reverb after", 1118, 416, after (with ({ comp }), false, true), { { gate, { 0, 2, 80, 200 } }, { comp, { 94, 2, 320, 200 } }, { amp, { 428, 2, 690, 200 } }, { limiter, { 1038, 214, 80, 200 } }, { delay, { 0, 214, 332, 200 } }, { cabinet, { 346, 214, 332, 200 } }, { reverb, { 692, 214, 332, 200 } } } },
        { "784, both after", 784, 416, after (with ({}), true, true), { { gate, { 0, 2, 80, 200 } }, { amp, { 94, 2, 690, 200 } }, { limiter, { 704, 214, 80, 200 } }, { cabinet, { 0, 214, 220, 200 } }, { delay, { 234, 214, 221, 200 } }, { reverb, { 469, 214, 221, 200 } } } },
        // One row's height: the top takes it all and the bottom row shrinks to nothing.
        { "784 x 204", 784, 204, with ({}), { { gate, { 0, 2, 80, 200 } }, { amp, { 94, 2, 690, 200 } }, { limiter, { 704, 202, 80, 0 } }, { delay, { 0, 202, 220, 0 } }, { reverb, { 234, 202, 221, 0 } }, { cabinet, { 469, 202, 221, 0 } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectLayout (guitar (c.width, c.height, c.chain), c.expected);
    }
}

// The bass top row shares its spare width between the compressor and whichever of octave and
// envelope are present. In the bottom row the effects stay 256 wide and the cabinet takes the
// rest: with chorus, delay and reverb that is 906 − 3 × 270 = 96, and with the reverb alone 906 −
// 270 = 636.
TEST (FaceplateLayout, BassRowsFromWhatIsPresent)
{
    using namespace faceplate;
    struct Case
    {
        const char* name;
        Chain chain;
        Rects expected;
    };
    // At 1000 × 588: rows at y 2, 194 and 406, 180, 200 and 180 high; the gate and its gap
    // leave R = 906 on top, the limiter and its gap 906 below.
    const Rect gateAt { 0, 2, 80, 180 }, ampAt { 0, 194, 1000, 200 }, limiterAt { 920, 406, 80, 180 };
    // Left-over pixels go to the last block of a row. With octave and envelope, 549 less one gap
    // is 535, which splits into 267 and 268, and 732 + 268 lands exactly on the right edge at
    // 1000.
    const Case cases[] = {
        { "octave and envelope",
          chainOf ({ gate, comp, octave, envelope, amp, chorus, delay, reverb, cabinet, limiter }),
          // comp = (906 − 836)/3 + 320 = 343; the 549 left after its gap splits 267 | 268.
          { { gate, gateAt }, { comp, { 94, 2, 343, 180 } }, { octave, { 451, 2, 267, 180 } }, { envelope, { 732, 2, 268, 180 } }, { amp, ampAt }, { chorus, { 0, 406, 256, 180 } }, { delay, { 270, 406, 256, 180 } }, { reverb, { 540, 406, 256, 180 } }, { cabinet, { 810, 406, 96, 180 } }, { limiter, limiterAt } } },
        { "octave only, reverb after",
          chainOf ({ gate, comp, octave, amp, chorus, delay, reverb, cabinet, limiter }, false, true),
          // comp = (906 − 578)/3 + 320 = 429; the reverb sits against the limiter's gap.
          { { gate, gateAt }, { comp, { 94, 2, 429, 180 } }, { octave, { 537, 2, 463, 180 } }, { amp, ampAt }, { chorus, { 0, 406, 256, 180 } }, { delay, { 270, 406, 256, 180 } }, { cabinet, { 540, 406, 96, 180 } }, { reverb, { 650, 406, 256, 180 } }, { limiter, limiterAt } } },
        { "envelope only, both after",
          chainOf ({ gate, comp, envelope, amp, chorus, delay, reverb, cabinet, limiter }, true, true),
          { { gate, gateAt }, { comp, { 94, 2, 429, 180 } }, { envelope, { 537, 2, 463, 180 } }, { amp, ampAt }, { chorus, { 0, 406, 256, 180 } }, { cabinet, { 270, 406, 96, 180 } }, { delay, { 380, 406, 256, 180 } }, { reverb, { 650, 406, 256, 180 } }, { limiter, limiterAt } } },
        { "neither, no chorus or delay", chainOf ({ gate, comp, amp, reverb, cabinet, limiter }), { { gate, gateAt }, { comp, { 94, 2, 906, 180 } }, { amp, ampAt }, { reverb, { 0, 406, 256, 180 } }, { cabinet, { 270, 406, 636, 180 } }, { limiter, limiterAt } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectLayout (faceplate::bass (1000, 588, c.chain), c.expected);
    }

    // Short of height the gaps go first, then the lower rows.
    const auto low = faceplate::bass (1000, 300, chainOf ({ gate, comp, amp, cabinet, limiter }));
    // At 300 high the content ends at 298, above the bottom margin of 2. The top row keeps its
    // 180, the amp starts at its usual 194 and is cut to 298 − 194 = 104, and the bottom row is
    // left at y 298 with no height but its full width of 906.
    EXPECT_EQ (low[gate], Rect (0, 2, 80, 180));
    EXPECT_EQ (low[amp], Rect (0, 194, 1000, 104));
    EXPECT_EQ (low[cabinet], Rect (0, 298, 906, 0));
}

// The bass is 588 high whatever the flags say. A guitar gets 2 + 2 of margin, 200 for a shown row
// and 12 between two, hence 4, 204 and 416. Full height lifts one shown row to 416, but with no
// row shown it stays at 4.
TEST (FaceplateLayout, PreferredHeightFromTheShownRows)
{
    struct Case
    {
        bool bass, ampRow, otherRow, fullHeight;
        int height;
    };
    for (const auto& c : { Case { true, false, false, false, 588 }, Case { true, true, true, true, 588 },
                           Case { false, true, true, false, 416 }, Case { false, true, false, false, 204 },
                           Case { false, false, true, false, 204 }, Case { false, false, false, false, 4 },
                           Case { false, true, false, true, 416 }, Case { false, false, true, true, 416 },
                           Case { false, false, false, true, 4 } })
        EXPECT_EQ (faceplate::preferredHeight (c.bass, c.ampRow, c.otherRow, c.fullHeight), c.height)
            << c.bass << c.ampRow << c.otherRow << c.fullHeight;
}

// ---------------------------------------------------------------------------------------------
// The view over real amps

/** A prepared amp of the product on its own factory data, with its faceplate. */
struct Faceplate
{
    // The view is built on the processor that the amp owns, so amp has to be declared before view:
    // members are initialised in declaration order, whatever order is written here.
    explicit Faceplate (const Product& product) : amp (product), view (*amp.processor) {}
    // Menus are settled first, while the window and the blocks they may refer to still exist. Only
    // then does the window leave the desktop; the members are destroyed after this body.
    ~Faceplate()
    {
        qmtest::settleMenus();
        if (window != nullptr)
            window->removeFromDesktop();
    }

    AmpProcessor& processor() { return *amp.processor; }
    Workspace& workspace() { return processor().workspace(); }
    // Null for a slot the product does not build. Callers that dereference it, boundsOf among
    // them, may only ask for built slots; a hidden block still counts as built.
    juce::Component* at (Slot s) { return view.blockAt (s); }
    Rect boundsOf (Slot s) { return at (s)->getBounds(); }

    /** Puts the view in a window of its own, where menus can open; false without a display. */
    bool showInWindow (int w, int h)
    {
        // Nothing has been created at this point, so a caller that gets false can skip the test
        // and the destructor finds no window to remove.
        if (! screen.available)
            return false;
        window = std::make_unique<juce::Component>();
        window->setBounds (20, 20, w, h);
        // The view becomes a child without changing owner: it stays a member of this struct.
        // Sizing it to the window also lays it out, so presence parameters that the test depends
        // on are set before this call.
        window->addAndMakeVisible (view);
        view.setBounds (0, 0, w, h);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        // Lets the message loop run for 50 ms so that pending window messages are handled before a
        // test sends clicks to the peer.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return window->getPeer() != nullptr;
    }

    /** A right press and release through the window's peer, as the pointer would deliver it. */
    void rightClickAt (juce::Component& target, juce::Point<int> local)
    {
        auto* peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer expects positions relative to the window, so the point is converted from the
        // target, however deeply that is nested.
        const auto inPeer = window->getLocalPoint (&target, local).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer,
                                juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, time);
        // The second event carries no buttons, which is what makes it the release. It is stamped 5
        // ms later at the same position, so the pair reads as a click and not as a drag.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, juce::ModifierKeys(), 0.0f, 0.0f,
                                time + 5);
    }

    // The display outlives the framework's connection to it.
    qmtest::ScopedDisplay screen;
    // Declared before the amp and the view so that JUCE is running when they are built and still
    // running when they are destroyed, as members go in reverse order.
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::PlayingAmp amp;
    FaceplateView view;
    // Declared last and therefore destroyed first. A JUCE component lets go of its children
    // without deleting them, so the view is detached here and then destroyed as a member.
    std::unique_ptr<juce::Component> window;
};

/** Records each menu shown with the component it opens at. */
struct TargetHook
{
    TargetHook()
    {
        // The callback holds this, which is why the hook cannot be copied and why the destructor
        // has to replace it with an empty one before the object goes.
        ui::setListAnswerForTests ([this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) {
            shown.push_back ({ qmtest::entriesOf (menu), options.getTargetComponent() });
            // Zero is JUCE's result for a menu dismissed without a choice, so recording a menu
            // does not trigger any of its entries.
            return 0;
        });
    }
    ~TargetHook() { ui::setListAnswerForTests ({}); }
    TargetHook (const TargetHook&) = delete;
    TargetHook& operator= (const TargetHook&) = delete;

    struct Shown
    {
        std::vector<qmtest::MenuEntry> entries;
        // A plain pointer for comparing with a block. It is not owned and is valid only while that
        // block lives.
        juce::Component* target;
    };
    std::vector<Shown> shown;
};

/** A point where a press reaches the block itself (or the shield of a block switched off,
    which hands it on) rather than something it holds. */
juce::Point<int> ownPoint (juce::Component& block)
{
    // Scans row by row from (4, 12) in steps of 3 pixels and takes the first hit. getComponentAt
    // returns the deepest component at a point, so getting the block back means that no child
    // covers it there.
    for (int y = 12; y < block.getHeight(); y += 3)
        for (int x = 4; x < block.getWidth(); x += 3)
            if (auto* c = block.getComponentAt (x, y); c == &block || dynamic_cast<BlockFrame::OffShield*> (c) != nullptr)
                return { x, y };
    // Records a failure without stopping, then falls back to (0, 0). The click that follows is
    // then meaningless, but the failure already names the block.
    ADD_FAILURE() << "no free point on " << block.getName();
    return {};
}

std::vector<juce::String> textsOf (const std::vector<qmtest::MenuEntry>& entries)
{
    std::vector<juce::String> out;
    for (const auto& e : entries)
        out.push_back (e.text);
    return out;
}

// Built and shown are separate things. VarnelAmp builds its compressor and drive even while they
// are not present, and the presence parameters later only toggle their visibility. CorvaneAmp has
// no drive block at all.
TEST (FaceplateView, BuildsTheBlocksEachProductOffers)
{
    using namespace faceplate;
    struct Case
    {
        const char* name;
        const Product& product;
        std::vector<Slot> built;
    };
    const Case cases[] = {
        { "VarnelAmp", products::varnel(), { gate, comp, drive, amp, delay, reverb, cabinet, limiter } },
        { "CorvaneAmp", products::corvane(), { gate, comp, amp, delay, reverb, cabinet, limiter } },
        { "bass", qmtest::bassProduct(), { gate, comp, octave, envelope, amp, chorus, delay, reverb, cabinet, limiter } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Faceplate f (c.product);
        EXPECT_EQ (f.view.isBass(), c.product.kind == ProductKind::bass);
        for (int s = 0; s < slotCount; ++s)
        {
            SCOPED_TRACE (slotName ((Slot) s));
            const bool wanted = std::find (c.built.begin(), c.built.end(), (Slot) s) != c.built.end();
            auto* block = dynamic_cast<BlockFrame*> (f.at ((Slot) s));
            // Fatal on a mismatch, so below this line a non-null block is one the product should
            // have. It also guarantees the amp block that is dereferenced after the loop.
            ASSERT_EQ (block != nullptr, wanted);
            if (block == nullptr)
                continue;
            EXPECT_FALSE (block->switchShown);
            EXPECT_EQ (block->getParentComponent(), &f.view);
        }
        EXPECT_EQ (dynamic_cast<BlockFrame*> (f.at (amp))->getTitle(), "Amp");
    }
}

// Checks that the parameters reach the same layout numbers as the pure row tests: first the
// factory state at 784, then both optional blocks at 1382.
TEST (FaceplateView, GuitarRowsFollowPresenceAndPlace)
{
    using namespace faceplate;
    Faceplate f (products::varnel());
    f.view.setSize (784, 416);
    EXPECT_EQ (f.boundsOf (gate), Rect (0, 2, 80, 200));
    EXPECT_EQ (f.boundsOf (amp), Rect (94, 2, 690, 200));
    EXPECT_EQ (f.boundsOf (limiter), Rect (704, 214, 80, 200));
    EXPECT_EQ (f.boundsOf (delay), Rect (0, 214, 220, 200));
    EXPECT_EQ (f.boundsOf (reverb), Rect (234, 214, 221, 200));
    EXPECT_EQ (f.boundsOf (cabinet), Rect (469, 214, 221, 200));
    EXPECT_FALSE (f.at (comp)->isVisible());
    EXPECT_FALSE (f.at (drive)->isVisible());
    EXPECT_EQ (f.view.preferredHeight(), 416);

    f.amp.set ("comp_present", 1.0f);
    f.amp.set ("drive_present", 1.0f);
    // The size change is what lays the view out again here. JUCE calls resized() only when the
    // size really changes, so later steps that keep the size have to call it themselves.
    f.view.setSize (1382, 416);
    EXPECT_TRUE (f.at (comp)->isVisible());
    EXPECT_TRUE (f.at (drive)->isVisible());
    EXPECT_EQ (f.boundsOf (comp), Rect (94, 2, 320, 200));
    EXPECT_EQ (f.boundsOf (drive), Rect (428, 2, 250, 200));
    EXPECT_EQ (f.boundsOf (amp), Rect (692, 2, 690, 200));

    // A place change shows at the next layout, not before.
    f.amp.set ("reverb_place", 1.0f);
    EXPECT_EQ (f.boundsOf (reverb), Rect (434, 214, 420, 200));
    f.view.resized();
    EXPECT_EQ (f.boundsOf (delay), Rect (0, 214, 420, 200));
    EXPECT_EQ (f.boundsOf (cabinet), Rect (434, 214, 420, 200));
    EXPECT_EQ (f.boundsOf (reverb), Rect (868, 214, 420, 200));
    // The reverb ends at 868 + 420 = 1288 and the limiter starts at 1382 − 80 = 1302, so the moved
    // block still keeps the 14 pixel gap.
    EXPECT_LT (f.boundsOf (reverb).getRight(), f.boundsOf (limiter).getX());
}

// Without a drive the amp fills whatever the top row has left instead of stopping at 690: 1048 −
// 94 = 954, and with the compressor and its gap 954 − 334 = 620.
TEST (FaceplateView, CorvaneGivesTheDrivesWidthToTheAmp)
{
    Faceplate f (products::corvane());
    f.amp.set ("comp_present", 0.0f);
    f.view.setSize (1048, 416);
    EXPECT_EQ (f.boundsOf (faceplate::amp), Rect (94, 2, 954, 200));
    f.amp.set ("comp_present", 1.0f);
    f.view.resized();
    EXPECT_EQ (f.boundsOf (faceplate::comp), Rect (94, 2, 320, 200));
    EXPECT_EQ (f.boundsOf (faceplate::amp), Rect (428, 2, 620, 200));
}

TEST (FaceplateView, BassRowsFollowPresenceAndShrinkCleanly)
{
    using namespace faceplate;
    Faceplate f (qmtest::bassProduct());
    EXPECT_EQ (f.view.preferredHeight(), 588);
    f.view.setSize (1000, 588);
    EXPECT_EQ (f.boundsOf (gate).getY(), 2);
    EXPECT_EQ (f.boundsOf (amp), Rect (0, 194, 1000, 200));
    EXPECT_EQ (f.boundsOf (limiter), Rect (920, 406, 80, 180));
    EXPECT_EQ (f.boundsOf (octave), Rect (451, 2, 267, 180));
    EXPECT_EQ (f.boundsOf (envelope), Rect (732, 2, 268, 180));

    // With one of the two blocks gone the compressor grows from 343 to 429 and the envelope from
    // 268 to 463. When the envelope goes as well, the compressor takes the whole 906.
    f.amp.set ("octave_present", 0.0f);
    f.view.resized();
    EXPECT_FALSE (f.at (octave)->isVisible());
    EXPECT_TRUE (f.at (comp)->isVisible());
    EXPECT_EQ (f.boundsOf (comp), Rect (94, 2, 429, 180));
    EXPECT_EQ (f.boundsOf (envelope), Rect (537, 2, 463, 180));
    f.amp.set ("filter_present", 0.0f);
    f.view.resized();
    EXPECT_FALSE (f.at (envelope)->isVisible());
    EXPECT_EQ (f.boundsOf (comp), Rect (94, 2, 906, 180));

    f.amp.set ("reverb_place", 1.0f);
    f.view.resized();
    EXPECT_EQ (f.boundsOf (reverb), Rect (650, 406, 256, 180));
    EXPECT_EQ (f.boundsOf (limiter).getX() - f.boundsOf (reverb).getRight(), 14);

    // Stepwise down to nothing: every block stays inside the view with no negative size, and
    // paints at every size it gets.
    const auto full = f.view.currentLayout().bounds;
    for (int step = 20; step >= 0; --step)
    {
        // Multiplies before dividing, since 19 / 20 alone would be 0 in integers. Step 19 gives
        // 950 × 558, step 1 gives 50 × 29 and step 0 gives 0 × 0.
        const int w = 1000 * step / 20, h = 588 * step / 20;
        f.view.setSize (w, h);
        // The last step has no area, and an image needs at least one pixel each way, so only the
        // bounds are checked there.
        if (w > 0 && h > 0)
        {
            juce::Image picture (juce::Image::ARGB, w, h, true);
            juce::Graphics g (picture);
            f.view.paintEntireComponent (g, true);
        }
        for (int s = 0; s < slotCount; ++s)
            if (auto* block = f.at ((Slot) s); block != nullptr && block->isVisible())
            {
                SCOPED_TRACE (juce::String (slotName ((Slot) s)) + " at " + juce::String (w) + " x " + juce::String (h));
                const auto b = block->getBounds();
                EXPECT_GE (b.getWidth(), 0);
                EXPECT_GE (b.getHeight(), 0);
                // An empty block passes wherever it lies, because the rows keep their top margin
                // of 2 even when the view is lower than that.
                EXPECT_TRUE (Rect (0, 0, std::max (w, 0), std::max (h, 2)).contains (b) || b.isEmpty());
            }
    }
    f.view.setSize (1000, 588);
    // Growing back must give exactly the earlier rectangles, which shows that the layout depends
    // on the current size and not on the sizes passed through.
    EXPECT_EQ (f.view.currentLayout().bounds, full);
}

// The height follows the view's own flags. With delay, reverb and cabinet off it drops to one row,
// so the limiter alone does not hold the bottom row open; with the amp off as well, the gate does
// not hold the top one, even at full height.
TEST (FaceplateView, GuitarPreferredHeightFromTheShownRows)
{
    Faceplate f (products::varnel());
    EXPECT_EQ (f.view.preferredHeight(), 416);
    f.view.delayShown = f.view.reverbShown = f.view.cabinetShown = false;
    EXPECT_EQ (f.view.preferredHeight(), 204);
    f.view.fullHeight = true;
    EXPECT_EQ (f.view.preferredHeight(), 416);
    f.view.ampShown = false;
    EXPECT_EQ (f.view.preferredHeight(), 4);
}

TEST (FaceplateView, OpenMenuShowsTheNamedBlocksMenuAtIt)
{
    Faceplate f (qmtest::bassProduct());
    if (! f.showInWindow (1000, 588))
        GTEST_SKIP() << "no display";
    auto& tree = f.processor().parameters();
    for (const char* name : { "COMP", "OCTAVE", "ENVELOPE", "CHORUS", "DELAY", "REVERB", "AMP", "CAB IR" })
    {
        SCOPED_TRACE (name);
        // A new hook for each name, so shown starts empty and the count of one below belongs to
        // this menu alone.
        TargetHook hook;
        f.view.openMenu (name);
        EXPECT_EQ (f.view.lastMenu, name);
        // Has to be fatal, because the next lines index the first entry.
        ASSERT_EQ (hook.shown.size(), 1u);
        EXPECT_EQ (hook.shown[0].target, f.view.blockNamed (name));
        // Without this the previous check would also pass if the menu had no target and the name
        // matched no block, since both sides would be null.
        EXPECT_NE (hook.shown[0].target, nullptr);
        // The expected entries come from the same parameter tree, so texts that depend on
        // parameter values agree too. Only the texts are compared.
        EXPECT_EQ (textsOf (hook.shown[0].entries), textsOf (qmtest::entriesOf (bass::blockMenu (tree, name).menu)));
        qmtest::settleMenus();
    }

    // Hidden, unknown or not built on this product: nothing shows, the name is kept.
    f.amp.set ("octave_present", 0.0f);
    f.view.resized();
    // OCTAVE is built but hidden by now, GATE is a block with no menu of its own, and PHASER is no
    // block of this bass. lastMenu is written in all these cases, so it tells what was asked for
    // and not what was shown.
    for (const char* name : { "OCTAVE", "PHASER", "GATE", "" })
    {
        SCOPED_TRACE (name);
        TargetHook hook;
        f.view.openMenu (name);
        EXPECT_TRUE (hook.shown.empty());
        EXPECT_EQ (f.view.lastMenu, name);
    }
}

TEST (FaceplateView, RightClicksReachOpenMenuPerKind)
{
    using namespace faceplate;
    struct Case
    {
        const char* name;
        const Product& product;
        int width, height;
        std::vector<std::pair<Slot, const char*>> opening;
        std::vector<Slot> notOpening;
    };
    // On the bass everything but the gate and the limiter opens a menu. On the guitar only comp,
    // delay and reverb do, and its amp and cabinet must leave lastMenu alone.
    const Case cases[] = {
        { "bass", qmtest::bassProduct(), 1000, 588, { { comp, "COMP" }, { octave, "OCTAVE" }, { envelope, "ENVELOPE" }, { amp, "AMP" }, { chorus, "CHORUS" }, { delay, "DELAY" }, { reverb, "REVERB" }, { cabinet, "CAB IR" } }, { gate, limiter } },
        { "VarnelAmp", products::varnel(), 1382, 416, { { comp, "COMP" }, { delay, "DELAY" }, { reverb, "REVERB" } }, { gate, limiter, amp, cabinet } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Faceplate f (c.product);
        // The guitar's compressor is not present by default. It has to be switched on before the
        // window lays the view out, or there would be nothing visible to click.
        if (! f.view.isBass())
            f.amp.set ("comp_present", 1.0f);
        if (! f.showInWindow (c.width, c.height))
            GTEST_SKIP() << "no display";
        qmtest::MenuHook hook;
        for (const auto& [slot, name] : c.opening)
        {
            SCOPED_TRACE (name);
            auto& block = *f.at (slot);
            // Cleared before each click, so a name left by the previous one cannot make this one
            // pass.
            f.view.lastMenu = {};
            f.rightClickAt (block, ownPoint (block));
            EXPECT_EQ (f.view.lastMenu, name);
            qmtest::settleMenus();
        }
        for (auto slot : c.notOpening)
        {
            SCOPED_TRACE (slotName (slot));
            f.view.lastMenu = {};
            f.rightClickAt (*f.at (slot), ownPoint (*f.at (slot)));
            EXPECT_TRUE (f.view.lastMenu.isEmpty());
            qmtest::settleMenus();
        }
        // The guitar's delay and reverb also take right clicks on what they hold.
        if (! f.view.isBass())
            for (const auto& [slot, name] : { std::pair { delay, "DELAY" }, std::pair { reverb, "REVERB" } })
            {
                auto& block = *f.at (slot);
                juce::Component* child = nullptr;
                juce::Point<int> inside;
                // Looks for a direct child that is visible, more than 4 pixels each way and hit at
                // its own centre. One whose centre is covered by a sibling or by its own child is
                // passed over, since the click would go there instead.
                for (auto* c2 : block.getChildren())
                    if (c2->isVisible() && c2->getWidth() > 4 && c2->getHeight() > 4
                        && block.getComponentAt (c2->getBounds().getCentre()) == c2)
                    {
                        child = c2;
                        // The hit test above uses the block's coordinates; rightClickAt wants the
                        // child's own, hence the local bounds here.
                        inside = c2->getLocalBounds().getCentre();
                        break;
                    }
                ASSERT_NE (child, nullptr) << name;
                f.view.lastMenu = {};
                f.rightClickAt (*child, inside);
                EXPECT_EQ (f.view.lastMenu, name);
                qmtest::settleMenus();
            }
    }
}

// Calls the block's callbacks directly, so it needs neither a window nor a display. As lastMenu is
// set even when no menu appears, this proves only that the request reaches the view under the
// right name.
TEST (FaceplateView, TheOctaveBlocksMenuFindsTheView)
{
    Faceplate f (qmtest::bassProduct());
    auto* octave = f.view.octaveBlock();
    ASSERT_NE (octave, nullptr);
    qmtest::MenuHook hook;
    octave->onMenu ({ 10, 10 });
    EXPECT_EQ (f.view.lastMenu, "OCTAVE");
    // A right click on its rails reaches the same menu.
    f.view.lastMenu = {};
    octave->getSideRail()->onClickAt ({ 10, 10 });
    EXPECT_EQ (f.view.lastMenu, "OCTAVE");
}

// ---------------------------------------------------------------------------------------------
// The guard blocks it configures

TEST (FaceplateGuards, ScalesTextsAndRails)
{
    Faceplate f (qmtest::bassProduct());
    f.view.setSize (1000, 588);
    struct Marks
    {
        const char* name;
        GuardBlock* block;
        float low, step;
        int count;
        std::vector<float> majors;
        bool labels;
        std::vector<std::pair<float, juce::String>> texts;
    };
    // Gate marks run from −80 in steps of 5 to −30, with each multiple of ten major. The limiter's
    // run from −3 to −0.5 and are all major. The octave's run from 0 to 1 in tenths with majors at
    // 0, 0.5 and 1, and have no labels, so there are no texts to check. The labels drop the minus
    // sign.
    const Marks cases[] = {
        { "GATE", &f.view.gateBlock(), -80.0f, 5.0f, 11, { -80, -70, -60, -50, -40, -30 }, true, { { -80.0f, "80" }, { -30.0f, "30" } } },
        { "LIMIT", &f.view.limiterBlock(), -3.0f, 0.5f, 6, { -3.0f, -2.5f, -2.0f, -1.5f, -1.0f, -0.5f }, true, { { -3.0f, "3.0" }, { -0.5f, "0.5" } } },
        { "OCTAVE", f.view.octaveBlock(), 0.0f, 0.1f, 11, { 0.0f, 0.5f, 1.0f }, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (c.block, nullptr);
        ASSERT_EQ ((int) c.block->markers.size(), c.count);
        std::vector<float> majors;
        for (int i = 0; i < c.count; ++i)
        {
            // Compared with a tolerance because steps such as 0.1 have no exact float value, so
            // two ways of reaching the same mark can differ in the last digits.
            EXPECT_NEAR (c.block->markers[(size_t) i].value, c.low + c.step * (float) i, 1e-5f);
            if (c.block->markers[(size_t) i].major)
                majors.push_back (c.block->markers[(size_t) i].value);
        }
        ASSERT_EQ (majors.size(), c.majors.size());
        for (size_t i = 0; i < majors.size(); ++i)
            EXPECT_NEAR (majors[i], c.majors[i], 1e-5f);
        EXPECT_EQ (c.block->markerLabels, c.labels);
        for (const auto& [value, text] : c.texts)
            EXPECT_EQ (c.block->markerText (value), text);
    }
    EXPECT_TRUE (f.view.gateBlock().railLeft);
    EXPECT_FALSE (f.view.limiterBlock().railLeft);
    EXPECT_EQ (f.view.gateBlock().getRail().getTooltip(), "GATE: threshold");
    EXPECT_EQ (f.view.limiterBlock().getRail().getTooltip(), "LIMIT: ceiling");

    // Number decimals: the gate's values whole, the limiter's with one.
    f.amp.set ("gate_on", 1.0f);
    f.amp.set ("gate_threshold", -47.0f);
    f.amp.set ("limiter_ceiling", -1.2f);
    // Unlike the marks beside it, the rail's own text keeps the sign.
    EXPECT_EQ (f.view.gateBlock().getRail().currentText(), "-47");
    EXPECT_EQ (f.view.limiterBlock().getRail().currentText(), "-1.2");
    EXPECT_EQ (f.view.limiterBlock().getRail().decimals, 1);

    auto& octave = *f.view.octaveBlock();
    EXPECT_FALSE (octave.lampShown);
    EXPECT_FALSE (octave.getLamp().isVisible());
    f.amp.set ("octave", 0.35f);
    EXPECT_EQ (octave.getRail().currentText(), "35%");
    EXPECT_EQ (octave.getRail().getTooltip(), "MIX: WET/DRY");
    auto& tone = *octave.getSideRail();
    EXPECT_TRUE (tone.logScale);
    EXPECT_EQ (tone.getTooltip(), "TONE");
    EXPECT_NEAR (tone.positionOf (50.0f), 0.0f, 1e-6f);
    // On a logarithmic scale the middle is the geometric mean: √(50 × 500) is about 158.1 Hz,
    // while the arithmetic middle would be 275 Hz.
    EXPECT_NEAR (tone.positionOf (std::sqrt (50.0f * 500.0f)), 0.5f, 1e-5f);
    EXPECT_NEAR (tone.positionOf (500.0f), 1.0f, 1e-6f);
    f.amp.set ("octave_tone_hz", 158.4f);
    EXPECT_EQ (tone.currentText(), "158 Hz");
}

TEST (FaceplateGuards, AnOctaveRailDragIsOneUndoStep)
{
    Faceplate f (qmtest::bassProduct());
    f.view.setSize (1000, 588);
    auto& octave = *f.view.octaveBlock();
    for (auto* rail : { &octave.getRail(), octave.getSideRail() })
    {
        SCOPED_TRACE (rail == &octave.getRail() ? "MIX" : "TONE");
        auto& parameter = rail->valueParameter();
        // Commits whatever is pending first, so the history size read below is a clean base and
        // the only step added afterwards is the drag's.
        f.workspace().commit();
        const float before = parameter.getValue();
        const auto steps = f.workspace().activeSlot().history.size();
        const auto area = rail->railArea();
        const juce::Point<float> from (area.getCentreX(), rail->gripY());
        rail->mouseDown (qmtest::mouseAt (*rail, from, qmtest::leftButton, from));
        // Eight moves upwards of 5 pixels each. If each move were recorded separately the history
        // would grow by eight and not by one.
        for (int dy = 5; dy <= 40; dy += 5)
            rail->mouseDrag (qmtest::mouseAt (*rail, from.translated (0.0f, (float) -dy), qmtest::leftButton, from));
        rail->mouseUp (qmtest::mouseAt (*rail, from.translated (0.0f, -40.0f), {}, from));
        // Makes sure the drag really moved the value; otherwise the undo check at the end would
        // pass with nothing to undo.
        EXPECT_NE (parameter.getValue(), before);
        EXPECT_EQ (f.workspace().activeSlot().history.size(), steps + 1);
        ASSERT_TRUE (f.workspace().undo());
        EXPECT_FLOAT_EQ (parameter.getValue(), before);
    }
}

/** A loud sine through VarnelAmp drives its limiter; the lamps read the published levels. */
TEST (FaceplateGuards, LampLevelsFollowWhatTheChainPublishes)
{
    Faceplate f (products::varnel());
    f.view.setSize (784, 416);
    f.amp.set ("limiter_on", 1.0f);
    f.amp.set ("limiter_ceiling", -3.0f);
    // The trim adds 24 dB to push the signal well over the −3 dB ceiling, so the limiter has
    // something to take off.
    f.amp.set ("out_trim", 24.0f);
    auto& meters = f.processor().chain().meters();
    auto& limit = f.view.limiterBlock().getLamp();
    bool reduced = false;
    for (int tick = 0; tick < 40; ++tick)
    {
        f.amp.play (4, [] (int i) { return 0.9f * (float) std::sin (6.283185307179586 * 220.0 * i / 48000.0); });
        // The lamp's timer is called by hand, as no message loop runs here. Nothing plays between
        // this call and the reading below, so both see the same published level.
        limit.timerCallback();
        // The reduction is published as a negative number of dB, and the lamp is full at 6 dB: −3
        // dB gives 0.5, and −9 dB is held at 1.
        const float expected = juce::jlimit (0.0f, 1.0f, -meters.limiterReductionDb.load() / 6.0f);
        EXPECT_NEAR (limit.shownLevel(), expected, 0.021f) << tick;
        // Remembers whether any tick took off more than 0.6 dB. Without it, a limiter that never
        // worked would match a dark lamp on all ticks and pass.
        reduced = reduced || expected > 0.1f;
    }
    EXPECT_TRUE (reduced) << "the limiter never acted";

    // GATE: dark under the floor reading, else the gain it takes off over 40 dB.
    auto& gate = f.view.gateBlock().getLamp();
    f.amp.set ("gate_on", 1.0f);
    f.amp.set ("gate_threshold", -30.0f);
    // A peak of 0.003 is about −50.5 dB: well under the −30 dB threshold, so the gate closes, yet
    // far above the floor reading of −89.5, so the lamp is not held dark.
    f.amp.play (100, [] (int i) { return 0.003f * (float) std::sin (6.283185307179586 * 220.0 * i / 48000.0); });
    gate.timerCallback();
    ASSERT_GT (meters.gateLevelDb.load(), -89.5f);
    EXPECT_NEAR (gate.shownLevel(), juce::jlimit (0.0f, 1.0f, -meters.gateGainDb.load() / 40.0f), 0.021f);
    // More than 0.5 means that over 20 dB is being taken off, so the comparison above was not made
    // between two values near zero.
    EXPECT_GT (gate.shownLevel(), 0.5f);
    f.amp.play (100, [] (int) { return 0.0f; });
    gate.timerCallback();
    EXPECT_LE (meters.gateLevelDb.load(), -89.5f);
    // Exactly zero, with no tolerance: below the floor reading the lamp is dark whatever gain the
    // gate reports.
    EXPECT_EQ (gate.shownLevel(), 0.0f);
}

TEST (FaceplatePicture, BothFaceplates)
{
    // Each view is drawn at its default size, where gate, amp and limiter lie as in the row tests.
    // The loop's tuples hold the product by reference.
    for (const auto& [name, product, w, h] :
         { std::tuple<const char*, const Product&, int, int> { "guitar", products::varnel(), 784, 416 },
           std::tuple<const char*, const Product&, int, int> { "bass", qmtest::bassProduct(), 1000, 588 } })
    {
        SCOPED_TRACE (name);
        Faceplate f (product);
        f.view.setSize (w, h);
        const auto picture = qmtest::snapshot (f.view, name);
        // Ink inside every block and none in the gaps between them.
        for (int s = 0; s < faceplate::slotCount; ++s)
            if (auto* block = f.at ((Slot) s); block != nullptr && block->isVisible())
            {
                EXPECT_FALSE (qmtest::inkBounds (picture, juce::Colour (0x00000000), 8, block->getBounds()).isEmpty())
                    << slotName ((Slot) s);
            }
        // Samples the gap to the right of the gate, which runs from x 80 to 94. The strip covers
        // 82 to 92 and y 20 to 170, clear of both edges and inside the top row of both products,
        // 200 high on the guitar and 180 on the bass.
        const auto gap = Rect (f.boundsOf (faceplate::gate).getRight() + 2, 20, 10, 150);
        EXPECT_TRUE (qmtest::inkBounds (picture, juce::Colour (0x00000000), 8, gap).isEmpty());
    }
}
} // namespace
