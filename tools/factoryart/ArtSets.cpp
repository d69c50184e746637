/*
 * Turns the listed art into files below the factory folder's Faces directory and proves each one
 * readable before moving on. writeSets drives the work: it takes the bytes of a file from bytesOf,
 * writes them only if they differ from those on disk, then has checkReadBack load the result
 * through the art loader. The file list is rewritten last, after every file has passed, so a
 * failure leaves the old list in place beside whatever files were already written.
 */
#include "ArtSets.h"

#include "face/Art.h"
#include "face/MidiMap.h"
#include "face/SpriteWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>

namespace factoryart
{
namespace
{
// The factory folder's list of its own files, which the installer follows.
constexpr const char* manifestName = "factory-files.txt";
// Names the set folder being checked, so the read-back goes through the loader's own lookup.
constexpr const char* checkVariable = "QM_FACTORYART_CHECK_DIR";

// A bytes maker outranks the extension, so a ".webp" that has one is compared byte for byte, not
// by its size in pixels.
bool isPicture (const ArtFile& file)
{
    return ! file.bytes && (file.name.endsWithIgnoreCase (".webp") || file.name.endsWithIgnoreCase (".jpg"));
}

bool sameBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::MemoryBlock existing;
    return file.existsAsFile() && file.loadFileAsData (existing) && existing == bytes;
}

// An empty result means success. The variable belongs to the whole process and is removed again
// before returning, so two checks must not overlap.
juce::String checkReadBack (const ArtSet& set, const ArtFile& file, const juce::File& folder)
{
#if JUCE_WINDOWS
    _putenv_s (checkVariable, folder.getFullPathName().toRawUTF8());
#else
    setenv (checkVariable, folder.getFullPathName().toRawUTF8(), 1);
#endif
    juce::String problem;
    if (file.bytes)
    {
        juce::MemoryBlock back;
        const juce::File path (art::pathOf (set.folder, file.name, checkVariable));
        // The maker runs a second time here, so it has to return the same bytes on each call.
        if (! path.loadFileAsData (back) || back != file.bytes())
            problem = "does not read back as written";
    }
    else if (isPicture (file))
    {
        const auto image = art::loadImage (set.folder, file.name, checkVariable);
        // The encoders lose detail, so only the size is compared. The rounding must match
        // paintedImage: a 101 unit width gives 202 pixels in both.
        const int w = juce::roundToInt ((float) file.width * artScale), h = juce::roundToInt ((float) file.height * artScale);
        if (! image.isValid() || image.getWidth() != w || image.getHeight() != h)
            problem = "does not read back at " + juce::String (w) + " x " + juce::String (h);
    }
    else if (art::readText (set.folder, file.name, checkVariable) != file.text())
        problem = "does not read back as written";
#if JUCE_WINDOWS
    _putenv_s (checkVariable, "");
#else
    unsetenv (checkVariable);
#endif
    return problem;
}
} // namespace

juce::Image paintedImage (const ArtFile& file)
{
    if (! isPicture (file) || ! file.paint || file.width < 1 || file.height < 1)
        return {};
    // The image starts out transparent, and the software type keeps its pixels in ordinary memory
    // instead of a platform's native bitmap.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) file.width * artScale),
                       juce::roundToInt ((float) file.height * artScale), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (artScale));
    file.paint (g);
    return image;
}

ArtFile midiCommands (bool turboPairs)
{
    return { "midi.txt", 0, 0, {}, [turboPairs] { return face::midimap::commandText (turboPairs); }, 90.0f };
}

juce::MemoryBlock bytesOf (const ArtFile& file)
{
    if (file.bytes)
        return file.bytes();
    if (file.name.endsWithIgnoreCase (".webp"))
        return face::encodeWebp (paintedImage (file), file.quality, file.method);
    if (file.name.endsWithIgnoreCase (".jpg"))
    {
        const auto image = paintedImage (file);
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat jpeg;
        // Qualities run from 0 to 100 in ArtFile but from 0 to 1 in JUCE's encoder, so 90 becomes
        // 0.9.
        jpeg.setQuality (juce::jlimit (0.0f, 1.0f, file.quality / 100.0f));
        if (! image.isValid() || ! jpeg.writeImageToStream (image, out))
            return {};
        return out.getMemoryBlock();
    }
    if (! file.text)
        return {};
    const auto text = file.text().toStdString();
    return juce::MemoryBlock (text.data(), text.size());
}

bool writeSets (const juce::File& factoryFolder, const std::vector<ArtSet>& sets, juce::String& error)
{
    juce::StringArray written, folders;
    for (const auto& set : sets)
    {
        const auto folder = factoryFolder.getChildFile ("Faces").getChildFile (set.folder);
        folders.add ("Faces/" + set.folder + "/");
        for (const auto& file : set.files)
        {
            const auto bytes = bytesOf (file);
            const auto target = folder.getChildFile (file.name);
            // Empty bytes stand for any failure to make the file, so a text maker that returns an
            // empty string stops the run too.
            if (bytes.isEmpty())
            {
                error = target.getFullPathName() + ": nothing was drawn";
                return false;
            }
            if (! sameBytes (target, bytes)
                && (! target.getParentDirectory().createDirectory() || ! target.replaceWithData (bytes.getData(), bytes.getSize())))
            {
                error = target.getFullPathName() + ": could not be written";
                return false;
            }
            if (const auto problem = checkReadBack (set, file, folder); problem.isNotEmpty())
            {
                error = target.getFullPathName() + ": " + problem;
                return false;
            }
            written.add ("Faces/" + set.folder + "/" + file.name);
        }
    }

    // The list keeps its other lines in their order; these sets' lines follow, once each.
    const auto manifest = factoryFolder.getChildFile (manifestName);
    juce::StringArray lines;
    lines.addLines (manifest.loadFileAsString());
    juce::StringArray kept;
    for (const auto& line : lines)
    {
        bool ours = false;
        // The folder names end in a slash, so "Faces/ab/" does not claim a line of "Faces/abc/".
        // Lines of files that have since left a set are dropped as well.
        for (const auto& f : folders)
            ours = ours || line.startsWith (f);
        if (! ours && line.isNotEmpty())
            kept.add (line);
    }
    kept.addArray (written);
    const auto text = kept.joinIntoString ("\n") + "\n";
    // A list that already has this text is not rewritten.
    if (manifest.loadFileAsString() != text && ! manifest.replaceWithText (text, false, false, "\n"))
    {
        error = manifest.getFullPathName() + ": could not be written";
        return false;
    }
    return true;
}
} // namespace factoryart
