#include "analysis/ui/TPropagatedImagesWindow.h"

#include <QDoubleSpinBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "gui/ButtonGate.h"
#include "analysis/reconstruction/ImageComparison.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/StackStepping.h"
#include "image/TImageStack.h"
#include "image/ui/dialogs/TImageWidget.h"

namespace {

// How far beyond the series' foci the focus box reaches, Å.
constexpr double kFocusMargin = 10000.0;

QString General(float value) { return QString::number(double(value), 'g', 6); }

QLabel* FormLabel(QWidget* parent, const char* name, const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

QPushButton* FormButton(QWidget* parent, const char* name, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

bool SameSize(const TImage* a, const TImage* b) {
  return a && b && a->mWidth == b->mWidth && a->mHeight == b->mHeight;
}

} // namespace

TRect TPropagatedImagesWindow::ComparisonRect(int width, int height) {
  const int w = int(std::lround(0.75 * width)), h = int(std::lround(0.75 * height));
  return TRect(width / 2 - w / 2, height / 2 - h / 2, width / 2 + w / 2, height / 2 + h / 2);
}

TPropagatedImagesWindow::TPropagatedImagesWindow(const TIERecord& record, TImage* const* suppliedWaves,
                                                 TImage* const* amplitudes, TImage* exitWave, bool wavesSupplied,
                                                 QWidget* parent)
    : QWidget(parent), mSupplied(wavesSupplied), mExitWave(exitWave) {
  mRecord = record;
  buildForm();
  const int n = std::max(record.numImages, 0);
  mWaves.assign(size_t(n), nullptr);
  mAmplitudes.assign(size_t(n), nullptr);
  mFocus.assign(size_t(n), 0.0f);
  float lowest = 0.0f, highest = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float f = record.arraysAllocated ? record.focus[i] : record.defaultFocus(i);
    if (mSupplied) mWaves[size_t(i)] = new TImage(*suppliedWaves[i]);
    mAmplitudes[size_t(i)] = new TImage(*amplitudes[i]);
    mAmplitudes[size_t(i)]->SetName(QString::asprintf("Image Amplitude: F = %.1f", double(f)));
    mFocus[size_t(i)] = f;
    lowest = i == 0 ? f : std::min(lowest, f);
    highest = i == 0 ? f : std::max(highest, f);
  }
  mWidth = n > 0 ? amplitudes[0]->mWidth : 0;
  mHeight = n > 0 ? amplitudes[0]->mHeight : 0;
  if (!mSupplied && mExitWave) {
    mComponents = MakeStandardTIECTFComponents(RecordMicroscopeInImagingUnits(record.microscope), mWidth, mHeight, record.sampling);
    mCTF = new TImage(*mComponents.c3);
  }
  mComparison = ComparisonRect(mWidth, mHeight);

  mAssignedFocus->setEnabled(false);
  mFocusBox->setRange(lowest - kFocusMargin, highest + kFocusMargin);
  if (n > 0) mFocusBox->setValue(mFocus[0]);
  mFocusBox->setEnabled(!mSupplied);
  mReset->setEnabled(!mSupplied);
  if (n > 0) {
    mAssignedFocus->setText(General(mFocus[0]));
    if (!mSupplied) CalculateNewPropagatedImage(mFocus[0]);
    showFigures();
    nameWave(0);
    mWaveView->SetImageSeries(mWaves.data(), n, false);
    mAmplitudeView->SetImageSeries(mAmplitudes.data(), n, false);
  }
  mReady = true;
}

TPropagatedImagesWindow::~TPropagatedImagesWindow() {
  // The views show our images: let them go first.
  mWaveView->SetImage(nullptr, false);
  mAmplitudeView->SetImage(nullptr, false);
  for (TImage* image : mWaves) delete image;
  for (TImage* image : mAmplitudes) delete image;
  mComponents.release();
  delete mCTF;
  delete mExitWave;
}

void TPropagatedImagesWindow::buildForm() {
  setObjectName(QStringLiteral("TPropagatedImagesWindow"));
  setWindowTitle(tr("Comparison of Propagated Waves and Image Amplitudes"));
  setFixedSize(1060, 675);
  QFont font = this->font();
  font.setPointSize(13);
  setFont(font);

  // Two 512-pixel views side by side; under each its stack button, and one
  // row of figures and focus controls across the window.
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setHorizontalSpacing(12);
  layout->setVerticalSpacing(4);
  layout->addWidget(FormLabel(this, "label_5", tr("Propagated Reconstructed Wave (No Post-Processing)"), Qt::AlignHCenter), 0, 0);
  layout->addWidget(FormLabel(this, "label_6", tr("Experimental Image Amplitude"), Qt::AlignHCenter), 0, 1);
  mWaveView = new TImageWidget(this);
  mWaveView->setObjectName(QStringLiteral("propagatedWave"));
  mAmplitudeView = new TImageWidget(this);
  mAmplitudeView->setObjectName(QStringLiteral("imageAmplitude"));
  int column = 0;
  for (TImageWidget* view : {mWaveView, mAmplitudeView}) {
    view->setFixedSize(512, 512);
    view->setFocusPolicy(Qt::ClickFocus);
    view->mZoomEnabled = true;
    layout->addWidget(view, 1, column++, Qt::AlignHCenter);
  }
  TImageWidget::LinkViews(mWaveView, mAmplitudeView);
  layout->addWidget(FormLabel(this, "label_4", tr("Double Click the Image above to Show in a Separate Window"), Qt::AlignHCenter),
                    2, 0, 1, 2);
  auto* wavesStack = FormButton(this, "createStackFromWaves", tr("Create Image Stack From Propagated Waves"));
  auto* imagesStack = FormButton(this, "createStackFromImages", tr("Create Image Stack From Experimental Image Amplitudes"));
  layout->addWidget(wavesStack, 3, 0);
  layout->addWidget(imagesStack, 3, 1);

  auto* group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("groupBox"));
  auto* row = new QHBoxLayout(group);
  row->setContentsMargins(8, 4, 8, 4);
  row->addWidget(FormLabel(group, "label", tr("XCC:")));
  mXCC = FormLabel(group, "xcf", QStringLiteral("0.897"), Qt::AlignRight);
    row->addWidget(mXCC);
  row->addWidget(FormLabel(group, "chiSq_1", tr("ChiSq:")));
  mChiSquare = FormLabel(group, "chiSq", QStringLiteral("4.2367"), Qt::AlignRight);
    row->addWidget(mChiSquare);
  mReset = FormButton(group, "reset", tr("Reset"));
  row->addWidget(mReset);
  auto* line = new QFrame(group);
  line->setObjectName(QStringLiteral("line"));
  line->setFrameShape(QFrame::VLine);
  row->addWidget(line);
  row->addWidget(FormLabel(group, "label_3", tr("Assigned Focus [Å]")));
  mAssignedFocus = new QLineEdit(group);
  mAssignedFocus->setObjectName(QStringLiteral("assignedFocus"));
  mAssignedFocus->setMaximumWidth(80);
  row->addWidget(mAssignedFocus);
  row->addWidget(FormLabel(group, "label_2", tr("Propagated Focus [Å]")));
  mFocusBox = new QDoubleSpinBox(group);
  mFocusBox->setObjectName(QStringLiteral("propagatedFocus"));
  mFocusBox->setMinimumWidth(90);
  row->addWidget(mFocusBox);
  mPrevious = FormButton(group, "previous", tr("Previous"));
  mNext = FormButton(group, "next", tr("Next"));
  row->addWidget(mPrevious);
  row->addWidget(mNext);
  row->setSpacing(5);
  for (QPushButton* button : {mReset, mPrevious, mNext}) button->setMaximumWidth(80);
  // The texts keep their room; the fields give way.
  for (QLabel* label : group->findChildren<QLabel*>()) label->setMinimumWidth(label->sizeHint().width());
  for (QLabel* figure : {mXCC, mChiSquare}) figure->setMinimumWidth(figure->fontMetrics().horizontalAdvance("0.000000"));
  layout->addWidget(group, 4, 0, 1, 2);
  setTabOrder(mFocusBox, mPrevious);
  setTabOrder(mPrevious, mNext);
  setTabOrder(mNext, wavesStack);
  setTabOrder(wavesStack, imagesStack);
  setTabOrder(imagesStack, mReset);
  setTabOrder(mReset, mAssignedFocus);

