// The drive's level columns and volume readout on a real VarnelAmp's drive_volume: the meters'
// fall, the tooltip's texts, the hand's drag, wheel and double click as a host hears them, the
// hand's place from the column's geometry, and the readout's text, typing and editing edge.

#include "editor/widgets/LevelColumns.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "products/Products.h"

#include "support/ui/ParameterRecorder.h"
#include "support/ui/UiKit.h"
#include "ProcessorParameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using qmtest::leftButton;
using qmtest::mouseAt;
using widgettest::parameterOf;
using widgettest::plainOf;
using widgettest::setPlain;
namespace theme = ui::theme;

// The test calls timerCallback itself, so the fall is counted in calls rather than in elapsed
// time.
TEST (LevelColumns, APeakRisesAtOnceAndFallsToTheFloorIn72Ticks)
{
    // Declared first so that JUCE's message manager is there before the component is built and
    // outlasts it: locals are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI gui;
    LevelColumns columns;
    float in = 1.0f;
    // Hands out the peak once and leaves 0 behind, so the first tick reads 1.0 (0 dB) and the
    // later ones silence.
    columns.inLevel = [&] { return std::exchange (in, 0.0f); };
    columns.timerCallback();
    EXPECT_FLOAT_EQ (columns.shownDb[0], 0.0f);
    EXPECT_FLOAT_EQ (columns.shownDb[1], -48.0f) << "no OUT function reads silence";
    // 48 dB at 2/3 dB a tick: 72 ticks of silence after the peak's.
    for (int tick = 1; tick <= 72; ++tick)
    {
        columns.timerCallback();
        // After 71 ticks the column stands at 0 - 71 * 2/3 = -47.33 dB. Still being above the
        // floor here shows that it arrives on tick 72 and not earlier.
        if (tick == 71)
        {
            EXPECT_GT (columns.shownDb[0], -48.0f);
        }
    }
    EXPECT_FLOAT_EQ (columns.shownDb[0], -48.0f);

    // Levels too small to show and silence stand at the floor; a louder one lifts it at once.
    for (const float level : { 1e-9f, 0.0f, -0.5f, 0.1f })
    {
        // Back to the floor for each level, so the reading comes from this tick alone and not from
        // a fall the level before left over.
        columns.shownDb[1] = -48.0f;
        columns.outLevel = [level] { return level; };
        columns.timerCallback();
        // The 1e-3 only sorts the listed levels: 1e-9 would be -180 dB, 0 and -0.5 have no usable
        // logarithm, and 0.1 gives -20 dB, which is shown as it is.
        EXPECT_FLOAT_EQ (columns.shownDb[1], level > 1e-3f ? 20.0f * std::log10 (level) : -48.0f) << level;
    }
}

// One height has fewer rows than the fall has ticks, the other has more, so the repaint count is
// limited once by the rows and once by the ticks.
TEST (LevelColumns, ATickRepaintsOnlyWhenAColumnMovesByAPixel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // 16 rows of column for 48 dB: the fall of 2/3 dB a tick moves a pixel every four or five.
    for (const int height : { 20, 150 })
    {
        LevelColumns columns;
        columns.setSize (22, height);
        float in = 0.0f;
        columns.inLevel = [&] { return std::exchange (in, 0.0f); };
        for (int tick = 0; tick < 100; ++tick)
            columns.timerCallback();
        EXPECT_EQ (columns.repaints, 1) << height << ": silence is drawn once, then left alone";

        in = 1.0f;
        columns.repaints = 0;
        // 73 ticks: the one that takes the peak and the 72 that bring it down to the floor.
        for (int tick = 0; tick <= 72; ++tick)
            columns.timerCallback();
        // 16 rows of 3 dB each, or 146 rows of about 0.33 dB each, where a single tick crosses two
        // rows.
        const int rows = height - 4;
        // Every row the top passes is shown once at most (and the peak's first), none twice.
        EXPECT_LE (columns.repaints, std::min (73, rows + 1)) << height;
        // The lower bound catches movement that is never drawn. It leaves a tenth of slack, and
        // integer division makes it 14 for the 16 rows and 65 for the 73 ticks.
        EXPECT_GE (columns.repaints, std::min (73, rows) * 9 / 10) << height;
        columns.repaints = 0;
        for (int tick = 0; tick < 30; ++tick)
            columns.timerCallback();
        EXPECT_EQ (columns.repaints, 0) << height << ": at the floor again";
    }
}

