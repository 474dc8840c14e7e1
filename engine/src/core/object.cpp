#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include "headless_internal.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace godot {
namespace internal {

struct Connection {
    Callable callable;
    uint32_t flags = 0;
};

struct SignalSlots {
    StringName name;
    std::vector<Connection> connections;
};

// An incoming connection: kept on the target so that its connections can be
// dropped from their sources when the target goes.
struct IncomingConnection {
    ObjectID source;
    StringName signal;
    Callable callable;
};

struct ObjectPrivate {
    std::vector<SignalSlots> signals;
    std::vector<IncomingConnection> incoming;
    std::vector<MethodInfo> user_signals;
    std::vector<std::pair<StringName, Variant>> meta;
    StringName placeholder_class;

    SignalSlots* slots(const StringName& p_signal, bool p_create) {
        for (auto& s : signals) {
            if (s.name == p_signal) {
                return &s;
            }
        }
        if (!p_create) {
            return nullptr;
        }
        signals.push_back({p_signal, {}});
        return &signals.back();
    }
};

// ---- object registry ------------------------------------------------------

namespace {
struct ObjectDB {
    std::mutex mutex;
    std::unordered_map<uint64_t, Object*> objects;
    std::atomic<uint64_t> next_id{1};
};

ObjectDB& object_db() {
    static ObjectDB* db = new ObjectDB();
    return *db;
}
} // namespace

ObjectID object_db_add(Object* p_object) {
    ObjectDB& db = object_db();
    uint64_t id = db.next_id.fetch_add(1);
    std::lock_guard<std::mutex> lock(db.mutex);
    db.objects.emplace(id, p_object);
    return ObjectID(id);
}

void object_db_remove(ObjectID p_id) {
    ObjectDB& db = object_db();
    std::lock_guard<std::mutex> lock(db.mutex);
    db.objects.erase(static_cast<uint64_t>(p_id));
}

Object* object_db_get(ObjectID p_id) {
    if (p_id.is_null()) {
        return nullptr;
    }
    ObjectDB& db = object_db();
    std::lock_guard<std::mutex> lock(db.mutex);
    auto it = db.objects.find(static_cast<uint64_t>(p_id));
    return it == db.objects.end() ? nullptr : it->second;
}

void ClassAccess::set_placeholder(Object* p_object, const StringName& p_class) {
    p_object->priv->placeholder_class = p_class;
}

void mark_placeholder(Object* p_object, const StringName& p_class) { ClassAccess::set_placeholder(p_object, p_class); }

// ---- calls -------------------------------------------------------------------

namespace {
// The engine's description of a failed call: "'Class::method': Method not found".
String describe_call_error(const Object* p_object, const StringName& p_method, const GDExtensionCallError& p_error,
                           int p_argcount, const Variant** p_args) {
    const String where = String("'") + p_object->get_class() + "::" + String(p_method) + "': ";
    switch (p_error.error) {
    case GDEXTENSION_CALL_ERROR_INVALID_METHOD:
        return where + "Method not found";
    case GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS:
    case GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS:
        return where + "Method expected " + String::num_int64(p_error.expected) + " arguments, but called with " +
               String::num_int64(p_argcount);
    case GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT: {
        const int i = p_error.argument;
        const String from = p_args != nullptr && i >= 0 && i < p_argcount
                                ? Variant::get_type_name(p_args[i]->get_type())
                                : String("[missing argptr, type unknown]");
        return where + "Cannot convert argument " + String::num_int64(i + 1) + " from " + from + " to " +
               Variant::get_type_name(static_cast<Variant::Type>(p_error.expected));
    }
    case GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL:
        return where + "Instance is null";
    case GDEXTENSION_CALL_ERROR_METHOD_NOT_CONST:
        return where + "Method not const in const instance";
    default:
        return where + "Call OK";
    }
}
} // namespace

CompletedArguments::CompletedArguments(const MethodBind& p_bind, const Variant** p_args, int p_argcount)
    : pointers(p_args, p_args + p_argcount) {
    const auto& defaults = p_bind.get_default_arguments();
    int expected = p_bind.get_argument_count();
    int first_default = expected - static_cast<int>(defaults.size());
    for (int i = p_argcount; i < expected && i >= first_default; ++i) {
        pointers.push_back(&defaults[static_cast<size_t>(i - first_default)]);
    }
}

bool check_call_arguments(const MethodBind& p_bind, const Variant** p_args, int p_argcount,
                          GDExtensionCallError& r_error) {
    int expected = p_bind.get_argument_count();
    if (p_argcount < expected) {
        r_error = {GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS, p_argcount, expected};
        return false;
    }
    // As the binding layer's debug configuration checks: surplus arguments
    // refuse the call rather than being dropped.
    if (p_argcount > expected) {
        r_error = {GDEXTENSION_CALL_ERROR_TOO_MANY_ARGUMENTS, p_argcount, expected};
        return false;
    }
    const auto& types = p_bind.get_argument_types();
    for (int i = 0; i < expected; ++i) {
        Variant::Type from = p_args[i]->get_type();
        if (!Variant::can_convert_strict(from, types[static_cast<size_t>(i)])) {
            r_error = {GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT, i, static_cast<int32_t>(types[static_cast<size_t>(i)])};
            return false;
        }
    }
    return true;
}

Variant call_bound(Object* p_object, const StringName& p_method, const Variant** p_args, int p_argcount,
                   GDExtensionCallError& r_error, const String& p_report) {
    MethodBind* bind = find_method(class_of(p_object), p_method);
    Variant ret;
    if (bind == nullptr) {
        r_error = {GDEXTENSION_CALL_ERROR_INVALID_METHOD, 0, 0};
    } else {
        ret = bind->call(p_object, p_args, p_argcount, r_error);
    }
    if (r_error.error != GDEXTENSION_CALL_OK && !p_report.is_empty()) {
        ERR_PRINT(p_report + describe_call_error(p_object, p_method, r_error, p_argcount, p_args) + ".");
    }
    return ret;
}

// ---- dynamic properties ------------------------------------------------------

namespace {
struct DynamicPropertyHandler {
    StringName class_name;
    DynamicPropertySetter setter;
    DynamicPropertyGetter getter;
};

std::vector<DynamicPropertyHandler>& dynamic_property_handlers() {
    static auto* handlers = new std::vector<DynamicPropertyHandler>();
    return *handlers;
}
} // namespace

void add_dynamic_property_handler(const StringName& p_class, DynamicPropertySetter p_setter,
                                  DynamicPropertyGetter p_getter) {
    dynamic_property_handlers().push_back({p_class, p_setter, p_getter});
}

bool set_dynamic_property(Object* p_object, const StringName& p_name, const Variant& p_value) {
    const ClassInfo* info = class_of(p_object);
    for (const DynamicPropertyHandler& h : dynamic_property_handlers()) {
        if (class_inherits(info, h.class_name) && h.setter(p_object, p_name, p_value)) {
            return true;
        }
    }
    return false;
}

bool get_dynamic_property(const Object* p_object, const StringName& p_name, Variant& r_value) {
    const ClassInfo* info = class_of(p_object);
    for (const DynamicPropertyHandler& h : dynamic_property_handlers()) {
        if (class_inherits(info, h.class_name) && h.getter(p_object, p_name, r_value)) {
            return true;
        }
    }
    return false;
}

// ---- deferred calls ------------------------------------------------------------

namespace {
struct DeferredCall {
    ObjectID object;
    StringName method;
    std::vector<Variant> args;
    std::function<void()> native; // engine-side work instead of a bound method
};

struct MessageQueue {
    std::mutex mutex;
    std::deque<DeferredCall> calls;
};

MessageQueue& message_queue() {
    static MessageQueue* q = new MessageQueue();
    return *q;
}
} // namespace

void push_deferred_call(ObjectID p_object, const StringName& p_method, std::vector<Variant> p_args) {
    MessageQueue& q = message_queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.calls.push_back({p_object, p_method, std::move(p_args), nullptr});
}

void push_deferred_native(ObjectID p_object, std::function<void()> p_call) {
    MessageQueue& q = message_queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.calls.push_back({p_object, StringName(), {}, std::move(p_call)});
}

size_t pending_deferred_calls() {
    MessageQueue& q = message_queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.calls.size();
}

void flush_deferred_calls() {
    MessageQueue& q = message_queue();
    // Calls queued while flushing run in the same flush; each runs without the
    // queue's lock held, so it may queue more.
    while (true) {
        DeferredCall call;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.calls.empty()) {
                break;
            }
            call = std::move(q.calls.front());
            q.calls.pop_front();
        }
        Object* target = object_db_get(call.object);
        if (target == nullptr) {
            continue; // freed since: dropped
        }
        if (call.native) {
            call.native();
            continue;
        }
        std::vector<const Variant*> ptrs;
        for (const Variant& v : call.args) {
            ptrs.push_back(&v);
        }
        GDExtensionCallError error;
        call_bound(target, call.method, ptrs.data(), static_cast<int>(ptrs.size()), error,
                   "Error calling deferred method: ");
    }
}

} // namespace internal

