#include "crystal/ui/TViewCrystalDataDialog.h"

#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "gui/ButtonGate.h"
#include "core/numeric/Messages.h"
#include "crystal/CrystalSupport.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/AtomDialogs.h"
#include "crystal/ui/CrystalEditorSupport.h"
#include "crystal/ui/SpaceGroupChoosers.h"
#include "crystal/ui/TBasisAtomsDialog.h"
#include "crystal/ui/TSymmopsDialog.h"

namespace {

using crystal_support::kDegree;
constexpr int kSystemFirst
[6] = {1, 16, 75, 143, 168, 195};
constexpr int kSystemLast[6] = {15, 74, 142, 167, 194, 230};

struct FieldForm {
  const char* labelName;
  const char* caption;
  const char* name;
  const char* start;
  const char* message;  // how a refusal names the field
  double bottom, top;
  int decimals;
};
const FieldForm kForms[TViewCrystalDataDialog::kNumCellFields] = {
    {"label", "Unit Cell Axis A [A]", "aAxis", "4.0000", "Unit cell axis A", 0.1, 10000.0, 6},
    {"label_4", "Unit Cell Axis B [A]", "bAxis", "4.0000", "Unit cell axis B", 0.1, 10000.0, 6},
    {"label_5", "Unit Cell Axis C [A]", "cAxis", "4.0000", "Unit cell axis C", 0.1, 10000.0, 6},
    {"label_2", "Alpha [\u00B0]    ", "alpha", "90.00", "Alpha", 10.0, 170.0, 4},
    {"label_6", "Beta [\u00B0]      ", "beta", "90.00", "Beta", 10.0, 170.0, 4},
    {"label_11", "Gamma [\u00B0] ", "gamma", "90.00", "Gamma", 10.0, 170.0, 4},
};

bool IsAngle(int f) { return f >= TViewCrystalDataDialog::kAlpha; }

bool Rhombohedral(int n, bool second) { return n >= 143 && n <= 167 && second; }

// Which fields the system of group n (setting flag second) fixes or lets
// follow another field.
void DisabledFields(int n, bool second, bool disabled[TViewCrystalDataDialog::kNumCellFields]) {
  using D = TViewCrystalDataDialog;
  for (int f = 0; f < D::kNumCellFields; ++f) disabled[f] = false;
  if (n <= 2) return;
  if (Rhombohedral(n, second)) {
    disabled[D::kB] = disabled[D::kC] = disabled[D::kBeta] = disabled[D::kGamma] = true;
    return;
  }
  disabled[D::kAlpha] = true;
  if (n <= 15) {
    // The monoclinic settings have unique axis b: alpha and gamma are 90.
    disabled[D::kGamma] = true;
    return;
  }
  disabled[D::kBeta] = disabled[D::kGamma] = true;
  if (n >= 75) disabled[D::kB] = true;
  if (n >= 195) disabled[D::kC] = true;
}

QLabel* CountLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(QStringLiteral("4"), parent);
  label->setObjectName(QLatin1String(name));
  QFont font;
  font.setPointSize(13);
  label->setFont(font);
  label->setFixedWidth(64);
  label->setFrameShape(QFrame::StyledPanel);
  return label;
}

}  // namespace

int TViewCrystalDataDialog::SystemIndex(int number) {
  for (int i = 0; i < 6; ++i)
    if (number >= kSystemFirst[i] && number <= kSystemLast[i]) return i;
  return 0;
}

