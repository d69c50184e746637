/*
 * Draws a small version and format badge which, when clicked, opens an about panel with build
 * details, an update check and links. The same Panel is shown either in a callout box by
 * showCallout or centred on a dimming overlay by showAbout. The panel can outlive the badge in a
 * callout, so it keeps its own copies of the settings and reaches the badge, and through it the
 * update checker, by a weak reference. Its constructor fills the children and computes its size,
 * resized() places them and stores the rectangles, and paint() draws the art, table and paw from
 * those rectangles. A timer drives the glow and the short "copied" note.
 */
#include "appkit/ui/VersionBadge.h"

#include "appkit/ui/Brand.h"
#include "face/Menus.h"
#include "face/BrandPlate.h"
#include "face/Fonts.h"
#include "face/MakerLogo.h"

#include <cmath>

namespace mirelka::appkit
{
namespace
{
constexpr juce::uint32 greyText = 0xff9a9aa4;
constexpr juce::uint32 dimText = 0xff6f6f79;
constexpr juce::uint32 noteText = 0xff60606a;
constexpr juce::uint32 commitLinkColour = 0xff94949b;
constexpr juce::uint32 badgeQuiet = 0xff8a8a92;
constexpr juce::uint32 upToDateColour = 0xff7be29a;
constexpr juce::uint32 failedColour = 0xffb0b0b8;
// The constructor's height sum, the row layout in resized() and the separator lines in paint() all
// build on this value, so they stay in step only while they share it.
constexpr int rowHeight = 18;
// One full turn of the glow phase in radians; timerCallback wraps pulse by it.
constexpr float twoPi = 6.2831855f;

// Font of the table cells and the hover line. The column widths are measured with it too, so a
// cell styled with another font could be cut off.
juce::Font mono()
{
    return { juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain };
}

juce::Font plain (float height)
{
    return { juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain };
}

juce::Font bold (float height)
{
    return { juce::Font::getDefaultSansSerifFontName(), height, juce::Font::bold };
}

// For literals holding UTF-8 escapes such as the dash or tick: juce::String's plain const char*
// constructor expects ASCII, so these need the explicit conversion.
juce::String text (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}

void styleTableLabel (juce::Label& label, const juce::String& content, juce::uint32 colour)
{
    label.setText (content, juce::dontSendNotification);
    label.setFont (mono());
    label.setJustificationType (juce::Justification::centredLeft);
    // Without a border the text starts exactly at the column's x and has the full measured width.
    label.setBorderSize ({});
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    // Lets a press on the text fall through to the panel, whose mouseDown copies the build stamp
    // when the table is hit.
    label.setInterceptsMouseClicks (false, false);
}

void styleTableLink (VersionBadge::Panel::Link& link, const juce::String& content, const juce::String& target, juce::uint32 colour)
{
    link.setButtonText (content);
    link.target = target;
    // The false keeps the 13 px height; otherwise the button would scale its font to its own
    // height.
    link.setFont (mono(), false, juce::Justification::centredLeft);
    link.setColour (juce::HyperlinkButton::textColourId, juce::Colour (colour));
    link.changeWidthToFitText();
}

// Clamps only the size, not the position, so a panel too small for its content yields empty
// rectangles instead of negative ones.
juce::Rectangle<int> nonNegative (int x, int y, int w, int h)
{
    return { x, y, std::max (0, w), std::max (0, h) };
}
} // namespace

// ---------------------------------------------------------------------------------------------

VersionBadge::VersionBadge (UpdateChecker& updateChecker, Config record, juce::String formatName)
    : checker (updateChecker), config (std::move (record)), format (std::move (formatName))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTooltip (config.product + " " + normaliseVersion (checker.config().version) + " (" + format
                + text (") \xe2\x80\x94 click to check for updates"));
}

VersionBadge::~VersionBadge()
{
    // The overlay is owned here but is a child of another component, so it has to leave the screen
    // together with the badge.
    overlay.reset();
}

// True when the checker has a stored version that is newer than the running one. An empty stored
// value counts as no update. It reads the store on each call, so a repaint is enough to pick up
// the result of a finished check.
bool VersionBadge::updateKnown() const
{
    const auto stored = checker.readStored();
    return stored.isNotEmpty() && UpdateChecker::isNewer (checker.config().version, stored);
}

// The version takes the upper 56 % of the height and the format the lower 44 %. The update dot is
// 6 px wide and centred on 0.28 h, the middle of the upper part: at h = 40 it spans y 8.2 to 14.2.
// Its x comes from the version's width in the same bold 14 font, so both must change together.
void VersionBadge::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool update = updateKnown();
    const auto version = normaliseVersion (checker.config().version);
    g.setFont (bold (14.0f));
    g.setColour (juce::Colour (update ? config.accentColour : badgeQuiet));
    g.drawText (version, juce::Rectangle<float> (0.0f, 0.0f, w, 0.56f * h), juce::Justification::centredLeft, false);
    g.setFont (bold (10.0f));
    g.setColour (juce::Colour (config.lineColour).withAlpha ((juce::uint8) 0xe6));
    g.drawText (format, juce::Rectangle<float> (0.0f, 0.56f * h, w, 0.44f * h), juce::Justification::centredLeft, false);
    if (update)
    {
        g.setColour (juce::Colour (config.highlightColour));
        g.fillEllipse (bold (14.0f).getStringWidthFloat (version) + 4.0f, 0.28f * h - 3.0f, 6.0f, 6.0f);
    }
}

