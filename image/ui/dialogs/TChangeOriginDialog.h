#pragma once
// The modal dialog of the change-origin operation: the origin of a crystal
// image is placed by the automatic search for a plane group, at a simple
// fraction of the cell, or at an absolute pixel position. The dialog only
// collects the answer; GetPlaneGroup reads its members after exec.

#include <QDialog>

#include "image/OriginSearch.h"

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QComboBox;
class QLineEdit;
class QHBoxLayout;

enum OriginMode : int32_t { kAutomaticOrigin = 0, kAbsoluteOrigin = 1, kFractionalOrigin = 2 };

// The widgets of the dialog, built in code with the object names, texts and
// geometry of the dialog's form.
struct TChangeOriginForm {
  QDialogButtonBox* buttonBox = nullptr;
  QRadioButton* automaticOrigin = nullptr;
  QGroupBox* groupBox = nullptr;
  QLabel* label = nullptr;
  QLabel* label_2 = nullptr;
  QComboBox* symmetryGroup = nullptr;
  QRadioButton* fixedOrigin = nullptr;
  QGroupBox* groupBox_2 = nullptr;
  QRadioButton* half_half = nullptr;
  QRadioButton* quarter_half = nullptr;
  QRadioButton* half_zero = nullptr;
  QRadioButton* quarter_zero = nullptr;
  QRadioButton* quarter_quarter = nullptr;
  QRadioButton* half_quarter = nullptr;
  QRadioButton* zero_half = nullptr;
  QRadioButton* zero_quarter = nullptr;
  QRadioButton* absoluteXY = nullptr;
  QWidget* layoutWidget = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* label_3 = nullptr;
  QLineEdit* originX = nullptr;
  QLabel* label_4 = nullptr;
  QLineEdit* originY = nullptr;

  void setupUi(QDialog* dialog);
};

class TChangeOriginDialog : public QDialog {
  Q_OBJECT

public:
  TChangeOriginDialog(PlaneGroup* group, int width, int height, QWidget* parent = nullptr);
  ~TChangeOriginDialog() override;

  TChangeOriginForm* Form() const { return mForm; }

  int32_t mPlaneGroup;
  int32_t mImageWidth;
  int32_t mImageHeight;
  double mTranslationX = 0.0;
  double mTranslationY = 0.0;
  int32_t mOriginMode = kAbsoluteOrigin;
  int32_t mFractionChoice = 0;

public Q_SLOTS:
  void setRelativeTranslation();
  void setSymmetryTranslation();
  void setFixedTranslation();
  void setSymmetryGroup(int group);
  void translationEditedX(const QString& text);
  void translationEditedY(const QString& text);
  void accept() override;

private:
  void switchToAutomatic();
  void switchToAbsolute();

  TChangeOriginForm* mForm;
};
