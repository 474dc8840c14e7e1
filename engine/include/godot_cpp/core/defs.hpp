#pragma once

#include <cstddef>
#include <cstdint>

// Exported symbols of an extension library.
#ifndef GDE_EXPORT
#if defined(_WIN32)
#define GDE_EXPORT __declspec(dllexport)
#else
#define GDE_EXPORT __attribute__((visibility("default")))
#endif
#endif

namespace godot {

// The engine's single-precision scalar for vectors and transforms.
typedef float real_t;

} // namespace godot
