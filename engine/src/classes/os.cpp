#include <godot_cpp/classes/os.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "engine_singletons.hpp"
#include "headless_internal.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace godot {

OS* internal::os_singleton = nullptr;

OS* OS::get_singleton() { return internal::os_singleton; }

bool OS::has_feature(const String& p_tag_name) const {
    const auto& tags = internal::runtime().feature_tags;
    std::string tag = p_tag_name.utf8().get_data();
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) {
        return true;
    }
    // Tags every run of this engine has.
    return tag == "linux" || tag == "pc" || tag == "64" || tag == "x86_64" || tag == "template" || tag == "headless" ||
           (tag == "editor" && internal::runtime().editor_hint.load());
}

bool OS::request_permission(const String&) { return true; }
bool OS::request_permissions() { return true; }
PackedStringArray OS::get_granted_permissions() const { return PackedStringArray(); }
String OS::get_name() const { return "Linux"; }
String OS::get_user_data_dir() const { return String::utf8(internal::runtime().user_dir.string().c_str()); }
void OS::delay_msec(int32_t p_msec) const { std::this_thread::sleep_for(std::chrono::milliseconds(p_msec)); }
void OS::delay_usec(int32_t p_usec) const { std::this_thread::sleep_for(std::chrono::microseconds(p_usec)); }
PackedStringArray OS::get_cmdline_args() {
    PackedStringArray out;
    for (const auto& a : internal::runtime().cmdline_args) {
        out.push_back(String::utf8(a.c_str()));
    }
    return out;
}
String OS::get_environment(const String& p_variable) const {
    const char* v = std::getenv(p_variable.utf8().get_data());
    return v ? String::utf8(v) : String();
}
bool OS::has_environment(const String& p_variable) const {
    return std::getenv(p_variable.utf8().get_data()) != nullptr;
}
int32_t OS::get_processor_count() const { return static_cast<int32_t>(std::thread::hardware_concurrency()); }
int32_t OS::get_process_id() const { return static_cast<int32_t>(getpid()); }
String OS::get_executable_path() const {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        return String();
    }
    buf[n] = '\0';
    return String::utf8(buf);
}

void OS::_bind_methods() {
    ClassDB::bind_method(D_METHOD("has_feature", "tag_name"), &OS::has_feature);
    ClassDB::bind_method(D_METHOD("get_name"), &OS::get_name);
}

} // namespace godot
