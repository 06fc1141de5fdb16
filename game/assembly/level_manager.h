// The assembly level managers: build the stored level's picture on the canvas, count the
// parts placed on the game's hub, fill the progress bar, and show the complete panel, the
// confetti and the toy buttons half a second after the last part.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/core/behaviour.h"
#include "engine/ui/ui.h"
#include "game/assembly/drag_drop.h"

namespace ld::game {

/// Parts a level may ask for (`_endPart`): at least one, or the level is over before it starts.
inline constexpr int kMaxAssemblyParts = 1000;

/// What the two games' managers share. Self provides `kLevelKey` and `Part` (its part class,
/// whose hub it listens to).
template <typename Self> class AssemblyManager : public Behaviour {
public:
    std::vector<std::shared_ptr<Template>> levelUIGame; ///< one picture per level, by level number; entry 0 unused
    Ref<Text> leveText;                                 ///< "Level N"
    Ref<Text> startText;                                ///< the empty end of the bar (shows 0)
    Ref<Text> endText;                                  ///< the full end of the bar (shows `_endPart`)
    Ref<Image> uiFillImage;                             ///< the progress bar
    std::vector<ObjectRef> confettiExplosion;           ///< entries 0 and 1 are used
    ObjectRef buttonMotor;
    ObjectRef buttonSignal;
    int _endPart = 0;         ///< placed parts that complete a level
    ObjectRef _levelComplete; ///< the level-complete panel
    Ref<Canvas> m_canvas;     ///< found at first frame (the object named "Canvas")
    int _startPart = 0;       ///< parts placed so far

    /// The last level: the highest index of `levelUIGame`.
    int lastLevel() const { return static_cast<int>(levelUIGame.size()) - 1; }

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onFirstFrame() override;
    /// Shows the panel, both confetti effects and both toy buttons (the delayed call "LevelComplete").
    void LevelComplete();

protected:
    static void describeFields(ClassBuilder<Self>& b);
    /// One part placed (called by the hub).
    void OnSizeUpdated();
    /// Clones the stored level's picture and attaches it to the canvas.
    void BildUILevel();

private:
    void showFill();
    Object& confetti(std::size_t i) const;
};

/// Game 1: "LevelTrainGame1", parts of `DragDropUI`.
class GameManagerGame1 : public AssemblyManager<GameManagerGame1> {
public:
    static constexpr const char* kLevelKey = "LevelTrainGame1";
    using Part = DragDropUI;
    static void describe(ClassBuilder<GameManagerGame1>& b);
};

/// Game 2: "LevelTrainGame2", parts of `DragDropUI2`.
class GameManagerGame2 : public AssemblyManager<GameManagerGame2> {
public:
    static constexpr const char* kLevelKey = "LevelTrainGame2";
    using Part = DragDropUI2;
    static void describe(ClassBuilder<GameManagerGame2>& b);
};

/// The shared data asset of the level pictures. It lives on the root of a template file
/// (templates/game1/PartSum.json): the assets database loads each template path once, so
/// every reference to that path shares this one stored object. Loaded data: read, never
/// written at run time.
class LevelVariableGame1 : public Component {
public:
    int sumValue = 0;
    static void describe(ClassBuilder<LevelVariableGame1>& b);
    /// The asset carried by a template's root; throws when the template carries none.
    static const LevelVariableGame1& of(const std::shared_ptr<Template>& asset);
};

/// On a level picture: counts its outlines at creation and keeps the count itself (the shared
/// asset it names stays as loaded).
class LevelManagerGame1 : public Behaviour {
public:
    std::vector<ObjectRef> _partTop;   ///< the outlines of the picture
    std::shared_ptr<Template> partSum; ///< the `LevelVariableGame1` asset
    int outlineCount = 0;              ///< entries of `_partTop`, counted at creation (not saved)
    static void describe(ClassBuilder<LevelManagerGame1>& b);
    void onCreate() override;
};

} // namespace ld::game
