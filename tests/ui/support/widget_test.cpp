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

void WidgetTest::SetUp() {
    EngineTest::SetUp();
    project = std::make_unique<brondavel_test::TempDir>("brondavel-ui");
    for (const char* folder : {"screen_ui", "images"}) {
        std::filesystem::copy(brondavel_test::game_dir() / folder, project->path() / folder,
                              std::filesystem::copy_options::recursive);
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
