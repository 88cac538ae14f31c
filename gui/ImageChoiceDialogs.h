#pragma once
// The dialogs with which the user picks one or two of the open image
// windows, with the options of the computation that follows:
// TImageCrossCorrelateDialog, TPhaseCorrelateDialog, TAlignImagesDialog,
// TTemplateMatchingDialog and TChooseTwoImagesDialog.
//
// Each lists the open image windows in the order of the window list, by
// title, keeps the window behind every entry (equal titles are told apart by
// their index) and returns the chosen entry's image; each lists only the
// kinds of image it can use. The image windows live above this library, so
// they reach the dialogs through the lister they install
// (SetImageWindowLister); without one nothing is listed and the accessors
// return null. Number fields that do not hold a number are refused on OK
// with a message naming the field. Interface thread only.

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TImage;
class TImageWindow;

// One open image window as the dialogs list it.
struct ListedImageWindow {
  TImageWindow* window = nullptr;
  QWidget* widget = nullptr; // the same window

  TImage* image = nullptr;
  QString title;
  // The size of the window's selection in pixels; hasSelection false without one.
  bool hasSelection = false;
  double selectionWidth = 0.0, selectionHeight = 0.0;
};
// The open image windows, in the order of the window list.
void SetImageWindowLister(std::function<QList<ListedImageWindow>()> lister);
// Every listed window that shows an image.
QList<ListedImageWindow> ListAllImageWindows();
// The listed windows whose image has one of the kinds (four-character tags).
QList<ListedImageWindow> ListImageWindows(std::initializer_list<const char*> kinds);
// Fills the box with the windows' titles; returns the index of the window to
// preselect (0 when it is not listed) and selects it.
int FillImageChoice(QComboBox* box, const QList<ListedImageWindow>& windows, const QWidget* preselect);
// The relativistic electron wavelength in Å for an accelerating voltage in kV.
double ElectronWavelengthForKilovolts(double kilovolts);
// Reads a number field; false, after a message naming it, when the text is
// not a number.
bool ReadNumberField(const QLineEdit* field, const char* fieldName, double& value);

// The common part: one or two boxes over one list of windows.
class TImageChoiceDialog : public QDialog {
  Q_OBJECT

public:
  TImageChoiceDialog(std::initializer_list<const char*> kinds, QWidget* parent);

  // The index of the window among the listed ones, -1 when not listed.
  int indexOf(const TImageWindow* window) const;

  TImage* firstImage() const;
  TImage* secondImage() const;
  TImageWindow* firstWindow() const;
  TImageWindow* secondWindow() const;
  int listedCount() const { return int(mWindows.size()); }

protected:
  // The entry chosen in the box (null when nothing is listed).
  const ListedImageWindow* chosen(const char* boxName) const;
  QList<ListedImageWindow> mWindows;
};

class TImageCrossCorrelateDialog : public TImageChoiceDialog {
  Q_OBJECT

public:
  explicit TImageCrossCorrelateDialog(QWidget* parent = nullptr);
};

class TPhaseCorrelateDialog : public TImageChoiceDialog {
  Q_OBJECT

public:
  explicit TPhaseCorrelateDialog(QWidget* parent = nullptr);

  float frequencyCutoff() const;
  float focus() const;
  float wavelength() const;
  bool useEstimatedFocus() const;
  bool liveFocusSearch() const;

public Q_SLOTS:
  void accept() override;
};

// 0 cross-correlation, 1 phase correlation.
using AlignmentMethod = int;

class TAlignImagesDialog : public TImageChoiceDialog {
  Q_OBJECT

public:
  explicit TAlignImagesDialog(QWidget* parent = nullptr);

  void GetImageChoices(TImageWindow** first, TImageWindow** second, AlignmentMethod* method, float* cutoff,
                       float* focus, float* wavelength) const;

public Q_SLOTS:
  void accept() override;
};

class TTemplateMatchingDialog : public TImageChoiceDialog {
  Q_OBJECT

public:
  TTemplateMatchingDialog(TImageWindow* preselect, QWidget* parent = nullptr);

  TImage* templateImage() const { return firstImage(); }
  bool normalize() const;
};

class TChooseTwoImagesDialog : public TImageChoiceDialog {
  Q_OBJECT

public:
  explicit TChooseTwoImagesDialog(QWidget* parent = nullptr);
  TChooseTwoImagesDialog(TImageWindow* first, TImageWindow* second, QWidget* parent = nullptr);

  void setPrompt(const char* text);
  void GetImageChoices(TImageWindow** first, TImageWindow** second) const;

private:
  void build(TImageWindow* first, TImageWindow* second);
};
