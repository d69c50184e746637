// The Corvane editor's additions to the face's web export over a real, prepared CorvaneAmp on
// the built test factory folder, without a display: the medallion's and the world's entries in
// their order and read back from the written JSON text, the stills and the cabin sprite, and
// the hooks the poster run poses the three lever stops with.

#include "amps/halvor/Cabin.h"
#include "amps/halvor/HalvorEditor.h"
#include "amps/halvor/HalvorWeb.h"
#include "amps/halvor/Signs.h"
#include "CorvaneArtFiles.h"
#include "face/Art.h"
#include "face/WebJson.h"
#include "processor/ParameterLayout.h"
#include "processor/channels/Channels.h"
#include "products/Lineups.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using halvor::HalvorEditor;

juce::String keysOf (const juce::var& value)
{
    juce::StringArray keys;
    if (auto* o = value.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys.joinIntoString (",");
}

juce::Image decoded (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return art::decodeImage (file.getFileName(), bytes.getData(), bytes.getSize());
}

/** The area entry's four numbers. */
juce::Rectangle<double> areaOf (const juce::var& area)
{
    return { (double) area["x"], (double) area["y"], (double) area["w"], (double) area["h"] };
}

/** Mean difference of the colour channels between two pictures of one size over a grid of
    every 8th pixel, in 8-bit steps. */
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < a.getHeight(); y += 8)
        for (int x = 0; x < a.getWidth(); x += 8)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
            n += 3;
        }
    return n > 0 ? sum / n : 0.0;
}

/** Largest difference of a channel between two pictures at a few points, in 8-bit steps. */
int largestDifference (const juce::Image& a, const juce::Image& b, std::initializer_list<juce::Point<int>> points)
{
    int most = 0;
    for (const auto p : points)
    {
        const auto x = a.getPixelAt (p.x, p.y), y = b.getPixelAt (p.x, p.y);
        most = std::max ({ most, std::abs (x.getRed() - y.getRed()), std::abs (x.getGreen() - y.getGreen()),
                           std::abs (x.getBlue() - y.getBlue()) });
    }
    return most;
}

/** A prepared amp of the product, its editor and a document the base has begun, as the
    export hands it over: its own keys, the medallion's three first. */
struct Rig
{
    explicit Rig (const Product& product = products::corvane()) : played (product, 48000.0, 256, QM_TEST_FACTORY_DIR)
    {
        editor = std::make_unique<HalvorEditor> (*played.processor);
        folder.createDirectory();
        for (const char* key : { "format", "emblemFace", "emblemMark", "emblemLit", "version" })
            document->setProperty (key, "base");
    }
    ~Rig() { folder.deleteRecursively(); }

    void exportExtras() { editor->webExtras (folder, *document, *world); }
    /** The document with its world, as written and read back. */
    juce::var written() const
    {
        document->setProperty ("world", juce::var (world.get()));
        return juce::JSON::parse (face::webJsonText (juce::var (document.get())));
    }
    juce::RangedAudioParameter& bypass() { return *static_cast<juce::RangedAudioParameter*> (played.processor->getBypassParameter()); }
    int channel() const { return editor->channels()->currentChannel(); }

    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::PlayingAmp played;
    std::unique_ptr<HalvorEditor> editor;
    juce::File folder = juce::File::createTempFile ("halvor-web");
    juce::DynamicObject::Ptr document = new juce::DynamicObject(), world = new juce::DynamicObject();
};

