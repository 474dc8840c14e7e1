#include <headless/extension.hpp>
#include <headless/runtime.hpp>

#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>

#include "headless_internal.hpp"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>

namespace headless {

namespace {

std::string version_string;

void get_godot_version(GDExtensionGodotVersion* r_version) {
    auto& r = godot::internal::runtime();
    version_string = std::to_string(r.version_major) + "." + std::to_string(r.version_minor) + "." +
                     std::to_string(r.version_patch) + ".stable.headless";
    r_version->major = r.version_major;
    r_version->minor = r.version_minor;
    r_version->patch = r.version_patch;
    r_version->string = version_string.c_str();
}

GDExtensionInterfaceFunctionPtr lookup(const char* p_function_name) {
    if (std::strcmp(p_function_name, "get_godot_version") == 0) {
        return reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&get_godot_version);
    }
    return nullptr;
}

} // namespace

GDExtensionInterfaceGetProcAddress get_proc_address() { return &lookup; }

std::unique_ptr<ExtensionLibrary> ExtensionLibrary::open(const std::string& p_path, const std::string& p_entry_symbol,
                                                         std::string& r_error) {
    // A FIFO or a device would block or misbehave in dlopen: only regular files.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p_path, ec)) {
        r_error = std::string("cannot open extension library '") + p_path +
                  "': " + (std::filesystem::exists(p_path, ec) ? "not a regular file" : "no such file");
        return nullptr;
    }
    void* handle = dlopen(p_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* e = dlerror();
        r_error = std::string("cannot open extension library '") + p_path + "': " + (e ? e : "unknown error");
        return nullptr;
    }
    auto entry = reinterpret_cast<GDExtensionInitializationFunction>(dlsym(handle, p_entry_symbol.c_str()));
    if (entry == nullptr) {
        r_error = std::string("extension library '") + p_path + "' has no entry symbol '" + p_entry_symbol + "'";
        dlclose(handle);
        return nullptr;
    }
    auto library = from_entry(entry, r_error);
    if (!library) {
        dlclose(handle);
        return nullptr;
    }
    library->handle = handle;
    return library;
}

std::unique_ptr<ExtensionLibrary> ExtensionLibrary::from_entry(GDExtensionInitializationFunction p_entry,
                                                               std::string& r_error) {
    headless::initialize();
    std::unique_ptr<ExtensionLibrary> library(new ExtensionLibrary());
    library->initialization.minimum_initialization_level = GDEXTENSION_INITIALIZATION_CORE;
    if (!p_entry(get_proc_address(), library.get(), &library->initialization)) {
        r_error = "the extension's entry function refused to initialize";
        return nullptr;
    }
    return library;
}

ExtensionLibrary::~ExtensionLibrary() {
    deinitialize();
    // The library stays mapped: objects and log sinks of it may outlive this handle.
}

void ExtensionLibrary::initialize() {
    if (initialized_levels > 0 || initialization.initialize == nullptr) {
        return;
    }
    top_level = godot::internal::runtime().editor_hint.load() ? GDEXTENSION_INITIALIZATION_EDITOR
                                                              : GDEXTENSION_INITIALIZATION_SCENE;
    for (int level = initialization.minimum_initialization_level; level <= top_level; ++level) {
        initialization.initialize(initialization.userdata, static_cast<GDExtensionInitializationLevel>(level));
        ++initialized_levels;
    }
}

void ExtensionLibrary::deinitialize() {
    if (initialized_levels == 0 || initialization.deinitialize == nullptr) {
        return;
    }
    for (int level = top_level; level >= static_cast<int>(initialization.minimum_initialization_level); --level) {
        initialization.deinitialize(initialization.userdata, static_cast<GDExtensionInitializationLevel>(level));
    }
    initialized_levels = 0;
}

} // namespace headless
