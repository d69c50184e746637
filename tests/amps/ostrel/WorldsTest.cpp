// The worlds as a windscreen meets them before their scenes are drawn: names, gear tables,
// settling, and a GL build that fails with a reason so the windscreen falls back.

#include "amps/ostrel/Worlds.h"
#include "gl/Gpu.h"
#include "gl/Windscreen.h"
#include "support/Fixtures.h"
#include "support/gl/GlKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
// Holds the facts expected of each world and runs the same checks over the whole list, so a new
// world is covered by adding a row. make builds a fresh drive with the gear count asked for, so no
// state passes from one check to the next. The first tests work on numbers alone and, with no GL
// context current, also expect build to fail with a stated reason. The GL test puts worlds not
// marked as drawn behind a Windscreen and follows the failure from the render side to the message
// side.
struct World
{
    const char* name;
    std::function<std::unique_ptr<scenery::Scene> (int)> make;
    std::vector<float> table;
    int style;
    bool drawn; ///< its scene draws it
};

// The table holds the plain speeds from gear 1 up, and its length is the most gears the world can
// have: four for Titan, three for the others.
const World worlds[] = {
    { "Titan", [] (int n) { return std::make_unique<tamsel::TitanDrive> (n); }, { 2.4f, 5.0f, 8.6f, 13.5f }, 2, true },
    { "Plains", [] (int n) { return std::make_unique<ostrel::PlainsDrive> (n); }, { 2.4f, 6.2f, 13.5f }, 0, true },
    { "Ice", [] (int n) { return std::make_unique<kelbry::IceDrive> (n); }, { 2.4f, 6.2f, 13.5f }, 1, true },
};

TEST (Worlds, GearsClampToEachWorldsTableAndTurboDoubles)
{
    for (const auto& w : worlds)
    {
        const int top = (int) w.table.size();
        for (auto [asked, count] : { std::pair { 0, 1 }, { -3, 1 }, { 2, 2 }, { 7, top }, { top, top } })
            EXPECT_EQ (w.make (asked)->gearCount(), count) << w.name << " " << asked;

        // Asking for far too many gears yields the full table, so the loop below reaches its last
        // entry.
        auto drive = w.make (99);
        EXPECT_STREQ (drive->name(), w.name);
        EXPECT_EQ (drive->cpuStyle(), w.style) << w.name;
        EXPECT_EQ (drive->tau(), 0.45) << w.name;
        for (auto [asked, gear] : { std::pair { 0, 1 }, { -5, 1 }, { 2, 2 }, { 99, top } })
            EXPECT_EQ (drive->setGear (asked), gear) << w.name << " " << asked;
        for (int g = 1; g <= top; ++g)
        {
            EXPECT_EQ (drive->speedFor (g, false), w.table[(size_t) g - 1]) << w.name << " " << g;
            // Doubling a float is exact, so equality is the right test here.
            EXPECT_EQ (drive->speedFor (g, true), 2.0f * drive->speedFor (g, false)) << w.name << " " << g;
        }
        EXPECT_EQ (drive->speedFor (0, false), w.table.front());
        EXPECT_EQ (drive->speedFor (9, false), w.table.back());
    }
}

TEST (Worlds, SettleJumpsToTheSteadySpeedAdvanceEasesTowardsIt)
{
    for (const auto& w : worlds)
    {
        auto drive = w.make (3);
        EXPECT_EQ (drive->speed(), 2.4f) << "starts at the first gear's speed";
        drive->settle (3, true);
        EXPECT_EQ (drive->speed(), drive->speedFor (3, true)) << w.name;
        drive->setGear (1);
        drive->setTurbo (false);
        // setGear and setTurbo change only the target; the speed itself moves when time passes.
        drive->advance (0.0);
        EXPECT_EQ (drive->speed(), drive->speedFor (3, true)) << "no time, no change";
        drive->advance (0.45);
        // After one time constant of 0.45 s, 1/e of the gap is left: from 27 m/s towards 2.4 that
        // is 2.4 + 24.6 x 0.368, about 11.45 m/s.
        const double expected = 2.4 + (drive->speedFor (3, true) - 2.4) * std::exp (-1.0);
        EXPECT_NEAR (drive->speed(), expected, 1e-4) << w.name << ": one time constant";
    }
}

TEST (Worlds, BuildFailsWithTheWorldsNameAndDrawsNothing)
{
    for (const auto& w : worlds)
    {
        auto drive = w.make (2);
        EXPECT_FALSE (drive->build());
        // Here no GL context is current: a drawn world says so, the others that they are not drawn.
        EXPECT_EQ (drive->error(), w.drawn ? std::string ("no GL context was current to build it in")
                                           : std::string ("the ") + w.name + " world is not drawn yet");
        std::vector<std::uint8_t> bytes;
        int width = 7, height = 7;
        EXPECT_FALSE (drive->readPixels (bytes, width, height));
        // A negative time says that no frame has been measured.
        EXPECT_LT (drive->frameMs(), 0.0f);
        EXPECT_TRUE (drive->hitTest (0.5f, 0.5f));
        EXPECT_FALSE (drive->complete());
    }
}
} // namespace

namespace
{
// Each world, until its scene is drawn, sends its windscreen to the "1993" view.
TEST (WorldsGl, EachStandInFallsBackToThe1993View)
{
    qmtest::GlScreen screen;
    QM_SKIP_WITHOUT_GL (screen);
    qmtest::ScopedHome home;
    int n = 0;
    for (const auto& w : worlds)
    {
        if (w.drawn)
            continue;
        scenery::Windscreen ws (w.make (3));
        double clock = 10.0;
        // Time is taken from the test's variable, and resetClock must come after this so that it
        // starts from 10 and not from the real clock.
        ws.messageSide.now = [&] { return clock; };
        ws.resetClock();
        ws.setSize (300, 90);
        // The callback makes GL calls, so it runs where the screen's context is current.
        ASSERT_TRUE (screen.run ([&] { ws.newOpenGLContextCreated(); }));
        EXPECT_TRUE (ws.renderSide.failed.load()) << w.name;
        juce::StringArray lines;
        lines.addLines (gpu::logFile().loadFileAsString());
        lines.removeEmptyStrings();
        // The log is shared by the worlds in this loop, and each fallback adds exactly one line,
        // the newest being last.
        ASSERT_EQ (lines.size(), ++n);
        EXPECT_TRUE (lines[n - 1].endsWith (std::string (w.name) + ": the " + w.name + " world is not drawn yet")) << lines[n - 1];
        clock += 1.0;
        // The render side has only set its failed flag; the message side takes it up at this tick
        // and changes the view.
        ws.onVBlank();
        EXPECT_EQ (ws.messageSide.view, scenery::View::cpu1993);
        EXPECT_EQ (ws.messageSide.world.style, w.style) << "the world's own 1993 style";
        EXPECT_EQ (ws.messageSide.world.height, 90);
    }
}
} // namespace
