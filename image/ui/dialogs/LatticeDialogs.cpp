#include "image/ui/dialogs/LatticeDialogs.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>

#include "core/drawing/Colors.h"
#include "core/numeric/Messages.h"
#include "image/peaks/TLattice.h"
#include "gui/DialogFieldText.h"
#include "gui/FormWidgets.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

QLineEdit* field(QWidget* parent, const char* name, int width = 0) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  if (width > 0) edit->setFixedWidth(width);
  return edit;
}

QLabel* label(QWidget* parent, const char* name, const char* text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}

QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

QFrame* swatch(QWidget* parent, const char* name, const TRGBColor& colour) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(name);
  frame->setFixedSize(16, 16);
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Raised);
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, QColor::fromRgbF(colour.red, colour.green, colour.blue));
  frame->setPalette(palette);
  return frame;
}

// The angle between two vectors in degrees: 90 for a zero dot product.
double angleBetween(double ax, double ay, double bx, double by) {
  const double dot = ax * bx + ay * by;
  if (dot == 0.0) return 90.0;
  const double c = dot / (std::hypot(ax, ay) * std::hypot(bx, by));
  return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) * kDegreesPerRadian;
}

QDialogButtonBox* okCancel(QDialog* dialog) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
  box->setObjectName("buttonBox");
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

} // namespace

// ---- lattice parameters ----------------------------------------------------------------------

