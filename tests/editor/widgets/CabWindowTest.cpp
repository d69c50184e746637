// The flagship's dress for the cabinet drawings: the theme's colours, its typeface and its
// tracked lettering through the host look; and a VarnelAmp's drawn cabinet sketched in it.

#include "editor/widgets/CabWindow.h"
#include "face/Text.h"
#include "face/Theme.h"
#include "panel/ui/CabPicker.h"
#include "panel/ui/Looks.h"
#include "panel/ui/Sketch.h"
#include "support/JuceFixtures.h"
#include "support/PlayingAmp.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
using pallon::CabPicker;

class CabWindowLook : public cabtest::KeptLooks
{
};

TEST_F (CabWindowLook, TakesTheThemesColoursInSlotOrder)
{
    namespace t = ui::theme;
    // Each slot first gets a colour that is none of those expected, so a slot that useOurLook()
    // leaves out is caught in the loop below.
    pallon::hostLook().colours.fill (0x12345678);
    CabWindow::useOurLook();
    // One list names the theme's colours and the other spells out their values, so a wrong slot
    // order and a changed theme colour both fail. The loop runs to the look's own size: a new slot
    // needs an entry in both lists, or the index goes past their ends.
    const juce::Colour expected[] { t::hot, t::accent, juce::Colour (0xffb9a6ff), t::buttonFill,
                                    juce::Colour (0xff15151f), t::well, t::accentFaint, t::accentLine,
                                    t::text, t::textMuted, t::textDim };
    const juce::uint32 defaults[] { 0xffff8a3d, 0xff9778ff, 0xffb9a6ff, 0xff111119, 0xff15151f, 0xff050509,
                                    0x1f9778ff, 0x3d9778ff, 0xffece9f6, 0xffa6a2bd, 0xff6f6b86 };
    const auto& colours = pallon::hostLook().colours;
    for (size_t slot = 0; slot < colours.size(); ++slot)
    {
        EXPECT_EQ (colours[slot], expected[slot].getARGB()) << slot;
        EXPECT_EQ (colours[slot], defaults[slot]) << slot;
    }
    const auto before = colours;
    // The call may come more than once, so a repeat has to leave the colours as they are.
    CabWindow::useOurLook();
    EXPECT_EQ (pallon::hostLook().colours, before);
}

TEST_F (CabWindowLook, TextIsTheFlagshipsTypefaceAndTrackedLettering)
{
    // The host look is filled first and then handed to the cabinet drawings by useHostLook(); the
    // checks below go through both.
    CabWindow::useOurLook();
    CabPicker::useHostLook();
    const auto& shared = pallon::hostLook();
    EXPECT_EQ (shared.font (13.0f).getTypefaceName(), ui::font (13.0f).getTypefaceName());
    EXPECT_FLOAT_EQ (shared.font (13.0f).getHeight(), ui::font (13.0f).getHeight());

    // Draws the same words with the same box, height and tracking either way, so any difference in
    // the pixels comes from the look.
    const auto draw = [] (bool throughTheLook) {
        auto image = cabtest::clearImage (160, 30);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        if (throughTheLook)
            CabPicker::Drawn (g).drawText ("4X12 SM57", { 2, 2, 156, 26 }, { 15.0f }, 0.12f, juce::Justification::centred);
        else
            face::drawTrackedText (g, "4X12 SM57", { 2, 2, 156, 26 }, ui::font (15.0f), 0.12f, juce::Justification::centred);
        return image;
    };
    const auto drawn = draw (true);
    // Two blank pictures would also be equal; this makes sure that lettering was drawn.
    EXPECT_GT (qmtest::peakAlpha (drawn), 200);
    EXPECT_TRUE (qmtest::sameWithin (drawn, draw (false), { 0, 0.0 }));
    // Kept as a reference, so the last check of this test reads the look as it stands after the
    // second call.
    const auto& drawingLook = pallon::ui::look();
    EXPECT_FLOAT_EQ (drawingLook.textWidth ("4X12 SM57", 15.0f, 0.12f), face::trackedTextWidth ("4X12 SM57", ui::font (15.0f), 0.12f));
    EXPECT_FLOAT_EQ (drawingLook.ascent (15.0f), ui::font (15.0f).getAscent());

    // A second call leaves everything as it was.
    CabWindow::useOurLook();
    EXPECT_TRUE (qmtest::sameWithin (draw (true), drawn, { 0, 0.0 }));
    EXPECT_FLOAT_EQ (drawingLook.textWidth ("4X12 SM57", 15.0f, 0.12f), face::trackedTextWidth ("4X12 SM57", ui::font (15.0f), 0.12f));
}

