/*
 * Lays the track tile by tile along z and runs the obstacles that stand on it. The generator does
 * its work once, at its first frame: each placement moves spawnPos on by the tile's own length, so
 * the order of the Spawn calls is the order along the road. The obstacle behaviours share no state
 * with it and work by events: one clones a template at its first frame, one bursts on collision,
 * and one switches its body from kinematic to dynamic when its trigger is entered.
 */
#include "game/driving/track.h"

#include "engine/core/contact.h"
#include "game/props/effects.h"

namespace ld::game {

// ---- TileGeneratorGame3 ------------------------------------------------------------------------

void TileGeneratorGame3::describe(ClassBuilder<TileGeneratorGame3>& b) {
    b.name("TileGeneratorGame3")
        .field("tilePrefabs", &TileGeneratorGame3::tilePrefabs)
        .field("tileStart", &TileGeneratorGame3::tileStart)
        .field("tileFinish", &TileGeneratorGame3::tileFinish)
        .field("playerTrs", &TileGeneratorGame3::playerTrs)
        .field("activeTiles", &TileGeneratorGame3::activeTiles)
        .field("spawnPos", &TileGeneratorGame3::spawnPos)
        .field("tileLengthZ", &TileGeneratorGame3::tileLengthZ)
        .field("startTiles", &TileGeneratorGame3::startTiles)
        .method("DeleteTile", &TileGeneratorGame3::DeleteTile);
}

void TileGeneratorGame3::onFirstFrame() {
    Object* player = findWithTag("Player");
    if (!player) throw EngineError("no object tagged \"Player\" in the scene");
    playerTrs.assignKeepingName(player);
    // The upper bound is excluded, so the track has 7 to 11 tiles. With 7, index 0 is the start, 1
    // to 5 are random middles and 6 is the finish.
    startTiles = random().range(7, 12);
    for (int i = 0; i < startTiles; ++i) {
        if (i == 0)
            SpawnStart(i);
        else if (i < startTiles - 1)
            SpawnTile(random().range(0, static_cast<int>(tilePrefabs.size())));
        if (i == startTiles - 1) SpawnFinish(i);
    }
}

void TileGeneratorGame3::SpawnStart(int) { place(tileStart, "tileStart"); }
void TileGeneratorGame3::SpawnTile(int tileIndex) { place(at(tilePrefabs, tileIndex, "tilePrefabs"), "tilePrefabs"); }
void TileGeneratorGame3::SpawnFinish(int) { place(tileFinish, "tileFinish"); }

void TileGeneratorGame3::place(const std::shared_ptr<Template>& tile, const char* what) {
    if (!tile) throw EngineError(std::string(what) + " is empty");
    const Object& root = *tile->root();
    // The template's scale z serves as the tile's length, and the tile is centred on its position.
    // With spawnPos at -20 and a scale of 40 it is placed at z = 0, covers -20 to 20, and the next
    // tile begins at 20.
    tileLengthZ = root.transform().localScale().z;
    Object& placed =
        clone(root, {0, root.transform().localPosition().y, spawnPos + tileLengthZ * 0.5f}, Quat(1, 0, 0, 0));
    activeTiles.push_back(ObjectRef(&placed));
    spawnPos += tileLengthZ;
}

void TileGeneratorGame3::DeleteTile() {
    if (activeTiles.empty()) throw EngineError("activeTiles is empty: no tile to delete");
    // The reference may no longer lead to an object. The entry is removed either way, so the next
    // call reaches the next tile.
    if (Object* o = activeTiles.front().get()) destroy(*o);
    activeTiles.erase(activeTiles.begin());
}

// ---- obstacles ---------------------------------------------------------------------------------

void ObstacleRendering::describe(ClassBuilder<ObstacleRendering>& b) {
    b.name("ObstacleRendering").field("_obstacle", &ObstacleRendering::_obstacle);
}

void ObstacleRendering::onFirstFrame() {
    const int k = random().range(0, static_cast<int>(_obstacle.size()));
    const auto& tmpl = at(_obstacle, k, "_obstacle");
    if (!tmpl) throw EngineError("_obstacle entry " + std::to_string(k) + " is empty");
    clone(*tmpl->root(), transform().position(), Quat(1, 0, 0, 0));
}

void DeleteObstacles::describe(ClassBuilder<DeleteObstacles>& b) {
    b.name("DeleteObstacles").field("_victoriEffect", &DeleteObstacles::_victoriEffect);
}

void DeleteObstacles::onCollisionEnter(const Contact& c) {
    if (c.other->tag() != "Player") return;
    // Tested before anything changes, so a missing effect leaves the obstacle standing.
    if (!_victoriEffect) throw EngineError("_victoriEffect is empty");
    clone(*_victoriEffect->root(), transform().position(), Quat(1, 0, 0, 0));
    destroy(object());
    // The smash shakes the camera, where the scene has a shaking camera.
    if (auto* camera = findObjectOfType<CameraController>()) camera->ShakeCamera();
}

void TrekObstrContakt::describe(ClassBuilder<TrekObstrContakt>& b) {
    b.name("TrekObstrContakt")
        .field("_rigidbodyTrek", &TrekObstrContakt::_rigidbodyTrek)
        .method("EnableRagdoll", &TrekObstrContakt::EnableRagdoll)
        .method("DisableRagdoll", &TrekObstrContakt::DisableRagdoll);
}

void TrekObstrContakt::onFirstFrame() {
    _rigidbodyTrek.assignKeepingName(object().getComponent<Rigidbody>());
    EnableRagdoll();
}

void TrekObstrContakt::onTriggerEnter(const Contact& c) {
    if (c.other->tag() == "Player") DisableRagdoll();
}

void TrekObstrContakt::EnableRagdoll() {
    // Gravity does not move a kinematic body, so the obstacle hangs where it was placed.
    _rigidbodyTrek->setKinematic(true);
    _rigidbodyTrek->setDetectCollisions(true);
}

void TrekObstrContakt::DisableRagdoll() {
    _rigidbodyTrek->setKinematic(false);
    // With collisions off the falling body passes through the tiles instead of landing on them.
    _rigidbodyTrek->setDetectCollisions(false);
}

} // namespace ld::game
