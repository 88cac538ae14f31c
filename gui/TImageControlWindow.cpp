#include "gui/TImageControlWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <cmath>
#include <limits>
#include <numbers>

#include "gui/ButtonGate.h"
#include "gui/DialogHelpers.h"
#include "gui/QuorinGlobals.h"
#include "gui/TInfoWindow.h"
#include "gui/TLUTDisplay.h"
#include "core/messaging/Commander.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImagePalette.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"
#include "gui/TColorTableFrame.h"
#include "image/StackStepping.h"

namespace {

TImageControlWindow* ControlPanel() { return qobject_cast<TImageControlWindow*>(gImageControlWindow); }

QString Number(double v) { return QString::number(v, 'g', 6); }

template <class W>
W* Place(W* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(name);
  widget->setGeometry(x, y, w, h);
  SetFormFontSize(widget, 11);
  return widget;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  return Place(new QLabel(text, parent), name, x, y, w, h);
}

// The opaque colour of a hue (a fraction of a full turn) at full saturation
// and value, each channel its component times 255, truncated.
QRgb HueColour(double h) {
  const int sector = int(h * 6.0);
  const double f = h * 6.0 - sector;
  // As the textbook conversion computes them with saturation and value 1.
  const double q = 1.0 - f, t = 1.0 - (1.0 - f);
  double r, g, b;
  switch (sector % 6) {
  case 0: r = 1, g = t, b = 0; break;
  case 1: r = q, g = 1, b = 0; break;
  case 2: r = 0, g = 1, b = t; break;
  case 3: r = 0, g = q, b = 1; break;
  case 4: r = t, g = 0, b = 1; break;
  default: r = 1, g = 0, b = q; break;
  }
  return qRgb(int(r * 255), int(g * 255), int(b * 255));
}

// The volume whose current section the image is, or null.
TImage3D* SectionVolume(TImage* image) {
  return image->GetType() == FourCharCode("sect") ? image->mImage3D : nullptr;
}

} // namespace

TImageControlWindow::TImageControlWindow(QWidget* parent) : QWidget(parent) {
  buildForm();
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
  if (gInfoWindow) setGeometry(PanelGeometryBelow(gInfoWindow, 412));

  // The grey ramp, the hue circle and the output list, 256 colours each.
  for (int i = 0; i < 256; ++i) {
    mGrayRamp.append(qRgb(i, i, i));
    mOutputColors.append(qRgb(i, i, i));
    mHueCircle.append(HueColour(i / 255.0));
  }
  mOutputScale->setColorTable(&mOutputColors);
  mOutputScale->mRotatable = true;
  mOutputScale->setCursor(Qt::SizeVerCursor);
  mColorScale->setColorTable(&mGrayRamp);
  mColorScale->setCursor(PickerCursor());
  mPickColors->setColorTable(&mHueCircle);
  mPickColors->setCursor(PickerCursor());

  connect(mLogScaleBox, &QCheckBox::toggled, this, &TImageControlWindow::setLogScale);
  connect(mBrightnessSlider, &QSlider::valueChanged, this, &TImageControlWindow::brightnessChanged);
  connect(mContrastSlider, &QSlider::valueChanged, this, &TImageControlWindow::contrastChanged);
  connect(mSliceIndex, &QSpinBox::valueChanged, this, &TImageControlWindow::setImageSlice);
  ConnectClick(findChild<QPushButton*>("invert"), this, &TImageControlWindow::invertLUT);
  ConnectClick(findChild<QPushButton*>("reset"), this, &TImageControlWindow::resetLUT);
  ConnectClick(findChild<QPushButton*>("apply"), this, &TImageControlWindow::setBlackWhiteLevels);
  connect(mEntireImage, &QRadioButton::clicked, this, &TImageControlWindow::setSurveyEntireImage);
  connect(mCrossHair, &QRadioButton::clicked, this, &TImageControlWindow::setSurveyCrossHair);
  connect(mOutputScale, &TColorTableFrame::colorTableChanged, this, &TImageControlWindow::outputColorTableChanged);
  connect(mOutputScale, &TColorTableFrame::colorTableEntriesChanged, this,
          &TImageControlWindow::outputColorLUTChanged);
  connect(mColorScale, &TColorTableFrame::colorPicked, mOutputScale, &TColorTableFrame::setPickerColor);
  connect(mPickColors, &TColorTableFrame::colorPicked, mOutputScale, &TColorTableFrame::setPickerColor);
  gImageControlWindow = this;
}

