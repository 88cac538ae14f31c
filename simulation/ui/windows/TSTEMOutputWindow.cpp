#include "simulation/ui/windows/TSTEMOutputWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSignalMapper>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <new>

#include "gui/ButtonGate.h"
#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Abort.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/TAnnularDetector.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/formats/MRCFile.h"
#include "image/ui/dialogs/ImageFileDialogs.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "simulation/multislice/IncoherentImages.h"
#include "simulation/multislice/TSimulation.h"
#include "core/progress/RunningCalculations.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/stem/STEMDetectors.h"
#include "simulation/ui/windows/DocumentWindowHelpers.h"

namespace {

using document_window::Label;
using document_window::leadingNumber;
using document_window::named;

constexpr float kSTEMImageScale = 1.0e6f;
constexpr int kScatteringAngleUnit = 8;

QString stemDistanceText(float angle, float wavelength) {
  const double q = std::tan(double(angle) / 1000.0) / double(wavelength);
  return q > 0.001 ? QString::asprintf("%.2f", 1.0 / q) : QStringLiteral("-");
}

// A whole number 1 to 999 typed into a cell field, or 0.
int typedCellCount(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok, 10);
  return ok && n >= 1 && n <= 999 ? n : 0;
}

// The sum of sections a to b − 1 of the volume (zero when a ≥ b).
TArray sectionSum(const TImage3D& volume, int a, int b) {
  const int nx = volume.width, ny = volume.height;
  TArray sum(nx, ny, RealArraySpace);
  const size_t plane = size_t(nx) * size_t(ny);
  std::fill(sum.data, sum.data + plane, 0.0f);
  for (int k = std::max(a, 0); k < std::min(b, volume.depth); ++k) {
    TImage* section = volume.GetImage(k);
    if (!section) continue;
    const float* values = section->GetArray()->data;
    for (size_t i = 0; i < plane; ++i) sum.data[i] += values[i];
    delete section;
  }
  return sum;
}

// The image of an array scaled by 10^6, calibrated from the volume in Å.
TImage* calibratedImage(TArray& array, const TImage3D& volume) {
  const size_t count = size_t(array.width) * size_t(array.height);
  for (size_t i = 0; i < count; ++i) array.data[i] *= kSTEMImageScale;
  auto* image = new TImage(&array, volume.cellAngle);
  CalibrateSimulationImage(*image, volume.sizeX, volume.sizeY);
  return image;
}

bool openShownCopy(void*, TImageWidget* view) {
  TImage* shown = view->GetShownImage();
  if (!shown) return false;
  ShowImportedImage(new TImage(*shown));
  return true;
}

}  // namespace

TSTEMOutputWindow::TSTEMOutputWindow(TSimulation* simulation, STEMRecord* record,
                                     std::vector<std::unique_ptr<TImage3D>> volumes, STEMScanHeld held, QWidget*)
    : mRecord(*record), mVolumes(std::move(volumes)), mHeld(std::move(held)) {
  setObjectName(QStringLiteral("TSTEMOutputWindow"));
  buildForm();
  connectForm();
  initialize(simulation);
  mInitialized = true;
  SetupMenuCallBacks();
  // The document's name tells the windows of different structures apart.
  SetWindowTitle(QStringLiteral("STEM Output Window - ") + QFileInfo(simulation->fPath).completeBaseName() +
                 (mHeld.Whole() ? QString() : QStringLiteral(" ") + StoppedScanText(false, mHeld)));
}

// The views own what they show; the volumes are the window's.
TSTEMOutputWindow::~TSTEMOutputWindow() = default;

