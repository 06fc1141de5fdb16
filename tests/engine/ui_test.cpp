/*
 * Drives the UI layer through a running engine, with pointer events pushed into its input as a
 * device would send them. The layout and pointer tests build a canvas tree inside open(), then
 * read back world positions, click counts or hit results. SetUp registers the UI types and adds
 * the UI system before a test opens its tree. Expected numbers assume a 1920 x 1080 screen with y
 * up, so its centre is (960, 540).
 */
#include "engine/ui/ui.h"
#include "tests/core/engine_fixture.h"

namespace ld::test {
namespace {

/// Counts clicks (bound from a Button).
class Clicks : public Behaviour {
public:
    // One counter for all instances, so a test can read it without finding the component. It
    // outlives a test, which is why SetUp sets it back to zero.
    static int& count() {
        static int c = 0;
        return c;
    }
    // A button's onClick entry names the component and method by these strings, so they must match
    // the ones used there.
    static void describe(ClassBuilder<Clicks>& b) { b.name("Clicks").method("Hit", &Clicks::Hit); }
    void Hit() { ++count(); }
};

class UiTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        registerUiTypes();
        Registry::get().add<Clicks>();
        Clicks::count() = 0;
        UiSystem::addTo(*engine);
    }
    // Both anchors are the same point, so size is the element's full size and pos runs from that
    // point to its centre. The Image is what makes it a pointer target.
    static Object* element(const std::string& name, Object* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
        auto* o = new Object(name);
        auto& r = o->addComponent<RectTransform>();
        r.anchorMin = r.anchorMax = anchor;
        r.position = pos;
        r.size = size;
        o->addComponent<Image>();
        if (parent) o->transform().setParent(parent, false);
        return o;
    }
    static Object* canvas() {
        auto* c = new Object("Canvas");
        c->addComponent<Canvas>();
        c->addComponent<RectTransform>();
        return c;
    }
    // Press and release go into separate frames, so the press is handled before the release
    // arrives.
    void tap(Vec2 p) {
        engine->input().push({InputEvent::TouchDown, p, 0});
        frame();
        engine->input().push({InputEvent::TouchUp, p, 0});
        frame();
    }
};

TEST_F(UiTest, AnchorsFollowTheScreenAndPositionsAreCanvasPixels) {
    Object *topRight = nullptr, *child = nullptr;
    open([&] {
        Object* c = canvas();
        topRight = element("TopRight", c, {1, 1}, {-100, -100}, {200, 200});
        child = element("Child", topRight, {0, 0}, {0, 0}, {50, 50});
        return std::vector<Object*>{c};
    });
    // The anchor is the screen's top right corner: 1920 - 100 = 1820 and 1080 - 100 = 980.
    EXPECT_EQ(topRight->transform().position(), Vec3(1820, 980, 0));
    EXPECT_EQ(child->transform().position(), Vec3(1720, 880, 0)); // the parent's lower-left corner
    // A wider screen: anchors keep the corner.
    engine->setScreenSize({2340, 1080});
    for (Object* r : engine->roots()) layoutTree(*r, engine->screenSize());
    EXPECT_EQ(topRight->transform().position(), Vec3(2240, 980, 0));
    // Moving an element in canvas pixels writes its anchored position back.
    topRight->transform().setPosition({1000, 500, 0});
    EXPECT_EQ(topRight->getComponent<RectTransform>()->position, Vec2(1000 - 2340, 500 - 1080));
    // Layout works the position out again from the anchor: 2340 - 1340 = 1000. Had the move not
    // been written back, the element would return to x = 2240.
    for (Object* r : engine->roots()) layoutTree(*r, engine->screenSize());
    EXPECT_EQ(topRight->transform().position(), Vec3(1000, 500, 0));
}

TEST_F(UiTest, FillAmountIsClampedToZeroOne) {
    Image img;
    img.setFillAmount(1.7f);
    EXPECT_EQ(img.fillAmount(), 1.0f);
    img.setFillAmount(-0.2f);
    EXPECT_EQ(img.fillAmount(), 0.0f);
    img.setFillAmount(0.25f);
    EXPECT_EQ(img.fillAmount(), 0.25f);
}

TEST_F(UiTest, ButtonClicksOnReleaseOverItAndGroupsCanStopTakingThePointer) {
    Object *button = nullptr, *cover = nullptr;
    open([&] {
        Object* c = canvas();
        button = element("Button", c, {0.5f, 0.5f}, {0, 0}, {300, 300});
        auto& b = button->addComponent<Button>();
        // With no object given, the call goes to the Clicks component on the button's own object.
        b.onClick.push_back({ObjectRef(), "Clicks", "Hit", {}});
        button->addComponent<Clicks>();
        // The later sibling is on top, and at 400 units it hides the whole 300 unit button.
        cover = element("Cover", c, {0.5f, 0.5f}, {0, 0}, {400, 400}); // drawn above the button
        return std::vector<Object*>{c};
    });
    frame();
    tap({960, 540});
    EXPECT_EQ(Clicks::count(), 0); // the cover takes the press
    // The group takes the cover out of hit testing though it is still drawn, so the same tap now
    // reaches the button.
    cover->addComponent<CanvasGroup>().blocksRaycasts = false;
    tap({960, 540});
    EXPECT_EQ(Clicks::count(), 1);
    // Pressed on the button, released elsewhere: no click; the button's size comes back.
    const Vec3 rest = button->transform().localScale();
    engine->input().push({InputEvent::TouchDown, {960, 540}, 0});
    frame();
    EXPECT_LT(button->transform().localScale().x, rest.x); // it answers the touch with motion
    engine->input().push({InputEvent::TouchMove, {100, 100}, 0});
    engine->input().push({InputEvent::TouchUp, {100, 100}, 0});
    frame();
    EXPECT_EQ(Clicks::count(), 1);
    EXPECT_EQ(button->transform().localScale(), rest);
    // An inactive button takes nothing.
    button->setActive(false);
    tap({960, 540});
    EXPECT_EQ(Clicks::count(), 1);
}

TEST_F(UiTest, HitPaddingWidensTheTargetOfAThinPictureByItsOwnScale) {
    Object* bar = nullptr;
    open([&] {
        Object* c = canvas();
        bar = element("Bar", c, {0.5f, 0.5f}, {0, 0}, {300, 40}); // 300 x 40 around (960, 540)
        bar->getComponent<Image>()->hitPadding = {20, 50};
        return std::vector<Object*>{c};
    });
    bar->transform().setLocalScale({0.5f, 0.5f, 1}); // padding shrinks with the picture: 10 and 25 px
    struct Case {
        Vec2 at;
        bool hit;
    };
    // At half scale the bar reaches 75 px sideways and 10 px up from its centre; padding adds 10
    // and 25. The hit area thus ends at x = 1045 and y = 575, and one pixel further misses.
    for (const Case& k : {Case{{960, 540}, true}, Case{{960, 540 + 10 + 25}, true}, Case{{960, 540 + 10 + 26}, false},
                          Case{{960 + 75 + 10, 540}, true}, Case{{960 + 75 + 11, 540}, false}})
        EXPECT_EQ(UiSystem::hitTest(*engine, k.at) == bar, k.hit) << k.at.x << ", " << k.at.y;
    bar->getComponent<Image>()->raycastTarget = false; // padding never makes a non-target take hits
    EXPECT_EQ(UiSystem::hitTest(*engine, {960, 540}), nullptr);
}

} // namespace
} // namespace ld::test