  ConnectClick(mNext, this, &TPropagatedImagesWindow::displayNextSet);
  ConnectClick(mPrevious, this, &TPropagatedImagesWindow::displayPreviousSet);
  connect(mFocusBox, &QDoubleSpinBox::valueChanged, this, &TPropagatedImagesWindow::propagatedFocusChanged);
  ConnectClick(mReset, this, &TPropagatedImagesWindow::resetFocus);
  ConnectClick(wavesStack, this, &TPropagatedImagesWindow::createStackFromWaves);
  ConnectClick(imagesStack, this, &TPropagatedImagesWindow::createStackFromImageAmplitudes);
}

TImage* TPropagatedImagesWindow::propagate(float focus) {
  if (!mExitWave || !mCTF) return nullptr;
  ComputeTIECTF(*mComponents.c3, *mComponents.c3, *mComponents.c3, *mComponents.c4, *mComponents.c5, *mComponents.c6,
                *mComponents.c7, *mComponents.c8, *mComponents.c9, focus, *mCTF);
  auto* wave = new TImage(*mExitWave);
  wave->FFT();
  *wave *= *mCTF;
  wave->IFFT(true);
  wave->Modulus();
  return wave;
}

void TPropagatedImagesWindow::CalculateNewPropagatedImage(float focus) {
  if (mSupplied || mWaves.empty()) return;
  TImage* wave = propagate(focus);
  if (!wave) return;
  TImage*& slot = mWaves[size_t(mIndex)];
  if (mWaveView->GetShownImage() == slot) mWaveView->SetImage(nullptr, false);
  delete slot;
  slot = wave;
  nameWave(mIndex);
  mWaveView->SetImageSeries(&mWaves[size_t(mIndex)], 1, false);
}

