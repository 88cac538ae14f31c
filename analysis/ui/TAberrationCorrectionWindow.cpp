#include "analysis/ui/TAberrationCorrectionWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "gui/ButtonGate.h"
#include "analysis/TIERecord.h"
#include "analysis/reconstruction/AberrationCorrectionOutput.h"
#include "analysis/ui/TAberrationMicroscopeSettingsDialog.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OpenFileChooser.h"
#include "core/numeric/SaveFileChooser.h"
#include "display/ui/TGraphWidget.h"
#include "display/ui/TGraphWindow.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSelection.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "image/ui/window/AberrationCorrectionCommand.h"
#include "image/ui/window/TImageWindow.h"

namespace aberration_window {

constexpr int kView = 264;
constexpr int kColumns[] = {14, 290, 566};
constexpr int kPanel = 844;

QString General(float value) { return QString::number(double(value), 'g', 6); }

template <class W>
W* Named(QWidget* parent, const char* name, QRect geometry) {
  auto* w = new W(parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(geometry);
  return w;
}

QLabel* Text(QWidget* parent, const char* name, const QString& text, QRect geometry,
             Qt::Alignment alignment = Qt::AlignLeft) {
  auto* label = Named<QLabel>(parent, name, geometry);
  label->setText(text);
  label->setAlignment(alignment | Qt::AlignVCenter);
  return label;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* button = Named<QPushButton>(parent, name, geometry);
  button->setText(text);
  return button;
}

QDoubleSpinBox* Spin(QWidget* parent, const char* name, QRect geometry, double low, double high, int decimals) {
  auto* box = Named<QDoubleSpinBox>(parent, name, geometry);
  box->setRange(low, high);
  box->setDecimals(decimals);
  box->setKeyboardTracking(false);
  return box;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* edit = Named<QLineEdit>(parent, name, geometry);
  edit->setText(text);
  return edit;
}

// The sampling of an image in Å per pixel (1 when it is not calibrated).
float SamplingOf(const TImage& image) {
  if (image.mCalibrationUnit == kAngstrom) return image.mCalibrationX;
  if (image.mCalibrationUnit == kNanometer) return image.mCalibrationX * 10.0f;
  return gTIERecord.sampling > 0.0f ? gTIERecord.sampling : 1.0f;
}

bool HasFocusList(const TIERecord& r) { return r.arraysAllocated && r.focus && r.numImages >= 1; }
bool DescribesSeries(const TIERecord& r) { return r.baseName != QStringLiteral(" -") && r.inputValid; }

// A new image of the array, shown whole.
TImage* ImageOf(const TArray& a, const QString& name) {
  auto* image = new TImage(a, nullptr);
  image->SetName(name);
  image->SetSurveyMode(kSurveyEntireImage);
  return image;
}

} // namespace aberration_window

namespace aw = aberration_window;

TAberrationCorrectionWindow::TAberrationCorrectionWindow(TImageWindow* source, const TMicroscope& microscope,
                                                         QWidget*)
    : TWindow(nullptr), mSource(source) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_QuitOnClose, false);
  SetWindowType(FourCharCode("abCW"));
  source->AddListener(this);
  TImage* image = source->GetImage();
  mWaveName = image->GetName();
  TArray wave(*image->GetArray());
  wave.MakeComplex();
  mCorrection = std::make_unique<AberrationCorrection>(wave, microscope, aw::SamplingOf(*image));
  if (gTIERecord.imageStack) mSeriesStack = std::make_unique<TImageStack>(gTIERecord.imageStack, static_cast<const TRect*>(nullptr));
  buildForm();
  // The source's selection made square, or the centred square without one.
  auto* selection = dynamic_cast<TSelection*>(source->GetSelection());
  const TRect area = selection ? squaredSelection(selection->selectionRect) : centredSquare();
  mCorrection->SetSelection(area);
  if (selection) {
    TRect r = area;
    mFollowingSelection = true;
    source->SetSelectionRect(r);
    mFollowingSelection = false;
  }
  setControls();
  connectForm();
  label("imageName")->setText(source->windowTitle());
  mCorrection->Update();
  showCorrectedWave();
  showFigures();
  SetWindowTitle(QStringLiteral("Aberration Correction Window"));
  QTimer::singleShot(0, this, [this] {
    mAmplitudeView->update();
    mPhaseView->update();
  });
  connect(source, &QObject::destroyed, this, [this] { sourceGone(true); });
  SetupMenuCallBacks();
}

