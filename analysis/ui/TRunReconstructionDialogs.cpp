#include "analysis/ui/TRunReconstructionDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "gui/ButtonGate.h"
#include "analysis/TIERecord.h"
#include "analysis/reconstruction/SchiskeFilter.h"
#include "analysis/reconstruction/TransportOfIntensity.h"
#include "analysis/ui/TCustomizeExitWaveReconstructionDialog.h"
#include "analysis/ui/TGerchbergSaxtonRunWindows.h"
#include "analysis/ui/TRunningChiSquareWindow.h"
#include "core/messaging/FourCharCode.h"
#include "gui/TWindowApplication.h"
#include "core/numeric/Messages.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "image/ui/dialogs/ImageFileDialogs.h"

namespace {

// Places the widgets of a form at fixed positions in one parent, in one font.
class FormBuilder {
public:
  FormBuilder(QWidget* parent, int pointSize) : mParent(parent) { mFont.setPointSize(pointSize); }
  FormBuilder in(QWidget* parent) const { return FormBuilder(parent, mFont.pointSize()); }

  // Labels are at least as wide as their text in the form's font.
  QLabel* label(const char* name, const QString& text, int x, int y, int w, int h = 20) const {
    auto* l = new QLabel(text, mParent);
    if (!text.isEmpty()) w = std::max(w, QFontMetrics(mFont).horizontalAdvance(text) + 6);
    return place(l, name, x, y, w, h);
  }
  // A line edit with its caption label in front (the caption names the
  // field in messages).
  QLineEdit* field(const char* labelName, const QString& caption, const char* name, int x, int y, int labelWidth,
                   int fieldWidth) const {
    const int right = labelWidth > 0 || !caption.isEmpty() ? label(labelName, caption, x, y, labelWidth, 22)->geometry().right() + 4 : x;
    auto* f = new QLineEdit(mParent);
    f->setProperty("caption", caption);
    return place(f, name, right, y, fieldWidth, 22);
  }
  QLabel* unit(const char* name, const QString& text, QLineEdit* after) const {
    const QRect r = after->geometry();
    return label(name, text, r.right() + 5, r.y(), 30, r.height());
  }
  QCheckBox* check(const char* name, const QString& text, int x, int y, int w, int h = 20) const {
    return place(new QCheckBox(text, mParent), name, x, y, textWidth(text, w), h);
  }
  QRadioButton* radio(const char* name, const QString& text, int x, int y, int w, int h = 20) const {
    return place(new QRadioButton(text, mParent), name, x, y, textWidth(text, w), h);
  }
  QPushButton* button(const char* name, const QString& text, int x, int y, int w, int h = 30) const {
    return place(new QPushButton(text, mParent), name, x, y, w, h);
  }
  QGroupBox* group(const char* name, const QString& title, bool checkable, int x, int y, int w, int h) const {
    auto* g = place(new QGroupBox(title, mParent), name, x, y, w, h);
    // Group titles are smaller than the controls, so long titles fit.
    QFont titleFont = mFont;
    titleFont.setPointSize(std::max(8, mFont.pointSize() - 2));
    g->setFont(titleFont);
    g->setCheckable(checkable);
    if (checkable) g->setChecked(false);
    return g;
  }
  QComboBox* combo(const char* name, int x, int y, int w, int h = 30) const {
    return place(new QComboBox(mParent), name, x, y, w, h);
  }
  QDialogButtonBox* buttons(int x, int y, int w, int h = 32) const {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, mParent);
    return place(box, "buttonBox", x, y, w, h);
  }

private:
  // A check or radio button wide enough for its indicator and text.
  int textWidth(const QString& text, int w) const {
    return std::max(w, QFontMetrics(mFont).horizontalAdvance(text) + 30);
  }
  template <class W>
  W* place(W* w, const char* name, int x, int y, int width, int height) const {
    w->setObjectName(QString::fromLatin1(name));
    w->setFont(mFont);
    w->setGeometry(x, y, width, height);
    return w;
  }
  QWidget* mParent;
  QFont mFont;
};

// The x of the next control in a row, after a field.
int After(const QWidget* field) { return field->geometry().right() + 16; }

const QString kAngstromInverse = QStringLiteral("1/\u00c5");

