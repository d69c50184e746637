/*
 * Checks how DeviceLibrary::buildTree sorts a flat pack list into factory devices, user devices
 * and folders. Each table row lists its packs in short form, packsOf turns them into real packs in
 * the same order, and the row's check looks at the resulting tree. Devices refer to packs by index
 * into that list, so the numbers expected in a check are positions in the row. After each check
 * the loop also tests that packOrder covers the whole list exactly once.
 */
#include "capture/device/DeviceLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace
{
using device::DeviceLibrary;
using device::ToneType;
using Pack = DeviceLibrary::Pack;
using Device = DeviceLibrary::Device;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A pack in short form. Rows fill it by position, so a new field belongs at the end; fields left
// out give a clean user pack with no alias, family or folder.
struct P
{
    const char* name;
    const char* alias = "";
    const char* family = "";
    bool factory = false;
    ToneType tone = ToneType::clean;
    juce::StringArray folders = {};
};

// Keeps the order of the list, which the expected indices rely on.
juce::Array<Pack> packsOf (const std::vector<P>& list)
{
    juce::Array<Pack> packs;
    for (const auto& p : list)
    {
        Pack pack;
        pack.name = juce::String::fromUTF8 (p.name);
        pack.alias = juce::String::fromUTF8 (p.alias);
        pack.familyId = p.family;
        pack.isFactory = p.factory;
        pack.toneType = (int) p.tone;
        pack.folders = p.folders;
        packs.add (pack);
    }
    return packs;
}

std::vector<std::string> strings (const juce::StringArray& a)
{
    std::vector<std::string> out;
    for (const auto& s : a)
        out.push_back (s.toStdString());
    return out;
}

// The braces hold two iterators, which cannot convert to int, so the vector copies the range and
// does not become a list of two values.
std::vector<int> ints (const juce::Array<std::int32_t>& a) { return { a.begin(), a.end() }; }

std::vector<std::string> titles (const std::vector<Device>& devices)
{
    std::vector<std::string> out;
    for (const auto& d : devices)
        out.push_back (d.title.toStdString());
    return out;
}

// One case: what names it in failure messages, and check gets the tree built from packs.
struct TreeRow
{
    const char* what;
    std::vector<P> packs;
    std::function<void (const DeviceLibrary::Tree&)> check;
};

TEST (DeviceTree, EdgeCases)
{
    const std::vector<TreeRow> rows {
        { "same-named user packs without a family are two devices in list order",
          { { "Twin" }, { "Twin" } },
          [] (const DeviceLibrary::Tree& t) {
              // An ASSERT in a check returns from the lambda only. It guards the subscripts below
              // it, and the loop still goes on to its own test and the next row.
              ASSERT_EQ (t.user.size(), 2u);
              EXPECT_THAT (ints (t.user[0].packs), ElementsAre (0));
              EXPECT_THAT (ints (t.user[1].packs), ElementsAre (1));
              EXPECT_TRUE (t.factory.empty() && t.folders.empty());
          } },
        { "one family over factory and user is two devices",
          { { "Fam A", "", "fam", true }, { "Fam B", "", "fam", false } },
          [] (const DeviceLibrary::Tree& t) {
              // The shared family id does not join the two, because one pack is factory and the
              // other is not.
              ASSERT_EQ (t.factory.size(), 1u);
              ASSERT_EQ (t.user.size(), 1u);
              EXPECT_THAT (ints (t.factory[0].packs), ElementsAre (0));
              EXPECT_THAT (ints (t.user[0].packs), ElementsAre (1));
          } },
        { "crunch after clean whatever the names; Amp 2 before Amp 10",
          { { "Amp A", "", "f", false, ToneType::crunch }, { "Amp 10", "", "f" }, { "Amp Z", "", "f" }, { "Amp 2", "", "f" } },
          [] (const DeviceLibrary::Tree& t) {
              ASSERT_EQ (t.user.size(), 1u);
              // The clean packs come first in natural name order: Amp 2 (index 3), Amp 10 (1), Amp
              // Z (2). Amp A (0) is crunch and goes last, though by name it would stand before Amp
              // Z.
              EXPECT_THAT (ints (t.user[0].packs), ElementsAre (3, 1, 2, 0));
              EXPECT_EQ (t.user[0].title, "Amp");
              // Labels run in the same order as packs and drop the shared word "Amp" that became
              // the title.
              EXPECT_THAT (strings (t.user[0].labels), ElementsAre ("2", "10", "Z", "A"));
          } },
        { "the worked example: Blue Clean, Blue Drive, Blue Drive 2",
          { { "Blue Drive 2", "", "blue" }, { "Blue Clean", "", "blue" }, { "Blue Drive", "", "blue" } },
          [] (const DeviceLibrary::Tree& t) {
              ASSERT_EQ (t.user.size(), 1u);
              EXPECT_EQ (t.user[0].title, "Blue");
              // All three are clean by default, so the names alone decide the order here, not the
              // tone.
              EXPECT_THAT (strings (t.user[0].labels), ElementsAre ("Clean", "Drive", "Drive 2"));
          } },
        { "the same family with aliases labels by alias",
          { { "Blue Clean", "Clean", "blue" }, { "Blue Drive", "Drive", "blue" }, { "Blue Drive 2", "Drive 2", "blue" } },
          [] (const DeviceLibrary::Tree& t) { EXPECT_THAT (strings (t.user[0].labels), ElementsAre ("Clean", "Drive", "Drive 2")); } },
        { "no shared first word: the family id titles, whole display names label with single blanks",
          { { "Red  Lead", "", "the-family" }, { "Green Rhythm", "", "the-family" } },
          [] (const DeviceLibrary::Tree& t) {
              ASSERT_EQ (t.user.size(), 1u);
              // "Red" and "Green" differ at the first word, which leaves no common title.
              EXPECT_EQ (t.user[0].title, "the-family");
              EXPECT_THAT (strings (t.user[0].labels), ElementsAre ("Green Rhythm", "Red Lead"));
          } },
        { "Red  Fuzz with the alias Fuzz: titled with one blank, labelled Fuzz",
          { { "Red  Fuzz", "Fuzz" } },
          [] (const DeviceLibrary::Tree& t) {
              // The title closes up the double blank even for a device of a single pack.
              EXPECT_EQ (t.user[0].title, "Red Fuzz");
              EXPECT_THAT (strings (t.user[0].labels), ElementsAre ("Fuzz"));
          } },
        { "Red  Fuzz without an alias keeps its display name as label",
          { { "Red  Fuzz" } },
          [] (const DeviceLibrary::Tree& t) { EXPECT_THAT (strings (t.user[0].labels), ElementsAre ("Red  Fuzz")); } },
        { "aliases that differ only in case are not labels",
          { { "Amp Lead", "Lead", "f" }, { "Amp Solo", "LEAD", "f" } },
          [] (const DeviceLibrary::Tree& t) { EXPECT_THAT (strings (t.user[0].labels), ElementsAre ("Lead", "Solo")); } },
        { "one empty alias makes the device label by display names",
          { { "Amp One", "First", "f" }, { "Amp Two", "", "f" } },
          [] (const DeviceLibrary::Tree& t) { EXPECT_THAT (strings (t.user[0].labels), ElementsAre ("One", "Two")); } },
        { "a pack named only by its alias is shown by it",
          { { "", "Only Alias" } },
          [] (const DeviceLibrary::Tree& t) { EXPECT_EQ (t.user[0].title, "Only Alias"); } },
        { "devices sort by title in natural order, stable",
          { { "amp 10" }, { "Amp 9" }, { "Zed" }, { "Amp 9" } },
          [] (const DeviceLibrary::Tree& t) {
              // Case is ignored, or "amp 10" would sort behind "Zed"; numbers compare by value, so
              // 9 comes before 10.
              EXPECT_THAT (titles (t.user), ElementsAre ("Amp 9", "Amp 9", "amp 10", "Zed"));
              // Equal titles keep their list order: index 1 before index 3.
              EXPECT_THAT (ints (t.user[0].packs), ElementsAre (1));
              EXPECT_THAT (ints (t.user[1].packs), ElementsAre (3));
          } },
        { "Set 2 before Set 10; a folder holding only a sub-folder is there with it",
          { { "In Ten", "", "", false, ToneType::clean, { "Set 10" } },
            { "In Two", "", "fam", false, ToneType::clean, { "Set 2" } },
            { "Also Two", "x", "fam", false, ToneType::clean, { "Set 2" } },
            { "Deep", "", "", false, ToneType::clean, { "Outer", "Inner" } } },
          [] (const DeviceLibrary::Tree& t) {
              // Four packs but three top-level folders: two packs share Set 2, and Inner is
              // counted inside Outer.
              ASSERT_EQ (t.folders.size(), 3u);
              EXPECT_EQ (t.folders[0].name, "Outer");
              EXPECT_EQ (t.folders[1].name, "Set 2");
              EXPECT_EQ (t.folders[2].name, "Set 10");
              // The pack "Deep" sits in Inner, so Outer has no device of its own.
              EXPECT_TRUE (t.folders[0].devices.empty());
              ASSERT_EQ (t.folders[0].folders.size(), 1u);
              EXPECT_EQ (t.folders[0].folders[0].name, "Inner");
              // Packs in folders are never grouped by family nor labelled by alias.
              EXPECT_THAT (titles (t.folders[1].devices), ElementsAre ("Also Two", "In Two"));
              // This is the pack at index 2. Its alias "x" would be the label if aliases counted
              // in folders.
              EXPECT_THAT (strings (t.folders[1].devices[0].labels), ElementsAre ("Also Two"));
              EXPECT_TRUE (t.user.empty());
          } },
        { "packOrder: factory, then top-level user packs, then folders depth first",
          { { "U", "", "", false, ToneType::clean, { "B" } },
            { "Top" },
            { "F2", "", "", true },
            { "Deep", "", "", false, ToneType::clean, { "A", "Z" } },
            { "F1", "", "", true },
            { "Near", "", "", false, ToneType::clean, { "A" } } },
          [] (const DeviceLibrary::Tree& t) { EXPECT_THAT (ints (t.packOrder()), ElementsAre (4, 2, 1, 5, 3, 0)); } },
        { "an empty list gives an empty tree",
          {},
          [] (const DeviceLibrary::Tree& t) {
              // No packs is valid input; the loop's test below then compares two empty lists.
              EXPECT_TRUE (t.factory.empty() && t.user.empty() && t.folders.empty());
              EXPECT_TRUE (t.packOrder().isEmpty());
          } },
    };

    for (const auto& row : rows)
    {
        // Adds the row's text to any failure until this iteration ends.
        SCOPED_TRACE (row.what);
        const auto packs = packsOf (row.packs);
        const auto tree = DeviceLibrary::buildTree (packs);
        row.check (tree);

        // Every pack is in exactly one device.
        auto order = ints (tree.packOrder());
        // packOrder follows the tree, not the list. The depth-first row gives 4, 2, 1, 5, 3, 0: F1
        // and F2 by title, Top, folder A's own "Near" before "Deep" in its sub-folder Z, then "U"
        // in B. Sorted, that must be 0 to 5; a lost or repeated pack breaks the match.
        std::sort (order.begin(), order.end());
        // Parentheses give one element per pack, which iota numbers from 0; braces would make a
        // single element.
        std::vector<int> all ((size_t) packs.size());
        std::iota (all.begin(), all.end(), 0);
        EXPECT_THAT (order, ElementsAreArray (all));
    }
}
} // namespace
