#include "image/ui/analysis/MaximumEntropyDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>

#include "analysis/reconstruction/MaximumEntropy.h"
#include "core/numeric/Messages.h"
#include "gui/DialogFieldText.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TUserMicroscope.h"

namespace maximum_entropy_dialogs {

template <class W>
W* Placed(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h) {
  auto* widget = new W(parent);
  widget->setObjectName(QString::fromLatin1(name));
  if constexpr (requires { widget->setText(text); }) widget->setText(text);
  widget->setGeometry(x, y, w, h);
  return widget;
}

QGroupBox* Group(QWidget* parent, const char* name, const QString& title, int x, int y, int w, int h) {
  auto* box = new QGroupBox(title, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(x, y, w, h);
  return box;
}

template <class W>
W* FormChild(const QDialog* dialog, const char* name) {
  return dialog->findChild<W*>(QString::fromLatin1(name));
}

QDialogButtonBox* Buttons(QDialog* dialog, int x, int y, int w, int h) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
  box->setObjectName(QStringLiteral("buttonBox"));
  box->setGeometry(x, y, w, h);
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

// The three noise sources in their group, with the percentage and the image.
void NoiseGroup(QDialog* dialog, int x, int y, const char* layoutName, int layoutWidth, int boxX, int boxY, int boxW,
                int boxH) {
  QGroupBox* g = Group(dialog, "groupBox_2", QObject::tr("Specify Noise Using..."), x, y, 510, 123);
  Placed<QLabel>(g, "label_2", QStringLiteral("%"), 260, 66, 23, 16);
  Placed<QLineEdit>(g, "percentage", QStringLiteral("10"), 212, 64, 39, 21);
  Placed<QComboBox>(g, "noiseImage", QString(), boxX, boxY, boxW, boxH);
  auto* holder = new QWidget(g);
  holder->setObjectName(QString::fromLatin1(layoutName));
  holder->setGeometry(14, 34, layoutWidth, 83);
  auto* column = new QVBoxLayout(holder);
  column->setObjectName(QStringLiteral("verticalLayout"));
  column->setContentsMargins(0, 0, 0, 0);
  const char* names[] = {"noiseWienerFilter", "noisePercentage", "specifiedNoiseImage"};
  const QString texts[] = {QObject::tr("Wiener Filtered Experiment"), QObject::tr("Percentage of Experiment"),
                           QObject::tr("Specified Noise Image")};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QRadioButton(texts[i], holder);
    b->setObjectName(QString::fromLatin1(names[i]));
    column->addWidget(b);
  }
}

// The iteration settings.
void ParameterGroup(QDialog* dialog, int x, int y) {
  QGroupBox* g = Group(dialog, "groupBox_3", QObject::tr("Adjustable Parameters"), x, y, 510, 97);
  Placed<QLineEdit>(g, "changeLambda", QStringLiteral("0.00001"), 402, 30, 77, 21);
  Placed<QLineEdit>(g, "numConjugateSteps", QStringLiteral("10"), 426, 62, 51, 21);
  Placed<QLineEdit>(g, "numIterations", QStringLiteral("10"), 136, 62, 51, 21);
  Placed<QLabel>(g, "label_3", QObject::tr("Size change in Lagrangian Multipliers"), 166, 32, 229, 16);
  // The step's effect grows with the image: the multipliers move by up to
  // about the size change times the side of the image in one step.
  const QString step = QObject::tr("The multipliers move by up to about this size times the image side in one step. "
                                   "On large images (256 x 256 and more) the chi-square may rise again between "
                                   "iterations: then try a smaller size change; when it falls too slowly, a larger one.");
  for (const char* name : {"changeLambda", "label_3"}) g->findChild<QWidget*>(QString::fromLatin1(name))->setToolTip(step);
  Placed<QLabel>(g, "label_4", QObject::tr("# Successive conjugate steps"), 228, 64, 187, 16);
  Placed<QLabel>(g, "label_5", QObject::tr("# Iterations"), 48, 64, 83, 16);
}

// The common part of the constructors.
template <class Record>
void FillCommon(QDialog* dialog, const Record& r, const QList<ListedImageWindow>& windows,
                std::initializer_list<const char*> boxes) {
  FormChild<QLineEdit>(dialog, "percentage")->setText(QString::asprintf("%.1f", double(r.noisePercentage)));
  FormChild<QLineEdit>(dialog, "changeLambda")->setText(QString::asprintf("%f", double(r.changeLambda)));
  FormChild<QLineEdit>(dialog, "numIterations")->setText(QString::number(r.numIterations));
  FormChild<QLineEdit>(dialog, "numConjugateSteps")->setText(QString::number(r.numConjugateSteps));
  const char* sources[] = {"noiseWienerFilter", "noisePercentage", "specifiedNoiseImage"};
  if (r.noiseSource >= 0 && r.noiseSource < 3) FormChild<QRadioButton>(dialog, sources[r.noiseSource])->setChecked(true);
  for (const char* name : boxes) {
    QComboBox* box = FormChild<QComboBox>(dialog, name);
    for (const ListedImageWindow& w : windows) box->addItem(w.title);
  }
}

// The field read as a number, or a message naming it.
bool ReadFloat(const QDialog* dialog, const char* name, const char* label, float& value) {
  const QLineEdit* field = FormChild<QLineEdit>(dialog, name);
  const std::optional<double> number = NumberOfText(field->text());
  if (!number) {
    PutMessage(NotANumberMessage({0, label}, field->text()));
    return false;
  }
  value = float(*number);
  return true;
}

bool ReadShort(const QDialog* dialog, const char* name, const char* label, int16_t& value, int minimum) {
  const QLineEdit* field = FormChild<QLineEdit>(dialog, name);
  const std::optional<int> number = WholeNumberOfText(field->text());
  if (!number) {
    PutMessage(NotANumberMessage({0, label, nullptr, true}, field->text()));
    return false;
  }
  if (*number < minimum || *number > 32767) {
    PutMessage(QStringLiteral("%1 must be a whole number from %2 to 32767").arg(QString::fromLatin1(label)).arg(minimum));
    return false;
  }
  value = int16_t(*number);
  return true;
}

int CheckedSource(const QDialog* dialog, int keep) {
  if (FormChild<QRadioButton>(dialog, "noiseWienerFilter")->isChecked()) return 0;
  if (FormChild<QRadioButton>(dialog, "noisePercentage")->isChecked()) return 1;
  if (FormChild<QRadioButton>(dialog, "specifiedNoiseImage")->isChecked()) return 2;
  return keep;
}

TImageWindow* WindowAt(const QList<ListedImageWindow>& windows, const QComboBox* box, TImageWindow* keep) {
  const int i = box->currentIndex();
  return i >= 0 && i < windows.size() ? windows[i].window : keep;
}

template <class Record>
bool ReadCommon(const QDialog* dialog, Record& values) {
  return ReadFloat(dialog, "percentage", "Percentage of Experiment", values.noisePercentage) &&
         ReadFloat(dialog, "changeLambda", "Size change in Lagrangian Multipliers", values.changeLambda) &&
         ReadShort(dialog, "numIterations", "# Iterations", values.numIterations, 0) &&
         ReadShort(dialog, "numConjugateSteps", "# Successive conjugate steps", values.numConjugateSteps, 0);
}

}  // namespace maximum_entropy_dialogs

