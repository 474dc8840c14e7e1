#pragma once
// Shared by the scene tests: a fresh engine per test with res:// in a temporary
// folder, and small extension classes registered by the tests themselves.

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/transform3d.hpp>

#include <headless/runtime.hpp>

#include "brondavel_test/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scene_test {

// A node whose every property goes through a bound setter, counting the calls.
class TestPlayer : public godot::Node {
    GDCLASS(TestPlayer, godot::Node)

public:
    void set_speed(double p_speed) {
        speed = p_speed;
        ++setter_calls;
    }
    double get_speed() const { return speed; }
    void set_title(const godot::String& p_title) {
        title = p_title;
        ++setter_calls;
    }
    godot::String get_title() const { return title; }
    void set_tags(const godot::PackedStringArray& p_tags) {
        tags = p_tags;
        ++setter_calls;
    }
    godot::PackedStringArray get_tags() const { return tags; }
    void set_tint(const godot::Color& p_tint) {
        tint = p_tint;
        ++setter_calls;
    }
    godot::Color get_tint() const { return tint; }
    void set_place(const godot::Transform3D& p_place) {
        place = p_place;
        ++setter_calls;
    }
    godot::Transform3D get_place() const { return place; }
    void set_icon(const godot::Ref<godot::Texture2D>& p_icon) {
        icon = p_icon;
        ++setter_calls;
    }
    godot::Ref<godot::Texture2D> get_icon() const { return icon; }
    void set_buddy(godot::Node* p_buddy) {
        buddy = p_buddy;
        ++setter_calls;
    }
    godot::Node* get_buddy() const { return buddy; }

    void _ready() override;

    int setter_calls = 0;
    godot::Node* current_scene_at_ready = nullptr;
    bool ready_ran = false;

protected:
    static void _bind_methods();

private:
    double speed = 1.0;
    godot::String title;
    godot::PackedStringArray tags;
    godot::Color tint;
    godot::Transform3D place;
    godot::Ref<godot::Texture2D> icon;
    godot::Node* buddy = nullptr;
};

// A node with one property of any type, to read back what a scene file holds.
class ValueHolder : public godot::Node {
    GDCLASS(ValueHolder, godot::Node)

public:
    void set_value(const godot::Variant& p_value) { value = p_value; }
    godot::Variant get_value() const { return value; }

protected:
    static void _bind_methods();

private:
    godot::Variant value;
};

// A resource made as a scene's sub-resource.
class TestShape : public godot::Resource {
    GDCLASS(TestShape, godot::Resource)

public:
    void set_radius(double p_radius) { radius = p_radius; }
    double get_radius() const { return radius; }

protected:
    static void _bind_methods();

private:
    double radius = 0.5;
};

// Registers the classes above once per process.
void register_test_classes();

// The 2x3 PNG image the texture tests load.
std::string png_bytes(uint32_t p_width, uint32_t p_height);

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file under the temporary project folder (res://<p_name>).
    void write(const std::string& p_name, const std::string& p_text) const;
    // Engine errors and warnings reported since the test started.
    std::vector<std::string> messages() const;
    bool reported(const std::string& p_text) const;

    brondavel_test::TempDir project{"brondavel-scenes"};
};

} // namespace scene_test
