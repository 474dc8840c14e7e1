#pragma once

#include "register_types.hpp"

#include <headless/extension.hpp>
#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <string>

namespace core_test {

// Starts the headless engine once per process and loads the extension through
// its entry, so its classes are registered as the engine would register them.
inline void start_engine() {
    static const bool started = [] {
        headless::initialize();
        headless::set_print_engine_messages(false);
        std::string error;
        auto library = headless::ExtensionLibrary::from_entry(&brondavel_init_extension, error);
        if (!library) {
            ADD_FAILURE() << "the extension did not load: " << error;
            return false;
        }
        library->initialize();
        // Kept loaded until the process ends.
        (void)library.release();
        return true;
    }();
    ASSERT_TRUE(started);
}

} // namespace core_test