TEditLatticeDialog::TEditLatticeDialog(TLattice* lattice, QWidget* parent) : QDialog(parent), mLattice(lattice) {
  setObjectName("TEditLatticeDialog");
  setWindowTitle("Lattice Parameters");
  setFixedSize(413, 238);
  auto* column = new QVBoxLayout(this);
  auto* group = new QGroupBox("Current Lattice Parameters", this);
  group->setObjectName("groupBox");
  column->addWidget(group);
  auto* grid = new QGridLayout(group);
  grid->addWidget(label(group, "label_2", "dX"), 0, 1);
  grid->addWidget(label(group, "label_4", "dY"), 0, 2);
  grid->addWidget(label(group, "label_6", "Origin"), 0, 4);
  grid->addWidget(label(group, "label", "U:"), 1, 0);
  grid->addWidget(mUx = field(group, "ux", 64), 1, 1);
  grid->addWidget(mUy = field(group, "uy", 64), 1, 2);
  grid->addWidget(label(group, "label_3", "X:"), 1, 3);
  grid->addWidget(mOx = field(group, "ox", 64), 1, 4);
  grid->addWidget(label(group, "label_5", "|u| =  "), 1, 5);
  grid->addWidget(mLengthU = label(group, "lengthU", ""), 1, 6);
  grid->addWidget(label(group, "label_11", "V:"), 2, 0);
  grid->addWidget(mVx = field(group, "vx", 64), 2, 1);
  grid->addWidget(mVy = field(group, "vy", 64), 2, 2);
  grid->addWidget(label(group, "label_12", "Y:"), 2, 3);
  grid->addWidget(mOy = field(group, "oy", 64), 2, 4);
  grid->addWidget(label(group, "label_13", "|v| =  "), 2, 5);
  grid->addWidget(mLengthV = label(group, "lengthV", ""), 2, 6);
  grid->addWidget(label(group, "label_14", "theta =  "), 3, 5);
  grid->addWidget(mTheta = label(group, "theta", ""), 3, 6);
  mLengthU->setMinimumWidth(57);
  mLengthV->setMinimumWidth(57);
  auto countRow = [&](int row, const char* swatchName, const TRGBColor& colour, const char* labelName,
                      const char* fieldName, QFrame*& frame, QLineEdit*& edit) {
    auto* line = new QHBoxLayout();
    line->addWidget(frame = swatch(group, swatchName, colour));
    QLabel* text = label(group, labelName, "Number of lattice vectors");
    line->addWidget(text);
    line->addWidget(edit = field(group, fieldName, 47));
    text->setBuddy(edit);
    line->addStretch();
    grid->addLayout(line, row, 0, 1, 7);
  };
  countRow(4, "colorU", RGBred, "label_9", "numLatticeVectorsU", mColorU, mNumU);
  countRow(5, "colorV", RGBblue, "label_15", "numLatticeVectorsV", mColorV, mNumV);
  column->addWidget(okCancel(this));
  setTabOrder(mUx, mUy);
  setTabOrder(mUy, mVx);
  setTabOrder(mVx, mVy);
  setTabOrder(mVy, mOx);
  setTabOrder(mOx, mOy);
  setTabOrder(mOy, mNumU);
  setTabOrder(mNumU, mNumV);

  const TLattice& l = *lattice;
  auto fillRow = [](int count, const FPoint& unit, QLineEdit* x, QLineEdit* y, QLabel* length) {
    if (count <= 0) {
      x->setText(twoDecimals(unit.x));
      y->setText(twoDecimals(unit.y));
      x->setEnabled(false);
      y->setEnabled(false);
      length->setText("0");
    } else {
      x->setText(twoDecimals(count * unit.x));
      y->setText(twoDecimals(count * unit.y));
      length->setText(twoDecimals(std::hypot(unit.x, unit.y)));
    }
  };
  fillRow(l.numLatticeVectorsU, l.u, mUx, mUy, mLengthU);
  fillRow(l.numLatticeVectorsV, l.v, mVx, mVy, mLengthV);
  if (l.numLatticeVectorsU <= 0 || l.numLatticeVectorsV <= 0) mTheta->setText("N/A");
  else mTheta->setText(twoDecimals(angleBetween(l.u.x, l.u.y, l.v.x, l.v.y)));
  mOx->setText(twoDecimals(l.origin.x));
  mNumU->setText(QString::number(l.numLatticeVectorsU));
  mNumV->setText(QString::number(l.numLatticeVectorsV));
  if (l.OnGraph()) {
    mOy->setText("0");
    for (QWidget* w : {static_cast<QWidget*>(mVx), static_cast<QWidget*>(mVy), static_cast<QWidget*>(mOy),
                       static_cast<QWidget*>(mNumV)})
      w->setEnabled(false);
  } else {
    mOy->setText(twoDecimals(l.origin.y));
  }
  QLineEdit* shown[6] = {mUx, mUy, mVx, mVy, mOx, mOy};
  for (int i = 0; i < 6; ++i) mWritten[i] = shown[i]->text();
  connect(mUx, &QLineEdit::textEdited, this, &TEditLatticeDialog::editU);
  connect(mUy, &QLineEdit::textEdited, this, &TEditLatticeDialog::editU);
  connect(mVx, &QLineEdit::textEdited, this, &TEditLatticeDialog::editV);
  connect(mVy, &QLineEdit::textEdited, this, &TEditLatticeDialog::editV);
  connect(mOx, &QLineEdit::textEdited, this, &TEditLatticeDialog::editOrigin);
  connect(mOy, &QLineEdit::textEdited, this, &TEditLatticeDialog::editOrigin);
  connect(mNumU, &QLineEdit::textEdited, this, &TEditLatticeDialog::editNumU);
  connect(mNumV, &QLineEdit::textEdited, this, &TEditLatticeDialog::editNumV);
  // The vector fields hold the span of a handle, the count of cells times
  // one lattice vector: the tips say so, and the lengths and the angle
  // follow what is typed.
  const QString spanTip = QStringLiteral("The %1 handle: the vector %2 times the number of lattice vectors");
  for (QLineEdit* edit : {mUx, mUy}) edit->setToolTip(spanTip.arg("U", "u"));
  for (QLineEdit* edit : {mVx, mVy}) edit->setToolTip(spanTip.arg("V", "v"));
  for (QLineEdit* edit : {mUx, mUy, mVx, mVy, mNumU, mNumV})
    connect(edit, &QLineEdit::textEdited, this, &TEditLatticeDialog::showTypedVectors);
}

