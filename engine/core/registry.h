// The schema: one description per component class (name, factory, fields, callable methods),
// used alike by the scene loader, cloning, button bindings, delayed calls by name, the asset
// checker and the scenario runner.
#pragma once

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/handle.h"
#include "engine/core/object_lists.h"
#include "engine/math/math.h"

namespace ld {

class Component;
class Object;
class Pools;

/// Maps originals to copies during a clone so references inside the copied tree follow it.
struct CloneMap {
    std::unordered_map<const Object*, Object*> objects;
    std::unordered_map<const Component*, Component*> components;
    Object* object(const Object* o) const {
        auto it = objects.find(o);
        return it == objects.end() ? nullptr : it->second;
    }
    Component* component(const Component* c) const {
        auto it = components.find(c);
        return it == components.end() ? nullptr : it->second;
    }
};

/// What a field reader needs from the loader: references by path, assets by path, errors.
class LoadContext {
public:
    virtual ~LoadContext() = default;
    /// Object at a path of names in the file being loaded; reports a fault and returns null.
    virtual Object* resolveObject(const std::string& path) = 0;
    /// Asset of a kind by path under the assets folder; reports a fault and returns null.
    virtual std::shared_ptr<void> loadAsset(std::type_index kind, const std::string& path) = 0;
    /// Records a fault at the current JSON path.
    virtual void fail(const std::string& what) = 0;
    virtual void push(const std::string& key) = 0;
    virtual void pop() = 0;
};

/// Argument of a method called from data (button bindings): none, int, float or string.
using CallArg = std::variant<std::monostate, int, float, std::string>;
enum class ArgKind { None, Int, Float, String };

/// What a field's value means beyond its type, for the asset checker and tools.
enum class FieldKind {
    Plain,
    Choice,    ///< one of a fixed set of names (`choices`)
    SceneName, ///< the name of a scene; the checker refuses names outside the build list
};

struct FieldInfo {
    std::string name;
    std::string typeName;
    FieldKind kind = FieldKind::Plain;
    std::vector<std::string> choices;
    std::function<void(Component&, const nlohmann::json&, LoadContext&)> load;
    std::function<void(const Component&, Component&, const CloneMap&)> copy;
    std::function<std::string(const Component&)> text;
    /// Object a reference field (or entry `index` of a list of references) points at.
    std::function<Object*(const Component&, int index)> follow;
    std::function<void(Component&)> nameRefs;
    /// The numbers a numeric field (or list of numbers) holds; null for other kinds.
    std::function<void(const Component&, std::vector<double>&)> numbers;
    /// The range declared by ClassBuilder::range (every number of the field within it).
    bool ranged = false;
    double min = 0, max = 0;
};

struct MethodInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const CallArg&)> call;
};

/// Hooks a class overrides; the engine calls per-frame hooks only on those that do.
enum HookBits : unsigned {
    kHookFrame = 1,
    kHookLateFrame = 2,
    kHookPhysicsStep = 4,
    kHookDrawGizmos = 8,
    kHookCreate = 16,
    kHookEnable = 32,
};

struct ClassInfo {
    std::string name;
    unsigned hooks = 0; ///< HookBits of the hooks the class overrides
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    /// Size of the class and its constructor into given memory (for the engine's pools).
    std::size_t size = 0;
    Component* (*construct)(void* memory) = nullptr;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    /// Resets of the class-wide event hubs the class declared (run when an engine starts).
    std::vector<std::function<void()>> hubResets;
    /// Checks of a loaded component's values: each returns "" or a fault naming the field. The
    /// loader runs them once a component's fields are read and reports at its JSON path.
    std::vector<std::function<std::string(const Component&)>> checks;
    /// Rules of a level that can be finished (a puzzle with a solution, a train that moves): run
    /// like checks, but by the asset checker only, so that the game still opens such a file
    /// (tests build unfinishable levels on purpose) while the check refuses it.
    std::vector<std::function<std::string(const Component&)>> rules;
    /// A class that builds one of several levels picks it by this progress key ("" for none);
    /// levelCount gives an instance's levels (1 to n), so the asset checker can play each.
    std::string levelKey;
    std::function<int(const Component&)> levelCount;
    const FieldInfo* field(const std::string& n) const;
    const MethodInfo* method(const std::string& n) const;
};

