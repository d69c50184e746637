/*
 * Shows the cabinet response in use and lets the user change it: from the catalogue slots, the
 * user's own files, a menu over the lists, or files dropped on the block. A choice goes to the
 * processor, and refresh() then reads the processor's current response back to set the title, the
 * sketch and the wave view. syncView() copies the filter and trim parameters into the wave view,
 * whose callbacks write them through setParameter(). One index runs through the block: catalogue
 * entries first, user files straight after. The timer polls for a changed response, new files and
 * moving spectra.
 */
#include "editor/blocks/CabinetBlock.h"
#include "face/Showing.h"

#include "chain/ChainCore.h"
#include "editor/widgets/CabWindow.h"
#include "editor/widgets/OnFirst.h"
#include "face/Fonts.h"
#include "face/Theme.h"
#include "panel/Labels.h"
#include "panel/NameList.h"
#include "panel/ui/CabPicker.h"
#include "panel/ui/Sketch.h"
#include "processor/AmpProcessor.h"
#include "processor/ProductPrefs.h"
#include "synth/FactoryIrTable.h"
#include "synth/IrFiles.h"
#include "synth/IrLibrary.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour cabAccent { ui::theme::argb::hot };
const juce::Colour violet { ui::theme::argb::accent };
const juce::Colour captionGrey { 0xffa6a2bd };
const juce::Colour inputInk { 0xff7f93b5 };

// Each base leaves room for its list up to the next one, and applyIrMenuResult() tells the lists
// apart by these bases. User files come last because their number has no limit; maxPresets keeps
// the preset ids at 800 to 999.
constexpr int factoryId = 400, catalogueId = 500, builtInId = 600, presetId = 800, fileId = 1000;
constexpr int maxPresets = 200;
// Indexed by the plain value of the slope parameters, held to 0 to 4: 1 gives 12.
constexpr int slopes[] { 6, 12, 18, 24, 48 };

// The trim menu's ids; the fixed times are ids 2 to 6.
constexpr int trimOffId = 1, trimManualId = 7, phaseId = 10;
constexpr struct
{
    int id;
    double ms;
    const char* label;
} trimTimes[] { { 2, 25.0, "25 MS" },
                { 3, 50.0, "50 MS - DRY" },
                { 4, 100.0, "100 MS" },
                { 5, 200.0, "200 MS - WET" },
                { 6, 500.0, "500 MS" } };

// A fixed time needs room after it in the response, or the trim would cut nothing audible.
bool timeFits (double ms, double lengthMs)
{
    // A response of 200 ms allows 100 ms, since 180 is more than 100, but not 200 ms. A length of
    // 0 allows none.
    return lengthMs * 0.9 > ms;
}

bool isBass (const Product& product)
{
    return product.kind == ProductKind::bass;
}

int slopeIndex (float plain)
{
    return juce::jlimit (0, 4, (int) std::lround (plain));
}

const pallon::Panel::Catalogue& panelFor (const Product& product)
{
    return pallon::Panel::catalogueFor (isBass (product) ? 1 : 2);
}

juce::String text (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

juce::File userFolderOf (const AmpProcessor& processor)
{
    return processor.userIrFolder();
}

std::vector<juce::File> collectUserFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    // The order of the scan is the order of the user slots, of the user half of the shared index
    // and of the comparison in rescanUserIrs().
    device::IrLibrary::scan (folder).collectFiles (files);
    return { files.begin(), files.end() };
}

juce::String relativePath (const juce::File& file, const juce::File& folder)
{
    // Forward slashes on every platform make the result comparable with the from text of a loaded
    // response, which currentIndex() and irMenu() match it against.
    return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
}
} // namespace

//==============================================================================
CabinetBlock::Step::Step()
{
    setRepaintsOnMouseActivity (false);
}

CabinetBlock::Step::~Step() = default;

void CabinetBlock::Step::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void CabinetBlock::Step::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void CabinetBlock::Step::mouseDown (const juce::MouseEvent&)
{
    if (onStep)
        onStep (direction);
}

void CabinetBlock::Step::paint (juce::Graphics& g)
{
    const float cx = (float) getWidth() / 2.0f, cy = (float) getHeight() / 2.0f;
    // Signs the arrow: with direction 1 the tip lies 2.5 px right of the centre and the base 2.5
    // px left, with −1 the other way round.
    const float d = (float) direction * 2.5f;
    juce::Path arrowPath;
    arrowPath.addTriangle (cx + d, cy, cx - d, cy - 4.5f, cx - d, cy + 4.5f);
    g.setColour (isMouseOver() ? cabAccent : captionGrey);
    g.fillPath (arrowPath);
}

//==============================================================================
CabinetBlock::Sketch::Sketch (const pallon::Panel::Catalogue& c) : catalogue (c)
{
    // It lies over the wave view with the same bounds, so presses have to pass through to the view
    // below.
    setInterceptsMouseClicks (false, false);
}

CabinetBlock::Sketch::~Sketch() = default;

void CabinetBlock::Sketch::show (int boxIndex, const pallon::Panel::Setup& boxSetup)
{
    index = boxIndex;
    setup = boxSetup;
    picture.clear();
    repaint();
}

void CabinetBlock::Sketch::paint (juce::Graphics& g)
{
    picture.draw (g, getWidth(), getHeight(), [this] (juce::Graphics& layer) {
        // Leaves 14 px free above and 8 below: a height of 100 gives a sketch of 78. Under 22 px
        // the height is 0 instead of negative.
        const auto area = juce::Rectangle<float> (0.0f, 14.0f, (float) getWidth(), (float) std::max (getHeight() - 14 - 8, 0));
        pallon::CabPicker::paint (layer, catalogue, index, setup, area, 0.85f);
    });
}

