// The processor's state block: its bytes, the round trip of parameters and registers, the
// product and chain marks, refused blocks, the user IRs inside it and the state cache.

#include "processor/AmpProcessor.h"
#include "processor/channels/Engine.h"
#include "processor/PluginState.h"
#include "products/Products.h"
#include "support/EntityBomb.h"
#include "support/PlayingAmp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

namespace
{
using Bytes = std::vector<char>;

// Copies the bytes into a vector so that gtest can compare and print whole blocks; an empty block
// gives an empty vector.
Bytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const char*> (block.getData());
    return Bytes (p, p + block.getSize());
}

// The thread this is called on matters. On the message thread the processor may write its state
// afresh, while another thread is answered from the cache, which is what cachedStateOf relies on.
Bytes stateOf (AmpProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return bytesOf (block);
}

/** What a host saving on its own thread gets: the cached state. */
Bytes cachedStateOf (AmpProcessor& p)
{
    Bytes result;
    // The join keeps the captured references valid and also blocks the message thread, so an
    // answer that had to wait for that thread would hang the test here.
    std::thread ([&] { result = stateOf (p); }).join();
    return result;
}

void load (AmpProcessor& p, const Bytes& bytes)
{
    p.setStateInformation (bytes.data(), (int) bytes.size());
}

/** The state block format written out by hand: magic, little-endian length, text, zero. */
Bytes wrap (const std::string& text, int declaredLength = -1)
{
    // A negative argument means the true length; any other value is written as it is, so that a
    // test can declare a wrong one. Shifting byte by byte makes the order independent of the
    // machine: 300 is 0x012c and is written as 2c 01 00 00.
    const auto n = (uint32_t) (declaredLength < 0 ? (int) text.size() : declaredLength);
    Bytes b { 'V', 'C', '2', '!' };
    for (int i = 0; i < 4; ++i)
        b.push_back ((char) ((n >> (8 * i)) & 0xff));
    b.insert (b.end(), text.begin(), text.end());
    // The closing zero is not part of the declared length, so a block is 9 bytes longer than its
    // text.
    b.push_back (0);
    return b;
}

/** The XML text of a block written by the processor. */
std::string textOf (const Bytes& block)
{
    // Reads the length back in the order wrap writes it. The cast through uint8_t is needed
    // because char may be signed, and a byte from 0x80 up would otherwise spread its sign over the
    // higher bits. The block must really hold 8 + n bytes, as nothing is checked here.
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= (uint32_t) (uint8_t) block[(size_t) (4 + i)] << (8 * i);
    return std::string (block.data() + 8, n);
}

juce::ValueTree treeOf (const Bytes& block)
{
    // Text that does not parse gives an invalid tree and no failure, so callers check isValid or
    // look for something that only a good tree has.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (textOf (block).c_str()));
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

std::string textOfTree (const juce::ValueTree& tree)
{
    // The tree must be valid, because createXml returns null for an invalid one. The single line
    // matches the form in which the processor writes its own state.
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
}

uint32_t bits (float f)
{
    // Comparing bits makes equality exact: 1.0f is 0x3f800000, and 0.0f differs from -0.0f
    // although == calls them equal.
    uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

/** Every ranged parameter of the tree by id, as bits of its plain value. */
std::map<juce::String, uint32_t> valuesOf (AmpProcessor& p)
{
    // Parameters the host sees but the tree does not know have no raw value and are left out, so
    // two maps compare only what the tree stores.
    std::map<juce::String, uint32_t> v;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (auto* raw = p.parameters().getRawParameterValue (ranged->getParameterID()))
                v[ranged->getParameterID()] = bits (raw->load());
    return v;
}

/** Moves every parameter of the tree to a legal value away from its default, different per seed. */
void scramble (AmpProcessor& p, int seed)
{
    // A console's channel comes first, and the engine follows it before the channel's own
    // parameters are moved: a channel parameter the channel state disagrees with is put back.
    juce::String channelId;
    // The cast gives null for a product whose engine has no channels. Then there is no channel to
    // move and the loop below handles every parameter of the tree.
    if (auto* engine = dynamic_cast<channels::Engine*> (p.productEngine()))
    {
        channelId = engine->channels().channelLineup().channelParameterId;
        auto* channel = p.parameters().getParameter (channelId);
        // The result is never 0. With four channels, seed 7 gives 1 + 7 % 3 = 2; with two channels
        // it is 1 for each seed. The channel needs at least two steps, or the remainder would
        // divide by zero.
        channel->setValueNotifyingHost (channel->convertTo0to1 ((float) (1 + seed % (channel->getNumSteps() - 1))));
        engine->followChannel();
    }
    int k = seed;
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // The channel was set above and must not move again, since the engine has already followed
        // it. Skipped parameters do not advance k.
        if (ranged == nullptr || p.parameters().getParameter (ranged->getParameterID()) == nullptr
            || ranged->getParameterID() == channelId)
            continue;
        ++k;
        const auto& range = ranged->getNormalisableRange();
        // The fraction of the range runs from 0.13 to 0.84 and repeats after 11 parameters, so it
        // stays clear of both ends. With k % 11 = 5 it is 0.485, which in a range of -24 to 24
        // gives -0.72 and snaps to -0.7 at a step of 0.1.
        float plain = range.start + (0.13f + 0.071f * (float) (k % 11)) * (range.end - range.start);
        plain = range.snapToLegalValue (plain);
        if (ranged->convertTo0to1 (plain) == ranged->getDefaultValue())
            plain = range.snapToLegalValue (range.end);
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (plain));
    }
}

