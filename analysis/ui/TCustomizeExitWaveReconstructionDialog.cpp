#include "analysis/ui/TCustomizeExitWaveReconstructionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "gui/ButtonGate.h"
#include "analysis/ImageAlignment.h"
#include "analysis/TIERecord.h"
#include "analysis/reconstruction/SeriesNumbering.h"
#include "core/drawing/Colors.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OpenFileChooser.h"
#include "gui/BorderLayout.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "gui/DialogFieldText.h"

namespace {

constexpr int kViewSide = 640;
// The largest focus file read: far more than any series needs.
constexpr qint64 kMaxFocusFileBytes = 16 << 20;

template <class W>
W* Place(W* w, const char* name, int x, int y, int width, int height, int pointSize = 0) {
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(x, y, width, height);
  if (pointSize > 0) {
    QFont f = w->font();
    f.setPointSize(pointSize);
    w->setFont(f);
  }
  return w;
}

QString FocusText(float value) { return QString::number(double(value), 'g', 6); }

bool HasReader(int format) { return format == 0 || (format >= 1 && format <= 5) || format == 7; }

} // namespace

TCustomizeExitWaveReconstructionDialog::TCustomizeExitWaveReconstructionDialog(TIERecord* r, QWidget* parent)
    : QDialog(parent), record(r) {
  setAttribute(Qt::WA_QuitOnClose, false);
  buildForm();

  const QString firstName = QFileInfo(record->imagePath).fileName();
  firstImageName->setText(firstName);
  currentImageName->setText(firstName);

  TImage* first = nullptr;
  if (record->imageStack) {
    if (TImage* shown = record->imageStack->NumberOfImages() > 0 ? record->imageStack->GetImage(0) : nullptr)
      first = new TImage(shown, static_cast<const TRect*>(nullptr));
    else
      PutMessage(QStringLiteral("Failed to load %1").arg(firstName));
  } else {
    first = readImage(record->imagePath, firstName);
  }

  const int n = std::max(0, record->numImages);
  focusValues.resize(size_t(n));
  focusLocks.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    const float* source = record->arraysAllocated ? (record->customFocus ? record->focus : record->startFocus) : nullptr;
    focusValues[size_t(i)] = source ? source[i] : record->defaultFocus(i);
    focusLocks[size_t(i)] = record->arraysAllocated && record->focusLocked[i];
  }
  if (!first) return;

  imageView = new TReconstructionImageWidget(this);
  imageView->setObjectName(QStringLiteral("imageView"));
  imageView->setGeometry(12, 12, kViewSide, kViewSide);
  displayedImage = first;
  imageView->SetImage(first, true);

  imageButton->setChecked(true);
  transformButton->setChecked(false);
  colourSwatch->fillColor = RGBred;
  nextButton->setEnabled(true);
  previousButton->setEnabled(false);
  imageIndex = 0;

  lockAllBox->setChecked(std::all_of(focusLocks.begin(), focusLocks.end(), [](char c) { return c != 0; }));
  focusEdit->setText(n > 0 ? FocusText(focusValues[0]) : QString());
  customFocusBox->setChecked(record->customFocus);
  focusEdit->setEnabled(record->customFocus);
  lockBox->setChecked(n > 0 && focusLocks[0]);

  imageView->setupSelections(record);
  widthEdit->setText(QString::number(first->Width()));
  heightEdit->setText(QString::number(first->Height()));

  auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  connect(box, &QDialogButtonBox::accepted, this, &TCustomizeExitWaveReconstructionDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &TCustomizeExitWaveReconstructionDialog::reject);
  connect(areaBox, &QComboBox::currentIndexChanged, this, &TCustomizeExitWaveReconstructionDialog::selectAreaSelection);
  connect(imageButton, &QRadioButton::clicked, this, &TCustomizeExitWaveReconstructionDialog::viewImage);
  connect(transformButton, &QRadioButton::clicked, this, &TCustomizeExitWaveReconstructionDialog::viewFourierTransform);
  ConnectClick(nextButton, this, &TCustomizeExitWaveReconstructionDialog::viewNextImage);
  ConnectClick(previousButton, this, &TCustomizeExitWaveReconstructionDialog::viewPreviousImage);
  ConnectClick(findChild<QPushButton*>(QStringLiteral("readFocii")), this,
          &TCustomizeExitWaveReconstructionDialog::readFociiFile);
  connect(customFocusBox, &QCheckBox::clicked, this, &TCustomizeExitWaveReconstructionDialog::customizeFocus);
  connect(lockBox, &QCheckBox::clicked, this, &TCustomizeExitWaveReconstructionDialog::lockFocus);
  connect(lockAllBox, &QCheckBox::clicked, this, &TCustomizeExitWaveReconstructionDialog::lockAllFocii);
  connect(focusEdit, &QLineEdit::editingFinished, this, [this] { takeTypedFocus(); });
  connect(entireImage, &QCheckBox::clicked, imageView, &TReconstructionImageWidget::useEntireImage);
  connect(widthEdit, &QLineEdit::textEdited, imageView, &TReconstructionImageWidget::setSelectionWidth);
  connect(heightEdit, &QLineEdit::textEdited, imageView, &TReconstructionImageWidget::setSelectionHeight);
  // A typed size changes the area: "Use Entire Image" tells whether it
  // still covers the image (the texts stay as typed).
  for (QLineEdit* edit : {widthEdit, heightEdit})
    connect(edit, &QLineEdit::textEdited, this, [this] {
      FRect pixels;
      imageView->getActiveSelectionRect(pixels);
      entireImage->setChecked(coversImage(pixels));
    });
}