TImageControlWindow::~TImageControlWindow() {
  if (gImageControlWindow == this) gImageControlWindow = nullptr;
}

void TImageControlWindow::buildForm() {
  setObjectName("TImageControlWindow");
  setWindowTitle("Image Control");
  resize(152, 416);

  mOutputScale = Place(new TColorTableDisplayFrame(this), "OutputScale", 4, 4, 18, 80);
  mColorScale = Place(new TColorTableFrame(this), "ColorScale", 26, 4, 16, 80);
  mPickColors = Place(new TColorTableFrame(this), "PickColors", 46, 4, 16, 80);
  for (QFrame* strip : {static_cast<QFrame*>(mOutputScale), static_cast<QFrame*>(mColorScale),
                        static_cast<QFrame*>(mPickColors)})
    strip->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  mLUTDisplay = Place(new TLUTDisplay(this), "displayLUT", 68, 4, 80, 80);

  Place(new QPushButton("Invert", this), "invert", 4, 88, 70, 24);
  Place(new QPushButton("Reset", this), "reset", 78, 88, 70, 24);
  mLogScaleBox = Place(new QCheckBox("Log Scale", this), "LogScale", 6, 114, 140, 18);

  mSliceLabel = Label(this, "imageDepth", "Slice ", 6, 136, 34, 20);
  mSliceIndex = Place(new QSpinBox(this), "imageIndex", 40, 134, 52, 22);
  mSliceOf = Label(this, "imageDepth_3", "of", 96, 136, 16, 20);
  mSliceCount = Label(this, "imageDepth_2", "1", 114, 136, 34, 20);
  mSliceIndex->setMinimum(1);
  mSliceIndex->setMaximum(1);
  mSliceIndex->setSingleStep(1);
  mSliceIndex->setWrapping(true);
  for (QWidget* w : {static_cast<QWidget*>(mSliceLabel), static_cast<QWidget*>(mSliceIndex),
                     static_cast<QWidget*>(mSliceOf), static_cast<QWidget*>(mSliceCount)})
    w->setEnabled(false);
  Label(this, "label_5", "", 6, 158, 140, 4);

  QLabel* sun = Label(this, "label_7", "", 6, 164, 16, 16);
  sun->setPixmap(QPixmap(":/Images/brightness2.png"));
  mBrightnessSlider = Place(new QSlider(Qt::Horizontal, this), "brightness", 26, 163, 120, 18);
  QLabel* disc = Label(this, "label_6", "", 6, 186, 16, 16);
  disc->setPixmap(QPixmap(":/Images/contrast2.png"));
  mContrastSlider = Place(new QSlider(Qt::Horizontal, this), "contrast", 26, 185, 120, 18);
  for (QSlider* slider : {mBrightnessSlider, mContrastSlider}) {
    slider->setRange(0, 100);
    slider->setValue(50);
    slider->setTracking(true);
  }

  auto* group = Place(new QGroupBox("Image Survey Mode", this), "groupBox", 4, 208, 144, 62);
  mEntireImage = Place(new QRadioButton("Entire Image", group), "entireImage", 8, 20, 130, 18);
  mCrossHair = Place(new QRadioButton("Cross Hair", group), "crossHair", 8, 40, 130, 18);
  mEntireImage->setChecked(true);

  Label(this, "label_3", "Min    ", 6, 276, 40, 18);
  mMinValue = Label(this, "minValue", "0", 50, 276, 96, 18);
  Label(this, "label_4", "Max", 6, 296, 40, 18);
  mMaxValue = Label(this, "maxValue", "255", 50, 296, 96, 18);
  mMinValue->setMinimumWidth(90);
  mMaxValue->setMinimumWidth(90);
  Label(this, "label", "Black", 6, 320, 40, 22);
  mBlack = Place(new QLineEdit("0", this), "black", 50, 320, 90, 22);
  Label(this, "label_2", "White", 6, 346, 40, 22);
  mWhite = Place(new QLineEdit("255", this), "white", 50, 346, 90, 22);
  mBlack->setMaximumWidth(90);
  mWhite->setMaximumWidth(90);
  auto* apply = Place(new QPushButton("Apply B/W Values", this), "apply", 4, 376, 144, 26);

  QWidget::setTabOrder(mBlack, mWhite);
  QWidget::setTabOrder(mWhite, mEntireImage);
  QWidget::setTabOrder(mEntireImage, mCrossHair);
  QWidget::setTabOrder(mCrossHair, mBrightnessSlider);
  QWidget::setTabOrder(mBrightnessSlider, mLogScaleBox);
  QWidget::setTabOrder(mLogScaleBox, findChild<QPushButton*>("reset"));
  QWidget::setTabOrder(findChild<QPushButton*>("reset"), findChild<QPushButton*>("invert"));
  QWidget::setTabOrder(findChild<QPushButton*>("invert"), mContrastSlider);
  QWidget::setTabOrder(mContrastSlider, apply);
}

