// The disclaimer overlay and its device table, from packs written on disk for the test
// (archives by Python's zipfile, pack folders, a set list for the shipped ones).

#include "editor/DisclaimerPanel.h"

#include "appkit/Folders.h"
#include "appkit/ui/VersionBadge.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
using Row = DisclaimerPanel::DeviceRow;
// Names both the user's device folder and the set list file in Library, so a Table made with this
// name sees just the packs a test puts there.
constexpr const char* product = "TestAmp";

// A failed ASSERT in a void helper leaves the helper alone: the test records the failure and runs
// on without the file. The same holds for writeText and pythonZip.
void writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}

// A rig of one nam stage with its gear, files and controls; "picture" when given.
juce::String rig (const juce::String& name, const juce::String& gear, int files, const juce::String& tone,
                  const juce::String& extra = {})
{
    // With files = 2 this lists c0.nam with gain "0" and c1.nam with gain "1". With 0 the list
    // stays empty, which gives a nam stage without captures. The .nam files are named here but not
    // written.
    juce::StringArray fileList;
    for (int i = 0; i < files; ++i)
        fileList.add ("{\"file\":\"c" + juce::String (i) + ".nam\",\"settings\":{\"gain\":\"" + juce::String (i) + "\"}}");
    // gear and extra are pasted in as raw JSON. gear holds members without braces. extra, when
    // given, must end in a comma because "chain" follows it directly. The second control has a
    // blank name on purpose: the rows test expects it to be left out of the row's controls.
    return "{\"format\":\"varnelrig\",\"schema\":1,\"rig_id\":\"" + name + "\",\"name\":\"" + name + "\"," + extra
           + "\"chain\":[{\"kind\":\"nam\",\"tone_type\":\"" + tone + "\",\"gear\":{" + gear + "},"
           + "\"controls\":[{\"name\":\"gain\",\"values\":[\"0\",\"1\",\"2\"]},{\"name\":\" \",\"values\":[\"a\"]}],"
           + "\"files\":[" + fileList.joinIntoString (",") + "]}]}";
}

// An archive written by Python's zipfile: rig.json and extra entries from files on disk.
void pythonZip (const juce::File& archive, const juce::String& rigText, const juce::StringPairArray& extra = {})
{
    // The rig text needs a file on disk, since the script adds entries by path. It lies beside the
    // archive, in a folder the table may scan, so it is deleted once the archive is made.
    const auto rigFile = archive.getSiblingFile (archive.getFileName() + ".rig.json");
    writeText (rigFile, rigText);
    // With -c, argv[0] is "-c" itself, so the archive is argv[1], the rig file argv[2], and the
    // extra entries start at argv[3] in pairs: the name inside the archive, then the file on disk.
    juce::StringArray args { "python3", "-c",
                             "import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                             "    z.write(sys.argv[2], 'rig.json')\n"
                             "    for i in range(3, len(sys.argv), 2):\n"
                             "        z.write(sys.argv[i + 1], sys.argv[i])\n",
                             archive.getFullPathName(), rigFile.getFullPathName() };
    for (const auto& key : extra.getAllKeys())
    {
        args.add (key);
        args.add (extra[key]);
    }
    archive.getParentDirectory().createDirectory();
    juce::ChildProcess python;
    ASSERT_TRUE (python.start (args));
    // Reading the output lasts until the script closes it, so the exit code is asked for after the
    // script has done its work, and a Python traceback ends up in the failure message.
    const auto said = python.readAllProcessOutput();
    ASSERT_EQ (python.getExitCode(), 0u) << said;
    rigFile.deleteFile();
}