// The pre-processing group with its filters, at (x, y).
void AddPreProcessing(const FormBuilder& form, bool checkable, int x, int y, int w, int h, bool background) {
  QGroupBox* group = form.group("preAlignmentProcessing", QStringLiteral("Pre-Alignment Image Processing / Noise Filtering"),
                                checkable, x, y, w, h);
  const FormBuilder in = form.in(group);
  in.check("wienerFilter", QStringLiteral("Wiener Filter"), 8, 28, 150);
  int row = 52;
  if (background) {
    QGroupBox* sub = in.group("subtractBackground", QStringLiteral("Subtract Uniform Background"), true, 170, 22, w - 180, 50);
    form.in(sub).field("label_21", QStringLiteral("Bacground Value"), "backgroundValue", 8, 22, 110, 50);
    row = 78;
  }
  in.check("lowFrequencyFilter", QStringLiteral("Low Frequency Filter"), 8, row, 180);
  in.unit("label_22", kAngstromInverse,
          [&] { auto* f = new QLineEdit(group); f->setObjectName(QStringLiteral("lowFrequencyFilterValue"));
                f->setProperty("caption", QStringLiteral("Low Frequency Filter")); f->setGeometry(195, row, 50, 22);
                return f; }());
  in.check("highFrequencyFilter", QStringLiteral("High Frequency Limit"), 8, row + 26, 180);
  in.unit("label_23", kAngstromInverse,
          [&] { auto* f = new QLineEdit(group); f->setObjectName(QStringLiteral("highFrequencyFilterValue"));
                f->setProperty("caption", QStringLiteral("High Frequency Limit")); f->setGeometry(195, row + 26, 50, 22);
                return f; }());
}

// The alignment group: method, cut-off and display, at (x, y).
QGroupBox* AddAlignment(const FormBuilder& form, int x, int y, int w, int h) {
  QGroupBox* align = form.group("alignImages", QStringLiteral("Align Images"), true, x, y, w, h);
  QGroupBox* method = form.in(align).group("groupBox_2", QStringLiteral("Alignment method"), false, 12, 20, w - 24, 101);
  const FormBuilder in = form.in(method);
  in.radio("alignCrossCorrelation", QStringLiteral("Cross Correlation"), 8, 24, 150, 21);
  QLineEdit* cutoff = in.field("label_12", QStringLiteral("Cut-off"), "phaseCorrelationCutoff",
                               in.radio("alignPhaseCorrelation", QStringLiteral("Phase Correlation"), 8, 48, 140, 21)->geometry().right() + 8,
                               48, 0, 40);
  cutoff->setProperty("caption", QStringLiteral("Phase Correlation Cut-off"));
  in.unit("label_13", kAngstromInverse, cutoff);
  in.check("showAlignedImages", QStringLiteral("Display Aligned Images"), 8, 76, 200);
  return align;
}

// The microscope group of the Schiske and Gerchberg-Saxton forms.
void AddMicroscope(const FormBuilder& form, int x, int y, int w, int h, bool aberrations) {
  QGroupBox* group = form.group("groupBox_4", QStringLiteral("Microscope Parameters"), false, x, y, w, h);
  const FormBuilder in = form.in(group);
  in.field("label_14", QStringLiteral("Voltage [kV]"), "voltage", 10, 25, 130, 60);
  in.field("label_15", QStringLiteral("Cs [mm]"), "cs", 10, 51, 130, 60);
  in.field("label_16", QString::fromUtf8("Focus Spread [Å]"), "focusSpread", 10, 77, 130, 60);
  in.field("label_17", QStringLiteral("Divergence [mrad]"), "divergence", 220, 25, 140, 60);
  in.field("label_18", QStringLiteral("Cs5 [mm]"), "cs5", 220, 51, 140, 60);
  in.field("label_19", QString::fromUtf8("Lens Aperture [1/Å]"), "aperture", 220, 77, 140, 60);
  QLabel* caption = in.label("label", QStringLiteral("Change (if Desired) to a Pre-Defined Microscope"), w - 215, 22, 200, 40);
  caption->setWordWrap(true);
  caption->setGeometry(w - 215, 22, 200, 40);
  in.combo("selectMicroscope", w - 215, 66, 200, 28);
  if (!aberrations) return;
  QLabel* magnitudeCaption = in.label("label_30", QStringLiteral("Magnitude"), 0, 105, 70);
  QLabel* angleCaption = in.label("label_29", QStringLiteral("Angle"), 0, 105, 60);
  struct Row { const char *label, *caption, *magnitude, *angle; } rows[] = {
      {"label_26", "Coma [A]", "coma", "comaAngle"},
      {"label_27", "2-Fold Astig [A]", "astig2", "astig2Angle"},
      {"label_28", "3-Fold Astig [\u00c5]", "astig3", "astig3Angle"},
  };
  int y0 = 125;
  for (const Row& r : rows) {
    QLineEdit* magnitude = in.field(r.label, QString::fromUtf8(r.caption), r.magnitude, 10, y0, 130, 60);
    auto* angle = new QLineEdit(group);
    angle->setObjectName(QString::fromLatin1(r.angle));
    angle->setProperty("caption", QString::fromUtf8(r.caption) + QStringLiteral(" angle"));
    angle->setGeometry(magnitude->geometry().right() + 24, y0, 60, 22);
    magnitudeCaption->move(magnitude->x(), 103);
    angleCaption->move(angle->x(), 103);
    y0 += 26;
  }
}

} // namespace

