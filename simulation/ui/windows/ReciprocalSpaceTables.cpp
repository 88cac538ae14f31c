#include "simulation/ui/windows/ReciprocalSpaceTables.h"

#include <QHeaderView>
#include <QTableView>

#include <cmath>

#include "core/numeric/Messages.h"
#include "crystal/TCrystal.h"
#include "image/microscope/ElectronWavelength.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/windows/TableTextFile.h"

namespace {

const char* const kReflectionColumns[5] = {"h k l", "d[A]]", "g[1/A]", "S.F.", "Ex.[A]]"};

QString IndexText(const TVector& v) {
  return QString::asprintf("%3d%3d%3d", int(v.x), int(v.y), int(v.z));
}

TCrystal* CopyOfSourceCrystal(TSpecimen* specimen) {
  if (specimen && specimen->mCrystal) return new TCrystal(specimen->mCrystal);
  return specimen ? new TCrystal(static_cast<TCrystal*>(specimen)) : new TCrystal();
}

}  // namespace

// ---- the reflection table ----

TReciprocalSpaceTable::TReciprocalSpaceTable(TSpecimen* specimen, float kiloVolts, float gMax) : TTable(nullptr) {
  mCrystal = CopyOfSourceCrystal(specimen);
  mSpecimen = specimen ? new TSpecimen(specimen) : nullptr;
  mVoltage = kiloVolts;
  mWavelength = float(ElectronWavelength(kiloVolts));
  SetColWidth(80);
  SetRowHeight(16);
  mGMax = gMax;
  SetTitle(QStringLiteral("Reciprocal Space Data"));
  Create();
}

TReciprocalSpaceTable::~TReciprocalSpaceTable() {
  delete mSpecimen;
  delete mCrystal;
}

void TReciprocalSpaceTable::Create() {
  const TCrystal& scatterer = mSpecimen ? static_cast<const TCrystal&>(*mSpecimen) : *mCrystal;
  ReflectionList list = ListReflections(*mCrystal, scatterer, mVoltage, mGMax);
  mRows = std::move(list.rows);
  mLeftOut = list.leftOut;
  if (mLeftOut > 0)
    Report(QString::asprintf("Reciprocal space table: the %d reflections of smallest |g| are listed; %lld more "
                             "lattice points with |g| <= %.2f 1/A were left out\n",
                             kMaxReflectionRows, static_cast<long long>(mLeftOut), double(mGMax)));
  createTableContent(int(mRows.size()), 5);
  for (int c = 0; c < 5; ++c) SetColLabel(c + 1, kReflectionColumns[c]);
  SortByGVector();
  mSortKey = 0;
  fillRows("%3d");
  // A click on a row header re-sorts (row 2: |g|, row 3: |F|, row 4: ξ).
  connect(TableView()->verticalHeader(), &QHeaderView::sectionClicked, this, &TTable::columnHeaderClicked,
          Qt::UniqueConnection);
}

void TReciprocalSpaceTable::fillRows(const char* rowLabelFormat) {
  mCellTexts.assign(mRows.size(), QStringList());
  for (size_t r = 0; r < mRows.size(); ++r) {
    const ReflectionRow& row = mRows[r];
    QStringList& texts = mCellTexts[r];
    texts << IndexText(row.hkl) << QString::asprintf("%.2f", double(row.spacing))
          << QString::asprintf("%.2f", double(row.length)) << QString::asprintf("%.2f", double(row.structureFactor))
          << QString::asprintf("%.0f", double(row.extinctionDistance));
    SetRowLabel(int(r) + 1, QString::asprintf(rowLabelFormat, int(r) + 1).toLatin1().constData());
    for (int c = 0; c < 5; ++c) setText(int(r), c, texts[c]);
  }
}

void TReciprocalSpaceTable::SortByColumn(int key) {
  if (key > 0) ClickInColLabel(key);
}