// A plain one-colour RGB picture, encoded in memory. Tests tell the pictures apart by their width.
juce::MemoryBlock pngOf (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    image.clear (image.getBounds(), c);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A WebP made by the cwebp tool from a PNG.
juce::MemoryBlock webpOf (const qmtest::TempDir& dir, juce::Colour c)
{
    // The two file names are fixed, so a second call with the same folder writes over the first
    // pair.
    const juce::File folder (dir.path().string());
    const auto png = folder.getChildFile ("src.png");
    const auto webp = folder.getChildFile ("out.webp");
    writeFile (png, pngOf (40, 30, c));
    juce::ChildProcess cwebp;
    if (! cwebp.start (juce::StringArray { "cwebp", "-quiet", "-lossless", png.getFullPathName(), "-o", webp.getFullPathName() }))
        return {};
    // A tool that fails or runs past 20 seconds is not reported here. If it left no file, the load
    // fails and the block stays empty, just as when the tool could not be started, so a caller can
    // check the size.
    cwebp.waitForProcessToFinish (20000);
    juce::MemoryBlock bytes;
    webp.loadFileAsData (bytes);
    return bytes;
}

// A private home, factory folder and scratch folder for one test. It must exist before the table
// is rebuilt, because that is when the packs are looked up.
struct Library
{
    qmtest::ScopedHome home;
    qmtest::TempDir factoryDir;
    // Its initialiser reads factoryDir, so it has to be declared after it. Members are destroyed
    // in reverse, so the override also goes before the folder it points to.
    qmtest::ScopedEnv factoryOverride { mirelka::appkit::factoryFolderVariable, factoryDir.path().string() };
    qmtest::TempDir scratch;

    juce::File factory() const { return juce::File (factoryDir.path().string()); }
    juce::File devices() const { return device::DeviceLibrary::userDevicesFolder (product); }
    // Writes one pack per line: a file name for an archive, a folder name for a pack folder. A
    // pack in the factory folder that is not listed gets no row. An empty array writes a list that
    // names nothing.
    void setList (const juce::StringArray& names) const
    {
        writeText (factory().getChildFile ("sets").getChildFile (juce::String (product) + ".txt"), names.joinIntoString ("\n"));
    }
};

// Returns the first match, as a pointer into the vector. It is good until the rows are rebuilt,
// and null when nothing matches, so tests assert on it before use.
const Row* find (const std::vector<Row>& rows, const juce::String& displayModel)
{
    for (const auto& r : rows)
        if (r.displayModel == displayModel)
            return &r;
    return nullptr;
}

// Keeps the order stored in the row, so a comparison with the result checks the order of the packs
// too.
juce::String packNames (const Row& row)
{
    juce::StringArray names;
    for (const auto& p : row.packs)
        names.add (p.name);
    return names.joinIntoString (",");
}

// A single unmodified press at p, in the component's own coordinates, for handing straight to
// mouseDown. No window is needed, and no release follows.
juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> p)
{
    return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {}, 1.0f, 0, 0, 0, 0, &c, &c, juce::Time::getCurrentTime(), p.toFloat(), juce::Time::getCurrentTime(), 1, false };
}

// Presses the middle of a row. Hits are numbered through both groups, shipped rows first. The area
// is read at the time of the press because an open detail box moves the rows below it. Pressing
// the open row closes it again. The index must be in range.
void click (DisclaimerPanel::Table& table, int hit)
{
    table.mouseDown (pressAt (table, table.rowHits[(size_t) hit].area.getCentre()));
}

