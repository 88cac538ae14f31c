#pragma once
// "Compare 2 Images": two images, each chosen from the open image windows or
// read from a file, side by side with coupled pan and zoom, the compared
// area, the method and its options. Compare writes the comparison settings;
// the command then takes copies of the two images.

#include "analysis/ui/TComparisonDialogBase.h"

#include <QList>

class QComboBox;
class TWindow;

class TCompareTwoImagesDialog : public TComparisonDialogBase {
  Q_OBJECT

public:
  explicit TCompareTwoImagesDialog(QWidget* parent);
  ~TCompareTwoImagesDialog() override;

  // "draw" couples the views; "chsl" mirrors the selection and returns the
  // palette to the pointer.
  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;

  TImage* FirstChosenImage() const { return mFirstImage; }
  TImage* SecondChosenImage() const { return mSecondImage; }
  QPushButton* CompareButton() const { return mCompareButton; }
  const QList<TWindow*>& ImageWindows() const { return mImageWindows; }

  // The file dialog that reads an image (the tests replace it).
  using ImageReader = TImage* (*)();
  static ImageReader sImageReader;

public Q_SLOTS:
  void selectFirstImageFromMenu(int index) { chooseFromMenu(0, index); }
  void selectSecondImageFromMenu(int index) { chooseFromMenu(1, index); }
  void selectFirstImage() { chooseFromFile(0); }
  void selectSecondImage() { chooseFromFile(1); }

protected:
  TImage* FirstImage() const override { return mFirstImage; }
  TImage* SecondImage() const override { return mSecondImage; }

private:
  void chooseFromMenu(int side, int index);
  void chooseFromFile(int side);
  // The image becomes the side's (owned); labels, view and readiness follow.
  void takeImage(int side, TImage* image, const QString& name);
  void disableCompare();

  QList<TWindow*> mImageWindows;
  TImage* mFirstImage = nullptr;
  TImage* mSecondImage = nullptr;
  bool mFirstChosen = false;
  bool mSecondChosen = false;
  QPushButton* mCompareButton = nullptr;
  QComboBox* mMenus[2] = {};
  QLabel* mNames[2] = {};
};