// Takes a plain value, such as 8.25 for the gain, and converts it to the 0 to 1 scale hosts use. A
// failed ASSERT leaves only this helper and the calling test runs on, which is also why it returns
// void.
void set (AmpProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters().getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// The id must belong to the tree, because the pointer is used without a check.
float get (AmpProcessor& p, const char* id) { return p.parameters().getRawParameterValue (id)->load(); }

bool pumpUntil (const std::function<bool()>& done, int milliseconds = 3000)
{
    // Must run on the message thread. The condition is asked before each slice of 5 ms and once
    // more at the end, so it has to stand repeated calls. Only the slices count towards the limit,
    // not the time the condition itself takes. A condition that stays false turns this into a
    // plain wait during which messages are handled.
    for (int waited = 0; waited < milliseconds && ! done(); waited += 5)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return done();
}

/** The flagship as a bass amp: the chain marks and refusals follow the product's kind. */
const Product& bassAmp()
{
    // A static copy, made on first use, so the reference stays valid for each processor built from
    // it. Only the name and the kind differ from the flagship.
    static const Product p = [] {
        Product b = products::varnel();
        b.name = "BassVarnel";
        b.kind = ProductKind::bass;
        return b;
    }();
    return p;
}

class PluginState : public ::testing::Test
{
protected:
    // Makes the test's thread the JUCE message thread. As a member of the fixture it outlives the
    // processors and editors that are locals of a test body.
    juce::ScopedJuceInitialiser_GUI juce;

    /** A console takes its channel's drawn cabinet from a drawing cache the whole process
        shares, so a fresh one writes it into its state only once some console drew it: draw
        it here first, so that what a test sees does not depend on the tests before it. */
    void drawConsoleCabinet()
    {
        AmpProcessor first (products::vintry());
        // Each round ticks the processor and looks for the cabinet in a freshly written state. The
        // long limit is used up only when the cabinet never comes; otherwise the wait ends with
        // the first state that holds it.
        ASSERT_TRUE (pumpUntil ([&] {
            first.timerCallback();
            return treeOf (stateOf (first)).getChildWithName ("EmbeddedIRs").isValid();
        },
                                60000))
            << "the channel's drawn cabinet never arrived";
    }
};

//==============================================================================
TEST_F (PluginState, BlockIsMagicLengthOneLineOfXmlAndAZero)
{
    // Without this the third child checked at the end would be there or not depending on earlier
    // tests.
    drawConsoleCabinet();
    AmpProcessor amp (products::vintry());
    amp.setInputChoice (2);
    const auto block = stateOf (amp);

    // 9 is the frame alone: 4 bytes of magic, 4 of length and the closing zero. Anything not above
    // it holds no text.
    ASSERT_GT (block.size(), 9u);
    EXPECT_EQ (Bytes (block.begin(), block.begin() + 4), (Bytes { 0x56, 0x43, 0x32, 0x21 }));
    const auto text = textOf (block);
    EXPECT_EQ (text.size(), block.size() - 9) << "the length counts the text without its zero";
    EXPECT_EQ (block.back(), 0);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\0'), std::string::npos);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.c_str()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Workspace");
    // The order counts too, as the loop compares by index. The input word is both because choice 2
    // was set above.
    const std::vector<std::pair<const char*, const char*>> attributes {
        { "schema", "1" },
        { "count", "4" },
        { "active", "0" },
        { "product", "VintryAmp" },
        { "chain", "guitar" },
        { "input", "both" }
    };
    // An ASSERT, since the loop below indexes the table with the element's own count.
    ASSERT_EQ (xml->getNumAttributes(), (int) attributes.size());
    for (int i = 0; i < xml->getNumAttributes(); ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), attributes[(size_t) i].first);
        EXPECT_EQ (xml->getAttributeValue (i), attributes[(size_t) i].second);
    }

    ASSERT_EQ (xml->getNumChildElements(), 3);
    const auto* live = xml->getChildElement (0);
    EXPECT_EQ (live->getTagName(), "Live");
    ASSERT_EQ (live->getNumChildElements(), 1);
    EXPECT_EQ (live->getChildElement (0)->getTagName(), "state");
    const auto* snaps = xml->getChildElement (1);
    EXPECT_EQ (snaps->getTagName(), "Snaps");
    ASSERT_EQ (snaps->getNumChildElements(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (snaps->getChildElement (i)->getTagName(), "Snap");
        // The fallback of -1 makes a missing index fail even for register 0, where 0 would pass
        // unnoticed.
        EXPECT_EQ (snaps->getChildElement (i)->getIntAttribute ("i", -1), i);
        EXPECT_EQ (snaps->getChildElement (i)->getNumChildElements(), 0) << "empty register";
    }
    // The drawn cabinet's response travels with the state.
    const auto* irs = xml->getChildElement (2);
    EXPECT_EQ (irs->getTagName(), "EmbeddedIRs");
    ASSERT_EQ (irs->getNumChildElements(), 1);
    EXPECT_EQ (irs->getChildElement (0)->getTagName(), "IR");
}

TEST_F (PluginState, EveryParameterAndEveryRegisterComesBackBitEqual)
{
    for (const auto* product : { &products::varnel(), &products::vintry(), &products::ostrel(),
                                 &products::kelbry(), &products::tamsel(), &products::corvane() })
    {
        SCOPED_TRACE (product->name);
        AmpProcessor source (*product);
        auto& ws = source.workspace();
        std::vector<std::map<juce::String, uint32_t>> registers (4);
        // Register 0 comes last, so the registers are not filled in the order in which they are
        // stored and a mix-up of positions shows.
        for (int r : { 1, 2, 3, 0 })
        {
            ws.selectSnap (r);
            // The seeds 7, 14, 21 and 0 leave the remainders 7, 3, 10 and 0 by 11, so a continuous
            // parameter gets a different place in its range in each register.
            scramble (source, 7 * r);
            // The commit comes before the next register is selected, so the map noted below
            // belongs to this register.
            ws.commit();
            registers[(size_t) r] = valuesOf (source);
        }
        ws.selectSnap (2); // the state leaves from register C
        source.setInputChoice (1);
        const auto saved = stateOf (source);

        AmpProcessor fresh (*product);
        load (fresh, saved);
        EXPECT_EQ (fresh.workspace().active(), 2);
        EXPECT_EQ (fresh.inputChoice(), 1);
        // Register 2 is compared before any selection, because it must be live straight after the
        // load. The loop then visits the other three.
        EXPECT_EQ (valuesOf (fresh), registers[2]);
        for (int r : { 0, 1, 3 })
        {
            fresh.workspace().selectSnap (r);
            EXPECT_EQ (valuesOf (fresh), registers[(size_t) r]) << "register " << r;
        }
        EXPECT_TRUE (fresh.stateWasRestored());
    }
}

