#pragma once

#include <godot_cpp/variant/packed_array_base.hpp>
