/*
 * Assembles the amp's editor window from its child components, sizes it, and turns clicks, keys
 * and menu choices into changes of parameters, settings and processor state. Children are laid out
 * in fixed design units and share one scale transform; the block rows' height sets the design
 * height, from which the size limits and the scale follow. The constructor sets the widths, then
 * build() creates and wires the parts and sizes the window last. Later changes to blocks or view
 * settings come back through callbacks that redo the layout and, where needed, the window size.
 * contentWidth and scale carry the current size from one such change to the next.
 */
#include "editor/AmpEditor.h"

#include "face/Menus.h"
#include "chain/BlockTable.h"
#include "editor/WebFaceplate.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "editor/blocks/CabinetBlock.h"
#include "editor/widgets/Guard.h"
#include "face/PlainValue.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"
#include "standalone/inputs/InputMenus.h"

#include <cmath>

namespace
{
namespace theme = ui::theme;

// The tooltip's card: one step above the editor's backdrop.
const juce::Colour tipFill { 0xff15151f };

// The GATE rail's lowest threshold; the gate menu offers nothing below what the rail can set.
constexpr float gateRailLow = -80.0f;

// The bars around the block rows, in design units: the chrome bar and the strip above them,
// the tuner and the footer below, and the demo strip when it shows.
constexpr int barsHeight = 124, demoHeight = 26;

// Rounds to the nearest integer, with halves going to the even neighbour in the default rounding
// mode: 2.5 gives 2 and 3.5 gives 4. The result itself can be odd.
int even (double v)
{
    return (int) std::nearbyint (v);
}

juce::RangedAudioParameter& trimOf (AmpProcessor& processor, const char* id)
{
    // Every product's tree has both trims (the common layout declares them).
    auto* trim = processor.parameters().getParameter (id);
    jassert (trim != nullptr);
    return *trim;
}

// Reads a switch from its normalised value; a parameter the product lacks counts as off.
bool above (juce::RangedAudioParameter* p)
{
    return p != nullptr && p->getValue() > 0.5f;
}

/** The register a key stands for on a Latin or a Russian layout, or -1. */
int registerOf (juce::juce_wchar upper, int keyCode)
{
    static constexpr juce::juce_wchar latin[] { 'A', 'B', 'C', 'D' };
    // The Cyrillic letters that share the A, B, C and D keys on a Russian keyboard, in the same
    // order as the Latin row.
    static constexpr juce::juce_wchar cyrillic[] { 0x0424, 0x0418, 0x0421, 0x0412 };
    for (int i = 0; i < 4; ++i)
        if (upper == latin[i] || upper == cyrillic[i] || keyCode == '1' + i)
            return i;
    return -1;
}

// A target of one pixel, so the menu opens at the click and not beside a whole component.
juce::PopupMenu::Options at (juce::Point<int> screenPoint)
{
    return juce::PopupMenu::Options().withTargetScreenArea ({ screenPoint.x, screenPoint.y, 1, 1 });
}

} // namespace

AmpEditor::AmpEditor (AmpProcessor& ampProcessor)
    : juce::AudioProcessorEditor (ampProcessor),
      amp (ampProcessor),
      chrome (ampProcessor),
      faceplate (ampProcessor),
      gate (ampProcessor.parameters(), ampProcessor.chain().meters().inputLevelDb),
      humLearner (ampProcessor.product(), ampProcessor.humLearnExchange(), ampProcessor.chain().meters().inputLevelDb,
                  ampProcessor.humQuietWidthHz()),
      inputColumn (VolumeColumn::Side::in, ampProcessor.chain().meters().inputLevelDb, ampProcessor.chain().meters().inputClip,
                   trimOf (ampProcessor, "in_trim")),
      outputColumn (VolumeColumn::Side::out, ampProcessor.chain().meters().outputLevelDb,
                    ampProcessor.chain().meters().outputClip, trimOf (ampProcessor, "out_trim")),
      tunerStrip (ampProcessor.tunerReading()),
      footer (ampProcessor),
      demoStrip (ampProcessor),
      setupPanel (ampProcessor),
      disclaimer (ampProcessor.product().name)
{
    // The widths must be set before build(), which derives the size limits and the first window
    // size from them. The extra 4 is a margin of 2 units on either side of the content.
    minWidth = amp.editorWidth();
    designWidth = minWidth + 4;
    contentWidth = minWidth;
    build();
}

