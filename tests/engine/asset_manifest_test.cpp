// The assets folder's manifest: templates the build's check found clean are built on first use;
// anything edited since, missing from the manifest or keyed to another build is loaded and
// checked in full, and a fault still refuses the scene.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/asset_check.h"
#include "app/host.h"
#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/services/progress_store.h"
#include "game/assembly/level_manager.h"

namespace fs = std::filesystem;

namespace {

using ld::AssetDB;
using ld::AssetFault;
using ld::Object;
using ld::Template;

const std::string kScene = "scenes/Game1Level.json";
std::string picture(int n) {
    return "templates/game1/Level" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".json";
}

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}
void replaceOnce(const fs::path& p, const std::string& from, const std::string& to) {
    std::string text = readText(p);
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << p;
    writeText(p, text.replace(at, from.size(), to));
}

/// A copy of the shipped assets folder with a manifest written by this process (so keyed to
/// the classes registered here).
class ManifestFolder : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        ld::registerAllTypes();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '-';
        dir = fs::temp_directory_path() / ("ld-manifest-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::copy(LD_ASSETS_DIR, dir, fs::copy_options::recursive);
        fs::remove(dir / ld::kAssetManifest);
        bool written = false;
        std::string why;
        const auto faults = ld::writeAssetManifest(dir.string(), written, why);
        ASSERT_TRUE(written) << why;
        ASSERT_TRUE(faults.empty()) << faults.front().line();
    }
    void TearDown() override {
        fs::remove_all(dir);
        fs::remove(ld::assetStampsFile(dir.string()));
    }

    std::unique_ptr<AssetDB> openDb() {
        auto db = std::make_unique<AssetDB>(dir.string());
        ld::addAssetLoaders(*db);
        std::vector<AssetFault> faults;
        EXPECT_TRUE(db->loadBuildList(faults));
        return db;
    }
    /// Says the manifest vouches for the file as it is now (a manifest that lies).
    void vouchFor(const std::string& path) {
        ld::AssetManifest m;
        ASSERT_TRUE(m.parse(readText(dir / ld::kAssetManifest)));
        m.files.at(path).hash = ld::contentHash(readText(dir / path));
        writeText(dir / ld::kAssetManifest, m.text());
    }
};

/// The level pictures the scene's manager holds, with the scene's roots (deleted with it).
struct LoadedScene {
    std::vector<Object*> roots;
    std::vector<AssetFault> faults;
    bool ok = false;
    ~LoadedScene() {
        for (Object* r : roots) delete r;
    }
    std::vector<std::shared_ptr<Template>> pictures() const {
        for (Object* r : roots)
            if (Object* m = AssetDB::findPath({r}, "GameManager"))
                if (auto* g = m->getComponent<ld::game::GameManagerGame1>()) return g->levelUIGame;
        for (Object* r : roots)
            if (auto* g = r->getComponent<ld::game::GameManagerGame1>()) return g->levelUIGame;
        ADD_FAILURE() << "no GameManagerGame1 in the scene";
        return {};
    }
};

void load(AssetDB& db, LoadedScene& s) { s.ok = db.buildSceneFile(kScene, s.roots, s.faults); }

/// Names, activity, transforms, component classes and every field's value, all the way down.
void expectSameTree(const Object& a, const Object& b, const std::string& at) {
    const std::string here = at + "/" + a.name();
    ASSERT_EQ(a.name(), b.name()) << at;
    EXPECT_EQ(a.tag(), b.tag()) << here;
    EXPECT_EQ(a.activeSelf(), b.activeSelf()) << here;
    EXPECT_EQ(a.transform().localPosition(), b.transform().localPosition()) << here;
    EXPECT_EQ(a.transform().localRotation(), b.transform().localRotation()) << here;
    EXPECT_EQ(a.transform().localScale(), b.transform().localScale()) << here;
    ASSERT_EQ(a.components().size(), b.components().size()) << here;
    for (std::size_t i = 0; i < a.components().size(); ++i) {
        const ld::Component& ca = *a.components()[i];
        const ld::Component& cb = *b.components()[i];
        ASSERT_EQ(ca.classInfo().name, cb.classInfo().name) << here;
        for (const ld::FieldInfo& f : ca.classInfo().fields)
            EXPECT_EQ(f.text(ca), f.text(cb)) << here << " " << ca.classInfo().name << "." << f.name;
    }
    const auto& ka = a.transform().children();
    const auto& kb = b.transform().children();
    ASSERT_EQ(ka.size(), kb.size()) << here;
    for (std::size_t i = 0; i < ka.size(); ++i) expectSameTree(*ka[i], *kb[i], here);
}