namespace {

// How the commands and the customisation run their dialogs.
SeriesDialogRunner gSeriesDialogRunner = nullptr;

bool RunSeriesDialog(QDialog& dialog) {
  if (gSeriesDialogRunner) return gSeriesDialogRunner(dialog);
  return dialog.exec() == QDialog::Accepted;
}

} // namespace

void CopyRecordMicroscopeToDefault(const TIERecord& record) {
  gMicroscope = record.microscope;
  gMicroscope.cs *= 1e7f;
  gMicroscope.cs5 *= 1e7f;
  gMicroscope.divergence *= 0.001f;
}

// ---- the shared part ---------------------------------------------------------------------------

TRunSeriesDialogBase::TRunSeriesDialogBase(TIERecord* r, SeriesDialogKind kind, QWidget* parent)
    : QDialog(parent), record(r), mSetup(std::make_unique<TFocalSeriesSetup>(this, r, kind)) {
  setAttribute(Qt::WA_QuitOnClose, false);
}

TRunSeriesDialogBase::~TRunSeriesDialogBase() = default;

void TRunSeriesDialogBase::finishOpening(const QString& okText) {
  auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  if (auto* select = findChild<QPushButton*>(QStringLiteral("selectImage")))
    ConnectClick(select, this, &TRunSeriesDialogBase::selectReconstructionSeries);
  if (auto* customize = findChild<QPushButton*>(QStringLiteral("customizeReconstruction")))
    ConnectClick(customize, this, &TRunSeriesDialogBase::customizeReconstruction);
  if (QPushButton* ok = okButton()) ok->setText(okText);
  mSetup->refreshOkButton();
  if (QPushButton* ok = okButton()) ok->setFocus();
  mSetup->populateMicroscopeSelector();
  if (auto* stacks = findChild<QComboBox*>(QStringLiteral("selectDisplayedImageStack")))
    connect(stacks, &QComboBox::currentIndexChanged, this, &TRunSeriesDialogBase::selectReconstructionImageStack);
  mSetup->initialised = true;
}

void TRunSeriesDialogBase::customizeReconstruction() {
  if (!VerifyInput()) return;
  const bool wasCustom = record->customFocus;
  {
    TCustomizeExitWaveReconstructionDialog dialog(record, this);
    if (!dialog.isReady()) return; // it has said which image it could not read
    RunSeriesDialog(dialog);
  }
  mSetup->showFocusChoice(wasCustom);
}

bool TRunSeriesDialogBase::readFloat(const char* name, float& value) {
  bool found = false;
  const std::optional<double> number = mSetup->numberOf(name, &found);
  if (!found) return true;
  if (!number) return false;
  value = float(*number);
  return true;
}

bool TRunSeriesDialogBase::readInt(const char* name, int32_t& value) {
  bool found = false;
  const std::optional<int> number = mSetup->integerOf(name, &found);
  if (!found) return true;
  if (!number) return false;
  value = *number;
  return true;
}

