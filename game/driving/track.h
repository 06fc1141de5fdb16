// The driving level's track and its obstacles: a straight run of tiles along z laid at the
// generator's first frame (start, 5 to 9 random middles, finish), obstacle spawn points that
// each clone one random obstacle, breakable obstacles that burst when the truck hits them and
// dropping obstacles that hang until the truck enters their zone.
#pragma once

#include <memory>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/behaviour.h"
#include "engine/physics/physics.h"

namespace ld::game {

/// Lays the track at its first frame.
class TileGeneratorGame3 : public Behaviour {
public:
    std::vector<std::shared_ptr<Template>> tilePrefabs; ///< middle tiles to choose from
    std::shared_ptr<Template> tileStart;
    std::shared_ptr<Template> tileFinish;
    ObjectRef playerTrs;                ///< the truck (tag "Player"), found at first frame
    std::vector<ObjectRef> activeTiles; ///< every tile placed, start first
    float spawnPos = -20;               ///< z at which the next tile begins
    float tileLengthZ = 0;              ///< length of the tile being placed (its template's scale z)
    int startTiles = 0;                 ///< tiles of this track, drawn at first frame (7 to 11)

    static void describe(ClassBuilder<TileGeneratorGame3>& b);
    void onFirstFrame() override;
    void SpawnStart(int tileIndex);
    void SpawnTile(int tileIndex);
    void SpawnFinish(int tileIndex);
    /// Destroys the oldest placed tile.
    void DeleteTile();

private:
    void place(const std::shared_ptr<Template>& tile, const char* what);
};

/// On an obstacle spawn point: clones one random obstacle at its own position.
class ObstacleRendering : public Behaviour {
public:
    std::vector<std::shared_ptr<Template>> _obstacle;
    static void describe(ClassBuilder<ObstacleRendering>& b);
    void onFirstFrame() override;
};

/// On a breakable obstacle: hit by the truck, it bursts into an effect and goes.
class DeleteObstacles : public Behaviour {
public:
    std::shared_ptr<Template> _victoriEffect;
    static void describe(ClassBuilder<DeleteObstacles>& b);
    void onCollisionEnter(const Contact& c) override;
};

/// On a dropping obstacle: hangs still until the truck enters its trigger, then falls away
/// through the track with its collisions off.
class TrekObstrContakt : public Behaviour {
public:
    Ref<Rigidbody> _rigidbodyTrek; ///< the obstacle's own body, found at first frame
    static void describe(ClassBuilder<TrekObstrContakt>& b);
    void onFirstFrame() override;
    void onTriggerEnter(const Contact& c) override;
    /// Frozen: kinematic, collisions on.
    void EnableRagdoll();
    /// Released: dynamic, collisions off.
    void DisableRagdoll();
};

} // namespace ld::game
