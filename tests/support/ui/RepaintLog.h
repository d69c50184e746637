#pragma once

// What a component asks to have repainted, recorded where the framework hands it over: the
// component's cached image hears every repaint the component asks for, and none the window
// system sends (an exposure, a window shown late on a loaded display). So a test reads the
// component's own requests at once, with no window and no wait for a paint.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace qmtest
{
/** Stands in for a component's cached image. The component owns it. */
struct RepaintLog : juce::CachedComponentImage
{
    /** Installs a log on the component, past the repaint that installing it asks for. With
        paintsThrough the framework goes on to repaint and the component's own paint (not its
        children's) draws; without, nothing is drawn. */
    static RepaintLog& on (juce::Component& component, bool paintsThrough = false)
    {
        auto* log = new RepaintLog (component, paintsThrough);
        component.setCachedComponentImage (log);
        log->clear();
        return *log;
    }

    void clear()
    {
        areas.clear();
        wholes = 0;
    }
    int count() const { return (int) areas.size(); }

    void paint (juce::Graphics& g) override
    {
        if (paintsThrough)
            component.paint (g);
    }
    bool invalidateAll() override
    {
        areas.push_back (component.getLocalBounds());
        ++wholes;
        return paintsThrough;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return paintsThrough;
    }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> areas; ///< each request in order, a whole one as the bounds
    int wholes = 0;                          ///< how many of them were whole (repaint())

private:
    RepaintLog (juce::Component& c, bool through) : component (c), paintsThrough (through) {}
    juce::Component& component;
    const bool paintsThrough;
};
} // namespace qmtest