TCustomizeExitWaveReconstructionDialog::~TCustomizeExitWaveReconstructionDialog() {
  // An image that never reached the view is the dialog's own.
  if (!imageView) delete displayedImage;
}

void TCustomizeExitWaveReconstructionDialog::buildForm() {
  setObjectName(QStringLiteral("TCustomizeExitWaveReconstructionDialog"));
  setWindowTitle(QStringLiteral("Customize Exit Wave Reconstruction"));
  setFixedSize(900, 665);
  const int x = 12 + kViewSide + 14, w = 900 - x - 12;

  auto* areas = Place(new QGroupBox(QStringLiteral("Area Settings"), this), "groupBox", x, 8, w, 196);
  areaBox = Place(new QComboBox(areas), "areaBox", 10, 24, w - 20, 30, 13);
  areaBox->addItems({QStringLiteral("Reconstruction Area"), QStringLiteral("Focus / Image Comparison Area"),
                     QStringLiteral("Normalization (Vacuum) Area")});
  Place(new QLabel(QStringLiteral("Specify:"), areas), "label", 10, 60, w - 20, 20);
  Place(new QLabel(QStringLiteral("W:"), areas), "label_2", 10, 86, 22, 24);
  widthEdit = Place(new QLineEdit(QStringLiteral("1024"), areas), "width", 34, 86, 64, 24, 11);
  Place(new QLabel(QStringLiteral("H:"), areas), "label_3", 110, 86, 22, 24);
  heightEdit = Place(new QLineEdit(QStringLiteral("1024"), areas), "height", 134, 86, 64, 24, 11);
  entireImage = Place(new QCheckBox(QStringLiteral("Use Entire Image"), areas), "useEntireImage", 10, 118, w - 20, 22, 11);
  colourSwatch = Place(new TFrame(areas), "color", 10, 148, w - 20, 36);
  colourSwatch->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  colourSwatch->fillColor = RGBred;

  auto* view = Place(new QGroupBox(QStringLiteral("View"), this), "groupBox_2", x, 212, w, 76);
  imageButton = Place(new QRadioButton(QStringLiteral("Image"), view), "viewImage", 10, 24, w - 20, 22);
  transformButton = Place(new QRadioButton(QStringLiteral("Fourier Transform"), view), "viewFourierTransform", 10, 48,
                          w - 20, 22);

  Place(new QLabel(QStringLiteral("Displayed Image:"), this), "label_4", x, 298, w, 18);
  currentImageName = Place(new QLabel(QStringLiteral("TextLabel"), this), "currentImageName", x + 8, 316, w - 8, 18, 11);
  Place(new QLabel(QStringLiteral("First Image:"), this), "label_6", x, 340, w, 18);
  firstImageName = Place(new QLabel(QStringLiteral("TextLabel"), this), "firstImageName", x + 8, 358, w - 8, 18, 11);
  Place(new QPushButton(QStringLiteral("Read Focii From File..."), this), "readFocii", x, 388, w, 30);
  previousButton = Place(new QPushButton(QStringLiteral("Previous"), this), "previousImage", x, 426, w / 2 - 3, 30);
  nextButton = Place(new QPushButton(QStringLiteral("Next"), this), "nextImage", x + w / 2 + 3, 426, w / 2 - 3, 30);

  customFocusBox = Place(new QCheckBox(QStringLiteral("Customize Current Focus"), this), "customizeFocus", x, 468, w, 22);
  Place(new QLabel(QStringLiteral("Image Focus [A]:"), this), "label_8", x, 496, w, 20);
  focusEdit = Place(new QLineEdit(QStringLiteral("-24000"), this), "currentFocus", x, 518, 120, 24);
  focusEdit->setProperty("caption", QStringLiteral("Image Focus [A]"));
  lockBox = Place(new QCheckBox(QStringLiteral("Lock Current Focus"), this), "lockFocus", x, 552, w / 2 + 30, 22, 10);
  lockAllBox = Place(new QCheckBox(QStringLiteral("Lock All"), this), "lockAllFocii", x + w / 2 + 34, 552,
                     w / 2 - 34, 22, 10);

  Place(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this), "buttonBox", x,
        620, w, 32);
}

