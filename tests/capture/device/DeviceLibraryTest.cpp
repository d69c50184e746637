/*
 * Writes pack archives, pack folders and single .nam models into a test library, then checks what
 * a scan lists and what a pack's readFile returns. The largest test is a table: each row fills a
 * fresh Library through setup, a scan runs with the row's filter, and check inspects the packs
 * found. The other tests cover the archive writers, the limits on what may be read, link loops,
 * the slot and tone words and the user's devices folder.
 */
#include "DeviceTestUtil.h"

#include "capture/namz/Container.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using device::DeviceLibrary;
using device::ToneType;
using devicetest::Entry;
using devicetest::Library;
using devicetest::namChain;
using devicetest::rigJson;
using devicetest::writeText;
using devicetest::writeZip;
using devicetest::Zip;
using Pack = DeviceLibrary::Pack;
using Slot = DeviceLibrary::Slot;
using ::testing::ElementsAre;

juce::String text (const juce::MemoryBlock& block) { return block.toString(); }

// rig.json goes in ahead of any further entries. Its text is stored as given, so a row can hand
// the scan an empty or broken description.
void archive (const juce::File& file, const std::string& rig, std::vector<Entry> more = {})
{
    more.insert (more.begin(), Entry { "rig.json", rig });
    writeZip (file, more);
}

// Returns the first pack with this display name, or nullptr. The pointer leads into packs, so it
// holds only while that array lives unchanged.
const Pack* named (const juce::Array<Pack>& packs, const std::string& name)
{
    for (const auto& p : packs)
        if (p.displayName().toStdString() == name)
            return &p;
    return nullptr;
}

// Only builds the path, creating nothing on disk: deep (f, 3) is f/L1/L2/L3, and 0 levels give f
// itself.
juce::File deep (juce::File folder, int levels)
{
    for (int i = 1; i <= levels; ++i)
        folder = folder.getChildFile ("L" + juce::String (i));
    return folder;
}

struct ScanRow
{
    // More than a label: a text that begins with "without dropping" makes the test keep superseded
    // packs.
    const char* what;
    std::function<void (const Library&)> setup;
    std::function<void (const juce::Array<Pack>&)> check;
    // Rows that leave this out scan for any slot.
    Slot filter = Slot::any;
};

