// The console's MIDI panel: the amp's command text, with a program's MIDI inputs.

#include "face/console/ConsoleMidi.h"
#include "face/console/Console.h"
#include "processor/AmpProcessor.h"
#include "standalone/inputs/Program.h"

namespace face
{
MidiInputs programMidiInputs()
{
    MidiInputs inputs;
    // A list width of zero or less means there is no device column, so the record goes back before
    // any of its functions is set.
    if (consoleStandalone::midiListWidth() <= 0)
        return inputs;
    inputs.list = [] {
        std::vector<MidiInputs::Device> list;
        // The rows are read afresh on every call, so a switched or newly connected input shows up
        // the next time the list is asked for.
        for (const auto& row : consoleStandalone::midiInputs())
            list.push_back ({ row.device.name, row.device.identifier, row.enabled });
        return list;
    };
    inputs.toggle = [] (const juce::String& identifier) { consoleStandalone::toggleMidiInput (identifier); };
    inputs.rowAt = [] (juce::Point<int> press, int count) { return consoleStandalone::midiRowAt (press, count); };
    inputs.columnHeight = [] (int count) { return consoleStandalone::midiListHeight (count); };
    return inputs;
}

void Console::pollMidi() { midi.poll(); }

void Console::showMidiPanel()
{
    // Each opening builds a new panel from the product's name, the look's MIDI map and a fresh set
    // of input functions.
    showSheet (std::make_unique<MidiPanel> (processor_.product().name, look_.midiMap, programMidiInputs()));
}
} // namespace face
