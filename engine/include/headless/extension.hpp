#pragma once
// Stand-in only: loads an extension library as the engine does.

#include <gdextension_interface.h>

#include <memory>
#include <string>

namespace headless {

// The engine's lookup of interface functions handed to an extension's entry.
GDExtensionInterfaceGetProcAddress get_proc_address();

class ExtensionLibrary {
public:
    // dlopen()s the library and calls its entry by name. Null with a reason in
    // r_error when the file, the symbol or the entry's verdict fails.
    static std::unique_ptr<ExtensionLibrary> open(const std::string& p_path, const std::string& p_entry_symbol,
                                                  std::string& r_error);
    // Calls an entry function linked into this program.
    static std::unique_ptr<ExtensionLibrary> from_entry(GDExtensionInitializationFunction p_entry,
                                                        std::string& r_error);
    ~ExtensionLibrary();
    ExtensionLibrary(const ExtensionLibrary&) = delete;
    ExtensionLibrary& operator=(const ExtensionLibrary&) = delete;

    // Calls the initialiser for each level from the minimum up to SCENE (and
    // EDITOR while the editor hint is set).
    void initialize();
    // Calls the terminator for the initialised levels in reverse order.
    void deinitialize();
    bool is_initialized() const { return initialized_levels > 0; }
    GDExtensionInitializationLevel minimum_level() const { return initialization.minimum_initialization_level; }

private:
    ExtensionLibrary() = default;
    void* handle = nullptr;
    GDExtensionInitialization initialization{};
    int initialized_levels = 0;
    GDExtensionInitializationLevel top_level = GDEXTENSION_INITIALIZATION_SCENE;
};

} // namespace headless
