#pragma once

// The typed reads of the rig reader: a value of another JSON type than the one asked for
// reads as absent, never as an error.

#include "capture/rig/Rig.h"

#include <nlohmann/json.hpp>

namespace device::read
{
using Json = nlohmann::json;

/** The member of an object, or null when the value is no object or lacks the key. */
const Json* member (const Json& object, const char* key);
/** Whether an object holds the key (any type). */
bool has (const Json& object, const char* key);
/** A string member's text, else the fallback. */
std::string text (const Json& object, const char* key, const std::string& fallback = {});
/** An integer literal member that fits 32 bits; a wider one reads as absent. */
std::optional<int> integer (const Json& object, const char* key);
/** A number member as a double. */
std::optional<double> number (const Json& object, const char* key);
/** A boolean member, else the fallback. */
bool flag (const Json& object, const char* key, bool fallback);
/** One entry per string or scalar member of an object member (scalars as compact JSON). */
Settings textMap (const Json& object, const char* key);
/** The string elements of an array member. */
std::vector<std::string> textList (const Json& object, const char* key);
/** The number elements of an array member. */
std::vector<double> numberList (const Json& object, const char* key);
/** An array member of exactly two numbers. */
std::optional<std::array<double, 2>> pair (const Json& object, const char* key);
/** The compact JSON text of a scalar (null, boolean or number). */
std::string scalarText (const Json& value);

/** Step 12 of the reader: the tone controls and blends of a nam stage object. False when
    the document is rejected. */
bool readTonesAndBlends (const Json& stageObject, RigStage& stage);
} // namespace device::read
