#include "engine/assets/assets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace fs = std::filesystem;

namespace ld {

std::string AssetFault::line() const { return file + ": " + (jsonPath.empty() ? "/" : jsonPath) + ": " + what; }

bool AssetDB::safePath(const std::string& p) {
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos || p.find(':') != std::string::npos) return false;
    std::stringstream ss(p);
    std::string part;
    while (std::getline(ss, part, '/'))
        if (part == ".." || part.empty()) return false;
    return true;
}

AssetDB::AssetDB(std::string rootDir) : root_(std::move(rootDir)) {}
AssetDB::~AssetDB() = default;

const nlohmann::json* AssetDB::readJson(const std::string& path, std::vector<AssetFault>& faults) {
    if (auto it = jsonCache_.find(path); it != jsonCache_.end()) return &it->second;
    std::ifstream in(fs::path(root_) / path, std::ios::binary);
    if (!in) {
        faults.push_back({path, "", "file not found"});
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // Line and column of the byte where parsing stopped.
        std::size_t line = 1, col = 1;
        for (std::size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string msg = e.what();
        if (auto p = msg.find("syntax error"); p != std::string::npos) msg = msg.substr(p);
        faults.push_back({path, "", "invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(col) +
                                        ": " + msg});
        return nullptr;
    }
    return &(jsonCache_[path] = std::move(parsed));
}

bool AssetDB::loadBuildList(std::vector<AssetFault>& faults) {
    build_.clear();
    const nlohmann::json* jp = readJson("build.json", faults);
    if (!jp) return false;
    const nlohmann::json& j = *jp;
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        faults.push_back({"build.json", "/scenes", "expected a list of scene paths"});
        return false;
    }
    const std::size_t before = faults.size();
    for (std::size_t i = 0; i < j["scenes"].size(); ++i) {
        const auto& e = j["scenes"][i];
        if (!e.is_string() || !safePath(e.get<std::string>()))
            faults.push_back({"build.json", "/scenes/" + std::to_string(i), "expected a relative scene path"});
        else
            build_.push_back(e.get<std::string>());
    }
    return faults.size() == before;
}

std::string AssetDB::sceneName(int index) const {
    if (index < 0 || index >= sceneCount()) return "";
    return fs::path(build_[static_cast<std::size_t>(index)]).stem().string();
}

int AssetDB::sceneIndex(const std::string& name) const {
    for (int i = 0; i < sceneCount(); ++i)
        if (sceneName(i) == name) return i;
    return -1;
}

// ---- one file -----------------------------------------------------------------------------

class FileLoader : public LoadContext {
public:
    FileLoader(AssetDB& db, std::string file, std::vector<AssetFault>& faults) : db_(db), file_(std::move(file)), faults_(faults) {}

    struct Assignment {
        Component* component;
        const FieldInfo* field;
        const nlohmann::json* value;
        std::string path;
    };

    std::vector<Object*> roots;
    std::vector<Assignment> assignments;
    std::size_t faultCount = 0;

    // The JSON path is kept as one string, grown and cut back as the walk goes in and out.
    const std::string& jsonPath() const { return path_; }
    void push(const std::string& k) override {
        marks_.push_back(path_.size());
        path_ += '/';
        path_ += k;
    }
    void pop() override {
        path_.resize(marks_.back());
        marks_.pop_back();
    }
    void fail(const std::string& what) override {
        faults_.push_back({file_, jsonPath(), what});
        ++faultCount;
    }

    Object* resolveObject(const std::string& path) override {
        std::stringstream ss(path);
        std::string part;
        Object* cur = nullptr;
        bool first = true;
        while (std::getline(ss, part, '/')) {
            Object* next = nullptr;
            const std::vector<Object*>& pool = first ? roots : cur->transform().children();
            for (Object* o : pool)
                if (o->name() == part) {
                    next = o;
                    break;
                }
            if (!next) {
                fail("missing reference: no object '" + path + "' in this file");
                return nullptr;
            }
            cur = next;
            first = false;
        }
        if (!cur) fail("missing reference: empty path");
        return cur;
    }

    std::shared_ptr<void> loadAsset(std::type_index kind, const std::string& path) override {
        const std::size_t before = faults_.size();
        auto a = db_.loadAsset(kind, path, faults_, file_, jsonPath());
        faultCount += faults_.size() - before;
        return a;
    }

