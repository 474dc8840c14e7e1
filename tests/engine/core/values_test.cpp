#include "engine_test_environment.hpp"

#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <type_traits>

using namespace godot;

namespace {

std::string utf8_of(const String& p_text) { return p_text.utf8().get_data(); }

TEST(StringTest, NarrowTextIsLatin1AndUtf8GoesThroughUtf8) {
    // "caf\xe9" is Latin-1 for café: one code point per byte.
    String latin1("caf\xe9");
    EXPECT_EQ(latin1.length(), 4);
    EXPECT_EQ(latin1[3], U'\u00e9');
    EXPECT_EQ(utf8_of(latin1), "caf\xc3\xa9");

    String decoded = String::utf8("caf\xc3\xa9");
    EXPECT_EQ(decoded, latin1);
    EXPECT_EQ(decoded.utf8().length(), 5);
}

TEST(StringTest, Utf8DecodingCases) {
    struct Case {
        const char* name;
        std::string bytes;
        int64_t length_arg;
        int64_t expected_length;
        bool expects_error;
    };
    const Case cases[] = {
        {"empty", "", -1, 0, false},
        {"ascii", "abc", -1, 3, false},
        {"four-byte", "\xf0\x9f\x8e\xae", -1, 1, false},
        {"explicit length cuts", "abcdef", 3, 3, false},
        {"embedded NUL ends the text", std::string("ab\0cd", 5), 5, 2, false},
        {"byte order mark skipped", "\xef\xbb\xbfok", -1, 2, false},
        {"stray continuation byte replaced", "a\x80z", -1, 3, true},
        {"truncated sequence replaced", "a\xc3", -1, 2, true},
        {"overlong encoding replaced", "\xc0\xaf", -1, 2, true},
    };
    for (const Case& c : cases) {
        headless::clear_engine_messages();
        String s = String::utf8(c.bytes.data(), c.length_arg);
        EXPECT_EQ(s.length(), c.expected_length) << c.name;
        EXPECT_EQ(!engine_errors().empty(), c.expects_error) << c.name;
    }
    headless::clear_engine_messages();
}

TEST(StringTest, EditingOperations) {
    String s("  Hello, World  ");
    EXPECT_EQ(s.strip_edges(), String("Hello, World"));
    EXPECT_EQ(String("a,b,,c").split(",").size(), 4);
    EXPECT_EQ(String("a,b,,c").split(",", false).size(), 3);
    EXPECT_EQ(String("res://screens/home.tscn").get_file(), String("home.tscn"));
    EXPECT_EQ(String("res://screens/home.tscn").get_base_dir(), String("res://screens"));
    EXPECT_EQ(String("res://screens/home.tscn").get_extension(), String("tscn"));
    EXPECT_EQ(String("res://autoload").path_join("a.tscn"), String("res://autoload/a.tscn"));
    EXPECT_TRUE(String("res://autoload/x").begins_with("res://autoload/"));
    EXPECT_EQ(String::num_int64(-9223372036854775807LL - 1), String("-9223372036854775808"));
    EXPECT_EQ(String("  -42x").to_int(), -42);
    EXPECT_EQ(String("99999999999999999999").to_int(), INT64_MAX);
    EXPECT_TRUE(String("-17").is_valid_int());
    EXPECT_FALSE(String("17a").is_valid_int());
    EXPECT_EQ(String("x") + "y" + String("z"), String("xyz"));
}

TEST(StringNameTest, EqualTextsShareOneName) {
    const char* long_text =
        "static constexpr const char* FunctionNameResolver::resolve() [with T = HomeScreen; void (T::* Method)() "
        "const = &HomeScreen::on_play_clicked]";
    StringName a(long_text);
    StringName b{String(long_text)};
    EXPECT_EQ(a, b);
    EXPECT_EQ(String(a), String(long_text));
    EXPECT_NE(a, StringName("other"));
    EXPECT_TRUE(StringName().is_empty());
    EXPECT_TRUE(StringName("").is_empty());
}

TEST(NodePathTest, Parsing) {
    NodePath absolute("/root/SignalCarrier");
    EXPECT_TRUE(absolute.is_absolute());
    ASSERT_EQ(absolute.get_name_count(), 2);
    EXPECT_EQ(absolute.get_name(1), StringName("SignalCarrier"));
    EXPECT_EQ(String(absolute), String("/root/SignalCarrier"));

    NodePath relative("../Label:text");
    EXPECT_FALSE(relative.is_absolute());
    EXPECT_EQ(relative.get_name(0), StringName(".."));
    EXPECT_EQ(relative.get_subname_count(), 1);
    EXPECT_EQ(String(relative), String("../Label:text"));
}

TEST(VariantTest, TypesAndConversions) {
    EXPECT_EQ(Variant().get_type(), Variant::NIL);
    EXPECT_EQ(Variant(true).get_type(), Variant::BOOL);
    EXPECT_EQ(Variant(int64_t(7)).get_type(), Variant::INT);
    EXPECT_EQ(Variant(int32_t(7)).get_type(), Variant::INT);
    EXPECT_EQ(Variant(uint8_t(7)).get_type(), Variant::INT);
    EXPECT_EQ(Variant(1.5f).get_type(), Variant::FLOAT);
    EXPECT_EQ(Variant("text").get_type(), Variant::STRING);
    EXPECT_EQ(Variant(StringName("n")).get_type(), Variant::STRING_NAME);
    EXPECT_EQ(Variant(NodePath("a/b")).get_type(), Variant::NODE_PATH);
    EXPECT_EQ(Variant(Vector3(1, 2, 3)).get_type(), Variant::VECTOR3);
    EXPECT_EQ(Variant(Error::ERR_BUSY).get_type(), Variant::INT);

    // The engine's conversions between the scalar types.
    EXPECT_EQ(static_cast<int64_t>(Variant(2.9)), 2);
    EXPECT_EQ(static_cast<double>(Variant(int64_t(3))), 3.0);
    EXPECT_EQ(static_cast<int64_t>(Variant(true)), 1);
    EXPECT_EQ(static_cast<int64_t>(Variant("12")), 12);
    EXPECT_TRUE(static_cast<bool>(Variant(int64_t(2))));
    EXPECT_FALSE(static_cast<bool>(Variant("")));
    EXPECT_EQ(static_cast<int32_t>(Variant(int64_t(-5))), -5);
    String text = Variant(int64_t(42));
    EXPECT_EQ(text, String("42"));
    StringName name = Variant("abc");
    EXPECT_EQ(name, StringName("abc"));
    Vector3 none = Variant(int64_t(1));
    EXPECT_EQ(none, Vector3());

    EXPECT_EQ(Variant(1.0).stringify(), String("1.0"));
    EXPECT_EQ(Variant(Vector2(1, 2.5f)).stringify(), String("(1.0, 2.5)"));
    EXPECT_EQ(Variant().stringify(), String("<null>"));
    EXPECT_TRUE(Variant(int64_t(1)) == Variant(1.0));
    EXPECT_FALSE(Variant(int64_t(1)) == Variant("1"));
}

// Floats to integers truncate toward zero; NaN gives 0 and values beyond the
// 64-bit range saturate (the engine's own cast is undefined for them).
TEST(VariantTest, FloatToIntegerIsDefinedForEveryFloat) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    struct Case {
        double value;
        int64_t expected;
    };
    const Case cases[] = {
        {-2.9, -2},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {inf, max},
        {-inf, min},
        {1e300, max},
        {-1e300, min},
        {9223372036854775808.0, max},                   // 2^63
        {-9223372036854775808.0, min},                  // -2^63, exactly representable
        {9223372036854774784.0, 9223372036854774784LL}, // the largest double below 2^63
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int64_t>(Variant(c.value)), c.expected) << c.value;
    }
    // Narrower integers take the 64-bit value's low bits, as from an integer.
    EXPECT_EQ(static_cast<int32_t>(Variant(std::numeric_limits<double>::quiet_NaN())), 0);
    EXPECT_EQ(static_cast<int32_t>(Variant(4294967298.5)), 2);
}

