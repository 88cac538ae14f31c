#pragma once
// The stored-reflections dialogs. THKLDialog ("Set Reflections") edits the
// short list of reflections whose amplitudes and phases a simulation records
// slice by slice: add, edit, delete, clear; OK refuses while a listed
// reflection lies outside the zone (naming the first). TSetHKLDialog ("Set
// Reflection Indices") asks for one reflection and refuses one outside the
// zone. Both change nothing outside themselves: the opener constructs the
// list dialog, runs it, and after OK reads reflectionCount() and
// GetReflections(). Refusals are messages that leave the dialog open.

#include <QDialog>
#include <QList>

#include "core/numeric/Vectors.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class TSetHKLDialog : public QDialog {
  Q_OBJECT

public:
  // The line edits show the nearest integers of the initial reflection.
  TSetHKLDialog(TVector zone, TVector initial, QWidget* parent);
  // The typed reflection (h, k, l, 0): each field a base-10 whole number
  // within 32 bits, anything else 0.
  TVector getHKLEntry() const;
  // The reflection last accepted, (0, 0, 0, 0) before.
  TVector acceptedReflection() const { return mReflection; }

public Q_SLOTS:
  // Accepts a reflection with |h u + k v + l w| below 0.0001.
  void accept() override;

private:
  TVector mZone;
  TVector mReflection;
  QLineEdit* mFields[3] = {};
};

class THKLDialog : public QDialog {
  Q_OBJECT

public:
  // The 16-bit count holds at most this many reflections.
  static constexpr int kMaxReflections = 32767;

  // Lists count reflections of the array (none when it is null).
  THKLDialog(TVector& zone, short count, TVector* reflections, QWidget* parent);
  // Copies the list, in order, into out (sized by the caller for
  // reflectionCount()) and returns the count; copies nothing below 1.
  short GetReflections(TVector* out) const;
  short reflectionCount() const { return mCount; }
  // The text of a row: its 1-based number, then h, k, l rounded, each in a
  // field of 8 characters.
  static QString RowText(int number, const TVector& reflection);

public Q_SLOTS:
  void addReflection();
  void deleteReflection();
  void clearList();
  void editReflection();
  void clickedReflection(QListWidgetItem* item);
  void doubleClickedReflection(QListWidgetItem* item);
  // Accepts when every listed reflection lies in the zone (in whole
  // numbers); otherwise names the first that does not.
  void accept() override;

private:
  void buildForm();
  void appendRow(const TVector& reflection);
  void editRow(int row);
  void setEmptyListState();

  TVector mZone;
  QList<TVector> mReflections;
  short mCount = 0;
  short mSelectedRow = -1;
  QListWidget* mList = nullptr;
  QPushButton* mAdd = nullptr;
  QPushButton* mDelete = nullptr;
  QPushButton* mClear = nullptr;
  QPushButton* mEdit = nullptr;
};
