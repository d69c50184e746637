#pragma once

// What the cabinet drawing tests share: both process-wide looks kept and put back around a
// test, and a transparent image to draw into.

#include "face/HostLook.h"
#include "panel/Surface.h"

#include <gtest/gtest.h>

namespace cabtest
{
/** Keeps the host look and the drawing look as they were before the test and puts them back. */
class KeptLooks : public ::testing::Test
{
protected:
    void TearDown() override
    {
        pallon::hostLook() = host;
        pallon::ui::look() = drawing;
    }

    pallon::Look host = pallon::hostLook();
    pallon::ui::Look drawing = pallon::ui::look();
};

/** A transparent ARGB image. */
inline juce::Image clearImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}
} // namespace cabtest
