// Scene and template files (JSON), the build list, and assets by path.
//
// A scene file:    { "objects": [ <object>, ... ] }
// A template file: { "object": <object> }
// An object:       { "name", "tag", "active", "transform": {"position", "rotation", "scale"},
//                    "components": [ {"type": "Class", <field>: <value>, ...} ],
//                    "children": [ <object>, ... ] }
// or an instance:  { "instance": "templates/x.json", "name", "tag", "active", "transform",
//                    "components": [...extra...], "children": [...extra...],
//                    "overrides": { "<path below the instance, \"\" for its root>":
//                                   { "<Class>": { <field>: <value> } } } }
// References to objects are paths of names from a root of the same file ("Canvas/Panel/Next");
// templates and other assets are paths under the assets folder ("sounds/click.wav").
//
// Limits (each refused with a fault naming the file and JSON path): lists and objects nest at
// most kMaxJsonDepth levels in a file; objects at most kMaxObjectDepth levels in a scene,
// instanced templates included; a scene or template expands to at most kMaxSceneObjects objects,
// instanced templates included (counted before an instance is copied); the build list names at
// most kMaxBuildScenes scenes; asset paths have at most kMaxAssetPath characters.
#pragma once

#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/manifest.h"
#include "engine/core/engine.h"

namespace ld {

/// Deepest tree of objects in a scene or template, instanced templates included.
constexpr int kMaxObjectDepth = 200;
/// Most objects a scene or template expands to, instanced templates included.
constexpr long long kMaxSceneObjects = 100000;
/// Most scenes in the build list.
constexpr std::size_t kMaxBuildScenes = 4096;
/// Longest asset path, and longest name in it.
constexpr std::size_t kMaxAssetPath = 1024;
constexpr std::size_t kMaxAssetName = 255;

class FileLoader;

/// One fault of an asset file.
struct AssetFault {
    std::string file;
    std::string jsonPath;
    std::string what;
    /// "<file>: <json path>: <what>" (very long paths are shortened in the middle)
    std::string line() const;
};

/// A stored object tree that can be cloned into the scene. A deferred template (one the build's
/// check found clean and whose files are unchanged since) is built on first use of its root.
class Template {
public:
    struct Tree {
        Object* root = nullptr; ///< null when the tree could not be built (faults given)
        int height = 1;
        long long count = 1; ///< objects in the tree
    };
    using Builder = std::function<Tree(std::vector<AssetFault>& faults)>;

    /// height: levels of objects in the tree (1: the root alone).
    Template(std::string path, Object* root, int height = 1, long long count = 1)
        : path_(std::move(path)), root_(root), height_(height), count_(count) {}
    /// A deferred template: build makes the tree when it is first needed.
    Template(std::string path, Builder build) : path_(std::move(path)), build_(std::move(build)) {}
    ~Template() { delete root_; }
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;
    /// The prototype's root, built first if deferred; throws EngineError naming the faults when
    /// it cannot be built (the failure boundary reports it).
    Object* root() const;
    const std::string& path() const { return path_; }
    int height() const {
        root();
        return height_;
    }
    /// Objects in the tree (1: the root alone).
    long long objectCount() const {
        root();
        return count_;
    }
    /// True once the tree exists (always, unless deferred and not used yet).
    bool built() const { return root_ != nullptr; }
    /// Builds a deferred template now. False with its faults (again on every call) when it cannot.
    bool build(std::vector<AssetFault>& faults) const;

private:
    std::string path_;
    mutable Object* root_ = nullptr;
    mutable int height_ = 1;
    mutable long long count_ = 1;
    mutable Builder build_;
    mutable std::vector<AssetFault> faults_; ///< why a deferred build failed
};

/// The faults without repeated lines, first ones kept.
std::vector<AssetFault> uniqueFaults(const std::vector<AssetFault>& faults);

class AssetDB : public SceneSource {
public:
    /// rootDir: the assets folder.
    explicit AssetDB(std::string rootDir);
    ~AssetDB() override;
    AssetDB(const AssetDB&) = delete;
    AssetDB& operator=(const AssetDB&) = delete;

    const std::string& rootDir() const { return root_; }

    /// Reads assets/build.json. Returns false (with faults) when it is missing or bad.
    bool loadBuildList(std::vector<AssetFault>& faults);
    const std::vector<std::string>& buildList() const { return list_->scenes; }
    /// The build list as read, to hand to another database of the same folder (useBuildList):
    /// the asset checker opens a fresh database per scene run and reads the list once.
    struct BuildList {
        std::vector<std::string> scenes;
        std::unordered_map<std::string, int> index; ///< build index by scene name
    };
    std::shared_ptr<const BuildList> sharedBuildList() const { return list_; }
    void useBuildList(std::shared_ptr<const BuildList> list) { list_ = list ? std::move(list) : list_; }

    /// Registers how to load an asset kind from a file (full path in, error out); files with
    /// the extension (".wav") are checked by checkAll().
    template <typename T>
    void addLoader(const std::string& extension,
                   std::function<std::shared_ptr<T>(const std::string& file, std::string& error)> load) {
        loaders_[typeid(T)] = [load](const std::string& f, std::string& e) -> std::shared_ptr<void> {
            return load(f, e);
        };
        extensions_.emplace(extension, std::type_index(typeid(T)));
    }

    /// A template by path (cached), built and checked. Null with faults when it cannot be loaded.
    /// mayDefer: a template the manifest vouches for may be returned deferred instead.
    std::shared_ptr<Template> loadTemplate(const std::string& path, std::vector<AssetFault>& faults,
                                           bool mayDefer = false);
    /// Any asset by kind and path (cached). Null with faults when it cannot be loaded.
    std::shared_ptr<void> loadAsset(std::type_index kind, const std::string& path, std::vector<AssetFault>& faults,
                                    const std::string& fromFile, const std::string& jsonPath);
    template <typename T> std::shared_ptr<T> load(const std::string& path, std::vector<AssetFault>& faults) {
        return std::static_pointer_cast<T>(loadAsset(typeid(T), path, faults, path, ""));
    }

