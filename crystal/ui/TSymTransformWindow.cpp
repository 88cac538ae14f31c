#include "crystal/ui/TSymTransformWindow.h"

#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "gui/ButtonGate.h"
#include "gui/QuorinGlobals.h"
#include "core/files/ScriptFolder.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/SymmetryOperators.h"
#include "crystal/TCrystal.h"
#include "crystal/ui/SpaceGroupChoosers.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TSimulation.h"

namespace {

constexpr int kOperatorLimit = 200;

QString AtomLine(const TAtom& atom) {
  return QString::asprintf("%s %.3f,%.3f,%.3f", atom.symbol ? atom.symbol : "", atom.x, atom.y, atom.z);
}

float FieldValue(const QLineEdit* field) {
  bool ok = false;
  const float v = field->text().trimmed().toFloat(&ok);
  return ok ? v : 0.0f;
}

// The chooser's system (combo entry) of a space-group number.
int SystemOf(int number) {
  if (number >= 1 && number <= 15) return 0;
  if (number <= 74 && number >= 16) return 1;
  if (number <= 142 && number >= 75) return 2;
  if (number <= 167 && number >= 143) return 3;
  if (number <= 194 && number >= 168) return 4;
  if (number <= 230 && number >= 195) return 5;
  return 0;
}

double Det3(const TMatrix& m) {
  return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
         m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

}  // namespace

TSymTransformWindow::TSymTransformWindow(TCrystal* crystal, QWidget* parent) : TWindow(nullptr), mCrystal(crystal) {
  if (parent) setParent(parent, windowFlags());
  setObjectName(QStringLiteral("TSymTransformWindow"));
  setFixedSize(678, 556);
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("centralwidget"));
  setCentralWidget(central);
  auto label = [central](const char* name, const char* text, int x, int y, int w, int h) {
    auto* l = new QLabel(QString::fromUtf8(text), central);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, h);
    return l;
  };
  auto list = [central](const char* name, int x, int y, int w, int h) {
    auto* l = new QListWidget(central);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, h);
    return l;
  };
  label("label", "Original Operators", 16, 12, 123, 16);
  mOriginalOperatorList = list("originalOperators", 16, 34, 220, 163);
  label("label_2", "New Operators", 256, 12, 123, 16);
  mNewOperatorList = list("newOperators", 256, 34, 220, 163);
  label("label_3", "Original Basis", 16, 208, 123, 16);
  mOriginalBasisList = list("originalBasis", 16, 232, 220, 113);
  label("label_4", "New Basis", 256, 208, 123, 16);
  mNewBasisList = list("newBasis", 256, 232, 220, 113);
  label("label_5", "Original Unit Cell Atoms", 16, 358, 157, 16);
  mOriginalAtomList = list("originalAtoms", 16, 378, 220, 163);
  label("label_6", "New Unit Cell Atoms", 256, 358, 187, 16);
  mNewAtomList = list("newAtoms", 256, 378, 220, 163);
  label("label_7", "Transformation that takes the old axes into the new axes", 490, 20, 175, 57)->setWordWrap(true);
  label("label_8", "Transformation matrix", 488, 78, 169, 25);
  label("label_9", "X' = TX", 490, 100, 203, 23);

  auto* matrixWidget = new QWidget(central);
  matrixWidget->setObjectName(QStringLiteral("layoutWidget"));
  matrixWidget->setGeometry(488, 124, 173, 79);
  auto* grid = new QGridLayout(matrixWidget);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setContentsMargins(0, 0, 0, 0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      mMatrixFields[r][c] = new QLineEdit(matrixWidget);
      mMatrixFields[r][c]->setObjectName(QString::asprintf("m%d%d", r + 1, c + 1));
      grid->addWidget(mMatrixFields[r][c], r, c);
    }
  label("label_10", "Translation of Origin", 490, 214, 137, 23);
  auto* shiftWidget = new QWidget(central);
  shiftWidget->setObjectName(QStringLiteral("layoutWidget_2"));
  shiftWidget->setGeometry(488, 234, 173, 26);
  auto* shiftRow = new QHBoxLayout(shiftWidget);
  shiftRow->setObjectName(QStringLiteral("horizontalLayout"));
  shiftRow->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    mShiftFields[i] = new QLineEdit(QStringLiteral("0"), shiftWidget);
    mShiftFields[i]->setObjectName(QString::asprintf("o%d", i + 1));
    shiftRow->addWidget(mShiftFields[i]);
  }
  label("label_11",
        "Note that an arbitrary translation of the origin cannot generally be represented by the same spacegroup", 488,
        262, 177, 97)
      ->setWordWrap(true);
  label("label_12", "Switch Spacegroup:", 490, 364, 169, 23)->setWordWrap(true);
  auto* groupWidget = new QWidget(central);
  groupWidget->setObjectName(QStringLiteral("layoutWidget_3"));
  groupWidget->setGeometry(488, 388, 143, 64);
  auto* groupColumn = new QVBoxLayout(groupWidget);
  groupColumn->setObjectName(QStringLiteral("verticalLayout"));
  groupColumn->setContentsMargins(0, 0, 0, 0);
  auto* numberRow = new QHBoxLayout;
  numberRow->setObjectName(QStringLiteral("horizontalLayout_2"));
  auto* numberLabel = new QLabel(QStringLiteral("Spacegroup #"), groupWidget);
  numberLabel->setObjectName(QStringLiteral("label_13"));
  mSpacegroupNumber = new QLineEdit(QStringLiteral("1"), groupWidget);
  mSpacegroupNumber->setObjectName(QStringLiteral("spacegroupNumber"));
  mSpacegroupNumber->setReadOnly(true);
  numberRow->addWidget(numberLabel);
  numberRow->addWidget(mSpacegroupNumber);
  groupColumn->addLayout(numberRow);
  mSpacegroupChooser = new QComboBox(groupWidget);
  mSpacegroupChooser->setObjectName(QStringLiteral("spacegroupChooser"));
  mSpacegroupChooser->addItems({"Monoclinic...      ", "Orthorhombic...", "Tetragonal...", "Trigonal...",
                                "Hexagonal...", "Cubic..."});
  groupColumn->addWidget(mSpacegroupChooser);
  auto* buttonWidget = new QWidget(central);
  buttonWidget->setObjectName(QStringLiteral("widget"));
  buttonWidget->setGeometry(484, 458, 184, 88);
  auto* buttonColumn = new QVBoxLayout(buttonWidget);
  buttonColumn->setObjectName(QStringLiteral("verticalLayout_2"));
  buttonColumn->setContentsMargins(0, 0, 0, 0);
  mExportButton = new QPushButton(QStringLiteral("Export New Set..."), buttonWidget);
  mExportButton->setObjectName(QStringLiteral("exportSet"));
  mExportButton->setMinimumHeight(36);
  mConvertButton = new QPushButton(QStringLiteral("Convert"), buttonWidget);
  mConvertButton->setObjectName(QStringLiteral("convert"));
  mConvertButton->setMinimumHeight(36);
  buttonColumn->addWidget(mExportButton);
  buttonColumn->addWidget(mConvertButton);

  SetWindowTitle(QStringLiteral("Crystal Symmetry Transform Window - ") + QString::fromLocal8Bit(crystal->mName));

  // The crystal's data on both sides.
  mA = float(crystal->mA);
  mB = float(crystal->mB);
  mC = float(crystal->mC);
  mAlpha = float(crystal->mAlpha);
  mBeta = float(crystal->mBeta);
  mGamma = float(crystal->mGamma);
  mSpaceGroup = crystal->mSpaceGroup;
  mSecondSetting = crystal->mSecondSetting;
  mCellLengths[0] = crystal->mA;
  mCellLengths[1] = crystal->mB;
  mCellLengths[2] = crystal->mC;
  mCrystalSpaceGroup = crystal->mSpaceGroup;
  mCrystalSecondSetting = crystal->mSecondSetting;
  mNumAtomTypes = crystal->mNumAtomTypes;
  mOriginalBasis.assign(crystal->mBasisAtoms, crystal->mBasisAtoms + std::max(crystal->mNumBasisAtoms, 0));
  mNewBasis = mOriginalBasis;
  mOriginalAtoms.assign(crystal->mAtoms, crystal->mAtoms + std::max(crystal->mNumAtoms, 0));
  mNewAtoms = mOriginalAtoms;
  for (int i = 0; i < crystal->mNumSymops; ++i) {
    mOriginalOperators.push_back(crystal->mSymops[i]);
    mOriginalTexts.push_back(QString::fromLatin1(crystal->mSymopText[i]));
  }
  mNewOperators = mOriginalOperators;
  mNewTexts = mOriginalTexts;
  mT = 1.0;
  mP = 1.0;
  mOrigin = TVector{0, 0, 0, 0};

  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) mMatrixFields[r][c]->setText(QString::asprintf("%.3f", mT(r, c)));
  for (int i = 0; i < 3; ++i) mShiftFields[i]->setText(QString::asprintf("%.3f", 0.0));
  mSpacegroupNumber->setText(QString::number(mSpaceGroup));
  mSpacegroupNumber->setEnabled(false);
  mSpacegroupChooser->setCurrentIndex(SystemOf(mSpaceGroup));
  FillLists();

  connect(mSpacegroupChooser, &QComboBox::activated, this, &TSymTransformWindow::setNewSpacegroup);
  ConnectClick(mExportButton, this, &TSymTransformWindow::ExportTransformedSet);
  ConnectClick(mConvertButton, this, &TSymTransformWindow::convertSymmetries);
}

