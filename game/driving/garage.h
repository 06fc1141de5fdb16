// The truck garage and the truck spawner of the driving game. The garage pages through the
// display trucks like a carousel and stores the chosen one under "CurrentTruck"; the level's
// spawner clones the drivable truck of the same index before anything looks for the truck.
#pragma once

#include <memory>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/behaviour.h"
#include "engine/ui/ui.h"

namespace ld::game {

inline constexpr const char* kCoinKey = "CoinGame3";
inline constexpr const char* kTruckLevelKey = "levelTruckGame3";
inline constexpr const char* kCurrentTruckKey = "CurrentTruck";

/// In the garage scene.
class ButtonManagerMenu3 : public Behaviour {
public:
    Ref<Text> coinText;                                     ///< the coin total
    Ref<Text> levelCaunt;                                   ///< the current driving level
    Ref<Text> carName;                                      ///< the displayed truck's name
    ObjectRef _buildPoint;                                  ///< the stand; the shown truck sits 1 above it
    std::vector<std::shared_ptr<Template>> _levelMenuGame3; ///< display trucks, in carousel order
    ObjectRef newObjLevel;                                  ///< the displayed truck
    int _currentLevelMenu = 0;                              ///< index of the displayed truck

    static void describe(ClassBuilder<ButtonManagerMenu3>& b);
    void onFirstFrame() override;
    /// Next truck; from the last one the carousel goes on with the first.
    void RightMenuArena();
    /// Previous truck; stops at the first.
    void LeftMenuArena();
    /// Stores the displayed truck and opens the driving level.
    void StartLevelGame3();

private:
    void CreateCars();
};

/// In the level scene: clones the chosen truck at its build point at creation.
class CarGeneratorGame3 : public Behaviour {
public:
    ObjectRef _buildPoint;                            ///< where the truck starts (its parent)
    std::vector<std::shared_ptr<Template>> _levelCar; ///< drivable trucks, in garage order

    static void describe(ClassBuilder<CarGeneratorGame3>& b);
    void onCreate() override { BildCar(); }
    void BildCar();
};

/// A stored truck index that is not a truck of a list of n is taken as the first truck.
int truckIndex(int stored, std::size_t n);

} // namespace ld::game
