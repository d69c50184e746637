/*
 * Draws the editor into PNG files and gathers the JSON document that says where its parts lie.
 * write leads the export: freeze fixes the parameters and the editor, the describers add places,
 * sprites, poster patches and parts to hide, the whole editor is drawn without those parts, and
 * thaw undoes the changes before the document is saved. setParam keeps first values in savedValues
 * and freeze stacks undo actions in restorers; thaw uses up both. Whole-editor pictures come from
 * renderEditor and single parts from spriteOf, while placeOf turns component areas into stage
 * units.
 */
#include "editor/WebFaceplate.h"

#include "chain/BlockTable.h"
#include "editor/AmpEditor.h"
#include "editor/RiffPlayer.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "face/WebJson.h"
#include "processor/AmpChannels.h"
#include "processor/AmpProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/ProductPrefs.h"

#include <cmath>

namespace
{
/** The nearest whole number, halves to the even one. */
int evenRound (double v)
{
    // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return (int) std::nearbyint (v);
}

/** The editor's processor: the editor is made only for an AmpProcessor. */
AmpProcessor& processorOf (AmpEditor& editor)
{
    // A cast to a reference has no null result: a processor of another type would throw
    // std::bad_cast.
    return dynamic_cast<AmpProcessor&> (*editor.getAudioProcessor());
}

// Half a step of slack for the loop in setParamText, so that its float counter still reaches the
// range's end: for 0 to 3 the limit is 3.5, which lets 3 in and keeps 4 out.
constexpr float textSteps = 0.5f;
constexpr int textLength = 64;
} // namespace

// ---- Free helpers ------------------------------------------------------------------------

namespace
{
/** A wait for the message thread that dies with the GUI: when the framework shuts down
    before the time is up, the wait is deleted with the other shutdown objects and its work
    never runs. */
class Wait final : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    // The object owns itself: it is deleted either in its own callback or with the shutdown
    // objects, so nobody may keep a pointer to it.
    static void start (int ms, std::function<void()> work) { (new Wait (std::move (work)))->startTimer (ms); }

private:
    explicit Wait (std::function<void()> work) : job (std::move (work)) {}

    void timerCallback() override
    {
        stopTimer();
        // The work is moved to the stack first because the member goes with the object. After the
        // delete nothing here may touch a member.
        const auto work = std::move (job);
        delete this;
        work();
    }

    std::function<void()> job;
};

} // namespace

namespace web
{
void after (int ms, std::function<void()> work)
{
    Wait::start (ms, std::move (work));
}

juce::String slug (const juce::String& text)
{
    auto s = text.toLowerCase();
    juce::String out;
    for (auto c : s)
        out << (juce::CharacterFunctions::isLetterOrDigit (c) ? juce::String::charToString (c) : juce::String ("-"));
    // One pass only shortens a longer run, hence the loop: "Hi / Lo!" becomes "hi---lo-", then
    // "hi--lo-", then "hi-lo-", and the trim below gives "hi-lo".
    while (out.contains ("--"))
        out = out.replace ("--", "-");
    return out.trimCharactersAtStart ("-").trimCharactersAtEnd ("-");
}

juce::Rectangle<float> opaqueBox (const juce::Image& image)
{
    if (! image.isValid())
        return {};
    const int w = image.getWidth(), h = image.getHeight();
    // RGB pixels carry no alpha byte to test, so the whole image counts as opaque.
    if (image.getFormat() == juce::Image::RGB)
        return { 0.0f, 0.0f, (float) w, (float) h };
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const int alphaByte = image.getFormat() == juce::Image::SingleChannel ? 0 : 3;
    // The edges start crossed over, so the first pixel found sets all four. A right edge still at
    // -1 after the loops means that no pixel reached the threshold.
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
    {
        const auto* row = pixels.getLinePointer (y);
        for (int x = 0; x < w; ++x)
            if (row[x * pixels.pixelStride + alphaByte] >= 129)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }
    }
    if (right < 0)
        return {};
    // Both edges are pixels inside the box, hence the added 1: columns 10 to 19 are 10 wide. The
    // unit is the image's own pixel, not the stage's.
    return { (float) left, (float) top, (float) (right - left + 1), (float) (bottom - top + 1) };
}

juce::String colourText (juce::Colour colour)
{
    return face::colourText (colour);
}

