// The face's web export on the sample console over real amps: the document read back with the
// framework's JSON parser, the pictures' sizes with libwebp itself, the parameters looked up in
// the processor's own tree.

#include "face/console/ConsoleWeb.h"
#include "capture/rig/Rig.h"
#include "processor/AmpProcessor.h"
#include "processor/Lineup.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/WebpRead.h"
#include "support/ui/SampleConsole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace
{
using namespace qmtest;

// It just builds a path and creates nothing on disk. The TempDir has to stay in scope as long as
// the returned path is used.
juce::File folderOf (const TempDir& dir) { return juce::File (juce::String (dir.path().string())); }

// Property order is kept as it stands in the parsed document, so comparing the result with a
// vector checks order as well as presence. A value that is not an object gives an empty list, the
// same as an object without properties.
std::vector<juce::String> keysOf (const juce::var& object)
{
    std::vector<juce::String> keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.push_back (p.name.toString());
    return keys;
}

// Numbers parse as doubles and are narrowed to float for comparison with JUCE rectangles. A member
// that is absent reads as 0.
juce::Rectangle<float> rectOf (const juce::var& v)
{
    return { (float) (double) v["x"], (float) (double) v["y"], (float) (double) v["w"], (float) (double) v["h"] };
}

// Every object holding a "param" string, anywhere in the document.
void collectParameters (const juce::var& v, std::vector<juce::var>& found)
{
    // A var is either an array or an object here, so at most one of the two branches runs; strings
    // and numbers end the recursion.
    if (auto* array = v.getArray())
        for (const auto& item : *array)
            collectParameters (item, found);
    if (auto* o = v.getDynamicObject())
    {
        // The string test leaves out entries whose "param" is null. A match does not stop the
        // descent, so a parent is listed before any matches nested inside it.
        if (o->hasProperty ("param") && o->getProperty ("param").isString())
            found.push_back (v);
        for (const auto& p : o->getProperties())
            collectParameters (p.value, found);
    }
}

// The product is held as a function pointer: the test calls it for each rig and also compares it
// with products::tamsel to choose the checks for that product.
struct ProductCase
{
    const char* name;
    const Product& (*product)();
};
const ProductCase consoleProducts[] = { { "TamselAmp", products::tamsel }, { "VintryAmp", products::vintry } };

device::ToneControl swept (const char* name)
{
    device::ToneControl c;
    c.name = name;
    c.sweep = 10;
    return c;
}

// The order of the values matters, because the exported keys refer to positions by index: with {
// "off", "on" }, "on" is 1 and "off" is 0.
device::RigControl control (const char* name, std::vector<std::string> values)
{
    device::RigControl c;
    c.name = name;
    c.role = device::RigControl::Role::generic;
    c.values = std::move (values);
    return c;
}

// The factory's stand-in devices have no tone controls: every pack of the lineup gets three
// knobs, a switch and a three-way selector here, so the faces have glyphs and selector keys.
void giveTheLineupToneControls (AmpProcessor& processor)
{
    auto* engine = dynamic_cast<channels::Engine*> (processor.productEngine());
    // A fatal assertion leaves this function alone, not the test that called it, and it requires
    // the function to return void.
    ASSERT_NE (engine, nullptr);
    juce::Array<device::DeviceLibrary::Pack> packs;
    juce::StringArray names;
    // The capture name ties a channel to its pack. Channels sharing a capture must yield one pack,
    // so repeated names are dropped.
    for (const auto& entry : engine->channels().channelLineup().channels)
        names.addIfNotAlreadyThere (entry.capture);
    for (const auto& name : names)
    {
        device::DeviceLibrary::Pack p;
        p.name = name;
        device::RigStage nam;
        nam.kind = device::RigStage::Kind::nam;
        // The export checks rely on this order: tone 1 is expected to be "Middle" on the channel
        // and "MIDDLE" on the face.
        nam.tones = { swept ("Bass"), swept ("Middle"), swept ("Treble") };
        // Together these make four keys on the face: one for the two-valued "Bright" and three for
        // "Voice", at key indices 1 to 3.
        nam.captures.controls = { control ("Bright", { "off", "on" }), control ("Voice", { "Warm", "Tight", "Open" }) };
        p.rig.chain = { nam };
        packs.add (p);
    }
    processor.capturedBlock().setPacks (std::move (packs));
}

// The raw text is kept beside the parsed tree because parsing loses the line endings and the way
// numbers were written, and some checks are about exactly those.
struct Exported
{
    juce::String text;
    juce::var document;
};

// The file is read as soon as exportTo returns, so this relies on the export finishing within the
// call. If places.json is missing or malformed, document is not an object, which callers check
// before reading members.
Exported exportInto (SampleConsole& console, const juce::File& folder)
{
    console.exporter().exportTo (folder);
    Exported e;
    e.text = folder.getChildFile ("places.json").loadFileAsString();
    e.document = juce::JSON::parse (e.text);
    return e;
}

TEST (WebDocumentForms, NamesFromLineupValuesOptionsPairsStepsAndColours)
{
    // One value goes through both name functions, which shows where their lists end: 5.6 rounds to
    // 6, past the last reverb but still "1/4T" as a division.
    struct Named
    {
        float value;
        const char* reverb;
        const char* division;
    };
    // Halves go to the even neighbour; out of the list is empty.
    const Named names[] = {
        { 2.5f, "Hall", "1/2" },
        { 3.5f, "Spring", "1/4." },
        { 0.5f, "Ambience", "1/1" },
        { 1.5f, "Hall", "1/2" },
        { 5.4f, "Modulated", "1/4" },
        { 5.6f, "", "1/4T" },
        { -0.4f, "Ambience", "1/1" },
        { -0.6f, "", "" },
        { 12.5f, "", "1/16T" },
        { 13.0f, "", "" },
        { std::nanf (""), "", "" },
    };
    // Worked through: 2.5 and 1.5 both round to 2 and give "Hall", while 3.5 rounds to 4 and gives
    // "Spring". -0.4 rounds to 0 and is still valid, but -0.6 becomes -1 and gives an empty name.
    // Division 12 is the last one, so 12.5 still has a name and 13 has none. NaN must give an
    // empty name too.
    for (const auto& n : names)
    {
        SCOPED_TRACE (n.value);
        EXPECT_EQ (face::reverbTypeName (n.value), n.reverb);
        EXPECT_EQ (face::delayDivisionName (n.value), n.division);
    }

    struct Steps
    {
        int cabinets, steps;
    };
    // Zero and one cabinet still give two steps; from two cabinets on, the steps equal the count.
    for (const auto& s : { Steps { 0, 2 }, Steps { 1, 2 }, Steps { 2, 2 }, Steps { 3, 3 }, Steps { 12, 12 } })
        EXPECT_EQ (face::cabinetSteps (s.cabinets), s.steps) << s.cabinets << " cabinets";

    // These rows fix the rule for an option: present unless listed, and when listed, present only
    // above 0.5, so exactly 0.5 counts as absent.
    struct Option
    {
        std::vector<channels::LineupPreset> options;
        bool present;
    };
    const Option options[] = {
        { {}, true }, // not listed: present
        { { { "delay_present", 0.0f } }, false },
        { { { "delay_present", 0.5f } }, false },
        { { { "delay_present", 0.51f } }, true },
        { { { "reverb_present", 0.0f } }, true },                           // another option
        { { { "delay_present", 1.0f }, { "delay_present", 0.0f } }, true }, // the first decides
    };
    for (const auto& o : options)
    {
        channels::Lineup lineup;
        lineup.presets = o.options;
        EXPECT_EQ (face::lineupOptionPresent (lineup, "delay_present"), o.present);
    }

    channels::Lineup paired, single;
    paired.pairs = true;
    // Partners are an even index and the odd one after it, so the mapping works both ways: 4 gives
    // 5 and 5 gives 4.
    EXPECT_EQ ((int) face::pairOf (paired, 4), 5);
    EXPECT_EQ ((int) face::pairOf (paired, 5), 4);
    EXPECT_EQ ((int) face::pairOf (paired, 0), 1);
    // Without the pairs flag the result is void rather than a number, which the document carries
    // as a null "pair".
    EXPECT_TRUE (face::pairOf (single, 4).isVoid());
}

TEST (WebExport, TheSampleConsolesDocumentOnRealAmps)
{
    // Declared first so that it is destroyed last, after the rig and the console that need JUCE's
    // message system.
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto& c : consoleProducts)
    {
        SCOPED_TRACE (c.name);
        SampleRig rig (c.product());
        auto& processor = *rig.amp.processor;
        // The packs go in before the console is opened, so the face is there to draw with its
        // knobs and keys already known.
        giveTheLineupToneControls (processor);
        auto console = rig.open();
        TempDir dir;
        // The test does not create this folder, so the export has to.
        const auto folder = folderOf (dir).getChildFile ("web");
        const auto e = exportInto (*console, folder);
        ASSERT_TRUE (e.document.isObject()) << "places.json parses";
        // Everything read below, such as list and patches, is a reference into this tree, so e
        // must outlive them.
        const auto& doc = e.document;

        // The complete top-level key list in writing order. "emblemLit" belongs here even though
        // its value is null for this console, whereas "tunerDial" is absent; the next test, which
        // gives the tuner a reach, does find it.
        const std::vector<juce::String> order {
            "format", "schema", "stage", "cabin", "cabin1x", "cabinHalf", "cabinScale", "drive", "keys", "keySize",
            "holes", "holeKeySize", "sliders", "sliderNames", "sliderCapAngle", "sliderCapLength", "faderCapLength",
            "faderCapSquash", "inMeter", "inFader", "outMeter", "outFader", "tuner", "lamps", "emblemFace",
            "emblemMark", "emblemLit", "version", "load", "memory", "preset", "gateDoor", "limiterDoor",
            "gateDoorAngle", "limiterDoorAngle", "meterDots", "lampDot", "readingPx", "readingsFit", "tunerStrip",
            "lineup", "boostLevel", "look", "world", "posters", "posterPatches", "spriteBounds"
        };
        EXPECT_EQ (keysOf (doc), order);
        EXPECT_EQ (doc["format"].toString(), "varnelamp-web-face");
        // Checked in the text because after parsing, 4 and 4.0 would compare equal once cast.
        EXPECT_TRUE (e.text.contains ("\"schema\": 4,")) << "schema as an int";
        EXPECT_EQ (rectOf (doc["stage"]), juce::Rectangle<float> (0, 0, 1672, 941));
        // This is 0.04f widened to double and printed in full. Writing a shortened "0.04" would
        // fail here, as would rounding the next value, the float just above 26.125.
        EXPECT_TRUE (e.text.contains ("\"keyTracking\": 0.03999999910593033"));
        EXPECT_TRUE (e.text.contains ("\"px16\": 26.125001907348633"));
        EXPECT_EQ (doc["look"]["pointerColour"].toString(), "#d9c8ffff");
        // Colours are written as red, green, blue, alpha. These three share one colour and differ
        // in alpha alone: 0x59 is 89 of 255, about 0.35, 0xcc is 0.8 and 0x99 is 0.6.
        EXPECT_EQ (doc["look"]["tuner"]["idle"].toString(), "#b9a6ff59");
        EXPECT_EQ (doc["look"]["tuner"]["quiet"].toString(), "#b9a6ffcc");
        EXPECT_EQ (doc["look"]["tuner"]["numbers"].toString(), "#b9a6ff99");

        // Every line ends in CR LF.
        EXPECT_GT (e.text.length(), 1000);
        // Testing i > 0 first keeps the look-back from reading index -1 when the text starts with
        // a line feed.
        for (int i = e.text.indexOfChar ('\n'); i >= 0; i = e.text.indexOfChar (i + 1, '\n'))
            ASSERT_TRUE (i > 0 && e.text[i - 1] == '\r') << "a bare line feed at " << i;
        const auto done = folder.getChildFile ("done.txt");
        EXPECT_EQ (done.loadFileAsString(), "done");
        // The marker must not be older than the document, since a reader that waits for done.txt
        // expects places.json to be complete. Equal times are accepted because both files can fall
        // within one clock tick.
        EXPECT_GE (done.getLastModificationTime(), folder.getChildFile ("places.json").getLastModificationTime());

        // The cabin picture at scale 2 and its smaller sizes, as libwebp reads them.
        EXPECT_EQ (doc["cabin"].toString(), "cabin.webp");
        EXPECT_EQ (doc["cabinHalf"].toString(), "cabin@half.webp");
        EXPECT_EQ (webpSize (folder.getChildFile ("cabin.webp")), juce::Point<int> (3344, 1882));
        EXPECT_EQ (webpSize (folder.getChildFile ("cabin@1x.webp")), juce::Point<int> (1672, 941));
        // Half is measured from the 1672 by 941 stage, not from the scale 2 picture. Half of 941
        // is 470.5, and the file has 470 rows.
        EXPECT_EQ (webpSize (folder.getChildFile ("cabin@half.webp")), juce::Point<int> (836, 470));

        // The places as the sample table gives them.
        EXPECT_EQ (rectOf (doc["drive"]), juce::Rectangle<float> (160, 300, 250, 250));
        EXPECT_EQ ((double) doc["holes"][2]["x"], 1250.0);
        EXPECT_EQ ((double) doc["holes"][2]["y"], 530.0);
        EXPECT_EQ (rectOf (doc["lamps"][3]), juce::Rectangle<float> (1616, 60, 36, 36));
        EXPECT_EQ (doc["emblemFace"].size(), 8);
        EXPECT_EQ ((int) doc["meterDots"]["count"], 16);
        EXPECT_EQ ((double) doc["meterDots"]["size"], 18.0);
        // A JSON null parses to a void var. The key order above has already shown that the key
        // itself is there.
        EXPECT_TRUE (doc["emblemLit"].isVoid()) << "the sample look sets no lamp colour";
        EXPECT_FALSE (folder.getChildFile ("sprites/emblem-lit.webp").exists());

        // The lineup, against the product's own lineup table.
        auto* engine = dynamic_cast<channels::Engine*> (processor.productEngine());
        ASSERT_NE (engine, nullptr);
        const auto& lineup = engine->channels().channelLineup();
        const auto& list = doc["lineup"]["channels"];
        ASSERT_EQ (list.size(), (int) lineup.channels.size());
        for (int i = 0; i < list.size(); ++i)
        {
            SCOPED_TRACE (i);
            const auto& ch = list[i];
            const auto& entry = lineup.channels[(size_t) i];
            // A pair keeps one sound: its turbo twin opens with the base channel's mixes.
            const auto& opening = lineup.channels[(size_t) (lineup.pairs ? i - i % 2 : i)];
            EXPECT_EQ (keysOf (ch), (std::vector<juce::String> { "name", "pack", "held", "pair", "hot", "reverb", "reverbMix",
                                                                 "delayMix", "drive", "tones", "face", "switches" }));
            EXPECT_EQ (ch["name"].toString(), entry.name);
            EXPECT_EQ (ch["pack"].toString(), entry.capture);
            EXPECT_EQ ((bool) ch["hot"], entry.hot);
            EXPECT_EQ (ch["reverb"].toString(), "Plate");
            // In a paired lineup channel 5 is held against entry 4, since 5 - 5 % 2 is 4. Without
            // pairs each channel is held against its own entry.
            EXPECT_EQ ((double) ch["delayMix"], (double) opening.delayMix);
            // The mix is dereferenced, so each opening channel in these lineups must have one set.
            EXPECT_EQ ((double) ch["reverbMix"], (double) *opening.reverbMix);
            // "held" maps the selector's name to the position this channel fixes; a channel
            // without a selector name has nothing in it.
            if (entry.selectorName.isNotEmpty())
                EXPECT_EQ (ch["held"][juce::Identifier (entry.selectorName)].toString(), entry.selectorPosition);
            else
                EXPECT_TRUE (keysOf (ch["held"]).empty());
            // One glyph per knob at twice its name box.
            const auto& tones = ch["face"]["tones"];
            // Fatal, because the lines below index into the tones.
            ASSERT_EQ (tones.size(), 3);
            EXPECT_EQ (ch["tones"].size(), 3);
            EXPECT_EQ (ch["tones"][1]["name"].toString(), "Middle");
            EXPECT_EQ (tones[1]["text"].toString(), "MIDDLE");
            for (int k = 0; k < tones.size(); ++k)
            {
                // The name carries the channel index and then the knob index, so the middle knob
                // of channel 4 is sprites/tone-4-1.webp.
                const auto name = "sprites/tone-" + juce::String (i) + "-" + juce::String (k) + ".webp";
                EXPECT_EQ (tones[k]["icon"].toString(), name);
                const auto label = rectOf (tones[k]["label"]);
                EXPECT_EQ (webpSize (folder.getChildFile (name)),
                           juce::Point<int> (juce::roundToInt (2.0f * label.getWidth()), juce::roundToInt (2.0f * label.getHeight())));
                // The index that leads from a knob on the face back to its entry in the channel's
                // "tones".
                EXPECT_EQ ((int) tones[k]["tone"], k);
            }
        }
        if (c.product == products::tamsel)
        {
            EXPECT_EQ ((int) list[4]["pair"], 5);
            EXPECT_EQ ((int) list[5]["pair"], 4);
            EXPECT_EQ ((double) doc["boostLevel"]["default"], 0.0) << "the lineup's own boost default";
        }
        else
            for (int i = 0; i < list.size(); ++i)
                EXPECT_TRUE (list[i]["pair"].isVoid());
        // Agrees with cabinetSteps, which gives 12 steps for 12 cabinets.
        EXPECT_EQ ((int) doc["lineup"]["cabSteps"], 12);
        EXPECT_EQ (doc["lineup"]["cabinets"].size(), 12);
        EXPECT_EQ (doc["lineup"]["cabinets"][0]["file"].toString(), "top12-01-4x12-selfish-gene");
        EXPECT_TRUE (doc["lineup"]["cabinets"][0]["name"].toString().isNotEmpty());
        EXPECT_EQ (doc["lineup"]["delay"]["division"].toString(),
                   face::delayDivisionName (engine->channels().lineupValue (0, "delay_div")));
        // Needed beside the comparison above: a value outside the list would give an empty name on
        // both sides and still match.
        EXPECT_TRUE (doc["lineup"]["delay"]["division"].toString().isNotEmpty());

        // Every parameter the document names is one of the processor's, with its range.
        std::vector<juce::var> parameters;
        collectParameters (doc, parameters);
        EXPECT_GT (parameters.size(), 10u);
        bool selectorSeen = false;
        for (const auto& p : parameters)
        {
            const auto id = p["param"].toString();
            auto* parameter = processor.parameters().getParameter (id);
            // Fatal, because the range checks dereference the pointer. The id is printed to show
            // which entry has no parameter.
            ASSERT_NE (parameter, nullptr) << id;
            selectorSeen = selectorSeen || id.contains ("_sel");
            // The range is optional in the document: entries that carry a "min" must match the
            // parameter's start and end exactly, and others are checked by id alone.
            if (p.getDynamicObject()->hasProperty ("min"))
            {
                EXPECT_EQ ((double) p["min"], (double) parameter->getNormalisableRange().start) << id;
                EXPECT_EQ ((double) p["max"], (double) parameter->getNormalisableRange().end) << id;
            }
        }
        EXPECT_TRUE (selectorSeen) << "the selector keys name their parameters";
        // The switch is one key that can go off, the three-way selector one key per position.
        const auto& keyList = list[0]["face"]["keys"];
        ASSERT_EQ (keyList.size(), 4);
        // Just the two-valued switch has an "off" member: pressing "Bright" again can return it to
        // value 0, while "lit" 1 is the value at which the key shows as on.
        EXPECT_EQ (keysOf (keyList[0]), (std::vector<juce::String> { "box", "label", "text", "control", "param", "lit", "off" }));
        EXPECT_EQ (keyList[0]["control"].toString(), "Bright");
        EXPECT_EQ ((int) keyList[0]["lit"], 1);
        EXPECT_EQ ((int) keyList[0]["off"], 0);
        EXPECT_EQ (keysOf (keyList[3]), (std::vector<juce::String> { "box", "label", "text", "control", "param", "lit" }));
        // Key 3 is the last "Voice" position, "Open", which is index 2 among that control's
        // values. The count starts again for each control and does not follow the key index.
        EXPECT_EQ ((int) keyList[3]["lit"], 2);
        const auto& switches = list[0]["switches"];
        ASSERT_EQ (switches.size(), 2);
        EXPECT_EQ (switches[1]["name"].toString(), "Voice");
        EXPECT_EQ (switches[1]["values"].size(), 3);
        EXPECT_FALSE ((bool) switches[1]["held"]);

        // The sprites named are exactly the files under sprites/.
        std::set<juce::String> files, named;
        for (const auto& f : folder.getChildFile ("sprites").findChildFiles (juce::File::findFiles, false, "*.webp"))
            files.insert (f.getFileNameWithoutExtension());
        // The keys of spriteBounds are file names without the extension. Comparing sets ignores
        // order but catches both a file nobody names and a name without a file.
        for (const auto& k : keysOf (doc["spriteBounds"]))
            named.insert (k);
        EXPECT_EQ (files, named);
        // The set comparison would also pass with both sides empty, so some expected parts are
        // asked for by name.
        for (const char* part : { "knob-drive", "knob-tone", "slider-cap", "fader-cap", "lamp-0", "lamp-3", "tone-0-0" })
            EXPECT_EQ (named.count (part), 1u) << part;
        // The knob is written at the size of its source art, unlike the tone glyphs, whose size
        // follows their label box.
        EXPECT_EQ (webpSize (folder.getChildFile ("sprites/knob-drive.webp")),
                   juce::Point<int> (rig.art.knobDrive.getWidth(), rig.art.knobDrive.getHeight()));

        // The poster patches: the history over the whole picture (the sample draws it
        // everywhere), then the readings that show; the memory reading is hidden in a plug-in.
        const auto& patches = doc["posterPatches"];
        std::vector<juce::String> patchNames;
        for (int i = 0; i < patches.size(); ++i)
            patchNames.push_back (patches[i]["name"].toString());
        EXPECT_EQ (patchNames, (std::vector<juce::String> { "history", "tuner", "gate", "limiter", "version", "preset", "load" }));
        EXPECT_EQ (rectOf (patches[0]), juce::Rectangle<float> (0, 0, 1672, 941));
        EXPECT_EQ (rectOf (patches[1]), juce::Rectangle<float> (500, 50, 672, 170));
        EXPECT_EQ (doc["posters"].size(), 0);
        EXPECT_TRUE (keysOf (doc["world"]).empty());
        // The hook for the amp's additions runs once per export even when a console adds nothing,
        // as the empty "world" shows.
        EXPECT_EQ (console->webExtrasCalls, 1);
    }
}

