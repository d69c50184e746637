// Each program opens its window under a private display with a temporary home and no sound
// card, draws into it, and ends with exit code 0 when the window manager asks it to close.

#include "amps/halvor/HalvorEditor.h"
#include "appkit/Folders.h"
#include "appkit/UserFileLock.h"
#include "face/Menus.h"
#include "face/console/Console.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "products/Products.h"
#include "support/Fixtures.h"
#include "support/ScopedEnv.h"
#include "support/WavBytes.h"
#include "support/ui/CockpitGlass.h"
#include "support/ui/CorvaneGlass.h"
#include "support/ui/CorvaneTag.h"
#include "support/ui/FaceMatch.h"
#include "support/ui/MenuHook.h"
#include "support/ui/DisplayTest.h"
#include "support/ui/SceneGlass.h"
#include "support/ui/StandInProgram.h"
#include "support/ui/UiKit.h"
#include "support/ui/XPointer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

/** The window's title (WM_NAME, which JUCE writes as UTF-8). */
std::string titleOf (Display* display, Window window)
{
    XTextProperty property {};
    if (XGetWMName (display, window, &property) == 0 || property.value == nullptr)
        return {};
    std::string title (reinterpret_cast<const char*> (property.value), property.nitems);
    XFree (property.value);
    return title;
}

/** A viewable top-level window (or a child of one) with this title. */
Window findWindow (Display* display, Window under, const std::string& title, int depth = 0)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, under, &root, &parent, &children, &count) == 0)
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && titleOf (display, children[i]) == title)
            found = children[i];
        else if (depth < 2)
            found = findWindow (display, children[i], title, depth + 1);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

/** The window's pixels as an image. */
juce::Image grab (Display* display, Window window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    XImage* x = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
    for (int y = 0; y < attributes.height; ++y)
        for (int px = 0; px < attributes.width; ++px)
        {
            const auto p = XGetPixel (x, px, y);
            image.setPixelAt (px, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
        }
    XDestroyImage (x);
    return image;
}

/** Asks the window to close as a window manager's close button does. */
void requestClose (Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

/** Waits for the child's end; its exit status, or -1 after the time limit (then it is killed). */
int waitForExit (pid_t child, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end)
    {
        int status = 0;
        const pid_t done = waitpid (child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + (WIFSIGNALED (status) ? WTERMSIG (status) : 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    kill (child, SIGKILL);
    waitpid (child, nullptr, 0);
    return -1;
}

/** The environment of this test with HOME and the XDG folders moved into home. */
std::vector<std::string> environmentWith (const juce::File& home)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (entry.rfind ("HOME=", 0) == 0 || entry.rfind ("XDG_", 0) == 0)
            continue;
        env.push_back (entry);
    }
    env.push_back ("HOME=" + home.getFullPathName().toStdString());
    env.push_back ("XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString());
    env.push_back ("XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName().toStdString());
    env.push_back ("XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName().toStdString());
    return env;
}

/** One program started under the display with a home of its own, until its window shows. */
struct Launch
{
    std::string name;
    juce::File home;
    pid_t child = 0;
    Display* display = nullptr;
    Window window = 0;

    explicit Launch (std::string programName) : name (std::move (programName))
    {
        // mkdtemp makes the folder atomically: programs run in parallel ctest processes, and a
        // name picked first and created after can race another process to the same folder.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("program-home-XXXXXX")
                           .getFullPathName()
                           .toStdString();
        if (mkdtemp (pattern.data()) != nullptr)
            home = juce::File (pattern);
    }

    ~Launch()
    {
        if (child != 0)
            waitForExit (child, std::chrono::seconds (0));
        if (display != nullptr)
            XCloseDisplay (display);
        if (home != juce::File())
            home.deleteRecursively();
    }

    /** Starts the program and waits for its window; an empty text when it showed. */
    std::string start()
    {
        const auto program = juce::File (QM_PROGRAM_DIR).getChildFile (name);
        if (! program.existsAsFile())
            return "no program " + program.getFullPathName().toStdString();
        if (home == juce::File())
            return "no home folder";
        auto env = environmentWith (home);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);
        std::string path = program.getFullPathName().toStdString();
        char* argv[] = { path.data(), nullptr };

        // A second start (a restart) keeps the connection of the first.
        if (display == nullptr)
            display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return "no display connection";
        window = 0;
        // JUCE offers WM_DELETE_WINDOW only when the server knows the atoms, which a window
        // manager would have made; a bare display has none until they are asked for.
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XSync (display, False);
        if (posix_spawn (&child, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            return "could not start " + path;

        const auto end = Clock::now() + std::chrono::seconds (90);
        while (window == 0 && Clock::now() < end)
        {
            int status = 0;
            if (waitpid (child, &status, WNOHANG) != 0)
            {
                child = 0;
                return name + " ended before showing its window";
            }
            window = findWindow (display, DefaultRootWindow (display), name);
            if (window == 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        return window == 0 ? "no window titled " + name : std::string();
    }

    /** Asks the window to close; the exit status, or -1 when it did not end in time. */
    int close (std::chrono::seconds limit)
    {
        requestClose (display, window);
        const int status = waitForExit (child, limit);
        child = 0;
        return status;
    }
};

class Programs : public ::testing::TestWithParam<const char*>
{
};

TEST_P (Programs, OpenTheirWindowDrawAndExitCleanlyWhenClosed)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);

    Launch program (GetParam());
    const auto& name = program.name;
    const auto failed = program.start();
    ASSERT_EQ (failed, "");

    // Let the editor paint, then take the picture.
    std::this_thread::sleep_for (std::chrono::milliseconds (2500));
    const auto image = grab (program.display, program.window);
    ASSERT_TRUE (image.isValid());
    EXPECT_GT (image.getWidth(), 200);
    EXPECT_GT (image.getHeight(), 100);
    const auto shot = qmtest::saveShot (image, name.c_str());
    std::cout << "screenshot: " << shot.getFullPathName() << std::endl;
    // Something is drawn: the picture is not one flat colour.
    const auto corner = image.getPixelAt (0, 0);
    EXPECT_LT (qmtest::shareNear (image, image.getBounds(), corner, 8), 0.98);

    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0) << name;

    // The program kept its settings in the temporary home, nowhere else.
    EXPECT_TRUE (program.home.getChildFile (".config/" + juce::String (name) + ".settings").existsAsFile());
}

TEST (FlagshipProgram, ShowsItsOwnEditorAtTheDesignSizeUnderTheProgramsBars)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    Launch program ("VarnelAmp");
    ASSERT_EQ (program.start(), "");

    // The window's frame is even at both sides and the bottom; the editor fills the rest below
    // the program's own bars, 884 x 540 on the 1280 x 1024 screen.
    const juce::Colour backdrop { 0xff08080d };
    juce::Image image;
    int border = 0, top = 0;
    const auto end = Clock::now() + std::chrono::seconds (60);
    do
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        image = grab (program.display, program.window);
        border = (image.getWidth() - 884) / 2;
        top = image.getHeight() - border - 540;
    } while (Clock::now() < end
             && ! (image.isValid() && top > 0 && qmtest::near (image.getPixelAt (border + 45, top + 300), backdrop, 3)));
    ASSERT_TRUE (image.isValid());
    qmtest::saveShot (image, "varnelamp-program");
    EXPECT_EQ (image.getWidth() - 2 * border, 884);
    EXPECT_GE (border, 0);
    EXPECT_LE (border, 8);
    ASSERT_GT (top, 0);
    for (const int y : { 100, 300, 470 })
    {
        EXPECT_TRUE (qmtest::colourNear (image, border + 45, top + y, backdrop, 3));
        EXPECT_TRUE (qmtest::colourNear (image, border + 839, top + y, backdrop, 3));
    }
    // The blocks fill the faceplate's place, (50, 70, 784, 416) in the editor: the outlines
    // at its sides and bottom, the first row's titles within its 22 px header at y 72.
    const auto blocks = qmtest::inkBounds (image, backdrop, 20, { border + 42, top + 71, 800, 420 });
    EXPECT_NEAR (blocks.getX(), border + 50, 3) << blocks.toString();
    EXPECT_NEAR (blocks.getRight(), border + 834, 3) << blocks.toString();
    EXPECT_GE (blocks.getY(), top + 72) << blocks.toString();
    EXPECT_LE (blocks.getY(), top + 72 + 13) << "the titles and outlines of the first row's 22 px header";
    EXPECT_NEAR (blocks.getBottom(), top + 486, 3) << blocks.toString();
    EXPECT_GT (qmtest::inkBounds (image, backdrop, 20, { border + 2, top + 2, 880, 68 }).getWidth(), 600);
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
}

TEST (ProgramsUpdateLock, HeldByAnotherProcessTheProgramStillStartsAndQuitsSavingItsSettings)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    Launch program ("VarnelAmp");
    // An update record the program rewrites at start (a version seen that is not newer than
    // the running one), so a save is pending at the end too.
    const auto folder = program.home.getChildFile (".config/Quillmoor/VarnelAmp");
    ASSERT_TRUE (folder.createDirectory());
    const auto record = folder.getChildFile ("update.settings");
    const juce::String stale = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"updateLastSeenLatest\" val=\"0.0.1\"/>\n</PROPERTIES>\n";
    ASSERT_TRUE (record.replaceWithText (stale));
    const auto before = record.loadFileAsString();
    // This process holds the lock the program's store takes, as a second program would.
    const mirelka::appkit::UserFileLock held (folder.getChildFile ("update.settings.lock"), 0);
    ASSERT_TRUE (held.isLocked());

    const auto failed = program.start();
    ASSERT_EQ (failed, "");
    std::this_thread::sleep_for (std::chrono::milliseconds (1500));
    const auto asked = Clock::now();
    requestClose (program.display, program.window);
    const int status = waitForExit (program.child, std::chrono::seconds (30));
    program.child = 0;
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - asked).count();
    EXPECT_EQ (status, 0);
    // The store gives the lock up after a short wait; a wait without end would hold the quit
    // for good. The bound is loose because a loaded machine slows the quit itself.
    EXPECT_LT (tookMs, 15000) << "the program took " << tookMs << " ms to quit";

    // Everything else was saved and reads back; only the update record's own write was let go.
    const auto settings = juce::parseXML (program.home.getChildFile (".config/VarnelAmp.settings"));
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (settings->hasTagName ("PROPERTIES"));
    bool pluginState = false;
    for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
        pluginState = pluginState || value->getStringAttribute ("name") == "filterState";
    EXPECT_TRUE (pluginState) << settings->toString();
    EXPECT_EQ (record.loadFileAsString(), before);
}

/** The flagship's editor inside the program's window once it has painted: the grab and where
    the editor starts in it. */
struct FlagshipFace
{
    juce::Image image;
    juce::Point<int> origin;
};

FlagshipFace waitForTheFlagship (Launch& program)
{
    const juce::Colour backdrop { 0xff08080d };
    FlagshipFace face;
    const auto end = Clock::now() + std::chrono::seconds (60);
    do
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        face.image = grab (program.display, program.window);
        const int border = (face.image.getWidth() - 884) / 2;
        face.origin = { border, face.image.getHeight() - border - 540 };
    } while (Clock::now() < end
             && ! (face.image.isValid() && face.origin.y > 0
                   && qmtest::near (face.image.getPixelAt (face.origin.x + 45, face.origin.y + 300), backdrop, 3)));
    return face;
}

