/*
 * Builds the settings card, lays it out and routes presses and keys to it. The constructor fills
 * two tables, pages_ and subPages_; selectPage and selectSubPage show one component of each and
 * run its refresh, while resized writes the tab bounds into the same tables for paint and
 * mouseDown to use. Rows tied to processor parameters are built once, whereas the view and tuner
 * rows are rebuilt whenever their page is shown. The row callbacks hold pointers and references
 * into the processor and its product, so both must outlive the panel.
 */
#include "editor/SetupPanel.h"

#include "face/Text.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ProductPrefs.h"
#include "synth/FactoryIrTable.h"

#include <map>

namespace
{
// Used for measuring as well as drawing; if the two differed, the tabs would no longer fit their
// titles.
constexpr float tracking = 0.15f;
const juce::StringArray floorChoices { "-80", "-70", "-60", "-50" };
// Runs parallel to floorChoices: the same four entries in the same order, since a choice's index
// is used directly here.
constexpr int floors[] { -80, -70, -60, -50 };

int trackedWidth (const juce::String& text)
{
    return juce::roundToInt (face::trackedTextWidth (text, ui::font (13.0f), tracking));
}

// The choice text of a tuning, by its id; its label when it has none.
juce::String tuningText (const Tuning& tuning)
{
    static const std::map<juce::String, juce::String> texts {
        { "guitar", "STANDARD" },
        { "guitar-drop-d", "DROP D" },
        { "guitar-half-down", "HALF DOWN" },
        { "guitar-whole-down", "WHOLE DOWN" },
        { "bass-4", "4 STR" },
        { "bass-5", "5 STR" },
        { "bass-6", "6 STR" },
        { "bass-drop-d", "DROP D" },
        { "bass-half-down", "HALF DOWN" },
    };
    // An id missing from the table is not an error: the tuning then shows its own label.
    const auto found = texts.find (tuning.id);
    return found != texts.end() ? found->second : juce::String (tuning.label);
}

// The rows of the tunings of a kind in tunerTunings.
std::vector<int> tuningRows (bool bass)
{
    // Relies on the table keeping its guitar tunings in one run directly before the basses:
    // guitars end where the first bass row starts, and basses run to the end of the table.
    std::vector<int> rows;
    const int from = bass ? tunerFirstBassRow : tunerFirstGuitarRow;
    const int to = bass ? (int) tunerTunings.size() : tunerFirstBassRow;
    for (int r = from; r < to; ++r)
        rows.push_back (r);
    return rows;
}

// A change the host hears as one gesture.
void setAsGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    // The value is in the parameter's normalised range of 0 to 1, whatever its own range is. The
    // begin and end calls must stay paired around it.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
} // namespace