    /// Forgets the parsed files kept for the next build (scene documents); they are read again
    /// when next needed. Between frames only (low memory). Returns how many were dropped.
    std::size_t dropParsedFiles();

    /// Builds the objects of a scene file (not live), in pools when given (an engine's: the
    /// objects then must go to that engine). On any fault builds nothing.
    bool buildSceneFile(const std::string& path, std::vector<Object*>& roots, std::vector<AssetFault>& faults,
                        Pools* pools = nullptr);

    /// Checks every file of the folder: the build list, every scene and template, every
    /// asset with a loader. Returns the faults, one per problem.
    std::vector<AssetFault> checkAll();

    // SceneSource
    int sceneCount() const override { return static_cast<int>(list_->scenes.size()); }
    std::string sceneName(int index) const override;
    int sceneIndex(const std::string& name) const override;
    bool buildScene(int index, std::vector<Object*>& roots, std::string& error, Pools* pools) override;

    /// A path is safe when it is relative, has no "..", uses '/' and keeps to the length limits.
    static bool safePath(const std::string& p);
    /// Why a path is not safe ("" when it is), as a fault text.
    static std::string pathProblem(const std::string& p);
    /// The object at a path of names ("Canvas/Panel/Next"): a name among pool, then names of
    /// children. Null when some name is missing.
    static Object* findPath(const std::vector<Object*>& pool, const std::string& path);

    /// The manifest of what checkAll() found clean in this folder, keyed to this build
    /// (asset-manifest.txt; see manifest.h).
    /// With the files' stamps for the stamps file, without for the shipped manifest.
    std::string manifestText(bool withStamps = false) const;
    /// Whether templates referenced by fields may be deferred on the manifest's word (default
    /// on; never while checking).
    void setUseManifest(bool on) { useManifest_ = on; }

    /// Checking mode (the asset checker): fields that name scenes must name one of the build
    /// list, and each object built remembers the file it comes from (originOf).
    void setChecking(bool on) { checking_ = on; }
    /// The scene or template file an object (or its nearest ancestor) was built from, in
    /// checking mode; a copy made at run time ("X(Clone)") names the template of X. "" if unknown.
    std::string originOf(const Object& o) const;

    /// File each checked object came from, by the object's liveness token; the entry holds a
    /// reference, so the token (and its key) stays unique while the entry lives.
    struct Origin {
        ObjectRef object;
        std::string file;
    };
    using Origins = std::unordered_map<const LifeToken*, Origin>;
    static const LifeToken* originKey(const Object& o) { return o.lifeToken(); }

private:
    friend class FileLoader;
    const nlohmann::json* readJson(const std::string& path, std::vector<AssetFault>& faults);
    void prepare(FileLoader& loader);
    std::shared_ptr<void> templateAsset(const std::string& path, std::vector<AssetFault>& faults,
                                        const std::string& fromFile, const std::string& jsonPath, bool mayDefer);
    Template::Tree buildTemplate(const std::string& path, const nlohmann::json& j, std::vector<AssetFault>& faults);
    // text: the file's bytes as read at load; null: read them now.
    Template::Tree buildDeferred(const std::string& path, const std::string* text, std::vector<AssetFault>& faults);
    // The manifest's word on a file: its bytes (and those of the files it uses) are as checked.
    const AssetManifest* manifest();
    bool vouchedFor(const std::string& path, const std::string& bytes, int depth = 0);
    bool stampedFor(const std::string& path);
    bool usesUnchanged(const AssetManifest::Entry& e, int depth);
    bool unchanged(const std::string& path, int depth);
    std::uint64_t fingerprint() const;
    struct Stamp {
        long long size = -1, mtime = 0;
        bool ok = false;
    };
    // The size and change time of a regular file (size -1 when there is none).
    static Stamp stampOf(const std::string& fullPath);
    // Whether the file's stamp is the manifest's record of it, and older than the manifest (a
    // file written in the same clock tick as the manifest might have changed unseen).
    bool stampMatches(const AssetManifest::Entry& e, const Stamp& now) const;
    bool useManifest_ = true;
    int manifestState_ = 0; // 0 not read, 1 read and of this build, -1 none or foreign
    AssetManifest manifest_;
    long long manifestTime_ = 0;                           // change time of the manifest file, ns
    std::unordered_map<std::string, Stamp> unchanged_;     // files found as checked, by size and time
    std::map<std::string, std::vector<std::string>> uses_; // assets each file refers to (checking)
    std::shared_ptr<AssetDB*> alive_;                      // deferred templates reach the database through it
    bool checking_ = false;
    Origins origins_;
    std::string root_;
    std::shared_ptr<const BuildList> list_ = std::make_shared<BuildList>();
    std::unordered_map<std::type_index, std::function<std::shared_ptr<void>(const std::string&, std::string&)>>
        loaders_;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> cache_;
    std::map<std::string, std::shared_ptr<Template>> templates_;
    std::map<std::string, std::vector<AssetFault>> failedTemplates_; // while checking: why each failed
    std::map<std::string, nlohmann::json> jsonCache_;
    std::map<std::string, std::type_index> extensions_;
    std::vector<std::string> loadingTemplates_; // cycle guard
    std::string building_;                      // the scene file being built, if any
    // "scenes/a.json > templates/b.json > ... > last": the files being built, outermost first.
    std::string templateChain(const std::string& last) const;
};

} // namespace ld
