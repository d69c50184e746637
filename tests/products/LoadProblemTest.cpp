// Why a capture could not be loaded reaches every editor in the product's own words: each
// product's factory packs in the test's own factory folder carry garbage in place of their
// captures, the amp plays live, and its editor as a host opens it shows the processor's text
// at its place (the flagship's amp block over its view, the consoles' learn glass),
// found in the text layout and in the pixels.

#include "amps/ostrel/OstrelEditor.h"
#include "face/console/Console.h"
#include "appkit/Folders.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "face/LearnGlass.h"
#include "face/Theme.h"
#include "processor/AmpProcessor.h"
#include "processor/EditorView.h"
#include "products/Products.h"

#include "support/JuceFixtures.h"
#include "support/PlayingAmp.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/TextRuns.h"
#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// Every capture of every factory pack replaced by bytes no capture reader takes; the packs'
// descriptions stay, so the devices are listed and chosen as ever.
void spoilFactoryCaptures()
{
    const auto factory = mirelka::appkit::factoryFolder();
    for (const auto& pack : factory.findChildFiles (juce::File::findFiles, false, "*.varnelrig.zip"))
    {
        juce::ZipFile zip (pack);
        juce::ZipFile::Builder builder;
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto* entry = zip.getEntry (i);
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
            ASSERT_NE (in, nullptr) << entry->filename;
            juce::MemoryBlock bytes;
            in->readIntoMemoryBlock (bytes);
            if (entry->filename.endsWithIgnoreCase (".nam") || entry->filename.endsWithIgnoreCase (".namz"))
                bytes.replaceAll ("\x01\x02 garbage, no capture \xff", 25);
            builder.addEntry (new juce::MemoryInputStream (bytes, true), 0, entry->filename, entry->fileTime);
        }
        const auto spoilt = pack.getSiblingFile (pack.getFileName() + ".new");
        {
            juce::FileOutputStream out (spoilt);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (builder.writeToStream (out, nullptr));
        }
        ASSERT_TRUE (spoilt.moveFileTo (pack));
    }
}

/** An amp of the product over the spoilt factory folder, played live until its capture load
    has failed, and its editor as the host asks for it. */
struct Opened
{
    explicit Opened (const Product& product)
        : played (product, 48000.0, 256, QM_TEST_FACTORY_DIR, [] (const Product& p) {
              spoilFactoryCaptures();
              return std::make_unique<AmpProcessor> (p);
          })
    {
        const auto signal = [] (int i) { return 0.3f * std::sin (0.05f * (float) i); };
        loaded = qmtest::runMessageLoopUntil (
            [&] {
                played.play (4, signal);
                return EditorView (*played.processor).loadProblem().isNotEmpty();
            },
            20000);
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        editor.reset (played.processor->createEditor());
    }