void VersionBadge::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A release outside the badge does nothing, so a press can be cancelled by dragging away.
    if (p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight())
        showCallout();
}

// Opens the panel in a callout pointing at the badge. Inside a window the area is given in the
// top-level component's coordinates and the box becomes its child; a badge without a parent uses
// screen coordinates and a box of its own on the desktop. The box owns the panel and deletes it
// when dismissed.
void VersionBadge::showCallout()
{
    auto panel = std::make_unique<Panel> (*this, config, format, typeface);
    auto* top = getTopLevelComponent();
    const bool parented = getParentComponent() != nullptr && top != this;
    const auto area = parented ? top->getLocalArea (this, getLocalBounds()) : getScreenBounds();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (panel), area, parented ? top : nullptr);
    box.setLookAndFeel (&getLookAndFeel());
}

// Shows the panel as an overlay covering the target, or the whole top-level component when the
// target is null. Where the only component to cover would be the badge itself, it falls back to
// the callout. A second call replaces the overlay already open.
void VersionBadge::showAbout (juce::Component* target)
{
    if (target == nullptr)
    {
        if (getParentComponent() == nullptr)
        {
            showCallout();
            return;
        }
        target = getTopLevelComponent();
    }
    if (target == this)
    {
        showCallout();
        return;
    }
    auto panel = std::make_unique<Panel> (*this, config, format, typeface);
    overlay.reset();
    overlay = std::make_unique<AboutOverlay> (std::move (panel), *target);

    juce::WeakReference<VersionBadge> self (this);
    // Closing is put off to the next message loop turn because the request comes from a mouse or
    // key handler of the overlay or its panel, and deleting them there would destroy the object
    // whose method is still running. The weak reference covers a badge deleted in between.
    auto close = [self] {
        juce::MessageManager::callAsync ([self] {
            if (auto* b = self.get())
                b->overlay.reset();
        });
    };
    overlay->panel->onClose = close;
    overlay->onClose = close;
    // Only the overlay needs the panel's own background, border and close button; a callout box
    // draws its own frame and closes on a click outside.
    overlay->panel->framed = true;
    overlay->panel->closeButton.setVisible (true);
    overlay->setLookAndFeel (&getLookAndFeel());
    overlay->setVisible (true);
    target->addAndMakeVisible (*overlay);
    overlay->toFront (true);
    // Keyboard focus is what brings Escape to the overlay's keyPressed.
    overlay->grabKeyboardFocus();
}

// ---------------------------------------------------------------------------------------------

void VersionBadge::Panel::Link::clicked()
{
    // Opens the string target instead of the button's own URL, which is left unset. mouseEnter
    // shows the same string in the hover line.
    openLink (target);
}

void VersionBadge::Panel::TitleHit::mouseUp (const juce::MouseEvent& e)
{
    // Opens the page only when the button is released over the title and there is a page to open.
    if (getLocalBounds().contains (e.getPosition()) && ! target.isEmpty())
        openLink (target.toString (true));
}

