// The live shot: a recorded direct-input riff looped through the amp in real time while the
// editor shows it playing, then the editor shot as "live.png" and on a 16:9 canvas. Developer
// tooling driven by the VARNELAMP_LIVE_SHOT switches; the freeze is never undone.

#include "editor/WebFaceplate.h"

#include "dsp/core/RiffFile.h"
#include "editor/AmpEditor.h"
#include "editor/RiffPlayer.h"
#include "editor/amp/CapturedBlockPanel.h"
#include "face/Theme.h"
#include "face/WebJson.h"
#include "processor/AmpChannels.h"
#include "processor/AmpProcessor.h"
#include "processor/ProductPrefs.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
// The one slot behind setLoopStopForTests and endLiveShot: returned by reference, so what the
// first stores the second calls. It is empty until set, and endLiveShot then stops the real
// message loop.
std::function<void()>& loopStopForTests()
{
    static std::function<void()> stop;
    return stop;
}

/** The switch's value, empty when unset. */
juce::String switchText (const char* name)
{
    return juce::SystemStats::getEnvironmentVariable (name, {});
}

// Only the exact text "1" turns a switch on; "true", "01" or "1" with a blank beside it reads as
// off.
bool switchOn (const char* name)
{
    return switchText (name) == "1";
}

/** Keeps a live shot's faceplate until the GUI shuts down: the shot outlives the call that
    started it, and the program is expected to end with it. */
class Kept final : private juce::DeletedAtShutdown
{
public:
    // Takes sole ownership of the faceplate. The plain new in liveShotAfterOpening has no delete
    // of its own, because DeletedAtShutdown deletes the object.
    explicit Kept (std::unique_ptr<WebFaceplate> f) : faceplate (std::move (f)) {}
    std::unique_ptr<WebFaceplate> faceplate;
};

constexpr int canvasMargin = 98;
} // namespace

namespace web
{
juce::File switchFile (const juce::String& text)
{
    // Without this test an empty text would resolve to the working directory itself instead of to
    // no file.
    if (text.isEmpty())
        return {};
    // juce::File takes absolute paths only; getChildFile keeps an absolute one as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// Skips blanks and tabs, takes one sign, then reads digits up to the first other character: "
// -12px" gives -12, and text without leading digits gives 0.
int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    juce::int64 n = 0;
    // The running value is capped at 2147483648, so any number of digits stays inside 64 bits. The
    // cap is one above the largest int so that "-2147483648" still comes out exact; the clamp
    // below brings the positive case down to 2147483647.
    for (; *p >= '0' && *p <= '9'; ++p)
        n = juce::jmin<juce::int64> (n * 10 + (*p - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);
    n = negative ? -n : n;
    return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), n);
}

// An unset switch (null) means 2. Text that is no number reads as 0 and is raised to 1; "3.5"
// stays 3.5 and "20" is held at 8.
float liveScale (const char* text)
{
    const double value = text == nullptr ? 2.0 : juce::String (text).getDoubleValue();
    // Narrowed before the test, since a finite double such as 1e300 becomes infinite as a float.
    // Positive infinity then gives 8, while negative infinity and NaN give 1.
    const auto s = (float) value;
    return std::isfinite (s) ? juce::jlimit (1.0f, 8.0f, s) : (s > 0.0f ? 8.0f : 1.0f);
}

// The position in the list is the number handed to setViz, so the order of the names matters.
// Outer blanks are dropped but case counts: " EQ " gives 7 and "eq" gives -1, which leaves the
// view as it is.
int pictureMode (const juce::String& name)
{
    static const std::array<const char*, 8> names { "SHAPE", "ENVELOPE", "TRANSFER", "TONE", "WAVE", "DEVICE", "PHOTO", "EQ" };
    const auto trimmed = name.trim();
    for (int m = 0; m < (int) names.size(); ++m)
        if (trimmed == names[(size_t) m])
            return m;
    return -1;
}

// The height sets the canvas: a picture 884 high gives 884 + 196 = 1080, hence a width of 1920,
// and one 1200 wide starts at x = 360. A picture wider than the canvas gets a negative x and loses
// both sides evenly.
juce::Image liveCanvas (const juce::Image& picture)
{
    const int height = picture.getHeight() + 2 * canvasMargin;
    const int width = (int) std::nearbyint ((double) height * 16.0 / 9.0);
    juce::Image canvas (juce::Image::RGB, juce::jmax (1, width), height, false);
    juce::Graphics g (canvas);
    g.fillAll (ui::theme::backdrop);
    g.drawImageAt (picture, (width - picture.getWidth()) / 2, canvasMargin);
    return canvas;
}

