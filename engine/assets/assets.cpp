/*
 * Turns the JSON files of an assets folder into object trees and checked assets, and collects
 * every problem as a fault with a file and a JSON path. A file is loaded in two passes: the first
 * makes objects and components and queues their field values, the second loads those values once
 * all objects exist, so a reference may name an object further down. Templates and other assets
 * are cached by path. Outside a check, a manifest of hashes and stamps lets an unchanged template
 * wait until first use. loadBuildList must run before scenes are built by index; checkAll goes
 * over the whole folder.
 */
#include "engine/assets/assets.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include "engine/assets/json_reader.h"
#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"

namespace fs = std::filesystem;

namespace ld {

namespace {
// A fault line stays readable when a path in it is absurdly long (a file nested a thousand deep).
std::string shortened(const std::string& s) {
    // A string is cut only when that saves something worthwhile: up to 256 characters it stays
    // whole, and a 300-character one becomes 160 + 5 + 80 = 245.
    constexpr std::size_t kHead = 160, kTail = 80;
    if (s.size() <= kHead + kTail + 16) return s;
    return s.substr(0, kHead) + "/.../" + s.substr(s.size() - kTail);
}
} // namespace

// An empty JSON path means the document as a whole and prints as "/". uniqueFaults compares faults
// by this text, so what is shortened away here does not tell two faults apart.
std::string AssetFault::line() const {
    return shortened(file) + ": " + (jsonPath.empty() ? "/" : shortened(jsonPath)) + ": " + what;
}

// Judges the text of the path alone and never looks at the disk. An empty result means the path
// may be used; otherwise it is the message for the fault.
std::string AssetDB::pathProblem(const std::string& p) {
    // The length comes first because the messages below quote the path in full.
    if (p.size() > kMaxAssetPath)
        return "asset path of " + std::to_string(p.size()) + " characters is too long (at most " +
               std::to_string(kMaxAssetPath) + ")";
    // Joining an absolute path to the root folder would drop the root, and a zero byte would cut
    // the name short once it is handed to the system as a C string.
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos || p.find(':') != std::string::npos ||
        p.find('\0') != std::string::npos)
        return "asset path '" + p + "' leaves the assets folder";
    std::size_t start = 0;
    // The test is <= so that a path ending in a slash gets one more round: for "a/" the second
    // round starts at 2, finds an empty part and refuses the path. For "a/b" the start moves on to
    // 4 and the loop ends.
    while (start <= p.size()) {
        const std::size_t end = std::min(p.find('/', start), p.size());
        const std::string_view part(p.data() + start, end - start);
        if (part == ".." || part.empty()) return "asset path '" + p + "' leaves the assets folder";
        if (part.size() > kMaxAssetName)
            return "asset path has a name of " + std::to_string(part.size()) + " characters (at most " +
                   std::to_string(kMaxAssetName) + ")";
        start = end + 1;
    }
    return "";
}

// For callers that need a yes or no and write their own message, such as the build list, and the
// manifest walk, which reports nothing.
bool AssetDB::safePath(const std::string& p) { return pathProblem(p).empty(); }

// Goes down one level for each part of the path and takes the first object of that name. It does
// not come back to try a second sibling of the same name, so with two objects "A" only the
// children of the first are searched.
Object* AssetDB::findPath(const std::vector<Object*>& pool, const std::string& path) {
    const std::vector<Object*>* level = &pool;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part(path.data() + start, end - start);
        Object* next = nullptr;
        for (Object* o : *level)
            if (o->name() == part) {
                next = o;
                break;
            }
        // Either nothing matched at this level, which gives null, or this was the last part and
        // next is the answer.
        if (!next || end == path.size()) return next;
        level = &next->transform().children();
        start = end + 1;
    }
}

// The first call may build the whole tree, and so read files and take time; later calls only
// return the pointer. A failed build throws EngineError with the first three faults and a count of
// the others, so seven faults end in "and 4 more".
Object* Template::root() const {
    if (root_) return root_;
    std::vector<AssetFault> faults;
    if (build(faults)) return root_;
    std::string why = "template '" + path_ + "' cannot be built";
    for (std::size_t i = 0; i < faults.size() && i < 3; ++i) why += (i ? "; " : ": ") + faults[i].line();
    if (faults.size() > 3) why += "; and " + std::to_string(faults.size() - 3) + " more";
    throw EngineError(why);
}

// Three states: root_ set means built, build_ set means still deferred, neither means that the
// build failed or is running right now. Faults are added to the caller's list, and a failed build
// gives the same faults again on each later call.
bool Template::build(std::vector<AssetFault>& faults) const {
    if (root_) return true;
    if (!build_) {
        // A finished failure leaves at least one fault in faults_, so an empty list here means
        // that the build further up the call stack has come back to this template.
        if (faults_.empty()) faults.push_back({path_, "", "template is used while it is being built"});
        faults.insert(faults.end(), faults_.begin(), faults_.end());
        return false;
    }
    // The builder is taken out before it runs: a template that reaches itself then finds build_
    // empty and gets a fault instead of endless recursion. File text held by the builder is freed
    // when this call ends.
    const Builder build = std::move(build_);
    build_ = nullptr;
    std::vector<AssetFault> got;
    const Tree tree = build(got);
    if (!tree.root) {
        // A build that failed without giving a reason still gets one fault, as the test for a
        // running build relies on faults_ not being empty after a failure.
        faults_ = got.empty() ? std::vector<AssetFault>{{path_, "", "template cannot be built"}} : std::move(got);
        faults.insert(faults.end(), faults_.begin(), faults_.end());
        return false;
    }
    root_ = tree.root;
    height_ = tree.height;
    count_ = tree.count;
    return true;
}

