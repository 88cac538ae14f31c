#include "simulation/ui/windows/TDefocusWindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/microscope/ElectronWavelength.h"
#include "analysis/focus/FocusSearch.h"
#include "simulation/ui/focus/DefocusWidgets.h"

namespace {

constexpr int kView = kFocusRingViewSize;
constexpr int kGraphSpan = kView - 1; // right - left of the graph's drawing rectangle

using DefocusValueSlot = void (TDefocusWindow::*)(double);
using DefocusStepSlot = void (TDefocusWindow::*)(const QString&);

struct DefocusControlSpec {
  const char* name;
  const char* caption;
  double minimum, maximum, singleStep;
  int decimals;
  const char* stepName;
  const char* stepText;
  DefocusValueSlot valueSlot;
  DefocusStepSlot stepSlot;
};

const DefocusControlSpec kDefocusControls[] = {
    {"focus", "Defocus [\u00C5]            ", -10000, 10000, 2, 1, "focusStep", "20", &TDefocusWindow::updateFocus,
     &TDefocusWindow::setFocusStep},
    {"cs", "Cs [mm]", -10, 10, 0.01, 3, "csStep", "0.1", &TDefocusWindow::updateCs, &TDefocusWindow::setCsStep},
    {"cs5", "5th ord Cs [mm]", -10000, 10000, 0.1, 2, "cs5Step", "0.1", &TDefocusWindow::updateCs5,
     &TDefocusWindow::setCs5Step},
    {"divergence", "Div [mrad]", 0, 100, 0.01, 3, "divergenceStep", "0.05", &TDefocusWindow::updateDivergence,
     &TDefocusWindow::setDivergenceStep},
    {"delta", "Del [\u00C5]", 0, 1000, 5, 1, "deltaStep", "10", &TDefocusWindow::updateDelta,
     &TDefocusWindow::setDeltaStep},
    {"voltage", "Voltage [kV]", 1, 10000, 10, 1, "voltageStep", "10", &TDefocusWindow::updateVoltage,
     &TDefocusWindow::setVoltageStep},
};

// The text read as a float; 0 when it is not a number.
double StepOf(const QString& text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok ? value : 0.0;
}

} // namespace

TDefocusWindow::TDefocusWindow(const CTFRecord* record, const float* profile, short count, float sampling,
                               bool positive, QWidget*)
    : TWindow(nullptr), mCount(std::max<short>(count, 0)), mSampling(sampling) {
  SetWindowType(FourCharCode("dfcs"));
  const CTFRecord values = record ? *record : CTFRecord{};
  mRecordSteps = values;
  mFocus = values.focus;
  mCs = values.cs;
  mDivergence = values.divergence;
  mDelta = values.delta;
  mVoltage = values.voltage;
  buildForm(values);

  mTracking = true;
  mTrackFocus->setChecked(true);
  if (mCount != 0) {
    mCurve.assign(size_t(mCount), 0.0f);
    mScaledProfile.assign(size_t(mCount), 0.0f);
    if (profile) scaleProfile(profile);
  }
  updateCTF();

  const float graphStep = mCount > 1 ? float((mCount - 1) * double(mSampling) / kGraphSpan) : 1.0f;
  const float pictureStep = MaxFrequencyInWindow > 0.0f ? MaxFrequencyInWindow / float(kView) : 1.0f;
  for (short n = 1; n <= 13; n += 2) mRings.AddRing(&values, graphStep, pictureStep, positive ? n : short(-n));

  mGraph->SetData(mCurve.empty() ? nullptr : mCurve.data(), mScaledProfile.empty() ? nullptr : mScaledProfile.data(),
                  mCount, mSampling);
  mGraph->SetRingList(&mRings);
  mGraph->SetMicroscope(mVoltage, mFocus, mCs);
  mPicture->SetRingList(&mRings);

  for (const DefocusControlSpec& c : kDefocusControls) {
    connect(spinBox(c.name), &QDoubleSpinBox::valueChanged, this, c.valueSlot);
    connect(findChild<QLineEdit*>(QString::fromLatin1(c.stepName)), &QLineEdit::textEdited, this, c.stepSlot);
  }
  connect(mGraph, &TDefocusWindowGraphWidget::ringFocusChanged, this, &TDefocusWindow::SetFocusValue);
  connect(mTrackFocus, &QCheckBox::clicked, this, &TDefocusWindow::setTrackCTF);
}