void setLoopStopForTests (std::function<void()> stop)
{
    loopStopForTests() = std::move (stop);
}
} // namespace web

// Starts the chain: after delayMs the faceplate is made and playAndShoot starts the riff, after
// livePlayMs shootLive takes the pictures, and finishLive ends the run. The safe pointer covers an
// editor closed during the first wait, in which case nothing starts.
void WebFaceplate::liveShotAfterOpening (AmpEditor& editor, const juce::File& shot, const juce::File& directInput)
{
    web::after (delayMs, [alive = juce::Component::SafePointer<AmpEditor> (&editor), shot, directInput] {
        if (alive == nullptr)
            return;
        auto* kept = new Kept (std::make_unique<WebFaceplate> (*alive, shot));
        kept->faceplate->playAndShoot (directInput);
    });
}

void WebFaceplate::playAndShoot (const juce::File& riffFile)
{
    auto opened = dsp::openRiff (riffFile);
    juce::AudioBuffer<float> riff;
    double rate = 0.0;
    // A rate not above 0 has no schedule; the length is held by the reader's bounds.
    bool readable = opened.reader != nullptr;
    if (readable)
    {
        rate = opened.reader->sampleRate;
        readable = rate > 0.0 && std::isfinite (rate);
    }
    if (readable)
    {
        // One channel is enough: the read below takes the reader's left channel only, so a stereo
        // recording loses its right one.
        riff.setSize (1, (int) opened.reader->lengthInSamples);
        readable = opened.reader->read (&riff, 0, riff.getNumSamples(), 0, true, false);
    }
    opened.reader.reset();
    if (! readable)
    {
        if (folder.createDirectory())
            face::replaceWithWebText (folder.getChildFile ("done.txt"), "no riff: " + riffFile.getFullPathName());
        endLiveShot();
        return;
    }
    // Nothing can be written: no shot, but the program run for it still ends.
    if (! folder.createDirectory())
    {
        endLiveShot();
        return;
    }
    // A marker left by an earlier run goes first, so that done.txt appearing again means this run
    // has ended; finishLive writes it after the pictures.
    folder.getChildFile ("done.txt").deleteFile();

    freeze();
    applyLiveSwitches();

    // Read before prepare is given the riff's own rate; releaseProcessor needs both values to hand
    // the processor back to the host's settings.
    hostRate = processor.getSampleRate();
    hostBlock = processor.getBlockSize();
    RiffPlayer::prepare (processor, rate);
    player = std::make_unique<RiffPlayer> (processor, std::move (riff), rate);
    shotEditor = &editor;
    closeWatch = std::make_unique<CloseWatch> (*this);
    editor.addComponentListener (closeWatch.get());
    if (! player->isThreadRunning())
        player->startThread (juce::Thread::Priority::highest);

    web::after (livePlayMs, [self = juce::WeakReference<WebFaceplate> (this)] {
        if (self == nullptr)
            return;
        // Without an editor there is nothing to render, but finishLive must still run to write the
        // marker and end the program.
        if (self->shotEditor == nullptr)
            self->finishLive ("editor closed");
        else
            self->shootLive (*self->player);
    });
}