TEST_F(ManifestFolder, TrustedPicturesAreBuiltOnFirstUseAndEqualFullyLoadedOnes) {
    auto trusted = openDb();
    auto full = openDb();
    full->setUseManifest(false);
    LoadedScene a, b;
    load(*trusted, a);
    load(*full, b);
    ASSERT_TRUE(a.ok && b.ok);
    const auto pa = a.pictures(), pb = b.pictures();
    ASSERT_EQ(pa.size(), 25u);
    ASSERT_EQ(pa.size(), pb.size());
    for (std::size_t i = 0; i < pa.size(); ++i) {
        ASSERT_TRUE(pa[i] && pb[i]) << i;
        EXPECT_FALSE(pa[i]->built()) << "picture " << i << " was built at load";
        EXPECT_TRUE(pb[i]->built()) << i;
    }
    for (std::size_t i = 0; i < pa.size(); ++i) {
        expectSameTree(*pa[i]->root(), *pb[i]->root(), pa[i]->path());
        EXPECT_TRUE(pa[i]->built());
        EXPECT_EQ(pa[i]->height(), pb[i]->height());
    }
    // The pictures' shared data asset is still one object for the run.
    std::vector<AssetFault> faults;
    auto sum = trusted->load<Template>("templates/game1/PartSum.json", faults);
    const auto* m = pa[3]->root()->getComponent<ld::game::LevelManagerGame1>();
    ASSERT_TRUE(m && sum);
    EXPECT_EQ(m->partSum.get(), sum.get());
}

struct TrustCase {
    const char* name;
    std::function<void(const fs::path& dir)> prepare;
    std::set<int> builtAtLoad; ///< pictures loaded and checked in full; {-1}: all of them
    friend void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }
};

class WhatTheManifestVouchesFor : public ManifestFolder, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(WhatTheManifestVouchesFor, DecidesWhichPicturesAreCheckedAtLoad) {
    GetParam().prepare(dir);
    auto db = openDb();
    LoadedScene s;
    load(*db, s);
    ASSERT_TRUE(s.ok) << (s.faults.empty() ? "" : s.faults.front().line());
    const auto pics = s.pictures();
    ASSERT_EQ(pics.size(), 25u);
    const std::set<int>& want = GetParam().builtAtLoad;
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(pics[static_cast<std::size_t>(i)]->built(), want.count(-1) > 0 || want.count(i) > 0) << picture(i);
}

INSTANTIATE_TEST_SUITE_P(
    Manifest, WhatTheManifestVouchesFor,
    ::testing::Values(
        TrustCase{"as_written", [](const fs::path&) {}, {}},
        TrustCase{"picture_edited_after_the_build",
                  [](const fs::path& d) { replaceOnce(d / picture(5), "{\"object\":", "{\n  \"object\": "); },
                  {5}},
        // A file whose size and time are still those the manifest records is not read at load;
        // one whose time moved is read and hashed, and trusted when its bytes are as checked.
        TrustCase{"picture_touched_but_unchanged",
                  [](const fs::path& d) {
                      const fs::path p = d / picture(5);
                      fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(1));
                  },
                  {}},
        TrustCase{"picture_edited_keeping_its_size",
                  [](const fs::path& d) { replaceOnce(d / picture(5), "#FFE45C", "#FFE45D"); },
                  {5}},
        TrustCase{"file_the_pictures_use_edited",
                  [](const fs::path& d) { replaceOnce(d / "templates/game1/PartSum.json", "0", "1"); },
                  {-1}},
        TrustCase{"picture_not_in_the_manifest",
                  [](const fs::path& d) {
                      ld::AssetManifest m;
                      ASSERT_TRUE(m.parse(readText(d / ld::kAssetManifest)));
                      m.files.erase(picture(7));
                      writeText(d / ld::kAssetManifest, m.text());
                  },
                  {7}},
        TrustCase{"no_manifest", [](const fs::path& d) { fs::remove(d / ld::kAssetManifest); }, {-1}},
        TrustCase{"manifest_of_another_build",
                  [](const fs::path& d) {
                      ld::AssetManifest m;
                      ASSERT_TRUE(m.parse(readText(d / ld::kAssetManifest)));
                      m.fingerprint ^= 1;
                      writeText(d / ld::kAssetManifest, m.text());
                  },
                  {-1}},
        TrustCase{
            "not_a_manifest", [](const fs::path& d) { writeText(d / ld::kAssetManifest, "{\"files\": []}\n"); }, {-1}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    std::string file;     ///< the file broken after the build
    std::string from, to; ///< the edit
    std::string jsonPath; ///< where the fault is reported in it
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class FaultAfterTheBuild : public ManifestFolder, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultAfterTheBuild, RefusesTheSceneWithFileAndPath) {
    const FaultCase& c = GetParam();
    replaceOnce(dir / c.file, c.from, c.to);
    auto db = openDb();
    LoadedScene s;
    load(*db, s);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.roots.empty());
    bool named = false;
    for (const AssetFault& f : s.faults) named |= f.file == c.file && f.jsonPath == c.jsonPath;
    EXPECT_TRUE(named) << "no fault at " << c.file << ": " << c.jsonPath
                       << "; first: " << (s.faults.empty() ? "none" : s.faults.front().line());
}