TSymTransformWindow::~TSymTransformWindow() = default;

void TSymTransformWindow::FillLists() {
  auto fill = [](QListWidget* list, const QStringList& lines) {
    list->clear();
    list->addItems(lines);
  };
  QStringList texts;
  for (const QString& t : mOriginalTexts) texts << t;
  fill(mOriginalOperatorList, texts);
  texts.clear();
  for (const QString& t : mNewTexts) texts << t;
  fill(mNewOperatorList, texts);
  auto atoms = [](const std::vector<TAtom>& list) {
    QStringList lines;
    for (const TAtom& a : list) lines << AtomLine(a);
    return lines;
  };
  fill(mOriginalBasisList, atoms(mOriginalBasis));
  fill(mNewBasisList, atoms(mNewBasis));
  fill(mOriginalAtomList, atoms(mOriginalAtoms));
  fill(mNewAtomList, atoms(mNewAtoms));
}

void TSymTransformWindow::NewCell(double lengths[3], double angles[3]) const {
  // G' = T G T^T with G the metric of the crystal's cell.
  const double a = mCellLengths[0], b = mCellLengths[1], c = mCellLengths[2];
  const double ca = std::cos(mAlpha), cb = std::cos(mBeta), cg = std::cos(mGamma);
  const double G[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca}, {a * c * cb, b * c * ca, c * c}};
  double g[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) s += mT(i, k) * G[k][l] * mT(j, l);
      g[i][j] = s;
    }
  for (int i = 0; i < 3; ++i) lengths[i] = std::sqrt(std::max(g[i][i], 0.0));
  const int pairs[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    const double d = lengths[pairs[i][0]] * lengths[pairs[i][1]];
    angles[i] = d > 0.0 ? std::acos(std::clamp(g[pairs[i][0]][pairs[i][1]] / d, -1.0, 1.0)) : M_PI / 2;
  }
}