TEST_F (PluginState, RestoreStartsHistoryAfreshAndDropsTheMarks)
{
    AmpProcessor source (products::varnel());
    set (source, "preamp_gain", 7.5f);
    const auto saved = stateOf (source);

    AmpProcessor target (products::varnel());
    set (target, "preamp_gain", 2.0f);
    target.workspace().commit();
    // Makes sure that there is a history to lose; otherwise the check after the load would hold
    // without any clearing.
    ASSERT_FALSE (target.workspace().activeSlot().history.empty());
    load (target, saved);
    EXPECT_EQ (get (target, "preamp_gain"), 7.5f);
    EXPECT_TRUE (target.workspace().activeSlot().history.empty());
    EXPECT_EQ (target.workspace().cleanChangeCount, target.workspace().changeCount) << "a loaded state counts as saved";
    // The product and chain marks belong to the outer element of the block. They must not end up
    // in the live parameter tree, where they would be carried along as sound data.
    EXPECT_FALSE (target.parameters().state.hasProperty ("product"));
    EXPECT_FALSE (target.parameters().state.hasProperty ("chain"));
}

//==============================================================================
struct ChainCase
{
    // Chooses the product of both donor and receiver, so that only the mark in the block varies.
    bool bassProduct;
    const char* chain; // null: no "chain" property
    bool accepted;
};

// gtest finds this by the type's namespace, so it must stay beside ChainCase. The null check is
// needed because a null pointer must not be streamed as text.
void PrintTo (const ChainCase& c, std::ostream* os)
{
    *os << (c.bassProduct ? "bass amp" : "guitar amp") << ", chain " << (c.chain == nullptr ? "(none)" : c.chain);
}

// Keeps the JUCE set-up of PluginState and adds the parameter that TEST_P needs.
class PluginStateChain : public PluginState, public ::testing::WithParamInterface<ChainCase>
{};

TEST_P (PluginStateChain, AStateOfTheOtherChainChangesNothing)
{
    const auto c = GetParam();
    const auto& product = c.bassProduct ? bassAmp() : products::varnel();
    AmpProcessor donor (product);
    // The gain and the input both differ from a fresh processor's 5 and 0, so it shows whether the
    // state was taken.
    set (donor, "preamp_gain", 8.25f);
    donor.setInputChoice (2);
    auto tree = treeOf (stateOf (donor));
    ASSERT_TRUE (tree.isValid());
    if (c.chain == nullptr)
        tree.removeProperty ("chain", nullptr);
    else
        tree.setProperty ("chain", c.chain, nullptr);

    AmpProcessor amp (product);
    const auto before = valuesOf (amp);
    // The block is wrapped anew after the edit, so its length fits the changed text and the chain
    // mark is the only reason left to refuse it.
    load (amp, wrap (textOfTree (tree)));
    EXPECT_TRUE (amp.stateWasRestored()) << "every block counts as a restore";
    if (c.accepted)
    {
        EXPECT_EQ (get (amp, "preamp_gain"), 8.25f);
        EXPECT_EQ (amp.inputChoice(), 2);
    }
    else
    {
        EXPECT_EQ (valuesOf (amp), before);
        EXPECT_EQ (amp.inputChoice(), 0) << "a refused state sets no input either";
    }
}

// Only the exact word bass marks a bass state. A guitar product takes anything else, including
// Bass with a capital and no mark at all, while a bass product refuses a state without a mark.
INSTANTIATE_TEST_SUITE_P (Marks, PluginStateChain, testing::Values (ChainCase { false, "guitar", true }, ChainCase { false, nullptr, true }, ChainCase { false, "Bass", true }, ChainCase { false, "bass", false }, ChainCase { true, "bass", true }, ChainCase { true, nullptr, false }, ChainCase { true, "guitar", false }),
                          [] (const testing::TestParamInfo<ChainCase>& tested) {
                              // The index at the end keeps the names apart where they would differ
                              // only in case: GuitarAmpGivenBass2 and GuitarAmpGivenbass3.
                              return std::string (tested.param.bassProduct ? "BassAmp" : "GuitarAmp") + "Given"
                                     + (tested.param.chain == nullptr ? std::string ("NoChain") : std::string (tested.param.chain))
                                     + std::to_string (tested.index);
                          });

TEST_F (PluginState, TheProductMarkIsNotChecked)
{
    AmpProcessor donor (products::corvane());
    set (donor, "preamp_gain", 6.5f);
    AmpProcessor amp (products::varnel());
    // The gain exists in both products, so its value arrives although the block names the other
    // one.
    load (amp, stateOf (donor));
    EXPECT_EQ (get (amp, "preamp_gain"), 6.5f);
}

//==============================================================================
TEST_F (PluginState, ABareParameterTreeReplacesTheSoundAndEmptiesEveryRegister)
{
    AmpProcessor donor (products::varnel());
    scramble (donor, 3);
    const auto wanted = valuesOf (donor);

    AmpProcessor amp (products::varnel());
    auto& ws = amp.workspace();
    // Fills two registers and leaves register 3 active, so that both the emptying and the return
    // to register 0 can be seen.
    ws.selectSnap (1);
    set (amp, "preamp_gain", 1.0f);
    ws.commit();
    ws.selectSnap (3);
    set (amp, "out_trim", 3.0f);
    ws.commit();
    ASSERT_TRUE (ws.stored (1).isValid());

    // Only the parameter tree is wrapped, with no Workspace element around it, and so without
    // registers, marks or input.
    load (amp, wrap (textOfTree (donor.parameters().copyState())));
    EXPECT_EQ (valuesOf (amp), wanted);
    EXPECT_EQ (ws.active(), 0);
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_FALSE (ws.stored (r).isValid()) << "register " << r;
        EXPECT_TRUE (ws.slot (r).history.empty()) << "register " << r;
        EXPECT_TRUE (ws.slot (r).redo.empty()) << "register " << r;
    }
}

//==============================================================================
struct BadBlock
{
    const char* what;
    // Gets a good block to spoil. Cases that bring their own text ignore it.
    std::function<Bytes (const Bytes& good)> make;
};

