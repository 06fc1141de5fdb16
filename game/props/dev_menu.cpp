/*
 * Builds a centred grid of scene buttons once at creation, and separately opens a scene after a
 * long press. The hold is timed by polling: a press stores the game time, frames compare against
 * it, and release or disabling cancels it.
 */
#include "game/props/dev_menu.h"

#include "engine/ui/ui.h"
#include "game/shell/navigation.h"

namespace ld::game {

void DevMenu::describe(ClassBuilder<DevMenu>& b) {
    b.name("DevMenu")
        .field("buttonTemplate", &DevMenu::buttonTemplate)
        .field("grid", &DevMenu::grid)
        .field("scenes", &DevMenu::scenes)
        .field("columns", &DevMenu::columns)
        .field("spacing", &DevMenu::spacing)
        .check([](const DevMenu& m) {
            // columns divides the button index and the row count in onCreate, so 0 must be refused
            // here.
            return m.columns >= 1 ? std::string() : "columns must be 1 or more, got " + std::to_string(m.columns);
        });
}

void DevMenu::onCreate() {
    if (!buttonTemplate) throw EngineError("buttonTemplate is empty");
    Object& parent = *grid;
    const int n = static_cast<int>(scenes.size());
    // Rounds up, so 5 scenes in 3 columns make 2 rows.
    const int rows = (n + columns - 1) / columns;
    for (int i = 0; i < n; ++i) {
        const int row = i / columns, col = i % columns;
        const int inRow = std::min(columns, n - row * columns);
        Object& button = clone(*buttonTemplate->root(), &parent);
        button.setName(scenes[static_cast<std::size_t>(i)]);
        button.requireComponent<MoveMenu>().nameMenu = scenes[static_cast<std::size_t>(i)];
        for (Object* child : button.transform().children())
            if (auto* label = child->getComponent<Text>()) label->text = scenes[static_cast<std::size_t>(i)];
        auto& rect = button.requireComponent<RectTransform>();
        // Each row is centred on its own count: with 5 scenes in 3 columns and the default
        // spacing, the last row's two buttons sit at x = −280 and 280, y = −95.
        rect.position = {(static_cast<float>(col) - static_cast<float>(inRow - 1) / 2) * spacing.x,
                         (static_cast<float>(rows - 1) / 2 - static_cast<float>(row)) * spacing.y};
        rect.relayout();
    }
}

void HoldToOpen::describe(ClassBuilder<HoldToOpen>& b) {
    b.name("HoldToOpen").field("holdSeconds", &HoldToOpen::holdSeconds).sceneName("scene", &HoldToOpen::scene);
}

void HoldToOpen::onPress(const PointerEvent&) {
    held_ = true;
    pressedAt_ = gameTime();
}

void HoldToOpen::onFrame() {
    // Game time is a sum of frame times: a microsecond's slack keeps 180 frames of 1/60 s at 3 s.
    if (!held_ || gameTime() - pressedAt_ + 1e-6 < holdSeconds) return;
    // Cleared before loading so that one press opens the scene only once, even if further frames
    // run.
    held_ = false;
    loadScene(scene);
}

} // namespace ld::game