void TSymTransformWindow::TransformOperators() {
  // The shift leaves T; T^-1 exists (Convert checked it).
  mOrigin = TVector{mT(0, 3), mT(1, 3), mT(2, 3), 0.0};
  for (int i = 0; i < 3; ++i) mT(i, 3) = 0.0;
  mT(3, 3) = 1.0;
  TMatrix inverse;
  InvertMatrix(mT, inverse);
  TransposeMatrix(inverse, mP);
  double lengths[3], angles[3];
  NewCell(lengths, angles);
  mA = float(lengths[0]);
  mB = float(lengths[1]);
  mC = float(lengths[2]);

  TMatrix tTransposed;
  TransposeMatrix(mT, tTransposed);
  mNewOperators.clear();
  mNewTexts.clear();
  for (const TMatrix& op : mOriginalOperators) {
    TMatrix W = op;
    TVector w{op(0, 3), op(1, 3), op(2, 3), 0.0};
    for (int i = 0; i < 3; ++i) W(i, 3) = W(3, i) = 0.0;
    W(3, 3) = 1.0;
    TMatrix Wp = mP * W * tTransposed;
    TMatrix WminusI = W;
    for (int i = 0; i < 3; ++i) WminusI(i, i) -= 1.0;
    const TVector shifted = WminusI * mOrigin;
    const TVector t = mP * TVector{shifted.x + w.x, shifted.y + w.y, shifted.z + w.z, 0.0};
    const double tp[3] = {t.x, t.y, t.z};
    for (int i = 0; i < 3; ++i) {
      double v = one(tp[i]);
      if (std::fabs(v) < 1e-9 || std::fabs(v - 1.0) < 1e-9) v = 0.0;
      Wp(i, 3) = float(v);
    }
    // Rotation parts of a proper setting change are integers; rounding
    // keeps texts free of 0.9999999.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (std::fabs(Wp(i, j) - std::round(Wp(i, j))) < 1e-9) Wp(i, j) = std::round(Wp(i, j)) + 0.0;
    char text[256] = {0};
    EncodeGeneralSymop(text, &Wp);
    const QString encoded = QString::fromLatin1(text);
    if (std::find(mNewTexts.begin(), mNewTexts.end(), encoded) != mNewTexts.end()) continue;
    if (int(mNewOperators.size()) >= kOperatorLimit) break;
    mNewOperators.push_back(Wp);
    mNewTexts.push_back(encoded);
  }
}