/** The state the program keeps in its settings file, as the framework's binary XML. */
std::unique_ptr<juce::XmlElement> savedStateOf (const juce::File& settingsFile)
{
    const auto settings = juce::parseXML (settingsFile);
    if (settings == nullptr)
        return nullptr;
    for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
        {
            juce::MemoryBlock block;
            if (block.fromBase64Encoding (value->getStringAttribute ("val")))
                return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }
    return nullptr;
}

/** Puts the state into the program's settings file in place of the one it saved; whether it
    was written. */
bool replaceSavedState (const juce::File& settingsFile, const juce::XmlElement& state)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    auto settings = juce::parseXML (settingsFile);
    if (settings == nullptr)
        return false;
    bool replaced = false;
    for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
        {
            value->setAttribute ("val", block.toBase64Encoding());
            replaced = true;
        }
    return replaced && settings->writeTo (settingsFile);
}

TEST (FlagshipProgram, ThePresetBarNamesItsPresetAgainAfterARestart)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    Launch program ("VarnelAmp");
    ASSERT_EQ (program.start(), "");
    const auto first = waitForTheFlagship (program);
    ASSERT_TRUE (first.image.isValid());
    const juce::Rectangle<int> bar { first.origin.x, first.origin.y, 884, 70 };
    const auto unnamed = first.image.getClippedImage (bar);
    ASSERT_EQ (program.close (std::chrono::seconds (60)), 0);

    // The session ended with its sound named after the preset "My Crunch", as the preset
    // menu leaves it: the state the program saved, with that name.
    const auto settingsFile = program.home.getChildFile (".config/VarnelAmp.settings");
    auto state = savedStateOf (settingsFile);
    ASSERT_NE (state, nullptr);
    EXPECT_FALSE (state->hasAttribute ("preset")) << "a sound of no preset";
    state->setAttribute ("preset", "My Crunch");
    ASSERT_TRUE (replaceSavedState (settingsFile, *state));

    // The next start shows the name in the preset bar, and the next quit keeps it.
    ASSERT_EQ (program.start(), "");
    const auto again = waitForTheFlagship (program);
    ASSERT_TRUE (again.image.isValid());
    // The two bars differ only in the preset cell, right of the registers and left of the icons.
    juce::Image named;
    int changed = 0;
    juce::Rectangle<int> where;
    const auto end = Clock::now() + std::chrono::seconds (30);
    do
    {
        named = grab (program.display, program.window).getClippedImage (bar);
        changed = 0;
        where = {};
        for (int y = 0; y < named.getHeight(); ++y)
            for (int x = 0; x < named.getWidth(); ++x)
                if (! qmtest::near (named.getPixelAt (x, y), unnamed.getPixelAt (x, y), 24))
                {
                    ++changed;
                    where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
                }
    } while (changed <= 40 && Clock::now() < end);
    qmtest::saveShot (named, "varnelamp-program-preset-bar-after-restart");
    EXPECT_GT (changed, 40) << "the name is drawn";
    EXPECT_GT (where.getX(), 400) << where.toString();
    EXPECT_LT (where.getRight(), 820) << where.toString();
    EXPECT_LT (where.getBottom(), 40) << "in the chrome row, not the strip below: " << where.toString();
    ASSERT_EQ (program.close (std::chrono::seconds (60)), 0);
    const auto kept = savedStateOf (settingsFile);
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("preset"), "My Crunch");
}

// The dashboard amps' programs open their own editor at the console's size: the factory
// folder's dashboard below the glass, a scene in the glass.
class DashboardPrograms : public ::testing::TestWithParam<const char*>
{
};