// Builds the children in the order of the layout, then computes the size, and only then hooks up
// the hover listeners. The owner is used directly only in here; the callbacks set below go through
// the weak badge reference, since they may run after the badge is gone.
VersionBadge::Panel::Panel (VersionBadge& owner, Config record, const juce::String& format, juce::Typeface::Ptr face)
    : badge (&owner), config (std::move (record)), releasePage (owner.checker.releasePage()),
      webBase (owner.checker.config().webBase), typeface (std::move (face))
{
    const auto& running = owner.checker.config().version;
    tableRows = aboutRows (config, running, owner.checker.config().repository, webBase);
    isRelease = isPlainRelease (running);
    stampText = buildStamp (tableRows, config, format);

    // A version or commit with an address becomes a link, otherwise a label. Only the one in use
    // is added as a child, and resized() makes the same choice by testing the link pointer.
    for (const auto& row : tableRows)
    {
        auto cells = std::make_unique<Cells>();
        styleTableLabel (cells->name, row.name, row.product ? config.textColour : greyText);
        if (row.versionLink.isNotEmpty())
        {
            cells->versionLink = std::make_unique<Link>();
            styleTableLink (*cells->versionLink, row.parts.release, row.versionLink, config.accentColour);
            addAndMakeVisible (*cells->versionLink);
        }
        else
        {
            styleTableLabel (cells->version, row.parts.release, greyText);
            addAndMakeVisible (cells->version);
        }
        styleTableLabel (cells->state, row.parts.state, dimText);
        if (row.commitLink.isNotEmpty())
        {
            cells->commitLink = std::make_unique<Link>();
            styleTableLink (*cells->commitLink, row.parts.commit, row.commitLink, commitLinkColour);
            addAndMakeVisible (*cells->commitLink);
        }
        else
        {
            styleTableLabel (cells->commit, row.parts.commit, dimText);
            addAndMakeVisible (cells->commit);
        }
        styleTableLabel (cells->built, row.parts.built, dimText);
        addAndMakeVisible (cells->name);
        addAndMakeVisible (cells->state);
        addAndMakeVisible (cells->built);
        rows.push_back (std::move (cells));
    }

    // Column metrics in monospaced 13: empty columns take no width and no gap.
    const auto font = mono();
    int x = 0;
    // Each used column is its longest text plus 10 px wide, and the next one starts 14 px after
    // it. With longest texts of 60, 40, 0, 50 and 70 the columns start at 0, 84, 148, 148 and 222,
    // x ends at 316, and tableWidth is 302 once the gap after the last column is taken off.
    for (size_t k = 0; k < 5; ++k)
    {
        int longest = 0;
        for (const auto& row : tableRows)
        {
            // The order here fixes the column numbers 0 to 4 that resized() passes to place.
            const juce::String* cell[] = { &row.name, &row.parts.release, &row.parts.state, &row.parts.commit, &row.parts.built };
            longest = std::max (longest, font.getStringWidth (*cell[k]));
        }
        columnX[k] = x;
        columnWidth[k] = longest > 0 ? longest + 10 : 0;
        x += longest > 0 ? longest + 24 : 0;
    }
    tableWidth = std::max (0, x - 14);

    styleTableLabel (licenceLabel, config.licence, greyText);
    addAndMakeVisible (licenceLabel);
    if (config.productPage.isNotEmpty())
    {
        styleTableLink (productPageLink, shownAddress (config.productPage), config.productPage, config.accentColour);
        addAndMakeVisible (productPageLink);
    }
    styleTableLabel (platformLabel, platformLine (config, format), greyText);
    addAndMakeVisible (platformLabel);

    bylineLink.setButtonText (config.byline);
    // Without a maker page the byline leads to the product page.
    bylineLink.target = config.makerPage.isNotEmpty() ? config.makerPage : config.productPage;
    bylineLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (config.accentColour));
    bylineLink.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (bylineLink);

    titleHit.target = juce::URL (config.productPage);
    titleHit.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (titleHit);

    checkButton.setButtonText ("Check for updates");
    checkButton.onClick = [this] { runCheck(); };
    addAndMakeVisible (checkButton);

    autoToggle.setButtonText ("Automatically, once a day");
    autoToggle.setColour (juce::ToggleButton::textColourId, juce::Colour (greyText));
    autoToggle.setColour (juce::ToggleButton::tickColourId, juce::Colour (config.accentColour));
    autoToggle.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0x809a9aa4));
    {
        const auto& key = owner.checker.config().autoCheckKey;
        auto* store = owner.checker.config().store ? owner.checker.config().store() : nullptr;
        // Shows off when there is no store, no key or no saved value. Setting the state without a
        // notification keeps the mere opening of the panel from counting as a user's choice.
        autoToggle.setToggleState (store != nullptr && key.isNotEmpty() && store->getBoolValue (key, false), juce::dontSendNotification);
    }
    // Fetches the store again on each click rather than keeping the pointer from construction, and
    // saves at once so that the choice doesn't wait for a later save.
    autoToggle.onClick = [this] {
        auto* b = badge.get();
        if (b == nullptr || ! b->checker.config().store)
            return;
        if (auto* store = b->checker.config().store())
        {
            store->setValue (b->checker.config().autoCheckKey, autoToggle.getToggleState());
            b->checker.saveStore();
        }
    };
    addAndMakeVisible (autoToggle);

    statusLabel.setFont (plain (13.0f));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (greyText));
    addAndMakeVisible (statusLabel);

    downloadLink.setButtonText ("Download");
    downloadLink.setFont (plain (13.0f), false, juce::Justification::centredLeft);
    downloadLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (config.highlightColour));
    // Added hidden; showUpdate makes it visible once there is a release to offer.
    addChildComponent (downloadLink);

    // hasSupportRow() also decides the height below and the layout in resized(). Without the row
    // pawArea stays empty and supportLink is never made visible, which is how paint() and the
    // timer know to skip them.
    if (hasSupportRow())
    {
        if (config.supportPrompt.isNotEmpty())
        {
            promptLabel.setText (config.supportPrompt, juce::dontSendNotification);
            promptLabel.setFont (plain (18.0f));
            promptLabel.setJustificationType (juce::Justification::centredLeft);
            promptLabel.setColour (juce::Label::textColourId, juce::Colour (greyText));
            addAndMakeVisible (promptLabel);
        }
        // The link and the paw button open this same address, and the hover line shows it for
        // both.
        supportAddress = donationLink (config.product, config.supportPage, format);
        supportLink.setButtonText (config.supportLabel);
        supportLink.target = supportAddress.toString (true);
        supportLink.setFont (bold (18.0f), false, juce::Justification::centredLeft);
        supportLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (config.highlightColour));
        supportLink.changeWidthToFitText();
        addAndMakeVisible (supportLink);
        pawButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        pawButton.onClick = [this] { openLink (supportAddress.toString (true)); };
        addAndMakeVisible (pawButton);
    }

    closeButton.setTooltip ("Close");
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addChildComponent (closeButton);

    if (config.disclaimer.isNotEmpty())
    {
        disclaimerLabel.setText (config.disclaimer, juce::dontSendNotification);
        disclaimerLabel.setFont (plain (13.0f));
        disclaimerLabel.setJustificationType (juce::Justification::topLeft);
        disclaimerLabel.setColour (juce::Label::textColourId, juce::Colour (dimText));
        disclaimerLabel.setBorderSize ({});
        // Stops the label from squeezing the text horizontally, so that it wraps at full width
        // like the TextLayout that measures its height below.
        disclaimerLabel.setMinimumHorizontalScale (1.0f);
        addAndMakeVisible (disclaimerLabel);
    }

    noteLabel.setText (config.updateNote, juce::dontSendNotification);
    noteLabel.setTooltip (config.updatePrivacy);
    noteLabel.setFont (plain (13.0f));
    noteLabel.setColour (juce::Label::textColourId, juce::Colour (noteText));
    addAndMakeVisible (noteLabel);
    autoToggle.setTooltip (config.updatePrivacy);

    // An update found by an earlier check is offered at once, without a new request. showUpdate
    // calls resized() while the panel still has size 0, which works because the heights handed out
    // there are clamped to zero.
    if (owner.updateKnown())
        showUpdate (owner.checker.readStored(), juce::URL (releasePage));

    // About 24 ticks a second for the glow and the "copied" note.
    startTimer (41);

    // Size: the disclaimer's wrapped paragraph, the rows and the fixed bands.
    const int width = std::max (560, tableWidth + 48);
    if (config.disclaimer.isNotEmpty())
    {
        // The wrap width has to equal the disclaimer label's width in resized(), which is the
        // panel's width less 28: 532 at the minimum of 560, else tableWidth + 48 - 28.
        const float wrap = tableWidth + 48 <= 560 ? 532.0f : (float) (tableWidth + 20);
        juce::AttributedString paragraph;
        paragraph.append (config.disclaimer, plain (13.0f));
        paragraph.setJustification (juce::Justification::left);
        juce::TextLayout layout;
        layout.createLayout (paragraph, wrap);
        // One spare line is added in case the label wraps a little differently from the layout;
        // the 18 is the gap resized() leaves above the text.
        disclaimerHeight = (int) std::ceil (layout.getHeight() + plain (13.0f).getHeight()) + 18;
    }
    // The fixed bands in resized() add up to 328 px with the 72 px support row and 256 without it,
    // so 346 leaves 18 px spare in both cases. A band added or resized there needs the same change
    // here, or the last bands to be placed get squeezed.
    const int height = disclaimerHeight + rowHeight * (int) rows.size() + 346 - (hasSupportRow() ? 0 : 72);
    // Runs resized() for the real layout, so the rows, texts and disclaimerHeight have to be ready
    // by now.
    setSize (width, height);

    // The panel listens to its links so that mouseEnter and mouseExit can show their address in
    // the hover line, which takes the place of a tooltip. The loop reaches only children added
    // before it, hidden ones included.
    for (auto* child : getChildren())
        if (auto* link = dynamic_cast<juce::HyperlinkButton*> (child))
        {
            link->setTooltip ({});
            link->addMouseListener (this, false);
        }
    titleHit.setTooltip ({});
    titleHit.addMouseListener (this, false);
    pawButton.setTooltip ({});
    pawButton.addMouseListener (this, false);
}

