#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/utility_functions.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "headless_internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace godot {

namespace internal {

struct ArrayData {
    std::vector<Variant> items;
};

struct DictionaryData {
    std::vector<std::pair<Variant, Variant>> items;

    std::vector<std::pair<Variant, Variant>>::iterator find(const Variant& p_key) {
        return std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.first == p_key; });
    }
    std::vector<std::pair<Variant, Variant>>::const_iterator find(const Variant& p_key) const {
        return std::find_if(items.begin(), items.end(), [&](const auto& p) { return p.first == p_key; });
    }
};

// ---- object slot ----------------------------------------------------------

VariantObjectSlot::VariantObjectSlot(const Object* p_object) : object(const_cast<Object*>(p_object)) {
    if (object != nullptr) {
        object_id = ObjectID(object->get_instance_id());
        acquire();
    }
}

VariantObjectSlot::VariantObjectSlot(const VariantObjectSlot& p_other)
    : object(p_other.object), object_id(p_other.object_id) {
    if (p_other.counted) {
        acquire();
    }
}

VariantObjectSlot& VariantObjectSlot::operator=(const VariantObjectSlot& p_other) {
    if (this == &p_other) {
        return *this;
    }
    VariantObjectSlot copy(p_other);
    release();
    object = copy.object;
    object_id = copy.object_id;
    counted = false;
    if (copy.counted) {
        acquire();
    }
    return *this;
}

VariantObjectSlot::~VariantObjectSlot() { release(); }

void VariantObjectSlot::acquire() {
    if (auto* rc = dynamic_cast<RefCounted*>(object)) {
        counted = rc->reference();
    }
}

void VariantObjectSlot::release() {
    if (counted) {
        counted = false;
        auto* rc = static_cast<RefCounted*>(dynamic_cast<RefCounted*>(object));
        if (rc != nullptr && rc->unreference()) {
            memdelete(rc);
        }
    }
    object = nullptr;
}

Object* VariantObjectSlot::get() const {
    if (object == nullptr) {
        return nullptr;
    }
    if (counted) {
        return object;
    }
    // A plain object may have been freed since: ask the registry.
    return object_db_get(object_id) == object ? object : nullptr;
}

} // namespace internal

// ---- Variant ---------------------------------------------------------------

Variant::Variant(const Object* p_object) {
    if (p_object != nullptr) {
        value = internal::VariantObjectSlot(p_object);
    } else {
        value = internal::VariantObjectSlot();
    }
}

Variant::Type Variant::get_type() const {
    switch (value.index()) {
    case 0:
        return NIL;
    case 1:
        return BOOL;
    case 2:
        return INT;
    case 3:
        return FLOAT;
    case 4:
        return STRING;
    case 5:
        return VECTOR2;
    case 6:
        return RECT2;
    case 7:
        return VECTOR3;
    case 8:
        return COLOR;
    case 9:
        return STRING_NAME;
    case 10:
        return NODE_PATH;
    case 11:
        return OBJECT;
    case 12:
        return CALLABLE;
    case 13:
        return DICTIONARY;
    case 14:
        return ARRAY;
    case 15:
        return PACKED_BYTE_ARRAY;
    case 16:
        return PACKED_INT32_ARRAY;
    case 17:
        return PACKED_INT64_ARRAY;
    case 18:
        return PACKED_FLOAT32_ARRAY;
    case 19:
        return PACKED_FLOAT64_ARRAY;
    case 20:
        return PACKED_STRING_ARRAY;
    case 21:
        return PACKED_VECTOR2_ARRAY;
    case 22:
        return PACKED_VECTOR3_ARRAY;
    case 23:
        return PACKED_COLOR_ARRAY;
    case 24:
        return BASIS;
    case 25:
        return TRANSFORM3D;
    }
    return NIL;
}