TEST_P (DashboardPrograms, ShowTheirDashboardAndGlassUnderTheProgramsBars)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    const juce::String name (GetParam());
    const auto dashboard = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, name, "dashboard.webp");
    ASSERT_TRUE (dashboard.isValid());
    Launch program (GetParam());
    ASSERT_EQ (program.start(), "");

    // The editor, 1024 x 576, fills the window below the program's bars within an even frame.
    juce::Image image;
    juce::Rectangle<int> stage;
    double like = 0.0, dark = 1.0;
    const auto end = Clock::now() + std::chrono::seconds (60);
    do
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        image = grab (program.display, program.window);
        const int border = (image.getWidth() - 1024) / 2;
        stage = { border, image.getHeight() - border - 576, 1024, 576 };
        like = qmtest::shareLike (image, stage.withTrimmedTop (262), dashboard, stage, 40);
        dark = qmtest::shareNear (image, stage.withHeight (250), juce::Colours::black, 6);
        // Until the world has joined the frames the glass shows the still picture.
    } while (Clock::now() < end && (like < 0.5 || dark >= 0.9 || ! qmtest::worldInGlass (image, stage.withHeight (250), name).empty()));
    ASSERT_TRUE (image.isValid());
    qmtest::saveShot (image, name + "-standalone");
    EXPECT_GE (like, 0.5) << "the dashboard does not show below the glass";
    EXPECT_LT (dark, 0.9) << "the glass shows nothing";
    EXPECT_EQ (qmtest::worldInGlass (image, stage.withHeight (250), name), "") << "the amp's own world in the glass";
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
}

// VintryAmp's program opens its cockpit the same way: the cockpit picture below the glass and a
// sky, not black, that moves.
TEST (DashboardPrograms, VintryShowsItsCockpitAndAMovingSkyUnderTheProgramsBars)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    const auto cockpit = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, "VintryAmp", "cockpit.webp");
    ASSERT_TRUE (cockpit.isValid());
    Launch program ("VintryAmp");
    ASSERT_EQ (program.start(), "");

    juce::Image image;
    juce::Rectangle<int> stage;
    qmtest::CockpitView view;
    const auto end = Clock::now() + std::chrono::seconds (60);
    do
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        image = grab (program.display, program.window);
        const int border = (image.getWidth() - 1024) / 2;
        stage = { border, image.getHeight() - border - 576, 1024, 576 };
        view = qmtest::viewOfCockpit (image, stage, cockpit);
    } while (Clock::now() < end && (view.like < 0.5 || view.dark >= 0.9));
    ASSERT_TRUE (image.isValid());
    qmtest::saveShot (image, "VintryAmp-standalone");
    EXPECT_GE (view.like, 0.5) << "the cockpit does not show below the glass";
    EXPECT_LT (view.dark, 0.9) << "the glass shows nothing";
    // Half a second later the sky has flown on: the still picture never moves, and its dark nebula
    // lies within tolerance of the flying sky's over most of the glass, so this is what tells them apart.
    // A loaded machine's software GL may miss one such interval, so it is asked a few times.
    double moved = 0.0;
    for (int pair = 0; pair < 20 && moved <= 0.003; ++pair)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        const auto later = grab (program.display, program.window);
        moved = qmtest::shareMoved (image, later, qmtest::cockpitGlassIn (stage), 16);
        image = later;
    }
    EXPECT_GT (moved, 0.003) << "the sky stands still: " << moved;
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
}

namespace
{
/** Waits, at most the time given, for the file, while the program runs; false when it did not come. */
bool waitForFile (const juce::File& file, pid_t child, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (! file.existsAsFile() && Clock::now() < end && waitpid (child, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    return file.existsAsFile();
}

/** Pixels of the area in a meter's colours (saturated, not dark). */
int litPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int lit = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const int top = std::max ({ c.getRed(), c.getGreen(), c.getBlue() });
            const int low = std::min ({ c.getRed(), c.getGreen(), c.getBlue() });
            lit += c.getAlpha() > 200 && top > 90 && top - low > 60 ? 1 : 0;
        }
    return lit;
}

/** Pixels of the area brighter than the view's dark ground. */
int inkPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int ink = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            ink += c.getAlpha() > 200 && c.getBrightness() > 0.45f ? 1 : 0;
        }
    return ink;
}

/** A place of the export's document, doubled to the pictures' pixels. */
juce::Rectangle<int> doubled (const juce::var& place)
{
    return juce::Rectangle<double> ((double) place["x"], (double) place["y"], (double) place["w"], (double) place["h"]).toNearestInt() * 2;
}
} // namespace

TEST (FlagshipProgram, ALiveShotPlaysTheRiffShootsTheEditorPlayingAndEndsTheProgramByItself)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);

    // An export of the same editor to set the shot against: no riff plays there.
    Launch exporter ("VarnelAmp");
    const auto exported = exporter.home.getChildFile ("export");
    {
        qmtest::ScopedEnv to ("VARNELAMP_WEB_EXPORT", exported.getFullPathName().toStdString());
        ASSERT_EQ (exporter.start(), "");
    }
    ASSERT_TRUE (waitForFile (exported.getChildFile ("done.txt"), exporter.child, std::chrono::seconds (120)));
    EXPECT_EQ (exporter.close (std::chrono::seconds (60)), 0);
    const auto doc = juce::JSON::parse (exported.getChildFile ("places.json"));
    const auto cabin = juce::ImageFileFormat::loadFrom (exported.getChildFile ("cabin.png"));
    ASSERT_TRUE (cabin.isValid());

    Launch program ("VarnelAmp");
    const auto shots = program.home.getChildFile ("live");
    const auto riff = program.home.getChildFile ("pluck.wav");
    ASSERT_TRUE (qmtest::writePluckWav (riff, 48000.0, 3.0));
    {
        qmtest::ScopedEnv at ("VARNELAMP_LIVE_SHOT", shots.getFullPathName().toStdString());
        qmtest::ScopedEnv di ("VARNELAMP_LIVE_SHOT_DI", riff.getFullPathName().toStdString());
        qmtest::ScopedEnv scale ("VARNELAMP_LIVE_SHOT_SCALE", std::nullopt);
        ASSERT_EQ (program.start(), "");
    }
    const int status = waitForExit (program.child, std::chrono::seconds (120));
    program.child = 0;
    EXPECT_EQ (status, 0) << "the program ends by itself after the shot";
    EXPECT_EQ (shots.getChildFile ("done.txt").loadFileAsString(), "done");

    const auto live = juce::ImageFileFormat::loadFrom (shots.getChildFile ("live.png"));
    const auto wide = juce::ImageFileFormat::loadFrom (shots.getChildFile ("live-16x9.png"));
    ASSERT_TRUE (live.isValid() && wide.isValid());
    EXPECT_EQ (live.getBounds(), cabin.getBounds()) << "at scale 2, as the export's cabin";
    EXPECT_EQ (wide.getHeight(), live.getHeight() + 196);
    EXPECT_EQ (wide.getWidth(), (int) std::nearbyint (wide.getHeight() * 16.0 / 9.0));
    const int left = (wide.getWidth() - live.getWidth()) / 2;
    for (const auto p : { juce::Point<int> (40, 40), { live.getWidth() / 2, live.getHeight() / 2 } })
        EXPECT_EQ (wide.getPixelAt (left + p.x, 98 + p.y), live.getPixelAt (p.x, p.y).withAlpha ((juce::uint8) 255)) << p.toString();

    // The riff was playing: the IN and OUT meters lit above their floor and the shape view
    // holding a trace, where the export's cabin shows neither.
    for (const char* column : { "inColumn", "outColumn" })
    {
        SCOPED_TRACE (column);
        const auto& meter = doc["places"][column]["meter"];
        const juce::Rectangle<int> area ((int) std::lround (2.0 * (double) meter["x"]), (int) std::lround (2.0 * (double) meter["top"]),
                                         (int) std::lround (2.0 * (double) meter["w"]),
                                         (int) std::lround (2.0 * ((double) meter["bottom"] - (double) meter["top"])));
        ASSERT_GT (area.getWidth() * area.getHeight(), 100);
        EXPECT_GT (litPixels (live, area), 4 * area.getWidth());
        EXPECT_LT (litPixels (cabin, area), area.getWidth());
    }
    const auto view = doubled (doc["places"]["amp"]["shapeBand"]);
    ASSERT_GT (view.getWidth() * view.getHeight(), 1000);
    EXPECT_GT (inkPixels (live, view), inkPixels (cabin, view) + 200) << "a trace in the shape view";
    qmtest::saveShot (live, "varnelamp-live-shot");
}