// ---- the free functions -----------------------------------------------------------------

void setMinMaxDisplayLevels(float minimum, float maximum) {
  if (ControlPanel()) ControlPanel()->setMinMaxDisplayLevels(minimum, maximum);
}
void setContrastDisplayLevel(float contrast) {
  if (ControlPanel()) ControlPanel()->setContrastDisplayLevel(contrast);
}
void setBrightnessDisplayLevel(float brightness) {
  if (ControlPanel()) ControlPanel()->setBrightnessDisplayLevel(brightness);
}

void DrawImageDisplaySettings(TImage* image, bool force) {
  if (ControlPanel() == nullptr || image == nullptr || image->Height() <= 1) return;
  ControlPanel()->DrawImageDisplaySettings(image, force);
}

void NotifyImageRemoved(TImage* image) {
  if (ControlPanel()) ControlPanel()->ForgetImage(image);
}

// ---- taking an image over -----------------------------------------------------------------

void TImageControlWindow::setMinMaxDisplayLevels(float minimum, float maximum) {
  mDisplayMinimum = minimum;
  mDisplayMaximum = maximum;
  AdjustImage();
  UpdateImageDisplaySettings();
}

void TImageControlWindow::setContrastDisplayLevel(float contrast) {
  mContrast = contrast;
  AdjustImage();
  UpdateImageDisplaySettings();
}

void TImageControlWindow::setBrightnessDisplayLevel(float brightness) {
  mBrightness = brightness;
  AdjustImage();
  UpdateImageDisplaySettings();
}

void TImageControlWindow::DrawImageDisplaySettings(TImage* image, bool force) {
  // An image shown as a table has its values but no picture yet; the panel
  // still shows its values (its picture is made when the panel renders it).
  if (image == nullptr || (image->GetQImage() == nullptr && image->GetArray() == nullptr)) return;
  if (!force && image == mImage) return;
  mUpdating = true;
  SetImage(image);
  mUpdating = false;
}

void TImageControlWindow::SetImage(TImage* image) {
  mImage = image;
  if (image == nullptr) return;
  mContrast = image->mContrast;
  mBrightness = image->mBrightness;
  mDisplayMinimum = image->mBlackLimit;
  mDisplayMaximum = image->mWhiteLimit;
  if (TArray* array = image->GetArray()) {
    // The extremes the image's statistics keep with its pixels (made once by
    // its survey); one pass for both when none are kept.
    if (array->cachedMin == float(kStatisticNotComputed) || array->cachedMax == float(kStatisticNotComputed))
      array->MinMax();
    mDataMinimum = array->cachedMin;
    mDataMaximum = array->cachedMax;
    // Not one value that is a number: the extremes are none (numpy's nanmin
    // and nanmax say nan), not the starts of the search.
    if (mDataMinimum > mDataMaximum) mDataMinimum = mDataMaximum = std::numeric_limits<float>::quiet_NaN();
  }
  // An image not yet given display limits (both still 0) shows between its
  // data's minimum and maximum, not as Black 0 / White 0.
  if (!(mDisplayMaximum > mDisplayMinimum) && mDataMaximum > mDataMinimum) {
    mDisplayMinimum = mDataMinimum;
    mDisplayMaximum = mDataMaximum;
  }
  mSurveyMode = image->mSurveyMode;
  mLogScale = image->mLogScale;

  const unsigned int kind = image->GetType();
  if (kind == FourCharCode("imag") || kind == FourCharCode("simg")) {
    for (QWidget* w : {static_cast<QWidget*>(mSliceLabel), static_cast<QWidget*>(mSliceIndex),
                       static_cast<QWidget*>(mSliceOf), static_cast<QWidget*>(mSliceCount)})
      w->setEnabled(false);
    mSliceIndex->setRange(1, 1);
    mSliceIndex->setValue(1);
    mSliceCount->setText("1");
  } else if (IsStackImage(image)) {
    TImageStack* stack = image->mImageStack;
    for (QWidget* w : {static_cast<QWidget*>(mSliceLabel), static_cast<QWidget*>(mSliceIndex),
                       static_cast<QWidget*>(mSliceOf), static_cast<QWidget*>(mSliceCount)})
      w->setEnabled(true);
    mSliceIndex->setRange(1, stack->NumberOfImages());
    mSliceIndex->setValue(stack->mCurrentPosition + 1);
    mSliceCount->setText(QString::number(stack->NumberOfImages()));
  } else if (TImage3D* volume = SectionVolume(image)) {
    for (QWidget* w : {static_cast<QWidget*>(mSliceLabel), static_cast<QWidget*>(mSliceIndex),
                       static_cast<QWidget*>(mSliceOf), static_cast<QWidget*>(mSliceCount)})
      w->setEnabled(true);
    mSliceIndex->setRange(1, volume->depth);
    mSliceIndex->setValue(volume->currentPosition + 1);
    mSliceCount->setText(QString::number(volume->depth));
  }

  std::copy(std::begin(image->mHistogram), std::end(image->mHistogram), mHistogram);
  mLUTDisplay->SetHistogram(mHistogram);
  mLUTDisplay->updateBrightnessAndContrast(mContrast, mBrightness);
  mLUTDisplay->updateDisplayLimits(mDisplayMinimum, mDisplayMaximum);
  mResetMinimum = mDisplayMinimum;
  mResetMaximum = mDisplayMaximum;
  UpdateImageDisplaySettings();
}