void TSymTransformWindow::AddUnlessDuplicate(std::vector<TAtom>& atoms, const TAtom& basis, const double r[3],
                                             const double lengths[3]) {
  for (const TAtom& other : atoms) {
    if (other.symbol != basis.symbol || other.debyeWaller != basis.debyeWaller) continue;
    const double d[3] = {r[0] - other.x, r[1] - other.y, r[2] - other.z};
    bool same = true;
    for (int k = 0; k < 3 && same; ++k) {
      // Across the cell faces: 0.999 and 0.001 are 0.002 apart.
      const double wrapped = d[k] - std::round(d[k]);
      same = float(std::fabs(wrapped) * lengths[k]) < 0.1f;
    }
    if (same) return;
  }
  TAtom atom;
  atom.symbol = basis.symbol;
  std::memcpy(atom.tag, basis.tag, sizeof atom.tag);
  atom.atomicNumber = basis.atomicNumber;
  atom.type = basis.type;
  atom.debyeWaller = basis.debyeWaller;
  atom.occupancy = basis.occupancy;
  atom.radius = basis.radius;
  atom.color = basis.color;
  atom.x = r[0];
  atom.y = r[1];
  atom.z = r[2];
  atoms.push_back(atom);
}

void TSymTransformWindow::ApplyNewSymmetryOperators() {
  mNewAtoms.clear();
  mNewBasis = mOriginalBasis;
  const double lengths[3] = {mA, mB, mC};
  for (size_t i = 0; i < mOriginalBasis.size(); ++i) {
    const TAtom& p = mOriginalBasis[i];
    const TVector q = mP * TVector{p.x - mOrigin.x, p.y - mOrigin.y, p.z - mOrigin.z, 0.0};
    TAtom& n = mNewBasis[i];
    n.x = one(q.x);
    n.y = one(q.y);
    n.z = one(q.z);
    for (const TMatrix& op : mNewOperators) {
      const TVector r = op * TVector{n.x, n.y, n.z, 1.0};
      const double reduced[3] = {one(r.x), one(r.y), one(r.z)};
      AddUnlessDuplicate(mNewAtoms, n, reduced, lengths);
    }
  }
}

void TSymTransformWindow::ApplyOldSymmetryOperators() {
  mOriginalAtoms.clear();
  const double* lengths = mCellLengths;
  for (const TAtom& p : mOriginalBasis)
    for (const TMatrix& op : mOriginalOperators) {
      const TVector r = op * TVector{float(p.x), float(p.y), float(p.z), 1.0};
      const double reduced[3] = {float(one(float(r.x))), float(one(float(r.y))), float(one(float(r.z)))};
      AddUnlessDuplicate(mOriginalAtoms, p, reduced, lengths);
    }
}

void TSymTransformWindow::AssembleSpacegroup() {
  // The crystal's own generation, run on a scratch crystal so that the
  // crystal itself keeps its group.
  TCrystal scratch;
  scratch.mSecondSetting = mSecondSetting;
  scratch.AssembleSpacegroup(int16_t(mSpaceGroup));
  mOriginalOperators.clear();
  mOriginalTexts.clear();
  for (int i = 0; i < scratch.mNumSymops && i < kOperatorLimit; ++i) {
    char text[256] = {0};
    EncodeGeneralSymop(text, &scratch.mSymops[i]);
    mOriginalOperators.push_back(scratch.mSymops[i]);
    mOriginalTexts.push_back(QString::fromLatin1(text));
  }
}