TAberrationCorrectionWindow::~TAberrationCorrectionWindow() {
  if (mSource) mSource->RemoveListener(this);
  mImageView->SetImage(nullptr, true);
}

void TAberrationCorrectionWindow::buildForm() {
  setObjectName(QStringLiteral("TAberrationCorrectionWindow"));
  auto* form = new QWidget(this);
  form->setObjectName(QStringLiteral("form"));
  setCentralWidget(form);
  setFixedSize(1254, 666);
  QFont f = font();
  f.setPointSize(11);
  setFont(f);
  const int a = aw::kColumns[0], b = aw::kColumns[1], c = aw::kColumns[2], v = aw::kView;

  aw::Text(form, "label", QStringLiteral("Amplitude"), QRect(a, 8, v, 22), Qt::AlignHCenter);
  mAmplitudeView = aw::Named<TImageWidget>(form, "amplitude", QRect(a, 34, v, v));
  mToggle = aw::Button(form, "phaseArgandToggle", QStringLiteral("Phase / Argand Plot"), QRect(b, 4, v, 28));
  mToggle->setCheckable(true);
  mPhaseArgandStack = aw::Named<QStackedWidget>(form, "phaseArgandStack", QRect(b, 34, v, v));
  auto* phasePage = new QWidget;
  phasePage->setObjectName(QStringLiteral("page_phase"));
  mPhaseView = aw::Named<TImageWidget>(phasePage, "phase", QRect(0, 0, v, v));
  auto* argandPage = new QWidget;
  argandPage->setObjectName(QStringLiteral("page_argand"));
  mArgandView = aw::Named<TGraphWidget>(argandPage, "argandPlot", QRect(0, 0, v, v));
  mPhaseArgandStack->addWidget(phasePage);
  mPhaseArgandStack->addWidget(argandPage);
  aw::Text(form, "label_4", QStringLiteral("Propagated Complex Wave"), QRect(c, 8, v, 22), Qt::AlignHCenter);
  mImageView = aw::Named<TImageWidget>(form, "image", QRect(c, 34, v, v));
  aw::Text(form, "correspondingImage", QStringLiteral("Corresponding Image"), QRect(c, 302, v, 22), Qt::AlignHCenter);
  aw::Text(form, "calculatedImage", QStringLiteral("Calculated Image"), QRect(c, 302, v / 2, 22), Qt::AlignHCenter);
  aw::Text(form, "experimentalImage", QStringLiteral("Experimental Image"), QRect(c + v / 2, 302, v / 2, 22),
           Qt::AlignHCenter);
  aw::Text(form, "imageName", QStringLiteral("Imagename"), QRect(c, 326, v, 22), Qt::AlignHCenter);

  // Figures under the amplitude and the phase.
  const char* amplitudeRows[][3] = {{"label_5", "Amp. Standard Deviation:", "amplitudeStdv"},
                                    {"label_6", "Amp. Ave. Peak Width", "amplitudeAvePeakWidth"},
                                    {"label_7", "Amplitude Max:", "amplitudeMax"}};
  const char* phaseRows[][3] = {
      {"label_18", "Phase Min:", "phaseMin"}, {"label_20", "Phase Max:", "phaseMax"}, {"label_22", "Phase Range:", "phaseRange"}};
  for (int i = 0; i < 3; ++i) {
    const int y = 306 + 26 * i;
    aw::Text(form, amplitudeRows[i][0], QString::fromLatin1(amplitudeRows[i][1]), QRect(a, y, 196, 24));
    aw::Text(form, amplitudeRows[i][2], QStringLiteral("0.0123"), QRect(a + 196, y, 78, 24), Qt::AlignRight);
    aw::Text(form, phaseRows[i][0], QString::fromLatin1(phaseRows[i][1]), QRect(b, y, 160, 24));
    aw::Text(form, phaseRows[i][2], QStringLiteral("0.0123"), QRect(b + 160, y, v - 160, 24), Qt::AlignRight);
  }
  aw::Button(form, "applyPhasePlate", QStringLiteral("Apply Aberrations to Exit Wave"), QRect(a, 400, v, 32));
  aw::Button(form, "recreateFocusSeries", QStringLiteral("Re-Create Focal Series"), QRect(b, 400, v, 32));
  aw::Button(form, "loadParameters", QStringLiteral("Load/Set Parameters..."), QRect(a, 440, v, 32));
  aw::Button(form, "saveParameters", QStringLiteral("Save Parameters..."), QRect(b, 440, v, 32));
  aw::Button(form, "checkFocus", QStringLiteral("Check Focus variation"), QRect(a, 500, 200, 32));
  aw::Text(form, "label_24", QStringLiteral("min  "), QRect(a + 206, 504, 44, 24), Qt::AlignRight);
  aw::Edit(form, "minFocus", QStringLiteral("-40"), QRect(a + 252, 502, 64, 28));
  aw::Text(form, "label_26", QStringLiteral("max [\u00C5] "), QRect(a + 320, 504, 76, 24), Qt::AlignRight);
  aw::Edit(form, "maxFocus", QStringLiteral("+40"), QRect(a + 398, 502, 64, 28));

  // The controls.
  const int p = aw::kPanel;
  auto* lens = aw::Named<QGroupBox>(form, "groupBox", QRect(p, 8, 400, 196));
  lens->setTitle(QStringLiteral("Lens Aberrations"));
  const struct {
    const char* name;
    const char* text;
    QRect geometry;
  } headers[] = {{"label_12", "Aberration Magnitude", QRect(118, 20, 86, 38)},
                 {"label_13", "Increment", QRect(206, 20, 80, 38)},
                 {"label_14", "Angle [\u00B0]", QRect(288, 20, 62, 38)},
                 {"label_15", "Incr [\u00B0]", QRect(352, 20, 46, 38)}};
  for (const auto& h : headers) aw::Text(lens, h.name, QString::fromUtf8(h.text), h.geometry)->setWordWrap(true);
  const struct {
    const char *label, *text, *magnitude, *increment, *angle, *angleIncrement;
  } rows[] = {{"label_19", "Two Fold  [\u00C5]", "twoFoldMagnitude", "twoFoldIncrement", "twoFoldAngle",
               "twoFoldAngleIncrement"},
              {"label_21", "Three Fold [\u00C5]", "threeFoldMagnitude", "threeFoldIncrement", "threeFoldAngle",
               "threeFoldAngleIncrement"},
              {"label_23", "Coma [\u00C5]", "comaMagnitude", "comaIncrement", "comaAngle", "comaAngleIncrement"}};
  for (int i = 0; i < 3; ++i) {
    const int y = 62 + 42 * i;
    aw::Text(lens, rows[i].label, QString::fromUtf8(rows[i].text), QRect(6, y, 110, 30));
    aw::Spin(lens, rows[i].magnitude, QRect(118, y, 86, 30), -10, 10, 1);
    aw::Edit(lens, rows[i].increment, QString(), QRect(206, y, 80, 30));
    aw::Spin(lens, rows[i].angle, QRect(288, y, 62, 30), -360, 360, 1);
    aw::Edit(lens, rows[i].angleIncrement, QString(), QRect(352, y, 44, 30));
  }
  auto* focus = aw::Named<QGroupBox>(form, "groupBox_2", QRect(p, 212, 400, 96));
  focus->setTitle(QStringLiteral("Shift Plane Of Focus"));
  aw::Text(focus, "label_16", QStringLiteral("Position [\u00C5]"), QRect(204, 22, 100, 22));
  aw::Text(focus, "label_17", QStringLiteral("Incr [\u00C5]"), QRect(308, 22, 80, 22));
  aw::Text(focus, "label_9", QStringLiteral("Relative Plane of Focus"), QRect(6, 50, 196, 30));
  auto* shift = aw::Spin(focus, "focusShiftMagnitude", QRect(204, 50, 100, 30), -1000, 1000, 0);
  shift->setSingleStep(5);
  aw::Edit(focus, "focusShiftIncrement", QStringLiteral("1000"), QRect(308, 50, 86, 30));

  // The propagated image: its focus and what it shows.
  aw::Text(form, "label_40", QStringLiteral("Image Focus [\u00C5]"), QRect(p + 6, 324, 160, 28));
  aw::Spin(form, "imageFocus", QRect(p + 170, 322, 120, 30), -10000, 10000, 1);
  aw::Text(form, "label_25", QStringLiteral("Increment [\u00C5]"), QRect(p + 6, 358, 160, 28));
  aw::Spin(form, "imageFocusIncrement", QRect(p + 170, 356, 120, 30), 0, 2000, 1);
  QFont larger = font();
  larger.setPointSize(12);
  auto* showLinear = aw::Named<QCheckBox>(form, "showLinearImage", QRect(p + 6, 400, 394, 28));
  showLinear->setText(QStringLiteral("Show Linear Image"));
  showLinear->setFont(larger);
  auto* showExperimental = aw::Named<QCheckBox>(form, "showExperimentalImage", QRect(p + 6, 432, 394, 28));
  showExperimental->setText(QStringLiteral("Show Experimental Image (if available)"));
  showExperimental->setFont(larger);
  auto* linear = aw::Named<QCheckBox>(form, "linearImagingMode", QRect(p + 6, 464, 394, 26));
  linear->setText(QStringLiteral("Linear Imaging Mode for Series"));

  const char* order[] = {"focusShiftMagnitude", "focusShiftIncrement", "twoFoldMagnitude", "twoFoldIncrement",
                         "threeFoldMagnitude", "threeFoldIncrement", "comaMagnitude", "comaIncrement",
                         "twoFoldAngle", "twoFoldAngleIncrement", "threeFoldAngle", "threeFoldAngleIncrement",
                         "comaAngle", "comaAngleIncrement", "imageFocus", "imageFocusIncrement", "showLinearImage",
                         "linearImagingMode", "applyPhasePlate", "loadParameters", "saveParameters",
                         "recreateFocusSeries"};
  for (size_t i = 1; i < std::size(order); ++i)
    setTabOrder(findChild<QWidget*>(QString::fromLatin1(order[i - 1])), findChild<QWidget*>(QString::fromLatin1(order[i])));
}

