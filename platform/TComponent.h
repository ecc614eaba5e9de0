// Components: objects with an owner and destruction notification.
//
// An owner destroys the components it owns when it is destroyed (a
// component created with an owner must therefore be created with new and
// not be held elsewhere). A component that refers to another one it does not
// own calls FreeNotification on it and is told through Notification when
// that one goes, so that it can clear its reference.
#pragma once

#include <string>
#include <vector>

#include "platform/TPersistent.h"

namespace platform {

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }

    // Asks other to call Notification(other, opRemove) on this component when it is destroyed.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    std::string ClassName() const override { return "TComponent"; }

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    bool Destroying() const { return destroying_; }

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    std::vector<TComponent*> notified_;
    bool destroying_ = false;
};

}  // namespace platform
