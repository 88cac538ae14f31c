#pragma once
// TListArray<T>: the system's own owning list, a doubly linked chain of
// element pointers with a read cursor (reading GetObject(0), GetObject(1), ...
// costs one step per element) and a selected index. Indices count from the
// oldest element: index 0 is the element added first.
//
// The list is a listener: tables and peak lists select and delete elements by
// sending it "dlte", "slct" and "sRow" messages whose data points to an int.
// It is also a commander, so that it can tell its own listeners about changes.
// Elements with a member `selected` (bool or int) get it set and cleared by
// the selection messages; other element types only change the selected index.

#include "core/messaging/Commander.h"
#include "core/messaging/FourCharCode.h"

template <class T>
class TListArray : public TListener, public TCommander {
public:
  struct Node {
    T* element = nullptr;
    Node* newer = nullptr;  // next higher index; null at the head
    Node* older = nullptr;  // next lower index; null at the tail
  };

  TListArray() = default;
  TListArray(const TListArray&) = delete;
  TListArray& operator=(const TListArray&) = delete;

  ~TListArray() override {
    while (head) {
      Node* node = head;
      head = node->older;
      delete node->element;
      delete node;
      --count;
    }
    tail = cursorNode = nullptr;
  }

  // Appends an element, which becomes the newest; the list owns it from now.
  void AddObject(T* element) {
    Node* node = new Node;
    node->element = element;
    node->older = head;
    if (head) head->newer = node;
    if (!head) {
      tail = node;
      cursorNode = node;
    } else {
      cursorNode = tail;
    }
    cursorIndex = 0;
    head = node;
    ++count;
  }

  // The element at index, or null. Moves the cursor past the element read.
  T* GetObject(int index) {
    Node* node = NodeAt(index);
    return node ? node->element : nullptr;
  }

  // Removes the node holding element and deletes the element; nothing when
  // the element is not in the list. The selected index is kept.
  void DeleteObject(T* element) {
    Node* node = head;
    while (node && node->element != element) node = node->older;
    if (node) Unlink(node);
  }

  // Removes the node at index and deletes its element; nothing when index is
  // out of range. The selected index is kept.
  void DeleteObjectAtIndex(int index) {
    if (count == 0 || index < 0) return;
    Node* node = head;
    for (long long steps = count - 1 - index; node && steps > 0; --steps) node = node->older;
    if (node && index < count) Unlink(node);
  }

  using TListener::ListenToMessage;
  bool ListenToMessage(TMessage& message) override {
    const unsigned long long id = message.id;
    if (id != MessageId("dlte") && id != MessageId("slct") && id != MessageId("sRow")) return false;
    // The value travels by pointer; a message without one carries nothing to act on.
    if (!message.data) return false;
    const int value = *static_cast<const int*>(message.data);
    if (id == MessageId("dlte")) {
      DeleteObjectAtIndex(value);
      selectedIndex = -1;
    } else if (id == MessageId("slct")) {
      Select(value, value);
    } else {
      Select(value, value <= 0 ? (value == -1 ? -1 : -2) : value - 1);
    }
    return true;
  }

  long long count = 0;
  long long cursorIndex = 0;
  long long selectedIndex = -1;
  Node* head = nullptr;
  Node* tail = nullptr;
  Node* cursorNode = nullptr;

private:
  Node* NodeAt(int index) {
    if (count == 0) return nullptr;
    if (!tail) {
      count = 0;
      return nullptr;
    }
    if (index < 0 || index >= count) {
      cursorNode = tail;
      cursorIndex = 0;
      return nullptr;
    }
    Node* node;
    if (index == 0) {
      node = tail;
    } else if (index == cursorIndex && cursorNode) {
      node = cursorNode;
    } else {
      node = tail;
      for (int i = 0; i < index && node; ++i) node = node->newer;
      if (!node) return nullptr;
    }
    if (node->newer) {
      cursorNode = node->newer;
      cursorIndex = index + 1;
    } else {
      cursorNode = tail;
      cursorIndex = 0;
    }
    return node;
  }

  void Unlink(Node* node) {
    if (node->newer) node->newer->older = node->older; else head = node->older;
    if (node->older) node->older->newer = node->newer; else tail = node->newer;
    delete node->element;
    delete node;
    --count;
    cursorNode = count == 0 ? nullptr : tail;
    if (count == 0) head = tail = nullptr;
    cursorIndex = 0;
  }

  static void SetSelectedFlag(T* element, bool selected) {
    if constexpr (requires(T& e) { e.selected = selected; }) {
      if (element) element->selected = selected;
    }
  }

  // The selection messages. raw is the value as sent (-1 clears the flag of
  // the selected element); index the element it names, or anything out of
  // range for no element.
  void Select(int raw, int index) {
    if (raw == -1) {
      if (selectedIndex >= 0) SetSelectedFlag(GetObject(int(selectedIndex)), false);
      return;
    }
    if (index < 0 || index >= count) return;
    if (selectedIndex >= 0) SetSelectedFlag(GetObject(int(selectedIndex)), false);
    if (index == selectedIndex) {
      selectedIndex = -1;  // a second selection of the same element deselects it
    } else {
      SetSelectedFlag(GetObject(index), true);
      selectedIndex = index;
    }
  }
};
