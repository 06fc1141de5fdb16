/*
 * Looks up component class descriptions by name or C++ type, builds components from them, and
 * supplies the JSON readers and text formatters that the field traits in registry.h call.
 * Registry::make picks pool or heap memory, constructs the component, then links it to its
 * description and names its reference fields. The schema readers share one contract: they return
 * true with the output set, or record a fault in the LoadContext at its current path and return
 * false. Classes have to be added before they can be found.
 */
#include "engine/core/registry.h"

#include <climits>
#include <cmath>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/numbers.h"
#include "engine/core/object.h"
#include "engine/core/pool.h"

namespace ld {

// A linear search where the first match wins. The pointer leads into the vector, so adding fields
// later may leave it dangling.
const FieldInfo* ClassInfo::field(const std::string& n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}
const MethodInfo* ClassInfo::method(const std::string& n) const {
    for (auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

Registry& Registry::get() {
    // Built on the first call, so code running during static initialisation can already register
    // classes.
    static Registry r;
    return r;
}
const ClassInfo* Registry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}
// The pointers in byType_ do not own anything; byName_ owns the same ClassInfo, so an entry must
// not leave one map alone.
const ClassInfo* Registry::find(std::type_index t) const {
    auto it = byType_.find(t);
    return it == byType_.end() ? nullptr : it->second;
}
std::unique_ptr<Component> Registry::make(const ClassInfo& info, Pools* pools) const {
    std::unique_ptr<Component> c;
    // Pools::allocate gives null for a class above 1024 bytes, which then takes the heap path
    // below just as a call without pools does.
    if (void* slot = pools && info.construct ? pools->allocate(info.size) : nullptr) {
        try {
            c.reset(info.construct(slot));
            // Marks the memory as a pool slot, since such memory must go back through
            // Pools::release and not to operator delete.
            c->pooled_ = true;
        } catch (...) {
            // When the constructor throws, c is still empty and owns nothing, so the slot has to
            // be handed back here.
            Pools::release(slot);
            throw;
        }
    } else {
        c = info.create();
    }
    // Set only after construction, so a component's constructor cannot rely on info_ or on its
    // references having names.
    c->info_ = &info;
    for (auto& f : info.fields) f.nameRefs(*c);
    return c;
}
void Registry::resetHubs() const {
    for (auto& [n, i] : byName_)
        for (auto& r : i->hubResets) r();
}
std::vector<const ClassInfo*> Registry::all() const {
    std::vector<const ClassInfo*> v;
    for (auto& [n, i] : byName_) v.push_back(i.get());
    return v;
}

namespace schema {

std::string jsonKind(const nlohmann::json& j) {
    if (j.is_null()) return "null";
    if (j.is_boolean()) return "a boolean";
    // Must come before is_number, which is also true for integers.
    if (j.is_number_integer()) return "an integer";
    if (j.is_number()) return "a number";
    if (j.is_string()) return "a string";
    if (j.is_array()) return "a list";
    return "an object";
}

static void wrong(LoadContext& c, const char* expected, const nlohmann::json& j) {
    c.fail(std::string("expected ") + expected + ", got " + jsonKind(j));
}

// A number that a float holds: finite and within its range (a larger double would become
// infinity).
static bool toFloat(const nlohmann::json& j, float& out, LoadContext& c) {
    const double d = j.get<double>();
    if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
        c.fail("number out of range: " + j.dump());
        return false;
    }
    out = static_cast<float>(d);
    return true;
}
bool readFloat(const nlohmann::json& j, float& out, LoadContext& c) {
    if (!j.is_number()) {
        wrong(c, "a number", j);
        return false;
    }
    return toFloat(j, out, c);
}
bool readInt(const nlohmann::json& j, long long& out, LoadContext& c) {
    // Checked first because converting such a value to long long would wrap: 9223372036854775808
    // would come out negative.
    if (j.is_number_unsigned() && j.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)) {
        c.fail("number out of range: " + j.dump());
        return false;
    }
    if (j.is_number_integer()) {
        out = j.get<long long>();
        return true;
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // A whole number written as a float is accepted, so 3.0 reads as 3 while 2.5 is refused.
        // The limit lies just under 2^53, up to which a double holds each integer exactly.
        if (std::floor(d) == d && std::abs(d) < 9e15) {
            out = static_cast<long long>(d);
            return true;
        }
    }
    wrong(c, "an integer", j);
    return false;
}
bool readBool(const nlohmann::json& j, bool& out, LoadContext& c) {
    if (!j.is_boolean()) {
        wrong(c, "true or false", j);
        return false;
    }
    out = j.get<bool>();
    return true;
}
bool readString(const nlohmann::json& j, std::string& out, LoadContext& c) {
    if (!j.is_string()) {
        wrong(c, "a string", j);
        return false;
    }
    out = j.get<std::string>();
    return true;
}
// Entries before a bad one are already written to out when this returns false, so callers read
// into a scratch array and copy it on success.
bool readFloats(const nlohmann::json& j, float* out, int n, LoadContext& c) {
    if (!j.is_array() || static_cast<int>(j.size()) != n) {
        c.fail("expected a list of " + std::to_string(n) + " numbers, got " + jsonKind(j) +
               (j.is_array() ? " of " + std::to_string(j.size()) : ""));
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (!j[static_cast<std::size_t>(i)].is_number()) {
            c.push(std::to_string(i));
            wrong(c, "a number", j[static_cast<std::size_t>(i)]);
            c.pop();
            return false;
        }
        c.push(std::to_string(i));
        const bool inRange = toFloat(j[static_cast<std::size_t>(i)], out[i], c);
        c.pop();
        if (!inRange) return false;
    }
    return true;
}
bool readColor(const nlohmann::json& j, Color& out, LoadContext& c) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        auto hex = [](char ch) -> int {
            if (ch >= '0' && ch <= '9') return ch - '0';
            if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
            if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
            return -1;
        };
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            float v[4] = {1, 1, 1, 1};
            bool ok = true;
            // Each step reads two digits after the '#': "#ff8000" gives 255, 128 and 0, so 1,
            // about 0.502 and 0, and alpha keeps its preset 1.
            for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
                const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
                if (hi < 0 || lo < 0)
                    ok = false;
                else
                    v[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
            }
            if (ok) {
                out = {v[0], v[1], v[2], v[3]};
                return true;
            }
        }
        c.fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\", got \"" + s + "\"");
        return false;
    }
    float f[4] = {1, 1, 1, 1};
    // Three numbers leave alpha at 1; anything else goes to the four-number read, which also
    // reports values that are no list.
    if (j.is_array() && j.size() == 3) {
        if (!readFloats(j, f, 3, c)) return false;
    } else if (!readFloats(j, f, 4, c)) {
        return false;
    }
    out = {f[0], f[1], f[2], f[3]};
    return true;
}
bool isNull(const nlohmann::json& j) { return j.is_null(); }
bool readPath(const nlohmann::json& j, std::string& out, LoadContext& c) {
    if (j.is_null()) {
        // An empty out with a true result means "no reference" to the callers, which is why an
        // empty string in the file is refused below.
        out.clear();
        return true;
    }
    if (!j.is_string()) {
        wrong(c, "a path string or null", j);
        return false;
    }
    out = j.get<std::string>();
    if (out.empty()) {
        c.fail("empty path (use null for no reference)");
        return false;
    }
    return true;
}
std::string objectPath(const Object* o) { return o ? o->path() : "null"; }
// Lets the templates in registry.h walk an object's components while Object is only declared
// there. The object must not be null.
const ComponentList& componentsOf(const Object* o) { return o->components(); }
// The result tells only whether j is a list: a fault inside an entry is recorded by f, and the
// walk goes on to the next one.
bool forEachArray(const nlohmann::json& j, LoadContext& c, const std::function<void(const nlohmann::json&)>& f) {
    if (!j.is_array()) {
        wrong(c, "a list", j);
        return false;
    }
    for (std::size_t i = 0; i < j.size(); ++i) {
        c.push(std::to_string(i));
        f(j[i]);
        c.pop();
    }
    return true;
}
std::string formatFloat(float f) { return num::general(static_cast<double>(f)); }
std::string formatNumber(double d) {
    char buf[40];
    // Whole numbers print in full, as 2147483647 would become 2.14748e+09 under %.6g.
    if (std::abs(d) < 1e15 && d == std::floor(d))
        std::snprintf(buf, sizeof buf, "%.0f", d);
    else
        std::snprintf(buf, sizeof buf, "%.6g", d);
    return buf;
}
std::string formatRange(double lo, double hi) {
    const double big = std::numeric_limits<double>::max();
    // A bound at the largest double stands for an open side: 0 with such a hi reads "0 or more".
    if (hi >= big) return formatNumber(lo) + " or more";
    if (lo <= -big) return formatNumber(hi) + " or less";
    return "from " + formatNumber(lo) + " to " + formatNumber(hi);
}
const char* intern(const std::string& s) {
    // Set nodes stay put as names are added, so pointers given out earlier remain valid, and equal
    // names share one pointer.
    static std::set<std::string> names;
    return names.insert(s).first->c_str();
}

} // namespace schema
} // namespace ld