QDoubleSpinBox* TAberrationCorrectionWindow::spin(const char* name) const {
  return findChild<QDoubleSpinBox*>(QString::fromLatin1(name));
}

QLabel* TAberrationCorrectionWindow::label(const char* name) const {
  return findChild<QLabel*>(QString::fromLatin1(name));
}

void TAberrationCorrectionWindow::setControls() {
  const struct {
    const char *box, *increment;
    double range, step;
  } controls[] = {{"focusShiftMagnitude", "focusShiftIncrement", 0, 5},
                  {"twoFoldMagnitude", "twoFoldIncrement", 1e6, 10},
                  {"twoFoldAngle", "twoFoldAngleIncrement", 0, 10},
                  {"threeFoldMagnitude", "threeFoldIncrement", 1e6, 100},
                  {"threeFoldAngle", "threeFoldAngleIncrement", 0, 10},
                  {"comaMagnitude", "comaIncrement", 1e6, 200},
                  {"comaAngle", "comaAngleIncrement", 0, 10}};
  for (const auto& c : controls) {
    QDoubleSpinBox* box = spin(c.box);
    if (c.range > 0) box->setRange(-c.range, c.range);
    box->setValue(0.0);
    box->setSingleStep(c.step);
    findChild<QLineEdit*>(QString::fromLatin1(c.increment))->setText(aw::General(float(c.step)));
  }
  const TIERecord& r = gTIERecord;
  float first = r.microscope.focus, step = std::fabs(r.microscope.focusStep);
  if (aw::HasFocusList(r) && r.numImages >= 2) {
    first = r.focus[0];
    step = std::fabs(r.focus[1] - r.focus[0]);
  }
  spin("imageFocus")->setValue(first);
  spin("imageFocus")->setSingleStep(step);
  spin("imageFocusIncrement")->setValue(step);
  const bool series = aw::DescribesSeries(r);
  findChild<QPushButton*>(QStringLiteral("recreateFocusSeries"))->setEnabled(series && aw::HasFocusList(r));
  findChild<QCheckBox*>(QStringLiteral("showExperimentalImage"))->setEnabled(series);
  auto* linear = findChild<QCheckBox*>(QStringLiteral("linearImagingMode"));
  linear->setChecked(true);
  linear->setVisible(false);
  linear->setEnabled(false);
  findChild<QCheckBox*>(QStringLiteral("showLinearImage"))->setChecked(false);
  label("calculatedImage")->setVisible(false);
  label("experimentalImage")->setVisible(false);
  label("correspondingImage")->setVisible(true);
  mArgandView->setVisible(false);
  mPhaseView->setVisible(true);
  mPhaseArgandStack->setCurrentIndex(0);
}

