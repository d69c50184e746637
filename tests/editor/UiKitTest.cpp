// The UI test kit's own checks: a golden comparison must notice a shifted picture.

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
// Draws pale letters on an opaque black ground, so dx moves just the letters and brightness dims
// just them.
juce::Image lettering (int dx, float brightness)
{
    juce::Image image (juce::Image::ARGB, 120, 40, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white.withBrightness (brightness));
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText ("Ostrel 12", 8 + dx, 4, 100, 30, juce::Justification::centredLeft, false);
    return image;
}

TEST (UiKit, GoldenCheckFailsOnAOnePixelShiftAndPassesWithinTolerance)
{
    const auto golden = lettering (0, 1.0f);
    EXPECT_TRUE (qmtest::sameWithin (lettering (0, 0.95f), golden, {}));
    // Size and brightness match the golden here, so the moved letter edges alone have to make the
    // comparison fail.
    EXPECT_FALSE (qmtest::sameWithin (lettering (1, 1.0f), golden, {}));
    EXPECT_FALSE (qmtest::sameWithin (lettering (0, 0.6f), golden, {}));
    // A picture 121 wide cannot match one 120 wide, however alike they look.
    EXPECT_FALSE (qmtest::sameWithin (golden.rescaled (121, 40), golden, {}));
}
} // namespace