TEST_F (PluginState, CorruptTruncatedOrForeignBlocksLoseNothing)
{
    // The cases go from a damaged header over damaged text to well-formed XML of the wrong kind
    // and input that is hard on the parser. The two small Workspace blocks name the input right,
    // and one also register 1, so a state applied in part would show in the checks for input 0 and
    // register 2 below.
    const std::vector<BadBlock> cases {
        { "empty", [] (const Bytes&) { return Bytes {}; } },
        { "header only", [] (const Bytes& g) { return Bytes (g.begin(), g.begin() + 8); } },
        { "wrong magic", [] (const Bytes& g) { auto b = g; b[3] = '?'; return b; } },
        { "length 0", [] (const Bytes& g) { auto b = g; std::fill (b.begin() + 4, b.begin() + 8, 0); return b; } },
        { "negative length", [] (const Bytes& g) { auto b = g; b[7] = (char) 0x80; return b; } },
        { "truncated", [] (const Bytes& g) { return Bytes (g.begin(), g.begin() + (long) g.size() / 2); } },
        { "text cut by its length", [] (const Bytes& g) { return wrap (textOf (g), (int) textOf (g).size() / 3); } },
        { "not XML", [] (const Bytes&) { return wrap ("this is no state"); } },
        { "random bytes", [] (const Bytes& g) {
              Bytes b (g.size());
              // The fixed seed gives the same bytes in each run, so a failure can be repeated.
              juce::Random r (7);
              for (auto& c : b)
                  c = (char) r.nextInt (256);
              return b; } },
        { "another plug-in's XML", [] (const Bytes&) { return wrap ("<PluginState gain=\"1\"><PARAM id=\"preamp_gain\" value=\"9\"/></PluginState>"); } },
        { "Workspace with an empty Live", [] (const Bytes&) { return wrap ("<Workspace schema=\"1\" count=\"4\" active=\"1\" input=\"right\"><Live/><Snaps/></Workspace>"); } },
        { "Workspace without Live", [] (const Bytes&) { return wrap ("<Workspace schema=\"1\" input=\"right\"/>"); } },
        { "entities the framework would expand to gigabytes", [] (const Bytes&) { return wrap (qmtest::entityBomb ("<Workspace schema=\"1\" note=\"&l9;\"><Live><PARAMETERS/></Live></Workspace>")); } },
        // Found by fuzzing: the framework's reader went round this for ever.
        { "an instruction inside the state", [] (const Bytes& g) {
              auto text = textOf (g);
              // The 6 is the length of <Live>, so the instruction and the loose text land directly
              // inside that element.
              text.insert (text.find ("<Live>") + 6, "<?x?>text");
              return wrap (text); } },
        { "nested deeper than any state", [] (const Bytes& g) {
              auto text = textOf (g);
              const auto inner = text.find ("<PARAMETERS");
              std::string open, close;
              for (int i = 0; i < 40; ++i)
              {
                  open += "<n>";
                  close += "</n>";
              }
              text.insert (text.find ('>', inner) + 1, open + close);
              return wrap (text); } },
    };

    AmpProcessor donor (products::varnel());
    scramble (donor, 5);
    donor.setInputChoice (1);
    const auto good = stateOf (donor);

    AmpProcessor amp (products::varnel());
    auto& ws = amp.workspace();
    ws.selectSnap (2);
    set (amp, "preamp_gain", 3.5f);
    ws.commit();
    // The baseline is taken once, before the loop. The cases share one processor, so harm done by
    // an early block would also show in the later ones.
    const auto before = valuesOf (amp);
    const auto stateBefore = stateOf (amp);
    const auto history = ws.activeSlot().history.size();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bad = c.make (good);
        // An empty block is passed as a null pointer with size 0.
        amp.setStateInformation (bad.empty() ? nullptr : bad.data(), (int) bad.size());
        EXPECT_EQ (valuesOf (amp), before);
        EXPECT_EQ (ws.active(), 2);
        EXPECT_EQ (ws.activeSlot().history.size(), history);
        EXPECT_EQ (amp.inputChoice(), 0);
        // Comparing the whole written state also covers the registers and marks that the checks
        // above do not look at. The next line asks the same of the cache.
        EXPECT_EQ (stateOf (amp), stateBefore);
        EXPECT_EQ (cachedStateOf (amp), stateBefore);
    }
    EXPECT_TRUE (amp.stateWasRestored());

    // The same amp still takes a good block afterwards.
    load (amp, good);
    EXPECT_EQ (valuesOf (amp), valuesOf (donor));
}

// Found by fuzzing: a run of bytes that are no UTF-8 at the end of an open attribute made the
// framework's parser step over the end of the text (AddressSanitizer shows the overread).
class PluginStateLoader : public PluginState
{};

TEST_F (PluginStateLoader, TextThatIsNotUtf8IsRefusedAndUtf8IsKept)
{
    // The growing run moves the end of the text to 24 different places for each byte. 0xff and
    // 0xf8 never occur in UTF-8, while 0xf0 and 0xc3 begin a sequence whose following bytes are
    // missing here.
    for (int run = 1; run <= 24; ++run)
        for (const char bad : { '\xff', '\xf8', '\xf0', '\xc3' })
        {
            SCOPED_TRACE ("run " + std::to_string (run) + " of byte " + std::to_string ((unsigned char) bad));
            // The quote, the element and its parents are left open on purpose, so the text ends in
            // the middle of the attribute's value.
            const auto block = wrap ("<Workspace schema=\"1\"><Live><state a=\"" + std::string ((size_t) run, bad));
            EXPECT_FALSE (pluginstate::treeFromBlock (block.data(), (int) block.size()).isValid());
        }

    AmpProcessor donor (products::varnel());
    auto tree = treeOf (stateOf (donor));
    // Holds characters of two and of three bytes, so a check that let only ASCII through would
    // fail here. CharPointer_UTF8 names the encoding, which a plain char pointer would not.
    tree.setProperty ("note", juce::String (juce::CharPointer_UTF8 ("Bässe \xe2\x80\x94 Grün")), nullptr);
    const auto text = textOfTree (tree);
    const auto good = wrap (text);
    const auto restored = pluginstate::treeFromBlock (good.data(), (int) good.size());
    ASSERT_TRUE (restored.isValid());
    EXPECT_EQ (restored.getProperty ("note").toString(), tree.getProperty ("note").toString());

    // One stray byte anywhere in an otherwise good state: the state is refused whole.
    auto spoilt = text;
    // The 6 steps over note=" so that the stray byte becomes the first one of the value.
    spoilt.insert (spoilt.find ("note=\"") + 6, 1, '\xff');
    AmpProcessor amp (products::varnel());
    set (amp, "preamp_gain", 2.5f);
    load (amp, wrap (spoilt));
    EXPECT_EQ (get (amp, "preamp_gain"), 2.5f);
}

