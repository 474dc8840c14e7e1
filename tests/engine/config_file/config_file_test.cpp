#include "brondavel_test/temp_dir.hpp"

#include <godot_cpp/classes/config_file.hpp>
#include <godot_cpp/classes/file_access.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

using namespace godot;
using brondavel_test::read_file;
using brondavel_test::TempDir;

namespace {

std::string utf8(const String& p_text) { return p_text.utf8().get_data(); }

std::string last_engine_error() {
    const auto messages = headless::engine_messages();
    return messages.empty() ? std::string() : messages.back().text;
}

class ConfigFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        headless::initialize();
        headless::set_print_engine_messages(false);
    }

    void SetUp() override {
        headless::set_user_dir(user.path());
        headless::set_resource_dir(resources.path());
        headless::clear_engine_messages();
        config.instantiate();
    }

    void TearDown() override {
        headless::set_user_dir({});
        headless::set_resource_dir({});
    }

    TempDir user{"brondavel-user"};
    TempDir resources{"brondavel-res"};
    Ref<ConfigFile> config;
};

TEST_F(ConfigFileTest, SavesTheEngineTextFormat) {
    config->set_value("voice_chat", "enabled", true);
    config->set_value("voice_chat", "preferred_capture_device_index", 3);
    config->set_value("voice_chat", "preferred_capture_device", String::utf8("Mic \"USB\" \\ café"));
    config->set_value("voice_chat", "microphone_boost", 1.0);
    config->set_value("voice_chat", "playback_amplification", 0.25);
    config->set_value("other", "odd key", -7);

    ASSERT_EQ(config->save("user://settings.cfg"), OK);
    EXPECT_EQ(read_file(user / "settings.cfg"), "[voice_chat]\n"
                                                "\n"
                                                "enabled=true\n"
                                                "preferred_capture_device_index=3\n"
                                                "preferred_capture_device=\"Mic \\\"USB\\\" \\\\ caf\xC3\xA9\"\n"
                                                "microphone_boost=1.0\n"
                                                "playback_amplification=0.25\n"
                                                "\n"
                                                "[other]\n"
                                                "\n"
                                                "\"odd key\"=-7\n");
}

TEST_F(ConfigFileTest, RoundTripKeepsValuesTypesAndOrder) {
    const String multiline =
        String::utf8("first line\nsecond \"quoted\" line\twith tab \\ and caf\xC3\xA9 \xF0\x9F\x8E\xB2") +
        String::chr(U'\0') + String("after a NUL");
    config->set_value("b", "flag", false);
    config->set_value("b", "big", int64_t(9223372036854775807LL));
    config->set_value("b", "small", int64_t(-9223372036854775807LL - 1));
    config->set_value("a", "tenth", 0.1);
    config->set_value("a", "huge", 1e300);
    config->set_value("a", "whole", 100.0);
    config->set_value("a", "infinite", INFINITY);
    config->set_value("a", "text", multiline);
    config->set_value("a", "empty", String());
    ASSERT_EQ(config->save("user://round.cfg"), OK);

    Ref<ConfigFile> loaded;
    loaded.instantiate();
    ASSERT_EQ(loaded->load("user://round.cfg"), OK);

    const PackedStringArray sections = loaded->get_sections();
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(utf8(sections[0]), "b");
    EXPECT_EQ(utf8(sections[1]), "a");
    const PackedStringArray keys = loaded->get_section_keys("a");
    ASSERT_EQ(keys.size(), 6);
    EXPECT_EQ(utf8(keys[0]), "tenth");
    EXPECT_EQ(utf8(keys[5]), "empty");

    EXPECT_EQ(loaded->get_value("b", "flag"), Variant(false));
    EXPECT_EQ(loaded->get_value("b", "big").get_type(), Variant::INT);
    EXPECT_EQ(static_cast<int64_t>(loaded->get_value("b", "big")), 9223372036854775807LL);
    EXPECT_EQ(static_cast<int64_t>(loaded->get_value("b", "small")), -9223372036854775807LL - 1);
    EXPECT_EQ(loaded->get_value("a", "tenth"), Variant(0.1));
    EXPECT_EQ(loaded->get_value("a", "huge"), Variant(1e300));
    EXPECT_EQ(loaded->get_value("a", "whole").get_type(), Variant::FLOAT);
    EXPECT_EQ(static_cast<double>(loaded->get_value("a", "infinite")), INFINITY);
    EXPECT_EQ(loaded->get_value("a", "text"), Variant(multiline));
    EXPECT_EQ(loaded->get_value("a", "empty").get_type(), Variant::STRING);
    EXPECT_EQ(headless::engine_error_count(), 0u);
}

