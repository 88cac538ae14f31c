#pragma once
// "Create a multiple Unit Cell Image": whether an image (or image stack) of
// fixed size and magnification is made besides the unit-cell images, its
// size in pixels and its magnification in Å per pixel. It edits the
// simulation's display settings in place: OK stores the three values as
// read (a size that is not a whole base-10 number, and a magnification that
// is not a number, store 0), Cancel changes nothing. Values that cannot make
// an image are refused when the image is displayed, not here.

#include <QDialog>

class QGroupBox;
class QLineEdit;
struct TDisplaySettings;

class TFixedImageSettingsDialog : public QDialog {
  Q_OBJECT

public:
  TFixedImageSettingsDialog(TDisplaySettings* settings, QWidget* parent);

public Q_SLOTS:
  void accept() override;

private:
  TDisplaySettings* mSettings;  // not owned
  QGroupBox* mCreateFixedImage = nullptr;
  QLineEdit* mImageSize = nullptr;
  QLineEdit* mImageMagnification = nullptr;
};

// Runs the dialog modally on the settings over the parent.
void RunFixedImageSettingsDialog(TDisplaySettings& settings, QWidget* parent);

// Whether the settings can make a fixed image: a size of at least 1 pixel
// and a positive magnification. The message that refuses them otherwise.
bool FixedImageSettingsUsable(const TDisplaySettings& settings);
extern const char* const kFixedImageSettingsRefusal;
