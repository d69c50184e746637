#pragma once

#include <juce_core/juce_core.h>

/** The cabinet impulse response a state chooses now: a factory row, or a user IR of the
    processor's embedded IR store, which wins whenever the store holds it. A plain value. */
struct CabinetIrChoice
{
    /** The cab_ir choice index, 0..30. */
    int factoryIndex = 29;
    /** The user IR's file bytes inside the store (entries are never removed), or null. */
    const juce::MemoryBlock* userIr = nullptr;
    /** The store id of the user IR; empty without one. */
    juce::String userId;
    /** The user IR's display name; empty without one. */
    juce::String name;
    /** Where the user IR came from (a path below the user IR folder, or a cabinet
        description); empty without one. */
    juce::String from;

    /** "user:" and the user id with a user IR, else "factory:" and the factory index. */
    juce::String toText() const
    {
        return userIr != nullptr ? "user:" + userId : "factory:" + juce::String (factoryIndex);
    }
};
