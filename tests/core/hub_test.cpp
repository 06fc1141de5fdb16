/*
 * Checks the two ways of announcing something to several receivers: a hub whose entries are keyed
 * by receiver and operation, and an event object with a plain list of listeners. Callbacks append
 * to a local list, so order and absence can both be compared. Receivers are Recorder components of
 * a real scene, because their destruction by the engine is part of what is checked.
 */
#include "engine/core/hub.h"
#include "engine_fixture.h"

namespace ld::test {
namespace {

TEST_F(EngineTest, MulticastHubIsKeyedByReceiverAndOperationAndReplacedOnChange) {
    Object *a = nullptr, *b = nullptr;
    open([&] { return std::vector<Object*>{a = make("A"), b = make("B")}; });
    Component* ra = a->getComponent<Recorder>();
    Component* rb = b->getComponent<Recorder>();
    MulticastHub<> hub("OnPartSum");
    std::vector<std::string> calls;
    hub.raise(); // no subscriber: nothing happens
    hub.subscribe(ra, "OnSizeUpdated", [&] { calls.push_back("a1"); });
    hub.subscribe(rb, "OnSizeUpdated", [&] { calls.push_back("b"); });
    // Same receiver and operation as the first entry: it is added at the end, not put in its
    // place, so both run.
    hub.subscribe(ra, "OnSizeUpdated", [&] { calls.push_back("a2"); });
    hub.raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b", "a2"}));
    // Unsubscribing removes the last equal entry only; another operation is a different key.
    hub.unsubscribe(ra, "Other");
    hub.unsubscribe(ra, "OnSizeUpdated");
    calls.clear();
    hub.raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b"}));

    // A change made while raising takes effect at the next raise.
    MulticastHub<> h2("Hub");
    calls.clear();
    // The callback adds one entry and removes its own while the hub is still going through its
    // entries.
    h2.subscribe(ra, "First", [&] {
        calls.push_back("first");
        h2.subscribe(rb, "Late", [&] { calls.push_back("late"); });
        h2.unsubscribe(ra, "First");
    });
    h2.raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    h2.raise();
    // calls was not cleared, so "first" is left from the first raise; the second raise added just
    // "late".
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));

    // A receiver destroyed without unsubscribing is skipped.
    engine->destroy(b);
    // Destruction waits for the end of a frame, so without this step B would still be called.
    frame();
    calls.clear();
    hub.raise();
    EXPECT_EQ(calls, (std::vector<std::string>{"a1"}));
}

TEST_F(EngineTest, EventObjectCallsInOrderSkipsAndDropsDestroyedListeners) {
    Object *a = nullptr, *b = nullptr, *c = nullptr;
    open([&] { return std::vector<Object*>{a = make("A"), b = make("B"), c = make("C")}; });
    EventObject<int> ev("OnGameOver");
    std::vector<std::string> calls;
    ev.addListener(a->getComponent<Recorder>(), [&](int v) { calls.push_back("a" + std::to_string(v)); });
    ev.addListener(b->getComponent<Recorder>(), [&](int v) { calls.push_back("b" + std::to_string(v)); });
    ev.addListener(c->getComponent<Recorder>(), [&](int v) { calls.push_back("c" + std::to_string(v)); });
    ev.invoke(1);
    engine->destroy(b);
    frame();
    ev.invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1", "a2", "c2"}));
    // The destroyed listener's entry is removed, not merely passed over: three were added and two
    // remain.
    EXPECT_EQ(ev.size(), 2u);
}

TEST_F(EngineTest, HubCallbackFailureIsContainedAndLogged) {
    Object* a = nullptr;
    open([&] { return std::vector<Object*>{a = make("A"), make("B")}; });
    MulticastHub<> hub("OnCoin");
    int after = 0;
    // Subscribed ahead of "Good", so that after == 1 proves the raise went on past the throw.
    hub.subscribe(a->getComponent<Recorder>(), "Bad", [] { throw EngineError("index 3 is outside the list"); });
    hub.subscribe(a->getComponent<Recorder>(), "Good", [&] { ++after; });
    hub.raise();
    EXPECT_EQ(after, 1);
    // The logged line joins the hub's name, the receiver's class and object, and the error's
    // message.
    EXPECT_TRUE(log::contains("OnCoin of Recorder on 'A' aborted: index 3 is outside the list"));
}

} // namespace
} // namespace ld::test