juce::var rectVar (juce::Rectangle<float> r)
{
    return face::rectJson (r);
}

juce::var newObject()
{
    return juce::var (new juce::DynamicObject());
}

float normalisedOf (const juce::RangedAudioParameter& p, float plain)
{
    const auto& range = p.getNormalisableRange();
    // Snapped before it is mapped, so the result stands for a value the parameter can hold: on an
    // even range of 0 to 10 in steps of 1, 5.4 becomes 5 and then 0.5.
    return range.convertTo0to1 (range.snapToLegalValue (plain));
}
} // namespace web

// ---- Life ------------------------------------------------------------------------------

WebFaceplate::WebFaceplate (AmpEditor& e, const juce::File& f)
    : editor (e), processor (processorOf (e)), folder (f), sprites (web::newObject()),
      inProgram (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
{
}

WebFaceplate::~WebFaceplate()
{
    // The listener has to leave the editor before closeWatch is destroyed, or the editor would
    // keep a dangling pointer to it. shotEditor turns null by itself when the editor has gone
    // first.
    if (closeWatch != nullptr && shotEditor != nullptr)
        shotEditor->removeComponentListener (closeWatch.get());
    // A player still running has its processor: the editor is open, so the processor too.
    releaseProcessor();
}

void WebFaceplate::exportAfterOpening (AmpEditor& editor, const juce::File& folder)
{
    // The safe pointer turns null if the editor is closed during the wait. The folder is captured
    // by copy because the caller's reference may be gone by then.
    web::after (delayMs, [alive = juce::Component::SafePointer<AmpEditor> (&editor), folder] {
        if (alive == nullptr)
            return;
        WebFaceplate faceplate (*alive, folder);
        faceplate.write();
    });
}

juce::Rectangle<int> WebFaceplate::stage() const
{
    return { 0, 0, editor.contentWidthNow() + 4, editor.designHeight() };
}

// ---- The document --------------------------------------------------------------------------

void WebFaceplate::write()
{
    // A folder that cannot be made gets nothing, not even "done.txt"; nothing else changes.
    if (! folder.createDirectory())
        return;
    folder.getChildFile ("sprites").createDirectory();
    // Its presence must mean that this export reached its end.
    folder.getChildFile ("done.txt").deleteFile();

    freeze();

    auto document = web::newObject();
    auto* doc = document.getDynamicObject();
    doc->setProperty ("format", "varnelamp-web-faceplate");
    doc->setProperty ("schema", 1);
    doc->setProperty ("stage", web::rectVar (stage().toFloat()));
    doc->setProperty ("scale", 2.0);
    // Must come before the cabin pictures: this call collects the parts to hide from them.
    doc->setProperty ("places", describePlaces());
    // Taken while the controls are still visible and kept aside until "look" exists to hold them.
    const auto references = describeReferences();

    std::vector<juce::Component*> hidden;
    // Only parts visible now are hidden and remembered, so one that was hidden before is not shown
    // afterwards, and one listed twice is handled once.
    for (auto* part : hiddenForCabin)
        if (part != nullptr && part->isVisible())
        {
            part->setVisible (false);
            hidden.push_back (part);
        }
    writePng ("cabin.png", renderEditor (2.0f));
    writePng ("cabin@1x.png", renderEditor (1.0f));
    // Shown again before the posters, which are pictures of the whole editor with its controls.
    for (auto* part : hidden)
        part->setVisible (true);

    doc->setProperty ("cabin", "cabin.png");
    doc->setProperty ("cabin1x", "cabin@1x.png");
    doc->setProperty ("posters", shootPosters());
    doc->setProperty ("device", describeDevice());
    doc->setProperty ("lineup", describeLineup());
    auto look = describeLook();
    look.getDynamicObject()->setProperty ("references", references);
    doc->setProperty ("look", look);
    // The array is copied into the document here, so a patch added later would be missing from it.
    doc->setProperty ("posterPatches", juce::var (posterPatches));
    doc->setProperty ("sprites", sprites);

    // The document is complete by now, so the user's settings return before the last files are
    // written.
    thaw();

    // Each line ends in CR LF, the last one too.
    face::replaceWithWebText (folder.getChildFile ("places.json"), face::webJsonText (document, documentDecimals) + "\n");
    // Written after "places.json", so that a reader waiting for this file finds the document in
    // place.
    face::replaceWithWebText (folder.getChildFile ("done.txt"), "done");
}


// ---- Freeze and thaw ---------------------------------------------------------------------

void WebFaceplate::freeze()
{
    auto& state = processor.parameters().state;
    const auto channels = state.getChildWithName (device::ampChannelsId());
    // A deep copy, since the live tree can change during the export. An invalid tree records that
    // there was no such child, and thaw then leaves none.
    savedChannels = channels.isValid() ? channels.createCopy() : juce::ValueTree();

    for (const auto& block : blockTable)
        if (block.onParameter != nullptr)
            setParam (block.onParameter, juce::String (block.onParameter) == "gate_on" ? 0.0f : 1.0f);
    setParam ("tuner_mute", 0.0f);

    const juce::String prefix = params::preampPrefix;
    setParam (params::smoothId (prefix), 1.0f);
    const auto eqMode = params::eqModeId (prefix);
    setParamText (eqMode, "Device Tone");
    // Puts the preamp's EQ parameters at their defaults, except the mode that has just been chosen
    // by its text.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (const auto id = ranged->getParameterID(); id.startsWith (prefix + "_eq_") && id != eqMode)
                setParam (id, ranged->getDefaultValue());
    // Has to follow the loop, which would otherwise set the two cuts back to their defaults.
    setParam (prefix + "_eq_hpf_on", 0.0f);
    setParam (prefix + "_eq_lpf_on", 0.0f);

    setParamPlain ("preamp_gain", 5.0f);
    setParamText ("reverb_type", "Plate");
    setParamPlain ("reverb_mix", 30.0f);
    setParam ("delay_sync", 1.0f);
    setParamText ("delay_div", "1/4");
    setParamPlain ("delay_bpm", 120.0f);
    setParamPlain ("delay_mix", 0.0f);
    setParamPlain ("delay_repeats", 35.0f);
    setParamPlain ("cab_ir", 29.0f);
    setParam ("cab_hpf_on", 0.0f);
    setParam ("cab_lpf_on", 0.0f);
    setParamPlain ("cab_hpf_hz", 80.0f);
    setParamPlain ("cab_lpf_hz", 7000.0f);
    setParam ("cab_trim_on", 0.0f);
    setParamPlain ("in_trim", 0.0f);
    setParamPlain ("out_trim", 0.0f);

    auto& view = editor.faceplate;
    const bool wasFull = view.fullHeight;
    view.fullHeight = true;
    if (! wasFull)
    {
        // Setting the flag does not lay the view out again by itself, so the layout and the
        // repaint are asked for here and once more in the undo action.
        view.resized();
        view.repaint();
    }
    restorers.push_back ([&view, wasFull] {
        if (view.fullHeight == wasFull)
            return;
        view.fullHeight = wasFull;
        view.resized();
        view.repaint();
    });

    auto& panel = view.ampBlock();
    const bool wasOnTop = panel.eqRowOnTop;
    panel.eqRowOnTop = false;
    panel.resized();
    restorers.push_back ([&panel, wasOnTop] {
        panel.eqRowOnTop = wasOnTop;
        panel.resized();
    });

    const bool demo = editor.demoShownNow();
    editor.setDemoShown (false);
    restorers.push_back ([this, demo] { editor.setDemoShown (demo); });

    auto* spectra = prefs::showSpectra (processor.product());
    // exchange turns the display off and hands back the former value in one step, ready for the
    // undo action.
    const bool spectraWere = spectra->exchange (false);
    restorers.push_back ([spectra, spectraWere] { spectra->exchange (spectraWere); });

    const auto key = device::vizKey (panel.prefix);
    const int mode = panel.viz;
    // Property and mode are read before setViz (0). The undo action calls setViz first and mends
    // the property afterwards, so the stored value wins over anything left under the key; a
    // property that was absent is removed, not stored as an empty value.
    const bool had = state.hasProperty (key);
    const auto stored = state.getProperty (key);
    panel.setViz (0);
    restorers.push_back ([this, &panel, key, mode, had, stored] {
        panel.setViz (mode);
        auto& tree = processor.parameters().state;
        if (had)
            tree.setProperty (key, stored, nullptr);
        else if (tree.hasProperty (key))
            tree.removeProperty (key, nullptr);
    });

    panel.showLoudness = false;
    restorers.push_back ([&panel] {
        panel.showLoudness = true;
        panel.repaint();
    });

    // The rows were changed above, so the editor is fitted and laid out once more before anything
    // is measured or drawn.
    editor.fitHeight();
    editor.resized();
}

void WebFaceplate::thaw()
{
    auto& tree = processor.parameters();
    for (const auto& [id, value] : savedValues)
        if (auto* p = tree.getParameter (juce::String (id)))
            p->setValueNotifyingHost (value);
    savedValues.clear();

    // Last first, so each action finds the editor as it was just after its own change.
    for (auto it = restorers.rbegin(); it != restorers.rend(); ++it)
        (*it)();
    restorers.clear();

    auto& state = tree.state;
    const auto channels = state.getChildWithName (device::ampChannelsId());
    // The channels go back after the parameters and the undo actions, so nothing those steps leave
    // in this child remains. The present child is removed first, or the state would hold two.
    if (channels.isValid())
        state.removeChild (channels, nullptr);
    if (savedChannels.isValid())
        state.appendChild (savedChannels, nullptr);

    editor.fitHeight();
    editor.resized();
}

// ---- Parameters ------------------------------------------------------------------------------

juce::RangedAudioParameter* WebFaceplate::parameter (const juce::String& id) const
{
    return processor.parameters().getParameter (id);
}

void WebFaceplate::setParam (const juce::String& id, float normalised)
{
    auto* p = parameter (id);
    if (p == nullptr)
        return;
    // emplace keeps an entry that is already there. A parameter at 0.7 set to 0.5 and then to 0 is
    // stored as 0.7 the first time and left alone the second, so thaw returns to the value before
    // the export.
    savedValues.emplace (id.toStdString(), p->getValue());
    p->setValueNotifyingHost (normalised);
}

void WebFaceplate::setParamPlain (const juce::String& id, float plain)
{
    const auto* p = processor.parameters().getParameter (id);
    // The 0 for a missing parameter has no effect, because setParam looks the id up again and
    // returns.
    setParam (id, p != nullptr ? web::normalisedOf (*p, plain) : 0.0f);
}

void WebFaceplate::setParamText (const juce::String& id, const juce::String& text)
{
    const auto* p = processor.parameters().getParameter (id);
    if (p == nullptr)
        return;
    const auto& range = p->getNormalisableRange();
    // Tries whole plain values from the range's start, and the first one with a matching text
    // wins. Without a match the parameter keeps its value and nothing is saved for it.
    for (float v = range.start; v <= range.end + textSteps; v += 1.0f)
    {
        const auto n = web::normalisedOf (*p, v);
        if (p->getText (n, textLength) == text)
        {
            setParam (id, n);
            return;
        }
    }
}

juce::String WebFaceplate::paramText (const juce::String& id) const
{
    const auto* p = processor.parameters().getParameter (id);
    return p != nullptr ? p->getText (p->getValue(), textLength) : juce::String();
}

float WebFaceplate::paramPlain (const juce::String& id) const
{
    const auto* p = processor.parameters().getParameter (id);
    if (p == nullptr)
        return 0.0f;
    const auto& range = p->getNormalisableRange();
    // Held to 0..1 first, the input convertFrom0to1 expects, and snapped last so that rounding in
    // the conversion does not show.
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->getValue())));
}