TViewCrystalDataDialog::TViewCrystalDataDialog(TCrystal* crystal, QWidget* parent)
    : QDialog(parent), mCrystal(std::make_unique<TCrystal>(crystal)) {
  setObjectName(QStringLiteral("TViewCrystalDataDialog"));
  setWindowTitle(tr("Crystal Data"));
  setFixedSize(460, 346);

  auto* layout = new QVBoxLayout(this);
  auto* groupRow = new QHBoxLayout;
  auto* groupLabel = new QLabel(tr("Spacegroup #"), this);
  groupLabel->setObjectName(QStringLiteral("label_12"));
  mNumber = new QLineEdit(QStringLiteral("1"), this);
  mNumber->setObjectName(QStringLiteral("spacegroupNumber"));
  mNumber->setReadOnly(true);
  mNumber->setMaximumWidth(60);
  mChooser = new QComboBox(this);
  mChooser->setObjectName(QStringLiteral("spacegroupChooser"));
  mChooser->addItems({"Monoclinic...      ", "Orthorhombic...", "Tetragonal...", "Trigonal...", "Hexagonal...",
                      "Cubic..."});
  groupRow->addWidget(groupLabel);
  groupRow->addWidget(mNumber);
  groupRow->addStretch();
  groupRow->addWidget(mChooser);
  layout->addLayout(groupRow);

  auto* box = new QGroupBox(tr("Lattice Parameters"), this);
  box->setObjectName(QStringLiteral("groupBox"));
  auto* grid = new QGridLayout(box);
  for (int f = 0; f < kNumCellFields; ++f) {
    auto* label = new QLabel(tr(kForms[f].caption), box);
    label->setObjectName(QLatin1String(kForms[f].labelName));
    mFields[f] = new QLineEdit(QLatin1String(kForms[f].start), box);
    mFields[f]->setObjectName(QLatin1String(kForms[f].name));
    const int column = IsAngle(f) ? 2 : 0;
    grid->addWidget(label, f % 3, column);
    grid->addWidget(mFields[f], f % 3, column + 1);
  }
  layout->addWidget(box);

  auto* counts = new QGridLayout;
  const char* captions[3][2] = {{"label_3", "Number of Atoms in the Basis:"},
                                {"label_7", "Number of Atoms in the Unit Cell:"},
                                {"label_13", "Number of Symmetry Operators:"}};
  mNumBasisAtoms = CountLabel("numBasisAtoms", this);
  mNumCellAtoms = CountLabel("numUnitCellAtoms", this);
  mNumSymops = CountLabel("numSymmetryOperators", this);
  QLabel* values[3] = {mNumBasisAtoms, mNumCellAtoms, mNumSymops};
  for (int i = 0; i < 3; ++i) {
    auto* caption = new QLabel(tr(captions[i][1]), this);
    caption->setObjectName(QLatin1String(captions[i][0]));
    QFont font;
    font.setPointSize(13);
    caption->setFont(font);
    counts->addWidget(caption, i, 0);
    counts->addWidget(values[i], i, 1);
  }
  counts->setColumnStretch(2, 1);
  layout->addLayout(counts);

  auto* buttonRow = new QHBoxLayout;
  auto* basis = new QPushButton(tr("Basis..."), this);
  basis->setObjectName(QStringLiteral("basisButton"));
  auto* symmops = new QPushButton(tr("Symmetry Operators..."), this);
  symmops->setObjectName(QStringLiteral("symmopButton"));
  auto* atoms = new QPushButton(tr("Atoms..."), this);
  atoms->setObjectName(QStringLiteral("atomButton"));
  for (QPushButton* button : {basis, symmops, atoms}) {
    button->setMinimumHeight(36);
    button->setAutoDefault(false);
    buttonRow->addWidget(button);
  }
  layout->addLayout(buttonRow);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  layout->addWidget(buttons, 0, Qt::AlignRight);

  for (int f = 0; f + 1 < kNumCellFields; ++f) setTabOrder(mFields[f], mFields[f + 1]);
  setTabOrder(mFields[kGamma], mChooser);
  setTabOrder(mChooser, basis);
  setTabOrder(basis, symmops);
  setTabOrder(symmops, atoms);
  setTabOrder(atoms, buttons);

  for (QLineEdit* field : mFields) {
    connect(field, &QLineEdit::textEdited, this, &TViewCrystalDataDialog::textIsBeingEdited);
    connect(field, &QLineEdit::textChanged, this, &TViewCrystalDataDialog::textHasChanged);
  }
  connect(mChooser, &QComboBox::activated, this, &TViewCrystalDataDialog::setSpacegroup);
  ConnectClick(basis, this, &TViewCrystalDataDialog::showBasis);
  ConnectClick(symmops, this, &TViewCrystalDataDialog::showSymmops);
  ConnectClick(atoms, this, &TViewCrystalDataDialog::showAtoms);
  connect(buttons, &QDialogButtonBox::accepted, this, &TViewCrystalDataDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // Filling.
  for (int f = 0; f < kNumCellFields; ++f)
    mFields[f]->setValidator(new QDoubleValidator(kForms[f].bottom, kForms[f].top, kForms[f].decimals, this));
  TCrystal& c = *mCrystal;
  mChooser->setCurrentIndex(SystemIndex(c.mSpaceGroup));
  mNumber->setText(QString::number(c.mSpaceGroup));
  const double lengths[3] = {c.mA, c.mB, c.mC};
  for (int f = kA; f <= kC; ++f) {
    mWritten[f] = FormatValue("%.4f", lengths[f]);
    mWrittenValue[f] = lengths[f];
    mFields[f]->setText(mWritten[f]);
  }
  mFields[kA]->selectAll();
  const double angles[3] = {c.mAlpha, c.mBeta, c.mGamma};
  for (int f = kAlpha; f <= kGamma; ++f) {
    mWritten[f] = FormatValue("%.2f", double(float(angles[f - kAlpha] / kDegree)));
    mWrittenValue[f] = angles[f - kAlpha];
    mFields[f]->setText(mWritten[f]);
  }
  ShowCounts();
  ApplyCellRules();
  if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
    ok->setDefault(true);
    ok->setFocus();
  }
  mInitialised = true;
}

