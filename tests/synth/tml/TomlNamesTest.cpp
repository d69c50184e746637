#include "synth/tml/Tml.h"

#include "TmlTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

// Callers that know the cabinet documents as TOML files use pallon::toml; it must be the same
// parser, writer and reader, not a second copy that could drift.
TEST (TomlNames, AreTheDocumentFunctionsThemselves)
{
    static_assert (std::is_same_v<pallon::toml::Table, pallon::tml::Table>);
    static_assert (std::is_same_v<pallon::toml::Reader, pallon::tml::Reader>);
    static_assert (std::is_same_v<pallon::toml::Diagnostic, pallon::tml::Diagnostic>);
    EXPECT_EQ (&pallon::toml::parse, &pallon::tml::parse);
    EXPECT_EQ (&pallon::toml::write, &pallon::tml::write);
    EXPECT_EQ (&pallon::toml::read, &pallon::tml::read);
    EXPECT_EQ (&pallon::toml::Table::insert, &pallon::tml::Table::insert);

    const std::string text = "name = \"Room\"\n[mic]\non = true\n";
    auto parsed = pallon::toml::parse (text.data(), text.size());
    ASSERT_TRUE (std::holds_alternative<pallon::toml::Table> (parsed));
    auto& root = std::get<pallon::toml::Table> (parsed);
    EXPECT_FALSE (root.insert ("name", pallon::toml::Value::string ("Hall"), {}));
    EXPECT_TRUE (root.insert ("wall", pallon::toml::Value::boolean (true), {}));
    const auto written = pallon::toml::write (root);
    ASSERT_TRUE (written.has_value());
    EXPECT_EQ (*written, "name = \"Room\"\nwall = true\n\n[mic]\non = true\n");

    std::string name;
    const auto found = pallon::toml::read (
        root, [&name] (pallon::toml::Reader& r) { r.getString ("name", name, false); }, 1);
    EXPECT_EQ (name, "Room");
    EXPECT_EQ (found.size(), 2u); // wall and mic left unread, tolerated
}
