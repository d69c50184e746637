// Each product's editor as a host runs it: made by createEditor on a real, prepared processor
// on the build's factory data, shown in a window of a private Xvfb (Mesa's software GL), while
// the processor plays the demo riff on a thread of its own in 64-frame blocks paced at 48 kHz
// (a plucked riff of the bench's own, written where the processor looks for the first riff),
// at a host's real-time priority (SCHED_FIFO; the output says so, or notes the refusal).
// Per product it reports the process's CPU time (every thread, llvmpipe's included) per second
// of wall time with the editor open and closed, playing and idle; the frames the X server sees
// drawn per second and the windscreen's own scene frames per second, open and playing; the time from createEditor to the first frame that shows the dashboard;
// and the audio blocks' times at the 50th, 99th and 99.9th percentiles with the editor open
// against closed, in interleaved segments so that a loaded machine's drift falls on both.
// Run on demand: build/release/bench/editor_cpu [seconds per segment] [rounds] [product...];
// with EDITOR_CPU_SHOTS naming a folder it saves each editor's window at its first dashboard
// frame and at the end of its first open segment; EDITOR_CPU_SETTLE (seconds, 2 unless set)
// is how long an opened editor runs before its windows are measured, so that a windscreen's
// scale steps and its fall to the "1993" view (about 16 s on a software renderer) lie behind.

#include "appkit/Folders.h"
#include "gl/Windscreen.h"
#include "processor/AmpProcessor.h"
#include "processor/ConstantTables.h"
#include "products/Products.h"
#include "support/ui/ScopedDisplay.h"
#include "support/ui/WindowGrab.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double cpuSeconds()
{
    rusage use {};
    ::getrusage (RUSAGE_SELF, &use);
    return (double) use.ru_utime.tv_sec + (double) use.ru_utime.tv_usec * 1e-6 + (double) use.ru_stime.tv_sec
           + (double) use.ru_stime.tv_usec * 1e-6;
}

double wallSeconds()
{
    return std::chrono::duration<double> (Clock::now().time_since_epoch()).count();
}

} // namespace

namespace juce
{
// The event loop's own step, as JUCE's plug-in message thread and runDispatchLoop call it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
/** Runs the message loop as a host's does: asleep in poll until a message or an X event comes.
    runDispatchLoopUntil sleeps 1 ms between polls instead, and that polling was most of the
    closed, idle figure. The processor's 33 ms timer bounds the overshoot past the end. */
void pump (double seconds)
{
    const double end = wallSeconds() + seconds;
    while (wallSeconds() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** The priority a host gives its audio thread: SCHED_FIFO, as JACK's clients and JUCE's own
    ALSA device thread run, high enough to come before the editor's threads (the message
    thread's and the GL rasteriser's, all at ordinary priority). */
constexpr int audioPriority = 80;

/** Puts the calling thread at the host's audio priority: 0, or the error that refused it (the
    thread then keeps its ordinary priority). */
int runAtAudioPriority()
{
    sched_param param {};
    param.sched_priority = audioPriority;
    return ::pthread_setschedparam (::pthread_self(), SCHED_FIFO, &param);
}

/** The processor's host thread: 64-frame blocks due every 64 / 48000 s, each one timed, at a
    host's real-time priority where the system allows it. */
class AudioThread
{
public:
    explicit AudioThread (AmpProcessor& p) : processor (p)
    {
        times.resize (1 << 22);
        thread = std::thread ([this] {
            runAtAudioPriority();
            run();
        });
    }
    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> hold (wake);
            quit = true;
        }
        woken.notify_all();
        thread.join();
    }