TEST (HalvorWeb, TheMedallionAndTheWorldInTheirOrderAsWritten)
{
    Rig rig;
    rig.exportExtras();
    const auto doc = rig.written();
    ASSERT_TRUE (doc.isObject());
    // The base's keys keep their places; the window and the stills come after them.
    EXPECT_EQ (keysOf (doc), "format,emblemFace,emblemMark,emblemLit,version,window,stills,world");

    const auto& face = *doc["emblemFace"].getArray();
    ASSERT_EQ (face.size(), 48);
    EXPECT_DOUBLE_EQ ((double) face[0]["x"], 896.0);
    EXPECT_DOUBLE_EQ ((double) face[0]["y"], 577.0);
    for (int i = 0; i < 48; ++i)
    {
        // On the circle of radius 60 about (836, 577), a 48th of a turn apart.
        const double dx = (double) face[i]["x"] - 836.0, dy = (double) face[i]["y"] - 577.0;
        EXPECT_NEAR (std::hypot (dx, dy), 60.0, 1e-9) << i;
        EXPECT_NEAR (std::atan2 (dy, dx), std::remainder (2.0 * juce::MathConstants<double>::pi * i / 48.0, 2.0 * juce::MathConstants<double>::pi), 1e-9) << i;
    }
    EXPECT_EQ (areaOf (doc["emblemMark"]), juce::Rectangle<double> (776, 517, 120, 120));

    // The medallion's lit ring: its own drawing at twice its size, its spring and its colour.
    const auto lit = doc["emblemLit"];
    EXPECT_EQ (keysOf (lit), "sprite,box,lamp,lights,stiffness,damping,riseSeconds,fallSeconds,how");
    EXPECT_EQ (lit["sprite"].toString(), "sprites/emblem-lit.webp");
    EXPECT_EQ (areaOf (lit["box"]), juce::Rectangle<double> (766, 507, 140, 140));
    EXPECT_EQ (lit["lamp"].toString(), "#ff8a3dcc");
    EXPECT_EQ (lit["lights"].toString(), "ring");
    EXPECT_EQ ((double) lit["stiffness"], 220.0);
    EXPECT_EQ ((double) lit["damping"], 30.0);
    EXPECT_EQ ((double) lit["riseSeconds"], (double) lit["fallSeconds"]);
    EXPECT_EQ ((double) lit["riseSeconds"], (double) rig.editor->medallion.riseTime());
    // Stepped at 1/60 s from 0, the spring of 220 and 30 passes 0.95 at its 21st step.
    EXPECT_NEAR ((double) lit["riseSeconds"], 21.0 / 60.0, 1e-6);
    EXPECT_TRUE (lit["how"].toString().startsWith ("laid over the medallion at the light's share"));
    const auto ring = decoded (rig.folder.getChildFile ("sprites/emblem-lit.webp"));
    ASSERT_TRUE (ring.isValid());
    EXPECT_EQ (ring.getBounds(), juce::Rectangle<int> (0, 0, 280, 280));
    const auto drawnRing = rig.editor->medallion.image (2.0f);
    // Lit on the ring (radius 61.5 about the hub, at scale 2), clear at the hub.
    EXPECT_GT (ring.getPixelAt (140 + 123, 140).getAlpha(), 100);
    EXPECT_GT (drawnRing.getPixelAt (140 + 123, 140).getAlpha(), 100);
    EXPECT_EQ (ring.getPixelAt (140, 140).getAlpha(), 0);

    const auto world = doc["world"];
    EXPECT_EQ (keysOf (world), "windscreen,liveCabin,gears,channelGears,lever,columns,knobs,squeeze,cabinetScreen,readings,readingPx");
    EXPECT_EQ (areaOf (world["windscreen"]), juce::Rectangle<double> (0, 0, 1672, 941));
    EXPECT_TRUE (world["liveCabin"].isBool() && (bool) world["liveCabin"]);
    EXPECT_TRUE (world["gears"].isInt());
    EXPECT_EQ ((int) world["gears"], 2);
    EXPECT_EQ (juce::JSON::toString (world["channelGears"], true), "[1, 2]");

    const auto lever = world["lever"];
    EXPECT_EQ (keysOf (lever), "box,slotX,stops,names,capWidth,capHeight,does");
    EXPECT_EQ (areaOf (lever["box"]), juce::Rectangle<double> (186, 776, 158, 132));
    EXPECT_EQ ((double) lever["slotX"], 210.0);
    ASSERT_EQ (lever["stops"].size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ ((double) lever["stops"][i], 796.0 + 46.0 * i);
    const char* const names[] = { "PARK", "CLEAN", "DIRTY" };
    ASSERT_EQ (lever["names"].size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto centre = halvor::signs::leverMarkArea (i).getCentre();
        EXPECT_EQ (lever["names"][i]["name"].toString(), names[i]);
        EXPECT_EQ ((double) lever["names"][i]["at"]["x"], (double) centre.x) << i;
        EXPECT_EQ ((double) lever["names"][i]["at"]["y"], (double) centre.y) << i;
    }
    EXPECT_EQ ((double) lever["capWidth"], 44.0);
    EXPECT_EQ ((double) lever["capHeight"], 28.0);
    EXPECT_TRUE (lever["does"].toString().startsWith ("place 0 PARK: the amp's bypass"));

    // The faders at their bounds, cap length the places' (the fader has none of its own).
    const auto& columns = *world["columns"].getArray();
    ASSERT_EQ (columns.size(), 3);
    const char* const ids[] = { "delay", "phaser", "reverb" };
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (ids[i]);
        const auto& c = columns[i];
        EXPECT_EQ (keysOf (c), "id,name,box,sprite,capLength,param,reading,travel");
        EXPECT_EQ (c["id"].toString(), ids[i]);
        EXPECT_EQ (c["name"].toString(), juce::String (ids[i]).toUpperCase());
        EXPECT_EQ (c["param"].toString(), juce::String (ids[i]) + "_mix");
        EXPECT_EQ ((double) c["box"]["x"], 1062.0 + 40.0 * i);
        EXPECT_EQ ((double) c["box"]["y"], 789.0);
        EXPECT_EQ ((double) c["box"]["w"], 40.0);
        EXPECT_EQ ((double) c["box"]["h"], 116.0);
        EXPECT_EQ ((double) c["capLength"], 16.0);
        EXPECT_EQ (c["sprite"].toString(), "fader-cap");
        EXPECT_EQ (c["reading"].toString(), "percent");
    }
    EXPECT_TRUE (columns[1]["travel"].toString().contains ("while phaser_on is on"));
    EXPECT_EQ (columns[2]["travel"].toString(), "the value / 100, bottom to top");

    ASSERT_EQ (world["knobs"].size(), 1);
    const auto knob = world["knobs"][0];
    EXPECT_EQ (keysOf (knob), "id,name,box,sprite,param,travel");
    EXPECT_EQ (areaOf (knob["box"]), juce::Rectangle<double> (323, 812, 63, 63));
    EXPECT_EQ (knob["param"].toString(), "comp_threshold");
    EXPECT_EQ (knob["sprite"].toString(), "knob-tone");

    const auto squeeze = world["squeeze"];
    EXPECT_EQ (keysOf (squeeze), "box,slot,across,rangeDb,reads");
    EXPECT_EQ (areaOf (squeeze["box"]), juce::Rectangle<double> (403, 803, 6, 80));
    EXPECT_NEAR ((double) squeeze["slot"]["x"], 400.6667, 1e-4);
    EXPECT_EQ ((double) squeeze["slot"]["y"], 799.0);
    EXPECT_EQ ((double) squeeze["slot"]["w"], 10.0);
    EXPECT_EQ ((double) squeeze["slot"]["h"], 88.0);
    EXPECT_FALSE ((bool) squeeze["across"]);
    EXPECT_EQ ((double) squeeze["rangeDb"], 24.0);

    EXPECT_EQ (areaOf (world["cabinetScreen"]["box"]), juce::Rectangle<double> (1244, 797, 220, 12));
    ASSERT_EQ (world["readings"].size(), 1);
    EXPECT_EQ (world["readings"][0]["id"].toString(), "cabinet");
    EXPECT_EQ (areaOf (world["readings"][0]["box"]), juce::Rectangle<double> (1232, 767, 244, 20));
    EXPECT_TRUE (world["readings"][0]["format"].toString().contains ("4x12 SELFISH GENE"));
    // The label size exactly as the float holds it.
    EXPECT_EQ ((double) world["readingPx"], 21.2265625);

    EXPECT_EQ (areaOf (doc["window"]), juce::Rectangle<double> (0, 0, 1672, 941));
    EXPECT_EQ (juce::JSON::toString (doc["stills"], true), "[\"still.webp\"]");
}

