// The shell's factory-missing editor and close button, measured on their pictures.

#include "appkit/Folders.h"
#include "editor/FactoryMissingEditor.h"
#include "editor/widgets/MiniClose.h"
#include "processor/AmpProcessor.h"
#include "support/ScopedEnv.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
using namespace qmtest;
namespace theme = ui::theme;

// Text ink: anything visibly off the backdrop.
constexpr int inkTolerance = 12;

// Products of any name; the map's keys hold the name texts for the life of the process.
const Product& namedProduct (const char* name)
{
    static std::map<std::string, Product> products;
    auto [at, added] = products.try_emplace (name);
    if (added)
        at->second.name = at->first.c_str();
    return at->second;
}

class FactoryMissing : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    // The picture shows the candidate folders: only the machine-wide one, the same everywhere.
    ScopedEnv noChosenFolder { mirelka::appkit::factoryFolderVariable, std::nullopt };

    juce::Image pictureOf (const char* productName, const juce::String& shot)
    {
        const auto& product = namedProduct (productName);
        AmpProcessor processor (product);
        ui::FactoryMissingEditor editor (processor, product);
        EXPECT_EQ (editor.getWidth(), 720);
        EXPECT_EQ (editor.getHeight(), 420);
        return snapshot (editor, shot);
    }
};

TEST_F (FactoryMissing, TitleAndBodyStayInTheirAreasOnTheBackdrop)
{
    const auto picture = pictureOf ("TamselAmp", "factory-missing");

    for (auto [x, y] : { std::pair { 0, 0 }, { 719, 0 }, { 0, 419 }, { 719, 419 } })
        EXPECT_TRUE (colourNear (picture, x, y, theme::backdrop, 0));

    const juce::Rectangle<int> title { 48, 40, 624, 34 }, body { 48, 88, 624, 292 };
    const auto all = inkBounds (picture, theme::backdrop, inkTolerance);
    ASSERT_FALSE (all.isEmpty());
    EXPECT_TRUE (title.getUnion (body).contains (all)) << all.toString();

    const auto titleInk = inkBounds (picture, theme::backdrop, inkTolerance, title);
    const auto bodyInk = inkBounds (picture, theme::backdrop, inkTolerance, body);
    ASSERT_FALSE (titleInk.isEmpty());
    ASSERT_FALSE (bodyInk.isEmpty());
    EXPECT_LT (titleInk.getBottom(), body.getY()) << "nothing of the title in the gap";
    EXPECT_GT (titleInk.getHeight(), 12) << "a 22 px bold title";
    // Title bright, body muted: the brightest ink of each area is its colour.
    EXPECT_GT (shareNear (picture, titleInk, theme::text, 16), 0.02);
    EXPECT_EQ (shareNear (picture, titleInk, theme::textMuted, 6), 0.0);
    EXPECT_GT (shareNear (picture, bodyInk, theme::textMuted, 16), 0.01);
    EXPECT_EQ (shareNear (picture, bodyInk, theme::text, 6), 0.0);

    // The body keeps its paragraphs apart: the blank lines are rows without ink, at least a
    // line's height each, between ink.
    const auto rows = inkRows (picture, theme::backdrop, inkTolerance, body.withTop (bodyInk.getY()).withBottom (bodyInk.getBottom()));
    int gaps = 0, run = 0;
    for (bool ink : rows)
    {
        if (! ink)
            ++run;
        else
        {
            gaps += run >= 14 ? 1 : 0;
            run = 0;
        }
    }
    EXPECT_GE (gaps, 2) << "the paragraph before the folders and the one after them";

    expectMatchesGolden (picture, "editor", "factory-missing");
}

TEST_F (FactoryMissing, LongNameEndsInAnEllipsisInsideTheTitle)
{
    const juce::String name = juce::String::repeatedString ("W", 80);
    const auto picture = pictureOf (name.toRawUTF8(), "long-name");
    const auto ink = inkBounds (picture, theme::backdrop, inkTolerance, { 0, 40, 720, 34 });
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_LE (ink.getRight(), 672);
    // An ellipsis: three small dots, low on the line, after the last letter.
    const auto tail = inkBounds (picture, theme::backdrop, inkTolerance, { ink.getRight() - 16, 40, 16, 34 });
    const auto letters = inkBounds (picture, theme::backdrop, inkTolerance, { 48, 40, 40, 34 });
    EXPECT_LT (tail.getHeight(), letters.getHeight() / 2) << "dots, not a letter";
    EXPECT_GE (tail.getY(), letters.getCentreY());
}

// Runs the golden check again in a process that sees no installed fonts at all: the
// compiled-in typefaces must draw the same picture.
TEST (FactoryMissingWithoutFonts, GoldenMatchesWithNoFontsInstalled)
{
    if (std::getenv ("QM_IN_FONTLESS_CHILD") != nullptr)
        GTEST_SKIP() << "already the child";
    const auto empty = juce::File::createTempFile ("fonts");
    ASSERT_TRUE (empty.createDirectory());
    ScopedEnv fonts ("JUCE_FONT_PATH", empty.getFullPathName().toStdString());
    ScopedEnv child ("QM_IN_FONTLESS_CHILD", std::string ("1"));
    ScopedEnv noUpdate ("QM_UPDATE_GOLDEN", std::nullopt);
    const std::string self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const char* argv[] = { self.c_str(), "--gtest_filter=FactoryMissing.TitleAndBodyStayInTheirAreasOnTheBackdrop", nullptr };
    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, argv[0], nullptr, nullptr, const_cast<char**> (argv), environ), 0);
    int status = 0;
    waitpid (pid, &status, 0);
    empty.deleteRecursively();
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the golden differs without installed fonts";
}

TEST (MiniCloseButton, CrossIsCentredAndFainterUntilHovered)
{
    juce::ScopedJuceInitialiser_GUI gui;
    MiniClose button;
    button.setSize (20, 20);
    EXPECT_EQ (button.getName(), "close");

    struct Case
    {
        const char* shot;
        bool over;
        bool down;
        int alpha;
    };
    for (const auto& c : { Case { "rest", false, false, 153 }, Case { "over", true, false, 255 }, Case { "down", false, true, 255 } })
    {
        SCOPED_TRACE (c.shot);
        juce::Image picture (juce::Image::ARGB, 20, 20, true);
        {
            juce::Graphics g (picture);
            button.paintButton (g, c.over, c.down);
        }
        saveShot (picture, juce::String ("mini-close-") + c.shot);
        EXPECT_NEAR (peakAlpha (picture), c.alpha, 2);
        const auto ink = inkBounds (picture, juce::Colours::transparentBlack, 8);
        // 9.6 px between the line ends, plus about a stroke width of round caps.
        EXPECT_NEAR (ink.getCentreX(), 10, 1);
        EXPECT_NEAR (ink.getCentreY(), 10, 1);
        EXPECT_GE (ink.getWidth(), 10);
        EXPECT_LE (ink.getWidth(), 13);
        EXPECT_GE (ink.getHeight(), 10);
        EXPECT_LE (ink.getHeight(), 13);
        // A cross, not a box: the corners of the ink are ink, the middle of each side is not.
        EXPECT_GT (picture.getPixelAt (10, 10).getAlpha(), c.alpha / 2);
        EXPECT_LT (picture.getPixelAt (10, ink.getY()).getAlpha(), 40);
        EXPECT_TRUE (near (picture.getPixelAt (10, 10).withAlpha ((juce::uint8) 255), theme::textMuted, 3));
    }
}
} // namespace
