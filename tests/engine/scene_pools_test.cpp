// Where a scene file's objects live: an opened scene's objects and components, those copied
// from templates included, come from the engine's pools; the templates' own trees, which the
// asset folder keeps from scene to scene, stay on the heap.
#include <gtest/gtest.h>

#include <string>

#include "app/host.h"
#include "engine/assets/assets.h"
#include "engine/core/pool.h"
#include "tests/support/game_assets.h"

namespace ld::test {
namespace {

struct Count {
    int objects = 0, objectsPooled = 0, components = 0, componentsPooled = 0, componentsTooLarge = 0;
};

void count(const Pools& pools, const Object& o, Count& n) {
    // Where the memory is, and that each thing knows it (its delete frees by that flag).
    ++n.objects;
    n.objectsPooled += pools.holds(&o);
    EXPECT_EQ(o.pooled(), pools.holds(&o)) << o.path();
    for (const auto& c : o.components()) {
        ++n.components;
        n.componentsPooled += pools.holds(c.get());
        EXPECT_EQ(c->pooled(), pools.holds(c.get())) << o.path() << " " << c->className();
        n.componentsTooLarge += c->classInfo().size > Pools::kLargest; // a particle system
    }
    for (const Object* ch : o.transform().children()) count(pools, *ch, n);
}

TEST(ScenePools, AnOpenedScenesObjectsAndComponentsComeFromTheEnginesPoolsAndTemplatesStayOnTheHeap) {
    GameHost host(gameAssets());
    Engine& e = host.engine();
    // Each of these instances templates (the back button, the sound manager, the menu props).
    for (const std::string scene : {"MainMenu", "Game1Level", "Game5Level"}) {
        const int index = host.assets().sceneIndex(scene);
        ASSERT_GE(index, 0) << scene;
        ASSERT_TRUE(e.openScene(index)) << scene;
        Count n;
        for (Object* r : e.roots()) count(e.pools(), *r, n);
        EXPECT_GT(n.objects, 20) << scene;
        EXPECT_EQ(n.objectsPooled, n.objects) << scene;
        EXPECT_EQ(n.componentsPooled, n.components - n.componentsTooLarge) << scene;
    }
    std::vector<AssetFault> faults;
    const auto t = host.assets().loadTemplate("templates/shell/BackButton.json", faults);
    ASSERT_TRUE(t && t->root()) << (faults.empty() ? "" : faults[0].line());
    Count n;
    count(e.pools(), *t->root(), n);
    EXPECT_EQ(n.objectsPooled, 0);
    EXPECT_EQ(n.componentsPooled, 0);
}

} // namespace
} // namespace ld::test