/** Polls until the condition holds or the time is up; whether it held. */
bool waitFor (const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (! condition())
    {
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return true;
}

/** A key pressed and released on the keyboard, as the focused window gets it. */
void typeKey (Display* display, KeySym key)
{
    const auto code = XKeysymToKeycode (display, key);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    XFlush (display);
}

/** The program's settings file, read now; null when it is not there or not XML. */
std::unique_ptr<juce::XmlElement> settingsOf (const juce::File& file)
{
    return file.existsAsFile() ? juce::parseXML (file) : nullptr;
}

/** A value of the program's settings file, empty when it has none. */
juce::String settingOf (const juce::File& file, const juce::String& key)
{
    if (const auto settings = settingsOf (file))
        for (auto* value : settings->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");
    return {};
}

/** The parameter's element in a saved state, wherever the state keeps it; null for none. */
juce::XmlElement* parameterIn (juce::XmlElement& state, const juce::String& id)
{
    if (state.hasTagName ("PARAM") && state.getStringAttribute ("id") == id)
        return &state;
    for (auto* child : state.getChildIterator())
        if (auto* found = parameterIn (*child, id))
            return found;
    return nullptr;
}

/** The parameter's value in the state the program saved; -1 when it is not there. */
double savedParameter (const juce::File& settingsFile, const juce::String& id)
{
    auto state = savedStateOf (settingsFile);
    auto* parameter = state != nullptr ? parameterIn (*state, id) : nullptr;
    return parameter != nullptr ? parameter->getDoubleAttribute ("value", -1.0) : -1.0;
}

/** Where a console program's settings menu opens and its "Stereo" row lies, measured on a
    console of the test's own made as the program makes it (a standalone processor of the
    product, the same factory folder, a program beside it) at the size it opens at. */
struct SettingsMenuPlaces
{
    juce::Point<int> size;  ///< the console's own size, at which the program opens it too
    juce::Point<int> press; ///< in the console: a bare part of the stage, where a right press opens the menu
    int stereoRow = -1;     ///< the middle of the "Stereo" row down the menu's window
    int height = 0;         ///< the menu's window height, rows and border
    juce::String failure;   ///< why nothing was measured
};

SettingsMenuPlaces measureSettingsMenu (const Product& product)
{
    SettingsMenuPlaces places;
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::StandInProgram program;
    // Some editors ask the framework whether they run as an application (VintryAmp's "Full
    // screen" row), as the program does.
    struct AsAnApplication
    {
        AsAnApplication()
        {
            juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        }
        ~AsAnApplication() { juce::JUCEApplicationBase::createInstance = nullptr; }
    } application;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    AmpProcessor amp (product);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    amp.setRateAndBufferSizeDetails (48000.0, 256);
    amp.prepareToPlay (48000.0, 256);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (amp.createEditorIfNeeded());
        auto* console = dynamic_cast<face::Console*> (editor.get());
        if (console == nullptr)
        {
            places.failure = "the editor is no console";
            return places;
        }
        places.size = { console->getWidth(), console->getHeight() };
        const auto& size = places.size;
        std::optional<juce::PopupMenu> shown;
        juce::PopupMenu::Options options;
        ui::setListAnswerForTests ([&] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& o) {
            shown = menu;
            options = o;
            return 0;
        });
        // A point is bare when the stage itself takes a press there and round it, so that the
        // program's rounding of the pointer to its stage lands on the stage as well.
        auto& stage = console->stage();
        const auto bare = [&stage] (juce::Point<int> at) {
            for (const auto d : { juce::Point<int>(), { -6, -6 }, { 6, -6 }, { -6, 6 }, { 6, 6 } })
                if (stage.getComponentAt (at + d) != &stage)
                    return false;
            return true;
        };
        const auto settingsMenu = [] (const juce::PopupMenu& menu) {
            const auto entries = qmtest::entriesOf (menu);
            for (size_t i = 0; i + 1 < entries.size(); ++i)
                if (entries[i].header && entries[i].text == "OUTPUT")
                    return true;
            return false;
        };
        for (int y = 40; y < face::Console::stageHeight - 40 && places.stereoRow < 0; y += 37)
            for (int x = 40; x < face::Console::stageWidth - 40 && places.stereoRow < 0; x += 37)
            {
                const juce::Point<int> at (x, y);
                if (! bare (at))
                    continue;
                shown.reset();
                console->mouseDown (qmtest::mouseAt (stage, at.toFloat(), qmtest::rightButton));
                if (! shown.has_value() || ! settingsMenu (*shown))
                    continue;
                const auto centres = qmtest::rowCentresOf (*shown, options);
                int width = 0, height = 2 * qmtest::lookOf (options).getPopupMenuBorderSizeWithOptions (options);
                for (const auto& row : qmtest::rowsOf (*shown, options, width))
                    height += row.height;
                const auto entries = qmtest::entriesOf (*shown);
                bool output = false;
                for (size_t i = 0; i < entries.size() && i < centres.size(); ++i)
                {
                    output = entries[i].header ? entries[i].text == "OUTPUT" : output;
                    if (output && entries[i].text == ::choices::stereoMode[1])
                        places.stereoRow = centres[i];
                }
                const float scale = face::Console::fitScale (size.x, size.y);
                places.press = (face::Console::fitOrigin (size.x, size.y) + at.toFloat() * scale).roundToInt();
                places.height = height;
            }
        ui::setListAnswerForTests ({});
        qmtest::settleMenus();
        if (places.stereoRow < 0)
            places.failure = "no bare part of the stage opens a settings menu with a Stereo row";
    }
    amp.releaseResources();
    return places;
}

/** The settings menu opened by a right press at the measured point and its "Stereo" row
    pressed, as a user does, in the running program; an empty text when the menu showed with
    the height measured and closed on the press. The console stands at the bottom of the
    window, centred between its borders, under the window's own bars. */