void TSTEMOutputWindow::buildForm() {
  setMinimumSize(970, 684);
  setMaximumSize(970, 684);
  resize(970, 684);
  auto* central = named("centralwidget", new QWidget(this));
  setCentralWidget(central);
  QFont font11 = font();
  font11.setPointSize(11);
  QFont font10 = font();
  font10.setPointSize(10);

  mImageDisplay = named("imageDisplay", new TImageWidget(central));
  mImageDisplay->setGeometry(10, 10, 682, 575);
  mFourierDisplay = named("fourierDisplay", new TImageWidget(central));
  mFourierDisplay->setGeometry(702, 9, 256, 256);

  auto* side = new QWidget(central);
  side->setGeometry(702, 268, 262, 328);
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  const auto angleRow = [&](const char* labelName, const char* title, const char* sliderName, QSlider*& slider,
                            const char* fieldName, QLineEdit*& field, const char* fieldText, const char* layoutName,
                            const char* distanceName, QLabel*& distance, const char* distanceText,
                            const char* unitName) {
    column->addWidget(Label(labelName, QString::fromLatin1(title), side));
    auto* row = new QHBoxLayout;
    slider = named(sliderName, new QSlider(Qt::Horizontal, side));
    slider->setTracking(true);
    field = named(fieldName, new QLineEdit(QString::fromLatin1(fieldText), side));
    field->setFont(font11);
    field->setMaximumWidth(60);
    row->addWidget(slider);
    row->addWidget(field);
    column->addLayout(row);
    auto* distanceRow = new QHBoxLayout;
    distanceRow->setObjectName(QString::fromLatin1(layoutName));
    distance = Label(distanceName, QString::fromLatin1(distanceText), side);
    distance->setFont(font11);
    distanceRow->addStretch();
    distanceRow->addWidget(distance);
    distanceRow->addWidget(Label(unitName, QStringLiteral("Å"), side));
    column->addLayout(distanceRow);
  };
  angleRow("label", "Inner Aperture [mrad]", "innerApertureSlider", mInnerSlider, "innerApertureAngle",
           mInnerAngle, "100", "horizontalLayout_3", "innerApertureDistance", mInnerDistance, "1.00", "label_5");
  angleRow("label_2", "Outer Aperture [mrad]", "outerApertureSlider", mOuterSlider, "outerApertureAngle",
           mOuterAngle, "200", "horizontalLayout_4", "outerApertureDistance", mOuterDistance, "0.1", "label_4");
  auto* hint = Label("label_7", QStringLiteral("Double click in image to make it display in separate image window"),
                     side);
  hint->setWordWrap(true);
  column->addWidget(hint);
  column->addWidget(Label("label_8", QStringLiteral("Thickness [Å]"), side));
  mThicknessList = named("thicknessDisplay", new QListWidget(side));
  mThicknessList->setMinimumHeight(40);
  column->addWidget(mThicknessList, 1);
  auto* cells = new QHBoxLayout;
  cells->setObjectName(QStringLiteral("horizontalLayout"));
  cells->setContentsMargins(0, 0, 0, 0);
  mNumX = named("numX", new QLineEdit(QStringLiteral("4"), side));
  mNumY = named("numY", new QLineEdit(QStringLiteral("4"), side));
  cells->addWidget(Label("label_9", QStringLiteral("Number of Unit Cells X:"), side));
  cells->addWidget(mNumX);
  cells->addWidget(Label("label_10", QStringLiteral("Y:"), side));
  cells->addWidget(mNumY);
  column->addLayout(cells);
  auto* psf = new QHBoxLayout;
  psf->setObjectName(QStringLiteral("horizontalLayout_2"));
  mSigma = named("sigma", new QLineEdit(QStringLiteral("0.7"), side));
  psf->addWidget(Label("label_12", QStringLiteral("Sigma FWHM point spread Function"), side));
  psf->addWidget(mSigma);
  psf->addWidget(Label("label_11", QStringLiteral("Å"), side));
  column->addLayout(psf);
  for (QLineEdit* field : {mNumX, mNumY, mSigma}) {
    field->setFont(font11);
    field->setMaximumWidth(40);
  }
  // The width "0.70" needs beside the long label.
  mSigma->setMinimumWidth(40);

  mImageStack = named("imageStack", new QGroupBox(QStringLiteral("Image Stack"), central));
  mImageStack->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  mImageStack->setGeometry(74, 590, 233, 59);
  auto* stackGrid = new QHBoxLayout(mImageStack);
  stackGrid->setContentsMargins(3, 14, 3, 2);
  stackGrid->setSpacing(3);
  const auto stackLabel = [&](const char* name, const char* text) {
    QLabel* label = Label(name, QString::fromLatin1(text), mImageStack);
    stackGrid->addWidget(label);
    return label;
  };
  stackLabel("imageLabel", "Image #");
  mImageNumber = stackLabel("imageNumber", "1");
  stackLabel("ofLabel", "of");
  mNumberOfImages = stackLabel("numberOfImages", "200");
  stackLabel("fromLabel", "From:");
  mInnerApertureLabel = stackLabel("innerApertureLabel", "1");
  stackLabel("toLabel", "To:");
  mOuterApertureLabel = stackLabel("outerApertureLabel", "200");
  stackLabel("mradLabel", "mrad");
  mBackward = named("backward", new QPushButton(QStringLiteral("<"), central));
  mBackward->setGeometry(10, 600, 28, 28);
  mForward = named("forward", new QPushButton(QStringLiteral(">"), central));
  mForward->setGeometry(40, 600, 28, 28);

  auto* options = new QWidget(central);
  options->setGeometry(312, 588, 386, 92);
  auto* optionColumn = new QVBoxLayout(options);
  optionColumn->setObjectName(QStringLiteral("verticalLayout"));
  optionColumn->setContentsMargins(0, 0, 0, 0);
  mRectangular = named("rectangularImage", new QCheckBox(QStringLiteral("Rectangular Image (oblique unit cell)"), options));
  mRectangular->setFont(font10);
  mDisplaySTEMImage = named("displaySTEMImage",
      new QRadioButton(QStringLiteral("Current STEM Image as a function of Inner and Outer Detector Radii"), options));
  mDisplayImageStack = named("displayImageStack",
      new QRadioButton(QStringLiteral("ImageStack: Images as a function of reciprocal scattering angle"), options));
  for (QWidget* w : std::initializer_list<QWidget*>{mDisplaySTEMImage, mDisplayImageStack}) optionColumn->addWidget(w);
  optionColumn->addWidget(mRectangular);

  auto* saves = new QWidget(central);
  saves->setGeometry(702, 598, 262, 82);
  auto* saveColumn = new QVBoxLayout(saves);
  saveColumn->setObjectName(QStringLiteral("verticalLayout_2"));
  saveColumn->setContentsMargins(0, 0, 0, 0);
  mSaveImage = named("saveCurrentImage", new QPushButton(QStringLiteral("Save Current Image..."), saves));
  mSaveStack = named("saveCurrentStack", new QPushButton(QStringLiteral("Save Current Image Stack as MRC file..."), saves));
  for (QPushButton* b : {mSaveImage, mSaveStack}) {
    b->setMinimumHeight(36);
    b->setFont(font10);
    saveColumn->addWidget(b);
  }
  auto* scale = Label("label_3", QStringLiteral("Images are scaled by a factor of 10**6"), central);
  scale->setGeometry(6, 656, 239, 16);
  for (QLabel* label : central->findChildren<QLabel*>()) label->setFont(font11);
  // The longest texts take a smaller face so that they fit the fixed form.
  QFont font9 = font();
  font9.setPointSize(9);
  for (QLabel* label : mImageStack->findChildren<QLabel*>()) label->setFont(font9);
  scale->setFont(font9);
  // The two view choices are the longest captions of the form.
  QFont small = font();
  small.setPixelSize(10);
  for (QWidget* w : std::initializer_list<QWidget*>{mDisplaySTEMImage, mDisplayImageStack}) w->setFont(small);
  for (const char* name : {"label_12", "label_7"})
    if (auto* label = findChild<QLabel*>(QString::fromLatin1(name))) label->setFont(font9);
  if (auto* label = findChild<QLabel*>(QStringLiteral("label_12"))) label->setFont(small);
  // The cell-count row's caption keeps its whole width; the fields give way.
  if (auto* label = findChild<QLabel*>(QStringLiteral("label_9"))) label->setMinimumWidth(label->sizeHint().width());
}