//==============================================================================
CabinetBlock::CabinetBlock (AmpProcessor& p)
    : BlockFrame ("Cab", 0),
      processor (p),
      kind (device::Cabinets::kindFor (isBass (p.product()) ? 1 : 2)),
      panelSetup (panelFor (p.product())),
      sketch (panelSetup),
      spectraSetting (prefs::showSpectra (p.product()))
{
    // The editor's own catalogue goes to every drawing and label; the process-wide catalogue in
    // use is left alone, so a guitar and a bass editor in one host never read each other's list.
    CabWindow::useOurLook();
    // Index 0 is fed from the cabinet's input and 1 from its output; paintSpectra() draws them in
    // this order, so the output lies on top.
    spectra[0] = std::make_unique<face::SpectrumAnalyser>();
    spectra[1] = std::make_unique<face::SpectrumAnalyser>();
    startTimer (33);

    auto& tree = processor.parameters();
    if (auto* switchParameter = tree.getParameter ("cab_on"))
        attachPower (*switchParameter);

    if (isBass (processor.product()))
        if (auto* mixParameter = tree.getParameter ("cab_mix"))
        {
            // Made only for a bass product that declares cab_mix. layoutBody() goes by whether
            // mixRail exists, hiding the two filter switches and giving their room to the
            // catalogue slots.
            mixRail = std::make_unique<GuardRail> (*mixParameter, 0.0f, 100.0f);
            addAndMakeVisible (*mixRail);
            mixRail->configure (
                "MIX", [] (float v) { return juce::String ((int) std::nearbyint (v)) + "%"; }, 1.0f, 0);
            mixRail->setTooltip ("MIX: WET/DRY");
            mixRail->onGesture = [this] (bool starting) {
                if (starting)
                    processor.workspace().beginGesture ("MIX");
                else
                    processor.workspace().endGesture();
            };
            mixRail->onClickAt = [this] (juce::Point<int>) {
                if (onRightClick)
                    onRightClick();
            };
        }

    irSelector.fontHeight = 16.0f;
    irSelector.tracking = 0.15f;
    irSelector.boxed = false;
    irSelector.colourOverride = cabAccent;
    irSelector.onSelectorClick = [this] { showIrMenu(); };
    addAndMakeVisible (irSelector);
    reachWhenOff (irSelector);

    // Runs when cab_ir changes, be it by the user, the host or an undo. A chosen trim time is
    // carried to the new response, which the timer's own refresh does not do.
    if (auto* ir = tree.getParameter ("cab_ir"))
        irAttachment = std::make_unique<juce::ParameterAttachment> (*ir, [this] (float) { refresh (false, true); });

    const int count = catalogueSize();
    catalogueSlots.count = count;
    catalogueSlots.currentIndex = [this, count] {
        const int i = currentIndex();
        return i < count ? i : -1;
    };
    // A preview asks for the synthesis with the flag set and leaves chosen and the title alone;
    // onSelect goes through select(), which passes false and records the choice.
    catalogueSlots.onPreview = [this] (int n) {
        if (n >= 0 && n < catalogueSize())
            processor.requestCabSynth (catalogue()[(size_t) n].state, true);
    };
    catalogueSlots.onSelect = [this] (int n) { select (n); };
    addAndMakeVisible (catalogueSlots);
    cataloguePrev.direction = -1;
    catalogueNext.direction = 1;
    for (auto* s : { &cataloguePrev, &catalogueNext })
    {
        s->onStep = [this] (int d) { step (false, d); };
        addAndMakeVisible (*s);
    }

    // With 12 catalogue entries, index 14 is user slot 2, while entry 3 gives −9 and so −1.
    userSlots.currentIndex = [this] {
        const int i = currentIndex() - catalogueSize();
        return i < 0 ? -1 : i;
    };
    userSlots.onSelect = [this] (int n) { select (catalogueSize() + n); };
    userSlots.count = 0;
    userPrev.direction = -1;
    userNext.direction = 1;
    for (auto* s : { &userPrev, &userNext })
        s->onStep = [this] (int d) { step (true, d); };
    for (auto* c : std::initializer_list<juce::Component*> { &userSlots, &userPrev, &userNext })
    {
        addChildComponent (*c);
        c->setVisible (false);
    }
    rescanUserIrs();

    waveView.compactInfo = true;
    waveView.accent = cabAccent;
    waveView.waveColour = violet;
    waveView.filtersShown = true;
    waveView.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    waveView.paintOverlay = [this] (juce::Graphics& g, juce::Rectangle<float> area) { paintSpectra (g, area); };
    waveView.onTrimChanged = [this] (float fraction) { setParameter ("cab_trim", fraction); };
    waveView.onContextMenu = [this] { showTrimMenu(); };
    waveView.onHpfChanged = [this] (bool, float hz) { setParameter ("cab_hpf_hz", hz); };
    waveView.onLpfChanged = [this] (bool, float hz) { setParameter ("cab_lpf_hz", hz); };
    // Works on the rounded index, so a step of 1 from 18 goes to 24, and the clamp holds it at
    // either end of slopes.
    const auto slopeStep = [this] (const char* id, int n) {
        if (auto* slope = processor.parameters().getParameter (id))
            setParameter (id, (float) juce::jlimit (0, 4, (int) std::lround (slope->convertFrom0to1 (slope->getValue())) + n));
    };
    waveView.onHpfSlopeStep = [slopeStep] (int n) { slopeStep ("cab_hpf_slope", n); };
    waveView.onLpfSlopeStep = [slopeStep] (int n) { slopeStep ("cab_lpf_slope", n); };
    addAndMakeVisible (waveView);
    addAndMakeVisible (sketch);

    for (const char* id : { "cab_hpf_hz", "cab_lpf_hz", "cab_trim", "cab_trim_on", "cab_hpf_slope", "cab_lpf_slope" })
        if (auto* parameter = tree.getParameter (id))
            viewAttachments.push_back (std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float) { syncView(); }));

    const struct
    {
        const char* id;
        const char* caption;
        juce::Colour colour;
    } filters[] { { "cab_hpf_on", "HPF", cabAccent }, { "cab_lpf_on", "LPF", violet }, { "cab_phase", "\xc3\x98", cabAccent } };
    for (size_t j = 0; j < 3; ++j)
    {
        auto& t = toggles[j];
        const bool shown = j < 2; // the phase switch only carries its binding
        t.toggle.colour = filters[j].colour;
        addChildComponent (t.toggle);
        t.toggle.setVisible (shown);
        t.caption.setText (juce::String::fromUTF8 (filters[j].caption), juce::dontSendNotification);
        t.caption.setFont (ui::fontOf (face::typeface(), 12.0f));
        t.caption.setColour (juce::Label::textColourId, captionGrey);
        t.caption.setJustificationType (juce::Justification::centredLeft);
        t.caption.setInterceptsMouseClicks (false, false);
        addChildComponent (t.caption);
        t.caption.setVisible (shown);
        if (auto* parameter = tree.getParameter (filters[j].id))
        {
            // Follows changes from outside the toggle. After a press on it lit already equals
            // isOn(), so the callback only syncs the view and the change does not go round again.
            t.attachment = std::make_unique<juce::ParameterAttachment> (*parameter,
                                                                        [this, j] (float v) {
                                                                            auto& sw = toggles[j].toggle;
                                                                            const bool lit = v > 0.5f;
                                                                            if (lit != sw.isOn())
                                                                            {
                                                                                sw.setOn (lit, false);
                                                                                sw.repaint();
                                                                                if (sw.onChange)
                                                                                    sw.onChange (lit);
                                                                            }
                                                                            syncView();
                                                                        });
            t.toggle.onChange = [this, j] (bool lit) {
                if (toggles[j].attachment != nullptr)
                    toggles[j].attachment->setValueAsCompleteGesture (lit ? 1.0f : 0.0f);
            };
            t.attachment->sendInitialUpdate();
        }
    }

    // Forced, as nothing has been shown yet. No trim time is carried over, since the stored
    // cab_trim already belongs to this response.
    refresh (true, false);
    syncView();
}