    // Builds one object (or instance) under parent.
    Object* buildObject(const nlohmann::json& j, Object* parent) {
        if (!j.is_object()) {
            fail("expected an object, got " + schema::jsonKind(j));
            return nullptr;
        }
        static const char* keys[] = {"name", "tag", "active", "transform", "components", "children", "instance", "overrides"};
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (std::find_if(std::begin(keys), std::end(keys), [&](const char* k) { return it.key() == k; }) == std::end(keys)) {
                push(it.key());
                fail("unknown key '" + it.key() + "'");
                pop();
            }
        }
        Object* o = nullptr;
        if (j.contains("instance")) {
            push("instance");
            std::string tpath;
            if (!j["instance"].is_string()) {
                fail("expected a template path");
            } else {
                tpath = j["instance"].get<std::string>();
                auto t = std::static_pointer_cast<Template>(loadAsset(typeid(Template), tpath));
                if (t) {
                    o = copyTree(*t->root(), t->root()->name());
                    instanceTemplates_.push_back(t);
                }
            }
            pop();
            if (!o) return nullptr;
        } else {
            o = new Object("Object");
        }
        if (parent) o->transform().setParent(parent, false);
        else roots.push_back(o);

        if (j.contains("name")) {
            push("name");
            std::string n;
            if (schema::readString(j["name"], n, *this)) o->setName(n);
            pop();
        }
        if (j.contains("tag")) {
            push("tag");
            std::string t;
            if (schema::readString(j["tag"], t, *this)) o->setTag(t);
            pop();
        }
        if (j.contains("active")) {
            push("active");
            bool a = true;
            if (schema::readBool(j["active"], a, *this)) o->setActive(a);
            pop();
        }
        if (j.contains("transform")) {
            push("transform");
            readTransform(j["transform"], *o);
            pop();
        }
        if (j.contains("components")) {
            push("components");
            schema::forEachArray(j["components"], *this, [&](const nlohmann::json& c) { buildComponent(c, *o); });
            pop();
        }
        if (j.contains("children")) {
            push("children");
            schema::forEachArray(j["children"], *this, [&](const nlohmann::json& c) { buildObject(c, o); });
            pop();
        }
        if (j.contains("overrides")) {
            push("overrides");
            if (!j.contains("instance")) fail("overrides are only for instances of a template");
            else readOverrides(j["overrides"], *o);
            pop();
        }
        return o;
    }

    void readTransform(const nlohmann::json& t, Object& o) {
        if (!t.is_object()) {
            fail("expected an object with position, rotation, scale");
            return;
        }
        for (auto it = t.begin(); it != t.end(); ++it) {
            push(it.key());
            if (it.key() == "position") {
                Vec3 v;
                FieldTraits<Vec3>::load(v = o.transform().localPosition(), *it, *this);
                o.transform().setLocalPosition(v);
            } else if (it.key() == "rotation") {
                Vec3 v{0, 0, 0};
                FieldTraits<Vec3>::load(v, *it, *this);
                o.transform().setLocalEulerAngles(v);
            } else if (it.key() == "scale") {
                if (it->is_number()) {
                    const float s = it->get<float>();
                    o.transform().setLocalScale({s, s, s});
                } else {
                    Vec3 v = o.transform().localScale();
                    FieldTraits<Vec3>::load(v, *it, *this);
                    o.transform().setLocalScale(v);
                }
            } else {
                fail("unknown key '" + it.key() + "' (position, rotation, scale)");
            }
            pop();
        }
    }

    void queueFields(const nlohmann::json& c, Component& comp, bool skipType) {
        const ClassInfo& info = comp.classInfo();
        for (auto it = c.begin(); it != c.end(); ++it) {
            if (skipType && it.key() == "type") continue;
            const FieldInfo* f = info.field(it.key());
            push(it.key());
            if (!f) fail("unknown field '" + it.key() + "' of " + info.name);
            else assignments.push_back({&comp, f, &*it, jsonPath()});
            pop();
        }
    }

    void buildComponent(const nlohmann::json& c, Object& o) {
        if (!c.is_object()) {
            fail("expected a component {\"type\": ...}, got " + schema::jsonKind(c));
            return;
        }
        if (!c.contains("type") || !c["type"].is_string()) {
            fail("a component needs \"type\"");
            return;
        }
        const std::string type = c["type"].get<std::string>();
        const ClassInfo* info = Registry::get().find(type);
        if (!info) {
            push("type");
            fail("unknown type '" + type + "'");
            pop();
            return;
        }
        Component& comp = o.addComponent(*info);
        queueFields(c, comp, true);
    }

    void readOverrides(const nlohmann::json& ov, Object& inst) {
        if (!ov.is_object()) {
            fail("expected {\"<path>\": {\"<Class>\": {fields}}}");
            return;
        }
        for (auto it = ov.begin(); it != ov.end(); ++it) {
            push(it.key());
            Object* target = &inst;
            if (!it.key().empty()) {
                std::stringstream ss(it.key());
                std::string part;
                while (target && std::getline(ss, part, '/')) {
                    Object* next = nullptr;
                    for (Object* ch : target->transform().children())
                        if (ch->name() == part) {
                            next = ch;
                            break;
                        }
                    target = next;
                }
                if (!target) {
                    fail("no object '" + it.key() + "' in the instance");
                    pop();
                    continue;
                }
            }
            if (!it->is_object()) {
                fail("expected {\"<Class>\": {fields}}");
                pop();
                continue;
            }
            for (auto ct = it->begin(); ct != it->end(); ++ct) {
                push(ct.key());
                const ClassInfo* info = Registry::get().find(ct.key());
                Component* comp = info ? target->getComponent(*info) : nullptr;
                if (!info) fail("unknown type '" + ct.key() + "'");
                else if (!comp) fail("'" + target->name() + "' has no " + ct.key() + " to override");
                else if (!ct->is_object()) fail("expected the fields to override");
                else queueFields(*ct, *comp, false);
                pop();
            }
            pop();
        }
    }

    void resolveFields() {
        for (auto& a : assignments) {
            path_ = a.path;
            marks_.clear();
            a.field->load(*a.component, *a.value, *this);
        }
        // The class checks of every component given fields here, at the component's path
        // (its first field's path less the field name).
        std::vector<const Component*> checked;
        for (auto& a : assignments) {
            if (a.component->classInfo().checks.empty()) continue;
            if (std::find(checked.begin(), checked.end(), a.component) != checked.end()) continue;
            checked.push_back(a.component);
            path_ = a.path.substr(0, a.path.rfind('/'));
            for (auto& check : a.component->classInfo().checks)
                if (std::string fault = check(*a.component); !fault.empty()) fail(fault);
        }
        path_.clear();
        marks_.clear();
    }

    void discard() {
        for (Object* r : roots) delete r;
        roots.clear();
    }