// The member processor is declared after devices and irs and so is initialised after them, which
// is why their arguments come from owner.
SetupPanel::SetupPanel (AmpProcessor& owner)
    : devices (owner.product().name, device::DeviceLibrary::Slot::any),
      irs (owner.product().kind == ProductKind::bass ? "Bass IRs" : "IRs"), processor (owner)
{
    setWantsKeyboardFocus (true);
    // The outer callback is looked up at each change, so the owner may assign it after
    // construction or leave it empty.
    devices.onChange = [this] {
        if (onDevicesChanged)
            onDevicesChanged();
    };
    closeButton.onClick = [this] { setVisible (false); };

    // Counts only the table rows this product offers, which may be fewer than the table holds.
    for (int row = 0; row < (int) factoryIrTable().size(); ++row)
        irs.factoryIrCount += AmpProcessor::offersFactoryIr (owner.product(), row) ? 1 : 0;

    // The holder lets presses on itself through but not those on its children. A press on the
    // sub-tab strip, which no child covers, thus reaches this panel's mouseDown.
    library.setInterceptsMouseClicks (false, true);
    library.addAndMakeVisible (devices);
    library.addAndMakeVisible (irs);
    library.addAndMakeVisible (libraryList);
    addAndMakeVisible (library);
    subPages_.push_back ({ "AMP", &devices, [this] { devices.rebuild(); }, {} });
    subPages_.push_back ({ "IR", &irs, [this] { irs.refresh(); }, {} });

    // The last argument leaves this switch out of the workspace's edit bracket, unlike the PEDALS
    // and EFFECTS rows.
    libraryList.setRows ({ parameterSwitch ("PACK LEVEL COMP", "honour each capture's own level trim - travels with the preset",
                                            "pack_level_comp", false) });

    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    // Runs before the list goes into the viewport, so it already has its height from its rows. The
    // false below keeps ownership with this panel, as viewList is a member.
    buildViewPage();
    viewport.setViewedComponent (&viewList, false);
    addChildComponent (viewport);
    buildTunerPage();
    addChildComponent (tunerList);

    // Showing LIBRARY refreshes only the sub-page in front; the other one is refreshed when it is
    // selected. LIBRARY and VIEW must stay at indices 0 and 1, because paint and mouseDown test
    // for these numbers.
    pages_.push_back ({ "LIBRARY", &library, [this] {
                           if (auto& shown = subPages_[(size_t) subPage]; shown.onShow)
                               shown.onShow();
                       },
                        {} });
    pages_.push_back ({ "VIEW", &viewport, [this] { buildViewPage(); }, {} });
    pages_.push_back ({ "TUNER", &tunerList, [this] { buildTunerPage(); }, {} });

    const auto& product = processor.product();
    // From here on the pages are optional, so an index past TUNER has no fixed meaning: EFFECTS is
    // 4 with PEDALS present and 3 without.
    if (product.kind != ProductKind::bass && product.hasDrive && processor.parameters().getParameter ("drive_present") != nullptr)
    {
        pedalsList.setRows ({ parameterSwitch ("DRIVE", "pedals before the amp", "drive_present", true) });
        addChildComponent (pedalsList);
        pages_.push_back ({ "PEDALS", &pedalsList, {}, {} });
    }
    std::vector<SettingsList::Row> effects;
    addPlaceRow (effects, "delay_place", "DELAY");
    addPlaceRow (effects, "reverb_place", "REVERB");
    // addPlaceRow adds nothing for a missing parameter, so with neither placement parameter the
    // page and its tab are left out.
    if (! effects.empty())
    {
        effectsList.setRows (std::move (effects));
        addChildComponent (effectsList);
        pages_.push_back ({ "EFFECTS", &effectsList, {}, {} });
    }

    addAndMakeVisible (closeButton);
    // Both calls hide the components that are not current, as the library's two views were made
    // visible above. They need the complete tables.
    selectSubPage (0);
    selectPage (0);
}

SetupPanel::~SetupPanel()
{
    // Detaches the list while it and the viewport both still exist, so that the viewport holds no
    // link to it when the members are destroyed.
    viewport.setViewedComponent (nullptr, false);
}

// A parameter the processor lacks still gives a row, but one that reads as off and ignores
// presses.
SettingsList::Row SetupPanel::parameterSwitch (const juce::String& title, const juce::String& detail, const juce::String& id,
                                               bool asUndoStep)
{
    SettingsList::Row row;
    row.title = title;
    row.detail = detail;
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter (id));
    row.isOn = [parameter] { return parameter != nullptr && parameter->getValue() > 0.5f; };
    row.setOn = [this, parameter, asUndoStep] (bool on) {
        if (parameter == nullptr)
            return;
        // The bracket goes around the whole gesture, so that the change falls inside one workspace
        // edit. Both tests read the same captured flag and so always pair up.
        if (asUndoStep)
            processor.workspace().beginEdit();
        setAsGesture (*parameter, on ? 1.0f : 0.0f);
        if (asUndoStep)
            processor.workspace().endEdit();
    };
    return row;
}

