#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>

#include "headless_internal.hpp"

#include <memory>
#include <vector>

namespace godot {

// Minimum engine version this binding layer speaks.
static constexpr uint32_t REQUIRED_MAJOR = 4;
static constexpr uint32_t REQUIRED_MINOR = 4;

struct GDExtensionBinding::InitObject::State {
    GDExtensionInterfaceGetProcAddress get_proc_address = nullptr;
    GDExtensionClassLibraryPtr library = nullptr;
    GDExtensionInitialization* initialization = nullptr;
    Callback initializer = nullptr;
    Callback terminator = nullptr;
    ModuleInitializationLevel minimum_level = MODULE_INITIALIZATION_LEVEL_CORE;
};

namespace {

// The binding layer keeps one state per entry call for the life of the process,
// as its real counterpart keeps its statics.
std::vector<std::unique_ptr<GDExtensionBinding::InitObject::State>>& states() {
    static auto* list = new std::vector<std::unique_ptr<GDExtensionBinding::InitObject::State>>();
    return *list;
}

void initialize_level(void* p_userdata, GDExtensionInitializationLevel p_level) {
    auto* state = static_cast<GDExtensionBinding::InitObject::State*>(p_userdata);
    internal::set_registration_level(p_level);
    if (state->initializer) {
        state->initializer(static_cast<ModuleInitializationLevel>(p_level));
    }
}

void deinitialize_level(void* p_userdata, GDExtensionInitializationLevel p_level) {
    auto* state = static_cast<GDExtensionBinding::InitObject::State*>(p_userdata);
    if (state->terminator) {
        state->terminator(static_cast<ModuleInitializationLevel>(p_level));
    }
    // The binding layer unregisters the classes of the level itself.
    internal::unregister_classes_of_level(p_level);
}

} // namespace

GDExtensionBinding::InitObject::InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                           GDExtensionClassLibraryPtr p_library,
                                           GDExtensionInitialization* r_initialization)
    : state(states().emplace_back(std::make_unique<State>()).get()) {
    state->get_proc_address = p_get_proc_address;
    state->library = p_library;
    state->initialization = r_initialization;
}

void GDExtensionBinding::InitObject::register_initializer(Callback p_init) const { state->initializer = p_init; }

void GDExtensionBinding::InitObject::register_terminator(Callback p_terminate) const {
    state->terminator = p_terminate;
}

void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const {
    state->minimum_level = p_level;
}

GDExtensionBool GDExtensionBinding::InitObject::init() const {
    if (state->get_proc_address == nullptr || state->initialization == nullptr) {
        ERR_PRINT("Cannot initialize the extension: the engine passed no interface.");
        return false;
    }
    auto get_version =
        reinterpret_cast<GDExtensionInterfaceGetGodotVersion>(state->get_proc_address("get_godot_version"));
    if (get_version == nullptr) {
        ERR_PRINT("Cannot initialize the extension: the engine has no 'get_godot_version'.");
        return false;
    }
    GDExtensionGodotVersion version{};
    get_version(&version);
    if (version.major < REQUIRED_MAJOR || (version.major == REQUIRED_MAJOR && version.minor < REQUIRED_MINOR)) {
        ERR_PRINT(String("Cannot load a GDExtension built for Godot ") + String::num_int64(REQUIRED_MAJOR) + "." +
                  String::num_int64(REQUIRED_MINOR) + " using an older version of Godot (" +
                  String::utf8(version.string ? version.string : "") + ").");
        return false;
    }
    // The state lives as long as the library: it is the userdata of the record.
    state->initialization->minimum_initialization_level =
        static_cast<GDExtensionInitializationLevel>(state->minimum_level);
    state->initialization->userdata = state;
    state->initialization->initialize = &initialize_level;
    state->initialization->deinitialize = &deinitialize_level;
    return true;
}

} // namespace godot