std::optional<FPoint> TEditLatticeDialog::typedVector(int row) const {
  const TLattice& l = *mLattice;
  QLineEdit* x = row == 0 ? mUx : mVx;
  QLineEdit* y = row == 0 ? mUy : mVy;
  QLineEdit* count = row == 0 ? mNumU : mNumV;
  const TVector& handle = row == 0 ? l.handleU : l.handleV;
  const FPoint& unit = row == 0 ? l.u : l.v;
  const int shownCount = row == 0 ? l.numLatticeVectorsU : l.numLatticeVectorsV;
  // A field whose text is still the one written stands for the unrounded
  // value behind it, as on OK; a disabled row shows the vector itself.
  auto component = [&](QLineEdit* edit, int index, double kept) -> std::optional<double> {
    if (!FieldEdited(mWritten[2 * row + index], edit->text())) return kept;
    return NumberOfText(edit->text());
  };
  const bool spans = shownCount > 0;
  const std::optional<double> vx = component(x, 0, spans ? handle.x : unit.x);
  const std::optional<double> vy = component(y, 1, spans ? handle.y : unit.y);
  const std::optional<int> n = WholeNumberOfText(count->text());
  if (!vx || !vy || !n) return std::nullopt;
  const double cells = *n >= 1 ? double(*n) : 1.0;
  return FPoint{*vx / cells, *vy / cells};
}

void TEditLatticeDialog::showTypedVectors() {
  const std::optional<FPoint> u = typedVector(0), v = typedVector(1);
  const std::optional<int> nU = WholeNumberOfText(mNumU->text()), nV = WholeNumberOfText(mNumV->text());
  auto showLength = [](QLabel* label, const std::optional<FPoint>& vector, const std::optional<int>& count) {
    if (!vector || !count) label->setText("-");
    else if (*count <= 0) label->setText("0");
    else label->setText(twoDecimals(std::hypot(vector->x, vector->y)));
  };
  showLength(mLengthU, u, nU);
  showLength(mLengthV, v, nV);
  if (!u || !v || !nU || !nV) mTheta->setText("-");
  else if (*nU <= 0 || *nV <= 0) mTheta->setText("N/A");
  else mTheta->setText(twoDecimals(angleBetween(u->x, u->y, v->x, v->y)));
}

void TEditLatticeDialog::accept() {
  // Only the groups the user typed into are read; each must hold numbers
  // (whole numbers of the counts' range for the counts).
  struct Check {
    bool edited;
    QLineEdit* edit;
    const char* name;
    bool whole;
  };
  const Check checks[] = {{mUEdited, mUx, "U: dX", false},         {mUEdited, mUy, "U: dY", false},
                          {mVEdited, mVx, "V: dX", false},         {mVEdited, mVy, "V: dY", false},
                          {mOriginEdited, mOx, "Origin X", false}, {mOriginEdited, mOy, "Origin Y", false},
                          {mNumUEdited, mNumU, "Number of lattice vectors (U)", true},
                          {mNumVEdited, mNumV, "Number of lattice vectors (V)", true}};
  for (const Check& c : checks) {
    if (!c.edited || !c.edit->isEnabled()) continue;
    const QString text = c.edit->text();
    const bool holds = c.whole ? WholeNumberOfText(text).has_value() : NumberOfText(text).has_value();
    if (!holds) {
      PutMessage(NotANumberMessage({0, c.name, nullptr, c.whole}, text));
      c.edit->setFocus();
      return;
    }
    if (c.whole) {
      const int n = *WholeNumberOfText(text);
      if (n < INT16_MIN || n > INT16_MAX) {
        PutMessage(QString("%1 is out of range: \"%2\"%3").arg(c.name, text.trimmed(), AllowedRange(INT16_MIN, INT16_MAX)));
        c.edit->setFocus();
        return;
      }
    }
  }
  // Within a group typed into, a field whose text is still the one written
  // keeps the unrounded value behind its two decimals.
  TLattice& l = *mLattice;
  QLineEdit* shown[6] = {mUx, mUy, mVx, mVy, mOx, mOy};
  double* values[6] = {&l.handleU.x, &l.handleU.y, &l.handleV.x, &l.handleV.y, &l.origin.x, &l.origin.y};
  const bool groups[6] = {mUEdited, mUEdited, mVEdited, mVEdited, mOriginEdited, mOriginEdited};
  for (int i = 0; i < 6; ++i) {
    if (!groups[i] || !shown[i]->isEnabled() || !FieldEdited(mWritten[i], shown[i]->text())) continue;
    *values[i] = double(float(*NumberOfText(shown[i]->text())));
  }
  if (mNumUEdited) l.numLatticeVectorsU = int16_t(*WholeNumberOfText(mNumU->text()));
  if (mNumVEdited && mNumV->isEnabled()) l.numLatticeVectorsV = int16_t(*WholeNumberOfText(mNumV->text()));
  QDialog::accept();
}

