// Reading text scene files: every value type the project's scenes use, read
// back through a node property, and malformed files that must fail with the
// file and line named and no crash.
#include "scene_test_support.hpp"

#include <godot_cpp/classes/compressed_texture2d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>

#include <cmath>
#include <limits>

namespace scene_test {
namespace {

using namespace godot;

struct ValueCase {
    const char* name;
    const char* text; // the right-hand side of "value = ..."
    Variant expected;
};

PackedStringArray strings(std::initializer_list<const char*> p_items) {
    PackedStringArray out;
    for (const char* s : p_items) {
        out.push_back(String(s));
    }
    return out;
}

Array array_of(std::initializer_list<Variant> p_items) {
    Array out;
    for (const Variant& v : p_items) {
        out.push_back(v);
    }
    return out;
}

std::vector<ValueCase> value_cases() {
    Dictionary dictionary;
    dictionary["speed"] = 2;
    dictionary[Variant(7)] = "seven";
    PackedInt32Array ints;
    ints.push_back(1);
    ints.push_back(-2);
    PackedFloat32Array floats;
    floats.push_back(0.5f);
    PackedVector2Array points;
    points.push_back(Vector2(1, 2));
    points.push_back(Vector2(3, 4));
    PackedByteArray bytes;
    for (uint8_t b : {0, 1, 2, 255}) {
        bytes.push_back(b);
    }
    // Numbers beyond an integer element's range saturate; NaN reads as 0.
    PackedInt32Array saturated_ints;
    for (int32_t v : {0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -2}) {
        saturated_ints.push_back(v);
    }
    PackedInt64Array saturated_longs;
    for (int64_t v : {int64_t(0), std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        saturated_longs.push_back(v);
    }
    PackedByteArray saturated_bytes;
    for (uint8_t b : {255, 0, 7}) {
        saturated_bytes.push_back(b);
    }
    const String with_nul = String(U"a") + String::chr(U'\0') + String(U"b");
    return {
        {"true", "true", true},
        {"false", "false", false},
        {"int", "42", 42},
        {"negative_int", "-7", -7},
        {"large_int", "9007199254740993", int64_t(9007199254740993)},
        {"float", "0.25", 0.25},
        {"float_exponent", "1e-05", 1e-05},
        {"float_infinity", "inf_neg", -std::numeric_limits<double>::infinity()},
        {"string", R"("Brondavel")", "Brondavel"},
        {"string_escapes", R"("say \"hi\"\tnow\\")", U"say \"hi\"\tnow\\"},
        {"string_multiline", "\"first\nsecond\"", "first\nsecond"},
        {"string_utf8", "\"caf\xc3\xa9\"", U"caf\u00e9"},
        {"string_name", R"(&"primary_skill")", StringName("primary_skill")},
        {"node_path", R"(NodePath("../Camera:position"))", NodePath("../Camera:position")},
        {"vector2", "Vector2(1.5, -2)", Vector2(1.5f, -2.0f)},
        {"vector3", "Vector3(0, 12, -3.5)", Vector3(0, 12, -3.5f)},
        {"color", "Color(1, 0.5, 0, 0.25)", Color(1, 0.5f, 0, 0.25f)},
        {"rect2", "Rect2(0, 0, 640, 360)", Rect2(0, 0, 640, 360)},
        {"basis", "Basis(0, 0, 1, 0, 1, 0, -1, 0, 0)", Basis(0, 0, 1, 0, 1, 0, -1, 0, 0)},
        {"transform3d", "Transform3D(1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6)", Transform3D(Basis(), Vector3(4, 5, 6))},
        {"array", R"([1, "two", Vector2(3, 4), [5]])", array_of({1, "two", Vector2(3, 4), array_of({5})})},
        {"typed_array", "Array[int]([1, 2])", array_of({1, 2})},
        {"empty_array", "[]", Array()},
        {"dictionary", R"({"speed": 2, 7: "seven"})", dictionary},
        {"packed_strings", R"(PackedStringArray("enemies", "bosses"))", strings({"enemies", "bosses"})},
        {"packed_ints", "PackedInt32Array(1, -2)", ints},
        {"packed_floats", "PackedFloat32Array(0.5)", floats},
        {"packed_vector2", "PackedVector2Array(1, 2, 3, 4)", points},
        {"packed_bytes", R"(PackedByteArray("AAEC/w=="))", bytes},
        {"packed_ints_saturate", "PackedInt32Array(nan, 1e300, -1e300, -2.5)", saturated_ints},
        {"packed_longs_saturate", "PackedInt64Array(nan, inf, inf_neg)", saturated_longs},
        {"packed_bytes_saturate", "PackedByteArray(300, -1, 7.9)", saturated_bytes},
        {"string_nul_escape", R"("a\u0000b")", with_nul},
        {"string_highest_code_point", R"("\U10FFFF")", String::chr(0x10FFFF)},
        {"null", "null", Variant()},
    };
}

void PrintTo(const ValueCase& p_case, std::ostream* r_out) { *r_out << p_case.name; }

class ValueTypes : public SceneTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueTypes, SceneValueReachesTheNodeProperty) {
    const ValueCase& c = GetParam();
    write("value.tscn",
          std::string("[gd_scene format=3]\n\n[node name=\"Holder\" type=\"ValueHolder\"]\nvalue = ") + c.text + "\n");
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://value.tscn");
    ASSERT_TRUE(scene.is_valid()) << testing::PrintToString(messages());
    Node* node = scene->instantiate();
    ASSERT_NE(node, nullptr);
    Variant value = node->get("value");
    EXPECT_EQ(value.get_type(), c.expected.get_type()) << value.stringify().utf8().get_data();
    EXPECT_TRUE(value == c.expected) << "read " << value.stringify().utf8().get_data() << ", expected "
                                     << c.expected.stringify().utf8().get_data();
    memdelete(node);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ValueTypes, ::testing::ValuesIn(value_cases()),
                         [](const auto& p_info) { return std::string(p_info.param.name); });

class SceneValues : public SceneTest {};

TEST_F(SceneValues, ExtAndSubResourcesResolveToTheirObjects) {
    write("images/gear.png", png_bytes(64, 32));
    write("shapes.tscn", R"([gd_scene load_steps=3 format=3 uid="uid://bq7x3k2m1n0p"]

[ext_resource type="Texture2D" path="res://images/gear.png" id="1_gear"]

[sub_resource type="TestShape" id="TestShape_a1"]
radius = 2.5

[node name="Holder" type="ValueHolder"]
value = [ExtResource("1_gear"), SubResource("TestShape_a1")]
)");
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://shapes.tscn");
    ASSERT_TRUE(scene.is_valid()) << testing::PrintToString(messages());
    Node* node = scene->instantiate();
    Array value = node->get("value");
    ASSERT_EQ(value.size(), 2);
    auto* texture = Object::cast_to<CompressedTexture2D>(static_cast<Object*>(value[0]));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->get_size(), Vector2(64, 32));
    EXPECT_EQ(texture->get_path(), "res://images/gear.png");
    auto* shape = Object::cast_to<TestShape>(static_cast<Object*>(value[1]));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->get_radius(), 2.5);
    memdelete(node);
}

