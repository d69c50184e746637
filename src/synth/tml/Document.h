#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

/** Cabinet preset documents: a strict subset of TOML 1.0 with exact decimals, bounded
    in every dimension, and a fixed written layout. Pure C++, any thread; nothing is thrown. */
namespace pallon::tml
{
/** A place in a text, both counted from 1; the column counts characters, not bytes. */
struct Position
{
    /** The line, from 1. */
    int32_t line = 1;
    /** The character on the line, from 1. */
    int32_t column = 1;

    friend bool operator== (const Position&, const Position&) = default;
};

/** The kinds of value. */
enum class Kind : int32_t
{
    String = 0,
    Integer = 1,
    Decimal = 2,
    Boolean = 3,
    Array = 4,
    Table = 5,
    TableArray = 6,
};

/** An exact decimal: mantissa / 10^digits, kept with its written number of digits. */
struct Decimal
{
    /** All written digits, the point left out; magnitude at most 2^53. */
    int64_t mantissa = 0;
    /** Digits after the point, 1 to 9. */
    uint8_t digits = 1;
    /** A minus sign before a zero mantissa. */
    bool negativeZero = false;

    /** The exact value as a double (-0.0 for a negative zero). */
    double toDouble() const noexcept;

    friend bool operator== (const Decimal&, const Decimal&) = default;
};

/** How a table came to exist, which decides what may still be added to it. */
enum class TableState : int32_t
{
    /** A step of a header's dotted path, not defined yet. */
    Implicit = 0,
    /** Made or extended by a dotted key. */
    Dotted = 1,
    /** Defined by its own table or table-array header. */
    Header = 2,
    /** An inline table, closed to every later addition. */
    Inline = 3,
};

struct Entry;
struct Value;

/** Entries in insertion order with a byte-ordered balanced index over their keys. */
class Table
{
public:
    Table();
    ~Table();
    Table (Table&&) noexcept;
    Table& operator= (Table&&) noexcept;
    Table (const Table&) = delete;
    Table& operator= (const Table&) = delete;

    /** Written between braces, inside its key's line. */
    bool inlineForm = false;
    /** Where the table was opened; the root is at 1:1. */
    Position position;
    /** What may still be added (used while parsing). */
    TableState state = TableState::Implicit;

    /** The entry number (from 1) of key, or 0 when absent. Logarithmic. */
    uint32_t find (std::string_view key) const noexcept;
    /** Appends an entry; false, dropping the value, when the key is already present. */
    bool insert (std::string key, Value&& value, Position keyPosition);

    /** The entries in insertion order. */
    const std::vector<Entry>& entries() const noexcept { return items; }
    /** The entry of a number that find returned (from 1). */
    const Entry& entry (uint32_t number) const noexcept;
    /** The value of an entry, to be filled or descended into. */
    Value& valueOf (uint32_t number) noexcept;
    /** The entry count. */
    size_t size() const noexcept;

private:
    struct Node
    {
        uint32_t left = 0, right = 0;
        int32_t height = 1;
    };

    uint32_t insertNode (uint32_t at, uint32_t number);
    uint32_t rotateLeft (uint32_t n) noexcept;
    uint32_t rotateRight (uint32_t n) noexcept;
    int32_t heightOf (uint32_t n) const noexcept { return n == 0 ? 0 : nodes[n].height; }
    void update (uint32_t n) noexcept;

    std::vector<Entry> items;
    // nodes[n] belongs to entry n; nodes[0] stands for "no node".
    std::vector<Node> nodes;
    uint32_t root = 0;
};

/** One value of any kind, owning what it holds; a moved-from value has no kind. */
struct Value
{
    Value() = default;
    Value (Value&& other) noexcept;
    Value& operator= (Value&& other) noexcept;
    Value (const Value&) = delete;
    Value& operator= (const Value&) = delete;

    /** A string of UTF-8 bytes. */
    static Value string (std::string text, Position at = {});
    /** A signed 64-bit integer. */
    static Value integer (int64_t number, Position at = {});
    /** An exact decimal. */
    static Value decimal (Decimal number, Position at = {});
    /** A boolean. */
    static Value boolean (bool flag, Position at = {});
    /** An array of scalars of one kind. */
    static Value array (std::vector<Value> elements, Position at = {});
    /** A table. */
    static Value table (Table t, Position at = {});
    /** An array of tables. */
    static Value tableArray (std::vector<Table> tables, Position at = {});

