// The amp block's views: which one shows, where, the overlay tags on it, the view and BOOST
// OUTPUT menus, the expanded state, the whole-screen theater and the spectrum order.

#include "editor/amp/CapturedBlockPanel.h"

#include "editor/widgets/OnFirst.h"
#include "face/Gestures.h"
#include "face/Text.h"
#include "processor/AmpChannels.h"
#include "processor/AmpProcessor.h"
#include "processor/ProductPrefs.h"

#include <algorithm>

namespace
{
// Indexed directly by view number, so the order must follow the DeviceScope values. View 7, the
// EQ, has no entry and must be handled before this table is read.
const char* const viewLabels[] = { "SHAPE", "ENVELOPE", "TRANSFER", "TONE", "WAVE", "DEVICE", "PHOTO" };
} // namespace

void CapturedBlockPanel::writeViz()
{
    // The view is kept with the state (it survives a save) but is not the sound: the
    // workspace leaves this property out of its history.
    auto& state = processor.parameters().state;
    // With an invalid state tree the choice lives only in viz. The nullptr means that no undo
    // manager records the change.
    if (state.isValid())
        state.setProperty (device::vizKey (prefix), viz, nullptr);
}

void CapturedBlockPanel::setViz (int m)
{
    // Clamped to the eight views, so -3 becomes 0 and 12 becomes 7. It is set first because
    // writeViz and applySpectrumOrder both read viz.
    viz = std::clamp (m, 0, 7);
    writeViz();
    applySpectrumOrder();
    resized();
    repaint();
}

// Steps round the eight views and passes over the photo unless there is a picture that the device
// view has no room for. From 5 without a photo, 6 is skipped and 7 returned; from 7 it wraps to 0.
int CapturedBlockPanel::nextViz (int m) const
{
    for (int i = 1; i <= 8; ++i)
    {
        const int c = (m + i) % 8;
        if (c != DeviceScope::photo)
            return c;
        if (hasPhoto() && ! deviceShowsPhoto())
            return c;
    }
    return m;
}

bool CapturedBlockPanel::deviceShowsPhoto() const
{
    const auto& s = scopes[DeviceScope::device];
    if (s == nullptr)
        return false;
    // Asks about the scope's present size less six pixels on each side, so a 200 by 120 view asks
    // for 188 by 108. The answer can change with each layout, and max keeps a view not yet laid
    // out from giving a negative size.
    return s->hasRoom ({ 6.0f, 6.0f, (float) std::max (s->getWidth() - 12, 0), (float) std::max (s->getHeight() - 12, 0) });
}

bool CapturedBlockPanel::hasPhoto() const
{
    const auto& s = scopes[DeviceScope::photo];
    return s != nullptr && s->picture().picture.isValid();
}

bool CapturedBlockPanel::mouseInView() const
{
    // From the pointer's last event, not asked of the window system: this runs every tick.
    if (vizArea.getWidth() <= 0 || vizArea.getHeight() <= 0 || ! pointer.over || ! face::onScreen (*this))
        return false;
    return vizArea.contains (pointer.at.roundToInt());
}

void CapturedBlockPanel::layoutViz (juce::Rectangle<int> area)
{
    vizArea = area;
    // Hidden views get the same bounds as the shown one. Changing view is then a matter of
    // visibility, and deviceShowsPhoto can measure the device view while another is up.
    for (auto& s : scopes)
        s->setBounds (area);
    // While the theater is open no view shows in the panel, even if a layout happens meanwhile.
    showView (theater == nullptr);

    expandTag.setBounds (area.getRight() - 28, area.getY() + 4, 22, 16);
    expandTag.setVisible (true);
    expandTag.toFront (false);
    if (viz == 7)
        eq.setCurveBounds (area);
    halfTag.setVisible (viz == DeviceScope::wave);
    if (viz == DeviceScope::wave)
    {
        // Placed from expandTag, so that one must be set first. With the area's right edge at 400,
        // expandTag spans 372 to 394 and this tag 332 to 368.
        halfTag.setBounds (expandTag.getX() - 40, area.getY() + 4, 36, 16);
        halfTag.toFront (false);
    }
    // The test for 7 must come before the table lookup, as viewLabels ends at 6.
    pageTag.text = viz == 7 ? (eq.eqMode == 0 ? "EQ RIG" : "EQ") : viewLabels[viz];
    const int width = juce::roundToInt (face::trackedTextWidth (pageTag.text, ui::font (13.0f), 0.12f) + 34.0f);
    pageTag.setBounds (area.getX() + 6, area.getY() + 4, width, 20);
    pageTag.setVisible (true);
    pageTag.toFront (false);
    pageTag.repaint();
    // Under the tags, so the view can still be paged and widened.
    problemPlate.setBounds (area.withTrimmedTop (28).reduced (6, 0).withTrimmedBottom (6));
    problemPlate.toFront (false);
}

