#pragma once

#include "appkit/ui/Chrome.h"
#include "capture/device/DeviceLibrary.h"
#include "editor/DeviceRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The setup panel's devices page: the packs the user added (factory packs are not listed),
    "Add…" and "Reveal folder", and a status line naming packs refused because the product
    ships them. Also a target for dropped packs. Reads the disk when shown, after an import and
    after a removal, never when it is only laid out. Message thread. */
class DeviceListView : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    using Row = DeviceRow;

    DeviceListView (const juce::String& productName, device::DeviceLibrary::Slot slot);
    ~DeviceListView() override;

    /** Called after the user's devices changed, before the list is rebuilt. */
    std::function<void()> onChange;

    /** Reads the library again and makes one row per user pack. */
    void rebuild();
    /** Asks for models, packs or pack folders and imports them. */
    void addClicked();
    /** Imports each path into the user's Devices folder and sets the status line. */
    void importPaths (const juce::StringArray& paths);
    /** Moves row i's pack to the trash when it is a user pack inside the Devices folder. */
    void removeAt (int index);
    /** Tells onChange and rebuilds, later on the message thread, when the view still exists. */
    void changedLater();

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The rows, one per listed pack. */
    const std::vector<std::unique_ptr<Row>>& rows() const noexcept { return rows_; }
    /** The status line. */
    const juce::String& status() const noexcept { return status_; }
    /** True while a drop hovers. */
    bool dropHovering() const noexcept { return dropHover; }
    /** What the empty list says: that the user has no devices of their own yet, and where the
        factory devices the library holds are; empty while rows are listed. */
    juce::String emptyText() const;
    /** How often the library was read; the tests hold it against what they did. */
    int scans() const noexcept { return scanCount; }

    mirelka::appkit::chrome::FlatItem addButton, revealButton;
    juce::Viewport viewport;

private:
    void placeRows();

    const juce::String productName;
    const device::DeviceLibrary::Slot slot;
    juce::Component content;
    std::vector<std::unique_ptr<Row>> rows_;
    /** The factory packs' names, once each, as the last scan found them. */
    juce::StringArray factoryNames;
    std::unique_ptr<juce::FileChooser> chooser;
    bool dropHover = false;
    juce::String status_;
    juce::Rectangle<int> statusArea;
    int scanCount = 0;
};
