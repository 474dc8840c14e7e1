// Files written to hurt the host: values nested far deeper than any project
// needs, in a scene, in project.godot and in a config file, and a scene that
// instances itself exponentially. Each is refused with a clear error instead of
// overflowing the stack or exhausting memory.
#include "scene_test_support.hpp"

#include <godot_cpp/classes/config_file.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource_loader.hpp>

#include <headless/project.hpp>

#include <functional>
#include <string>

namespace scene_test {
namespace {

using namespace godot;

std::string repeat(const std::string& p_text, int p_times) {
    std::string out;
    out.reserve(p_text.size() * static_cast<size_t>(p_times));
    for (int i = 0; i < p_times; ++i) {
        out += p_text;
    }
    return out;
}

// A value nested p_levels deep.
struct NestingKind {
    const char* name;
    std::function<std::string(int p_levels)> make;
};

const NestingKind NESTING_KINDS[] = {
    {"arrays", [](int n) { return repeat("[", n) + repeat("]", n); }},
    {"dictionaries", [](int n) { return repeat("{\"k\": ", n - 1) + "{}" + repeat("}", n - 1); }},
    // Array[int]([...]) is two levels: the typed array and the array it holds.
    {"typed_arrays",
     [](int n) { return repeat("Array[int]([", n / 2) + (n % 2 != 0 ? "[]" : "") + repeat("])", n / 2); }},
};

// A file whose text puts a value on a known line, and how to read the file.
struct FileKind {
    const char* name;
    const char* shown_path; // as the error names it
    int line;               // the value's line
    bool holds_containers;  // whether arrays and dictionaries are values it keeps
    // Writes the file around p_value; returns whether it was read, with the
    // reader's error text in r_error.
    std::function<bool(SceneTest& p_test, const std::string& p_value, std::string& r_error)> read;
};

struct NestingCase {
    const FileKind* file;
    const NestingKind* nesting;
    int levels;
    bool accepted;
};

class DeepNesting : public SceneTest, public ::testing::WithParamInterface<NestingCase> {
public:
    static const FileKind FILE_KINDS[3];