void TSTEMOutputWindow::connectForm() {
  ConnectClick(mForward, this, &TSTEMOutputWindow::nextImage);
  ConnectClick(mBackward, this, &TSTEMOutputWindow::previousImage);
  ConnectClick(mSaveImage, this, &TSTEMOutputWindow::saveCurrentSTEMImage);
  ConnectClick(mSaveStack, this, [this] { saveCurrentSTEMImageStack(); });
  connect(mInnerSlider, &QSlider::valueChanged, this, &TSTEMOutputWindow::setInnerDectorRadius);
  connect(mOuterSlider, &QSlider::valueChanged, this, &TSTEMOutputWindow::setOuterDectorRadius);
  connect(mInnerAngle, &QLineEdit::textEdited, this, &TSTEMOutputWindow::innerApertureEdited);
  connect(mOuterAngle, &QLineEdit::textEdited, this, &TSTEMOutputWindow::outerApertureEdited);
  // A typed angle's field keeps its text until editing ends; then it shows
  // the edge the angle was taken as.
  connect(mInnerAngle, &QLineEdit::editingFinished, this,
          [this] { mInnerAngle->setText(QString::asprintf("%d", inear(mCurrentInnerAngle))); });
  connect(mOuterAngle, &QLineEdit::editingFinished, this,
          [this] { mOuterAngle->setText(QString::asprintf("%d", inear(mCurrentOuterAngle))); });
  connect(mNumX, &QLineEdit::textEdited, this, &TSTEMOutputWindow::numXCellsEdited);
  connect(mNumY, &QLineEdit::textEdited, this, &TSTEMOutputWindow::numYCellsEdited);
  connect(mSigma, &QLineEdit::textEdited, this, &TSTEMOutputWindow::sigmaPSFEdited);
  connect(mDisplaySTEMImage, &QRadioButton::clicked, this, &TSTEMOutputWindow::viewSTEMImage);
  connect(mDisplayImageStack, &QRadioButton::clicked, this, &TSTEMOutputWindow::viewImageStack);
  connect(mThicknessList, &QListWidget::itemClicked, this,
          qOverload<QListWidgetItem*>(&TSTEMOutputWindow::viewCurrentThickness));
  connect(mThicknessList, &QListWidget::itemChanged, this,
          qOverload<QListWidgetItem*>(&TSTEMOutputWindow::viewCurrentThickness));
  connect(mThicknessList, &QListWidget::currentRowChanged, this,
          [this](int) { viewCurrentThickness(); });
  connect(mRectangular, &QCheckBox::clicked, this, &TSTEMOutputWindow::setRectangularImage);
  mImageDisplay->SetDoubleClickCallback(&openShownCopy, nullptr);
  mFourierDisplay->mHandToolAllowed = false;
  mNumX->setText(QString::asprintf("%d", mRecord.mNumCellsWide));
  mNumY->setText(QString::asprintf("%d", mRecord.mNumCellsHigh));
  mSigma->setText(QString::asprintf("%.2f", mRecord.mPointSpreadFunction));
}