TEST (LevelColumns, TooltipNamesTheColumnUnderTheMouse)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& volume = parameterOf (processor, "drive_volume");
    LevelColumns columns;
    columns.setSize (26, 96);
    // The ends are off whole numbers on purpose: the text has to round them to -27 and -15.
    columns.band = [] { return juce::Range<float> (-27.4f, -15.4f); };
    // The two levels lie on either side of the point where the text turns to "silence": -47.6
    // already reads so although it is above the -48 dB floor, while -47.4 is given as a number.
    columns.shownDb[0] = -47.6f;
    columns.shownDb[1] = -47.4f;
    const juce::String window = ". The amp's trained window here: -27 to -15 dBFS.";
    const juce::String in = "IN, what comes into the pedal: silence" + window;
    const juce::String out = "OUT, what the pedal hands the amp: -47.4 dBFS peak" + window;
    EXPECT_EQ (columns.tooltipAt (0.0f), in);
    EXPECT_EQ (columns.tooltipAt (10.0f), in);
    EXPECT_EQ (columns.tooltipAt (11.0f), out) << "no VOLUME line without a fader";

    columns.attachOutFader (volume);
    const juce::String hint = " dB: drag or scroll the orange hand, double-click for noon (as loud as what came in).";
    struct Case
    {
        float x, volumeDb;
        juce::String text;
    };
    // The fader adds its line to OUT only. The number has a plus above zero, no sign at 0, and a
    // decimal only when it needs one.
    for (const auto& c : { Case { 10.0f, 3.0f, in }, Case { 11.0f, 3.0f, out + "\nVOLUME +3" + hint },
                           Case { 25.0f, -2.5f, out + "\nVOLUME -2.5" + hint }, Case { 18.0f, 0.0f, out + "\nVOLUME 0" + hint } })
    {
        setPlain (volume, c.volumeDb);
        EXPECT_EQ (columns.tooltipAt (c.x), c.text) << c.x << " at " << c.volumeDb;
    }
    // Without a band function the text falls back to a fixed window, and the call must not go
    // through the empty function.
    columns.band = nullptr;
    EXPECT_TRUE (columns.tooltipAt (0.0f).endsWith (". The amp's trained window here: -18 to -6 dBFS."));
}

// A column 96 high: hh = 92 and 86 px of travel over 24 dB.
struct Hand
{
    // The volume is put at noon before the fader is attached, so each test starts with the hand in
    // the middle.
    Hand()
    {
        columns.setSize (26, 96);
        setPlain (volume, 0.0f);
        columns.attachOutFader (volume);
    }
    // The last argument is where the button went down. Drag and release pass their starting point
    // there, which lets the component measure how far the mouse has come.
    void press (juce::Point<float> at) { columns.mouseDown (mouseAt (columns, at, leftButton, at)); }
    void drag (juce::Point<float> from, juce::Point<float> to) { columns.mouseDrag (mouseAt (columns, to, leftButton, from)); }
    void release (juce::Point<float> from, juce::Point<float> to) { columns.mouseUp (mouseAt (columns, to, {}, from)); }
    void wheel (float x, float deltaY, bool reversed)
    {
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        w.isReversed = reversed;
        columns.mouseWheelMove (mouseAt (columns, { x, 40.0f }), w);
    }

    // The order of the members matters: JUCE comes up first, the reference needs the processor,
    // and the columns, attached to the processor's parameter, are destroyed before it.
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor { products::varnel() };
    juce::RangedAudioParameter& volume = parameterOf (processor, "drive_volume");
    LevelColumns columns;
};

