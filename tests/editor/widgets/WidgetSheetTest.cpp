// The block panels' small widgets side by side, as a picture to look at.

#include "face/Theme.h"
#include "editor/widgets/Knob.h"
#include "editor/widgets/VoicingSelector.h"
#include "editor/widgets/ZoneSwitch.h"

#include "support/ui/UiKit.h"

#include <gtest/gtest.h>

namespace
{
// The widgets are laid on one 420 by 200 sheet and drawn together; the only expectation here is
// the picture's width, so how they look is judged by eye.
TEST (WidgetSheet, KnobsSelectorsSwitchesAndSlots)
{
    // Comes first so that JUCE's message manager exists before the first component and is shut
    // down after the last one is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component sheet;
    sheet.setSize (420, 200);
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (ui::theme::backdrop); }
    } backdrop;
    // Added before the widgets, since later children lie in front; added last, its fill would
    // cover them all.
    sheet.addAndMakeVisible (backdrop);
    backdrop.setBounds (sheet.getLocalBounds());

    Knob drive ("Drive", juce::Colour (0xff4fae6a), 5);
    drive.setRange (0.0, 10.0);
    drive.setValue (7.5);
    drive.captionFont = 13.0f;
    drive.captionTracking = 0.06f;
    drive.captionHeight = 16;
    drive.valueInDial = false;
    drive.setValueShown (true);
    Knob mix ("Mix", ui::theme::accent, 0);
    mix.setRange (0.0, 100.0);
    mix.setValue (35.0);
    mix.faderLook = true;
    mix.captionFont = 10.0f;
    mix.captionHeight = 13;
    mix.setValueShown (true);
    for (auto* k : { &drive, &mix })
        sheet.addAndMakeVisible (*k);
    drive.setBounds (10, 10, 90, 120);
    mix.setBounds (110, 10, 50, 120);

    VoicingSelector voicing, type;
    voicing.setItems ({ { "Smooth", 0, false }, { "Crunch", 2, false }, { "Modern", 4, false } });
    voicing.setSelected (1);
    voicing.fontHeight = 11.0f;
    type.setItems ({ { "Plate", 1, false } });
    type.boxed = false;
    type.interactive = false;
    type.fontHeight = 11.0f;
    sheet.addAndMakeVisible (voicing);
    sheet.addAndMakeVisible (type);
    // Widths are asked for once the items and font heights are in place, so they answer for the
    // widgets as drawn.
    voicing.setBounds (180, 14, voicing.preferredWidth(), 22);
    type.setBounds (180, 46, type.preferredWidth(), 22);

    ZoneSwitch hpf, phase;
    // The second argument keeps onChange quiet: the switch is only put in its on state.
    hpf.setOn (true, false);
    phase.colour = ui::theme::accent;
    sheet.addAndMakeVisible (hpf);
    sheet.addAndMakeVisible (phase);
    hpf.setBounds (180, 84, 40, 20);
    phase.setBounds (230, 84, 40, 20);

    CabinetSlots slots;
    slots.currentIndex = [] { return 4; };
    // Takes the index from the callback, so the callback must be set first. Slot 4 of 12 then sits
    // at 6 + 4 × 120 / 11, about 49.6 px along the 132 px strip.
    slots.refresh();
    sheet.addAndMakeVisible (slots);
    slots.setBounds (180, 120, 132, 20);

    const auto picture = qmtest::snapshot (sheet, "widgets");
    EXPECT_EQ (picture.getWidth(), 420);
}
} // namespace