TEST (DeviceLibraryScan, EdgeCases)
{
    const std::vector<ScanRow> rows {
        { "the set list: a comment, an empty line and a padded name select one archive",
          [] (const Library& lib) {
              archive (lib.factory().getChildFile ("Alpha.varnelrig.zip"), rigJson ("a", "A rig", namChain()));
              archive (lib.factory().getChildFile ("Beta.varnelrig.zip"), rigJson ("b", "B rig", namChain()));
              // The name has blanks on both sides and a carriage return after it, all of which
              // must be trimmed. Beta lies in the same folder but is not listed, so it must stay
              // out.
              lib.setList ("# factory packs\n\n   Alpha.varnelrig.zip  \r\n");
          },
          [] (const juce::Array<Pack>& packs) {
              ASSERT_THAT (devicetest::names (packs), ElementsAre ("Alpha"));
              EXPECT_TRUE (packs[0].isFactory && packs[0].isArchive);
              EXPECT_EQ (packs[0].rigId, "a");
          } },
        { "a set list line in other letter case selects nothing",
          [] (const Library& lib) {
              archive (lib.factory().getChildFile ("Alpha.varnelrig.zip"), rigJson ("a", "A rig", namChain()));
              // The archive is there and only the case differs, so set list names are compared
              // exactly, unlike the entry names inside an archive.
              lib.setList ("alpha.varnelrig.zip\n");
          },
          [] (const juce::Array<Pack>& packs) { EXPECT_TRUE (packs.isEmpty()); } },
        { "no set list: no factory packs",
          [] (const Library& lib) { archive (lib.factory().getChildFile ("Alpha.varnelrig.zip"), rigJson ("a", "A", namChain())); },
          [] (const juce::Array<Pack>& packs) { EXPECT_TRUE (packs.isEmpty()); } },
        { "the name is the part before the first dot; the rig's name is the alias",
          [] (const Library& lib) {
              // The part before the first dot is " Blue ", which is trimmed to Blue; v2 is lost
              // with the rest. The id, family and rig name are padded to show that they are
              // trimmed too.
              archive (lib.devices().getChildFile (" Blue .v2.varnelrig.zip"), rigJson (" id-1 ", "  Bluesy ", namChain(), " fam "));
              // Nothing stands before the first dot here, so the pack takes its name from the rig,
              // trimmed to Nameless.
              archive (lib.devices().getChildFile (".varnelrig.zip"), rigJson ("id-2", " Nameless ", namChain()));
          },
          [] (const juce::Array<Pack>& packs) {
              const auto* blue = named (packs, "Blue");
              ASSERT_NE (blue, nullptr);
              EXPECT_EQ (blue->alias, "Bluesy");
              EXPECT_EQ (blue->rigId, "id-1");
              EXPECT_EQ (blue->familyId, "fam");
              EXPECT_GT (blue->modified, 0);
              const auto* bare = named (packs, "Nameless");
              ASSERT_NE (bare, nullptr);
              EXPECT_EQ (bare->name, "Nameless");
          } },
        { "RIG.JSON at the root is found, rig.json in a sub-folder is not",
          [] (const Library& lib) {
              // The three archives differ in one point each: the case of the entry name, an entry
              // that is not at the root, and a file name that ends in .zip without .varnelrig
              // before it. Only the first may pass.
              writeZip (lib.devices().getChildFile ("Caps.varnelrig.zip"), { { "RIG.JSON", rigJson ("c", "C", namChain()) } });
              writeZip (lib.devices().getChildFile ("Sub.varnelrig.zip"), { { "inner/rig.json", rigJson ("s", "S", namChain()) } });
              writeZip (lib.devices().getChildFile ("Plain.zip"), { { "rig.json", rigJson ("p", "P", namChain()) } });
          },
          [] (const juce::Array<Pack>& packs) { EXPECT_THAT (devicetest::names (packs), ElementsAre ("Caps")); } },
        { "a pack folder holding further pack folders yields only itself",
          [] (const Library& lib) {
              // The rig.json directly in Outer makes that folder a pack, and the search does not
              // continue below it. Inner and the archive would both be valid packs anywhere else.
              writeText (lib.devices().getChildFile ("Outer/rig.json"), rigJson ("o", "O", namChain()));
              writeText (lib.devices().getChildFile ("Outer/Inner/rig.json"), rigJson ("i", "I", namChain()));
              archive (lib.devices().getChildFile ("Outer/Zipped.varnelrig.zip"), rigJson ("z", "Z", namChain()));
          },
          [] (const juce::Array<Pack>& packs) {
              ASSERT_THAT (devicetest::names (packs), ElementsAre ("Outer"));
              EXPECT_FALSE (packs[0].isArchive || packs[0].isModel);
          } },
        { "five and eight folders deep are found with their folders, nine are not",
          [] (const Library& lib) {
              // The depth counts the folders between the devices folder and the archive. Five lies
              // in L1 to L5, Eight in x and L1 to L7, and Nine in y and L1 to L8, which is one
              // folder too many.
              archive (deep (lib.devices(), 5).getChildFile ("Five.varnelrig.zip"), rigJson ("5", "5", namChain()));
              archive (deep (lib.devices().getChildFile ("x"), 7).getChildFile ("Eight.varnelrig.zip"), rigJson ("8", "8", namChain()));
              archive (deep (lib.devices().getChildFile ("y"), 8).getChildFile ("Nine.varnelrig.zip"), rigJson ("9", "9", namChain()));
          },
          [] (const juce::Array<Pack>& packs) {
              ASSERT_THAT (devicetest::names (packs), ElementsAre ("Five", "Eight"));
              EXPECT_EQ (packs[0].folders.joinIntoString ("/"), "L1/L2/L3/L4/L5");
              EXPECT_EQ (packs[1].folders.size(), 8);
          } },
        { "the first nam, ir or eq stage gives slot and tone words, trimmed and in any case",
          [] (const Library& lib) {
              // fuzzbox is not a known kind, so its pedal and modern are passed over and the nam
              // stage behind it decides: "AMP " is trimmed to the word for preamp, and HIGH-GAIN
              // gives hiGain.
              archive (lib.devices().getChildFile ("Words.varnelrig.zip"),
                       rigJson ("w", "W", R"([{"kind":"fuzzbox","slot":"pedal","tone_type":"modern"},
                                             {"kind":"nam","slot":"AMP ","tone_type":"HIGH-GAIN"}])"));
              // An ir stage counts as well. It comes first, so its pedal wins over the amp of the
              // nam stage after it.
              archive (lib.devices().getChildFile ("Edge.varnelrig.zip"),
                       rigJson ("e", "E", R"([{"kind":"ir","slot":" Pedal","tone_type":"Edge"},{"kind":"nam","slot":"amp"}])"));
          },
          [] (const juce::Array<Pack>& packs) {
              const auto* words = named (packs, "Words");
              ASSERT_NE (words, nullptr);
              EXPECT_EQ (words->slot, (int) Slot::preamp);
              EXPECT_EQ (words->toneType, (int) ToneType::hiGain);
              const auto* edge = named (packs, "Edge");
              ASSERT_NE (edge, nullptr);
              EXPECT_EQ (edge->slot, (int) Slot::pedal);
              EXPECT_EQ (edge->toneType, (int) ToneType::edge);
          } },
        { "unknown kinds only: kept as any and clean; an empty chain, an empty or broken rig.json: dropped",
          [] (const Library& lib) {
              // The chain has a stage, so the pack stays. As the kind is unknown, its words are
              // not used: the slot is any and not pedal, the tone clean and not crunch.
              archive (lib.devices().getChildFile ("Odd.varnelrig.zip"),
                       rigJson ("o", "O", R"([{"kind":"looper","slot":"pedal","tone_type":"crunch"}])"));
              archive (lib.devices().getChildFile ("Empty.varnelrig.zip"), rigJson ("e", "E", "[]"));
              archive (lib.devices().getChildFile ("Blank.varnelrig.zip"), "");
              archive (lib.devices().getChildFile ("Broken.varnelrig.zip"), R"({"format":"other","chain":[{"kind":"nam"}]})");
              // The ending alone makes no pack: a file that cannot be opened as an archive is
              // passed over without ending the scan.
              writeText (lib.devices().getChildFile ("NotAZip.varnelrig.zip"), "this is no archive");
          },
          [] (const juce::Array<Pack>& packs) {
              ASSERT_THAT (devicetest::names (packs), ElementsAre ("Odd"));
              EXPECT_EQ (packs[0].slot, (int) Slot::any);
              EXPECT_EQ (packs[0].toneType, (int) ToneType::clean);
          } },
        { "a slot word with one more letter is unknown and dropped",
          [] (const Library& lib) {
              // A missing slot word means any and is kept, while a wrong word means unknown and is
              // dropped, even by a scan for any slot. The same goes for the slot tag of a model.
              archive (lib.devices().getChildFile ("Pedals.varnelrig.zip"), rigJson ("p", "P", namChain (R"("slot":"pedals")")));
              writeText (lib.devices().getChildFile ("Tagged.nam"), R"({"metadata":{"slot":"amps"}})");
          },
          [] (const juce::Array<Pack>& packs) { EXPECT_TRUE (packs.isEmpty()); } },
        { "a .nam without metadata, or not JSON at all, is named after its file",
          [] (const Library& lib) {
              writeText (lib.devices().getChildFile ("Bare Model.nam"), R"({"version":"0.5.4"})");
              // The upper-case ending counts as a model too. Text that does not parse costs the
              // model its metadata but not its place in the list.
              writeText (lib.devices().getChildFile ("Garbage.NAM"), "not json {");
          },
          [] (const juce::Array<Pack>& packs) {
              ASSERT_THAT (devicetest::names (packs), ElementsAre ("Bare Model", "Garbage"));
              for (const auto& p : packs)
              {
                  EXPECT_TRUE (p.isModel);
                  EXPECT_EQ (p.slot, (int) Slot::any);
                  EXPECT_EQ (p.toneType, (int) ToneType::clean);
                  // A model reports 0 here, whereas an archive carries a time above 0.
                  EXPECT_EQ (p.modified, 0);
                  // A model gets a rig of its own, one nam stage whose single capture is the file
                  // itself, so code that walks a pack's chain finds the same structure.
                  ASSERT_EQ (p.rig.chain.size(), 1u);
                  EXPECT_EQ (p.rig.chain[0].kind, device::RigStage::Kind::nam);
                  ASSERT_EQ (p.rig.chain[0].captures.files.size(), 1u);
                  EXPECT_EQ (p.rig.chain[0].captures.files[0].file, p.file.getFileName().toStdString());
                  EXPECT_EQ (p.rig.chain[0].captures.title, p.name.toStdString());
              }
          } },
        { "the slot tag, else the gear_type fallback; gear_model as it is, the alias trimmed",
          [] (const Library& lib) {
              // The slot tag is empty, so gear_type decides and gives pedal. gear_model keeps its
              // leading blank, which is why the lookup below asks for " Fuzz One", while the alias
              // is trimmed to F1.
              writeText (lib.devices().getChildFile ("a.nam"),
                         R"({"metadata":{"slot":"","gear_type":"pedal","gear_model":" Fuzz One","alias":" F1 ","tone_type":"crunch","device":"Si"}})");
              // With both tags filled, slot wins: the model is a preamp although its gear_type
              // says pedal.
              writeText (lib.devices().getChildFile ("b.nam"),
                         R"({"metadata":{"slot":"preamp","gear_type":"pedal","gear_model":"Amp Two"}})");
          },
          [] (const juce::Array<Pack>& packs) {
              const auto* fuzz = named (packs, " Fuzz One");
              ASSERT_NE (fuzz, nullptr);
              EXPECT_EQ (fuzz->slot, (int) Slot::pedal);
              EXPECT_EQ (fuzz->alias, "F1");
              EXPECT_EQ (fuzz->toneType, (int) ToneType::crunch);
              EXPECT_EQ (fuzz->rig.chain[0].circuit, "Si");
              EXPECT_EQ (fuzz->rig.chain[0].tone_type, "crunch");
              const auto* amp = named (packs, "Amp Two");
              ASSERT_NE (amp, nullptr);
              EXPECT_EQ (amp->slot, (int) Slot::preamp);
          } },
        { "superseded packs: the factory pack beats a newer user pack; of two user packs the later stays; models all stay",
          [] (const Library& lib) {
              const auto f = lib.factory().getChildFile ("Shared.varnelrig.zip");
              archive (f, rigJson ("shared", "S", namChain()));
              lib.setList ("Shared.varnelrig.zip");
              const auto u = lib.devices().getChildFile ("Shared Newer.varnelrig.zip");
              archive (u, rigJson ("shared", "S", namChain()));
              // The times are set by hand because files written in quick succession could share
              // one, and only after writing, which would change them again. The user's pack is
              // made the newer of the two, so the factory pack can't win by its date.
              f.setLastModificationTime (juce::Time (1000000000000));
              u.setLastModificationTime (juce::Time (2000000000000));
              const auto older = lib.devices().getChildFile ("Old.varnelrig.zip");
              const auto newer = lib.devices().getChildFile ("New.varnelrig.zip");
              archive (older, rigJson ("mine", "M", namChain()));
              archive (newer, rigJson ("mine", "M", namChain()));
              older.setLastModificationTime (juce::Time (1000000000000));
              newer.setLastModificationTime (juce::Time (1500000000000));
              // Two models with one name are both kept: a shared gear_model is no ground for
              // dropping, as a shared rig id is.
              writeText (lib.devices().getChildFile ("m1.nam"), R"({"metadata":{"gear_model":"Twin"}})");
              writeText (lib.devices().getChildFile ("m2.nam"), R"({"metadata":{"gear_model":"Twin"}})");
          },
          [] (const juce::Array<Pack>& packs) {
              EXPECT_THAT (devicetest::names (packs), ElementsAre ("Shared", "New", "Twin", "Twin"));
              EXPECT_TRUE (packs[0].isFactory);
          } },
        { "without dropping, every pack of one rig id stays",
          [] (const Library& lib) {
              // Two user packs with one id, which would shrink to a single pack if dropping were
              // on.
              archive (lib.devices().getChildFile ("One.varnelrig.zip"), rigJson ("same", "S", namChain()));
              archive (lib.devices().getChildFile ("Two.varnelrig.zip"), rigJson ("same", "S", namChain()));
          },
          [] (const juce::Array<Pack>& packs) { EXPECT_EQ (packs.size(), 2); } },
        { "the slot filter pedal keeps pedal and any, drops preamp",
          [] (const Library& lib) {
              // The word amp stands for preamp, so A is filtered out. N states no slot, counts as
              // any and passes each slot filter but would not pass as unknown.
              archive (lib.devices().getChildFile ("P.varnelrig.zip"), rigJson ("p", "P", namChain (R"("slot":"pedal")")));
              archive (lib.devices().getChildFile ("A.varnelrig.zip"), rigJson ("a", "A", namChain (R"("slot":"amp")")));
              archive (lib.devices().getChildFile ("N.varnelrig.zip"), rigJson ("n", "N", namChain()));
          },
          [] (const juce::Array<Pack>& packs) { EXPECT_THAT (devicetest::names (packs), ElementsAre ("N", "P")); },
          Slot::pedal },
    };

    for (const auto& row : rows)
    {
        // A failed ASSERT inside check leaves only that lambda, so the loop goes on to the next
        // row; the trace tells which row a failure belongs to.
        SCOPED_TRACE (row.what);
        // Each row gets its own library, so files from one row can't show up in the scan of
        // another.
        Library lib;
        row.setup (lib);
        // rfind with a start of 0 can match only at the beginning, so this is a prefix test: drop
        // is false for the row whose text starts with these words and true for the others.
        const bool drop = std::string (row.what).rfind ("without dropping", 0) != 0;
        row.check (lib.scan (row.filter, drop));
    }
}