// alive_ holds a pointer to this database, and deferred templates keep only a weak reference to
// it. When the database goes, the reference expires and a template used later can tell.
AssetDB::AssetDB(std::string rootDir) : alive_(std::make_shared<AssetDB*>(this)), root_(std::move(rootDir)) {}
AssetDB::~AssetDB() = default;

// The result points into jsonCache_ and is good only as long as that entry stays there. A file
// that cannot be read or parsed is not cached, so the next call tries again and reports again. The
// path is not checked here; callers do that first.
const nlohmann::json* AssetDB::readJson(const std::string& path, std::vector<AssetFault>& faults) {
    if (auto it = jsonCache_.find(path); it != jsonCache_.end()) return &it->second;
    nlohmann::json parsed;
    JsonReadError error;
    if (!readJsonFile((fs::path(root_) / path).string(), parsed, error)) {
        faults.push_back({path, error.jsonPath, error.what});
        return nullptr;
    }
    return &(jsonCache_[path] = std::move(parsed));
}

// Returns how many documents were held. Every pointer given out by readJson ends here, so it must
// not run while a file is being loaded. Until it runs, a changed scene or build list goes
// unnoticed once it has been parsed.
std::size_t AssetDB::dropParsedFiles() {
    const std::size_t n = jsonCache_.size();
    jsonCache_.clear();
    return n;
}

// Puts a fresh list in place before reading, so a failure leaves an empty or partial list and not
// the previous one. False means that at least one fault was added; the good entries are still
// usable.
bool AssetDB::loadBuildList(std::vector<AssetFault>& faults) {
    auto parsed = std::make_shared<BuildList>();
    list_ = parsed;
    std::vector<std::string>& scenes = parsed->scenes;
    const nlohmann::json* jp = readJson("build.json", faults);
    if (!jp) return false;
    const nlohmann::json& j = *jp;
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
        faults.push_back({"build.json", "/scenes", "expected a list of scene paths"});
        return false;
    }
    const nlohmann::json& list = j["scenes"];
    if (list.size() > kMaxBuildScenes) {
        faults.push_back({"build.json", "/scenes",
                          "a build list of " + std::to_string(list.size()) + " scenes is too long (at most " +
                              std::to_string(kMaxBuildScenes) + ")"});
        // The oversized document would otherwise stay in memory in the cache.
        jsonCache_.erase("build.json");
        return false;
    }
    // The caller's list may already hold faults from elsewhere, so success is judged by whether it
    // grew.
    const std::size_t before = faults.size();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& e = list[i];
        const std::string at = "/scenes/" + std::to_string(i);
        if (!e.is_string() || !safePath(e.get<std::string>())) {
            faults.push_back({"build.json", at, "expected a relative scene path"});
            continue;
        }
        const std::string& path = e.get_ref<const std::string&>();
        // A scene is opened by its name: two entries of one name would leave one unreachable.
        const std::string name = fs::path(path).stem().string();
        // The index counts accepted scenes, not places in the JSON list: in ["scenes/a.json", 5,
        // "scenes/b.json"] the second entry is refused and b gets index 1. emplace leaves an
        // existing name alone, so of two scenes with one name the first stays.
        if (!parsed->index.emplace(name, static_cast<int>(scenes.size())).second) {
            std::string why = "a second scene named '" + name;
            why += "' ('" + path + "')";
            faults.push_back({"build.json", at, why});
            continue;
        }
        scenes.push_back(path);
    }
    return faults.size() == before;
}

// The name is the file name without folder and extension: "scenes/intro.json" gives "intro". An
// index outside the list is answered, not thrown.
std::string AssetDB::sceneName(int index) const {
    if (index < 0 || index >= sceneCount()) return "";
    return fs::path(list_->scenes[static_cast<std::size_t>(index)]).stem().string();
}

// Gives -1 for a name that is not in the list; the field check in resolveFields depends on that.
int AssetDB::sceneIndex(const std::string& name) const {
    const auto it = list_->index.find(name);
    return it == list_->index.end() ? -1 : it->second;
}

// ---- one file -----------------------------------------------------------------------------

class FileLoader : public LoadContext {
public:
    // One loader serves one file. The database and the fault list are held by reference and must
    // outlive it. There is no destructor that frees the objects, so whoever runs the loader must
    // either take over roots or call discard.
    FileLoader(AssetDB& db, std::string file, std::vector<AssetFault>& faults)
        : db_(db), file_(std::move(file)), faults_(faults) {}

    // A field value waiting for the second pass. The value points into the parsed document, which
    // must therefore stay in place until resolveFields has run. The path is a copy, since the walk
    // has moved on by then.
    struct Assignment {
        Component* component;
        const FieldInfo* field;
        const nlohmann::json* value;
        std::string path;
    };

    std::vector<Object*> roots;
    // Kept in the order in which the file was walked, and loaded in that order.
    std::vector<Assignment> assignments;
    Pools* pools = nullptr; ///< where a scene's objects are made (templates' stay on the heap)
    // Faults that count against this file, including those found in the assets it names. The
    // shared list may also hold faults of earlier files, so its size cannot tell whether this load
    // went well.
    std::size_t faultCount = 0;

    // The JSON path is kept as one string, grown and cut back as the walk goes in and out.
    const std::string& jsonPath() const { return path_; }
    // The old length is remembered rather than searching for the last slash later, because a key
    // can contain slashes itself: an override key "Arm/Hand" has to go away as one step.
    void push(const std::string& k) override {
        marks_.push_back(path_.size());
        path_ += '/';
        path_ += k;
    }
    // Needs a matching push; on an empty stack it would read past the end of marks_.
    void pop() override {
        path_.resize(marks_.back());
        marks_.pop_back();
    }
    // Records the fault and lets the walk go on, so one load can report many problems. The caller
    // decides at the end by faultCount.
    void fail(const std::string& what) override {
        faults_.push_back({file_, jsonPath(), what});
        ++faultCount;
    }

