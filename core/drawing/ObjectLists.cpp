#include "core/drawing/ObjectLists.h"

#include <climits>
#include <utility>

TWindowList gApplicationDocuments;

namespace {

void SetOwner(TObject* object, TOwnerList* owner) { object->SetOwnerList(owner); }

// Detaches the object from its list and deletes it when the list owns it. The
// owner is cleared first, so the object's destructor does not call back.
void ReleaseObject(TObject*& object) {
  if (!object) return;
  TObject* released = object;
  object = nullptr;
  SetOwner(released, nullptr);
  if (released->IsOwnedByList()) delete released;
}

// Walks shared by both lists: each entry type has object and next, and next
// leads from the head towards the oldest (back-most) object.
template <class Entry> TObject* ObjectStepsFromHead(Entry* head, int steps) {
  Entry* entry = head;
  for (; entry && steps > 0; --steps) entry = entry->next;
  return entry ? entry->object : nullptr;
}

template <class Entry, class Predicate> TObject* FirstObjectWhere(Entry* head, Predicate predicate) {
  for (Entry* entry = head; entry; entry = entry->next) {
    if (entry->object && predicate(entry->object)) return entry->object;
  }
  return nullptr;
}

template <class Entry, class Predicate> int CountObjectsWhere(Entry* head, Predicate predicate) {
  int n = 0;
  for (Entry* entry = head; entry; entry = entry->next) {
    if (entry->object && predicate(entry->object)) ++n;
  }
  return n;
}

template <class Entry> void SelectEveryObject(Entry* head, bool selected) {
  for (Entry* entry = head; entry; entry = entry->next) {
    if (entry->object) entry->object->Select(selected);
  }
}

// The n-th object (counted from the head) whose type tag is type.
template <class Entry> TObject* NthObjectOfType(Entry* head, unsigned int type, int n) {
  return FirstObjectWhere(head, [&](TObject* o) { return o->GetType() == type && n-- == 0; });
}

} // namespace

// ---------------------------------------------------------------------------
// TObjectList

TObjectEntry::~TObjectEntry() {
  next = nullptr;
  ReleaseObject(object);
}

TObjectList::~TObjectList() {
  while (head) RemoveEntryAfter(nullptr);
  count = 0;
}

TObjectEntry* TObjectList::AddObject(TObject* object) {
  if (!object || count == SHRT_MAX) return nullptr;
  auto* entry = new TObjectEntry;
  entry->object = object;
  entry->next = head;
  head = entry;
  SetOwner(object, this);
  ++count;
  return entry;
}

TObject* TObjectList::GetFirstObject() const { return count > 0 && head ? head->object : nullptr; }

TObject* TObjectList::GetLastObject() const { return count != 0 && head ? head->object : nullptr; }

TObject* TObjectList::GetListObject(int index) const {
  if (index < 0 || index >= count) return nullptr;
  return ObjectStepsFromHead(head, count - 1 - index);
}

TObject* TObjectList::GetListObject(QPoint& point) const {
  return FirstObjectWhere(head, [&](TObject* o) { return o->InObject(point); });
}

void TObjectList::RemoveEntryAfter(TObjectEntry* previous) {
  TObjectEntry*& link = previous ? previous->next : head;
  TObjectEntry* entry = link;
  if (!entry) return;
  link = entry->next;
  entry->next = nullptr;
  --count;
  delete entry; // releases the object with ownership
}

void TObjectList::RemoveObject(TObject* object) {
  TObjectEntry* previous = nullptr;
  for (TObjectEntry* entry = head; entry; previous = entry, entry = entry->next) {
    if (entry->object == object) {
      RemoveEntryAfter(previous);
      return;
    }
  }
}

void TObjectList::RemoveObject(int index) {
  if (index < 0 || index >= count || !head) return;
  TObjectEntry* previous = nullptr;
  TObjectEntry* entry = head;
  for (int i = 0; i < index && entry; ++i) {
    previous = entry;
    entry = entry->next;
  }
  if (entry) RemoveEntryAfter(previous);
}

void TObjectList::RemoveAllObjects() {
  while (head) RemoveEntryAfter(nullptr);
  count = 0;
  head = nullptr;
}

