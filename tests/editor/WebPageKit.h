#pragma once

// The preview page over a web faceplate export in headless Chromium, for the tests that check
// what a page makes of an export: the page loaded and settled, the page's pixels against a
// sprite, and the places of every live part of a document.

#include "editor/WebExportKit.h"

#include "support/web/Browser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace qmtest::webdoc
{
inline const std::filesystem::path page = std::filesystem::path (QM_SOURCE_DIR) / "tools" / "webpreview" / "faceplate.html";

/** The browser for the folder with the page loaded, or a failure saying what is missing. */
inline std::unique_ptr<qmtest::Browser> pageOver (const std::filesystem::path& folder, int width, int height)
{
    try
    {
        auto browser = std::make_unique<qmtest::Browser> (folder, page);
        browser->load ("faceplate.html", width, height, "window.faceplateReady === true && window.faceplatePending === 0");
        return browser;
    }
    catch (const std::exception& failure)
    {
        ADD_FAILURE() << "the page needs a browser: " << failure.what();
        return {};
    }
}

/** The mean difference per channel between the page's pixels and a sprite drawn at the
    stage units over the place, where the page puts it. */
inline double meanDifference (const juce::Image& shot, juce::Rectangle<int> shotArea, const juce::Image& sprite,
                              juce::Rectangle<float> place)
{
    juce::Image drawn (juce::Image::ARGB, shotArea.getWidth(), shotArea.getHeight(), true);
    {
        juce::Graphics g (drawn);
        g.fillAll (juce::Colours::black);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (sprite, place.translated ((float) -shotArea.getX(), (float) -shotArea.getY()));
    }
    double sum = 0.0;
    for (int y = 0; y < shotArea.getHeight(); ++y)
        for (int x = 0; x < shotArea.getWidth(); ++x)
        {
            const auto a = shot.getPixelAt (x, y), b = drawn.getPixelAt (x, y);
            sum += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                   + std::abs (a.getBlue() - b.getBlue());
        }
    return sum / (3.0 * shotArea.getWidth() * shotArea.getHeight());
}


/** Whether the page shows the still over a part's area: near at its centre, where the page's
    scaled sprites and the still's own drawing may put a thin line a pixel apart, and close
    over the whole area, which a missing or wrong picture is not. */
inline ::testing::AssertionResult showsAt (const juce::Image& shot, const juce::Image& still, juce::Rectangle<float> area)
{
    const auto centre = area.getCentre().toInt();
    const juce::Rectangle<int> around (centre.x - 2, centre.y - 2, 5, 5);
    const auto whole = area.toNearestInt().getIntersection (shot.getBounds());
    const auto atCentre = meanDifference (shot.getClippedImage (around), around, still.getClippedImage (around), around.toFloat());
    const auto overAll = meanDifference (shot.getClippedImage (whole), whole, still.getClippedImage (whole), whole.toFloat());
    if (atCentre < 45.0 && overAll < 8.0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << centre.toString() << ": " << atCentre << " per channel around the centre, " << overAll
                                         << " over " << whole.toString();
}

/** Every place of the document that carries a live object, depth first in key order. */
inline void livePlaces (const juce::var& value, std::vector<juce::var>& found)
{
    if (const auto* items = value.getArray())
        for (const auto& item : *items)
            livePlaces (item, found);
    else if (auto* o = value.getDynamicObject())
    {
        if (value["live"].isObject() && value["live"]["at"].isObject())
            found.push_back (value);
        for (const auto& p : o->getProperties())
            livePlaces (p.value, found);
    }
}
} // namespace qmtest::webdoc
