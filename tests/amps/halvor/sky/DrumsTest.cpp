// The note drums' rules call by call, the spring against a step-by-step evaluation in Python,
// and the exponential approach.

#include "amps/halvor/sky/Drums.h"
#include "support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
using halvor::NoteDrums;
using halvor::Spring;

struct Targets
{
    int letter, sharp, shown;
};

void expectTargets (const NoteDrums& d, Targets t, const std::string& what)
{
    EXPECT_EQ (d.letter.target, t.letter) << what;
    EXPECT_EQ (d.sharp.target, t.sharp) << what;
    EXPECT_EQ (d.shown, t.shown) << what;
}

TEST (NoteDrums, NotesTurnTheDrumsByTheirRules)
{
    struct Step
    {
        unsigned note;
        Targets after;
        double letterShift; // how far the letter drum's position moved by a wrap, in faces
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] {
        // C and C sharp share their letter; the sharp drum turns one face forward.
        { "C then C sharp", { { 0, { 1, 0, 0 }, 0 }, { 1, { 1, 1, 1 }, 0 } } },
        { "the same note twice", { { 4, { 3, 0, 4 }, 0 }, { 4, { 3, 0, 4 }, 0 } } },
        { "a blank while blank", { { 12, { 0, 0, -1 }, 0 }, { 200, { 0, 0, -1 }, 0 } } },
        // A (letter 6) from blank: two faces back is shorter, through a whole turn.
        { "A from blank", { { 9, { 6, 0, 9 }, 8 } } },
        // Six semitones, exactly four faces apart: forward.
        { "C sharp to G", { { 1, { 1, 1, 1 }, 0 }, { 7, { 5, 2, 7 }, 0 } } },
        // Six semitones, five faces forward or three back: back.
        { "B to F", { { 11, { 7, 0, 11 }, 8 }, { 5, { 4, 0, 5 }, 0 } } },
        // A blank after a note rolls to the nearest blank face: G (5, reached three faces back) on
        // to 8, then wrapped.
        { "G then blank", { { 7, { 5, 0, 7 }, 8 }, { 12, { 0, 0, -1 }, -8 } } },
        { "E then blank", { { 4, { 3, 0, 4 }, 0 }, { 12, { 0, 0, -1 }, 0 } } },
    };
    for (const auto& c : cases)
    {
        NoteDrums drums;
        for (const auto& step : c.steps)
        {
            const double before = drums.letter.position;
            drums.showNote (step.note);
            expectTargets (drums, step.after, std::string (c.what) + " note " + std::to_string (step.note));
            EXPECT_DOUBLE_EQ (drums.letter.position - before, step.letterShift) << c.what;
        }
    }
}

TEST (NoteDrums, ABlankAfterANoteShiftsPositionsByWholeTurns)
{
    NoteDrums drums;
    drums.showNote (9);
    for (int i = 0; i < 60; ++i)
    {
        drums.letter.advance (1.0 / 60);
        drums.sharp.advance (1.0 / 60);
    }
    drums.sharp.position = 0.7;
    drums.sharp.target = 1;
    const double letter = drums.letter.position, sharp = drums.sharp.position;
    drums.showNote (12);
    expectTargets (drums, { 0, 0, -1 }, "blank");
    // The letter drum at 6 rolls on to 8, the sharp drum at 1 back to 0: wrapped, each keeps
    // its distance to its blank face.
    EXPECT_DOUBLE_EQ (drums.letter.position, letter - 8);
    EXPECT_DOUBLE_EQ (drums.sharp.position, sharp);
}

TEST (NoteDrums, RisesRollForwardAndFallsBack)
{
    const int letterOf[12] { 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6, 7 };
    for (unsigned from = 0; from < 12; ++from)
        for (int k = 1; k <= 11; ++k)
        {
            if (k == 6)
                continue;
            NoteDrums drums;
            drums.showNote (from);
            const auto to = (unsigned) ((int) from + k) % 12;
            // Wraps shift position and target alike, so target − position tells the roll.
            const double letterRoll = drums.letter.target - drums.letter.position;
            const double sharpRoll = drums.sharp.target - drums.sharp.position;
            drums.showNote (to);
            const double letterStep = (drums.letter.target - drums.letter.position) - letterRoll;
            const double sharpStep = (drums.sharp.target - drums.sharp.position) - sharpRoll;
            const auto what = std::to_string (from) + " by " + std::to_string (k);
            EXPECT_EQ ((((int) letterStep % 8) + 8) % 8, ((letterOf[to] - letterOf[from]) % 8 + 8) % 8) << what;
            if (k < 6)
            {
                EXPECT_GE (letterStep, 0) << what;
                EXPECT_GE (sharpStep, 0) << what;
            }
            else
            {
                EXPECT_LE (letterStep, 0) << what;
                EXPECT_LE (sharpStep, 0) << what;
            }
            EXPECT_LE (std::abs (sharpStep), 1) << what;
            EXPECT_GE (drums.letter.target, 0);
            EXPECT_LT (drums.letter.target, 8);
        }
}