TEST (DisclaimerPanel, LayoutAsNumbersAndTheWaysItCloses)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Library library;
    DisclaimerPanel panel ("VarnelAmp");
    EXPECT_FALSE (panel.isVisible());
    panel.setBounds (0, 0, 1000, 800);
    // The card is centred: (1000 - 760) / 2 = 120 and (800 - 620) / 2 = 90. The contents sit 26 in
    // from its sides, so they start at 146 and are 760 - 52 = 708 wide, and the close button ends
    // on the same right edge, 854.
    EXPECT_EQ (panel.card, juce::Rectangle<int> (120, 90, 760, 620));
    EXPECT_EQ (panel.close.getBounds(), juce::Rectangle<int> (834, 110, 20, 20));
    EXPECT_EQ (panel.proseView.getBounds(), juce::Rectangle<int> (146, 144, 708, 273));
    EXPECT_EQ (panel.divider, juce::Rectangle<int> (146, 426, 708, 1));
    EXPECT_EQ (panel.tableView.getBounds(), juce::Rectangle<int> (146, 436, 708, 254));
    EXPECT_EQ (panel.prose.getWidth(), 694);
    EXPECT_EQ (panel.table.getWidth(), 694);
    EXPECT_GT (panel.prose.getHeight(), 13 * 10);

    // Too small for an inner area; the contents keep their least widths.
    for (auto size : { juce::Point<int> (92, 400), juce::Point<int> (400, 80) })
    {
        // Each size fails in one direction: 92 is too narrow, 80 is too low.
        panel.setSize (size.x, size.y);
        EXPECT_TRUE (panel.proseView.getBounds().isEmpty()) << size.toString();
        EXPECT_TRUE (panel.tableView.getBounds().isEmpty()) << size.toString();
        EXPECT_GE (panel.prose.getWidth(), 160);
        EXPECT_GE (panel.table.getWidth(), 320);
        const auto image = qmtest::snapshot (panel, "tiny");
        // The pixel lies outside the card, so it shows the backdrop alone, laid over an empty
        // image.
        EXPECT_TRUE (qmtest::colourNear (image, 1, 1, juce::Colours::transparentBlack.overlaidWith (ui::theme::backdrop.withAlpha ((juce::uint8) 0xc7)), 4));
    }
    // The presses below are given for the card at (120, 90), so the first size has to come back.
    panel.setSize (1000, 800);

    struct Press
    {
        juce::Point<int> at;
        bool hides;
    };
    // A rectangle's right and bottom edges lie outside it, so the card covers x 120 to 879 and y
    // 90 to 709. The first two presses hit its corner pixels and keep the panel open. The other
    // four are one pixel beyond each side and hide it.
    for (auto p : { Press { { 120, 90 }, false }, Press { { 879, 709 }, false }, Press { { 880, 300 }, true },
                    Press { { 500, 710 }, true }, Press { { 119, 300 }, true }, Press { { 500, 89 }, true } })
    {
        // An earlier press may have hidden the panel, so every round starts from a visible one.
        panel.setVisible (true);
        panel.mouseDown (pressAt (panel, p.at));
        EXPECT_EQ (! panel.isVisible(), p.hides) << p.at.toString();
    }

    panel.setVisible (true);
    for (auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        // False means the key was not used. Escape closes the panel only without a modifier.
        EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, mods, 0)));
        EXPECT_TRUE (panel.isVisible());
    }
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.isVisible());

    panel.setVisible (true);
    // Calling an empty std::function throws, so the test stops here if no handler is set.
    ASSERT_TRUE (panel.close.onClick != nullptr);
    panel.close.onClick();
    EXPECT_FALSE (panel.isVisible());
}

// Claims the synthetic factory data cannot back: a captured or measured device, a photograph.
constexpr const char* untrueClaims[] = {
    "physical hardware",
    "captured hardware",
    "hardware captured",
    "captured units",
    "units that were captured",
    "photograph",
    "photo",
    "measuring",
    "measurement",
    "owns or has lawfully used",
    "training models",
};

TEST (DisclaimerPanel, TextSaysOnlyWhatIsTrueOfTheSyntheticFactoryData)
{
    const auto text = DisclaimerPanel::disclaimerText();
    EXPECT_EQ (text, text.trim());
    // fromTokens splits at each single character of its separator set, so "\n\n" would split at
    // every line break. Each blank line is first turned into one \x01: "a\nb\n\nc" then gives
    // "a\nb" and "c".
    const auto paragraphs = juce::StringArray::fromTokens (text.replace ("\r\n", "\n").replace ("\n\n", "\x01"), "\x01", "");
    ASSERT_GE (paragraphs.size(), 6);
    EXPECT_TRUE (paragraphs[0].startsWith ("The capture packs and factory cabinet impulse responses installed with this "
                                           "version are synthetic stand-ins"))
        << paragraphs[0];
    for (const auto* words : { "GNU General Public License, version 3", "drawings", "trademarks", "not affiliated",
                               "free of charge", "share them" })
        EXPECT_TRUE (text.contains (words)) << words;

    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto* name : { "VarnelAmp", "CorvaneAmp" })
    {
        // The footer is made per product and must name that product, so both names are tried.
        const auto footer = mirelka::appkit::aboutConfig (name, "https://quillmoor.com", "q").disclaimer;
        EXPECT_TRUE (footer.contains (juce::String (name) + " is not affiliated")) << footer;
        EXPECT_TRUE (footer.contains ("trademarks belong to their respective owners")) << footer;
        for (const auto* claim : untrueClaims)
        {
            // Matches parts of words in either case, so "photo" also rules out "Photos". The
            // required words above are matched with their exact case.
            EXPECT_FALSE (text.containsIgnoreCase (claim)) << "disclaimer: " << claim;
            EXPECT_FALSE (footer.containsIgnoreCase (claim)) << "footer of " << name << ": " << claim;
        }
    }
}