VersionBadge::Panel::~Panel()
{
    stopTimer();
}

// The badge's typeface when it has one, else the face font. Both the measuring in resized() and
// the drawing in paint() go through here, so the title fits the width computed for it.
juce::Font VersionBadge::Panel::titleFont (float height) const
{
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : face::font (height);
}

// Starts a check and shows its progress in the status line. The button stays disabled until the
// answer arrives, so clicks can't start a second check meanwhile. With the badge gone there is no
// checker to ask, and the button stays disabled.
void VersionBadge::Panel::runCheck()
{
    checkButton.setEnabled (false);
    auto* b = badge.get();
    if (b == nullptr)
        return;
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (greyText));
    statusLabel.setText (text ("Checking\xe2\x80\xa6"), juce::dontSendNotification);
    downloadLink.setVisible (false);
    statusLabel.setVisible (true);
    resized();

    // The panel may be closed before the answer arrives; the callback then finds a null reference
    // and does nothing.
    juce::WeakReference<Panel> self (this);
    b->checker.checkNow ([self] (UpdateChecker::Result result) {
        auto* panel = self.get();
        if (panel == nullptr)
            return;
        panel->checkButton.setEnabled (true);
        if (auto* owner = panel->badge.get())
            owner->repaint();
        if (result.ok && result.updateAvailable)
        {
            // A result without a page of its own leads to the general release page.
            panel->showUpdate (result.tag, juce::URL (result.url.isNotEmpty() ? result.url : panel->releasePage));
            return;
        }
        if (result.ok)
        {
            panel->statusLabel.setColour (juce::Label::textColourId, juce::Colour (upToDateColour));
            panel->statusLabel.setText (text ("\xe2\x9c\x93 Up to date"), juce::dontSendNotification);
        }
        else
        {
            panel->statusLabel.setColour (juce::Label::textColourId, juce::Colour (failedColour));
            panel->statusLabel.setText (text ("Couldn\xe2\x80\x99t check (offline?)"), juce::dontSendNotification);
        }
        panel->statusLabel.setVisible (true);
        panel->resized();
    });
}