// At most one view is visible afterwards: viz 7 matches no scope and shows the EQ, and with shown
// false everything is hidden.
void CapturedBlockPanel::showView (bool shown)
{
    for (int i = 0; i < 7; ++i)
        scopes[(size_t) i]->setVisible (shown && viz == i);
    eq.setShown (shown && viz == 7);
}

// Menu ids are the view number plus one, because a popup menu returns 0 when dismissed. So 1 to 7
// are the pictures and 8 is the EQ, while 9, 10 and 11 stand for whole screen, EQ RIG and reset.
void CapturedBlockPanel::showVizMenu (juce::Point<int> p)
{
    juce::PopupMenu menu;
    menu.addItem (9, "WHOLE SCREEN");
    menu.addSeparator();
    menu.addSectionHeader ("PICTURE");
    // Captured by value below, so the answer is read by the menu as it was shown even if the offer
    // changes while it is open.
    const bool offered = eq.deviceToneOffered;
    if (offered)
    {
        menu.addItem (10, "EQ RIG", true, viz == 7 && eq.eqMode == 0);
        menu.addItem (8, "EQ", true, viz == 7 && eq.eqMode != 0);
    }
    else
        menu.addItem (8, "EQ", true, viz == 7);
    // When the device view has room for the photo, PHOTO gets no row of its own, and DEVICE is
    // ticked for either view.
    if (deviceShowsPhoto())
        for (int m = 0; m <= 5; ++m)
            menu.addItem (m + 1, viewLabels[m], true, viz == m || (m == DeviceScope::device && viz == DeviceScope::photo));
    else
        for (int m = 0; m <= 6; ++m)
            menu.addItem (m + 1, viewLabels[m], m != DeviceScope::photo || hasPhoto(), viz == m);
    if (viz == 7)
    {
        menu.addSeparator();
        menu.addItem (11, "RESET");
    }
    // The panel may be deleted while the menu is open, so the callback checks this pointer before
    // using it.
    juce::Component::SafePointer<CapturedBlockPanel> self (this);
    onfirst::show (menu, this, juce::PopupMenu::Options().withTargetScreenArea ({ p.x, p.y, 1, 1 }),
                   [self, offered] (int r) {
                       auto* panel = self.getComponent();
                       if (panel == nullptr || r == 0)
                           return;
                       // If the device tone was not offered, 8 falls through to setViz (7) like
                       // any other picture. If it was, 8 and 10 choose EQ mode 1 or 0 instead.
                       if (r == 9)
                           panel->openTheater();
                       else if (r == 11)
                           panel->eq.resetAll();
                       else if (offered && (r == 8 || r == 10))
                           panel->chooseEqMode (r == 8 ? 1 : 0);
                       else
                           panel->setViz (r - 1);
                   });
}

void CapturedBlockPanel::chooseEqMode (int m)
{
    // Sent as one complete gesture, so a host sees a single change. Without an attachment no value
    // is sent, but the view still turns to the EQ.
    if (eqModeAttachment != nullptr)
        eqModeAttachment->setValueAsCompleteGesture ((float) m);
    applyEqMode();
    setViz (7);
}

void CapturedBlockPanel::openTheater()
{
    if (theater != nullptr)
        return;
    // The EQ has no scope of its own, so the theater opens on the tone view in its place. Indexing
    // scopes with 7 would run past the views.
    const int v = viz == 7 ? (int) DeviceScope::tone : viz;
    auto& s = *scopes[(size_t) v];
    theater = std::make_unique<ScopeTheater> (
        captured, [this] (double hz) { return eq.curveResponse (hz); }, v, halfTag.on, processor.preparedRate(), &tap, 11,
        plateCircuit, plateLines, plateDetails, s.picture().picture, [this] { closeTheater(); });
    theater->view().setShowSpectra (prefs::showSpectra (processor.product()));
    for (auto& scope : scopes)
        scope->setVisible (false);
    eq.setShown (false);
    theater->setBounds (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getSmallestIntegerContainer());
    theater->addToDesktop (juce::ComponentPeer::windowHasDropShadow);
    theater->setVisible (true);
    // JUCE expects a kiosk component to be on the desktop already, so this has to follow
    // addToDesktop.
    juce::Desktop::getInstance().setKioskModeComponent (theater.get(), false);
    theater->grabKeyboardFocus();
    // Called once theater is set, since the larger order depends on it.
    applySpectrumOrder();
}