// The engine offers no Variant of a standard string or a single char.
static_assert(!std::is_constructible_v<Variant, std::string>);
static_assert(!std::is_constructible_v<Variant, char>);
static_assert(!std::is_convertible_v<Variant, Node*>);
static_assert(std::is_convertible_v<Variant, Object*>);

TEST(VariantTest, ObjectsReadBackAsNullOnceFreed) {
    Node* node = memnew(Node);
    Variant v(node);
    EXPECT_EQ(static_cast<Object*>(v), node);
    EXPECT_EQ(Object::cast_to<Node>(static_cast<Object*>(v)), node);
    memdelete(node);
    EXPECT_EQ(static_cast<Object*>(v), nullptr);
    EXPECT_FALSE(static_cast<bool>(v));
}

TEST(VariantTest, ArraysAndDictionariesAreSharedPackedArraysAreCopied) {
    Array a;
    a.push_back(1);
    Array b = a;
    b.push_back("two");
    EXPECT_EQ(a.size(), 2);
    Array c = a.duplicate();
    c.push_back(3.0);
    EXPECT_EQ(a.size(), 2);

    Dictionary d;
    d["x"] = 1;
    Dictionary e = d;
    e["y"] = 2;
    EXPECT_EQ(d.size(), 2);
    EXPECT_EQ(static_cast<int64_t>(d.get("y", Variant())), 2);
    EXPECT_EQ(d.get("missing", 5), Variant(5));
    EXPECT_EQ(d.keys()[0], Variant("x"));

    PackedByteArray bytes;
    bytes.push_back(1);
    PackedByteArray copy = bytes;
    copy.push_back(2);
    EXPECT_EQ(bytes.size(), 1);
    Variant held(bytes);
    PackedByteArray back = held;
    EXPECT_EQ(back, bytes);
}

} // namespace