void TObjectList::RemoveAllObjectsOfType(unsigned int type) {
  // Deleting one object may take others out of the list (an object that owns
  // another): start again from the head after each removal.
  for (;;) {
    TObjectEntry* previous = nullptr;
    TObjectEntry* entry = head;
    while (entry && !(entry->object && entry->object->GetType() == type)) {
      previous = entry;
      entry = entry->next;
    }
    if (!entry) break;
    RemoveEntryAfter(previous);
  }
  if (count == 0) head = nullptr;
}

bool TObjectList::FindObject(TObject* object) const {
  return FirstObjectWhere(head, [&](TObject* o) { return o == object; }) != nullptr;
}

void TObjectList::SelectAllObjects() { SelectEveryObject(head, true); }

void TObjectList::DeselectAllObjects() { SelectEveryObject(head, false); }

TObject* TObjectList::GetSelectedObject() const {
  return FirstObjectWhere(head, [](TObject* o) { return o->IsSelected(); });
}

int TObjectList::NumberOfObjectsOfType(unsigned int type) const {
  return CountObjectsWhere(head, [&](TObject* o) { return o->GetType() == type; });
}

TObject* TObjectList::GetObjectOfType(unsigned int type, int n) const { return NthObjectOfType(head, type, n); }

// ---------------------------------------------------------------------------
// TDisplayObjectList

TDisplayObjectEntry::~TDisplayObjectEntry() {
  previous = nullptr;
  next = nullptr;
  ReleaseObject(object);
}

TDisplayObjectList::~TDisplayObjectList() { RemoveAllObjects(); }

TDisplayObjectEntry* TDisplayObjectList::AddObject(TObject* object) {
  if (!object || count == SHRT_MAX) return nullptr;
  auto* entry = new TDisplayObjectEntry;
  entry->object = object;
  entry->next = head;
  if (head) head->previous = entry;
  head = entry;
  SetOwner(object, this);
  ++count;
  return entry;
}

TDisplayObjectEntry* TDisplayObjectList::GetLastEntry() const {
  TDisplayObjectEntry* entry = head;
  while (entry && entry->next) entry = entry->next;
  return entry;
}

TObject* TDisplayObjectList::GetFirstObject() const { return count > 0 ? GetListObject(0) : nullptr; }

TObject* TDisplayObjectList::GetLastObject() const { return count != 0 && head ? head->object : nullptr; }

TObject* TDisplayObjectList::GetListObject(int index) const {
  if (index < 0 || index >= count) return nullptr;
  return ObjectStepsFromHead(head, count - 1 - index);
}

TObject* TDisplayObjectList::GetListObject(QPoint& point) const {
  return FirstObjectWhere(head, [&](TObject* o) { return o->InObject(point); });
}

TDisplayObjectEntry* TDisplayObjectList::GetObjectEntry(TObject* object) const {
  for (TDisplayObjectEntry* entry = head; entry; entry = entry->next) {
    if (entry->object == object) return entry;
  }
  return nullptr;
}

void TDisplayObjectList::Exchange(TDisplayObjectEntry* a, TDisplayObjectEntry* b) {
  if (a && b) std::swap(a->object, b->object);
}

void TDisplayObjectList::BringToFront(TObject* object) {
  TDisplayObjectEntry* entry = GetObjectEntry(object);
  if (entry) Exchange(entry, head);
}

void TDisplayObjectList::SendToBack(TObject* object) {
  TDisplayObjectEntry* entry = GetObjectEntry(object);
  if (entry) Exchange(entry, GetLastEntry());
}

void TDisplayObjectList::BringForward(TObject* object) {
  TDisplayObjectEntry* entry = GetObjectEntry(object);
  if (entry) Exchange(entry, entry->previous);
}

void TDisplayObjectList::SendBackward(TObject* object) {
  TDisplayObjectEntry* entry = GetObjectEntry(object);
  if (entry) Exchange(entry, entry->next);
}

bool TDisplayObjectList::ObjectIsInFont(TObject* object) const { return head && head->object == object; }

bool TDisplayObjectList::ObjectIsInBack(TObject* object) const {
  TDisplayObjectEntry* last = GetLastEntry();
  return last && last->object == object;
}

bool TDisplayObjectList::ObjectHasObjectInFont(TObject* object) const {
  TDisplayObjectEntry* entry = GetObjectEntry(object);
  return entry && entry->previous;
}