private:
    AssetDB& db_;
    std::string file_;
    std::vector<AssetFault>& faults_;
    std::string path_;
    std::vector<std::size_t> marks_;
    std::vector<std::shared_ptr<Template>> instanceTemplates_;
};

// ---- templates, scenes and assets ------------------------------------------------------------

std::shared_ptr<Template> AssetDB::loadTemplate(const std::string& path, std::vector<AssetFault>& faults) {
    if (auto it = templates_.find(path); it != templates_.end()) return it->second;
    if (!safePath(path)) {
        faults.push_back({path, "", "path leaves the assets folder"});
        return nullptr;
    }
    if (std::find(loadingTemplates_.begin(), loadingTemplates_.end(), path) != loadingTemplates_.end()) {
        faults.push_back({path, "", "template instances itself (a cycle)"});
        return nullptr;
    }
    const nlohmann::json* jp = readJson(path, faults);
    if (!jp) return nullptr;
    const nlohmann::json& j = *jp;
    loadingTemplates_.push_back(path);
    FileLoader L(*this, path, faults);
    if (!j.is_object() || !j.contains("object")) {
        L.fail("a template file needs \"object\"");
    } else {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "object") {
                L.push(it.key());
                L.fail("unknown key '" + it.key() + "'");
                L.pop();
            }
        L.push("object");
        L.buildObject(j["object"], nullptr);
        L.pop();
        L.resolveFields();
    }
    loadingTemplates_.pop_back();
    if (L.faultCount > 0 || L.roots.size() != 1) {
        L.discard();
        return nullptr;
    }
    auto t = std::make_shared<Template>(path, L.roots.front());
    templates_[path] = t;
    return t;
}