TEST_F(ConfigFileTest, ReadsCommentsBlankLinesQuotedKeysAndWindowsLineEnds) {
    const auto path = user.write("hand.cfg", "; written by hand\r\n"
                                             "top=1\r\n"
                                             "\r\n"
                                             "[voice_chat]   ; trailing comment\r\n"
                                             "; another comment\r\n"
                                             "  enabled = true\r\n"
                                             "\"key with = sign\"=\"v\"\r\n"
                                             "escaped=\"\\u00e9\\n\\t\"\r\n"
                                             "plus=+5\r\n"
                                             "negative_infinity=inf_neg\r\n"
                                             "nothing=null\r\n");
    ASSERT_EQ(config->load("user://hand.cfg"), OK) << last_engine_error();
    EXPECT_EQ(static_cast<int64_t>(config->get_value("", "top")), 1);
    EXPECT_EQ(config->get_value("voice_chat", "enabled"), Variant(true));
    EXPECT_EQ(utf8(config->get_value("voice_chat", "key with = sign")), "v");
    EXPECT_EQ(utf8(config->get_value("voice_chat", "escaped")), "\xC3\xA9\n\t");
    EXPECT_EQ(static_cast<int64_t>(config->get_value("voice_chat", "plus")), 5);
    EXPECT_EQ(static_cast<double>(config->get_value("voice_chat", "negative_infinity")), -INFINITY);
    EXPECT_FALSE(config->has_section_key("voice_chat", "nothing"));
}

TEST_F(ConfigFileTest, LoadReplacesWhatWasHeld) {
    config->set_value("old", "key", 1);
    user.write("new.cfg", "[new]\nkey=2\n");
    ASSERT_EQ(config->load("user://new.cfg"), OK);
    EXPECT_FALSE(config->has_section("old"));
    EXPECT_EQ(static_cast<int64_t>(config->get_value("new", "key")), 2);
}

TEST_F(ConfigFileTest, GetValueFallsBackToTheDefault) {
    config->set_value("s", "k", 4);
    EXPECT_EQ(static_cast<int64_t>(config->get_value("s", "missing", 9)), 9);
    EXPECT_EQ(static_cast<int64_t>(config->get_value("missing", "k", 8)), 8);
    EXPECT_EQ(headless::engine_error_count(), 0u);

    EXPECT_EQ(config->get_value("s", "missing").get_type(), Variant::NIL);
    EXPECT_EQ(last_engine_error(),
              "Couldn't find the given section \"s\" and key \"missing\", and no default was given.");
}

TEST_F(ConfigFileTest, SettingNullErasesTheKeyAndTheEmptiedSection) {
    config->set_value("s", "a", 1);
    config->set_value("s", "b", 2);
    config->set_value("s", "a", Variant());
    EXPECT_FALSE(config->has_section_key("s", "a"));
    EXPECT_TRUE(config->has_section("s"));
    config->set_value("s", "b", Variant());
    EXPECT_FALSE(config->has_section("s"));
    EXPECT_EQ(config->get_sections().size(), 0);
}

TEST_F(ConfigFileTest, ClearEmptiesEverySection) {
    config->set_value("a", "k", 1);
    config->set_value("b", "k", 2);
    config->clear();
    EXPECT_EQ(config->get_sections().size(), 0);
    EXPECT_EQ(config->get_section_keys("a").size(), 0);
    EXPECT_EQ(last_engine_error(), "Cannot get keys from nonexistent section \"a\".");
}

struct MalformedCase {
    const char* name;
    const char* text;
    int line; // where the reader stopped
};

void PrintTo(const MalformedCase& p_case, std::ostream* p_out) { *p_out << p_case.name; }

class ConfigFileMalformedTest : public ConfigFileTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(ConfigFileMalformedTest, ReportsAParseErrorAndKeepsTheEntriesBefore) {
    const MalformedCase& c = GetParam();
    user.write("bad.cfg", std::string("[s]\nbefore=1\n") + c.text);
    EXPECT_EQ(config->load("user://bad.cfg"), ERR_PARSE_ERROR);
    EXPECT_EQ(static_cast<int64_t>(config->get_value("s", "before", 0)), 1);
    const std::string where = "user://bad.cfg:" + std::to_string(c.line) + " - Parse Error: ";
    EXPECT_EQ(last_engine_error().rfind(where, 0), 0u) << last_engine_error();
}