void TAberrationCorrectionWindow::connectForm() {
  using W = TAberrationCorrectionWindow;
  const struct {
    const char* name;
    void (W::*slot)(double);
  } values[] = {{"focusShiftMagnitude", &W::focusChanged},   {"twoFoldMagnitude", &W::twoFoldChanged},
                {"twoFoldAngle", &W::twoFoldAngleChanged},   {"threeFoldMagnitude", &W::threeFoldChanged},
                {"threeFoldAngle", &W::threeFoldAngleChanged}, {"comaMagnitude", &W::comaChanged},
                {"comaAngle", &W::comaAngleChanged}};
  for (const auto& v : values) connect(spin(v.name), &QDoubleSpinBox::valueChanged, this, v.slot);
  const struct {
    const char *edit, *box;
  } steps[] = {{"focusShiftIncrement", "focusShiftMagnitude"}, {"twoFoldIncrement", "twoFoldMagnitude"},
               {"twoFoldAngleIncrement", "twoFoldAngle"},     {"threeFoldIncrement", "threeFoldMagnitude"},
               {"threeFoldAngleIncrement", "threeFoldAngle"}, {"comaIncrement", "comaMagnitude"},
               {"comaAngleIncrement", "comaAngle"}};
  for (const auto& s : steps) {
    QDoubleSpinBox* box = spin(s.box);
    connect(findChild<QLineEdit*>(QString::fromLatin1(s.edit)), &QLineEdit::textEdited, this,
            [this, box](const QString& text) { setStepFromText(box, text); });
  }
  connect(spin("imageFocus"), &QDoubleSpinBox::valueChanged, this, &W::imageFocusChanged);
  connect(spin("imageFocusIncrement"), &QDoubleSpinBox::valueChanged, this, &W::imageFocusStepChanged);
  auto button = [this](const char* name) { return findChild<QPushButton*>(QString::fromLatin1(name)); };
  ConnectClick(button("checkFocus"), this, &W::checkFocusVariation);
  ConnectClick(button("applyPhasePlate"), this, &W::ApplyCorrectionToExitWave);
  ConnectClick(button("recreateFocusSeries"), this, &W::GenerateFocalSeriesFromExitWave);
  ConnectClick(button("saveParameters"), this, &W::SaveCorrectionParameters);
  ConnectClick(button("loadParameters"), this, &W::LoadAndSetCorrectionParameters);
  connect(findChild<QCheckBox*>(QStringLiteral("showLinearImage")), &QCheckBox::clicked, this, &W::showImageWaves);
  connect(findChild<QCheckBox*>(QStringLiteral("showExperimentalImage")), &QCheckBox::toggled, this,
          &W::showExperimentalImages);
  connect(findChild<QCheckBox*>(QStringLiteral("linearImagingMode")), &QCheckBox::clicked, this,
          &W::setLinearImagingMode);
  connect(mToggle, &QPushButton::toggled, this, [this](bool checked) {
    mPhaseArgandStack->setCurrentIndex(checked ? 1 : 0);
    mPhaseView->setVisible(!checked);
    mArgandView->setVisible(checked);
    mToggle->setText(checked ? QStringLiteral("Argand Plot / Phase") : QStringLiteral("Phase / Argand Plot"));
    if (checked) showArgand();
  });
}