void WebFaceplate::applyLiveSwitches()
{
    auto& panel = editor.faceplate.ampBlock();

    // The width is given before scaling: 900 at a scale of 1.5 makes the editor 904 x 1.5 = 1356
    // wide. Unset, unreadable, zero or negative text keeps the present width.
    if (const int width = web::leadingInteger (switchText ("VARNELAMP_LIVE_SHOT_WIDTH")); width > 0)
        editor.setBounds (editor.getX(), editor.getY(), juce::roundToInt ((double) (width + 4) * editor.scaleNow()), editor.getHeight());

    // The device: an exact "entry label" pair wins, else an entry's last used channel.
    const auto name = switchText ("VARNELAMP_LIVE_SHOT_PACK").trim();
    int chosen = -1;
    const auto& tree = panel.deviceGroups;
    if (name.isNotEmpty())
    {
        // An exact pair overwrites whatever was chosen before, while a bare title counts only as
        // long as nothing is chosen, so the pair wins wherever it stands in the order.
        for (const auto index : tree.packOrder())
        {
            const auto* entry = tree.entryHolding (index);
            if (entry == nullptr)
                continue;
            const int at = entry->packs.indexOf (index);
            if (entry->title + " " + entry->labels[at] == name)
                chosen = index;
            else if (chosen < 0 && entry->title == name)
                chosen = device::lastUsedOf (processor, *entry);
        }
    }
    else if (const auto* entry = tree.entryHolding (device::selectedDevice (processor)))
    {
        // With no name given, the "Crunch" channel of the selected device's entry is taken; if it
        // has none, chosen stays -1 and the device stays as it is.
        for (int i = 0; i < entry->packs.size(); ++i)
            if (entry->labels[i] == "Crunch")
                chosen = entry->packs[i];
    }
    if (chosen >= 0)
        panel.chooseDevice (chosen);
    else if (name.isNotEmpty())
        face::replaceWithWebText (folder.getChildFile ("no-pack.txt"), "no channel named " + name + "; played what was up");

    panel.holdTags = switchOn ("VARNELAMP_LIVE_SHOT_GLYPHS");
    // Calling an empty std::function throws, hence the test for a handler.
    if (switchOn ("VARNELAMP_LIVE_SHOT_OPEN") && panel.expandTag.onClick != nullptr)
        panel.expandTag.onClick();
    if (const int mode = web::pictureMode (switchText ("VARNELAMP_LIVE_SHOT_PICTURE")); mode >= 0)
        panel.setViz (mode);

    setParamPlain ("preamp_gain", 6.0f);
    // Paired with the first three bands by position; a panel with fewer bands uses fewer values,
    // and later bands keep theirs.
    const float tone[] = { 0.78f, 0.28f, 0.74f };
    for (size_t b = 0; b < 3 && b < panel.eq.bands.size(); ++b)
        setParam (panel.eq.bands[b].parameterId, tone[b]);
    setParamPlain ("delay_mix", 22.0f);

    const auto& product = processor.product();
    const bool bass = product.kind == ProductKind::bass;
    if (switchOn ("VARNELAMP_LIVE_SHOT_COMP") && (bass || product.hasComp) && parameter ("comp_present") != nullptr)
        setParamPlain ("comp_present", 1.0f);
    if (switchOn ("VARNELAMP_LIVE_SHOT_DRIVE") && ! bass && product.hasDrive && parameter ("drive_present") != nullptr)
        setParamPlain ("drive_present", 1.0f);

    panel.showLoudness = true;
    panel.repaint();
    prefs::showSpectra (product)->exchange (true);
    editor.fitHeight();
    editor.resized();
}

void WebFaceplate::shootLive (RiffPlayer&)
{
    // Read with getenv rather than switchText, because liveScale tells unset (null, 2) from set
    // but empty (1).
    const auto picture = renderEditor (web::liveScale (std::getenv ("VARNELAMP_LIVE_SHOT_SCALE")));
    writePng ("live.png", picture);
    writePng ("live-16x9.png", web::liveCanvas (picture));
    finishLive ("done");
}

void WebFaceplate::CloseWatch::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    faceplate.releaseProcessor();
}

// Reached both from the closing editor and from finishLive, so the flag lets only the first call
// act. The player stops before the processor is set up again, so the two do not overlap.
void WebFaceplate::releaseProcessor()
{
    if (player == nullptr || processorReleased)
        return;
    processorReleased = true;
    player->stop();
    RiffPlayer::resume (processor, hostRate, hostBlock);
}

// The marker is written before the loop is stopped, since the program may end right after that.
void WebFaceplate::finishLive (const juce::String& doneText)
{
    releaseProcessor();
    face::replaceWithWebText (folder.getChildFile ("done.txt"), doneText);
    endLiveShot();
}

void WebFaceplate::endLiveShot() const
{
    // A plug-in host owns its loop: stopping it would end or hang the host.
    if (! inProgram)
        return;
    if (loopStopForTests() != nullptr)
        loopStopForTests()();
    else
        juce::MessageManager::getInstance()->stopDispatchLoop();
}
