// The rail puzzle of Game 4: tiles that turn to the next angle of their list when tapped, and
// the manager that counts the straight ones and switches the locomotive on when all are.
#pragma once

#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/input.h"
#include "engine/core/routine.h"
#include "engine/render/mesh.h"
#include "engine/ui/ui.h"

namespace ld::game {

class RoadRotation;

/// Counts the tiles, shows how many lie straight and switches on the locomotive (the object
/// tagged "Start") and both confetti effects when a release leaves none wrong.
class RailManager : public Behaviour {
public:
    ObjectRef locomotivePlayer;                    ///< replaced at first frame by the object tagged "Start"
    std::vector<Ref<RoadRotation>> Railies;        ///< every registered tile
    std::vector<Ref<RoadRotation>> RailiesControl; ///< the tiles the last check found wrong
    Ref<Text> startText;                           ///< straight tiles
    Ref<Text> endText;                             ///< all tiles
    Ref<Image> uiFillImage;                        ///< the progress bar
    ObjectRef confetti1;
    ObjectRef confetti2;

    static void describe(ClassBuilder<RailManager>& b);
    void onCreate() override;
    void onFirstFrame() override;
    /// Run at once after the first frames (the delayed call "StartCrooked"): a level never
    /// starts solved. While fewer tiles lie crooked than crookedAtStart() asks, a straight tile
    /// that can turn is turned to one of its other angles.
    void StartCrooked();
    /// Crooked tiles a level starts with: one, two once three or more tiles can turn.
    int crookedAtStart() const;
    /// The first count, 0.2 s after the first frame (the delayed call "RegisterStartControl").
    void RegisterStartControl();
    void RegisterRail(RoadRotation& rail);
    void UnregisterRail(RoadRotation& railKilled);
    /// The check after a release: solved when no tile is wrong.
    void ControlRailies();

private:
    void collectWrong();
    void showCount();
    void showGlow();
};

/// A rail tile: a press turns it to the next yaw of `rotetitRoad`, a release re-checks the
/// puzzle. A tile is straight when its yaw reads back exactly 0.
class RoadRotation : public Behaviour {
public:
    std::vector<int> rotetitRoad; ///< yaw angles in degrees, in tap order
    int cauntRotetitStart = 0;    ///< the yaw it started with
    int cauntRotetit = 0;         ///< index of the current angle
    Ref<RailManager> m_RailManager;

    Ref<MeshRenderer> glowPlate; ///< the plate that glows while the tile is crooked with easy placing on (optional)

    static void describe(ClassBuilder<RoadRotation>& b);
    void onFirstFrame() override;
    bool wantsPointer() const override { return true; }
    void onPress(const PointerEvent&) override;
    void onRelease(const PointerEvent&) override;
    /// True while the tile's yaw is not exactly 0.
    bool wrong() const;
    /// True when some angle of the list is not straight.
    bool canTurn() const;
    /// Turns the tile to entry index of its list, as if it had started there.
    void startAt(int index);
    /// Glows (softly pulsing) while on; the plate's own colour when off.
    void setGlow(bool on);
    bool glowing() const { return glowing_; }

private:
    void setYaw(int degrees);
    /// Breathes the plate's colour while the tile glows (a routine: no frame hook otherwise).
    Routine Glow();
    bool glowing_ = false;
    Color plateColor_{1, 1, 1, 1};
};

} // namespace ld::game
