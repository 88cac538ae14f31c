#pragma once
// What the set-up dialogs of the focal-series reconstructions (transport of
// intensity, Schiske filter, Gerchberg-Saxton) share: the five ways to name
// the input series (the first of numbered image files, a multi-image file, a
// MAL series file, the parameter file of an earlier reconstruction, an image
// stack on display), its verification, the stored-microscope selector and
// the customisation of areas and focus values. The operations work on the
// dialog's record and on its form, whose widgets they look up by object
// name; a widget the form does not have is skipped. Interface thread only.

#include <QList>
#include <QString>

#include <optional>

class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;
class TImage;
class TWindow;
struct TIERecord;

// The dialog whose form the operations serve; it decides the few places
// where the three dialogs differ.
enum class SeriesDialogKind { TransportOfIntensity, Schiske, GerchbergSaxton };

class TFocalSeriesSetup {
public:
  TFocalSeriesSetup(QDialog* dialog, TIERecord* record, SeriesDialogKind kind);

  // Opening: drops the record's input, shows its names and fills the stack
  // selector with the image windows that show a stack or a 3-D section.
  void openOnRecord();
  // "Default (name)", a separator and the stored microscopes; the current
  // entry names the record's microscope.
  void populateMicroscopeSelector();

  // The file dialog, then takeChosenFile.
  void selectReconstructionSeries();
  // What a chosen file sets up: the path and suffix decide its kind.
  void takeChosenFile(const QString& path);
  void selectReconstructionImageStack(int entry);
  void selectMicroscope(int entry);

  void selectFirstImage(const QString& path);
  void selectMultiImageFile(const QString& path);
  void selectMALInputFile(const QString& path);
  void selectReconstructionFile(const QString& path);
  bool setImageStackFromFile(const QString& path);

  // True when the series the fields describe can be read: counts, the
  // number in the first file's name, the second and (increment 1) the last
  // file on disk; a message names what is wrong.
  bool VerifyInput();

  // The OK button: enabled, default and focused exactly when the record's
  // input is ready; "customizeReconstruction" likewise.
  void refreshOkButton();
  QPushButton* okButton() const;

  // Field helpers of the forms.
  QLineEdit* lineEdit(const char* name) const;
  void showNumber(const char* name, double value, int digits = 6) const;
  void showInteger(const char* name, long long value) const;
  void showText(const char* name, const QString& text) const;
  void setChecked(const char* name, bool on) const;
  bool isChecked(const char* name) const;
  void setEnabled(const char* name, bool on) const;
  // A number typed into a field, or a message naming the field (by its
  // label) when the text is no number; a field the form lacks gives none
  // and no message (found is false then).
  std::optional<double> numberOf(const char* name, bool* found = nullptr) const;
  std::optional<int> integerOf(const char* name, bool* found = nullptr) const;

  // Reads the counts and the focus of the first image and the step from
  // the fields; false after the message that names a wrong field. Counts
  // must lie in 1 … 32767 and the increment must be at least 1.
  bool readSeriesFields(int& count, int& increment);

  // Sets the record's nominal focus values from start + i × increment × step.
  void fillNominalFocus();
  // After the customisation: custom focus values show the first image's
  // focus and "N/A" as the step; values no longer custom show the start and
  // step again.
  void showFocusChoice(bool wasCustom) const;
  // Shows the record in every field and check box the form has.
  void showRecord() const;

  bool initialised = false;
  QList<TWindow*> stackWindows;

private:
  QWidget* widget(const char* name) const;
  void showNumberingRows(bool visible) const;
  void takeSampling(TImage* image);
  void takeRawSettings();
  void showMicroscope() const;
  void showOptions() const;

  QDialog* mDialog;
  TIERecord* mRecord;
  SeriesDialogKind mKind;
};