INSTANTIATE_TEST_SUITE_P(Texts, ConfigFileMalformedTest,
                         ::testing::Values(MalformedCase{"UnterminatedTag", "[voice_chat\nk=1\n", 5},
                                           MalformedCase{"KeyWithoutValue", "enabled\n", 3},
                                           MalformedCase{"MissingValue", "enabled=\n", 4},
                                           MalformedCase{"UnterminatedString", "name=\"abc\n", 4},
                                           MalformedCase{"BadEscape", "name=\"a\\qb\"\n", 3},
                                           MalformedCase{"UnknownWord", "enabled=tru\n", 3},
                                           MalformedCase{"TrailingText", "count=12 13\n", 3},
                                           MalformedCase{"DigitsAndLetters", "count=12abc\n", 3},
                                           MalformedCase{"IntegerOutOfRange", "count=9223372036854775808\n", 3}),
                         [](const ::testing::TestParamInfo<MalformedCase>& p_info) {
                             return std::string(p_info.param.name);
                         });

TEST_F(ConfigFileTest, OpenErrorsAsTheEngineReportsThem) {
    std::filesystem::create_directory(user / "folder");
    user.write("plain_file", "x");
    EXPECT_EQ(config->load("user://missing.cfg"), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(config->load("user://folder"), ERR_FILE_CANT_OPEN);
    EXPECT_EQ(config->save("user://folder"), ERR_FILE_CANT_OPEN);
    EXPECT_EQ(config->save("user://plain_file/settings.cfg"), ERR_FILE_CANT_OPEN);
    EXPECT_EQ(config->save("user://no_such_folder/settings.cfg"), ERR_FILE_CANT_OPEN);
    EXPECT_FALSE(std::filesystem::exists(user / "no_such_folder"));
}

TEST_F(ConfigFileTest, AFailedSaveKeepsThePreviousFile) {
    user.write("settings.cfg", "[s]\nk=1\n");
    // The temporary beside the target cannot be created: a folder stands there.
    std::filesystem::create_directory(user / "settings.cfg.tmp");
    config->set_value("s", "k", 2);
    EXPECT_NE(config->save("user://settings.cfg"), OK);
    EXPECT_EQ(read_file(user / "settings.cfg"), "[s]\nk=1\n");
}

TEST_F(ConfigFileTest, VirtualFoldersNeedTheHostsChoice) {
    headless::set_user_dir({});
    config->set_value("s", "k", 1);
    EXPECT_EQ(config->save("user://settings.cfg"), ERR_FILE_CANT_OPEN);
    EXPECT_EQ(config->load("user://settings.cfg"), ERR_FILE_CANT_OPEN);
    EXPECT_FALSE(FileAccess::file_exists("user://settings.cfg"));
}

TEST_F(ConfigFileTest, FileExistsResolvesVirtualFolders) {
    resources.write("project.cfg", "");
    user.write("settings.cfg", "");
    std::filesystem::create_directory(user / "folder");
    EXPECT_TRUE(FileAccess::file_exists("res://project.cfg"));
    EXPECT_TRUE(FileAccess::file_exists("user://settings.cfg"));
    EXPECT_TRUE(FileAccess::file_exists(String::utf8((user / "settings.cfg").c_str())));
    EXPECT_FALSE(FileAccess::file_exists("user://project.cfg"));
    EXPECT_FALSE(FileAccess::file_exists("user://folder"));
    EXPECT_FALSE(FileAccess::file_exists("user://missing.cfg"));
}

TEST_F(ConfigFileTest, RefusesValueTypesItCannotWrite) {
    config->set_value("s", "position", Vector3(1, 2, 3));
    EXPECT_FALSE(config->has_section_key("s", "position"));
    EXPECT_EQ(headless::engine_error_count(), 1u);

    user.write("vector.cfg", "[s]\nbefore=1\nposition=Vector3(1, 2, 3)\n");
    EXPECT_EQ(config->load("user://vector.cfg"), ERR_PARSE_ERROR);
    EXPECT_EQ(static_cast<int64_t>(config->get_value("s", "before", 0)), 1);
    EXPECT_FALSE(config->has_section_key("s", "position"));
}

} // namespace