std::string pickStereo (Display* display, Window window, const SettingsMenuPlaces& places)
{
    const auto wait = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };
    const auto frame = qmtest::screenBoundsOf (display, window);
    const int border = (frame.getWidth() - places.size.x) / 2;
    const int top = frame.getHeight() - border - places.size.y;
    if (border < 0 || top < 0)
        return "a window of " + frame.toString().toStdString() + " cannot hold the console";
    const auto origin = frame.getPosition() + juce::Point<int> (border, top);
    const auto before = qmtest::topWindows (display);
    qmtest::pressAt (display, origin + places.press, wait, 40, 3);
    // A hover's tip may come and go meanwhile: the menu is the new window of the measured height.
    std::optional<qmtest::NewWindow> menu;
    juce::String seen;
    waitFor (
        [&] {
            for (auto w : qmtest::topWindows (display))
                if (std::find (before.begin(), before.end(), w) == before.end())
                {
                    const auto bounds = qmtest::screenBoundsOf (display, w);
                    if (bounds.getHeight() == places.height)
                        menu = qmtest::NewWindow { w, bounds };
                    else if (! seen.contains (bounds.toString()))
                        seen << " " << bounds.toString();
                }
            return menu.has_value();
        },
        std::chrono::seconds (20));
    if (! menu.has_value())
        return "no menu " + std::to_string (places.height) + " high opened; new windows:" + seen.toStdString();
    // The framework's menu takes a release as a choice only a quarter second after it opened,
    // and only once its polling saw the button down: a held press, a moment after.
    wait (300);
    qmtest::pressAt (display, menu->bounds.getPosition() + juce::Point<int> (menu->bounds.getWidth() / 2, places.stereoRow), wait, 400);
    const bool closed = waitFor (
        [&] {
            const auto shown = qmtest::topWindows (display);
            return std::find (shown.begin(), shown.end(), menu->id) == shown.end();
        },
        std::chrono::seconds (10));
    return closed ? std::string() : "the menu stayed open after the press on its Stereo row";
}

/** The product a program plays. */
const Product& productNamed (const std::string& name)
{
    for (const auto* p : { &products::corvane(), &products::tamsel(), &products::ostrel(), &products::kelbry(), &products::vintry(), &products::varnel() })
        if (name == p->name)
            return *p;
    return products::varnel();
}

// The five console programs across restarts: the first start sets the stereo space once; the
// user picks Stereo in the settings menu with the pointer, and a later start keeps it; leaving
// full screen stores the window's place before it, where the next start opens.
class ConsolePrograms : public ::testing::TestWithParam<const char*>
{
};

TEST_P (ConsolePrograms, KeepTheStereoModeAndTheWindowsPlaceAcrossRestarts)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    Launch program (GetParam());
    const auto& name = program.name;
    const auto settingsFile = program.home.getChildFile (".config/" + juce::String (name) + ".settings");
    ASSERT_EQ (program.start(), "");
    auto* display = program.display;

    // The first start stores the flag (the file is written a few seconds after a change).
    EXPECT_TRUE (waitFor ([&] { return settingOf (settingsFile, "stereoSpaceSet") == "1"; }, std::chrono::seconds (30)))
        << "stereoSpaceSet stored at the first start";
    EXPECT_TRUE (settingOf (settingsFile, "windowX").isEmpty()) << "nothing has stored the place yet";

    // The user moves the window, goes full screen and comes back.
    const juce::Point<int> moved { 140, 96 };
    XMoveWindow (display, program.window, moved.x, moved.y);
    XSync (display, False);
    ASSERT_TRUE (waitFor ([&] { return qmtest::screenBoundsOf (display, program.window).getPosition() == moved; }, std::chrono::seconds (10)))
        << qmtest::screenBoundsOf (display, program.window).toString();
    const auto normal = qmtest::screenBoundsOf (display, program.window);
    const int screenWidth = DisplayWidth (display, DefaultScreen (display));
    // A middle-button click in the middle of the scene gives the console the keyboard, as a
    // user's click would; that button does nothing there.
    XSetInputFocus (display, program.window, RevertToPointerRoot, CurrentTime);
    XTestFakeMotionEvent (display, -1, normal.getCentreX(), normal.getCentreY(), CurrentTime);
    XTestFakeButtonEvent (display, 2, True, CurrentTime);
    XTestFakeButtonEvent (display, 2, False, CurrentTime);
    XSync (display, False);
    ASSERT_TRUE (waitFor (
        [&] {
            typeKey (display, XK_F11);
            return waitFor ([&] { return qmtest::screenBoundsOf (display, program.window).getWidth() == screenWidth; }, std::chrono::seconds (2));
        },
        std::chrono::seconds (30)))
        << "F11 takes the program to full screen: " << qmtest::screenBoundsOf (display, program.window).toString();
    typeKey (display, XK_Escape);
    EXPECT_TRUE (waitFor ([&] { return qmtest::screenBoundsOf (display, program.window).getWidth() < screenWidth; }, std::chrono::seconds (20)))
        << "Escape leaves full screen";
    // Stored as it left full screen, while the program runs on.
    EXPECT_TRUE (waitFor (
        [&] {
            return settingOf (settingsFile, "windowX") == juce::String (moved.x)
                   && settingOf (settingsFile, "windowY") == juce::String (moved.y);
        },
        std::chrono::seconds (30)))
        << "windowX " << settingOf (settingsFile, "windowX") << ", windowY " << settingOf (settingsFile, "windowY");
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
    EXPECT_DOUBLE_EQ (savedParameter (settingsFile, "stereo_mode"), 2.0) << "the first start's stereo space";

    ASSERT_EQ (program.start(), "");
    EXPECT_TRUE (waitFor ([&] { return qmtest::screenBoundsOf (display, program.window).getPosition() == moved; }, std::chrono::seconds (20)))
        << "the next start opens where the window was: " << qmtest::screenBoundsOf (display, program.window).toString();
    // The user picks Stereo in the settings menu and quits.
    const auto menu = measureSettingsMenu (productNamed (name));
    ASSERT_TRUE (menu.failure.isEmpty()) << menu.failure;
    EXPECT_EQ (pickStereo (display, program.window, menu), "");
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
    EXPECT_DOUBLE_EQ (savedParameter (settingsFile, "stereo_mode"), 1.0) << "the mode the user picked";

    // The start after keeps it.
    ASSERT_EQ (program.start(), "");
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
    EXPECT_DOUBLE_EQ (savedParameter (settingsFile, "stereo_mode"), 1.0) << "a later start keeps the user's mode";
    EXPECT_EQ (settingOf (settingsFile, "stereoSpaceSet"), "1");
}

TEST_P (ConsolePrograms, StartAndQuitWhenTheirSettingsFileCannotBeWritten)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    Launch program (GetParam());
    // A folder stands where the settings file would be.
    const auto settingsFile = program.home.getChildFile (".config/" + juce::String (program.name) + ".settings");
    ASSERT_TRUE (settingsFile.createDirectory());
    ASSERT_EQ (program.start(), "");
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
    EXPECT_TRUE (settingsFile.isDirectory()) << "the folder is left as it was";
}