void TSTEMOutputWindow::initialize(TSimulation* simulation) {
  // A drag in the detector view moves the rings.
  SetCurrentTool(kPointerTool);
  const int count = int(mVolumes.size());
  float t = simulation->fThicknessStart;
  for (int i = 0; i < count; ++i) {
    mThicknesses.push_back(t);
    mThicknessList->addItem(QString::asprintf("%.2f A", double(t)));
    t += simulation->fThicknessStep;
  }
  {
    const QSignalBlocker blocker(mThicknessList);
    mThicknessList->setCurrentRow(0);
  }
  mCurrentThickness = 0;
  mWavelength = simulation->fMicroscope ? simulation->fMicroscope->wavelength : mRecord.wavelength;
  mRings = count > 0 ? mVolumes[0]->depth : 0;
  mRingWidth = mRecord.mDetectorRingWidth;
  mViewMode = 0;
  mDisplaySTEMImage->setChecked(true);
  const float gamma = count > 0 ? mVolumes[0]->cellAngle : 90.0f;
  mRecord.mAdjustImageAngle = true;
  mRectangular->setChecked(true);
  mRectangular->setEnabled(std::fabs(gamma - 90.0f) > 0.1f);
  mImageStack->setEnabled(false);

  // The images are made from the volumes when they are shown; the opening
  // work is the potential spectrum, under the simulation's progress dialog.
  simulation->openProgressDialog(QStringLiteral("Setting up Output Window"), QStringLiteral("Preparing Images.."));
  for (const auto& volume : mVolumes) volume->SetCurrentPosition(0);
  mDetectorViewRect = TRect{0, 0, int16_t(mFourierDisplay->width() - 1), int16_t(mFourierDisplay->height() - 1)};
  mMaxAngle = EdgeAngle(mRings);
  mCurrentInnerAngle = mRecord.mInnerAperture;
  mCurrentOuterAngle = std::min(mMaxAngle, mRecord.mOuterAperture);
  makePotentialSpectrum(simulation);
  simulation->stopTimer();
  simulation->closeProgressDialog();
  makeDetector();

  for (QSlider* slider : {mInnerSlider, mOuterSlider}) {
    const QSignalBlocker blocker(slider);
    slider->setRange(0, mRings);
  }
  {
    const QSignalBlocker inner(mInnerSlider), outer(mOuterSlider);
    mInnerSlider->setValue(NearestEdge(mCurrentInnerAngle));
    mOuterSlider->setValue(NearestEdge(mCurrentOuterAngle));
  }
  mInnerAngle->setText(QString::asprintf("%d", inear(mCurrentInnerAngle)));
  mOuterAngle->setText(QString::asprintf("%d", inear(mCurrentOuterAngle)));
  setDistanceText(mInnerDistance, mCurrentInnerAngle);
  setDistanceText(mOuterDistance, mCurrentOuterAngle);
  viewSTEMImage();
}

float TSTEMOutputWindow::EdgeAngle(int k) const {
  return float(1000.0 * std::atan(double(mWavelength) * double(k) * double(mRingWidth)));
}

int TSTEMOutputWindow::NearestEdge(float angle) const {
  if (mRingWidth <= 0.0f || mWavelength <= 0.0f) return 0;
  const double q = std::tan(double(angle) / 1000.0) / double(mWavelength);
  return std::clamp(inear(q / double(mRingWidth)), 0, mRings);
}

int TSTEMOutputWindow::RingRadius(float angle) const {
  if (mReciprocalPixelSize <= 0.0f) return 0;
  return inear(std::tan(double(angle) / 1000.0) / double(mWavelength) / double(mReciprocalPixelSize));
}

float TSTEMOutputWindow::RadiusAngle(float radius) const {
  return float(1000.0 * std::atan(double(mWavelength) * double(radius) * double(mReciprocalPixelSize)));
}

