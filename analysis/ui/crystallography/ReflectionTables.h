#pragma once
// The reflection tables of crystallographic image processing, in order of
// d* with symmetry-related reflections kept together:
//   TCrystalDiffractionDataTable  the Fourier components [h,k] of a crystal
//                                 image's peak set, with d*, d, amplitude and
//                                 phase (seventeen-group numbering);
//   TDiffractionDataTable         the spots of a symmetrised diffraction
//                                 pattern, amplitude the square root of the
//                                 spot value, with the Include and Use Phase
//                                 flags (22-setting numbering).
// Each copies what it shows when it is built and saves from its own rows.
// Interface thread only.

#include <QString>

#include "analysis/crystallography/TableReflections.h"
#include "gui/TTable.h"

class TDiffractionPeaks;

class TCrystalDiffractionDataTable : public TTable {
  Q_OBJECT
public:
  // planeGroup 1 to 17. Shown.
  TCrystalDiffractionDataTable(const char* title, TDiffractionPeaks* peaks, short planeGroup);
  bool SaveContent(const QString& path) override;
  using TTable::SaveContent;
  const TableReflections& Reflections() const { return mList; }

  // The listed components of a peak set, in listing order, grouped.
  static TableReflections List(const TDiffractionPeaks& peaks, int planeGroup);

private:
  TCrystalDiffractionDataTable(const char* title, TableReflections list, short planeGroup);
  TableReflections mList;
  int16_t mPlaneGroup;
};

class TDiffractionDataTable : public TTable {
  Q_OBJECT
public:
  // setting 1 to 22. Shown.
  TDiffractionDataTable(const char* title, TDiffractionPeaks* peaks, short setting, bool useFriedelSymmetry);
  bool SaveContent(const QString& path) override;
  using TTable::SaveContent;
  const TableReflections& Reflections() const { return mList; }

  static TableReflections List(const TDiffractionPeaks& peaks, int setting, bool useFriedelSymmetry);

private:
  TDiffractionDataTable(const char* title, TableReflections list, short setting);
  TableReflections mList;
  int16_t mSetting;
};