/// Registry of every component class.
class Registry {
public:
    static Registry& get();
    template <typename T> void add();
    const ClassInfo* find(const std::string& name) const;
    const ClassInfo* find(std::type_index t) const;
    template <typename T> const ClassInfo& info() const {
        // A class stays registered for the life of the process: it is looked up once.
        static std::atomic<const ClassInfo*> known{nullptr};
        if (const ClassInfo* k = known.load(std::memory_order_acquire)) return *k;
        const ClassInfo* i = find(std::type_index(typeid(T)));
        if (!i) throw EngineError(std::string("component class not registered: ") + typeid(T).name());
        known.store(i, std::memory_order_release);
        return *i;
    }
    /// Makes a component of a class, with its reference fields named; in pools when given.
    std::unique_ptr<Component> make(const ClassInfo& info, Pools* pools = nullptr) const;
    std::vector<const ClassInfo*> all() const;
    /// Empties every class-wide event hub declared through a class builder.
    void resetHubs() const;

private:
    std::map<std::string, std::unique_ptr<ClassInfo>> byName_;
    std::unordered_map<std::type_index, ClassInfo*> byType_;
};

// ---- Field traits: how a field type reads from JSON, copies, prints and is followed. ----

namespace schema {
std::string jsonKind(const nlohmann::json& j);
bool readFloat(const nlohmann::json& j, float& out, LoadContext& ctx);
bool readInt(const nlohmann::json& j, long long& out, LoadContext& ctx);
bool readBool(const nlohmann::json& j, bool& out, LoadContext& ctx);
bool readString(const nlohmann::json& j, std::string& out, LoadContext& ctx);
bool readFloats(const nlohmann::json& j, float* out, int n, LoadContext& ctx);
bool readColor(const nlohmann::json& j, Color& out, LoadContext& ctx);
bool isNull(const nlohmann::json& j);
bool readPath(const nlohmann::json& j, std::string& out, LoadContext& ctx); // string or null
std::string objectPath(const Object* o);
const ComponentList& componentsOf(const Object* o);
bool forEachArray(const nlohmann::json& j, LoadContext& ctx, const std::function<void(const nlohmann::json&)>& f);
std::string formatFloat(float f);
/// A number of a fault text ("0.001", "2147483647", "1e-10").
std::string formatNumber(double d);
/// "from 0.001 to 3600", "0 or more", "up to 10".
std::string formatRange(double lo, double hi);
/// A list of numbers (a field range() can limit entry by entry).
template <typename F> struct NumberList : std::false_type {};
template <typename E>
struct NumberList<std::vector<E>> : std::bool_constant<std::is_arithmetic_v<E> && !std::is_same_v<E, bool>> {};
/// Stable C string for a field name (kept for the life of the process).
const char* intern(const std::string& s);
/// "a, b or c" from the names of a choice table.
template <typename F> std::string joinNames(const std::vector<std::pair<std::string, F>>& table) {
    std::string out;
    for (std::size_t i = 0; i < table.size(); ++i)
        out += (i == 0 ? "" : i + 1 == table.size() ? " or " : ", ") + table[i].first;
    return out;
}
} // namespace schema

template <typename T, typename Enable = void> struct FieldTraits;

