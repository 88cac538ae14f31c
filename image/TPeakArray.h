#pragma once
// The peaks of a peak list as parallel arrays, one entry per peak, so that
// lattice filters, sorts, fits, tables and files can work on them by index.
// Mostly a short-lived copy of a list; it is also a drawable object
// ('pkar') that can stand in a window with its own markers.
//
// Entry i of every buffer belongs to the same peak; whatever moves, drops
// or reorders entries does so in all eight buffers together. Positions are
// single precision here.
//
// The lattice-point rule (KeepPeaksAtLatticePoints and
// RemovePeaksAtLatticePoints), in single precision, with d the offset of an
// entry from the lattice origin and frac(q) = |q - round(q)|:
// - over a graph window: q = dx / ax;
// - a lattice with extent along both vectors (both counts above 0): the
//   entry's lattice coordinates s, t; both fractions count;
// - extent along the first vector only: a row of points along a; q along
//   its larger component, and the entry must lie within 3 pixels across the
//   row;
// - otherwise the row along b, likewise.
// Keep keeps the entries whose fractions are all below the tolerance (and
// that lie in the band); Remove keeps those with some fraction above it (or
// outside the band). An entry exactly at the tolerance is dropped by both.
// A degenerate lattice (parallel or zero vectors, non-finite values) is
// refused: nothing changes and the filter returns false.
//
// Interface thread only.

#include <QPoint>
#include <cstdint>
#include <vector>

#include "core/drawing/TObject.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/SortDirection.h"

class QContextMenuEvent;
class QPainter;
class QString;
class TImage;
class TLattice;
class TPeakList;

class TPeakArray : public TObject {
public:
  // n entries, all zero.
  explicit TPeakArray(int n);
  // The peaks of the list from index 0 that are not rejected (mark 2) and,
  // with a rectangle, lie in it; list order.
  TPeakArray(TPeakList* list, TRect* rect);
  // The entries of another array (those in the rectangle, when one is given).
  TPeakArray(TPeakArray* other, TRect* rect);
  ~TPeakArray() override = default;

  // Sorts by value: decreasing for direction 1, increasing for 0; any other
  // direction leaves the array alone. Equal values keep no guaranteed order.
  void Sort(SortDirection direction);
  // The lattice filters (see above); the survivors are packed to the front
  // in their old order.
  bool KeepPeaksAtLatticePoints(TLattice* lattice, float tolerance);
  bool RemovePeaksAtLatticePoints(TLattice* lattice, float tolerance);
  // One log line per entry, numbered from 1.
  void Report();
  // For a complex image only: the modulus and phase of the pixel at each
  // entry's rounded position, one log line per entry.
  void CreateArgandPlot();

  void Draw(QPainter& painter) override;
  bool InObject(QPoint& p) override;
  void SetWindow(TObjectWindow* window) override;
  TObject* Copy() override;

  // The image of the window or image view holding the array, or null.
  TImage* GetImage() const;

  // ---- files (PeakFiles.h) ----
  // Writes the entries in the file kind (PeakFileType) after completing the
  // path; false when nothing was written.
  bool Save(const QString& path, int32_t kind);
  // Ask for the file (text: "Peaks.txt"; structure file: "untitled.at").
  bool SaveAsTextFile();
  bool SaveAsQuorixFile();

  // ---- commands of the context menu (PeakListCommands.cpp) ----
  void setRawPeaks();
  void fitParabolicPeaks();
  void fitGaussianPeaks();
  void fitGaussianPeaksShowTable();
  void showPeaksInTable();
  bool contextMenuEvent(QContextMenuEvent* event) override;

  // Drops entry i from every buffer (i in range).
  void RemoveEntry(int i);

  uint32_t peaksAreMinima = 0;
  int32_t count = 0;
  std::vector<float> x;
  std::vector<float> y;
  std::vector<float> background;
  std::vector<float> quality;
  std::vector<float> value;
  std::vector<int32_t> h;
  std::vector<int32_t> k;
  std::vector<int32_t> group;

private:
  void resize(int n);
  // Keeps the first n entries of every column.
  void truncate(int n);
  void append(float px, float py, float pbackground, float pquality, float pvalue, int32_t ph, int32_t pk,
              int32_t pgroup);
  void swapEntries(int i, int j);
  void moveEntry(int from, int to);
  bool filterByLattice(TLattice* lattice, float tolerance, bool keep);
  void fitGaussians(bool showTable);
};

// The image a drawn object over a window or image view belongs to: the
// window's image (a graph window's data image), or the image an image view
// shows; null without one.
TImage* OverlayImage(const TObject* object);
