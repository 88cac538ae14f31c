#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/messaging/TListArray.h"
#include "core/numeric/Rectangles.h"

namespace {

// An element with a selected flag that counts its destructions.
struct Item {
  Item(char n, int* destroyed) : name(n), destroyed(destroyed) {}
  ~Item() { ++*destroyed; }
  char name;
  int* destroyed;
  bool selected = false;
};

class ListArrayTest : public ::testing::Test {
protected:
  // a, b, c added in that order: indices 0, 1, 2.
  void SetUp() override {
    for (char n : {'a', 'b', 'c'}) {
      items.push_back(new Item(n, &destroyed));
      list.AddObject(items.back());
    }
  }

  std::string Names() {
    std::string names;
    for (int i = 0; i < list.count; ++i) names += list.GetObject(i)->name;
    return names;
  }

  bool Send(unsigned long long id, int value) { return SendTo(list, id, value); }

  static bool SendTo(TListArray<Item>& target, unsigned long long id, int value) {
    TMessage message(nullptr, id, &value);
    return target.ListenToMessage(message);
  }

  static std::string SelectedFlags(TListArray<Item>& target) {
    std::string flags;
    for (int i = 0; i < target.count; ++i) flags += target.GetObject(i)->selected ? '1' : '0';
    return flags;
  }

  int destroyed = 0;
  std::vector<Item*> items;
  TListArray<Item> list;
};

}  // namespace

TEST_F(ListArrayTest, IndicesCountFromTheOldestAndTheCursorFollowsReads) {
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.GetObject(0), items[0]);
  EXPECT_EQ(list.cursorIndex, 1);
  EXPECT_EQ(list.cursorNode->element, items[1]);
  EXPECT_EQ(list.GetObject(1), items[1]);  // read through the cursor
  EXPECT_EQ(list.cursorIndex, 2);
  EXPECT_EQ(list.GetObject(2), items[2]);
  EXPECT_EQ(list.cursorIndex, 0);  // past the newest: back to the tail
  EXPECT_EQ(list.cursorNode, list.tail);
  EXPECT_EQ(list.GetObject(1), items[1]);  // random access walks from the tail
  EXPECT_EQ(list.cursorIndex, 2);
  EXPECT_EQ(list.GetObject(3), nullptr);
  EXPECT_EQ(list.cursorIndex, 0);
  EXPECT_EQ(list.GetObject(-1), nullptr);
  EXPECT_EQ(list.head->element, items[2]);
  EXPECT_EQ(list.tail->element, items[0]);
}

TEST_F(ListArrayTest, DeletionByIndexAndByElement) {
  struct Case {
    int index;
    std::string left;
  } cases[] = {{0, "bc"}, {1, "ac"}, {2, "ab"}, {5, "abc"}, {-1, "abc"}, {3, "abc"}};
  for (const Case& c : cases) {
    int gone = 0;  // outlives the list, whose items count into it as it ends
    TListArray<Item> local;
    for (char n : {'a', 'b', 'c'}) local.AddObject(new Item(n, &gone));
    local.GetObject(1);  // cursor somewhere in the middle
    local.DeleteObjectAtIndex(c.index);
    std::string names;
    for (int i = 0; i < local.count; ++i) names += local.GetObject(i)->name;
    EXPECT_EQ(names, c.left) << c.index;
    EXPECT_EQ(gone, int(3 - c.left.size())) << c.index;
  }

  list.DeleteObject(items[2]);
  EXPECT_EQ(Names(), "ab");
  EXPECT_EQ(list.head->element, items[1]);
  EXPECT_EQ(destroyed, 1);
  Item stranger('x', &destroyed);
  list.DeleteObject(&stranger);  // not in the list: nothing
  EXPECT_EQ(list.count, 2);
  list.DeleteObject(items[0]);
  list.DeleteObject(items[1]);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.cursorNode, nullptr);
  EXPECT_EQ(list.GetObject(0), nullptr);
  list.AddObject(new Item('d', &destroyed));  // usable again after emptying
  EXPECT_EQ(Names(), "d");
}