// The callbacks below use the parameter without a null check, which holds only because the method
// returns before building them when it is missing.
bool SetupPanel::addPlaceRow (std::vector<SettingsList::Row>& rows, const juce::String& parameterId, const juce::String& title)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters().getParameter (parameterId));
    if (parameter == nullptr)
        return false;
    SettingsList::Row row;
    row.title = title;
    row.detail = "pre: before the cabinet, as in a combo; post: after it, as on a studio recording";
    row.choices = { "PRE", "POST" };
    // The indices follow the order of choices: 0 is PRE, stored as 0.0, and 1 is POST, stored as
    // 1.0.
    row.selected = [parameter] { return parameter->getValue() > 0.5f ? 1 : 0; };
    row.select = [this, parameter] (int choice) {
        processor.workspace().beginEdit();
        setAsGesture (*parameter, choice == 1 ? 1.0f : 0.0f);
        processor.workspace().endEdit();
    };
    rows.push_back (std::move (row));
    return true;
}

void SetupPanel::addViewSwitch (std::vector<SettingsList::Row>& rows, const juce::String& title, const juce::String& detail,
                                const juce::Identifier& key)
{
    const auto& product = processor.product();
    // The two callbacks share this one value, which outlives the method and stays common to them
    // when the row is moved. It is read from the preferences only here, so a change made elsewhere
    // shows after the next rebuild.
    auto value = std::make_shared<bool> (prefs::readBool (product, key, false));
    SettingsList::Row row;
    row.title = title;
    row.detail = detail;
    row.isOn = [value] { return *value; };
    // Capturing product by reference binds to the object itself, not to the local name, so it
    // remains usable after this method returns. The value and the preference are written before
    // the callback, so a listener that reads them back finds the new state.
    row.setOn = [this, value, key, &product] (bool on) {
        *value = on;
        prefs::writeBool (product, key, on);
        if (onViewChanged)
            onViewChanged();
    };
    rows.push_back (std::move (row));
}

void SetupPanel::buildViewPage()
{
    const auto& product = processor.product();
    std::vector<SettingsList::Row> rows;
    SettingsList::Row spectra;
    spectra.title = "SHOW SPECTRA";
    spectra.detail = "the analyser behind every curve and picture";
    // Points at the live atomic flag instead of taking a copy as addViewSwitch does, so the list's
    // polling also notices changes made elsewhere.
    auto* cached = prefs::showSpectra (product);
    spectra.isOn = [cached] { return cached->load(); };
    spectra.setOn = [this, cached, &product] (bool on) {
        cached->store (on);
        prefs::writeBool (product, prefs::keys::showSpectra, on);
        if (onViewChanged)
            onViewChanged();
    };
    rows.push_back (std::move (spectra));
    // The row is offered only when there are tracks for this product's kind.
    if (demo::tracksAvailable (product.kind == ProductKind::bass))
        addViewSwitch (rows, "SHOW DEMO PLAYER", "the audition strip under the footer", keys::showDemoPlayer);
    addViewSwitch (rows, "EQ HANDS OVER THE CURVE", "the console's row of knobs sits above its picture, not below",
                   keys::eqRowOnTop);
    viewList.setRows (std::move (rows));
}