std::shared_ptr<void> AssetDB::loadAsset(std::type_index kind, const std::string& path, std::vector<AssetFault>& faults,
                                         const std::string& fromFile, const std::string& jsonPath) {
    if (!safePath(path)) {
        faults.push_back({fromFile, jsonPath, "asset path '" + path + "' leaves the assets folder"});
        return nullptr;
    }
    if (kind == std::type_index(typeid(Template))) {
        if (!templates_.count(path) && !fs::exists(fs::path(root_) / path)) {
            faults.push_back({fromFile, jsonPath, "template '" + path + "' not found"});
            return nullptr;
        }
        std::vector<AssetFault> inner;
        auto t = loadTemplate(path, inner);
        if (!t) {
            faults.insert(faults.end(), inner.begin(), inner.end());
            faults.push_back({fromFile, jsonPath, "template '" + path + "' is broken (see above)"});
        }
        return t;
    }
    if (auto it = cache_.find({kind, path}); it != cache_.end()) return it->second;
    auto l = loaders_.find(kind);
    if (l == loaders_.end()) {
        faults.push_back({fromFile, jsonPath, "no loader for the asset '" + path + "'"});
        return nullptr;
    }
    const fs::path full = fs::path(root_) / path;
    if (!fs::exists(full)) {
        faults.push_back({fromFile, jsonPath, "missing asset '" + path + "'"});
        return nullptr;
    }
    std::string error;
    auto a = l->second(full.string(), error);
    if (!a) {
        faults.push_back({fromFile, jsonPath, "asset '" + path + "': " + (error.empty() ? "cannot be read" : error)});
        return nullptr;
    }
    cache_[{kind, path}] = a;
    return a;
}

bool AssetDB::buildSceneFile(const std::string& path, std::vector<Object*>& roots, std::vector<AssetFault>& faults) {
    if (!safePath(path)) {
        faults.push_back({path, "", "path leaves the assets folder"});
        return false;
    }
    const nlohmann::json* jp = readJson(path, faults);
    if (!jp) return false;
    const nlohmann::json& j = *jp;
    FileLoader L(*this, path, faults);
    if (!j.is_object() || !j.contains("objects")) {
        L.fail("a scene file needs \"objects\"");
        return false;
    }
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "objects") {
            L.push(it.key());
            L.fail("unknown key '" + it.key() + "'");
            L.pop();
        }
    L.push("objects");
    schema::forEachArray(j["objects"], L, [&](const nlohmann::json& o) { L.buildObject(o, nullptr); });
    L.pop();
    L.resolveFields();
    if (L.faultCount > 0) {
        L.discard();
        return false;
    }
    roots = L.roots;
    return true;
}

bool AssetDB::buildScene(int index, std::vector<Object*>& roots, std::string& error) {
    if (index < 0 || index >= sceneCount()) {
        error = "scene at build index " + std::to_string(index) + " is not in the build list";
        return false;
    }
    std::vector<AssetFault> faults;
    if (buildSceneFile(build_[static_cast<std::size_t>(index)], roots, faults)) return true;
    error.clear();
    for (auto& f : faults) error += (error.empty() ? "" : "\n") + f.line();
    return false;
}

std::vector<AssetFault> AssetDB::checkAll() {
    std::vector<AssetFault> faults;
    loadBuildList(faults);
    std::vector<std::string> scenes = build_;
    const fs::path root(root_);
    std::vector<std::string> templates, others;
    if (fs::exists(root)) {
        for (auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file()) continue;
            const std::string rel = fs::relative(e.path(), root).generic_string();
            if (rel == "build.json") continue;
            if (e.path().extension() == ".json") {
                if (rel.rfind("scenes/", 0) == 0) {
                    if (std::find(scenes.begin(), scenes.end(), rel) == scenes.end()) scenes.push_back(rel);
                } else {
                    templates.push_back(rel);
                }
            } else {
                others.push_back(rel);
            }
        }
    }
    std::sort(templates.begin(), templates.end());
    std::sort(others.begin(), others.end());
    for (const auto& s : scenes) {
        std::vector<Object*> roots;
        if (buildSceneFile(s, roots, faults))
            for (Object* r : roots) delete r;
    }
    for (const auto& t : templates) {
        std::vector<AssetFault> inner;
        loadTemplate(t, inner);
        for (auto& f : inner)
            if (std::none_of(faults.begin(), faults.end(), [&](const AssetFault& g) { return g.line() == f.line(); }))
                faults.push_back(f);
    }
    // Every other file whose kind has a loader is read once.
    for (const auto& o : others) {
        auto k = extensions_.find(fs::path(o).extension().string());
        if (k != extensions_.end()) loadAsset(k->second, o, faults, o, "");
    }
    std::vector<AssetFault> unique;
    for (auto& f : faults)
        if (std::none_of(unique.begin(), unique.end(), [&](const AssetFault& g) { return g.line() == f.line(); }))
            unique.push_back(f);
    return unique;
}

} // namespace ld
