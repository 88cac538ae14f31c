#include <gtest/gtest.h>

#include <QPainter>

#include <set>
#include <vector>

#include "gui/TWindow.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "core/messaging/FourCharCode.h"

namespace {

// An object that records its own destruction, so that a second delete or a
// missing one shows (AddressSanitizer reports any use after it is gone).
class Tracked : public TObject {
public:
  explicit Tracked(const char* name, unsigned int type = FourCharCode("tobj")) : mName(name) {
    mType = type;
    live().insert(this);
  }
  ~Tracked() override {
    live().erase(this);
    delete mVictim;
  }
  void Draw(QPainter&) override { drawn().push_back(mName); }
  // Addresses only: a freed object must never be touched, not even by a cast.
  static std::set<const void*>& live() {
    static std::set<const void*> objects;
    return objects;
  }
  static std::vector<const char*>& drawn() {
    static std::vector<const char*> order;
    return order;
  }
  const char* mName;
  // An object this one deletes when it goes (as an owner of a sub-object does).
  TObject* mVictim = nullptr;
};

bool Alive(const void* object) { return Tracked::live().count(object) != 0; }

// Names from the front (display list) or the newest (object list) onward.
template <class Entry> std::vector<std::string> Names(Entry* head) {
  std::vector<std::string> names;
  for (Entry* entry = head; entry; entry = entry->next) names.push_back(static_cast<Tracked*>(entry->object)->mName);
  return names;
}

std::vector<std::string> BackToFront(const TDisplayObjectList& list) {
  std::vector<std::string> names;
  for (TDisplayObjectEntry* entry = list.GetLastEntry(); entry; entry = entry->previous)
    names.push_back(static_cast<Tracked*>(entry->object)->mName);
  return names;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(ObjectList, IndexConventions) {
  TObjectList list;
  auto *p = new Tracked("P"), *q = new Tracked("Q"), *r = new Tracked("R");
  for (TObject* o : {p, q, r}) list.AddObject(o);
  EXPECT_EQ(list.GetListObject(0), p);
  EXPECT_EQ(list.GetListObject(2), r);
  EXPECT_EQ(list.GetFirstObject(), r);
  EXPECT_EQ(list.GetLastObject(), r);
  EXPECT_EQ(list.GetListObject(-1), nullptr);
  EXPECT_EQ(list.GetListObject(3), nullptr);
  EXPECT_EQ(p->GetOwnerList(), &list);
  list.RemoveObject(0); // the newest
  EXPECT_FALSE(Alive(r));
  EXPECT_EQ(Names(list.head), Strings({"Q", "P"}));
  EXPECT_EQ(list.count, 2);
  list.RemoveObject(5);
  list.RemoveObject(-1);
  EXPECT_EQ(list.count, 2);
}

TEST(ObjectList, RemoveAllOfTypeRelinksTheRest) {
  const unsigned int x = FourCharCode("xxxx"), y = FourCharCode("yyyy");
  TObjectList list;
  // Added oldest first, so the list reads X1 Y1 X2 Y2 from the newest.
  for (auto [name, type] : {std::pair{"Y2", y}, {"X2", x}, {"Y1", y}, {"X1", x}}) list.AddObject(new Tracked(name, type));
  EXPECT_EQ(list.NumberOfObjectsOfType(x), 2);
  EXPECT_EQ(static_cast<Tracked*>(list.GetObjectOfType(y, 1))->mName, std::string("Y2"));
  list.RemoveAllObjectsOfType(x);
  EXPECT_EQ(Names(list.head), Strings({"Y1", "Y2"}));
  EXPECT_EQ(list.count, 2);
  list.RemoveAllObjectsOfType(y);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.count, 0);
}

TEST(ObjectList, OwnershipDecidesWhetherRemovalDeletes) {
  TObjectList list;
  auto* owned = new Tracked("owned");
  auto* borrowed = new Tracked("borrowed");
  borrowed->mOwnedByList = false;
  list.AddObject(owned);
  list.AddObject(borrowed);
  list.RemoveObject(borrowed);
  EXPECT_TRUE(Alive(borrowed));
  EXPECT_EQ(borrowed->GetOwnerList(), nullptr);
  list.RemoveObject(owned);
  EXPECT_FALSE(Alive(owned));
  delete borrowed;

  // An object deleted directly leaves the list without its entry.
  auto* a = new Tracked("a");
  auto* b = new Tracked("b");
  list.AddObject(a);
  list.AddObject(b);
  delete a;
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(Names(list.head), Strings({"b"}));
  EXPECT_FALSE(list.FindObject(a));
  list.RemoveAllObjects();
  EXPECT_FALSE(Alive(b));
  EXPECT_TRUE(Tracked::live().empty());
}

TEST(DisplayObjectList, IndexConventionsAndDrawingOrder) {
  TDisplayObjectList list;
  auto *p = new Tracked("P"), *q = new Tracked("Q"), *r = new Tracked("R");
  for (TObject* o : {p, q, r}) list.AddObject(o);
  EXPECT_EQ(list.GetFirstObject(), p);
  EXPECT_EQ(list.GetLastObject(), r);
  EXPECT_EQ(list.GetListObject(0), p);
  EXPECT_EQ(list.IndexOfObject(r), 2);
  EXPECT_EQ(list.IndexOfObject(nullptr), -1);
  EXPECT_TRUE(list.ObjectIsInFont(r));
  EXPECT_TRUE(list.ObjectIsInBack(p));
  EXPECT_TRUE(list.ObjectHasObjectInFont(q));
  EXPECT_TRUE(list.ObjectHasObjectInBack(q));
  EXPECT_FALSE(list.ObjectHasObjectInFont(r));
  EXPECT_EQ(list.GetListObject(-1), nullptr);
  EXPECT_EQ(list.GetListObject(3), nullptr);
  list.RemoveObject(0); // the front-most
  EXPECT_FALSE(Alive(r));
  EXPECT_EQ(BackToFront(list), Strings({"P", "Q"}));
}

TEST(DisplayObjectList, ReorderingExchangesTwoPlaces) {
  struct Case {
    const char* name;
    void (TDisplayObjectList::*move)(TObject*);
    const char* object;
    Strings backToFront;
  };
  const Case cases[] = {
      {"bring Q to front", &TDisplayObjectList::BringToFront, "Q", {"P", "S", "R", "Q"}},
      {"send R to back", &TDisplayObjectList::SendToBack, "R", {"R", "Q", "P", "S"}},
      {"bring Q forward", &TDisplayObjectList::BringForward, "Q", {"P", "R", "Q", "S"}},
      {"send R backward", &TDisplayObjectList::SendBackward, "R", {"P", "R", "Q", "S"}},
      {"front-most forward", &TDisplayObjectList::BringForward, "S", {"P", "Q", "R", "S"}},
      {"back-most backward", &TDisplayObjectList::SendBackward, "P", {"P", "Q", "R", "S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDisplayObjectList list;
    TObject* target = nullptr;
    for (const char* name : {"P", "Q", "R", "S"}) {
      auto* object = new Tracked(name);
      if (std::string(name) == c.object) target = object;
      list.AddObject(object);
    }
    (list.*c.move)(target);
    EXPECT_EQ(BackToFront(list), c.backToFront);
    // Both directions of the links still agree.
    Strings frontToBack = Names(list.head);
    EXPECT_EQ(Strings(frontToBack.rbegin(), frontToBack.rend()), c.backToFront);
  }
  EXPECT_TRUE(Tracked::live().empty());
}

TEST(DisplayObjectList, RemoveAllOfTypeKeepsBothLinks) {
  const unsigned int anot = FourCharCode("anot");
  TDisplayObjectList list;
  // From the front: line, annotation, picture, annotation.
  for (auto [name, type] : {std::pair{"annotation2", anot}, {"picture", FourCharCode("pict")},
                            {"annotation1", anot}, {"line", FourCharCode("line")}})
    list.AddObject(new Tracked(name, type));
  EXPECT_TRUE(list.HasObjectOfType(anot));
  list.RemoveAllObjectsOfType(anot);
  EXPECT_EQ(Names(list.head), Strings({"line", "picture"}));
  EXPECT_EQ(BackToFront(list), Strings({"picture", "line"}));
  EXPECT_EQ(list.count, 2);
  EXPECT_FALSE(list.HasObjectOfType(anot));
}

TEST(DisplayObjectList, DeletionThatTakesOtherObjectsAlongIsNeverDoubled) {
  const unsigned int kill = FourCharCode("kill");
  TDisplayObjectList list;
  auto* victim = new Tracked("victim", kill);
  auto* owner = new Tracked("owner", kill);
  owner->mVictim = victim; // deleting the owner deletes the victim too
  list.AddObject(victim);
  list.AddObject(new Tracked("keep"));
  list.AddObject(owner);
  list.RemoveAllObjectsOfType(kill);
  EXPECT_EQ(Names(list.head), Strings({"keep"}));
  EXPECT_EQ(list.count, 1);

  TObjectList objects;
  auto* victim2 = new Tracked("victim", kill);
  auto* owner2 = new Tracked("owner", kill);
  owner2->mVictim = victim2;
  objects.AddObject(victim2);
  objects.AddObject(owner2);
  objects.RemoveAllObjectsOfType(kill);
  EXPECT_EQ(objects.count, 0);
  EXPECT_EQ(objects.head, nullptr);

  // The same through the lists' destructors.
  {
    TDisplayObjectList scoped;
    auto* v = new Tracked("v");
    auto* o = new Tracked("o");
    o->mVictim = v;
    scoped.AddObject(v);
    scoped.AddObject(o);
  }
  list.RemoveAllObjects();
  EXPECT_TRUE(Tracked::live().empty());
}

TEST(DisplayObjectList, SelectionQueries) {
  TDisplayObjectList list;
  auto *a = new Tracked("a"), *b = new Tracked("b"), *c = new Tracked("c");
  for (TObject* o : {a, b, c}) list.AddObject(o);
  EXPECT_EQ(list.GetSelectedObject(), nullptr);
  a->Select(true);
  b->Select(true);
  EXPECT_EQ(list.NumSelectedObjects(), 2);
  EXPECT_EQ(list.GetSelectedObject(), b); // the front-most selected
  list.DeselectAllObjects();
  EXPECT_EQ(list.NumSelectedObjects(), 0);
  list.SelectAllObjects();
  EXPECT_EQ(list.NumSelectedObjects(), 3);
}

TEST(WindowList, NonOwningIndexFromTheFirstAdded) {
  QWidget first, second, third;
  TWindowList list;
  for (QWidget* w : {&first, &second, &third}) list.AddEntry(w);
  EXPECT_EQ(list.GetListObject(0), &first);
  EXPECT_EQ(list.GetListObject(2), &third);
  EXPECT_EQ(list.GetListObject(3), nullptr);
  list.DeleteEntry(0);
  EXPECT_EQ(list.GetListObject(0), &second);
  list.DeleteEntry(&third);
  list.DeleteEntry(&third);
  EXPECT_EQ(list.count, 1);
  list.DeleteEntry(0);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.GetListObject(0), nullptr);
}

TEST(WindowObjects, WindowOwnsItsObjectsAndDrawsThemBackToFront) {
  auto* window = new TWindow;
  auto* back = new Tracked("back");
  auto* front = new Tracked("front");
  auto* gone = new Tracked("gone");
  window->AddObject(back);
  window->AddObject(gone);
  window->AddObject(front);
  EXPECT_EQ(window->GetCurrentObject(), front);
  EXPECT_EQ(front->GetWindow(), window);
  delete gone; // deletes itself while in the window's list
  EXPECT_EQ(window->GetDisplayList()->count, 2);

  Tracked::drawn().clear();
  QImage surface(10, 10, QImage::Format_RGB32);
  QPainter painter(&surface);
  window->DrawObjects(painter);
  painter.end();
  EXPECT_EQ(Strings(Tracked::drawn().begin(), Tracked::drawn().end()), Strings({"back", "front"}));

  delete front; // the current object leaves: the window no longer offers it
  EXPECT_EQ(window->GetCurrentObject(), nullptr);
  window->SetSelection(new Tracked("selection"));
  window->SetSelection(new Tracked("new selection")); // the old one is deleted
  EXPECT_EQ(Tracked::live().size(), 2u);
  delete window; // takes the remaining object and the selection along
  EXPECT_TRUE(Tracked::live().empty());
}
