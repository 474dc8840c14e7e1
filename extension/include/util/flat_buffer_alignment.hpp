#pragma once

#include <flatbuffers/flatbuffers.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The element alignment of vectors in a received buffer. FlatBuffers'
// verifier (2.0.8) checks that a vector's length field is 4-aligned, not that
// its elements are: a vector of 8-byte scalars or of structs holding one may
// start 4 bytes off, and reading it is a misaligned access. Offsets are taken
// from the buffer's start, which must itself be aligned to 8, as the verifier
// assumes.
struct FlatBufferAlignment {
    // The alignment of an element of flatbuffers::Vector<T>: T for scalars and
    // offsets, the struct for a vector of structs (T is then `const Struct*`).
    template <typename T>
    static constexpr std::size_t element_alignment() {
        if constexpr (std::is_pointer_v<T>) {
            return alignof(std::remove_cv_t<std::remove_pointer_t<T>>);
        } else {
            return alignof(T);
        }
    }

    // True when the vector is absent or its elements start at an offset from
    // `buffer` that is a multiple of their alignment.
    template <typename T>
    static bool elements_aligned(const uint8_t* buffer, const flatbuffers::Vector<T>* vector) {
        if (vector == nullptr) {
            return true;
        }
        const auto offset = static_cast<std::size_t>(vector->Data() - buffer);
        return offset % element_alignment<T>() == 0;
    }
};