template <> struct FieldTraits<int> {
    static constexpr const char* name = "int";
    static void load(int& v, const nlohmann::json& j, LoadContext& c) {
        long long x;
        if (schema::readInt(j, x, c)) {
            if (x < INT32_MIN || x > INT32_MAX)
                c.fail("integer out of 32-bit range");
            else
                v = static_cast<int>(x);
        }
    }
    static void copy(const int& s, int& d, const CloneMap&) { d = s; }
    static std::string text(const int& v) { return std::to_string(v); }
    static Object* follow(const int&, int) { return nullptr; }
    static void nameRefs(int&, const char*) {}
};
/// An enum stored in files as its int value declares its last value (the values run from 0 to
/// it) with a function found beside the enum: `constexpr E enumLast(E) { return E::Last; }`
/// (a hidden friend for an enum inside a class). Any other number is refused at load.
template <typename E> constexpr long long enumLastOf() {
    static_assert(
        requires { enumLast(E{}); }, "an enum field needs enumLast(E) naming its last value");
    return static_cast<long long>(enumLast(E{}));
}
template <typename E> struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr const char* name = "int";
    static void load(E& v, const nlohmann::json& j, LoadContext& c) {
        long long x;
        if (!schema::readInt(j, x, c)) return;
        constexpr long long last = enumLastOf<E>();
        if (x < 0 || x > last)
            c.fail("value " + std::to_string(x) + " is not one of the list (0 to " + std::to_string(last) + ")");
        else
            v = static_cast<E>(x);
    }
    static void copy(const E& s, E& d, const CloneMap&) { d = s; }
    static std::string text(const E& v) { return std::to_string(static_cast<long long>(v)); }
    static Object* follow(const E&, int) { return nullptr; }
    static void nameRefs(E&, const char*) {}
};
template <> struct FieldTraits<float> {
    static constexpr const char* name = "number";
    static void load(float& v, const nlohmann::json& j, LoadContext& c) { schema::readFloat(j, v, c); }
    static void copy(const float& s, float& d, const CloneMap&) { d = s; }
    static std::string text(const float& v) { return schema::formatFloat(v); }
    static Object* follow(const float&, int) { return nullptr; }
    static void nameRefs(float&, const char*) {}
};
template <> struct FieldTraits<bool> {
    static constexpr const char* name = "bool";
    static void load(bool& v, const nlohmann::json& j, LoadContext& c) { schema::readBool(j, v, c); }
    static void copy(const bool& s, bool& d, const CloneMap&) { d = s; }
    static std::string text(const bool& v) { return v ? "true" : "false"; }
    static Object* follow(const bool&, int) { return nullptr; }
    static void nameRefs(bool&, const char*) {}
};
template <> struct FieldTraits<std::string> {
    static constexpr const char* name = "string";
    static void load(std::string& v, const nlohmann::json& j, LoadContext& c) { schema::readString(j, v, c); }
    static void copy(const std::string& s, std::string& d, const CloneMap&) { d = s; }
    static std::string text(const std::string& v) { return v; }
    static Object* follow(const std::string&, int) { return nullptr; }
    static void nameRefs(std::string&, const char*) {}
};
template <> struct FieldTraits<Vec2> {
    static constexpr const char* name = "[x, y]";
    static void load(Vec2& v, const nlohmann::json& j, LoadContext& c) {
        float f[2];
        if (schema::readFloats(j, f, 2, c)) v = {f[0], f[1]};
    }
    static void copy(const Vec2& s, Vec2& d, const CloneMap&) { d = s; }
    static std::string text(const Vec2& v) { return schema::formatFloat(v.x) + " " + schema::formatFloat(v.y); }
    static Object* follow(const Vec2&, int) { return nullptr; }
    static void nameRefs(Vec2&, const char*) {}
};
template <> struct FieldTraits<Vec3> {
    static constexpr const char* name = "[x, y, z]";
    static void load(Vec3& v, const nlohmann::json& j, LoadContext& c) {
        float f[3];
        if (schema::readFloats(j, f, 3, c)) v = {f[0], f[1], f[2]};
    }
    static void copy(const Vec3& s, Vec3& d, const CloneMap&) { d = s; }
    static std::string text(const Vec3& v) {
        return schema::formatFloat(v.x) + " " + schema::formatFloat(v.y) + " " + schema::formatFloat(v.z);
    }
    static Object* follow(const Vec3&, int) { return nullptr; }
    static void nameRefs(Vec3&, const char*) {}
};
/// A rotation is written as Euler degrees [x, y, z], as a transform's rotation is.
template <> struct FieldTraits<Quat> {
    static constexpr const char* name = "[x, y, z] degrees";
    static void load(Quat& v, const nlohmann::json& j, LoadContext& c) {
        float f[3];
        if (schema::readFloats(j, f, 3, c)) v = math::fromEuler({f[0], f[1], f[2]});
    }
    static void copy(const Quat& s, Quat& d, const CloneMap&) { d = s; }
    static std::string text(const Quat& v) { return FieldTraits<Vec3>::text(math::toEuler(v)); }
    static Object* follow(const Quat&, int) { return nullptr; }
    static void nameRefs(Quat&, const char*) {}
};
template <> struct FieldTraits<Color> {
    static constexpr const char* name = "colour";
    static void load(Color& v, const nlohmann::json& j, LoadContext& c) { schema::readColor(j, v, c); }
    static void copy(const Color& s, Color& d, const CloneMap&) { d = s; }
    static std::string text(const Color& v) {
        return schema::formatFloat(v.r) + " " + schema::formatFloat(v.g) + " " + schema::formatFloat(v.b) + " " +
               schema::formatFloat(v.a);
    }
    static Object* follow(const Color&, int) { return nullptr; }
    static void nameRefs(Color&, const char*) {}
};
template <> struct FieldTraits<ObjectRef> {
    static constexpr const char* name = "object path";
    static void load(ObjectRef& v, const nlohmann::json& j, LoadContext& c) {
        std::string p;
        if (!schema::readPath(j, p, c)) return;
        if (p.empty()) {
            v = nullptr;
            return;
        }
        if (Object* o = c.resolveObject(p)) v = ObjectRef(o);
    }
    static void copy(const ObjectRef& s, ObjectRef& d, const CloneMap& m) {
        Object* o = s.get();
        Object* mapped = m.object(o);
        d.assignKeepingName(mapped ? mapped : o);
    }
    static std::string text(const ObjectRef& v) { return schema::objectPath(v.get()); }
    static Object* follow(const ObjectRef& v, int) { return v.get(); }
    static void nameRefs(ObjectRef& v, const char* n) { v.setFieldName(n); }
};
template <typename T> struct FieldTraits<Ref<T>> {
    static constexpr const char* name = "object path";
    static void load(Ref<T>& v, const nlohmann::json& j, LoadContext& c) {
        std::string p;
        if (!schema::readPath(j, p, c)) return;
        if (p.empty()) {
            v = nullptr;
            return;
        }
        Object* o = c.resolveObject(p);
        if (!o) return;
        T* comp = nullptr;
        for (auto& oc : schema::componentsOf(o))
            if ((comp = dynamic_cast<T*>(oc.get()))) break;
        if (!comp) {
            c.fail("object '" + p + "' has no component of the field's type");
            return;
        }
        v = Ref<T>(comp);
    }
    static void copy(const Ref<T>& s, Ref<T>& d, const CloneMap& m) {
        T* p = s.get();
        Component* mapped = m.component(p);
        d.assignKeepingName(mapped ? static_cast<T*>(mapped) : p);
    }
    static std::string text(const Ref<T>& v) { return v.get() ? schema::objectPath(&v.get()->object()) : "null"; }
    static Object* follow(const Ref<T>& v, int) { return v.get() ? &v.get()->object() : nullptr; }
    static void nameRefs(Ref<T>& v, const char* n) { v.setFieldName(n); }
};

