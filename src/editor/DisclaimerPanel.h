#pragma once

#include "capture/device/DeviceLibrary.h"
#include "editor/widgets/MiniClose.h"

#include <memory>
#include <vector>

/** The "DEVICES & TRADEMARKS" overlay: a card over the editor with the disclaimer text and
    the table of every captured device the installed packs name. Hides itself on its close
    button, on Escape and on a press outside the card. Message thread. */
class DisclaimerPanel : public juce::Component
{
public:
    /** The disclaimer text, trimmed; six paragraphs. */
    static juce::String disclaimerText();

    /** The disclaimer text, fitted into its width. */
    struct Prose : public juce::Component
    {
        /** Draws the text top-left in the muted colour, up to 200 lines. */
        void paint (juce::Graphics&) override;
        /** The width the text is laid out at. */
        int textWidth = 600;
    };

    /** One physical device: the packs of one make, model and key folded together. */
    struct DeviceRow
    {
        juce::String make;         ///< the gear's maker
        juce::String model;        ///< the gear's model, or the pack's name without one
        juce::String serial;       ///< the gear's serial number
        juce::String designedIn;   ///< where the gear was designed
        juce::String madeIn;       ///< where the gear was made
        juce::String capturedBy;   ///< who made the captures
        juce::String key;          ///< serial, else family id, else pack name
        juce::String displayModel; ///< the model as shown, told apart from its namesakes
        juce::String packName;     ///< the pack's name, or its alias
        juce::Array<int> years;    ///< years the gear is dated, ascending, no repeats
        int captureCount = 0;      ///< capture files
        /** One pack folded into the row. */
        struct PackEntry
        {
            int toneType = 0;  ///< a device::ToneType value
            juce::String name; ///< the pack's alias, else its name
        };
        std::vector<PackEntry> packs;                                 ///< the packs, in tone-type order after a rebuild
        juce::StringArray controls;                                   ///< control names, first-seen order, no repeats
        std::shared_ptr<const device::DeviceLibrary::Pack> photoPack; ///< a pack naming a picture
        juce::Image photo;                                            ///< the decoded photograph; null until loaded or when it failed
        bool photoTried = false;                                      ///< the photograph has been looked for

        /** Folds another row of the same device into this one. */
        void merge (const DeviceRow& other);
    };

    /** The device table: shipped and user groups, rows that open a detail box. */
    class Table : public juce::Component
    {
    public:
        /** The table of the product's packs. */
        explicit Table (const juce::String& productName);

        /** Both groups afresh from a scan, then the layout. */
        void rebuild();
        /** Row hits, group headers, detail box and height from the rows and the width. */
        void layout();
        /** Tells rows of one make and model apart by their pack names or serials. */
        static void disambiguate (std::vector<DeviceRow>& group);
        /** The group's header: its label and its capture count. */
        static juce::String groupTitle (const std::vector<DeviceRow>& group, bool shipped);
        /** The photograph of a pack's rig, read and decoded under the size limits; null when
            the name leaves the pack, the bytes or pixels are too many or nothing decodes. */
        static juce::Image readPhoto (const device::DeviceLibrary::Pack& pack);

        /** Header, group headers, rows, the open detail box or the empty message. */
        void paint (juce::Graphics&) override;
        /** Hover and cursor. */
        void mouseMove (const juce::MouseEvent&) override;
        /** Hover cleared. */
        void mouseExit (const juce::MouseEvent&) override;
        /** Opens or closes a row, loading its photograph once, and scrolls its box into view. */
        void mouseDown (const juce::MouseEvent&) override;

        /** A visible row and where it lies. */
        struct RowHit
        {
            DeviceRow* row = nullptr;  ///< the row
            juce::Rectangle<int> area; ///< its rectangle
        };
        /** A group's header and where it lies. */
        struct Header
        {
            juce::String text;         ///< the title
            juce::Rectangle<int> area; ///< its rectangle
        };

        std::vector<DeviceRow> shippedRows; ///< rows from the product's shipped packs
        std::vector<DeviceRow> userRows;    ///< rows from packs the user added
        std::vector<RowHit> rowHits;        ///< visible rows in display order
        std::vector<Header> groupHeaders;   ///< headers of the non-empty groups
        juce::Rectangle<int> detailBox;     ///< the open row's box; empty when none
        int openRow = -1;                   ///< index into rowHits of the open row; -1 none
        int hoverRow = -1;                  ///< index into rowHits under the mouse; -1 none
        int tableWidth = 640;               ///< the width the panel gives the table
        juce::String productName;           ///< whose packs are scanned

    private:
        int rowAt (juce::Point<int> p) const;
        void setHover (int row);
    };

    /** A hidden panel for the product. */
    explicit DisclaimerPanel (const juce::String& productName);
    ~DisclaimerPanel() override;

    /** Dims the editor, draws the card, the title and the divider. */
    void paint (juce::Graphics&) override;
    /** Lays out card, prose, divider and table. */
    void resized() override;
    /** A press outside the card hides the panel. */
    void mouseDown (const juce::MouseEvent&) override;
    /** Escape without a modifier hides the panel. */
    bool keyPressed (const juce::KeyPress&) override;

    /** The card's bounds. */
    juce::Rectangle<int> card;
    /** The rule between text and table. */
    juce::Rectangle<int> divider;
    /** Scrolls the prose. */
    juce::Viewport proseView;
    /** Scrolls the table. */
    juce::Viewport tableView;
    /** The disclaimer text. */
    Prose prose;
    /** The device table. */
    Table table;
    /** The × at the card's top right. */
    MiniClose close;
};
