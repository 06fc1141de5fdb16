/*
 * Runs one assembly level from the stored level number to the complete panel. The first frame
 * resets the count and the bar, hides the rewards and clones the level's picture onto the canvas.
 * From then on the parts drive it: each placed part raises its class's hub, the manager counts it
 * and refills the bar, and the count that equals _endPart schedules LevelComplete. The template
 * holds the shared logic, and Self supplies the preference key and the part class. The smaller
 * components at the end hold and check data that the pictures carry.
 */
#include "game/assembly/level_manager.h"

#include "engine/core/error.h"
#include "engine/services/progress_store.h"

namespace ld::game {

template <typename Self> void AssemblyManager<Self>::describeFields(ClassBuilder<Self>& b) {
    using M = AssemblyManager<Self>;
    b.template field<std::vector<std::shared_ptr<Template>>>("levelUIGame", &M::levelUIGame)
        .template field<Ref<Text>>("leveText", &M::leveText)
        .template field<Ref<Text>>("startText", &M::startText)
        .template field<Ref<Text>>("endText", &M::endText)
        .template field<Ref<Image>>("uiFillImage", &M::uiFillImage)
        .template field<std::vector<ObjectRef>>("confettiExplosion", &M::confettiExplosion)
        .template field<ObjectRef>("buttonMotor", &M::buttonMotor)
        .template field<ObjectRef>("buttonSignal", &M::buttonSignal)
        .template field<int>("_endPart", &M::_endPart)
        .rule([](const Self& m) {
            // Both ends are accepted, so 1 and 1000 pass while 0 and 1001 get the message.
            // showFill divides by _endPart, which is one more reason to keep zero out.
            return m._endPart >= 1 && m._endPart <= kMaxAssemblyParts
                       ? std::string()
                       : "_endPart must be " + schema::formatRange(1, kMaxAssemblyParts) + ", got " +
                             std::to_string(m._endPart) + ": the level has no part to place";
        })
        .template field<ObjectRef>("_levelComplete", &M::_levelComplete)
        .template field<Ref<Canvas>>("m_canvas", &M::m_canvas)
        .template field<int>("_startPart", &M::_startPart)
        .levels(Self::kLevelKey, [](const Self& m) { return m.lastLevel(); })
        .method("LevelComplete", static_cast<void (Self::*)()>(&M::LevelComplete));
}

template <typename Self> void AssemblyManager<Self>::onCreate() {
    // Pictures the build checked are built on first use: the stored level's is built now, while
    // the scene opens, rather than in its first frame. A picture that cannot be built is
    // reported when BildUILevel clones it.
    const int level = prefs().getInt(Self::kLevelKey);
    // A level outside the list, or an empty entry, is passed over quietly here; BildUILevel throws
    // for the same cases on the first frame.
    if (level >= 0 && static_cast<std::size_t>(level) < levelUIGame.size())
        if (const auto& picture = levelUIGame[static_cast<std::size_t>(level)]) {
            std::vector<AssetFault> later;
            picture->build(later);
        }
}

// The hub is a static member of the part class and outlives this manager, and the callback
// captures this. The subscription therefore has to end in onDisable, under the same owner and
// name.
template <typename Self> void AssemblyManager<Self>::onEnable() {
    Self::Part::hub().subscribe(this, "OnSizeUpdated", [this] { OnSizeUpdated(); });
}

template <typename Self> void AssemblyManager<Self>::onDisable() {
    Self::Part::hub().unsubscribe(this, "OnSizeUpdated");
}

// The order matters: the canvas must be found before BildUILevel attaches the picture to it, and
// the count must be zero before showFill reads it.
template <typename Self> void AssemblyManager<Self>::onFirstFrame() {
    Object* canvasObject = findByName("Canvas");
    if (!canvasObject) throw EngineError("the scene has no object named \"Canvas\"");
    m_canvas.assignKeepingName(&canvasObject->requireComponent<Canvas>());

    leveText->text = "Level " + std::to_string(prefs().getInt(Self::kLevelKey));

    // _startPart is a described field, so a value may come in with the scene; counting has to
    // begin at zero regardless.
    _startPart = 0;
    startText->text = std::to_string(_startPart);
    endText->text = std::to_string(_endPart);
    showFill();

    _levelComplete->setActive(false);
    // confetti throws on a missing entry, so a list with fewer than two effects stops the level
    // here, before its picture is built.
    confetti(0).setActive(false);
    confetti(1).setActive(false);
    buttonMotor->setActive(false);
    buttonSignal->setActive(false);

    BildUILevel();
}

// With _endPart at 4, the calls fill the bar to 0.25, 0.5, 0.75 and 1, and the fourth also
// schedules LevelComplete half a second later. startText is not touched, so it goes on showing 0.
template <typename Self> void AssemblyManager<Self>::OnSizeUpdated() {
    ++_startPart;
    showFill();
    // Equality, not "at least": a picture with extra parts completes once.
    if (_startPart == _endPart) invoke("LevelComplete", 0.5);
}

template <typename Self> void AssemblyManager<Self>::LevelComplete() {
    _levelComplete->setActive(true);
    confetti(0).setActive(true);
    confetti(1).setActive(true);
    buttonMotor->setActive(true);
    buttonSignal->setActive(true);
}

template <typename Self> void AssemblyManager<Self>::BildUILevel() {
    const int level = prefs().getInt(Self::kLevelKey);
    // The size is made signed before 1 is taken off, so an empty list reads "entries 0 to -1" in
    // the message instead of a huge unsigned number.
    if (level < 0 || static_cast<std::size_t>(level) >= levelUIGame.size())
        throw EngineError("level " + std::to_string(level) + " has no picture in levelUIGame (entries 0 to " +
                          std::to_string(static_cast<long long>(levelUIGame.size()) - 1) + ")");
    const std::shared_ptr<Template>& picture = levelUIGame[static_cast<std::size_t>(level)];
    if (!picture || !picture->root()) throw EngineError("levelUIGame entry " + std::to_string(level) + " is empty");
    // The parts take their home positions at creation, before the picture joins the canvas;
    // the canvas has the identity transform, so the local placement kept here is the same.
    Object& copy = clone(*picture->root());
    copy.setActive(true);
    copy.transform().setParent(&m_canvas->object(), false);
}

// One part's share times the parts placed: 3 of 4 gives 0.25 * 3 = 0.75. Parts beyond _endPart
// push the product above 1, and it is handed on without a clamp here.
template <typename Self> void AssemblyManager<Self>::showFill() {
    // 32-bit floating point, both integers converted first.
    uiFillImage->setFillAmount((1.0f / static_cast<float>(_endPart)) * static_cast<float>(_startPart));
}

template <typename Self> Object& AssemblyManager<Self>::confetti(std::size_t i) const {
    if (i >= confettiExplosion.size())
        throw EngineError("confettiExplosion has no entry " + std::to_string(i) + " (it has " +
                          std::to_string(confettiExplosion.size()) + ")");
    // The field name is set on a local copy, so the entry in the list is left as it was.
    ObjectRef r = confettiExplosion[i];
    r.setFieldName("confettiExplosion");
    return *r;
}

// The member bodies live in this source file, so each manager class needs its own instantiation
// here; a further game would fail to link without one.
template class AssemblyManager<GameManagerGame1>;
template class AssemblyManager<GameManagerGame2>;

void GameManagerGame1::describe(ClassBuilder<GameManagerGame1>& b) {
    b.name("GameManagerGame1");
    describeFields(b);
}

void GameManagerGame2::describe(ClassBuilder<GameManagerGame2>& b) {
    b.name("GameManagerGame2");
    describeFields(b);
}

void LevelVariableGame1::describe(ClassBuilder<LevelVariableGame1>& b) {
    b.name("LevelVariableGame1").field("sumValue", &LevelVariableGame1::sumValue);
}

// Returns the component on the template's own root, not on a clone, so the reference is good only
// while the template is kept alive.
const LevelVariableGame1& LevelVariableGame1::of(const std::shared_ptr<Template>& asset) {
    if (!asset || !asset->root()) throw EngineError("partSum is empty");
    auto* v = asset->root()->getComponent<LevelVariableGame1>();
    if (!v) throw EngineError("'" + asset->path() + "' carries no LevelVariableGame1");
    return *v;
}

void LevelManagerGame1::describe(ClassBuilder<LevelManagerGame1>& b) {
    b.name("LevelManagerGame1")
        .field("_partTop", &LevelManagerGame1::_partTop)
        .field("partSum", &LevelManagerGame1::partSum);
}

void LevelManagerGame1::onCreate() {
    LevelVariableGame1::of(partSum); // a picture naming no counter asset is a data fault, told here
    // Counts the entries of the list, empty references included.
    outlineCount = static_cast<int>(_partTop.size());
}

} // namespace ld::game