CabinetBlock::~CabinetBlock()
{
    stopTimer();
}

const device::Cabinets::List& CabinetBlock::catalogue() const
{
    return device::Cabinets::list (kind);
}

int CabinetBlock::catalogueSize() const
{
    return (int) catalogue().size();
}

CabinetBlock::Step& CabinetBlock::arrow (bool userList, int direction)
{
    if (userList)
        return direction < 0 ? userPrev : userNext;
    return direction < 0 ? cataloguePrev : catalogueNext;
}

void CabinetBlock::setParameter (const char* id, float plain)
{
    // plain is in the parameter's own units, such as Hz or a slope index. Begin and end make a
    // single gesture for the host, and an id the product does not declare is passed over.
    if (auto* parameter = processor.parameters().getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        parameter->endChangeGesture();
    }
}

void CabinetBlock::pictureMenuIsBlockMenu()
{
    // Replaces the trim menu set in the constructor. onRightClick is looked up at the click, so
    // the owner may set it before or after this call.
    waveView.onContextMenu = [this] {
        if (onRightClick)
            onRightClick();
    };
}

juce::String CabinetBlock::relativeToUserFolder (const juce::File& file) const
{
    return relativePath (file, userFolderOf (processor));
}

//==============================================================================
int CabinetBlock::currentIndex() const
{
    // A synthesised cabinet comes first and has an index only if locate() places it in the
    // catalogue; built-ins and presets give −1, as no slot stands for them. A user file is found
    // by its path and counted on from the catalogue: with 12 entries, file 2 is 14. A factory
    // response gives −1 too.
    const auto cur = processor.currentCabinetIr();
    const auto s = processor.cabStateFor (cur);
    if (s.valid)
    {
        const auto where = locate (s.state, {});
        return where.list == 1 ? where.index : -1;
    }
    if (cur.userIr != nullptr)
        for (size_t i = 0; i < userIrFiles.size(); ++i)
            if (relativeToUserFolder (userIrFiles[i]) == cur.from)
                return catalogueSize() + (int) i;
    return -1;
}

CabinetBlock::ListChoice CabinetBlock::locate (const pallon::State& state, const device::Cabinets::List& presets) const
{
    // The remembered choice is tried first, because several entries may hold the same state and
    // the name picked should stay. It counts only while its state equals the current one, so
    // chosen needs no clearing when something else is loaded. A preset is recognised by its file,
    // not its index. After that the first match wins: catalogue (list 1), built-ins (2), presets
    // (3).
    if (chosen.list == 3)
        for (size_t i = 0; i < presets.size(); ++i)
            if (text (presets[i].file) == chosen.name && presets[i].state == state)
                return { 3, (int) i, chosen.name };
    if (chosen.list == 1 || chosen.list == 2)
    {
        const auto& list = chosen.list == 1 ? catalogue() : device::Cabinets::builtIn (kind);
        if (chosen.index >= 0 && chosen.index < (int) list.size() && list[(size_t) chosen.index].state == state)
            return chosen;
    }
    if (const int i = device::Cabinets::indexInList (kind, state); i >= 0)
        return { 1, i, {} };
    if (const int i = device::Cabinets::indexInBuiltIn (kind, state); i >= 0)
        return { 2, i, {} };
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].state == state)
            return { 3, (int) i, text (presets[i].file) };
    return {};
}

juce::String CabinetBlock::entryName (const ListChoice& where, const device::Cabinets::List& presets) const
{
    // List 3 indexes presets, so the caller has to pass the same list it gave locate(). An unknown
    // list or an index out of range gives an empty name, on which refresh() falls back to the
    // composed description.
    const device::Cabinets::List* list = where.list == 1   ? &catalogue()
                                         : where.list == 2 ? &device::Cabinets::builtIn (kind)
                                         : where.list == 3 ? &presets
                                                           : nullptr;
    if (list == nullptr || where.index < 0 || where.index >= (int) list->size())
        return {};
    return text ((*list)[(size_t) where.index].name);
}

device::Cabinets::List CabinetBlock::presetList() const
{
    auto presets = device::Cabinets::userCabinets (kind);
    auto builder = device::Cabinets::builderPresets (kind);
    presets.insert (presets.end(), builder.begin(), builder.end());
    return presets;
}

void CabinetBlock::select (int n)
{
    // n is the shared index: with 12 catalogue entries 3 asks for a synthesis and 13 loads user
    // file 1. A negative n, or one past the last file, does nothing.
    const int c = catalogueSize();
    if (n < 0)
        return;
    if (n < c)
    {
        chosen = { 1, n, {} };
        processor.requestCabSynth (catalogue()[(size_t) n].state, false);
        // Forced, because another entry with the same state changes the name to show but not the
        // response key.
        refresh (true, false);
    }
    else if (n - c < (int) userIrFiles.size())
    {
        processor.loadUserIr (userIrFiles[(size_t) (n - c)]);
        refresh (false, true);
    }
}

void CabinetBlock::choosePreset (const ListChoice& choice, const pallon::State& state)
{
    chosen = choice;
    processor.requestCabSynth (state, false);
    refresh (true, false);
}