// ---- Pictures --------------------------------------------------------------------------------

juce::Image WebFaceplate::renderEditor (float s) const
{
    const auto st = stage();
    juce::Image image (juce::Image::ARGB, juce::jmax (1, evenRound ((double) st.getWidth() * s)),
                       juce::jmax (1, evenRound ((double) st.getHeight() * s)), true);
    // A host may shrink the editor to no height; its children keep the last scale, so it is
    // drawn from the height it has at that scale rather than divided by nothing.
    const double present = editor.getHeight() >= 1 ? (double) editor.getHeight()
                                                   : (double) st.getHeight() * (double) editor.scaleNow();
    // Cancels the editor's zoom. A stage 500 high shown at 1.5 is 750 high; for s = 2 the factor
    // is 2 * 500 / 750 = 1.333, and the editor fills the 1000 pixels of the image.
    const auto factor = (float) ((double) s * st.getHeight() / present);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (factor));
    editor.paintEntireComponent (g, true);
    return image;
}

juce::Image WebFaceplate::cabinCrop (juce::Rectangle<float> r) const
{
    const auto whole = renderEditor (2.0f);
    const juce::Rectangle<int> area (evenRound (2.0 * r.getX()), evenRound (2.0 * r.getY()), evenRound (2.0 * r.getWidth()),
                                     evenRound (2.0 * r.getHeight()));
    // A clipped image shares its pixels with the whole one, so the copy lets the large picture go.
    // An area reaching past the picture is cut at its edge.
    return whole.getClippedImage (area).createCopy();
}

