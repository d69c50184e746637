// The Corvane scene's drive as numbers, without GL: channels and storm, the parked and cruising
// speed against its exponential, what it hears, the developer switches, the control block's
// pan hold, tuner pose and feature switches, the restart request and the published values.

#include "amps/halvor/HalvorDrive.h"

#include "amps/halvor/CorvaneArt.h"
#include "appkit/Folders.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using halvor::HalvorDrive;
using halvor::HalvorView;

// Seconds in one step of a 60 Hz display.
constexpr double frame = 1.0 / 60.0;

void fly (HalvorDrive& drive, double seconds)
{
    // Rounding keeps the step count whole when the division lands a hair off: 1.5 s is 90 steps,
    // where a plain cast could give 89 and put the comparisons with an exponential off by a step.
    for (int i = 0; i < (int) std::lround (seconds / frame); ++i)
        drive.advance (frame);
}

// The scene's published values as the view holds them after its last step.
void expectPublishedFromTheView (const HalvorDrive& drive, const char* when)
{
    const auto p = drive.published();
    EXPECT_EQ (p.quality, drive.view.quality) << when;
    EXPECT_FLOAT_EQ (p.glow, (float) drive.view.glow()) << when;
    // The published storm is held to 0..1 even if the view's own value leaves that range, so the
    // expectation clamps it in the same way before narrowing it to float.
    EXPECT_FLOAT_EQ (p.storm, (float) std::clamp (drive.view.state.storm, 0.0, 1.0)) << when;
    EXPECT_FLOAT_EQ (p.turn, (float) drive.view.state.courseDemand) << when;
    EXPECT_FLOAT_EQ (p.needle, (float) drive.view.needle) << when;
}
} // namespace

TEST (HalvorDrive, TheGearIsTheChannelAndChannelOneIsTheStorm)
{
    // A gear below 1 lands on channel 1 and one above 2 on channel 2: -3 gives 1 and 5 gives 2.
    // setGear returns the channel it settled on, not the gear asked for.
    const struct
    {
        int gear, channel;
        bool storm;
    } cases[] = { { 0, 1, true }, { -3, 1, true }, { 1, 1, true }, { 2, 2, false }, { 5, 2, false } };
    for (const auto& c : cases)
    {
        HalvorDrive drive;
        EXPECT_EQ (drive.setGear (c.gear), c.channel) << c.gear;
        // The storm switch is checked after applying the controls alone, so it must not need a
        // step of time.
        drive.applyControls();
        EXPECT_EQ (drive.view.state.stormOn, c.storm ? 1 : 0) << c.gear;
    }
    HalvorDrive drive;
    EXPECT_STREQ (drive.name(), "Halvor");
    EXPECT_EQ (drive.gearCount(), 2);
    EXPECT_FLOAT_EQ (drive.speedFor (1, false), 0.034f);
    EXPECT_FLOAT_EQ (drive.speedFor (2, true), 0.034f) << "no turbo";
    EXPECT_EQ (drive.tau(), 1.5);
    EXPECT_TRUE (drive.describe (100).empty());
    EXPECT_TRUE (drive.hitTest (0.1f, 0.9f));

    // The first step in the storm lifts the ship to the storm's height.
    drive.setGear (1);
    // One step is a sixtieth of a second, so the height of 3 has to be reached by a jump and not
    // by an ordinary climb.
    drive.advance (frame);
    EXPECT_GT (drive.view.state.altitude, 2.9);
}