// The projected potential of one cell on the probe's sampling, as the
// modulus of its spectrum with the zero frequency in the centre.
void TSTEMOutputWindow::makePotentialSpectrum(TSimulation* simulation) {
  if (!simulation->fSpecimen) return;
  const SimulationCell cell = SimulationCellOf(*simulation);
  const double gamma = double(cell.gamma) * M_PI / 180.0;
  const float dx = mRecord.mProbeSize > 0 ? mRecord.mProbeWidth / float(mRecord.mProbeSize) : 0.0f;
  if (dx <= 0.0f) return;
  const int nx = inear(cell.width / dx);
  const int ny = inear(float(cell.height * std::sin(gamma)) / dx);
  if (nx < 2 || ny < 2) return;
  simulation->setMessage("Preparing the Power spectrum of the potential....");
  TSpecimen specimen(simulation->fSpecimen);
  specimen.mSimulation = simulation;
  simulation->startTimer("Preparing the Power spectrum of the potential", nx * ny);
  TArray potential(nx, ny, ComplexArraySpace);
  if (!specimen.CalculatePotential(&potential)) return;
  auto* image = new TImage(&potential, 180.0f - cell.gamma);
  CalibrateSimulationImage(*image, cell.width, cell.height);
  image->FFT();
  image->Modulus();
  image->mGamma = 180.0f - image->mGamma;
  // Zero frequency to the centre (the modulus may have put it there).
  if (image->GetArray()->storageMode == ReciprocalSpaceStorage) image->GetArray()->ShiftToRealSpaceStorage();
  image->FlipVertical();
  image->AdjustSamplingToEqualXY();
  image->Update(true);
  mPotentialSpectrum = image;
  mFourierDisplay->SetImage(image, true);
  mFourierDisplay->ResetPanAndZoom();
}

void TSTEMOutputWindow::makeDetector() {
  const int p = mDetectorViewRect.right;
  const float w = mPotentialSpectrum ? float(mPotentialSpectrum->Width()) : float(p + 1);
  const float h = mPotentialSpectrum ? float(mPotentialSpectrum->Height()) : float(p + 1);
  const double gamma = double(mVolumes.empty() ? 90.0f : mVolumes[0]->cellAngle) * M_PI / 180.0;
  const double s = std::fabs(std::sin(gamma)), k = std::fabs(std::cos(gamma));
  const double fraction = std::trunc(h * s) / std::trunc(w + h * k);
  mViewRadius = inear(0.9 * std::trunc(p * 0.5 * s - fraction * p * k * 0.5));
  if (mViewRadius > 0 && mWavelength > 0.0f)
    mReciprocalPixelSize = float(std::tan(double(mMaxAngle) / 1000.0) / double(mWavelength) / mViewRadius);
  mDetector = new TAnnularDetector(static_cast<TObjectSurface*>(mFourierDisplay));
  mDetector->center[0] = float(p / 2);
  mDetector->center[1] = float(p / 2);
  mDetector->innerRadius = float(RingRadius(mCurrentInnerAngle));
  mDetector->outerRadius = float(RingRadius(mCurrentOuterAngle));
  mDetector->Select(true);
  mDetector->AddListener(this);
  mFourierDisplay->AddObject(mDetector);
}

void TSTEMOutputWindow::applyOutputChain(TImage& image, float gamma) const {
  image.mGamma = gamma;
  if (mRecord.mOversampleImage && mRecord.mOversampleFactor >= 2) image.Oversample(mRecord.mOversampleFactor);
  if (mRecord.mPointSpreadFunction > 0.0f) ApplySTEMPointSpreadFunction(&image, &mRecord);
  ClearPositionsNotScanned(image, mHeld);
  image.Repeat(mRecord.mNumCellsWide, mRecord.mNumCellsHigh);
  if (mRecord.mAdjustImageAngle) image.AdjustAngle();
  image.AdjustSampling();
}

TImage* TSTEMOutputWindow::MakeSTEMImage(int thickness, int inner, int outer) const {
  const TImage3D& volume = *mVolumes[size_t(thickness)];
  TArray sum = sectionSum(volume, inner, outer);
  TImage* image = calibratedImage(sum, volume);
  applyOutputChain(*image, volume.cellAngle);
  image->SetName(QString::asprintf("STEM Image %d-%d mrad at thickness %.2f A", inear(EdgeAngle(inner)),
                                   inear(EdgeAngle(outer)), double(mThicknesses[size_t(thickness)])));
  return image;
}

TImage* TSTEMOutputWindow::MakeRingImage(int thickness, int ring) const {
  const TImage3D& volume = *mVolumes[size_t(thickness)];
  TArray sum = sectionSum(volume, ring, ring + 1);
  TImage* image = calibratedImage(sum, volume);
  applyOutputChain(*image, volume.cellAngle);
  image->SetName(QString::asprintf("STEM Ring %d (%.1f-%.1f mrad) at thickness %.2f A", ring + 1,
                                   double(EdgeAngle(ring)), double(EdgeAngle(ring + 1)),
                                   double(mThicknesses[size_t(thickness)])));
  return image;
}

