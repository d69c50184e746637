/*
 * Checks how settings travel between the settings file, the SettingsStore of a product and the
 * cells that the prefs functions hand out. A reader fills its cell from the store on the first
 * call and returns the same address afterwards, while a writer changes the cell and the file
 * together. A value must therefore be stored before the first read, and a test that wants a second
 * reading takes a new product or starts another process. Other tests cover the snapping of numbers
 * to their options and the texts shown for them. Tests that touch the store set up a temporary
 * home first.
 */
#include "appkit/Prefs.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace
{
using mirelka::appkit::SettingsStore;
namespace humtune = prefs::humtune;

// Cells live until the process ends, so every case takes a product of its own.
prefs::ProductInfo freshProduct (bool bass = false, bool viewLit = false)
{
    // The counter gives each call a new name (PrefsTest0, PrefsTest1 and so on), and the name
    // selects both the store and the cells. It is atomic, so calls from several threads would
    // still get different names.
    static std::atomic<int> next { 0 };
    return { "PrefsTest" + juce::String (next++), bass, viewLit };
}

using Accessor = std::function<double (const prefs::ProductInfo&)>;

// These accessors dereference the cell and widen the value to double, so that one table can hold
// whole numbers, fractions and switches. Each call is a real first read when the product is new.
const Accessor floorDb = [] (const auto& p) { return *humtune::tunerFloorDb (p); };
const Accessor referenceHz = [] (const auto& p) { return *humtune::tunerReferenceHz (p); };
const Accessor display = [] (const auto& p) { return *humtune::tunerDisplay (p); };
const Accessor tuning = [] (const auto& p) { return *humtune::tunerTuning (p); };
const Accessor mains = [] (const auto& p) { return *humtune::humMains (p); };
const Accessor lastOn = [] (const auto& p) { return *humtune::humLastOn (p); };
const Accessor widthPlaying = [] (const auto& p) { return *humtune::humWidthPlaying (p); };
const Accessor widthQuiet = [] (const auto& p) { return *humtune::humWidthQuiet (p); };
const Accessor upTo = [] (const auto& p) { return *humtune::humUpTo (p); };
// Switches are compared as 1 and 0 in the same table.
const Accessor viewLit = [] (const auto& p) { return *prefs::viewLitByGuitar (p) ? 1.0 : 0.0; };
const Accessor spectra = [] (const auto& p) { return *prefs::showSpectra (p) ? 1.0 : 0.0; };

struct Case
{
    const char* what;
    // A reference to one of the identifiers in prefs::keys, which outlive the table.
    const juce::Identifier& key;
    std::optional<juce::var> stored; // nullopt: the key is absent
    Accessor read;
    double expected;
    // The two flags come last and have defaults, so only rows that depend on the kind of product
    // spell them out. They are handed to freshProduct in this order.
    bool bass = false;
    bool viewLitDefault = false;
};

// Numbers on a grid go to the nearest option, and beyond either end to that end: floor -100 gives
// -80 and floor 0 gives -50. A value of the wrong type gives the default, even where it could be
// converted, as with the text "-80". The display mode is not clamped: 4 and -1 both fall back to
// 0.
TEST (Prefs, ReadsSnapsAndFallsBackPerSetting)
{
    qmtest::ScopedHome home;
    using namespace prefs::keys;
    // An array is a stored value that is neither number nor text, so the reader has to reject it
    // by type.
    const juce::var array (juce::Array<juce::var> { 1, 2 });
    // Ties go to the lower option: -65 lies midway between -70 and -60 and gives -70, and a width
    // of 0.375 lies midway between 0.25 and 0.5 and gives 0.25. A tuning of the other kind of
    // instrument falls back to the first row of the product's own kind, 0 for guitar and 4 for
    // bass. A number stored for a switch is ignored, so 0 gives the default and not false.
    const Case cases[] = {
        { "floor absent", tunerFloorDb, std::nullopt, floorDb, -60 },
        { "floor -65 ties low", tunerFloorDb, -65, floorDb, -70 },
        { "floor -55", tunerFloorDb, -55, floorDb, -60 },
        { "floor -100", tunerFloorDb, -100, floorDb, -80 },
        { "floor 0", tunerFloorDb, 0, floorDb, -50 },
        { "floor -70.9 truncates", tunerFloorDb, -70.9, floorDb, -70 },
        { "floor huge", tunerFloorDb, 1.0e300, floorDb, -50 },
        { "floor text", tunerFloorDb, "-80", floorDb, -60 },
        { "floor bool", tunerFloorDb, true, floorDb, -60 },
        { "reference absent", tunerReferenceHz, std::nullopt, referenceHz, 440 },
        { "reference 434 ties to first", tunerReferenceHz, 434, referenceHz, 432 },
        { "reference 446", tunerReferenceHz, 446, referenceHz, 445 },
        { "reference 500", tunerReferenceHz, 500, referenceHz, 445 },
        { "reference 0", tunerReferenceHz, 0, referenceHz, 432 },
        { "reference 440.4", tunerReferenceHz, 440.4, referenceHz, 440 },
        { "reference 437", tunerReferenceHz, 437, referenceHz, 437 },
        { "reference most negative", tunerReferenceHz, (juce::int64) -9000000000000000000LL, referenceHz, 432 },
        { "reference array", tunerReferenceHz, array, referenceHz, 440 },
        { "display absent", tunerDisplay, std::nullopt, display, 0 },
        { "display 1", tunerDisplay, 1, display, 1 },
        { "display 2", tunerDisplay, 2, display, 2 },
        { "display 3", tunerDisplay, 3, display, 3 },
        { "display 4", tunerDisplay, 4, display, 0 },
        { "display -1", tunerDisplay, -1, display, 0 },
        { "display 2.5 truncates", tunerDisplay, 2.5, display, 2 },
        { "display text", tunerDisplay, "2", display, 0 },
        { "tuning absent, guitar", tunerTuning, std::nullopt, tuning, 0 },
        { "tuning absent, bass", tunerTuning, std::nullopt, tuning, 4, true },
        { "tuning drop d, guitar", tunerTuning, "guitar-drop-d", tuning, 1 },
        { "tuning bass-5 on guitar", tunerTuning, "bass-5", tuning, 0 },
        { "tuning bass-5 on bass", tunerTuning, "bass-5", tuning, 5, true },
        { "tuning half down on bass", tunerTuning, "bass-half-down", tuning, 8, true },
        { "tuning guitar on bass", tunerTuning, "guitar", tuning, 4, true },
        { "tuning Bass-5 case", tunerTuning, "Bass-5", tuning, 4, true },
        { "tuning number", tunerTuning, 5, tuning, 4, true },
        { "mains absent", humMains, std::nullopt, mains, 0 },
        { "mains 50", humMains, "50", mains, 1 },
        { "mains 60", humMains, "60", mains, 2 },
        { "mains auto", humMains, "auto", mains, 3 },
        { "mains unknown", humMains, "55", mains, 0 },
        { "mains number", humMains, 60, mains, 0 },
        { "last on absent", humLastOn, std::nullopt, lastOn, 3 },
        { "last on off", humLastOn, "off", lastOn, 3 },
        { "last on 50", humLastOn, "50", lastOn, 1 },
        { "last on 60", humLastOn, "60", lastOn, 2 },
        { "last on bool", humLastOn, false, lastOn, 3 },
        { "playing absent", humWidthPlaying, std::nullopt, widthPlaying, 0.5 },
        { "playing 0.375 ties low", humWidthPlaying, 0.375, widthPlaying, 0.25 },
        { "playing 3 ties low", humWidthPlaying, 3, widthPlaying, 2 },
        { "playing 100", humWidthPlaying, 100, widthPlaying, 4 },
        { "playing text", humWidthPlaying, "4", widthPlaying, 0.5 },
        { "quiet absent", humWidthQuiet, std::nullopt, widthQuiet, 3 },
        { "quiet 2", humWidthQuiet, 2, widthQuiet, 1 },
        { "quiet 4.5", humWidthQuiet, 4.5, widthQuiet, 3 },
        { "quiet 5", humWidthQuiet, 5, widthQuiet, 6 },
        { "quiet huge", humWidthQuiet, 1.0e300, widthQuiet, 6 },
        { "up to absent", humUpTo, std::nullopt, upTo, 2000 },
        { "up to 1600", humUpTo, 1600, upTo, 1200 },
        { "up to 6400", humUpTo, 6400, upTo, 6400 },
        { "up to 4000", humUpTo, 4000, upTo, 3200 },
        { "view absent, default lit", viewLitByGuitar, std::nullopt, viewLit, 1, false, true },
        { "view absent, default dark", viewLitByGuitar, std::nullopt, viewLit, 0 },
        { "view false", viewLitByGuitar, false, viewLit, 0, false, true },
        { "view true", viewLitByGuitar, true, viewLit, 1 },
        { "view text", viewLitByGuitar, "true", viewLit, 1, false, true },
        { "view number", viewLitByGuitar, 0, viewLit, 1, false, true },
        { "spectra absent", showSpectra, std::nullopt, spectra, 1 },
        { "spectra false", showSpectra, false, spectra, 0 },
        { "spectra true", showSpectra, true, spectra, 1 },
        { "spectra number", showSpectra, 0, spectra, 1 },
    };
    for (const auto& c : cases)
    {
        // A new product for each row, because a second row on the same one would be answered from
        // the cell that the first row filled.
        const auto product = freshProduct (c.bass, c.viewLitDefault);
        // Nothing is written for an absent key. Storing an empty value instead would test a
        // different case.
        if (c.stored)
        {
            ASSERT_TRUE (SettingsStore::storeFor (product.name).set (c.key, *c.stored)) << c.what;
        }
        EXPECT_DOUBLE_EQ (c.read (product), c.expected) << c.what;
    }
}

// The store moves on to -80 while the cell stays at -70, so callers may keep the pointer but do
// not see later changes made through the store alone.
TEST (Prefs, TheCellIsReadOnceAndKeepsItsAddress)
{
    qmtest::ScopedHome home;
    const auto product = freshProduct();
    auto& store = SettingsStore::storeFor (product.name);
    ASSERT_TRUE (store.set (prefs::keys::tunerFloorDb, -70));
    int* first = humtune::tunerFloorDb (product);
    EXPECT_EQ (*first, -70);

    ASSERT_TRUE (store.set (prefs::keys::tunerFloorDb, -80));
    EXPECT_EQ (humtune::tunerFloorDb (product), first);
    EXPECT_EQ (*first, -70);

    // Another product has its own cell.
    EXPECT_NE (humtune::tunerFloorDb (freshProduct()), first);
}

TEST (Prefs, ConcurrencyFirstCallsFromManyThreadsShareOneCell)
{
    qmtest::ScopedHome home;
    const auto product = freshProduct (true);
    // Row 6 differs from the bass default of 4, so the final check also proves that the shared
    // cell was filled from the store.
    ASSERT_TRUE (SettingsStore::storeFor (product.name).set (prefs::keys::tunerTuning, "bass-6"));
    std::vector<int*> seen (8);
    std::vector<std::thread> readers;
    // Each thread writes only its own element of a vector that is already at full size, so the
    // threads share no data here except through the function under test. The index is captured by
    // value because the loop goes on changing it.
    for (size_t t = 0; t < seen.size(); ++t)
        readers.emplace_back ([&, t] { seen[t] = humtune::tunerTuning (product); });
    for (auto& reader : readers)
        reader.join();
    // A set keeps distinct addresses only, so size 1 means that all eight threads got the same
    // cell. The joins above must come first, as they make the writes visible here.
    EXPECT_EQ (std::set<int*> (seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ (*seen[0], 6);
}

TEST (Prefs, ConcurrencyFirstSpectraCallsShareOneCellReadOnce)
{
    qmtest::ScopedHome home;
    const auto product = freshProduct();
    auto& store = SettingsStore::storeFor (product.name);
    // False is the opposite of the default, so a cell that was handed out before it was filled
    // would show.
    ASSERT_TRUE (store.set (prefs::keys::showSpectra, false));
    std::vector<std::atomic<bool>*> seen (8);
    std::vector<std::thread> readers;
    for (size_t t = 0; t < seen.size(); ++t)
        readers.emplace_back ([&, t] { seen[t] = prefs::showSpectra (product); });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ (std::set<std::atomic<bool>*> (seen.begin(), seen.end()).size(), 1u);
    EXPECT_FALSE (seen[0]->load());
    // Read once: a later write of the setting alone leaves the cell as the writer sets it.
    ASSERT_TRUE (store.set (prefs::keys::showSpectra, true));
    EXPECT_FALSE (prefs::showSpectra (product)->load());
    EXPECT_NE (prefs::showSpectra (freshProduct()), seen[0]);
}

// What a restarted program reads: a second process starting on the file this one wrote.
int displayInAFreshProcess (const juce::String& product)
{
    // The arguments go as a list, so the product name reaches the helper as one argument without
    // any quoting.
    juce::ChildProcess reader;
    // -100 is not a display mode, so a helper that does not start, or does not end within 30
    // seconds, cannot pass for a mode read from the file.
    if (! reader.start (juce::StringArray { QM_SETTINGS_HELPER, "display", product }) || ! reader.waitForProcessToFinish (30000))
        return -100;
    return reader.readAllProcessOutput().trim().getIntValue();
}

// A second process is needed because a cell in this one, once filled, would answer without looking
// at the file. Each mode has its own product and so its own store.
TEST (Prefs, EveryTunerDisplayModeSurvivesARestart)
{
    qmtest::ScopedHome home;
    for (int mode = 0; mode <= 3; ++mode)
    {
        const auto product = freshProduct();
        ASSERT_TRUE (SettingsStore::storeFor (product.name).set (prefs::keys::tunerDisplay, mode));
        EXPECT_EQ (displayInAFreshProcess (product.name), mode) << "mode " << mode;
    }
    // A file written before Poly and Auto were kept, by hand as an older version left it.
    const auto product = freshProduct();
    const auto file = SettingsStore::storeFor (product.name).file();
    // Nothing has been stored for this product, so the folder of its file may not exist yet.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("{\n  \"tuner_display\": 1\n}\n"));
    EXPECT_EQ (displayInAFreshProcess (product.name), 1);
}

// The fallback passed is the opposite of the value just written, so a right answer cannot come
// from the fallback. The same product is read again after each write, which shows that readBool
// follows the store and does not freeze the first value as the cells do.
TEST (Prefs, BooleansSurviveAWriteAndFallBackOnOtherTypes)
{
    qmtest::ScopedHome home;
    const auto product = freshProduct();
    const juce::Identifier key ("show_spectra");
    EXPECT_TRUE (prefs::readBool (product, key, true));
    prefs::writeBool (product, key, false);
    EXPECT_FALSE (prefs::readBool (product, key, true));
    prefs::writeBool (product, key, true);
    EXPECT_TRUE (prefs::readBool (product, key, false));
    // JUCE would convert the text "yes" to true, so getting the false fallback shows that the type
    // is checked before any conversion.
    ASSERT_TRUE (SettingsStore::storeFor (product.name).set (key, "yes"));
    EXPECT_FALSE (prefs::readBool (product, key, false));
}

// The parser takes exact texts only: another case or a leading space counts as off.
TEST (Prefs, HumTextsAndGrids)
{
    EXPECT_EQ (humtune::parseHumMode ("off"), 0);
    EXPECT_EQ (humtune::parseHumMode ("50"), 1);
    EXPECT_EQ (humtune::parseHumMode ("60"), 2);
    // The parser knows only the fixed modes. A stored "auto" is nevertheless read as 3 by
    // humMains, so the two must not be swapped for each other.
    EXPECT_EQ (humtune::parseHumMode ("auto"), 0);
    EXPECT_EQ (humtune::parseHumMode ("OFF"), 0);
    EXPECT_EQ (humtune::parseHumMode (" 60"), 0);
    EXPECT_EQ (humtune::nearestReferenceHz (438), 438);
    // The extremes of int check that the distance to an option is worked out without overflow:
    // INT_MIN minus 432 does not fit in an int.
    EXPECT_EQ (humtune::nearestReferenceHz (std::numeric_limits<int>::max()), 445);
    EXPECT_EQ (humtune::nearestReferenceHz (std::numeric_limits<int>::min()), 432);
    // 2600 is midway between 2000 and 3200, and the tie goes to the lower one.
    EXPECT_FLOAT_EQ (humtune::nearestWidth (humtune::upToHz, 2600.0f), 2000.0f);
    EXPECT_FLOAT_EQ (humtune::nearestQuietWidth (-1.0f), 1.0f);
}

// The settings file as a JSON reader of its own sees it after a write.
juce::var fileObject (const prefs::ProductInfo& product)
{
    // The file is loaded and parsed anew on each call, past the store, so the result is what is on
    // disk at that moment.
    return juce::JSON::parse (SettingsStore::storeFor (product.name).file().loadFileAsString());
}

// Every key of the file with its value as text, so a test can say what one write changed.
std::map<juce::String, juce::String> fileEntries (const prefs::ProductInfo& product)
{
    std::map<juce::String, juce::String> entries;
    // The parsed value is kept in a variable because getDynamicObject returns a plain pointer into
    // it, which would dangle if the value were a temporary.
    const auto file = fileObject (product);
    // A file that is missing or is no JSON object gives an empty map.
    if (auto* object = file.getDynamicObject())
        for (const auto& p : object->getProperties())
            entries[p.name.toString()] = juce::JSON::toString (p.value, true);
    return entries;
}

// Each step checks the cell and the file, since a writer that reached only one of them would look
// right either until the restart or only after it.
TEST (Prefs, WritersSetTheCellAndStoreTheValue)
{
    qmtest::ScopedHome home;
    const auto guitar = freshProduct();
    humtune::setTunerDisplay (guitar, 1);
    EXPECT_EQ (*humtune::tunerDisplay (guitar), 1);
    EXPECT_EQ (fileEntries (guitar)["tuner_display"], "1");

    // Switching on with a definite mode also records it as the last one used, so both keys change.
    humtune::setHumMode (guitar, humtune::hum60Hz);
    EXPECT_EQ (*humtune::humMains (guitar), humtune::hum60Hz);
    EXPECT_EQ (*humtune::humLastOn (guitar), humtune::hum60Hz);
    auto before = fileEntries (guitar);
    EXPECT_EQ (before["hum_mains"], "\"60\"");
    EXPECT_EQ (before["hum_last_on"], "\"60\"");

    // Off changes only "hum_mains": switching on again returns to 60 Hz.
    humtune::setHumMode (guitar, humtune::humOff);
    auto after = fileEntries (guitar);
    EXPECT_EQ (after["hum_mains"], "\"off\"");
    // With the one key that may differ taken out of both maps, equality shows that switching off
    // touched no other entry and added none.
    after.erase ("hum_mains");
    before.erase ("hum_mains");
    EXPECT_EQ (after, before);
    EXPECT_EQ (*humtune::humLastOn (guitar), humtune::hum60Hz);
    humtune::setHumMode (guitar, humtune::humAuto);
    EXPECT_EQ (fileEntries (guitar)["hum_mains"], "\"auto\"");
    // 7 is no known mode. The last-used entry still reads "auto", as the call before left it.
    humtune::setHumMode (guitar, 7);
    EXPECT_EQ (fileEntries (guitar)["hum_last_on"], "\"auto\"");

    // A tuning row of the other kind, or none, stores the kind's first row.
    const auto bassAmp = freshProduct (true);
    // Row 1 is a guitar tuning, so the bass product gets row 4, its first. The writer takes a
    // pointer to a row, keeps the row's index in the cell and stores the row's text id in the
    // file.
    humtune::setTunerTuning (bassAmp, &humtune::tunings[1]);
    EXPECT_EQ (*humtune::tunerTuning (bassAmp), tunerFirstBassRow);
    EXPECT_EQ (fileEntries (bassAmp)["tuner_tuning"], "\"bass-4\"");
    humtune::setTunerTuning (bassAmp, &humtune::tunings[6]);
    EXPECT_EQ (*humtune::tunerTuning (bassAmp), 6);
    EXPECT_EQ (fileEntries (bassAmp)["tuner_tuning"], "\"bass-6\"");
    // A null pointer is a valid argument and selects the first row of the product's kind, row 0
    // for a guitar.
    humtune::setTunerTuning (guitar, nullptr);
    EXPECT_EQ (fileEntries (guitar)["tuner_tuning"], "\"guitar\"");
    humtune::setTunerTuning (guitar, &humtune::tunings[2]);
    EXPECT_EQ (*humtune::tunerTuning (guitar), 2);
}

TEST (Prefs, HumLabelsAndNumberTexts)
{
    // The dash is given as UTF-8 bytes through CharPointer_UTF8 because a juce::String made from a
    // plain char pointer expects ASCII.
    const juce::String dash (juce::CharPointer_UTF8 ("\xe2\x80\x94"));
    // Each pair is the mode and the mains frequency found. The frequency counts only in the
    // automatic mode: { 2, 50 } still reads "60 Hz". There 0 reads as listening, 50 and 60 are
    // named, and another number such as 55 gives the bare "Auto". A mode outside the range, such
    // as 9, is worded like the automatic one.
    const std::pair<std::pair<int, int>, juce::String> labels[] {
        { { 0, 50 }, "Off" },
        { { 1, 0 }, "50 Hz" },
        { { 2, 50 }, "60 Hz" },
        { { 3, 60 }, "Auto " + dash + " 60 Hz" },
        { { 3, 50 }, "Auto " + dash + " 50 Hz" },
        { { 3, 0 }, "Auto " + dash + " listening" },
        { { 3, 55 }, "Auto" },
        { { 9, -1 }, "Auto" },
    };
    for (const auto& [in, text] : labels)
        EXPECT_EQ (humtune::humLabel (in.first, in.second), text) << in.first << " " << in.second;

    // The same pairs in the longer wording, where the dash follows "HUM ON" and a comma sets off
    // the frequency.
    const std::pair<std::pair<int, int>, juce::String> statuses[] {
        { { 0, 50 }, "HUM OFF" },
        { { 1, 0 }, "HUM ON " + dash + " 50 Hz" },
        { { 2, 50 }, "HUM ON " + dash + " 60 Hz" },
        { { 3, 0 }, "HUM ON " + dash + " Auto, listening" },
        { { 3, 55 }, "HUM ON " + dash + " Auto" },
        { { 3, 60 }, "HUM ON " + dash + " Auto, 60 Hz" },
        { { 3, 50 }, "HUM ON " + dash + " Auto, 50 Hz" },
    };
    for (const auto& [in, text] : statuses)
        EXPECT_EQ (humtune::statusText (in.first, in.second), text) << in.first << " " << in.second;

    // Zeros are trimmed only behind a decimal point: 4.0 becomes "4", but 10 and 100 keep theirs.
    const std::pair<float, const char*> numbers[] {
        { 0.25f, "0.25" },
        { 0.5f, "0.5" },
        { 4.0f, "4" },
        { 10.0f, "10" },
        { 0.0f, "0" },
        { 1.2f, "1.2" },
        { 100.0f, "100" },
        { 3.2f, "3.2" },
    };
    for (const auto& [x, text] : numbers)
        EXPECT_EQ (humtune::trimmedNumber (x), text) << x;
    EXPECT_EQ (humtune::hzText (1.0f), "1 Hz");
    EXPECT_EQ (humtune::kHzText (3200.0f), "3.2 kHz");
    EXPECT_EQ (humtune::kHzText (2000.0f), "2 kHz");
}

TEST (Prefs, KnobsShowTheirOptionsAndStoreSnappedValues)
{
    qmtest::ScopedHome home;
    const auto product = freshProduct();
    auto knobs = humtune::knobs (product);
    // These rows, the labels and the start values share the order of the knobs, so index k means
    // the same knob in all of them.
    const std::vector<std::vector<float>> options { { 0.25f, 0.5f, 1, 2, 4 }, { 1, 3, 6 }, { 1200, 2000, 3200, 4800, 6400 } };
    const char* labels[] { "Width playing", "Width quiet", "Up to" };
    const float values[] { 0.5f, 3.0f, 2000.0f };
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_STREQ (knobs[k].label, labels[k]);
        // A knob holds a pointer to its options and a count. Copying that range into a vector
        // compares the number of options and their values at once.
        EXPECT_EQ (std::vector<float> (knobs[k].options, knobs[k].options + knobs[k].count), options[k]) << labels[k];
        EXPECT_FLOAT_EQ (knobs[k].value, values[k]);
    }
    EXPECT_EQ (knobs[0].text (0.25f), "0.25 Hz");
    EXPECT_EQ (knobs[2].text (4800.0f), "4.8 kHz");

    // One turn of a knob: the value handed to onChange, the option it must snap to, and the key
    // under which the file must show it.
    struct Turn
    {
        size_t knob;
        float asked, stored;
        const char* key;
    };
    // 4100 is 900 above 3200 but 700 below 4800, so it goes up. 0.75 lies midway between 0.5 and 1
    // and goes down. 1.0e9 is beyond the end and gives the last option.
    const Turn turns[] {
        { 2, 2600.0f, 2000.0f, "hum_up_to" },
        { 2, 4100.0f, 4800.0f, "hum_up_to" },
        { 2, 1.0e9f, 6400.0f, "hum_up_to" },
        { 1, 2.0f, 1.0f, "hum_width_quiet" },
        { 1, 4.6f, 6.0f, "hum_width_quiet" },
        { 0, 0.75f, 0.5f, "hum_width_playing" },
        { 0, 3.1f, 4.0f, "hum_width_playing" },
    };
    // In the order of the knobs, so that t.knob picks the knob and its cell alike. The pointers
    // are taken once, before the turns, because a cell keeps its address.
    float* cells[] { humtune::humWidthPlaying (product), humtune::humWidthQuiet (product), humtune::humUpTo (product) };
    for (const auto& t : turns)
    {
        knobs[t.knob].onChange (t.asked);
        EXPECT_FLOAT_EQ (*cells[t.knob], t.stored) << t.key << " " << t.asked;
        // JSON numbers are read as double, so the value is narrowed to float before it is compared
        // with the float option.
        EXPECT_FLOAT_EQ ((float) static_cast<double> (fileObject (product)[t.key]), t.stored) << t.key << " " << t.asked;
    }
}

TEST (Prefs, TuningRowsOfEachKind)
{
    // The rows that the tunings of each kind must find, with their lowest string's note.
    for (int row = 0; row < static_cast<int> (humtune::tunings.size()); ++row)
    {
        const auto& t = humtune::tunings[static_cast<size_t> (row)];
        // Guitar rows come first and bass rows start at tunerFirstBassRow. Readers and writers
        // rely on this split, so a new row has to go into the block of its kind, with an id that
        // starts with "bass" only if it belongs there.
        const bool bass = row >= tunerFirstBassRow;
        EXPECT_EQ (juce::String (t.id).startsWith ("bass"), bass) << t.id;
        // The product must be of the row's own kind, otherwise the stored id would fall back to
        // the first row of the other kind.
        const auto product = freshProduct (bass);
        qmtest::ScopedHome home;
        ASSERT_TRUE (SettingsStore::storeFor (product.name).set (prefs::keys::tunerTuning, t.id));
        EXPECT_EQ (*humtune::tunerTuning (product), row) << t.id;
        // There are six note slots, and those past stringCount must be 0. A row of four strings
        // has slots 4 and 5 checked, and a row of six has none.
        for (int s = t.stringCount; s < 6; ++s)
            EXPECT_EQ (t.notes[static_cast<size_t> (s)], 0) << t.id;
    }
}
} // namespace