// CorvaneAmp's program: the pointer resting on the compressor knob brings up the COMP tag.
TEST (CorvaneProgram, RestingOnTheCompressorKnobShowsItsTag)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    Launch program ("CorvaneAmp");
    ASSERT_EQ (program.start(), "");
    auto* display = program.display;

    // The editor, 1024 x 576, fills the window below the program's bars within an even frame.
    juce::Image image;
    juce::Rectangle<int> stage;
    const auto look = [&] {
        image = grab (display, program.window);
        const int border = (image.getWidth() - 1024) / 2;
        stage = { border, image.getHeight() - border - 576, 1024, 576 };
        return image.getClippedImage (stage);
    };
    const auto move = [&] (juce::Point<int> p) {
        int x = 0, y = 0;
        Window under = 0;
        XTranslateCoordinates (display, program.window, DefaultRootWindow (display), stage.getX() + p.x, stage.getY() + p.y, &x,
                               &y, &under);
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XSync (display, False);
    };

    // Away from every part first (the pointer may still rest where an earlier run left it),
    // until the cabin shows.
    look();
    move ({ 512, 150 });
    juce::Image before;
    ASSERT_TRUE (waitFor (
        [&] {
            move ({ 512, 150 });
            before = look();
            return qmtest::shareNear (before, { 0, 0, 1024, 576 }, juce::Colours::black, 8) < 0.6
                   && qmtest::corvaneTag::tagShare (before) < 0.2;
        },
        std::chrono::seconds (60)))
        << "the cabin without a tag while the pointer rests on the sky";

    move (qmtest::corvaneTag::compKnob());
    juce::Image after;
    double share = 0.0;
    // The program may be busy with the sky's first frames on a loaded software renderer: the
    // move is sent again until the tag shows.
    waitFor (
        [&] {
            move (qmtest::corvaneTag::compKnob());
            after = look();
            share = qmtest::corvaneTag::tagShare (after);
            return share > 0.3;
        },
        std::chrono::seconds (60));
    qmtest::saveShot (after, "CorvaneAmp-standalone-comp-tag");
    EXPECT_GT (share, 0.3) << "the COMP tag over the knob";
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
}

/** The Corvane editor's DELAY fader and cabinet screen as an editor of the test's own, made as
    the program makes it (a standalone processor of the product over the same factory folder),
    lays them out: their places on the stage, their faders' travels, the screen's cabinets. */
struct CorvaneControlPlaces
{
    juce::Point<int> size;                  ///< the editor's own size, at which the program opens it
    juce::Rectangle<int> delay, screen;     ///< on the stage
    face::ColumnFader::Travel delayTravel;  ///< from the fader's top
    face::ColumnFader::Travel screenTravel; ///< from the screen fader's right end
    int screenFaderWidth = 0;
    int cabinets = 0;     ///< the cabinets the screen steps over
    int chosen = -1;      ///< the one chosen at the start
    juce::String failure; ///< why nothing was measured
};

CorvaneControlPlaces measureCorvaneControls()
{
    CorvaneControlPlaces places;
    juce::ScopedJuceInitialiser_GUI gui;
    qmtest::StandInProgram program;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    AmpProcessor amp (products::corvane());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    amp.setRateAndBufferSizeDetails (48000.0, 256);
    amp.prepareToPlay (48000.0, 256);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (amp.createEditorIfNeeded());
        if (auto* corvane = dynamic_cast<halvor::HalvorEditor*> (editor.get()))
        {
            places.size = { editor->getWidth(), editor->getHeight() };
            places.delay = corvane->delayFader.getBounds();
            places.delayTravel = corvane->delayFader.travel();
            auto& screen = corvane->cabinetScreen;
            places.screen = screen.getBounds();
            places.screenTravel = screen.fader().travel();
            places.screenFaderWidth = screen.fader().getWidth();
            places.cabinets = screen.count;
            places.chosen = screen.indexSource ? screen.indexSource() : -1;
        }
        else
            places.failure = "the editor is no Corvane editor";
    }
    amp.releaseResources();
    return places;
}

/** Where a stage point of a console editor of this size lies on the screen: the editor stands
    at the bottom of the program's window, centred between its borders, its stage fitted in it. */
juce::Point<int> stageOnScreen (Display* display, Window window, juce::Point<int> size, juce::Point<float> stagePoint)
{
    const auto frame = qmtest::screenBoundsOf (display, window);
    const int border = (frame.getWidth() - size.x) / 2;
    const int top = frame.getHeight() - border - size.y;
    const float scale = face::Console::fitScale (size.x, size.y);
    return frame.getPosition() + juce::Point<int> (border, top) + (face::Console::fitOrigin (size.x, size.y) + stagePoint * scale).roundToInt();
}

/** A left-button drag through XTEST from one screen point to another in even steps, let go at
    the end when release. The server queues the events, so the program takes them in order
    however busy it is. */
void dragOnScreen (Display* display, juce::Point<int> from, juce::Point<int> to, bool release)
{
    XTestFakeMotionEvent (display, -1, from.x, from.y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i)
    {
        const auto p = from + (to - from) * i / steps;
        XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
    }
    if (release)
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
}

/** The editor's area of the program's window once it shows what the condition (given the whole
    grab and the editor's place in it) asks; an invalid image when it did not within the time. */
juce::Image editorOnceShowing (Launch& program, juce::Point<int> size, const std::function<bool (const juce::Image&, juce::Rectangle<int>)>& shown,
                               std::chrono::seconds limit)
{
    juce::Image editor;
    const bool seen = waitFor (
        [&] {
            const auto image = grab (program.display, program.window);
            const int border = (image.getWidth() - size.x) / 2;
            const juce::Rectangle<int> stage { border, image.getHeight() - border - size.y, size.x, size.y };
            editor = image.getClippedImage (stage);
            return image.isValid() && shown (image, stage);
        },
        limit);
    return seen ? editor : juce::Image();
}

/** The editor's area once it has painted its parts (the window no longer the black of the first
    frames), when it takes the pointer. */
juce::Image waitForTheCorvaneEditor (Launch& program, juce::Point<int> size)
{
    return editorOnceShowing (
        program, size, [] (const juce::Image& image, juce::Rectangle<int> stage) { return qmtest::shareNear (image, stage, juce::Colours::black, 8) < 0.6; },
        std::chrono::seconds (90));
}

/** The drawn cabinet a channel of the saved state has chosen; -1 when none has chosen one. */
int savedCabinetSlot (const juce::File& settingsFile)
{
    const auto state = savedStateOf (settingsFile);
    if (state == nullptr)
        return -1;
    int slot = -1;
    std::function<void (const juce::XmlElement&)> look = [&] (const juce::XmlElement& e) {
        if (e.hasAttribute ("cabinet_slot"))
            slot = e.getIntAttribute ("cabinet_slot", -1);
        for (auto* child : e.getChildIterator())
            look (*child);
    };
    look (*state);
    return slot;
}