TEST_F(ListArrayTest, DestructionDeletesEveryElement) {
  auto* owned = new TListArray<Item>;
  int gone = 0;
  for (char n : {'x', 'y'}) owned->AddObject(new Item(n, &gone));
  TCommander owner;
  owner.AddListener(owned, MessageId("slct"));
  delete owned;
  EXPECT_EQ(gone, 2);
  EXPECT_EQ(owner.CountListeners(), 0);
}

TEST_F(ListArrayTest, SelectionMessages) {
  constexpr unsigned long long kRow = MessageId("sRow"), kSelect = MessageId("slct");
  // Each step: message, value, expected answer, selected index, flags after.
  struct Step {
    unsigned long long id;
    int value;
    bool answered;
    long long selected;
    const char* flags;
  };
  const std::vector<std::vector<Step>> scripts = {
      // sRow counts rows from 1; the same row twice deselects.
      {{kRow, 2, true, 1, "010"}, {kRow, 2, true, -1, "000"}},
      // slct -1 clears the flag but keeps the index, so that index again deselects.
      {{kSelect, 2, true, 2, "001"}, {kSelect, -1, true, 2, "000"}, {kSelect, 2, true, -1, "000"}},
      // Moving the selection clears the old flag.
      {{kSelect, 0, true, 0, "100"}, {kRow, 3, true, 2, "001"}, {kRow, -1, true, 2, "000"}},
      // Out of range values answer true and change nothing.
      {{kSelect, 3, true, -1, "000"}, {kSelect, -2, true, -1, "000"}, {kRow, 0, true, -1, "000"},
       {kRow, 4, true, -1, "000"}},
      // Other codes are not answered.
      {{MessageId("chIM"), 1, false, -1, "000"}},
  };
  for (size_t s = 0; s < scripts.size(); ++s) {
    TListArray<Item> fresh;
    for (char n : {'a', 'b', 'c'}) fresh.AddObject(new Item(n, &destroyed));
    for (size_t k = 0; k < scripts[s].size(); ++k) {
      const Step& step = scripts[s][k];
      EXPECT_EQ(SendTo(fresh, step.id, step.value), step.answered) << "script " << s << " step " << k;
      EXPECT_EQ(fresh.selectedIndex, step.selected) << "script " << s << " step " << k;
      EXPECT_EQ(SelectedFlags(fresh), step.flags) << "script " << s << " step " << k;
    }
  }
}

TEST_F(ListArrayTest, DeleteMessageDeselectsAndIgnoresMissingData) {
  EXPECT_TRUE(Send(MessageId("sRow"), 1));
  EXPECT_EQ(list.selectedIndex, 0);
  EXPECT_TRUE(Send(MessageId("dlte"), 1));
  EXPECT_EQ(Names(), "ac");
  EXPECT_EQ(list.selectedIndex, -1);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(Send(MessageId("dlte"), 7));  // out of range: nothing deleted
  EXPECT_EQ(list.count, 2);

  TMessage noData(nullptr, MessageId("dlte"));
  EXPECT_FALSE(list.ListenToMessage(noData));
  EXPECT_EQ(list.count, 2);

  // Through a commander, as a table sends it.
  TCommander table;
  table.AddListener(&list);
  int row = 0;
  TMessage message(nullptr, MessageId("dlte"), &row);
  table.BroadCastMessage(message);
  EXPECT_TRUE(table.WasHandled());
  EXPECT_EQ(Names(), "c");
}

TEST(ListArrayPlain, ElementsWithoutSelectedFlagChangeOnlyTheIndex) {
  TListArray<FPoint> points;
  points.AddObject(new FPoint{1.0, 2.0});
  points.AddObject(new FPoint{3.0, 4.0});
  int value = 1;
  TMessage message(nullptr, MessageId("slct"), &value);
  EXPECT_TRUE(points.ListenToMessage(message));
  EXPECT_EQ(points.selectedIndex, 1);
  EXPECT_EQ(points.GetObject(1)->x, 3.0);
}