TEST (LevelColumns, TheHandMovesTheVolumeByDragWheelAndDoubleClick)
{
    Hand h;
    const float ppd = (92.0f - 6.0f) / 24.0f;
    EXPECT_FLOAT_EQ (h.columns.pixelsPerDb(), ppd);

    // 43 px up is 12 dB: 0 to +12 in one gesture.
    {
        qmtest::ParameterRecorder heard (h.volume);
        const juce::Point<float> start (18.0f, 48.0f);
        h.press (start);
        EXPECT_TRUE (h.columns.isDragging());
        // Drags to 5, 24 and 43 px above the press, about 1.4, 6.7 and 12 dB. The 43 px are then
        // sent again, which changes nothing because distances count from the press.
        for (int dy = 5; dy <= 43; dy += 19)
            h.drag (start, start - juce::Point<float> (0.0f, (float) dy));
        h.drag (start, start - juce::Point<float> (0.0f, 43.0f));
        h.release (start, start - juce::Point<float> (0.0f, 43.0f));
        EXPECT_FLOAT_EQ (plainOf (h.volume), 12.0f);
        EXPECT_FALSE (h.columns.isDragging());
        // Several drag events, yet one begin and one end, with every value between them: a host
        // records that as a single move.
        EXPECT_EQ (heard.begins, 1);
        EXPECT_EQ (heard.ends, 1);
        EXPECT_EQ (heard.events.front(), "begin");
        EXPECT_EQ (heard.events.back(), "end");
    }
    // A drag that strays onto IN still ends its gesture.
    {
        qmtest::ParameterRecorder heard (h.volume);
        // The volume is still +12 here, so the hand spans y 3 to 7 and the press at y 10 misses
        // it. The result is 12 - 2 = 10 all the same: a drag shifts the value by its length and
        // does not jump to the place under the mouse.
        const juce::Point<float> start (18.0f, 10.0f);
        h.press (start);
        h.drag (start, { 4.0f, 10.0f + 2.0f * ppd });
        h.release (start, { 4.0f, 10.0f + 2.0f * ppd });
        EXPECT_NEAR (plainOf (h.volume), 10.0f, 0.05f);
        EXPECT_EQ (heard.begins, 1);
        EXPECT_EQ (heard.ends, 1);
    }

    // Each wheel event 0.5 dB, a reversed wheel the other way, a sideways one nothing.
    setPlain (h.volume, 0.0f);
    struct Step
    {
        float deltaY;
        bool reversed;
        float after;
    };
    // Each step starts from the value the one before it left, so their order matters. Only the
    // sign of deltaY counts: 0.1 and 0.9 both add 0.5 dB.
    for (const auto& s : { Step { 0.1f, false, 0.5f }, Step { 0.9f, false, 1.0f }, Step { -0.02f, false, 0.5f },
                           Step { 0.1f, true, 0.0f }, Step { -0.1f, true, 0.5f }, Step { 0.0f, false, 0.5f } })
    {
        qmtest::ParameterRecorder heard (h.volume);
        h.wheel (18.0f, s.deltaY, s.reversed);
        EXPECT_NEAR (plainOf (h.volume), s.after, 1e-4f) << s.deltaY << (s.reversed ? " reversed" : "");
        // An event without vertical movement must not even open a gesture.
        EXPECT_EQ (heard.begins, s.deltaY != 0.0f ? 1 : 0);
        EXPECT_EQ (heard.ends, heard.begins);
    }

    // A double click sets noon as one complete gesture.
    setPlain (h.volume, -7.3f);
    {
        qmtest::ParameterRecorder heard (h.volume);
        h.columns.mouseDoubleClick (mouseAt (h.columns, { 18.0f, 40.0f }, leftButton, { 18.0f, 40.0f }, 2));
        EXPECT_FLOAT_EQ (plainOf (h.volume), 0.0f);
        // The recorder notes values in the 0 to 1 form: 0 dB in a range of -12 to +12 is 0.5.
        EXPECT_EQ (heard.events, (std::vector<juce::String> { "begin", "value 0.5000", "end" }));
    }

    // Nothing acts on the IN half.
    setPlain (h.volume, 2.0f);
    {
        // Created after setPlain, so that write is not among the events, which have to stay empty.
        qmtest::ParameterRecorder heard (h.volume);
        // x 10 still belongs to IN. Were the drag taken, its 30 px would add about 8.4 dB.
        const juce::Point<float> start (10.0f, 48.0f);
        h.press (start);
        EXPECT_FALSE (h.columns.isDragging());
        h.drag (start, start - juce::Point<float> (0.0f, 30.0f));
        h.release (start, start - juce::Point<float> (0.0f, 30.0f));
        h.wheel (10.0f, 0.5f, false);
        h.columns.mouseDoubleClick (mouseAt (h.columns, start, leftButton, start, 2));
        EXPECT_TRUE (heard.events.empty());
        EXPECT_FLOAT_EQ (plainOf (h.volume), 2.0f);
    }
}