void TPropagatedImagesWindow::nameWave(int set) {
  if (TImage* wave = mWaves[size_t(set)]) wave->SetName(QString::asprintf("Propagated Wave: F = %.1f", double(mFocus[size_t(set)])));
}

void TPropagatedImagesWindow::showFigures() {
  TImage* wave = mWaves[size_t(mIndex)];
  TImage* amplitude = mAmplitudes[size_t(mIndex)];
  if (!wave || !amplitude) return;
  TRect area = mComparison;
  mXCC->setText(General(ComputeCrossCorrelationCoefficient(wave, amplitude, &area)));
  mChiSquare->setText(General(ComputeImageChiSquare(wave, amplitude, &area, RealImaginary)));
}

void TPropagatedImagesWindow::showSet() {
  if (!mWaves[size_t(mIndex)]) CalculateNewPropagatedImage(mFocus[size_t(mIndex)]);
  mFocusBox->setValue(mFocus[size_t(mIndex)]);
  mAssignedFocus->setText(QString::asprintf("%.1f", double(mRecord.arraysAllocated ? mRecord.focus[mIndex] : mFocus[size_t(mIndex)])));
  showFigures();
  const int last = int(mWaves.size()) - 1;
  mNext->setEnabled(mIndex < last);
  mPrevious->setEnabled(mIndex > 0);
  mWaveView->SetImageSeries(&mWaves[size_t(mIndex)], 1, false);
  mAmplitudeView->SetImageSeries(&mAmplitudes[size_t(mIndex)], 1, false);
}

void TPropagatedImagesWindow::displayNextSet() {
  if (mIndex >= int(mWaves.size()) - 1) return;
  ++mIndex;
  showSet();
}

void TPropagatedImagesWindow::displayPreviousSet() {
  if (mIndex <= 0) return;
  --mIndex;
  showSet();
}

void TPropagatedImagesWindow::propagatedFocusChanged(double value) {
  if (mWaves.empty()) return;
  mFocus[size_t(mIndex)] = float(value);
  if (!mReady || mSupplied) return;
  CalculateNewPropagatedImage(float(value));
  showFigures();
}

void TPropagatedImagesWindow::resetFocus() {
  if (mWaves.empty() || mSupplied) return;
  const float assigned = mRecord.arraysAllocated ? mRecord.focus[mIndex] : mRecord.defaultFocus(mIndex);
  mFocus[size_t(mIndex)] = assigned;
  CalculateNewPropagatedImage(assigned);
  const bool blocked = mFocusBox->blockSignals(true);
  mFocusBox->setValue(assigned);
  mFocusBox->blockSignals(blocked);
  showFigures();
}

namespace {

void ShowStackOf(const std::vector<TImage*>& images, const QString& name) {
  auto* stack = new TImageStack();
  for (const TImage* image : images)
    if (image) stack->AddImage(new TImage(*image));
  DisplayNewStack(stack, name);
}

} // namespace

void TPropagatedImagesWindow::createStackFromWaves() {
  for (size_t i = 0; i < mWaves.size(); ++i)
    if (!mWaves[i]) mWaves[i] = propagate(mFocus[i]);
  ShowStackOf(mWaves, QStringLiteral("Propagated Waves"));
}

void TPropagatedImagesWindow::createStackFromImageAmplitudes() {
  ShowStackOf(mAmplitudes, QStringLiteral("Image Amplitudes"));
}

TPropagatedImagesWindow* OpenPropagatedImagesWindow(const TIERecord& record, TImage* const* suppliedWaves,
                                                    TImage* const* amplitudes, TImage* exitWave, bool wavesSupplied) {
  bool fits = exitWave && record.numImages > 0 && amplitudes;
  for (int i = 0; fits && i < record.numImages; ++i)
    fits = SameSize(amplitudes[i], exitWave) && (!wavesSupplied || (suppliedWaves && SameSize(suppliedWaves[i], exitWave)));
  if (!fits) {
    PutMessage("Images need to have the same dimensions");
    delete exitWave;
    return nullptr;
  }
  auto* window = new TPropagatedImagesWindow(record, suppliedWaves, amplitudes, exitWave, wavesSupplied);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
  return window;
}
