#include "face/WebJson.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <filesystem>

namespace face
{
juce::String colourText (juce::Colour colour)
{
    const auto hex = [] (juce::uint8 v) { return juce::String::toHexString ((int) v).paddedLeft ('0', 2); };
    return "#" + hex (colour.getRed()) + hex (colour.getGreen()) + hex (colour.getBlue()) + hex (colour.getAlpha());
}

juce::var rectJson (juce::Rectangle<float> r)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("x", (double) r.getX());
    o->setProperty ("y", (double) r.getY());
    o->setProperty ("w", (double) r.getWidth());
    o->setProperty ("h", (double) r.getHeight());
    return juce::var (o);
}

juce::var pointJson (juce::Point<float> p)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("x", (double) p.x);
    o->setProperty ("y", (double) p.y);
    return juce::var (o);
}

namespace
{
/** The double nearest to d written with that many decimal places. A text of at most 15
    significant digits reads back as a double whose shortest text is that text again, so the
    writer below then prints no more places than asked. */
double roundedTo (double d, int decimals)
{
    char text[400];
    const auto written = std::to_chars (text, text + sizeof (text), d, std::chars_format::fixed, decimals);
    if (written.ec != std::errc())
        return d;
    double back = d;
    std::from_chars (text, written.ptr, back);
    return back == 0.0 ? 0.0 : back; // no "-0.0" for a tiny negative number
}

// The framework's writer keeps 16 significant digits, which loses a widened float such as
// 26.125002f; nlohmann's writes the shortest text that reads back as the same double, in the
// same multi-line form with properties in insertion order.
nlohmann::ordered_json toJson (const juce::var& v, int decimals)
{
    if (v.isBool())
        return (bool) v;
    if (v.isInt() || v.isInt64())
        return (juce::int64) v;
    if (v.isDouble())
    {
        const double d = v;
        if (! std::isfinite (d))
            return {};
        return decimals >= 0 ? roundedTo (d, decimals) : d;
    }
    if (v.isString())
        return v.toString().toStdString();
    if (const auto* items = v.getArray())
    {
        auto a = nlohmann::ordered_json::array();
        for (const auto& item : *items)
            a.push_back (toJson (item, decimals));
        return a;
    }
    if (auto* o = v.getDynamicObject())
    {
        auto object = nlohmann::ordered_json::object();
        for (const auto& p : o->getProperties())
            object[p.name.toString().toStdString()] = toJson (p.value, decimals);
        return object;
    }
    return {};
}
} // namespace

juce::String webJsonText (const juce::var& document, int maxDecimals)
{
    return juce::String::fromUTF8 (toJson (document, maxDecimals).dump (2).c_str());
}

bool replaceWithWebText (const juce::File& target, const juce::String& text)
{
    // A reader polling the folder never sees half a file: the text is complete before it
    // takes the target's name, and a failed write leaves the old file alone.
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return false;
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + "-", ".part", false);
    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            const auto crlf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
            written = out.writeText (crlf, false, false, nullptr);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }
    // A rename replaces the target in one step; the framework's move would fall back to
    // deleting the target first, losing the old file when the copy then fails.
    std::error_code error;
    if (written)
        std::filesystem::rename (temporary.getFullPathName().toStdString(), target.getFullPathName().toStdString(), error);
    if (written && ! error)
        return true;
    temporary.deleteFile();
    return false;
}

bool writeWebJson (const juce::File& target, const juce::var& document)
{
    return replaceWithWebText (target, webJsonText (document) + "\n");
}
} // namespace face
