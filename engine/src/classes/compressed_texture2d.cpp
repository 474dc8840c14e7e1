#include <godot_cpp/classes/compressed_texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "io/resource_paths.hpp"

#include <array>
#include <fstream>

namespace godot {

namespace {

uint32_t big_endian32(const unsigned char* p_bytes) {
    return (static_cast<uint32_t>(p_bytes[0]) << 24) | (static_cast<uint32_t>(p_bytes[1]) << 16) |
           (static_cast<uint32_t>(p_bytes[2]) << 8) | static_cast<uint32_t>(p_bytes[3]);
}

} // namespace

// A PNG file starts with its signature and the IHDR chunk: width and height
// (big-endian), bit depth, colour type.
Error CompressedTexture2D::load(const String& p_path) {
    static constexpr unsigned char SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::ifstream file(internal::globalize_path(p_path), std::ios::binary);
    if (!file) {
        return ERR_FILE_CANT_OPEN;
    }
    std::array<unsigned char, 26> head{};
    file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    if (file.gcount() != static_cast<std::streamsize>(head.size())) {
        return ERR_FILE_CORRUPT;
    }
    if (!std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), head.begin())) {
        return ERR_FILE_UNRECOGNIZED;
    }
    if (big_endian32(&head[8]) != 13 || head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') {
        return ERR_FILE_CORRUPT;
    }
    const uint32_t w = big_endian32(&head[16]);
    const uint32_t h = big_endian32(&head[20]);
    if (w == 0 || h == 0 || w > 16384 || h > 16384) {
        return ERR_FILE_CORRUPT;
    }
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    const unsigned char colour_type = head[25];
    alpha = colour_type == 4 || colour_type == 6;
    load_path = p_path;
    return OK;
}

void CompressedTexture2D::_bind_methods() {
    ClassDB::bind_method(D_METHOD("load", "path"), &CompressedTexture2D::load);
    ClassDB::bind_method(D_METHOD("get_load_path"), &CompressedTexture2D::get_load_path);
    ClassDB::add_property("CompressedTexture2D", PropertyInfo(Variant::STRING, "load_path"), "load", "get_load_path");
}

} // namespace godot