bool TRunSeriesDialogBase::storeFields() {
  TIERecord& r = *record;
  TMicroscope m = r.microscope;
  float high = r.highFrequencyCutoff, postLow = r.postLowFrequencyCutoff, low = r.lowFrequencyCutoff;
  float fit = r.changeInFitLimit, sampling = r.sampling, aperture = m.outerAperture;
  float cutoff = r.phaseCorrelationCutoff, background = r.backgroundValue, step = m.focusStep;
  int32_t iterations = r.iterationsPerCycle, cycles = r.numCycles, fade = r.fadeWidth;
  int32_t first = r.firstIndex + 1, last = r.lastIndex + 1;
  QLineEdit* startingNumber = mSetup->lineEdit("startingNumber");
  const bool numbers = startingNumber && startingNumber->isVisibleTo(this);
  // Everything is read before anything is stored, so a refused field
  // leaves the record as it was.
  if (!readFloat("voltage", m.voltage) || !readFloat("cs", m.cs) || !readFloat("cs5", m.cs5) ||
      !readFloat("startingFocus", m.focus) || !readFloat("focusSpread", m.delta) ||
      !readFloat("divergence", m.divergence) || !readFloat("coma", m.coma) || !readFloat("comaAngle", m.comaAngle) ||
      !readFloat("astig2", m.astig2) || !readFloat("astig2Angle", m.astig2Angle) || !readFloat("astig3", m.astig3) ||
      !readFloat("astig3Angle", m.astig3Angle) || !readFloat("highFrequencyFilterValue", high) ||
      !readFloat("postLowFrequencyFilterValue", postLow) || !readFloat("lowFrequencyFilterValue", low) ||
      !readInt("iterationsPerCycle", iterations) || !readInt("numCycles", cycles) ||
      !readFloat("changeInFitLimit", fit) || !readFloat("sampling", sampling) || !readFloat("aperture", aperture) ||
      !readInt("fadeWidth", fade) || !readFloat("phaseCorrelationCutoff", cutoff) ||
      !readFloat("backgroundValue", background) || (!r.customFocus && !readFloat("focusStep", step)) ||
      (numbers && (!readInt("startingNumber", first) || !readInt("endingNumber", last))))
    return false;
  m.outerAperture = aperture;
  if (!r.customFocus) m.focusStep = step;
  r.microscope = m;
  r.highFrequencyCutoff = high;
  r.postLowFrequencyCutoff = postLow;
  r.lowFrequencyCutoff = low;
  r.iterationsPerCycle = iterations;
  r.numCycles = cycles;
  r.changeInFitLimit = fit;
  r.sampling = sampling;
  r.fadeWidth = fade;
  r.backgroundValue = background;
  r.phaseCorrelationCutoff = cutoff;
  if (numbers) {
    r.firstIndex = first - 1;
    r.lastIndex = last - 1;
  }
  r.imagesAreSimulated = mSetup->isChecked("imagesAreSimulated");
  r.wienerFilter = mSetup->isChecked("wienerFilter");
  r.highFrequencyFilter = mSetup->isChecked("highFrequencyFilter");
  r.lowFrequencyFilter = mSetup->isChecked("lowFrequencyFilter");
  r.postLowFrequencyFilter = mSetup->isChecked("postLowFrequencyFilter");
  r.preProcessing = r.wienerFilter || r.lowFrequencyFilter || r.highFrequencyFilter;
  r.alignmentMethod = mSetup->isChecked("alignCrossCorrelation") ? 0 : 1;
  r.alignImages = mSetup->isChecked("alignImages");
  r.showAlignedImages = mSetup->isChecked("showAlignedImages");
  return true;
}

void TRunSeriesDialogBase::acceptWithNominalFocus() {
  TIERecord& r = *record;
  // Image i was taken at start + i × increment × step, whichever files of
  // the series are used.
  if (!r.customFocus) {
    if (!r.arraysAllocated) {
      r.allocateArrays(r.numImages);
    } else {
      for (int i = 0; i < r.numImages; ++i) r.startFocus[i] = r.focus[i] = r.defaultFocus(i);
    }
  }
  r.microscope.Update();
  QDialog::accept();
}

// ---- transport of intensity --------------------------------------------------------------------

TRunTIESeriesDialog::TRunTIESeriesDialog(TIERecord* r, QWidget* parent)
    : TRunSeriesDialogBase(r, SeriesDialogKind::TransportOfIntensity, parent) {
  setObjectName(QStringLiteral("TRunTIESeriesDialog"));
  setWindowTitle(QStringLiteral("Transport of Intensity ExitWave Reconstruction"));
  resize(740, 409);
  setMinimumSize(740, 409);
  setMaximumSize(740, 410);
  const FormBuilder form(this, 11);
  form.button("selectImage", QStringLiteral("Select Input Source for the Reconstruction..."), 14, 15, 340, 40);
  QLabel* stackLabel = form.label("imageStackLabel", QStringLiteral("or Select a displayed Image Stack"), 365, 25, 210);
  form.combo("selectDisplayedImageStack", stackLabel->geometry().right() + 6, 20, 725 - stackLabel->geometry().right() - 6, 30);
  form.label("label_2", QStringLiteral("Base Name"), 14, 75, 97, 16);
  form.field("label_2b", QString(), "baseName", 14, 92, 0, 336)->setProperty("caption", QStringLiteral("Base Name"));
  form.label("label_3", QStringLiteral("File Name"), 389, 75, 97, 16);
  form.label("fileName", QStringLiteral("-"), 394, 95, 326, 16);
  QLineEdit* step = form.field("label_4", QString::fromUtf8("Image Focus step [Å]"), "focusStep", 14, 123, 0, 70);
  QLineEdit* count = form.field("label_7", QStringLiteral("# Images in Series"), "numImages", After(step), 123, 0, 50);
  form.field("label_25", QStringLiteral("Image Number Increment"), "increment", After(count), 123, 0, 40);
  QLineEdit* sampling = form.field("label_6", QString::fromUtf8("Sampling [Å/px] "), "sampling", 14, 150, 0, 70);
  form.field("label_5", QStringLiteral("Microscope Voltage [kV]"), "voltage", After(sampling), 150, 0, 50);
  form.button("customizeReconstruction", QStringLiteral("Customize Reconstruction..."), 432, 180, 295, 35);
  form.check("imagesAreSimulated", QStringLiteral("Simulated Images (no alignment/noise processing"), 18, 187, 380, 18);
  AddPreProcessing(form, true, 14, 219, 341, 133, false);
  AddAlignment(form, 382, 220, 341, 133);
  form.buttons(385, 367, 341, 32)->setFont(QFont(font().family(), 13));

  mSetup->openOnRecord();
  // The focus values of the record's images as the record had them.
  record->allocateArrays(record->numImages);
  record->customFocus = false;
  mSetup->showRecord();
  finishOpening(QStringLiteral("Reconstruct"));
}