TEST (WebExport, DialDotsLitEmblemAndTheAmpsOwnAdditions)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    auto where = factoryart::samplePlaces();
    where.meterDots = 0;
    where.tunerReach = 60.0f;
    where.tunerPivot = { 836.0f, 200.0f };
    where.tunerSweep = 1.2f;
    where.tunerWindow = { 600.0f, 60.0f, 472.0f, 150.0f };
    // These places have no meter dots and a tuner with a reach, which turns "meterDots" to null
    // and brings in "tunerDial".
    auto console = rig.open (where);
    // Setting a lamp colour is what makes the export write "emblemLit" and its sprite.
    console->emblem().setColour (juce::Colour (0xffffaa33));

    // What the base says, what the amp adds after the look, and the posing reset before it.
    console->exporter().posing().placeCount = 7;
    console->exporter().posing().liveText = "left over";
    int placeCountSeen = -1;
    juce::String liveTextSeen = "unset";
    // The hook captures locals by reference and runs inside exportTo, so the console, rig and
    // counters must still be alive at each export.
    console->extras = [&] (const juce::File& folder, juce::DynamicObject& document, juce::DynamicObject& world) {
        placeCountSeen = console->exporter().posing().placeCount;
        liveTextSeen = console->exporter().posing().liveText;
        // writeSprite returns the value to store in the document, here the path relative to the
        // export folder, and also enters the part in spriteBounds.
        document.setProperty ("ampOwn", console->exporter().writeSprite (folder, "amp-part", rig.art.faderCap));
        world.setProperty ("sky", "night");
        // This adds a poster patch from the bounds of the given components, so "ampPatch" comes
        // out as the drive knob's box, after the base's own patches.
        console->exporter().shownBounds ("ampPatch", { &console->drive() });
    };
    TempDir dir;
    const auto folder = folderOf (dir);
    const auto e = exportInto (*console, folder);
    const auto& doc = e.document;
    ASSERT_TRUE (doc.isObject());
    EXPECT_EQ (placeCountSeen, 0);
    EXPECT_EQ (liveTextSeen, "");

    EXPECT_TRUE (doc["meterDots"].isVoid());
    // Reading an absent key also gives a void var, so presence has to be tested separately.
    EXPECT_TRUE (doc.getDynamicObject()->hasProperty ("meterDots")) << "null, not absent";
    const auto& dial = doc["tunerDial"];
    EXPECT_EQ (keysOf (dial), (std::vector<juce::String> { "pivot", "reach", "sweep", "window" }));
    EXPECT_EQ ((double) dial["reach"], 60.0);
    // The expected value is 1.2f cast to double, about 1.2000000477; comparing with the double 1.2
    // would fail.
    EXPECT_EQ ((double) dial["sweep"], (double) 1.2f) << "widened exactly";
    EXPECT_EQ (rectOf (dial["window"]), juce::Rectangle<float> (600, 60, 472, 150));

    const auto& lit = doc["emblemLit"];
    EXPECT_EQ (keysOf (lit), (std::vector<juce::String> { "sprite", "box", "lamp", "lights", "stiffness", "damping",
                                                          "riseSeconds", "fallSeconds", "how" }));
    EXPECT_EQ (lit["sprite"].toString(), "sprites/emblem-lit.webp");
    EXPECT_TRUE (folder.getChildFile ("sprites/emblem-lit.webp").existsAsFile());
    EXPECT_EQ (rectOf (lit["box"]), juce::Rectangle<float> (145, 80, 170, 110)) << "the mark grown by 5";
    // The colour was given as 0xffffaa33 with alpha first; in the document alpha moves to the end.
    EXPECT_EQ (lit["lamp"].toString(), "#ffaa33ff");
    EXPECT_EQ ((double) lit["stiffness"], 220.0);
    EXPECT_EQ ((double) lit["damping"], 30.0);
    // The spring's time to 0.95 from rest, stepped at 1/60 s, by a naive integration here.
    face::Glide spring { 0.0f, 1.0f, 0.0f, 220.0f, 30.0f };
    int steps = 0;
    // The cap of 300 steps, five seconds at 1/60 s, ends the loop if the spring does not reach
    // 0.95.
    while (spring.position < 0.95f && steps < 300)
    {
        spring.step (1.0f / 60.0f);
        ++steps;
    }
    // One step of slack allows for counting the crossing step differently, and the small extra
    // absorbs rounding.
    EXPECT_NEAR ((double) lit["riseSeconds"], steps / 60.0, 1.0 / 60.0 + 1e-6);
    EXPECT_EQ ((double) lit["fallSeconds"], (double) lit["riseSeconds"]);

    const auto keys = keysOf (doc);
    // Gives a key's position in the document, or the key count if it is missing. With it the order
    // is pinned: the amp's own properties follow "look" and come before "world".
    const auto at = [&keys] (const char* k) { return std::find (keys.begin(), keys.end(), k) - keys.begin(); };
    EXPECT_EQ (at ("ampOwn"), at ("look") + 1);
    EXPECT_EQ (at ("world"), at ("ampOwn") + 1);
    EXPECT_EQ (doc["ampOwn"].toString(), "sprites/amp-part.webp");
    EXPECT_EQ (doc["world"]["sky"].toString(), "night");
    EXPECT_TRUE (doc["spriteBounds"].getDynamicObject()->hasProperty ("amp-part"));
    EXPECT_EQ (console->exporter().entryFor ("amp-part").toString(), "sprites/amp-part.webp");
    const auto& patches = doc["posterPatches"];
    EXPECT_EQ (patches[patches.size() - 1]["name"].toString(), "ampPatch");
    EXPECT_EQ (rectOf (patches[patches.size() - 1]), juce::Rectangle<float> (160, 300, 250, 250));

    // A second export starts over: the same sprites once, nothing left of the first.
    console->extras = nullptr;
    const auto again = exportInto (*console, folder);
    EXPECT_FALSE (again.document["spriteBounds"].getDynamicObject()->hasProperty ("amp-part"));
    EXPECT_TRUE (console->exporter().entryFor ("amp-part").isVoid());
    EXPECT_FALSE (again.document.getDynamicObject()->hasProperty ("ampOwn"));
}