    // Paths start at a root's name, and objects inside instances are found too, since their copies
    // hang in the same tree. It gives a full answer only after the first pass.
    Object* resolveObject(const std::string& path) override {
        Object* o = AssetDB::findPath(roots, path);
        if (!o) fail("missing reference: no object '" + path + "' in this file");
        return o;
    }

    // A field's asset; a template the manifest vouches for may come deferred.
    std::shared_ptr<void> loadAsset(std::type_index kind, const std::string& path) override {
        return asset(kind, path, true);
    }
    // With mayDefer false a template comes back already built, as copying an instance needs; a
    // field only stores the template and can take it unbuilt.
    std::shared_ptr<void> asset(std::type_index kind, const std::string& path, bool mayDefer) {
        const std::size_t before = faults_.size();
        // Noted even when the load then fails. manifestText writes these lists as the files that
        // each template uses, and takes out repeats there.
        if (db_.checking_) db_.uses_[file_].push_back(path);
        auto a = kind == std::type_index(typeid(Template))
                     ? db_.templateAsset(path, faults_, file_, jsonPath(), mayDefer)
                     : db_.loadAsset(kind, path, faults_, file_, jsonPath());
        // Faults of the asset itself were added to the shared list without going through fail, so
        // they are counted here by how much the list grew.
        faultCount += faults_.size() - before;
        return a;
    }

