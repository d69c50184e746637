// The cockpit's additions to the console's web export, over a real VintryAmp on the built test
// factory folder: "cockpit.json" read back by a third-party parser, the world's and the
// document's entries, the filter keys' sprites, the stills of four, six and no channels, the
// posing record with the GL sky's first frames set against the shader's CPU twin, missing art,
// and a whole export through the environment variable.

#include "amps/vintry/Cockpit.h"
#include "amps/vintry/CockpitArt.h"
#include "amps/vintry/Layout.h"
#include "amps/vintry/SkySim.h"
#include "amps/vintry/VintryEditor.h"
#include "appkit/SettingsStore.h"
#include "face/Art.h"
#include "face/Draw.h"
#include "face/WebJson.h"
#include "face/console/ConsoleExporter.h"
#include "face/console/ConsolePosters.h"
#include "face/console/Monitor.h"
#include "processor/ParameterLayout.h"
#include "processor/channels/Channels.h"
#include "processor/channels/Engine.h"
#include "products/Lineups.h"
#include "products/Products.h"
#include "support/PlayingAmp.h"
#include "support/ScopedEnv.h"
#include "support/ui/ScopedDisplay.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <tuple>

namespace
{
using vintry::VintryEditor;

// ---- Lineups of six and of no channels -----------------------------------------------------

/** The Vintry lineup with two more high-gain channels after its four. */
const channels::Lineup& sixChannels()
{
    // Built on the first call and kept for the life of the process, so the references handed to
    // the parameter, the engine and the defaults all point at one lineup.
    static const channels::Lineup lineup = [] {
        auto l = channels::vintryLineup();
        for (const char* name : { "HI-GAIN 2", "HI-GAIN 3" })
        {
            // A copy of the channel that is last at that moment, so "HI-GAIN 3" is copied from
            // "HI-GAIN 2", which is itself a copy of the fourth channel. Only the name differs,
            // and 4 + 2 gives the six the tests count on.
            auto extra = l.channels.back();
            extra.name = name;
            l.channels.push_back (extra);
        }
        return l;
    }();
    return lineup;
}

// The three hooks of the six-channel product. They must all draw on sixChannels(): with different
// lineups the channel parameter, the engine and the defaults would disagree on how many channels
// there are.
void sixParameter (const Product&, params::Layout& layout) { sixChannels().addChannelParameter (layout); }
std::unique_ptr<ProductEngine> sixEngine (AmpProcessor& processor) { return channels::Engine::create (processor, sixChannels()); }
void sixDefaults (const Product&, ChannelDefaults& defaults) { sixChannels().fillDefaults (defaults); }

const Product& sixChannelVintry()
{
    // Starts from a copy of the real product and replaces three hooks, so the rest, its name among
    // it, stays as in products::vintry(), which is itself left unchanged.
    static const Product p = [] {
        Product b = products::vintry();
        b.addParameters = sixParameter;
        b.makeEngine = sixEngine;
        b.fillChannelDefaults = sixDefaults;
        return b;
    }();
    return p;
}

/** The Vintry amp without a channel engine: a console with no lineup. */
const Product& noChannelVintry()
{
    static const Product p = [] {
        Product b = products::vintry();
        // With no engine hook the editor's channels() is null, which the no-channel test asserts
        // before it goes on.
        b.makeEngine = nullptr;
        b.earlyInit = nullptr;
        return b;
    }();
    return p;
}

// ---- The editor -----------------------------------------------------------------------------

/** A prepared amp of the product with its own home, the editor over it on the test's display
    with the sky kind asked for, and one export folder. */
struct Opened
{
    explicit Opened (const Product& product = products::vintry(), const char* sky = "opengl", const char* factory = QM_TEST_FACTORY_DIR)
        : amp (product, 48000.0, 256, factory)
    {
        // The sky kind has to be in the settings store before the next line makes the editor. The
        // home is already in place here, because the members are constructed before this body
        // runs.
        mirelka::appkit::SettingsStore::storeFor (juce::String (product.name)).set ("stars", sky);
        editor = std::make_unique<VintryEditor> (*amp.processor);
        // Mesa's software GL is slow: the sky must not fall to the star field under the test.
        editor->keepsGlSky = true;
        // The editor gets a native window of its own and is then shown. A GL context can only
        // attach to a component that is on the desktop and showing.
        editor->addToDesktop (0);
        editor->setVisible (true);
        folder.createDirectory();
    }
    // Runs before any member is destroyed, so the editor leaves the desktop while the display, the
    // message manager and the amp's processor still exist.
    ~Opened()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
    }