TEST (DrumSpring, AdvanceMatchesAStepByStepEvaluation)
{
    struct Case
    {
        double position, velocity;
        int target;
        double dt;
    };
    const Case cases[] { { 0, 0, 3, 1.0 / 60 }, { 1.5, -2, 0, 0.05 }, { 7.9, 4, 7, 0.004 }, { 2, 1, 5, 0.0 }, { 2, 1, 5, -0.01 }, { -3, 0, 1, 0.1 } };
    std::ostringstream script;
    script.precision (17);
    script << "import math\ncases = [";
    for (const auto& c : cases)
        script << "(" << c.position << "," << c.velocity << "," << c.target << "," << c.dt << "),";
    script << "]\n"
              "for p, v, t, dt in cases:\n"
              "    for call in range(10):\n"
              "        k = math.ceil(120 * dt)\n"
              "        if k < 2: k = 1\n"
              "        h = dt / k\n"
              "        for _ in range(k):\n"
              "            a = 400 * (t - p) - 24.8 * v\n"
              "            v += a * h\n"
              "            p += v * h\n"
              "        print(repr(p), repr(v))\n";
    const auto numbers = qmtest::parseNumbers (qmtest::runPython (script.str()));
    ASSERT_EQ (numbers.size(), std::size (cases) * 20);
    size_t at = 0;
    for (const auto& c : cases)
    {
        Spring s { c.position, c.velocity, c.target };
        for (int call = 0; call < 10; ++call)
        {
            s.advance (c.dt);
            EXPECT_NEAR (s.position, numbers[at++], 1e-12) << c.dt << " call " << call;
            EXPECT_NEAR (s.velocity, numbers[at++], 1e-12) << c.dt << " call " << call;
        }
    }
}

TEST (DrumSpring, SubStepsAndSettling)
{
    // 1/60 s is two sub-steps of 1/120 s: the same as two calls of 1/120.
    Spring once { 0, 0, 3 }, twice { 0, 0, 3 };
    once.advance (1.0 / 60);
    twice.advance (1.0 / 120);
    twice.advance (1.0 / 120);
    EXPECT_EQ (once.position, twice.position);
    EXPECT_EQ (once.velocity, twice.velocity);
    // A step of 0 changes nothing; a negative one is one step backwards in time.
    Spring still { 1.25, 0.5, 2 };
    still.advance (0.0);
    EXPECT_EQ (still.position, 1.25);
    EXPECT_EQ (still.velocity, 0.5);

    Spring drum { 0, 0, 3 };
    for (int i = 0; i < 60; ++i)
        drum.advance (1.0 / 60);
    EXPECT_NEAR (drum.position, 3, 0.02);

    // A clock that jumps ahead neither hangs nor throws the drum off its face.
    Spring jumped { 0, 0, 3 };
    jumped.advance (1e12);
    EXPECT_NEAR (jumped.position, 3, 1e-6);
    Spring nan { 1, 0, 3 };
    nan.advance (std::nan (""));
    EXPECT_EQ (nan.position, 1);
}

TEST (DrumSpring, ToBlankGoesToTheNearestTurn)
{
    struct Case
    {
        int target;
        double position;
        double after;
    };
    // r ≤ 4 goes down to 0; r > 4 up to the next turn, then wrapped back to 0.
    const Case cases[] { { 0, 0.5, 0.5 }, { 3, 3, 3 }, { 4, 4.2, 4.2 }, { 5, 5, -3 }, { 7, 6.5, -1.5 }, { 13, 12, -4 }, { -3, -3, -3 } };
    for (const auto& c : cases)
    {
        Spring s { c.position, 0, c.target };
        s.toBlank();
        EXPECT_EQ (s.target, 0) << c.target;
        EXPECT_DOUBLE_EQ (s.position, c.after) << c.target;
    }
}

TEST (DrumSpring, ApproachIsExponential)
{
    EXPECT_EQ (halvor::approach (1, 5, 0, 0.1), 5);
    EXPECT_EQ (halvor::approach (1, 5, -1, 0.1), 5);
    EXPECT_EQ (halvor::approach (1, 5, 0.3, 0), 1);
    EXPECT_DOUBLE_EQ (halvor::approach (1, 5, 1, 1), 1 + 4 * (1 - std::exp (-1.0)));
    EXPECT_DOUBLE_EQ (halvor::approach (2, -2, 0.5, 0.25), 2 - 4 * (1 - std::exp (-0.5)));
}
} // namespace