AmpEditor::~AmpEditor()
{
    removeMouseListener (&pointerWatch);
    // The binding's attachments call into the strip and this editor: they go first.
    stripBinding.reset();
    // The base class outlives the aspect member, so it must let go of the pointer first.
    setConstrainer (nullptr);
}

// Keeps a tooltip window only while the pointer is over the editor. The first entry creates it,
// further entries from part to part leave it alone, and a real exit destroys it.
void AmpEditor::pointerCrossed (bool entered)
{
    if (entered && tips == nullptr)
    {
        tips = std::make_unique<juce::TooltipWindow>();
        tips->setColour (juce::TooltipWindow::backgroundColourId, tipFill);
        tips->setColour (juce::TooltipWindow::textColourId, theme::textMuted);
        tips->setColour (juce::TooltipWindow::outlineColourId, theme::accentLine);
    }
    else if (! entered)
    {
        // Leaving one part for another is no leaving: by the exit the source names the part
        // it entered, which a loaded server's late window position cannot mislead.
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
            if (auto* under = source.getComponentUnderMouse(); under == this || isParentOf (under))
                return;
        tips.reset();
    }
}

bool AmpEditor::bass() const noexcept
{
    return amp.product().kind == ProductKind::bass;
}

// Returns null when the product has no such parameter, so callers check the result unless the
// common layout declares the id.
juce::RangedAudioParameter* AmpEditor::parameter (const char* id) const
{
    return amp.parameters().getParameter (id);
}

bool AmpEditor::isOn (const char* id) const
{
    return above (parameter (id));
}