// ---- Object ----------------------------------------------------------------------

StringName& Object::get_class_static() {
    static StringName name("Object");
    return name;
}

Object::Object() : instance_id(internal::object_db_add(this)), priv(new internal::ObjectPrivate()) {}

Object::~Object() {
    // Outgoing connections go with the object; incoming ones are dropped from
    // their sources so nothing calls into a freed object.
    for (const auto& in : priv->incoming) {
        Object* source = internal::object_db_get(in.source);
        if (source == nullptr || source == this) {
            continue;
        }
        if (internal::SignalSlots* s = source->priv->slots(in.signal, false)) {
            auto& c = s->connections;
            c.erase(std::remove_if(c.begin(), c.end(),
                                   [&](const internal::Connection& x) { return x.callable == in.callable; }),
                    c.end());
        }
    }
    for (const auto& s : priv->signals) {
        for (const auto& c : s.connections) {
            Object* target = internal::object_db_get(c.callable.get_object_id());
            if (target == nullptr || target == this) {
                continue;
            }
            auto& in = target->priv->incoming;
            in.erase(std::remove_if(in.begin(), in.end(),
                                    [&](const internal::IncomingConnection& x) {
                                        return x.source == instance_id && x.signal == s.name &&
                                               x.callable == c.callable;
                                    }),
                     in.end());
        }
    }
    internal::object_db_remove(instance_id);
    delete priv;
}