// Swaps the status text for the download link; both occupy the same bounds, so only one may be
// visible. A plain release is told of an update, while any other build is only told which release
// is the latest.
void VersionBadge::Panel::showUpdate (const juce::String& tag, const juce::URL& page)
{
    statusLabel.setVisible (false);
    const auto lead = isRelease ? text ("\xe2\x86\x91 Update available: v") : juce::String ("Latest release: v");
    downloadLink.setButtonText (lead + tag + text ("  \xe2\x80\x94  Download"));
    downloadLink.target = safeDownloadPage (page.toString (true), webBase, releasePage);
    downloadLink.setTooltip ({});
    downloadLink.setVisible (true);
    resized();
}

void VersionBadge::Panel::copyStamp()
{
    juce::SystemClipboard::copyTextToClipboard (stampText);
    copiedFlash = true;
    // 27 ticks of 41 ms keep the note up for about 1.1 seconds.
    flashTicks = 27;
    repaint();
}

void VersionBadge::Panel::mouseDown (const juce::MouseEvent& e)
{
    // The panel is also a mouse listener of its links, so their presses arrive here as well, with
    // positions relative to the link. Only presses on the panel itself can be compared with
    // tableArea.
    if (e.eventComponent != this || ! tableArea.contains (e.getPosition()))
        return;
    if (e.mods.isPopupMenu())
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Copy build stamp");
        // The menu answers later, when the panel may already be closed.
        juce::WeakReference<Panel> self (this);
        const auto at = e.getScreenPosition();
        ui::showListAt (menu, juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea ({ at.x, at.y, 1, 1 }),
                        [self] (int chosen) {
                            if (chosen == 1)
                                if (auto* panel = self.get())
                                    panel->copyStamp();
                        });
        return;
    }
    copyStamp();
}

// Receives the events of the children the panel listens to. Links, the title and the paw each give
// their address; entering the panel itself changes nothing. The title also needs a repaint, as
// paint() brightens its text under the mouse.
void VersionBadge::Panel::mouseEnter (const juce::MouseEvent& e)
{
    juce::String address;
    if (auto* link = dynamic_cast<Link*> (e.eventComponent))
        address = link->target;
    else if (e.eventComponent == &titleHit)
    {
        address = titleHit.target.toString (true);
        repaint();
    }
    else if (e.eventComponent == &pawButton)
        address = supportAddress.toString (true);
    else
        return;
    hoverSource = e.eventComponent;
    if (address != hoverText)
    {
        hoverText = address;
        repaint (hoverArea);
    }
}

void VersionBadge::Panel::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == &titleHit)
        repaint();
    // When the mouse has already entered another link, hoverSource names that one, and a late exit
    // from the old link must not wipe the new address.
    if (e.eventComponent != hoverSource || hoverSource == nullptr)
        return;
    hoverText.clear();
    hoverSource = nullptr;
    repaint (hoverArea);
}

void VersionBadge::Panel::timerCallback()
{
    // The decrement runs only while the counter is above zero, so the note is cleared exactly
    // once, on the tick that reaches 0.
    if (flashTicks > 0 && --flashTicks == 0)
    {
        copiedFlash = false;
        repaint();
    }
    // A full glow cycle takes about 45 ticks, or 1.8 seconds. Subtracting a whole turn keeps pulse
    // small without a jump in the sine.
    pulse += 0.14f;
    if (pulse > twoPi)
        pulse -= twoPi;
    if (supportLink.isVisible())
    {
        // Swings between 0.86 and 1.0 of the highlight colour's brightness.
        const auto factor = 0.86f + 0.14f * (0.5f + 0.5f * std::sin (pulse));
        const auto c = juce::Colour (config.highlightColour);
        supportLink.setColour (juce::HyperlinkButton::textColourId, c.withBrightness (c.getBrightness() * factor));
        // The support row holds the paw with its whole glow, so the rest of the panel needn't be
        // drawn again on each tick.
        repaint (supportArea);
    }
}