TEST (HalvorWeb, AnAmpWithoutPhaserParametersHasTwoColumns)
{
    Product plain = products::corvane();
    plain.hasPhaser = false;
    plain.addParameters = [] (const Product&, params::Layout& layout) {
        channels::corvaneLineup().addChannelParameter (layout);
        ChannelDefaults compDefaults;
        channels::corvaneLineup().fillDefaults (compDefaults);
        params::addCompressor (layout, compDefaults);
    };
    Rig rig (plain);
    ASSERT_FALSE (rig.editor->hasPhaser());
    rig.exportExtras();
    const auto doc = rig.written();
    const auto& columns = *doc["world"]["columns"].getArray();
    ASSERT_EQ (columns.size(), 2);
    EXPECT_EQ (columns[0]["id"].toString(), "delay");
    EXPECT_EQ (columns[1]["id"].toString(), "reverb");
}

TEST (HalvorWeb, TheStillIsThePaintedSkyAndTheCabinSpriteTheWholePicture)
{
    Rig rig;
    rig.editor->still = juce::Image (juce::Image::ARGB, 8, 8, true);
    static_cast<halvor::Cabin&> (*rig.editor->picture()).still = rig.editor->still;
    rig.exportExtras();
    // An earlier export's kept still is gone.
    EXPECT_FALSE (rig.editor->still.isValid());
    EXPECT_FALSE (static_cast<halvor::Cabin&> (*rig.editor->picture()).still.isValid());
    EXPECT_TRUE (rig.editor->webExport);
    EXPECT_EQ (rig.channel(), 0);
    EXPECT_EQ (rig.editor->channelLight, 1.0f);
    EXPECT_EQ (rig.editor->shownLight, 1.0f);

    const auto still = decoded (rig.folder.getChildFile ("still.webp"));
    ASSERT_TRUE (still.isValid());
    EXPECT_EQ (still.getBounds(), juce::Rectangle<int> (0, 0, 3344, 1882));
    const auto sky = halvor::standInSkyImage (0.0f, 2.0f);
    EXPECT_LE (largestDifference (still, sky, { { 10, 10 }, { 1672, 300 }, { 3000, 900 }, { 400, 1800 } }), 12);

    // The whole picture, the cabin art over the painted sky, not the base's dashboard alone.
    for (const char* name : { "cabin.webp", "cabin@1x.webp", "cabin@half.webp" })
        EXPECT_TRUE (rig.folder.getChildFile (name).existsAsFile()) << name;
    const auto cabin = decoded (rig.folder.getChildFile ("cabin.webp"));
    ASSERT_TRUE (cabin.isValid());
    EXPECT_EQ (cabin.getBounds(), juce::Rectangle<int> (0, 0, 3344, 1882));
    const auto drawn = static_cast<halvor::Cabin&> (*rig.editor->picture()).render (2.0f);
    EXPECT_LT (meanDifference (cabin, drawn), 3.0) << "the picture as encoded at quality 80";
    // The painted sky behind the cabin, not the still an earlier export kept.
    EXPECT_EQ (cabin.getPixelAt (1672, 400).getAlpha(), 255);
    EXPECT_LE (largestDifference (cabin, halvor::standInSkyImage (1.0f, 2.0f), { { 1672, 400 } }), 12) << "in channel 0's light";
    corvanetest::saveNoteShot (cabin, "cabin-sprite-painted-sky", "167");
}

