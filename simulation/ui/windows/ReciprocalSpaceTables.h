#pragma once
// The reciprocal-space tables of a specimen, both snapshots that copy the
// specimen and its crystal when built and never look at the document again:
// TReciprocalSpaceTable lists every reflection up to a maximum |g| with its
// spacing, |g|, structure factor and extinction distance at the document's
// voltage (ReciprocalSpace.h computes them); TReciprocalAngleTable shows the
// angles between the 64 lowest-order reflections. Both save their texts as
// TAB-separated text.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "gui/TTable.h"
#include "simulation/specimen/ReciprocalSpace.h"

class TCrystal;
class TSpecimen;

class TReciprocalSpaceTable : public TTable {
  Q_OBJECT

public:
  // Copies the specimen and its crystal, computes the list and fills the
  // table (titled "Reciprocal Space Data"); not shown.
  TReciprocalSpaceTable(TSpecimen* specimen, float kiloVolts, float gMax);
  ~TReciprocalSpaceTable() override;

  void Create();
  // The stored orders (the cells are not rewritten).
  void SortByGVector() { SortReflections(mRows, 1); }
  void SortByStructureFactor() { SortReflections(mRows, 2); }
  void SortByExtinctionDistance() { SortReflections(mRows, 3); }

  // A click on the row header of row key + 1 (the window connects the row
  // header to columnHeaderClicked): keys 1, 2, 3 sort by |g|, |F|, ξ and
  // rewrite the rows; the order last chosen is not sorted again.
  void SortByColumn(int key) override;
  void ClickInColLabel(int key) override;
  // "Reflection" and the column labels, then one line per row in the
  // stored order; false when the file cannot be written (no message).
  bool SaveContent(const char* path) override;
  bool SaveContent(const QString& path) override;

  const std::vector<ReflectionRow>& Rows() const { return mRows; }
  int SortKey() const { return mSortKey; }
  int64_t LeftOut() const { return mLeftOut; }
  float Wavelength() const { return mWavelength; }

private:
  void fillRows(const char* rowLabelFormat);

  TCrystal* mCrystal = nullptr;    // owned copy
  TSpecimen* mSpecimen = nullptr;  // owned copy
  float mVoltage = 0.0f;
  float mWavelength = 0.0f;
  float mGMax = 0.0f;
  std::vector<ReflectionRow> mRows;
  std::vector<QStringList> mCellTexts;
  int64_t mLeftOut = 0;
  int32_t mSortKey = 0;  // the key of the last sort minus one
};

class TReciprocalAngleTable : public TTable {
  Q_OBJECT

public:
  // Copies the specimen and its crystal and fills the 64 by 64 table
  // (titled "Angles Between Reflections"); not shown.
  explicit TReciprocalAngleTable(TSpecimen* specimen);
  ~TReciprocalAngleTable() override;

  void Create();
  void SortByGVector();
  // "col/row" and the column labels, then every row with its label and the
  // cell texts (empty beyond the reflections found).
  bool SaveContent(const char* path) override;
  bool SaveContent(const QString& path) override;

  int Count() const { return int(mReflections.size()); }
  const std::vector<ReflectionOfLength>& Reflections() const { return mReflections; }

private:
  TCrystal* mCrystal = nullptr;    // owned copy
  TSpecimen* mSpecimen = nullptr;  // owned copy
  std::vector<ReflectionOfLength> mReflections;
  std::vector<QString> mCellTexts;  // 64 x 64, row-major
};