void TImageControlWindow::UpdateImageDisplaySettings() {
  if (mImage == nullptr || mImage->GetWindow() == nullptr) return;
  mMinValue->setText(Number(mDataMinimum));
  mMaxValue->setText(Number(mDataMaximum));
  if (mSurveyMode == 0) mCrossHair->setChecked(true);
  else mEntireImage->setChecked(true);
  mBlack->setText(Number(mDisplayMinimum));
  mWhite->setText(Number(mDisplayMaximum));

  if (TPalette* palette = mImage->GetPalette()) {
    for (int i = 0; i < 256 && i < palette->count; ++i) {
      const int entry = mImage->mLUT[i];
      if (entry >= 0 && entry < palette->count) mOutputColors[i] = PaletteEntryToColor(palette->entries[entry]);
    }
    mOutputScale->updateColors();
  }

  mContrastSlider->setValue(Nearest(std::atan(std::fabs(mContrast)) * 100.0 / (std::numbers::pi / 2.0)));
  mBrightnessSlider->setValue(Nearest(mBrightness * 100.0));

  mLUTDisplay->updateDisplayLimits(mDisplayMinimum, mDisplayMaximum);
  mLUTDisplay->updateBrightnessAndContrast(mContrast, mBrightness);
  const bool wasUpdating = mUpdating;
  mUpdating = true; // checking the box is not the user's choice
  mLogScaleBox->setChecked(mLogScale);
  mUpdating = wasUpdating;
  update();
}

void TImageControlWindow::copyHistogram() {
  if (mImage == nullptr) return;
  std::copy(std::begin(mImage->mHistogram), std::end(mImage->mHistogram), mHistogram);
  mLUTDisplay->SetHistogram(mHistogram);
}

void TImageControlWindow::AdjustImage() {
  if (mImage == nullptr) return;
  mImage->UpdateLUT(mContrast, mBrightness, mDisplayMinimum, mDisplayMaximum);
  mImage->UpdateWindow();
  switch (mImage->mPaletteType) {
  case kRainbowPalette: SetRainbowPalette(mImage); break;
  case kBlackBodyPalette: SetBlackBodyPalette(mImage); break;
  case kGrayScalePalette: SetGrayScalePalette(mImage); break;
  default: break;
  }
  copyHistogram();
}

void TImageControlWindow::GetDisplayLimits() {
  mDisplayMinimum = mBlack->text().toFloat();
  mDisplayMaximum = mWhite->text().toFloat();
}

void TImageControlWindow::showDefaults() {
  mResetMinimum = 0.0f;
  mResetMaximum = 255.0f;
  mBrightness = 0.5f;
  mContrast = 1.0f;
  mDisplayMinimum = 0.0f;
  mDisplayMaximum = 255.0f;
  mLogScale = false;
  mOutputScale->reset();
}