// ---- Fit Lattice -----------------------------------------------------------------------------

TRefineLatticeDialog::TRefineLatticeDialog(RefineLatticeRecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName("TRefineLatticeDialog");
  setWindowTitle("Dialog");
  resize(371, 221);
  auto* column = new QVBoxLayout(this);
  auto* group = new QGroupBox("Initial Estimate for Lattice", this);
  group->setObjectName("groupBox");
  column->addWidget(group);
  auto* sides = new QHBoxLayout(group);
  auto* vectors = new QVBoxLayout();
  vectors->setObjectName("verticalLayout");
  vectors->addWidget(label(group, "label", "Lattice Vectors"));
  auto pairRow = [&](const char* layoutName, const char* l1, const char* t1, const char* f1, QLineEdit*& e1,
                     const char* l2, const char* t2, const char* f2, QLineEdit*& e2, QBoxLayout* into) {
    auto* row = new QHBoxLayout();
    row->setObjectName(layoutName);
    QLabel* a = label(group, l1, t1);
    row->addWidget(a);
    row->addWidget(e1 = field(group, f1));
    a->setBuddy(e1);
    if (l2 != nullptr) {
      QLabel* b = label(group, l2, t2);
      row->addWidget(b);
      row->addWidget(e2 = field(group, f2));
      b->setBuddy(e2);
    }
    into->addLayout(row);
  };
  QLineEdit* unused = nullptr;
  pairRow("horizontalLayout_3", "label_5", "Ux", "ux", mUx, "label_9", "Vx", "vx", mVx, vectors);
  pairRow("horizontalLayout_4", "label_8", "Uy", "uy", mUy, "label_10", "Vy", "vy", mVy, vectors);
  sides->addLayout(vectors);
  auto* originColumn = new QVBoxLayout();
  originColumn->setObjectName("verticalLayout_2");
  originColumn->addWidget(label(group, "label_2", "Origin"));
  pairRow("horizontalLayout", "label_3", "X:", "ox", mOx, nullptr, nullptr, nullptr, unused, originColumn);
  pairRow("horizontalLayout_2", "label_4", "Y:", "oy", mOy, nullptr, nullptr, nullptr, unused, originColumn);
  sides->addLayout(originColumn);
  auto* toleranceRow = new QHBoxLayout();
  QLabel* toleranceLabel =
      label(this, "label_7",
            "Tolerance in distance away from \nlattice point (fraction of lattice \nconstant) for peak to be used:");
  toleranceLabel->setWordWrap(true);
  toleranceRow->addWidget(toleranceLabel, 1);
  toleranceRow->addWidget(mTolerance = field(this, "tolerance", 90));
  toleranceLabel->setBuddy(mTolerance);
  column->addLayout(toleranceRow);
  column->addWidget(okCancel(this));
  for (QWidget* w : findChildren<QWidget*>()) SetFormFontSize(w, 13);
  // Six significant digits in exponent form still show whole.
  for (QLineEdit* e : {mUx, mUy, mVx, mVy, mOx, mOy}) SetMinimumFieldWidth(e, "-1.23457e+06");
  setTabOrder(mTolerance, mUx);
  setTabOrder(mUx, mUy);
  setTabOrder(mUy, mVx);
  setTabOrder(mVx, mVy);
  setTabOrder(mVy, mOx);
  setTabOrder(mOx, mOy);

  const TLattice& l = record->lattice;
  auto g = [](double value) { return QString::number(value, 'g', 6); };
  mUx->setText(g(l.u.x));
  mUy->setText(g(l.u.y));
  mVx->setText(g(l.v.x));
  mVy->setText(g(l.v.y));
  mOx->setText(g(l.origin.x));
  mOy->setText(g(l.origin.y));
  mTolerance->setText(g(record->tolerance));
  QLineEdit* fields[7] = {mUx, mUy, mVx, mVy, mOx, mOy, mTolerance};
  for (int i = 0; i < 7; ++i) mWritten[i] = fields[i]->text();
}