void CabinetBlock::step (bool userList, int delta)
{
    // The files may have changed since the last scan, and both the count and the index below must
    // come from the same list.
    rescanUserIrs();
    const int c = catalogueSize();
    const int n = userList ? (int) userIrFiles.size() : c;
    if (n == 0)
        return;
    const int i = currentIndex();
    // When the current response is not in the list being stepped, the step enters that list from
    // an end: backwards at the last entry, forwards at the first.
    const bool outside = userList ? i < c : (i < 0 || i >= c);
    int target = 0;
    if (outside)
        target = delta <= 0 ? n - 1 : 0;
    else
    {
        const int j = userList ? i - c : i;
        // Wraps at both ends. The outer n is added because % keeps the sign: with n 5 and j 0, a
        // delta of −1 gives −1, then 4.
        target = (n + (delta + j) % n) % n;
    }
    select (userList ? target + c : target);
}

void CabinetBlock::stepCurrent (int delta)
{
    // Stays among the user files when one of them is in use; otherwise, even for a built-in or no
    // response, it steps the catalogue.
    step (currentIndex() >= catalogueSize(), delta);
}

void CabinetBlock::rescanUserIrs()
{
    ++scans;
    // Compared in scan order. An unchanged folder ends the call here, so the timer and the menu
    // can ask often without repainting the slots for nothing.
    auto files = collectUserFiles (userFolderOf (processor));
    if (files == userIrFiles)
        return;
    userIrFiles = std::move (files);
    userSlots.count = (int) userIrFiles.size();
    userSlots.refresh();
    userSlots.repaint();
    const bool show = ! userIrFiles.empty();
    // Only appearing or vanishing moves the layout: the strip takes up to 28 px from the picture,
    // while a changed count stays within the slots.
    if (show != userSlots.isVisible())
    {
        for (auto* c : std::initializer_list<juce::Component*> { &userSlots, &userPrev, &userNext })
            c->setVisible (show);
        resized();
    }
}

juce::String CabinetBlock::composedDescription (const pallon::State& s) const
{
    // Names a cabinet no list knows by its parts. The back and speaker appear only where they
    // differ from the box's own, so a box with its usual fittings reads as its size alone; the
    // microphones that are on follow the dot, two of them joined as A+B.
    const auto& panel = panelSetup;
    const int d = pallon::Panel::catalogueIndexOf (panel, s.box);
    juce::String out;
    // The panel's tables are read by index, so a box they lack is shown by its bare key.
    if (d < 0)
        out = text (s.box);
    else
    {
        const auto& entry = panel.cabinets[(size_t) d];
        out = text (pallon::Panel::sizeLabel (panel, d));
        static const char* const backs[] { "CLOSED", "PORTED", "OPEN", "HALF" };
        if (s.back >= 0 && s.back < 4 && s.back != pallon::Panel::catalogueBack (panel, d))
            out << " " << backs[s.back];
        if (const int sp = pallon::NameList::indexOf (panel.speakerChoices, s.speaker);
            sp >= 0 && s.speaker != entry.speakerKey && sp < (int) panel.speakerLabels.size())
            out << " " << text (panel.speakerLabels[(size_t) sp]);
        if (s.wall)
            out << " WALL";
        if (! s.cone.empty())
            out << " " << text (pallon::upperCase (s.cone));
        if (const int r = pallon::NameList::indexOf (panel.rooms, s.room); r >= 0 && r < (int) panel.roomLabels.size())
            out << " " << text (panel.roomLabels[(size_t) r]);
    }
    out << juce::String::fromUTF8 (" \xc2\xb7 ");
    if (s.a.on)
        out << text (pallon::Panel::micLabel (panel, d, s.a.model));
    if (s.a.on && s.b.on)
        out << "+";
    if (s.b.on)
        out << text (pallon::Panel::micLabel (panel, d, s.b.model));
    return out;
}

void CabinetBlock::refresh (bool force, bool reapplyTrim)
{
    // The key joins the response's identity and its name. Without force an unchanged key ends the
    // call, which lets the timer ask at each tick. Further down the order matters: the response is
    // loaded before the trim and syncView() use its length, and the layout comes last because the
    // selector's width follows the new title.
    const auto cur = processor.currentCabinetIr();
    const auto key = cur.toText() + "|" + cur.name;
    if (! force && key == lastIrKey)
        return;
    lastIrKey = key;
    const auto s = processor.cabStateFor (cur);

    juce::String shown = "NO IR";
    if (cur.userIr != nullptr)
        shown = cur.name;
    else if (cur.factoryIndex >= 0 && cur.factoryIndex <= 30
             && factoryIrTable()[(size_t) cur.factoryIndex].bass == isBass (processor.product()))
        shown = factoryIrTable()[(size_t) cur.factoryIndex].displayName;
    if (s.valid)
    {
        const auto presets = presetList();
        const auto where = locate (s.state, presets);
        const auto name = entryName (where, presets);
        shown = where.list >= 1 && name.isNotEmpty() ? name : composedDescription (s.state);
    }

    catalogueSlots.refresh();
    userSlots.refresh();
    title = shown;
    irSelector.setItems ({ { title, 0, false } });
    irSelector.setSelected (0);
    irSelector.repaint();

    const auto view = pallon::cabinetSketch (panelSetup, s.valid ? std::optional<pallon::State> (s.state) : std::nullopt);
    sketch.show (view.index, view.setup);

    if (cur.userIr != nullptr)
        waveView.loadFromMemory (cur.userIr->getData(), cur.userIr->getSize());
    else if (const auto bytes = AmpProcessor::factoryIrFor (processor.product(), cur.factoryIndex))
        waveView.loadFromMemory (bytes->getData(), bytes->getSize());
    else
        waveView.loadFromMemory (nullptr, 0); // "NO IR" shows no response, not the last one

    // A chosen time carries over: the new response is trimmed to the same length in ms. A
    // response a restored state brings comes with that state's own trim.
    if (reapplyTrim && trimMode == trimTimed && waveView.lengthMs() > 0.0 && ! processor.restoringState())
        setParameter ("cab_trim", (float) juce::jlimit (0.001, 1.0, trimMs / waveView.lengthMs()));
    syncView();
    resized();
}

