#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** The consoles' fixed MIDI mapping: which message moves what, and how its value is read. The
    console's poll applies it and the art tool writes each amp's "midi.txt" from it, so the text
    a player reads always says what the poll does. Any MIDI channel counts. */
namespace face::midimap
{
/** What a mapped message moves. */
enum class Target
{
    channel, ///< the console's channel choice
    turbo,   ///< the turbo twin of a channel pair
    lowCut,  ///< the cabinet's high-pass
    highCut, ///< the cabinet's low-pass
    gain,    ///< the amp's gain
    bass,    ///< the channel's tone knob of that name
    middle,
    treble
};

/** How a message's value (0..127) becomes the target's value. */
enum class Rule
{
    program, ///< the program number, as received
    toggle,  ///< on from 64
    share,   ///< value / 127
    tone     ///< 64 is the middle: 0..64 to 0..0.5, 64..127 to 0.5..1
};

/** One mapped message. */
struct Entry
{
    int controller; ///< the controller number; -1 for a program change
    Target target;
    Rule rule;
    const char* parameterId; ///< the parameter a controller sets directly; null otherwise
    const char* command;     ///< the message as the command text names it
    const char* description; ///< what it does, as the command text says it
};

/** The whole mapping, the program change first and the controllers in the order they apply. */
inline constexpr std::array<Entry, 8> entries { {
    { -1, Target::channel, Rule::program, nullptr, "PC", "Channel" },
    { 20, Target::turbo, Rule::toggle, nullptr, "CC20", "Turbo" },
    { 21, Target::lowCut, Rule::toggle, "cab_hpf_on", "CC21", "Low cut" },
    { 22, Target::highCut, Rule::toggle, "cab_lpf_on", "CC22", "High cut" },
    { 23, Target::gain, Rule::share, "preamp_gain", "CC23", "Gain" },
    { 24, Target::bass, Rule::tone, nullptr, "CC24", "Bass" },
    { 25, Target::middle, Rule::tone, nullptr, "CC25", "Middle" },
    { 26, Target::treble, Rule::tone, nullptr, "CC26", "Treble" },
} };

/** A received value (0..127) read by the rule, as a normalised value clamped to 0..1; a toggle
    gives 0 or 1. The program rule gives the number itself. */
float valueOf (Rule rule, int value) noexcept;

/** Whether a tone knob's name answers the target (letter case ignored): "Bass"; "Middle" or
    "Mid"; "Treble". False for every other target. */
bool knobAnswers (Target target, const juce::String& knobName);

/** The command text of an amp: a heading, a paragraph, then one name-tab-description line per
    entry the amp answers (the turbo only with turbo pairs). Lines end in CR LF, as the text
    files the players open on Windows expect. */
juce::String commandText (bool hasTurbo);
} // namespace face::midimap