TEST (HalvorDrive, ParkedTheSpeedDecaysWithItsTimeConstantAndUnparkedItReturns)
{
    HalvorDrive drive;
    drive.setGear (2);
    // The first step puts an unparked drive at its full cruising speed, with no easing up from
    // zero. The decay below is measured from that value.
    drive.advance (frame);
    ASSERT_DOUBLE_EQ (drive.view.state.speed, 0.034);
    drive.setParked (true);
    // Each time gets a drive of its own, so the decay is counted from the moment of parking.
    // Expected are about 0.02436 after 0.5 s, 0.01251 after 1.5 s and 0.00169 after 4.5 s.
    for (const double t : { 0.5, 1.5, 4.5 })
    {
        HalvorDrive parked;
        parked.setGear (2);
        parked.advance (frame);
        parked.setParked (true);
        fly (parked, t);
        // The tolerance rules out easing by a plain fraction dt / tau per step: over 90 steps (1 -
        // 1/90)^90 is 0.3658 against 0.3679 for exp (-1), an error of about 7e-5 in the speed.
        EXPECT_NEAR (parked.speed(), 0.034 * std::exp (-t / 1.5), 1e-6) << t;
    }
    // Twenty seconds are over 13 time constants, which leaves about 1.6e-6 of the speed. That is
    // near enough to zero for the return below to be reckoned from a standstill.
    fly (drive, 20);
    EXPECT_LT (drive.speed(), 0.034 * 1e-5);
    drive.setParked (false);
    fly (drive, 1.5);
    // One time constant after release the speed has regained 63 % of its cruise, about 0.0215.
    EXPECT_NEAR (drive.speed(), 0.034 * (1 - std::exp (-1.0)), 1e-5);
    fly (drive, 30);
    EXPECT_NEAR (drive.speed(), 0.034, 1e-6);
    // No time, no easing.
    drive.setParked (true);
    drive.advance (0);
    EXPECT_NEAR (drive.speed(), 0.034, 1e-6);
}

TEST (HalvorDrive, ItHearsOnlyWhileHearing)
{
    HalvorDrive drive;
    drive.hear (0.8f, 5.0f);
    EXPECT_EQ (drive.view.peak, 0.0f) << "not hearing: nothing changes";
    drive.setHearing (true);
    drive.hear (-0.3f, 1.0f);
    drive.hear (0.2f, 1.0f);
    // A NaN level must leave the peak of 0.3 alone; once stored, it would spoil later comparisons.
    drive.hear (std::nanf (""), 1.0f);
    EXPECT_FLOAT_EQ (drive.view.peak, 0.3f) << "the largest |level|";
    const double before = drive.view.level;
    // The step moves the collected peak into the level and clears it, so the next step starts from
    // what is heard after this one.
    drive.advance (frame);
    EXPECT_EQ (drive.view.peak, 0.0f) << "the step takes it";
    EXPECT_GT (drive.view.level, before);
}

TEST (HalvorDrive, TheSeaAndCraftSwitchesHoldOnlyForTheirExactValues)
{
    // The near misses differ by case, a leading zero or a space at either end. An empty variable
    // and an unset one both count as off.
    const struct
    {
        std::optional<std::string> sea, craft;
        bool fine, interleaved;
    } cases[] = {
        { "fine", "1", true, true },
        { "Fine", "01", false, false },
        { "fine ", "1 ", false, false },
        { "", "", false, false },
        { std::nullopt, std::nullopt, false, false },
        { " fine", "true", false, false },
    };
    for (const auto& c : cases)
    {
        // The variables have to be set before the drive is built: its flags are read back straight
        // after construction, with no step between.
        qmtest::ScopedEnv sea ("HALVOR_SEALOD", c.sea), craft ("HALVOR_CRAFT_INTERLEAVED", c.craft);
        HalvorDrive drive;
        EXPECT_EQ (drive.gl.seaLodFine, c.fine) << c.sea.value_or ("(unset)");
        EXPECT_EQ (drive.gl.craftInterleaved, c.interleaved) << c.craft.value_or ("(unset)");
    }
}

TEST (HalvorDrive, APanHoldFollowsTheAngleWithinNinetyDegreesThenReleases)
{
    HalvorDrive drive;
    drive.setGear (2);
    // A second of free flight gives the needle a position of its own, which the hold must start
    // from instead of jumping to the angle of 40.
    fly (drive, 1);
    const double free = drive.view.needle;
    drive.controls.panAngle = 40.0f;
    drive.controls.panHold = true;
    drive.advance (frame);
    EXPECT_DOUBLE_EQ (drive.view.needle, free) << "the first step of a hold takes the angle as it stands";
    EXPECT_TRUE (drive.view.needleHeld);
    drive.controls.panAngle = 65.0f;
    drive.advance (frame);
    // The needle moves by the change of angle since the previous step, here 65 - 40 = 25 degrees.
    EXPECT_NEAR (drive.view.needle, free + 25, 1e-5);
    drive.controls.panAngle = 400.0f;
    drive.advance (frame);
    EXPECT_DOUBLE_EQ (drive.view.needle, 90.0);
    drive.controls.panAngle = -500.0f;
    drive.advance (frame);
    EXPECT_DOUBLE_EQ (drive.view.needle, -90.0);
    // Travel past the stop is dropped, not saved up. The angle went 20 degrees up from -500, so
    // the needle leaves -90 at once and reaches -70; measured from the start of the hold it would
    // still sit at the stop.
    drive.controls.panAngle = -480.0f;
    drive.advance (frame);
    EXPECT_NEAR (drive.view.needle, -70.0, 1e-5);

    drive.controls.panHold = false;
    drive.advance (frame);
    EXPECT_FALSE (drive.view.needleHeld);
    const double released = drive.view.needle;
    fly (drive, 2);
    EXPECT_GT (std::abs (drive.view.needle - released), 10.0) << "released, the needle follows the course again";

    // A new hold starts from its own angle, not the last one.
    drive.controls.panAngle = 10.0f;
    // Had the reference of -480 survived the release, this hold would begin with a change of 490
    // degrees and throw the needle to its stop.
    drive.controls.panHold = true;
    const double before = drive.view.needle;
    drive.advance (frame);
    EXPECT_DOUBLE_EQ (drive.view.needle, before);
}

