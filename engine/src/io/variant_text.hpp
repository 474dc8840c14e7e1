#pragma once
// The engine's text form of values and of the sectioned files built on it
// (text scenes, project.godot, .gdextension, config files). Not installed.

#include <godot_cpp/variant/variant.hpp>

#include <functional>
#include <utility>
#include <vector>

namespace godot::internal {

class VariantTextReader {
public:
    // Turns ExtResource("id") / SubResource("id") into a value; false with
    // r_error when the id is unknown. p_kind is "ExtResource" or "SubResource".
    using ResourceResolver =
        std::function<bool(const String& p_kind, const String& p_id, Variant& r_value, String& r_error)>;

    // A section header: [name field=value field=value].
    struct Tag {
        String name;
        std::vector<std::pair<String, Variant>> fields;
        int line = 0;

        const Variant* field(const char* p_name) const;
    };

    enum class Entry { TAG, ASSIGNMENT, END };

    // How deeply values may nest (arrays, dictionaries, objects and the
    // constructors that hold them); deeper text is refused, not recursed into.
    static constexpr int MAX_NESTING_DEPTH = 256;

    explicit VariantTextReader(const String& p_text) : text(p_text) {}

    void set_resource_resolver(ResourceResolver p_resolver) { resolver = std::move(p_resolver); }
    // The line the reader is on (1-based): where the last error was found.
    int get_line() const { return line; }

    // One value.
    bool parse_value(Variant& r_value, String& r_error);
    // Whether the value of the last assignment held a value of a type this
    // engine does not model (Quaternion, AABB, Vector3i...): read, checked and
    // left out (nil in its place).
    bool last_value_unmodelled() const { return unmodelled; }
    // The next section header or "key = value" line; END at the end of the text.
    bool next_entry(Entry& r_kind, Tag& r_tag, String& r_key, Variant& r_value, String& r_error);

private:
    enum TokenType {
        TK_CURLY_OPEN,
        TK_CURLY_CLOSE,
        TK_BRACKET_OPEN,
        TK_BRACKET_CLOSE,
        TK_PAREN_OPEN,
        TK_PAREN_CLOSE,
        TK_COLON,
        TK_COMMA,
        TK_EQUAL,
        TK_IDENTIFIER,
        TK_STRING,
        TK_STRING_NAME,
        TK_NODE_PATH,
        TK_NUMBER,
        TK_COLOR,
        TK_EOF,
        TK_ERROR,
    };
    struct Token {
        TokenType type = TK_EOF;
        Variant value;
    };

    char32_t peek(int64_t p_ahead = 0) const;
    char32_t advance();
    void skip_blanks_and_comments();
    bool next_token(Token& r_token, String& r_error);
    bool read_string(char32_t p_quote, String& r_out, String& r_error);
    bool read_number(Token& r_token, String& r_error);

    // One value from its first token; counts the nesting depth.
    bool parse_value_from(const Token& p_token, Variant& r_value, String& r_error);
    bool parse_nested_value(const Token& p_token, Variant& r_value, String& r_error);
    bool expect(TokenType p_type, const char* p_what, String& r_error);
    bool parse_numbers(std::vector<double>& r_numbers, String& r_error);
    bool parse_constructor(const String& p_id, Variant& r_value, String& r_error);
    bool parse_packed_array(const String& p_id, Variant& r_value, String& r_error);
    static size_t unmodelled_arity(const String& p_id);
    bool parse_unmodelled(const String& p_id, size_t p_arity, Variant& r_value, String& r_error);
    using ItemReader = std::function<bool(const Token& p_first)>;
    // Items separated by commas up to p_closer (a trailing comma allowed);
    // p_item reads each item from its first token.
    bool parse_list(TokenType p_closer, const char* p_what, const ItemReader& p_item, String& r_error);
    bool parse_array_body(Array& r_array, String& r_error);
    bool parse_dictionary_body(Dictionary& r_dictionary, String& r_error);
    bool skip_type_parameters(String& r_error);
    bool parse_object(Variant& r_value, String& r_error);
    bool parse_resource_reference(const String& p_kind, Variant& r_value, String& r_error);
    bool parse_tag(Tag& r_tag, String& r_error);
    bool read_key(String& r_key, String& r_error);

    String text;
    int64_t position = 0;
    int line = 1;
    int depth = 0;           // values being read, one inside the other
    bool unmodelled = false; // the last assignment held a value of an unmodelled type
    ResourceResolver resolver;
};

// p_text in single quotes, as the readers' messages name what they read.
String quoted(const String& p_text);

} // namespace godot::internal