void AmpEditor::build()
{
    setWantsKeyboardFocus (true);
    addAndMakeVisible (chrome);
    addAndMakeVisible (faceplate);
    // With true the listener also hears events of nested children; they cover most of the editor,
    // and crossings over them would otherwise go unnoticed.
    addMouseListener (&pointerWatch, true);
    addAndMakeVisible (inputColumn);
    addAndMakeVisible (outputColumn);
    gate.offerReset = bass();

    faceplate.gateBlock().onMenu = [this] (juce::Point<int> p) { showGateMenu (p); };
    faceplate.limiterBlock().onMenu = [this] (juce::Point<int> p) { showLimitBlockMenu (p); };
    inputColumn.onRightClick = [this] (juce::Point<int> p) { showInputMenu (p); };
    addAndMakeVisible (tunerStrip);
    tunerStrip.mutedQuery = [this] { return isOn ("tuner_mute"); };
    tunerStrip.onRightClick = [this] (juce::Point<int> p) { showTunerMenu (p); };
    addAndMakeVisible (footer);

    // Has to come before the first sizing, because demoShown adds to the design height.
    readViewSettings();
    addChildComponent (demoStrip);
    addChildComponent (setupPanel);
    addChildComponent (disclaimer);

    chrome.onGear = [this] (juce::Point<int>) { setupPanel.open(); };
    footer.onDevices = [this] {
        disclaimer.table.rebuild();
        disclaimer.setVisible (true);
        // The layout strip and other children are added after this panel and would cover it. It
        // must also be visible before it can take the keyboard focus.
        disclaimer.toFront (true);
        disclaimer.grabKeyboardFocus();
        disclaimer.resized();
    };
    setupPanel.onViewChanged = [this] { reloadViewSettings(); };
    chrome.onFullScreen = [this] { toggleFillDisplay(); };

    // The strip must exist before the binding that refers to it, and before the first resized(),
    // which dereferences it.
    layoutStrip = std::make_unique<LayoutStrip> (ampeditor::stripEntries (amp));
    stripBinding = std::make_unique<ampeditor::StripBinding> (amp, *layoutStrip);
    stripBinding->onPresenceChanged = [this] { applyPresence(); };
    stripBinding->onOrderChanged = [this] { applyPlaces(); };
    if (layoutStrip->checklistButton != nullptr)
        layoutStrip->setChecklist ([this] (juce::Component& button) { showChecklist (button); });
    applyPlaces();
    addAndMakeVisible (*layoutStrip);

    wireLearning();
    addChildComponent (learnOverlay);

    std::vector<DragRuler::Mark> marks;
    // Gives 17 marks, 3 dB apart, of which the 9 multiples of 6 carry the flag.
    for (int db = -24; db <= 24; db += 3)
        marks.push_back ({ (float) db, db % 6 == 0 });
    // Puts 0 dB at the middle and the ends 6 units inside the area. In an area 300 high starting
    // at 0, +24 dB lands at 6 and -24 dB at 294.
    const auto trimY = [] (juce::Rectangle<float> area, float db) {
        return area.getY() + area.getHeight() / 2 - (area.getHeight() / 2 - 6) * db / 24;
    };
    for (auto* ruler : { &inputRuler, &outputRuler })
    {
        ruler->marks = marks;
        ruler->mapping = trimY;
        addChildComponent (*ruler);
    }
    inputRuler.ticksAtLeft = true;
    outputRuler.ticksAtLeft = false;
    inputRuler.value = [this] { return plainValue (*parameter ("in_trim")); };
    outputRuler.value = [this] { return plainValue (*parameter ("out_trim")); };

    // The guard appears only when the product has both the level and the switch; the limiter below
    // follows the same rule.
    if (auto* level = parameter ("gate_threshold"), *on = parameter ("gate_on"); level != nullptr && on != nullptr)
        inputColumn.showGuard (*level, *on);
    if (auto* level = parameter ("limiter_ceiling"), *on = parameter ("limiter_on"); level != nullptr && on != nullptr)
        outputColumn.showGuard (*level, *on);
    // Builds a callback that shows the ruler only during a drag of its column. Coming to the front
    // with false leaves the keyboard focus where it was.
    const auto followDrag = [] (DragRuler& ruler) {
        return [&ruler] (bool dragging) {
            ruler.setVisible (dragging);
            if (dragging)
                ruler.toFront (false);
        };
    };
    inputColumn.onDrag = followDrag (inputRuler);
    outputColumn.onDrag = followDrag (outputRuler);

    setupPanel.onDevicesChanged = [this] {
        amp.rescanDevices();
        faceplate.ampBlock().refreshNameplate();
    };

    // Sizing waits until every child exists, because setting the size runs resized(), which places
    // them all.
    setConstrainer (&aspect);
    setResizable (true, true);
    updateConstraints();
    chooseFirstSize();

    amp.updateChecker().checkIfDue ({});
    readEnvironmentSwitches();
}

// Both learners share one overlay, so each start must set every field that the other may have left
// behind: title, history, count and suggestion. The overlay keeps a plain pointer to the history,
// which stays owned by the learner.
void AmpEditor::wireLearning()
{
    gate.onStarted = [this] {
        // Stops a running hum take before the overlay switches to the gate's history.
        humLearner.cancel();
        learnOverlay.title = "LEARN";
        learnOverlay.history = &gate.learner().history();
        learnOverlay.fixedCount = 90;
        learnOverlay.count = nullptr;
        learnOverlay.suggestion = [this] { return gate.learner().suggestedThreshold(); };
        learnOverlay.show();
    };
    gate.onMessage = [this] (const juce::String& text) {
        learnOverlay.message = text;
        learnOverlay.holdTicks = 50;
    };
    humLearner.onStarted = [this] {
        learnOverlay.title = "HUM LEARN";
        learnOverlay.history = &humLearner.history();
        learnOverlay.fixedCount = 90;
        learnOverlay.count = [this] {
            // Counts 30 steps per second of listening, starting at 1: 2000 ms gives 61. The larger
            // of this and the stored history is used, so the count does not lag behind the entries
            // present.
            const auto run = 1 + (int) std::floor (humLearner.listenMs() * 30.0f / 1000.0f);
            return juce::jmax ((int) humLearner.history().size(), run);
        };
        learnOverlay.suggestion = nullptr;
        learnOverlay.show();
    };
    humLearner.onDone = [this] (HumLearner::Take take) {
        learnOverlay.message = HumLearner::resultText (take);
        learnOverlay.holdTicks = 50;
    };
}

