#pragma once

#include <string>
#include <vector>

namespace pallon::NameList
{
/** True when an element of the list has the same length and the same bytes as the name;
    false for an empty list. No case folding: cabinet and microphone keys are exact. */
bool has (const std::vector<std::string>& list, const std::string& name) noexcept;

/** The first position whose text equals the name byte for byte; -1 when none does. */
int indexOf (const std::vector<std::string>& list, const std::string& name) noexcept;
} // namespace pallon::NameList