    // Builds one object (or instance) under parent, depth levels down from the file's roots.
    Object* buildObject(const nlohmann::json& j, Object* parent, int depth = 1) {
        // Roots are at depth 1, so exactly kMaxObjectDepth levels are allowed. The test also
        // bounds the recursion of this method on a deeply nested file.
        if (depth > kMaxObjectDepth) {
            fail("objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
            return nullptr;
        }
        if (!j.is_object()) {
            fail("expected an object, got " + schema::jsonKind(j));
            return nullptr;
        }
        // One pass over the keys finds the known ones (and refuses the rest).
        enum Key { kName, kTag, kActive, kTransform, kComponents, kChildren, kInstance, kOverrides, kKeys };
        // The order must be that of the enum above, because the position found here is used as the
        // index into the table of values.
        static const char* const keys[kKeys] = {"name",       "tag",      "active",   "transform",
                                                "components", "children", "instance", "overrides"};
        // A key that the file does not give stays null, and its step below is skipped.
        const nlohmann::json* at[kKeys] = {};
        for (auto it = j.begin(); it != j.end(); ++it) {
            const auto k = std::find_if(std::begin(keys), std::end(keys), [&](const char* n) { return it.key() == n; });
            if (k != std::end(keys)) {
                at[k - std::begin(keys)] = &*it;
            } else {
                push(it.key());
                fail("unknown key '" + it.key() + "'");
                pop();
            }
        }
        Object* o = nullptr;
        if (at[kInstance]) {
            push("instance");
            std::string tpath;
            if (!at[kInstance]->is_string()) {
                fail("expected a template path");
            } else {
                tpath = at[kInstance]->get<std::string>();
                // An instance is copied now, so its template is built now.
                auto t = std::static_pointer_cast<Template>(asset(typeid(Template), tpath, false));
                // The template's root takes the instance's own level, hence the minus one: a
                // template of height 4 instanced at depth 3 fills levels 3 to 6. A null t has
                // already been reported by asset.
                if (t && depth - 1 + t->height() > kMaxObjectDepth) {
                    fail("objects nested deeper than " + std::to_string(kMaxObjectDepth) +
                         " levels (with the template's " + std::to_string(t->height()) + ")");
                } else if (t && count + t->objectCount() > kMaxSceneObjects) {
                    // Counted before the copy: a chain of templates that each instance the next
                    // twice doubles at every step.
                    tooMany(std::to_string(count) + " so far and " + std::to_string(t->objectCount()) + " in '" +
                            tpath + "', through " + db_.templateChain(tpath));
                } else if (t) {
                    // The whole template counts at once: with 90 objects so far and 20 in the
                    // template, count becomes 110. This total is passed on as the objectCount of a
                    // template that contains the instance.
                    count += t->objectCount();
                    o = copyInstance(*t);
                    height = std::max(height, depth - 1 + t->height());
                    instanceTemplates_.push_back(t);
                }
            }
            pop();
            // Without its instance the entry is dropped whole. Its components, children and
            // overrides are not looked at, so faults in them show up only once the template loads.
            if (!o) return nullptr;
        } else {
            // This object would be one more, so the limit is already reached at equality. After
            // that the walk goes on but makes no more plain objects.
            if (count >= kMaxSceneObjects) {
                tooMany("in this file");
                return nullptr;
            }
            ++count;
            o = Object::make("Object", pools);
            if (origins_) (*origins_)[AssetDB::originKey(*o)] = {ObjectRef(o), file_};
        }
        height = std::max(height, depth);
        if (parent)
            o->transform().setParent(parent, false);
        else
            roots.push_back(o);

        // The steps from here run in a fixed order, whatever the order of keys in the file. For an
        // instance they change the copy and not the template, and a key that is left out keeps the
        // template's value.
        if (at[kName]) {
            push("name");
            std::string n;
            // Set only if the value could be read; otherwise the fault is recorded and the old
            // name stays.
            if (schema::readString(*at[kName], n, *this)) o->setName(n);
            pop();
        }
        if (at[kTag]) {
            push("tag");
            std::string t;
            if (schema::readString(*at[kTag], t, *this)) o->setTag(t);
            pop();
        }
        if (at[kActive]) {
            push("active");
            bool a = true;
            if (schema::readBool(*at[kActive], a, *this)) o->setActive(a);
            pop();
        }
        if (at[kTransform]) {
            push("transform");
            readTransform(*at[kTransform], *o);
            pop();
        }
        if (at[kComponents]) {
            push("components");
            schema::forEachArray(*at[kComponents], *this, [&](const nlohmann::json& c) { buildComponent(c, *o); });
            pop();
        }
        if (at[kChildren]) {
            push("children");
            schema::forEachArray(*at[kChildren], *this, [&](const nlohmann::json& c) { buildObject(c, o, depth + 1); });
            pop();
        }
        // Comes last so that the components and children added by this same entry can be found
        // too, and so that overrides are queued after the fields of its components.
        if (at[kOverrides]) {
            push("overrides");
            if (!at[kInstance])
                fail("overrides are only for instances of a template");
            else
                readOverrides(*at[kOverrides], *o);
            pop();
        }
        return o;
    }

    // Applied at once instead of being queued, because these values refer to no other object.
    // Works on whatever transform the object has now, which for an instance is the one copied from
    // the template.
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
                // Read into zeros and not into the present angles, unlike position and scale:
                // whatever load leaves untouched becomes 0 here.
                Vec3 v{0, 0, 0};
                FieldTraits<Vec3>::load(v, *it, *this);
                o.transform().setLocalEulerAngles(v);
            } else if (it.key() == "scale") {
                // A single number scales all three axes alike: 2 gives (2, 2, 2).
                if (it->is_number()) {
                    float s = 1;
                    if (schema::readFloat(*it, s, *this)) o.transform().setLocalScale({s, s, s});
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

    // Only finds the field and queues its value; nothing is loaded yet, as the value may name an
    // object that has not been made. In a component "type" names the class and is skipped. In an
    // override the class is the key outside, so "type" is looked up like other fields.
    void queueFields(const nlohmann::json& c, Component& comp, bool skipType) {
        const ClassInfo& info = comp.classInfo();
        for (auto it = c.begin(); it != c.end(); ++it) {
            if (skipType && it.key() == "type") continue;
            const FieldInfo* f = info.field(it.key());
            push(it.key());
            if (!f)
                fail("unknown field '" + it.key() + "' of " + info.name);
            else
                assignments.push_back({&comp, f, &*it, jsonPath()});
            pop();
        }
    }

    void buildComponent(const nlohmann::json& c, Object& o) {
        if (!c.is_object()) {
            fail("expected a component {\"type\": ...}, got " + schema::jsonKind(c));
            return;
        }
        // Without a type there is no class to look fields up in, so the component's other keys are
        // not examined.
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
        // The component exists from here on with its starting values; a field the file does not
        // mention keeps them.
        Component& comp = o.addComponent(*info);
        queueFields(c, comp, true);
    }

    // Changes components the instance already has and never adds any. A path that matches no
    // object or a class the object lacks is a fault, so a renamed part of a template shows up in
    // the files that override it.
    void readOverrides(const nlohmann::json& ov, Object& inst) {
        if (!ov.is_object()) {
            fail("expected {\"<path>\": {\"<Class>\": {fields}}}");
            return;
        }
        for (auto it = ov.begin(); it != ov.end(); ++it) {
            push(it.key());
            // Paths leave out the instance's own root: "Arm/Hand" starts at its children, and the
            // empty key means the root itself.
            Object* target = it.key().empty() ? &inst : AssetDB::findPath(inst.transform().children(), it.key());
            if (!target) {
                fail("no object '" + it.key() + "' in the instance");
                pop();
                continue;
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
                if (!info)
                    fail("unknown type '" + ct.key() + "'");
                else if (!comp)
                    fail("'" + target->name() + "' has no " + ct.key() + " to override");
                else if (!ct->is_object())
                    fail("expected the fields to override");
                else
                    queueFields(*ct, *comp, false);
                pop();
            }
            pop();
        }
    }

    // The second pass, to be run once after all buildObject calls and while the parsed document is
    // still there. A fault does not stop it.
    void resolveFields() {
        for (auto& a : assignments) {
            path_ = a.path; // kept: the class checks below report at the component's path
            marks_.clear();
            a.field->load(*a.component, *a.value, *this);
            // The field is read back from the component after loading, so what is compared is the
            // name it really holds. This happens only when a build list was set.
            if (scenes_ && a.field->kind == FieldKind::SceneName) {
                const std::string name = a.field->text(*a.component);
                if (scenes_->sceneIndex(name) < 0) fail("scene '" + name + "' is not in the build list");
            }
        }
        // The class checks of every component given fields here, at the component's path
        // (its first field's path less the field name).
        // The rules of a finishable level too while checking.
        std::unordered_set<const Component*> checked;
        // A separate loop, because a check may look at several fields of a component and must see
        // them all loaded. A component with many fields is checked once, and one that was given no
        // fields by this file is not checked here.
        for (auto& a : assignments) {
            const ClassInfo& info = a.component->classInfo();
            if ((info.checks.empty() && (info.rules.empty() || !db_.checking_)) || !checked.insert(a.component).second)
                continue;
            // For example "/objects/0/components/1/speed" becomes "/objects/0/components/1".
            path_ = a.path.substr(0, a.path.rfind('/'));
            for (auto& check : info.checks)
                if (std::string fault = check(*a.component); !fault.empty()) fail(fault);
            if (db_.checking_)
                for (auto& rule : info.rules)
                    if (std::string fault = rule(*a.component); !fault.empty()) fail(fault);
        }
        path_.clear();
        marks_.clear();
    }

    // Used when a load has failed. The queued assignments are of no use afterwards, so
    // resolveFields must not run again on this loader.
    void discard() {
        for (Object* r : roots) delete r;
        roots.clear();
    }

    /// Scene names are checked against this build list (the asset checker sets it).
    void checkSceneNames(const AssetDB* scenes) { scenes_ = scenes; }
    /// Where each object built comes from (the checker's map, or null).
    void recordOrigins(AssetDB::Origins* origins) { origins_ = origins; }

    /// Levels of objects below the file's roots, instanced templates included.
    int height = 0;
    /// Objects built so far, instanced templates' included.
    long long count = 0;

private:
    AssetDB& db_;
    std::string file_;
    std::vector<AssetFault>& faults_;
    std::string path_;
    // The length of path_ before each open push, innermost last.
    std::vector<std::size_t> marks_;
    // Keeps each instanced template alive for as long as the loader lives.
    std::vector<std::shared_ptr<Template>> instanceTemplates_;
    const AssetDB* scenes_ = nullptr;
    AssetDB::Origins* origins_ = nullptr;

    // Once the limit is passed, each further object would report it again; only the first report
    // is kept.
    bool tooMany_ = false;
    // One fault per file for a file past kMaxSceneObjects.
    void tooMany(const std::string& how) {
        if (tooMany_) return;
        tooMany_ = true;
        fail("more than " + std::to_string(kMaxSceneObjects) + " objects: " + how);
    }

    // A copy of the template's tree; its objects come from the template's file (or the files
    // of templates instanced inside it).
    Object* copyInstance(const Template& t) {
        // Origins are recorded only while checking; a normal load makes the copy without the map
        // from originals to copies.
        if (!origins_) return copyTree(*t.root(), t.root()->name(), nullptr, pools);
        CloneMap map;
        Object* o = copyTree(*t.root(), t.root()->name(), &map, pools);
        for (auto& [original, copy] : map.objects) {
            // If the original was itself copied from an inner template, its recorded file is
            // passed on; otherwise the object belongs to this template's file. Nested instances so
            // keep the file they were written in.
            auto it = origins_->find(AssetDB::originKey(*original));
            (*origins_)[AssetDB::originKey(*copy)] = {ObjectRef(copy),
                                                      it != origins_->end() ? it->second.file : t.path()};
        }
        return o;
    }
};

// ---- templates, scenes and assets ------------------------------------------------------------

std::shared_ptr<Template> AssetDB::loadTemplate(const std::string& path, std::vector<AssetFault>& faults,
                                                bool mayDefer) {
    // The cheapest answers come first: the cache, then what is known to be bad, then the manifest,
    // and only then a real build. A template found here with mayDefer may still be unbuilt, and
    // its faults appear when root() or build() is called.
    if (auto it = templates_.find(path); it != templates_.end()) {
        std::shared_ptr<Template> t = it->second; // a failed deferred build drops the entry
        if (!mayDefer && !t->build(faults)) return nullptr;
        return t;
    }
    if (auto why = pathProblem(path); !why.empty()) {
        faults.push_back({path, "", why});
        return nullptr;
    }
    // A template enters templates_ only once it is built, so A using B using A arrives here while
    // A is still on the list. A deferred template is in templates_ already; there Template::build
    // notices the loop.
    if (std::find(loadingTemplates_.begin(), loadingTemplates_.end(), path) != loadingTemplates_.end()) {
        faults.push_back({path, "", "template instances itself (a cycle)"});
        return nullptr;
    }
    // While checking, a template that failed is not built again for each file that names it.
    if (auto it = failedTemplates_.find(path); it != failedTemplates_.end()) {
        faults.insert(faults.end(), it->second.begin(), it->second.end());
        return nullptr;
    }
    // Checked clean by the build and unchanged since: parsed and built when first used.
    auto deferred = [&](std::optional<std::string> bytes) {
        // If the bytes were read for hashing they travel with the template, so what is built later
        // is what was vouched for, even if the file changes meanwhile. Without them the file is
        // read at first use.
        auto t = std::make_shared<Template>(
            path, [alive = std::weak_ptr<AssetDB*>(alive_), path, text = std::move(bytes)](std::vector<AssetFault>& f) {
                // The template may be held by others longer than the database lives; then the lock
                // fails and the build ends in a fault instead of using a dead pointer.
                const auto db = alive.lock();
                if (!db) {
                    f.push_back({path, "", "template used after its assets database was closed"});
                    return Template::Tree{};
                }
                return (*db)->buildDeferred(path, text ? &*text : nullptr, f);
            });
        templates_[path] = t;
        return t;
    };
    // Unchanged by its stamp: not even read until first use.
    if (mayDefer && stampedFor(path)) return deferred(std::nullopt);
    std::string bytes;
    JsonReadError error;
    const bool read = readRegularFile((fs::path(root_) / path).string(), bytes, error);
    // Reached when the stamp does not settle it, for instance after the folder was copied and got
    // new times. Equal content still spares parsing and building now.
    if (read && mayDefer && vouchedFor(path, bytes)) return deferred(std::move(bytes));
    nlohmann::json doc;
    if (!read || !parseJsonText(bytes, doc, error)) {
        faults.push_back({path, error.jsonPath, error.what});
        return nullptr;
    }
    // The document is only needed while the template is built.
    jsonCache_.erase(path);
    // Marks where this template's faults begin, so that those already in the caller's list are not
    // stored under its name.
    const std::size_t before = faults.size();
    const Template::Tree tree = buildTemplate(path, doc, faults);
    if (!tree.root) {
        if (checking_)
            failedTemplates_[path].assign(faults.begin() + static_cast<std::ptrdiff_t>(before), faults.end());
        return nullptr;
    }
    // Reached only without faults, so templates_ holds built or deferred templates and no broken
    // ones from here.
    auto t = std::make_shared<Template>(path, tree.root, tree.height, tree.count);
    templates_[path] = t;
    return t;
}

// Gives a tree with a null root on any fault; partial trees are not returned. On success the
// objects pass to the caller, together with the height and count that instances of this template
// are measured by.
Template::Tree AssetDB::buildTemplate(const std::string& path, const nlohmann::json& j,
                                      std::vector<AssetFault>& faults) {
    // The list must be popped on the way out, or the next use of this path would be taken for a
    // cycle. It also supplies the chain of names in the message about too many objects.
    loadingTemplates_.push_back(path);
    FileLoader L(*this, path, faults);
    prepare(L);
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
    // A failed "object" entry leaves no root at all, and the caller counts on exactly one.
    if (L.faultCount > 0 || L.roots.size() != 1) {
        L.discard();
        return {};
    }
    return {L.roots.front(), L.height, L.count};
}

// Runs at the first use of a deferred template, with the bytes kept from hashing or, if text is
// null, with the file as it is now. A failed read leaves text null and so ends in the same fault
// branch as a parse error.
Template::Tree AssetDB::buildDeferred(const std::string& path, const std::string* text,
                                      std::vector<AssetFault>& faults) {
    nlohmann::json doc;
    JsonReadError error;
    Template::Tree tree;
    std::string bytes;
    if (!text && readRegularFile((fs::path(root_) / path).string(), bytes, error)) text = &bytes;
    if (!text || !parseJsonText(*text, doc, error))
        faults.push_back({path, error.jsonPath, error.what});
    else
        tree = buildTemplate(path, doc, faults);
    // A failed build is not kept: the next scene that names the path loads and checks it afresh.
    if (!tree.root) templates_.erase(path);
    return tree;
}

std::shared_ptr<void> AssetDB::templateAsset(const std::string& path, std::vector<AssetFault>& faults,
                                             const std::string& fromFile, const std::string& jsonPath, bool mayDefer) {
    if (auto why = pathProblem(path); !why.empty()) {
        faults.push_back({fromFile, jsonPath, why});
        return nullptr;
    }
    std::error_code ec;
    // Tested here so that a missing file is reported at the place that names it. A template
    // already known is not looked up on disk again.
    if (!templates_.count(path) && !fs::exists(fs::path(root_) / path, ec)) {
        faults.push_back({fromFile, jsonPath, "template '" + path + "' not found"});
        return nullptr;
    }
    // Collected apart so that they go in before the fault of the naming file, whose message points
    // back to them.
    std::vector<AssetFault> inner;
    auto t = loadTemplate(path, inner, mayDefer);
    if (!t) {
        faults.insert(faults.end(), inner.begin(), inner.end());
        faults.push_back({fromFile, jsonPath, "template '" + path + "' is broken (see above)"});
    }
    return t;
}

// Finds the asset in the cache or has the loader of its kind read it. Faults carry the place that
// asked for the asset, so a missing file named in three places gives three faults.
std::shared_ptr<void> AssetDB::loadAsset(std::type_index kind, const std::string& path, std::vector<AssetFault>& faults,
                                         const std::string& fromFile, const std::string& jsonPath) {
    if (auto why = pathProblem(path); !why.empty()) {
        faults.push_back({fromFile, jsonPath, why});
        return nullptr;
    }
    if (kind == std::type_index(typeid(Template))) return templateAsset(path, faults, fromFile, jsonPath, true);
    std::error_code ec;
    // Kind and path together are the key, so one file can be held as two kinds of asset.
    if (auto it = cache_.find({kind, path}); it != cache_.end()) return it->second;
    auto l = loaders_.find(kind);
    if (l == loaders_.end()) {
        faults.push_back({fromFile, jsonPath, "no loader for the asset '" + path + "'"});
        return nullptr;
    }
    const fs::path full = fs::path(root_) / path;
    const fs::file_status st = fs::status(full, ec);
    if (!fs::exists(st)) {
        faults.push_back({fromFile, jsonPath, "missing asset '" + path + "'"});
        return nullptr;
    }
    if (!fs::is_regular_file(st)) { // a FIFO would block the loader
        faults.push_back({fromFile, jsonPath, "asset '" + path + "' is not a regular file"});
        return nullptr;
    }
    std::string error;
    auto a = l->second(full.string(), error);
    if (!a) {
        faults.push_back({fromFile, jsonPath, "asset '" + path + "': " + (error.empty() ? "cannot be read" : error)});
        return nullptr;
    }
    // Only a success is cached; a failed asset is tried again by the next reference.
    cache_[{kind, path}] = a;
    return a;
}

// Serves the message about too many objects and shows how the load got there, such as
// "scenes/a.json > props/x.json > props/y.json".
std::string AssetDB::templateChain(const std::string& last) const {
    std::string chain = building_.empty() ? "" : building_ + " > ";
    for (const std::string& t : loadingTemplates_) chain += t + " > ";
    return chain + last;
}

// Either gives all the scene's objects or none: on a fault the objects are deleted and the
// caller's roots are left as they were. On success the caller owns them.
bool AssetDB::buildSceneFile(const std::string& path, std::vector<Object*>& roots, std::vector<AssetFault>& faults,
                             Pools* pools) {
    if (auto why = pathProblem(path); !why.empty()) {
        faults.push_back({path, "", why});
        return false;
    }
    // Names the scene in templateChain. The guard below clears it on every way out, including the
    // early returns.
    building_ = path;
    struct Done {
        std::string& s;
        ~Done() { s.clear(); }
    } done{building_};
    // The document stays in the cache after the load, so opening the same scene again does not
    // read the file again.
    const nlohmann::json* jp = readJson(path, faults);
    if (!jp) return false;
    const nlohmann::json& j = *jp;
    FileLoader L(*this, path, faults);
    L.pools = pools;
    prepare(L);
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

// The index is the one loadBuildList gave out. On failure error holds one line per fault; on
// success it is not touched.
bool AssetDB::buildScene(int index, std::vector<Object*>& roots, std::string& error, Pools* pools) {
    if (index < 0 || index >= sceneCount()) {
        error = "scene at build index " + std::to_string(index) + " is not in the build list";
        return false;
    }
    std::vector<AssetFault> faults;
    if (buildSceneFile(list_->scenes[static_cast<std::size_t>(index)], roots, faults, pools)) return true;
    error.clear();
    for (auto& f : faults) error += (error.empty() ? "" : "\n") + f.line();
    return false;
}

// Gives a loader what only a check needs: the build list to test scene names against and the map
// of origins. Otherwise both stay null and those steps are skipped.
void AssetDB::prepare(FileLoader& L) {
    if (!checking_) return;
    L.checkSceneNames(this);
    L.recordOrigins(&origins_);
}

// Climbs from the object to its parents until one has a recorded file, so an object added below a
// known one is put down to that one's file.
std::string AssetDB::originOf(const Object& o) const {
    for (const Object* cur = &o; cur; cur = cur->transform().parent()) {
        if (auto it = origins_.find(originKey(*cur)); it != origins_.end()) return it->second.file;
        // A copy made while the game runs: the template whose root it copies.
        const std::string& n = cur->name();
        static const std::string kClone = "(Clone)";
        // The name must be longer than the suffix, so something is left to compare:
        // "Bullet(Clone)" is matched against templates whose root is called "Bullet". Unbuilt
        // templates are passed over, as asking for their root would build them and could throw.
        if (n.size() > kClone.size() && n.compare(n.size() - kClone.size(), kClone.size(), kClone) == 0) {
            const std::string base = n.substr(0, n.size() - kClone.size());
            for (auto& [path, t] : templates_)
                if (t && t->built() && t->root()->name() == base) return path;
        }
    }
    return "";
}

// Loads everything the folder holds and keeps no scene. What it loads stays in the caches, and the
// uses it records are what manifestText needs.
std::vector<AssetFault> AssetDB::checkAll() {
    std::vector<AssetFault> faults;
    const fs::path root(root_);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        faults.push_back(
            {root_, "", fs::exists(root, ec) ? "the assets folder is not a folder" : "no assets folder here"});
        return faults;
    }
    // Put back at the end rather than set to false, in case a check was already going on.
    const bool wasChecking = checking_;
    checking_ = true;
    loadBuildList(faults);
    // A copy, since scenes found in the folder but not in the build list are added to it below.
    std::vector<std::string> scenes = list_->scenes;
    std::unordered_set<std::string> listed(scenes.begin(), scenes.end());
    std::vector<std::string> templates, others;
    const auto end = fs::recursive_directory_iterator();
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->is_directory(sec)) continue;
        const std::string rel = it->path().lexically_relative(root).generic_string();
        // A pipe, a device or a link that leads nowhere is reported here and never opened.
        if (!it->is_regular_file(sec)) {
            faults.push_back({rel, "", "not a regular file"});
            continue;
        }
        // Already read by loadBuildList above.
        if (rel == "build.json") continue;
        if (it->path().extension() == ".json") {
            // The folder decides what a JSON file is: "scenes/a.json" is checked as a scene,
            // "props/a.json" as a template.
            if (rel.rfind("scenes/", 0) == 0) {
                if (listed.insert(rel).second) scenes.push_back(rel);
            } else {
                templates.push_back(rel);
            }
        } else {
            others.push_back(rel);
        }
    }
    if (ec) faults.push_back({root_, "", "cannot list the folder: " + ec.message()});
    // Directory order differs between systems; sorting keeps the order of these two groups the
    // same everywhere.
    std::sort(templates.begin(), templates.end());
    std::sort(others.begin(), others.end());
    for (const auto& s : scenes) {
        std::vector<Object*> roots;
        if (buildSceneFile(s, roots, faults))
            for (Object* r : roots) delete r;
    }
    for (const auto& t : templates) {
        std::vector<AssetFault> inner;
        // While checking, the manifest is not consulted, so a template not loaded before is built
        // and its faults show now. One that a scene has already built comes from the cache.
        loadTemplate(t, inner);
        faults.insert(faults.end(), inner.begin(), inner.end());
    }
    // Every other file whose kind has a loader is read once.
    for (const auto& o : others) {
        auto k = extensions_.find(fs::path(o).extension().string());
        if (k != extensions_.end()) loadAsset(k->second, o, faults, o, "");
    }
    checking_ = wasChecking;
    // A broken template repeats its faults for each file that uses it; the report shows each once.
    return uniqueFaults(faults);
}

