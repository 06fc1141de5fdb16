// The level-template record of the train games' level managers: one field, `levelPrefab`,
// written in data as {"levelPrefab": "templates/game4/Level01.json"}.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "engine/assets/assets.h"
#include "engine/core/registry.h"

namespace ld::game {

/// One level: the template it is built from.
struct LevelTemplateRecord {
    std::shared_ptr<Template> levelPrefab;
};

} // namespace ld::game

/// Any record derived from LevelTemplateRecord loads, copies and prints as that one field.
template <typename R> struct ld::FieldTraits<R, std::enable_if_t<std::is_base_of_v<ld::game::LevelTemplateRecord, R>>> {
    static constexpr const char* name = "level record";
    using Prefab = FieldTraits<std::shared_ptr<Template>>;
    static void load(R& v, const nlohmann::json& j, LoadContext& c) {
        if (!j.is_object()) {
            c.fail("expected a record {\"levelPrefab\": path}, got " + schema::jsonKind(j));
            return;
        }
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "levelPrefab") {
                c.push(it.key());
                c.fail("unknown field '" + it.key() + "' (a level record has only levelPrefab)");
                c.pop();
                return;
            }
        auto f = j.find("levelPrefab");
        if (f == j.end()) return; // an entry without a template: nothing is built for that level
        c.push("levelPrefab");
        Prefab::load(v.levelPrefab, *f, c);
        c.pop();
    }
    static void copy(const R& s, R& d, const CloneMap& m) { Prefab::copy(s.levelPrefab, d.levelPrefab, m); }
    static std::string text(const R& v) { return Prefab::text(v.levelPrefab); }
    static Object* follow(const R& v, int i) { return Prefab::follow(v.levelPrefab, i); }
    static void nameRefs(R&, const char*) {}
};