// Waits on the message loop for a file, up to a generous deadline.
bool appears (const juce::File& file)
{
    // Up to 600 rounds of 50 ms, so about 30 seconds. The message loop has to run while waiting,
    // because the export started by an opening editor is delivered through it; a plain sleep would
    // hold it back.
    for (int i = 0; i < 600 && ! file.existsAsFile(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return file.existsAsFile();
}

TEST (WebExport, TheVariableStartsOneExportPerEditorAndNoneWhenUnsetOrEmpty)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::vintry());
    TempDir dir;
    const auto root = folderOf (dir);

    // The first value leaves the variable unset and the second sets it to an empty string; neither
    // may start an export.
    for (const auto& value : { std::optional<std::string>(), std::optional<std::string> ("") })
    {
        // Set before the editor opens and restored after it closes, since locals are destroyed in
        // reverse order.
        ScopedEnv variable ("VARNELAMP_WEB_EXPORT", value);
        auto console = rig.open();
        // Gives an export that was wrongly queued time to run before its absence is checked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        EXPECT_EQ (console->webExtrasCalls, 0);
    }
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A relative folder is taken from the current folder.
    const auto before = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (root.setAsCurrentWorkingDirectory());
    {
        ScopedEnv variable ("VARNELAMP_WEB_EXPORT", std::string ("out/face"));
        auto console = rig.open();
        const auto folder = root.getChildFile ("out/face");
        // Waiting for the marker is enough, as it is written after the document.
        EXPECT_TRUE (appears (folder.getChildFile ("done.txt")));
        EXPECT_TRUE (folder.getChildFile ("places.json").existsAsFile());
        EXPECT_EQ (console->webExtrasCalls, 1);
        // Nothing more follows from the same editor.
        folder.getChildFile ("done.txt").deleteFile();
        folder.getChildFile ("places.json").deleteFile();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        EXPECT_EQ (console->webExtrasCalls, 1);
        EXPECT_FALSE (folder.getChildFile ("places.json").exists());
    }
    before.setAsCurrentWorkingDirectory();
}

TEST (ConsoleLifetime, AnEditorClosedBeforeItsExportRanWritesNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SampleRig rig (products::tamsel());
    TempDir dir;
    const auto folder = folderOf (dir).getChildFile ("face");
    ScopedEnv variable ("VARNELAMP_WEB_EXPORT", folder.getFullPathName().toStdString());
    // Each editor is destroyed in the statement that opened it, before the message loop gets a
    // chance to run its queued export.
    for (int i = 0; i < 3; ++i)
        rig.open().reset();
    // Now the loop runs with no editor left, so anything still queued by the three would act here
    // and create the folder.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_FALSE (folder.exists());
}
} // namespace