void SetupPanel::buildTunerPage()
{
    const auto& product = processor.product();
    std::vector<SettingsList::Row> rows;

    SettingsList::Row floor;
    floor.title = "LEVEL FLOOR";
    floor.detail = "the quietest the tuner still reads, dBFS - raise it if hum shows as a note";
    floor.choices = floorChoices;
    auto* floorCell = prefs::humtune::tunerFloorDb (product);
    // A stored floor that is not one of the four, such as -65, gives -1 and leaves every segment
    // unlit instead of showing a wrong one.
    floor.selected = [floorCell] {
        for (int i = 0; i < 4; ++i)
            if (floors[i] == *floorCell)
                return i;
        return -1;
    };
    floor.select = [floorCell, &product] (int choice) {
        if (! juce::isPositiveAndBelow (choice, 4))
            return;
        *floorCell = floors[choice];
        mirelka::appkit::SettingsStore::storeFor (product.name).set (prefs::keys::tunerFloorDb, floors[choice]);
    };
    rows.push_back (std::move (floor));

    SettingsList::Row display;
    display.title = "DISPLAY";
    display.detail = "a needle, or a strobe";
    display.choices = { "NEEDLE", "STROBE" };
    auto* displayCell = prefs::humtune::tunerDisplay (product);
    // Values other than 0 and 1 are turned into -1, so no segment is highlighted for them.
    display.selected = [displayCell] { return *displayCell == 0 || *displayCell == 1 ? *displayCell : -1; };
    display.select = [&product] (int choice) { prefs::humtune::setTunerDisplay (product, choice); };
    rows.push_back (std::move (display));

    SettingsList::Row tuning;
    tuning.title = "TUNING";
    tuning.detail = "the open strings poly reads";
    // Translates between a choice's position and its row in the full table: if the kind's rows
    // start at 5, choice 2 means row 7. Both callbacks copy the list because this local is gone by
    // the time they run.
    const auto kindRows = tuningRows (product.kind == ProductKind::bass);
    for (const int r : kindRows)
        tuning.choices.add (tuningText (tunerTunings[(size_t) r]));
    auto* tuningCell = prefs::humtune::tunerTuning (product);
    tuning.selected = [tuningCell, kindRows] {
        for (size_t i = 0; i < kindRows.size(); ++i)
            if (kindRows[i] == *tuningCell)
                return (int) i;
        // Reached when the stored row belongs to no tuning of this kind; the control then shows no
        // selection.
        return -1;
    };
    tuning.select = [kindRows, &product] (int choice) {
        // Hands over a pointer into the table, not a copy, so the table's entries must stay where
        // they are.
        if (juce::isPositiveAndBelow (choice, (int) kindRows.size()))
            prefs::humtune::setTunerTuning (product, &tunerTunings[(size_t) kindRows[(size_t) choice]]);
    };
    rows.push_back (std::move (tuning));
    tunerList.setRows (std::move (rows));
}

// The refresh comes before the panel is made visible, so the first paint has current values. The
// focus is requested last because JUCE gives it only to a component that is showing, and Escape
// arrives only with the focus.
void SetupPanel::open()
{
    if (auto& shown = pages_[(size_t) page]; shown.onShow)
        shown.onShow();
    setVisible (true);
    toFront (false);
    grabKeyboardFocus();
}

void SetupPanel::selectPage (int index)
{
    // An index out of range changes nothing, which keeps page valid for the unchecked access in
    // open.
    if (! juce::isPositiveAndBelow (index, (int) pages_.size()))
        return;
    page = index;
    for (size_t i = 0; i < pages_.size(); ++i)
        pages_[i].component->setVisible ((int) i == index);
    if (pages_[(size_t) index].onShow)
        pages_[(size_t) index].onShow();
    // Runs after the refresh, because that may have given a list new rows and with them a new
    // height.
    resized();
    repaint();
}

// Works whichever page is in front, since it only changes visibility inside the library holder;
// the choice is still there when LIBRARY is shown next.
void SetupPanel::selectSubPage (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) subPages_.size()))
        return;
    subPage = index;
    for (size_t i = 0; i < subPages_.size(); ++i)
        subPages_[i].component->setVisible ((int) i == index);
    if (subPages_[(size_t) index].onShow)
        subPages_[(size_t) index].onShow();
    resized();
    repaint();
}

bool SetupPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape together with Shift, Ctrl or Alt is not consumed, and false lets the key travel on to
    // the parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        setVisible (false);
        return true;
    }
    return false;
}