namespace
{
float plainValue (AmpProcessor& processor, const char* id, float fallback)
{
    auto* p = processor.parameters().getParameter (id);
    return p == nullptr ? fallback : p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue()));
}
} // namespace

void CabinetBlock::syncView()
{
    const auto plain = [this] (const char* id, float fallback) { return plainValue (processor, id, fallback); };
    waveView.hpfOn = plain ("cab_hpf_on", 0.0f) > 0.5f;
    waveView.lpfOn = plain ("cab_lpf_on", 0.0f) > 0.5f;
    waveView.hpfHz = plain ("cab_hpf_hz", 80.0f);
    waveView.hpfMinHz = 0.0f;
    waveView.hpfMaxHz = 1000.0f;
    waveView.lpfHz = plain ("cab_lpf_hz", 7000.0f);
    waveView.lpfMinHz = 1200.0f;
    waveView.lpfMaxHz = 20000.0f;
    waveView.hpfSlope = slopes[slopeIndex (plain ("cab_hpf_slope", 1.0f))];
    waveView.lpfSlope = slopes[slopeIndex (plain ("cab_lpf_slope", 1.0f))];

    // Only what the view draws is held at its minimum; cab_trim itself is not written here.
    waveView.trimFraction = juce::jlimit (waveView.minTrimFraction(), 1.0f, plain ("cab_trim", 1.0f));
    // applyTrimChoice() sets the mode itself and then writes parameters whose attachments end up
    // here. Deriving after the first write could read a cab_trim_on that is still off and throw
    // the new mode away.
    if (! applyingTrim)
        deriveTrimMode();

    const bool trimOn = plain ("cab_trim_on", 0.0f) > 0.5f;
    if (waveView.lengthMs() > 0.0)
    {
        // Only switching the trim on zooms to it; later syncs leave the user's zoom alone.
        if (trimOn && ! lastTrimOn && ! applyingTrim)
            waveView.zoomToTrim();
        // Kept back until there is a response, so a trim that was on before the first one loads
        // still gets its zoom.
        lastTrimOn = trimOn;
    }
    // The view is told it shows the trim before it is pulled into the span: pulling it writes
    // cab_trim, whose sync must not pull it again.
    const bool wasShown = waveView.trimShown;
    waveView.trimShown = trimOn;
    if (trimOn && ! wasShown)
        waveView.clampTrimToView();

    waveView.manualTrim = trimMode == trimManual;
    waveView.updateCursor();
    waveView.repaint();
}

bool CabinetBlock::showsCurrentResponse() const
{
    // The key is text, a bar and the name; only the text is compared. It differs from the
    // processor's between a change there and the refresh() that follows it.
    const auto shown = lastIrKey.containsChar ('|') ? lastIrKey.upToFirstOccurrenceOf ("|", false, false) : lastIrKey;
    return shown == processor.currentCabinetIr().toText();
}

void CabinetBlock::deriveTrimMode()
{
    // Works the mode back from the parameters, for changes that do not come from the trim menu.
    // Nothing read here tells manual from timed, so manual, once chosen, stays until the trim is
    // switched off or a time is picked.
    if (plainValue (processor, "cab_trim_on", 0.0f) < 0.5f)
    {
        trimMode = trimOff;
        return;
    }
    const double length = waveView.lengthMs();
    // A trim read against a response the view does not show yet would name the wrong time.
    if (length <= 0.0 || trimMode == trimManual || ! showsCurrentResponse())
        return;
    // A fraction of 0.25 on a 400 ms response is 100 ms.
    double ms = plainValue (processor, "cab_trim", 1.0f) * length;
    // A time longer than the response is held as a fraction of 1: with 100 ms chosen and 80 ms of
    // response, ms is 80 and equals the smaller of the two. trimMs stays 100, so the next longer
    // response gets 100 ms again.
    if (trimMode == trimTimed && std::abs (ms - std::min (length, trimMs)) < 1.0)
        return;
    // Snapping 99.6 to exactly 100 lets trimMenu() tick the entry. A value near none of the times
    // is kept as it is and ticks nothing.
    for (const auto& t : trimTimes)
        if (std::abs (ms - t.ms) < 1.0)
        {
            ms = t.ms;
            break;
        }
    trimMs = ms;
    trimMode = trimTimed;
}

juce::PopupMenu CabinetBlock::trimMenu() const
{
    const double length = waveView.lengthMs();
    juce::PopupMenu menu;
    menu.addSectionHeader ("TRIM");
    menu.addItem (trimOffId, "OFF", true, trimMode == trimOff);
    menu.addItem (trimManualId, "MANUAL", true, trimMode == trimManual);
    menu.addSeparator();
    for (const auto& t : trimTimes)
        menu.addItem (t.id, t.label, timeFits (t.ms, length),
                      trimMode == trimTimed && juce::approximatelyEqual (trimMs, t.ms));
    menu.addSeparator();
    menu.addItem (phaseId, juce::String::fromUTF8 ("\xc3\x98 INVERT PHASE"), true, toggles[2].toggle.isOn());
    return menu;
}

void CabinetBlock::showTrimMenu()
{
    // The answer may come when the block is already gone, hence the SafePointer below. The empty
    // rectangle places the menu at the mouse.
    const auto at = juce::Desktop::getMousePosition();
    onfirst::show (trimMenu(), this, juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 0, 0 }),
                   [safe = juce::Component::SafePointer<CabinetBlock> (this)] (int id) {
                       if (safe != nullptr)
                           safe->applyTrimChoice (id);
                   });
}