void TRunTIESeriesDialog::accept() {
  if (!VerifyInput() || !storeFields()) return;
  // This form chooses the pre-processing with its group.
  record->preProcessing = mSetup->isChecked("preAlignmentProcessing");
  acceptWithNominalFocus();
}

// ---- Schiske filter ----------------------------------------------------------------------------

TRunShiskeFilterDialog::TRunShiskeFilterDialog(TIERecord* r, QWidget* parent)
    : TRunSeriesDialogBase(r, SeriesDialogKind::Schiske, parent) {
  setObjectName(QStringLiteral("TRunShiskeFilterDialog"));
  setWindowTitle(QStringLiteral("Shiske Through Focus Potential Reconstruction"));
  resize(762, 534);
  setMinimumSize(700, 529);
  setMaximumSize(800, 550);
  const FormBuilder form(this, 11);
  form.buttons(400, 490, 341, 32);
  form.button("selectImage", QStringLiteral("Select Starting File for the Reconstruction..."), 14, 15, 340, 40);
  QLabel* stackLabel = form.label("imageStackLabel", QStringLiteral("or Select a displayed Image Stack"), 365, 25, 220);
  form.combo("selectDisplayedImageStack", stackLabel->geometry().right() + 6, 20, width() - 20 - stackLabel->geometry().right(), 30);
  form.label("label_2", QStringLiteral("Base Name"), 14, 68, 97, 18);
  form.field("label_2b", QString(), "baseName", 14, 88, 0, 336)->setProperty("caption", QStringLiteral("Base Name"));
  form.label("label_3", QStringLiteral("File Name"), 389, 68, 97, 18);
  form.label("fileName", QStringLiteral("-"), 394, 90, 350, 18);
  QLineEdit* start = form.field("label_4", QString::fromUtf8("First Focus [Å]"), "startingFocus", 14, 120, 0, 70);
  QLineEdit* step = form.field("label_5", QString::fromUtf8("Focus Step [Å]    "), "focusStep", After(start), 120, 0, 60);
  form.field("label_7", QStringLiteral("# Images in Series"), "numImages", After(step), 120, 0, 50);
  QLineEdit* sampling = form.field("label_6", QString::fromUtf8("Image Sampling [Å/px] "), "sampling", 14, 148, 0, 60);
  form.field("label_25", QStringLiteral("Image Number Increment"), "increment", After(sampling), 148, 0, 40);
  form.field("startingNumberLabel", QStringLiteral("Starting Number"), "startingNumber", 560, 148, 120, 50);
  form.field("endingNumberLabel", QStringLiteral("Ending Number"), "endingNumber", 560, 174, 120, 50);
  QFont ten = font();
  ten.setPointSize(10);
  form.button("customizeReconstruction", QStringLiteral("Customize Reconstruction..."), 14, 176, 230, 30)->setFont(ten);
  AddMicroscope(form, 14, 210, 734, 110, false);
  form.check("imagesAreSimulated", QStringLiteral("Simulated Images (no alignment/noise processing"), 18, 328, 380, 20);
  AddPreProcessing(form, true, 14, 352, 360, 130, false);
  AddAlignment(form, 385, 352, 363, 130);
  QGroupBox* post = form.group("postProcessing", QStringLiteral("Post Reconstruction Filtering"), true, 14, 486, 360, 44);
  QLineEdit* postValue = form.in(post).field("postLowFrequencyFilterLabel", QString(), "postLowFrequencyFilterValue", 195, 18, 0, 50);
  postValue->setProperty("caption", QStringLiteral("Post Low Frequency Filter"));
  form.in(post).check("postLowFrequencyFilter", QStringLiteral("Low Frequency Filter            "), 8, 18, 180);
  form.in(post).unit("label_24", kAngstromInverse, postValue);
  resize(762, 540);

  mSetup->openOnRecord();
  mSetup->showRecord();
  finishOpening(QStringLiteral("Reconstruct"));
}

