#pragma once

// An enclosing component that opens block menus on behalf of what it holds, recording the
// block names it is asked for instead of showing anything.

#include "editor/menus/BassMenus.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qmtest
{
struct RecordingOpener : juce::Component, bass::MenuOpener
{
    void openMenu (const juce::String& block) override { asked.add (block); }
    juce::StringArray asked;
};
} // namespace qmtest