bool Object::_predelete() {
    notification(NOTIFICATION_PREDELETE, true);
    return true;
}

void Object::_postinitialize() { notification(NOTIFICATION_POSTINITIALIZE); }

String Object::get_class() const {
    if (!priv->placeholder_class.is_empty()) {
        return String(priv->placeholder_class);
    }
    return String(_get_class_namev());
}

bool Object::is_class(const String& p_class) const {
    internal::ClassInfo* info = internal::class_of(this);
    if (info == nullptr) {
        return p_class == get_class();
    }
    return internal::class_inherits(info, StringName(p_class));
}

void Object::notification(int p_what, bool p_reversed) { _notificationv(p_what, p_reversed); }

bool Object::has_signal(const StringName& p_signal) const {
    if (internal::class_has_signal(internal::class_of(this), p_signal)) {
        return true;
    }
    return has_user_signal(p_signal);
}

bool Object::has_user_signal(const StringName& p_signal) const {
    for (const auto& s : priv->user_signals) {
        if (s.name == p_signal) {
            return true;
        }
    }
    return false;
}

void Object::add_user_signal(const String& p_signal, const Array& p_arguments) {
    ERR_FAIL_COND_MSG(has_signal(StringName(p_signal)), String("User signal '") + p_signal + "' already exists.");
    MethodInfo mi{StringName(p_signal)};
    for (int64_t i = 0; i < p_arguments.size(); ++i) {
        mi.arguments.push_back(PropertyInfo(Variant::NIL, StringName(String(p_arguments[i]))));
    }
    priv->user_signals.push_back(mi);
}

