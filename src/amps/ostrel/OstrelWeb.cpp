// The dashboard editor's additions to the face's web export: the family's part art, the
// windscreen's still and the glass film, "zivuz.json" with the windscreen and the lever, the
// world's entries for the keys, rows, rings, names, signs, speeds and the navigation screen,
// and what the posters need to pose the face at each lever place.

#include "amps/ostrel/ArtSet.h"
#include "amps/ostrel/OstrelEditor.h"
#include "amps/ostrel/WebExtras.h"
#include "face/Draw.h"
#include "face/Fonts.h"
#include "face/SpriteWriter.h"
#include "face/Theme.h"
#include "face/console/ConsoleWeb.h"
#include "processor/channels/Channels.h"

namespace ostrel
{
namespace
{
// Callers hand the object on with get(). The juce::var built from that pointer takes its own
// reference, so the object outlives the local Ptr once it has been set as a property.
juce::DynamicObject::Ptr object() { return new juce::DynamicObject(); }

// Takes a pointer and a count, so it reads contiguous storage of whatever length the layout has.
// The order of the points is kept, and a count of 0 gives an empty array rather than null.
juce::var pointsJson (const juce::Point<float>* points, size_t count)
{
    juce::Array<juce::var> list;
    for (size_t i = 0; i < count; ++i)
        list.add (pointJson (points[i]));
    return list;
}

} // namespace

// Works in numbered steps whose order matters: the sprites go out before the entries that name
// them, and the posing record at the end only stores callbacks to run later. The folder receives
// the files, while document and world are filled in place for the caller.
void OstrelEditor::webExtras (const juce::File& folder, juce::DynamicObject& document, juce::DynamicObject& world)
{
    // A reference into the skin's layout, read directly in every step below. The callbacks stored
    // at the end don't capture it; they reach the layout through the editor's skin instead.
    const auto& l = *skin->layout;
    const auto& art = artSetFor (*skin);
    // The lever's place count drives the notch names, the speed lists, the navigation lines and
    // the number of posed places, so all of these follow one number.
    const int n = gearLever.count;

    // 1. The family's part art.
    const std::pair<const char*, const juce::Image*> parts[] = {
        { "lever", &art.lever },
        { "lever-glow", &art.leverGlow },
        { "fader-cap-light", &art.faderCapLight },
        { "toggle-up", &art.toggleUp },
        { "toggle-down", &art.toggleDown },
        { "key-up", &art.keyUp },
        { "key-down", &art.keyDown },
        { "turbo-up", &art.turboUp },
        { "turbo-down", &art.turboDown },
        { "emblem", &art.emblem },
        { "socket", &art.socket },
        { "key-frame-left", &art.keyFrameLeft },
        { "key-frame-cell", &art.keyFrameCell },
        { "key-frame-right", &art.keyFrameRight },
    };
    // The names in this table are the ones entryFor is asked for in step 5, such as "key-up" and
    // "socket". Rename a part in both places together.
    for (const auto& [name, image] : parts)
    {
        // The emblem is exported only when the skin has an emblem sprite and no screw plate. With
        // a screw plate it is skipped even if its image is valid.
        if (juce::String (name) == "emblem" && (skin->screwPlate || ! skin->emblemSprite))
            continue;
        // A part the family has no picture for is passed over, so the export carries on with the
        // remaining parts.
        if (image->isValid())
            exporter().writeSprite (folder, name, *image);
    }

    // 2. The windscreen's still.
    if (const auto still = stillPicture (*skin); still.isValid())
        face::saveWebp (folder.getChildFile ("still.webp"), still, 70.0f);

    // 3. The rover document, its entries also the world's first.
    auto rover = object();
    // This object is built once and used twice: it is written as zivuz.json, and its properties
    // are copied into the world. A property added before that copy reaches both.
    rover->setProperty ("windscreen", face::rectJson (l.windscreen));
    rover->setProperty ("windscreenCorners", pointsJson (l.windscreenCorners.data(), l.windscreenCorners.size()));
    {
        auto lever = object();
        lever->setProperty ("slot", face::rectJson (l.slot));
        lever->setProperty ("slotX", l.slotX);
        lever->setProperty ("notchX", l.notchX);
        juce::Array<juce::var> notches, names;
        // Bounded by the lever's count and by the layout's notches, whichever is smaller, so
        // notches and names stay equally long. With 6 places and 4 notches, both lists get 4
        // entries; the names are still made for a lever of 6.
        for (int i = 0; i < n && i < (int) l.notches.size(); ++i)
        {
            notches.add (l.notches[(size_t) i]);
            names.add (gearName (i, n));
        }
        lever->setProperty ("notches", notches);
        lever->setProperty ("names", names);
        lever->setProperty ("leverWidth", l.leverWidth);
        lever->setProperty ("collarSink", l.collarSink);
        lever->setProperty ("gripBar", 0.85f);
        lever->setProperty ("leverBox", pointJson (l.leverBox));
        lever->setProperty ("plate", face::rectJson (l.plate));
        // This pad isn't read from the layout, unlike the rectangles and points around it, so it
        // is the same for each skin.
        lever->setProperty ("glowPad", glowPad);
        rover->setProperty ("lever", lever.get());
    }
    {
        auto turbo = object();
        turbo->setProperty ("centre", pointJson (l.turbo.centre));
        turbo->setProperty ("size", l.turbo.size);
        turbo->setProperty ("name", pointJson (l.turbo.name));
        turbo->setProperty ("kind", "pair");
        rover->setProperty ("turbo", turbo.get());
    }
    // A key size of 0 marks a layout without wiper keys. The property is then written as null, so
    // a reader finds the name but no points, whatever the layout's array holds.
    rover->setProperty ("wiperKeys", l.wiperKeySize > 0.0f ? pointsJson (l.wiperKeys.data(), l.wiperKeys.size()) : juce::var());
    rover->setProperty ("wiperKeySize", l.wiperKeySize);
    rover->setProperty ("gears", n);
    // Copies the finished properties, so it has to follow the last setProperty on rover. The
    // nested objects are shared by reference, not duplicated. A later step that sets the same name
    // in world would replace the entry there but not in zivuz.json.
    for (const auto& p : rover->getProperties())
        world.setProperty (p.name, p.value);
    writeJsonCrLf (folder.getChildFile ("zivuz.json"), rover.get());

    // 4. The window.
    document.setProperty ("window", face::rectJson (l.windscreen));

    // 5. Keys, rows, rings and knob names.
    {
        // Keys and toggles are given as references to the sprites of step 1, while sizes and
        // positions come from the layout.
        auto keysObject = object();
        keysObject->setProperty ("up", exporter().entryFor ("key-up"));
        keysObject->setProperty ("down", exporter().entryFor ("key-down"));
        keysObject->setProperty ("toggleUp", exporter().entryFor ("toggle-up"));
        keysObject->setProperty ("toggleDown", exporter().entryFor ("toggle-down"));
        world.setProperty ("keys", keysObject.get());

        auto rows = object();
        rows->setProperty ("socket", exporter().entryFor ("socket"));
        rows->setProperty ("socketSize", l.socketSize);
        rows->setProperty ("frameLeft", exporter().entryFor ("key-frame-left"));
        rows->setProperty ("frameCell", exporter().entryFor ("key-frame-cell"));
        rows->setProperty ("frameRight", exporter().entryFor ("key-frame-right"));
        rows->setProperty ("capLeft", l.capLeft);
        // The pitch of one cell, averaged over the three steps from key centre 2 to key centre 5.
        // Centres at x = 100 and x = 340 give (340 - 100) / 3 = 80. It relies on these keys
        // standing in one row, evenly spaced.
        rows->setProperty ("cell", (l.keyCentres[5].x - l.keyCentres[2].x) / 3.0f);
        rows->setProperty ("capRight", l.capRight);
        rows->setProperty ("frameHeight", l.frameHeight);
        world.setProperty ("rows", rows.get());

        // One skin colour gives both states of the ring: as it is for the lit arc, darkened for
        // the resting one. A skin therefore sets a single value.
        const auto light = juce::Colour (skin->ringLight);
        auto ring = object();
        ring->setProperty ("drive", knobSpotJson (l.driveKnob));
        ring->setProperty ("tone", knobSpotJson (l.toneKnob));
        // The arc starts at -135 and sweeps 270, so it ends at +135 and lies evenly about zero.
        ring->setProperty ("from", -135.0);
        ring->setProperty ("sweep", 270.0);
        ring->setProperty ("light", colourText (light));
        ring->setProperty ("rest", colourText (face::darken (light)));
        ring->setProperty ("litAlpha", 0.7f);
        ring->setProperty ("litAlphaHand", 0.3f);
        ring->setProperty ("glowAlpha", 0.35f);
        ring->setProperty ("glowAlphaHand", 0.4f);
        ring->setProperty ("glowRadius", 3.0);
        ring->setProperty ("glowRadiusHand", 4.0);
        ring->setProperty ("rimOfKnob", 0.46f);
        ring->setProperty ("rimAlpha", 0.8f);
        world.setProperty ("knobRing", ring.get());

        auto names = object();
        names->setProperty ("drive", juce::String (skin->driveLabel));
        names->setProperty ("driveY", l.driveY);
        names->setProperty ("tonesY", l.tonesY);
        names->setProperty ("px", l.namePx);
        names->setProperty ("shadow", colourText (juce::Colour (skin->shadow)));
        world.setProperty ("knobNames", names.get());
    }

    // 6. The filter signs.
    {
        auto signs = object();
        // The two loops write four sprites: hpf-off, hpf-on, lpf-off and lpf-on. What writeSprite
        // returns is stored as the entry at once, so these signs need no entryFor lookup.
        for (const bool highPass : { true, false })
        {
            const juce::String sign = highPass ? "hpf" : "lpf";
            auto states = object();
            for (const bool lit : { false, true })
                states->setProperty (lit ? "on" : "off", exporter().writeSprite (folder, sign + (lit ? "-on" : "-off"), filterSignPicture (*skin, highPass, lit)));
            signs->setProperty (sign, states.get());
        }
        world.setProperty ("filterSigns", signs.get());
    }

    // 7. Key names, searchlights, wipers and speeds.
    {
        auto keyNamesObject = object();
        keyNamesObject->setProperty ("onKeys", l.onKeys);
        keyNamesObject->setProperty ("overY", l.overY);
        keyNamesObject->setProperty ("underY", l.underY);
        juce::Array<juce::var> over;
        // One flag for each element of the layout's array, in its order, so a reader matches them
        // by index.
        for (const bool o : l.over)
            over.add (o);
        keyNamesObject->setProperty ("over", over);
        keyNamesObject->setProperty ("room", l.keyRoom);
        keyNamesObject->setProperty ("px", 17.9609375);
        keyNamesObject->setProperty ("capPx", 16.328125);
        keyNamesObject->setProperty ("filters", "signs");
        keyNamesObject->setProperty ("capRoom", 0.62f);
        keyNamesObject->setProperty ("tracking", 0.04f);
        keyNamesObject->setProperty ("dimmed", 0.3f);
        world.setProperty ("keyNames", keyNamesObject.get());

        juce::Array<juce::var> claimed;
        // Only the first index is tested: a negative value there means the layout claims no keys.
        // The second is written without a test of its own, so a layout has to set both together.
        // With none claimed the world still gets an empty list.
        if (l.claimedKeys[0] >= 0)
            for (int i = 0; i < 2; ++i)
            {
                auto key = object();
                key->setProperty ("key", l.claimedKeys[(size_t) i]);
                key->setProperty ("name", i == 0 ? "SEARCHLIGHT LEFT" : "SEARCHLIGHT RIGHT");
                key->setProperty ("does", i == 0 ? "lights.left" : "lights.right");
                key->setProperty ("latching", true);
                key->setProperty ("sign", i == 0 ? "lamp-left" : "lamp-right");
                claimed.add (key.get());
            }
        world.setProperty ("claimedKeys", claimed);

        // Without wiper keys this entry is left out altogether, unlike wiperKeys above, which is
        // present but null. The position of a name in the list is the number given to setWipers:
        // OFF is 0 and HI is 3.
        if (l.wiperKeySize > 0.0f)
        {
            auto wiperObject = object();
            wiperObject->setProperty ("names", juce::Array<juce::var> { "OFF", "INT", "LO", "HI" });
            wiperObject->setProperty ("opening", 1);
            wiperObject->setProperty ("does", "wipers (Scene::setWipers 0..3)");
            world.setProperty ("wipers", wiperObject.get());
        }

        auto speeds = object();
        juce::Array<juce::var> kmh, turboKmh, texels;
        // Can be null when the windscreen has no scene. The speeds and tau below then fall back to
        // 0, so the entries keep their shape and the export still completes.
        const auto* shownScene = windscreen->scene.get();
        // Gears count from 1 but the lists from 0, so gear 1 is found at index 0. The three lists
        // grow together and stay equally long.
        for (int g = 1; g <= n; ++g)
        {
            // The factor 3.6 turns metres a second into kilometres an hour: a scene speed of 10 is
            // written as 36.
            kmh.add (shownScene != nullptr ? shownScene->speedFor (g, false) * 3.6f : 0.0f);
            turboKmh.add (shownScene != nullptr ? shownScene->speedFor (g, true) * 3.6f : 0.0f);
            // The CPU view's speed is asked for gear 4 at most, so gears above it repeat the
            // fourth value. With n = 6, entries 4, 5 and 6 are the same.
            texels.add (scenery::Windscreen::cpuSpeedOfGear (std::min (g, 4)));
        }
        speeds->setProperty ("kmh", kmh);
        speeds->setProperty ("turboKmh", turboKmh);
        // One entry for each view, because they approach a new speed differently. The GPU view
        // takes its time constant from the scene, the 1993 view has a fixed one, and the still has
        // 0.
        auto ease = object();
        auto gpu = object();
        gpu->setProperty ("tau", shownScene != nullptr ? shownScene->tau() : 0.0);
        ease->setProperty ("gpu", gpu.get());
        auto view1993 = object();
        view1993->setProperty ("tau", 0.28);
        view1993->setProperty ("texelsPerSecond", texels);
        view1993->setProperty ("turboFactor", 2.0);
        // Tells a reader how to turn the CPU view's pace into a speed. In a gear listed at 40
        // km/h, a pace of half that gear's texelsPerSecond reads 0.5 * 40 = 20 km/h. It needs
        // texels and kmh in the same gear order.
        view1993->setProperty ("reading", "km/h = pace / texelsPerSecond[the gear asked now] * kmh[the gear asked now]");
        ease->setProperty ("view1993", view1993.get());
        auto still = object();
        still->setProperty ("tau", 0.0);
        ease->setProperty ("still", still.get());
        speeds->setProperty ("ease", ease.get());
        world.setProperty ("speeds", speeds.get());
    }

    // 8. The navigation screen.
    {
        auto nav = object();
        nav->setProperty ("screen", face::rectJson (l.screen));
        nav->setProperty ("header", face::rectJson (l.header));
        nav->setProperty ("picture", face::rectJson (l.picture));
        // Both sides must be positive for the layout to count as having the large speed readout.
        // Otherwise speedHud is null and no look is written for it.
        const bool hud = l.speedHud.getWidth() > 0.0f && l.speedHud.getHeight() > 0.0f;
        nav->setProperty ("speedHud", hud ? face::rectJson (l.speedHud) : juce::var());
        if (hud)
        {
            // The look repeats what SpeedHud::paint draws: sizes 0.62 and 0.2 of the height,
            // centres at 0.4 and 0.86, glow radius 0.16. The alphas match too: 0.82 * 255 rounds
            // to 209, the 0xd1 used there, and 0.55 * 255 rounds to 140, its 0x8c. Change both
            // places together.
            const juce::Colour green (0xff9dffc8);
            auto hudLook = object();
            hudLook->setProperty ("reads", "the shown view's speed (Windscreen::speedKmh), rounded, at least 0, refreshHz times a second");
            hudLook->setProperty ("refreshHz", 10);
            const auto typeface = face::typeface();
            hudLook->setProperty ("font", "labelFont: the face kit's own compiled-in typeface (" + (typeface != nullptr ? typeface->getName() : juce::String ("none"))
                                              + "), its size its height as JUCE counts it");
            hudLook->setProperty ("number", textLookJson ("<km/h>", 0.62f, 0.06f, 0.4f));
            hudLook->setProperty ("unit", textLookJson ("KM/H", 0.2f, 0.2f, 0.86f));
            hudLook->setProperty ("centredX", true);
            hudLook->setProperty ("fill", colourTextAt (green, 0.82f));
            auto glow = object();
            glow->setProperty ("colour", colourTextAt (green, 0.55f));
            glow->setProperty ("radiusOfHeight", 0.16f);
            glow->setProperty ("how", "juce::DropShadow round the glyphs' outlines, no offset, drawn under the fill");
            hudLook->setProperty ("glow", glow.get());
            nav->setProperty ("speedHudLook", hudLook.get());
        }
        // Drawn afresh at twice the component's size, apart from the copy cached for the screen. A
        // film of 300 by 200 gives a picture of 600 by 400, while the box below stays in face
        // units.
        face::saveWebp (folder.getChildFile ("nav-glass.webp"), glassFilm.picture (2.0f), 70.0f);
        auto glass = object();
        glass->setProperty ("sprite", "nav-glass.webp");
        glass->setProperty ("box", face::rectJson (glassFilm.getBounds().toFloat()));
        glass->setProperty ("ground", "nothing filled: the cabin picture's pixels in the screen, the glass over all it shows");
        nav->setProperty ("glass", glass.get());
        nav->setProperty ("learn", face::rectJson (l.learnGlass));
        nav->setProperty ("packOnScreen", skin->nameOnHeader);
        nav->setProperty ("firstScreen", face::Monitor::viewNames()[skin->firstScreen]);
        // describeTap returns JSON as text. Parsing it first nests it as data; set directly, it
        // would appear as one quoted string.
        nav->setProperty ("shape", juce::JSON::parse (monitor.describeTap()));
        // These numbers mirror the header's drawing code: 24.4921875 and 21.2265625 are its large
        // and small type sizes, 0.04 its tracking, and 8, 10, 6 and 2 its inset, gaps and width
        // pad. NavHeader doesn't read them from here, so a change there has to be repeated.
        auto type = object();
        type->setProperty ("gearPx", 24.4921875);
        type->setProperty ("channelPx", 21.2265625);
        type->setProperty ("speedPx", 24.4921875);
        type->setProperty ("unitPx", 21.2265625);
        type->setProperty ("unit", "KM/H");
        type->setProperty ("kerning", 0.04f);
        type->setProperty ("insetX", 8.0);
        type->setProperty ("afterGear", 10.0);
        type->setProperty ("beforeSpeed", 8.0);
        type->setProperty ("beforeUnit", 6.0);
        type->setProperty ("widthPad", 2.0);
        type->setProperty ("gearColour", colourText (ui::theme::hot));
        type->setProperty ("wordsColour", colourText (juce::Colour (0xffece9f6u)));
        type->setProperty ("unitColour", colourTextAt (juce::Colour (0xffc9b8f5u), 0.8f));
        nav->setProperty ("type", type.get());
        juce::StringArray names;
        for (const auto& channel : skin->lineup->channels)
            names.add (channel.name);
        const auto* shownScene = windscreen->scene.get();
        // navHeader itself is passed along with the channel names and gear speeds, so the lines
        // can be worked out against the real header. Without a scene each speed is 0.
        nav->setProperty ("lines", navLines (
                                       names, skin->nameOnHeader,
                                       [shownScene] (int g, bool turbo) { return shownScene != nullptr ? shownScene->speedFor (g, turbo) : 0.0f; }, n,
                                       navHeader));
        world.setProperty ("nav", nav.get());
    }

    // 9. The stills.
    document.setProperty ("stills", juce::Array<juce::var> { "still.webp" });

    // 10. The posing record and the patches.
    exporter().posing().placeCount = n;
    // Taken from the lever as it stands now, so the lever must already be at the opening place
    // when the export reaches this line.
    exporter().posing().posterPlace = gearLever.getDetent();
    // The place number is ignored: the picture follows the state the face is in when this runs.
    // The callback captures the editor itself, so it may be called only while the editor exists.
    exporter().posing().grabLive = [this] (int, std::function<void (juce::Image)> done) {
        // Asks the skin for a new scene instead of using the one on show, or passes null if the
        // skin has no factory. The size is twice the layout's windscreen, rounded: 640.3 by 300
        // becomes 1281 by 600.
        windscreen->firstFrame (skin->sceneFactory ? skin->sceneFactory() : nullptr, juce::roundToInt (2.0f * skin->layout->windscreen.getWidth()),
                                juce::roundToInt (2.0f * skin->layout->windscreen.getHeight()), std::move (done));
    };
    exporter().posing().liveText = "the windscreen's first frame for the place: the "
                                   + juce::String (windscreen->scene != nullptr ? windscreen->scene->name() : "no")
                                   + " drive on the GPU from its start, at the place's gear, settled, nothing stepped (t = 0), TURBO off, the wipers and the lights as the face opens; the top poster is the place the app opens at";
    exporter().posing().pose = [this] (int place) { pose (place); };
    // Holds the skin pointer rather than the editor and ignores the place, so each lever place
    // gets the same still.
    exporter().posing().still = [s = skin] (int) { return stillPicture (*s); };
    exporter().posing().window = l.windscreen;
    exporter().posing().hiddenParts = { windscreen.get() };

    exporter().shownBounds ("gateFader", { &gateFader });
    exporter().shownBounds ("limiterFader", { &limiterFader });
    exporter().shownBounds ("nav", { &navHeader, &monitor, &glassFilm });
    exporter().shownBounds ("learn", { &learnGateKey, &learnHumKey });
    juce::Rectangle<float> wiperArea;
    bool any = false;
    // The first visible key sets the area and each later one widens it: keys at x 10 to 30 and 40
    // to 60 give 10 to 60. Hidden keys don't count.
    for (const auto& key : wiperKeys)
        if (key->isVisible())
        {
            const auto b = key->getBounds().toFloat();
            wiperArea = any ? wiperArea.getUnion (b) : b;
            any = true;
        }
    // With no visible wiper key the area is still empty, and no patch is noted.
    if (wiperArea.getWidth() > 0.0f && wiperArea.getHeight() > 0.0f)
        exporter().notePatch ("wipers", wiperArea);
}
} // namespace ostrel
