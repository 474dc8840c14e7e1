#pragma once

#include "brondavel_test/engine_fixture.hpp"
#include "brondavel_test/temp_dir.hpp"

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/vector2.hpp>

#include <memory>
#include <string>

namespace ui_test {

// The widgets' fixture: the engine runs with res:// at a copy of the game
// project's widget scenes and images (screen_ui/, images/), which a test may
// change (a broken image, say) without touching the source tree.
class WidgetTest : public brondavel_test::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Instantiates a scene of the project copy and adds it under "/root"; null
    // when it cannot.
    godot::Node* add_scene(const std::string& res_path);
    template <typename T>
    T* add_scene_as(const std::string& res_path) {
        return godot::Object::cast_to<T>(add_scene(res_path));
    }

    // Writes a file into the project copy (a broken image, say).
    void write_resource(const std::string& name, const std::string& content) const;

    // Input as a user makes it: queued, then delivered by one frame with a
    // physics step.
    static void send(const godot::Ref<godot::InputEvent>& event);
    static godot::Ref<godot::InputEvent> touch(const godot::Vector2& at, bool pressed = true);
    static godot::Ref<godot::InputEvent> click(const godot::Vector2& at, bool pressed = true);
    static godot::Ref<godot::InputEvent> action(const char* name, bool pressed);
    static godot::Ref<godot::InputEvent> key(godot::Key code, bool pressed, bool echo = false);

private:
    std::unique_ptr<brondavel_test::TempDir> project;
};

} // namespace ui_test