Error Object::connect(const StringName& p_signal, const Callable& p_callable, uint32_t p_flags) {
    if (p_callable.is_null() || p_callable.get_object() == nullptr) {
        ERR_PRINT(String("Cannot connect to '") + String(p_signal) + "': the provided callable is null.");
        return ERR_INVALID_PARAMETER;
    }
    if (!has_signal(p_signal)) {
        ERR_PRINT(String("In Object of type '") + get_class() + "': Attempt to connect nonexistent signal '" +
                  String(p_signal) + "' to callable '" + Variant(p_callable).stringify() + "'.");
        return ERR_INVALID_PARAMETER;
    }
    internal::SignalSlots* slots = priv->slots(p_signal, true);
    for (const auto& c : slots->connections) {
        if (c.callable == p_callable) {
            if (p_flags & CONNECT_REFERENCE_COUNTED) {
                return OK;
            }
            ERR_PRINT(String("Signal '") + String(p_signal) + "' is already connected to given callable '" +
                      Variant(p_callable).stringify() + "' in that object.");
            return ERR_INVALID_PARAMETER;
        }
    }
    slots->connections.push_back({p_callable, p_flags});
    Object* target = p_callable.get_object();
    target->priv->incoming.push_back({instance_id, p_signal, p_callable});
    return OK;
}

void Object::disconnect(const StringName& p_signal, const Callable& p_callable) {
    internal::SignalSlots* slots = priv->slots(p_signal, false);
    auto it = slots ? std::find_if(slots->connections.begin(), slots->connections.end(),
                                   [&](const internal::Connection& c) { return c.callable == p_callable; })
                    : std::vector<internal::Connection>::iterator();
    if (slots == nullptr || it == slots->connections.end()) {
        ERR_PRINT(String("Attempt to disconnect a nonexistent connection from '") + get_class() + "'. Signal: '" +
                  String(p_signal) + "', callable: '" + Variant(p_callable).stringify() + "'.");
        return;
    }
    slots->connections.erase(it);
    if (Object* target = p_callable.get_object()) {
        auto& in = target->priv->incoming;
        in.erase(std::remove_if(in.begin(), in.end(),
                                [&](const internal::IncomingConnection& x) {
                                    return x.source == instance_id && x.signal == p_signal && x.callable == p_callable;
                                }),
                 in.end());
    }
}

bool Object::is_connected(const StringName& p_signal, const Callable& p_callable) const {
    internal::SignalSlots* slots = priv->slots(p_signal, false);
    if (slots == nullptr) {
        return false;
    }
    for (const auto& c : slots->connections) {
        if (c.callable == p_callable && c.callable.get_object() != nullptr) {
            return true;
        }
    }
    return false;
}

TypedArray<Dictionary> Object::get_signal_connection_list(const StringName& p_signal) const {
    TypedArray<Dictionary> out;
    if (internal::SignalSlots* slots = priv->slots(p_signal, false)) {
        for (const auto& c : slots->connections) {
            if (c.callable.get_object() == nullptr) {
                continue;
            }
            Dictionary d;
            d["signal"] = p_signal;
            d["callable"] = c.callable;
            d["flags"] = static_cast<int64_t>(c.flags);
            out.push_back(d);
        }
    }
    return out;
}

Error Object::emit_signalp(const StringName& p_signal, const Variant** p_args, int p_argcount) {
    internal::SignalSlots* slots = priv->slots(p_signal, false);
    if (slots == nullptr || slots->connections.empty()) {
        // As the engine's: a class's signal nobody is connected to, and a signal
        // the class does not declare, are ERR_UNAVAILABLE, and nothing is logged
        // (the engine names an undeclared signal only for objects with a script,
        // which this engine's objects never have); a user signal is OK.
        return has_user_signal(p_signal) ? OK : ERR_UNAVAILABLE;
    }
    // Handlers may connect or disconnect while the signal is emitted: call a copy.
    std::vector<internal::Connection> connections = slots->connections;
    ObjectID self = instance_id;
    for (const auto& c : connections) {
        Object* target = c.callable.get_object();
        if (target == nullptr) {
            continue;
        }
        if (c.flags & CONNECT_ONE_SHOT) {
            if (internal::object_db_get(self) != this) {
                break;
            }
            if (is_connected(p_signal, c.callable)) {
                disconnect(p_signal, c.callable);
            }
        }
        if (c.flags & CONNECT_DEFERRED) {
            std::vector<Variant> args;
            for (int i = 0; i < p_argcount; ++i) {
                args.push_back(*p_args[i]);
            }
            internal::push_deferred_call(c.callable.get_object_id(), c.callable.get_method(), std::move(args));
            continue;
        }
        GDExtensionCallError error;
        internal::call_bound(target, c.callable.get_method(), p_args, p_argcount, error,
                             String("Error calling from signal '") + String(p_signal) + "' to callable: ");
        if (internal::object_db_get(self) != this) {
            break; // the emitter was freed by a handler
        }
    }
    return OK;
}