INSTANTIATE_TEST_SUITE_P(Manifest, FaultAfterTheBuild,
                         ::testing::Values(FaultCase{"picture_with_a_wrong_value", picture(5),
                                                     "\"raycastTarget\":false", "\"raycastTarget\":\"no\"",
                                                     "/object/children/0/children/0/components/1/raycastTarget"},
                                           FaultCase{"used_file_with_an_unknown_field", "templates/game1/PartSum.json",
                                                     "\"sumValue\"", "\"sumValu\"", "/object/components/0/sumValu"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManifestFolder, APictureThatFailsAtFirstUseIsReportedByTheFailureBoundary) {
    // A manifest that vouches for a broken picture: only first use can find the fault.
    replaceOnce(dir / picture(3), "\"shape\":\"triangle\"", "\"shape\":\"pentagon\"");
    vouchFor(picture(3));
    ld::HostConfig cfg;
    cfg.assetsDir = dir.string();
    ld::GameHost host(cfg);
    host.prefs().setInt(ld::game::GameManagerGame1::kLevelKey, 3);
    ld::log::clearHistory();
    ASSERT_TRUE(host.start("Game1Level"));
    host.frame();
    EXPECT_TRUE(ld::log::contains("onFirstFrame of GameManagerGame1"));
    EXPECT_TRUE(ld::log::contains("aborted: template '" + picture(3) + "' cannot be built: " + picture(3) +
                                  ": /object/children/1/children/3/components/1/shape: unknown shape 'pentagon'"));
    EXPECT_EQ(host.assets().sceneIndex("Game1Level"), host.engine().activeSceneIndex());
    EXPECT_EQ(host.engine().findByName("Level03(Clone)"), nullptr);
    host.frame(); // the game goes on
}

TEST_F(ManifestFolder, TheFullCheckIgnoresTheManifest) {
    replaceOnce(dir / picture(3), "\"shape\":\"triangle\"", "\"shape\":\"pentagon\"");
    vouchFor(picture(3));
    auto db = openDb();
    LoadedScene s;
    load(*db, s);
    ASSERT_TRUE(s.ok); // deferred on the manifest's word
    const auto faults = db->checkAll();
    bool found = false;
    for (const AssetFault& f : faults) found |= f.file == picture(3) && f.what.find("pentagon") != std::string::npos;
    EXPECT_TRUE(found);
}

} // namespace

namespace {

// The shipped manifest holds no stamps (two builds give the same bytes); the stamps file beside
// the folder holds them, and a load takes a stamp only for a file whose hash it records the same.
TEST_F(ManifestFolder, StampsLiveBesideTheFolderNotInTheManifest) {
    const std::string shipped = readText(dir / ld::kAssetManifest);
    const std::string stampsText = readText(ld::assetStampsFile(dir.string()));
    EXPECT_EQ(shipped.find("\nstamp "), std::string::npos);
    EXPECT_NE(stampsText.find("\nstamp "), std::string::npos);
    ld::AssetManifest m, stamps;
    ASSERT_TRUE(m.parse(shipped));
    ASSERT_TRUE(stamps.parse(stampsText));
    EXPECT_EQ(m.text(false), shipped);
    stamps.files.at(picture(3)).hash ^= 1; // a stamp for other bytes than the manifest's
    ASSERT_TRUE(m.takeStamps(stamps));
    EXPECT_LT(m.files.at(picture(3)).size, 0);
    EXPECT_EQ(m.files.at(picture(4)).size, static_cast<long long>(fs::file_size(dir / picture(4))));
    stamps.fingerprint ^= 1;
    EXPECT_FALSE(m.takeStamps(stamps));
}

} // namespace