/// Assets referenced by path (sound clips, templates, fonts, images) are shared pointers.
template <typename T> struct FieldTraits<std::shared_ptr<T>> {
    static constexpr const char* name = "asset path";
    static void load(std::shared_ptr<T>& v, const nlohmann::json& j, LoadContext& c) {
        std::string p;
        if (!schema::readPath(j, p, c)) return;
        if (p.empty()) {
            v.reset();
            return;
        }
        auto a = c.loadAsset(typeid(std::remove_const_t<T>), p);
        if (a) v = std::static_pointer_cast<T>(a);
    }
    static void copy(const std::shared_ptr<T>& s, std::shared_ptr<T>& d, const CloneMap&) { d = s; }
    static std::string text(const std::shared_ptr<T>& v) { return v ? "asset" : "null"; }
    static Object* follow(const std::shared_ptr<T>& v, int) {
        if constexpr (requires { v->root(); })
            return v ? v->root() : nullptr;
        else
            return nullptr;
    }
    static void nameRefs(std::shared_ptr<T>&, const char*) {}
};

template <typename T> struct FieldTraits<std::vector<T>> {
    static constexpr const char* name = "list";
    static void load(std::vector<T>& v, const nlohmann::json& j, LoadContext& c) {
        std::vector<T> out;
        if (!schema::forEachArray(j, c, [&](const nlohmann::json& e) {
                out.emplace_back();
                FieldTraits<T>::load(out.back(), e, c);
            }))
            return;
        v = std::move(out);
    }
    static void copy(const std::vector<T>& s, std::vector<T>& d, const CloneMap& m) {
        d.resize(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) FieldTraits<T>::copy(s[i], d[i], m);
    }
    static std::string text(const std::vector<T>& v) { return std::to_string(v.size()); }
    static Object* follow(const std::vector<T>& v, int i) {
        if (i < 0 || static_cast<std::size_t>(i) >= v.size()) return nullptr;
        return FieldTraits<T>::follow(v[static_cast<std::size_t>(i)], 0);
    }
    static void nameRefs(std::vector<T>&, const char*) {}
};