TEST (DeviceLibraryScan, EveryArchiveWriterReadsTheSame)
{
    const std::string rig = rigJson ("zip-1", "Zipped", namChain (R"("slot":"amp","tone_type":"edge")"), "fam");
    // All 256 byte values are in the entry, so a read that stopped at a zero byte or converted
    // line ends would change its size or content.
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += (char) i;
    const std::vector<Entry> entries { { "rig.json", rig }, { "Caps/G1.NAM", binary }, { "notes.txt", "x" } };

    // The same entries are written stored and deflated by two different writers, and the
    // expectations below don't depend on which one was used.
    for (const auto how : { Zip::juceStored, Zip::juceDeflated, Zip::pythonStored, Zip::pythonDeflated })
    {
        SCOPED_TRACE ((int) how);
        Library lib;
        writeZip (lib.devices().getChildFile ("Pack.varnelrig.zip"), entries, how);
        const auto packs = lib.scan();
        ASSERT_EQ (packs.size(), 1);
        const auto& p = packs[0];
        EXPECT_EQ (p.name, "Pack");
        EXPECT_EQ (p.alias, "Zipped");
        EXPECT_EQ (p.slot, (int) Slot::preamp);
        EXPECT_EQ (p.toneType, (int) ToneType::edge);
        // Entry names match in any letter case: RIG.json finds rig.json, and caps/g1.nam below
        // finds Caps/G1.NAM.
        EXPECT_EQ (text (p.readFile ("RIG.json")).toStdString(), rig);
        const auto bytes = p.readFile ("caps/g1.nam");
        // The sizes must agree before memcmp runs, or it could read past the end of the shorter
        // block.
        ASSERT_EQ (bytes.getSize(), binary.size());
        EXPECT_EQ (std::memcmp (bytes.getData(), binary.data(), binary.size()), 0);
        EXPECT_EQ (p.readFile ("G1.NAM").getSize(), 0u) << "entries are found by their full path";
        EXPECT_EQ (p.readFile ("missing").getSize(), 0u);
    }
}

