#include "processor/ProductPrefs.h"

#include "processor/ConstantTables.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace
{
TEST (ProductPrefs, AProductRecordsKindAndViewDefaultReachTheSettings)
{
    qmtest::ScopedHome home;
    Product bassAmp;
    bassAmp.name = "ProductPrefsBassAmp";
    bassAmp.kind = bass;
    bassAmp.viewLitByGuitar = true;
    Product guitarAmp;
    guitarAmp.name = "ProductPrefsGuitarAmp";

    EXPECT_EQ (*prefs::humtune::tunerTuning (bassAmp), tunerFirstBassRow);
    EXPECT_EQ (*prefs::humtune::tunerTuning (guitarAmp), tunerFirstGuitarRow);
    EXPECT_TRUE (*prefs::viewLitByGuitar (bassAmp));
    EXPECT_FALSE (*prefs::viewLitByGuitar (guitarAmp));

    prefs::writeBool (guitarAmp, keys::showSpectra, true);
    EXPECT_TRUE (prefs::readBool (guitarAmp, keys::showSpectra, false));
    EXPECT_EQ (mirelka::appkit::SettingsStore::storeFor (guitarAmp).get (keys::showSpectra, false), juce::var (true));
    EXPECT_TRUE (mirelka::appkit::presetNames (guitarAmp).isEmpty());
}
} // namespace
