#pragma once

#include "synth/tml/Document.h"

#include <functional>

namespace pallon::tml
{
/** What a read found wrong or left unread. */
enum class DiagnosticKind : int32_t
{
    /** A required key is absent. */
    Missing = 0,
    /** A key holds another kind of value than asked for. */
    WrongType = 1,
    /** A number outside what the asker accepts. */
    OutOfRange = 2,
    /** A key of a read table that nobody asked for. */
    Unread = 3,
};

/** One finding of a read. */
struct Diagnostic
{
    /** What was found. */
    DiagnosticKind kind = DiagnosticKind::Missing;
    /** 0 for a fault; else the reader's tolerance (Unread only). */
    int32_t tolerated = 0;
    /** The key's dotted path from the root, each part as the writer writes keys. */
    std::string path;
    /** Missing: the table lacking the key; WrongType, OutOfRange: the value; Unread: the key. */
    Position position;
};

/** Reads the keys of one table by name and type, recording diagnostics and which entries
    were asked for. The table and the diagnostics list must outlive it. */
class Reader
{
public:
    /** A reader of table whose diagnostics go to list; path is the table's dotted path. */
    Reader (const Table& table, std::vector<Diagnostic>& list, int32_t tolerance, std::string path);

    /** The value of key, marked as read; nothing when absent, after a Missing diagnostic
        unless optional. */
    const Value* find (std::string_view key, bool optional);
    /** Fills out from a boolean key and gives true; an absent key gives false quietly, a
        value of another kind a WrongType diagnostic. */
    bool getBool (std::string_view key, bool& out);
    /** Fills out from a string key and gives true; absent as find, another kind WrongType. */
    bool getString (std::string_view key, std::string& out, bool optional);
    /** The dotted path of a key of this table. */
    std::string pathOf (std::string_view key) const;
    /** A reader of a sub-table of this one, under key. */
    Reader child (const Table& sub, std::string_view key) const;
    /** Adds a fault diagnostic. */
    void report (DiagnosticKind kind, std::string path, Position position);
    /** Adds, once, an Unread diagnostic for every entry nobody asked for, in entry order. */
    void reportUnread();

    /** The table read. */
    const Table& table() const noexcept { return *source; }

private:
    const Table* source;
    std::vector<Diagnostic>* diagnostics;
    int32_t tolerance;
    std::string path;
    std::vector<bool> used;
    bool done = false;
};

/** Runs routine on a reader of root with an empty path, reports what it left unread and
    returns every diagnostic. */
std::vector<Diagnostic> read (const Table& root, const std::function<void (Reader&)>& routine, int32_t tolerance);
} // namespace pallon::tml