// CorvaneAmp's program with the pointer of the X server: a drag of DELAY from its handle moves
// the program's "delay_mix" by the drag's share of the fader's travel; with the cabinet saved
// off, a drag across the cabinet screen leaves it off while the button is held (the program
// closed mid-drag saves it so) and switches it on with the last cabinet passed at the release.
// The program keeps no record of gestures (its undo steps follow stillness, not gestures), so
// the one gesture is the hosts' tests' to show.
TEST (CorvaneProgram, ADelayDragMovesTheMixByItsTravelAndACabinetPickSwitchesTheCabinetOnAtTheRelease)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    Launch program ("CorvaneAmp");
    const auto settingsFile = program.home.getChildFile (".config/CorvaneAmp.settings");
    // A first start leaves the state the program saves; the cabinet is switched off in it.
    ASSERT_EQ (program.start(), "");
    // Measured while the launch's connection holds the server: the framework's own, closed
    // last, would make the server reset, and refuse the next program meanwhile.
    const auto places = measureCorvaneControls();
    ASSERT_TRUE (places.failure.isEmpty()) << places.failure;
    // Where the editor's table puts them.
    EXPECT_EQ (places.delay, juce::Rectangle<int> (1062, 789, 40, 116));
    EXPECT_EQ (places.screen, juce::Rectangle<int> (1244, 797, 220, 12));
    ASSERT_GE (places.cabinets, 2);
    ASSERT_GE (places.chosen, 0);
    // Closed once it has shown its editor: a close asked in its first moments may go unheard.
    ASSERT_TRUE (waitForTheCorvaneEditor (program, places.size).isValid()) << "the editor does not show";
    ASSERT_EQ (program.close (std::chrono::seconds (60)), 0);
    {
        auto state = savedStateOf (settingsFile);
        ASSERT_NE (state, nullptr);
        auto* cabOn = parameterIn (*state, "cab_on");
        ASSERT_NE (cabOn, nullptr);
        cabOn->setAttribute ("value", 0.0);
        ASSERT_TRUE (replaceSavedState (settingsFile, *state));
    }
    const double mixAtStart = savedParameter (settingsFile, "delay_mix");
    ASSERT_GE (mixAtStart, 0.0);
    ASSERT_EQ (savedParameter (settingsFile, "cab_on"), 0.0);

    auto* display = program.display;
    const float scale = face::Console::fitScale (places.size.x, places.size.y);
    const auto onScreen = [&] (juce::Point<float> stagePoint) { return stageOnScreen (display, program.window, places.size, stagePoint); };
    const float delaySpan = places.delayTravel.end - places.delayTravel.start;
    ASSERT_GT (delaySpan, 20.0f);
    // The handle's middle at a mix, on the stage.
    const auto delayHandle = [&] (double mix) {
        return juce::Point<float> ((float) places.delay.getCentreX(),
                                   (float) places.delay.getY() + places.delayTravel.end - delaySpan * (float) (mix / 100.0));
    };
    // A rise of 30 pixels is 30 / scale stage units, rounded as the fader reads the drag.
    constexpr int rise = 30;
    const double expectedMix = 100.0 * std::clamp (mixAtStart / 100.0 + std::round (rise / scale) / delaySpan, 0.0, 1.0);
    ASSERT_LT (expectedMix, 99.0) << "the drag stays within the travel";
    const double oneUnit = 100.0 / delaySpan;

    // The screen fader's handle at a cabinet, and a point past the end the drag goes to.
    const float screenSpan = places.screenTravel.end - places.screenTravel.start;
    ASSERT_GT (screenSpan, 20.0f);
    const auto screenAt = [&] (double value) {
        return juce::Point<float> ((float) places.screen.getX() + (float) places.screenFaderWidth - places.screenTravel.end + screenSpan * (float) value,
                                   (float) places.screen.getCentreY());
    };
    const int last = places.cabinets - 1;
    const int picked = places.chosen < last ? last : 0;
    const auto cabinetFrom = screenAt ((double) places.chosen / last);
    const auto cabinetTo = screenAt (picked == last ? 1.0 : 0.0).translated (picked == last ? 12.0f : -12.0f, 0.0f);

    // The second start: DELAY dragged up from its handle and let go; then the cabinet screen
    // pressed on its handle and dragged past the other cabinets, and the program closed with the
    // button still down.
    ASSERT_EQ (program.start(), "");
    ASSERT_TRUE (waitForTheCorvaneEditor (program, places.size).isValid()) << "the editor does not show";
    const auto press = onScreen (delayHandle (mixAtStart));
    dragOnScreen (display, press, press.translated (0, -rise), true);
    // The picture after the drag, with the cabin's art once it has come (a loaded machine's
    // renderer may take long over the light pictures; the shot is taken either way).
    const auto art = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, "CorvaneAmp", "dashboard_dirty.webp");
    auto after = editorOnceShowing (
        program, places.size,
        [&] (const juce::Image& image, juce::Rectangle<int> stage) { return qmtest::viewOfCorvane (image, stage, art).like >= 0.5; },
        std::chrono::seconds (60));
    if (! after.isValid())
        after = waitForTheCorvaneEditor (program, places.size);
    const auto shot = qmtest::saveShot (after, "CorvaneAmp-standalone-delay-drag");
    std::cout << "screenshot: " << shot.getFullPathName() << std::endl;
    dragOnScreen (display, onScreen (cabinetFrom), onScreen (cabinetTo), false);
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    EXPECT_NEAR (savedParameter (settingsFile, "delay_mix"), expectedMix, oneUnit)
        << "from " << mixAtStart << " by " << std::round (rise / scale) << " units of a travel of " << delaySpan;
    EXPECT_EQ (savedParameter (settingsFile, "cab_on"), 0.0) << "nothing chosen before the release";
    const int slotAtStart = savedCabinetSlot (settingsFile);
    EXPECT_TRUE (slotAtStart < 0 || slotAtStart == places.chosen) << "no cabinet chosen before the release: " << slotAtStart;
    const double mixDragged = savedParameter (settingsFile, "delay_mix");

    // The third start: the same cabinet drag, let go.
    ASSERT_EQ (program.start(), "");
    ASSERT_TRUE (waitForTheCorvaneEditor (program, places.size).isValid()) << "the editor does not show";
    dragOnScreen (display, onScreen (cabinetFrom), onScreen (cabinetTo), true);
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
    EXPECT_EQ (savedParameter (settingsFile, "cab_on"), 1.0) << "the pick switches the cabinet on";
    EXPECT_EQ (savedCabinetSlot (settingsFile), picked) << "the last cabinet the drag passed is chosen";
    EXPECT_DOUBLE_EQ (savedParameter (settingsFile, "delay_mix"), mixDragged) << "the mix as the last start left it";
}

// CorvaneAmp's program opens its cabin editor under the program's bars: once shown, its window
// rows hold the sky on OpenGL and its panel the factory folder's cabin art; the telegraph lever
// pulled to DIRTY through the X server sets the channel (the program keeps it in its saved
// state), and the sky leaves the storm for the brighter calm.
TEST (DashboardPrograms, CorvaneShowsItsSkyAndItsLeverSwitchesTheChannel)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    // The cabin's art in CLEAN's light (the second of the cabin's lights).
    const auto art = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, "CorvaneAmp", "dashboard_dirty.webp");
    ASSERT_TRUE (art.isValid());
    Launch program ("CorvaneAmp");
    ASSERT_EQ (program.start(), "");
    const auto shown = Clock::now();
    int event, error, major, minor;
    if (! XTestQueryExtension (program.display, &event, &error, &major, &minor))
        GTEST_SKIP() << "the display has no XTEST extension";

    // The editor, 1024 x 576, fills the window below the program's bars within an even frame.
    juce::Image image;
    juce::Rectangle<int> stage;
    qmtest::CorvaneView view;
    const auto look = [&] {
        image = grab (program.display, program.window);
        const int border = (image.getWidth() - 1024) / 2;
        stage = { border, image.getHeight() - border - 576, 1024, 576 };
        view = qmtest::viewOfCorvane (image, stage, art);
    };
    do
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        look();
    } while (Clock::now() - shown < std::chrono::seconds (120) && (view.like < 0.5 || ! view.sky.empty()));
    const double seconds = std::chrono::duration<double> (Clock::now() - shown).count();
    ASSERT_TRUE (image.isValid());
    qmtest::saveShot (image, "CorvaneAmp-standalone");
    EXPECT_GE (view.like, 0.5) << "the cabin's panel does not show";
    EXPECT_EQ (view.sky, "") << "the sky on OpenGL in the window";
    // The wait is bounded by the 20 s the bench confirms on two cores; beside other GL tests
    // a loaded software renderer takes longer (over a minute for the world's build beside a
    // sanitizer build), so it is only recorded here.
    RecordProperty ("sky_seconds", std::to_string (seconds));

    // The lever's knob pressed on CLEAN and pulled down past DIRTY, in the root's coordinates.
    const auto place = qmtest::screenBoundsOf (program.display, program.window);
    const double s = 1024.0 / 1672.0;
    const auto at = juce::Point<double> (210.0 * s, 842.0 * s).roundToInt() + stage.getPosition() + place.getPosition();
    const auto move = [&] (juce::Point<int> p) {
        XTestFakeMotionEvent (program.display, -1, p.x, p.y, CurrentTime);
        XSync (program.display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (40));
    };
    const double storm = view.brightness;
    move (at);
    XTestFakeButtonEvent (program.display, 1, True, CurrentTime);
    XSync (program.display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    for (int dy = 4; dy <= 40; dy += 4)
        move (at.translated (0, dy));
    XTestFakeButtonEvent (program.display, 1, False, CurrentTime);
    XSync (program.display, False);
    waitFor (
        [&] {
            look();
            return view.brightness >= storm + 40.0;
        },
        std::chrono::seconds (30));
    qmtest::saveShot (image, "CorvaneAmp-standalone-dirty");
    EXPECT_GE (view.brightness, storm + 40.0) << "the sky stays in the storm";
    const auto settingsFile = program.home.getChildFile (".config/CorvaneAmp.settings");
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
    EXPECT_DOUBLE_EQ (savedParameter (settingsFile, "halvor_channel"), 1.0) << "the lever chose DIRTY";
}