// Reads the factory data of the build in place of packs written by the test, so the golden picture
// depends on that data as well as on the drawing code.
TEST (DisclaimerPanel, PictureWithTheFactoryDataOfThisBuild)
{
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::ScopedHome home;
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    DisclaimerPanel panel ("VarnelAmp");
    panel.table.rebuild();
    // Without rows the picture would show only the empty message, so the comparison is not
    // reached.
    ASSERT_FALSE (panel.table.shippedRows.empty());
    panel.setBounds (0, 0, 1000, 800);
    panel.setVisible (true);
    const auto image = qmtest::snapshot (panel, "factory");
    expectMatchesGolden (image, "editor", "disclaimer-factory", { 24, 0.01 });
}

TEST (DeviceTable, RowsFromPacksOnDisk)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Library library;
    // The blanks around the make are there to be trimmed: the row must say "Maker". Both shipped
    // Alpha packs share this gear and serial number, so they must fall into one row, with 3 + 2 =
    // 5 captures and the years in rising order.
    const auto gearA = juce::String ("\"make\":\" Maker \",\"model\":\"Alpha\",\"serial_number\":\"S1\",\"designed_in\":\"UK\",\"made_in\":\"USA\"");
    pythonZip (library.factory().getChildFile ("Alpha Crunch.varnelrig.zip"), rig ("Alpha Crunch", gearA + ",\"year\":1965", 3, "crunch"));
    pythonZip (library.factory().getChildFile ("Alpha Clean.varnelrig.zip"), rig ("Alpha Clean", gearA + ",\"year\":1962", 2, "clean"));
    pythonZip (library.factory().getChildFile ("Unlisted.varnelrig.zip"), rig ("Unlisted", "\"model\":\"Hidden\"", 1, "clean"));
    // A pack may be a plain folder. This one has a nam stage without files and must still get its
    // row, adding nothing to the 5 captures in the group title.
    writeText (library.factory().getChildFile ("Beta").getChildFile ("rig.json"), rig ("Beta", "\"make\":\"Maker\",\"model\":\"Beta\"", 0, "clean"));
    library.setList ({ "Alpha Crunch.varnelrig.zip", "Alpha Clean.varnelrig.zip", "Beta" });
    // The same gear as the shipped Alpha, but among the user's packs: it gets a row of its own
    // there, and its capture is not added to the shipped row.
    pythonZip (library.devices().getChildFile ("Alpha Mine.varnelrig.zip"), rig ("Alpha Mine", gearA + ",\"year\":1965", 1, "edge"));
    // No gear and no nam stage, so the row falls back on the pack's name and has no make, serial
    // number or captures.
    writeText (library.devices().getChildFile ("Plain").getChildFile ("rig.json"),
               "{\"format\":\"varnelrig\",\"schema\":1,\"rig_id\":\"p\",\"name\":\"Plain\",\"chain\":[{\"kind\":\"eq\",\"model\":\"x\"}]}");

    DisclaimerPanel::Table table (product);
    table.rebuild();
    ASSERT_EQ (table.shippedRows.size(), 2u);
    const auto* alpha = find (table.shippedRows, "Alpha");
    ASSERT_NE (alpha, nullptr);
    EXPECT_EQ (alpha->make, "Maker");
    EXPECT_EQ (alpha->captureCount, 5);
    EXPECT_EQ (alpha->years, juce::Array<int> ({ 1962, 1965 }));
    EXPECT_EQ (packNames (*alpha), "Alpha Clean,Alpha Crunch");
    EXPECT_EQ (alpha->controls, juce::StringArray ({ "gain" }));
    EXPECT_EQ (alpha->key, "S1");
    EXPECT_EQ (table.shippedRows.front().displayModel, "Alpha");
    EXPECT_EQ (find (table.shippedRows, "Hidden"), nullptr);

    ASSERT_EQ (table.userRows.size(), 2u);
    const auto* mine = find (table.userRows, "Alpha");
    ASSERT_NE (mine, nullptr);
    EXPECT_EQ (mine->captureCount, 1);
    const auto* plain = find (table.userRows, "Plain");
    ASSERT_NE (plain, nullptr);
    EXPECT_TRUE (plain->make.isEmpty());
    EXPECT_TRUE (plain->serial.isEmpty());
    EXPECT_EQ (plain->captureCount, 0);

    EXPECT_EQ (DisclaimerPanel::Table::groupTitle (table.shippedRows, true), juce::String::fromUTF8 ("SHIPPED WITH VARNELAMP \xe2\x80\x94 5 NAM CAPTURES"));
    EXPECT_EQ (DisclaimerPanel::Table::groupTitle (table.userRows, false), juce::String::fromUTF8 ("ADDED BY YOU \xe2\x80\x94 1 NAM CAPTURE"));
    // A group without captures has a title with no dash and no count.
    EXPECT_EQ (DisclaimerPanel::Table::groupTitle ({ *plain }, false), "ADDED BY YOU");

    // Layout: 19, then per group 6 + 18 and 20 a row; 180 under the open row.
    table.tableWidth = 694;
    // rebuild has already laid the table out once. A new width takes effect only with another
    // layout.
    table.layout();
    ASSERT_EQ (table.rowHits.size(), 4u);
    // The first group starts at 19 + 6 = 25 and its header is 18 high, so its rows start at 43.
    // Two rows of 20 end at 83, and 6 more gives the second header at 89.
    EXPECT_EQ (table.groupHeaders[0].area, juce::Rectangle<int> (0, 25, 694, 18));
    EXPECT_EQ (table.rowHits[0].area, juce::Rectangle<int> (0, 43, 694, 20));
    EXPECT_EQ (table.groupHeaders[1].area.getY(), 43 + 40 + 6);
    EXPECT_EQ (table.getHeight(), 19 + 2 * 24 + 4 * 20 + 8);
    click (table, 0);
    EXPECT_EQ (table.openRow, 0);
    EXPECT_EQ (table.detailBox, juce::Rectangle<int> (0, 63, 694, 180));
    // The closed table is 19 + 48 + 80 + 8 = 155 high. The open box adds its 180, which makes 335.
    EXPECT_EQ (table.getHeight(), 19 + 2 * 24 + 4 * 20 + 180 + 8);
    const auto image = qmtest::snapshot (table, "rows");
    // MAKER "-" for the rig without a nam stage: ink in the first column of its row.
    const auto plainHit = std::find_if (table.rowHits.begin(), table.rowHits.end(), [&] (auto& h) { return h.row->model == "Plain"; });
    // Rows are found by name here, not by index, and the end iterator must not be read below. The
    // areas and the picture come from the same layout, with row 0 still open.
    ASSERT_NE (plainHit, table.rowHits.end());
    EXPECT_FALSE (qmtest::inkBounds (image, juce::Colours::transparentBlack, 60, plainHit->area.withWidth (30)).isEmpty());
    expectMatchesGolden (image, "editor", "device-table");
    click (table, 0);
    EXPECT_EQ (table.openRow, -1);
    EXPECT_TRUE (table.detailBox.isEmpty());
}