void TSTEMOutputWindow::showImage(TImage* image) {
  image->Update(true);
  mShown = image;
  mImageDisplay->SetImage(image, true);
  mImageDisplay->update();
}

void TSTEMOutputWindow::UpdateCurrentSTEMImage() {
  if (mVolumes.empty()) return;
  showImage(MakeSTEMImage(mCurrentThickness, mInnerSlider->value(), mOuterSlider->value()));
}

void TSTEMOutputWindow::UpdateCurrentStackImage() {
  if (mVolumes.empty()) return;
  showImage(MakeRingImage(mCurrentThickness, mVolumes[size_t(mCurrentThickness)]->currentPosition));
}

void TSTEMOutputWindow::rebuildCurrentView() {
  if (mViewMode == 1)
    UpdateCurrentStackImage();
  else
    UpdateCurrentSTEMImage();
}

void TSTEMOutputWindow::setDistanceText(QLabel* label, float angle) const {
  label->setText(stemDistanceText(angle, mWavelength));
}

void TSTEMOutputWindow::showRingLabels(int section) {
  mImageNumber->setText(QString::asprintf("%d", section + 1));
  mInnerApertureLabel->setText(QString::asprintf("%0.1f", double(EdgeAngle(section))));
  mOuterApertureLabel->setText(QString::asprintf("%0.1f", double(EdgeAngle(section + 1))));
}

void TSTEMOutputWindow::nextImage() {
  if (!mInitialized || mViewMode != 1 || mRings <= 0) return;
  TImage3D* volume = mVolumes[size_t(mCurrentThickness)].get();
  const int p = (volume->currentPosition + 1) % mRings;
  volume->SetCurrentPosition(p);
  showRingLabels(p);
  UpdateCurrentStackImage();
}

void TSTEMOutputWindow::previousImage() {
  if (!mInitialized || mViewMode != 1 || mRings <= 0) return;
  TImage3D* volume = mVolumes[size_t(mCurrentThickness)].get();
  const int p = volume->currentPosition == 0 ? mRings - 1 : volume->currentPosition - 1;
  volume->SetCurrentPosition(p);
  showRingLabels(p);
  UpdateCurrentStackImage();
}

void TSTEMOutputWindow::setInnerDectorRadius(int value) {
  if (!mInitialized || mViewMode != 0) return;
  if (value >= mOuterSlider->value()) {
    value = mOuterSlider->value() - 1;
    mInnerSlider->setValue(value);  // its own handler takes the new value
    return;
  }
  mCurrentInnerAngle = EdgeAngle(value);
  mInnerAngle->setText(QString::asprintf("%d", inear(mCurrentInnerAngle)));
  mDetector->innerRadius = float(RingRadius(mCurrentInnerAngle));
  setDistanceText(mInnerDistance, mCurrentInnerAngle);
  mFourierDisplay->update();
  UpdateCurrentSTEMImage();
}

void TSTEMOutputWindow::setOuterDectorRadius(int value) {
  if (!mInitialized || mViewMode != 0) return;
  if (value <= mInnerSlider->value()) {
    value = mInnerSlider->value() + 1;
    mOuterSlider->setValue(value);
    return;
  }
  mCurrentOuterAngle = EdgeAngle(value);
  mOuterAngle->setText(QString::asprintf("%d", inear(mCurrentOuterAngle)));
  mDetector->outerRadius = float(RingRadius(mCurrentOuterAngle));
  setDistanceText(mOuterDistance, mCurrentOuterAngle);
  mFourierDisplay->update();
  UpdateCurrentSTEMImage();
}

bool TSTEMOutputWindow::ListenToMessage(TMessage& message) {
  if (message.id != FourCharCode("aDet") || !message.data) return false;
  const float* radii = static_cast<const float*>(message.data);
  const double qIn = double(radii[0]) * mReciprocalPixelSize;
  double qOut = double(radii[1]) * mReciprocalPixelSize;
  mCurrentInnerAngle = float(inear(1000.0 * std::atan(double(mWavelength) * qIn)));
  float outer = float(1000.0 * std::atan(qOut * double(mWavelength)));
  if (outer > mMaxAngle) {
    qOut = std::tan(double(mMaxAngle) / 1000.0) / double(mWavelength);
    mDetector->outerRadius = float(qOut / double(mReciprocalPixelSize));
    outer = mMaxAngle;
  }
  mCurrentOuterAngle = outer;
  mInnerSlider->setValue(NearestEdge(mCurrentInnerAngle));
  mOuterSlider->setValue(NearestEdge(mCurrentOuterAngle));
  mInnerAngle->setText(QString::asprintf("%d", inear(mCurrentInnerAngle)));
  mOuterAngle->setText(QString::asprintf("%d", inear(mCurrentOuterAngle)));
  mInnerDistance->setText(qIn > 0.001 ? QString::asprintf("%.2f", 1.0 / qIn) : QStringLiteral("-"));
  mOuterDistance->setText(qOut > 0.001 ? QString::asprintf("%.2f", 1.0 / qOut) : QStringLiteral("-"));
  UpdateCurrentSTEMImage();
  return true;
}

