/*
 * Checks how a product record's kind and view default show through the preference accessors, and
 * how written values reach the settings store. Two records with different names are used side by
 * side, one bass and one left at the default kind, so each expectation on one has a counterpart on
 * the other.
 */
#include "processor/ProductPrefs.h"

#include "processor/ConstantTables.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
TEST (ProductPrefs, AProductRecordsKindAndViewDefaultReachTheSettings)
{
    // Declared first, so it is in place before a preference is touched and is destroyed last.
    qmtest::ScopedHome home;
    Product bassAmp;
    bassAmp.name = "ProductPrefsBassAmp";
    bassAmp.kind = ProductKind::bass;
    bassAmp.viewLitByGuitar = true;
    Product guitarAmp;
    guitarAmp.name = "ProductPrefsGuitarAmp";

    // Nothing has been written yet, so these four reads show the defaults derived from each
    // record.
    EXPECT_EQ (*prefs::humtune::tunerTuning (bassAmp), tunerFirstBassRow);
    EXPECT_EQ (*prefs::humtune::tunerTuning (guitarAmp), tunerFirstGuitarRow);
    EXPECT_TRUE (*prefs::viewLitByGuitar (bassAmp));
    EXPECT_FALSE (*prefs::viewLitByGuitar (guitarAmp));

    prefs::writeBool (guitarAmp, keys::showSpectra, true);
    EXPECT_TRUE (prefs::readBool (guitarAmp, keys::showSpectra, false));
    // Reading the store directly shows that the flag landed under the same key, not merely in a
    // value cached by the accessor.
    EXPECT_EQ (mirelka::appkit::SettingsStore::storeFor (guitarAmp).get (keys::showSpectra, false), juce::var (true));
    EXPECT_TRUE (mirelka::appkit::presetNames (guitarAmp).isEmpty());

    // The writers take the record's kind: a guitar row on the bass amp becomes its first row.
    prefs::humtune::setTunerTuning (bassAmp, &tunerTunings[6]);
    // Row 6 suits a bass and is kept as it is; row 0 below does not and is replaced.
    EXPECT_EQ (*prefs::humtune::tunerTuning (bassAmp), 6);
    prefs::humtune::setTunerTuning (bassAmp, &tunerTunings[0]);
    EXPECT_EQ (*prefs::humtune::tunerTuning (bassAmp), tunerFirstBassRow);
    // The store holds the tuning as text, and it names the replacement row, not the rejected one.
    EXPECT_EQ (mirelka::appkit::SettingsStore::storeFor (bassAmp).get ("tuner_tuning", {}), juce::var ("bass-4"));
}
} // namespace