String Variant::get_type_name(Type p_type) {
    static const char* const names[VARIANT_MAX] = {"Nil",
                                                   "bool",
                                                   "int",
                                                   "float",
                                                   "String",
                                                   "Vector2",
                                                   "Vector2i",
                                                   "Rect2",
                                                   "Rect2i",
                                                   "Vector3",
                                                   "Vector3i",
                                                   "Transform2D",
                                                   "Vector4",
                                                   "Vector4i",
                                                   "Plane",
                                                   "Quaternion",
                                                   "AABB",
                                                   "Basis",
                                                   "Transform3D",
                                                   "Projection",
                                                   "Color",
                                                   "StringName",
                                                   "NodePath",
                                                   "RID",
                                                   "Object",
                                                   "Callable",
                                                   "Signal",
                                                   "Dictionary",
                                                   "Array",
                                                   "PackedByteArray",
                                                   "PackedInt32Array",
                                                   "PackedInt64Array",
                                                   "PackedFloat32Array",
                                                   "PackedFloat64Array",
                                                   "PackedStringArray",
                                                   "PackedVector2Array",
                                                   "PackedVector3Array",
                                                   "PackedColorArray",
                                                   "PackedVector4Array"};
    if (p_type < 0 || p_type >= VARIANT_MAX) {
        return "";
    }
    return names[p_type];
}

Variant::operator bool() const {
    switch (get_type()) {
    case NIL:
        return false;
    case BOOL:
        return std::get<bool>(value);
    case INT:
        return std::get<int64_t>(value) != 0;
    case FLOAT:
        return std::get<double>(value) != 0.0;
    case STRING:
        return !std::get<String>(value).is_empty();
    case STRING_NAME:
        return !std::get<StringName>(value).is_empty();
    case NODE_PATH:
        return !std::get<NodePath>(value).is_empty();
    case VECTOR2:
        return std::get<Vector2>(value) != Vector2();
    case VECTOR3:
        return std::get<Vector3>(value) != Vector3();
    case OBJECT:
        return std::get<internal::VariantObjectSlot>(value).get() != nullptr;
    case CALLABLE:
        return !std::get<Callable>(value).is_null();
    case DICTIONARY:
        return !std::get<Dictionary>(value).is_empty();
    case ARRAY:
        return !std::get<Array>(value).is_empty();
    case BASIS:
        return std::get<Basis>(value) != Basis();
    case TRANSFORM3D:
        return std::get<Transform3D>(value) != Transform3D();
    default:
        return true;
    }
}