void TAberrationCorrectionWindow::setStepFromText(QDoubleSpinBox* box, const QString& text) {
  bool ok = false;
  const double step = text.trimmed().toDouble(&ok);
  box->setSingleStep(ok ? step : 0.0);
}

// ---- the correction ----------------------------------------------------------------------------

void TAberrationCorrectionWindow::focusChanged(double value) {
  mValues.focusShift = float(value);
  updateSequence();
}
void TAberrationCorrectionWindow::twoFoldChanged(double value) {
  mValues.twoFold = float(value);
  updateSequence();
}
void TAberrationCorrectionWindow::twoFoldAngleChanged(double value) {
  mValues.twoFoldAngle = float(value);
  updateSequence();
}
void TAberrationCorrectionWindow::threeFoldChanged(double value) {
  mValues.threeFold = float(value);
  updateSequence();
}
void TAberrationCorrectionWindow::threeFoldAngleChanged(double value) {
  mValues.threeFoldAngle = float(value);
  updateSequence();
}
void TAberrationCorrectionWindow::comaChanged(double value) {
  mValues.coma = float(value);
  updateSequence();
}
void TAberrationCorrectionWindow::comaAngleChanged(double value) {
  mValues.comaAngle = float(value);
  updateSequence();
}
void TAberrationCorrectionWindow::twoFoldAngleDialChanged(int position) { spin("twoFoldAngle")->setValue(270 - position); }
void TAberrationCorrectionWindow::threeFoldAngleDialChanged(int position) {
  spin("threeFoldAngle")->setValue(270 - position);
}
void TAberrationCorrectionWindow::comaAngleDialChanged(int position) { spin("comaAngle")->setValue(270 - position); }