    /** Blocks after this call go to the bin (0 closed, 1 open); -1 times none. */
    void record (int bin) { recording.store (bin); }
    void setRunning (bool shouldRun)
    {
        {
            const std::lock_guard<std::mutex> hold (wake);
            running.store (shouldRun);
        }
        woken.notify_all();
    }
    std::vector<float> bin (int b) const
    {
        std::vector<float> out;
        const auto n = std::min<size_t> (written.load(), times.size());
        for (size_t i = 0; i < n; ++i)
            if (bins[i] == b)
                out.push_back (times[i]);
        return out;
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        bins.resize (times.size());
        const auto period = std::chrono::nanoseconds (64'000'000'000LL / 48000);
        auto due = Clock::now();
        while (! quit)
        {
            if (! running)
            {
                // A stopped host calls no block: the thread sleeps until it runs again, so
                // the idle figures count no polling of the bench's own.
                std::unique_lock<std::mutex> hold (wake);
                woken.wait (hold, [this] { return running.load() || quit.load(); });
                due = Clock::now();
                continue;
            }
            buffer.clear();
            const auto start = Clock::now();
            processor.processBlock (buffer, midi);
            const auto took = std::chrono::duration<float, std::micro> (Clock::now() - start).count();
            const int b = recording.load();
            if (b >= 0)
            {
                const auto i = written.load();
                if (i < times.size())
                {
                    times[i] = took;
                    bins[i] = (std::int8_t) b;
                    written.store (i + 1);
                }
            }
            due += period;
            if (Clock::now() < due)
                std::this_thread::sleep_until (due);
            else
                due = Clock::now();
        }
    }

    AmpProcessor& processor;
    std::vector<float> times;
    std::vector<std::int8_t> bins;
    std::atomic<size_t> written { 0 };
    std::atomic<int> recording { -1 };
    std::atomic<bool> running { true }, quit { false };
    std::mutex wake;
    std::condition_variable woken;
    std::thread thread;
};

/** Counts the frames the X server is asked to show: damage anywhere on the display (the
    bench's window is the only one), one frame per burst at least 3 ms after the last. */
class FrameCounter
{
public:
    FrameCounter()
    {
        display = qmtest::openDisplayPatiently();
        int error = 0;
        if (display == nullptr || ! XDamageQueryExtension (display, &eventBase, &error))
            return;
        damage = XDamageCreate (display, DefaultRootWindow (display), XDamageReportNonEmpty);
        XFlush (display);
        thread = std::thread ([this] { run(); });
    }
    ~FrameCounter()
    {
        quit = true;
        if (thread.joinable())
            thread.join();
        if (display != nullptr)
            XCloseDisplay (display);
    }
    int count() const { return frames.load(); }

private:
    void run()
    {
        double last = 0.0;
        while (! quit)
        {
            pollfd fd { ConnectionNumber (display), POLLIN, 0 };
            if (XPending (display) == 0 && ::poll (&fd, 1, 50) <= 0)
                continue;
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
                if (event.type != eventBase + XDamageNotify)
                    continue;
                XDamageSubtract (display, damage, None, None);
                const double now = wallSeconds();
                if (now - last > 0.003)
                    frames.fetch_add (1);
                last = now;
            }
        }
    }

    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
    std::atomic<int> frames { 0 };
    std::atomic<bool> quit { false };
    std::thread thread;
};

/** The dashboard is shown when most chosen points below the glass (the lower 40 % of the
    editor, where every editor's controls are) are no longer the unpainted window's black
    (the darkest face, the missing-pictures note, is a few steps above it). */
bool dashboardShown (Display* display, juce::Component& editor)
{
    const auto window = (unsigned long) (juce::pointer_sized_uint) editor.getWindowHandle();
    const int w = editor.getWidth(), h = editor.getHeight();
    int lit = 0, points = 0;
    for (float fx : { 0.1f, 0.3f, 0.5f, 0.7f, 0.9f })
        for (float fy : { 0.65f, 0.8f, 0.95f })
        {
            const auto image = qmtest::grabWindow (display, window, { (int) (fx * (float) w), (int) (fy * (float) h), 1, 1 });
            ++points;
            if (image.isValid())
            {
                const auto c = image.getPixelAt (0, 0);
                if (std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) > 3)
                    ++lit;
            }
        }
    return lit * 3 >= points * 2;
}