/// Per-class builder handed to `T::describe`.
template <typename T> class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}
    ClassBuilder& name(const std::string& n) {
        info_.name = n;
        return *this;
    }
    /// A field read and written through FieldTraits<F> (kTraitsRead false: the caller sets its
    /// own load, as a choice does).
    template <typename F, bool kTraitsRead = true> ClassBuilder& field(const std::string& n, F T::*member) {
        FieldInfo f;
        f.name = n;
        f.typeName = FieldTraits<F>::name;
        const char* nameStr = schema::intern(n);
        f.load = [member, nameStr](Component& c, const nlohmann::json& j, LoadContext& ctx) {
            if constexpr (kTraitsRead) FieldTraits<F>::load(static_cast<T&>(c).*member, j, ctx);
            FieldTraits<F>::nameRefs(static_cast<T&>(c).*member, nameStr);
        };
        f.copy = [member](const Component& s, Component& d, const CloneMap& m) {
            FieldTraits<F>::copy(static_cast<const T&>(s).*member, static_cast<T&>(d).*member, m);
        };
        f.text = [member](const Component& c) { return FieldTraits<F>::text(static_cast<const T&>(c).*member); };
        f.follow = [member](const Component& c, int i) {
            return FieldTraits<F>::follow(static_cast<const T&>(c).*member, i);
        };
        f.nameRefs = [member, nameStr](Component& c) { FieldTraits<F>::nameRefs(static_cast<T&>(c).*member, nameStr); };
        if constexpr (std::is_arithmetic_v<F> && !std::is_same_v<F, bool>) {
            f.numbers = [member](const Component& c, std::vector<double>& out) {
                out.push_back(static_cast<double>(static_cast<const T&>(c).*member));
            };
        } else if constexpr (schema::NumberList<F>::value) {
            f.numbers = [member](const Component& c, std::vector<double>& out) {
                for (const auto& e : static_cast<const T&>(c).*member) out.push_back(static_cast<double>(e));
            };
        }
        info_.fields.push_back(std::move(f));
        return *this;
    }
    /// Limits the field just declared (a number, or each number of a list) to [lo, hi]: a file
    /// with a value outside is refused at load, at the field's path, by the game and the asset
    /// checker alike.
    ClassBuilder& range(double lo, double hi) {
        FieldInfo& f = info_.fields.back();
        if (!f.numbers) throw EngineError("range() on the field '" + f.name + "' of " + info_.name + ", not a number");
        f.ranged = true;
        f.min = lo;
        f.max = hi;
        f.load = [load = std::move(f.load), numbers = f.numbers, lo, hi,
                  n = f.name](Component& c, const nlohmann::json& j, LoadContext& ctx) {
            load(c, j, ctx);
            std::vector<double> got;
            numbers(c, got);
            for (std::size_t i = 0; i < got.size(); ++i)
                if (!(got[i] >= lo && got[i] <= hi)) {
                    ctx.fail(n + (got.size() > 1 ? " (entry " + std::to_string(i) + ")" : "") + " must be " +
                             schema::formatRange(lo, hi) + ", got " + schema::formatNumber(got[i]));
                    return;
                }
        };
        return *this;
    }
    /// Declares a class-wide event hub of the class (anything with reset()): it is emptied
    /// whenever an engine starts, so no test or run sees another's subscribers.
    template <typename H> ClassBuilder& hub(H& h) {
        info_.hubResets.push_back([&h] { h.reset(); });
        return *this;
    }
    /// A string field that names a scene of the build list.
    ClassBuilder& sceneName(const std::string& n, std::string T::*member) {
        field(n, member);
        info_.fields.back().kind = FieldKind::SceneName;
        return *this;
    }
    /// A field read by name from a fixed set (a string, or an enum written by name in files);
    /// any other name is refused at load, naming the ones allowed.
    template <typename F>
    ClassBuilder& choice(const std::string& n, F T::*member, std::vector<std::pair<std::string, F>> values) {
        field<F, false>(n, member);
        FieldInfo& f = info_.fields.back();
        f.kind = FieldKind::Choice;
        f.typeName = "name";
        for (auto& v : values) f.choices.push_back(v.first);
        auto table = std::make_shared<const std::vector<std::pair<std::string, F>>>(std::move(values));
        f.load = [member, table, n](Component& c, const nlohmann::json& j, LoadContext& ctx) {
            std::string s;
            if (!schema::readString(j, s, ctx)) return;
            for (auto& [name, value] : *table)
                if (name == s) {
                    static_cast<T&>(c).*member = value;
                    return;
                }
            ctx.fail("unknown " + n + " '" + s + "' (" + schema::joinNames(*table) + ")");
        };
        f.text = [member, table](const Component& c) {
            for (auto& [name, value] : *table)
                if (value == static_cast<const T&>(c).*member) return name;
            return std::string("?");
        };
        return *this;
    }
    ClassBuilder& choice(const std::string& n, std::string T::*member, const std::vector<std::string>& names) {
        std::vector<std::pair<std::string, std::string>> values;
        values.reserve(names.size());
        for (auto& s : names) values.emplace_back(s, s);
        return choice<std::string>(n, member, std::move(values));
    }
    /// Adds a check of the loaded values (see ClassInfo::checks): "" when they are sound, else
    /// the fault, naming the field ("mass must be above 0, got -1").
    ClassBuilder& check(std::function<std::string(const T&)> fn) {
        info_.checks.push_back([fn = std::move(fn)](const Component& c) { return fn(static_cast<const T&>(c)); });
        return *this;
    }
    /// Adds a rule of a finishable level (see ClassInfo::rules): "" when it holds, else the fault.
    ClassBuilder& rule(std::function<std::string(const T&)> fn) {
        info_.rules.push_back([fn = std::move(fn)](const Component& c) { return fn(static_cast<const T&>(c)); });
        return *this;
    }
    /// Declares that the class builds the level the progress key names, levels 1 to count(c).
    ClassBuilder& levels(const std::string& key, std::function<int(const T&)> count) {
        info_.levelKey = key;
        info_.levelCount = [count = std::move(count)](const Component& c) { return count(static_cast<const T&>(c)); };
        return *this;
    }
    ClassBuilder& method(const std::string& n, void (T::*fn)()) {
        info_.methods.push_back({n, ArgKind::None, [fn](Component& c, const CallArg&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    template <typename A> ClassBuilder& method(const std::string& n, void (T::*fn)(A)) {
        using D = std::remove_cvref_t<A>;
        MethodInfo m;
        m.name = n;
        if constexpr (std::is_same_v<D, std::string>) {
            m.arg = ArgKind::String;
            m.call = [fn](Component& c, const CallArg& a) { (static_cast<T&>(c).*fn)(std::get<std::string>(a)); };
        } else if constexpr (std::is_same_v<D, float>) {
            m.arg = ArgKind::Float;
            m.call = [fn](Component& c, const CallArg& a) { (static_cast<T&>(c).*fn)(std::get<float>(a)); };
        } else {
            static_assert(std::is_integral_v<D> || std::is_enum_v<D>, "method argument must be int, float or string");
            m.arg = ArgKind::Int;
            m.call = [fn](Component& c, const CallArg& a) {
                (static_cast<T&>(c).*fn)(static_cast<D>(std::get<int>(a)));
            };
        }
        info_.methods.push_back(std::move(m));
        return *this;
    }

private:
    ClassInfo& info_;
};

template <typename T> void Registry::add() {
    if (byType_.count(std::type_index(typeid(T)))) return;
    auto info = std::make_unique<ClassInfo>();
    info->type = std::type_index(typeid(T));
    info->create = [] { return std::unique_ptr<Component>(new T()); };
    static_assert(alignof(T) <= sizeof(void*), "components are pooled at 8-byte alignment");
    static_assert(alignof(T) <= alignof(void*), "components live in pools aligned to 8 bytes");
    info->size = sizeof(T);
    info->construct = [](void* memory) -> Component* { return ::new (memory) T(); };
    ClassBuilder<T> b(*info);
    T::describe(b);
    if (info->name.empty()) throw EngineError("component class without a name");
    if (byName_.count(info->name))
        throw EngineError("component class name '" + info->name + "' is registered twice (by two different classes)");
    using Hook = void (Component::*)();
    if constexpr (!std::is_same_v<decltype(&T::onFrame), Hook>) info->hooks |= kHookFrame;
    if constexpr (!std::is_same_v<decltype(&T::onLateFrame), Hook>) info->hooks |= kHookLateFrame;
    if constexpr (!std::is_same_v<decltype(&T::onPhysicsStep), Hook>) info->hooks |= kHookPhysicsStep;
    if constexpr (!std::is_same_v<decltype(&T::onDrawGizmos), Hook>) info->hooks |= kHookDrawGizmos;
    if constexpr (!std::is_same_v<decltype(&T::onCreate), Hook>) info->hooks |= kHookCreate;
    if constexpr (!std::is_same_v<decltype(&T::onEnable), Hook>) info->hooks |= kHookEnable;
    ClassInfo* raw = info.get();
    byType_[raw->type] = raw;
    byName_[raw->name] = std::move(info);
}

} // namespace ld
