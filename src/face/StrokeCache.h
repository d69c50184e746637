#pragma once

#include "face/DrawnKey.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace face
{
/** A stroke's outline kept while what it is drawn from stays: strokePath works the outline
    out anew each time, and a curve over live spectra (repainted 30 times a second) mostly
    stands still. Filling the kept outline gives strokePath's own pixels, since it is the very
    path strokePath fills. Message thread. */
class StrokeCache
{
public:
    /** Fills the outline of the path `make` builds, stroked by `type` at g's pixel scale. The
        path is built and stroked again only when the key (every value the path is made from),
        the stroke or the scale changed. */
    void stroke (juce::Graphics& g, DrawnKey key, const juce::PathStrokeType& type, const std::function<void (juce::Path&)>& make);
    /** How often the outline was worked out. */
    int builds() const noexcept { return built; }

private:
    juce::Path outline;
    std::uint64_t madeFor = 0;
    int built = 0;
};
} // namespace face