TEST_F (PluginState, ALengthBeyondTheBlockIsCutToTheBytesPresent)
{
    AmpProcessor donor (products::varnel());
    set (donor, "preamp_gain", 9.0f);
    const auto text = textOf (stateOf (donor));

    AmpProcessor amp (products::varnel());
    // The length promises 5000 bytes more than follow. The reader has to stop at the end of the
    // block and still take the complete text.
    load (amp, wrap (text, (int) text.size() + 5000));
    EXPECT_EQ (get (amp, "preamp_gain"), 9.0f);
}

TEST_F (PluginState, OnlyTheThreeInputWordsSetTheInput)
{
    // The expected 1 is the choice set before each load, so it stands for a word that was ignored.
    // Words must match exactly: neither Both nor the number 2 is taken.
    const std::vector<std::pair<const char*, int>> cases {
        { "left", 0 },
        { "right", 1 },
        { "both", 2 },
        { nullptr, 1 },
        { "", 1 },
        { "Both", 1 },
        { "stereo", 1 },
        { "2", 1 }
    };
    AmpProcessor donor (products::varnel());
    const auto tree = treeOf (stateOf (donor));
    for (const auto& [word, expected] : cases)
    {
        SCOPED_TRACE (word == nullptr ? "(missing)" : word);
        AmpProcessor amp (products::varnel());
        amp.setInputChoice (1);
        // A ValueTree is a handle to shared data, so without the copy each case would start from
        // the edits of the one before.
        auto t = tree.createCopy();
        if (word == nullptr)
            t.removeProperty ("input", nullptr);
        else
            t.setProperty ("input", word, nullptr);
        load (amp, wrap (textOfTree (t)));
        EXPECT_EQ (amp.inputChoice(), expected);
    }
}

TEST_F (PluginState, ANewerSchemaIsTakenByTheWorkspaceAsFarAsItGoes)
{
    AmpProcessor donor (products::varnel());
    set (donor, "preamp_gain", 4.25f);
    auto tree = treeOf (stateOf (donor));
    // Everything else in the state is as the donor wrote it, so only the higher number could stop
    // the load.
    tree.setProperty ("schema", 2, nullptr);

    AmpProcessor amp (products::varnel());
    load (amp, wrap (textOfTree (tree)));
    EXPECT_EQ (get (amp, "preamp_gain"), 4.25f);
}

//==============================================================================
TEST_F (PluginState, EmbeddedIrsReachTheStoreAndLeaveTheTree)
{
    // The console's own response is its channel's drawn cabinet, drawn beforehand so that it
    // is in use whichever tests ran before.
    drawConsoleCabinet();
    const juce::MemoryBlock first ("first impulse", 13), second ("second", 6);
    AmpProcessor donor (products::vintry());
    auto tree = treeOf (stateOf (donor));
    // Each round adds an EmbeddedIRs child of its own, so the state holds several of them and all
    // must be read, not just the first.
    for (const auto* bytes : { &first, &second })
    {
        juce::ValueTree irs ("EmbeddedIRs");
        juce::ValueTree ir ("IR");
        ir.setProperty ("data", *bytes, nullptr);
        irs.appendChild (ir, nullptr);
        juce::ValueTree textOnly ("IR");
        // Plain text without the base64 mark comes back from the XML as a string, so getBinaryData
        // gives null for it and the entry is skipped.
        textOnly.setProperty ("data", "not binary", nullptr);
        irs.appendChild (textOnly, nullptr);
        tree.appendChild (irs, nullptr);
    }
    const auto text = textOfTree (tree);
    ASSERT_NE (text.find ("base64:"), std::string::npos) << "binary data travels as the framework's base64 text";

    AmpProcessor amp (products::vintry());
    load (amp, wrap (text));
    EXPECT_EQ (amp.embeddedIrs().size(), 3u) << "the drawn cabinet and the two IRs; the one without binary data is skipped";
    // The id comes from the content alone, so the test can work it out from the bytes without
    // asking the processor.
    EXPECT_EQ (amp.embeddedIrs().find (embeddedIrId (first.getData(), first.getSize())), first);
    EXPECT_EQ (amp.embeddedIrs().find (embeddedIrId (second.getData(), second.getSize())), second);
    // Neither is chosen by the state, so only the drawn cabinet is written back.
    const auto written = treeOf (stateOf (amp)).getChildWithName ("EmbeddedIRs");
    ASSERT_EQ (written.getNumChildren(), 1);
    const auto* kept = written.getChild (0)["data"].getBinaryData();
    ASSERT_NE (kept, nullptr);
    EXPECT_NE (*kept, first);
    EXPECT_NE (*kept, second);

    // Taken from a tree directly: both children go, the others stay.
    auto direct = tree.createCopy();
    // This call strips the tree it is given, hence the copy above. Live and Snaps must keep their
    // order.
    amp.takeEmbeddedIrs (direct);
    ASSERT_EQ (direct.getNumChildren(), 2);
    EXPECT_TRUE (direct.getChild (0).hasType ("Live"));
    EXPECT_TRUE (direct.getChild (1).hasType ("Snaps"));
}