void shot (Display* display, juce::Component& editor, const juce::String& name)
{
    const char* folder = std::getenv ("EDITOR_CPU_SHOTS");
    if (folder == nullptr || *folder == 0)
        return;
    const auto image = qmtest::grabWindow (display, (unsigned long) (juce::pointer_sized_uint) editor.getWindowHandle());
    const auto path = juce::File (folder).getChildFile (name + ".png");
    path.deleteFile();
    if (juce::FileOutputStream out (path); image.isValid() && out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

/** What the editor's glass showed at the end of its open, playing segment: the view, its
    render scale and its status ("-" without a windscreen), so that a figure says whether it
    was taken of the GPU view or after its fall to the "1993" view. */
scenery::Windscreen* windscreenIn (juce::Component& c)
{
    if (auto* w = dynamic_cast<scenery::Windscreen*> (&c))
        return w;
    for (auto* child : c.getChildren())
        if (auto* w = windscreenIn (*child))
            return w;
    return nullptr;
}

/** The scene frames the editor's windscreen has timed so far, -1 without one. */
double sceneFramesOf (juce::Component& editor)
{
    auto* windscreen = windscreenIn (editor);
    return windscreen != nullptr ? (double) windscreen->renderSide.ringWritten.load() : -1.0;
}

juce::String glassState (juce::Component& editor)
{
    auto* windscreen = windscreenIn (editor);
    if (windscreen == nullptr)
        return "-";
    const auto s = windscreen->stats();
    static const char* const views[] = { "GPU", "1993", "still" };
    return juce::String (views[std::clamp ((int) s.view, 0, 2)]) + " " + juce::String (s.scale, 2)
           + (s.status.isNotEmpty() ? " (" + s.status + ")" : juce::String());
}

float percentile (std::vector<float> v, double p)
{
    if (v.empty())
        return 0.0f;
    std::sort (v.begin(), v.end());
    const auto i = (size_t) std::min ((double) v.size() - 1.0, p / 100.0 * (double) v.size());
    return v[i];
}

/** The demo riffs are not part of the build: the first riff of each list, written into the
    bench's own home where the processor looks for it, is a plucked line of our own (a
    Karplus-Strong string, eight notes a bar at 120 beats a minute, peaks near -6 dBFS), so
    that "playing" plays a note-rich signal through every block instead of silence. */
bool writeRiffs()
{
    constexpr double rate = 48000.0;
    const double notesHz[] { 82.41, 82.41, 123.47, 110.0, 82.41, 146.83, 130.81, 98.0 };
    const int noteLength = (int) (rate * 0.25);
    juce::AudioBuffer<float> riff (1, noteLength * 32);
    juce::Random random (151);
    std::vector<float> line;
    for (int n = 0; n < 32; ++n)
    {
        const int period = (int) std::lround (rate / notesHz[n % 8] / (n % 16 < 8 ? 1.0 : 2.0));
        line.resize ((size_t) period);
        for (auto& v : line)
            v = random.nextFloat() * 2.0f - 1.0f;
        float* out = riff.getWritePointer (0, n * noteLength);
        for (int i = 0; i < noteLength; ++i)
        {
            const size_t at = (size_t) (i % period), next = (size_t) ((i + 1) % period);
            out[i] = 0.5f * line[at];
            line[at] = 0.996f * 0.5f * (line[at] + line[next]);
        }
    }
    for (const bool bass : { false, true })
    {
        const auto file = demo::trackFile (bass).getChildFile (demo::trackTitles (bass).files[0]);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 1, 24, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (riff, 0, riff.getNumSamples()))
            return false;
    }
    return true;
}

struct Result
{
    juce::String name;
    // Why the demo riff did not play; empty when it did.
    juce::String problem;
    double closedPlaying = 0, openPlaying = 0, openIdle = 0, closedIdle = 0;
    double fpsPlaying = 0, fpsIdle = 0;
    // The windscreen's own scene frames per second, open and playing; -1 without one.
    double sceneFps = 0;
    std::vector<double> firstFrame;
    juce::String glass;
    float p[2][3] {};
    size_t blocks[2] {};
};

Result measure (const Product& product, double segment, double settle, int rounds, Display* grabs, FrameCounter& frames)
{
    Result r;
    r.name = product.name;
    AmpProcessor processor (product);
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    processor.loadDemoRiff (0);
    if (processor.demoProblem().isNotEmpty())
    {
        r.problem = processor.demoProblem();
        return r;
    }
    processor.chain().demo().setPlaying (true);
    AudioThread audio (processor);
    pump (1.0);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const auto open = [&] {
        const double t0 = wallSeconds();
        editor.reset (processor.createEditorIfNeeded());
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        double shownAt = -1.0;
        while (wallSeconds() - t0 < 20.0)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            if (dashboardShown (grabs, *editor))
            {
                shownAt = wallSeconds() - t0;
                if (r.firstFrame.empty())
                    shot (grabs, *editor, r.name + "-first");
                break;
            }
        }
        r.firstFrame.push_back (shownAt);
    };
    const auto close = [&] {
        editor.reset();
    };
    // A window's CPU and frames, and its blocks into the bin.
    const auto window = [&] (int bin, double& cpuSum, double* fpsSum) {
        audio.record (bin);
        const double c0 = cpuSeconds(), w0 = wallSeconds();
        const int f0 = frames.count();
        pump (segment);
        const double wall = wallSeconds() - w0;
        cpuSum += (cpuSeconds() - c0) / wall;
        if (fpsSum != nullptr)
            *fpsSum += (frames.count() - f0) / wall;
        audio.record (-1);
    };

    for (int round = 0; round < rounds; ++round)
    {
        window (0, r.closedPlaying, nullptr);
        open();
        pump (settle); // the world's build and the first seconds' settling are not the steady cost
        const double scene0 = sceneFramesOf (*editor), sceneT0 = wallSeconds();
        window (1, r.openPlaying, &r.fpsPlaying);
        r.sceneFps += scene0 < 0.0 ? -1.0 : (sceneFramesOf (*editor) - scene0) / (wallSeconds() - sceneT0);
        if (round == 0)
        {
            shot (grabs, *editor, r.name + "-open");
            r.glass = glassState (*editor);
        }
        audio.setRunning (false);
        pump (3.0); // the meters' and spectra's fall after the last block is not idle either
        window (-1, r.openIdle, &r.fpsIdle);
        close();
        window (-1, r.closedIdle, nullptr);
        audio.setRunning (true);
        pump (0.5);
    }
    for (auto* v : { &r.closedPlaying, &r.openPlaying, &r.openIdle, &r.closedIdle, &r.fpsPlaying, &r.fpsIdle, &r.sceneFps })
        *v /= rounds;
    for (int b = 0; b < 2; ++b)
    {
        const auto times = audio.bin (b);
        r.blocks[b] = times.size();
        r.p[b][0] = percentile (times, 50.0);
        r.p[b][1] = percentile (times, 99.0);
        r.p[b][2] = percentile (times, 99.9);
    }
    return r;
}

