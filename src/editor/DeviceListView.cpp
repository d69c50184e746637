/*
 * Shows the user's devices as rows in a scrolling list and changes the Devices folder through
 * imports and removals. Files picked in the chooser and files dropped on the view both go through
 * importPaths, removals come from a row's button through removeAt, and both end in changedLater
 * when something changed. That calls onChange and then rebuild, which scans the library and makes
 * the rows anew. The indexes held by the row buttons stay valid because rows_ is changed nowhere
 * but in rebuild.
 */
#include "editor/DeviceListView.h"

#include "appkit/Folders.h"
#include "appkit/Trash.h"
#include "editor/DeviceFiles.h"
#include "editor/LibraryPage.h"
#include "synth/IrFiles.h"

namespace
{
constexpr int rowHeight = DeviceRow::height;

} // namespace

DeviceListView::DeviceListView (const juce::String& name, device::DeviceLibrary::Slot listed)
    : addButton (juce::String::fromUTF8 ("Add\xe2\x80\xa6")), revealButton ("Reveal folder"), productName (name), slot (listed)
{
    librarypage::styleItem (addButton);
    librarypage::styleItem (revealButton);
    addButton.onClick = [this] { addClicked(); };
    revealButton.onClick = [this] { device::DeviceLibrary::userDevicesFolder (productName).revealToUser(); };
    viewport.setScrollBarsShown (true, false);
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
    addAndMakeVisible (addButton);
    addAndMakeVisible (revealButton);
}

DeviceListView::~DeviceListView()
{
    // The viewport does not own content, which is a member here, so it is detached while both
    // still exist.
    viewport.setViewedComponent (nullptr, false);
}

void DeviceListView::rebuild()
{
    ++scanCount;
    rows_.clear();
    content.removeAllChildren();
    auto packs = device::DeviceLibrary::scan (productName, slot, false);
    factoryNames.clear();
    for (const auto& pack : packs)
    {
        if (pack.isFactory)
        {
            factoryNames.addIfNotAlreadyThere (pack.displayName());
            continue;
        }
        auto row = std::make_unique<Row> (pack);
        // The button keeps its row's position, not a pointer to the pack; a rebuild replaces rows
        // and buttons together, so no button outlives its index.
        const int index = (int) rows_.size();
        row->removeButton.onClick = [this, index] { removeAt (index); };
        content.addAndMakeVisible (*row);
        rows_.push_back (std::move (row));
    }
    placeRows();
    repaint();
}

void DeviceListView::placeRows()
{
    const int count = (int) rows_.size();
    int width = viewport.getWidth();
    // The scroll bar takes its width only when the rows overflow: 10 rows of 26 need 260, so a
    // view 250 high narrows them and one 260 high does not.
    if (count * rowHeight > viewport.getHeight())
        width -= viewport.getScrollBarThickness();
    content.setSize (juce::jmax (0, width), count * rowHeight);
    for (int i = 0; i < count; ++i)
        rows_[(size_t) i]->setBounds (0, rowHeight * i, juce::jmax (0, width), rowHeight);
}

void DeviceListView::addClicked()
{
    // Held in a member because the dialog runs asynchronously and the chooser has to outlive this
    // call. The pattern lets any .zip through; importItem refuses those that are not rig archives.
    chooser = std::make_unique<juce::FileChooser> (juce::String::fromUTF8 ("Add devices \xe2\x80\x94 models, packs, or pack folders"),
                                                   juce::File(), "*.nam;*.namz;*.zip");
    const auto browseMode = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                            | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::canSelectMultipleItems;
    // The view may be gone by the time the dialog closes.
    juce::Component::SafePointer<DeviceListView> self (this);
    chooser->launchAsync (browseMode, [self] (const juce::FileChooser& chosen) {
        if (self == nullptr || chosen.getResults().isEmpty())
            return;
        juce::StringArray paths;
        for (const auto& file : chosen.getResults())
            paths.add (file.getFullPathName());
        self->importPaths (paths);
    });
}