void TSTEMOutputWindow::followTypedAngle(QSlider* slider, QLabel* distance, float angle, bool inner) {
  const int edge = NearestEdge(angle);
  {
    const QSignalBlocker blocker(slider);
    slider->setValue(edge);
  }
  if (inner)
    mCurrentInnerAngle = EdgeAngle(edge);
  else
    mCurrentOuterAngle = EdgeAngle(edge);
  const float taken = EdgeAngle(edge);
  if (inner)
    mDetector->innerRadius = float(RingRadius(taken));
  else
    mDetector->outerRadius = float(RingRadius(taken));
  setDistanceText(distance, taken);
  mFourierDisplay->update();
  UpdateCurrentSTEMImage();
  DoUpdate();
}

void TSTEMOutputWindow::innerApertureEdited(const QString& text) {
  if (!mInitialized || mViewMode != 0) return;
  const float v = float(leadingNumber(text));
  if (v < 0.0f || v >= mCurrentOuterAngle) return;
  if (NearestEdge(v) >= mOuterSlider->value()) return;
  followTypedAngle(mInnerSlider, mInnerDistance, v, true);
}

void TSTEMOutputWindow::outerApertureEdited(const QString& text) {
  if (!mInitialized || mViewMode != 0) return;
  const float v = float(leadingNumber(text));
  if (v <= mCurrentInnerAngle || v >= mMaxAngle) return;
  if (NearestEdge(v) <= mInnerSlider->value()) return;
  followTypedAngle(mOuterSlider, mOuterDistance, v, false);
}

void TSTEMOutputWindow::numXCellsEdited(const QString& text) {
  if (!mInitialized) return;
  const int n = typedCellCount(text);
  if (n == 0) return;
  mRecord.mNumCellsWide = n;
  rebuildCurrentView();
  mImageDisplay->ResetPanAndZoom();
}

void TSTEMOutputWindow::numYCellsEdited(const QString& text) {
  if (!mInitialized) return;
  const int n = typedCellCount(text);
  if (n == 0) return;
  mRecord.mNumCellsHigh = n;
  rebuildCurrentView();
  mImageDisplay->ResetPanAndZoom();
}

void TSTEMOutputWindow::sigmaPSFEdited(const QString& text) {
  if (!mInitialized) return;
  mRecord.mPointSpreadFunction = float(leadingNumber(text));
  rebuildCurrentView();
}

void TSTEMOutputWindow::setRectangularImage(bool on) {
  if (!mInitialized) return;
  mRecord.mAdjustImageAngle = on;
  rebuildCurrentView();
  mImageDisplay->ResetPanAndZoom();
}

void TSTEMOutputWindow::viewCurrentThickness(QListWidgetItem*) { viewCurrentThickness(); }

void TSTEMOutputWindow::viewCurrentThickness() {
  if (!mInitialized) return;
  const int r = mThicknessList->currentRow();
  if (r < 0 || r >= int(mVolumes.size()) || r == mCurrentThickness) return;
  mCurrentThickness = r;
  if (mViewMode == 1) {
    showRingLabels(mVolumes[size_t(r)]->currentPosition);
    UpdateCurrentStackImage();
  } else {
    UpdateCurrentSTEMImage();
  }
}

void TSTEMOutputWindow::setStackButton() {
  if (mViewMode == 1) {
    mSaveStack->setText(QStringLiteral("Save Resolution-Slices Image Stack..."));
    mSaveStack->setEnabled(true);
  } else {
    mSaveStack->setText(QStringLiteral("Save Thickness Image Stack..."));
    mSaveStack->setEnabled(mVolumes.size() >= 2);
  }
}

void TSTEMOutputWindow::viewSTEMImage() {
  mViewMode = 0;
  mDisplaySTEMImage->setChecked(true);
  for (QWidget* w : std::initializer_list<QWidget*>{mImageStack, mBackward, mForward}) w->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{mInnerSlider, mOuterSlider, mInnerAngle, mOuterAngle,
                                                    mFourierDisplay})
    w->setEnabled(true);
  for (QLabel* label : {mImageNumber, mNumberOfImages, mInnerApertureLabel, mOuterApertureLabel})
    label->setText(QStringLiteral("-"));
  UpdateCurrentSTEMImage();
  setStackButton();
}