void SetupPanel::mouseDown (const juce::MouseEvent& e)
{
    // Tab bounds are kept in this panel's coordinates, so the position is converted to them first.
    const auto at = e.getEventRelativeTo (this).getPosition();
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i].tab.contains (at))
        {
            selectPage ((int) i);
            return;
        }
    if (page == 0)
        for (size_t i = 0; i < subPages_.size(); ++i)
            if (subPages_[i].tab.translated (library.getX(), library.getY()).contains (at))
            {
                selectSubPage ((int) i);
                return;
            }
    if (! card_.contains (at))
        setVisible (false);
}

// Gives exactly one rectangle per title, which resized relies on when indexing. Each tab is its
// text plus 22 px until the area runs out: in 100 px, texts of 40 and 50 get 62 and then 38, and
// any further tab has width 0.
std::vector<juce::Rectangle<int>> SetupPanel::tabsIn (juce::Rectangle<int> area, const juce::StringArray& titles)
{
    std::vector<juce::Rectangle<int>> tabs;
    int x = area.getX();
    for (const auto& title : titles)
    {
        const int width = juce::jmax (0, juce::jmin (trackedWidth (title) + 22, area.getRight() - x));
        tabs.emplace_back (x, area.getY(), width, area.getHeight());
        x += width;
    }
    return tabs;
}

void SetupPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    // At least 12 px of backdrop stay on each side: a panel 600 wide gives a card of 576, and from
    // 744 on it stays at 720.
    const int cw = juce::jmin (W - 24, 720), ch = juce::jmin (H - 24, 440);
    card_ = { (W - cw) / 2, (H - ch) / 2, cw, ch };
    const auto inner = card_.withTrimmedLeft (16).withTrimmedRight (16).withTrimmedTop (12).withTrimmedBottom (12);
    const int headerHeight = juce::jmin (inner.getHeight(), 30);
    auto header = inner.withHeight (headerHeight);
    const int closeCell = juce::jmin (header.getWidth(), 24);
    closeButton.setBounds (juce::Rectangle<int> (22, 22).withCentre (header.removeFromRight (closeCell).getCentre()));
    // The header is consumed from both ends, first the close button's cell and then the \"SETUP\"
    // title with its gap; the tabs share what remains.
    header.removeFromLeft (juce::jmin (header.getWidth(), trackedWidth ("SETUP") + 28));
    juce::StringArray titles;
    for (const auto& p : pages_)
        titles.add (p.title);
    const auto tabs = tabsIn (header, titles);
    for (size_t i = 0; i < pages_.size(); ++i)
        pages_[i].tab = tabs[i];

    // At the full card height of 440 the inner area is 416, so after a 30 px header and a 6 px gap
    // the page gets 380. The minimums keep every part from going negative in a tiny window.
    const int rest = inner.getHeight() - headerHeight;
    const int gap = juce::jmin (rest, 6);
    const juce::Rectangle<int> pageArea (inner.getX(), inner.getY() + headerHeight + gap, inner.getWidth(), rest - gap);
    for (const auto& p : pages_)
        p.component->setBounds (pageArea);
    // Ten pixels narrower than the page, which leaves room for the 8 px scroll bar. Position and
    // height are passed back unchanged, so the scroll offset and the rows' height survive a
    // layout.
    viewList.setBounds (viewList.getX(), viewList.getY(), juce::jmax (0, inner.getWidth() - 10), viewList.getHeight());

    // Must follow the loop above, which has just given the library its size.
    const int LW = library.getWidth(), LH = library.getHeight();
    const int subHeight = juce::jmin (LH, 24);
    juce::StringArray subTitles;
    for (const auto& p : subPages_)
        subTitles.add (p.title);
    const auto subTabs = tabsIn ({ 0, 0, LW, subHeight }, subTitles);
    for (size_t i = 0; i < subPages_.size(); ++i)
        subPages_[i].tab = subTabs[i];
    const int left = LH - subHeight;
    // Room for the single switch row at the bottom. Of 380 px, 24 go to the sub-tabs and 40 to
    // this list, leaving 316 for devices and irs, which share one area because only one of them is
    // visible.
    const int listHeight = juce::jmin (left, 40);
    libraryList.setBounds (0, LH - listHeight, LW, listHeight);
    devices.setBounds (0, subHeight, LW, left - listHeight);
    irs.setBounds (0, subHeight, LW, left - listHeight);
}