TViewCrystalDataDialog::~TViewCrystalDataDialog() = default;

void TViewCrystalDataDialog::ApplyCellRules() {
  bool disabled[kNumCellFields];
  DisabledFields(mCrystal->mSpaceGroup, mCrystal->mSecondSetting, disabled);
  for (int f = 0; f < kNumCellFields; ++f) mFields[f]->setEnabled(!disabled[f]);
}

void TViewCrystalDataDialog::ShowCounts() {
  mNumBasisAtoms->setText(QString::number(mCrystal->mNumBasisAtoms));
  mNumCellAtoms->setText(QString::number(mCrystal->mNumCellAtoms));
  mNumSymops->setText(QString::number(mCrystal->mNumSymops));
}

void TViewCrystalDataDialog::StoreField(CellField f, double value) {
  TCrystal& c = *mCrystal;
  double* targets[kNumCellFields] = {&c.mA, &c.mB, &c.mC, &c.mAlpha, &c.mBeta, &c.mGamma};
  *targets[f] = value;
}

void TViewCrystalDataDialog::WriteField(CellField f, double value, const char* format) {
  mWritten[f] = FormatValue(format, value);
  mWrittenValue[f] = IsAngle(f) ? value * kDegree : value;
  mFields[f]->setText(mWritten[f]);
  StoreField(f, mWrittenValue[f]);
}

double TViewCrystalDataDialog::FieldValue(CellField f) const {
  const QString text = mFields[f]->text();
  if (!FieldEdited(mWritten[f], text) && IsNumberText(text)) return mWrittenValue[f];
  const double value = double(FieldNumber(text));
  return IsAngle(f) ? value * kDegree : value;
}

bool TViewCrystalDataDialog::getSpcgrpNumber(QPoint position, int* number, bool* secondSetting, int system) {
  if (system < 0 || system > 5) return false;
  const bool inRange = *number >= kSystemFirst[system] && *number <= kSystemLast[system];
  const int start = inRange ? *number : kSystemFirst[system];
  const bool setting = inRange && *secondSetting;
  std::unique_ptr<TSpaceGroupChooser> chooser;
  switch (system) {
    case 0: chooser = std::make_unique<TMonoclinicSpacegroupDialog>(start, nullptr); break;
    case 1: chooser = std::make_unique<TOrthorhombicSpacegroupDialog>(start, setting, nullptr); break;
    case 2: chooser = std::make_unique<TTetragonalSpacegroupDialog>(start, setting, nullptr); break;
    case 3: chooser = std::make_unique<TTrigonalSpacegroupDialog>(start, setting, nullptr); break;
    case 4: chooser = std::make_unique<THexagonalSpacegroupDialog>(start, nullptr); break;
    default: chooser = std::make_unique<TCubicSpacegroupDialog>(start, setting, nullptr); break;
  }
  chooser->move(position);
  if (chooser->exec() != QDialog::Accepted) return false;
  *number = chooser->spaceGroupNumber;
  // The monoclinic and hexagonal choosers have no setting to return.
  if (system != 0 && system != 4) *secondSetting = chooser->secondSetting();
  return true;
}

void TViewCrystalDataDialog::setSpacegroup(int groupSelection) {
  if (!mInitialised) return;
  TCrystal& c = *mCrystal;
  int n = c.mSpaceGroup;
  bool second = c.mSecondSetting;
  if (!getSpcgrpNumber(QCursor::pos(), &n, &second, groupSelection)) {
    mChooser->setCurrentIndex(SystemIndex(c.mSpaceGroup));
    return;
  }
  c.SetSpacegroup(int16_t(n), second);
  const double a = FieldValue(kA);
  const double alpha = FieldValue(kAlpha) / kDegree;
  for (int f = kB; f < kNumCellFields; ++f) mFields[f]->setEnabled(true);

  if (Rhombohedral(n, second)) {
    // beta and gamma follow alpha, which stays editable.
    for (CellField f : {kBeta, kGamma}) {
      WriteField(f, double(float(alpha)), "%.2f");
      mWrittenValue[f] = mWrittenValue[kAlpha] = FieldValue(kAlpha);
      StoreField(f, mWrittenValue[f]);
    }
  } else {
    if (n >= 3) WriteField(kAlpha, 90.0, "%.2f");
    if (n >= 3 && n <= 15) WriteField(kGamma, 90.0, "%.2f");
    if (n >= 16) WriteField(kBeta, 90.0, "%.2f");
    if ((n >= 16 && n <= 142) || n >= 195) {
      WriteField(kGamma, 90.0, "%.2f");
    } else if ((n >= 168 && n <= 194) || (n >= 143 && n <= 167)) {
      WriteField(kGamma, 120.0, "%.2f");
      c.mHexagonal = true;
    }
  }
  // Lengths that follow a; their value is a's own (unrounded when a was
  // not edited).
  if (n >= 75) {
    WriteField(kB, a, "%.4f");
    mWrittenValue[kB] = a;
    StoreField(kB, a);
  }
  if (n >= 195 || Rhombohedral(n, second)) {
    WriteField(kC, a, "%.4f");
    mWrittenValue[kC] = a;
    StoreField(kC, a);
  }
  ApplyCellRules();
  mNumber->setText(QString::number(c.mSpaceGroup));
  ShowCounts();
  mModified = true;
}

