/*
 * Stores a new logical screen size in the engine, then re-lays out root objects that hold both
 * Canvas and RectTransform.
 */
#include "engine/ui/canvas_size.h"

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace ld {

void applyCanvasSize(Engine& e, Vec2 logical) {
    if (e.screenSize() == logical) return;
    e.setScreenSize(logical);
    for (Object* root : e.roots())
        if (root->getComponent<Canvas>())
            if (auto* r = root->getComponent<RectTransform>()) r->relayout();
}

} // namespace ld