TEST (EmbeddedIrId, IsTheFnv1aHashInSixteenHexDigitsAndTheSize)
{
    // With no bytes at all the hash is the start value of 64-bit FNV-1a. The part behind the dash
    // is the size in bytes, so foobar ends in -6.
    const std::vector<std::pair<Bytes, const char*>> cases {
        { { 'a', 'b', 'c' }, "e71fa2190541574b-3" },
        { { 'a' }, "af63dc4c8601ec8c-1" },
        { { 'f', 'o', 'o', 'b', 'a', 'r' }, "85944171f73967e8-6" },
        { {}, "cbf29ce484222325-0" },
        { { 0, 0 }, "08328807b4eb6fed-2" }, // a hash below 2^60 keeps its leading zero
    };
    for (const auto& [bytes, id] : cases)
        EXPECT_EQ (embeddedIrId (bytes.data(), bytes.size()), id);

    const Bytes big (300000, 'x');
    // The size is written in decimal and in full; 300000 would read 493e0 in hexadecimal.
    EXPECT_TRUE (embeddedIrId (big.data(), big.size()).endsWith ("-300000"));
}

TEST (EmbeddedIrStore, KeepsEachFileOnceAndRefusesEmptyOrOversizedOnes)
{
    EmbeddedIrStore store;
    const juce::MemoryBlock a ("abc", 3);
    EXPECT_EQ (store.add (a), "e71fa2190541574b-3");
    // A second block with equal content gets the same id, and the store does not grow.
    EXPECT_EQ (store.add (juce::MemoryBlock ("abc", 3)), "e71fa2190541574b-3");
    EXPECT_EQ (store.size(), 1u);

    EXPECT_EQ (store.add (juce::MemoryBlock()), "");
    // Tests both sides of the limit: exactly maxBytes is kept, one byte more is refused with an
    // empty id and leaves the size as it was.
    juce::MemoryBlock limit (EmbeddedIrStore::maxBytes, true), over (EmbeddedIrStore::maxBytes + 1, true);
    EXPECT_EQ (store.add (over), "");
    EXPECT_EQ (store.size(), 1u);
    const auto limitId = store.add (limit);
    EXPECT_FALSE (limitId.isEmpty());
    EXPECT_EQ (store.find (limitId)->getSize(), EmbeddedIrStore::maxBytes);
    // The size part fits a stored file but the hash does not, so the whole id has to match.
    EXPECT_FALSE (store.find ("0000000000000000-3").has_value());
}

TEST (EmbeddedIrStore, ExportsEachNamedFileOnceInTheOrderOfFirstMention)
{
    EmbeddedIrStore store;
    const juce::MemoryBlock a ("one", 3), b ("two!", 4);
    const auto idA = store.add (a), idB = store.add (b);

    // The unknown id and the repeated idB are left out, which gives two children: first the file
    // of idB, then that of idA.
    const auto tree = store.exportTree ({ idB, "ffffffffffffffff-9", idA, idB });
    ASSERT_TRUE (tree.hasType ("EmbeddedIRs"));
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_TRUE (tree.getChild (0).hasType ("IR"));
    EXPECT_EQ (*tree.getChild (0).getProperty ("data").getBinaryData(), b);
    EXPECT_EQ (*tree.getChild (1).getProperty ("data").getBinaryData(), a);

    // With nothing to export the result is an invalid tree and not an empty element.
    EXPECT_FALSE (store.exportTree ({ "ffffffffffffffff-9" }).isValid());
    EXPECT_FALSE (store.exportTree ({}).isValid());
}

//==============================================================================
/** A change a host may save right after, on its own thread. */
struct CacheCase
{
    const char* what;
    std::function<void (AmpProcessor&)> change;
};