// disambiguate works on the rows in place and needs no files. Where the pack names differ only
// after the model, the serial number tells the rows apart. Where they differ between make and
// model, the pack name without the make is used, so "Maker Red Model" becomes "Red Model".
TEST (DeviceTable, DisambiguationOfOneMakeAndModel)
{
    struct Case
    {
        juce::String packA, packB, expectA, expectB;
    };
    for (const auto& c : { Case { "Maker Model (Red)", "Maker Model (Blue)", "Model A1", "Model B2" },
                           Case { "Maker Red Model", "Maker Blue Model", "Red Model", "Blue Model" } })
    {
        std::vector<Row> group (2);
        group[0].make = group[1].make = "Maker";
        group[0].model = group[1].model = "Model";
        group[0].serial = "A1";
        group[1].serial = "B2";
        group[0].packName = c.packA;
        group[1].packName = c.packB;
        // Shares the model but not the make, so there is nothing to tell apart and it keeps the
        // bare model.
        Row alone;
        alone.make = "Other";
        alone.model = "Model";
        alone.packName = "Other Thing";
        group.push_back (alone);
        DisclaimerPanel::Table::disambiguate (group);
        EXPECT_EQ (group[0].displayModel, c.expectA);
        EXPECT_EQ (group[1].displayModel, c.expectB);
        EXPECT_EQ (group[2].displayModel, "Model");
    }
}

