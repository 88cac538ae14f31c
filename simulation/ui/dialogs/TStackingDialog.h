#pragma once
// "Stacking Sequence Control": the stacking sequence of a layered simulation
// as a text of layer numbers separated by commas (pieces that are not a
// number from 1 to the number of layers are ignored), four editing aids
// (Deposit appends whole slices of a layer, Insert puts them below the layer
// at a depth, Repeat appends copies of the sequence, Reset brings back the
// stored one), the list of defined layers and the specimen drawn as a column
// of coloured bands with its total thickness. OK stores the sequence read
// from the text; Cancel stores nothing.
//
// A layer whose slice thickness is not positive cannot be counted in whole
// slices: Deposit and Insert refuse it, and the column draws nothing while
// the total thickness is not positive.

#include <QDialog>
#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class TPotentialDisplayWidget;
class TStackingInfo;

class TSpecimenWidget : public QWidget {
  Q_OBJECT

public:
  explicit TSpecimenWidget(QWidget* parent = nullptr);
  void setStacking(TStackingInfo* info, const QList<int>* sequence) {
    mInfo = info;
    mSequence = sequence;
  }
  void setTotalThickness(float total) { mTotal = total; }
  float totalThickness() const { return mTotal; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TStackingInfo* mInfo = nullptr;        // not owned
  const QList<int>* mSequence = nullptr;  // the dialog's working sequence
  float mTotal = 0.0f;
};

class TStackingDialog : public QDialog {
  Q_OBJECT

public:
  TStackingDialog(TStackingInfo* info, QWidget* parent);

  // The number prompts (label, value in and out; false on Cancel); the
  // application's prompts unless replaced (tests answer them).
  std::function<bool(const char* label, int& value)> askInteger;
  std::function<bool(const char* label, float& value)> askReal;

  TPotentialDisplayWidget* potentialList() const { return mList; }
  const QList<int>& workingSequence() const { return mSequence; }
  float totalThickness() const { return mTotal; }

  // The canonical text of a sequence: "%d" joined by ",".
  static QString SequenceText(const QList<int>& sequence);
  // The entries of a stacking text for `layers` defined layers.
  static QList<int> ReadSequence(const QString& text, int layers);
  // Whole slices of `slice` Å that fit in `amount` Å (an exact multiple
  // counts fully); 0 when the slice is not positive.
  static int WholeSlices(float slice, float amount);

public Q_SLOTS:
  void deposit();
  void repeat();
  void insert();
  void reset();
  void updateStackingString();
  void accept() override;

private:
  int layerCount() const;
  float sliceThickness(int layer) const;
  // The chosen layer (1..N), or 0 after a cancel or a refused number.
  int askLayer(const char* format);
  bool refuseThinLayer(int layer);
  void writeSequence(const QList<int>& sequence);

  TStackingInfo* mInfo;  // not owned
  QList<int> mSequence;
  float mTotal = 0.0f;
  QLabel* mThickness = nullptr;
  QPlainTextEdit* mText = nullptr;
  TPotentialDisplayWidget* mList = nullptr;
  TSpecimenWidget* mSpecimen = nullptr;
};