TEST (DeviceLibraryRead, SingleModelGivesItsFileWhateverTheName)
{
    Library lib;
    const std::string doc = R"({"metadata":{"gear_model":"M"},"weights":[1,2]})";
    writeText (lib.devices().getChildFile ("m.nam"), doc);
    const auto packs = lib.scan();
    ASSERT_EQ (packs.size(), 1);
    // A model pack has just one file to give, so the name plays no part: an empty name or one with
    // a parent step still returns the model and leads nowhere else.
    for (const char* name : { "m.nam", "other.nam", "", "../x" })
        EXPECT_EQ (text (packs[0].readFile (name)).toStdString(), doc) << name;
}

// A pack folder's rig description names files; nothing it names may be read from outside.
TEST (DeviceLibraryRead, PackFolderRefusesNamesOutsideThePack)
{
    Library lib;
    const auto folder = lib.devices().getChildFile ("Folder Pack");
    writeText (folder.getChildFile ("rig.json"), rigJson ("f", "F", namChain()));
    writeText (folder.getChildFile ("caps/a.nam"), "inside");
    // This file lies next to the pack folder, so a single parent step from inside the pack would
    // reach it.
    writeText (lib.devices().getChildFile ("secret.txt"), "outside");
    // The link has a plain name inside the pack but leads out of it, so checking the name's text
    // is not enough. The link must exist, or the read below would come back empty merely because
    // the file is missing.
    ASSERT_TRUE (juce::File (lib.devices().getChildFile ("secret.txt")).createSymbolicLink (folder.getChildFile ("link.txt"), true));
    const auto packs = lib.scan();
    ASSERT_EQ (packs.size(), 1);
    const auto& p = packs[0];

    // Written after the scan and still found, so a pack folder looks for its files at the time of
    // the read.
    writeText (folder.getChildFile ("caps/take..2.nam"), "dots");
    EXPECT_EQ (text (p.readFile ("caps/a.nam")), "inside");
    EXPECT_EQ (text (p.readFile ("caps/take..2.nam")), "dots") << "two dots inside a file name are no parent step";
    const auto absolute = lib.devices().getChildFile ("secret.txt").getFullPathName();
    // The names cover parent steps with either kind of slash, an absolute path, the link, a
    // folder, a missing file and an empty name. caps/../rig.json would end up inside the pack and
    // is refused all the same, so it is the parent step itself that counts, not where it leads.
    for (const juce::String& name : { juce::String ("../secret.txt"), absolute, juce::String ("caps/../../secret.txt"),
                                      juce::String ("caps\\..\\..\\secret.txt"), juce::String ("caps/../rig.json"),
                                      juce::String ("link.txt"), juce::String ("caps"),
                                      juce::String ("missing.nam"), juce::String() })
        EXPECT_EQ (p.readFile (name).getSize(), 0u) << name;
}