    ~Opened()
    {
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    qmtest::PlayingAmp played;
    bool loaded = false;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

template <typename T>
T* findPart (juce::Component& c)
{
    if (auto* t = dynamic_cast<T*> (&c))
        return t;
    for (auto* child : c.getChildren())
        if (auto* t = findPart<T> (*child))
            return t;
    return nullptr;
}

/** The runs one component drew, joined by spaces, as the words it shows. */
juce::String wordsOf (const std::vector<qmtest::TextRun>& runs, const juce::Component& by)
{
    juce::StringArray lines;
    for (const auto& r : runs)
        if (r.component == &by)
            lines.add (r.text.trim());
    return lines.joinIntoString (" ");
}

/** The text without its white space: lines break at blanks and hyphens alike. */
juce::String words (const juce::String& text) { return text.removeCharacters (" \n\t"); }

class LoadProblem : public ::testing::Test
{
protected:
    qmtest::ScopedDisplay screen;
    juce::ScopedJuceInitialiser_GUI gui;

    void SetUp() override
    {
        QM_SKIP_WITHOUT_DISPLAY (screen);
    }
};

TEST_F (LoadProblem, TheProcessorSaysWhichCaptureItCouldNotReadInItsOwnName)
{
    // CorvaneAmp's generic editor shows no device, so its text is checked here only.
    for (const auto* product : { &products::varnel(), &products::tamsel(), &products::corvane() })
    {
        SCOPED_TRACE (product->name);
        Opened opened (*product);
        ASSERT_TRUE (opened.loaded);
        const auto problem = EditorView (*opened.played.processor).loadProblem();
        EXPECT_TRUE (problem.startsWith (juce::String (product->name) + ": no capture is playing. The capture \"")) << problem;
        EXPECT_TRUE (problem.endsWith ("\" could not be read as a capture.")) << problem;
        EXPECT_TRUE (opened.played.processor->offlineProblem().isEmpty()) << "a live amp reported an offline render";
    }
}

TEST_F (LoadProblem, TheFlagshipsAmpBlockShowsItOverItsView)
{
    Opened opened (products::varnel());
    ASSERT_TRUE (opened.loaded);
    auto* panel = findPart<CapturedBlockPanel> (*opened.editor);
    ASSERT_NE (panel, nullptr);
    auto& plate = panel->problemPlate;
    const EditorView view (*opened.played.processor);
    ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return plate.text() == view.loadProblem(); }, 5000)) << plate.text();
    const auto problem = plate.text();
    ASSERT_TRUE (problem.startsWith ("VarnelAmp: ")) << problem;
    EXPECT_TRUE (plate.isVisible());
    bool takesClicks = true, childrenTake = true;
    plate.getInterceptsMouseClicks (takesClicks, childrenTake);
    EXPECT_FALSE (takesClicks) << "the plate took the view's clicks";

    juce::Image shot;
    const auto runs = qmtest::textRuns (*opened.editor, &shot);
    qmtest::saveShot (shot, "VarnelAmp-load-problem");
    EXPECT_EQ (words (wordsOf (runs, plate)), words (problem));
    // Over the block's view, under its page and expand tags, neither cut nor over another text.
    const auto place = opened.editor->getLocalArea (&plate, plate.getLocalBounds()).toFloat();
    const auto body = opened.editor->getLocalArea (panel, panel->bodyArea()).toFloat();
    EXPECT_TRUE (body.contains (place)) << place.toString() << " outside " << body.toString();
    for (const auto* tag : { (const juce::Component*) &panel->pageTag, (const juce::Component*) &panel->expandTag })
        EXPECT_FALSE (opened.editor->getLocalArea (panel, tag->getBounds()).toFloat().intersects (place));
    for (const auto& r : runs)
    {
        if (r.component == &plate)
        {
            EXPECT_TRUE (place.contains (r.box)) << r.text << " at " << r.box.toString() << " outside " << place.toString();
        }
    }
    EXPECT_TRUE (qmtest::legible (*opened.editor, "with the load problem"));
    const auto corner = place.reduced (3.0f).getSmallestIntegerContainer();
    EXPECT_TRUE (qmtest::colourNear (shot, corner.getX(), corner.getY(), ui::theme::backdrop, 24));
    EXPECT_TRUE (qmtest::colourNear (shot, juce::roundToInt (place.getX()), juce::roundToInt (place.getCentreY()), ui::theme::hot, 90));

    plate.setText ({});
    EXPECT_FALSE (plate.isVisible());
}

TEST_F (LoadProblem, EachConsoleShowsItOnItsLearnGlass)
{
    for (const auto* product : { &products::tamsel(), &products::ostrel(), &products::kelbry(), &products::vintry() })
    {
        SCOPED_TRACE (product->name);
        Opened opened (*product);
        ASSERT_TRUE (opened.loaded);
        auto* console = dynamic_cast<face::Console*> (opened.editor.get());
        ASSERT_NE (console, nullptr);
        auto& glass = console->learnGlass();
        const EditorView view (*opened.played.processor);
        ASSERT_TRUE (qmtest::runMessageLoopUntil ([&] { return glass.problem() == view.loadProblem(); }, 5000)) << glass.problem();
        const auto problem = glass.problem();
        ASSERT_TRUE (problem.startsWith (juce::String (product->name) + ": ")) << problem;
        EXPECT_FALSE (glass.isShown());
        EXPECT_FALSE (glass.hitTest (glass.getWidth() / 2, glass.getHeight() / 2)) << "the problem plate took a click";
        if (auto* dash = dynamic_cast<ostrel::OstrelEditor*> (console))
        {
            EXPECT_EQ (dash->monitor.getAlpha(), 0.0f) << "the monitor hides the glass";
        }

        juce::Image shot;
        const auto runs = qmtest::textRuns (*opened.editor, &shot);
        qmtest::saveShot (shot, juce::String (product->name) + "-load-problem");
        EXPECT_EQ (words (wordsOf (runs, glass)), words (problem));
        const auto place = opened.editor->getLocalArea (&glass, glass.getLocalBounds()).toFloat();
        for (const auto& r : runs)
        {
            if (r.component == &glass)
            {
                EXPECT_TRUE (place.contains (r.box)) << r.text << " at " << r.box.toString() << " outside " << place.toString();
            }
        }
        EXPECT_TRUE (qmtest::legible (*opened.editor, "with the load problem"));
        // The plate lies on the glass: its backdrop between the border and the words.
        const auto plate = place.reduced (glass.inset.x + 3.0f, glass.inset.y + 3.0f).getSmallestIntegerContainer();
        EXPECT_TRUE (qmtest::colourNear (shot, plate.getX(), plate.getY(), ui::theme::backdrop, 24));

        // A good capture chosen again takes the words away.
        glass.setProblem ({});
        if (auto* dash = dynamic_cast<ostrel::OstrelEditor*> (console))
        {
            EXPECT_EQ (dash->monitor.getAlpha(), 1.0f);
        }
    }
}
} // namespace