void TAberrationCorrectionWindow::imageFocusChanged(double) { UpdatePropagatedImage(); }
void TAberrationCorrectionWindow::imageFocusStepChanged(double value) { spin("imageFocus")->setSingleStep(value); }

void TAberrationCorrectionWindow::updateSequence() {
  mCorrection->SetValues(mValues);
  mCorrection->Update();
  showCorrectedWave();
  showFigures();
  UpdateWindow();
  UpdatePropagatedImage();
}

void TAberrationCorrectionWindow::showCorrectedWave() {
  const AberrationCorrection& c = *mCorrection;
  TImage* amplitude = aw::ImageOf(c.Amplitude(), mWaveName);
  TImage* phase = aw::ImageOf(c.Phase(), mWaveName);
  FRect centre;
  centre.top = centre.left = 0.25;
  centre.bottom = centre.right = 0.75;
  TArray phaseValues(c.Phase());
  phase->SetBlackAndWhiteLimits(phaseValues.Min(&centre), phaseValues.Max(&centre));
  mAmplitudeView->SetImage(amplitude, true);
  mPhaseView->SetImage(phase, true);
  mAmplitudeView->update();
  mPhaseView->update();
  if (mArgandView->isVisible()) showArgand();
}

void TAberrationCorrectionWindow::showArgand() {
  TImage* argand = aw::ImageOf(mCorrection->SelectedWave(), mWaveName);
  argand->SetDisplayType(kDisplayArgandPlot);
  mArgandView->SetImage(argand);
  mArgandView->update();
}

void TAberrationCorrectionWindow::showFigures() {
  const AberrationStatistics s = mCorrection->Statistics();
  label("amplitudeStdv")->setText(s.AmplitudeStdvText());
  label("amplitudeMax")->setText(s.AmplitudeMaxText());
  label("phaseMin")->setText(s.PhaseMinText());
  label("phaseMax")->setText(s.PhaseMaxText());
  label("phaseRange")->setText(s.PhaseRangeText());
  label("amplitudeAvePeakWidth")->setText(aw::General(mCorrection->AveragePeakWidth()));
}

void TAberrationCorrectionWindow::UpdatePropagatedImage() {
  if (!mLinearImageShown && !mExperimentalImageShown) return;
  const float focus = float(spin("imageFocus")->value());
  const TRect area = mCorrection->Selection();
  std::optional<TArray> experimental;
  if (mExperimentalImageShown)
    experimental = ExperimentalSeriesImage(gTIERecord, mSeriesStack.get(), focus, mSource ? &area : nullptr,
                                           &mUnreadableSeriesFile);
  if (mLinearImageShown) {
    TArray whole = mCorrection->PropagatedIntensity(focus);
    TArray shown(whole, &area);
    if (mExperimentalImageShown) PlaceExperimentalHalf(shown, experimental ? &*experimental : nullptr);
    mPropagatedImage = aw::ImageOf(shown, mWaveName);
  } else if (experimental) {
    mPropagatedImage = aw::ImageOf(*experimental, mWaveName);
  } else {
    TArray zeros(mCorrection->Amplitude());
    zeros = 0.0f;
    mPropagatedImage = aw::ImageOf(zeros, mWaveName);
  }
  mImageView->SetImage(mPropagatedImage, true);
  mImageView->update();
}

void TAberrationCorrectionWindow::showImageWaves(bool on) {
  mLinearImageShown = on;
  showExperimentalImages(mExperimentalImageShown);
}

void TAberrationCorrectionWindow::showExperimentalImages(bool on) {
  mExperimentalImageShown = on;
  if (mLinearImageShown || mExperimentalImageShown) {
    UpdatePropagatedImage();
    label("correspondingImage")->setVisible(false);
    label("experimentalImage")->setVisible(mExperimentalImageShown);
    label("calculatedImage")->setVisible(!mExperimentalImageShown || mLinearImageShown);
  } else {
    mImageView->SetImage(nullptr, true);
    mPropagatedImage = nullptr;
    mImageView->update();
    label("calculatedImage")->setVisible(false);
    label("experimentalImage")->setVisible(false);
    label("correspondingImage")->setVisible(true);
  }
  UpdateWindow();
}

void TAberrationCorrectionWindow::setLinearImagingMode(bool on) {
  mLinearImaging = on;
  UpdateWindow();
}