TEST (LevelColumns, TheHandSitsAtTheVolumeFromTheColumnsMiddle)
{
    Hand h;
    const float ppd = (92.0f - 6.0f) / 24.0f;
    for (const float db : { -12.0f, -6.0f, 0.0f, 3.5f, 12.0f })
    {
        setPlain (h.volume, db);
        // The hand's 4 px centred on the column's middle (y 48) at noon.
        const float top = 46.0f - db * ppd;
        EXPECT_NEAR (h.columns.handY(), top, 1e-4f) << db;
        const auto picture = qmtest::snapshot (h.columns, "hand-" + juce::String (db, 1));
        // The row through the middle of the hand: at +3.5 dB the top is 33.46, so row 35 is read.
        const int y = (int) std::floor (top + 2.0f);
        EXPECT_TRUE (qmtest::colourNear (picture, 18, y, theme::hot, 8)) << db;
        // A row clear of the hand, 6 px above its top. At +12 dB the top is 3 and that row would
        // fall outside the picture, so row 13 below the hand is read instead.
        const int away = top >= 10.0f ? (int) top - 6 : (int) top + 10;
        EXPECT_FALSE (qmtest::colourNear (picture, 18, away, theme::hot, 60)) << db;
    }
    // While dragged the hand is a fifth of the way to white.
    setPlain (h.volume, 0.0f);
    // A press without movement is enough for the dragged look, and it leaves the hand centred on y
    // 48.
    h.press ({ 18.0f, 48.0f });
    const auto held = qmtest::snapshot (h.columns, "hand-dragged");
    EXPECT_TRUE (qmtest::colourNear (held, 18, 48, juce::Colour (0xffffa163), 4));
    h.release ({ 18.0f, 48.0f }, { 18.0f, 48.0f });
}

TEST (LevelColumns, ColumnsLightUpToTheLevelAndMarkTheWindow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    LevelColumns columns;
    // 100 less 4 gives 96 rows for 48 dB, so 1 dB is 2 px.
    columns.setSize (26, 100);
    // Marks 1.5 px high from y - 0.75: these two cover rows 74 and 26 whole.
    columns.band = [] { return juce::Range<float> (-36.375f, -12.375f); };
    columns.shownDb[0] = -24.0f;
    columns.shownDb[1] = -48.0f;
    const auto picture = qmtest::snapshot (columns, "levels");
    // hh 96 from y 2: -24 dB lies at 50, the marks at 74.75 and 26.75.
    const juce::Colour ground (0xff0f0f16);
    EXPECT_TRUE (qmtest::colourNear (picture, 4, 40, ground, 6)) << "IN unlit above its level";
    EXPECT_FALSE (qmtest::colourNear (picture, 4, 60, ground, 30)) << "IN lit below its level";
    EXPECT_TRUE (qmtest::colourNear (picture, 18, 60, ground, 6)) << "OUT at the floor stays dark";
    // The marks cross both columns and must look alike on lit and unlit ground: in IN, row 74 is
    // below the level and row 26 above it.
    for (const int y : { 74, 26 })
        for (const int x : { 4, 18 })
            EXPECT_TRUE (qmtest::colourNear (picture, x, y, theme::accentLight, 60)) << x << ", " << y;
    // Row 30 lies between the two marks, so the window is marked at its ends and not filled.
    EXPECT_TRUE (qmtest::colourNear (picture, 18, 30, ground, 6));
}

