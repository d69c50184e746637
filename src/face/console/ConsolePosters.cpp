/*
 * Photographs the console as posters, one place after another, writes each shot as sprite sets and
 * lists the results in the face document. A shot starts in poseNext, which poses the scenery and
 * lets it settle; shootPoster then asks for a live frame against a timeout, and whichever comes
 * first has the pictures written and starts the next place. The generation number captured along
 * the way ties each pending step to its own export, so a step left over from an earlier one ends
 * without writing.
 */
#include "face/SpriteWriter.h"
#include "face/console/Console.h"
#include "face/console/ConsoleExporter.h"
#include "face/console/ConsolePosters.h"

#include <memory>

namespace face
{
namespace
{
constexpr const char* stillWords = "the still the app ships, as its STILL mode shows it";

// Counts from 0, so the first place is "poster-0"; the main poster goes by plain "poster" and
// never collides with a place.
juce::String shotName (int n) { return "poster-" + juce::String (n); }
} // namespace

juce::Image posterCanvas (float scale, juce::Rectangle<float> window, const juce::Image& face, const juce::Image& scene)
{
    // Left uncleared because the black fill below covers every pixel. At scale 2 the canvas is
    // 3344 x 1882.
    juce::Image canvas (juce::Image::ARGB, juce::roundToInt (Console::stageWidth * scale),
                        juce::roundToInt (Console::stageHeight * scale), false);
    juce::Graphics g (canvas);
    g.fillAll (juce::Colours::black);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Without a valid scene the window simply stays black.
    if (scene.isValid())
        g.drawImage (scene, window * scale, juce::RectanglePlacement::stretchToFit);
    // Drawn unscaled, so the snapshot must have been taken at the canvas's own scale; writePosters
    // uses 2 for both.
    if (face.isValid())
        g.drawImageAt (face, 0, 0);
    return canvas;
}

juce::var posterEntry (const juce::String& name, bool liveHad)
{
    // The still set is written for every shot but the live set only when a frame was had, so a
    // shot without one points its main keys at the still files.
    auto entry = spriteSetEntry (liveHad ? name : name + "-still", "poster");
    // This points into the object that entry holds, so the properties set through it are part of
    // the returned value.
    auto* o = entry.getDynamicObject();
    o->setProperty ("still", spriteSetEntry (name + "-still", "poster"));
    o->setProperty ("hole", spriteSetEntry (name + "-hole", "poster"));
    return entry;
}

void fillPosterKeys (juce::DynamicObject& document, const std::map<juce::String, bool>& shots, int placeCount,
                     const juce::String& liveText)
{
    // Counts over all shots, the main one included: with "poster" live and "poster-0" not, live is
    // 1 of 2 and the mixed wording is chosen.
    int live = 0;
    for (const auto& [name, had] : shots)
        live += had ? 1 : 0;
    if (const auto main = shots.find ("poster"); main != shots.end())
    {
        const auto entry = posterEntry ("poster", main->second);
        document.setProperty ("poster", entry["poster"]);
        document.setProperty ("poster1x", entry["poster1x"]);
        document.setProperty ("posterHalf", entry["posterHalf"]);
        document.setProperty ("posterStill", entry["still"]);
        document.setProperty ("posterHole", entry["hole"]);
        juce::String words;
        if (live == 0)
            words = juce::String ("still: ") + stillWords;
        else if (live == (int) shots.size())
            words = "live: " + liveText;
        else
            words = "live: " + liveText + "; where a place's frame could not be had, the still (" + stillWords + ")";
        document.setProperty ("posterWindow", words);
    }
    juce::Array<juce::var> posters;
    for (int i = 0; i < placeCount; ++i)
    {
        const auto shot = shots.find (shotName (i));
        // Every place gets an entry, so the array index is the place number; a place with no
        // recorded shot is listed with its still names.
        posters.add (posterEntry (shotName (i), shot != shots.end() && shot->second));
    }
    document.setProperty ("posters", posters);
}

void writePosters (Console& console, const juce::File& folder, juce::Rectangle<float> window, const juce::Image& still,
                   const juce::Image& live, const std::vector<juce::Component*>& hidden, const juce::String& name)
{
    // Keeps each part's own visibility, so that a part already hidden before the shot is not
    // switched on afterwards.
    std::vector<std::pair<juce::Component*, bool>> shown;
    for (auto* part : hidden)
        if (part != nullptr)
        {
            shown.emplace_back (part, part->isVisible());
            part->setVisible (false);
        }
    auto& onShot = console.exporter().posing().onShot;
    if (onShot)
        onShot (true);
    // ARGB keeps the transparency of the face, through which the scene shows on the canvases and
    // which the hole picture stores.
    const auto face = console.stage().createComponentSnapshot (console.stage().getLocalBounds(), true, 2.0f).convertedToFormat (juce::Image::ARGB);
    if (onShot)
        onShot (false);
    for (const auto& [part, visible] : shown)
        part->setVisible (visible);

    if (live.isValid())
        writeSpriteSet (folder, name, posterCanvas (2.0f, window, face, live), "poster", 70.0f);
    writeSpriteSet (folder, name + "-still", posterCanvas (2.0f, window, face, still), "poster", 70.0f);
    // Cleared to transparent, unlike the black canvas, so the window stays see-through in this
    // set.
    juce::Image hole (juce::Image::ARGB, face.getWidth(), face.getHeight(), true);
    juce::Graphics (hole).drawImageAt (face, 0, 0);
    writeSpriteSet (folder, name + "-hole", hole, "poster", 70.0f);
    console.exporter().noteShot (name, live.isValid());
}

void Console::writeShot (const juce::File& folder, const juce::String& name, const juce::Image& still, const juce::Image& live)
{
    writePosters (*this, folder, web.posing().window, still, live, web.posing().hiddenParts, name);
}

void ConsoleExporter::poseNext (const juce::File& folder, int n)
{
    // Ends the chain after the last place, and at once when there are no places.
    if (n >= scenery.placeCount)
    {
        finish (folder);
        return;
    }
    if (scenery.pose)
        scenery.pose (n);
    // Owned by the exporter, which the console owns, so it cannot fire once the console is gone.
    settle.action = [this, folder, n, started = generation] {
        // An export begun or ended since this wait was set up has moved the number on, and the old
        // wait must not shoot.
        if (started != generation)
            return;
        waited.push_back (delaysMs.settleMs);
        // The completion travels inside the shot job, which a frame callback may hold for longer
        // than the console lives, hence the safe pointer instead of this.
        shootPoster (folder, n, shotName (n), [safe = juce::Component::SafePointer<Console> (&console), folder, n] {
            if (safe != nullptr)
                safe->exporter().poseNext (folder, n + 1);
        });
    };
    settle.startTimer (juce::jmax (1, delaysMs.settleMs));
}

void ConsoleExporter::shootPoster (const juce::File& folder, int n, const juce::String& name, std::function<void()> completion)
{
    // The shot job: whoever runs it first (the frame or the timeout) runs it, and only while
    // the console and this export last.
    struct Job
    {
        juce::Component::SafePointer<Console> console;
        juce::File folder;
        int place = 0;
        juce::String name;
        std::function<void()> completion;
        int generation = 0;
        bool taken = false;
    };
    // Shared by the frame callback and the timeout, so both see the same taken flag and the job
    // lives as long as either may still run.
    auto job = std::make_shared<Job> (Job { &console, folder, n, name, std::move (completion), generation, false });
    const auto run = [] (Job& j, const juce::Image& live) {
        auto* owner = j.console.getComponent();
        if (owner == nullptr || j.generation != owner->exporter().generation)
            return;
        const auto& posed = owner->exporter().scenery;
        const auto still = posed.still ? posed.still (j.place) : juce::Image();
        owner->writeShot (j.folder, j.name, still, live);
        if (j.completion)
            j.completion();
    };

    // With nothing to grab from, the shot is taken on the spot from the still, and the completion
    // runs before this method returns.
    if (! scenery.grabLive)
    {
        run (*job, {});
        return;
    }
    scenery.grabLive (n, [job, run] (juce::Image frame) {
        if (job->taken)
            return;
        // Set before the job runs, so that a timeout or a repeated frame finds it taken.
        job->taken = true;
        // Reached through the job's safe pointer, since the exporter may be gone when a frame
        // comes late.
        if (auto* owner = job->console.getComponent())
            owner->exporter().timeout.stopTimer();
        run (*job, frame);
    });
    // The grabber may deliver its frame within the call itself; the job is then finished and must
    // not arm a timeout.
    if (job->taken)
        return;
    timeout.action = [this, job, run] {
        if (job->taken)
            return;
        // A frame that arrives after this is dropped, and the shot has only its still.
        job->taken = true;
        waited.push_back (delaysMs.grabTimeoutMs);
        run (*job, {});
    };
    timeout.startTimer (juce::jmax (1, delaysMs.grabTimeoutMs));
}
} // namespace face