    /** False for a value made empty or moved from. */
    bool hasKind() const noexcept { return payload.index() != 0; }
    /** The kind; only meaningful when hasKind(). */
    Kind kind() const noexcept { return static_cast<Kind> (payload.index() - 1); }

    /** The payload of each kind; the kind must match. */
    const std::string& asString() const { return std::get<std::string> (payload); }
    int64_t asInteger() const { return std::get<int64_t> (payload); }
    const Decimal& asDecimal() const { return std::get<Decimal> (payload); }
    bool asBoolean() const { return std::get<bool> (payload); }
    const std::vector<Value>& asArray() const { return std::get<std::vector<Value>> (payload); }
    std::vector<Value>& asArray() { return std::get<std::vector<Value>> (payload); }
    const Table& asTable() const { return std::get<Table> (payload); }
    Table& asTable() { return std::get<Table> (payload); }
    const std::vector<Table>& asTableArray() const { return std::get<std::vector<Table>> (payload); }
    std::vector<Table>& asTableArray() { return std::get<std::vector<Table>> (payload); }

    /** Where the value's first character is (a header-opened table: its first bracket). */
    Position position;

private:
    template <typename Payload>
    static Value make (Payload&& content, Position at);

    std::variant<std::monostate, std::string, int64_t, Decimal, bool, std::vector<Value>, Table, std::vector<Table>> payload;
};

/** A key with its value, in a table. */
struct Entry
{
    /** The key, UTF-8. */
    std::string key;
    /** The value. */
    Value value;
    /** Where the key (its last part) stands. */
    Position keyPosition;
};

/** What stopped a parse, in this order. */
enum class ErrorCode : int32_t
{
    TooLarge = 0,
    TooLargeToWrite,
    ByteOrderMark,
    BadUtf8,
    ControlCharacter,
    LoneCarriageReturn,
    EmptyKey,
    KeyTooLong,
    KeyTooDeep,
    ExpectedEquals,
    MissingValue,
    BadValue,
    UnterminatedString,
    StringTooLong,
    BadEscape,
    BadUnicodeEscape,
    BadNumber,
    IntegerOverflow,
    TooManyDigits,
    DecimalOverflow,
    ExpectedCommaOrBracket,
    UnterminatedArray,
    MixedArray,
    ArrayTooLong,
    BadHeader,
    TrailingText,
    DuplicateKey,
    TableRedefined,
    KeyConflict,
    TooManyValues,
    InlineTableOpen,
    ExpectedCommaOrBrace,
};

/** The first fault of a parse and where it lies. */
struct ParseError
{
    /** What went wrong. */
    ErrorCode code = ErrorCode::TooLarge;
    /** Its line, from 1. */
    int32_t line = 1;
    /** Its column in characters, from 1. */
    int32_t column = 1;

    friend bool operator== (const ParseError&, const ParseError&) = default;
};

/** The limits of a document, all inclusive. */
namespace limits
{
inline constexpr size_t textBytes = 0x100000;
inline constexpr size_t values = 0x10000;
inline constexpr size_t arrayElements = 0x10000;
inline constexpr size_t keyParts = 16;
inline constexpr size_t keyPartBytes = 256;
inline constexpr size_t stringBytes = 0x10000;
inline constexpr int fractionDigits = 9;
inline constexpr uint64_t mantissa = uint64_t { 1 } << 53;
} // namespace limits

/** The root table of a text, or the first fault in it. */
std::variant<Table, ParseError> parse (const char* text, size_t length);

/** The text of a table in the fixed layout, or nothing when a limit is breached or a
    value cannot be written. */
std::optional<std::string> write (const Table& root);

/** What write would produce, without building the text. */
struct Measurement
{
    /** The length of the text write would return. */
    uint64_t length = 0;
    /** Write would return nothing. */
    bool failed = false;
};

/** Runs write's walk without building text. */
Measurement measure (const Table& root);

/** A key as the writer writes it: bare when it is not empty and only A-Z, a-z, 0-9, "-"
    and "_", else a basic string. */
std::string keyText (std::string_view key);
} // namespace pallon::tml