// Lays out the panel from both ends: header, table, info lines and update controls go down from
// top, while the hover line, disclaimer and support row take their space from bottom. It must cope
// with any size, including 0, since showUpdate can call it before the panel has one.
void VersionBadge::Panel::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const int c = std::max (0, W - 28);
    int top = 12;
    int bottom = H - 12;
    // Gives a band the height it wants or what is left between top and bottom, never less than 0:
    // with 10 px left, take (18) is 10. It moves neither end, so each caller advances top or
    // bottom itself.
    const auto take = [&] (int wanted) { return std::max (0, std::min (wanted, bottom - top)); };

    closeArea = { W - 34, 8, 26, 26 };
    closeButton.setBounds (closeArea);
    hoverArea = nonNegative (14, H - 24, c, 18);
    // Keeps the bands clear of the hover line, which sits in the lowest 24 px.
    bottom = std::max (top, bottom - 24);

    const int hh = take (72);
    header = { 14, 12, c, hh };
    const int l = c / 2;
    const int r = c - l;
    // A 66 px square at the left of its half of the header, or centred over a half narrower than
    // that, and centred vertically in the header.
    const auto square = [hh] (int halfX, int halfW) {
        const int side = 66;
        const int x = halfW < side ? halfX + (halfW - side) / 2 : halfX;
        return juce::Rectangle<int> (x, 12 + (hh - side) / 2, side, side);
    };
    productArtArea = square (14, l);
    titleX = 14 + 66 + 10;
    const int titleWidth = std::max (0, 14 + l - titleX);
    makerArtArea = square (14 + l, r);
    const int bylineX = 14 + l + 66 + 10;
    const int bylineWidth = std::max (0, r - 66 - 10);
    // Product name and byline share one size, the largest at which both fit with 10 px to spare.
    // At a width of 560 each has 190 px; names 240 and 300 px wide at size 36 allow 27 and 21.6,
    // so 21.6 is used. The limits keep it between 15.84 and 44.64 even if a long name then doesn't
    // fit.
    const auto at36 = titleFont (36.0f);
    const auto t1 = 36.0f * (float) std::max (1, titleWidth - 10) / std::max (1.0f, at36.getStringWidthFloat (config.product));
    const auto t2 = 36.0f * (float) std::max (1, bylineWidth - 10) / std::max (1.0f, at36.getStringWidthFloat (config.byline));
    titleSize = juce::jlimit (15.84f, 44.64f, std::min (t1, t2));
    const int s = (int) titleSize + 10;
    bylineLink.setFont (titleFont (titleSize), false, juce::Justification::centredLeft);
    bylineLink.setBounds (bylineX, 12 + (hh - s) / 2, bylineWidth, s);
    // Covers the whole left half, so the product art is clickable along with the name that paint()
    // draws there.
    titleHit.setBounds (14, 12, c / 2, hh);
    top += hh;

    // The 8 px gap isn't taken through take, so top can pass bottom in a very low panel; take then
    // returns 0 for what follows.
    const int T = 12 + hh + 8;
    top = T;
    firstRowY = T + 5;
    top += take (5);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& cells = *rows[i];
        const int y = top;
        const int rh = take (rowHeight);
        const auto place = [&] (juce::Component& cell, size_t k) { cell.setBounds (24 + columnX[k], y, columnWidth[k], rh); };
        place (cells.name, 0);
        place (cells.versionLink != nullptr ? static_cast<juce::Component&> (*cells.versionLink) : cells.version, 1);
        place (cells.state, 2);
        place (cells.commitLink != nullptr ? static_cast<juce::Component&> (*cells.commitLink) : cells.commit, 3);
        place (cells.built, 4);
        top += rh;
    }
    // The rows plus 5 px above and below, so three rows give a height of 64. paint() fills this
    // area and mouseDown tests presses against it.
    tableArea = nonNegative (8, T, W - 16, 5 + rowHeight * (int) rows.size() + 5);
    top = std::min (bottom, tableArea.getBottom());
    top += take (6);

    {
        const int lh = take (18);
        int licenceWidth = c;
        if (config.productPage.isNotEmpty())
        {
            // The page link takes just its text's width at the right, and the licence gets the
            // rest of the line.
            const int pw = std::min (c, mono().getStringWidth (productPageLink.getButtonText()) + 10);
            productPageLink.setBounds (14 + c - pw, top, pw, lh);
            licenceWidth = c - pw;
        }
        licenceLabel.setBounds (14, top, licenceWidth, lh);
        top += lh;
    }
    platformLabel.setBounds (14, top, c, take (18));
    top += take (18);
    top += take (8);
    {
        const int bh = take (26);
        const int bw = std::min (c, 220);
        checkButton.setBounds (14, top, bw, bh);
        autoToggle.setBounds (nonNegative (14 + bw + 14, top, c - bw - 14, bh));
        top += bh;
    }
    top += take (2);
    noteLabel.setBounds (14, top, c, take (18));
    top += take (18);
    top += take (2);
    {
        const int sh = take (20);
        statusLabel.setBounds (14, top, c, sh);
        downloadLink.setBounds (14, top, c, sh);
        top += sh;
    }

    if (config.disclaimer.isNotEmpty())
    {
        // From here on bands are stacked upwards from bottom, so the disclaimer ends lowest and
        // the support row comes to rest directly above it. The band's first 18 px stay empty as a
        // gap.
        const int V = take (disclaimerHeight);
        disclaimerLabel.setBounds (nonNegative (14, bottom - V + 18, c, V - 18));
        bottom -= V;
    }
    if (hasSupportRow())
    {
        const int sh = take (72);
        const int y = bottom - sh;
        supportArea = { 14, y, c, sh };
        // The prompt takes its text width plus 16, or nothing when there is none. Then come up to
        // 102 px for the paw, another 16 px gap and the link, each cut to what is left of the row.
        const int pw = config.supportPrompt.isNotEmpty() ? std::min (c, plain (18.0f).getStringWidth (config.supportPrompt) + 16) : 0;
        promptLabel.setBounds (14, y, pw, sh);
        const int X = std::min (c - pw, 102);
        pawButton.setBounds (14 + pw, y, X, sh);
        pawArea = pawButton.getBounds().withSizeKeepingCentre (34, 34);
        supportLink.setBounds (14 + pw + X + 16, y, std::min (std::max (0, c - pw - X - 16), bold (18.0f).getStringWidth (config.supportLabel) + 10), sh);
    }
}

