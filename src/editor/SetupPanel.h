#pragma once

#include "editor/DeviceListView.h"
#include "editor/IrTreeView.h"
#include "editor/SettingsList.h"
#include "editor/widgets/MiniClose.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class AmpProcessor;

/** The flagship's settings overlay: a dimmed backdrop under a card titled "SETUP" with the
    pages LIBRARY (devices, impulse responses, one switch), VIEW, TUNER and, where the product
    has them, PEDALS and EFFECTS. Showing a page refreshes it. Escape, the close button or a
    press outside the card hide it. Message thread. */
class SetupPanel : public juce::Component
{
public:
    /** A page or sub-page: its tab's title, its component (not owned), what showing it
        refreshes, and its tab's bounds from the layout. */
    struct Page
    {
        juce::String title;
        juce::Component* component = nullptr;
        std::function<void()> onShow;
        juce::Rectangle<int> tab;
    };

    explicit SetupPanel (AmpProcessor& processor);
    ~SetupPanel() override;

    /** Called after the device list changed. */
    std::function<void()> onDevicesChanged;
    /** Called after a VIEW switch changed. */
    std::function<void()> onViewChanged;

    /** Refreshes the current page, shows the panel in front and takes the keyboard focus. */
    void open();
    void selectPage (int index);
    void selectSubPage (int index);

    /** Adds the PRE/POST row of a placement parameter when the processor has it; false when
        it has not. */
    bool addPlaceRow (std::vector<SettingsList::Row>& rows, const juce::String& parameterId, const juce::String& title);

    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    const std::vector<Page>& pages() const noexcept { return pages_; }
    const std::vector<Page>& subPages() const noexcept { return subPages_; }
    int currentPage() const noexcept { return page; }
    int currentSubPage() const noexcept { return subPage; }
    juce::Rectangle<int> card() const noexcept { return card_; }
    /** The tab layout of a list of titles in an area, left to right. */
    static std::vector<juce::Rectangle<int>> tabsIn (juce::Rectangle<int> area, const juce::StringArray& titles);

    DeviceListView devices;
    IrTreeView irs;
    SettingsList libraryList, viewList, tunerList, pedalsList, effectsList;
    juce::Viewport viewport;
    MiniClose closeButton;

private:
    void buildViewPage();
    void buildTunerPage();
    void addViewSwitch (std::vector<SettingsList::Row>& rows, const juce::String& title, const juce::String& detail,
                        const juce::Identifier& key);
    SettingsList::Row parameterSwitch (const juce::String& title, const juce::String& detail, const juce::String& id,
                                       bool asUndoStep);
    void drawTabs (juce::Graphics&, const std::vector<Page>& tabs, int current, juce::Point<int> offset) const;

    AmpProcessor& processor;
    juce::Component library;
    std::vector<Page> pages_, subPages_;
    int page = 0, subPage = 0;
    juce::Rectangle<int> card_;
};