namespace {

// Truncates toward zero. The engine leaves NaN and values beyond the integer's
// range to the C++ cast, which is undefined; here NaN gives 0 and the others
// saturate at the nearest limit.
int64_t float_to_int(double p_value) {
    if (std::isnan(p_value)) {
        return 0;
    }
    // 2^63: the first double above the largest int64_t.
    constexpr double limit = 9223372036854775808.0;
    if (p_value >= limit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (p_value < -limit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(p_value);
}

} // namespace

Variant::operator long() const {
    switch (get_type()) {
    case BOOL:
        return std::get<bool>(value) ? 1 : 0;
    case INT:
        return std::get<int64_t>(value);
    case FLOAT:
        return float_to_int(std::get<double>(value));
    case STRING:
        return std::get<String>(value).to_int();
    case OBJECT: {
        Object* o = std::get<internal::VariantObjectSlot>(value).get();
        return o ? static_cast<int64_t>(o->get_instance_id()) : 0;
    }
    default:
        return 0;
    }
}

Variant::operator double() const {
    switch (get_type()) {
    case BOOL:
        return std::get<bool>(value) ? 1.0 : 0.0;
    case INT:
        return static_cast<double>(std::get<int64_t>(value));
    case FLOAT:
        return std::get<double>(value);
    case STRING:
        return std::get<String>(value).to_float();
    default:
        return 0.0;
    }
}

Variant::operator String() const { return stringify(); }

Variant::operator StringName() const {
    if (get_type() == STRING_NAME) {
        return std::get<StringName>(value);
    }
    return StringName(stringify());
}

Variant::operator NodePath() const {
    if (get_type() == NODE_PATH) {
        return std::get<NodePath>(value);
    }
    if (get_type() == STRING || get_type() == STRING_NAME) {
        return NodePath(stringify());
    }
    return NodePath();
}

#define GODOT_STANDIN_GET_AS(m_type, m_enum)                                                                           \
    Variant::operator m_type() const {                                                                                 \
        if (get_type() == m_enum)                                                                                      \
            return std::get<m_type>(value);                                                                            \
        return m_type();                                                                                               \
    }

GODOT_STANDIN_GET_AS(Vector2, VECTOR2)
GODOT_STANDIN_GET_AS(Vector3, VECTOR3)
GODOT_STANDIN_GET_AS(Color, COLOR)
GODOT_STANDIN_GET_AS(Rect2, RECT2)
GODOT_STANDIN_GET_AS(Callable, CALLABLE)
GODOT_STANDIN_GET_AS(Dictionary, DICTIONARY)
GODOT_STANDIN_GET_AS(PackedByteArray, PACKED_BYTE_ARRAY)
GODOT_STANDIN_GET_AS(PackedInt32Array, PACKED_INT32_ARRAY)
GODOT_STANDIN_GET_AS(PackedInt64Array, PACKED_INT64_ARRAY)
GODOT_STANDIN_GET_AS(PackedFloat32Array, PACKED_FLOAT32_ARRAY)
GODOT_STANDIN_GET_AS(PackedFloat64Array, PACKED_FLOAT64_ARRAY)
GODOT_STANDIN_GET_AS(PackedVector2Array, PACKED_VECTOR2_ARRAY)
GODOT_STANDIN_GET_AS(PackedVector3Array, PACKED_VECTOR3_ARRAY)
GODOT_STANDIN_GET_AS(PackedColorArray, PACKED_COLOR_ARRAY)
#undef GODOT_STANDIN_GET_AS

Variant::operator Basis() const {
    if (get_type() == BASIS) {
        return std::get<Basis>(value);
    }
    if (get_type() == TRANSFORM3D) {
        return std::get<Transform3D>(value).basis;
    }
    return Basis();
}

Variant::operator Transform3D() const {
    if (get_type() == TRANSFORM3D) {
        return std::get<Transform3D>(value);
    }
    if (get_type() == BASIS) {
        return Transform3D(std::get<Basis>(value), Vector3());
    }
    return Transform3D();
}

Variant::operator PackedStringArray() const {
    if (get_type() == PACKED_STRING_ARRAY) {
        return std::get<PackedStringArray>(value);
    }
    PackedStringArray out;
    if (get_type() == ARRAY) {
        const Array& a = std::get<Array>(value);
        for (int64_t i = 0; i < a.size(); ++i) {
            out.push_back(a[i].stringify());
        }
    }
    return out;
}

Variant::operator Object*() const {
    if (get_type() == OBJECT) {
        return std::get<internal::VariantObjectSlot>(value).get();
    }
    return nullptr;
}

Variant::operator ObjectID() const {
    if (get_type() == OBJECT) {
        return std::get<internal::VariantObjectSlot>(value).id();
    }
    if (get_type() == INT) {
        return ObjectID(static_cast<uint64_t>(std::get<int64_t>(value)));
    }
    return ObjectID();
}

Variant::operator Array() const {
    Array out;
    switch (get_type()) {
    case ARRAY:
        return std::get<Array>(value);
    case PACKED_BYTE_ARRAY:
        for (auto v : std::get<PackedByteArray>(value)) {
            out.push_back(v);
        }
        break;
    case PACKED_INT32_ARRAY:
        for (auto v : std::get<PackedInt32Array>(value)) {
            out.push_back(v);
        }
        break;
    case PACKED_INT64_ARRAY:
        for (auto v : std::get<PackedInt64Array>(value)) {
            out.push_back(v);
        }
        break;
    case PACKED_FLOAT32_ARRAY:
        for (auto v : std::get<PackedFloat32Array>(value)) {
            out.push_back(v);
        }
        break;
    case PACKED_FLOAT64_ARRAY:
        for (auto v : std::get<PackedFloat64Array>(value)) {
            out.push_back(v);
        }
        break;
    case PACKED_STRING_ARRAY:
        for (const auto& v : std::get<PackedStringArray>(value)) {
            out.push_back(v);
        }
        break;
    case PACKED_VECTOR2_ARRAY:
        for (const auto& v : std::get<PackedVector2Array>(value)) {
            out.push_back(v);
        }
        break;
    case PACKED_VECTOR3_ARRAY:
        for (const auto& v : std::get<PackedVector3Array>(value)) {
            out.push_back(v);
        }
        break;
    case PACKED_COLOR_ARRAY:
        for (const auto& v : std::get<PackedColorArray>(value)) {
            out.push_back(v);
        }
        break;
    default:
        break;
    }
    return out;
}

bool Variant::operator==(const Variant& p_other) const {
    Type a = get_type(), b = p_other.get_type();
    if ((a == INT || a == FLOAT) && (b == INT || b == FLOAT)) {
        if (a == INT && b == INT) {
            return std::get<int64_t>(value) == std::get<int64_t>(p_other.value);
        }
        return static_cast<double>(*this) == static_cast<double>(p_other);
    }
    if ((a == STRING || a == STRING_NAME) && (b == STRING || b == STRING_NAME)) {
        return stringify() == p_other.stringify();
    }
    if (a != b) {
        return false;
    }
    if (a == OBJECT) {
        return std::get<internal::VariantObjectSlot>(value).id() ==
               std::get<internal::VariantObjectSlot>(p_other.value).id();
    }
    return value == p_other.value;
}

namespace {

String float_text(double p_value) {
    if (std::isnan(p_value)) {
        return "nan";
    }
    if (std::isinf(p_value)) {
        return p_value > 0 ? "inf" : "-inf";
    }
    String s = String::num(p_value);
    if (s.find(".") < 0 && s.find("e") < 0) {
        s += ".0";
    }
    return s;
}

String real_text(real_t p_value) { return float_text(static_cast<double>(p_value)); }

} // namespace

String Variant::stringify() const {
    switch (get_type()) {
    case NIL:
        return "<null>";
    case BOOL:
        return std::get<bool>(value) ? "true" : "false";
    case INT:
        return String::num_int64(std::get<int64_t>(value));
    case FLOAT:
        return float_text(std::get<double>(value));
    case STRING:
        return std::get<String>(value);
    case STRING_NAME:
        return String(std::get<StringName>(value));
    case NODE_PATH:
        return String(std::get<NodePath>(value));
    case VECTOR2: {
        const Vector2& v = std::get<Vector2>(value);
        return String("(") + real_text(v.x) + ", " + real_text(v.y) + ")";
    }
    case VECTOR3: {
        const Vector3& v = std::get<Vector3>(value);
        return String("(") + real_text(v.x) + ", " + real_text(v.y) + ", " + real_text(v.z) + ")";
    }
    case RECT2: {
        const Rect2& r = std::get<Rect2>(value);
        return String("[P: ") + Variant(r.position).stringify() + ", S: " + Variant(r.size).stringify() + "]";
    }
    case COLOR: {
        const Color& c = std::get<Color>(value);
        return String("(") + real_text(c.r) + ", " + real_text(c.g) + ", " + real_text(c.b) + ", " + real_text(c.a) +
               ")";
    }
    case BASIS: {
        const Basis& b = std::get<Basis>(value);
        return String("[X: ") + Variant(b.get_column(0)).stringify() + ", Y: " + Variant(b.get_column(1)).stringify() +
               ", Z: " + Variant(b.get_column(2)).stringify() + "]";
    }
    case TRANSFORM3D: {
        const Transform3D& t = std::get<Transform3D>(value);
        return String("[X: ") + Variant(t.basis.get_column(0)).stringify() +
               ", Y: " + Variant(t.basis.get_column(1)).stringify() +
               ", Z: " + Variant(t.basis.get_column(2)).stringify() + ", O: " + Variant(t.origin).stringify() + "]";
    }
    case OBJECT: {
        Object* o = std::get<internal::VariantObjectSlot>(value).get();
        if (o == nullptr) {
            return std::get<internal::VariantObjectSlot>(value).id().is_valid() ? "<Freed Object>" : "<Object#null>";
        }
        return String("<") + o->get_class() + "#" + String::num_uint64(o->get_instance_id()) + ">";
    }
    case CALLABLE: {
        const Callable& c = std::get<Callable>(value);
        Object* o = c.get_object();
        return (o ? o->get_class() : String("null")) + "::" + String(c.get_method());
    }
    case DICTIONARY: {
        const Dictionary& d = std::get<Dictionary>(value);
        Array keys = d.keys();
        String out = "{ ";
        for (int64_t i = 0; i < keys.size(); ++i) {
            if (i > 0) {
                out += ", ";
            }
            const Variant& k = keys[i];
            out += (k.get_type() == STRING ? String("\"") + k.stringify() + "\"" : k.stringify());
            out += ": ";
            Variant v = d[k];
            out += (v.get_type() == STRING ? String("\"") + v.stringify() + "\"" : v.stringify());
        }
        return keys.size() == 0 ? String("{  }") : out + " }";
    }
    default: {
        Array items = *this;
        String out = "[";
        for (int64_t i = 0; i < items.size(); ++i) {
            if (i > 0) {
                out += ", ";
            }
            const Variant& v = items[i];
            out += (v.get_type() == STRING ? String("\"") + v.stringify() + "\"" : v.stringify());
        }
        return out + "]";
    }
    }
}

uint32_t Variant::hash() const {
    switch (get_type()) {
    case NIL:
        return 0;
    case BOOL:
        return std::get<bool>(value) ? 1 : 0;
    case INT:
        return static_cast<uint32_t>(std::get<int64_t>(value) ^ (std::get<int64_t>(value) >> 32));
    case OBJECT:
        return static_cast<uint32_t>(static_cast<uint64_t>(std::get<internal::VariantObjectSlot>(value).id()));
    default:
        return stringify().hash();
    }
}

bool Variant::can_convert_strict(Type p_from, Type p_to) {
    if (p_from == p_to || p_to == NIL) {
        return true;
    }
    switch (p_to) {
    case BOOL:
        return p_from == INT || p_from == FLOAT;
    case INT:
        return p_from == BOOL || p_from == FLOAT;
    case FLOAT:
        return p_from == BOOL || p_from == INT;
    case STRING:
        return p_from == STRING_NAME || p_from == NODE_PATH;
    case STRING_NAME:
        return p_from == STRING;
    case NODE_PATH:
        return p_from == STRING || p_from == STRING_NAME;
    case OBJECT:
        return p_from == NIL;
    case TRANSFORM3D:
        return p_from == BASIS;
    case ARRAY:
        return p_from == PACKED_BYTE_ARRAY || p_from == PACKED_INT32_ARRAY || p_from == PACKED_INT64_ARRAY ||
               p_from == PACKED_FLOAT32_ARRAY || p_from == PACKED_FLOAT64_ARRAY || p_from == PACKED_STRING_ARRAY ||
               p_from == PACKED_VECTOR2_ARRAY || p_from == PACKED_VECTOR3_ARRAY || p_from == PACKED_COLOR_ARRAY;
    case PACKED_STRING_ARRAY:
        return p_from == ARRAY;
    default:
        return false;
    }
}

// ---- Array -----------------------------------------------------------------

Array::Array() : data(std::make_shared<internal::ArrayData>()) {}
int64_t Array::size() const { return static_cast<int64_t>(data->items.size()); }
bool Array::is_empty() const { return data->items.empty(); }
void Array::clear() { data->items.clear(); }
int64_t Array::resize(int64_t p_size) {
    data->items.resize(static_cast<size_t>(std::max<int64_t>(0, p_size)));
    return OK;
}
void Array::push_back(const Variant& p_value) { data->items.push_back(p_value); }
void Array::append(const Variant& p_value) { data->items.push_back(p_value); }
void Array::append_array(const Array& p_other) {
    std::vector<Variant> copy = p_other.data->items;
    data->items.insert(data->items.end(), copy.begin(), copy.end());
}
void Array::push_front(const Variant& p_value) { data->items.insert(data->items.begin(), p_value); }
Variant Array::pop_back() {
    if (data->items.empty()) {
        return Variant();
    }
    Variant v = data->items.back();
    data->items.pop_back();
    return v;
}
Variant Array::pop_front() {
    if (data->items.empty()) {
        return Variant();
    }
    Variant v = data->items.front();
    data->items.erase(data->items.begin());
    return v;
}
int64_t Array::insert(int64_t p_position, const Variant& p_value) {
    if (p_position < 0) {
        p_position += size();
    }
    ERR_FAIL_COND_V_MSG(p_position < 0 || p_position > size(), ERR_INVALID_PARAMETER, "Array index out of bounds.");
    data->items.insert(data->items.begin() + p_position, p_value);
    return OK;
}
void Array::remove_at(int64_t p_position) {
    if (p_position < 0) {
        p_position += size();
    }
    ERR_FAIL_INDEX(p_position, size());
    data->items.erase(data->items.begin() + p_position);
}
void Array::erase(const Variant& p_value) {
    int64_t i = find(p_value);
    if (i >= 0) {
        data->items.erase(data->items.begin() + i);
    }
}
Variant Array::front() const {
    ERR_FAIL_COND_V_MSG(data->items.empty(), Variant(), "Can't take value from empty array.");
    return data->items.front();
}
Variant Array::back() const {
    ERR_FAIL_COND_V_MSG(data->items.empty(), Variant(), "Can't take value from empty array.");
    return data->items.back();
}
bool Array::has(const Variant& p_value) const { return find(p_value) >= 0; }
int64_t Array::find(const Variant& p_what, int64_t p_from) const {
    for (int64_t i = std::max<int64_t>(0, p_from); i < size(); ++i) {
        if (data->items[static_cast<size_t>(i)] == p_what) {
            return i;
        }
    }
    return -1;
}
int64_t Array::count(const Variant& p_value) const {
    return std::count(data->items.begin(), data->items.end(), p_value);
}
Variant Array::get(int64_t p_index) const {
    ERR_FAIL_INDEX_V(p_index, size(), Variant());
    return data->items[static_cast<size_t>(p_index)];
}
void Array::set(int64_t p_index, const Variant& p_value) {
    ERR_FAIL_INDEX(p_index, size());
    data->items[static_cast<size_t>(p_index)] = p_value;
}
const Variant& Array::operator[](int64_t p_index) const { return data->items.at(static_cast<size_t>(p_index)); }
Variant& Array::operator[](int64_t p_index) { return data->items.at(static_cast<size_t>(p_index)); }
Array Array::duplicate(bool p_deep) const {
    Array out;
    for (const Variant& v : data->items) {
        if (p_deep && v.get_type() == Variant::ARRAY) {
            out.push_back(static_cast<Array>(v).duplicate(true));
        } else if (p_deep && v.get_type() == Variant::DICTIONARY) {
            out.push_back(static_cast<Dictionary>(v).duplicate(true));
        } else {
            out.push_back(v);
        }
    }
    return out;
}
Array Array::slice(int64_t p_begin, int64_t p_end) const {
    Array out;
    int64_t n = size();
    if (p_begin < 0) {
        p_begin += n;
    }
    if (p_end < 0) {
        p_end += n;
    }
    p_begin = std::clamp<int64_t>(p_begin, 0, n);
    p_end = std::clamp<int64_t>(p_end, 0, n);
    for (int64_t i = p_begin; i < p_end; ++i) {
        out.push_back(data->items[static_cast<size_t>(i)]);
    }
    return out;
}
void Array::reverse() { std::reverse(data->items.begin(), data->items.end()); }
bool Array::operator==(const Array& p_other) const {
    return data == p_other.data || data->items == p_other.data->items;
}

// ---- Dictionary ------------------------------------------------------------

Dictionary::Dictionary() : data(std::make_shared<internal::DictionaryData>()) {}
int64_t Dictionary::size() const { return static_cast<int64_t>(data->items.size()); }
bool Dictionary::is_empty() const { return data->items.empty(); }
void Dictionary::clear() { data->items.clear(); }
bool Dictionary::has(const Variant& p_key) const { return data->find(p_key) != data->items.end(); }
bool Dictionary::has_all(const Array& p_keys) const {
    for (int64_t i = 0; i < p_keys.size(); ++i) {
        if (!has(p_keys[i])) {
            return false;
        }
    }
    return true;
}
bool Dictionary::erase(const Variant& p_key) {
    auto it = data->find(p_key);
    if (it == data->items.end()) {
        return false;
    }
    data->items.erase(it);
    return true;
}
Variant Dictionary::get(const Variant& p_key, const Variant& p_default) const {
    auto it = data->find(p_key);
    return it == data->items.end() ? p_default : it->second;
}
const Variant& Dictionary::operator[](const Variant& p_key) const {
    auto it = data->find(p_key);
    if (it == data->items.end()) {
        static const Variant* nil = new Variant();
        ERR_PRINT(String("Bug: Dictionary::operator[] used when there was no value for the given key, please report."));
        return *nil;
    }
    return it->second;
}
Variant& Dictionary::operator[](const Variant& p_key) {
    auto it = data->find(p_key);
    if (it != data->items.end()) {
        return it->second;
    }
    data->items.emplace_back(p_key, Variant());
    return data->items.back().second;
}
Array Dictionary::keys() const {
    Array out;
    for (const auto& p : data->items) {
        out.push_back(p.first);
    }
    return out;
}
Array Dictionary::values() const {
    Array out;
    for (const auto& p : data->items) {
        out.push_back(p.second);
    }
    return out;
}
void Dictionary::merge(const Dictionary& p_other, bool p_overwrite) {
    for (const auto& p : p_other.data->items) {
        if (p_overwrite || !has(p.first)) {
            (*this)[p.first] = p.second;
        }
    }
}
Dictionary Dictionary::duplicate(bool p_deep) const {
    Dictionary out;
    for (const auto& p : data->items) {
        if (p_deep && p.second.get_type() == Variant::ARRAY) {
            out[p.first] = static_cast<Array>(p.second).duplicate(true);
        } else if (p_deep && p.second.get_type() == Variant::DICTIONARY) {
            out[p.first] = static_cast<Dictionary>(p.second).duplicate(true);
        } else {
            out[p.first] = p.second;
        }
    }
    return out;
}
bool Dictionary::operator==(const Dictionary& p_other) const {
    if (data == p_other.data) {
        return true;
    }
    if (size() != p_other.size()) {
        return false;
    }
    for (const auto& p : data->items) {
        auto it = p_other.data->find(p.first);
        if (it == p_other.data->items.end() || !(it->second == p.second)) {
            return false;
        }
    }
    return true;
}

// ---- Callable --------------------------------------------------------------

Callable::Callable(Object* p_object, const StringName& p_method)
    : object(p_object ? ObjectID(p_object->get_instance_id()) : ObjectID()), method(p_method) {}

Object* Callable::get_object() const { return internal::object_db_get(object); }

bool Callable::is_valid() const {
    Object* o = get_object();
    return o != nullptr && o->has_method(method);
}

Variant Callable::callv(const Array& p_arguments) const {
    std::vector<const Variant*> ptrs;
    for (int64_t i = 0; i < p_arguments.size(); ++i) {
        ptrs.push_back(&p_arguments[i]);
    }
    Variant ret;
    GDExtensionCallError error;
    callp(ptrs.data(), static_cast<int>(ptrs.size()), ret, error);
    return ret;
}

void Callable::callp(const Variant** p_args, int p_argcount, Variant& r_return, GDExtensionCallError& r_error) const {
    // As the engine's: a failed call is left to r_error, nothing is logged.
    Object* o = get_object();
    if (o == nullptr) {
        r_error = {GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL, 0, 0};
        r_return = Variant();
        return;
    }
    r_return = internal::call_bound(o, method, p_args, p_argcount, r_error, String());
}

namespace internal {
void callable_call_deferred(const Callable& p_callable, const Variant* p_args, int p_argcount) {
    push_deferred_call(p_callable.get_object_id(), p_callable.get_method(),
                       std::vector<Variant>(p_args, p_args + p_argcount));
}
} // namespace internal

// ---- utility functions ------------------------------------------------------

void UtilityFunctions::print_internal(const String& p_text, bool p_error) {
    std::fprintf(p_error ? stderr : stdout, "%s\n", p_text.utf8().get_data());
}

void UtilityFunctions::push_internal(const String& p_text, bool p_warning) {
    headless::internal::record_engine_message("push_error", "", 0, p_text.utf8().get_data(), p_warning);
}

bool UtilityFunctions::is_instance_id_valid(int64_t p_id) {
    return internal::object_db_get(ObjectID(static_cast<uint64_t>(p_id))) != nullptr;
}

Object* UtilityFunctions::instance_from_id(int64_t p_id) {
    return internal::object_db_get(ObjectID(static_cast<uint64_t>(p_id)));
}

} // namespace godot
