#include "drive_session.hpp"

#include "game_world_legend.hpp"

#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/input_map.hpp>
#include <godot_cpp/classes/item_list.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/option_button.hpp>
#include <godot_cpp/classes/popup_menu.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/array.hpp>

#include <headless/gui.hpp>
#include <headless/runtime.hpp>
#include <headless/screenshot.hpp>

#include <charconv>
#include <cstdio>
#include <map>
#include <sstream>
#include <utility>

namespace {

constexpr double DEFAULT_CEILING_SECONDS = 20.0;

std::string utf8(const godot::String& p_text) { return p_text.utf8().get_data(); }
godot::String text_of(const std::string& p_utf8) { return godot::String::utf8(p_utf8.c_str()); }

std::vector<std::string> split_words(const std::string& p_line) {
    std::vector<std::string> words;
    std::istringstream in(p_line);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// What follows the first p_count words of p_line and the one space after them.
std::string rest_after(const std::string& p_line, size_t p_count) {
    size_t at = 0;
    for (size_t i = 0; i < p_count; ++i) {
        at = p_line.find_first_not_of(" \t", at);
        if (at == std::string::npos) {
            return std::string();
        }
        at = p_line.find_first_of(" \t", at);
        if (at == std::string::npos) {
            return std::string();
        }
    }
    return p_line.substr(at + 1);
}

template <typename T>
bool parse_number(const std::string& p_text, T& r_value) {
    const char* end = p_text.data() + p_text.size();
    auto [ptr, ec] = std::from_chars(p_text.data(), end, r_value);
    return !p_text.empty() && ec == std::errc() && ptr == end;
}

bool parse_seconds(const std::string& p_text, double& r_seconds) {
    return parse_number(p_text, r_seconds) && r_seconds > 0 && r_seconds <= 24 * 3600;
}

std::string value_text(const godot::Variant& p_value) { return utf8(p_value.stringify()); }

// Bool, whole number, decimal, or else the word itself.
godot::Variant argument_of(const std::string& p_word) {
    if (p_word == "true" || p_word == "false") {
        return godot::Variant(p_word == "true");
    }
    int64_t whole = 0;
    if (parse_number(p_word, whole)) {
        return godot::Variant(whole);
    }
    double decimal = 0;
    if (parse_number(p_word, decimal)) {
        return godot::Variant(decimal);
    }
    return godot::Variant(text_of(p_word));
}

struct KeyName {
    godot::Key keycode;
    char32_t unicode;
};

std::optional<KeyName> key_named(const std::string& p_name) {
    static const std::map<std::string, KeyName> named = {
        {"Enter", {godot::KEY_ENTER, 0}},
        {"Escape", {godot::KEY_ESCAPE, 0}},
        {"Space", {godot::KEY_SPACE, U' '}},
        {"Tab", {godot::KEY_TAB, 0}},
        {"Backspace", {godot::KEY_BACKSPACE, 0}},
        {"Delete", {godot::KEY_DELETE, 0}},
        {"Home", {godot::KEY_HOME, 0}},
        {"End", {godot::KEY_END, 0}},
        {"Up", {godot::KEY_UP, 0}},
        {"Down", {godot::KEY_DOWN, 0}},
        {"Left", {godot::KEY_LEFT, 0}},
        {"Right", {godot::KEY_RIGHT, 0}},
    };
    if (auto it = named.find(p_name); it != named.end()) {
        return it->second;
    }
    if (p_name.size() == 1 && p_name[0] >= 'A' && p_name[0] <= 'Z') {
        return KeyName{static_cast<godot::Key>(p_name[0]), static_cast<char32_t>(p_name[0] - 'A' + 'a')};
    }
    if (p_name.size() == 1 && p_name[0] >= '0' && p_name[0] <= '9') {
        return KeyName{static_cast<godot::Key>(p_name[0]), static_cast<char32_t>(p_name[0])};
    }
    return std::nullopt;
}

// One line per reply: line breaks inside a value are written as "\n".
std::string one_line(const std::string& p_text) {
    std::string line;
    for (char c : p_text) {
        if (c == '\n') {
            line += "\\n";
        } else if (c != '\r') {
            line += c;
        }
    }
    return line;
}

} // namespace

DriveSession::DriveSession(std::function<void()> p_step, int p_input_fd, std::chrono::milliseconds p_idle_frame,
                           FrameTimes& p_frame_times)
    : step(std::move(p_step)), input(p_input_fd), idle_frame(p_idle_frame), frame_times(p_frame_times) {}

int DriveSession::run() {
    std::string line;
    while (!headless::is_quit_requested()) {
        const DriveInput::Status status = input.next(line, idle_frame);
        if (status == DriveInput::Status::ENDED) {
            return 0;
        }
        if (status == DriveInput::Status::LINE) {
            answer(execute(line));
            if (quit_code) {
                return *quit_code;
            }
            continue; // the next command before the next idle frame
        }
        step();
    }
    return headless::exit_code();
}

void DriveSession::answer(const Reply& p_reply) {
    std::string line = p_reply.ok ? "drive ok" : "drive error";
    if (!p_reply.text.empty()) {
        line += " " + one_line(p_reply.text);
    }
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

godot::Node* DriveSession::find_node(const std::string& p_path) {
    godot::Window* root = headless::root();
    if (root == nullptr || p_path.empty()) {
        return nullptr;
    }
    return root->get_node_or_null(godot::NodePath(text_of(p_path)));
}

DriveSession::Reply DriveSession::execute(const std::string& p_line) {
    const std::vector<std::string> words = split_words(p_line);
    if (words.empty()) {
        return {false, "usage: empty command"};
    }
    const std::string& command = words[0];
    if (command == "frames") {
        return frames(words);
    }
    if (command == "wait-scene") {
        return wait_scene(words);
    }
    if (command == "wait-node") {
        return wait_node(words);
    }
    if (command == "wait-text") {
        return wait_text(p_line, words);
    }
    if (command == "wait-prop") {
        return wait_prop(words);
    }
    if (command == "wait-away") {
        return wait_away(words);
    }
    if (command == "get") {
        return get(words);
    }
    if (command == "call") {
        return call(words);
    }
    if (command == "click" || command == "tap") {
        return click(words, command == "tap");
    }
    if (command == "type") {
        const std::string text = rest_after(p_line, 1);
        if (text.empty()) {
            return {false, "usage: type TEXT"};
        }
        headless::type_text(text);
        return {};
    }
    if (command == "key") {
        return key(words);
    }
    if (command == "action-press" || command == "action-release") {
        return action(words, command == "action-press");
    }
    if (command == "drag") {
        return drag(words);
    }
    if (command == "select") {
        return select(words);
    }
    if (command == "screenshot") {
        return screenshot(p_line);
    }
    if (command == "frame-times") {
        return frame_times_of(words);
    }
    if (command == "quit") {
        return quit(words);
    }
    return {false, "usage: unknown command '" + command + "'"};
}

DriveSession::Reply DriveSession::wait_until(const std::function<bool()>& p_condition, double p_seconds,
                                             const std::function<std::string()>& p_describe) {
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(p_seconds));
    while (!p_condition()) {
        if (headless::is_quit_requested()) {
            return {false, "quit: the game quit while waiting (" + p_describe() + ")"};
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::ostringstream text;
            text << "timeout after " << p_seconds << " s: " << p_describe();
            return {false, text.str()};
        }
        step();
    }
    return {};
}

DriveSession::Reply DriveSession::frames(const std::vector<std::string>& p_words) {
    long count = 0;
    if (p_words.size() != 2 || !parse_number(p_words[1], count) || count < 0) {
        return {false, "usage: frames N"};
    }
    for (long i = 0; i < count; ++i) {
        if (headless::is_quit_requested()) {
            return {false, "quit: the game quit after " + std::to_string(i) + " frames"};
        }
        step();
    }
    return {};
}

DriveSession::Reply DriveSession::wait_scene(const std::vector<std::string>& p_words) {
    double seconds = DEFAULT_CEILING_SECONDS;
    if (p_words.size() < 2 || p_words.size() > 3 || (p_words.size() == 3 && !parse_seconds(p_words[2], seconds))) {
        return {false, "usage: wait-scene RES_PATH [SECONDS]"};
    }
    const std::string& wanted = p_words[1];
    auto current = [] {
        godot::Node* scene = headless::tree()->get_current_scene();
        return scene == nullptr ? std::string() : utf8(scene->get_scene_file_path());
    };
    return wait_until([&] { return current() == wanted; }, seconds,
                      [&] { return "the current scene is '" + current() + "', not " + wanted; });
}

DriveSession::Reply DriveSession::wait_node(const std::vector<std::string>& p_words) {
    double seconds = DEFAULT_CEILING_SECONDS;
    if (p_words.size() < 2 || p_words.size() > 3 || (p_words.size() == 3 && !parse_seconds(p_words[2], seconds))) {
        return {false, "usage: wait-node PATH [SECONDS]"};
    }
    const std::string& path = p_words[1];
    auto shown = [&] {
        godot::Node* node = find_node(path);
        auto* item = godot::Object::cast_to<godot::CanvasItem>(node);
        return node != nullptr && (item == nullptr || item->is_visible_in_tree());
    };
    return wait_until(shown, seconds,
                      [&] { return find_node(path) == nullptr ? "no node " + path : path + " is not visible"; });
}

DriveSession::Reply DriveSession::wait_text(const std::string& p_line, const std::vector<std::string>& p_words) {
    if (p_words.size() < 2) {
        return {false, "usage: wait-text PATH TEXT"};
    }
    return wait_value(p_words[1], "text", rest_after(p_line, 2), DEFAULT_CEILING_SECONDS);
}

DriveSession::Reply DriveSession::wait_prop(const std::vector<std::string>& p_words) {
    if (p_words.size() < 4) {
        return {false, "usage: wait-prop PATH PROPERTY VALUE [SECONDS]"};
    }
    double seconds = DEFAULT_CEILING_SECONDS;
    size_t value_end = p_words.size();
    if (p_words.size() > 4 && parse_seconds(p_words.back(), seconds)) {
        --value_end;
    }
    std::string wanted;
    for (size_t i = 3; i < value_end; ++i) {
        wanted += (i == 3 ? "" : " ") + p_words[i];
    }
    return wait_value(p_words[1], p_words[2], wanted, seconds);
}

DriveSession::Reply DriveSession::wait_value(const std::string& p_path, const std::string& p_property,
                                             const std::string& p_wanted, double p_seconds) {
    const godot::StringName property(text_of(p_property));
    std::string last;
    auto holds = [&] {
        godot::Node* node = find_node(p_path);
        if (node == nullptr) {
            last = "no node " + p_path;
            return false;
        }
        last = value_text(node->get(property));
        return last == p_wanted;
    };
    return wait_until(holds, p_seconds, [&] { return p_property + " of " + p_path + " is '" + last + "'"; });
}

DriveSession::Reply DriveSession::wait_away(const std::vector<std::string>& p_words) {
    double seconds = DEFAULT_CEILING_SECONDS;
    float x = 0, y = 0, z = 0, distance = 0;
    if (p_words.size() < 6 || p_words.size() > 7 || !parse_number(p_words[2], x) || !parse_number(p_words[3], y) ||
        !parse_number(p_words[4], z) || !parse_number(p_words[5], distance) || distance < 0 ||
        (p_words.size() == 7 && !parse_seconds(p_words[6], seconds))) {
        return {false, "usage: wait-away PATH X Y Z DISTANCE [SECONDS]"};
    }
    const std::string& path = p_words[1];
    const godot::Vector3 from(x, y, z);
    std::string last;
    auto away = [&] {
        auto* node = godot::Object::cast_to<godot::Node3D>(find_node(path));
        if (node == nullptr) {
            last = "no Node3D " + path;
            return false;
        }
        const godot::Vector3 at = node->get_global_position();
        last = value_text(at);
        return at.distance_to(from) > distance;
    };
    Reply reply = wait_until(away, seconds, [&] { return path + " stands at " + last; });
    if (reply.ok) {
        reply.text = last;
    }
    return reply;
}

DriveSession::Reply DriveSession::get(const std::vector<std::string>& p_words) {
    if (p_words.size() != 3) {
        return {false, "usage: get PATH PROPERTY"};
    }
    godot::Node* node = find_node(p_words[1]);
    if (node == nullptr) {
        return {false, "no node " + p_words[1]};
    }
    return {true, value_text(node->get(godot::StringName(text_of(p_words[2]))))};
}

DriveSession::Reply DriveSession::call(const std::vector<std::string>& p_words) {
    if (p_words.size() < 3) {
        return {false, "usage: call PATH METHOD [ARG ...]"};
    }
    godot::Node* node = find_node(p_words[1]);
    if (node == nullptr) {
        return {false, "no node " + p_words[1]};
    }
    const godot::StringName method(text_of(p_words[2]));
    if (!node->has_method(method)) {
        return {false, "no method " + p_words[2] + " on " + p_words[1]};
    }
    godot::Array arguments;
    for (size_t i = 3; i < p_words.size(); ++i) {
        arguments.push_back(argument_of(p_words[i]));
    }
    const size_t errors_before = headless::engine_error_count();
    const godot::Variant result = node->callv(method, arguments);
    if (headless::engine_error_count() > errors_before) {
        const auto messages = headless::engine_messages();
        return {false, "call failed: " + (messages.empty() ? std::string("an engine error") : messages.back().text)};
    }
    return {true, value_text(result)};
}

DriveSession::Reply DriveSession::click(const std::vector<std::string>& p_words, bool p_touch) {
    if (p_words.size() != 2) {
        return {false, std::string("usage: ") + (p_touch ? "tap" : "click") + " PATH"};
    }
    godot::Node* node = find_node(p_words[1]);
    if (node == nullptr) {
        return {false, "no node " + p_words[1]};
    }
    auto* control = godot::Object::cast_to<godot::Control>(node);
    if (control == nullptr) {
        return {false, p_words[1] + " is not a Control"};
    }
    if (!control->is_visible_in_tree()) {
        return {false, p_words[1] + " is not visible"};
    }
    const godot::Vector2 at = headless::centre_of(control);
    if (p_touch) {
        headless::tap(at);
    } else {
        headless::click(at);
    }
    return {};
}

DriveSession::Reply DriveSession::key(const std::vector<std::string>& p_words) {
    const std::optional<KeyName> key = p_words.size() == 2 ? key_named(p_words[1]) : std::nullopt;
    if (!key) {
        return {false, "usage: key NAME (Enter, Escape, Space, Tab, Backspace, Delete, Home, End, Up, Down, Left, "
                       "Right, A..Z, 0..9)"};
    }
    headless::press_key(key->keycode, key->unicode, key->keycode);
    headless::release_key(key->keycode, key->keycode);
    return {};
}

DriveSession::Reply DriveSession::action(const std::vector<std::string>& p_words, bool p_pressed) {
    if (p_words.size() != 2) {
        return {false, std::string("usage: ") + (p_pressed ? "action-press" : "action-release") + " NAME"};
    }
    if (!godot::InputMap::get_singleton()->has_action(godot::StringName(text_of(p_words[1])))) {
        return {false, "no action " + p_words[1]};
    }
    if (p_pressed) {
        headless::press_action(p_words[1]);
    } else {
        headless::release_action(p_words[1]);
    }
    return {};
}

DriveSession::Reply DriveSession::drag(const std::vector<std::string>& p_words) {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    long count = 0;
    if (p_words.size() != 6 || !parse_number(p_words[1], x1) || !parse_number(p_words[2], y1) ||
        !parse_number(p_words[3], x2) || !parse_number(p_words[4], y2) || !parse_number(p_words[5], count) ||
        count < 1) {
        return {false, "usage: drag X1 Y1 X2 Y2 FRAMES (FRAMES at least 1)"};
    }
    const godot::Vector2 from(x1, y1);
    const godot::Vector2 to(x2, y2);
    headless::touch_screen(0, from, true);
    godot::Vector2 previous = from;
    for (long i = 1; i <= count; ++i) {
        const godot::Vector2 at = from + (to - from) * (static_cast<float>(i) / static_cast<float>(count));
        headless::drag_on_screen(0, at, at - previous);
        previous = at;
        step();
    }
    headless::touch_screen(0, to, false);
    step();
    return {};
}

DriveSession::Reply DriveSession::select(const std::vector<std::string>& p_words) {
    int32_t index = 0;
    if (p_words.size() != 3 || !parse_number(p_words[2], index) || index < 0) {
        return {false, "usage: select PATH INDEX"};
    }
    godot::Node* node = find_node(p_words[1]);
    if (node == nullptr) {
        return {false, "no node " + p_words[1]};
    }
    if (auto* button = godot::Object::cast_to<godot::OptionButton>(node)) {
        if (index >= button->get_item_count()) {
            return {false, p_words[1] + " has " + std::to_string(button->get_item_count()) + " items"};
        }
        headless::click(headless::centre_of(button));
        step();
        godot::PopupMenu* menu = button->get_popup();
        if (!menu->is_visible()) {
            return {false, "the menu of " + p_words[1] + " did not open"};
        }
        headless::click(headless::popup_item_position(menu, index));
        step();
        return {};
    }
    if (auto* list = godot::Object::cast_to<godot::ItemList>(node)) {
        if (index >= list->get_item_count()) {
            return {false, p_words[1] + " has " + std::to_string(list->get_item_count()) + " items"};
        }
        headless::click(headless::item_list_item_position(list, index));
        step();
        return {};
    }
    return {false, p_words[1] + " is neither an OptionButton nor an ItemList"};
}

DriveSession::Reply DriveSession::screenshot(const std::string& p_line) {
    const std::string file = rest_after(p_line, 1);
    if (file.empty()) {
        return {false, "usage: screenshot FILE"};
    }
    std::string error;
    const bool written = headless::write_screenshot(file, game_world_legend(), error);
    frame_times.leave_out_current();
    if (!written) {
        return {false, "screenshot: " + error};
    }
    return {true, file};
}

DriveSession::Reply DriveSession::frame_times_of(const std::vector<std::string>& p_words) {
    if (p_words.size() > 2 || (p_words.size() == 2 && p_words[1] != "reset")) {
        return {false, "usage: frame-times [reset]"};
    }
    const Spread spread = frame_times.spread();
    if (p_words.size() == 2) {
        frame_times.reset();
    }
    char text[160];
    std::snprintf(text, sizeof(text), "frames %zu median %.1f p99 %.1f longest %.1f", spread.count, spread.median,
                  spread.p99, spread.largest);
    return {true, text};
}

DriveSession::Reply DriveSession::quit(const std::vector<std::string>& p_words) {
    int code = 0;
    if (p_words.size() > 2 || (p_words.size() == 2 && (!parse_number(p_words[1], code) || code < 0 || code > 255))) {
        return {false, "usage: quit [CODE] (0 to 255)"};
    }
    quit_code = code;
    return {};
}