void TRunShiskeFilterDialog::accept() {
  if (!VerifyInput()) return;
  // The form has no aberration fields: the reconstruction runs without them.
  const TMicroscope kept = record->microscope;
  record->microscope.coma = record->microscope.astig2 = record->microscope.astig3 = 0.0f;
  if (!storeFields()) {
    record->microscope = kept;
    return;
  }
  record->postProcessing = record->postLowFrequencyFilter;
  acceptWithNominalFocus();
  CopyRecordMicroscopeToDefault(*record);
}

// ---- Gerchberg-Saxton --------------------------------------------------------------------------

TRunGSReconstructionDialog::TRunGSReconstructionDialog(TIERecord* r, QWidget* parent)
    : TRunSeriesDialogBase(r, SeriesDialogKind::GerchbergSaxton, parent) {
  setObjectName(QStringLiteral("TRunGSReconstructionDialog"));
  setWindowTitle(QStringLiteral("Gerchberg-Saxton Through Focus Reconstruction"));
  resize(800, 775);
  setMinimumSize(759, 743);
  setMaximumSize(900, 800);
  const FormBuilder form(this, 11);
  form.button("selectImage", QStringLiteral("Select Starting File for the Reconstruction..."), 14, 15, 340, 40);
  QLabel* stackLabel = form.label("imageStackLabel", QStringLiteral("or Select a displayed Image Stack"), 365, 25, 220);
  form.combo("selectDisplayedImageStack", stackLabel->geometry().right() + 6, 20, width() - 20 - stackLabel->geometry().right(), 30);
  form.label("label_2", QStringLiteral("Base Name"), 14, 66, 97, 18);
  form.field("label_2b", QString(), "baseName", 14, 86, 0, 336)->setProperty("caption", QStringLiteral("Base Name"));
  form.label("fileNameLabel", QStringLiteral("File Name of First Image in the Image Series"), 389, 66, 390, 18);
  form.label("fileName", QStringLiteral("-"), 394, 88, 390, 18);
  QLineEdit* start = form.field("label_4", QString::fromUtf8("First Focus [Å]"), "startingFocus", 14, 118, 0, 70);
  QLineEdit* step = form.field("label_5", QString::fromUtf8("Focus Step [Å]    "), "focusStep", After(start), 118, 0, 60);
  form.field("label_7", QStringLiteral("# Images in Series"), "numImages", After(step), 118, 0, 50);
  QLineEdit* iterations = form.field("label_8", QStringLiteral("# Iterations/Cycle   "), "iterationsPerCycle", 14, 146, 0, 40);
  QLineEdit* increment = form.field("label_25", QStringLiteral("Image Number Increment"), "increment", After(iterations), 146, 0, 40);
  form.field("label_6", QString::fromUtf8("Image Sampling [Å/px] "), "sampling", After(increment), 146, 0, 60);
  QLineEdit* cycles = form.field("label_10", QStringLiteral("   Max # Cycles"), "numCycles", 14, 174, 0, 40);
  QLineEdit* fit = form.field("label_9", QStringLiteral("Stop when change in fit is les than "), "changeInFitLimit", After(cycles), 174, 0, 60);
  form.unit("label_11", QStringLiteral("%"), fit);
  form.field("startingNumberLabel", QStringLiteral("Starting Number"), "startingNumber", 600, 112, 120, 50);
  form.field("endingNumberLabel", QStringLiteral("Ending Number"), "endingNumber", 600, 138, 120, 50);
  QFont ten = font();
  ten.setPointSize(10);
  form.button("customizeReconstruction", QStringLiteral("Customize Reconstruction..."), 560, 172, 225, 30)->setFont(ten);
  AddMicroscope(form, 14, 206, 771, 205, true);

  // The option column in a point less, so that it keeps clear of the
  // alignment group.
  const FormBuilder left(this, 10);
  left.check("imagesAreSimulated", QStringLiteral("Simulated Images (no alignment/noise processing"), 18, 418, 380);
  left.check("searchForOptimumFocii", QStringLiteral("Search for Optimum Focii / Focus Steps"), 18, 440, 380);
  left.check("liveUpdateOfReconstruction", QStringLiteral("Show live update of reconstructed wave functions"), 18, 462, 380);
  left.check("showImagePlaneWaveFunctions", QStringLiteral("On completion show image/wavefunction amplitudes"), 18, 484, 380);
  left.check("fadeToMean", QStringLiteral("Fade Images to Mean"), 18, 506, 170);
  QLineEdit* fade = left.field("label_3", QStringLiteral("Border Width"), "fadeWidth", 195, 506, 90, 40);
  left.unit("label_20", QStringLiteral("%"), fade);
  QGroupBox* align = AddAlignment(form, 400, 414, 385, 140);
  const FormBuilder inAlign = form.in(align);
  inAlign.check("saveAlignedImages", QStringLiteral("Auto Save Aligned / Filtered Images"), 12, 122, 250, 16)->hide();
  // The aligned-image outputs beside the method box.
  align->findChild<QGroupBox*>(QStringLiteral("groupBox_2"))->setGeometry(8, 20, 172, 115);
  for (const char* name : {"alignCrossCorrelation", "alignPhaseCorrelation"})
    if (auto* radio = align->findChild<QRadioButton*>(QString::fromLatin1(name))) {
      radio->setFont(ten);
      radio->resize(160, radio->height());
    }
  QFont nine = font();
  nine.setPointSize(9);
  if (auto* show = align->findChild<QCheckBox*>(QStringLiteral("showAlignedImages"))) {
    show->setParent(align);
    show->setText(QStringLiteral("Show Aligned Images"));
    show->setGeometry(184, 24, 196, 20);
    show->setFont(nine);
    show->show();
  }
  if (auto* cutoff = align->findChild<QLineEdit*>(QStringLiteral("phaseCorrelationCutoff"))) {
    for (QWidget* w : {static_cast<QWidget*>(cutoff), static_cast<QWidget*>(cutoff->parentWidget()->findChild<QLabel*>(QStringLiteral("label_12"))),
                       static_cast<QWidget*>(cutoff->parentWidget()->findChild<QLabel*>(QStringLiteral("label_13")))})
      w->setFont(nine);
    cutoff->parentWidget()->findChild<QLabel*>(QStringLiteral("label_12"))->setGeometry(8, 76, 44, 22);
    cutoff->setGeometry(54, 76, 50, 22);
    cutoff->parentWidget()->findChild<QLabel*>(QStringLiteral("label_13"))->setGeometry(108, 76, 30, 22);
  }
  auto* saved = align->findChild<QCheckBox*>(QStringLiteral("saveAlignedImages"));
  saved->setFont(nine);
  saved->setText(QStringLiteral("Auto Save Aligned / Filtered Images"));
  // As wide as its indicator and text; the alignment group, the group
  // below it and the dialog widen with it.
  saved->setGeometry(184, 48, std::max(196, QFontMetrics(nine).horizontalAdvance(saved->text()) + 30), 20);
  saved->show();
  const int alignRight = saved->geometry().right() + 8;
  const FormBuilder alignColumn(align, 9);
  alignColumn.check("exportImageShifts", QStringLiteral("Export Image Shifts"), 184, 72, 190);
  alignColumn.check("integerPixelShifts", QStringLiteral("No sub-pixel Image Shifts"), 184, 96, 190);

  QGroupBox* wave = form.group("useExistingExitWave", QStringLiteral("Start from previously Computed Exit Wave"), true, 14, 560, 771, 50);
  form.in(wave).button("selectExitWave", QStringLiteral("Select Exit Wave..."), 10, 20, 160, 26)->setFont(ten);
  form.in(wave).label("exitWaveFileName", QStringLiteral("-"), 180, 24, 580, 20)->setFont(ten);
  AddPreProcessing(form, false, 14, 616, 380, 150, true);
  QGroupBox* post = form.group("postProcessing", QStringLiteral("Post Reconstruction Filtering"), false, 400, 616, 385, 120);
  const FormBuilder inPost = form.in(post);
  inPost.check("postLowFrequencyFilter", QStringLiteral("Low Frequency Filter            "), 8, 22, 180);
  QLineEdit* postValue = inPost.field("postLowFrequencyFilterLabel", QString(), "postLowFrequencyFilterValue", 195, 22, 0, 40);
  postValue->setProperty("caption", QStringLiteral("Post Low Frequency Filter"));
  inPost.unit("label_24", kAngstromInverse, postValue);
  const FormBuilder small(post, 9);
  small.check("applyCTFDamping", QStringLiteral("Apply <CTF> Frequency Damping as Point Spread Function"), 8, 46, 370);
  small.check("showAverageCTF", QStringLiteral("Show Average  <CTF>  Damping"), 8, 70, 210);
  small.radio("showAverage1DCTF", QStringLiteral("1D Damping"), 30, 92, 100);
  small.radio("showAverage2DCTF", QStringLiteral("2D Damping"), 150, 92, 100);
  form.buttons(440, 740, 345, 32);
  if (alignRight > align->width()) {
    const int wider = alignRight - align->width();
    for (QWidget* group : {static_cast<QWidget*>(align), static_cast<QWidget*>(post)})
      group->resize(group->width() + wider, group->height());
    setMinimumWidth(minimumWidth() + wider);
    setMaximumWidth(std::max(maximumWidth(), width() + wider));
    resize(width() + wider, height());
  }
  ConnectClick(findChild<QPushButton*>(QStringLiteral("selectExitWave")), this,
          &TRunGSReconstructionDialog::selectExitWave);

  mSetup->openOnRecord();
  mSetup->showRecord();
  finishOpening(QStringLiteral("Run"));
}

