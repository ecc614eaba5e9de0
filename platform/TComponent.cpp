/*
 * Maintains two relations between components: ownership, and mutual links for destruction notices.
 * The destructor works through them in order: it notifies linked components, destroys the owned
 * ones, then leaves its own owner.
 */
#include "platform/TComponent.h"

#include <algorithm>

namespace platform {

namespace {

void Erase(std::vector<TComponent*>& list, TComponent* component) {
    list.erase(std::remove(list.begin(), list.end(), component), list.end());
}

}  // namespace

TComponent::TComponent(TComponent* owner) {
    if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    // Everyone who asked is told first, while this object is still whole.
    const std::vector<TComponent*> notified = notified_;
    // Walks a copy because a receiver may call RemoveFreeNotification from its Notification and so
    // change notified_. Destructors of derived classes have already run, so a receiver can compare
    // the pointer but must not use it as a derived type.
    for (TComponent* other : notified) {
        other->Notification(this, opRemove);
        Erase(other->notified_, this);
    }
    notified_.clear();
    while (!components_.empty()) {
        TComponent* owned = components_.back();
        components_.pop_back();
        // The child is off the list and has no owner before it is deleted, so its destructor does
        // not call back into RemoveComponent. Owned components go in reverse order of insertion.
        owned->owner_ = nullptr;
        delete owned;
    }
    if (owner_) owner_->RemoveComponent(this);
}

// The link is stored on both sides, so whichever component goes first can notify the other and
// erase itself there. Asking twice adds no second entry.
void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this) return;
    if (std::find(other->notified_.begin(), other->notified_.end(), this) == other->notified_.end())
        other->notified_.push_back(this);
    if (std::find(notified_.begin(), notified_.end(), other) == notified_.end())
        notified_.push_back(other);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other) return;
    Erase(other->notified_, this);
    Erase(notified_, other);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::InsertComponent(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* component) {
    Erase(components_, component);
    component->owner_ = nullptr;
}

}  // namespace platform