// An unset variable reads as an empty string and is skipped, so an ordinary start does neither
// job. The two switches are independent and may both be set.
void AmpEditor::readEnvironmentSwitches()
{
    const auto variable = [] (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); };
    if (const auto folder = variable ("VARNELAMP_WEB_EXPORT"); folder.isNotEmpty())
        WebFaceplate::exportAfterOpening (*this, web::switchFile (folder));
    if (const auto shot = variable ("VARNELAMP_LIVE_SHOT"); shot.isNotEmpty())
        WebFaceplate::liveShotAfterOpening (*this, web::switchFile (shot), web::switchFile (variable ("VARNELAMP_LIVE_SHOT_DI")));
}

// ---- Sizing

int AmpEditor::rowsHeight() const
{
    return faceplate.preferredHeight();
}

// With rows 400 units high this gives 524, or 550 with the demo strip. The limits, the scale and
// the full-size panels are built on this value, so a change to it calls for fitHeight().
int AmpEditor::designHeight() const
{
    return rowsHeight() + barsHeight + (demoShown ? demoHeight : 0);
}

// Caps the window at 2.2 times its height, margins included: a design height of 524 allows 1148
// units of content. The result never drops below minWidth, even when that is wider than the cap.
int AmpEditor::widestContent() const
{
    return juce::jmax (minWidth, (int) (2.2 * designHeight()) - 4);
}

int AmpEditor::fit (int width) const
{
    return width < minWidth ? minWidth : juce::jmin (width, widestContent());
}

// Must run again whenever the design height or minWidth changes. For a design of 1000 by 524 the
// aspect may range from 1.91 to 2.20 and the size from 500 by 262 to 4608 by 2096. If the content
// cannot widen, both aspects are equal and the window only scales.
void AmpEditor::updateConstraints()
{
    const auto d = designHeight();
    const auto widest = widestContent();
    aspect.minAspect = (double) designWidth / d;
    aspect.maxAspect = juce::jmax ((double) (widest + 4) / d, aspect.minAspect);
    const auto minW = juce::jmax (0, juce::roundToInt (0.5f * (float) designWidth));
    const auto minH = juce::jmax (0, juce::roundToInt (0.5f * (float) d));
    const auto maxW = juce::jmax (minW, juce::roundToInt (4.0f * (float) (widest + 4)));
    const auto maxH = juce::jmax (minH, juce::roundToInt (4.0f * (float) d));
    aspect.setSizeLimits (minW, minH, maxW, maxH);
}

void AmpEditor::setWindowSize (int width, int height)
{
    setSize (width, height);
}

// Shrinks the design to fit the display but never enlarges it, and keeps 60 pixels of height free.
// A 1000 by 900 design on a 1280 by 780 area gets min (720 / 900, 1.28) = 0.8. Without a known
// display the scale is 1.
double AmpEditor::firstScale (std::optional<juce::Rectangle<int>> userArea, int width, int height)
{
    if (! userArea)
        return 1.0;
    return juce::jlimit (0.5, 1.0, juce::jmin ((double) (userArea->getHeight() - 60) / height, (double) userArea->getWidth() / width));
}