TEST_F (PluginState, AStateAskedForOnAnotherThreadRightAfterAChangeHoldsIt)
{
    const std::vector<CacheCase> cases {
        { "a parameter set", [] (AmpProcessor& p) { set (p, "preamp_gain", 8.25f); } },
        { "a parameter set from another thread", [] (AmpProcessor& p) { std::thread ([&] { set (p, "out_trim", -3.5f); }).join(); } },
        { "a register stored", [] (AmpProcessor& p) { p.workspace().storeSnap (1, p.parameters().copyState(), "Store"); } },
        { "another register selected", [] (AmpProcessor& p) { p.workspace().selectSnap (3); } },
        { "the input choice", [] (AmpProcessor& p) { p.setInputChoice (2); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AmpProcessor amp (products::varnel());
        // Asks once before the change, so that there is an older cached answer which could wrongly
        // be given again.
        const auto written = cachedStateOf (amp);
        c.change (amp);
        // No messages are handled and no timer runs between the change and this request, so
        // neither can have refreshed the cache.
        const auto asked = cachedStateOf (amp);
        EXPECT_NE (asked, written);
        EXPECT_EQ (asked, stateOf (amp)) << "what the message thread writes now";
        EXPECT_EQ (cachedStateOf (amp), asked) << "and again while nothing moves";
    }
}

TEST_F (PluginState, TheTimerBringsOtherChangesOfTheTreeIntoTheCacheByTheTenthTick)
{
    AmpProcessor amp (products::varnel());
    const auto written = cachedStateOf (amp);
    // Written straight into the tree, not through a parameter, a register or the input choice, so
    // it relies on the timer to reach the cache.
    amp.parameters().state.setProperty ("cab_ir_name", "Room", nullptr);
    for (int tick = 0; tick < 10; ++tick)
        amp.timerCallback();
    const auto fresh = cachedStateOf (amp);
    EXPECT_NE (fresh, written);
    EXPECT_EQ (fresh, stateOf (amp));
}

//==============================================================================
class PluginStateConcurrency : public PluginState
{};

TEST_F (PluginStateConcurrency, ABlockSetOnAnotherThreadIsReadableAtOnceAndAnsweredAsGivenUntilApplied)
{
    AmpProcessor donor (products::varnel());
    set (donor, "preamp_gain", 6.75f);
    auto tree = treeOf (stateOf (donor));
    tree.setProperty ("product", "Written elsewhere", nullptr); // so the bytes differ from a fresh write
    const auto given = wrap (textOfTree (tree));

    AmpProcessor amp (products::varnel());
    // The load has returned, but no messages have been handled since, so the part left to the
    // message thread is still waiting. The checks below describe this state in between.
    std::thread ([&] { load (amp, given); }).join();

    EXPECT_EQ (cachedStateOf (amp), given);
    EXPECT_EQ (stateOf (amp), given) << "the message thread waits for the restore too";
    amp.refreshStateCache (true);
    EXPECT_EQ (stateOf (amp), given) << "a forced refresh writes nothing while the restore waits";
    EXPECT_EQ (get (amp, "preamp_gain"), 6.75f) << "the values are set before the call returns";

    // The product mark shows when the restore has been applied: until then the given bytes come
    // back, and afterwards the processor writes its own name.
    ASSERT_TRUE (pumpUntil ([&] { return treeOf (stateOf (amp)).getProperty ("product").toString() == "VarnelAmp"; }));
    EXPECT_EQ (get (amp, "preamp_gain"), 6.75f);
    const auto after = stateOf (amp);
    EXPECT_NE (after, given);
    EXPECT_EQ (treeOf (after).getProperty ("product").toString(), "VarnelAmp");
    EXPECT_EQ (cachedStateOf (amp), after);
}

TEST_F (PluginStateConcurrency, EachParameterSavedMovedAndRestoredOnAHostThreadReadsBackAtOnce)
{
    // A validator's state check, run while the message thread itself waits for it.
    for (const auto* product : { &products::varnel(), &products::corvane(), &products::tamsel() })
    {
        SCOPED_TRACE (product->name);
        AmpProcessor amp (*product);
        scramble (amp, 3);
        // Plain integers are enough, as only the host thread touches them until it has been
        // joined.
        int wrong = 0, checked = 0;
        std::thread host ([&] {
            juce::Random random (42);
            for (auto* param : amp.getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
                if (ranged == nullptr || amp.parameters().getParameter (ranged->getParameterID()) == nullptr)
                    continue;
                // Each round is complete in itself: save, move one parameter, restore and compare,
                // with nothing else in between. Both the host's 0 to 1 value and the raw plain
                // value must come back exactly.
                const auto saved = stateOf (amp);
                const float before = ranged->getValue();
                const float raw = get (amp, ranged->getParameterID().toRawUTF8());
                ranged->setValueNotifyingHost (random.nextFloat());
                load (amp, saved);
                ++checked;
                if (ranged->getValue() != before || get (amp, ranged->getParameterID().toRawUTF8()) != raw)
                {
                    ++wrong;
                    ADD_FAILURE() << ranged->getParameterID() << " came back as " << ranged->getValue() << ", saved " << before;
                }
            }
        });
        // The message thread stands still here, so a save or restore that needed it would never
        // end.
        host.join();
        // Guards against a pass by skipping: the shared base table alone has 76 parameters.
        EXPECT_GT (checked, 70);
        EXPECT_EQ (wrong, 0);
        // What the message thread does afterwards changes none of it.
        const auto values = valuesOf (amp);
        pumpUntil ([] { return false; }, 100);
        EXPECT_EQ (valuesOf (amp), values);
    }
}

TEST_F (PluginStateConcurrency, RestoresFromAHostThreadWhileTheTimerRunsAndAnEditorIsOpen)
{
    AmpProcessor first (products::varnel()), second (products::varnel());
    scramble (first, 1);
    scramble (second, 2);
    // Only the first state gets a stored register 2, so finding one at the end shows that the
    // registers came from it.
    first.workspace().storeSnap (2, second.parameters().copyState(), "B");
    const auto a = stateOf (first);
    const auto b = stateOf (second);

    AmpProcessor amp (products::varnel());
    std::unique_ptr<juce::AudioProcessorEditor> editor (amp.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    std::atomic<bool> done { false };
    std::thread host ([&] {
        // Even rounds load the first state and odd ones the second. Round 59 ends on the second,
        // so the load behind the loop is a real change back to the first.
        for (int i = 0; i < 60; ++i)
        {
            load (amp, i % 2 == 0 ? a : b);
            const auto asked = stateOf (amp);
            EXPECT_FALSE (asked.empty());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        load (amp, a);
        done = true;
    });
    // Keeps the timer and the messages going on this thread until the last load has returned.
    while (! done)
    {
        amp.timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    host.join();
    EXPECT_EQ (valuesOf (amp), valuesOf (first));
    // Gives restores still queued for the message thread time to run. They must bring the
    // registers and leave the values alone.
    pumpUntil ([] { return false; }, 300);
    EXPECT_TRUE (amp.workspace().stored (2).isValid()) << "the registers follow on the message thread";
    EXPECT_EQ (valuesOf (amp), valuesOf (first));
    // An editor must be gone before its processor.
    editor.reset();
}

TEST_F (PluginStateConcurrency, AStateRestoredOnAHostThreadKeepsItsCabinetTrimWhileAnEditorShowsOne)
{
    // The editor carries a trim time over to a response the user picks; one a restore brings
    // comes with the state's own trim. A table of trims the editor showed before the restore.
    const struct
    {
        // The response and trim set before the restore. Each pair differs from the donor's 26 and
        // 0.3, so a value carried over would be noticed.
        float irBefore, trimBefore;
    } shown[] = { { 22.0f, 0.6f }, { 27.0f, 0.05f }, { 22.0f, 1.0f } };
    qmtest::InstalledFactory factory; // the factory responses, so each has a length to trim
    AmpProcessor donor (products::varnel());
    set (donor, "cab_ir", 26.0f);
    set (donor, "cab_trim_on", 1.0f);
    set (donor, "cab_trim", 0.3f);
    const auto saved = stateOf (donor);
    for (const auto& before : shown)
    {
        SCOPED_TRACE (before.trimBefore);
        AmpProcessor amp (products::varnel());
        std::unique_ptr<juce::AudioProcessorEditor> editor (amp.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        set (amp, "cab_ir", before.irBefore);
        set (amp, "cab_trim_on", 1.0f);
        set (amp, "cab_trim", before.trimBefore);
        // Always answers false, so pumpUntil uses its full time and ticks the processor before
        // each slice.
        const auto tick = [&] {
            amp.timerCallback();
            return false;
        };
        // Lets the editor take in the earlier response and its trim before the restore arrives.
        pumpUntil (tick, 200);
        std::thread ([&] { load (amp, saved); }).join();
        // The processor's timer may come before the editor hears of the new values.
        amp.timerCallback();
        pumpUntil (tick, 300);
        EXPECT_EQ (get (amp, "cab_ir"), get (donor, "cab_ir"));
        EXPECT_EQ (get (amp, "cab_trim"), get (donor, "cab_trim"));
        EXPECT_EQ (valuesOf (amp), valuesOf (donor));
    }
}

/** Calls its action once, for the first value a parameter takes on the message thread. */
struct FirstMessageThreadWrite : juce::AudioProcessorParameter::Listener
{
    // Is empty once it has been used, which the test reads as proof that it ran.
    std::function<void (int)> action;

    void parameterValueChanged (int index, float) override
    {
        // Leaves out the writes of the host thread's own restore, which come through the same
        // listener.
        if (! juce::MessageManager::existsAndIsCurrentThread() || ! action)
            return;
        // The action is taken out and cleared before it is called, because it can change
        // parameters itself and lead back here. The explicit null is needed since a moved-from
        // std::function need not be empty.
        auto once = std::move (action);
        action = nullptr;
        once (index);
    }
    void parameterGestureChanged (int, bool) override {}
};

TEST_F (PluginStateConcurrency, ARestoreThatBeginsWhileAnOlderOneWritesItsValuesWins)
{
    // A restore on the message thread has written one value when a host thread restores a
    // newer state to the end: the older values still to be written must not stay.
    AmpProcessor older (products::varnel()), newer (products::varnel());
    scramble (older, 1);
    const auto olderState = stateOf (older);
    // Listeners are held by plain pointer, so each one is removed again before it goes out of
    // scope.
    const auto listen = [] (AmpProcessor& p, FirstMessageThreadWrite& w, bool on) {
        for (auto* parameter : p.getParameters())
            on ? parameter->addListener (&w) : parameter->removeListener (&w);
    };

    // The value the message thread writes first, on a processor of its own; the newer state
    // holds it too, so the newer restore leaves that one alone (as written it is locked).
    int first = -1;
    {
        AmpProcessor probe (products::varnel());
        FirstMessageThreadWrite w;
        w.action = [&] (int index) { first = index; };
        listen (probe, w, true);
        load (probe, olderState);
        listen (probe, w, false);
    }
    ASSERT_GE (first, 0);
    scramble (newer, 2);
    // Indexes fit across these processors because all are built from the same product.
    newer.getParameters()[first]->setValueNotifyingHost (older.getParameters()[first]->getValue());
    const auto newerState = stateOf (newer);
    ASSERT_NE (valuesOf (newer), valuesOf (older));

    AmpProcessor amp (products::varnel());
    FirstMessageThreadWrite w;
    // Runs inside the older restore, after its first written value. The join makes the newer
    // restore finish before the older one goes on.
    w.action = [&] (int) { std::thread ([&] { load (amp, newerState); }).join(); };
    listen (amp, w, true);
    load (amp, olderState);
    listen (amp, w, false);
    ASSERT_FALSE (w.action) << "the newer restore ran";
    // Two moments are checked: here, when the older call has returned, and after the pumping, when
    // the work queued by both restores has had its turn.
    EXPECT_EQ (valuesOf (amp), valuesOf (newer)) << "when the older restore returns";
    pumpUntil (
        [&] {
            amp.timerCallback();
            return false;
        },
        300);
    EXPECT_EQ (valuesOf (amp), valuesOf (newer)) << "once the message thread has applied both";
}

TEST_F (PluginStateConcurrency, ARestorePostedForAProcessorThatIsGoneDoesNothing)
{
    AmpProcessor donor (products::varnel());
    const auto given = stateOf (donor);
    for (int i = 0; i < 3; ++i)
    {
        auto amp = std::make_unique<AmpProcessor> (products::varnel());
        std::thread ([&] { load (*amp, given); }).join();
        // No messages are handled between the load and this, so the posted restore outlives its
        // processor.
        amp.reset();
    }
    // The posted calls run now; none may touch the destroyed processors.
    bool ran = false;
    // Queued behind the restores, so once it has run they have had their turn.
    juce::MessageManager::callAsync ([&] { ran = true; });
    EXPECT_TRUE (pumpUntil ([&] { return ran; }));
}

TEST_F (PluginStateConcurrency, TheCacheAnswersAnotherThreadWhileTheMessageThreadWorks)
{
    AmpProcessor donor (products::varnel());
    set (donor, "preamp_gain", 5.5f);
    const auto given = stateOf (donor);

    AmpProcessor amp (products::varnel());
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, badReads { 0 };
    std::thread reader ([&] {
        // Goes on to at least 50 reads even if the other threads finish early, so that the count
        // of bad ones means something.
        while (! stop.load() || reads.load() < 50)
        {
            const auto block = stateOf (amp);
            const auto t = pluginstate::treeFromBlock (block.data(), (int) block.size());
            // A block caught half written would not parse or would lack its single Live child.
            if (! t.hasType ("Workspace") || t.getChildWithName ("Live").getNumChildren() != 1)
                ++badReads;
            ++reads;
        }
    });
    std::thread setter ([&] {
        for (int i = 0; i < 20; ++i)
        {
            load (amp, given);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    auto& ws = amp.workspace();
    for (int i = 0; i < 200; ++i)
    {
        // Moves the trim through -6 to 5, so that the state keeps changing under the reader. Every
        // seventeenth round also selects a register, in the order 0, 1, 2, 3 and round again.
        set (amp, "out_trim", (float) (i % 12) - 6.0f);
        if (i % 17 == 0)
            ws.selectSnap ((i / 17) % 4);
        if (i % 5 == 0)
            (void) stateOf (amp);
        amp.timerCallback();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    // The setter is joined before the reader is told to stop, so reading covers all 20 restores.
    setter.join();
    stop = true;
    reader.join();
    // Work of the last restore may still be queued for the message thread, so the value is waited
    // for.
    ASSERT_TRUE (pumpUntil ([&] { return get (amp, "preamp_gain") == 5.5f; }));
    EXPECT_EQ (badReads.load(), 0);
}
} // namespace
