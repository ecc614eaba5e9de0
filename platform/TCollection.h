// Owned, ordered collections of items. An item created with a collection
// joins it; the collection destroys its items when cleared or destroyed, and
// an item destroyed on its own leaves its collection.
#pragma once

#include <memory>
#include <vector>

#include "platform/TPersistent.h"

namespace platform {

class TCollection;

class TCollectionItem : public TPersistent {
public:
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return collection_; }
    int Index() const;
    int ID() const { return id_; }
    std::string ClassName() const override { return "TCollectionItem"; }

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};

class TCollection : public TPersistent {
public:
    TCollection() = default;
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TCollectionItem* Items(int index) const;
    void Delete(int index);
    void Clear();
    std::string ClassName() const override { return "TCollection"; }

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);

    std::vector<TCollectionItem*> items_;
    int nextId_ = 0;
};

}  // namespace platform
