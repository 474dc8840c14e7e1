#include "io/variant_text.hpp"

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>

#include "headless_internal.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace godot::internal {

namespace {

bool is_identifier_char(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

int hex_value(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        return static_cast<int>(c - U'0');
    }
    if (c >= U'a' && c <= U'f') {
        return static_cast<int>(c - U'a') + 10;
    }
    if (c >= U'A' && c <= U'F') {
        return static_cast<int>(c - U'A') + 10;
    }
    return -1;
}

// Code points as a String, NULs (written as \u0000) included.
String from_code_points(const std::u32string& p_text) {
    String out;
    size_t start = 0;
    while (true) {
        const size_t nul = p_text.find(U'\0', start);
        out += String(p_text.substr(start, nul == std::u32string::npos ? nul : nul - start).c_str());
        if (nul == std::u32string::npos) {
            return out;
        }
        out += String::chr(U'\0');
        start = nul + 1;
    }
}

// A number of the text stored in an integer element: truncated toward zero,
// NaN as 0 and values beyond the element's range as its nearest limit (the
// engine leaves these to the C++ cast, which is undefined for them).
template <typename T>
T integer_element(double p_value) {
    if (std::isnan(p_value)) {
        return 0;
    }
    if (p_value <= static_cast<double>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    // 2^digits is the first value above max(), and exact as a double.
    if (p_value >= std::ldexp(1.0, std::numeric_limits<T>::digits)) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(p_value);
}

// Standard base64 (the form the engine writes byte arrays in).
bool decode_base64(const String& p_text, PackedByteArray& r_bytes) {
    auto value_of = [](char32_t c) -> int {
        if (c >= U'A' && c <= U'Z') {
            return static_cast<int>(c - U'A');
        }
        if (c >= U'a' && c <= U'z') {
            return static_cast<int>(c - U'a') + 26;
        }
        if (c >= U'0' && c <= U'9') {
            return static_cast<int>(c - U'0') + 52;
        }
        if (c == U'+') {
            return 62;
        }
        if (c == U'/') {
            return 63;
        }
        return -1;
    };
    uint32_t buffer = 0;
    int bits = 0;
    int64_t i = 0;
    for (; i < p_text.length() && p_text[i] != U'='; ++i) {
        int v = value_of(p_text[i]);
        if (v < 0) {
            return false;
        }
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            r_bytes.push_back(static_cast<uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    for (; i < p_text.length(); ++i) {
        if (p_text[i] != U'=') {
            return false;
        }
    }
    return true;
}

} // namespace

const Variant* VariantTextReader::Tag::field(const char* p_name) const {
    for (const auto& f : fields) {
        if (f.first == p_name) {
            return &f.second;
        }
    }
    return nullptr;
}

char32_t VariantTextReader::peek(int64_t p_ahead) const {
    int64_t at = position + p_ahead;
    return at < text.length() ? text[at] : U'\0';
}

char32_t VariantTextReader::advance() {
    if (position >= text.length()) {
        return U'\0';
    }
    char32_t c = text[position++];
    if (c == U'\n') {
        ++line;
    }
    return c;
}

void VariantTextReader::skip_blanks_and_comments() {
    while (position < text.length()) {
        char32_t c = peek();
        if (c == U';') {
            while (position < text.length() && peek() != U'\n') {
                advance();
            }
        } else if (c <= 32) {
            advance();
        } else {
            return;
        }
    }
}

bool VariantTextReader::read_string(char32_t p_quote, String& r_out, String& r_error) {
    std::u32string out;
    while (true) {
        if (position >= text.length()) {
            r_error = "Unterminated string";
            return false;
        }
        char32_t c = advance();
        if (c == p_quote) {
            break;
        }
        if (c != U'\\') {
            out.push_back(c);
            continue;
        }
        char32_t e = advance();
        switch (e) {
        case U'b':
            out.push_back(U'\b');
            break;
        case U't':
            out.push_back(U'\t');
            break;
        case U'n':
            out.push_back(U'\n');
            break;
        case U'f':
            out.push_back(U'\f');
            break;
        case U'r':
            out.push_back(U'\r');
            break;
        case U'\\':
            out.push_back(U'\\');
            break;
        case U'"':
            out.push_back(U'"');
            break;
        case U'\'':
            out.push_back(U'\'');
            break;
        case U'u':
        case U'U': {
            int digits = e == U'u' ? 4 : 6;
            char32_t code = 0;
            for (int i = 0; i < digits; ++i) {
                int v = hex_value(advance());
                if (v < 0) {
                    r_error = "Malformed hex constant in string";
                    return false;
                }
                code = (code << 4) | static_cast<char32_t>(v);
            }
            if (code > 0x10FFFF) {
                r_error = "Invalid unicode codepoint in string: above U+10FFFF";
                return false;
            }
            out.push_back(code);
            break;
        }
        default:
            r_error = String("Invalid escape sequence '\\") + String::chr(e) + "' in string";
            return false;
        }
    }
    r_out = from_code_points(out);
    return true;
}

bool VariantTextReader::read_number(Token& r_token, String& r_error) {
    std::string digits;
    bool is_float = false;
    if (peek() == U'-' || peek() == U'+') {
        digits.push_back(static_cast<char>(advance()));
    }
    while (position < text.length()) {
        char32_t c = peek();
        if (is_digit(c)) {
            digits.push_back(static_cast<char>(advance()));
        } else if (c == U'.') {
            is_float = true;
            digits.push_back(static_cast<char>(advance()));
        } else if (c == U'e' || c == U'E') {
            is_float = true;
            digits.push_back(static_cast<char>(advance()));
            if (peek() == U'-' || peek() == U'+') {
                digits.push_back(static_cast<char>(advance()));
            }
        } else {
            break;
        }
    }
    if (is_identifier_char(peek())) {
        r_error = String("Invalid number ") + quoted(String(digits.c_str()) + String::chr(peek()));
        return false;
    }
    r_token.type = TK_NUMBER;
    char* end = nullptr;
    if (!is_float) {
        errno = 0;
        long long v = std::strtoll(digits.c_str(), &end, 10);
        if (end != digits.c_str() + digits.size() || errno == ERANGE) {
            r_error = String("Invalid integer ") + quoted(String(digits.c_str()));
            return false;
        }
        r_token.value = static_cast<int64_t>(v);
        return true;
    }
    double v = std::strtod(digits.c_str(), &end);
    if (end != digits.c_str() + digits.size()) {
        r_error = String("Invalid number ") + quoted(String(digits.c_str()));
        return false;
    }
    r_token.value = v;
    return true;
}

bool VariantTextReader::next_token(Token& r_token, String& r_error) {
    skip_blanks_and_comments();
    r_token.value = Variant();
    if (position >= text.length()) {
        r_token.type = TK_EOF;
        return true;
    }
    char32_t c = peek();
    switch (c) {
    case U'{':
        advance();
        r_token.type = TK_CURLY_OPEN;
        return true;
    case U'}':
        advance();
        r_token.type = TK_CURLY_CLOSE;
        return true;
    case U'[':
        advance();
        r_token.type = TK_BRACKET_OPEN;
        return true;
    case U']':
        advance();
        r_token.type = TK_BRACKET_CLOSE;
        return true;
    case U'(':
        advance();
        r_token.type = TK_PAREN_OPEN;
        return true;
    case U')':
        advance();
        r_token.type = TK_PAREN_CLOSE;
        return true;
    case U':':
        advance();
        r_token.type = TK_COLON;
        return true;
    case U',':
        advance();
        r_token.type = TK_COMMA;
        return true;
    case U'=':
        advance();
        r_token.type = TK_EQUAL;
        return true;
    case U'"': {
        advance();
        String s;
        if (!read_string(U'"', s, r_error)) {
            return false;
        }
        r_token.type = TK_STRING;
        r_token.value = s;
        return true;
    }
    case U'&':
    case U'^': {
        advance();
        if (peek() != U'"') {
            r_error = String("Expected '\"' after '") + String::chr(c) + "'";
            return false;
        }
        advance();
        String s;
        if (!read_string(U'"', s, r_error)) {
            return false;
        }
        r_token.type = c == U'&' ? TK_STRING_NAME : TK_NODE_PATH;
        r_token.value = s;
        return true;
    }
    case U'#': {
        advance();
        int64_t start = position;
        while (hex_value(peek()) >= 0) {
            advance();
        }
        int64_t count = position - start;
        if (count != 6 && count != 8) {
            r_error = "Malformed color constant";
            return false;
        }
        auto component = [&](int64_t i) {
            return static_cast<float>(hex_value(text[start + i * 2]) * 16 + hex_value(text[start + i * 2 + 1])) /
                   255.0f;
        };
        r_token.type = TK_COLOR;
        r_token.value = Color(component(0), component(1), component(2), count == 8 ? component(3) : 1.0f);
        return true;
    }
    default:
        break;
    }
    if (is_digit(c) || ((c == U'-' || c == U'+' || c == U'.') && (is_digit(peek(1)) || peek(1) == U'.'))) {
        return read_number(r_token, r_error);
    }
    if (is_identifier_char(c)) {
        std::u32string id;
        while (is_identifier_char(peek())) {
            id.push_back(advance());
        }
        r_token.type = TK_IDENTIFIER;
        r_token.value = String(id.c_str());
        return true;
    }
    r_error = String("Unexpected character ") + quoted(String::chr(c));
    return false;
}

bool VariantTextReader::expect(TokenType p_type, const char* p_what, String& r_error) {
    Token token;
    if (!next_token(token, r_error)) {
        return false;
    }
    if (token.type != p_type) {
        r_error = String("Expected ") + p_what;
        return false;
    }
    return true;
}

bool VariantTextReader::parse_value(Variant& r_value, String& r_error) {
    Token token;
    if (!next_token(token, r_error)) {
        return false;
    }
    return parse_value_from(token, r_value, r_error);
}

bool VariantTextReader::parse_numbers(std::vector<double>& r_numbers, String& r_error) {
    if (!expect(TK_PAREN_OPEN, "'('", r_error)) {
        return false;
    }
    return parse_list(
        TK_PAREN_CLOSE, "an argument list",
        [&](const Token& p_token) {
            const String id = p_token.type == TK_IDENTIFIER ? String(p_token.value) : String();
            if (p_token.type == TK_NUMBER) {
                r_numbers.push_back(static_cast<double>(p_token.value));
            } else if (id == "inf") {
                r_numbers.push_back(std::numeric_limits<double>::infinity());
            } else if (id == "inf_neg") {
                r_numbers.push_back(-std::numeric_limits<double>::infinity());
            } else if (id == "nan") {
                r_numbers.push_back(std::numeric_limits<double>::quiet_NaN());
            } else {
                r_error = "Expected a number";
                return false;
            }
            return true;
        },
        r_error);
}

bool VariantTextReader::parse_constructor(const String& p_id, Variant& r_value, String& r_error) {
    std::vector<double> n;
    if (!parse_numbers(n, r_error)) {
        return false;
    }
    auto count_is = [&](size_t p_count) {
        if (n.size() == p_count) {
            return true;
        }
        r_error = String("Expected ") + String::num_int64(static_cast<int64_t>(p_count)) + " arguments for " + p_id;
        return false;
    };
    auto r = [&](size_t i) { return static_cast<real_t>(n[i]); };
    if (p_id == "Vector2") {
        if (!count_is(2)) {
            return false;
        }
        r_value = Vector2(r(0), r(1));
    } else if (p_id == "Vector3") {
        if (!count_is(3)) {
            return false;
        }
        r_value = Vector3(r(0), r(1), r(2));
    } else if (p_id == "Rect2") {
        if (!count_is(4)) {
            return false;
        }
        r_value = Rect2(r(0), r(1), r(2), r(3));
    } else if (p_id == "Color") {
        if (n.size() != 3 && n.size() != 4) {
            r_error = "Expected 3 or 4 arguments for Color";
            return false;
        }
        r_value = Color(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]),
                        n.size() == 4 ? static_cast<float>(n[3]) : 1.0f);
    } else if (p_id == "Basis") {
        if (!count_is(9)) {
            return false;
        }
        r_value = Basis(r(0), r(1), r(2), r(3), r(4), r(5), r(6), r(7), r(8));
    } else {
        if (!count_is(12)) {
            return false;
        }
        r_value = Transform3D(r(0), r(1), r(2), r(3), r(4), r(5), r(6), r(7), r(8), r(9), r(10), r(11));
    }
    return true;
}

size_t VariantTextReader::unmodelled_arity(const String& p_id) {
    // Numeric types of the engine's text form that this engine has no value type
    // for (meshes, materials and animation tracks hold them; nothing reads them).
    static constexpr std::pair<const char*, size_t> TYPES[] = {
        {"Vector2i", 2},   {"Vector3i", 3}, {"Vector4", 4}, {"Vector4i", 4},    {"Rect2i", 4},
        {"Quaternion", 4}, {"Plane", 4},    {"AABB", 6},    {"Transform2D", 6}, {"Projection", 16},
    };
    for (const auto& [name, arity] : TYPES) {
        if (p_id == name) {
            return arity;
        }
    }
    return 0;
}

bool VariantTextReader::parse_unmodelled(const String& p_id, size_t p_arity, Variant& r_value, String& r_error) {
    std::vector<double> n;
    if (!parse_numbers(n, r_error)) {
        return false;
    }
    if (n.size() != p_arity) {
        r_error = String("Expected ") + String::num_int64(static_cast<int64_t>(p_arity)) + " arguments for " + p_id;
        return false;
    }
    r_value = Variant();
    unmodelled = true;
    return true;
}

bool VariantTextReader::parse_packed_array(const String& p_id, Variant& r_value, String& r_error) {
    if (p_id == "PackedStringArray") {
        if (!expect(TK_PAREN_OPEN, "'('", r_error)) {
            return false;
        }
        PackedStringArray out;
        bool ok = parse_list(
            TK_PAREN_CLOSE, "a PackedStringArray",
            [&](const Token& p_token) {
                if (p_token.type != TK_STRING) {
                    r_error = "Expected a string";
                    return false;
                }
                out.push_back(String(p_token.value));
                return true;
            },
            r_error);
        r_value = out;
        return ok;
    }
    if (p_id == "PackedByteArray") {
        // Either base64 text or a list of numbers.
        int64_t saved_position = position;
        int saved_line = line;
        Token open, token;
        if (!next_token(open, r_error) || open.type != TK_PAREN_OPEN) {
            r_error = "Expected '('";
            return false;
        }
        if (!next_token(token, r_error)) {
            return false;
        }
        if (token.type == TK_STRING) {
            PackedByteArray bytes;
            if (!decode_base64(String(token.value), bytes)) {
                r_error = "Invalid base64 data in PackedByteArray";
                return false;
            }
            if (!expect(TK_PAREN_CLOSE, "')'", r_error)) {
                return false;
            }
            r_value = bytes;
            return true;
        }
        position = saved_position;
        line = saved_line;
    }
    std::vector<double> n;
    if (!parse_numbers(n, r_error)) {
        return false;
    }
    auto whole = [&](size_t p_group) {
        if (n.size() % p_group == 0) {
            return true;
        }
        r_error = String("Expected a multiple of ") + String::num_int64(static_cast<int64_t>(p_group)) +
                  " numbers for " + p_id;
        return false;
    };
    if (p_id == "PackedByteArray") {
        PackedByteArray out;
        for (double v : n) {
            out.push_back(integer_element<uint8_t>(v));
        }
        r_value = out;
    } else if (p_id == "PackedInt32Array") {
        PackedInt32Array out;
        for (double v : n) {
            out.push_back(integer_element<int32_t>(v));
        }
        r_value = out;
    } else if (p_id == "PackedInt64Array") {
        PackedInt64Array out;
        for (double v : n) {
            out.push_back(integer_element<int64_t>(v));
        }
        r_value = out;
    } else if (p_id == "PackedFloat32Array") {
        PackedFloat32Array out;
        for (double v : n) {
            out.push_back(static_cast<float>(v));
        }
        r_value = out;
    } else if (p_id == "PackedFloat64Array") {
        PackedFloat64Array out;
        for (double v : n) {
            out.push_back(v);
        }
        r_value = out;
    } else if (p_id == "PackedVector2Array") {
        if (!whole(2)) {
            return false;
        }
        PackedVector2Array out;
        for (size_t i = 0; i < n.size(); i += 2) {
            out.push_back(Vector2(static_cast<real_t>(n[i]), static_cast<real_t>(n[i + 1])));
        }
        r_value = out;
    } else if (p_id == "PackedVector3Array") {
        if (!whole(3)) {
            return false;
        }
        PackedVector3Array out;
        for (size_t i = 0; i < n.size(); i += 3) {
            out.push_back(
                Vector3(static_cast<real_t>(n[i]), static_cast<real_t>(n[i + 1]), static_cast<real_t>(n[i + 2])));
        }
        r_value = out;
    } else {
        if (!whole(4)) {
            return false;
        }
        PackedColorArray out;
        for (size_t i = 0; i < n.size(); i += 4) {
            out.push_back(Color(static_cast<float>(n[i]), static_cast<float>(n[i + 1]), static_cast<float>(n[i + 2]),
                                static_cast<float>(n[i + 3])));
        }
        r_value = out;
    }
    return true;
}

bool VariantTextReader::parse_list(TokenType p_closer, const char* p_what, const ItemReader& p_item, String& r_error) {
    bool need_comma = false;
    while (true) {
        Token token;
        if (!next_token(token, r_error)) {
            return false;
        }
        if (token.type == TK_EOF) {
            r_error = String("Unexpected end of file while reading ") + p_what;
            return false;
        }
        if (token.type == p_closer) {
            return true;
        }
        if (need_comma) {
            if (token.type != TK_COMMA) {
                r_error = String("Expected ',' or the end of ") + p_what;
                return false;
            }
            need_comma = false;
            continue;
        }
        if (!p_item(token)) {
            return false;
        }
        need_comma = true;
    }
}

bool VariantTextReader::parse_array_body(Array& r_array, String& r_error) {
    return parse_list(
        TK_BRACKET_CLOSE, "an array",
        [&](const Token& p_token) {
            Variant v;
            if (!parse_value_from(p_token, v, r_error)) {
                return false;
            }
            r_array.push_back(v);
            return true;
        },
        r_error);
}

bool VariantTextReader::parse_dictionary_body(Dictionary& r_dictionary, String& r_error) {
    return parse_list(
        TK_CURLY_CLOSE, "a dictionary",
        [&](const Token& p_token) {
            Variant key, value;
            if (!parse_value_from(p_token, key, r_error)) {
                return false;
            }
            if (!expect(TK_COLON, "':'", r_error)) {
                return false;
            }
            if (!parse_value(value, r_error)) {
                return false;
            }
            r_dictionary[key] = value;
            return true;
        },
        r_error);
}

// Skips the element types of a typed array or dictionary: "[int]", "[String, int]",
// "[ExtResource("1_x")]". The stand-in keeps such containers untyped.
bool VariantTextReader::skip_type_parameters(String& r_error) {
    int depth = 1;
    while (depth > 0) {
        Token token;
        if (!next_token(token, r_error)) {
            return false;
        }
        switch (token.type) {
        case TK_BRACKET_OPEN:
            ++depth;
            break;
        case TK_BRACKET_CLOSE:
            --depth;
            break;
        case TK_EOF:
            r_error = "Unexpected end of file in a container type";
            return false;
        default:
            break;
        }
    }
    return true;
}

bool VariantTextReader::parse_object(Variant& r_value, String& r_error) {
    if (!expect(TK_PAREN_OPEN, "'('", r_error)) {
        return false;
    }
    Token type;
    if (!next_token(type, r_error)) {
        return false;
    }
    if (type.type != TK_IDENTIFIER) {
        r_error = "Expected a class name in Object()";
        return false;
    }
    StringName class_name = StringName(String(type.value));
    ClassInfo* info = find_class(class_name);
    if (info == nullptr || !class_inherits(info, RefCounted::get_class_static())) {
        r_error = String("Can't create an object of class ") + quoted(String(class_name));
        return false;
    }
    Object* object = instantiate_class(class_name);
    if (object == nullptr) {
        r_error = String("Can't create an object of class ") + quoted(String(class_name));
        return false;
    }
    Variant holder(object); // holds the reference from here on
    while (true) {
        Token token;
        if (!next_token(token, r_error)) {
            return false;
        }
        if (token.type == TK_PAREN_CLOSE) {
            break;
        }
        if (token.type != TK_COMMA) {
            r_error = "Expected ',' or ')' in Object()";
            return false;
        }
        Token key;
        if (!next_token(key, r_error)) {
            return false;
        }
        if (key.type != TK_STRING) {
            r_error = "Expected a property name in Object()";
            return false;
        }
        if (!expect(TK_COLON, "':'", r_error)) {
            return false;
        }
        Variant value;
        if (!parse_value(value, r_error)) {
            return false;
        }
        object->set(StringName(String(key.value)), value);
    }
    r_value = holder;
    return true;
}

bool VariantTextReader::parse_resource_reference(const String& p_kind, Variant& r_value, String& r_error) {
    if (!expect(TK_PAREN_OPEN, "'('", r_error)) {
        return false;
    }
    Token id;
    if (!next_token(id, r_error)) {
        return false;
    }
    if (id.type != TK_STRING && id.type != TK_NUMBER) {
        r_error = String("Expected a resource id in ") + p_kind + "()";
        return false;
    }
    if (!expect(TK_PAREN_CLOSE, "')'", r_error)) {
        return false;
    }
    if (!resolver) {
        r_error = p_kind + "() is not allowed here";
        return false;
    }
    return resolver(p_kind, id.value.stringify(), r_value, r_error);
}

bool VariantTextReader::parse_value_from(const Token& p_token, Variant& r_value, String& r_error) {
    if (depth >= MAX_NESTING_DEPTH) {
        r_error = String("Values nest more than ") + String::num_int64(MAX_NESTING_DEPTH) + " levels deep";
        return false;
    }
    ++depth;
    const bool ok = parse_nested_value(p_token, r_value, r_error);
    --depth;
    return ok;
}

bool VariantTextReader::parse_nested_value(const Token& p_token, Variant& r_value, String& r_error) {
    switch (p_token.type) {
    case TK_CURLY_OPEN: {
        Dictionary d;
        if (!parse_dictionary_body(d, r_error)) {
            return false;
        }
        r_value = d;
        return true;
    }
    case TK_BRACKET_OPEN: {
        Array a;
        if (!parse_array_body(a, r_error)) {
            return false;
        }
        r_value = a;
        return true;
    }
    case TK_STRING:
    case TK_NUMBER:
    case TK_COLOR:
        r_value = p_token.value;
        return true;
    case TK_STRING_NAME:
        r_value = StringName(String(p_token.value));
        return true;
    case TK_NODE_PATH:
        r_value = NodePath(String(p_token.value));
        return true;
    case TK_IDENTIFIER:
        break;
    case TK_EOF:
        r_error = "Expected a value, reached the end of the file";
        return false;
    default:
        r_error = "Expected a value";
        return false;
    }
    const String id = p_token.value;
    if (id == "true" || id == "false") {
        r_value = id == "true";
    } else if (id == "null" || id == "nil") {
        r_value = Variant();
    } else if (id == "inf") {
        r_value = std::numeric_limits<double>::infinity();
    } else if (id == "inf_neg") {
        r_value = -std::numeric_limits<double>::infinity();
    } else if (id == "nan") {
        r_value = std::numeric_limits<double>::quiet_NaN();
    } else if (id == "Vector2" || id == "Vector3" || id == "Rect2" || id == "Color" || id == "Basis" ||
               id == "Transform3D") {
        return parse_constructor(id, r_value, r_error);
    } else if (const size_t arity = unmodelled_arity(id); arity != 0) {
        return parse_unmodelled(id, arity, r_value, r_error);
    } else if (id.begins_with("Packed") && id.ends_with("Array")) {
        if (id != "PackedStringArray" && id != "PackedByteArray" && id != "PackedInt32Array" &&
            id != "PackedInt64Array" && id != "PackedFloat32Array" && id != "PackedFloat64Array" &&
            id != "PackedVector2Array" && id != "PackedVector3Array" && id != "PackedColorArray") {
            r_error = String("Values of type ") + quoted(id) + " are not supported";
            return false;
        }
        return parse_packed_array(id, r_value, r_error);
    } else if (id == "NodePath" || id == "StringName") {
        if (!expect(TK_PAREN_OPEN, "'('", r_error)) {
            return false;
        }
        Token s;
        if (!next_token(s, r_error)) {
            return false;
        }
        if (s.type != TK_STRING) {
            r_error = String("Expected a string in ") + id + "()";
            return false;
        }
        if (!expect(TK_PAREN_CLOSE, "')'", r_error)) {
            return false;
        }
        if (id == "NodePath") {
            r_value = NodePath(String(s.value));
        } else {
            r_value = StringName(String(s.value));
        }
    } else if (id == "ExtResource" || id == "SubResource") {
        return parse_resource_reference(id, r_value, r_error);
    } else if (id == "Object") {
        return parse_object(r_value, r_error);
    } else if (id == "Array" || id == "Dictionary") {
        Token token;
        if (!next_token(token, r_error)) {
            return false;
        }
        if (token.type == TK_BRACKET_OPEN) {
            if (!skip_type_parameters(r_error)) {
                return false;
            }
            if (!next_token(token, r_error)) {
                return false;
            }
        }
        if (token.type != TK_PAREN_OPEN) {
            r_error = String("Expected '(' after ") + id;
            return false;
        }
        Variant body;
        if (!parse_value(body, r_error)) {
            return false;
        }
        if ((id == "Array" && body.get_type() != Variant::ARRAY) ||
            (id == "Dictionary" && body.get_type() != Variant::DICTIONARY)) {
            r_error = String("Expected ") + (id == "Array" ? "an array" : "a dictionary") + " in " + id + "()";
            return false;
        }
        if (!expect(TK_PAREN_CLOSE, "')'", r_error)) {
            return false;
        }
        r_value = body;
    } else {
        r_error = String("Unexpected identifier ") + quoted(id);
        return false;
    }
    return true;
}

bool VariantTextReader::parse_tag(Tag& r_tag, String& r_error) {
    r_tag = Tag();
    r_tag.line = line;
    Token name;
    if (!next_token(name, r_error)) {
        return false;
    }
    if (name.type != TK_IDENTIFIER) {
        r_error = "Expected a section name after '['";
        return false;
    }
    r_tag.name = name.value;
    while (true) {
        Token token;
        if (!next_token(token, r_error)) {
            return false;
        }
        if (token.type == TK_BRACKET_CLOSE) {
            return true;
        }
        if (token.type == TK_EOF) {
            r_error =
                String("Unexpected end of file in the section header started on line ") + String::num_int64(r_tag.line);
            return false;
        }
        if (token.type != TK_IDENTIFIER) {
            r_error = String("Expected a field name or ']' in [") + r_tag.name + "]";
            return false;
        }
        String field = token.value;
        if (!expect(TK_EQUAL, "'=' after a field name", r_error)) {
            return false;
        }
        Variant value;
        if (!parse_value(value, r_error)) {
            return false;
        }
        r_tag.fields.emplace_back(field, value);
    }
}

// A key runs to the '=' on its line; a key in quotes may hold any character.
bool VariantTextReader::read_key(String& r_key, String& r_error) {
    std::u32string key;
    if (peek() == U'"') {
        advance();
        String s;
        if (!read_string(U'"', s, r_error)) {
            return false;
        }
        key = s.ptr();
        while (peek() == U' ' || peek() == U'\t') {
            advance();
        }
    } else {
        while (position < text.length() && peek() != U'=' && peek() != U'\n' && peek() != U';') {
            key.push_back(advance());
        }
        while (!key.empty() && key.back() <= 32) {
            key.pop_back();
        }
    }
    if (peek() != U'=') {
        r_error = String("Expected '=' after ") + quoted(String(key.c_str()));
        return false;
    }
    advance();
    r_key = String(key.c_str());
    if (r_key.is_empty()) {
        r_error = "Expected a key before '='";
        return false;
    }
    return true;
}

bool VariantTextReader::next_entry(Entry& r_kind, Tag& r_tag, String& r_key, Variant& r_value, String& r_error) {
    skip_blanks_and_comments();
    if (position >= text.length()) {
        r_kind = Entry::END;
        return true;
    }
    if (peek() == U'[') {
        advance();
        r_kind = Entry::TAG;
        return parse_tag(r_tag, r_error);
    }
    r_kind = Entry::ASSIGNMENT;
    unmodelled = false;
    if (!read_key(r_key, r_error)) {
        return false;
    }
    return parse_value(r_value, r_error);
}

String quoted(const String& p_text) { return String("'") + p_text + "'"; }

} // namespace godot::internal
