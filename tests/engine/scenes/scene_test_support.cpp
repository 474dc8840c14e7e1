#include "scene_test_support.hpp"

#include <godot_cpp/classes/scene_tree.hpp>

#include <array>

namespace scene_test {

using namespace godot;

void TestPlayer::_ready() {
    ready_ran = true;
    current_scene_at_ready = get_tree()->get_current_scene();
}

void TestPlayer::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_speed", "speed"), &TestPlayer::set_speed);
    ClassDB::bind_method(D_METHOD("get_speed"), &TestPlayer::get_speed);
    ClassDB::bind_method(D_METHOD("set_title", "title"), &TestPlayer::set_title);
    ClassDB::bind_method(D_METHOD("get_title"), &TestPlayer::get_title);
    ClassDB::bind_method(D_METHOD("set_tags", "tags"), &TestPlayer::set_tags);
    ClassDB::bind_method(D_METHOD("get_tags"), &TestPlayer::get_tags);
    ClassDB::bind_method(D_METHOD("set_tint", "tint"), &TestPlayer::set_tint);
    ClassDB::bind_method(D_METHOD("get_tint"), &TestPlayer::get_tint);
    ClassDB::bind_method(D_METHOD("set_place", "place"), &TestPlayer::set_place);
    ClassDB::bind_method(D_METHOD("get_place"), &TestPlayer::get_place);
    ClassDB::bind_method(D_METHOD("set_icon", "icon"), &TestPlayer::set_icon);
    ClassDB::bind_method(D_METHOD("get_icon"), &TestPlayer::get_icon);
    ClassDB::bind_method(D_METHOD("set_buddy", "buddy"), &TestPlayer::set_buddy);
    ClassDB::bind_method(D_METHOD("get_buddy"), &TestPlayer::get_buddy);
    ClassDB::add_property("TestPlayer", PropertyInfo(Variant::FLOAT, "speed"), "set_speed", "get_speed");
    ClassDB::add_property("TestPlayer", PropertyInfo(Variant::STRING, "title"), "set_title", "get_title");
    ClassDB::add_property("TestPlayer", PropertyInfo(Variant::PACKED_STRING_ARRAY, "tags"), "set_tags", "get_tags");
    ClassDB::add_property("TestPlayer", PropertyInfo(Variant::COLOR, "tint"), "set_tint", "get_tint");
    ClassDB::add_property("TestPlayer", PropertyInfo(Variant::TRANSFORM3D, "place"), "set_place", "get_place");
    ClassDB::add_property("TestPlayer", PropertyInfo(Variant::OBJECT, "icon"), "set_icon", "get_icon");
    ClassDB::add_property("TestPlayer", PropertyInfo(Variant::OBJECT, "buddy"), "set_buddy", "get_buddy");
}

void ValueHolder::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_value", "value"), &ValueHolder::set_value);
    ClassDB::bind_method(D_METHOD("get_value"), &ValueHolder::get_value);
    ClassDB::add_property("ValueHolder", PropertyInfo(Variant::NIL, "value"), "set_value", "get_value");
}

void TestShape::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_radius", "radius"), &TestShape::set_radius);
    ClassDB::bind_method(D_METHOD("get_radius"), &TestShape::get_radius);
    ClassDB::add_property("TestShape", PropertyInfo(Variant::FLOAT, "radius"), "set_radius", "get_radius");
}

void register_test_classes() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    ClassDB::register_class<TestPlayer>();
    ClassDB::register_class<ValueHolder>();
    ClassDB::register_class<TestShape>();
}

namespace {

uint32_t crc32(const std::string& p_bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : p_bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string be32(uint32_t p_value) {
    return std::string{static_cast<char>(p_value >> 24), static_cast<char>(p_value >> 16),
                       static_cast<char>(p_value >> 8), static_cast<char>(p_value)};
}

std::string chunk(const std::string& p_type, const std::string& p_data) {
    return be32(static_cast<uint32_t>(p_data.size())) + p_type + p_data + be32(crc32(p_type + p_data));
}

} // namespace

std::string png_bytes(uint32_t p_width, uint32_t p_height) {
    // 8-bit RGBA; the pixel data is not read, so an empty image stream does.
    std::string header = be32(p_width) + be32(p_height) + std::string{8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IEND", "");
}

void SceneTest::SetUp() {
    headless::initialize();
    register_test_classes();
    headless::set_print_engine_messages(false);
    headless::clear_engine_messages();
    headless::use_fixed_clock(60.0);
    headless::set_resource_dir(project.path());
}

void SceneTest::TearDown() {
    headless::shutdown();
    headless::set_print_engine_messages(true);
}

void SceneTest::write(const std::string& p_name, const std::string& p_text) const {
    std::filesystem::create_directories((project.path() / p_name).parent_path());
    project.write(p_name, p_text);
}

std::vector<std::string> SceneTest::messages() const {
    std::vector<std::string> out;
    for (const auto& m : headless::engine_messages()) {
        out.push_back(m.text);
    }
    return out;
}

bool SceneTest::reported(const std::string& p_text) const {
    for (const auto& m : headless::engine_messages()) {
        if (m.text.find(p_text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace scene_test