TEST (DeviceTable, NoPacksGivesTheMessageAndHeight77)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Library library;
    library.setList ({});
    DisclaimerPanel::Table table (product);
    table.rebuild();
    EXPECT_TRUE (table.groupHeaders.empty());
    EXPECT_EQ (table.getHeight(), 77);
    const auto image = qmtest::snapshot (table, "empty");
    // The message must leave ink in this band, which lies within the 77 pixels.
    EXPECT_FALSE (qmtest::inkBounds (image, juce::Colours::transparentBlack, 60, { 0, 29, 640, 40 }).isEmpty());
}

TEST (DeviceTable, PhotographsReadOnceAndOnlyFromInsideThePack)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Library library;
    library.setList ({});
    const auto webp = webpOf (library.scratch, juce::Colours::red);
    ASSERT_GT (webp.getSize(), 0u) << "cwebp made nothing";
    // Builds the extra argument of rig, with the comma it needs at the end.
    const auto picture = [] (const juce::String& name) { return "\"modeled_by\":\"Quillmoor\",\"picture\":\"" + name + "\","; };
    const auto folderPack = [&] (const juce::String& name, const juce::String& pictureName) {
        const auto folder = library.devices().getChildFile (name);
        writeText (folder.getChildFile ("rig.json"), rig (name, "\"make\":\"M\",\"model\":\"" + name + "\"", 1, "clean", picture (pictureName)));
        return folder;
    };
    // The picture's name has blanks around it in the rig and must still find front.webp.
    writeFile (folderPack ("Webp", " front.webp ").getChildFile ("front.webp"), webp);
    const auto pngFolder = folderPack ("Png", "front.png");
    writeFile (pngFolder.getChildFile ("front.png"), pngOf (30, 20, juce::Colours::blue));
    folderPack ("Missing", "gone.png");
    // Unsafe or oversized pictures.
    writeFile (library.devices().getChildFile ("x.webp"), webp);
    folderPack ("Escape", "../x.webp");
    folderPack ("Absolute", library.devices().getChildFile ("x.webp").getFullPathName());
    auto huge = pngOf (4, 4, juce::Colours::green);
    // Growing the block keeps the PNG at its start and adds zeros up to 9 MiB, so it is the size
    // of the file that is tested.
    huge.setSize (9u << 20, true);
    writeFile (folderPack ("Oversized", "big.png").getChildFile ("big.png"), huge);
    auto claim = pngOf (4, 4, juce::Colours::green);
    auto* b = static_cast<juce::uint8*> (claim.getData());
    // In a PNG the width is stored at byte 16 and the height at byte 20, high byte first. The file
    // stays tiny but asks for 60000 by 60000 pixels, 3600 million in all.
    for (int at : { 16, 20 })
    {
        b[at] = 0;
        b[at + 1] = 0;
        b[at + 2] = 0xea;
        b[at + 3] = 0x60; // 60000
    }
    writeFile (folderPack ("Claim", "claim.png").getChildFile ("claim.png"), claim);
    const auto zipPhoto = library.scratch.path() / "z.webp";
    writeFile (juce::File (zipPhoto.string()), webp);
    juce::StringPairArray entries;
    // The key is the name inside the archive, the value the file on disk. They differ, and the
    // file on disk lies outside the devices folder, so the picture can be found only through the
    // archive.
    entries.set ("shot.webp", juce::String (zipPhoto.string()));
    pythonZip (library.devices().getChildFile ("Zipped.varnelrig.zip"),
               rig ("Zipped", "\"make\":\"M\",\"model\":\"Zipped\"", 1, "clean", picture ("shot.webp")), entries);

    DisclaimerPanel::Table table (product);
    table.rebuild();
    std::map<juce::String, int> hitOf;
    for (int i = 0; i < (int) table.rowHits.size(); ++i)
        hitOf[table.rowHits[(size_t) i].row->model] = i;

    struct Expect
    {
        const char* model;
        int width;
    };
    for (auto e : { Expect { "Webp", 40 }, Expect { "Png", 30 }, Expect { "Zipped", 40 }, Expect { "Missing", 0 },
                    Expect { "Escape", 0 }, Expect { "Absolute", 0 }, Expect { "Oversized", 0 }, Expect { "Claim", 0 } })
    {
        // Without this check hitOf[...] would add a missing model with index 0, and the test would
        // go on with the wrong row.
        ASSERT_TRUE (hitOf.count (e.model)) << e.model;
        // Refers to the row itself, not to its hit, so it stays good when a click lays the table
        // out again.
        auto& row = *table.rowHits[(size_t) hitOf[e.model]].row;
        // A pack that names a picture is kept for the row even if the picture turns out to be
        // missing or refused. That is decided at the first opening.
        ASSERT_NE (row.photoPack, nullptr) << e.model;
        click (table, hitOf[e.model]);
        EXPECT_TRUE (row.photoTried);
        EXPECT_EQ (row.photo.isValid() ? row.photo.getWidth() : 0, e.width) << e.model;
        // Closes the row again, so the next click opens its row from a closed table.
        click (table, hitOf[e.model]);
    }

    // Once tried, never read again: a photo that goes away stays, one that appears does not show.
    pngFolder.getChildFile ("front.png").deleteFile();
    writeFile (library.devices().getChildFile ("Missing").getChildFile ("gone.png"), pngOf (8, 8, juce::Colours::white));
    click (table, hitOf["Png"]);
    EXPECT_EQ (table.rowHits[(size_t) hitOf["Png"]].row->photo.getWidth(), 30);
    click (table, hitOf["Png"]);
    click (table, hitOf["Missing"]);
    EXPECT_FALSE (table.rowHits[(size_t) hitOf["Missing"]].row->photo.isValid());
    const auto shot = qmtest::snapshot (table, "missing-photo");
    // The photo's frame in the open box: 16 above, 148 high and 16 below make up the box's 180.
    // Its inside must show something other than the bare well colour when there is no photo.
    const juce::Rectangle<int> frame (12, table.detailBox.getY() + 16, 148, 148);
    EXPECT_FALSE (qmtest::inkBounds (shot, ui::theme::well, 40, frame.reduced (10)).isEmpty());
}