void CabinetBlock::applyTrimChoice (int id)
{
    if (id <= 0)
        return;
    if (id == phaseId)
    {
        // The hidden toggle carries the binding to cab_phase, so the menu flips that instead of
        // writing the parameter itself.
        toggles[2].toggle.toggle();
        return;
    }
    const double length = waveView.lengthMs();
    const auto* time = std::find_if (std::begin (trimTimes), std::end (trimTimes), [id] (const auto& t) { return t.id == id; });
    const bool fixed = time != std::end (trimTimes);
    if (id != trimOffId && id != trimManualId && ! fixed)
        return;
    // A time the menu showed disabled (the response too short, or none) changes nothing.
    if (fixed && ! timeFits (time->ms, length))
        return;

    // Holds to the end of the method, so neither the syncs set off by the writes below nor the
    // last syncView() derive a mode or zoom a second time.
    const juce::ScopedValueSetter<bool> applying (applyingTrim, true);
    float onValue = 1.0f;
    if (id == trimOffId)
    {
        trimMode = trimOff;
        waveView.setViewTarget (0.0);
        if (waveView.trimShown)
            waveView.clampTrimToView();
        waveView.repaint();
        onValue = 0.0f;
    }
    else if (id == trimManualId)
    {
        trimMode = trimManual;
        waveView.zoomToTrim();
    }
    else
    {
        // For 100 ms on a 400 ms response cab_trim becomes 0.25. It is written before cab_trim_on,
        // so the trim does not come on with the previous length, and before zoomToTrim(), since
        // the sync it sets off gives the view the new fraction.
        trimMode = trimTimed;
        trimMs = time->ms;
        setParameter ("cab_trim", (float) juce::jlimit (0.001, 1.0, trimMs / length));
        waveView.zoomToTrim();
    }
    setParameter ("cab_trim_on", onValue);
    syncView();
}

//==============================================================================
juce::PopupMenu CabinetBlock::irMenu (const AmpProcessor& processor, std::vector<juce::File>& files,
                                      device::Cabinets::List* presets)
{
    // Builds the menu in the order catalogue, builder, factory responses, user files. Each id is a
    // base plus an index, so files and presets are handed back for reading the answer; a list
    // scanned at another time might not match the ids.
    const int& kind = device::Cabinets::kindFor (isBass (processor.product()) ? 1 : 2);
    const auto cur = processor.currentCabinetIr();
    const auto folder = processor.userIrFolder();
    const auto tree = device::IrLibrary::scan (folder);
    const auto s = processor.cabStateFor (cur);
    const int ticked = s.valid ? device::Cabinets::indexInList (kind, s.state) : -1;

    juce::PopupMenu menu;
    const auto& list = device::Cabinets::list (kind);
    for (int i = 0; i < (int) list.size(); ++i)
        menu.addItem (juce::PopupMenu::Item (text (list[(size_t) i].name))
                          .setID (catalogueId + i)
                          .setTicked (i == ticked)
                          .setColour (cabAccent));

    // The builder's presets by style, then name; the plain "Typical" ones stay in the catalogue.
    juce::PopupMenu builder;
    const auto& builtIns = device::Cabinets::builtIn (kind);
    // Positions are sorted instead of entries, so an id still gives the index in the list of
    // built-ins that applyIrMenuResult() reads.
    std::vector<int> order;
    for (int i = 0; i < (int) builtIns.size(); ++i)
        if (builtIns[(size_t) i].style != "Typical")
            order.push_back (i);
    // Stable, so entries with equal style and name keep the list's order. Equal styles must end up
    // side by side for the grouping below.
    std::stable_sort (order.begin(), order.end(),
                      [&] (int a, int b) {
                          const auto &x = builtIns[(size_t) a], &y = builtIns[(size_t) b];
                          return x.style != y.style ? x.style < y.style : x.name < y.name;
                      });
    // The header has no increment: the inner loop moves k past the whole style. It takes at least
    // the entry k stands on, so the loop ends. Styles A, A, B give one group of two and one of
    // one.
    for (size_t k = 0; k < order.size();)
    {
        const auto& style = builtIns[(size_t) order[k]].style;
        juce::PopupMenu group;
        for (; k < order.size() && builtIns[(size_t) order[k]].style == style; ++k)
            group.addItem (juce::PopupMenu::Item (text (builtIns[(size_t) order[k]].name))
                               .setID (builtInId + order[k])
                               .setColour (cabAccent));
        if (group.getNumItems() > 0)
            builder.addSubMenu (text (pallon::upperCase (style)), group);
    }
    // Cut before the items are made, so the ids and the list handed back cover the same entries.
    auto saved = device::Cabinets::builderPresets (kind);
    if ((int) saved.size() > maxPresets)
        saved.resize ((size_t) maxPresets);
    if (! saved.empty())
    {
        builder.addSeparator();
        builder.addSectionHeader ("MY PRESETS");
        for (int i = 0; i < (int) saved.size(); ++i)
            builder.addItem (
                juce::PopupMenu::Item (text (saved[(size_t) i].name)).setID (presetId + i).setColour (cabAccent));
    }
    if (presets != nullptr)
        *presets = std::move (saved);
    bool builderHasItems = false;
    for (juce::PopupMenu::MenuItemIterator it (builder); it.next();)
        builderHasItems = builderHasItems || ! it.getItem().isSeparator;
    if (builderHasItems)
    {
        menu.addSeparator();
        menu.addSubMenu ("BUILDER", builder);
    }

    // The factory responses the product's factory data holds, by their folder in it.
    const auto& table = factoryIrTable();
    juce::PopupMenu factory;
    // A group's first row gathers the later rows of the same group, and rows whose group came
    // earlier are skipped. Groups A, B, A give A with rows 0 and 2, then B with row 1, so the
    // table need not be sorted.
    for (size_t g = 0; g < table.size(); ++g)
    {
        const juce::String group (table[g].group);
        bool seen = false;
        for (size_t e = 0; e < g; ++e)
            seen = seen || group == table[e].group;
        if (seen)
            continue;
        juce::PopupMenu rows;
        bool holdsCurrent = false;
        for (size_t i = g; i < table.size(); ++i)
        {
            if (group != table[i].group || ! AmpProcessor::offersFactoryIr (processor.product(), (int) i))
                continue;
            const bool current = cur.userIr == nullptr && cur.factoryIndex == (int) i;
            rows.addItem (juce::PopupMenu::Item (table[i].displayName)
                              .setID (factoryId + (int) i)
                              .setTicked (current)
                              .setColour (cabAccent));
            holdsCurrent = holdsCurrent || current;
        }
        if (rows.getNumItems() > 0)
            factory.addSubMenu (group.toUpperCase(), rows, true, nullptr, holdsCurrent);
    }
    if (factory.getNumItems() > 0)
    {
        menu.addSeparator();
        menu.addSubMenu ("FACTORY IRS", factory, true, nullptr, cur.userIr == nullptr);
    }

    // Emptied first, because a file's id is its place in this vector: the first one gets 1000.
    files.clear();
    if (tree.fileCount() > 0)
    {
        if (menu.getNumItems() > 0)
            menu.addSeparator();
        const auto currentFrom = cur.userIr != nullptr ? cur.from : juce::String();
        // A std::function, since the lambda calls itself for subfolders. It returns whether the
        // node holds the response in use, and that ticks each folder on the way down to it.
        std::function<bool (const device::IrLibrary::Node&, juce::PopupMenu&)> addChildren;
        addChildren = [&] (const device::IrLibrary::Node& node, juce::PopupMenu& into) {
            bool holdsCurrent = false;
            for (const auto& child : node.children)
            {
                if (child.isFolder)
                {
                    if (child.fileCount() == 0)
                        continue;
                    juce::PopupMenu sub;
                    const bool inside = addChildren (child, sub);
                    into.addSubMenu (child.file.getFileName(), sub, true, nullptr, inside);
                    holdsCurrent = holdsCurrent || inside;
                    continue;
                }
                files.push_back (child.file);
                const bool current = currentFrom.isNotEmpty() && relativePath (child.file, folder) == currentFrom;
                into.addItem (juce::PopupMenu::Item (child.file.getFileNameWithoutExtension())
                                  .setID (fileId + (int) files.size() - 1)
                                  .setTicked (current)
                                  .setColour (cabAccent));
                holdsCurrent = holdsCurrent || current;
            }
            return holdsCurrent;
        };
        addChildren (tree, menu);
    }
    return menu;
}

