// The console's parts on the family's dashboards: a console built over a real, prepared amp of
// each product with the dashboard as its picture, its places and look from the skin, puts its
// parts over the holes and wells the art tool drew from the same layout.

#include "amps/ostrel/ArtSet.h"
#include "amps/ostrel/Dashboard.h"
#include "amps/ostrel/EditorPlaces.h"
#include "processor/ParameterIds.h"
#include "processor/channels/Channels.h"
#include "products/Products.h"
#include "products/Skin.h"
#include "support/PlayingAmp.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
using Rf = juce::Rectangle<float>;

// Only centres are compared, within one unit on each axis, so a part of the wrong size still
// passes. Bounds are relative to the part's parent, so the check holds only where that parent's
// origin is the console's.
void expectCentredOn (const juce::Component& part, juce::Point<float> centre, const juce::String& what)
{
    EXPECT_NEAR (part.getBounds().toFloat().getCentreX(), centre.x, 1.0f) << what;
    EXPECT_NEAR (part.getBounds().toFloat().getCentreY(), centre.y, 1.0f) << what;
}

TEST (EditorPlaces, ConsolePartsLieOverTheirHolesOnEveryDashboard)
{
    const struct
    {
        const Product& product;
        const ostrel::Skin& skin;
    } amps[] = { { products::tamsel(), ostrel::titan() }, { products::ostrel(), ostrel::mars() }, { products::kelbry(), ostrel::ice() } };
    for (const auto& a : amps)
    {
        qmtest::PlayingAmp amp (a.product, 48000.0, 256, QM_TEST_FACTORY_DIR);
        // A failed ASSERT leaves the whole test, so the products after this one are not checked.
        ASSERT_TRUE (ostrel::artSetFor (a.skin).dashboard.isValid()) << a.skin.name;
        const auto& l = *a.skin.layout;
        const auto look = ostrel::lookFor (a.skin);
        // Addresses are compared, not pixels: the look must point at the image held in the art
        // set, so artSetFor has to hand back the same set on each call.
        EXPECT_EQ (look.knobDrive, &ostrel::artSetFor (a.skin).knobDrive);
        EXPECT_EQ (look.mark, ostrel::markSvg (a.skin));
        face::Console console (*amp.processor, std::make_unique<ostrel::Dashboard> (a.skin), ostrel::placesFor (a.skin), look);
        // The layout's points are compared below without scaling, so the console must have the
        // size at which they are drawn.
        console.setSize (1672, 941);
        const juce::String name (a.skin.name);

        expectCentredOn (console.drive(), l.driveKnob.centre, name + " drive");
        EXPECT_NEAR ((float) console.drive().getWidth(), l.driveKnob.knob, 1.0f) << name;
        expectCentredOn (*console.keys()[0], l.keyCentres[0], name + " high-pass key");
        expectCentredOn (*console.keys()[1], l.keyCentres[1], name + " low-pass key");
        expectCentredOn (console.undoKey(), l.holes[0], name + " undo");
        expectCentredOn (console.redoKey(), l.holes[1], name + " redo");
        // Undo and redo take holes 0 and 1, so the registers are shifted by two: register 0 lies
        // over hole 2 and register 3 over hole 5.
        for (size_t r = 0; r < 4; ++r)
            expectCentredOn (*console.registerKeys()[r], l.holes[r + 2], name + " register");
        expectCentredOn (console.inFader(), l.inFader.getCentre(), name + " input fader");
        expectCentredOn (console.outFader(), l.outFader.getCentre(), name + " output fader");
        for (size_t s = 0; s < 3; ++s)
            expectCentredOn (*console.sliders()[s], l.sliders[s].getCentre(), name + " slider");
        for (size_t k = 0; k < 4; ++k)
            expectCentredOn (*console.lamps()[k], l.lamps[k].getCentre(), name + " lamp");

        const auto shot = qmtest::snapshot (console, name);
        qmtest::saveShot (shot, name + "-console");
    }
}
TEST (EditorPlaces, ASelectorKeySwitchedOnByItsParameterLightsItsNameOnTheDashboard)
{
    qmtest::PlayingAmp amp (products::ostrel(), 48000.0, 256, QM_TEST_FACTORY_DIR);
    const auto& skin = ostrel::mars();
    auto owned = std::make_unique<ostrel::Dashboard> (skin);
    // Taken before the move, which leaves owned empty; it may be used only while the console keeps
    // the dashboard alive.
    auto* dashboard = owned.get();
    face::Console console (*amp.processor, std::move (owned), ostrel::placesFor (skin), ostrel::lookFor (skin));
    console.setSize (1672, 941);
    // The factory's devices hold their switch fixed: the channel's one selector is scripted.
    console.setSelectorsOf ([] (int) {
        channels::Selector boost;
        // Matches the 0 in the parameter id below, which ties this selector to the parameter the
        // test turns.
        boost.index = 0;
        boost.name = "Boost";
        boost.positions = { "off", "on" };
        return std::vector<channels::Selector> { boost };
    });
    auto& parameter = *amp.processor->parameters().getParameter (params::selectorId (params::preampPrefix, 0));
    // Starts from a known "off" (position 0), so that the dark reading is taken with the name
    // unlit.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (0.0f));
    console.refreshSelectors();
    const auto row = (size_t) dashboard->toneModel.firstSelector;
    // The scripted selector must add exactly one row, the last: with firstSelector at 2 there
    // would be three rows.
    ASSERT_EQ (dashboard->toneModel.keyRows.size(), row + 1);
    const auto box = dashboard->toneModel.keyRows[row].nameBox.getSmallestIntegerContainer().expanded (4);
    // Paints the dashboard afresh on each call and returns the brightest pixel around the name,
    // from 0 to 255. A maximum is used because a mean would be diluted by the dark pixels between
    // the letters.
    const auto peak = [&] {
        const auto shot = qmtest::snapshot (*dashboard, "boost");
        int most = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                most = std::max (most, (int) (shot.getPixelAt (x, y).getBrightness() * 255.0f));
        return most;
    };
    EXPECT_FALSE (dashboard->litKeys[row]);
    const int dark = peak();
    // Neither refreshSelectors nor the message loop runs after this, so the key and the dashboard
    // must follow the parameter within the call.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (1.0f));
    // Keys 0 and 1 are the filters, so the first selector's key is 2.
    EXPECT_TRUE (console.keys()[2]->isOn());
    EXPECT_TRUE (dashboard->litKeys[row]);
    EXPECT_GT (peak(), dark);
}
} // namespace