TDefocusWindow::~TDefocusWindow() = default;

void TDefocusWindow::buildForm(const CTFRecord& record) {
  setObjectName(QStringLiteral("TDefocusWindow"));
  setWindowTitle(QStringLiteral("Focus Determination"));
  auto* form = new QWidget(this);
  form->setObjectName(QStringLiteral("form"));
  setCentralWidget(form);
  setFixedSize(1206, 588);

  mGraph = new TDefocusWindowGraphWidget(form);
  mGraph->setObjectName(QStringLiteral("ctfWidget"));
  mGraph->setGeometry(8, 8, kView, kView);
  mPicture = new TDefocusWindowImageWidget(form);
  mPicture->setObjectName(QStringLiteral("imageWidget"));
  mPicture->setGeometry(526, 8, kView, kView);

  auto* graphLabel = new QLabel(QStringLiteral("Scattering vector [1/A]"), form);
  graphLabel->setGeometry(8, 522, kView, 16);
  graphLabel->setAlignment(Qt::AlignHCenter);
  auto* pictureLabel = new QLabel(QStringLiteral("Frequency Power Spectrum"), form);
  pictureLabel->setGeometry(526, 522, kView, 16);
  pictureLabel->setAlignment(Qt::AlignHCenter);
  mTrackFocus = new QCheckBox(QStringLiteral("CTF follows (adjusts to) ring markers"), form);
  mTrackFocus->setObjectName(QStringLiteral("trackFocus"));
  mTrackFocus->setGeometry(8, 540, kView, 20);
  mMessage = new QLabel(QStringLiteral("Click and Drag a Ring Marker to position the marker and adjust focus correspondingly"), form);
  mMessage->setObjectName(QStringLiteral("message"));
  mMessage->setGeometry(8, 562, 1030, 20);

  auto* group = new QGroupBox(QStringLiteral("Microscope Settings"), form);
  group->setGeometry(1044, 8, 156, 400);
  auto* grid = new QGridLayout(group);
  grid->setContentsMargins(6, 6, 6, 6);
  grid->addWidget(new QLabel(QStringLiteral("Step")), 0, 1);
  int row = 1;
  const double initial[] = {record.focus, record.cs, 0.0, record.divergence, record.delta, record.voltage};
  for (size_t i = 0; i < std::size(kDefocusControls); ++i) {
    const DefocusControlSpec& c = kDefocusControls[i];
    grid->addWidget(new QLabel(QString::fromUtf8(c.caption).trimmed()), row++, 0, 1, 2);
    auto* box = new QDoubleSpinBox(group);
    box->setObjectName(QString::fromLatin1(c.name));
    box->setDecimals(c.decimals);
    box->setRange(c.minimum, c.maximum);
    box->setSingleStep(c.singleStep);
    box->setValue(initial[i]);
    auto* step = new QLineEdit(QString::fromLatin1(c.stepText), group);
    step->setObjectName(QString::fromLatin1(c.stepName));
    step->setFixedWidth(40);
    grid->addWidget(box, row, 0);
    grid->addWidget(step, row++, 1);
  }
  grid->setRowStretch(row, 1);
}

QDoubleSpinBox* TDefocusWindow::spinBox(const char* name) const {
  return findChild<QDoubleSpinBox*>(QString::fromLatin1(name));
}