void Object::set_meta(const StringName& p_name, const Variant& p_value) {
    if (p_value.get_type() == Variant::NIL) {
        remove_meta(p_name);
        return;
    }
    for (auto& m : priv->meta) {
        if (m.first == p_name) {
            m.second = p_value;
            return;
        }
    }
    priv->meta.emplace_back(p_name, p_value);
}

Variant Object::get_meta(const StringName& p_name, const Variant& p_default) const {
    for (const auto& m : priv->meta) {
        if (m.first == p_name) {
            return m.second;
        }
    }
    if (p_default.get_type() == Variant::NIL) {
        ERR_PRINT(String("The object does not have any 'meta' values with the key '") + String(p_name) + "'.");
    }
    return p_default;
}

bool Object::has_meta(const StringName& p_name) const {
    for (const auto& m : priv->meta) {
        if (m.first == p_name) {
            return true;
        }
    }
    return false;
}

void Object::remove_meta(const StringName& p_name) {
    auto& m = priv->meta;
    m.erase(std::remove_if(m.begin(), m.end(), [&](const auto& x) { return x.first == p_name; }), m.end());
}

TypedArray<StringName> Object::get_meta_list() const {
    TypedArray<StringName> out;
    for (const auto& m : priv->meta) {
        out.push_back(m.first);
    }
    return out;
}

Variant Object::callp(const StringName& p_method, const Variant** p_args, int p_argcount) {
    // The engine leaves a failed call to the caller's error: nothing is logged.
    GDExtensionCallError error;
    return internal::call_bound(this, p_method, p_args, p_argcount, error, String());
}

Variant Object::callv(const StringName& p_method, const Array& p_args) {
    std::vector<const Variant*> ptrs;
    for (int64_t i = 0; i < p_args.size(); ++i) {
        ptrs.push_back(&p_args[i]);
    }
    GDExtensionCallError error;
    return internal::call_bound(this, p_method, ptrs.data(), static_cast<int>(ptrs.size()), error,
                                "Error calling method from 'callv': ");
}

void Object::call_deferredp(const StringName& p_method, const Variant* p_args, int p_argcount) {
    internal::push_deferred_call(instance_id, p_method, std::vector<Variant>(p_args, p_args + p_argcount));
}

bool Object::has_method(const StringName& p_method) const {
    return internal::find_method(internal::class_of(this), p_method) != nullptr;
}

void Object::set(const StringName& p_property, const Variant& p_value) {
    const internal::PropertyRecord* record = internal::find_property(internal::class_of(this), p_property);
    if (record == nullptr || record->setter.is_empty()) {
        // Unknown properties are kept as the engine keeps script-less values: ignored.
        internal::set_dynamic_property(this, p_property, p_value);
        return;
    }
    const Variant* args[1] = {&p_value};
    GDExtensionCallError error;
    internal::call_bound(this, record->setter, args, 1, error, "Error calling setter method: ");
}

Variant Object::get(const StringName& p_property) const {
    const internal::PropertyRecord* record = internal::find_property(internal::class_of(this), p_property);
    if (record == nullptr || record->getter.is_empty()) {
        Variant value;
        internal::get_dynamic_property(this, p_property, value);
        return value;
    }
    GDExtensionCallError error;
    return internal::call_bound(const_cast<Object*>(this), record->getter, nullptr, 0, error,
                                "Error calling getter method: ");
}

void Object::set_deferred(const StringName& p_property, const Variant& p_value) {
    const internal::PropertyRecord* record = internal::find_property(internal::class_of(this), p_property);
    if (record == nullptr || record->setter.is_empty()) {
        return;
    }
    internal::push_deferred_call(instance_id, record->setter, {p_value});
}

} // namespace godot
