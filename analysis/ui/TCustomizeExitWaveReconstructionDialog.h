#pragma once
// "Customize Exit Wave Reconstruction": the modal refinement of a
// focal-series reconstruction that a set-up dialog has described in its
// record. The user steps through the images (or their Fourier transforms),
// places the reconstruction, comparison and normalisation areas, sets the
// focus of single images (typed, or read from a focus file of one value per
// image), locks the focus of single images or of all. OK writes the areas
// (as fractions of the image size), the focus values, the locks and the
// custom-focus choice into the caller's record; Cancel changes nothing.
//
// The first image of the series must be readable: when it is not, the
// dialog says "Failed to load <name>" and isReady() is false; callers then
// do not run it. Interface thread only.

#include <QDialog>

#include <vector>

#include "analysis/ui/TReconstructionImageWidget.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TFrame;
class TImage;
struct TIERecord;

class TCustomizeExitWaveReconstructionDialog : public QDialog, public TReconstructionAreaListener {
  Q_OBJECT

public:
  TCustomizeExitWaveReconstructionDialog(TIERecord* record, QWidget* parent = nullptr);
  ~TCustomizeExitWaveReconstructionDialog() override;

  bool isReady() const { return displayedImage != nullptr; }
  void setActiveSelectionRect(FRect& pixels) override;

  TReconstructionImageWidget* view() const { return imageView; }
  TImage* shownImage() const { return displayedImage; }
  int currentIndex() const { return imageIndex; }
  const std::vector<float>& workingFocus() const { return focusValues; }
  bool workingLock(int i) const { return focusLocks.at(size_t(i)) != 0; }

  // Reads a focus file into the working focus values (what readFociiFile
  // does once a file is chosen).
  void readFociiFrom(const QString& path);

public Q_SLOTS:
  void viewImage();
  void viewFourierTransform();
  void viewNextImage();
  void viewPreviousImage();
  void readFociiFile();
  void lockFocus(bool on);
  void customizeFocus(bool on);
  void selectAreaSelection(int type);
  void lockAllFocii(bool on);
  void accept() override;
  void reject() override;

private:
  void buildForm();
  // The image of one file of the series by the record's format; null (after
  // "Failed to load <name>") when it cannot be read.
  TImage* readImage(const QString& path, const QString& name) const;
  // Image k of the series and its name; null after the message.
  TImage* seriesImage(int k, QString& name) const;
  void browse(int step);
  void showFocusOfImage();
  // Whether a pixel rectangle is as large as the shown image.
  bool coversImage(const FRect& pixels) const;
  // A focus typed into "currentFocus" for the shown image; false (after the
  // message, the field showing the kept value) when it is no number.
  bool takeTypedFocus();

  TIERecord* record;
  TImage* displayedImage = nullptr;  // owned by the view
  QLineEdit* widthEdit = nullptr;
  QLineEdit* heightEdit = nullptr;
  TFrame* colourSwatch = nullptr;
  int32_t areaType = ReconstructionArea;
  int16_t imageIndex = 0;
  bool showingImage = true;
  TReconstructionImageWidget* imageView = nullptr;
  std::vector<float> focusValues;
  std::vector<char> focusLocks;

  QComboBox* areaBox = nullptr;
  QCheckBox* entireImage = nullptr;
  QRadioButton* imageButton = nullptr;
  QRadioButton* transformButton = nullptr;
  QLabel* currentImageName = nullptr;
  QLabel* firstImageName = nullptr;
  QPushButton* previousButton = nullptr;
  QPushButton* nextButton = nullptr;
  QCheckBox* customFocusBox = nullptr;
  QLineEdit* focusEdit = nullptr;
  QCheckBox* lockBox = nullptr;
  QCheckBox* lockAllBox = nullptr;
};
