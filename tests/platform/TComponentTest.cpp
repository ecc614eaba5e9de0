/*
 * Checks how components and collection items follow each other's lifetimes. An owner deletes its
 * children, a watcher that asked for notice hears of the removal, and a deleted item leaves its
 * collection, which moves later indexes down.
 */
#include <gtest/gtest.h>

#include "platform/TCollection.h"
#include "platform/TComponent.h"

using namespace platform;

namespace {

struct Watcher : TComponent {
    TComponent* watched = nullptr;
    void Watch(TComponent* c) {
        watched = c;
        FreeNotification(c);
    }
    void Notification(TComponent* c, TOperation op) override {
        // Notices about other components are ignored; clearing the pointer here keeps it from
        // dangling.
        if (op == opRemove && c == watched) watched = nullptr;
    }
};

struct Counted : TComponent {
    explicit Counted(TComponent* owner, int& count) : TComponent(owner), count_(count) { ++count_; }
    ~Counted() override { --count_; }
    int& count_;
};

}  // namespace

TEST(TComponent, OwnerDestroysWhatItOwnsAndWatchersAreTold) {
    int alive = 0;
    // Declared outside the block so that it outlives the owner and can be examined afterwards.
    Watcher watcher;
    {
        TComponent owner;
        auto* child = new Counted(&owner, alive);
        new Counted(&owner, alive);
        watcher.Watch(child);
        EXPECT_EQ(owner.ComponentCount(), 2);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(watcher.watched, nullptr);
}

TEST(TCollection, ItemsJoinTheirCollectionAndLeaveWhenDeleted) {
    TCollection collection;
    auto* first = new TCollectionItem(&collection);
    auto* second = new TCollectionItem(&collection);
    EXPECT_EQ(second->Index(), 1);
    delete first;
    EXPECT_EQ(collection.Count(), 1);
    EXPECT_EQ(second->Index(), 0);
}