// Draws what the children don't: frame, art, product name, close cross, table ground, paw and the
// two short-lived texts. All positions come from the last resized(), so nothing is laid out here.
void VersionBadge::Panel::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    if (framed)
    {
        g.setColour (juce::Colour (config.backgroundColour));
        g.fillRoundedRectangle (1.0f, 1.0f, W - 2.0f, H - 2.0f, 8.0f);
        g.setColour (juce::Colour (config.lineColour).withAlpha ((juce::uint8) 0x59));
        g.drawRoundedRectangle (1.0f, 1.0f, W - 2.0f, H - 2.0f, 8.0f, 1.0f);
    }

    const auto cy = (float) header.getCentreY();
    if (config.productArt)
        config.productArt (g, (float) productArtArea.getCentreX(), cy, 66.0f);
    else
        drawBrandPlate (g, (float) productArtArea.getCentreX(), cy, 66.0f, false);

    const auto font = titleFont (titleSize);
    auto titleColour = juce::Colour (config.textColour);
    if (titleHit.isMouseOver (true))
        titleColour = titleColour.brighter (0.35f);
    g.setFont (font);
    g.setColour (titleColour);
    // drawSingleLineText takes a baseline, so half the difference of ascent and descent centres
    // the text on cy: with 20 and 6 the baseline lies 7 px below it.
    g.drawSingleLineText (config.product, titleX, (int) std::round (cy + (font.getAscent() - font.getDescent()) / 2.0f));

    if (! makerArtArea.isEmpty())
    {
        if (config.makerArt)
            config.makerArt (g, (float) makerArtArea.getCentreX(), cy, 66.0f);
        else if (const auto* logo = makerLogo())
        {
            const auto side = 0.94f * 66.0f;
            logo->drawWithin (g, juce::Rectangle<float> (side, side).withCentre ({ (float) makerArtArea.getCentreX(), cy }),
                              juce::RectanglePlacement::centred, 1.0f);
        }
    }

    // The close button is visible only in the overlay, so a callout gets no cross.
    if (closeButton.isVisible())
    {
        const auto box = closeArea.toFloat().reduced (0.3f * (float) closeArea.getWidth());
        g.setColour (juce::Colour (config.textColour).withAlpha (closeButton.isOver() ? 1.0f : 0.55f));
        g.drawLine ({ box.getTopLeft(), box.getBottomRight() }, 1.6f);
        g.drawLine ({ box.getBottomLeft(), box.getTopRight() }, 1.6f);
    }

    const auto table = tableArea.toFloat();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
    g.fillRoundedRectangle (table, 5.0f);
    g.setColour (juce::Colour (config.lineColour).withAlpha ((juce::uint8) 0x29));
    // Starts at 1 because the lines go between rows: n rows get n - 1 of them.
    for (size_t i = 1; i < rows.size(); ++i)
        if (tableArea.getWidth() - 12 > 0)
            g.fillRect (tableArea.getX() + 6, firstRowY + rowHeight * (int) i, tableArea.getWidth() - 12, 1);
    g.setColour (juce::Colour (config.lineColour).withAlpha ((juce::uint8) 0x47));
    g.drawRoundedRectangle (table, 5.0f, 1.0f);

    if (! pawArea.isEmpty())
    {
        // Glow strength from 0 to 1 following pulse; the mouse over the paw adds 0.45, capped at
        // 1.
        const auto gl = std::min (1.0f, 0.5f + 0.5f * std::sin (pulse) + (pawButton.isOver() ? 0.45f : 0.0f));
        const auto square = pawArea.toFloat();
        const auto S = square.getWidth();
        const auto s = S / 40.0f;
        const auto hc = juce::Colour (config.highlightColour);
        g.setColour (hc.withAlpha (0.06f + 0.1f * gl));
        // The outer glow reaches 0.55 of the paw's side beyond it: 34 + 2 * 18.7 gives 71.4 px,
        // which just fits the 72 px row that the timer repaints. A larger factor would leave stale
        // edges outside it.
        g.fillEllipse (square.expanded (0.55f * S));
        g.setColour (hc.withAlpha (0.1f + 0.14f * gl));
        g.fillEllipse (square.expanded (0.22f * S));
        g.setColour (hc.withBrightness (hc.getBrightness() * (0.86f + 0.14f * gl)));
        const auto pcx = square.getCentreX();
        const auto pcy = square.getCentreY();
        juce::Path pad;
        // The pad and toes are drawn around the origin in a 40 unit grid, so the 34 px paw scales
        // them by 0.85.
        pad.addEllipse (-9.5f, -7.0f, 19.0f, 14.0f);
        g.fillPath (pad, juce::AffineTransform::scale (s).translated (pcx, pcy + 6.0f * s));
        const struct
        {
            float angle, dx, dy;
        } toes[] = { { -0.55f, -11.0f, -5.0f }, { 0.55f, 11.0f, -5.0f }, { -0.18f, -4.4f, -10.4f }, { 0.18f, 4.4f, -10.4f } };
        for (const auto& toe : toes)
        {
            juce::Path p;
            p.addEllipse (-3.3f, -4.7f, 6.6f, 9.4f);
            // The order matters: each toe is scaled and turned about its own centre first and
            // moved into place last. Moving it earlier would swing it around the paw's centre.
            g.fillPath (p, juce::AffineTransform::scale (s).rotated (toe.angle).translated (pcx + toe.dx * s, pcy + toe.dy * s));
        }
    }

    if (copiedFlash)
    {
        g.setFont (plain (13.0f));
        g.setColour (juce::Colour (config.highlightColour));
        g.drawText (text ("copied \xe2\x9c\x93"), tableArea.reduced (10, 4), juce::Justification::bottomRight, false);
    }

    if (hoverText.isNotEmpty())
    {
        g.setFont (mono());
        g.setColour (juce::Colour (config.textColour).withAlpha ((juce::uint8) 0x9e));
        // The last argument shortens an address too long for the line with an ellipsis.
        g.drawText (hoverText, hoverArea, juce::Justification::centredLeft, true);
    }
}