void TDefocusWindow::scaleProfile(const float* profile) {
  double largest = -1.0e14, smallest = 1.0e14;
  for (int i = 0; i < mCount; ++i) {
    const double v = profile[i] > 1.0f ? profile[i] : 0.0;
    largest = std::max(largest, v);
    if (profile[i] > 1.0f) smallest = std::min(smallest, double(profile[i]));
  }
  mLogarithmic = largest - smallest > 15000.0;
  if (mLogarithmic) {
    largest = std::log(largest);
    smallest = std::log(smallest);
  }
  const double baseline = 0.75 * smallest;
  const double span = largest - baseline;
  const double scale = span > 0.0 ? 0.8 * kGraphSpan / span : 0.0;
  for (int i = 0; i < mCount; ++i) {
    if (profile[i] > 1.0f) {
      const double v = mLogarithmic ? std::log(double(profile[i])) : double(profile[i]);
      mScaledProfile[size_t(i)] = float(std::max(0.0, (v - baseline) * scale));
    } else {
      mScaledProfile[size_t(i)] = 0.0f;
    }
  }
}

void TDefocusWindow::updateCTF() {
  const double pi = 3.14159265358979323846;
  const double lambda = ElectronWavelength(mVoltage);
  const double cs = double(mCs) * 1.0e7;
  const double delta = mDelta / 1.17741;
  const double alpha = double(mDivergence) * 0.001 / 0.83255464;
  for (int i = 0; i < mCount; ++i) {
    const double q = i * double(mSampling);
    const double chi = pi * lambda * q * q * (mFocus + 0.5 * cs * lambda * lambda * q * q);
    const double a = 0.5 * std::pow(pi * lambda * delta * q * q, 2);
    const double b = std::pow(pi * alpha * q * (mFocus + cs * lambda * lambda * q * q), 2);
    const double s = std::sin(chi) * std::exp(-a) * std::exp(-b);
    mCurve[size_t(i)] = a < 4.0 && b < 4.0 ? float(s * s) : 0.0f;
  }
  if (mGraph) mGraph->update();
}

void TDefocusWindow::setPowerSpectrum(TImage* picture) {
  mPicture->SetImage(picture, true);
  mPicture->update();
}

void TDefocusWindow::UpdateRings(const CTFRecord* record) {
  if (record) mRings.ChangeSettings(record);
  mGraph->update();
  mPicture->update();
}

void TDefocusWindow::SetMessage(const QString& text) { mMessage->setText(text); }

void TDefocusWindow::updateFocus(double value) {
  mFocus = float(value);
  updateCTF();
  mGraph->SetFocus(mFocus);
}

void TDefocusWindow::updateCs(double value) {
  mCs = float(value);
  updateCTF();
  mGraph->SetMicroscope(mVoltage, mFocus, mCs);
}

void TDefocusWindow::updateCs5(double) {}

void TDefocusWindow::updateDivergence(double value) {
  mDivergence = float(value);
  updateCTF();
}

void TDefocusWindow::updateDelta(double value) {
  mDelta = float(value);
  updateCTF();
}

void TDefocusWindow::updateVoltage(double value) {
  mVoltage = float(value);
  updateCTF();
  mGraph->SetMicroscope(mVoltage, mFocus, mCs);
}

void TDefocusWindow::setFocusStep(const QString& text) { spinBox("focus")->setSingleStep(StepOf(text)); }
void TDefocusWindow::setCsStep(const QString& text) { spinBox("cs")->setSingleStep(StepOf(text)); }
void TDefocusWindow::setCs5Step(const QString& text) { spinBox("cs5")->setSingleStep(StepOf(text)); }
void TDefocusWindow::setDivergenceStep(const QString& text) { spinBox("divergence")->setSingleStep(StepOf(text)); }
void TDefocusWindow::setDeltaStep(const QString& text) { spinBox("delta")->setSingleStep(StepOf(text)); }
void TDefocusWindow::setVoltageStep(const QString& text) { spinBox("voltage")->setSingleStep(StepOf(text)); }

void TDefocusWindow::SetFocusValue(float focus) {
  mFocus = focus;
  spinBox("focus")->setValue(focus);
  updateCTF();
  mGraph->SetFocus(mFocus);
  mGraph->update();
  mPicture->update();
}

void TDefocusWindow::setTrackCTF(bool on) {
  mTracking = on;
  mGraph->SetTracking(on);
  mMessage->setText(on && mRings.GraphMarkersShown()
                        ? QStringLiteral("Click and Drag a Ring Marker to position marker and change focus")
                        : QStringLiteral("Click and Drag the CTF to change focus. Manually traverse past 0 focus"));
}