using namespace maximum_entropy_dialogs;

// ---- the general deconvolution ----

TMaximumEntropyDeconvolutionDialog::TMaximumEntropyDeconvolutionDialog(MEMRecord* r,
                                                                       const QList<ListedImageWindow>& list,
                                                                       QWidget* parent)
    : QDialog(parent), windows(list), record(r) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("TMaximumEntropyDeconvolutionDialog"));
  resize(539, 451);
  setWindowTitle(tr("Maximum Entropy Deconvolution"));
  Buttons(this, 288, 412, 241, 32);
  QGroupBox* blur = Group(this, "groupBox", tr("Specify Blurring Function"), 14, 10, 510, 97);
  Placed<QRadioButton>(blur, "useBlurImage", tr("Use Image"), 16, 32, 97, 20);
  Placed<QRadioButton>(blur, "useGaussianBlur", tr("Gaussian Blur with Half-Width at Half Height"), 16, 64, 297, 20);
  Placed<QLineEdit>(blur, "sigmaBlur", QStringLiteral("8"), 326, 64, 51, 21);
  Placed<QLabel>(blur, "label", tr("Pixels"), 392, 66, 57, 16);
  Placed<QComboBox>(blur, "blurImage", QString(), 132, 28, 261, 32);
  Placed<QCheckBox>(blur, "shiftToZero", tr("Shift to (0,0)"), 396, 34, 99, 20);
  NoiseGroup(this, 14, 112, "layoutWidget", 184, 204, 86, 289, 32);
  ParameterGroup(this, 14, 240);
  QGroupBox* options = Group(this, "groupBox_4", tr("Options"), 14, 338, 510, 65);
  Placed<QCheckBox>(options, "displayNoiseImage", tr("Display Noise Image"), 18, 32, 199, 20);
  Placed<QCheckBox>(options, "displayBlurImage", tr("Display Normalized Blurring Image"), 242, 32, 249, 20);

  FillCommon(this, *record, windows, {"blurImage", "noiseImage"});
  connect(FormChild<QLineEdit>(this, "percentage"), &QLineEdit::textEdited, this,
          &TMaximumEntropyDeconvolutionDialog::noisePercentageEdited);
  FormChild<QLineEdit>(this, "sigmaBlur")->setText(QString::number(record->sigmaBlur));
  connect(FormChild<QLineEdit>(this, "sigmaBlur"), &QLineEdit::textEdited, this,
          &TMaximumEntropyDeconvolutionDialog::guassianSigmaEdited);
  if (record->blurSource == 0) FormChild<QRadioButton>(this, "useBlurImage")->setChecked(true);
  if (record->blurSource == 1) FormChild<QRadioButton>(this, "useGaussianBlur")->setChecked(true);
  FormChild<QCheckBox>(this, "displayNoiseImage")->setChecked(record->displayNoiseImage);
  FormChild<QCheckBox>(this, "displayBlurImage")->setChecked(record->displayBlurImage);
  FormChild<QCheckBox>(this, "shiftToZero")->setChecked(record->shiftToZero);
}