TEST (HalvorWeb, TheHooksAsTheExportLeavesThem)
{
    struct Case
    {
        const char* name;
        int channel;
        bool parked;
        int posterPlace;
    };
    for (const auto& c : { Case { "clean", 0, false, 1 }, Case { "dirty", 1, false, 2 }, Case { "parked on dirty", 1, true, 0 } })
    {
        SCOPED_TRACE (c.name);
        Rig rig;
        rig.editor->selectChannel (c.channel);
        if (c.parked)
            rig.bypass().setValueNotifyingHost (1.0f);
        ASSERT_EQ (rig.editor->parked, c.parked);
        rig.exportExtras();
        const auto& posing = rig.editor->exporter().posing();
        EXPECT_EQ (posing.placeCount, 3);
        EXPECT_EQ (posing.posterPlace, c.posterPlace);
        // The lever stands on the poster's stop at once, not springing there.
        EXPECT_EQ (rig.editor->lever.getDetent(), c.posterPlace);
        EXPECT_EQ (rig.editor->lever.handlePosition(), (float) c.posterPlace);
        EXPECT_EQ (rig.editor->lever.getGlide().target, (float) c.posterPlace);
        EXPECT_EQ (rig.editor->lever.getGlide().velocity, 0.0f);
        EXPECT_EQ (posing.window, juce::Rectangle<float> (0, 0, 1672, 941));
        ASSERT_EQ (posing.hiddenParts.size(), 2u);
        EXPECT_EQ (posing.hiddenParts[0], &rig.editor->standInSky);
        EXPECT_EQ (posing.hiddenParts[1], rig.editor->windscreen.get());
        EXPECT_TRUE (posing.liveText.startsWith ("the view's first frame for the stop: the Halvor world"));
        EXPECT_TRUE (posing.pose && posing.grabLive && posing.still && posing.onShot);
        EXPECT_EQ (rig.editor->channelLight, c.channel == 0 ? 1.0f : 0.0f);
    }
}

