/*
 * Drives paged level-select menus through one template that two concrete menus fill in with their
 * keys, scene and page layout. On the first frame the stored menu key decides which page is
 * visible. A level button stores its number, clicks and schedules the scene load by method name,
 * so the load runs after the keys are written. The page-turn methods only show or hide the one
 * page they are given.
 */
#include "game/shell/menus.h"

#include "engine/core/error.h"
#include "engine/services/progress_store.h"
#include "game/shell/sound.h"

namespace ld::game {

template <typename Self> void LevelSelectMenu<Self>::describeFields(ClassBuilder<Self>& b) {
    using M = LevelSelectMenu<Self>;
    // The casts turn pointers to members of the shared base into pointers to members of Self, the
    // class this builder describes. LoadLevelGame1 is listed because LevelStart invokes it by that
    // name.
    b.template field<std::vector<ObjectRef>>("_panelMenu", &M::_panelMenu)
        .method("LevelStart", static_cast<void (Self::*)(int)>(&M::LevelStart))
        .method("LoadLevelGame1", static_cast<void (Self::*)()>(&M::LoadLevelGame1))
        .method("MenuStart", static_cast<void (Self::*)(int)>(&M::MenuStart))
        .method("MenuFinish", static_cast<void (Self::*)(int)>(&M::MenuFinish));
}

template <typename Self> void LevelSelectMenu<Self>::onFirstFrame() {
    if (prefs().getInt(Self::kMenuKey) <= 0) prefs().setInt(Self::kMenuKey, 1);
    // Page p holds levels p*size+1 to (p+1)*size; the first page also takes anything lower.
    // A stored level above the last page leaves every page hidden.
    for (int p = 0; p < Self::kPageCount; ++p) {
        // With six levels to a page, level 7 fails page 0 (7 > 6) and matches page 1, which takes
        // 7 to 12.
        const int n = prefs().getInt(Self::kMenuKey);
        const bool above = p == 0 || n >= p * Self::kPageSize + 1;
        page(p).setActive(above && n <= (p + 1) * Self::kPageSize);
    }
}

template <typename Self> void LevelSelectMenu<Self>::LevelStart(int numLevel) {
    // The menu key takes any number, while the level key changes only for a level the game has:
    // with 24 levels, 25 is remembered by the menu but leaves the level key alone.
    prefs().setInt(Self::kMenuKey, numLevel);
    // The chosen level is the level played.
    if (numLevel >= 1 && numLevel <= levelCount()) prefs().setInt(Self::kLevelKey, numLevel);
    playFx(engine(), FxTypes::BUTTONPRESS);
    invoke("LoadLevelGame1", 0.1);
}

template <typename Self> void LevelSelectMenu<Self>::LoadLevelGame1() { loadScene(Self::kLevelScene); }

template <typename Self> void LevelSelectMenu<Self>::MenuStart(int menuStart) {
    page(menuStart).setActive(true);
    playFx(engine(), FxTypes::BUTTONPRESS);
}

template <typename Self> void LevelSelectMenu<Self>::MenuFinish(int menuFinish) {
    page(menuFinish).setActive(false);
    playFx(engine(), FxTypes::BUTTONPRESS);
}

// Throws for an index outside the list, so the scene data must supply at least kPageCount pages or
// onFirstFrame fails. The field name is set on a copy, which leaves the stored reference
// untouched.
template <typename Self> Object& LevelSelectMenu<Self>::page(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= _panelMenu.size())
        throw EngineError("_panelMenu has no page " + std::to_string(i) + " (it has " +
                          std::to_string(_panelMenu.size()) + ")");
    ObjectRef r = _panelMenu[static_cast<std::size_t>(i)];
    r.setFieldName("_panelMenu");
    return *r;
}

// The template's member functions are defined in this source file, so each menu class needs its
// instantiation here for other files to link against them.
template class LevelSelectMenu<ButtonManagerMenu>;
template class LevelSelectMenu<ButtonManagerMenu2>;

void ButtonManagerMenu::describe(ClassBuilder<ButtonManagerMenu>& b) {
    b.name("ButtonManagerMenu");
    describeFields(b);
}

void ButtonManagerMenu2::describe(ClassBuilder<ButtonManagerMenu2>& b) {
    b.name("ButtonManagerMenu2");
    describeFields(b);
}

} // namespace ld::game