juce::String WebFaceplate::spriteOf (const juce::String& name, juce::Component& component, juce::Rectangle<float> area)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        area = component.getLocalBounds().toFloat();
    // Doubled and then grown outward to whole pixels, so no partly covered edge is lost: from 3.3
    // with a width of 10, the span 6.6 to 26.6 becomes 6 to 27, which is 21 pixels.
    const auto pixels = (area * 2.0f).getSmallestIntegerContainer();
    juce::Image whole (juce::Image::ARGB, juce::jmax (1, 2 * component.getWidth()), juce::jmax (1, 2 * component.getHeight()),
                       true);
    {
        // The braces end the Graphics before the image is read below. The component is drawn from
        // its own origin at scale 2, so the editor's zoom plays no part.
        juce::Graphics g (whole);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        component.paintEntireComponent (g, true);
    }
    juce::Image sprite (juce::Image::ARGB, juce::jmax (1, pixels.getWidth()), juce::jmax (1, pixels.getHeight()), true);
    {
        juce::Graphics g (sprite);
        g.drawImageAt (whole, -pixels.getX(), -pixels.getY());
    }
    return writeSprite (name, sprite);
}

juce::String WebFaceplate::writeSprite (const juce::String& name, const juce::Image& image)
{
    const auto path = "sprites/" + name;
    writePng (path, image);
    // The box is in sprite pixels, twice the stage units. Writing a name again replaces both the
    // file and its entry.
    sprites.getDynamicObject()->setProperty (path, web::rectVar (web::opaqueBox (image)));
    return path;
}