TEST (LevelReadout, ShowsTheVolumeRoundedToATenth)
{
    struct Case
    {
        float db;
        const char* text;
    };
    // A value that rounds to zero gets a plus, never "-0.0". Ties go to the even tenth: 0.05
    // becomes 0.0 and 0.15 becomes 0.2.
    for (const auto& c : { Case { 0.0f, "+0.0 dB" }, Case { -0.04f, "+0.0 dB" }, Case { -0.06f, "-0.1 dB" },
                           Case { 0.05f, "+0.0 dB" }, Case { 0.15f, "+0.2 dB" }, Case { 3.5f, "+3.5 dB" },
                           Case { -12.0f, "-12.0 dB" }, Case { 12.0f, "+12.0 dB" } })
        EXPECT_EQ (LevelReadout::textOf (c.db), c.text) << c.db;
}

TEST (LevelReadout, TypedValuesSetTheVolumeWhenTheyHoldADigit)
{
    juce::ScopedJuceInitialiser_GUI gui;
    AmpProcessor processor (products::varnel());
    auto& volume = parameterOf (processor, "drive_volume");
    setPlain (volume, -3.5f);
    LevelReadout readout (volume);
    readout.setSize (64, 16);
    EXPECT_TRUE (readout.getText().isEmpty());

    // Types as a user would: opens the editor, replaces its text and closes it with false, which
    // keeps the contents and so commits them.
    const auto type = [&] (const juce::String& text) {
        readout.showEditor();
        auto* editor = readout.getCurrentTextEditor();
        EXPECT_NE (editor, nullptr);
        // EXPECT_NE carries on after a failure, so this return keeps the null pointer from being
        // used below.
        if (editor == nullptr)
            return;
        EXPECT_EQ (editor->getText(), juce::String (plainOf (volume), 1)) << "the editor starts with the value";
        editor->setText (text, false);
        readout.hideEditor (false);
    };
    struct Case
    {
        const char* typed;
        float after;
        int gestures;
    };
    // A comma counts as the decimal point and the unit is ignored. Text without a digit keeps the
    // 3.5 and opens no gesture, values beyond the range stop at 12 or -12, and -1.04 is rounded to
    // a tenth. The last case leaves the -1.0 that the dropped edit is checked against.
    for (const auto& c : { Case { "+3,5 dB", 3.5f, 1 }, Case { "loud", 3.5f, 0 }, Case { "20", 12.0f, 1 }, Case { "-40 dB", -12.0f, 1 },
                           Case { "-1.04", -1.0f, 1 } })
    {
        qmtest::ParameterRecorder heard (volume);
        type (c.typed);
        EXPECT_FLOAT_EQ (plainOf (volume), c.after) << c.typed;
        EXPECT_EQ (heard.ends, c.gestures) << c.typed;
        EXPECT_TRUE (readout.getText().isEmpty()) << "the label's own text stays empty";
    }

    // While typing: the dark well, a dashed orange edge with gaps.
    readout.showEditor();
    const auto editing = qmtest::snapshot (readout, "editing");
    int dashed = 0, gaps = 0;
    for (int x = 0; x < 64; ++x)
    {
        // The orange is compared at the pixel's own alpha, so soft dash ends still match. Pixels
        // of alpha 60 or less count as gaps, whatever their colour.
        const auto c = editing.getPixelAt (x, 0);
        (qmtest::near (c, theme::hot.withAlpha (c.getAlpha()), 40) && c.getAlpha() > 60 ? dashed : gaps) += 1;
    }
    EXPECT_GT (dashed, 15);
    EXPECT_GT (gaps, 10);
    EXPECT_TRUE (qmtest::colourNear (editing, 2, 8, theme::well, 40));
    readout.hideEditor (true);
    EXPECT_FLOAT_EQ (plainOf (volume), -1.0f) << "a dropped edit changes nothing";

    // Not editing: the value in the muted text colour, no edge.
    const auto shown = qmtest::snapshot (readout, "shown");
    // One orange pixel among the row's 64 would already be a share of 0.016, so below 0.01 means
    // none.
    EXPECT_LT (qmtest::shareNear (shown, { 0, 0, 64, 1 }, theme::hot, 40), 0.01);
    EXPECT_GT (qmtest::shareNear (shown, shown.getBounds(), theme::textMuted, 60), 0.02);
}
} // namespace
