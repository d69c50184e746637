#include "editor/widgets/CabWindow.h"

#include "face/HostLook.h"
#include "face/Text.h"
#include "face/Theme.h"

void CabWindow::useOurLook()
{
    namespace t = ui::theme;
    auto& look = pallon::hostLook();
    // The theme's colours in the drawing slots' order; their values are the drawings' own
    // defaults, so the picker follows the theme if it ever changes.
    look.colours = { t::hot.getARGB(), t::accent.getARGB(), t::accentLight.getARGB(), t::buttonFill.getARGB(),
                     0xff15151f, t::well.getARGB(), t::accentFaint.getARGB(), t::accentLine.getARGB(),
                     t::text.getARGB(), t::textMuted.getARGB(), t::textDim.getARGB() };
    look.font = [] (float height) { return ui::font (height); };
    look.drawText = [] (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                        float tracking, int justification) { face::drawTrackedText (g, text, area, font, tracking, justification); };
    look.measure = [] (const juce::String& text, const juce::Font& font, float tracking) { return face::trackedTextWidth (text, font, tracking); };
}
