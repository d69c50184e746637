// The Corvane editor's additions to the face's web export: the medallion's entries, the world
// object with the lever, faders, knob, column, cabinet screen and read-out, the stills and the
// hooks the export's poster run poses and shoots the lever stops with.

#include "amps/halvor/HalvorWeb.h"

#include "amps/halvor/Cabin.h"
#include "amps/halvor/CorvaneArt.h"
#include "amps/halvor/HalvorEditor.h"
#include "amps/halvor/Signs.h"
#include "face/SpriteWriter.h"
#include "face/WebJson.h"
#include "processor/channels/Channels.h"

#include <algorithm>
#include <cmath>

namespace halvor
{
namespace
{
using Object = juce::DynamicObject;

constexpr float stageWidth = 1672.0f, stageHeight = 941.0f;
// Twice the stage each way, 2 x 1672 = 3344 and 2 x 941 = 1882, so a shot keeps the stage's
// proportions and matches the pictures made at scale 2.
constexpr int stillWidth = 3344, stillHeight = 1882;
const juce::Rectangle<float> wholeStage { 0.0f, 0.0f, stageWidth, stageHeight };

// The texts from here down go out as data and describe behaviour coded elsewhere, such as the
// press on the disc in mouseUp. A change to that behaviour needs the same change here.
constexpr const char* emblemHow = "laid over the medallion at the light's share, a spring with no overshoot toward 1 under the hand "
                                  "and 0 off it: the hand's orange line round the bezel. A press on the disc let go without moving "
                                  "opens the product's page; one that moves turns the wheel";
constexpr const char* leverDoes = "place 0 PARK: the amp's bypass (the plug-in's own bypass parameter), the channel kept; place i (1, 2): "
                                  "channel i - 1 (the lineup's CLEAN and DIRTY, each its own memory), its gear i, the amp back in";
constexpr const char* faderTravel = "the value / 100, bottom to top";
// Two parameters stand behind this one cap, so it needs its own text: with phaser_on off the cap
// rests at the foot whatever phaser_mix holds.
constexpr const char* phaserTravel = "the value / 100, bottom to top while phaser_on is on; at the foot while it is off. A move up off "
                                     "the foot sets phaser_on on and the value; one back to the foot sets it off";
// A threshold of -12 dB gives -12 / -48 = 0.25, a quarter of the way from the left.
constexpr const char* knobTravel = "travel = threshold / -48 dB: 0 dB fully left, -48 dB fully right";
constexpr const char* squeezeReads = "COMP's gain reduction in dB (AmpProcessor::compGrDb)";
constexpr const char* screenShows = "the cabinet's narrow slider lying across the enamel under its name: a notch each of the guitar's "
                                    "TOP 12 (lineup.cabinets, cabSteps), heard at the notch nearest the cap while it moves, kept where "
                                    "it settles";
constexpr const char* readoutFormat = "the playing cabinet's name, a number before it left out: 4x12 SELFISH GENE; OFF while the cabinet is out";
constexpr const char* stopNote = "the view's first frame for the stop: the Halvor world (halvor::HalvorDrive) on the GPU at the start of its "
                                 "route, at the stop's channel (CLEAN the storm, DIRTY the calm; PARK the channel under it, at a stand), "
                                 "settled, nothing stepped (t = 0); the world alone, the cabin's layers the face's over it in the stop's "
                                 "light, as the live frame lays them";

// Without a channel strip this is -1, which lightOfChannel turns into light 0 and webExtras into
// poster place 0.
int currentChannel (const HalvorEditor& e) { return e.channels() != nullptr ? e.channels()->currentChannel() : -1; }
int channelCount (const HalvorEditor& e) { return e.channels() != nullptr ? (int) e.channels()->channelLineup().channels.size() : 0; }

/** Light 1 for channel 0, else light 0, as the lights fade to. */
int lightOfChannel (const HalvorEditor& e) { return currentChannel (e) == 0 ? 1 : 0; }

// Needs a picture that exists and is a Cabin: the cast is not checked at run time and the pointer
// is followed as it stands.
Cabin& cabinOf (HalvorEditor& e) { return static_cast<Cabin&> (*e.picture()); }

/** Sets the channel's light at once and makes its light set, so the cabin draws in it. */
void lightForChannel (HalvorEditor& e)
{
    // Both members are references into the editor's cabin state, so the picture reads the new
    // values without being handed them. Setting the two alike leaves no fade between them.
    e.channelLight = e.shownLight = currentChannel (e) == 0 ? 1.0f : 0.0f;
    e.lightSets.get (lightOfChannel (e), true);
}

/** The lever standing on the stop at once: its detent, position and shown position. */
void standLeverAt (HalvorEditor& e, int stop)
{
    // The two false arguments mean no glide and no onDetent, so standing the lever somewhere does
    // not choose a channel. The clamp needs a lever with at least one stop, since its upper bound
    // is count - 1.
    e.moveLever (std::clamp (stop, 0, e.lever.count - 1), false, false);
    e.lever.refresh();
}

// The box is the fader's plain bounds, without the transform that boundsOf would apply. The id and
// box are read from the live component, so the layout must be done before this is called.
juce::var fader (const face::ColumnFader& f, const char* name, const char* param, const char* travel, float capLength)
{
    // The object is reference counted and the var made from it at the end takes hold of it, so
    // nothing here deletes it. The other objects built in this file are handed over in the same
    // way.
    auto* o = new Object();
    o->setProperty ("id", f.getComponentID());
    o->setProperty ("name", name);
    o->setProperty ("box", face::rectJson (f.getBounds().toFloat()));
    o->setProperty ("sprite", "fader-cap");
    o->setProperty ("capLength", (double) capLength);
    o->setProperty ("param", param);
    o->setProperty ("reading", "percent");
    o->setProperty ("travel", travel);
    return juce::var (o);
}

// The lever keeps its slot and detents relative to its origin, which is added back before they are
// written. The places of the names come from the signs, not from the lever.
juce::var leverJson (const solvey::ChannelLever& lever)
{
    auto* o = new Object();
    o->setProperty ("box", face::rectJson (boundsOf (lever)));
    o->setProperty ("slotX", (double) (lever.origin.x + lever.knobX));
    juce::Array<juce::var> stops, names;
    // Bounded by the count and by the detents there are, so stops and names come out equally long
    // and entry i of both is lever stop i.
    for (int i = 0; i < lever.count && i < (int) lever.detentYs.size(); ++i)
    {
        stops.add ((double) (lever.origin.y + lever.detentYs[(size_t) i]));
        auto* name = new Object();
        name->setProperty ("name", lever.labels[i]);
        name->setProperty ("at", face::pointJson (signs::leverMarkArea (i).getCentre()));
        names.add (juce::var (name));
    }
    o->setProperty ("stops", arrayVar (stops));
    o->setProperty ("names", arrayVar (names));
    const auto cap = lever.knobBox();
    o->setProperty ("capWidth", (double) cap.getWidth());
    o->setProperty ("capHeight", (double) cap.getHeight());
    o->setProperty ("does", leverDoes);
    return juce::var (o);
}
} // namespace

// The parameter's type lets a caller pass a braced list, even one of a single value, and still get
// an array in the JSON.
juce::var arrayVar (const juce::Array<juce::var>& values) { return juce::var (values); }

juce::Rectangle<float> boundsOf (const juce::Component& component)
{
    const auto bounds = component.getBounds().toFloat();
    // getBounds leaves a component's transform out, so it is applied here. Working in floats keeps
    // the fractions a scaled component has.
    return component.isTransformed() ? bounds.transformedBy (component.getTransform()) : bounds;
}

// The parts are measured first, as they are laid out now; then the editor goes into its export
// state and hands over the poster hooks. The order of the later steps counts: the light is settled
// and the old still dropped before the cabin sprite is drawn. On return webExport stays on and
// webFolder stays set, because shots may arrive afterwards.
void HalvorEditor::webExtras (const juce::File& folder, juce::DynamicObject& document, juce::DynamicObject& world)
{
    webFolder = folder;

    // 1. The medallion: its face, its mark and its lit ring.
    {
        juce::Array<juce::var> face;
        // Traces the disc as 48 points, 7.5 degrees apart, starting at the right: i = 0 gives
        // (896, 577) and i = 12 gives (836, 637), the lowest point, since y grows downward. Centre
        // and radius are those of the medallion's hit test in Instruments.cpp and must move with
        // them.
        for (int i = 0; i < 48; ++i)
        {
            const double a = juce::MathConstants<double>::twoPi * i / 48.0;
            auto* p = new Object();
            p->setProperty ("x", 836.0 + 60.0 * std::cos (a));
            p->setProperty ("y", 577.0 + 60.0 * std::sin (a));
            face.add (juce::var (p));
        }
        document.setProperty ("emblemFace", arrayVar (face));
        // The square round the same circle: 836 - 60 = 776, 577 - 60 = 517, and a side of 2 x 60 =
        // 120.
        document.setProperty ("emblemMark", face::rectJson ({ 776.0f, 517.0f, 120.0f, 120.0f }));

        // The ring's own drawing at full light, at twice its size; its spring rises and falls alike.
        auto* lit = new Object();
        lit->setProperty ("sprite", exporter().writeSprite (folder, "emblem-lit", medallion.image (2.0f)));
        lit->setProperty ("box", face::rectJson (boundsOf (medallion)));
        lit->setProperty ("lamp", face::colourText (medallion.colour));
        lit->setProperty ("lights", "ring");
        // Taken from the live spring, so retuning the medallion's glow carries over to the export
        // by itself.
        lit->setProperty ("stiffness", (double) medallion.glow.stiffness);
        lit->setProperty ("damping", (double) medallion.glow.damping);
        const double settle = (double) medallion.riseTime();
        lit->setProperty ("riseSeconds", settle);
        lit->setProperty ("fallSeconds", settle);
        lit->setProperty ("how", emblemHow);
        document.setProperty ("emblemLit", juce::var (lit));
    }

    // 2. The world's parts, then the window and the stills.
    world.setProperty ("windscreen", face::rectJson (wholeStage));
    world.setProperty ("liveCabin", true);
    // Gears count from 1 because 0 is PARK: two channels give the list 1, 2, and channel n has
    // gear n + 1. With no channels the list is empty.
    const int gears = channelCount (*this);
    world.setProperty ("gears", gears);
    juce::Array<juce::var> channelGears;
    for (int g = 1; g <= gears; ++g)
        channelGears.add (g);
    world.setProperty ("channelGears", arrayVar (channelGears));
    world.setProperty ("lever", leverJson (lever));

    juce::Array<juce::var> columns;
    const float capLength = places().faderCapLength;
    columns.add (fader (delayFader, "DELAY", "delay_mix", faderTravel, capLength));
    // The list has two or three entries, so a reader should go by id or param and not by position:
    // REVERB is second without a phaser and third with one.
    if (hasPhaser())
        columns.add (fader (phaserFader, "PHASER", "phaser_mix", phaserTravel, capLength));
    columns.add (fader (reverbFader, "REVERB", "reverb_mix", faderTravel, capLength));
    world.setProperty ("columns", arrayVar (columns));

    {
        auto* knob = new Object();
        knob->setProperty ("id", "comp");
        knob->setProperty ("name", "COMP");
        knob->setProperty ("box", face::rectJson (boundsOf (compKnob)));
        knob->setProperty ("sprite", "knob-tone");
        knob->setProperty ("param", "comp_threshold");
        knob->setProperty ("travel", knobTravel);
        world.setProperty ("knobs", arrayVar ({ juce::var (knob) }));
    }
    {
        auto* column = new Object();
        column->setProperty ("box", face::rectJson (boundsOf (squeeze)));
        // The plate the cabin layers draw behind the column.
        column->setProperty ("slot", face::rectJson ({ 400.6667f, 799.0f, 10.0f, 88.0f }));
        column->setProperty ("across", false);
        column->setProperty ("rangeDb", 24.0);
        column->setProperty ("reads", squeezeReads);
        world.setProperty ("squeeze", juce::var (column));
    }
    {
        auto* screen = new Object();
        screen->setProperty ("box", face::rectJson (boundsOf (cabinetScreen)));
        screen->setProperty ("shows", screenShows);
        world.setProperty ("cabinetScreen", juce::var (screen));
    }
    {
        auto* reading = new Object();
        reading->setProperty ("id", "cabinet");
        // The read-out may not exist; its box is then a null value while the id and format are
        // still written.
        reading->setProperty ("box", readout != nullptr ? face::rectJson (boundsOf (*readout)) : juce::var());
        reading->setProperty ("format", readoutFormat);
        world.setProperty ("readings", arrayVar ({ juce::var (reading) }));
    }
    world.setProperty ("readingPx", (double) 21.2265625f);
    document.setProperty ("window", face::rectJson (wholeStage));
    // This file is written twice under one name: below from the painted sky at light 0, and later
    // by shootStop if a valid frame arrives. That frame comes from a channel other than 0, whose
    // light is also 0, so the still's light stays the same.
    document.setProperty ("stills", arrayVar ({ "still.webp" }));

    // 3. The export's stills show the channel's own light, not a fade.
    webExport = true;
    channelLight = shownLight = currentChannel (*this) == 0 ? 1.0f : 0.0f;

    // 4. A still kept by an earlier export goes first, so that the cabin sprite is not drawn
    // over it: this export's first shot of a channel other than 0 keeps its own.
    still = {};
    // Both copies must go. The editor's would keep shootStop from taking a new frame and would be
    // returned by stillForStop, and the cabin's would lie behind the sprite written next.
    cabinOf (*this).still = {};

    // 5. The cabin sprite from the whole picture, not the base's dashboard alone.
    writeCabinSprite (*this, folder);

    // 6. The painted sky stands for the still until a GPU frame replaces it.
    face::saveWebp (folder.getChildFile ("still.webp"), standInSkyImage (0.0f, 2.0f), 70.0f);

    // 7. The poster hooks.
    auto& posing = exporter().posing();
    // Places count from PARK at 0, so channel n poses at n + 1: channel 1 is place 2. A parked amp
    // poses at 0 whatever its channel. The hooks set below capture this, so they may run only
    // while the editor lives.
    posing.placeCount = 3;
    posing.posterPlace = parked ? 0 : currentChannel (*this) + 1;
    standLeverAt (*this, posing.posterPlace);
    posing.pose = [this] (int stop) { selectStop (*this, stop); };
    posing.grabLive = [this] (int stop, std::function<void (juce::Image)> done) { shootStop (*this, stop, std::move (done)); };
    posing.liveText = stopNote;
    posing.still = [this] (int stop) { return stillForStop (*this, stop); };
    posing.window = wholeStage;
    posing.hiddenParts = { &standInSky, windscreen.get() };
    posing.onShot = [this] (bool on) { forceSky (*this, on); };
}

void writeCabinSprite (HalvorEditor& editor, const juce::File& folder)
{
    // The set is made at once because render follows directly and draws in it.
    editor.lightSets.get (lightOfChannel (editor), true);
    face::writeSpriteSet (folder, "cabin", cabinOf (editor).render (2.0f), "cabin", 80.0f);
}

// The steps depend on each other: the handler chooses the channel, the lever is then stood on the
// stop without telling the handler again, and the light is read from the channel now current. At
// PARK the channel is kept, so the light is that of the channel under it.
void selectStop (HalvorEditor& editor, int stop)
{
    // With three stops, 7 becomes 2 and -1 becomes 0. The handler is called even when the lever
    // already stands on the stop.
    const int s = std::clamp (stop, 0, editor.lever.count - 1);
    // The editor's own lever handling, as a user's move to the stop.
    if (editor.lever.onDetent)
        editor.lever.onDetent (s);
    standLeverAt (editor, s);
    lightForChannel (editor);
    editor.standInSky.repaint();
    cabinOf (editor).repaint();
    // The cabin layers lie on the stage over the picture.
    editor.stage().repaint();
}

// The stop is not looked at: whether the frame may be kept follows the current channel, so
// selectStop must have run for the stop first.
void shootStop (HalvorEditor& editor, int, std::function<void (juce::Image)> done)
{
    auto scene = makeDrive (shippedArt());
    // Noted now, because the frame arrives later, when the export may already have moved to
    // another stop.
    const bool otherChannel = currentChannel (editor) != 0;
    if (editor.windscreen == nullptr)
    {
        // With no windscreen to draw in, the caller still gets its answer, a null image, and is
        // not left waiting.
        if (done)
            done ({});
        return;
    }
    // The callback holds the editor through a SafePointer, as it may be closed before the frame is
    // ready; done is called in that case too. With the stops shot in order from channel 0, PARK
    // and CLEAN keep nothing and DIRTY's frame is kept. Starting from channel 1, PARK's frame is
    // kept already and DIRTY's does not replace it.
    editor.windscreen->firstFrame (std::move (scene), stillWidth, stillHeight,
                                   [safe = juce::Component::SafePointer<HalvorEditor> (&editor), otherChannel, done] (juce::Image image) {
                                       // A closed editor keeps nothing and writes nothing.
                                       if (auto* e = safe.getComponent(); e != nullptr && image.isValid() && otherChannel && ! e->still.isValid())
                                       {
                                           e->still = image;
                                           // The cabin needs the frame before the sprite is
                                           // written again below, since the sprite is drawn over
                                           // it.
                                           cabinOf (*e).still = image;
                                           // An empty folder means no export has set one, so the
                                           // frame is kept in memory and no file is written.
                                           if (e->webFolder != juce::File())
                                           {
                                               face::saveWebp (e->webFolder.getChildFile ("still.webp"), image, 70.0f);
                                               writeCabinSprite (*e, e->webFolder);
                                           }
                                       }
                                       if (done)
                                           done (image);
                                   });
}

juce::Image stillForStop (HalvorEditor& editor, int)
{
    // Once a frame is kept it answers for whichever stop is asked about.
    if (editor.still.isValid())
        return editor.still;
    // After selectStop the shown light is exactly 0 or 1 and the rounding changes nothing; it
    // matters for a light caught between the two.
    return standInSkyImage (toSixtyFourths (editor.shownLight), 2.0f);
}

// Sets the flag and nothing more: no repaint is asked for here.
void forceSky (HalvorEditor& editor, bool on) { editor.skyForced = on; }
} // namespace halvor