bool TDisplayObjectList::ObjectHasObjectInBack(TObject* object) const {
  TDisplayObjectEntry* entry = GetObjectEntry(object);
  return entry && entry->next;
}

int TDisplayObjectList::IndexOfObject(TObject* object) const {
  int fromFront = 0;
  for (TDisplayObjectEntry* entry = head; entry; entry = entry->next, ++fromFront) {
    if (entry->object == object) return count - 1 - fromFront;
  }
  return -1;
}

void TDisplayObjectList::Unlink(TDisplayObjectEntry* entry) {
  if (entry->previous)
    entry->previous->next = entry->next;
  else
    head = entry->next;
  if (entry->next) entry->next->previous = entry->previous;
  --count;
  delete entry; // releases the object with ownership
}

void TDisplayObjectList::RemoveObject(TObject* object) {
  if (TDisplayObjectEntry* entry = GetObjectEntry(object)) Unlink(entry);
}

void TDisplayObjectList::RemoveObject(int index) {
  if (index < 0 || index >= count || !head) return;
  TDisplayObjectEntry* entry = head;
  for (int i = 0; i < index && entry; ++i) entry = entry->next;
  if (entry) Unlink(entry);
}

void TDisplayObjectList::RemoveAllObjects() {
  if (count == 0 && !head) return;
  while (head) Unlink(head);
  count = 0;
  head = nullptr;
}

void TDisplayObjectList::RemoveAllObjectsOfType(unsigned int type) {
  if (count == 0) return;
  // As for TObjectList: a deletion may remove other entries, so each removal
  // starts a new walk from the front.
  for (;;) {
    TDisplayObjectEntry* entry = head;
    while (entry && !(entry->object && entry->object->GetType() == type)) entry = entry->next;
    if (!entry) break;
    Unlink(entry);
  }
  if (count == 0) head = nullptr;
}

void TDisplayObjectList::SelectAllObjects() { SelectEveryObject(head, true); }

void TDisplayObjectList::DeselectAllObjects() { SelectEveryObject(head, false); }

int TDisplayObjectList::NumSelectedObjects() const {
  return CountObjectsWhere(head, [](TObject* o) { return o->IsSelected(); });
}

TObject* TDisplayObjectList::GetSelectedObject() const {
  return FirstObjectWhere(head, [](TObject* o) { return o->IsSelected(); });
}

bool TDisplayObjectList::FindObject(TObject* object) const { return GetObjectEntry(object) != nullptr; }

int TDisplayObjectList::NumberOfObjectsOfType(unsigned int type) const {
  return CountObjectsWhere(head, [&](TObject* o) { return o->GetType() == type; });
}

bool TDisplayObjectList::HasObjectOfType(unsigned int type) const { return NumberOfObjectsOfType(type) > 0; }

TObject* TDisplayObjectList::GetObjectOfType(unsigned int type, int n) const { return NthObjectOfType(head, type, n); }

// ---------------------------------------------------------------------------
// TWindowList

TWindowList::~TWindowList() {
  while (head) Unlink(head);
}

void TWindowList::AddEntry(QWidget* window) {
  auto* entry = new TWindowEntry;
  entry->window = window;
  entry->next = head;
  if (head) head->previous = entry;
  head = entry;
  ++count;
}

void TWindowList::Unlink(TWindowEntry* entry) {
  if (entry->previous)
    entry->previous->next = entry->next;
  else
    head = entry->next;
  if (entry->next) entry->next->previous = entry->previous;
  --count;
  delete entry;
  if (count == 0) head = nullptr;
}

void TWindowList::DeleteEntry(QWidget* window) {
  for (TWindowEntry* entry = head; entry; entry = entry->next) {
    if (entry->window == window) {
      Unlink(entry);
      return;
    }
  }
}

TWindowEntry* TWindowList::EntryAt(int index) const {
  if (index < 0 || index >= count) return nullptr;
  TWindowEntry* entry = head;
  for (long long steps = count - 1 - index; entry && steps > 0; --steps) entry = entry->next;
  return entry;
}

void TWindowList::DeleteEntry(int index) {
  if (TWindowEntry* entry = EntryAt(index)) Unlink(entry);
}

QWidget* TWindowList::GetListObject(int index) const {
  TWindowEntry* entry = EntryAt(index);
  return entry ? entry->window : nullptr;
}