TEST_F (CabWindowLook, AVarnelAmpsCabinetSketchedInTheTheme)
{
    qmtest::PlayingAmp amp;
    // The cabinet's response arrives while the message loop runs, so the test waits for it, up to
    // 60000 ms, before asking for the cabinet's state.
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return amp.processor->currentCabinetIr().userIr != nullptr; }, 60000));
    const auto cab = amp.processor->cabStateFor (amp.processor->currentCabinetIr());
    ASSERT_TRUE (cab.valid);
    const auto& guitar = pallon::Panel::guitarSetup();
    const auto view = pallon::cabinetSketch (guitar, cab.state);
    ASSERT_EQ (view.index, guitar.indexOf (cab.state.box));
    // The index is used on the cabinet list further down, so a negative one must end the test
    // here.
    ASSERT_GE (view.index, 0);
    // The sketch holds floats, so the state's value is narrowed the same way and the comparison
    // can be exact.
    EXPECT_EQ (view.setup.a.x, static_cast<float> (cab.state.a.x));
    EXPECT_EQ (view.setup.a.y, static_cast<float> (cab.state.a.y));
    EXPECT_EQ (view.setup.aOn, cab.state.a.on);
    EXPECT_EQ (view.setup.bOn, cab.state.b.on);

    CabWindow::useOurLook();
    // The pixel checks read this clear picture, not the one laid over the backdrop, so the
    // background cannot colour the result.
    auto image = cabtest::clearImage (400, 200);
    {
        juce::Graphics g (image);
        CabPicker::paint (g, guitar, view.index, view.setup, { 0, 0, 400, 200 }, 1.0f);
    }
    juce::Image shown (juce::Image::ARGB, 400, 200, true);
    {
        juce::Graphics g (shown);
        g.fillAll (ui::theme::backdrop);
        g.drawImageAt (image, 0, 0);
    }
    qmtest::saveShot (shown, "varnel-cabinet-sketch");

    // The guitar list is at most 0.76 m either way: 200 / 0.76 px per metre.
    const auto& entry = guitar.cabinets[(size_t) view.index];
    const double s = 200 / 0.76, w = entry.width * s, h = entry.height * s, R = entry.driverRadius * s;
    // The box's right edge is at x 372 and its foot at y 200. Driver offsets are in metres from
    // the box's centre with y upwards, so y is subtracted: at 263 px per metre, 0.1 m up is 26 px
    // higher in the picture.
    const double ox = 372 - w / 2 + entry.drivers[0].first * s, oy = 200 - h / 2 - entry.drivers[0].second * s;
    // The first driver's rim at its top: the theme's accent (violet, blue over red over green)
    // over the box's dark fill; mic A's marker in the theme's hot colour.
    const auto rim = image.getPixelAt ((int) std::floor (ox), (int) std::floor (oy - R));
    // Only the order of the channels is checked, because a thin line's pixels mix with the fill
    // beside it.
    EXPECT_GT (rim.getBlue(), rim.getRed() + 40) << rim.toDisplayString (true);
    EXPECT_GT (rim.getRed(), rim.getGreen()) << rim.toDisplayString (true);
    EXPECT_GT (rim.getAlpha(), 200);
    if (view.setup.aOn)
    {
        // Mic positions are in driver radii from the driver's centre: an x of 0.5 lies half of R
        // to the right.
        const auto marker = image.getPixelAt ((int) std::floor (ox + view.setup.a.x * R), (int) std::floor (oy - view.setup.a.y * R));
        EXPECT_TRUE (qmtest::near (marker, ui::theme::hot, 6)) << marker.toDisplayString (true);
    }
}
} // namespace