void CabinetBlock::showIrMenu()
{
    rescanUserIrs();
    // Shared with the callback, which may run after this method has returned. It reads these lists
    // and not userIrFiles, which the timer may replace while the menu is open.
    auto files = std::make_shared<std::vector<juce::File>>();
    auto presets = std::make_shared<device::Cabinets::List>();
    const auto menu = irMenu (processor, *files, presets.get());
    onfirst::show (menu, this, juce::PopupMenu::Options().withTargetComponent (&irSelector),
                   [safe = juce::Component::SafePointer<CabinetBlock> (this), files, presets] (int id) {
                       if (safe != nullptr && id > 0)
                           safe->applyIrMenuResult (id, *files, *presets);
                   });
}

void CabinetBlock::applyIrMenuResult (int id, const std::vector<juce::File>& files, const device::Cabinets::List& presets)
{
    // The bases are tested from the highest down, so each branch needs just its lower bound: 612
    // fails the first two tests and is built-in 12.
    if (id >= fileId)
    {
        if (id - fileId < (int) files.size())
            processor.loadUserIr (files[(size_t) (id - fileId)]);
        refresh (false, true);
    }
    else if (id >= presetId)
    {
        if (id - presetId < (int) presets.size())
        {
            const auto& preset = presets[(size_t) (id - presetId)];
            // The index is −1 because this menu's list counts only the builder's presets, while
            // presetList() puts the user cabinets before them. locate() finds the entry by its
            // file instead.
            choosePreset ({ 3, -1, text (preset.file) }, preset.state);
        }
    }
    else if (id >= builtInId)
    {
        const auto& builtIns = device::Cabinets::builtIn (kind);
        if (id - builtInId < (int) builtIns.size())
            choosePreset ({ 2, id - builtInId, {} }, builtIns[(size_t) (id - builtInId)].state);
    }
    else if (id >= catalogueId)
        select (id - catalogueId);
    else if (id >= factoryId)
    {
        // Enclosing the choice in one edit makes it a single undo step.
        auto& workspace = processor.workspace();
        workspace.beginEdit();
        processor.chooseFactoryIr (id - factoryId);
        workspace.endEdit();
        refresh (false, true);
    }
}

//==============================================================================
void CabinetBlock::layoutBody (juce::Rectangle<int> body)
{
    // Pieces are cut off b in turn: mix rail, bottom row, user strip, and the picture gets the
    // rest. The repeated std::min keeps each piece within what is left, so a tiny body ends in
    // empty rectangles. A body 200 px high leaves 172 px for the picture, or 144 with the user
    // strip.
    auto b = body;
    showTitle = b.getWidth() >= 300;

    const auto slot = headerSlot();
    const int titleWidth = std::min (irSelector.preferredWidth(), slot.getWidth());
    irSelector.setBounds (slot.getX() + (slot.getWidth() - titleWidth) / 2, slot.getY(), titleWidth, slot.getHeight());
    headerGap = irSelector.getBounds();

    if (mixRail != nullptr)
    {
        const int w = std::min ({ b.getWidth(), mixRail->preferredWidth });
        mixRail->setBounds (b.removeFromRight (w));
        b.removeFromRight (std::min (8, b.getWidth()));
    }

    // Measured after the rail is taken off: a 320 px body with a 60 px rail has 252 left and
    // counts as narrow.
    const bool wide = b.getWidth() >= 300;
    for (int j = 0; j < 2; ++j)
    {
        toggles[(size_t) j].caption.setVisible (wide);
        toggles[(size_t) j].toggle.setTooltip (wide ? juce::String() : juce::String (j == 0 ? "HPF" : "LPF"));
    }

    const int r = std::min (20, b.getHeight());
    const auto row = b.removeFromBottom (r);
    b.removeFromBottom (std::min (8, b.getHeight()));

    if (userSlots.isVisible())
    {
        const int s = std::min (20, b.getHeight());
        auto strip = b.removeFromBottom (s);
        if (mixRail == nullptr)
            strip = strip.withTrimmedLeft (std::min (8, strip.getWidth())).withTrimmedRight (std::min (8, strip.getWidth()));
        userPrev.setBounds (strip.removeFromLeft (std::min (16, strip.getWidth())));
        userNext.setBounds (strip.removeFromRight (std::min (16, strip.getWidth())));
        userSlots.setBounds (strip);
        b.removeFromBottom (std::min (8, b.getHeight()));
    }

    const int switchY = row.getY() + (r - 16) / 2;
    auto middle = row;
    if (! wide)
    {
        const int left = std::min (30, middle.getWidth());
        // The switch keeps its 30 px even in a narrower place and then overhangs it on both sides.
        toggles[0].toggle.setBounds (middle.getX() + (left - 30) / 2, switchY, 30, 16);
        middle.removeFromLeft (left);
        const int k = std::min (30, middle.getWidth());
        toggles[1].toggle.setBounds (middle.getRight() - k + (k - 30) / 2, switchY, 30, 16);
        middle.removeFromRight (k);
    }
    else
    {
        const auto group = [&] (juce::Rectangle<int> g, FilterToggle& t) {
            const int sw = std::min (30, g.getWidth());
            t.toggle.setBounds (g.getX() + (sw - 30) / 2, switchY, 30, 16);
            const int gap = std::min (6, g.getWidth() - sw);
            t.caption.setBounds (g.getX() + sw + gap, row.getY(), std::max (0, g.getWidth() - sw - gap), r);
        };
        const int g = std::min (70, middle.getWidth());
        group (middle.removeFromLeft (g), toggles[0]);
        const int g2 = std::min (70, middle.getWidth());
        group (middle.removeFromRight (g2), toggles[1]);
    }
    // Has to come after the captions were shown by width above, or a wide bass block would show
    // them again.
    if (mixRail != nullptr)
        for (int j = 0; j < 2; ++j)
        {
            toggles[(size_t) j].toggle.setVisible (false);
            toggles[(size_t) j].caption.setVisible (false);
        }

    // On a 400 px body the two 70 px groups leave 260, the 8 px margins 244 and the two arrows 212
    // for the slots. With a mix rail the strip spans the whole row.
    auto strip = mixRail == nullptr ? middle.withTrimmedLeft (std::min (8, middle.getWidth()))
                                          .withWidth (std::max (0, middle.getWidth() - 16))
                                    : row.withX (b.getX()).withWidth (b.getWidth());
    cataloguePrev.setBounds (strip.removeFromLeft (std::min (16, strip.getWidth())));
    catalogueNext.setBounds (strip.removeFromRight (std::min (16, strip.getWidth())));
    catalogueSlots.setBounds (strip);

    waveView.setBounds (b);
    sketch.setBounds (b);
}

