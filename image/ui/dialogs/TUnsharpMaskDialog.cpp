// The unsharp-mask dialog: form, kernel, mask, result and the sliders.

#include "image/ui/dialogs/TUnsharpMaskDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/ui/dialogs/TImageWidget.h"

TUnsharpMaskDialog::TUnsharpMaskDialog(TImage* source, QWidget* parent) : QDialog(parent), mSource(source) {
  buildForm();
  mBlack = mSource->mBlackLimit;
  mWhite = mSource->mWhiteLimit;
  if (!(mWhite > mBlack)) {
    // Limits never set: the source's own range keeps the preview's contrast.
    mBlack = float(mSource->GetArray()->Min());
    mWhite = float(mSource->GetArray()->Max());
  }
  createGaussianImage(2.0);
  createUnsharpMask();
  mK = 0.5;
  applyFilter();
  mView->SetImage(mResult, false);
  mView->update();

  const int smaller = std::min(mSource->Width(), mSource->Height());
  mSigmaSlider->setRange(1, std::max(1, smaller / 10));
  mSigmaSlider->setValue(int(mSigma));
  mKSlider->setRange(0, 100);
  mKSlider->setValue(int(mK * 10.0));
  connect(mSigmaSlider, &QSlider::valueChanged, this, &TUnsharpMaskDialog::sigmaSliderChanged);
  connect(mKSlider, &QSlider::valueChanged, this, &TUnsharpMaskDialog::kValueSliderChanged);
  mSigmaValue->setText(QString::asprintf("%d", int(mSigma)));
  mKValue->setText(QString::asprintf("%.1f", mK));
}

TUnsharpMaskDialog::~TUnsharpMaskDialog() {
  mView->SetImage(nullptr, false);
  delete mSource;
  delete mResult;
  delete mKernel;
  delete mMask;
}

void TUnsharpMaskDialog::buildForm() {
  setObjectName(QStringLiteral("TUnsharpMaskDialog"));
  setWindowTitle(QStringLiteral("Dialog"));
  setFixedSize(1060, 850);
  mView = new TImageWidget(this);
  mView->setObjectName(QStringLiteral("imageWidget"));
  mView->setGeometry(272, 20, 768, 768);

  auto* group = new QGroupBox(QStringLiteral("Unsharp Mask Parameters"), this);
  group->setObjectName(QStringLiteral("groupBox"));
  group->setGeometry(10, 14, 247, 337);
  auto* column = new QVBoxLayout(group);
  auto label = [group](const char* name, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), group);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  auto row = [column](QWidget* a, QWidget* b) {
    auto* line = new QHBoxLayout;
    line->addWidget(a);
    line->addWidget(b);
    line->addStretch();
    column->addLayout(line);
  };
  mSigmaSlider = new QSlider(Qt::Horizontal, group);
  mSigmaSlider->setObjectName(QStringLiteral("sigmaSlider"));
  column->addWidget(mSigmaSlider);
  mSigmaValue = label("sigmaValue", "1");
  row(label("label", "Gaussian Blur Sigma = "), mSigmaValue);
  mKSlider = new QSlider(Qt::Horizontal, group);
  mKSlider->setObjectName(QStringLiteral("multiplicationFactorSlider"));
  column->addWidget(mKSlider);
  mKValue = label("kValue", "1");
  row(label("label_2", "Highpass Filter Constant k = "), mKValue);
  // The formulas go on over a second line where the box is too narrow for
  // them in the font in use.
  for (const auto& [name, text] : {std::pair{"label_3", "I (new) = "},
                                   {"label_4", "I (original) + k*(I (original) - I (blurred)) "},
                                   {"label_5", "I (blurred) = "},
                                   {"label_6", "I (original) ^ 1/A*exp(-r**2/sigma**2)"},
                                   {"label_7", "A = SUM(exp(-r**2/sigma**2))"},
                                   {"label_8", "^  = convolution"}}) {
    QLabel* formula = label(name, text);
    formula->setWordWrap(true);
    column->addWidget(formula);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setGeometry(694, 810, 341, 32);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TUnsharpMaskDialog::createGaussianImage(double sigma) {
  mSigma = sigma;
  delete mKernel;
  mKernel = nullptr;
  const int w = mSource->Width(), h = mSource->Height();
  auto* kernel = new TImage(w, h, nullptr, 90.0f, FloatData);
  float* k = kernel->GetArray()->data;
  const double limit = 9.0 * sigma * sigma, s2 = sigma * sigma;
  double sum = 0.0;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      const double dx = j - w / 2, dy = i - h / 2, r2 = dx * dx + dy * dy;
      if (r2 >= limit) continue;
      const float v = float(std::exp(-r2 / s2));
      k[int64_t(i) * w + j] = v;
      sum += v;
    }
  for (int64_t i = 0; i < int64_t(w) * h; ++i) k[i] = float(k[i] / sum);
  kernel->GetArray()->InvalidateStatistics();
  kernel->GetArray()->ShiftOrigin(float(w / 2), float(h / 2));
  kernel->GetArray()->FFT();
  kernel->mData = kernel->GetArray()->data;
  mKernel = kernel;
}

void TUnsharpMaskDialog::createUnsharpMask() {
  if (!mMask) mMask = new TImage(*mSource);
  else *mMask = *mSource;
  TArray blurred(*mSource->GetArray());
  const bool complex = blurred.isComplex;
  blurred.FFT();
  blurred *= *mKernel->GetArray();
  blurred.IFFT(complex, true);
  *mMask->GetArray() -= blurred;
  mMask->mData = mMask->GetArray()->data;
  mMask->GetArray()->InvalidateStatistics();
}

void TUnsharpMaskDialog::applyFilter() {
  if (!mResult) mResult = new TImage(*mSource);
  else *mResult = *mSource;
  TArray scaled(*mMask->GetArray());
  scaled *= float(mK);
  scaled.InvalidateStatistics();
  *mResult->GetArray() += scaled;
  mResult->mData = mResult->GetArray()->data;
  mResult->GetArray()->InvalidateStatistics();
  mResult->SetBlackAndWhiteLimits(mBlack, mWhite);
}

void TUnsharpMaskDialog::refreshPreview() {
  mResult->Update(true);
  mView->update();
}

void TUnsharpMaskDialog::sigmaSliderChanged(int value) {
  mSigmaValue->setText(QString::asprintf("%d", value));
  createGaussianImage(double(value));
  createUnsharpMask();
  applyFilter();
  refreshPreview();
}

void TUnsharpMaskDialog::kValueSliderChanged(int value) {
  mK = value / 10.0;
  mKValue->setText(QString::asprintf("%.1f", value / 10.0));
  applyFilter();
  refreshPreview();
}
