#pragma once

#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/godot.hpp>

// Registers the game's classes; acts only at the SCENE level.
void initialize_brondavel_module(godot::ModuleInitializationLevel p_level);
// Does nothing: the binding layer unregisters the classes itself.
void uninitialize_brondavel_module(godot::ModuleInitializationLevel p_level);
// Applies the process-wide log format (local time).
void init_logger();

extern "C" {
// The library's only export, named by the project's extension file.
GDExtensionBool GDE_EXPORT brondavel_init_extension(GDExtensionInterfaceGetProcAddress p_get_proc_address,
                                                    GDExtensionClassLibraryPtr p_library,
                                                    GDExtensionInitialization* r_initialization);
}