void TMaximumEntropyDeconvolutionDialog::guassianSigmaEdited(const QString&) {
  if (auto* b = FormChild<QRadioButton>(this, "useGaussianBlur"); !b->isChecked()) b->setChecked(true);
}

void TMaximumEntropyDeconvolutionDialog::noisePercentageEdited(const QString&) {
  if (auto* b = FormChild<QRadioButton>(this, "noisePercentage"); !b->isChecked()) b->setChecked(true);
}

void TMaximumEntropyDeconvolutionDialog::accept() {
  MEMRecord values = *record;
  if (!ReadCommon(this, values)) return;
  values.blurSource = FormChild<QRadioButton>(this, "useBlurImage")->isChecked()      ? 0
                      : FormChild<QRadioButton>(this, "useGaussianBlur")->isChecked() ? 1
                                                                                  : values.blurSource;
  // The half width matters only for the Gaussian.
  if (values.blurSource == 1 && !ReadShort(this, "sigmaBlur", "Gaussian Blur with Half-Width at Half Height",
                                           values.sigmaBlur, 1))
    return;
  values.noiseSource = CheckedSource(this, values.noiseSource);
  values.displayNoiseImage = FormChild<QCheckBox>(this, "displayNoiseImage")->isChecked();
  values.displayBlurImage = FormChild<QCheckBox>(this, "displayBlurImage")->isChecked();
  values.shiftToZero = FormChild<QCheckBox>(this, "shiftToZero")->isChecked();
  if (values.blurSource == 0) values.blurWindow = WindowAt(windows, FormChild<QComboBox>(this, "blurImage"), values.blurWindow);
  if (values.noiseSource == 2)
    values.noiseWindow = WindowAt(windows, FormChild<QComboBox>(this, "noiseImage"), values.noiseWindow);
  *record = values;
  QDialog::accept();
}

