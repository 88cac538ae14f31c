#pragma once
// The image-control panel "Image Control": a floating window that shows and
// edits how one image is displayed: black and white limits, contrast and
// brightness of the grey-level look-up table, log scale, the survey mode
// that proposes the limits, the colour tables, and the slice shown when the
// image is a member of a stack. It keeps nothing that outlives the image:
// every change is written into the image, which rebuilds its look-up table
// and display picture and repaints its window.
//
// One panel exists, made by the start-up and reached through
// gImageControlWindow; the free functions do nothing without it. The image
// windows hand their image over through DrawImageDisplaySettings when it
// gains focus or its display changes. When the image is destroyed the panel
// forgets it and shows its reset defaults (NotifyImageRemoved). Interface
// thread only.

#include <QList>
#include <QRgb>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class TColorTableDisplayFrame;
class TColorTableFrame;
class TImage;
class TImage3D;
class TLUTDisplay;

class TImageControlWindow : public QWidget {
  Q_OBJECT

public:
  explicit TImageControlWindow(QWidget* parent = nullptr);
  ~TImageControlWindow() override;

  void setMinMaxDisplayLevels(float minimum, float maximum);
  void setContrastDisplayLevel(float contrast);
  void setBrightnessDisplayLevel(float brightness);

  // Takes the image over unless it has no display picture yet, or force is
  // false and it is already the panel's image.
  void DrawImageDisplaySettings(TImage* image, bool force);
  // Takes an image over; null only clears the panel's image.
  void SetImage(TImage* image);
  // Refreshes every widget from the panel's values (only while the image
  // is shown in a window).
  void UpdateImageDisplaySettings();
  // Writes contrast, brightness and limits into the image.
  void AdjustImage();
  // Reads "black" and "white" (text that is no number reads as 0; "Apply
  // B/W Values" refuses it first, naming the field).
  void GetDisplayLimits();
  // The defaults: limits 0 and 255, brightness 0.5, contrast 1, no log scale.
  void Reset();
  void updateImageSliceIndex(int unused);
  // Forgets the image (it is being destroyed) and shows the defaults
  // without touching it.
  void ForgetImage(TImage* image);

  TImage* Image() const { return mImage; }
  float Contrast() const { return mContrast; }
  float Brightness() const { return mBrightness; }
  float DisplayMinimum() const { return mDisplayMinimum; }
  float DisplayMaximum() const { return mDisplayMaximum; }
  TLUTDisplay* LUTDisplay() const { return mLUTDisplay; }

public Q_SLOTS:
  void contrastChanged(int v);
  void brightnessChanged(int v);
  void invertLUT();
  void resetLUT();
  void setLogScale(bool on);
  void setSurveyCrossHair(bool on);
  void setSurveyEntireImage(bool on);
  void setBlackWhiteLevels();
  void outputColorTableChanged();
  void outputColorLUTChanged();
  void setImageSlice(int n);

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void buildForm();
  void setSurveyMode(int mode);
  void copyHistogram();
  void showDefaults();
  // Section n (from 1) of the volume becomes current and is shown.
  void showVolumeSection(TImage3D* volume, int n);

  QSlider* mBrightnessSlider = nullptr;
  QSlider* mContrastSlider = nullptr;
  QLabel* mMinValue = nullptr;
  QLabel* mMaxValue = nullptr;
  QLineEdit* mBlack = nullptr;
  QLineEdit* mWhite = nullptr;
  QCheckBox* mLogScaleBox = nullptr;
  QRadioButton* mEntireImage = nullptr;
  QRadioButton* mCrossHair = nullptr;
  TColorTableDisplayFrame* mOutputScale = nullptr;
  TColorTableFrame* mColorScale = nullptr;
  TColorTableFrame* mPickColors = nullptr;
  QLabel* mSliceLabel = nullptr;
  QSpinBox* mSliceIndex = nullptr;
  QLabel* mSliceOf = nullptr;
  QLabel* mSliceCount = nullptr;
  TLUTDisplay* mLUTDisplay = nullptr;

  TImage* mImage = nullptr;
  float mBrightness = 0.5f;
  float mContrast = 1.0f;
  float mDisplayMinimum = 0.0f;
  float mDisplayMaximum = 255.0f;
  float mDataMinimum = 0.0f;
  float mDataMaximum = 255.0f;
  float mResetMinimum = 0.0f;
  float mResetMaximum = 255.0f;
  uint32_t mHistogram[32] = {};
  bool mLogScale = false;
  bool mUpdating = false;
  int32_t mSurveyMode = 1;
  QList<QRgb> mGrayRamp;
  QList<QRgb> mHueCircle;
  QList<QRgb> mOutputColors;
};

void setMinMaxDisplayLevels(float minimum, float maximum);
void setContrastDisplayLevel(float contrast);
void setBrightnessDisplayLevel(float brightness);

// What an image window calls when its image gains focus or its display
// changes: the panel takes the image over (images one pixel high, the rows
// of line plots, are skipped).
void DrawImageDisplaySettings(TImage* image, bool force = false);

// The image-removal notice (set as the image library's gNotifyImageRemoved
// by the start-up): the panel forgets an image that is being destroyed.
void NotifyImageRemoved(TImage* image);