// ---- the source window -------------------------------------------------------------------------

bool TAberrationCorrectionWindow::ListenToMessage(TMessage& message) {
  if (message.id == FourCharCode("chsl")) {
    if (!mFollowingSelection && mSource) UpdateImageSelection();
    return true;
  }
  if (message.id == FourCharCode("clos")) {
    if (mSource && message.data == static_cast<void*>(static_cast<TWindow*>(mSource.data()))) sourceGone(false);
    return true;
  }
  return false;
}

void TAberrationCorrectionWindow::sourceGone(bool destroyed) {
  // A window being destroyed has already let go of its listeners.
  if (!destroyed && mSource) mSource->RemoveListener(this);
  mSource.clear();
  if (auto* apply = findChild<QPushButton*>(QStringLiteral("applyPhasePlate"))) apply->setEnabled(false);
}

TRect TAberrationCorrectionWindow::centredSquare() const {
  const int w = mCorrection->Width(), h = mCorrection->Height(), s = std::min({w, h, 256});
  return TRect((w - s) / 2, (h - s) / 2, (w + s) / 2, (h + s) / 2);
}

TRect TAberrationCorrectionWindow::squaredSelection(TRect r) const {
  const int w = mCorrection->Width(), h = mCorrection->Height();
  int sx = r.right - r.left, sy = r.bottom - r.top;
  if (sx < 32) sx = 16;
  if (sy < 32) sy = 16;
  sx = std::min(sx, w);
  sy = std::min(sy, h);
  const int side = std::min(sx, sy);
  int left = r.left, top = r.top;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (left + side > w) left = w - side;
  if (top + side > h) top = h - side;
  return TRect(left, top, left + side, top + side);
}

void TAberrationCorrectionWindow::UpdateImageSelection() {
  if (!mSource) return;
  auto* selection = dynamic_cast<TSelection*>(mSource->GetSelection());
  const TRect wanted = selection ? squaredSelection(selection->selectionRect) : centredSquare();
  const bool differs = !selection || wanted.left != selection->selectionRect.left ||
                       wanted.top != selection->selectionRect.top || wanted.right != selection->selectionRect.right ||
                       wanted.bottom != selection->selectionRect.bottom;
  if (differs) {
    TRect r = wanted;
    mFollowingSelection = true;
    mSource->SetSelectionRect(r);
    mFollowingSelection = false;
    mSource->DoUpdate();
  }
  mCorrection->SetSelection(wanted);
  mCorrection->Update();
  showCorrectedWave();
  if (mLinearImageShown) UpdatePropagatedImage();
  showFigures();
  UpdateWindow();
}

// ---- write-back, series, parameters, focus check -------------------------------------------------

void TAberrationCorrectionWindow::ApplyCorrectionToExitWave() {
  if (!mSource || !mSource->GetImage()) return;
  TImage* image = mSource->GetImage();
  const TArray& corrected = mCorrection->CorrectedWave();
  if (image->Width() != corrected.Width() || image->Height() != corrected.Height()) {
    PutMessage(QStringLiteral("The image of %1 no longer has the size of the corrected wave").arg(mWaveName));
    return;
  }
  image->SetData(corrected.data, ComplexFloatData, false);
  image->Update(true);
  // The source now holds the corrected wave: closing it asks to save.
  mSource->setModified(true);
  mSource->DoUpdate();
  AddCorrectionToRecord(gTIERecord, mValues, mApplied);
  mApplied = mValues;
}

void TAberrationCorrectionWindow::GenerateFocalSeriesFromExitWave() {
  const TIERecord& r = gTIERecord;
  const QString suggested = r.baseName + QStringLiteral("Series_");
  QString path = r.directory.isEmpty() ? suggested : r.directory + QLatin1Char('/') + suggested;
  if (!ChooseSaveFile("Image Series Base name", suggested.toUtf8().constData(), path, FourCharCode("BIN ")))
    return;
  const QFileInfo chosen(path);
  WriteStatus("Creating/Saving Series...");
  WriteRecreatedFocalSeries(mCorrection->Wave(), r, chosen.absolutePath(), chosen.fileName(), mLinearImaging);
  Report("\nFinished exporting the files\n");
}

bool TAberrationCorrectionWindow::SaveAberrationParametersToFile(const QString& path) {
  return WriteAberrationParameterFile(
      path, AberrationParametersOf(mCorrection->Sampling(), mCorrection->Microscope(), mValues));
}

