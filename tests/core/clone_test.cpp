/*
 * Checks that cloning an object tree gives an independent copy: plain fields keep their values,
 * references to objects inside the tree point at their counterparts in the copy, and references to
 * objects outside still point at the originals. A small component registers one field of each
 * kind, and the first test fills it on a template that is in no scene, clones that, then clones
 * the live copy. The second test clones empty references and reads one to see that the error still
 * names its field. Both tests need a scene opened through the fixture before they clone.
 */
#include "engine_fixture.h"

namespace ld::test {
namespace {

/// A component with references of every kind, for clone remapping.
class Linker : public Behaviour {
public:
    ObjectRef inside, outside;
    Ref<Recorder> insideComponent;
    std::vector<ObjectRef> list;
    int number = 0;
    // The names given here are what the engine knows the fields by; the second test looks for
    // 'outside' in an error text.
    static void describe(ClassBuilder<Linker>& b) {
        b.name("Linker")
            .field("inside", &Linker::inside)
            .field("outside", &Linker::outside)
            .field("insideComponent", &Linker::insideComponent)
            .field("list", &Linker::list)
            .field("number", &Linker::number);
    }
};

TEST_F(EngineTest, CloneCopiesFieldsAndRemapsReferencesInsideTheTree) {
    // Both tests register the class themselves, so either can run alone.
    Registry::get().add<Linker>();
    Object* outsider = nullptr;
    open([&outsider] { return std::vector<Object*>{outsider = make("Outsider")}; });

    // A template: Root (Linker) with children Part and Part/Bolt.
    auto proto = std::make_unique<Object>("Root");
    // Part and Bolt hang below the template, not in the open scene, so references to them count as
    // inside the cloned tree.
    Object* part = make("Part", proto.get());
    Object* bolt = make("Bolt", part);
    auto& link = proto->addComponent<Linker>();
    link.inside = ObjectRef(bolt);
    link.outside = ObjectRef(outsider);
    link.insideComponent = Ref<Recorder>(part->getComponent<Recorder>());
    // One entry of each sort: inside, outside and empty. The copy must keep the length and order,
    // with the empty one still empty.
    link.list = {ObjectRef(part), ObjectRef(outsider), ObjectRef()};
    link.number = 7;
    proto->transform().setLocalPosition({1, 2, 3});

    Object* copy = engine->clone(*proto);
    ASSERT_NE(copy, proto.get());
    EXPECT_EQ(copy->name(), "Root(Clone)");
    EXPECT_EQ(copy->transform().child(0).name(), "Part");
    EXPECT_EQ(copy->transform().localPosition(), Vec3(1, 2, 3));
    auto* c = copy->getComponent<Linker>();
    ASSERT_NE(c, nullptr);
    Object* copyPart = &copy->transform().child(0);
    Object* copyBolt = &copyPart->transform().child(0);
    EXPECT_EQ(c->inside.get(), copyBolt);
    EXPECT_EQ(c->outside.get(), outsider);
    EXPECT_EQ(c->insideComponent.get(), copyPart->getComponent<Recorder>());
    ASSERT_EQ(c->list.size(), 3u);
    EXPECT_EQ(c->list[0].get(), copyPart);
    EXPECT_EQ(c->list[1].get(), outsider);
    EXPECT_FALSE(c->list[2]);
    EXPECT_EQ(c->number, 7);
    // The copy is live (its creation ran); the template is not.
    EXPECT_TRUE(copy->inScene());
    EXPECT_FALSE(proto->inScene());

    // Cloning a live object works the same way, and its name gains another suffix.
    Object* again = engine->clone(*copy);
    EXPECT_EQ(again->name(), "Root(Clone)(Clone)");
    // The reference in the first copy already pointed at that copy's own Bolt, so it has to be
    // remapped once more, to the Bolt of the second.
    EXPECT_EQ(again->getComponent<Linker>()->inside.get(), &again->transform().child(0).transform().child(0));
}

TEST_F(EngineTest, ClonedReferenceFieldKeepsItsNameInErrors) {
    Registry::get().add<Linker>();
    open([] { return std::vector<Object*>{make("A")}; });
    auto proto = std::make_unique<Object>("P");
    proto->addComponent<Linker>();
    Object* copy = engine->clone(*proto);
    try {
        (void)copy->getComponent<Linker>()->outside->name();
        // Reached only if reading through the empty reference did not throw.
        FAIL() << "an empty reference must throw";
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("'outside'"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace ld::test