// A zip bomb or an oversized model must not exhaust memory: entries and models over the
// text limit read as nothing, whatever their stated size.
TEST (DeviceLibraryRead, EntriesAndModelsOverTheLimitAreSkipped)
{
    Library lib;
    // One byte past the limit is the smallest size that must be skipped.
    const std::size_t over = namz::kLoadTextLimit + 1;
    // lying.nam unpacks to more than the limit but states 100 bytes, so a check of the stated size
    // alone would let it through. fits.nam shows that a large neighbour does not spoil the other
    // entries of the archive.
    writeZip (lib.devices().getChildFile ("Bomb.varnelrig.zip"),
              { { "rig.json", rigJson ("b", "B", namChain()) }, { "big.nam", "", over }, { "fits.nam", "", 4096 }, { "lying.nam", "", over, 100 } },
              Zip::pythonDeflated);
    // Here the description itself is too large. It reads as nothing, so the whole pack is missing
    // from the list.
    writeZip (lib.devices().getChildFile ("BigRig.varnelrig.zip"), { { "rig.json", "", over } }, Zip::pythonDeflated);

    // A sparse model file over the limit costs no disk space.
    const auto big = lib.devices().getChildFile ("Huge.nam");
    {
        juce::FileOutputStream out (big);
        ASSERT_TRUE (out.openedOk());
        // Moving to over - 1 and writing one byte makes the file exactly over bytes long. The
        // enclosing scope closes the stream before the size is checked and the scan runs.
        ASSERT_TRUE (out.setPosition ((juce::int64) over - 1));
        out.writeByte (0);
    }
    ASSERT_EQ (big.getSize(), (juce::int64) over);

    const auto packs = lib.scan();
    // Bomb stays listed because its own rig.json is small; its large entries fail only when they
    // are read.
    ASSERT_THAT (devicetest::names (packs), ElementsAre ("Bomb"));
    EXPECT_EQ (packs[0].readFile ("big.nam").getSize(), 0u);
    EXPECT_EQ (packs[0].readFile ("lying.nam").getSize(), 0u) << "the read stops at the limit whatever the entry states";
    EXPECT_EQ (packs[0].readFile ("fits.nam").getSize(), 4096u);
}

