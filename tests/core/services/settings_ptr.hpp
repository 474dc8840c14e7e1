// A Settings node that a test owns: freed when the pointer goes.
#pragma once

#include "autoload/settings.hpp"

#include <godot_cpp/core/memory.hpp>

#include <memory>

namespace services_test {

struct SettingsDeleter {
    void operator()(Settings* settings) const { godot::memdelete(settings); }
};
using SettingsPtr = std::unique_ptr<Settings, SettingsDeleter>;

} // namespace services_test