    /** Whether the GL sky's context started (waited for at most 20 s). */
    bool glStarted()
    {
        // 1000 rounds of 20 ms make the 20 s.
        for (int i = 0; i < 1000; ++i)
        {
            // Checked in every round, not just once, because the sky can also fail during the
            // wait. With no GL sky at all the answer is an immediate false.
            if (editor->glSky == nullptr || editor->glFailed)
                return false;
            // Started and failed are separate questions: a sky that started but then failed counts
            // as not usable.
            if (editor->glSky->hasStarted())
                return ! editor->glSky->hasFailed();
            // Running the message loop instead of sleeping lets the editor's timers and posted
            // callbacks be delivered during the wait.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        return false;
    }

    // Writes the cockpit's files into the folder and fills the two objects. Each test calls it
    // once, before it looks at the folder, the document, the world or posing().
    void extras() { editor->webExtras (folder, *document, *world); }
    // The var shares the reference-counted object instead of copying it, so it shows the same
    // entries that extras() filled in.
    juce::var worldVar() const { return juce::var (world.get()); }
    const face::ConsoleExporter::Posing& posing() { return editor->exporter().posing(); }

    // The order of these members matters. They are built from top to bottom and destroyed from
    // bottom to top: the display, the message manager and the home exist before the amp, and the
    // editor goes before the processor it refers to.
    qmtest::ScopedDisplay display;
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::ScopedEnv art { vintry::artDirVariable, std::nullopt };
    qmtest::PlayingAmp amp;
    std::unique_ptr<VintryEditor> editor;
    qmtest::TempDir dir;
    juce::File folder { juce::String ((dir.path() / "face").string()) };
    juce::DynamicObject::Ptr document = new juce::DynamicObject(), world = new juce::DynamicObject();
};

/** What a first-frame hook answered: whether inside the call, and the image once it came. */
struct Answer
{
    // The flag inside is set only in the copy that grab() returns. A null image with came set
    // means the hook answered that it has no frame, while came unset means the wait ran out.
    bool inside = false, came = false;
    juce::Image image;
};

// Asks the hook for place n's first frame and runs the message loop until the answer comes, for at
// most 1500 rounds of 20 ms, which is 30 s.
Answer grab (const face::ConsoleExporter::Posing& posing, int n)
{
    // Shared with the callback, since an answer arriving after the wait ran out would otherwise
    // write into a stack frame that is gone.
    auto answer = std::make_shared<Answer>();
    posing.grabLive (n, [answer] (juce::Image image) {
        answer->came = true;
        answer->image = image;
    });
    // Read before the message loop runs for the first time, so it is true only if the callback was
    // called from within grabLive itself.
    const bool inside = answer->came;
    for (int i = 0; i < 1500 && ! answer->came; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    auto result = *answer;
    result.inside = inside;
    return result;
}

/** The worst channel difference between a first frame of the glass at scale 2 and the sky
    shader's CPU twin at that drive, over every third pixel away from the stars. */
int worstAgainstTwin (const juce::Image& frame, float drive)
{
    // The frame must be valid, which the callers assert first. The result is the largest
    // difference of a single channel in steps of 0 to 255, so one wrong pixel is enough to raise
    // it.
    const int w = frame.getWidth(), h = frame.getHeight();
    // The windshield in the frame's own pixels. With the glass at (152, 29), 1368 by 241, and the
    // windshield at (152, 60), 1368 by 210, this gives (0, 62), 2736 by 420.
    const auto shield = (vintry::layout::windshield - vintry::layout::glass.getPosition()) * 2.0f;
    // The shader counts y upwards from the bottom, so the windshield's lower edge is passed as
    // height minus bottom: 482 - 482 = 0 for that layout.
    const auto u = vintry::skyUniforms (vintry::firstFrameState (drive), shield.getX(), (float) h - shield.getBottom(), shield.getWidth(),
                                        shield.getHeight());
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
    // Clamps before scaling, as an 8-bit frame buffer does, so a shader value of 1.2 compares as
    // 255 and not as 306.
    const auto byte = [] (float v) { return juce::roundToInt (std::clamp (v, 0.0f, 1.0f) * 255.0f); };
    int worst = 0;
    for (int row = 0; row < h; row += 3)
        for (int x = 0; x < w; x += 3)
        {
            // The twin is sampled at pixel centres with y turned over: in a frame 482 high, row 0
            // is y 481.5 and row 481 is y 0.5.
            const auto twin = vintry::skyPixel (u, (float) x + 0.5f, (float) (h - 1 - row) + 0.5f);
            if (twin.star >= 1e-3f)
                continue;
            const auto gl = pixels.getPixelColour (x, row);
            worst = std::max ({ worst, std::abs (gl.getRed() - byte (twin.r)), std::abs (gl.getGreen() - byte (twin.g)),
                                std::abs (gl.getBlue() - byte (twin.b)) });
        }
    return worst;
}

// A file that can't be read gives a null image with empty bounds, so a missing sprite fails the
// size check of the caller instead of stopping the helper.
juce::Image decoded (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return art::decodeImage (file.getFileName(), bytes.getData(), bytes.getSize());
}

// The names in the order they were added, so that a joined string checks both which keys exist and
// their order. A value that is no object gives an empty list.
juce::StringArray keysOf (const juce::var& value)
{
    juce::StringArray keys;
    if (auto* o = value.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

/** Whether a value of the export equals what a third-party parser read: numbers exactly as
    doubles, objects with their keys in order. */
::testing::AssertionResult sameValue (const juce::var& ours, const nlohmann::ordered_json& read, const std::string& at = "")
{
    // Puts the path in front of the message. The path grows with each level of the recursion, for
    // example "lever.box.x" for a nested number, so a failure names the exact entry.
    const auto differ = [&] (const std::string& what) { return ::testing::AssertionFailure() << at << ": " << what; };
    if (ours.isBool())
        return read.is_boolean() && read.get<bool>() == (bool) ours ? ::testing::AssertionSuccess() : differ ("bool");
    // Whole numbers and fractions are compared alike as doubles, so 220 and 220.0 are equal here.
    // Whether a number is written as an integer is checked separately in the cockpit test.
    if (ours.isInt() || ours.isInt64() || ours.isDouble())
        return read.is_number() && read.get<double>() == (double) ours ? ::testing::AssertionSuccess()
                                                                       : differ ("number " + ours.toString().toStdString() + " read as " + read.dump());
    if (ours.isString())
        return read.is_string() && read.get<std::string>() == ours.toString().toStdString() ? ::testing::AssertionSuccess() : differ ("text");
    if (const auto* items = ours.getArray())
    {
        // The sizes are compared first because the loop below indexes the parsed array without a
        // range check of its own.
        if (! read.is_array() || read.size() != (size_t) items->size())
            return differ ("array");
        // The first difference ends the comparison and is passed up unchanged through the levels.
        for (int i = 0; i < items->size(); ++i)
            if (auto r = sameValue ((*items)[i], read[(size_t) i], at + "[" + std::to_string (i) + "]"); ! r)
                return r;
        return ::testing::AssertionSuccess();
    }
    if (auto* o = ours.getDynamicObject())
    {
        if (! read.is_object() || read.size() != (size_t) o->getProperties().size())
            return differ ("object");
        // Walks both objects in step. The sizes were found equal above, so the iterator cannot
        // pass the end, and a key that moved to another place counts as a difference.
        auto it = read.begin();
        for (const auto& p : o->getProperties())
        {
            const auto key = p.name.toString().toStdString();
            if (it.key() != key)
                return differ ("key " + key + " read as " + it.key());
            if (auto r = sameValue (p.value, it.value(), at + "." + key); ! r)
                return r;
            ++it;
        }
        return ::testing::AssertionSuccess();
    }
    // What is none of the kinds above carries no value, and only a JSON null matches it.
    return read.is_null() ? ::testing::AssertionSuccess() : differ ("null");
}

/** The vertical centre of a filter key's glyph and its extent: where the key's picture differs
    from the bare capsule of that state drawn alone at twice the stage. */
struct GlyphInk
{
    // Counted in the picture's own pixels, two to a stage unit, from its top edge; -1 when no ink
    // was found.
    double centreY = 0.0;
    // Spans only the pixels with more than 0.3 of the ink, so faint edges weigh in the centre but
    // do not widen the box.
    juce::Rectangle<int> bounds;
    /** The same centre over the flat third of the knee alone, where it crosses the capsule's
        lighter upper half on both keys. */
    double flatY = 0.0;
};

// Finds the glyph without knowing its shape: it draws the same capsule without a glyph, works out
// per pixel how much ink was laid over it, and takes weighted centres of that.
GlyphInk glyphInk (const juce::Image& key, bool on, bool flatOnLeft)
{
    // Starts out transparent and has the key's exact size, so the two pictures can be compared
    // pixel by pixel. The capsule is drawn in stage units, hence the scale of 2 and the halved
    // width and height.
    juce::Image capsule (juce::Image::ARGB, key.getWidth(), key.getHeight(), true);
    {
        juce::Graphics g (capsule);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        face::drawCapsule (g, { 0.0f, 0.0f, key.getWidth() / 2.0f, key.getHeight() / 2.0f }, on ? 1.0f : 0.0f, on ? 1.0f : 0.0f);
    }
    std::vector<double> coverage ((size_t) (key.getWidth() * key.getHeight()), 0.0);
    double weight = 0.0, sum = 0.0;
    juce::Rectangle<int> bounds;
    for (int y = 0; y < key.getHeight(); ++y)
        for (int x = 0; x < key.getWidth(); ++x)
        {
            // The glyph's coverage: how far the pixel went from the bare capsule towards the
            // glyph's ink, whatever the capsule's shade there.
            const auto a = key.getPixelAt (x, y), b = capsule.getPixelAt (x, y);
            const juce::Colour glyph (0xff15121c);
            double share = 0.0;
            int channels = 0;
            // Per channel, the part of the way from the capsule's shade to the ink's. With a
            // capsule red of 200, an ink red of 21 and a key red of 110 it is 90 / 179, about 0.5.
            // Channels where capsule and ink lie within 30 of each other are left out: the
            // division would blow up small differences, or divide by zero.
            for (const auto& [p, q, c] : { std::tuple { a.getRed(), b.getRed(), glyph.getRed() }, { a.getGreen(), b.getGreen(), glyph.getGreen() }, { a.getBlue(), b.getBlue(), glyph.getBlue() } })
                if (std::abs (q - c) > 30)
                {
                    share += (double) (q - p) / (double) (q - c);
                    ++channels;
                }
            // The mean over the channels that could be used, held to 0 to 1. A pixel where none
            // could be used counts as bare.
            const double ink = channels > 0 ? std::clamp (share / channels, 0.0, 1.0) : 0.0;
            // Traces under 5 % are dropped, so they cannot pull the centre; their coverage stays 0
            // for the second pass as well.
            if (ink < 0.05)
                continue;
            coverage[(size_t) (y * key.getWidth() + x)] = ink;
            weight += ink;
            sum += ink * (y + 0.5);
            if (ink > 0.3)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
        }
    // The second pass needs the finished bounds, which is why the coverage was kept.
    double flatWeight = 0.0, flatSum = 0.0;
    const int third = bounds.getWidth() / 3;
    // For bounds from x 10 to 70 a third is 20 columns, starting at 10 when the flat part is on
    // the left and at 50 when it is on the right. Empty bounds give no columns, and flatY becomes
    // -1.
    const int from = flatOnLeft ? bounds.getX() : bounds.getRight() - third;
    for (int y = 0; y < key.getHeight(); ++y)
        for (int x = from; x < from + third; ++x)
        {
            const double ink = coverage[(size_t) (y * key.getWidth() + x)];
            flatWeight += ink;
            flatSum += ink * (y + 0.5);
        }
    return { weight > 0.0 ? sum / weight : -1.0, bounds, flatWeight > 0.0 ? flatSum / flatWeight : -1.0 };
}
} // namespace

// ---- The export's files and entries -------------------------------------------------------

TEST (VintryWeb, TheCockpitFileTheWorldAndTheDocumentCarryTheCockpitInOrder)
{
    Opened o;
    o.extras();

    // "cockpit.json": no byte-order mark, every line ending CR LF, read back exactly.
    juce::MemoryBlock bytes;
    // Loaded as raw bytes, since reading it as text could hide a byte-order mark or change the
    // line endings that are checked here.
    ASSERT_TRUE (o.folder.getChildFile ("cockpit.json").loadFileAsData (bytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    ASSERT_FALSE (text.empty());
    EXPECT_EQ (text[0], '{') << "no byte-order mark";
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && text[i - 1] == '\r') << "a bare line feed at " << i;
        }
    }
    // Searched in the text itself because a parser would hide how many digits were written. The
    // second number is 0.05f widened to a double, printed with enough digits to be read back
    // exactly.
    EXPECT_NE (text.find ("\"leverAxis\": 0.6297468543052673"), std::string::npos);
    EXPECT_NE (text.find ("\"gripGrowth\": 0.05000000074505806"), std::string::npos);
    // The ordered kind of JSON keeps the keys as they stand in the file; the plain kind would sort
    // them and the order checks below would mean nothing.
    const auto cockpit = nlohmann::ordered_json::parse (text);
    std::string keys;
    for (const auto& [key, value] : cockpit.items())
        keys += key + ",";
    EXPECT_EQ (keys, "glass,windshield,leverFrame,leverAxis,turboFrame,channels,lever,");
    keys.clear();
    for (const auto& [key, value] : cockpit["lever"].items())
        keys += key + ",";
    EXPECT_EQ (keys, "box,slotX,firstY,detentStep,lampX,namesX,gripLength,gripGrowth,stiffness,damping,");
    const auto rect = [] (const nlohmann::ordered_json& r) { return std::vector<double> { r["x"], r["y"], r["w"], r["h"] }; };
    EXPECT_EQ (rect (cockpit["lever"]["box"]), (std::vector<double> { 220, 376, 295, 217 }));
    EXPECT_EQ (juce::Rectangle<int> (220, 376, 295, 217), o.editor->lever.getBounds()) << "the lever's own bounds";
    EXPECT_EQ (rect (cockpit["glass"]), (std::vector<double> { 152, 29, 1368, 241 }));
    EXPECT_EQ (rect (cockpit["windshield"]), (std::vector<double> { 152, 60, 1368, 210 }));
    EXPECT_EQ (rect (cockpit["leverFrame"]), (std::vector<double> { 254, 376, 261, 217 }));
    EXPECT_EQ (rect (cockpit["turboFrame"]), (std::vector<double> { 799, 401, 165, 180 }));
    nlohmann::json lineupNames = nlohmann::json::array();
    for (const auto& channel : o.editor->channels()->channelLineup().channels)
        lineupNames.push_back (channel.name.toStdString());
    EXPECT_EQ (lineupNames.size(), 4u);
    EXPECT_EQ (cockpit["channels"], lineupNames);
    // These have to be written without a decimal point. gripGrowth is a fraction and so is not in
    // the list.
    for (const char* key : { "slotX", "firstY", "detentStep", "lampX", "namesX", "gripLength", "stiffness", "damping" })
        EXPECT_TRUE (cockpit["lever"][key].is_number_integer()) << key;
    EXPECT_EQ (cockpit["lever"]["firstY"], 50);
    EXPECT_EQ (cockpit["lever"]["detentStep"], 43);
    EXPECT_EQ (cockpit["lever"]["gripLength"], 92);

    // The world: its entries in the order written, the seven cockpit keys equal to the file's.
    const auto world = o.worldVar();
    EXPECT_EQ (keysOf (world).joinIntoString (","), "rows,monitor,glass,windshield,leverFrame,leverAxis,turboFrame,channels,lever,"
                                                    "turbo,keys,knobRing,keyNames,filterKeys,claimedKeys");
    // Taken from the parsed file, so this shows both that the file and the world agree and that
    // the values survive being written and parsed.
    for (const auto& [key, value] : cockpit.items())
        EXPECT_TRUE (sameValue (world[juce::Identifier (key)], value, key));
    EXPECT_EQ (world["rows"]["socket"].toString(), "sprites/socket.webp");
    EXPECT_EQ ((int) world["rows"]["socketSize"], 144);
    EXPECT_EQ (world["monitor"]["firstView"].toString(), face::Monitor::viewNames()[o.editor->monitor.getMode()]);
    EXPECT_EQ (world["monitor"]["firstView"].toString(), "Shape") << "the window the settings open on";
    EXPECT_TRUE (world["monitor"]["shape"]["band"].isObject()) << "the monitor's tap, parsed";
    EXPECT_EQ (juce::JSON::toString (world["turbo"], true),
               "{\"kind\": \"dial\", \"steps\": 2, \"dbPerMissingStep\": 3, \"param\": \"preamp_boost\"}");
    EXPECT_EQ (world["keys"].toString(), "drawn");
    EXPECT_TRUE (world["knobRing"].isBool() && ! (bool) world["knobRing"]);
    const auto names = world["keyNames"];
    EXPECT_EQ (keysOf (names).joinIntoString (","), "onKeys,y,px,signs,tracking,dimmed,colour");
    EXPECT_EQ ((double) names["y"], 588.5);
    EXPECT_EQ ((double) names["px"], 17.9609375);
    // The expected value is widened from a float as well: 0.04f as a double is not equal to 0.04,
    // and the comparison is exact.
    EXPECT_EQ ((double) names["tracking"], (double) 0.04f);
    EXPECT_EQ ((double) names["dimmed"], (double) 0.3f);
    EXPECT_EQ (names["colour"].toString(), "#c9b8f5ff");
    EXPECT_EQ (world["claimedKeys"].size(), 0);
    EXPECT_TRUE (world["claimedKeys"].isArray());

    // The filter keys: their stage boxes and both states' sprites at twice the box.
    for (const auto& [name, k] : { std::pair { "hpf", 0 }, { "lpf", 1 } })
    {
        SCOPED_TRACE (name);
        const auto key = world["filterKeys"][name];
        const auto box = o.editor->keys()[(size_t) k]->getBounds();
        EXPECT_EQ (juce::Rectangle<double> ((double) key["box"]["x"], (double) key["box"]["y"], (double) key["box"]["w"], (double) key["box"]["h"]),
                   box.toDouble());
        // Component bounds are whole numbers while the layout's centre may not be, so the two can
        // differ by up to a unit.
        EXPECT_NEAR (box.getCentreX(), vintry::layout::filterKeys[(size_t) k].x, 1.0);
        for (const char* state : { "off", "on" })
        {
            EXPECT_EQ (key[state].toString(), juce::String ("sprites/") + name + "-key-" + state + ".webp");
            const auto sprite = decoded (o.folder.getChildFile (key[state].toString()));
            EXPECT_EQ (sprite.getBounds(), juce::Rectangle<int> (2 * box.getWidth(), 2 * box.getHeight())) << state;
        }
    }

    // The art sprites, at the art's own size.
    const auto& art = vintry::cockpitArt();
    for (const auto& [name, picture] : { std::pair<const char*, const juce::Image*> { "lever-grip", &art.throttleGrip },
                                         { "guard-closed", &art.guardClosed },
                                         { "guard-open", &art.guardOpen },
                                         { "guard-on", &art.guardOn },
                                         { "socket", &art.socket } })
    {
        // Needed before the sizes are compared: a missing picture and a missing sprite both have
        // empty bounds and would pass as equal.
        ASSERT_TRUE (picture->isValid()) << name;
        EXPECT_EQ (decoded (o.folder.getChildFile (juce::String ("sprites/") + name + ".webp")).getBounds(), picture->getBounds()) << name;
    }

    // The document: the window and the four stills in lineup order, each the channel's own.
    EXPECT_EQ (juce::JSON::toString (o.document->getProperty ("window"), true), juce::JSON::toString (face::rectJson (vintry::layout::glass), true));
    EXPECT_EQ (juce::JSON::toString (o.document->getProperty ("stills"), true),
               "[\"sky-0.webp\", \"sky-1.webp\", \"sky-2.webp\", \"sky-3.webp\"]");
    // Each still is compared in size with the shipped picture of the same index; the pixels
    // themselves are compared in the posing test.
    for (int i = 0; i < 4; ++i)
    {
        const auto still = decoded (o.folder.getChildFile ("sky-" + juce::String (i) + ".webp"));
        const auto shipped = vintry::stillSkyPicture (i);
        ASSERT_TRUE (shipped.isValid());
        EXPECT_EQ (still.getBounds(), shipped.getBounds()) << i;
    }
    // There is no fifth still, so the number of files follows the lineup.
    EXPECT_FALSE (o.folder.getChildFile ("sky-4.webp").exists());

    // The posing record and the corner faders' places.
    const auto& posing = o.posing();
    EXPECT_EQ (posing.placeCount, 4);
    EXPECT_EQ (posing.posterPlace, o.editor->channels()->currentChannel());
    EXPECT_EQ (posing.window, vintry::layout::glass);
    // Compared as pointers and in this order, so a part that is added, dropped or moved in the
    // list fails here.
    EXPECT_EQ (posing.hiddenParts, (std::vector<juce::Component*> { &o.editor->starField, &o.editor->stillSky, &o.editor->monitor }));
    EXPECT_TRUE (posing.liveText.startsWith ("the sky's first frame for the place's channel"));
    const auto& patches = o.editor->exporter().patches();
    ASSERT_EQ (patches.size(), 2u);
    EXPECT_EQ (patches[0].name, "gateFader");
    EXPECT_EQ (patches[1].name, "limiterFader");
    // The bounds alone leave out the component's own transform; the patch has to cover the place
    // where the fader really appears in the editor.
    EXPECT_EQ (patches[0].area, o.editor->gateFader.getBounds().toFloat().transformedBy (o.editor->gateFader.getTransform()));
    EXPECT_EQ (patches[1].area, o.editor->limiterFader.getBounds().toFloat().transformedBy (o.editor->limiterFader.getTransform()));
}

TEST (VintryWeb, TheHighpassKeyShowsItsGlyphPressedSevenTenthsLowerAndMirroredAgainstTheLowpassKey)
{
    // The keys do not depend on the sky, so the test runs without one.
    Opened o (products::vintry(), "off");
    o.extras();
    const auto sprite = [&] (const char* name) { return decoded (o.folder.getChildFile (juce::String ("sprites/") + name + ".webp")); };
    const auto box = o.editor->keys()[0]->getBounds().toFloat();
    // One size is used below to draw both keys, which only holds while they are equally wide.
    ASSERT_EQ (box.getWidth(), o.editor->keys()[1]->getBounds().toFloat().getWidth());
    const juce::Point<float> size (box.getWidth(), box.getHeight());
    // The written sprites are the keys as drawn, through the lossy encoder.
    for (const auto& [name, on, high] : { std::tuple { "hpf-key-off", false, true }, { "hpf-key-on", true, true }, { "lpf-key-off", false, false }, { "lpf-key-on", true, false } })
        EXPECT_TRUE (qmtest::sameWithin (sprite (name), vintry::filterKeyPicture (size, on, high), { 40, 0.02 })) << name;

    // The HIGHPASS key's knee is flat on the left, the LOWPASS key's on the right.
    const auto highOff = glyphInk (vintry::filterKeyPicture (size, false, true), false, true),
               highOn = glyphInk (vintry::filterKeyPicture (size, true, true), true, true),
               lowOn = glyphInk (vintry::filterKeyPicture (size, true, false), true, false),
               lowOff = glyphInk (vintry::filterKeyPicture (size, false, false), false, false);
    // Glyphs that were not found would have empty bounds, and the edge comparisons below would
    // then say nothing.
    ASSERT_FALSE (highOff.bounds.isEmpty() || highOn.bounds.isEmpty() || lowOn.bounds.isEmpty());
    // 0.7 stage units at twice the stage.
    EXPECT_NEAR (highOn.flatY - highOff.flatY, 1.4, 0.1);
    // The flat third is measured instead of the whole glyph, since the shade under it changes less
    // and the small shift stays readable.
    EXPECT_NEAR (lowOn.flatY - lowOff.flatY, 1.4, 0.1);
    // Mirrored about the key's centre: one's left edge where the other's right edge is.
    const int width = juce::roundToInt (2.0f * size.x);
    // Mirroring turns a left edge x into width - x. In a key 100 wide, a LOWPASS glyph from 30 to
    // 80 has to match a HIGHPASS glyph from 20 to 70.
    EXPECT_NEAR (highOn.bounds.getX(), width - lowOn.bounds.getRight(), 1);
    EXPECT_NEAR (highOn.bounds.getRight(), width - lowOn.bounds.getX(), 1);
    // A mirror image from left to right keeps every height, so both centres have to agree between
    // the two pressed keys.
    EXPECT_NEAR (highOn.centreY, lowOn.centreY, 0.1);
    EXPECT_NEAR (highOn.flatY, lowOn.flatY, 0.1);
    // Not symmetric in itself: the mirror shows.
    EXPECT_FALSE (qmtest::sameWithin (vintry::filterKeyPicture (size, true, true), vintry::filterKeyPicture (size, true, false), { 24, 0.002 }));
    qmtest::saveShot (sprite ("hpf-key-on"), "hpf-key-on");
    // A key without width gives a null image and not an empty picture.
    EXPECT_FALSE (vintry::filterKeyPicture ({ 0.0f, 66.0f }, true, true).isValid());
}

// ---- Lineups of six and of none ----------------------------------------------------------

TEST (VintryWeb, SixChannelsRepeatTheLastDetentsSkyAndNoChannelsWriteNoStill)
{
    {
        // Each product has a block of its own, so the first editor, amp and home are gone before
        // the second set is made.
        Opened o (sixChannelVintry());
        ASSERT_EQ (o.editor->channels()->channelLineup().channels.size(), 6u);
        o.extras();
        EXPECT_EQ (o.posing().placeCount, 6);
        EXPECT_EQ (o.document->getProperty ("stills").size(), 6);
        EXPECT_EQ (o.world->getProperty ("channels").size(), 6);
        juce::MemoryBlock three;
        ASSERT_TRUE (o.folder.getChildFile ("sky-3.webp").loadFileAsData (three));
        for (int i : { 4, 5 })
        {
            juce::MemoryBlock other;
            ASSERT_TRUE (o.folder.getChildFile ("sky-" + juce::String (i) + ".webp").loadFileAsData (other)) << i;
            // Compared byte by byte: the repeated channels must carry the same encoded file as
            // channel 3, not merely a similar picture.
            EXPECT_EQ (other, three) << "channel " << i << " shows HI-GAIN's still";
        }
        // The counter-check: if all stills were the same picture, the comparison above would pass
        // without proving anything.
        EXPECT_FALSE (qmtest::sameWithin (decoded (o.folder.getChildFile ("sky-2.webp")), decoded (o.folder.getChildFile ("sky-3.webp")), { 8, 0.01 }))
            << "CRUNCH's still is its own";

        // The posing of a channel past the last detent stands the lever on HI-GAIN.
        o.posing().pose (5);
        // The channel goes to 5 while the lever stays at 3, its last detent. The two numbers part
        // only in lineups longer than the lever.
        EXPECT_EQ (o.editor->channels()->currentChannel(), 5);
        EXPECT_EQ (o.editor->lever.getDetent(), 3);
        EXPECT_EQ (o.editor->lever.handlePosition(), 3.0f);

        // The known fault mended: the first frames of channels 4 and 5 are HI-GAIN's, not faster.
        if (o.glStarted())
        {
            const auto hiGain = grab (o.posing(), 3);
            ASSERT_TRUE (hiGain.image.isValid());
            for (int i : { 4, 5 })
            {
                const auto frame = grab (o.posing(), i);
                ASSERT_TRUE (frame.came && frame.image.isValid()) << i;
                // With a tolerance of zero the frames must match exactly, which they can because
                // each one is the sky's fixed first frame and not a moment of a running animation.
                EXPECT_TRUE (qmtest::sameWithin (frame.image, hiGain.image, { 0, 0.0 })) << "channel " << i;
            }
            // HI-GAIN's drive is 3 / 3 = 1. Taken straight from the channel number, channel 5
            // would give 5 / 3, about 1.67.
            EXPECT_LE (worstAgainstTwin (hiGain.image, 1.0f), 4) << "HI-GAIN's speed, not beyond";
        }
        else
            ADD_FAILURE() << "the GL sky did not start on this display";
    }
    {
        Opened o (noChannelVintry(), "cpu");
        ASSERT_EQ (o.editor->channels(), nullptr);
        o.extras();
        EXPECT_EQ (juce::JSON::toString (o.document->getProperty ("stills"), true), "[]");
        EXPECT_EQ (juce::JSON::toString (o.world->getProperty ("channels"), true), "[]");
        EXPECT_TRUE (o.folder.findChildFiles (juce::File::findFiles, false, "sky-*").isEmpty());
        EXPECT_EQ (o.posing().placeCount, 0);
        // The file is written even when there are no channels, with an empty list in it.
        EXPECT_TRUE (o.folder.getChildFile ("cockpit.json").existsAsFile());
    }
}

// ---- The posters' hooks -------------------------------------------------------------------

TEST (VintryWeb, PosingStandsTheLeverAtOnceAndTheFirstFramesAreTheGlSkysAtTheDetent)
{
    Opened o;
    o.extras();
    const auto& posing = o.posing();
    auto& e = *o.editor;

    // Goes down as well as up and skips detents, so a lever that only moved to its neighbour or
    // still glided would be caught.
    for (int n : { 2, 0, 3 })
    {
        posing.pose (n);
        EXPECT_EQ (e.channels()->currentChannel(), n);
        EXPECT_EQ (e.lever.getDetent(), n);
        EXPECT_EQ (e.lever.handlePosition(), (float) n) << "standing there already";
        EXPECT_EQ (e.lever.getGlide().velocity, 0.0f);
        EXPECT_FALSE (e.lever.isTimerRunning()) << "no glide running";
        EXPECT_EQ (e.stillSky.channelShown(), n);
        // The still of the place is the channel's own shipped still.
        const auto still = posing.still (n), shipped = vintry::stillSkyPicture (n);
        ASSERT_TRUE (still.isValid());
        EXPECT_TRUE (qmtest::sameWithin (still, shipped, { 0, 0.0 }));
    }
    // A place below the first is held to detent 0. The last pose was 3, so the lever really has to
    // move for this to pass.
    posing.pose (-2);
    EXPECT_EQ (e.lever.getDetent(), 0);

    ASSERT_TRUE (o.glStarted()) << "the GL sky starts on Mesa";
    for (int n : { 0, 2 })
    {
        SCOPED_TRACE (n);
        const auto frame = grab (posing, n);
        EXPECT_FALSE (frame.inside) << "answered later, never inside the call";
        ASSERT_TRUE (frame.came && frame.image.isValid());
        // Twice the glass of 1368 by 241 stage units.
        EXPECT_EQ (frame.image.getBounds(), juce::Rectangle<int> (2736, 482));
        // The drive is the detent's share of the way to the last one: 0 for channel 0 and 2 / 3
        // for channel 2. Four steps of 255 leave room for rounding between the GL driver and the
        // CPU.
        EXPECT_LE (worstAgainstTwin (frame.image, (float) n / 3.0f), 4);
        if (n == 2)
            qmtest::saveShot (frame.image, "first-frame-crunch");
    }
}

TEST (VintryWeb, WithTheStarsOnTheCpuOrOffEveryFirstFrameIsNullLaterAndTheSkyPartsLeaveTheSnapshot)
{
    for (const char* kind : { "cpu", "off" })
    {
        SCOPED_TRACE (kind);
        Opened o (products::vintry(), kind);
        o.extras();
        auto& e = *o.editor;
        for (int n = 0; n < 4; ++n)
        {
            const auto frame = grab (o.posing(), n);
            EXPECT_FALSE (frame.inside);
            // The hook must answer even when it has no frame. Otherwise an export waiting for it
            // could not tell a missing frame from a slow one.
            EXPECT_TRUE (frame.came);
            EXPECT_FALSE (frame.image.isValid()) << n;
        }

        // The shot hides the sky's parts, and shows them again after.
        std::vector<juce::Component*> sky { &e.starField, &e.stillSky, &e.monitor };
        std::vector<bool> before, during;
        for (auto* part : sky)
            before.push_back (part->isVisible());
        // With the stars on the CPU the star field shows, with the sky off the still does. One of
        // them must be visible beforehand, or hiding it would prove nothing.
        EXPECT_TRUE (before[juce::String (kind) == "cpu" ? 0 : 1]);
        EXPECT_TRUE (before[2]) << "the monitor shows its view";
        // Called with true as a shot begins; only then is the visibility noted, because the parts
        // are shown again once the shot is over.
        e.exporter().posing().onShot = [&] (bool taking) {
            if (taking)
                for (auto* part : sky)
                    during.push_back (part->isVisible());
        };
        const auto still = o.posing().still (1);
        face::writePosters (e, o.folder, o.posing().window, still, {}, o.posing().hiddenParts, "poster");
        // Exactly three entries also means that a single shot served for both the hole and the
        // poster with the still.
        EXPECT_EQ (during, (std::vector<bool> { false, false, false }));
        for (size_t i = 0; i < sky.size(); ++i)
            EXPECT_EQ (sky[i]->isVisible(), before[i]);
        // Through the clear glass the hole shows nothing and the still poster shows the still.
        const auto hole = decoded (o.folder.getChildFile ("poster-hole.webp"));
        // Twice the stage of 1672 by 941.
        ASSERT_EQ (hole.getBounds(), juce::Rectangle<int> (3344, 1882));
        const juce::Point<float> clear (400.0f, 150.0f);
        // Makes sure the point lies on open glass and not on a frame or another part, so the two
        // checks below look at the sky.
        ASSERT_TRUE (e.seesSky (clear));
        // Nearly transparent instead of fully, since the file went through the encoder.
        EXPECT_LT (hole.getPixelAt ((int) clear.x * 2, (int) clear.y * 2).getAlpha(), 8);
        const auto poster = decoded (o.folder.getChildFile ("poster-still.webp"));
        // Carries the stage point over to the still's own pixels as a share of the glass: (400 -
        // 152) / 1368 is about 0.18 of the width, (150 - 29) / 241 about 0.5 of the height. The
        // still may thus have any size.
        const auto inStill = still.getPixelAt (juce::roundToInt ((clear.x - vintry::layout::glass.getX()) * still.getWidth() / vintry::layout::glass.getWidth()),
                                               juce::roundToInt ((clear.y - vintry::layout::glass.getY()) * still.getHeight() / vintry::layout::glass.getHeight()));
        EXPECT_TRUE (qmtest::near (poster.getPixelAt ((int) clear.x * 2, (int) clear.y * 2), inStill, 24));
    }
}