    using SceneTest::messages;
    void write_file(const std::string& p_name, const std::string& p_text) const { write(p_name, p_text); }
    std::string last_error() const {
        const auto all = messages();
        return all.empty() ? std::string() : all.back();
    }
};

const FileKind DeepNesting::FILE_KINDS[3] = {
    {"scene", "res://deep.tscn", 4, true,
     [](SceneTest& p_test, const std::string& p_value, std::string& r_error) {
         auto& t = static_cast<DeepNesting&>(p_test);
         t.write_file("deep.tscn",
                      "[gd_scene format=3]\n\n[node name=\"Holder\" type=\"ValueHolder\"]\nvalue = " + p_value + "\n");
         const bool ok = ResourceLoader::get_singleton()->load("res://deep.tscn").is_valid();
         r_error = ok ? std::string() : t.messages().front();
         return ok;
     }},
    {"project", "res://project.godot", 5, true,
     [](SceneTest& p_test, const std::string& p_value, std::string& r_error) {
         auto& t = static_cast<DeepNesting&>(p_test);
         t.write_file("project.godot", "config_version=5\n\n[application]\n\nconfig/description=" + p_value + "\n");
         return headless::read_project(headless::resource_dir(), r_error).has_value();
     }},
    {"config_file", "user://settings.cfg", 3, false,
     [](SceneTest& p_test, const std::string& p_value, std::string& r_error) {
         auto& t = static_cast<DeepNesting&>(p_test);
         t.write_file("user/settings.cfg", "[voice_chat]\n\nenabled=" + p_value + "\n");
         headless::set_user_dir(headless::resource_dir() / "user");
         Ref<ConfigFile> config;
         config.instantiate();
         const bool ok = config->load("user://settings.cfg") == OK;
         r_error = ok ? std::string() : t.last_error();
         return ok;
     }},
};

std::vector<NestingCase> nesting_cases() {
    std::vector<NestingCase> out;
    for (const FileKind& file : DeepNesting::FILE_KINDS) {
        for (const NestingKind& nesting : NESTING_KINDS) {
            out.push_back({&file, &nesting, 256, true});
            out.push_back({&file, &nesting, 257, false});
            out.push_back({&file, &nesting, 200000, false});
        }
    }
    return out;
}

TEST_P(DeepNesting, IsReadUpToTheLimitAndRefusedBeyondWithFileAndLine) {
    const NestingCase& c = GetParam();
    std::string error;
    const bool read = c.file->read(*this, c.nesting->make(c.levels), error);
    if (c.accepted) {
        EXPECT_EQ(error.find("nest more than"), std::string::npos) << error;
        if (c.file->holds_containers) {
            EXPECT_TRUE(read) << error;
        }
        return;
    }
    EXPECT_FALSE(read);
    const std::string expected = std::string(c.file->shown_path) + ":" + std::to_string(c.file->line) +
                                 " - Parse Error: Values nest more than 256 levels deep";
    EXPECT_NE(error.find(expected), std::string::npos) << "expected \"" << expected << "\" in \"" << error << "\"";
}

INSTANTIATE_TEST_SUITE_P(Files, DeepNesting, ::testing::ValuesIn(nesting_cases()), [](const auto& p_info) {
    return std::string(p_info.param.file->name) + "_" + p_info.param.nesting->name + "_" +
           std::to_string(p_info.param.levels);
});

// Level k instances level k+1 eight times; the last level is a plain node.
class ExponentialScene : public SceneTest {
protected:
    void write_levels(int p_levels) {
        for (int k = 0; k < p_levels; ++k) {
            std::string text = "[gd_scene format=3]\n\n";
            const bool last = k == p_levels - 1;
            if (!last) {
                text += "[ext_resource type=\"PackedScene\" path=\"res://level" + std::to_string(k + 1) +
                        ".tscn\" id=\"1\"]\n\n";
            }
            text += "[node name=\"Level" + std::to_string(k) + "\" type=\"Node\"]\n";
            for (int i = 0; last ? false : i < 8; ++i) {
                text += "[node name=\"Copy" + std::to_string(i) + "\" parent=\".\" instance=ExtResource(\"1\")]\n";
            }
            write("level" + std::to_string(k) + ".tscn", text);
        }
    }

    static int64_t count_nodes(Node* p_node) {
        int64_t n = 1;
        for (int32_t i = 0; i < p_node->get_child_count(); ++i) {
            n += count_nodes(p_node->get_child(i));
        }
        return n;
    }
};

TEST_F(ExponentialScene, WithinTheNodeLimitItIsBuiltWhole) {
    write_levels(5);
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://level0.tscn");
    ASSERT_TRUE(scene.is_valid()) << testing::PrintToString(messages());
    Node* root = scene->instantiate();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(count_nodes(root), 1 + 8 + 64 + 512 + 4096);
    memdelete(root);
    EXPECT_TRUE(messages().empty()) << testing::PrintToString(messages());
}

TEST_F(ExponentialScene, BeyondTheNodeLimitNothingIsBuiltAndTheErrorSaysWhy) {
    write_levels(10);
    Ref<PackedScene> scene = ResourceLoader::get_singleton()->load("res://level0.tscn");
    ASSERT_TRUE(scene.is_valid()) << testing::PrintToString(messages());
    EXPECT_EQ(scene->instantiate(), nullptr);
    ASSERT_EQ(messages().size(), 1u) << testing::PrintToString(messages());
    EXPECT_EQ(messages()[0], "Failed to instantiate scene \"res://level0.tscn\": it would build more than 100000 "
                             "nodes, counting the scenes it instances. Nothing was built.");
    // The limit holds per instantiation: a small scene still instantiates after it.
    Ref<PackedScene> small = ResourceLoader::get_singleton()->load("res://level8.tscn");
    Node* root = small->instantiate();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(count_nodes(root), 9);
    memdelete(root);
}

} // namespace
} // namespace scene_test
