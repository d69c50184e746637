// face::showing against the framework's isShowing, and its one question to the window system
// for every part that ticks in the same frame.

#include "face/Showing.h"
#include "support/ui/DisplayTest.h"

#include <gtest/gtest.h>

TEST (Showing, AgreesWithIsShowingAndAsksTheWindowOncePerFrame)
{
    qmtest::ScopedDisplay display;
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component window, panel, part;
    window.setSize (200, 120);
    panel.setBounds (10, 10, 100, 60);
    part.setBounds (5, 5, 20, 20);
    window.addAndMakeVisible (panel);
    panel.addAndMakeVisible (part);

    const auto agree = [&] (const char* what) {
        SCOPED_TRACE (what);
        for (auto* c : { &window, &panel, &part })
            EXPECT_EQ (face::showing (*c), c->isShowing());
    };
    agree ("no window yet");
    QM_SKIP_WITHOUT_DISPLAY (display);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    agree ("on screen");
    EXPECT_TRUE (face::showing (part));
    panel.setVisible (false);
    agree ("its panel hidden");
    EXPECT_FALSE (face::showing (part)) << "a hidden parent counts at once";
    panel.setVisible (true);
    agree ("shown again");

    // A frame's ticks: many parts ask, the window system is asked once (twice should the
    // answer's time run out in between).
    const int before = face::minimisedQueries();
    for (int i = 0; i < 40; ++i)
        for (auto* c : { &window, &panel, &part })
            face::showing (*c);
    EXPECT_LE (face::minimisedQueries() - before, 2);
    window.removeFromDesktop();
    agree ("window gone");
}