TEST (DeviceTable, ScrollRuleBringsTheDetailBoxIntoView)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Library library;
    juce::StringArray listed;
    for (int i = 0; i < 30; ++i)
    {
        // Two digits make the order by name the same as the order by number, so hit 8 is Dev08.
        const auto name = "Dev" + juce::String (i).paddedLeft ('0', 2);
        writeText (library.factory().getChildFile (name).getChildFile ("rig.json"), rig (name, "\"make\":\"M\",\"model\":\"" + name + "\"", 1, "clean"));
        listed.add (name);
    }
    library.setList (listed);
    DisclaimerPanel::Table table (product);
    table.rebuild();
    juce::Viewport view;
    // False leaves the table owned by the test, since it lives on the stack.
    view.setViewedComponent (&table, false);
    view.setBounds (0, 0, 700, 200);

    struct Case
    {
        int viewTop;
        int hit;
        int expectedTop;
        const char* what;
    };
    // Thirty rows from 43, 20 apart; the box follows its row (t = 63 + 20 hit, h = 180) in a
    // view 200 high.
    for (auto c : { Case { 0, 0, 43, "box under the first row: its bottom comes into view" },
                    Case { 0, 8, 203, "far below: the box's bottom at the view's bottom" },
                    Case { 400, 2, 103, "above the view: its top at the view's top" },
                    Case { 140, 4, 140, "already showing whole: no scroll" } })
    {
        // Closes the last case's box before the view is placed, because an open box moves the rows
        // and changes the height.
        if (table.openRow >= 0)
            click (table, table.openRow);
        view.setViewPosition (0, c.viewTop);
        // The closed table is 19 + 24 + 600 + 8 = 651 high, so the view can go down to 451 and the
        // start at 400 is not cut short.
        ASSERT_EQ (view.getViewPositionY(), c.viewTop);
        // Hit 0: the box ends at 243, and 243 - 200 = 43. Hit 8: it ends at 403, which gives 203.
        // Hit 2: it starts at 103, above the view. Hit 4: 143 to 323 lies within 140 to 340, so
        // nothing moves.
        click (table, c.hit);
        EXPECT_EQ (view.getViewPositionY(), c.expectedTop) << c.what;
    }
    view.setViewedComponent (nullptr, false);
}