void TViewCrystalDataDialog::textIsBeingEdited(const QString& text) {
  int f = 0;
  while (f < kNumCellFields && mFields[f] != sender()) ++f;
  if (f == kNumCellFields) return;
  const CellField field = CellField(f);
  const double value = FieldValue(field);
  StoreField(field, value);
  const int n = mCrystal->mSpaceGroup;
  const bool rhombohedral = Rhombohedral(n, mCrystal->mSecondSetting);
  QList<CellField> followers;
  if (field == kA || field == kB) {
    if (n >= 75) followers.append(field == kA ? kB : kA);
    if (n >= 195 || rhombohedral) followers.append(kC);
  } else if (field == kC) {
    if (n >= 195 || rhombohedral) followers.append({kA, kB});
  } else if (field == kAlpha && rhombohedral) {
    followers.append({kBeta, kGamma});
  }
  for (CellField follower : followers) {
    // The follower shows the same text and holds the same value.
    mWritten[follower] = text;
    mWrittenValue[follower] = value;
    mFields[follower]->setText(text);
    StoreField(follower, value);
  }
  mModified = true;
}

void TViewCrystalDataDialog::textHasChanged() {
  if (mInitialised) mModified = true;
}

void TViewCrystalDataDialog::accept() {
  // Every field whose text differs from what the dialog wrote must hold a
  // number within its range.
  for (int f = 0; f < kNumCellFields; ++f) {
    const QString text = mFields[f]->text().trimmed();
    if (text == mWritten[f]) continue;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value < kForms[f].bottom || value > kForms[f].top) {
      PutMessage(QStringLiteral("%1 must be a number from %2 to %3; \"%4\" is not.")
                     .arg(QLatin1String(kForms[f].message))
                     .arg(kForms[f].bottom)
                     .arg(kForms[f].top)
                     .arg(text));
      mFields[f]->setFocus();
      mFields[f]->selectAll();
      return;
    }
  }
  if (mModified)
    for (int f = 0; f < kNumCellFields; ++f) StoreField(CellField(f), FieldValue(CellField(f)));
  QDialog::accept();
}

void TViewCrystalDataDialog::ResizeCellAtoms() {
  TCrystal& c = *mCrystal;
  int64_t capacity = int64_t(c.mNumBasisAtoms) * 200;
  if (c.mNumBasisAtoms > 1000 && c.mNumSymops == 1) capacity = int64_t(c.mNumBasisAtoms) * 2;
  c.mCellAtomCapacity = int32_t(capacity);
  if (c.mNumBasisAtoms >= 1) c.AllocateAtoms(capacity);
  c.ApplySymmops();
}

void TViewCrystalDataDialog::showBasis() {
  TBasisAtomsDialog dialog(mCrystal.get(), this);
  if (dialog.exec() != QDialog::Accepted || !dialog.atomsChanged) return;
  mModified = true;
  mCrystal->SetAtomTypes();
  ResizeCellAtoms();
  ShowCounts();
}

void TViewCrystalDataDialog::showSymmops() {
  TSymmopsDialog dialog(mCrystal.get(), this);
  if (dialog.exec() != QDialog::Accepted || !dialog.modified()) return;
  mModified = true;
  ResizeCellAtoms();
  mNumber->setText(QString::number(mCrystal->mSpaceGroup));
  mChooser->setCurrentIndex(SystemIndex(mCrystal->mSpaceGroup));
  ShowCounts();
}

void TViewCrystalDataDialog::showAtoms() {
  TAtomDialog dialog(mCrystal.get(), this);
  dialog.exec();
}

bool EditCrystalStructure(TCrystal* crystal, const QString& windowTitle, QWidget* parent) {
  if (!crystal) return false;
  TViewCrystalDataDialog dialog(crystal, parent);
  dialog.setWindowTitle(QStringLiteral("Crystal Structure Settings: ") + windowTitle);
  if (dialog.exec() != QDialog::Accepted || !dialog.modified()) return false;
  crystal->update(dialog.editedCrystal());
  return true;
}