void AmpEditor::chooseFirstSize()
{
    std::optional<juce::Rectangle<int>> area;
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;
    const auto s = firstScale (area, designWidth, designHeight());
    setWindowSize (even (designWidth * s), even (designHeight() * s));
}

// The height alone sets the scale; the width left over after scaling goes to the content. With a
// design height of 524, a window of 2200 by 1048 has scale 2 and 2200 / 2 - 4 = 1096 units of
// content, if fit() allows that many.
void AmpEditor::resized()
{
    const auto d = designHeight();
    // A host may hide the editor by giving it no height: the scale stays what it was rather
    // than dropping to 0 and the width to infinity.
    if (getHeight() >= 1)
        scale = (float) getHeight() / (float) d;
    const auto w = fit (juce::roundToInt ((float) getWidth() / scale) - 4);
    contentWidth = w;
    const auto t = juce::AffineTransform::scale (scale);
    // Bounds are given in unscaled design units, and the transform then scales them about the
    // editor's origin. Multiplying the numbers by scale as well would apply it twice.
    const auto place = [&t] (juce::Component& c, int x, int y, int width, int height) {
        c.setBounds (x, y, width, height);
        c.setTransform (t);
    };

    const auto r = rowsHeight();
    const auto m = juce::jmax (0, r - 16);
    // Splits the bottom row between tuner and footer with a gap of 10. For w = 1000 half is 483:
    // the tuner spans 14 to 497 and the footer 507 to 990.
    const auto half = (w - 34) / 2;

    // The chrome goes first because the strip's position is worked out from its brand and gear
    // button, whose bounds depend on the chrome's own layout.
    place (chrome, 2, 2, w, 68);
    auto& strip = *layoutStrip;
    strip.leftInset = 0;
    const auto f = juce::roundToInt (1.86 * chrome.brand.getHeight() + 20);
    const auto gear = chrome.gearButton.getBounds();
    // Subtracting f turns a chrome position into one measured from the strip's left edge.
    strip.rightLimit = gear.getX() + juce::jmax (gear.getWidth(), 4) - f;
    if (strip.checklistButton != nullptr)
    {
        strip.checklistCentreX = 2 + gear.getX() + gear.getWidth() / 2 - f;
        strip.rightLimit = strip.checklistCentreX - 18;
    }
    place (strip, f, 36, w - f + 2, 34);
    // Setting unchanged bounds triggers no layout, so a moved button centre has to be applied by
    // hand.
    if (strip.checklistButton != nullptr)
        strip.resized();

    place (inputColumn, 2, 84, 38, m);
    place (faceplate, 50, 70, w - 96, r);
    place (outputColumn, w - 36, 84, 38, m);
    place (tunerStrip, 14, r + 80, half, 32);
    place (inputRuler, 42, 84, 56, m);
    place (outputRuler, w - 94, 84, 56, m);
    place (learnOverlay, w / 6 + 2, 130, 2 * w / 3, 330);
    place (footer, half + 24, r + 83, w - half - 34, 26);
    demoStrip.setVisible (demoShown);
    // The strip takes r + 122 to r + 148, which leaves the bottom margin of 2 in a design height
    // of r + 150.
    if (demoShown)
        place (demoStrip, 2, r + 122, w, 26);
    // The two panels cover the whole design area, margins included.
    place (setupPanel, 0, 0, w + 4, d);
    place (disclaimer, 0, 0, w + 4, d);
}

// Adapts the window to a new design height at the same scale: switching on the demo strip at scale
// 1.5 adds 39 pixels. contentWidth is fitted again because the widest allowed content depends on
// the height.
void AmpEditor::fitHeight()
{
    updateConstraints();
    contentWidth = fit (contentWidth);
    setWindowSize (juce::roundToInt ((float) (contentWidth + 4) * scale), juce::roundToInt ((float) designHeight() * scale));
}

