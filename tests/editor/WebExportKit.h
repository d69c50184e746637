#pragma once

// What the web faceplate's tests read back: a document's keys in order, its places as
// rectangles, the PNGs it names, and an export folder in a test's temporary folder.

#include "editor/EditorOnAnAmp.h"
#include "editor/WebFaceplate.h"

#include "support/Fixtures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <vector>

namespace qmtest::webdoc
{
inline juce::File folderOf (const qmtest::TempDir& dir, const char* name)
{
    return juce::File (juce::String ((dir.path() / name).string()));
}

/** An object's keys in their order; none for a value that is not an object. */
inline std::vector<juce::String> keysOf (const juce::var& object)
{
    std::vector<juce::String> keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.push_back (p.name.toString());
    return keys;
}

/** A place {"x", "y", "w", "h"} as a rectangle. */
inline juce::Rectangle<float> rectOf (const juce::var& v)
{
    return { (float) (double) v["x"], (float) (double) v["y"], (float) (double) v["w"], (float) (double) v["h"] };
}

inline juce::Image pngOf (const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom (file);
}
/** The flagship's editor over an amp that has played a second of a plucked note, with an
    export folder of the test's own. */
class PlayedEditor : public qmtest::EditorOnAnAmp
{
protected:
    qmtest::TempDir out;
    juce::File folder;
    std::unique_ptr<WebFaceplate> exporter;

    /** The editor as a host opens it, after the note. */
    AmpEditor& openPlayed()
    {
        amp->play (190, [] (int i) { return 0.3f * std::sin ((float) i * 0.0457f) * std::exp (-(float) (i % 24000) / 9000.0f); });
        folder = folderOf (out, "export");
        EXPECT_TRUE (folder.getChildFile ("sprites").createDirectory());
        return open();
    }

    /** The played editor frozen by an export of its own, which the test thaws. */
    WebFaceplate& frozen()
    {
        exporter = std::make_unique<WebFaceplate> (openPlayed(), folder);
        exporter->freeze();
        return *exporter;
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor().parameters().getParameter (id); }

    /** A sprite the export wrote, by its relative path. */
    juce::Image sprite (const juce::var& path) { return pngOf (folder.getChildFile (path.toString())); }
};
} // namespace qmtest::webdoc
