#pragma once

#include "capture/rig/Rig.h"

#include <functional>
#include <string>
#include <vector>

namespace rigtest
{
/** What the reader made of a document. */
enum class Outcome
{
    rejected,
    noChain,
    accepted
};

/** One document of a reader table: its outcome and the fields it pins. */
struct Row
{
    const char* what;
    std::string json;
    Outcome outcome;
    std::function<void (const device::Rig&)> pins = {};
};

/** A top-level object with the format word and the given members. */
std::string rig (const std::string& members);
/** A rig whose chain holds one nam stage with the given members. */
std::string nam (const std::string& members);

/** Reads every row, checks its outcome (the valid flag, a null flag pointer giving the same
    rig, an empty rig when rejected) and runs its pins. */
void runTable (const std::vector<Row>& rows);

/** The first stage of an accepted rig (fails the test when there is none). */
const device::RigStage& firstStage (const device::Rig& rig);
} // namespace rigtest