void TAberrationCorrectionWindow::SaveCorrectionParameters() {
  const TIERecord& r = gTIERecord;
  const bool series = r.baseName != QStringLiteral(" -");
  const QString name = (series ? r.baseName : mWaveName) + QStringLiteral("_Aberrations.txt");
  QString path = series && !r.directory.isEmpty() ? r.directory + QLatin1Char('/') + name : name;
  if (!ChooseSaveFile("Save aberration correction parameters:", name.toUtf8().constData(), path,
                      FourCharCode("TEXT")))
    return;
  SaveAberrationParametersToFile(path);
}

bool TAberrationCorrectionWindow::LoadAndSetAberrationParametersFromFile(const QString& path) {
  const std::optional<AberrationParameters> p = ReadAberrationParameterFile(path);
  if (!p) return false;
  Report(AberrationParameterText(*p));
  TMicroscope m = mCorrection->Microscope();
  m.voltage = p->voltage;
  m.cs = p->cs;
  m.cs5 = p->cs5;
  m.delta = p->focusSpread;
  m.divergence = p->divergence;
  m.outerAperture = p->aperture;
  gTIERecord.sampling = p->sampling;
  mCorrection->SetMicroscope(m, p->sampling);
  // The boxes round and limit the values; what they show is what is used.
  const struct {
    const char* name;
    float value;
    float* target;
  } boxes[] = {{"focusShiftMagnitude", p->values.focusShift, &mValues.focusShift},
               {"twoFoldMagnitude", p->values.twoFold, &mValues.twoFold},
               {"twoFoldAngle", p->values.twoFoldAngle, &mValues.twoFoldAngle},
               {"threeFoldMagnitude", p->values.threeFold, &mValues.threeFold},
               {"threeFoldAngle", p->values.threeFoldAngle, &mValues.threeFoldAngle},
               {"comaMagnitude", p->values.coma, &mValues.coma},
               {"comaAngle", p->values.comaAngle, &mValues.comaAngle}};
  for (const auto& b : boxes) {
    QDoubleSpinBox* box = spin(b.name);
    const QSignalBlocker quiet(box);
    box->setValue(b.value);
    *b.target = float(box->value());
  }
  updateSequence();
  return true;
}

void TAberrationCorrectionWindow::LoadAndSetCorrectionParameters() {
  const TIERecord& r = gTIERecord;
  const QString name = r.baseName + QStringLiteral("_Aberrations.txt");
  QString path = r.imagePath.isEmpty() ? name : r.directory + QLatin1Char('/') + name;
  if (!ChooseOpenTextFile(path)) return;
  LoadAndSetAberrationParametersFromFile(path);
}

void TAberrationCorrectionWindow::checkFocusVariation() {
  const float from = findChild<QLineEdit*>(QStringLiteral("minFocus"))->text().trimmed().toFloat();
  const float to = findChild<QLineEdit*>(QStringLiteral("maxFocus"))->text().trimmed().toFloat();
  const auto samples = mCorrection->FocusVariation(from, to);
  const int n = int(samples.size());
  TArray focus(n, 1, RealArraySpace), spread(n, 1, RealArraySpace);
  for (int i = 0; i < n; ++i) {
    focus.data[i] = samples[size_t(i)].first;
    spread.data[i] = samples[size_t(i)].second;
  }
  auto* graph = new TGraphWindow(QStringLiteral("Standard Deviation of Modulus"), &focus, &spread, "Angstrom", "");
  graph->show();
}

// ---- opening -------------------------------------------------------------------------------------

TAberrationCorrectionWindow* ApplyAberrationCorrectionPhasePlate(TImageWindow* window, TMicroscope& microscope) {
  if (!window || !window->GetImage() || !window->GetImage()->GetArray()) return nullptr;
  auto* corrector = new TAberrationCorrectionWindow(window, microscope);
  corrector->show();
  return corrector;
}

void InstallAberrationCorrection() {
  AberrationCorrectionHooks hooks;
  hooks.askMicroscope = [](TImage* image, TIERecord* record, QWidget* parent) {
    TAberrationMicroscopeSettingsDialog dialog(image, record, parent);
    return dialog.exec() == QDialog::Accepted;
  };
  hooks.open = [](TImageWindow* window, TMicroscope& microscope) {
    ApplyAberrationCorrectionPhasePlate(window, microscope);
  };
  SetAberrationCorrectionHooks(hooks);
}
