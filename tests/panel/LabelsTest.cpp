// The catalogue labels and look-ups over each catalogue, checked against the cabinets' own
// names and rows.

#include "panel/Labels.h"
#include "panel/NameList.h"

#include <gtest/gtest.h>

namespace
{
using namespace pallon::Panel;

// Both catalogues are bound once, read through const references and changed by none of the tests,
// so the tests can run in any order. Real cabinets serve where names and positions matter, and a
// catalogue built by hand serves where cone sizes have to sit exactly on a limit.
const Catalogue& bass = bassSetup();
const Catalogue& guitar = guitarSetup();

TEST (PanelLabels, SizeLabelsReadAsTheCabinetsNamesBegin)
{
    for (const auto* catalogue : { &bass, &guitar })
        for (int i = 0; i < (int) catalogue->cabinets.size(); ++i)
        {
            const auto& name = catalogue->cabinets[(size_t) i].name;
            // The expected label is the name up to its first hyphen, so "1x15-classic" must give
            // "1x15". A name without a hyphen would be compared whole, since find then returns
            // npos.
            EXPECT_EQ (sizeLabel (*catalogue, i), name.substr (0, name.find ('-'))) << name;
        }
    // One below the first index and one past the last must both give an empty label.
    EXPECT_EQ (sizeLabel (bass, -1), "");
    EXPECT_EQ (sizeLabel (bass, (int) bass.cabinets.size()), "");
}

TEST (PanelLabels, InchesByConeRadius)
{
    struct Case
    {
        float radius;
        const char* label;
    };
    // The limits are exclusive: 0.1501 reads as 15 inches, but 0.15 itself falls to 12. Below the
    // last limit there is no further step, so even a radius of 0 reads as 6.
    const Case cases[] { { 0.2f, "2x15" }, { 0.1501f, "2x15" }, { 0.15f, "2x12" }, { 0.1201f, "2x12" }, { 0.12f, "2x10" }, { 0.0951f, "2x10" }, { 0.095f, "2x8" }, { 0.0701f, "2x8" }, { 0.07f, "2x6" }, { 0.0f, "2x6" } };
    for (const auto& c : cases)
    {
        Catalogue synthetic;
        synthetic.cabinets.push_back ({});
        // The name stays empty, so the label has to come from the drivers: two entries give the
        // "2x" and the radius gives the rest.
        synthetic.cabinets[0].drivers = { { -0.1f, 0.0f }, { 0.1f, 0.0f } };
        synthetic.cabinets[0].driverRadius = c.radius;
        EXPECT_EQ (sizeLabel (synthetic, 0), c.label) << c.radius;
    }
}

TEST (PanelLabels, MicLabelsFallBackToTheCabinetsOwnMic)
{
    struct Case
    {
        const Catalogue& catalogue;
        int index;
        std::string model;
        std::string label;
    };
    // A given model wins over the cabinet and is upper-cased even when the index is invalid, as
    // with -1 and "ribbon". An invalid index gives an empty label just when the model is empty
    // too.
    const Case cases[] {
        { bass, bass.indexOf ("1x15-classic"), "", "RE20" },
        { bass, bass.indexOf ("1x15-plain"), "", "D112" },
        { guitar, guitar.indexOf ("4x12-closed"), "", "SM57" },
        { bass, 0, "u87", "U87" },
        { bass, -1, "", "" },
        { bass, -1, "ribbon", "RIBBON" },
        { bass, 1000, "", "" },
        { guitar, 0, "Brünn", "BRüNN" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (micLabel (c.catalogue, c.index, c.model), c.label) << c.index << " " << c.model;
}

TEST (PanelLabels, OwnBacksSpeakersAndIndices)
{
    EXPECT_EQ (catalogueBack (bass, bass.indexOf ("8x10-classic")), 0);
    EXPECT_EQ (catalogueBack (bass, bass.indexOf ("1x15-classic")), 1);
    EXPECT_EQ (catalogueBack (guitar, guitar.indexOf ("1x12-open")), 2);
    EXPECT_EQ (catalogueBack (guitar, guitar.indexOf ("2x12-vertical")), 3);
    EXPECT_EQ (catalogueBack (guitar, -1), -1);

    EXPECT_EQ (indexInList (guitar, guitar.indexOf ("4x12-closed")), 0);
    // A list position is not a catalogue index: "2x12-vertical" is 2 here but 1 in
    // catalogueIndexOf below.
    EXPECT_EQ (indexInList (guitar, guitar.indexOf ("2x12-vertical")), 2);
    // Valid bass indices give -1 as well, so -1 from indexInList does not prove that the index was
    // bad.
    for (int i = 0; i < (int) bass.cabinets.size(); ++i)
        EXPECT_EQ (indexInList (bass, i), -1) << bass.cabinets[(size_t) i].name;
    EXPECT_EQ (indexInList (guitar, -1), -1);

    EXPECT_EQ (catalogueIndexOf (guitar, "2x12-vertical"), 1);
    EXPECT_EQ (catalogueIndexOf (bass, "8x10-classic"), 6);
    // Names must match exactly: a change of case or a trailing space is enough to miss.
    for (const char* unknown : { "", "4X12-CLOSED", "4x12-closed ", "nothing" })
        EXPECT_EQ (catalogueIndexOf (guitar, unknown), -1) << unknown;
    EXPECT_EQ (catalogueIndexOf (bass, "4x12-closed"), -1);
}

TEST (PanelLabels, NameListIndexOfIsTheFirstExactMatch)
{
    // "dark" stands at 1 and 3 to show that the first match wins, and "Mid" differs from "mid" by
    // case alone. The empty text is an ordinary entry, found at 4 here but not in an empty list.
    const std::vector<std::string> list { "mid", "dark", "Mid", "dark", "" };
    EXPECT_EQ (pallon::NameList::indexOf ({}, "mid"), -1);
    EXPECT_EQ (pallon::NameList::indexOf ({}, ""), -1);
    EXPECT_EQ (pallon::NameList::indexOf (list, "dark"), 1);
    EXPECT_EQ (pallon::NameList::indexOf (list, "Mid"), 2);
    EXPECT_EQ (pallon::NameList::indexOf (list, ""), 4);
    EXPECT_EQ (pallon::NameList::indexOf (list, "mi"), -1);
}

TEST (PanelLabels, UpperCaseTouchesOnlyAToZ)
{
    // The characters `, {, @ and [ sit just outside the two letter ranges and catch a limit that
    // is off by one. Bytes above 0x7f must pass unchanged, or the two-byte UTF-8 letters would
    // break.
    const std::pair<std::string, std::string> cases[] {
        { "Brünn", "BRüNN" },
        { "u87", "U87" },
        { "", "" },
        { "az AZ 09 _-{}`@[", "AZ AZ 09 _-{}`@[" },
        { "\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (pallon::upperCase (in), out) << in;
}
} // namespace