double loadAverage()
{
    double load[1] {};
    return ::getloadavg (load, 1) == 1 ? load[0] : -1.0;
}
} // namespace

int main (int argc, char** argv)
{
    const double segment = argc > 1 ? std::atof (argv[1]) : 4.0;
    const int rounds = argc > 2 ? std::atoi (argv[2]) : 3;
    const auto settleText = juce::SystemStats::getEnvironmentVariable ("EDITOR_CPU_SETTLE", {});
    const double settle = settleText.isNotEmpty() ? settleText.getDoubleValue() : 2.0;
    const Product* all[] = { &products::varnel(), &products::corvane(), &products::tamsel(),
                             &products::ostrel(), &products::kelbry(), &products::vintry() };
    std::vector<const Product*> chosen;
    for (int i = 3; i < argc; ++i)
        for (const auto* p : all)
            if (juce::String (p->name).containsIgnoreCase (argv[i]))
                chosen.push_back (p);
    if (chosen.empty())
        chosen.assign (std::begin (all), std::end (all));

    // A home of its own and a copy of the tests' factory folder (the build's data and the art), for the whole run.
    const auto home = juce::File::createTempFile ("editor-cpu");
    home.createDirectory();
    const auto factory = home.getChildFile ("Factory");
    if (! juce::File (QM_TEST_FACTORY_DIR).copyDirectoryTo (factory))
    {
        std::fprintf (stderr, "editor_cpu: the factory data at %s could not be copied\n", QM_TEST_FACTORY_DIR);
        return 1;
    }
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv (mirelka::appkit::factoryFolderVariable, factory.getFullPathName().toRawUTF8(), 1);
    if (! writeRiffs())
    {
        std::fprintf (stderr, "editor_cpu: the demo riffs could not be written into %s\n", home.getFullPathName().toRawUTF8());
        return 1;
    }

    int status = 0;
    {
        qmtest::ScopedDisplay display;
        if (! display.available)
        {
            std::fprintf (stderr, "editor_cpu: no display\n");
            return 1;
        }
        juce::ScopedJuceInitialiser_GUI gui;
        auto* grabs = qmtest::openDisplayPatiently();
        FrameCounter frames;
        // Asked once on a thread of its own, as each measurement's audio thread asks it.
        int refused = 0;
        std::thread ([&refused] { refused = runAtAudioPriority(); }).join();
        if (refused == 0)
            std::printf ("editor_cpu: the audio thread runs at SCHED_FIFO priority %d, as a host runs its audio\n", audioPriority);
        else
            std::printf ("editor_cpu: note: SCHED_FIFO was refused (%s); the audio thread runs at ordinary priority, "
                         "so its percentiles count the editor's threads' turns too\n",
                         std::strerror (refused));
        std::printf ("editor_cpu: %.1f s segments after %.1f s open, %d rounds, load average %.1f at the start\n", segment, settle, rounds,
                     loadAverage());
        std::printf ("CPU in %% of one core, all threads; fps as the X server sees frames drawn; first = createEditor to\n"
                     "the first frame with the dashboard (median of the rounds); audio block times in us, closed / open\n\n");
        std::printf ("| product | CPU closed, playing | open, playing | closed, idle | open, idle | fps playing / idle | scene fps | first frame s | block p50 | p99 | p99.9 | glass, first round |\n");
        std::printf ("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        for (const auto* product : chosen)
        {
            auto r = measure (*product, segment, settle, rounds, grabs, frames);
            if (r.problem.isNotEmpty())
            {
                std::printf ("| %s | the demo riff did not play: %s |\n", r.name.toRawUTF8(), r.problem.toRawUTF8());
                status = 2;
                continue;
            }
            std::sort (r.firstFrame.begin(), r.firstFrame.end());
            const double first = r.firstFrame.empty() ? -1.0 : r.firstFrame[r.firstFrame.size() / 2];
            std::printf ("| %s | %.1f | %.1f | %.1f | %.1f | %.1f / %.1f | %.1f | %.2f | %.0f / %.0f | %.0f / %.0f | %.0f / %.0f | %s |\n",
                         r.name.toRawUTF8(), 100.0 * r.closedPlaying, 100.0 * r.openPlaying, 100.0 * r.closedIdle, 100.0 * r.openIdle, r.fpsPlaying,
                         r.fpsIdle, r.sceneFps, first, r.p[0][0], r.p[1][0], r.p[0][1], r.p[1][1], r.p[0][2], r.p[1][2], r.glass.toRawUTF8());
            std::fflush (stdout);
            if (first < 0.0)
                status = 2;
        }
        std::printf ("\nload average %.1f at the end\n", loadAverage());
        if (grabs != nullptr)
            XCloseDisplay (grabs);
    }
    home.deleteRecursively();
    return status;
}