void AmpEditor::applyPresence()
{
    // The strip's shown entries were brought up to the parameters by the binding.
    faceplate.resized();
    faceplate.repaint();
    // The narrowest width depends on the processor's current state, so it is read again before the
    // limits are set.
    minWidth = amp.editorWidth();
    designWidth = minWidth + 4;
    updateConstraints();
    const auto fitted = fit (contentWidth);
    // Content that still fits leaves the window alone. Otherwise only the width changes: content
    // of 1000 with a new minimum of 1100 at scale 1.5 gives a window 1656 wide.
    if (contentWidth >= minWidth && fitted == contentWidth)
        return;
    contentWidth = fitted;
    setWindowSize (juce::roundToInt ((float) (fitted + 4) * scale), getHeight());
}

void AmpEditor::applyPlaces()
{
    // The binding keeps the strip's order; the block rows follow the places at their layout.
    faceplate.resized();
    faceplate.repaint();
}

// Also used by reloadViewSettings(). The demo strip needs both tracks for this kind of product and
// the stored setting, so a saved "on" has no effect without tracks.
void AmpEditor::readViewSettings()
{
    auto& panel = faceplate.ampBlock();
    panel.eqRowOnTop = prefs::readBool (amp.product(), keys::eqRowOnTop, false);
    panel.resized();
    demoShown = demo::tracksAvailable (bass()) && prefs::readBool (amp.product(), keys::showDemoPlayer, false);
}

void AmpEditor::reloadViewSettings()
{
    readViewSettings();
    fitHeight();
    // fitHeight() may arrive at the size the window already has, and then no resize follows; the
    // explicit call still applies the new settings.
    resized();
    repaint();
}

// Switches between the largest fitting size and the size held before. On a 2560 by 1080 area a
// 1000 by 524 design gets u = 1020 / 524 = 1.95 and a height of 1020; the width then grows from
// 1947 to 2242, the widest content at that scale.
void AmpEditor::toggleFillDisplay()
{
    auto* top = getTopLevelComponent();
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = getParentComponent() != nullptr ? displays.getDisplayForRect (top->getScreenBounds())
                                                          : displays.getPrimaryDisplay();
    if (display == nullptr)
        return;
    const auto area = display->userArea;
    const auto wd = area.getWidth(), hd = area.getHeight();
    const auto u = juce::jlimit (0.5, 4.0, juce::jmin ((double) (hd - 60) / designHeight(), (double) wd / designWidth));
    const auto th = even (designHeight() * u);
    auto tw = even (designWidth * u);
    if (wd >= tw)
        tw = juce::jmin (even ((widestContent() + 4) * u), wd);

    // restoreBounds holds a width and height, not a position, and zero means nothing is saved. A
    // window more than a pixel off the target is enlarged and its size saved, so after a manual
    // resize the next call enlarges again. The one-pixel tolerance absorbs rounding.
    if (restoreBounds.x <= 0 || restoreBounds.y <= 0 || std::abs (getHeight() - th) > 1 || std::abs (getWidth() - tw) > 1)
    {
        restoreBounds = { getWidth(), getHeight() };
        setWindowSize (tw, th);
    }
    else
    {
        setWindowSize (restoreBounds.x, restoreBounds.y);
        restoreBounds = {};
    }
    // A top-level component of another kind is resized but not moved.
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (top))
        window->setCentrePosition (area.getX() + wd / 2, area.getY() + hd / 2);
}

// ---- Painting and keys

void AmpEditor::paint (juce::Graphics& g)
{
    g.fillAll (theme::backdrop);
}

