#pragma once

#include <string>

namespace qmtest
{
/** An XML document type of ten entities, each ten of the one before (a few hundred bytes that
    would expand to 10^9 "lol"s), followed by the given element, which may use "&l9;". */
inline std::string entityBomb (const std::string& element)
{
    std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i)
    {
        dtd += "<!ENTITY l" + std::to_string (i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&l" + std::to_string (i - 1) + ";";
        dtd += "\">";
    }
    return dtd + "]>" + element;
}
} // namespace qmtest