TEST (DeviceLibraryScan, LinkLoopsEndAndListEachPackOnce)
{
    Library lib;
    const auto devices = lib.devices();
    archive (devices.getChildFile ("Top.varnelrig.zip"), rigJson ("t", "T", namChain()));
    archive (devices.getChildFile ("sub/Below.varnelrig.zip"), rigJson ("b", "B", namChain()));
    // self leads back to the folder it lies in, and sub/up does the same from one level down.
    // Following either without a check would reach Top and Below again and again.
    ASSERT_TRUE (devices.createSymbolicLink (devices.getChildFile ("self"), true));
    ASSERT_TRUE (devices.createSymbolicLink (devices.getChildFile ("sub/up"), true));

    // Dropping is off on purpose. With it on, repeated finds would share a rig id and be removed
    // later, which would hide a search that lists a pack twice.
    const auto packs = lib.scan (Slot::any, false);
    EXPECT_THAT (devicetest::names (packs), ElementsAre ("Top", "Below"));
}

TEST (DeviceLibraryWords, SlotAndToneTables)
{
    // Blanks around the word and its case don't matter, but the whole word has to match: amplifier
    // begins with amp and is still unknown. An empty word is any, not unknown.
    const std::pair<const char*, Slot> slots[] = {
        { "", Slot::any },
        { "  ", Slot::any },
        { "pedal", Slot::pedal },
        { " PEDAL\t", Slot::pedal },
        { "preamp", Slot::preamp },
        { "Amp", Slot::preamp },
        { "pedals", Slot::unknown },
        { "amplifier", Slot::unknown },
    };
    for (const auto& [word, slot] : slots)
        EXPECT_EQ (DeviceLibrary::slotOf (word), slot) << "'" << word << "'";

    // Tones have no unknown value, so a word that isn't recognised becomes clean, just like an
    // empty one. higain without its hyphen is such a word, while hi-gain and High-Gain both give
    // hiGain.
    const std::pair<const char*, ToneType> tones[] = {
        { "clean", ToneType::clean },
        { " Edge ", ToneType::edge },
        { "CRUNCH", ToneType::crunch },
        { "hi-gain", ToneType::hiGain },
        { "High-Gain", ToneType::hiGain },
        { "modern", ToneType::modern },
        { "", ToneType::clean },
        { "higain", ToneType::clean },
    };
    for (const auto& [word, tone] : tones)
        EXPECT_EQ (DeviceLibrary::toneTypeOf (word), tone) << "'" << word << "'";
}

TEST (DeviceLibraryScan, UserDevicesFolderIsCreatedInTheMakerFolder)
{
    // The library comes first because the folder is expected below its home, as the last check
    // confirms.
    Library lib;
    const auto folder = DeviceLibrary::userDevicesFolder ("Other Amp");
    // The call has to create the folder as well as name it, since nothing in this test makes it
    // beforehand.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder.getFileName(), "Devices");
    EXPECT_EQ (folder.getParentDirectory().getFileName(), "Other Amp");
    EXPECT_EQ (folder.getParentDirectory().getParentDirectory().getFileName(), "Quillmoor");
    EXPECT_TRUE (folder.isAChildOf (juce::File (lib.home.path().string())));
}
} // namespace