TEST (HalvorDrive, TheTunerPoseReachesTheDialAndANaNPoseHoldsThePan)
{
    HalvorDrive drive;
    drive.controls.poseValue = 12.0f;
    drive.controls.poseIndex = 9;
    drive.controls.poseFlag = true;
    drive.advance (frame);
    EXPECT_TRUE (drive.view.tunerAttached);
    EXPECT_EQ (drive.view.tunerNote, 9);
    EXPECT_DOUBLE_EQ (drive.view.gauge (6), 12.0);

    const double needle = drive.view.needle;
    // Either half of a pose can spoil it: a NaN value beside a usable index, or an index of -1
    // beside a usable value. Both clear the note and bring the gauge back to zero while the pose
    // flag stays set.
    for (const auto& [value, index] : { std::pair { std::nanf (""), 4 }, std::pair { 8.0f, -1 } })
    {
        drive.controls.poseValue = value;
        drive.controls.poseIndex = index;
        // Without a step no time passes, so the needle cannot drift with the course and hide a pan
        // moved by the bad pose.
        drive.applyControls();
        EXPECT_EQ (drive.view.tunerNote, -1) << value << " " << index;
        EXPECT_FALSE (drive.view.centsValid);
        EXPECT_DOUBLE_EQ (drive.view.gauge (6), 0.0);
        EXPECT_DOUBLE_EQ (drive.view.needle, needle) << "the pan stays where it was";
    }
    drive.controls.poseFlag = false;
    drive.applyControls();
    EXPECT_FALSE (drive.view.tunerAttached) << "no pose: the drums play their own notes";
}

TEST (HalvorDrive, AChangedFeatureSwitchRetargetsItsWeight)
{
    HalvorDrive drive;
    drive.controls.features[HalvorView::rays] = false;
    drive.controls.features[HalvorView::boltFeature] = false;
    // The switches reach the targets during the step. The target changes at once, while the weight
    // takes time to follow it.
    drive.advance (frame);
    for (int i = 0; i < HalvorView::featureCount; ++i)
    {
        const bool off = i == HalvorView::rays || i == HalvorView::boltFeature;
        EXPECT_EQ (drive.view.state.featureTarget[(std::size_t) i], off ? 0.0f : 1.0f) << i;
    }
    fly (drive, 5);
    EXPECT_LT (drive.view.state.featureWeight[HalvorView::rays], 0.05f) << "the weight eases to its target";

    // Only a change retargets: a target moved elsewhere stays while its switch stands still.
    drive.view.state.featureTarget[HalvorView::glory] = 0.5f;
    // If each step copied the switches into the targets, this one would put the 0.5 back to 1.
    drive.advance (frame);
    EXPECT_EQ (drive.view.state.featureTarget[HalvorView::glory], 0.5f);
    drive.controls.features[HalvorView::rays] = true;
    drive.advance (frame);
    EXPECT_EQ (drive.view.state.featureTarget[HalvorView::rays], 1.0f);

    // A view that starts with a feature off takes a switch turned on as a change.
    HalvorView::Options options;
    options.noPlume = true;
    HalvorDrive plain (options);
    plain.advance (frame);
    EXPECT_EQ (plain.view.state.featureTarget[HalvorView::plume], 1.0f) << "the switch, on, is applied";
}