// ---- the weak-phase-object deconvolution ----

TWPOMaximumEntropyDeconvolutionDialog::TWPOMaximumEntropyDeconvolutionDialog(WPO_MEMRecord* r,
                                                                             const QList<ListedImageWindow>& list,
                                                                             QWidget* parent)
    : QDialog(parent), windows(list), record(r) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("TWPOMaximumEntropyDeconvolutionDialog"));
  resize(531, 450);
  setWindowTitle(tr("WPO Maximum Entropy Deconvolution"));
  Buttons(this, 296, 408, 224, 32);
  QGroupBox* settings = Group(this, "groupBox", tr("Specify Microscope Settings"), 9, 2, 510, 97);
  auto row = [&](const char* holderName, const char* layoutName, int x, int y, int w,
                 std::initializer_list<std::pair<const char*, QString>> items) {
    auto* holder = new QWidget(settings);
    holder->setObjectName(QString::fromLatin1(holderName));
    holder->setGeometry(x, y, w, 26);
    auto* line = new QHBoxLayout(holder);
    line->setObjectName(QString::fromLatin1(layoutName));
    line->setContentsMargins(0, 0, 0, 0);
    bool label = true;
    for (const auto& [name, text] : items) {
      QWidget* widget = nullptr;
      if (label) {
        widget = new QLabel(text, holder);
      } else {
        auto* edit = new QLineEdit(text, holder);
        edit->setMinimumWidth(60);
        edit->setMaximumWidth(60);
        widget = edit;
      }
      widget->setObjectName(QString::fromLatin1(name));
      line->addWidget(widget);
      label = !label;
    }
  };
  row("layoutWidget", "horizontalLayout", 10, 27, 478,
      {{"label", tr("Voltage [kV]")}, {"voltage", QStringLiteral("300")}, {"label_7", tr("Defocus [%1]").arg(QChar(0x00C5))},
       {"defocus", QStringLiteral("-400")}, {"label_9", tr("Divergence [mrad]")}, {"divergence", QStringLiteral("0.2")}});
  row("layoutWidget_2", "horizontalLayout_2", 12, 62, 287,
      {{"label_6", tr("Cs [mm]")}, {"cs", QStringLiteral("0.65")}, {"label_8", tr("Delta [%1]").arg(QChar(0x00C5))},
       {"delta", QStringLiteral("20")}});
  Placed<QComboBox>(settings, "microscope", QString(), 323, 57, 170, 32);
  NoiseGroup(this, 9, 104, "layoutWidget_3", 191, 214, 89, 284, 29);
  QGroupBox* options = Group(this, "groupBox_4", tr("Options"), 9, 330, 510, 65);
  Placed<QCheckBox>(options, "showCTFImage", tr("Show CTF Image"), 18, 32, 199, 20);
  Placed<QCheckBox>(options, "displayNoiseImage", tr("Display Noise Image"), 242, 32, 249, 20);
  ParameterGroup(this, 9, 232);
  setTabOrder(FormChild<QRadioButton>(this, "noisePercentage"), FormChild<QRadioButton>(this, "specifiedNoiseImage"));
  setTabOrder(FormChild<QRadioButton>(this, "specifiedNoiseImage"), FormChild<QComboBox>(this, "noiseImage"));
  setTabOrder(FormChild<QComboBox>(this, "noiseImage"), FormChild<QCheckBox>(this, "showCTFImage"));
  setTabOrder(FormChild<QCheckBox>(this, "showCTFImage"), FormChild<QCheckBox>(this, "displayNoiseImage"));

  FillCommon(this, *record, windows, {"noiseImage"});
  connect(FormChild<QLineEdit>(this, "percentage"), &QLineEdit::textEdited, this,
          &TWPOMaximumEntropyDeconvolutionDialog::noisePercentageEdited);
  FormChild<QCheckBox>(this, "displayNoiseImage")->setChecked(record->displayNoiseImage);
  FormChild<QCheckBox>(this, "showCTFImage")->setChecked(record->showCTFImage);
  populateMicroscopeSelector();
}