void SetupPanel::drawTabs (juce::Graphics& g, const std::vector<Page>& tabs, int current, juce::Point<int> offset) const
{
    const auto font = ui::font (13.0f);
    for (size_t i = 0; i < tabs.size(); ++i)
    {
        // The offset brings the bounds into panel coordinates: zero for the main tabs, the
        // library's position for the sub-tabs.
        const auto bounds = tabs[i].tab + offset;
        const bool isCurrent = (int) i == current;
        g.setColour (juce::Colour (isCurrent ? 0xffece9f6 : 0xffa6a2bd));
        face::drawTrackedText (g, tabs[i].title, bounds.toFloat(), font, tracking, juce::Justification::centred);
        if (isCurrent)
        {
            g.setColour (ui::theme::accent);
            // The underline is inset by 4 px at each end, and its width is held at 0 for tabs
            // squeezed below 8 px.
            g.fillRect ((float) bounds.getX() + 4.0f, (float) bounds.getBottom() - 2.0f,
                        (float) juce::jmax (bounds.getWidth() - 8, 0), 2.0f);
        }
    }
}

void SetupPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xc708080d));
    const auto cardArea = card_.toFloat();
    g.setColour (juce::Colour (0xff111119));
    g.fillRoundedRectangle (cardArea, 15.0f);
    g.setColour (ui::theme::accentLine);
    g.drawRoundedRectangle (cardArea.reduced (0.75f), 15.0f, 1.5f);

    const auto font = ui::font (13.0f);
    // Repeats the header height that resized works out from the card less its 12 px margins; the
    // two must change together or the title and tabs drift apart.
    const int headerHeight = juce::jmin (juce::jmax (card_.getHeight() - 24, 0), 30);
    g.setColour (juce::Colour (0xffece9f6));
    face::drawTrackedText (g, "SETUP",
                           juce::Rectangle<int> (card_.getX() + 16, card_.getY() + 12, juce::jmax (card_.getWidth() - 32, 0), headerHeight)
                               .toFloat(),
                           font, tracking, juce::Justification::centredLeft);
    drawTabs (g, pages_, page, {});

    // The note keeps 16 px clear of the last tab; where the tabs leave it less room than it
    // needs, it is drawn narrower rather than running into them.
    const int w = juce::jmin (juce::jmax (card_.getWidth() - 32, 0), 330);
    // Ends 46 px from the card's right edge, which clears the close button. On a 720 px card the
    // note has 300 px at first, before the tabs push its left edge in.
    juce::Rectangle<int> noteArea (card_.getRight() - 16 - w, card_.getY() + 12, juce::jmax (w - 30, 0), headerHeight);
    if (! pages_.empty())
        noteArea.setLeft (juce::jlimit (noteArea.getX(), noteArea.getRight(), pages_.back().tab.getRight() + 16));
    const juce::String note = page == 1 ? "THIS MACHINE ONLY" : "FOLDERS: THIS MACHINE";
    const float needed = face::trackedTextWidth (note, font, tracking) + 1.0f;
    // With 200 px needed and 150 available the factor is 0.75. It is applied to the tracking as
    // well as the font, so the gaps shrink along with the letters.
    const float squeeze = needed > (float) noteArea.getWidth() && needed > 0.0f ? (float) noteArea.getWidth() / needed : 1.0f;
    g.setColour (juce::Colour (0xff6f6b86));
    face::drawTrackedText (g, note, noteArea.toFloat(), font.withHorizontalScale (squeeze), tracking * squeeze,
                           juce::Justification::centredRight);
    if (page == 0)
        drawTabs (g, subPages_, subPage, library.getPosition());
}