TEST (HalvorDrive, StepsSettlesAndRestartsPublishWhatTheViewHolds)
{
    HalvorDrive drive;
    drive.setGear (1);
    fly (drive, 3);
    expectPublishedFromTheView (drive, "after advance");
    EXPECT_GT (drive.published().storm, 0.0f);

    drive.setParked (true);
    // Settling takes the eased values straight to their ends, so the checks below ask for exact
    // zeros. Parking comes first because the speed settles to whatever the parked state calls for.
    drive.settle (2, false);
    EXPECT_EQ (drive.view.state.stormOn, 0);
    EXPECT_EQ (drive.view.state.storm, 0.0);
    EXPECT_EQ (drive.view.state.altitude, 0.0);
    EXPECT_EQ (drive.view.state.climb, 0.0);
    EXPECT_EQ (drive.speed(), 0.0f) << "parked at once";
    // No step runs between the settle and this check, so settling has to publish by itself.
    expectPublishedFromTheView (drive, "after settle");
    EXPECT_EQ (drive.published().storm, 0.0f);

    drive.setParked (false);
    drive.settle (0, true);
    EXPECT_EQ (drive.view.state.storm, 1.0);
    EXPECT_EQ (drive.view.state.altitude, 3.0);
    EXPECT_FLOAT_EQ (drive.speed(), 0.034f);
    EXPECT_EQ (drive.published().storm, 1.0f);

    // A restart asked from the editor replaces the next step: no time passes.
    drive.setGear (2);
    fly (drive, 1);
    const double time = drive.view.state.time;
    // The request is only noted here; the next advance carries it out and uses it up.
    drive.requestRestart();
    drive.advance (frame);
    EXPECT_EQ (drive.view.state.time, time);
    EXPECT_EQ (drive.view.state.storm, 0.0);
    EXPECT_EQ (drive.view.state.altitude, 0.0);
    expectPublishedFromTheView (drive, "after a restart");
    drive.advance (frame);
    EXPECT_GT (drive.view.state.time, time) << "asked once, done once";
}

TEST (HalvorDrive, PassesAreClampedAndNothingDrawsUnbuilt)
{
    HalvorDrive drive;
    // The pass count is held to 1..9: -4 and 0 become 1, and 40 becomes 9.
    const std::pair<int, int> cases[] = { { -4, 1 }, { 0, 1 }, { 1, 1 }, { 2, 2 }, { 9, 9 }, { 40, 9 } };
    for (const auto& [asked, drawn] : cases)
    {
        drive.setPasses (asked);
        EXPECT_EQ (drive.gl.sceneDraws, drawn) << asked;
    }
    drive.render (64, 32, 0.5f, 0, 0, 0); // no context: must not touch GL
    std::vector<std::uint8_t> pixels;
    int w = -1, h = -1;
    EXPECT_FALSE (drive.readPixels (pixels, w, h));
    EXPECT_FALSE (drive.complete());
    // A negative frame time stands for no measurement, so it cannot be mistaken for a very fast
    // frame.
    EXPECT_LT (drive.frameMs(), 0.0f);
    EXPECT_EQ (drive.pixelWidth(), 0);
}

TEST (HalvorDrive, TheShippedArtDescribesTheCraftAndNoCraftFolderGivesNoCraft)
{
    // Counts the records marked present, since the list may also hold entries for models that were
    // not found.
    const auto described = [] (const HalvorDrive& drive) {
        int n = 0;
        for (const auto& record : drive.view.craft.records)
            n += record.present ? 1 : 0;
        return n;
    };
    // Cleared for the whole test, so that an art folder set in the surrounding environment cannot
    // stand in for the factory folders chosen below.
    qmtest::ScopedEnv over (halvor::artDirVariable, std::nullopt);
    {
        // The factory folder the build writes for the tests, with the art tool's five models.
        qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_TEST_FACTORY_DIR));
        const auto drive = halvor::makeDrive (halvor::shippedArt());
        EXPECT_EQ (described (*drive), 5);
        EXPECT_TRUE (drive->gl.art.readBytes) << "the pipeline keeps the art for its uploads";
    }
    qmtest::TempDir empty;
    // The earlier factory setting ended with its block, so this one points at a folder with
    // nothing in it. A drive must still be made from it, with no craft described.
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, empty.path().string());
    EXPECT_EQ (described (*halvor::makeDrive (halvor::shippedArt())), 0) << "no craft folder";
    EXPECT_EQ (described (HalvorDrive()), 0) << "no art at all";
}