void TImageControlWindow::Reset() {
  if (mImage == nullptr) return;
  showDefaults();
  UpdateImageDisplaySettings();
}

void TImageControlWindow::ForgetImage(TImage* image) {
  if (image == nullptr || image != mImage) return;
  mImage = nullptr;
  // The widgets return to the defaults; the image is not touched.
  const bool wasUpdating = mUpdating;
  mUpdating = true;
  showDefaults();
  mDataMinimum = 0.0f;
  mDataMaximum = 255.0f;
  mSurveyMode = 1;
  std::fill(std::begin(mHistogram), std::end(mHistogram), 0u);
  mMinValue->setText("0");
  mMaxValue->setText("255");
  mBlack->setText("0");
  mWhite->setText("255");
  mEntireImage->setChecked(true);
  mContrastSlider->setValue(50);
  mBrightnessSlider->setValue(50);
  mLogScaleBox->setChecked(false);
  for (int i = 0; i < 256; ++i) mOutputColors[i] = qRgb(i, i, i);
  mOutputScale->reset();
  for (QWidget* w : {static_cast<QWidget*>(mSliceLabel), static_cast<QWidget*>(mSliceIndex),
                     static_cast<QWidget*>(mSliceOf), static_cast<QWidget*>(mSliceCount)})
    w->setEnabled(false);
  mSliceIndex->setRange(1, 1);
  mSliceCount->setText("1");
  mLUTDisplay->SetHistogram(mHistogram);
  mLUTDisplay->updateBrightnessAndContrast(1.0f, 0.5f);
  mLUTDisplay->updateDisplayLimits(0.0f, 255.0f);
  mUpdating = wasUpdating;
  update();
}

void TImageControlWindow::updateImageSliceIndex(int) {
  if (mImage == nullptr) return;
  if (IsStackImage(mImage)) {
    TImageStack* stack = mImage->mImageStack;
    mSliceLabel->setEnabled(true);
    mSliceIndex->setEnabled(true);
    mSliceIndex->setRange(1, stack->NumberOfImages());
    mSliceIndex->setValue(stack->mCurrentPosition + 1);
  } else if (TImage3D* volume = SectionVolume(mImage)) {
    mSliceLabel->setEnabled(true);
    mSliceIndex->setEnabled(true);
    mSliceIndex->setRange(1, volume->depth);
    mSliceIndex->setValue(volume->currentPosition + 1);
  } else if (mImage->GetType() == FourCharCode("imag")) {
    mSliceIndex->setRange(1, 1);
    mSliceIndex->setValue(1);
  }
}

// ---- the controls -----------------------------------------------------------------------

void TImageControlWindow::contrastChanged(int v) {
  if (mUpdating || mImage == nullptr) return;
  float t = ContrastOfSlider(v);
  if (mContrast < 0) t = -t;
  if (std::fabs(mContrast - t) > 0.001f) {
    mContrast = t;
    mLUTDisplay->updateContrast(t);
    AdjustImage();
  }
}

void TImageControlWindow::brightnessChanged(int v) {
  if (mUpdating || mImage == nullptr) return;
  const float b = v / 100.0f;
  if (std::fabs(mBrightness - b) > 0.01f) {
    mBrightness = b;
    mLUTDisplay->updateBrightness(b);
    AdjustImage();
  }
}

void TImageControlWindow::setBlackWhiteLevels() {
  if (mUpdating) return;
  if (!FieldsHoldNumbers(this, {{"black", "Black"}, {"white", "White"}})) return;
  GetDisplayLimits();
  if (mImage == nullptr) return;
  mImage->UpdateLUT(mContrast, mBrightness, mDisplayMinimum, mDisplayMaximum);
  copyHistogram();
  mLUTDisplay->updateBrightnessAndContrast(mContrast, mBrightness);
  UpdateImageDisplaySettings();
}

void TImageControlWindow::invertLUT() {
  if (mImage == nullptr) return;
  mContrast = -mContrast;
  mLUTDisplay->updateContrast(mContrast);
  AdjustImage();
  UpdateImageDisplaySettings();
}