bool TSymTransformWindow::Convert() {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) mT(r, c) = FieldValue(mMatrixFields[r][c]);
  for (int i = 0; i < 3; ++i) mT(i, 3) = FieldValue(mShiftFields[i]);
  if (std::fabs(Det3(mT)) < 1e-9) {
    PutMessage("The transformation matrix T is singular: it has no inverse, so the crystal cannot be converted.");
    for (int i = 0; i < 3; ++i) mT(i, 3) = 0.0;
    return false;
  }
  TransformOperators();
  ApplyNewSymmetryOperators();
  FillLists();
  if (int(mNewOperators.size()) == kOperatorLimit)
    PutMessage("Error in converting set! Number of symmetry operators exceeds the limit.");
  return true;
}

void TSymTransformWindow::convertSymmetries() { Convert(); }

bool TSymTransformWindow::GetSpcgrpNumber(QPoint topLeft, int* number, bool* secondSetting, int system) {
  return RunSpaceGroupChooser(system, topLeft, this, number, secondSetting);
}

void TSymTransformWindow::setNewSpacegroup(int menuSelection) {
  int number = mCrystalSpaceGroup;
  bool setting = mCrystalSecondSetting;
  if (!GetSpcgrpNumber(QCursor::pos(), &number, &setting, menuSelection)) return;
  mSpaceGroup = number;
  mSecondSetting = setting;
  mSpacegroupNumber->setText(QString::number(number));
  AssembleSpacegroup();
  ApplyOldSymmetryOperators();
  FillLists();
}

void TSymTransformWindow::ExportTransformedSet() {
  QString folder;
  if (gCurrentSimulation && !gCurrentSimulation->fFilePath.isEmpty())
    folder = QFileInfo(gCurrentSimulation->fFilePath).absolutePath();
  if (folder.isEmpty()) folder = gTheScriptFilePath;
  const QString path =
      QFileDialog::getSaveFileName(this, QStringLiteral("Save transformed set in:"), folder + "/untitled.at");
  if (path.isEmpty()) return;
  ExportTo(path);
}

bool TSymTransformWindow::ExportTo(const QString& chosen) {
  QString path = chosen;
  const QFileInfo info(chosen);
  if (info.suffix().compare(QStringLiteral("at"), Qt::CaseInsensitive) != 0)
    path = info.absolutePath() + "/" + info.completeBaseName() + ".at";
  // Without a Convert the new side is the crystal's own, T the identity.
  double lengths[3], angles[3];
  NewCell(lengths, angles);
  const TMicroscope defaultMicroscope;
  const TMicroscope& m =
      gCurrentSimulation && gCurrentSimulation->fMicroscope ? *gCurrentSimulation->fMicroscope : defaultMicroscope;
  constexpr double kDegrees = 180.0 / M_PI;

  QString text = QStringLiteral("Transformed Data Set\n");
  text += QString::asprintf("%hd\n", short(mSpaceGroup));
  text += QString::asprintf("%f %f %f %f %f %f\n", lengths[0], lengths[1], lengths[2], angles[0] * kDegrees,
                            angles[1] * kDegrees, angles[2] * kDegrees);
  text += QString::asprintf("%f\n%d %d %d\n", 2.0, 0, 0, 1);
  text += QString::asprintf("%d %d\n", int(mNewTexts.size()), 1);
  text += QString::asprintf("%d %d\n", int(mNewBasis.size()), mNumAtomTypes);
  for (const TAtom& a : mNewBasis)
    text += QString::asprintf("%d %s %f %f %f %f %f\n", int(a.type), a.symbol ? a.symbol : "X", a.x, a.y, a.z,
                              a.debyeWaller, a.occupancy);
  QString name = m.name.left(255);
  if (name.contains(' ') || name.isEmpty()) name = '"' + name + '"';
  text += name + QString::asprintf(" %f %f %f %f %f %f %f\n", m.cs * 1e-7, m.delta, m.divergence * 1000.0, 0.0, 0.0,
                                   0.0, 0.0);
  text += QString::asprintf("%f\n%f %f\n%f\nNO\n%f\n", m.voltage, 0.0, 0.0, 100.0, -600.0);
  text += QString::asprintf("%f\n %f %f %f %f\n", 0.7, 0.0, 0.0, 0.0, 0.0);
  for (const QString& op : mNewTexts) text += op + "\n";
  text += QString::asprintf("%d\n%f %f %f\n%ld\n%d\n", 1, 0.0, 0.0, 0.0, 1L, 0);

  const QByteArray bytes = text.toLatin1();
  QSaveFile file(path);
  if (!(file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(bytes) == bytes.size() && file.commit())) {
    PutMessage(QString::asprintf("Unable to open the file %s !", path.toLocal8Bit().constData()));
    return false;
  }
  return true;
}
