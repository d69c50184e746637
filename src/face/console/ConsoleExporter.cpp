/*
 * Writes a console's face into a folder as sprites and one JSON document, places.json, with
 * done.txt as the last file. exportTo resets the state of an earlier run, builds the document from
 * the console's places, look, picture and lineup, lets the editor add its own through webExtras,
 * then starts the poster shots. The document waits in pendingDocument until finish fills in the
 * poster keys and writes it. Sprites and poster areas gather in spriteBounds and posterPatches
 * along the way; exportTo copies both into the document after webExtras, so whatever is to be
 * quoted has to be written or noted by then.
 */
#include "face/console/ConsoleExporter.h"

#include "face/Draw.h"
#include "face/Theme.h"
#include "face/console/Console.h"
#include "face/console/ConsolePosters.h"
#include "face/console/ConsoleWeb.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "processor/ParameterIds.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "processor/channels/UserIrList.h"

#include <cmath>

namespace face
{
namespace
{
using Object = juce::DynamicObject;

juce::var array (std::initializer_list<juce::var> items)
{
    juce::Array<juce::var> a;
    for (const auto& item : items)
        a.add (item);
    return a;
}

// Turns each item into a var with the given function, such as rectJson or pointJson, and keeps the
// order, so an index in the JSON is the index in the places.
template <typename Items, typename Form>
juce::var arrayOf (const Items& items, Form form)
{
    juce::Array<juce::var> a;
    for (const auto& item : items)
        a.add (form (item));
    return a;
}

// The value is written in the parameter's own range, not as 0 to 1. For an id the processor does
// not know, min and max are left out and only the id and the value remain.
juce::var parameterJson (AmpProcessor& processor, const juce::String& id, float value)
{
    // DynamicObject is reference counted: the var made from this pointer at the end owns it, so
    // nothing here deletes it.
    auto* o = new Object();
    o->setProperty ("param", id);
    o->setProperty ("value", (double) value);
    if (auto* parameter = processor.parameters().getParameter (id))
    {
        const auto& range = parameter->getNormalisableRange();
        o->setProperty ("min", (double) range.start);
        o->setProperty ("max", (double) range.end);
    }
    return juce::var (o);
}

juce::var ringJson (const Console::Look::Pointer& p)
{
    auto* o = new Object();
    o->setProperty ("inner", (double) p.inner);
    o->setProperty ("outer", (double) p.outer);
    o->setProperty ("width", (double) p.width);
    return juce::var (o);
}

// getBounds leaves a component's transform out, so it is applied here to get the place the part
// really takes in its parent.
juce::Rectangle<float> onStage (const juce::Component& part)
{
    return part.getBounds().toFloat().transformedBy (part.getTransform());
}

// Quoted word for word under "how" in emblemLit, beside the spring's numbers.
constexpr const char* emblemHow = "laid over the badge at the light's share, a spring with no overshoot toward 1 under "
                                  "the hand and 0 off it; the cat's floor lit through, its walls kept, a bloom past its "
                                  "edges";
} // namespace

void ConsoleExporter::Delay::timerCallback()
{
    // Stopped before the action runs, which makes the timer a one-shot and lets the action start
    // it again; stopping afterwards would cancel that new start.
    stopTimer();
    if (action)
        action();
}

ConsoleExporter::ConsoleExporter (Console& owner) : console (owner) {}

// Hands spriteBounds to the shared writer, the same list entryFor looks names up in and exportTo
// quotes at the end.
juce::var ConsoleExporter::writeSprite (const juce::File& folder, const juce::String& name, const juce::Image& image)
{
    return face::writeSprite (folder, name, image, spriteBounds);
}

juce::var ConsoleExporter::entryFor (const juce::String& name) const { return face::webEntryFor (spriteBounds, name); }

// Describes one channel's tone knobs, selector keys and plate, and writes the knobs' glyph sprites
// on the way. It works from the tone model built for channel c, so the channel need not be the one
// selected.
juce::var ConsoleExporter::channelFace (const juce::File& folder, int c)
{
    const auto model = console.toneModelFor (c);
    // The glyphs are drawn against the picture's backdrop colour, or black when there is no
    // picture.
    const auto backdrop = console.picture_ != nullptr ? console.picture_->backdropColour() : juce::Colours::black;
    auto* face = new Object();

    juce::Array<juce::var> tones;
    for (const auto& knob : model.knobRows)
    {
        // The knob's curve glyph at scale 2 over its name box.
        const int w = juce::roundToInt (2.0f * knob.label.getWidth()), h = juce::roundToInt (2.0f * knob.label.getHeight());
        // Stays a null image when the name box rounds to no pixels. Otherwise a box of 40.3 by 12
        // units gives an image of 81 by 24 pixels, and the scale transform lets the drawing keep
        // to stage units.
        juce::Image glyph;
        if (w > 0 && h > 0)
        {
            glyph = juce::Image (juce::Image::ARGB, w, h, true);
            juce::Graphics g (glyph);
            g.addTransform (juce::AffineTransform::scale (2.0f));
            drawCurveIcon (g, { 0.0f, 0.0f, knob.label.getWidth(), knob.label.getHeight() }, knob.curve, backdrop,
                           model.namePx);
        }
        auto* o = new Object();
        o->setProperty ("box", rectJson (knob.knob));
        o->setProperty ("label", rectJson (knob.label));
        // Channel and knob index are both in the name, as in "tone-2-0", so the glyphs of
        // different channels do not overwrite each other.
        o->setProperty ("icon", writeSprite (folder, "tone-" + juce::String (c) + "-" + juce::String (knob.index), glyph));
        o->setProperty ("text", knob.name);
        o->setProperty ("tone", knob.index);
        o->setProperty ("param", knob.parameterId);
        tones.add (juce::var (o));
    }
    face->setProperty ("tones", tones);
    face->setProperty ("toneScale", (double) model.knobScale);

    // The current channel uses the entries the face already holds; for another channel they are
    // built here without touching the console.
    const auto entries = console.channels_ != nullptr && c == console.channels_->currentChannel() ? console.selectorEntries_ : console.buildSelectorEntries (c);
    juce::Array<juce::var> keyList;
    // Rows before the first selector are left out. The clamp keeps a negative firstSelector from
    // turning into a huge unsigned start.
    for (size_t row = (size_t) juce::jmax (0, model.firstSelector); row < model.keyRows.size(); ++row)
    {
        const auto& key = model.keyRows[row];
        auto* o = new Object();
        o->setProperty ("box", rectJson (key.key));
        o->setProperty ("label", rectJson (key.nameBox));
        o->setProperty ("text", key.name);
        // Entries count from the first selector row: with firstSelector 2, row 3 belongs to entry
        // 1.
        const size_t u = row - (size_t) model.firstSelector;
        // A key with no entry, or whose entry names no selector, is marked "own" and gets no
        // control, parameter or lit position.
        if (u >= entries.size() || entries[u].selector < 0)
            o->setProperty ("own", true);
        else
        {
            const auto& entry = entries[u];
            o->setProperty ("control", entry.selectorName);
            // The selector's own parameter id, as the product's parameter tree names it.
            o->setProperty ("param", params::selectorId (params::preampPrefix, entry.selector));
            o->setProperty ("lit", entry.litValue);
            // A negative darkValue is not a position, so "off" is left out and a reader has to
            // allow for its absence.
            if (entry.darkValue >= 0)
                o->setProperty ("off", entry.darkValue);
        }
        keyList.add (juce::var (o));
    }
    face->setProperty ("keys", keyList);
    face->setProperty ("keyScale", (double) model.selectorScale);
    // A plate without area is written as null, so the "frame" key is there for each channel.
    face->setProperty ("frame", model.plate.getWidth() > 0.0f && model.plate.getHeight() > 0.0f ? rectJson (model.plate)
                                                                                                : juce::var());
    return juce::var (face);
}

// Needs the channels to exist and c to lie within the lineup; lineupDocument, its caller, checks
// both. Sound settings come from lineupValue for this channel, not from the processor's live
// parameters, which give only the ranges.
juce::var ConsoleExporter::channelDocument (const juce::File& folder, int c)
{
    const auto& lineup = console.channels_->channelLineup();
    const bool reverbShown = lineupOptionPresent (lineup, "reverb_present");
    const bool delayShown = lineupOptionPresent (lineup, "delay_present");
    const auto& entry = lineup.channels[(size_t) c];
    auto* o = new Object();
    o->setProperty ("name", entry.name);
    o->setProperty ("pack", entry.capture);
    // Maps the selector's name to its position, and stays an empty object when the lineup entry
    // names no selector. The "held" inside each switch further down is a different thing, a plain
    // flag.
    auto* held = new Object();
    if (entry.selectorName.isNotEmpty())
        held->setProperty (entry.selectorName, entry.selectorPosition);
    o->setProperty ("held", juce::var (held));
    o->setProperty ("pair", pairOf (lineup, c));
    o->setProperty ("hot", entry.hot);
    o->setProperty ("reverb", reverbTypeName (console.channels_->lineupValue (c, "reverb_type")));
    // A lineup without the reverb gets a mix of 0 whatever value the channel has, and the delay
    // below is treated alike. The reverb type is written in either case.
    o->setProperty ("reverbMix", reverbShown ? (double) console.channels_->lineupValue (c, "reverb_mix") : 0.0);
    o->setProperty ("delayMix", delayShown ? (double) console.channels_->lineupValue (c, "delay_mix") : 0.0);
    o->setProperty ("drive", parameterJson (console.processor_, "preamp_gain", console.channels_->lineupValue (c, "preamp_gain")));
    juce::Array<juce::var> tones;
    const auto names = console.channels_->knobNames (c);
    // Names and tone parameters share one index: name i belongs to the parameter toneParameterId
    // gives for i.
    for (int i = 0; i < names.size(); ++i)
    {
        const auto id = console.channels_->toneParameterId (c, i);
        auto tone = parameterJson (console.processor_, id, console.channels_->lineupValue (c, id));
        // parameterJson returns an object even for an unknown id, so this pointer is valid. The
        // var shares the object, so the name shows up in the tone added below.
        tone.getDynamicObject()->setProperty ("name", names[i]);
        tones.add (tone);
    }
    o->setProperty ("tones", tones);
    o->setProperty ("face", channelFace (folder, c));
    juce::Array<juce::var> switches;
    for (const auto& selector : console.channels_->channelSelectors (c))
    {
        auto* s = new Object();
        s->setProperty ("name", selector.name);
        juce::Array<juce::var> values;
        for (const auto& label : selector.positions)
            values.add (label);
        s->setProperty ("values", values);
        // The opening position is an index into the values just listed.
        s->setProperty ("opening", selector.position);
        s->setProperty ("held", selector.fixed);
        switches.add (juce::var (s));
    }
    o->setProperty ("switches", switches);
    return juce::var (o);
}

// Returns the list of cabinets and sets the argument to the id of the one in use at the start.
// Reads the channels without a check, so the caller makes sure they exist.
juce::Array<juce::var> ConsoleExporter::cabinetsOf (juce::String& cabinet)
{
    const auto& lineup = console.channels_->channelLineup();
    juce::Array<juce::var> cabinetList;
    const auto cabinetJson = [] (const juce::String& file, const juce::String& name, const juce::String& folderName) {
        auto* o = new Object();
        o->setProperty ("file", file);
        o->setProperty ("name", name);
        o->setProperty ("folder", folderName);
        return juce::var (o);
    };
    // Set before the branch: a lineup that plays files keeps this default, while one with slots
    // may replace it below.
    cabinet = lineup.defaultImpulseResponse;
    if (lineup.cabinetSlots)
    {
        for (int i = 0; i < (int) lineup.cabinets.size(); ++i)
            cabinetList.add (cabinetJson (lineup.cabinets[(size_t) i].builtinId, console.channels_->cabinetName (i), {}));
        const int slot = lineup.currentEntry().cabinetSlot;
        // The default stands when the current entry's slot lies outside the list, such as -1, or
        // when the slot has no built-in id.
        if (slot >= 0 && slot < (int) lineup.cabinets.size() && lineup.cabinets[(size_t) slot].builtinId.isNotEmpty())
            cabinet = lineup.cabinets[(size_t) slot].builtinId;
    }
    else
    {
        const auto& paths = console.channels_->userIrPaths();
        for (int i = 0; i < paths.size(); ++i)
        {
            // A factory entry's folder below the factory IRs; nothing for the user's own.
            const auto relative = console.channels_->factoryIrName (i);
            // Keeps all that comes before the last slash: "A/B/c.wav" gives "A/B", and a name
            // without a slash gives an empty folder.
            const auto folderName = relative.containsChar ('/') ? relative.upToLastOccurrenceOf ("/", false, false)
                                                                : juce::String();
            cabinetList.add (cabinetJson (channels::plainName (paths[i]), channels::displayName (paths[i]), folderName));
        }
    }
    return cabinetList;
}

// Without channels the same keys are still written, with empty lists, an empty cabinet and a delay
// of 0 BPM, so a reader finds one shape in both cases.
juce::var ConsoleExporter::lineupDocument (const juce::File& folder)
{
    auto* lineupJson = new Object();
    juce::Array<juce::var> channelList, cabinetList;
    juce::String cabinet;
    if (console.channels_ != nullptr)
    {
        for (int c = 0; c < (int) console.channels_->channelLineup().channels.size(); ++c)
            channelList.add (channelDocument (folder, c));
        // Fills the cabinet name as well as the list, so it has to run before both are put into
        // the document.
        cabinetList = cabinetsOf (cabinet);
    }
    lineupJson->setProperty ("channels", channelList);
    lineupJson->setProperty ("cabinet", cabinet);
    lineupJson->setProperty ("cabinets", cabinetList);
    lineupJson->setProperty ("cabSteps", cabinetSteps (cabinetList.size()));
    auto* delay = new Object();
    // The delay is quoted once for the whole lineup, from the values of channel 0.
    delay->setProperty ("division", console.channels_ != nullptr ? delayDivisionName (console.channels_->lineupValue (0, "delay_div"))
                                                                 : juce::String());
    delay->setProperty ("bpm", console.channels_ != nullptr ? (double) console.channels_->lineupValue (0, "delay_bpm") : 0.0);
    lineupJson->setProperty ("delay", juce::var (delay));
    return juce::var (lineupJson);
}

// Builds the part of the document that is the same for each console amp. It is more than a read:
// the cabin, the lit emblem and the channels write their sprites into the folder while their
// sections are built.
juce::var ConsoleExporter::faceDocument (const juce::File& folder)
{
    auto* doc = new Object();
    // The var takes hold of the object at once and keeps it alive while the helpers below fill it
    // by reference.
    juce::var document (doc);
    doc->setProperty ("format", "varnelamp-web-face");
    doc->setProperty ("schema", 4);
    // The frame for the boxes and points that follow: they are in stage units, not in pixels of
    // the window or of a sprite.
    doc->setProperty ("stage", rectJson ({ 0.0f, 0.0f, (float) Console::stageWidth, (float) Console::stageHeight }));
    addCabin (*doc, folder);
    addPartPlaces (*doc);
    doc->setProperty ("emblemLit", emblemLit (folder));
    addReadingPlaces (*doc);
    doc->setProperty ("lineup", lineupDocument (folder));
    doc->setProperty ("boostLevel", boostLevel());
    doc->setProperty ("look", lookDocument());
    return document;
}

void ConsoleExporter::addCabin (Object& doc, const juce::File& folder)
{
    // The cabin picture at scale 2 and its smaller sizes; nothing quoted when it cannot be drawn.
    const auto cabin = console.picture_ != nullptr ? writeSpriteSet (folder, "cabin", console.picture_->renderStage (2.0f), "cabin", 80.0f)
                                                   : juce::var();
    // The set's properties are lifted to the top level of the document, next to the places. A null
    // var has no object, so nothing is added without a picture.
    if (auto* set = cabin.getDynamicObject())
        for (const auto& property : set->getProperties())
            doc.setProperty (property.name, property.value);
    // The returned entries are not needed here, because exportTo later lists the bounds of the
    // sprites written.
    for (const auto& sprite : console.sprites_)
        writeSprite (folder, sprite.name, sprite.image);
}

void ConsoleExporter::addPartPlaces (Object& doc)
{
    const auto& p = console.places_;
    // The same factor addCabin gives to renderStage, so the two have to change together. At 2, the
    // stage point (100, 50) is the cabin pixel (200, 100).
    doc.setProperty ("cabinScale", 2.0);
    doc.setProperty ("drive", rectJson (p.drive));
    // The arrays keep the order of the places, and that order carries meaning: entry 1 of the
    // slider names, for example, is the row the delay legends are laid out in.
    doc.setProperty ("keys", arrayOf (p.keys, pointJson));
    doc.setProperty ("keySize", (double) p.keySize);
    doc.setProperty ("holes", arrayOf (p.holes, pointJson));
    doc.setProperty ("holeKeySize", (double) p.holeKeySize);
    doc.setProperty ("sliders", arrayOf (p.sliders, rectJson));
    doc.setProperty ("sliderNames", arrayOf (p.sliderNames, rectJson));
    doc.setProperty ("sliderCapAngle", (double) p.sliderCapAngle);
    doc.setProperty ("sliderCapLength", (double) p.sliderCapLength);
    doc.setProperty ("faderCapLength", (double) p.faderCapLength);
    doc.setProperty ("faderCapSquash", (double) p.faderCapSquash);
    doc.setProperty ("inMeter", rectJson (p.inMeter));
    doc.setProperty ("inFader", rectJson (p.inFader));
    doc.setProperty ("outMeter", rectJson (p.outMeter));
    doc.setProperty ("outFader", rectJson (p.outFader));
    doc.setProperty ("tuner", rectJson (p.tuner));
    doc.setProperty ("lamps", arrayOf (p.lamps, rectJson));
    doc.setProperty ("emblemFace", arrayOf (p.emblemFace, pointJson));
    doc.setProperty ("emblemMark", rectJson (p.emblemMark));
}

// Gives a null var when the emblem has no image to show; faceDocument then writes "emblemLit" as
// null.
juce::var ConsoleExporter::emblemLit (const juce::File& folder)
{
    const auto& p = console.places_;
    juce::var lit;
    if (const auto image = console.emblem_.imageAt (2.0f); image.isValid())
    {
        auto* o = new Object();
        o->setProperty ("sprite", writeSprite (folder, "emblem-lit", image));
        // The box is the mark grown by 5 units on each side, as the bloom runs past the mark's
        // edges: a mark of 100 by 40 gets a box of 110 by 50.
        o->setProperty ("box", rectJson (p.emblemMark.expanded (5.0f)));
        o->setProperty ("lamp", colourText (console.emblem_.getColour()));
        o->setProperty ("lights", "mark");
        o->setProperty ("stiffness", (double) console.emblem_.light().stiffness);
        o->setProperty ("damping", (double) console.emblem_.light().damping);
        // Rise and fall are the same number, since one spring moves the light both ways.
        o->setProperty ("riseSeconds", (double) console.emblem_.settleTime());
        o->setProperty ("fallSeconds", (double) console.emblem_.settleTime());
        o->setProperty ("how", emblemHow);
        lit = juce::var (o);
    }
    return lit;
}

void ConsoleExporter::addReadingPlaces (Object& doc)
{
    const auto& p = console.places_;
    doc.setProperty ("version", rectJson (p.version));
    doc.setProperty ("load", rectJson (p.load));
    doc.setProperty ("memory", rectJson (p.memory));
    doc.setProperty ("preset", rectJson (p.preset));
    doc.setProperty ("gateDoor", rectJson (p.gateDoor));
    doc.setProperty ("limiterDoor", rectJson (p.limiterDoor));
    doc.setProperty ("gateDoorAngle", (double) p.gateDoorAngle);
    doc.setProperty ("limiterDoorAngle", (double) p.limiterDoorAngle);
    juce::var dots;
    // With fewer than one dot the var stays null, and "meterDots" is written as null.
    if (p.meterDots >= 1)
    {
        auto* o = new Object();
        o->setProperty ("count", p.meterDots);
        o->setProperty ("size", (double) p.meterDotSize);
        dots = juce::var (o);
    }
    doc.setProperty ("meterDots", dots);
    doc.setProperty ("lampDot", (double) p.lampDot);
    doc.setProperty ("readingPx", (double) p.readingPx);
    doc.setProperty ("readingsFit", p.readingsFit);
    doc.setProperty ("tunerStrip", p.tunerStrip);
    // Unlike the meter dots, the dial's key is missing altogether when the tuner has no reach, so
    // a reader has to test for the key itself.
    if (p.tunerReach > 0.0f)
    {
        auto* o = new Object();
        o->setProperty ("pivot", pointJson (p.tunerPivot));
        o->setProperty ("reach", (double) p.tunerReach);
        o->setProperty ("sweep", (double) p.tunerSweep);
        o->setProperty ("window", rectJson (p.tunerWindow));
        doc.setProperty ("tunerDial", juce::var (o));
    }
}

// The levels are listed here by hand and not read from the parameter; only the default comes from
// it.
juce::var ConsoleExporter::boostLevel()
{
    auto* boost = new Object();
    boost->setProperty ("param", "out_boost");
    boost->setProperty ("levels", array ({ -3, 0, 3, 6, 9 }));
    // Kept when the processor has no such parameter.
    double boostDefault = 3.0;
    if (auto* parameter = console.processor_.parameters().getParameter ("out_boost"))
        boostDefault = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
    boost->setProperty ("default", boostDefault);
    return juce::var (boost);
}

// Gathers colours and sizes from three sources: the console's look, the shared theme, and
// constants written out here. The constants do not follow a change to the look or the theme.
juce::var ConsoleExporter::lookDocument()
{
    auto* lookJson = new Object();
    lookJson->setProperty ("drivePointer", ringJson (console.look_.drivePointer));
    lookJson->setProperty ("tonePointer", ringJson (console.look_.tonePointer));
    // A constant, not a field of the look, so it is the same for each amp exported.
    lookJson->setProperty ("pointerColour", colourText (juce::Colour (0xffd9c8ff)));
    lookJson->setProperty ("pointerGlow", colourText (ui::theme::accent));
    lookJson->setProperty ("handLight", colourText (console.look_.handLight));
    auto* ink = new Object();
    ink->setProperty ("words", colourText (console.look_.words));
    ink->setProperty ("values", colourText (console.look_.values));
    ink->setProperty ("state", colourText (console.look_.state));
    ink->setProperty ("edge", colourText (console.look_.edge));
    ink->setProperty ("shade", colourText (console.look_.shade));
    ink->setProperty ("weight", (double) console.look_.weight);
    ink->setProperty ("leastAlpha", (double) console.look_.leastAlpha);
    ink->setProperty ("edgeDrop", 1.0);
    lookJson->setProperty ("ink", juce::var (ink));
    lookJson->setProperty ("labelLilac", colourText (juce::Colour (0xffc9b8f5)));
    auto* px = new Object();
    // The label sizes as the faces hold them, in float.
    px->setProperty ("px11", (double) 17.9609375f);
    // The sizes share one factor to the number in their key: 11 * 1.6328125 is 17.9609375 and 13 *
    // 1.6328125 is 21.2265625. A size added here should keep to it.
    px->setProperty ("px13", (double) 21.2265625f);
    px->setProperty ("px15", (double) 24.4921875f);
    px->setProperty ("px16", (double) 26.125002f);
    lookJson->setProperty ("labelPx", juce::var (px));
    // Widened from float on purpose of type alone: the document holds the float's value, about
    // 0.0399999991, and not the double 0.04. The tick alphas below behave the same way.
    lookJson->setProperty ("keyTracking", (double) 0.04f);
    auto* tuner = new Object();
    const juce::Colour lilac = ui::theme::accentLight;
    tuner->setProperty ("off", colourText (ui::theme::accent));
    tuner->setProperty ("on", colourText (ui::theme::hot));
    tuner->setProperty ("note", colourText (juce::Colour (0xffece9f6)));
    tuner->setProperty ("inTune", colourText (juce::Colour (0xff5fc97a)));
    // This and the next two are one lilac at three strengths, told apart by alpha alone.
    tuner->setProperty ("idle", colourText (lilac.withAlpha (alphaOf (0.35f))));
    tuner->setProperty ("quiet", colourText (lilac.withAlpha (alphaOf (0.8f))));
    tuner->setProperty ("numbers", colourText (lilac.withAlpha (alphaOf (0.6f))));
    tuner->setProperty ("tick", colourText (ui::theme::accent));
    tuner->setProperty ("centreTick", colourText (ui::theme::hot));
    tuner->setProperty ("majorTickAlpha", (double) 0.9f);
    tuner->setProperty ("minorTickAlpha", (double) 0.4f);
    tuner->setProperty ("needleWarmsToOrangeByCents", 25.0);
    lookJson->setProperty ("tuner", juce::var (tuner));
    return juce::var (lookJson);
}

// Runs the export up to the first poster shot. The shots go on by callbacks, and places.json and
// done.txt come from finish, so a return from here does not mean that the folder is complete.
void ConsoleExporter::exportTo (const juce::File& folder)
{
    folder.createDirectory();
    // Emptied before faceDocument runs, which already writes sprites; otherwise a second export
    // would also quote the sprites and shots of the first.
    spriteBounds.clear();
    shotsTaken.clear();
    // Steps of an earlier export still pending stop here.
    ++generation;
    // What an earlier export was still waiting for goes too, and both timers stop, so that no step
    // of it fires into this one.
    waited.clear();
    settle.stopTimer();
    timeout.stopTimer();

    // The var holds the object for the rest of the method; the raw pointer below is just a view of
    // it.
    auto document = faceDocument (folder);
    auto* doc = document.getDynamicObject();

    auto* world = new Object();
    juce::var worldVar (world);
    // Scenery and patches are reset before the editor's hook, since what is read from them further
    // down has to belong to this export.
    scenery = {};
    posterPatches.clear();
    // The standard parts are noted before the hook, so they come first in the list and the
    // editor's own patches follow.
    notePosterParts();

    // The editor may write sprites, note patches, set up the scenery and add to both objects here.
    // The window test, the patch list and the sprite bounds below read the outcome, so they have
    // to stay after this call.
    console.webExtras (folder, *doc, *world);

    doc->setProperty ("world", worldVar);
    const bool windowed = scenery.window.getWidth() > 0.0f && scenery.window.getHeight() > 0.0f;
    // The single-poster keys are put in as null when the scenery has a window, so they exist
    // before any shot is taken; finish passes the document on to have them filled.
    if (windowed)
        for (const char* key : { "poster", "poster1x", "posterHalf", "posterStill", "posterHole", "posterWindow" })
            doc->setProperty (key, juce::var());
    doc->setProperty ("posters", juce::Array<juce::var>());
    juce::Array<juce::var> patchList;
    for (const auto& patch : posterPatches)
    {
        auto area = rectJson (patch.area);
        // The patch's name goes into the same object as its rectangle, so each list entry is a box
        // with a name.
        area.getDynamicObject()->setProperty ("name", patch.name);
        patchList.add (area);
    }
    doc->setProperty ("posterPatches", patchList);
    auto* bounds = new Object();
    // Names become keys, so of two sprites with the same name the later bounds replace the earlier
    // ones.
    for (const auto& sprite : spriteBounds)
        bounds->setProperty (sprite.name, rectJson (sprite.bounds));
    doc->setProperty ("spriteBounds", juce::var (bounds));

    // Shares the object with the local var, without copying it, and keeps it alive until finish,
    // after this method has returned.
    pendingDocument = document;
    // With a window the main poster is shot first and its callback starts the poses at index 0;
    // without one the poses start at once. The callback may run after the console has closed, so
    // it holds a SafePointer. The exporter is a member of the console, and the one check covers
    // both.
    if (windowed)
        shootPoster (folder, scenery.posterPlace, "poster", [safe = juce::Component::SafePointer<Console> (&console), folder] {
            if (safe != nullptr)
                safe->exporter().poseNext (folder, 0);
        });
    else
        poseNext (folder, 0);
}

// Notes the areas of the face that show changing readings or states, under fixed names. Called
// before webExtras, so it sees the parts as the console has laid them out.
void ConsoleExporter::notePosterParts()
{
    // The history keys and the picture's history drawing, always noted.
    juce::Rectangle<float> history;
    // The area starts as the picture's own history drawing and is then widened by each visible
    // undo, redo and register key.
    if (console.picture_ != nullptr)
        history = console.picture_->historyArea().toFloat();
    for (const juce::Component* key : { (const juce::Component*) &console.undoKey_, (const juce::Component*) &console.redoKey_,
                                        (const juce::Component*) console.registerKeys_[0].get(), (const juce::Component*) console.registerKeys_[1].get(),
                                        (const juce::Component*) console.registerKeys_[2].get(), (const juce::Component*) console.registerKeys_[3].get() })
    {
        const auto bounds = onStage (*key);
        if (! key->isVisible() || bounds.isEmpty())
            continue;
        // When the picture gave no area, the first visible key starts it.
        history = history.isEmpty() ? bounds : history.getUnion (bounds);
    }
    // Added directly, without the test for an empty area that shownBounds makes, so "history" is
    // in the list even when nothing of it shows.
    posterPatches.push_back ({ "history", history });
    // A hidden part adds no entry at all, so the length of the list varies and patches have to be
    // found by name, not by position.
    shownBounds ("tuner", { &console.tunerFace_ });
    shownBounds ("gate", { &console.gateLegend_ });
    shownBounds ("limiter", { &console.limiterLegend_ });
    shownBounds ("version", { &console.versionLegend_ });
    shownBounds ("preset", { &console.presetLegend_ });
    shownBounds ("load", { &console.loadLegend_ });
    shownBounds ("memory", { &console.memoryLegend_ });
}

// Closes the export once the shots are recorded. Without a pending document no places.json is
// written, but done.txt still is, so a waiting script does not hang.
void ConsoleExporter::finish (const juce::File& folder)
{
    if (auto* document = pendingDocument.getDynamicObject())
    {
        // The poster keys can be filled only now, because they depend on which shots were taken
        // and how.
        fillPosterKeys (*document, shotsTaken, scenery.placeCount, scenery.liveText);
        // Written as UTF-8 without a byte order mark and with CRLF line ends.
        folder.getChildFile ("places.json").replaceWithText (webJsonText (pendingDocument), false, false, "\r\n");
    }
    // Written last: a script waiting for it may take the folder at once.
    folder.getChildFile ("done.txt").replaceWithText ("done", false, false, "\r\n");
}

// False both for a shot that was recorded as not live and for a name that was not shot at all.
bool ConsoleExporter::shotLive (const juce::String& name) const
{
    const auto shot = shotsTaken.find (name);
    return shot != shotsTaken.end() && shot->second;
}

// Takes the area as given: an empty one or a repeated name is added like any other.
void ConsoleExporter::notePatch (const juce::String& name, juce::Rectangle<float> area) { posterPatches.push_back ({ name, area }); }

// Notes one patch around all the given parts that are visible. Null pointers and hidden parts are
// skipped, and nothing is noted when no area remains. Visible means the part's own flag, not
// whether its parents show.
void ConsoleExporter::shownBounds (const juce::String& name, std::initializer_list<const juce::Component*> parts)
{
    juce::Rectangle<float> area;
    bool any = false;
    for (const auto* part : parts)
    {
        if (part == nullptr || ! part->isVisible())
            continue;
        const auto bounds = part->getBounds().toFloat().transformedBy (part->getTransform());
        // The first part sets the area and later ones widen it: parts of 20 by 10 at (100, 50) and
        // (130, 50) give one area of 50 by 10 at (100, 50).
        area = any ? area.getUnion (bounds) : bounds;
        any = true;
    }
    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        posterPatches.push_back ({ name, area });
}
} // namespace face
