/*
 * Loads a product's pictures and keeps them for the process. artSetFor builds a record on the
 * first call for a skin's name: it reads the dashboard, has patchDashboard cover a spot on it when
 * there is a layout, then reads the lamps, control pictures and emblem. Its cache and lock are
 * shared by all callers. stillPicture and markSvg bypass that cache.
 */
#include "amps/ostrel/ArtSet.h"

#include "face/Art.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ostrel
{
juce::Image loadArt (const Skin& skin, const juce::String& fileName)
{
    return art::loadImageArgb (skin.name, fileName, skin.artDirVariable);
}

juce::Image loadOptionalArt (const Skin& skin, const juce::String& fileName)
{
    const auto path = art::pathOf (skin.name, fileName, skin.artDirVariable);
    if (path.isEmpty() || ! juce::File (path).existsAsFile())
        return {};
    return loadArt (skin, fileName);
}

juce::Image stillPicture (const Skin& skin) { return loadOptionalArt (skin, "still.jpg"); }

juce::String markSvg (const Skin& skin) { return art::readText (skin.name, "mark.svg", skin.artDirVariable); }

juce::Image patchDashboard (const juce::Image& dashboard, const Layout& layout)
{
    // Negating the three size tests together also turns away NaN sizes.
    if (! dashboard.isValid() || ! (layout.patchWidth > 0.0f && layout.patchHalfHeight > 0.0f && layout.patchDiameter > 0.0f))
        return dashboard;

    // Layout measures are for a panel 1672 wide; a picture 3344 wide doubles them.
    const float g = (float) dashboard.getWidth() / 1672.0f;
    const int bw = juce::roundToInt (g * layout.patchWidth), hh = juce::roundToInt (g * layout.patchHalfHeight);
    const int rows = 2 * hh;
    const int sx = juce::roundToInt (g * layout.patchSource.x), sy = juce::roundToInt (g * layout.patchSource.y);
    const float cx = g * layout.patchCentre.x, cy = g * layout.patchCentre.y;
    const int x0 = juce::roundToInt (cx - (float) bw / 2.0f), y0 = juce::roundToInt (cy - (float) hh);
    const float r = layout.patchDiameter * 0.5f * g;

    const auto inside = [&] (int x, int y) { return x >= 0 && y >= 0 && x < dashboard.getWidth() && y < dashboard.getHeight(); };
    // JUCE images share their pixels when assigned, so a real copy is needed: the loop keeps
    // reading the untouched dashboard while it writes, even if band and spot overlap.
    auto result = dashboard.createCopy();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < bw; ++j)
        {
            const int tx = x0 + j, ty = y0 + i;
            const float d = juce::Point<float> ((float) tx + 0.5f, (float) ty + 0.5f).getDistanceFrom ({ cx, cy });
            // The weight is 1 up to two pixels inside the rim and 0 at it: with r = 20, d = 19
            // gives 0.5.
            const float w = juce::jlimit (0.0f, 1.0f, (r - d) * 0.5f);
            if (w <= 0.0f || ! inside (tx, ty))
                continue;
            // The lower half takes the band's upper rows mirrored, so the fold hides its seam.
            const int fx = sx + j, fy = i < hh ? sy + i : sy + rows - 1 - i;
            // With hh = 10, rows 9 and 10 both read sy + 9, and row 19 reads sy again. A source
            // pixel off the picture counts as transparent.
            const auto source = inside (fx, fy) ? dashboard.getPixelAt (fx, fy) : juce::Colours::transparentBlack;
            result.setPixelAt (tx, ty, dashboard.getPixelAt (tx, ty).interpolatedWith (source, w));
        }
    return result;
}

const ArtSet& artSetFor (const Skin& skin)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<ArtSet>> cache;
    const std::lock_guard<std::mutex> held (lock);
    // The name alone is the key, so a later skin of the same name gets the first one's pictures
    // and patch, whatever its own layout; a null name counts as the empty one.
    auto& entry = cache[skin.name != nullptr ? skin.name : ""];
    if (entry == nullptr)
    {
        auto set = std::make_unique<ArtSet>();
        set->dashboard = loadArt (skin, "dashboard.webp");
        if (skin.layout != nullptr)
            set->dashboard = patchDashboard (set->dashboard, *skin.layout);
        for (size_t i = 0; i < set->lamps.size(); ++i)
            set->lamps[i] = loadOptionalArt (skin, "lamp-" + juce::String ((int) i) + ".webp");
        const std::pair<juce::Image ArtSet::*, const char*> files[] = {
            { &ArtSet::knobDrive, "knob-drive.webp" },
            { &ArtSet::knobTone, "knob-tone.webp" },
            { &ArtSet::socket, "socket.webp" },
            { &ArtSet::keyFrameLeft, "key-frame-left.webp" },
            { &ArtSet::keyFrameCell, "key-frame-cell.webp" },
            { &ArtSet::keyFrameRight, "key-frame-right.webp" },
            { &ArtSet::lever, "lever.webp" },
            { &ArtSet::leverGlow, "lever-glow.webp" },
            { &ArtSet::sliderCap, "slider-cap.webp" },
            { &ArtSet::faderCap, "fader-cap.webp" },
            { &ArtSet::faderCapLight, "fader-cap-light.webp" },
            { &ArtSet::toggleUp, "toggle-up.webp" },
            { &ArtSet::toggleDown, "toggle-down.webp" },
            { &ArtSet::keyUp, "key-up.webp" },
            { &ArtSet::keyDown, "key-down.webp" },
            { &ArtSet::turboUp, "turbo-up.webp" },
            { &ArtSet::turboDown, "turbo-down.webp" },
        };
        for (const auto& [field, name] : files)
            (*set).*field = loadArt (skin, name);
        set->emblem = loadOptionalArt (skin, "emblem.webp");
        // Stored once complete: had loading thrown, the entry would still be null and the next
        // call would load again.
        entry = std::move (set);
    }
    return *entry;
}
} // namespace ostrel