void TRunGSReconstructionDialog::selectExitWave() {
  TImage* image = ImportImage();
  if (!image) return;
  takeExitWave(image, image->mFilePath);
}

void TRunGSReconstructionDialog::takeExitWave(TImage* image, const QString& path) {
  delete record->startingExitWave;
  record->startingExitWave = nullptr;
  record->exitWaveSelected = false;
  if (!image->IsComplex()) {
    PutMessage("The Selected Image must be Complex to be used as starting Exit Wave");
    DeleteImageWithOwner(image);
    return;
  }
  if (image->Width() != record->imageWidth || image->Height() != record->imageHeight) {
    PutMessage("The Selected Image does not have the correct dimension");
    DeleteImageWithOwner(image);
    return;
  }
  record->exitWaveSelected = true;
  record->startingExitWave = image;
  record->exitWavePath = path;
  record->useExistingExitWave = true;
  mSetup->showText("exitWaveFileName", QFileInfo(path).fileName());
}

void TRunGSReconstructionDialog::accept() {
  if (!VerifyInput()) {
    PutMessage("Series Failed to Verify Integrity");
    return;
  }
  if (!storeFields()) return;
  TIERecord& r = *record;
  r.applyCTFDamping = mSetup->isChecked("applyCTFDamping");
  r.showAverageCTF = mSetup->isChecked("showAverageCTF");
  r.showAverage2DCTF = mSetup->isChecked("showAverage2DCTF");
  r.postProcessing = r.postLowFrequencyFilter || r.applyCTFDamping;
  r.searchForFocus = mSetup->isChecked("searchForOptimumFocii");
  r.liveUpdate = mSetup->isChecked("liveUpdateOfReconstruction");
  r.showImagePlaneWaves = mSetup->isChecked("showImagePlaneWaveFunctions");
  r.saveAlignedImages = mSetup->isChecked("saveAlignedImages");
  r.integerPixelShifts = mSetup->isChecked("integerPixelShifts");
  r.fadeToMean = mSetup->isChecked("fadeToMean");
  r.subtractBackground = mSetup->isChecked("subtractBackground");
  r.exportImageShifts = mSetup->isChecked("exportImageShifts");
  r.useExistingExitWave = mSetup->isChecked("useExistingExitWave") && r.exitWaveSelected;
  acceptWithNominalFocus();
  CopyRecordMicroscopeToDefault(r);
}

