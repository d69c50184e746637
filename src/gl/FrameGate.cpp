#include "gl/FrameGate.h"

#include <algorithm>

namespace scenery
{
struct FrameGate::Shared
{
    FrameGate* gate = nullptr; // null once the gate is gone: requests then pass straight on
    std::vector<Gated*> gated;
};

// Stands in for the component's cached image: the framework hands it each repaint request the
// component (or a child of it) makes, and asks it to paint the component.
struct FrameGate::Gated : juce::CachedComponentImage
{
    Gated (juce::Component& c, std::shared_ptr<Shared> s) : component (c), shared (std::move (s))
    {
        shared->gated.push_back (this);
    }
    ~Gated() override
    {
        auto& list = shared->gated;
        list.erase (std::remove (list.begin(), list.end(), this), list.end());
    }

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override { return keep (component.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override { return keep (area); }
    void releaseResources() override {}

    bool keep (juce::Rectangle<int> area)
    {
        if (shared->gate == nullptr)
            return true;
        area = area.getIntersection (component.getLocalBounds());
        if (area.isEmpty())
            return false;
        // Each area as asked, not their union: a part's meters and its monitor apart would
        // otherwise repaint the whole stage between them every frame.
        kept.add (area);
        shared->gate->requested();
        return false;
    }

    void handOn()
    {
        auto areas = std::exchange (kept, {});
        if (areas.isEmpty())
            return;
        areas.consolidate();
        if (auto* parent = component.getParentComponent())
            for (const auto& area : areas)
                parent->repaint (parent->getLocalArea (&component, area));
    }

    juce::Component& component;
    std::shared_ptr<Shared> shared;
    juce::RectangleList<int> kept;
};

FrameGate::FrameGate() : shared (std::make_shared<Shared>())
{
    shared->gate = this;
}

FrameGate::~FrameGate()
{
    stopTimer();
    shared->gate = nullptr;
}

void FrameGate::gateChildrenOf (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (child->getCachedComponentImage() == nullptr)
            child->setCachedComponentImage (new Gated (*child, shared));
}

void FrameGate::release()
{
    flush();
    // Each removal deletes the image, which takes itself off the list.
    while (! shared->gated.empty())
    {
        auto& c = shared->gated.back()->component;
        c.setCachedComponentImage (nullptr);
    }
}

void FrameGate::flush()
{
    stopTimer();
    const auto gated = shared->gated; // a parent's repaint could change the list
    for (auto* g : gated)
        if (std::find (shared->gated.begin(), shared->gated.end(), g) != shared->gated.end())
            g->handOn();
}

bool FrameGate::holdsRequests() const noexcept
{
    return std::any_of (shared->gated.begin(), shared->gated.end(), [] (const Gated* g) { return ! g->kept.isEmpty(); });
}

void FrameGate::requested()
{
    if (! isTimerRunning())
        startTimer (std::max (1, 1000 / std::max (1, frameRate())));
}

void FrameGate::timerCallback()
{
    flush();
}
} // namespace scenery