// ---- the manifest ---------------------------------------------------------------------------

std::uint64_t AssetDB::fingerprint() const {
    // What loads depend on beyond the class descriptions: the asset kinds this database reads.
    std::string kinds;
    // The name of a type is up to the compiler, so a manifest may be refused by a program built
    // with another one. The files are then loaded the ordinary way.
    for (auto& [ext, kind] : extensions_) kinds += ext + "=" + kind.name() + ";";
    return schemaFingerprint(kinds);
}

// Read at most once. manifestState_ is 0 before the first try, -1 when there is no usable manifest
// and 1 when there is one.
const AssetManifest* AssetDB::manifest() {
    if (manifestState_ == 0) {
        manifestState_ = -1;
        std::string text;
        JsonReadError error;
        const std::string file = (fs::path(root_) / kAssetManifest).string();
        // A manifest made with other class descriptions or asset kinds is ignored, since its
        // hashes say nothing about whether the files still pass today's checks.
        if (readRegularFile(file, text, error) && manifest_.parse(text) && manifest_.fingerprint == fingerprint()) {
            manifestState_ = 1;
            manifestTime_ = stampOf(file).mtime;
            // The build's stamps, when the folder has them, written after the files were hashed.
            const std::string stampsFile = assetStampsFile(root_);
            AssetManifest stamps;
            std::string stampsText;
            JsonReadError stampsError;
            // Stamps only speed things up: if they are missing or do not fit, the hashes still
            // hold.
            if (readRegularFile(stampsFile, stampsText, stampsError) && stamps.parse(stampsText) &&
                manifest_.takeStamps(stamps))
                manifestTime_ = std::max(manifestTime_, stampOf(stampsFile).mtime);
        } else {
            // A refused file may have been parsed already, so its content is thrown away.
            manifest_ = {};
        }
    }
    return manifestState_ == 1 ? &manifest_ : nullptr;
}