struct UidCase {
    const char* name;
    std::string uid_field; // the ext_resource's uid="..." field, or ""
    std::string path;      // its path
    std::string warning;   // the engine's warning, or "" for none
};

// An ext_resource's id names the file when the project declares it (a scene's
// or resource's header, an import file), as the engine's id cache after an
// import does; an id it does not know is reported and the path used instead.
TEST_F(SceneValues, ExtResourceIdsTheProjectDoesNotKnowAreReportedAndThePathIsUsed) {
    write("images/gear.png", png_bytes(64, 32));
    write("images/gear.png.import", "[remap]\n\nimporter=\"texture\"\ntype=\"CompressedTexture2D\"\n"
                                    "uid=\"uid://cgear0import\"\npath=\"res://.godot/imported/gear.ctex\"\n");
    write("images/moved.tres", "[gd_resource type=\"TestShape\" format=3 uid=\"uid://bsh4pe0m0ved\"]\n\n"
                               "[resource]\nradius = 4.0\n");
    const std::string unknown = "uid://c2av0ysk1mb3a";
    const std::vector<UidCase> cases = {
        {"no id", "", "res://images/gear.png", ""},
        {"an id an import file declares", " uid=\"uid://cgear0import\"", "res://images/gear.png", ""},
        {"an id nobody declares", " uid=\"" + unknown + "\"", "res://images/gear.png",
         "res://holder.tscn:3 - ext_resource, invalid UID: " + unknown +
             " - using text path instead: res://images/gear.png"},
        {"an id the engine cannot read", " uid=\"uid://Not-An-Id\"", "res://images/gear.png",
         "res://holder.tscn:3 - ext_resource, invalid UID: uid://Not-An-Id - using text path instead: "
         "res://images/gear.png"},
    };
    for (const UidCase& c : cases) {
        SCOPED_TRACE(c.name);
        headless::clear_engine_messages();
        write("holder.tscn", "[gd_scene load_steps=2 format=3]\n\n[ext_resource type=\"Texture2D\"" + c.uid_field +
                                 " path=\"" + c.path +
                                 "\" id=\"1_gear\"]\n\n"
                                 "[node name=\"Holder\" type=\"ValueHolder\"]\nvalue = ExtResource(\"1_gear\")\n");
        Ref<PackedScene> scene =
            ResourceLoader::get_singleton()->load("res://holder.tscn", "", ResourceLoader::CACHE_MODE_IGNORE);
        ASSERT_TRUE(scene.is_valid()) << testing::PrintToString(messages());
        Node* node = scene->instantiate();
        auto* texture = Object::cast_to<CompressedTexture2D>(static_cast<Object*>(node->get("value")));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->get_size(), Vector2(64, 32));
        memdelete(node);
        if (c.warning.empty()) {
            EXPECT_TRUE(messages().empty()) << testing::PrintToString(messages());
        } else {
            EXPECT_EQ(messages(), std::vector<std::string>{c.warning});
        }
    }

    // A known id wins over the path written beside it.
    headless::clear_engine_messages();
    write("shaped.tscn", "[gd_scene load_steps=2 format=3]\n\n"
                         "[ext_resource type=\"TestShape\" uid=\"uid://bsh4pe0m0ved\" path=\"res://old/shape.tres\" "
                         "id=\"1_shape\"]\n\n[node name=\"Holder\" type=\"ValueHolder\"]\n"
                         "value = ExtResource(\"1_shape\")\n");
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://shaped.tscn");
    ASSERT_TRUE(scene.is_valid()) << testing::PrintToString(messages());
    Node* node = scene->instantiate();
    auto* shape = Object::cast_to<TestShape>(static_cast<Object*>(node->get("value")));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->get_radius(), 4.0);
    EXPECT_EQ(shape->get_path(), "res://images/moved.tres");
    EXPECT_TRUE(messages().empty()) << testing::PrintToString(messages());
    memdelete(node);
}

