/*
 * Looks up keys in one table, hands out their values by type and puts what goes wrong into a list
 * the caller owns. Each successful lookup sets a flag for its entry, and reportUnread lists the
 * entries whose flag is still clear. The asking therefore has to come first and the unread report
 * last, the order read keeps around its routine.
 */
#include "synth/tml/Reader.h"

namespace pallon::tml
{
Reader::Reader (const Table& table, std::vector<Diagnostic>& list, int32_t tolerance_, std::string path_)
    : source (&table), diagnostics (&list), tolerance (tolerance_), path (std::move (path_)), used (table.size(), false)
{
}

const Value* Reader::find (std::string_view key, bool optional)
{
    // Positions count from 1 here and 0 means absent, hence the n - 1 below.
    const uint32_t n = source->find (key);
    if (n == 0)
    {
        if (! optional)
            report (DiagnosticKind::Missing, pathOf (key), source->position);
        return nullptr;
    }
    // Set before any type check, so a key of the wrong kind gives a WrongType diagnostic without
    // an Unread one as well.
    used[n - 1] = true;
    return &source->entry (n).value;
}

bool Reader::getBool (std::string_view key, bool& out)
{
    const Value* v = find (key, true);
    if (v == nullptr)
        return false;
    if (! v->hasKind() || v->kind() != Kind::Boolean)
    {
        report (DiagnosticKind::WrongType, pathOf (key), v->position);
        return false;
    }
    out = v->asBoolean();
    return true;
}

bool Reader::getString (std::string_view key, std::string& out, bool optional)
{
    const Value* v = find (key, optional);
    if (v == nullptr)
        return false;
    if (! v->hasKind() || v->kind() != Kind::String)
    {
        report (DiagnosticKind::WrongType, pathOf (key), v->position);
        return false;
    }
    out = v->asString();
    return true;
}

std::string Reader::pathOf (std::string_view key) const
{
    return path.empty() ? keyText (key) : path + "." + keyText (key);
}

Reader Reader::child (const Table& sub, std::string_view key) const
{
    // The child shares the list and the tolerance but starts with flags of its own; this reader's
    // reportUnread does not look inside sub.
    return Reader (sub, *diagnostics, tolerance, pathOf (key));
}

void Reader::report (DiagnosticKind kind, std::string keyPath, Position position)
{
    diagnostics->push_back ({ kind, 0, std::move (keyPath), position });
}

void Reader::reportUnread()
{
    if (done)
        return;
    done = true;
    const auto& entries = source->entries();
    for (size_t i = 0; i < entries.size(); ++i)
        if (! used[i])
            diagnostics->push_back ({ DiagnosticKind::Unread, tolerance, pathOf (entries[i].key), entries[i].keyPosition });
}

std::vector<Diagnostic> read (const Table& root, const std::function<void (Reader&)>& routine, int32_t tolerance)
{
    std::vector<Diagnostic> list;
    Reader reader (root, list, tolerance, {});
    routine (reader);
    reader.reportUnread();
    return list;
}
} // namespace pallon::tml