void TReciprocalSpaceTable::ClickInColLabel(int key) {
  if (key <= 0 || key - 1 == mSortKey) return;
  mSortKey = key - 1;
  switch (key) {
  case 1: SortByGVector(); break;
  case 2: SortByStructureFactor(); break;
  case 3: SortByExtinctionDistance(); break;
  default: break;
  }
  fillRows("%d");
}

bool TReciprocalSpaceTable::SaveContent(const char* path) {
  return SaveContent(QString::fromLatin1(path ? path : ""));
}

bool TReciprocalSpaceTable::SaveContent(const QString& path) {
  QByteArray out = "Reflection";
  char label[256];
  for (int c = 1; c <= 5; ++c) {
    GetColLabel(c, label);
    out += '\t';
    out += label;
  }
  out += '\n';
  for (size_t r = 0; r < mCellTexts.size(); ++r) {
    GetRowLabel(int(r) + 1, label);
    out += label;
    for (const QString& text : mCellTexts[r]) {
      out += '\t';
      out += text.toLatin1();
    }
    out += '\n';
  }
  return WriteTableText(path, out);
}

// ---- the angle table ----

TReciprocalAngleTable::TReciprocalAngleTable(TSpecimen* specimen) : TTable(64, 64, 60, 24, nullptr) {
  mCrystal = CopyOfSourceCrystal(specimen);
  mSpecimen = specimen ? new TSpecimen(specimen) : nullptr;
  SetTitle(QStringLiteral("Angles Between Reflections"));
  Create();
}

TReciprocalAngleTable::~TReciprocalAngleTable() {
  delete mSpecimen;
  delete mCrystal;
}

void TReciprocalAngleTable::SortByGVector() {
  ShellSort(
      int(mReflections.size()),
      [this](int a, int b) { return mReflections[size_t(a)].length > mReflections[size_t(b)].length; },
      [this](int a, int b) { std::swap(mReflections[size_t(a)], mReflections[size_t(b)]); });
}

void TReciprocalAngleTable::Create() {
  const TCrystal& scatterer = mSpecimen ? static_cast<const TCrystal&>(*mSpecimen) : *mCrystal;
  // ShellReflections sorts them by |g| already.
  mReflections = ShellReflections(*mCrystal, scatterer, 64, true, [](float magnitude) { return magnitude > 0.001f; });
  mCellTexts.assign(64 * 64, QString());
  const int n = Count();
  for (int r = 0; r < n; ++r) {
    const QByteArray label = IndexText(mReflections[size_t(r)].hkl).toLatin1();
    SetRowLabel(r + 1, label.constData());
    SetColLabel(r + 1, label.constData());
    for (int s = 0; s < n; ++s) {
      const ReflectionOfLength& a = mReflections[size_t(r)];
      const ReflectionOfLength& b = mReflections[size_t(s)];
      const QString text = r == s ? QStringLiteral("0")
                                  : QString::asprintf("%.2f", double(AngleBetweenReflections(*mCrystal, a.hkl, b.hkl,
                                                                                             a.length, b.length)));
      mCellTexts[size_t(r) * 64 + size_t(s)] = text;
      setText(r, s, text);
    }
  }
}

bool TReciprocalAngleTable::SaveContent(const char* path) {
  return SaveContent(QString::fromLatin1(path ? path : ""));
}

bool TReciprocalAngleTable::SaveContent(const QString& path) {
  QByteArray out;
  char label[256];
  if (HasColumnLabels()) {
    if (HasRowLabels()) out += "col/row";
    for (int c = 1; c <= 64; ++c) {
      GetColLabel(c, label);
      out += '\t';
      out += label;
    }
    out += '\n';
  }
  for (int r = 0; r < 64; ++r) {
    if (HasRowLabels()) {
      GetRowLabel(r + 1, label);
      out += label;
    }
    for (int c = 0; c < 64; ++c) {
      out += '\t';
      out += mCellTexts[size_t(r) * 64 + size_t(c)].toLatin1();
    }
    out += '\n';
  }
  return WriteTableText(path, out);
}