// ---------------------------------------------------------------------------------------------

VersionBadge::AboutOverlay::AboutOverlay (std::unique_ptr<Panel> shown, juce::Component& target)
    : panel (std::move (shown)), covered (&target)
{
    panel->setVisible (true);
    addAndMakeVisible (*panel);
    setWantsKeyboardFocus (true);
    setBounds (0, 0, target.getWidth(), target.getHeight());
    target.addComponentListener (this);
}

VersionBadge::AboutOverlay::~AboutOverlay()
{
    // covered is null once the target is gone, and then there is nothing to unregister from.
    if (covered != nullptr)
        covered->removeComponentListener (this);
    // Detaches the look and feel that showAbout set, as JUCE expects before a component is
    // destroyed.
    setLookAndFeel (nullptr);
}

void VersionBadge::AboutOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x38));
}

void VersionBadge::AboutOverlay::resized()
{
    // Centres the panel at its own size; a target smaller than the panel gives negative positions,
    // so the panel is cut off evenly on both sides.
    panel->setTopLeftPosition ((getWidth() - panel->getWidth()) / 2, (getHeight() - panel->getHeight()) / 2);
}

void VersionBadge::AboutOverlay::mouseDown (const juce::MouseEvent& e)
{
    // A press on the dimmed ground closes the overlay; presses on the panel go to the panel
    // instead.
    if (e.eventComponent == this && onClose)
        onClose();
}

// Plain Escape asks to close and is used up even when no onClose is set, so that it doesn't also
// act on something behind the overlay. Other keys, and Escape with Shift, Ctrl or Alt, are passed
// on.
bool VersionBadge::AboutOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

void VersionBadge::AboutOverlay::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // The overlay is a child of the component it covers, so its origin stays at 0, 0 when that
    // component moves, and only the size has to follow.
    setBounds (0, 0, component.getWidth(), component.getHeight());
}
} // namespace mirelka::appkit