// True consumes the key; false passes it on, which leaves unused keys to the host.
bool AmpEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain)
    {
        auto& panel = faceplate.ampBlock();
        // With no theater open, Escape is not consumed.
        if (panel.theater == nullptr)
            return false;
        panel.closeTheater();
        panel.applyTitleSize();
        panel.resized();
        panel.repaint();
        return true;
    }
    // Without the demo strip the space bar falls through to the final false.
    if (key.getKeyCode() == juce::KeyPress::spaceKey && plain && demoShown)
    {
        // The strip's own toggle rewinds a stopped riff and repaints its icon.
        demoStrip.toggle();
        return true;
    }
    if (! plain)
        return false;

    // Some keys carry no character; the key code then stands in for it.
    const auto typed = key.getTextCharacter() != 0 ? key.getTextCharacter() : (juce::juce_wchar) key.getKeyCode();
    // Cyrillic letters by hand: the C locale's upper-casing leaves them as they are.
    const auto upper = typed >= 0x0430 && typed <= 0x044f ? typed - 0x20 : juce::CharacterFunctions::toUpperCase (typed);
    // 0x041F is the Cyrillic letter on the G key of a Russian keyboard; its small form 0x043F was
    // raised to it just above. The key is consumed even when the product has no gate.
    if (upper == 'G' || upper == 0x041F)
    {
        if (auto* on = parameter ("gate_on"))
            setPlainValue (*on, above (on) ? 0.0f : 1.0f);
        return true;
    }
    auto& workspace = amp.workspace();
    // A letter or digit beyond the configured registers is not consumed: with two registers, C and
    // 3 do nothing here.
    if (const auto n = registerOf (upper, key.getKeyCode()); n >= 0 && n < juce::jmin (workspace.config().registers, 4))
    {
        workspace.selectSnap (n);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::leftKey || key.getKeyCode() == juce::KeyPress::rightKey)
    {
        faceplate.cabinetBlock().stepCurrent (key.getKeyCode() == juce::KeyPress::leftKey ? -1 : 1);
        return true;
    }
    return false;
}

// ---- Menus

void AmpEditor::showInputMenu (juce::Point<int> screenPoint)
{
    juce::PopupMenu menu;
    if (! standaloneInputs::addFlagshipInputSection (menu, amp))
        return;
    // The answer can arrive after the editor has closed, so the callback holds a pointer that
    // turns null instead of a plain this.
    juce::Component::SafePointer<AmpEditor> alive (this);
    ui::showListAt (menu, at (screenPoint), [alive] (int id) {
        const auto choice = id - standaloneInputs::inputChoiceItemBase;
        // The processor sets its state-changed flag and tells the host only on a change.
        if (alive != nullptr && choice >= 0 && choice <= 2)
            alive->amp.setInputChoice (choice);
    });
}

// Four display modes have names but only the first two are offered. A stored 2 or 3 therefore
// shows in the submenu's title with neither item ticked, and the clamp keeps a stray value inside
// the name table.
juce::PopupMenu AmpEditor::tunerMenu() const
{
    static const char* const displays[] { "Needle", "Strobe", "Poly", "Auto" };
    const auto current = juce::jlimit (0, 3, *prefs::humtune::tunerDisplay (amp.product()));
    juce::PopupMenu menu;
    menu.addItem (1, "MUTE", true, isOn ("tuner_mute"));
    juce::PopupMenu display;
    display.addItem (100, "Needle", true, current == 0);
    display.addItem (101, "Strobe", true, current == 1);
    menu.addSubMenu (juce::String ("Display  ") + displays[current], display);
    return menu;
}

void AmpEditor::showTunerMenu (juce::Point<int> screenPoint)
{
    juce::Component::SafePointer<AmpEditor> alive (this);
    ui::showListAt (tunerMenu(), at (screenPoint), [alive] (int id) {
        if (alive == nullptr)
            return;
        auto& shownAmp = alive->amp;
        // The display mode goes to the stored settings, while mute is a parameter and is changed
        // inside one workspace edit. Subtracting 100 undoes the offset of the item ids.
        if (id >= 100 && id <= 103)
            prefs::humtune::setTunerDisplay (shownAmp.product(), id - 100);
        else if (id == 1)
            if (auto* mute = alive->parameter ("tuner_mute"))
            {
                shownAmp.workspace().beginEdit();
                setPlainValue (*mute, above (mute) ? 0.0f : 1.0f);
                shownAmp.workspace().endEdit();
            }
    });
}