// ---- the series --------------------------------------------------------------------------------

TImage* TCustomizeExitWaveReconstructionDialog::readImage(const QString& path, const QString& name) const {
  TImage* image = HasReader(record->imageFileFormat) ? ReadSeriesImage(*record, path) : nullptr;
  if (!image) PutMessage(QStringLiteral("Failed to load %1").arg(name));
  return image;
}

TImage* TCustomizeExitWaveReconstructionDialog::seriesImage(int k, QString& name) const {
  const int number = record->firstIndex + k * record->increment;
  if (record->imageStack) {
    name = QStringLiteral("%1%2 #%3").arg(record->baseName, record->extension).arg(number);
    TImage* shown = k < record->imageStack->NumberOfImages() ? record->imageStack->GetImage(k) : nullptr;
    if (!shown) {
      PutMessage(QStringLiteral("Failed to load %1").arg(name));
      return nullptr;
    }
    return new TImage(shown, static_cast<const TRect*>(nullptr));
  }
  name = SeriesFileNameOf(record->baseName, record->numberFormat, number, record->extension);
  const QString path = record->directory + QLatin1Char('/') + name;
  if (!QFileInfo(path).isFile()) {
    PutMessage(QStringLiteral("The file %1 does not exist!").arg(name));
    return nullptr;
  }
  return readImage(path, name);
}

void TCustomizeExitWaveReconstructionDialog::browse(int step) {
  if (!isReady() || !takeTypedFocus()) return;
  const int last = std::max(0, int(focusValues.size()) - 1);
  const int index = std::clamp(imageIndex + step, 0, last);
  QString name;
  TImage* image = seriesImage(index, name);
  if (image) {
    imageIndex = int16_t(index);
    displayedImage = image;
    imageView->SetImage(image, true); // deletes the previous image
    if (!showingImage) {
      displayedImage->FFT();
      displayedImage->Update(true);
    }
    currentImageName->setText(name);
  }
  nextButton->setEnabled(imageIndex < last);
  previousButton->setEnabled(imageIndex > 0);
  showFocusOfImage();
  imageView->update();
}

void TCustomizeExitWaveReconstructionDialog::viewNextImage() { browse(+1); }

void TCustomizeExitWaveReconstructionDialog::viewPreviousImage() { browse(-1); }

void TCustomizeExitWaveReconstructionDialog::viewFourierTransform() {
  if (!isReady() || !showingImage) return;
  showingImage = false;
  displayedImage->FFT();
  displayedImage->Update(true);
  imageView->update();
}

void TCustomizeExitWaveReconstructionDialog::viewImage() {
  if (!isReady() || showingImage) return;
  showingImage = true;
  displayedImage->IFFT(false);
  displayedImage->Update(true);
  imageView->update();
}

// ---- areas -------------------------------------------------------------------------------------

void TCustomizeExitWaveReconstructionDialog::setActiveSelectionRect(FRect& r) {
  const int w = int(r.right - r.left), h = int(r.bottom - r.top);
  widthEdit->setText(QString::number(w));
  heightEdit->setText(QString::number(h));
  entireImage->setChecked(coversImage(r));
}

