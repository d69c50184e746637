#pragma once

#include "face/WordKey.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace channels
{
class Channels;
}

namespace face
{
/** The sheet a console that plays impulse-response files shows over itself: every entry of
    the cabinet list as a row in columns, grouped into sections (the factory folders, then
    "Yours"), and the keys Add, Bypass, Save, Rename, Remove and OK. It knows nothing of files
    or parameters: every action goes out through a callback, and it reads the channels' state
    again four times a second. Message thread only. */
class CabPanel : public juce::Component, public juce::Timer
{
public:
    /** A run of entries under one title. */
    struct Section
    {
        juce::String title;
        int first = 0;
        int count = 0;
    };

    /** The rows in columns, inside the panel's sideways viewport. */
    class Lists : public juce::Component
    {
    public:
        static constexpr int rowHeight = 28, top = 34, sectionGap = 24;
        static constexpr int narrowest = 176, widest = 320;

        explicit Lists (CabPanel& owner);

        /** The x of section s: the widths of the sections before it, each plus the gap. */
        int sectionOffset (int s) const;
        /** Columns section s takes: max(1, ceil(count / rows per column)). */
        int columnsOf (int s) const;
        /** Where an entry's row lies; its section is the first that reaches past it. */
        juce::Rectangle<int> rowBounds (int entry) const;
        /** The first entry whose row holds the point; -1 for none. */
        int indexAt (juce::Point<int> point) const;
        /** Sets the rows per column (at least 1), measures every section's columns and takes
            the size they need. */
        void layout (int rows);

        int rowsPerColumn() const noexcept { return rows; }
        const std::vector<int>& columnWidths() const noexcept { return widths; }
        int hoveredEntry() const noexcept { return hovered; }
        /** How often layout ran: a refresh that finds nothing changed must not lay out. */
        int layoutCount() const noexcept { return layouts; }

        void paint (juce::Graphics&) override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        CabPanel& panel;
        int rows = 1;
        std::vector<int> widths;
        int hovered = -1;
        int layouts = 0;
    };

    /** The panel over the channels' list, at most maxSize big; refreshed once, the current
        entry scrolled into view, then refreshed every 250 ms. */
    CabPanel (channels::Channels& channels, juce::Point<int> maxSize);
    ~CabPanel() override;

    std::function<void (int)> onPick;
    std::function<void()> onAdd, onSave, onRename, onRemove, onClose, onBypass;

    /** Brings the panel up to date with the channels; cheap when nothing changed. */
    void refresh();
    void timerCallback() override;

    /** The text a row shows for a path: the display name, upper-cased. */
    static juce::String rowText (const juce::String& path);
    /** The lettering of the lists at a height: the face font with its extra spacing. */
    static juce::Font listFont (float heightPx);

    const std::vector<Section>& sections() const noexcept { return parts; }
    const juce::StringArray& entries() const noexcept { return cached; }
    int factoryCount() const noexcept { return cachedFactory; }
    int currentEntry() const noexcept { return current; }
    bool isBypassed() const noexcept { return bypassed; }
    Lists& lists() noexcept { return rowsView; }
    juce::Viewport& viewport() noexcept { return view; }

    /** The keys: Add, Bypass, Save, Rename, Remove, OK. */
    enum Key
    {
        add,
        bypass,
        save,
        rename,
        remove,
        ok
    };
    panel::WordKey& key (Key k) noexcept { return *keys[(size_t) k]; }
    /** Whether the Bypass key is lit. */
    bool bypassLit() const noexcept { return bypassShownLit; }

private:
    void rebuildSections();
    void pick (int entry);

    channels::Channels& source;
    juce::Point<int> maximum;
    juce::StringArray cached;
    int cachedFactory = 0;
    int current = -1;
    std::vector<Section> parts;
    bool bypassed = false;
    bool bypassShownLit = false;
    // The lists go after the viewport that shows them, which lets them go first.
    Lists rowsView { *this };
    juce::Viewport view;
    std::array<std::unique_ptr<panel::WordKey>, 6> keys;

    JUCE_DECLARE_NON_COPYABLE (CabPanel)
};
} // namespace face