void TSTEMOutputWindow::viewImageStack() {
  if (mVolumes.empty()) return;
  const int p = mVolumes[size_t(mCurrentThickness)]->currentPosition;
  mViewMode = 1;
  mDisplayImageStack->setChecked(true);
  for (QWidget* w : std::initializer_list<QWidget*>{mImageStack, mBackward, mForward}) w->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{mInnerSlider, mOuterSlider, mInnerAngle, mOuterAngle,
                                                    mFourierDisplay})
    w->setEnabled(false);
  showRingLabels(p);
  mNumberOfImages->setText(QString::asprintf("%d", mRings));
  UpdateCurrentStackImage();
  setStackButton();
}

// ---- saving and closing ----

void TSTEMOutputWindow::saveCurrentSTEMImage() {
  TImage* shown = mImageDisplay->GetShownImage();
  if (!shown) return;
  auto* copy = new TImage(*shown);
  SaveImage(copy);
  delete copy;
}

bool TSTEMOutputWindow::WriteSeries(const QString& path) {
  if (mVolumes.empty()) return false;
  const QString target = MRCFileNameFor(path);
  const QFileInfo folder(QFileInfo(target).absolutePath());
  if (!folder.isDir() || !folder.isWritable()) {
    PutMessage(QString::asprintf("Unable to open the file %s", target.toLocal8Bit().constData()));
    return false;
  }
  TImageStack stack;
  if (mViewMode == 1) {
    for (int k = 0; k < mRings; ++k) stack.AddImage(MakeRingImage(mCurrentThickness, k));
    // z runs over the scattering angle (the rings).
    stack.mZCalibrationUnit = kScatteringAngleUnit;
    stack.mZCalibration = mRings > 0 ? mMaxAngle / float(mRings) : 1.0f;
  } else {
    for (int t = 0; t < int(mVolumes.size()); ++t)
      stack.AddImage(MakeSTEMImage(t, mInnerSlider->value(), mOuterSlider->value()));
  }
  return stack.Save(target);
}

bool TSTEMOutputWindow::saveCurrentSTEMImageStack() {
  const QString folder = QSettings().value(QStringLiteral("images/opendirectory")).toString();
  QFileDialog dialog(this, tr("Save File as MRC File..."), folder + QStringLiteral("/untitled"), tr("*.mrc"));
  dialog.setDefaultSuffix(QStringLiteral("mrc"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return false;
  return WriteSeries(files.first());
}

bool TSTEMOutputWindow::AttemptClose() {
  if (mOptionDown) return gFrontWindow == this;
  QMessageBox box(QMessageBox::Warning, QString(),
                  QStringLiteral("Do you want to save the current Image Set as an ImageStack before closing the Window?"),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  box.setIconPixmap(QPixmap(QStringLiteral(":/Images/Quorin48.png")));
  switch (box.exec()) {
  case QMessageBox::Save:
    // A cancelled or failed save keeps the window and its series.
    return AnswerSave();
  case QMessageBox::Discard: return true;
  default: return false;
  }
}

TSTEMOutputWindow* OpenSTEMOutputWindow(TSimulation& simulation, std::vector<TImage3D*> volumes, STEMScanHeld held) {
  // The volumes are freed on every way out but the window's making.
  std::vector<std::unique_ptr<TImage3D>> owned;
  try {
    owned.reserve(volumes.size());
  } catch (const std::bad_alloc&) {
    for (TImage3D* volume : volumes) delete volume;
    PutOutOfMemory("opening the STEM output window");
    return nullptr;
  }
  for (TImage3D* volume : volumes) owned.emplace_back(volume);
  volumes.clear();
  // A run stopped by the close of a window of its work (its document, the
  // script running it) or by Quit shows nothing; one the user stopped
  // shows what it scanned, and its stop does not reach the window's
  // own work (the potential spectrum), which has a stop of its own.
  if (WorkStoppedForCloseOrQuit()) return nullptr;
  const bool stopped = gAbort;
  gAbort = false;
  const struct StopKept {
    bool stopped;
    ~StopKept() { gAbort = gAbort || stopped; }
  } kept{stopped};
  try {
    STEMRecord fallback(&simulation);
    STEMRecord* record = simulation.fSTEMRecord ? simulation.fSTEMRecord : &fallback;
    // The window opens where every new window does, beside the last one.
    // A stopped scan's images hold only the positions scanned before the
    // stop, and its title says how many.
    auto* window = new TSTEMOutputWindow(&simulation, record, std::move(owned), std::move(held), nullptr);
    window->show();
    // In front of the structure window the run was started from.
    window->raise();
    window->activateWindow();
    return window;
  } catch (const std::bad_alloc&) {
    PutOutOfMemory("opening the STEM output window");
    return nullptr;
  }
}