bool TCustomizeExitWaveReconstructionDialog::coversImage(const FRect& r) const {
  return displayedImage && r.right - r.left == double(displayedImage->Width()) &&
         r.bottom - r.top == double(displayedImage->Height());
}

void TCustomizeExitWaveReconstructionDialog::selectAreaSelection(int type) {
  if (type < ReconstructionArea || type > NormalizationArea || !imageView) return;
  static TRGBColor* const colours[3] = {&RGBred, &RGByellow, &RGBblue};
  areaType = type;
  colourSwatch->fillColor = *colours[type];
  colourSwatch->update();
  imageView->setActiveSelection(type);
  FRect pixels;
  imageView->getActiveSelectionRect(pixels);
  setActiveSelectionRect(pixels);
}

// ---- focus values and locks --------------------------------------------------------------------

void TCustomizeExitWaveReconstructionDialog::showFocusOfImage() {
  if (size_t(imageIndex) >= focusValues.size()) return;
  focusEdit->setText(FocusText(focusValues[size_t(imageIndex)]));
  lockBox->setChecked(focusLocks[size_t(imageIndex)] != 0);
}

bool TCustomizeExitWaveReconstructionDialog::takeTypedFocus() {
  if (!customFocusBox->isChecked() || size_t(imageIndex) >= focusValues.size()) return true;
  const std::optional<double> value = NumberOfText(focusEdit->text());
  if (!value || !std::isfinite(*value)) {
    focusEdit->setText(FocusText(focusValues[size_t(imageIndex)]));
    PutMessage("\"Image Focus [A]\" does not hold a number");
    return false;
  }
  focusValues[size_t(imageIndex)] = float(*value);
  return true;
}

void TCustomizeExitWaveReconstructionDialog::customizeFocus(bool on) {
  focusEdit->setEnabled(on);
  for (size_t i = 0; i < focusValues.size(); ++i) {
    if (on) focusValues[i] = record->arraysAllocated ? record->focus[i] : record->defaultFocus(int(i));
    else focusValues[i] = record->defaultFocus(int(i)); // start + i × increment × step
  }
  showFocusOfImage();
}

void TCustomizeExitWaveReconstructionDialog::lockFocus(bool on) {
  if (size_t(imageIndex) < focusLocks.size()) focusLocks[size_t(imageIndex)] = on;
}

void TCustomizeExitWaveReconstructionDialog::lockAllFocii(bool on) {
  std::fill(focusLocks.begin(), focusLocks.end(), char(on));
  lockBox->setChecked(on);
}

void TCustomizeExitWaveReconstructionDialog::readFociiFile() {
  QString path = record->directory.isEmpty() ? QString() : record->directory + QLatin1Char('/');
  if (!ChooseOpenTextFile(path)) return;
  readFociiFrom(path);
}

void TCustomizeExitWaveReconstructionDialog::readFociiFrom(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage(QStringLiteral("Error reading %1").arg(QFileInfo(path).fileName()));
    return;
  }
  const QString text = QString::fromLatin1(file.read(kMaxFocusFileBytes));
  // Values separated by white space, in the order of the series; the first
  // text that is no number ends the list.
  const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  size_t i = 0;
  for (const QString& word : words) {
    if (i >= focusValues.size()) break;
    bool ok = false;
    const double value = word.toDouble(&ok);
    if (!ok || !std::isfinite(value)) break;
    focusValues[i++] = float(value);
  }
  customFocusBox->setChecked(true);
  focusEdit->setEnabled(true);
  showFocusOfImage();
}

// ---- closing -----------------------------------------------------------------------------------

void TCustomizeExitWaveReconstructionDialog::accept() {
  if (!isReady()) return QDialog::reject();
  if (!takeTypedFocus()) return;
  imageView->getSelectionRect(record->reconstructionRect);
  imageView->getComparisonRect(record->alignmentRect);
  imageView->getNormalizationRect(record->normalizationRect);
  const int n = int(focusValues.size());
  if (!record->arraysAllocated || record->numImages != n) record->allocateArrays(n);
  record->customFocus = customFocusBox->isChecked();
  for (int i = 0; i < n; ++i) {
    record->focus[i] = focusValues[size_t(i)];
    record->focusLocked[i] = focusLocks[size_t(i)] != 0;
  }
  QDialog::accept();
}

void TCustomizeExitWaveReconstructionDialog::reject() {
  // Cancel keeps the record as it was: areas, focus values and locks.
  QDialog::reject();
}
