#include "register_types.hpp"

#include <headless/class_registry.hpp>
#include <headless/extension.hpp>
#include <headless/runtime.hpp>

#include "brondavel_test/log_capture.hpp"

#include <spdlog/spdlog.h>

#include <gtest/gtest.h>

#include <regex>

using namespace godot;

namespace {

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::set_print_engine_messages(false);
        headless::initialize();
    }
    void TearDown() override { headless::set_reported_version(4, 4, 0); }
};

size_t extension_class_count() {
    size_t n = 0;
    for (const auto& c : headless::classes()) {
        n += c.engine ? 0 : 1;
    }
    return n;
}

TEST_F(EntryTest, OnlyTheSceneLevelRegistersAnything) {
    brondavel_test::LogCapture capture;
    size_t before = extension_class_count();
    for (auto level :
         {MODULE_INITIALIZATION_LEVEL_CORE, MODULE_INITIALIZATION_LEVEL_SERVERS, MODULE_INITIALIZATION_LEVEL_EDITOR}) {
        initialize_brondavel_module(level);
        EXPECT_EQ(extension_class_count(), before) << level;
    }
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(EntryTest, TheEntryAsksForTheSceneLevelAndRegistersThere) {
    std::string error;
    auto library = headless::ExtensionLibrary::from_entry(&brondavel_init_extension, error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(library->minimum_level(), GDEXTENSION_INITIALIZATION_SCENE);
    library->initialize();
    EXPECT_TRUE(library->is_initialized());
    for (const auto& c : headless::classes()) {
        if (!c.engine) {
            EXPECT_EQ(c.level, GDEXTENSION_INITIALIZATION_SCENE) << c.name;
        }
    }
    library->deinitialize();
    EXPECT_EQ(extension_class_count(), 0u);
}

TEST_F(EntryTest, AnOlderEngineIsRefused) {
    headless::set_reported_version(4, 3, 0);
    std::string error;
    auto library = headless::ExtensionLibrary::from_entry(&brondavel_init_extension, error);
    EXPECT_EQ(library, nullptr);
    EXPECT_FALSE(error.empty());
}

TEST_F(EntryTest, LogRecordsHaveTheProcessFormat) {
    brondavel_test::LogCapture capture;
    init_logger(); // applies the format to every sink, the capture's included
    SPDLOG_INFO("loaded {} classes", 34);
    SPDLOG_DEBUG("not written");
    spdlog::default_logger()->log(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, spdlog::level::debug,
                                  "not written either");
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    const std::regex format(
        R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \| \d+ \| info \| entry_test\.cpp:\d+ \| loaded 34 classes$)");
    EXPECT_TRUE(std::regex_match(records[0].formatted, format)) << records[0].formatted;
    EXPECT_EQ(records[0].file, "entry_test.cpp");
    EXPECT_FALSE(records[0].function.empty());
    EXPECT_EQ(spdlog::default_logger()->level(), spdlog::level::info);
    EXPECT_EQ(spdlog::default_logger()->name(), "");
}

} // namespace