void DeviceListView::importPaths (const juce::StringArray& paths)
{
    bool added = false;
    juce::StringArray shipped;
    for (const auto& path : paths)
    {
        // juce::File expects an absolute path, so other paths are skipped without a message.
        if (! juce::File::isAbsolutePath (path))
            continue;
        const auto devices = device::DeviceLibrary::userDevicesFolder (productName);
        juce::String shippedAs;
        const auto result = devfiles::importItem (
            productName, juce::File (path), devices, mirelka::appkit::factoryFolder(),
            [] (const juce::File& item) { return mirelka::appkit::trash::moveToTrash (item); }, &shippedAs);
        // A pack that already lay in the folder also counts as added, since importItem then
        // returns the item itself.
        if (result != juce::File())
            added = true;
        else if (shippedAs.isNotEmpty())
            shipped.addIfNotAlreadyThere (shippedAs);
    }
    status_ = devfiles::shippedText (productName, shipped);
    repaint();
    if (added)
        changedLater();
}

void DeviceListView::removeAt (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) rows_.size()))
        return;
    const auto& pack = rows_[(size_t) index]->pack;
    const auto devices = device::DeviceLibrary::userDevicesFolder (productName);
    // Only what lies inside the Devices folder may go to the trash, whatever path the pack
    // carries.
    if (pack.isFactory || ! irfiles::isInside (devices, pack.file))
        return;
    if (mirelka::appkit::trash::moveToTrash (pack.file))
        changedLater();
}

void DeviceListView::changedLater()
{
    juce::Component::SafePointer<DeviceListView> self (this);
    // Deferred because removeAt runs inside a row button's onClick, and rebuild destroys that very
    // button.
    juce::MessageManager::callAsync ([self] {
        if (self == nullptr)
            return;
        if (self->onChange)
            self->onChange();
        // onChange may have deleted the view, so the pointer is tested again.
        if (self != nullptr)
            self->rebuild();
    });
}

bool DeviceListView::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One usable item is enough to accept the drag; importItem turns the others away after the
    // drop.
    for (const auto& path : files)
        if (juce::File::isAbsolutePath (path) && devfiles::isDeviceItem (juce::File (path)))
            return true;
    return false;
}

void DeviceListView::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHover = true;
    repaint();
}

void DeviceListView::fileDragExit (const juce::StringArray&)
{
    dropHover = false;
    repaint();
}

void DeviceListView::filesDropped (const juce::StringArray& files, int, int)
{
    dropHover = false;
    importPaths (files);
    repaint();
}

juce::String DeviceListView::emptyText() const
{
    if (! rows_.empty())
        return {};
    auto text = juce::String::fromUTF8 ("No devices of your own yet \xe2\x80\x94 Add\xe2\x80\xa6 or drop .nam / .namz / .varnelrig packs here.");
    // The list holds the user's own only: the factory ones are chosen where they play.
    if (factoryNames.isEmpty())
        return text;
    // Names three at most: five factory packs A to E give "A, B, C, …", while two are listed in
    // full because removeRange then finds nothing to remove.
    auto names = factoryNames;
    const bool more = names.size() > 3;
    names.removeRange (3, names.size());
    return text + "\n" + "The factory devices (" + names.joinIntoString (", ") + (more ? juce::String::fromUTF8 (", \xe2\x80\xa6") : juce::String())
           + ") are in the AMP block's device menu.";
}

void DeviceListView::paint (juce::Graphics& g)
{
    librarypage::paintWell (g, viewport.getBounds().toFloat(), dropHover, emptyText(), viewport.getBounds());
    if (status_.isNotEmpty())
    {
        g.setFont (juce::Font (13.0f));
        g.setColour (juce::Colour (0xffa6a2bd));
        g.drawText (status_, statusArea, juce::Justification::centredLeft, true);
    }
}

void DeviceListView::resized()
{
    librarypage::Bar bar (getWidth(), getHeight());
    addButton.setBounds (bar.take (0, 56));
    revealButton.setBounds (bar.take (6, 92));
    statusArea = bar.rest (12);
    const int above = getHeight() - bar.height;
    // Leaves a gap of 6 above the bar without going below 0: 200 gives 194, and 4 gives 0.
    viewport.setBounds (0, 0, getWidth(), above - juce::jmin (above, 6));
    // Laying out reads nothing from disk: the rows only take the new width.
    placeRows();
}
