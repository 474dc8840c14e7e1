#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/packed_string_array.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace godot {
namespace internal {

struct StringNameEntry {
    String text;
    uint32_t hash;
};

namespace {

// Names live for the whole process: an entry is never freed, so a StringName can
// be copied and compared from any thread without reference counting.
struct NameTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<StringNameEntry>> entries;
};

NameTable& table() {
    static NameTable* t = new NameTable();
    return *t;
}

const StringNameEntry* intern(const String& p_text) {
    if (p_text.is_empty()) {
        return nullptr;
    }
    std::string key = p_text.utf8().get_data();
    NameTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.entries.find(key);
    if (it != t.entries.end()) {
        return it->second.get();
    }
    auto entry = std::make_unique<StringNameEntry>(StringNameEntry{p_text, p_text.hash()});
    const StringNameEntry* raw = entry.get();
    t.entries.emplace(std::move(key), std::move(entry));
    return raw;
}

} // namespace
} // namespace internal

StringName::StringName(const char* p_latin1) : entry(internal::intern(String(p_latin1))) {}
StringName::StringName(const String& p_text) : entry(internal::intern(p_text)) {}

bool StringName::operator==(const String& p_other) const { return text() == p_other; }

uint32_t StringName::hash() const { return entry ? entry->hash : 0; }

const String& StringName::text() const {
    static const String* empty = new String();
    return entry ? entry->text : *empty;
}

NodePath::NodePath(const String& p_path) {
    String path = p_path;
    int64_t colon = path.find(":");
    String names_part = colon >= 0 ? path.left(colon) : path;
    if (colon >= 0) {
        PackedStringArray subs = path.substr(colon + 1).split(":", false);
        for (const String& s : subs) {
            subnames.emplace_back(s);
        }
    }
    absolute = names_part.begins_with("/");
    PackedStringArray parts = names_part.split("/", false);
    for (const String& s : parts) {
        names.emplace_back(s);
    }
}

StringName NodePath::get_name(int64_t p_index) const {
    if (p_index < 0 || p_index >= get_name_count()) {
        return StringName();
    }
    return names[static_cast<size_t>(p_index)];
}

StringName NodePath::get_subname(int64_t p_index) const {
    if (p_index < 0 || p_index >= get_subname_count()) {
        return StringName();
    }
    return subnames[static_cast<size_t>(p_index)];
}

StringName NodePath::get_concatenated_names() const {
    String out = absolute ? "/" : "";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += "/";
        }
        out += String(names[i]);
    }
    return out;
}

StringName NodePath::get_concatenated_subnames() const {
    String out;
    for (size_t i = 0; i < subnames.size(); ++i) {
        if (i > 0) {
            out += ":";
        }
        out += String(subnames[i]);
    }
    return out;
}

bool NodePath::operator==(const NodePath& p_other) const {
    return absolute == p_other.absolute && names == p_other.names && subnames == p_other.subnames;
}

} // namespace godot
