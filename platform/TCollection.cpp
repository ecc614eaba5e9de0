/*
 * Keeps the item list and each item's back pointer in step. Items enter through their constructor
 * and leave through their destructor, so deleting an item is what takes it off the list; Delete
 * and Clear rely on that and do not erase entries themselves.
 */
#include "platform/TCollection.h"

#include <algorithm>
#include <iterator>

#include "platform/SysUtils.h"

namespace platform {

TCollectionItem::TCollectionItem(TCollection* collection) {
    if (collection) collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
    if (collection_) collection_->RemoveItem(this);
}

int TCollectionItem::Index() const {
    // An item created without a collection has no place, hence -1.
    if (!collection_) return -1;
    const auto& items = collection_->items_;
    return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
    return items_[static_cast<size_t>(index)];
}

void TCollection::Delete(int index) { delete Items(index); }

// Each delete shortens items_ through the item's destructor and RemoveItem, which is what ends the
// loop.
void TCollection::Clear() {
    while (!items_.empty()) delete items_.back();
}

void TCollection::InsertItem(TCollectionItem* item) {
    items_.push_back(item);
    item->collection_ = this;
    // The counter never goes back, so removing items changes indexes but not ids, and an id is not
    // handed out twice.
    item->id_ = nextId_++;
}

// Looked for from the back: a collection being cleared loses its last item
// each time, so clearing a long one stays linear.
void TCollection::RemoveItem(TCollectionItem* item) {
    const auto found = std::find(items_.rbegin(), items_.rend(), item);
    // base() of a reverse iterator points one element past it, so stepping on once first yields
    // the forward iterator of the item itself.
    if (found != items_.rend()) items_.erase(std::next(found).base());
    item->collection_ = nullptr;
}

}  // namespace platform
