#include "widget_test.hpp"

#include "brondavel_test/game_scenes.hpp"

#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <headless/runtime.hpp>

#include <filesystem>

namespace ui_test {

namespace {

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string be32(uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
}

std::string chunk(const std::string& type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// Every image the widgets load, each with a size of its own so a test can tell
// them apart by width.
const char* const IMAGES[] = {
    "images/avatars/0.png",
    "images/avatars/1.png",
    "images/avatars/2.png",
    "images/avatars/3.png",
    "images/avatars/4.png",
    "images/avatars/5.png",
    "images/lobby_mic/mic_idle.png",
    "images/lobby_mic/mic_active.png",
    "images/lobby_mic/mic_disabled.png",
    "images/mic_capture_enabled.png",
    "images/mic_capture_disabled.png",
};

} // namespace

std::string png_bytes(uint32_t width, uint32_t height) {
    const std::string header = be32(width) + be32(height) + std::string{8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IEND", "");
}

void WidgetTest::SetUp() {
    EngineTest::SetUp();
    project = std::make_unique<brondavel_test::TempDir>("brondavel-ui");
    std::filesystem::copy(brondavel_test::game_dir() / "screen_ui", project->path() / "screen_ui",
                          std::filesystem::copy_options::recursive);
    uint32_t width = 10;
    for (const char* image : IMAGES) {
        write_resource(image, png_bytes(width++, 4));
    }
    headless::set_resource_dir(project->path());
    std::filesystem::create_directories(project->path() / "user");
    headless::set_user_dir(project->path() / "user");
}

void WidgetTest::TearDown() {
    EngineTest::TearDown();
    headless::set_resource_dir({});
    project.reset();
}

godot::Node* WidgetTest::add_scene(const std::string& res_path) {
    godot::Ref<godot::PackedScene> scene =
        godot::ResourceLoader::get_singleton()->load(godot::String::utf8(res_path.c_str()));
    if (scene.is_null()) {
        return nullptr;
    }
    godot::Node* node = scene->instantiate();
    if (node != nullptr) {
        add_to_root(node);
    }
    return node;
}

void WidgetTest::write_resource(const std::string& name, const std::string& content) const {
    std::filesystem::create_directories((project->path() / name).parent_path());
    project->write(name, content);
}

void WidgetTest::send(const godot::Ref<godot::InputEvent>& event) {
    headless::inject_event(event);
    headless::step(1.0 / 60.0);
}

godot::Ref<godot::InputEvent> WidgetTest::touch(const godot::Vector2& at, bool pressed) {
    godot::Ref<godot::InputEventScreenTouch> event;
    event.instantiate();
    event->set_position(at);
    event->set_pressed(pressed);
    return event;
}

godot::Ref<godot::InputEvent> WidgetTest::click(const godot::Vector2& at, bool pressed) {
    godot::Ref<godot::InputEventMouseButton> event;
    event.instantiate();
    event->set_button_index(godot::MOUSE_BUTTON_LEFT);
    event->set_position(at);
    event->set_pressed(pressed);
    return event;
}

godot::Ref<godot::InputEvent> WidgetTest::action(const char* name, bool pressed) {
    godot::Ref<godot::InputEventAction> event;
    event.instantiate();
    event->set_action(godot::StringName(name));
    event->set_pressed(pressed);
    return event;
}

godot::Ref<godot::InputEvent> WidgetTest::key(godot::Key code, bool pressed, bool echo) {
    godot::Ref<godot::InputEventKey> event;
    event.instantiate();
    event->set_keycode(code);
    event->set_physical_keycode(code);
    event->set_pressed(pressed);
    event->set_echo(echo);
    return event;
}

} // namespace ui_test
