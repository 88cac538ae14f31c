#pragma once
// Lists that own drawable objects, and the non-owning window list.
//
// TObjectList is singly linked, newest object first: the clipboard's objects,
// the images of a stack, the object lists of crystals and analysis windows.
// TDisplayObjectList is doubly linked in drawing order (the z-order of the
// objects drawn over a window): the head is the front-most and newest object,
// drawn last; the tail the back-most and oldest, drawn first.
//
// Every removal clears the object's owner and deletes the object when its
// owned-by-list flag is set. An object destroyed by other means asks its owner
// list to forget it (TObject's destructor calls RemoveObject), so a list never
// keeps a dangling entry and never deletes an object twice.
//
// Interface thread only.

#include <QPoint>
#include <QWidget>

#include "core/drawing/TObject.h"

struct TObjectEntry {
  TObject* object = nullptr;
  TObjectEntry* next = nullptr;
  // Clears the link and, when it holds an object, detaches the object from its
  // list and deletes it when the list owns it.
  ~TObjectEntry();
};

class TObjectList : public TOwnerList {
public:
  TObjectList() = default;
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;
  ~TObjectList() override;

  // Adds at the head (newest) and becomes the object's owner. A full list
  // (32767 objects) or a null object adds nothing and returns null.
  TObjectEntry* AddObject(TObject* object);
  TObject* GetFirstObject() const; // the newest object
  TObject* GetLastObject() const;  // also the newest object
  // Index 0 is the oldest object.
  TObject* GetListObject(int index) const;
  // The first object from the newest whose area holds the point.
  TObject* GetListObject(QPoint& point) const;
  void RemoveObject(TObject* object) override;
  // Index 0 is the newest object.
  void RemoveObject(int index);
  void RemoveAllObjects();
  void RemoveAllObjectsOfType(unsigned int type);
  bool FindObject(TObject* object) const;
  void SelectAllObjects();
  void DeselectAllObjects();
  TObject* GetSelectedObject() const;
  int NumberOfObjectsOfType(unsigned int type) const;
  // The n-th object with the type, counted from the newest.
  TObject* GetObjectOfType(unsigned int type, int n) const;

  short count = 0; // at most 32767 objects
  TObjectEntry* head = nullptr;

private:
  // Unlinks the entry that follows previous (or the head when previous is
  // null) and frees it with ownership.
  void RemoveEntryAfter(TObjectEntry* previous);
};

struct TDisplayObjectEntry {
  TObject* object = nullptr;
  TDisplayObjectEntry* previous = nullptr; // towards the front
  TDisplayObjectEntry* next = nullptr;     // towards the back
  ~TDisplayObjectEntry();
};

class TDisplayObjectList : public TOwnerList {
public:
  TDisplayObjectList() = default;
  TDisplayObjectList(const TDisplayObjectList&) = delete;
  TDisplayObjectList& operator=(const TDisplayObjectList&) = delete;
  ~TDisplayObjectList() override;

  // Adds at the front; as TObjectList::AddObject otherwise.
  TDisplayObjectEntry* AddObject(TObject* object);
  TObject* GetFirstObject() const;                 // the back-most object
  TObject* GetLastObject() const;                  // the front-most object
  // Index 0 is the back-most object.
  TObject* GetListObject(int index) const;
  // The front-most object whose area holds the point.
  TObject* GetListObject(QPoint& point) const;
  TDisplayObjectEntry* GetObjectEntry(TObject* object) const;
  TDisplayObjectEntry* GetLastEntry() const; // the back-most entry

  // Each exchanges the object's place with one other object; the objects in
  // between keep theirs.
  void BringToFront(TObject* object);
  void SendToBack(TObject* object);
  void BringForward(TObject* object);
  void SendBackward(TObject* object);
  bool ObjectIsInFont(TObject* object) const;
  bool ObjectIsInBack(TObject* object) const;
  bool ObjectHasObjectInFont(TObject* object) const;
  bool ObjectHasObjectInBack(TObject* object) const;
  // Counted from the back; -1 when absent.
  int IndexOfObject(TObject* object) const;

  void RemoveObject(TObject* object) override;
  // Index 0 is the front-most object.
  void RemoveObject(int index);
  void RemoveAllObjects();
  void RemoveAllObjectsOfType(unsigned int type);
  void SelectAllObjects();
  void DeselectAllObjects();
  int NumSelectedObjects() const;
  TObject* GetSelectedObject() const; // the front-most selected object
  bool FindObject(TObject* object) const;
  int NumberOfObjectsOfType(unsigned int type) const;
  bool HasObjectOfType(unsigned int type) const;
  // The n-th object with the type, counted from the front.
  TObject* GetObjectOfType(unsigned int type, int n) const;

  short count = 0; // at most 32767 objects
  TDisplayObjectEntry* head = nullptr;

private:
  void Unlink(TDisplayObjectEntry* entry);
  static void Exchange(TDisplayObjectEntry* a, TDisplayObjectEntry* b);
};

struct TWindowEntry {
  QWidget* window = nullptr;
  TWindowEntry* previous = nullptr;
  TWindowEntry* next = nullptr;
};

// Window pointers, newest first; never owns the windows.
class TWindowList {
public:
  TWindowList() = default;
  TWindowList(const TWindowList&) = delete;
  TWindowList& operator=(const TWindowList&) = delete;
  ~TWindowList();

  void AddEntry(QWidget* window);
  void DeleteEntry(QWidget* window);
  // Index 0 is the first window added.
  void DeleteEntry(int index);
  QWidget* GetListObject(int index) const;

  long long count = 0;
  TWindowEntry* head = nullptr;

private:
  TWindowEntry* EntryAt(int index) const;
  void Unlink(TWindowEntry* entry);
};

// The documents of the whole run (a non-owning list).
extern TWindowList gApplicationDocuments;