void WebFaceplate::writePng (const juce::String& relativePath, const juce::Image& image) const
{
    const auto file = folder.getChildFile (relativePath);
    // FileOutputStream opens an existing file at its end, so without the delete the new picture
    // would follow the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file, 16384);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// ---- Places --------------------------------------------------------------------------------

juce::Point<float> WebFaceplate::stageOrigin (const juce::Component& component) const
{
    juce::Point<float> at;
    // Adds up positions and leaves transforms out, so the zoom on the editor's children does not
    // count; the editor's own position is left out too. A knob at (10, 5) in a block at (100, 40)
    // gives (110, 45).
    for (auto* c = &component; c != nullptr && c != &editor; c = c->getParentComponent())
        at += c->getPosition().toFloat();
    return at;
}

juce::var WebFaceplate::placeOf (const juce::Component& component, juce::Rectangle<float> area) const
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        area = component.getLocalBounds().toFloat();
    return web::rectVar (area + stageOrigin (component));
}

bool WebFaceplate::showsOnStage (const juce::Component& component) const
{
    for (auto* c = &component; c != nullptr && c != &editor; c = c->getParentComponent())
    {
        // Sizes on the stage: a part drawn scaled down counts at the size it shows; the
        // editor's zoom, on its own children, is not the stage's.
        auto shown = c->getLocalBounds().toFloat();
        if (c->getParentComponent() != &editor)
            shown = shown.transformedBy (c->getTransform());
        // One hidden or tiny parent is enough to rule the part out: a holder 20 units high drawn
        // at a scale of 0.04 shows 0.8 units and fails.
        if (! c->isVisible() || shown.getWidth() < 1.0f || shown.getHeight() < 1.0f)
            return false;
    }
    return true;
}

void WebFaceplate::addPosterPatch (const juce::String& name, const juce::Component& component, juce::Rectangle<float> area)
{
    if (! showsOnStage (component))
        return;
    auto place = placeOf (component, area);
    place.getDynamicObject()->setProperty ("name", name);
    posterPatches.add (place);
}