void TRefineLatticeDialog::accept() {
  if (!FieldsHoldNumbers(this, {{"ux", "Ux"},
                                {"uy", "Uy"},
                                {"vx", "Vx"},
                                {"vy", "Vy"},
                                {"ox", "Origin X"},
                                {"oy", "Origin Y"},
                                {"tolerance", "Tolerance"}}))
    return;
  // Each field typed into is read in single precision; the others keep the
  // record's value behind the rounded text they show.
  QLineEdit* fields[7] = {mUx, mUy, mVx, mVy, mOx, mOy, mTolerance};
  TLattice& l = mRecord->lattice;
  double* values[6] = {&l.u.x, &l.u.y, &l.v.x, &l.v.y, &l.origin.x, &l.origin.y};
  for (int i = 0; i < 7; ++i) {
    if (!FieldEdited(mWritten[i], fields[i]->text())) continue;
    const float typed = float(*NumberOfText(fields[i]->text()));
    if (i < 6) *values[i] = typed;
    else mRecord->tolerance = typed;
  }
  QDialog::accept();
}

// ---- equivalent cells ------------------------------------------------------------------------

TSelectLatticeDialog::TSelectLatticeDialog(QList<TLattice*>& lattices, QWidget* parent) : QDialog(parent) {
  setObjectName("TSelectLatticeDialog");
  setWindowTitle("Select Lattice");
  resize(385, 266);
  auto* column = new QVBoxLayout(this);
  mTable = new QTableWidget(int(lattices.size()), 6, this);
  mTable->setObjectName("tableWidget");
  mTable->horizontalHeader()->setDefaultSectionSize(56);
  mTable->setHorizontalHeaderLabels({"#", "Ux,Uy", "Vx,Vy", "|U|", "|V|", "Angle"});
  mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  mTable->setSelectionMode(QAbstractItemView::SingleSelection);
  mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int i = 0; i < int(lattices.size()); ++i) {
    const TLattice* l = lattices[i];
    const QString texts[6] = {
        QString::number(i + 1),
        QString::asprintf("%.0f,%.0f", l->u.x, l->u.y),
        QString::asprintf("%.0f,%.0f", l->v.x, l->v.y),
        QString::asprintf("%.0f", std::hypot(l->u.x, l->u.y)),
        QString::asprintf("%.0f", std::hypot(l->v.x, l->v.y)),
        QString::asprintf("%.0f", angleBetween(l->u.x, l->u.y, l->v.x, l->v.y)),
    };
    for (int c = 0; c < 6; ++c) mTable->setItem(i, c, new QTableWidgetItem(texts[c]));
  }
  mTable->setCurrentCell(-1, -1);
  column->addWidget(mTable);
  column->addWidget(okCancel(this));
}

int TSelectLatticeDialog::GetSelectedLattice() const {
  const QList<QTableWidgetItem*> chosen = mTable->selectedItems();
  return chosen.isEmpty() ? -1 : mTable->currentRow();
}

// ---- installation ----------------------------------------------------------------------------

void InstallLatticeDialogs() {
  LatticeDialogs dialogs = GetLatticeDialogs();
  dialogs.edit = [](TLattice* lattice, QWidget* parent) {
    TEditLatticeDialog dialog(lattice, parent);
    return dialog.exec() == QDialog::Accepted;
  };
  dialogs.select = [](QList<TLattice*>& lattices, QWidget* parent) {
    TSelectLatticeDialog dialog(lattices, parent);
    if (dialog.exec() != QDialog::Accepted) return -1;
    return dialog.GetSelectedLattice();
  };
  dialogs.refine = [](RefineLatticeRecord* record, const char* title, QWidget* parent) {
    TRefineLatticeDialog dialog(record, parent);
    if (title != nullptr) dialog.setWindowTitle(title);
    return dialog.exec() == QDialog::Accepted;
  };
  SetLatticeDialogs(dialogs);
}
