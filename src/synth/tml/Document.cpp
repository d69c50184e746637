/*
 * Stores the document tree: values that own their contents, and tables whose entries stay in
 * insertion order while an AVL tree finds them by key. The tree links entries by number instead of
 * by pointer, so its links stay valid when the entry list grows. An insertion appends the entry
 * and its node, then hangs the number into the tree and rebalances on the way back up.
 */
#include "synth/tml/Document.h"

#include <algorithm>

namespace pallon::tml
{
double Decimal::toDouble() const noexcept
{
    static constexpr double powers[] = { 1.0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9 };
    // An integer mantissa cannot hold the sign of a zero, so the flag supplies it. Other values
    // divide: mantissa 125 with 2 digits is 125 / 100 = 1.25.
    if (mantissa == 0)
        return negativeZero ? -0.0 : 0.0;
    // Both the mantissa (at most 2^53) and the power are exact doubles, so one division
    // rounds the exact quotient once.
    return static_cast<double> (mantissa) / powers[std::min<int> (digits, 9)];
}

Table::Table()
{
    nodes.emplace_back();
}

Table::~Table() = default;
Table::Table (Table&&) noexcept = default;
Table& Table::operator= (Table&&) noexcept = default;

size_t Table::size() const noexcept
{
    return items.size();
}

const Entry& Table::entry (uint32_t number) const noexcept
{
    return items[number - 1];
}

Value& Table::valueOf (uint32_t number) noexcept
{
    return items[number - 1].value;
}

uint32_t Table::find (std::string_view key) const noexcept
{
    uint32_t n = root;
    while (n != 0)
    {
        const int order = key.compare (items[n - 1].key);
        if (order == 0)
            return n;
        n = order < 0 ? nodes[n].left : nodes[n].right;
    }
    return 0;
}

bool Table::insert (std::string key, Value&& value, Position keyPosition)
{
    if (find (key) != 0)
        return false;
    // Both lists must grow before the tree is touched, since insertNode reads the new entry's key
    // and node. The find above ensures it meets no equal key.
    items.push_back ({ std::move (key), std::move (value), keyPosition });
    nodes.emplace_back();
    root = insertNode (root, static_cast<uint32_t> (items.size()));
    return true;
}

void Table::update (uint32_t n) noexcept
{
    nodes[n].height = 1 + std::max (heightOf (nodes[n].left), heightOf (nodes[n].right));
}

uint32_t Table::rotateLeft (uint32_t n) noexcept
{
    const uint32_t up = nodes[n].right;
    // The middle subtree changes sides, which keeps the key order. n ends up below up, so its
    // height has to be updated first.
    nodes[n].right = nodes[up].left;
    nodes[up].left = n;
    update (n);
    update (up);
    return up;
}

uint32_t Table::rotateRight (uint32_t n) noexcept
{
    const uint32_t up = nodes[n].left;
    nodes[n].left = nodes[up].right;
    nodes[up].right = n;
    update (n);
    update (up);
    return up;
}

uint32_t Table::insertNode (uint32_t at, uint32_t number)
{
    if (at == 0)
        return number;
    const bool left = std::string_view (items[number - 1].key) < std::string_view (items[at - 1].key);
    if (left)
        nodes[at].left = insertNode (nodes[at].left, number);
    else
        nodes[at].right = insertNode (nodes[at].right, number);
    update (at);

    const int32_t balance = heightOf (nodes[at].left) - heightOf (nodes[at].right);
    if (balance > 1)
    {
        // A left child that leans right is rotated first, or the right rotation would only move
        // the imbalance across. Keys inserted as c, a, b take this path and end with b on top.
        if (heightOf (nodes[nodes[at].left].left) < heightOf (nodes[nodes[at].left].right))
            nodes[at].left = rotateLeft (nodes[at].left);
        return rotateRight (at);
    }
    if (balance < -1)
    {
        if (heightOf (nodes[nodes[at].right].right) < heightOf (nodes[nodes[at].right].left))
            nodes[at].right = rotateRight (nodes[at].right);
        return rotateLeft (at);
    }
    return at;
}

Value::Value (Value&& other) noexcept : position (other.position), payload (std::move (other.payload))
{
    // A moved-from variant still holds its old alternative; the reset is what makes hasKind()
    // false.
    other.payload = std::monostate {};
}

Value& Value::operator= (Value&& other) noexcept
{
    // Without this test, assigning a value to itself would end in the reset and lose the content.
    if (this != &other)
    {
        position = other.position;
        payload = std::move (other.payload);
        other.payload = std::monostate {};
    }
    return *this;
}

template <typename Payload>
Value Value::make (Payload&& content, Position at)
{
    Value v;
    v.payload = std::forward<Payload> (content);
    v.position = at;
    return v;
}

Value Value::string (std::string text, Position at) { return make (std::move (text), at); }
Value Value::integer (int64_t number, Position at) { return make (number, at); }
Value Value::decimal (Decimal number, Position at) { return make (number, at); }
Value Value::boolean (bool flag, Position at) { return make (flag, at); }
Value Value::array (std::vector<Value> elements, Position at) { return make (std::move (elements), at); }
Value Value::table (Table t, Position at) { return make (std::move (t), at); }
Value Value::tableArray (std::vector<Table> tables, Position at) { return make (std::move (tables), at); }
} // namespace pallon::tml