void CabinetBlock::paintOverChildren (juce::Graphics& g)
{
    if (! dragHover)
        return;
    g.setColour (cabAccent);
    // The inset of 1.5 keeps the 2 px stroke inside the block, from 0.5 to 2.5 px off the edge.
    // Painted from here, the children cannot cover it.
    g.drawRoundedRectangle (1.5f, 1.5f, (float) std::max (getWidth() - 3, 0), (float) std::max (getHeight() - 3, 0), 6.0f,
                            2.0f);
}

//==============================================================================
bool CabinetBlock::isInterestedInFileDrag (const juce::StringArray& files)
{
    // A single folder, zip or response file is enough for the whole drag to be accepted, whatever
    // lies beside it.
    for (const auto& path : files)
    {
        const juce::File f (path);
        if (f.isDirectory() || f.hasFileExtension ("zip") || device::IrLibrary::isIrFile (f))
            return true;
    }
    return false;
}

void CabinetBlock::fileDragEnter (const juce::StringArray&, int, int)
{
    dragHover = true;
    repaint();
}

void CabinetBlock::fileDragExit (const juce::StringArray&)
{
    dragHover = false;
    repaint();
}

void CabinetBlock::filesDropped (const juce::StringArray& files, int, int)
{
    dragHover = false;
    repaint();
    const auto folder = userFolderOf (processor);
    int added = 0;
    for (const auto& path : files)
        added += irfiles::importFiles (juce::File (path), folder);
    if (added <= 0)
        return;
    // Kept to tell which files are new. The rescan has to come before select(), which looks the
    // file up in userIrFiles. With a and c before and a, b, c after, b is selected as file 1; of
    // several new files the first in scan order is taken.
    const auto before = userIrFiles;
    rescanUserIrs();
    for (size_t i = 0; i < userIrFiles.size(); ++i)
        if (std::find (before.begin(), before.end(), userIrFiles[i]) == before.end())
        {
            select (catalogueSize() + (int) i);
            return;
        }
}

//==============================================================================
void CabinetBlock::timerCallback()
{
    refresh (false, false);
    // 90 ticks of 33 ms look into the folder about every 3 seconds, and the count stands still
    // while the block is not showing.
    if (face::showing (*this))
        if (--rescanCountdown <= 0)
        {
            rescanCountdown = 90;
            rescanUserIrs();
        }
    if (isOn() && face::showing (waveView))
    {
        auto& chain = processor.chain();
        // Repainted only when a spectrum moved on screen, by a frame or by its fall.
        face::feed (*spectra[0], chain.tap (chain::ChainCore::Tap::cabinetInput), 11);
        face::feed (*spectra[1], chain.tap (chain::ChainCore::Tap::cabinetOutput), 11);
        if (spectraShown.check (spectraSetting, waveView) && (! spectra[0]->resting() || ! spectra[1]->resting()))
            waveView.repaint();
    }
}

void CabinetBlock::paintSpectra (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // A null setting counts as on, so the spectra are drawn unless a setting exists and is off.
    if (spectraSetting != nullptr && ! spectraSetting->load())
        return;
    const float x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
    const face::FreqAxis axis { w, h };
    // Before playback is prepared the rate may be 0, which the floor keeps out of the frequency
    // mapping.
    const double rate = std::max (processor.getSampleRate(), 8000.0);
    const struct
    {
        juce::Colour colour;
        float top, bottom, line;
    } inks[] { { inputInk, 0.14f, 0.02f, 0.3f }, { cabAccent, 0.18f, 0.02f, 0.55f } };
    for (size_t i = 0; i < 2; ++i)
    {
        // fill is closed along the bottom edge for the gradient, while held collects the line on
        // its own, so the stroke does not run along that edge.
        juce::Path fill, held;
        fill.startNewSubPath (x0, y0 + h);
        bool first = true;
        face::SpectrumSink sink { fill, area, first, held };
        face::FreqAxis::spectrumPoints (*spectra[i], axis, rate, 4.5, 1000.0, sink);
        fill.lineTo (x0 + w, y0 + h);
        fill.closeSubPath();
        const auto& ink = inks[i];
        g.setGradientFill (juce::ColourGradient (ink.colour.withAlpha (ink.top), 0.0f, y0 + 0.3f * h,
                                                 ink.colour.withAlpha (ink.bottom), 0.0f, y0 + h, false));
        g.fillPath (fill);
        g.setColour (ink.colour.withAlpha (ink.line));
        g.strokePath (held, juce::PathStrokeType (1.0f));
    }
}
