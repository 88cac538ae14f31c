// The image-choice dialogs: listing the image windows, the five forms and
// their accessors.

#include "gui/ImageChoiceDialogs.h"

#include "gui/DialogFieldText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "gui/FormWidgets.h"

namespace {

std::function<QList<ListedImageWindow>()>& lister() {
  static std::function<QList<ListedImageWindow>()> function;
  return function;
}

QLabel* addLabel(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QLineEdit* addEdit(QWidget* parent, const char* name, const char* text) {
  auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

QComboBox* addCombo(QWidget* parent, const char* name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QDialogButtonBox* addButtons(QDialog* dialog, QLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return buttons;
}

// The row of the focus-shift group: focus, "Ang.", voltage, "kV", live search.
QGroupBox* addFocusGroup(QWidget* parent, const char* name) {
  auto* group = new QGroupBox(QStringLiteral("Use Relative image Focus Shift /Electron Energy"), parent);
  group->setObjectName(QString::fromLatin1(name));
  group->setCheckable(true);
  group->setChecked(false);
  auto* row = new QHBoxLayout(group);
  row->addWidget(addEdit(group, "focus", "0"));
  row->addWidget(addLabel(group, "label_7", "Ang."));
  row->addWidget(addEdit(group, "voltage", "300"));
  row->addWidget(addLabel(group, "label_6", "kV"));
  auto* live = new QCheckBox(QStringLiteral("Live Focus Search"), group);
  live->setObjectName(QStringLiteral("liveSearch"));
  row->addWidget(live);
  return group;
}

QHBoxLayout* cutoffRow(QWidget* parent, const char* value) {
  auto* row = new QHBoxLayout;
  row->addWidget(addLabel(parent, "label_3", "Frequency cut-off"));
  QLineEdit* cutoff = addEdit(parent, "cutoff", value);
  cutoff->setMinimumWidth(48);
  cutoff->setMaximumWidth(72); // the room beyond goes to the explanation
  row->addWidget(cutoff);
  QLabel* unit = addLabel(parent, "label_4", "fraction of max image frequency");
  // In the narrower dialogs the explanation goes on over a second line.
  unit->setWordWrap(true);
  row->addWidget(unit);
  return row;
}

double fieldNumber(const QDialog* dialog, const char* name) {
  const auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
  return edit ? double(edit->text().toFloat()) : 0.0;
}

// The OK check of the number fields of the correlation options.
bool numberFieldsValid(const QDialog* dialog) {
  const struct {
    const char* name;
    const char* label;
  } fields[] = {{"cutoff", "Frequency cut-off"}, {"focus", "Focus shift"}, {"voltage", "Electron energy"}};
  for (const auto& field : fields) {
    double value = 0.0;
    if (!ReadNumberField(dialog->findChild<QLineEdit*>(QString::fromLatin1(field.name)), field.label, value))
      return false;
  }
  return true;
}

unsigned int codeOf(const char* tag) {
  char code[5] = {};
  for (int i = 0; i < 4 && tag[i]; ++i) code[i] = tag[i];
  return FourCharCode(code);
}

} // namespace

void SetImageWindowLister(std::function<QList<ListedImageWindow>()> function) { lister() = std::move(function); }

QList<ListedImageWindow> ListAllImageWindows() {
  QList<ListedImageWindow> listed;
  if (!lister()) return listed;
  for (const ListedImageWindow& entry : lister()())
    if (entry.image) listed.append(entry);
  return listed;
}

QList<ListedImageWindow> ListImageWindows(std::initializer_list<const char*> kinds) {
  QList<ListedImageWindow> listed;
  if (!lister()) return listed;
  for (const ListedImageWindow& entry : lister()()) {
    if (!entry.image) continue;
    const unsigned int kind = entry.image->GetType();
    for (const char* k : kinds)
      if (kind == codeOf(k)) {
        listed.append(entry);
        break;
      }
  }
  return listed;
}

int FillImageChoice(QComboBox* box, const QList<ListedImageWindow>& windows, const QWidget* preselect) {
  int chosen = 0;
  for (int i = 0; i < windows.size(); ++i) {
    box->addItem(windows[i].title);
    if (preselect && windows[i].widget == preselect) chosen = i;
  }
  if (!windows.isEmpty()) box->setCurrentIndex(chosen);
  box->update();
  return chosen;
}

double ElectronWavelengthForKilovolts(double kilovolts) {
  return 12.263652 / std::sqrt(1000.0 * (kilovolts + 0.0009785025 * kilovolts * kilovolts));
}

bool ReadNumberField(const QLineEdit* field, const char* fieldName, double& value) {
  if (!field) return true;
  const std::optional<double> number = NumberOfText(field->text());
  if (!number || !std::isfinite(float(*number))) {
    PutMessage(NotANumberMessage({0, fieldName}, field->text()));
    return false;
  }
  value = float(*number);
  return true;
}

// ---- the common part -------------------------------------------------------------------------

TImageChoiceDialog::TImageChoiceDialog(std::initializer_list<const char*> kinds, QWidget* parent)
    : QDialog(parent), mWindows(ListImageWindows(kinds)) {}

int TImageChoiceDialog::indexOf(const TImageWindow* window) const {
  for (int i = 0; i < mWindows.size(); ++i)
    if (mWindows[i].window == window) return i;
  return -1;
}

const ListedImageWindow* TImageChoiceDialog::chosen(const char* boxName) const {
  const auto* box = findChild<QComboBox*>(QString::fromLatin1(boxName));
  if (!box) return nullptr;
  const int i = box->currentIndex();
  return i >= 0 && i < mWindows.size() ? &mWindows[i] : nullptr;
}

TImage* TImageChoiceDialog::firstImage() const {
  const ListedImageWindow* entry = chosen("firstImage");
  return entry ? entry->image : nullptr;
}

TImage* TImageChoiceDialog::secondImage() const {
  const ListedImageWindow* entry = chosen("secondImage");
  return entry ? entry->image : nullptr;
}

TImageWindow* TImageChoiceDialog::firstWindow() const {
  const ListedImageWindow* entry = chosen("firstImage");
  return entry ? entry->window : nullptr;
}

TImageWindow* TImageChoiceDialog::secondWindow() const {
  const ListedImageWindow* entry = chosen("secondImage");
  return entry ? entry->window : nullptr;
}

// ---- the five forms --------------------------------------------------------------------------

TImageCrossCorrelateDialog::TImageCrossCorrelateDialog(QWidget* parent)
    : TImageChoiceDialog({"imag", "simg", "stkI"}, parent) {
  setObjectName(QStringLiteral("TImageCrossCorrelateDialog"));
  setWindowTitle(QStringLiteral("Image Cross Correlation"));
  setFixedSize(309, 157);
  SetFormFontSize(this, 13);
  auto* column = new QVBoxLayout(this);
  column->addWidget(addLabel(this, "label", "Choose Image 1"));
  QComboBox* first = addCombo(this, "firstImage");
  column->addWidget(first);
  column->addWidget(addLabel(this, "label_2", "Choose Image 2"));
  QComboBox* second = addCombo(this, "secondImage");
  column->addWidget(second);
  QDialogButtonBox* buttons = addButtons(this, column);
  setTabOrder(first, second);
  setTabOrder(second, buttons);
  FillImageChoice(first, mWindows, parent);
  FillImageChoice(second, mWindows, nullptr);
}

TPhaseCorrelateDialog::TPhaseCorrelateDialog(QWidget* parent) : TImageChoiceDialog({"imag", "simg", "stkI"}, parent) {
  setObjectName(QStringLiteral("TPhaseCorrelateDialog"));
  setWindowTitle(QStringLiteral("Phase Correlate"));
  resize(385, 261);
  setMinimumSize(361, 261);
  setMaximumSize(400, 261);
  SetFormFontSize(this, 13);
  auto* column = new QVBoxLayout(this);
  // Narrow gaps leave the cut-off's explanation room for a second line.
  column->setContentsMargins(9, 6, 9, 6);
  column->setSpacing(3);
  column->addWidget(addLabel(this, "label", "Choose Image 1"));
  QComboBox* first = addCombo(this, "firstImage");
  column->addWidget(first);
  column->addWidget(addLabel(this, "label_2", "Choose Image 2"));
  QComboBox* second = addCombo(this, "secondImage");
  column->addWidget(second);
  column->addWidget(addFocusGroup(this, "useFocusShift"));
  column->addLayout(cutoffRow(this, "0.667"));
  addButtons(this, column);
  FillImageChoice(first, mWindows, parent);
  FillImageChoice(second, mWindows, nullptr);
}

float TPhaseCorrelateDialog::frequencyCutoff() const { return float(fieldNumber(this, "cutoff")); }
float TPhaseCorrelateDialog::focus() const { return float(fieldNumber(this, "focus")); }
float TPhaseCorrelateDialog::wavelength() const {
  return float(ElectronWavelengthForKilovolts(fieldNumber(this, "voltage")));
}
bool TPhaseCorrelateDialog::useEstimatedFocus() const {
  const auto* group = findChild<QGroupBox*>(QStringLiteral("useFocusShift"));
  return group && group->isChecked();
}
bool TPhaseCorrelateDialog::liveFocusSearch() const {
  const auto* box = findChild<QCheckBox*>(QStringLiteral("liveSearch"));
  return box && box->isChecked();
}

void TPhaseCorrelateDialog::accept() {
  if (numberFieldsValid(this)) QDialog::accept();
}

TAlignImagesDialog::TAlignImagesDialog(QWidget* parent) : TImageChoiceDialog({"imag", "simg"}, parent) {
  setObjectName(QStringLiteral("TAlignImagesDialog"));
  setWindowTitle(QStringLiteral("Align Two Images"));
  setFixedSize(418, 378);
  SetFormFontSize(this, 11);
  auto* column = new QVBoxLayout(this);
  column->addWidget(addLabel(this, "label", "Choose Image 1"));
  QComboBox* first = addCombo(this, "firstImage");
  column->addWidget(first);
  column->addWidget(addLabel(this, "label_2", "Choose Image 2"));
  QComboBox* second = addCombo(this, "secondImage");
  column->addWidget(second);
  auto* method = new QGroupBox(QStringLiteral("Alignment Method"), this);
  method->setObjectName(QStringLiteral("groupBox_2"));
  auto* methodColumn = new QVBoxLayout(method);
  auto* cross = new QRadioButton(QStringLiteral("Cross Correlation"), method);
  cross->setObjectName(QStringLiteral("crossCorrelation"));
  auto* phase = new QRadioButton(QStringLiteral("Phase Correlation"), method);
  phase->setObjectName(QStringLiteral("phaseCorrelation"));
  methodColumn->addWidget(cross);
  methodColumn->addWidget(phase);
  auto* options = new QGroupBox(QStringLiteral("Phase Correlation Options"), method);
  options->setObjectName(QStringLiteral("groupBox_3"));
  auto* optionColumn = new QVBoxLayout(options);
  optionColumn->addLayout(cutoffRow(options, "0.24"));
  optionColumn->addWidget(addFocusGroup(options, "groupBox"));
  methodColumn->addWidget(options);
  column->addWidget(method);
  QDialogButtonBox* buttons = addButtons(this, column);
  SetFormFontSize(buttons, 13);
  FillImageChoice(first, mWindows, nullptr);
  FillImageChoice(second, mWindows, nullptr);
  cross->setChecked(true);
}

void TAlignImagesDialog::GetImageChoices(TImageWindow** first, TImageWindow** second, AlignmentMethod* method,
                                         float* cutoff, float* focus, float* wavelength) const {
  if (first) *first = firstWindow();
  if (second) *second = secondWindow();
  const auto* cross = findChild<QRadioButton*>(QStringLiteral("crossCorrelation"));
  if (method) *method = cross && cross->isChecked() ? 0 : 1;
  if (cutoff) *cutoff = float(fieldNumber(this, "cutoff"));
  if (focus) *focus = float(fieldNumber(this, "focus"));
  if (wavelength) *wavelength = float(ElectronWavelengthForKilovolts(fieldNumber(this, "voltage")));
}

void TAlignImagesDialog::accept() {
  if (numberFieldsValid(this)) QDialog::accept();
}

TTemplateMatchingDialog::TTemplateMatchingDialog(TImageWindow* preselect, QWidget* parent)
    : TImageChoiceDialog({"imag", "simg"}, parent) {
  setObjectName(QStringLiteral("TTemplateMatchingDialog"));
  setWindowTitle(QStringLiteral("Template Matching Dialog"));
  setFixedSize(452, 156);
  auto* column = new QVBoxLayout(this);
  column->addWidget(addLabel(this, "label", "If a selection exists on the image, it will be used as a template"));
  auto* normalise = new QCheckBox(QStringLiteral("Normalize each instance by subtracting mean of the image"), this);
  normalise->setObjectName(QStringLiteral("normalize"));
  column->addWidget(normalise);
  auto* row = new QHBoxLayout;
  row->addWidget(addLabel(this, "label_2", "Choose Template"));
  QComboBox* first = addCombo(this, "firstImage");
  first->setMinimumWidth(280);
  row->addWidget(first);
  column->addLayout(row);
  addButtons(this, column);
  const int at = indexOf(preselect);
  FillImageChoice(first, mWindows, at >= 0 ? mWindows[at].widget : nullptr);
}

bool TTemplateMatchingDialog::normalize() const {
  const auto* box = findChild<QCheckBox*>(QStringLiteral("normalize"));
  return box && box->isChecked();
}

TChooseTwoImagesDialog::TChooseTwoImagesDialog(QWidget* parent) : TImageChoiceDialog({"imag", "simg"}, parent) {
  build(nullptr, nullptr);
}

TChooseTwoImagesDialog::TChooseTwoImagesDialog(TImageWindow* first, TImageWindow* second, QWidget* parent)
    : TImageChoiceDialog({"imag", "simg"}, parent) {
  build(first, second);
}

void TChooseTwoImagesDialog::build(TImageWindow* first, TImageWindow* second) {
  setObjectName(QStringLiteral("TChooseTwoImagesDialog"));
  setWindowTitle(QStringLiteral("Dialog"));
  setFixedSize(352, 161);
  auto* column = new QVBoxLayout(this);
  column->addWidget(addLabel(this, "prompt", ""));
  auto* grid = new QGridLayout;
  QComboBox* boxes[2] = {addCombo(this, "firstImage"), addCombo(this, "secondImage")};
  grid->addWidget(addLabel(this, "label", "Image 1"), 0, 0);
  grid->addWidget(boxes[0], 0, 1);
  grid->addWidget(addLabel(this, "label_2", "Image 2"), 1, 0);
  grid->addWidget(boxes[1], 1, 1);
  column->addLayout(grid);
  addButtons(this, column);
  TImageWindow* preselect[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    boxes[i]->setMinimumWidth(270);
    SetFormFontSize(boxes[i], 12);
    const int at = indexOf(preselect[i]);
    FillImageChoice(boxes[i], mWindows, at >= 0 ? mWindows[at].widget : nullptr);
  }
}

void TChooseTwoImagesDialog::setPrompt(const char* text) {
  if (auto* prompt = findChild<QLabel*>(QStringLiteral("prompt")))
    prompt->setText(text ? QString::fromUtf8(text) : QString());
}

void TChooseTwoImagesDialog::GetImageChoices(TImageWindow** first, TImageWindow** second) const {
  if (first) *first = firstWindow();
  if (second) *second = secondWindow();
}
