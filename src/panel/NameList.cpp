#include "panel/NameList.h"

#include <algorithm>

namespace pallon::NameList
{
bool has (const std::vector<std::string>& list, const std::string& name) noexcept
{
    // std::string equality compares the size first, then the bytes.
    return std::any_of (list.begin(), list.end(), [&] (const std::string& s) { return s == name; });
}
int indexOf (const std::vector<std::string>& list, const std::string& name) noexcept
{
    const auto found = std::find (list.begin(), list.end(), name);
    return found == list.end() ? -1 : (int) (found - list.begin());
}
} // namespace pallon::NameList