void CapturedBlockPanel::closeTheater()
{
    if (theater == nullptr)
        return;
    juce::Desktop::getInstance().setKioskModeComponent (nullptr, false);
    // The close may come from inside the theater's own mouse or key handler: it is hidden now
    // and deleted on a later turn of the loop (or with the panel, whichever comes first).
    theater->setVisible (false);
    theater->view().stopTimer();
    // The move leaves theater null, which makes a second close return early and lets
    // applySpectrumOrder below see that it is gone.
    closedTheater = std::move (theater);
    // Weak, because the panel may be destroyed before the queued call runs; closedTheater is then
    // freed with it.
    juce::WeakReference<CapturedBlockPanel> self (this);
    juce::MessageManager::callAsync ([self] {
        if (auto* panel = self.get())
            panel->closedTheater.reset();
    });
    applySpectrumOrder();
    resized();
}

void CapturedBlockPanel::applySpectrumOrder()
{
    // The larger order is for the tone view when expanded, and for the tone or EQ view in the
    // theater. An expanded EQ without the theater stays at 11.
    const bool large = (theater != nullptr && (viz == DeviceScope::tone || viz == 7)) || (expanded && viz == DeviceScope::tone);
    const int order = large ? 14 : 11;
    processor.setAmpTapOrder (order);
    // The processor's tap, the tone scope and the theater's view are all given the same order, so
    // change them together.
    scopes[DeviceScope::tone]->setTap (&tap, order);
    if (theater != nullptr && theater->tap() != nullptr)
        theater->view().setTap (&tap, order);
}

void CapturedBlockPanel::applyTitleSize()
{
    applySpectrumOrder();
}

// Returns true only if the panel was expanded, so a caller can tell whether anything was closed.
// The flag is cleared before applySpectrumOrder, which reads it.
bool CapturedBlockPanel::collapse()
{
    if (! expanded)
        return false;
    expanded = false;
    expandTag.on = false;
    applySpectrumOrder();
    resized();
    repaint();
    return true;
}

void CapturedBlockPanel::showBoostMenu()
{
    auto* p = processor.parameters().getParameter ("out_boost");
    if (p == nullptr)
        return;
    const auto& range = p->getNormalisableRange();
    // The normalised value is turned into dB, snapped and rounded so that it can be compared with
    // the whole levels. A value that matches none of the five leaves every row unticked.
    const int c = juce::roundToInt (range.snapToLegalValue (range.convertFrom0to1 (std::clamp (p->getValue(), 0.0f, 1.0f))));
    // Static, so the callback can still read the levels after this method has returned.
    static const int levels[] = { -3, 0, 3, 6, 9 };
    juce::PopupMenu menu;
    menu.addSectionHeader ("BOOST OUTPUT");
    // Row ids are one more than the index, so answer 4 sets levels[3], shown as "+6 dB". Zero and
    // -3 get no added plus sign.
    for (int i = 0; i < 5; ++i)
        menu.addItem (i + 1, (levels[i] >= 1 ? "+" : "") + juce::String (levels[i]) + " dB", true, levels[i] == c);
    juce::Component::SafePointer<CapturedBlockPanel> self (this);
    // Under the key that opened it, not under the whole panel.
    onfirst::show (menu, this, juce::PopupMenu::Options().withTargetComponent (&boostKey), [self] (int r) {
        auto* panel = self.getComponent();
        if (panel == nullptr || r < 1 || r > 5)
            return;
        if (auto* boost = panel->processor.parameters().getParameter ("out_boost"))
        {
            // The begin and end calls mark the change as one gesture, for a host that records
            // automation.
            boost->beginChangeGesture();
            boost->setValueNotifyingHost (boost->convertTo0to1 ((float) levels[r - 1]));
            boost->endChangeGesture();
        }
    });
}