TEST (HalvorWeb, SelectStopMovesBypassAndChannelAsTheUsersMoveDoes)
{
    Rig rig;
    auto& channelParameter = *rig.played.processor->parameters().getParameter ("halvor_channel");
    struct Step
    {
        int stop, detent;
        bool bypassed;
        int channel;
        float light;
    };
    // PARK keeps the channel under it; a negative stop is PARK.
    const Step steps[] = { { 2, 2, false, 1, 0.0f }, { 0, 0, true, 1, 0.0f }, { 1, 1, false, 0, 1.0f }, { -3, 0, true, 0, 1.0f }, { 2, 2, false, 1, 0.0f }, { 7, 2, false, 1, 0.0f } };
    for (const auto& s : steps)
    {
        SCOPED_TRACE ("stop " + std::to_string (s.stop));
        halvor::selectStop (*rig.editor, s.stop);
        EXPECT_EQ (rig.bypass().getValue() > 0.5f, s.bypassed);
        EXPECT_EQ (rig.editor->parked, s.bypassed);
        EXPECT_EQ (rig.channel(), s.channel);
        EXPECT_EQ (juce::roundToInt (channelParameter.convertFrom0to1 (channelParameter.getValue())), s.channel);
        EXPECT_EQ (rig.editor->lever.getDetent(), s.detent);
        EXPECT_EQ (rig.editor->lever.handlePosition(), (float) s.detent);
        EXPECT_EQ (rig.editor->channelLight, s.light);
        EXPECT_EQ (rig.editor->shownLight, s.light);
        EXPECT_NE (rig.editor->lightSets.get (s.light > 0.5f ? 1 : 0, false), nullptr) << "the stop's light made at once";
    }
}

TEST (HalvorWeb, StillForStopAndTheForcedSky)
{
    Rig rig;
    rig.exportExtras();
    auto& e = *rig.editor;
    // No still kept: the painted sky at the shown light in 64ths, for every stop.
    for (const float light : { 1.0f, 0.0f, 0.3f })
    {
        e.shownLight = light;
        const auto sky = halvor::stillForStop (e, 2);
        ASSERT_TRUE (sky.isValid());
        EXPECT_EQ (sky.getBounds(), juce::Rectangle<int> (0, 0, 3344, 1882));
        const auto expected = halvor::standInSkyImage (halvor::toSixtyFourths (light), 2.0f);
        EXPECT_EQ (largestDifference (sky, expected, { { 5, 5 }, { 1672, 900 }, { 3300, 1800 } }), 0) << light;
    }
    const juce::Image kept (juce::Image::ARGB, 16, 9, true);
    e.still = kept;
    for (int stop : { 0, 1, 2 })
        EXPECT_EQ (halvor::stillForStop (e, stop).getPixelData(), kept.getPixelData()) << stop;

    // Forced, the sky shows even in an export, so the cabin picture stands aside.
    auto& cabin = static_cast<halvor::Cabin&> (*e.picture());
    EXPECT_FALSE (e.skyShowing());
    e.exporter().posing().onShot (true);
    EXPECT_TRUE (e.skyForced);
    EXPECT_TRUE (e.skyShowing());
    EXPECT_TRUE (cabin.skyShowing());
    e.exporter().posing().onShot (false);
    EXPECT_FALSE (e.skyShowing());
    EXPECT_FALSE (cabin.skyShowing());
}
} // namespace