juce::PopupMenu AmpEditor::limiterMenu() const
{
    const bool on = isOn ("limiter_on");
    const auto* ceilingParameter = parameter ("limiter_ceiling");
    const auto c = ceilingParameter != nullptr ? plainValue (*ceilingParameter) : -1.0f;
    juce::PopupMenu menu;
    menu.addItem (20, "ON", true, on);
    menu.addSeparator();
    menu.addSectionHeader (on ? "LIMITER  " + juce::String (c, 1) + " DB" : juce::String ("LIMITER  OFF"));
    const std::pair<const char*, float> presets[] { { "SAFETY  -0.3", -0.3f }, { "NORMAL  -1.0", -1.0f }, { "TIGHT   -3.0", -3.0f } };
    // Items 2 to 4 must match the ids in applyLimiterChoice(). A preset is ticked only while the
    // limiter is on and the ceiling is within 0.05 dB: -0.96 ticks NORMAL and also shows as -1.0
    // in the header.
    for (int i = 0; i < 3; ++i)
        menu.addItem (2 + i, presets[i].first, true, on && std::abs (c - presets[i].second) < 0.05f);
    if (bass())
    {
        menu.addSeparator();
        menu.addItem (30, "RESET");
    }
    return menu;
}

// Takes the parameters as arguments and no editor, so it can run after the editor has closed.
// Either may be null and is then skipped. An id of 0 means the menu was dismissed.
void AmpEditor::applyLimiterChoice (int id, juce::RangedAudioParameter* on, juce::RangedAudioParameter* ceiling)
{
    if (id == 0)
        return;
    if (id == 30)
    {
        // The default is stored normalised and must be converted to decibels first. The on switch
        // keeps its state.
        if (ceiling != nullptr)
            setPlainValue (*ceiling, ceiling->convertFrom0to1 (ceiling->getDefaultValue()));
        return;
    }
    if (id == 20)
    {
        if (on != nullptr)
            setPlainValue (*on, above (on) ? 0.0f : 1.0f);
        return;
    }
    // Choosing a preset also turns the limiter on.
    if (on != nullptr)
        setPlainValue (*on, 1.0f);
    // Id 4 and any id not handled above end at -3.0, so a new menu item needs its own branch
    // before this point.
    if (ceiling != nullptr)
        setPlainValue (*ceiling, id == 2 ? -0.3f : id == 3 ? -1.0f
                                                           : -3.0f);
}

void AmpEditor::showLimiterMenu (juce::Point<int> screenPoint)
{
    // The parameters outlive the editor: the answer needs nothing else.
    ui::showListAt (limiterMenu(), at (screenPoint),
                    [on = parameter ("limiter_on"), ceiling = parameter ("limiter_ceiling")] (int id) {
                        applyLimiterChoice (id, on, ceiling);
                    });
}

void AmpEditor::showGateMenu (juce::Point<int> screenPoint)
{
    // Opening the menu clears the hint flag; the old value is not needed.
    amp.chain().meters().gateHint.exchange (false);
    auto lowest = gateRailLow;
    if (const auto* threshold = parameter ("gate_threshold"))
        lowest = juce::jmax (lowest, threshold->getNormalisableRange().start);
    gate.showMenu (screenPoint, lowest);
}

// The block's own way into the limiter menu: it also clears the flag that the limiter has acted,
// which showLimiterMenu() leaves alone.
void AmpEditor::showLimitBlockMenu (juce::Point<int> screenPoint)
{
    amp.chain().meters().limiterActed.exchange (false);
    showLimiterMenu (screenPoint);
}

void AmpEditor::showChecklist (juce::Component& target)
{
    ampeditor::showChecklist (amp, target);
}

// Does no layout itself; that is the work of applyPresence(), which the strip's binding calls.
void AmpEditor::setPresent (int block, bool on)
{
    ampeditor::setPresent (amp, block, on);
}
