#pragma once

#include "face/WordKey.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace face
{
/** What the MIDI panel lists of a program's MIDI inputs; every member empty in a plug-in. */
struct MidiInputs
{
    /** One input with its on/off state. */
    struct Device
    {
        juce::String name, identifier;
        bool enabled = false;
    };

    /** The inputs now, in the system's order. */
    std::function<std::vector<Device>()> list;
    /** Switches an input on or off. */
    std::function<void (const juce::String& identifier)> toggle;
    /** The device row under a press in the column, -1 for none. */
    std::function<int (juce::Point<int> press, int deviceCount)> rowAt;
    /** The column's height for a number of devices. */
    std::function<int (int deviceCount)> columnHeight;

    /** A program has a device column; a plug-in none. */
    bool shown() const { return static_cast<bool> (list); }
};

/** An amp's MIDI command text as a small sheet: headings, paragraphs and the commands in two
    columns, with keys that copy the text and save it as a file. In a program a column of the
    MIDI inputs on the left switches them on and off. Message thread. */
class MidiPanel : public juce::Component, public juce::Timer
{
public:
    /** One line of the command text after layout. */
    struct Row
    {
        enum Kind
        {
            gap,
            heading,
            paragraph,
            command
        };
        int kind = gap;
        juce::String text;   ///< the heading, paragraph or command name
        juce::String detail; ///< a command's description
        juce::TextLayout layout;
        int x = 0, y = 0, height = 0; ///< inside the text area
    };

    static constexpr int width = 400, programWidth = 720, deviceColumn = 320;
    static constexpr int textWidth = 368, commandColumn = 184, keysHeight = 58;

    /** Lays the text out, sizes the panel and starts its refresh every 500 ms. */
    MidiPanel (juce::String productName, juce::String commandText, MidiInputs inputs = {});
    ~MidiPanel() override;

    /** Reads the inputs again; lays the panel out when they changed (and once at the start). */
    void refresh();
    /** Asks for a file and writes the text there with line feeds only. */
    void saveCommands();
    /** Copies the text, unchanged, to the clipboard. */
    void copyCommands();

    /** The text's rows, from the command text alone. */
    void layoutCommands();
    /** Places the run of commands ending at the last row in two columns. */
    void placeCommandRun();

    const std::vector<Row>& laidOut() const noexcept { return rows; }
    int textHeight() const noexcept { return contentHeight; }
    int hoveredRow() const noexcept { return hoverRow; }
    /** How many times the panel has been laid out (sized and its keys placed). */
    int layoutCount() const noexcept { return layouts; }
    const std::vector<MidiInputs::Device>& shownDevices() const noexcept { return devices; }
    panel::WordKey& copy() noexcept { return copyKey; }
    panel::WordKey& save() noexcept { return saveKey; }
    /** Where saveCommands starts its dialog. */
    juce::File defaultFile() const;
    /** Writes the text without carriage returns through a hidden temporary file that then
        replaces the target, so a failed write leaves the old file; true when replaced. */
    static bool writeWithoutReturns (const juce::String& text, const juce::File& target);

    void timerCallback() override { refresh(); }
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    int textLeft() const noexcept { return inputs.shown() ? deviceColumn : 0; }
    void layOut();

    MidiInputs inputs;
    std::vector<MidiInputs::Device> devices;
    int hoverRow = -1;
    juce::String productName;
    juce::String commandText;
    std::vector<Row> rows;
    int contentHeight = 0;
    panel::WordKey copyKey { "Copy" }, saveKey { "Save" };
    bool sized = false;
    int layouts = 0;
};
} // namespace face