TEST (DisclaimerPanel, PictureWithRowsAndAnOpenDetailBox)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Library library;
    const auto webp = webpOf (library.scratch, juce::Colour (0xff8a5a3a));
    const auto folder = library.factory().getChildFile ("Brownface");
    writeText (folder.getChildFile ("rig.json"),
               rig ("Brownface", "\"make\":\"Maker\",\"model\":\"Brownface\",\"serial_number\":\"B-1041\",\"year\":1961,\"designed_in\":\"USA\",\"made_in\":\"USA\"", 6, "clean",
                    "\"modeled_by\":\"Quillmoor\",\"picture\":\"front.webp\","));
    writeFile (folder.getChildFile ("front.webp"), webp);
    writeText (library.factory().getChildFile ("Plexi").getChildFile ("rig.json"),
               rig ("Plexi", "\"make\":\"Maker\",\"model\":\"Plexi\",\"year\":1968,\"designed_in\":\"UK\",\"made_in\":\"Japan\"", 4, "crunch"));
    library.setList ({ "Brownface", "Plexi" });
    DisclaimerPanel panel ("VarnelAmp");
    // The panel keeps the name VarnelAmp, but its table must read the set list that Library wrote
    // for the test product. The name has to change before rebuild, which looks the list up.
    panel.table.productName = product;
    panel.table.rebuild();
    panel.setBounds (0, 0, 1000, 800);
    panel.setVisible (true);
    click (panel.table, 0);
    const auto image = qmtest::snapshot (panel, "open");
    expectMatchesGolden (image, "editor", "disclaimer-panel", { 24, 0.01 });
    const auto shots = juce::File ("/work/shots/loadpanel");
    // The extra picture is written only where the parent folder already exists. Elsewhere the test
    // ends without it and does not fail.
    if (shots.getParentDirectory().isDirectory() && shots.createDirectory())
    {
        juce::Image shot (juce::Image::ARGB, 1000, 800, true);
        {
            // The backdrop is translucent, so the picture is drawn over a solid colour. The inner
            // block ends the Graphics before the image is encoded.
            juce::Graphics g (shot);
            g.fillAll (juce::Colour (0xff2a2838));
            g.drawImageAt (image, 0, 0);
        }
        // A FileOutputStream on an existing file writes on from its end, so the old picture has to
        // go first.
        shots.getChildFile ("disclaimer-panel.png").deleteFile();
        juce::FileOutputStream out (shots.getChildFile ("disclaimer-panel.png"));
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
}
} // namespace