void TImageControlWindow::resetLUT() {
  if (mImage == nullptr) return;
  mBrightness = 0.5f;
  mContrast = 1.0f;
  mDisplayMinimum = mResetMinimum;
  mDisplayMaximum = mResetMaximum;
  mOutputScale->reset();
  AdjustImage();
  UpdateImageDisplaySettings();
}

void TImageControlWindow::setLogScale(bool on) {
  if (mUpdating) return;
  mLogScale = on;
  if (mImage == nullptr) return;
  mImage->mLogScale = on;
  mImage->Update(true);
  mImage->UpdateWindow();
  // The display values changed with the scale: the panel takes the new
  // limits over, so that its next step does not write the old ones back.
  mUpdating = true;
  SetImage(mImage);
  mUpdating = false;
}

void TImageControlWindow::setSurveyEntireImage(bool on) {
  if (mUpdating || mImage == nullptr) return;
  setSurveyMode(on ? 1 : 0);
}

void TImageControlWindow::setSurveyCrossHair(bool on) {
  if (mUpdating || mImage == nullptr) return;
  setSurveyMode(on ? 0 : 1);
}

void TImageControlWindow::setSurveyMode(int mode) {
  mSurveyMode = mode;
  if (mode == 0) {
    mDisplayMinimum = mImage->mCrossHairMinimum;
    mDisplayMaximum = mImage->mCrossHairMaximum;
  } else {
    mDisplayMinimum = mImage->mEntireImageMinimum;
    mDisplayMaximum = mImage->mEntireImageMaximum;
  }
  mImage->SetSurveyMode(SurveyMode(mode));
  AdjustImage();
  mResetMinimum = mDisplayMinimum;
  mResetMaximum = mDisplayMaximum;
  UpdateImageDisplaySettings();
}

void TImageControlWindow::outputColorTableChanged() {
  if (mImage == nullptr) return;
  QList<unsigned int> shown(mOutputScale->mColors.begin(), mOutputScale->mColors.end());
  mImage->SetColorTable(&shown);
}

void TImageControlWindow::outputColorLUTChanged() {
  if (mImage == nullptr) return;
  for (int i = 0; i < 256 && i < mOutputScale->mIndex.size(); ++i) mImage->mLUT[i] = mOutputScale->mIndex[i];
  mImage->ApplyLUT();
}

void TImageControlWindow::setImageSlice(int n) {
  if (mImage == nullptr || mUpdating) return;
  if (TImage3D* volume = SectionVolume(mImage)) {
    showVolumeSection(volume, n);
    return;
  }
  if (!IsStackImage(mImage)) return;
  TImageStack* stack = mImage->mImageStack;
  if (n < 1 || n > stack->NumberOfImages()) return;
  QWidget* window = mImage->GetWindow();
  // The window shows the new position's image in place of the old one; a
  // window that took it has redrawn and told its listeners (chIM) already.
  TImage* previous = mImage;
  TImage* shown = ShowStackImageAt(mImage, n - 1);
  if (!shown) shown = mImage;
  const bool windowTookIt = shown != previous && shown->GetWindow() == window;
  if (!windowTookIt) shown->UpdateWindow();
  WriteObjectInfo(shown);
  DrawImageDisplaySettings(shown, true);
  if (windowTookIt) return;
  auto* surface = dynamic_cast<TObjectWindow*>(window);
  if (surface && surface->GetWindowType() == FourCharCode("iwnd")) {
    if (auto* commander = dynamic_cast<TCommander*>(surface)) {
      TMessage message(commander, FourCharCode("chIM"), shown);
      commander->BroadCastMessage(message);
    }
  }
}

void TImageControlWindow::showVolumeSection(TImage3D* volume, int n) {
  if (n < 1 || n > volume->depth) return;
  QWidget* window = mImage->GetWindow();
  volume->SetCurrentPosition(n - 1);
  TImage* shown = volume->currentImage ? static_cast<TImage*>(volume->currentImage) : mImage;
  shown->UpdateWindow();
  WriteObjectInfo(shown);
  DrawImageDisplaySettings(shown, true);
  auto* surface = dynamic_cast<TObjectWindow*>(window);
  if (surface && surface->GetWindowType() == FourCharCode("iwnd"))
    if (auto* commander = dynamic_cast<TCommander*>(surface)) commander->BroadCastMessage(FourCharCode("chIM"));
}

void TImageControlWindow::closeEvent(QCloseEvent* event) {
  if (gIsQuitting) event->accept();
  else event->ignore();
}