void TWPOMaximumEntropyDeconvolutionDialog::populateMicroscopeSelector() {
  QComboBox* box = FormChild<QComboBox>(this, "microscope");
  box->blockSignals(true);
  box->clear();
  box->addItem(tr("Current"));
  box->insertSeparator(1);
  for (const TUserMicroscope& m : gUserMicroscopeList) box->addItem(m.mName);
  box->blockSignals(false);
  box->setFocusPolicy(Qt::StrongFocus);
  connect(box, &QComboBox::currentIndexChanged, this, &TWPOMaximumEntropyDeconvolutionDialog::selectMicroscope,
          Qt::UniqueConnection);
  selectMicroscope(0);
}

void TWPOMaximumEntropyDeconvolutionDialog::selectMicroscope(int index) {
  auto set = [this](const char* name, double value) {
    if (auto* edit = FormChild<QLineEdit>(this, name)) edit->setText(QString::number(value, 'g', 6));
  };
  if (index == 0) {
    set("voltage", gMicroscope.voltage);
    set("cs", double(gMicroscope.cs) * 1.0e-7);
    set("defocus", gMicroscope.focus);
    set("delta", gMicroscope.delta);
    set("divergence", double(gMicroscope.divergence) * 1000.0);
    return;
  }
  if (index < 2 || index - 2 >= gUserMicroscopeList.size()) return;
  const TUserMicroscope& m = gUserMicroscopeList[index - 2];
  set("voltage", m.mVoltage);
  set("cs", m.mCs);
  set("delta", m.mDelta);
  set("divergence", m.mTheta);
}

void TWPOMaximumEntropyDeconvolutionDialog::noisePercentageEdited(const QString&) {
  if (auto* b = FormChild<QRadioButton>(this, "noisePercentage"); !b->isChecked()) b->setChecked(true);
}

void TWPOMaximumEntropyDeconvolutionDialog::accept() {
  WPO_MEMRecord values = *record;
  if (!ReadCommon(this, values) || !ReadFloat(this, "voltage", "Voltage [kV]", values.voltage) ||
      !ReadFloat(this, "defocus", "Defocus", values.defocus) ||
      !ReadFloat(this, "divergence", "Divergence [mrad]", values.divergence) ||
      !ReadFloat(this, "cs", "Cs [mm]", values.cs) || !ReadFloat(this, "delta", "Delta", values.delta))
    return;
  if (!(values.voltage > 0.0f)) {
    PutMessage(QStringLiteral("Voltage [kV] must be above 0"));
    return;
  }
  values.noiseSource = CheckedSource(this, values.noiseSource);
  values.displayNoiseImage = FormChild<QCheckBox>(this, "displayNoiseImage")->isChecked();
  values.showCTFImage = FormChild<QCheckBox>(this, "showCTFImage")->isChecked();
  if (values.noiseSource == 2)
    values.noiseWindow = WindowAt(windows, FormChild<QComboBox>(this, "noiseImage"), values.noiseWindow);
  *record = values;
  QDialog::accept();
}