TEST_F(SceneValues, CommentsAndBlankLinesAreSkipped) {
    write("comments.tscn", "; a scene\n[gd_scene format=3]\n\n; the root\n[node name=\"Holder\" type=\"ValueHolder\"]\n"
                           "value = 3 ; three\n\n");
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://comments.tscn");
    ASSERT_TRUE(scene.is_valid()) << testing::PrintToString(messages());
    Node* node = scene->instantiate();
    EXPECT_EQ(static_cast<int64_t>(node->get("value")), 3);
    memdelete(node);
}

struct MalformedCase {
    const char* name;
    const char* text;
    int line;
    const char* message;
};

std::vector<MalformedCase> malformed_cases() {
    return {
        {"empty_file", "", 1, "Expected '[gd_scene]'"},
        {"no_header", "[node name=\"A\" type=\"Node\"]\n", 1, "Expected '[gd_scene]'"},
        {"old_format", "[gd_scene load_steps=1 format=2]\n\n[node name=\"A\" type=\"Node\"]\n", 1,
         "Unsupported scene format"},
        {"no_nodes", "[gd_scene format=3]\n", 2, "no [node] section"},
        {"property_outside_section", "[gd_scene format=3]\n\nvalue = 1\n", 3, "outside of a [node]"},
        {"missing_equals", "[gd_scene format=3]\n\n[node name=\"A\" type=\"ValueHolder\"]\nvalue 1\n", 4,
         "Expected '='"},
        {"constructor_arity", "[gd_scene format=3]\n\n[node name=\"A\" type=\"ValueHolder\"]\nvalue = Vector2(1)\n", 4,
         "Expected 2 arguments for Vector2"},
        {"unknown_identifier", "[gd_scene format=3]\n\n[node name=\"A\" type=\"ValueHolder\"]\nvalue = Vector9(1)\n", 4,
         "Unexpected identifier 'Vector9'"},
        {"unexpected_character", "[gd_scene format=3]\n\n[node name=\"A\" type=\"ValueHolder\"]\nvalue = @\n", 4,
         "Unexpected character '@'"},
        {"unterminated_array", "[gd_scene format=3]\n\n[node name=\"A\" type=\"ValueHolder\"]\nvalue = [1, 2\n", 5,
         "Unexpected end of file"},
        {"unterminated_string", "[gd_scene format=3]\n\n[node name=\"A\" type=\"ValueHolder\"]\nvalue = \"open\n\n", 6,
         "Unterminated string"},
        {"undefined_ext_resource",
         "[gd_scene format=3]\n\n[node name=\"A\" type=\"ValueHolder\"]\nvalue = ExtResource(\"9_x\")\n", 4,
         "ExtResource '9_x' is not defined"},
        {"missing_dependency",
         "[gd_scene load_steps=2 format=3]\n\n[ext_resource type=\"PackedScene\" path=\"res://gone.tscn\" "
         "id=\"1_a\"]\n\n[node name=\"A\" type=\"Node\"]\n",
         3, "Can't load dependency: res://gone.tscn"},
        {"second_root", "[gd_scene format=3]\n\n[node name=\"A\" type=\"Node\"]\n\n[node name=\"B\" type=\"Node\"]\n",
         5, "has no parent"},
        {"unknown_parent",
         "[gd_scene format=3]\n\n[node name=\"A\" type=\"Node\"]\n\n[node name=\"B\" type=\"Node\" parent=\"C\"]\n", 5,
         "unknown parent 'C'"},
        {"duplicate_node",
         "[gd_scene format=3]\n\n[node name=\"A\" type=\"Node\"]\n[node name=\"B\" type=\"Node\" parent=\".\"]\n"
         "[node name=\"B\" type=\"Timer\" parent=\".\"]\n",
         5, "Duplicate node 'B'"},
        {"node_without_type", "[gd_scene format=3]\n\n[node name=\"A\"]\n", 3, "neither a type nor an instance"},
        {"unknown_section", "[gd_scene format=3]\n\n[node name=\"A\" type=\"Node\"]\n\n[resource]\n", 5,
         "Unexpected section [resource]"},
        {"connection_section",
         "[gd_scene format=3]\n\n[node name=\"A\" type=\"Timer\"]\n\n[connection signal=\"timeout\" from=\".\" "
         "to=\".\" method=\"queue_free\"]\n",
         5, "[connection] sections are not supported"},
        {"code_point_above_unicode",
         "[gd_scene format=3]\n\n[node name=\"A\" type=\"ValueHolder\"]\nvalue = \"\\U110000\"\n", 4,
         "Invalid unicode codepoint in string: above U+10FFFF"},
        {"sub_resource_not_a_resource", "[gd_scene format=3]\n\n[sub_resource type=\"Node\" id=\"a\"]\n", 3,
         "is not a resource"},
    };
}

void PrintTo(const MalformedCase& p_case, std::ostream* r_out) { *r_out << p_case.name; }

class MalformedScenes : public SceneTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedScenes, FailWithFileAndLine) {
    const MalformedCase& c = GetParam();
    write("broken.tscn", c.text);
    Ref<Resource> scene = ResourceLoader::get_singleton()->load("res://broken.tscn");
    EXPECT_TRUE(scene.is_null());
    const std::string where = "res://broken.tscn:" + std::to_string(c.line) + " - Parse Error: ";
    bool found = false;
    for (const std::string& m : messages()) {
        found = found || (m.rfind(where, 0) == 0 && m.find(c.message) != std::string::npos);
    }
    EXPECT_TRUE(found) << "expected \"" << where << "..." << c.message << "\" in "
                       << testing::PrintToString(messages());
    EXPECT_TRUE(reported("Failed loading resource: res://broken.tscn"));
}

INSTANTIATE_TEST_SUITE_P(Scenes, MalformedScenes, ::testing::ValuesIn(malformed_cases()),
                         [](const auto& p_info) { return std::string(p_info.param.name); });

} // namespace
} // namespace scene_test
