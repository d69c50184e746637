/*
 * Saves the variable's value on construction and puts it back on destruction, so objects nested on
 * one name must end in reverse order.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace qmtest
{
/** Sets (or, given no value, removes) one environment variable for its lifetime. */
class ScopedEnv
{
public:
    ScopedEnv (const char* name, const std::optional<std::string>& value) : key (name)
    {
        // Copied before setenv, which may invalidate the pointer; previous stays empty only for an
        // unset variable.
        if (const char* old = std::getenv (name))
            previous = old;
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnv()
    {
        if (previous)
            ::setenv (key.c_str(), previous->c_str(), 1);
        else
            ::unsetenv (key.c_str());
    }

    ScopedEnv (const ScopedEnv&) = delete;
    ScopedEnv& operator= (const ScopedEnv&) = delete;

private:
    std::string key;
    std::optional<std::string> previous;
};
} // namespace qmtest