// Size and time in nanoseconds of a regular file: 2 s and 5 ns give 2000000005. Anything else
// gives the default stamp, which unchanged recognises by its negative size.
AssetDB::Stamp AssetDB::stampOf(const std::string& fullPath) {
    struct stat st {};
    if (::stat(fullPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {static_cast<long long>(st.st_size),
            static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec, false};
}

// The file must be strictly older than the manifest. One written in the same tick could have
// changed after it was hashed, so then the content has to decide. Entries without a stamp have a
// negative size and do not match.
bool AssetDB::stampMatches(const AssetManifest::Entry& e, const Stamp& now) const {
    return e.size >= 0 && now.size == e.size && now.mtime == e.mtime && now.mtime < manifestTime_;
}

// Answers without reading the template itself. The files it uses must be unchanged too, as a
// template that passed may fail when one of them changes.
bool AssetDB::stampedFor(const std::string& path) {
    if (!useManifest_ || checking_) return false;
    const AssetManifest* m = manifest();
    if (!m) return false;
    const auto it = m->files.find(path);
    return it != m->files.end() && stampMatches(it->second, stampOf((fs::path(root_) / path).string())) &&
           usesUnchanged(it->second, 0);
}

// Stops at the first changed file. Each step adds one to the depth that unchanged limits, so lists
// that lead back to themselves end in false instead of running forever.
bool AssetDB::usesUnchanged(const AssetManifest::Entry& e, int depth) {
    for (const std::string& used : e.uses)
        if (!unchanged(used, depth + 1)) return false;
    return true;
}

// The same promise as stampedFor, but by the content already read. During a check both say no, so
// that everything is really built.
bool AssetDB::vouchedFor(const std::string& path, const std::string& bytes, int depth) {
    if (!useManifest_ || checking_) return false;
    const AssetManifest* m = manifest();
    if (!m) return false;
    const auto it = m->files.find(path);
    return it != m->files.end() && contentHash(bytes) == it->second.hash && usesUnchanged(it->second, depth);
}

// Looks into manifest_ directly, so manifest() must have succeeded before; stampedFor and
// vouchedFor see to that. A file that is missing, or that the manifest does not list, counts as
// changed.
bool AssetDB::unchanged(const std::string& path, int depth) {
    if (depth > kMaxObjectDepth || !safePath(path)) return false; // no manifest the build writes goes so deep
    const std::string full = (fs::path(root_) / path).string();
    Stamp now = stampOf(full);
    if (now.size < 0) return false;
    const auto entry = manifest_.files.find(path);
    if (entry == manifest_.files.end()) return false;
    Stamp& known = unchanged_[path];
    if (known.size != now.size || known.mtime != now.mtime) {
        // Read once per change of size or time, and not at all while the manifest's stamp holds;
        // the files it uses are looked at every time.
        std::string bytes;
        JsonReadError error;
        // The cheap stamp is tried first and the file is hashed only if that fails. A negative
        // answer is remembered as well and stands until the size or time changes.
        now.ok = stampMatches(entry->second, now) ||
                 (readRegularFile(full, bytes, error) && contentHash(bytes) == entry->second.hash);
        known = now;
    }
    return known.ok && usesUnchanged(entry->second, depth);
}

// Lists only templates that were built and assets that were loaded, so it is meant to follow
// checkAll. The uses are recorded only during a check; without one the entries would name none.
std::string AssetDB::manifestText(bool withStamps) const {
    AssetManifest m;
    m.fingerprint = fingerprint();
    auto add = [&](const std::string& path) {
        std::string bytes;
        JsonReadError error;
        const std::string full = (fs::path(root_) / path).string();
        // Taken before and after the read. If the file was written in between, the entry keeps its
        // hash but gets no stamp, and later loads must compare the content.
        const Stamp before = stampOf(full);
        if (!readRegularFile(full, bytes, error)) return;
        const Stamp after = stampOf(full);
        AssetManifest::Entry& e = m.files[path];
        e.hash = contentHash(bytes);
        if (before.size == after.size && before.mtime == after.mtime &&
            after.size == static_cast<long long>(bytes.size())) {
            e.size = after.size; // unchanged while it was read: the stamp speaks for these bytes
            e.mtime = after.mtime;
        }
        if (auto u = uses_.find(path); u != uses_.end()) {
            // Sorted and without repeats, so the text does not depend on the order in which files
            // were loaded.
            e.uses = u->second;
            std::sort(e.uses.begin(), e.uses.end());
            e.uses.erase(std::unique(e.uses.begin(), e.uses.end()), e.uses.end());
        }
    };
    for (auto& [path, t] : templates_)
        if (t && t->built()) add(path);
    for (auto& [key, a] : cache_)
        if (a) add(key.second);
    return m.text(withStamps);
}

// Keeps the first of each set of equal lines and leaves the order as it was, so that "see above"
// still points upwards.
std::vector<AssetFault> uniqueFaults(const std::vector<AssetFault>& faults) {
    std::vector<AssetFault> unique;
    std::set<std::string> seen;
    for (auto& f : faults)
        if (seen.insert(f.line()).second) unique.push_back(f);
    return unique;
}

} // namespace ld
