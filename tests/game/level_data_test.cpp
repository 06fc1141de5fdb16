// The shipped level data of the assembly games: every level the menus offer has a picture, and
// every picture holds exactly the scene's number of parts, each with an outline of its own
// picture and a home away from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "app/scenario.h"
#include "game/assembly/level_manager.h"
#include "game/shell/menus.h"

namespace ld::game {
namespace {

bool inside(const Object& root, const Object* o) {
    for (; o; o = o->transform().parent())
        if (o == &root) return true;
    return false;
}

void visit(Object& o, const std::function<void(Object&)>& f) {
    f(o);
    for (Object* c : o.transform().children()) visit(*c, f);
}

template <typename Manager, typename Part> void checkGame(const char* scene, int levels) {
    HostConfig config;
    config.assetsDir = LD_ASSETS_DIR;
    ScenarioRunner r{config};
    ASSERT_TRUE(r.command("pref " + std::string(Manager::kLevelKey) + " 1"));
    ASSERT_TRUE(r.command(std::string("start ") + scene));
    ASSERT_TRUE(r.command("frames 1"));
    const Manager* found = r.host().engine().template findObjectOfType<Manager>();
    ASSERT_TRUE(found);
    const Manager& m = *found;
    ASSERT_EQ(static_cast<int>(m.levelUIGame.size()), levels + 1) << "entry 0 and one picture per menu level";
    ASSERT_GT(m._endPart, 0);
    std::set<const Template*> distinct;
    for (std::size_t i = 0; i < m.levelUIGame.size(); ++i) {
        SCOPED_TRACE(std::string(scene) + " level " + std::to_string(i));
        ASSERT_TRUE(m.levelUIGame[i]);
        Object& root = *m.levelUIGame[i]->root();
        distinct.insert(m.levelUIGame[i].get());
        int parts = 0;
        visit(root, [&](Object& o) {
            const Part* p = o.template getComponent<Part>();
            if (!p) return;
            ++parts;
            const Object* top = p->partTop.get();
            ASSERT_TRUE(top) << o.name() << " has no outline";
            EXPECT_TRUE(inside(root, top)) << o.name() << ": its outline is not in its picture";
            // Laid out as on screen: the home must lie outside the outline's snap square.
            const Vec2 home = o.getComponent<RectTransform>()->position;
            const Vec2 target = top->getComponent<RectTransform>()->position;
            EXPECT_TRUE(std::abs(home.x - target.x) > 100.5f || std::abs(home.y - target.y) > 100.5f) << o.name();
            const Image& img = *o.getComponent<Image>();
            EXPECT_TRUE(img.raycastTarget) << o.name() << " cannot be picked up";
            // A big target at home for small fingers, thin parts included (whole pixels of padding).
            const Vec2 grab =
                (o.getComponent<RectTransform>()->size + 2.0f * img.hitPadding) * o.transform().localScale().x;
            EXPECT_GE(std::min(grab.x, grab.y), 138.0f) << o.name() << " is a small target at home";
        });
        EXPECT_EQ(parts, m._endPart);
    }
    EXPECT_EQ(static_cast<int>(distinct.size()), levels + 1);
}

TEST(AssemblyLevelData, Game1HasAPictureOfFourPartsForEveryMenuLevel) {
    checkGame<GameManagerGame1, DragDropUI>("Game1Level", ButtonManagerMenu::levelCount());
}

TEST(AssemblyLevelData, Game2HasAPictureOfFivePartsForEveryMenuLevel) {
    checkGame<GameManagerGame2, DragDropUI2>("Game2Level", ButtonManagerMenu2::levelCount());
}

} // namespace
} // namespace ld::game