// ---- the commands ------------------------------------------------------------------------------

SeriesDialogRunner SetSeriesDialogRunner(SeriesDialogRunner runner) {
  SeriesDialogRunner previous = gSeriesDialogRunner;
  gSeriesDialogRunner = runner;
  return previous;
}

void RunGerchbergSaxtonReconstruction() {
  {
    TRunGSReconstructionDialog dialog(&gTIERecord, nullptr);
    if (!RunSeriesDialog(dialog)) return;
  }
  GerchbergSaxtonReconstructExitWaveWithWindows(&gTIERecord);
}

void RunTransportOfIntensityReconstruction() {
  TIERecord record;
  record.numImages = 3;
  {
    TRunTIESeriesDialog dialog(&record, nullptr);
    if (!RunSeriesDialog(dialog)) return;
  }
  TIEReconstructLowResolutionExitWave(&record);
}

void RunSchiskeFilterReconstruction() {
  TIERecord record;
  {
    TRunShiskeFilterDialog dialog(&record, nullptr);
    if (!RunSeriesDialog(dialog)) return;
  }
  ApplyShiskeFilters(&record);
}

void InstallFocalSeriesReconstructions() {
  SetReconstructionOpener(FourCharCode("saxt"), [] { RunGerchbergSaxtonReconstruction(); });
  SetReconstructionOpener(FourCharCode("tieR"), [] { RunTransportOfIntensityReconstruction(); });
  SetReconstructionOpener(FourCharCode("shsk"), [] { RunSchiskeFilterReconstruction(); });
}