// CorvaneAmp's program on bad ground: on a display without GLX, and with the art folder
// override holding undecodable wheels, it still opens the CPU cabin (the panel as the
// art has it, the window neither black nor the sky on OpenGL), and the lever still sets the
// channel it saves.
void corvaneProgramOnTheCpu (bool glx)
{
    qmtest::ScopedDisplay screen (glx);
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    qmtest::TempDir dir;
    const juce::File artDir (juce::String (dir.path().string()));
    // Both lights' wheels: a software renderer's world opens settled in the storm, whose light
    // is the dirty set's, and the clean one is not read until the calm.
    for (const char* name : { "wheel_clean.webp", "wheel_dirty.webp" })
        ASSERT_TRUE (artDir.getChildFile (name).replaceWithText ("RIFF not a picture"));
    qmtest::ScopedEnv artOverride ("HALVOR_ART_DIR", glx ? std::optional<std::string> (artDir.getFullPathName().toStdString()) : std::nullopt);
    const auto art = qmtest::factoryPicture (QM_FACTORY_BUILD_DIR, "CorvaneAmp", "dashboard_dirty.webp");
    ASSERT_TRUE (art.isValid());
    Launch program ("CorvaneAmp");
    ASSERT_EQ (program.start(), "");
    const auto shown = Clock::now();
    int event, error, major, minor;
    ASSERT_TRUE (XTestQueryExtension (program.display, &event, &error, &major, &minor));

    juce::Image image;
    juce::Rectangle<int> stage;
    qmtest::CorvaneView view;
    double dark = 1.0;
    // Past the cabin's 3 s wait for a sky that cannot show.
    do
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        image = grab (program.display, program.window);
        const int border = (image.getWidth() - 1024) / 2;
        stage = { border, image.getHeight() - border - 576, 1024, 576 };
        view = qmtest::viewOfCorvane (image, stage, art);
        dark = qmtest::shareNear (image, qmtest::corvaneWindowIn (stage), juce::Colours::black, 8);
    } while ((view.like < 0.5 || dark > 0.3 || Clock::now() - shown < std::chrono::seconds (8)) && Clock::now() - shown < std::chrono::seconds (60));
    qmtest::saveShot (image, glx ? "CorvaneAmp-standalone-broken-wheel" : "CorvaneAmp-standalone-no-glx");
    EXPECT_GE (view.like, 0.5) << "the CPU cabin's panel does not show";
    EXPECT_LT (dark, 0.3) << "the window is black";
    EXPECT_NE (view.sky, "") << "the sky on OpenGL cannot show here";

    const auto place = qmtest::screenBoundsOf (program.display, program.window);
    const double s = 1024.0 / 1672.0;
    const auto at = juce::Point<double> (210.0 * s, 842.0 * s).roundToInt() + stage.getPosition() + place.getPosition();
    const auto move = [&] (juce::Point<int> p) {
        XTestFakeMotionEvent (program.display, -1, p.x, p.y, CurrentTime);
        XSync (program.display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (40));
    };
    move (at);
    XTestFakeButtonEvent (program.display, 1, True, CurrentTime);
    XSync (program.display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    for (int dy = 4; dy <= 40; dy += 4)
        move (at.translated (0, dy));
    XTestFakeButtonEvent (program.display, 1, False, CurrentTime);
    XSync (program.display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto settingsFile = program.home.getChildFile (".config/CorvaneAmp.settings");
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
    EXPECT_DOUBLE_EQ (savedParameter (settingsFile, "halvor_channel"), 1.0) << "the lever chose DIRTY";
}

TEST (DashboardPrograms, CorvaneOpensOnTheCpuWithoutGlx)
{
    corvaneProgramOnTheCpu (false);
}

TEST (DashboardPrograms, CorvaneOpensOnTheCpuWithAnUndecodableWheel)
{
    corvaneProgramOnTheCpu (true);
}

INSTANTIATE_TEST_SUITE_P (Five, ConsolePrograms, ::testing::Values ("CorvaneAmp", "TamselAmp", "OstrelAmp", "KelbryAmp", "VintryAmp"),
                          [] (const auto& tested) { return std::string (tested.param); });

INSTANTIATE_TEST_SUITE_P (Three, DashboardPrograms, ::testing::Values ("TamselAmp", "OstrelAmp", "KelbryAmp"),
                          [] (const auto& tested) { return std::string (tested.param); });

INSTANTIATE_TEST_SUITE_P (Six, Programs,
                          ::testing::Values ("VarnelAmp", "CorvaneAmp", "TamselAmp", "OstrelAmp", "KelbryAmp", "VintryAmp"),
                          [] (const auto& tested) { return std::string (tested.param); });
} // namespace

// CorvaneAmp's program under the display exports its face through VARNELAMP_WEB_EXPORT: the
// document with the Corvane world, the stills and posters, "done.txt" last; the software
// renderer's frames make it take minutes.
TEST (CorvaneProgram, AWholeWebExportEndsWithDone)
{
    qmtest::ScopedDisplay screen;
    QM_SKIP_WITHOUT_DISPLAY (screen);
    qmtest::ScopedEnv factory (mirelka::appkit::factoryFolderVariable, std::string (QM_FACTORY_BUILD_DIR));
    Launch program ("CorvaneAmp");
    const auto exported = program.home.getChildFile ("export");
    {
        qmtest::ScopedEnv to ("VARNELAMP_WEB_EXPORT", exported.getFullPathName().toStdString());
        ASSERT_EQ (program.start(), "");
    }
    ASSERT_TRUE (waitForFile (exported.getChildFile ("done.txt"), program.child, std::chrono::seconds (600)));
    EXPECT_EQ (program.close (std::chrono::seconds (60)), 0);
    const auto doc = juce::JSON::parse (exported.getChildFile ("places.json"));
    ASSERT_TRUE (doc.isObject());
    EXPECT_EQ (doc["emblemFace"].size(), 48);
    EXPECT_EQ ((int) doc["world"]["gears"], 2);
    EXPECT_EQ (doc["world"]["columns"].size(), 3);
    EXPECT_EQ (doc["posters"].size(), 3);
    EXPECT_TRUE (exported.getChildFile ("still.webp").existsAsFile());
    EXPECT_TRUE (exported.getChildFile ("poster-still.webp").existsAsFile());
    EXPECT_TRUE (exported.getChildFile ("sprites/emblem-lit.webp").existsAsFile());
}
