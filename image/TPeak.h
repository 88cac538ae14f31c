#pragma once
// The 2-D peak record, the option set of peak motifs, and the peak list that
// is drawn over an image, an image view or a graph.
//
// A peak list keeps its peaks newest first: both forms of AddPeak put the
// peak at index 0, so every index shifts by one when a peak is added, and
// every rebuild from another list or from a peak array (copy, SetPeaks, the
// lattice filters) reverses the order of what it reads.
//
// Messages: as a listener the list answers dlPk (delete the peak at an index),
// slPk (select the peak at an index, -1 for none) and sRow (select the peak
// of a table row counted from 1); through its own commander it sends dlPk when
// a peak is Alt-clicked away, slPk and sRow when the user picks a peak, and
// EPks after the editing commands of its context menu.
//
// Interface thread only.

#include <QPoint>
#include <QPointF>
#include <cstdint>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"
#include "core/messaging/FourCharCode.h"

class QContextMenuEvent;
class QPainter;
class QString;
class TArray;
class TImage;
class TLattice;
class TPeakArray;
class TSelection;

// The peak-list messages.
constexpr unsigned long long kDeletePeakMessage = MessageId("dlPk");
constexpr unsigned long long kSelectPeakMessage = MessageId("slPk");
constexpr unsigned long long kSelectRowMessage = MessageId("sRow");
constexpr unsigned long long kPeaksEditedMessage = MessageId("EPks");

// One peak of an image (x the column, y the row, in pixels) or of a graph (x
// counted in samples of the graph's data, value the ordinate).
class TPeak {
public:
  TPeak(double px, double py, float pvalue) : x(px), y(py), value(pvalue) { color = RGBred; }
  // Copies carry every field but the selection: a copy is never the
  // selected peak of the list it lands in.
  TPeak(const TPeak& other);
  TPeak& operator=(const TPeak& other);

  double x = 0.0;
  double y = 0.0;
  float value = 0.0f;
  int32_t h = 0;          // lattice indices along the first and second vector
  int32_t k = 0;
  int32_t group = 0;      // 0: in no group
  float background = 0.0f;
  float quality = 1.0f;
  float width = 1.0f;     // the fitted width of a Gaussian fit
  bool selected = false;
  int32_t mark = 0;       // 0 none, 1 accepted, 2 rejected
  TRGBColor color;
};

// The options of peak motifs and of the diffraction-peak criteria.
struct TPeakMotifOptions {
  TPeakMotifOptions() = default;

  float peakSaturation = 254.9f;
  float displacementTolerance = 20.0f;  // pixels
  float motifBaseLevel = 4.0f;
  float motifSize = 0.75f;              // fraction of the lattice cell
  float maskSize = 0.75f;               // fraction of the lattice cell
  float censorValue = 4.685f;           // bi-weight tuning constant
  int32_t iterations = 15;
  bool quadraticLattice = false;
  bool cubicLattice = false;
  bool zeroAtOrigin = false;
  bool biWeights = true;
  uint32_t intensityMethod = 1;
  uint32_t peakCriteria = 1;
  bool useAllSpots = false;
};

class TPeakList : public TObject, public TListener, public TCommander {
public:
  TPeakList();
  // An unselected copy: the source's marker settings, minima flag and
  // snapping, and copies of its peaks read from index 0 (so in reverse).
  explicit TPeakList(TPeakList* source);
  // The entries of the array in array order, each added at the front; unless
  // keepAll, entries with h = k = 0 are left out.
  TPeakList(TPeakArray* array, bool keepAll);
  ~TPeakList() override;
  TPeakList(const TPeakList&) = delete;
  TPeakList& operator=(const TPeakList&) = delete;

  // ---- peaks ----
  // A copy of the peak, unselected, at the front.
  void AddPeak(TPeak& peak);
  // The peak itself at the front; the list takes ownership.
  void AddPeak(TPeak* peak);
  // The peak at index, or null.
  TPeak* GetPeak(int index) const;
  // The first peak from index 0 within 4 pixels of the point in x and in y.
  TPeak* GetPeak(QPoint& p) const;
  // The first peak with lattice indices (h, k).
  TPeak* GetPeak(int h, int k) const;
  // The index of the first peak within 5 pixels in x and in y, or -1.
  int GetNumberedPeak(QPoint& p) const;
  int NumberOfPeaks() const { return count; }
  // Unlink and delete one peak; the selected index keeps naming the
  // selected peak (-1 when that one went).
  void RemovePeak(int index);
  void RemovePeak(TPeak* peak);
  // Removes the first peak within 4 pixels in x and y and sends dlPk with
  // its index (when someone listens); true when a peak went.
  bool RemovePeak(QPoint& p);
  void RemoveAllPeaks();
  // All peaks replaced by the array's entries (x, y, value, h, k, group), in
  // reverse array order, red, unmarked and unselected.
  void SetPeaks(TPeakArray* array);
  // Clears every peak's flag; the selected index stays.
  void deselectAllPeaks();
  // One log line per peak from index 0, numbered from 1.
  void Report();

  // ---- filters ----
  // Keep (remove) the peaks at the lattice's points within the tolerance,
  // a fraction of a lattice period; rejected peaks (mark 2) leave the list
  // and the survivors come back reversed. A degenerate lattice (parallel
  // or zero vectors) is refused with a message and the list is unchanged;
  // false then.
  bool KeepPeaksAtLatticePoints(TLattice* lattice, float tolerance);
  bool RemovePeaksAtLatticePoints(TLattice* lattice, float tolerance);
  // Delete the peaks whose image position the selection holds (does not
  // hold), in the selection's own coordinates; the survivors keep their
  // order. Nothing happens without a selection.
  void RemovePeaksInside(TSelection* selection);
  void RemovePeaksOutside(TSelection* selection);

  // ---- unit cell ----
  // Writes the instructions to the log and selects the list: the next clicks
  // on peaks collect the origin, the ends of the vectors A and B and then
  // atoms, until a click on the selected peak ends the collection with the
  // cell report.
  void StartUnitCellDefinition();

  // ---- files (PeakFiles.h): through a peak array of the whole list ----
  bool Save(const QString& path, int32_t kind);
  bool SaveAsTextFile();
  bool SaveAsQuorixFile();

  // ---- commands of the context menu (PeakListCommands.cpp) ----
  // Each peak to the highest of the 3 × 3 pixels about it (3 samples on a
  // graph).
  void setRawPeaks();
  // Then to the vertex of the parabolas through its neighbours; a peak that
  // would move by more than 1 pixel keeps its place.
  void fitParabolicPeaks();
  // Gaussian fits of every peak (a profile fit on a graph window); with the
  // table, row r of the table and peak r of the list select each other.
  void fitGaussianPeaks();
  void fitGaussianPeaksShowTable();
  // Elliptical Gaussians (complex ones on the complex image itself).
  void fitEllipticalPeaks(bool complexModel, bool showTable);
  void removePeaksOutsideSelection();
  void removePeaksInsideSelection();
  void removePeaksAwayFromLattice();
  void removePeaksOnLattice();
  void showPeaksInTable();
  // A graph of the number of peaks against their height ("Histogram of Peaks").
  void createHistogram();
  // The log lines of the complex values at the peaks: modulus and phase
  // (radius -1) or the mean real and imaginary parts within the radius.
  void CreateArgandPlot(int radius);
  // The lattice the lattice filters use: the first of the window (on a graph
  // window its own), or null.
  TLattice* FindLattice() const;
  bool contextMenuEvent(QContextMenuEvent* event) override;

  // ---- TObject ----
  void Draw(QPainter& painter) override;
  bool InObject(QPoint& p) override;
  bool mousePressEvent(QMouseEvent* event, int flags) override;
  void SetWindow(TObjectWindow* window) override;
  TObject* Copy() override;

  // ---- TListener ----
  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;

  // The image the peaks belong to: the image of the window (on a graph
  // window its data image) or of the image view holding the list; null
  // without one.
  TImage* GetImage() const;
  // Whether the list lies over a graph window.
  bool OnGraph() const;

  bool peaksAreMinima = false;
  float minValue = 0.0f;
  float maxValue = 0.0f;
  int32_t markerStyle = 1;  // 0 square, 1 cross, else circle
  int32_t markerSize = 3;   // half size: image pixels, on a graph window pixels
  TRGBColor markerColor;
  // Draw each peak in its own colour (the peak types of the aberration
  // analysis) instead of markerColor.
  bool drawPeakColors = false;
  bool snapToMaxima = true;
  bool collectingCell = false;
  std::vector<TPeak> cellPeaks;
  int32_t count = 0;
  int32_t selectedIndex = -1;

private:
  struct Node {
    TPeak* peak;
    Node* next;
  };
  // Selects the peak at index (or none for -1), clearing the old one.
  void selectPeakAt(int index);
  // The slPk / sRow rule: a pick of the selected peak deselects it.
  void togglePeakSelection(int index);
  void clearSelectedPeak();
  void recomputeExtremes();
  bool filterByLattice(TLattice* lattice, float tolerance, bool keep);
  void removeBySelection(TSelection* selection, bool inside);
  // Where a peak lies in window pixels (exact).
  QPointF windowPosition(const TPeak& peak);
  // A peak added by hand at a point of the image (on a graph, of its data);
  // false when the point lies outside.
  bool addPeakByHand(const QPointF& place);
  // The selected index follows the peaks when one is removed.
  void peakRemovedAt(int index);
  void collectCellPeak(const TPeak& peak);
  void finishUnitCell();
  // Adds an annotation over the window (none on an image view).
  void addCellAnnotation(TObject* annotation);
  void broadcastIndex(unsigned long long id, int value);
  void fitGaussians(bool showTable);
  // Takes the fitted peaks: field by field when as many, else rebuilt.
  void takeFittedPeaks(TPeakList* fitted);
  // A fit's result: the fitted copy's peaks taken over and the table
  // (a PeakTableLayout kind, named tableName) shown or dropped; both go.
  void adoptFit(TPeakList* copy, TArray* table, bool showTable, int tableKind, const char* tableName);

  Node* first = nullptr;
  // The node last read by GetPeak(int), for reading in index order.
  mutable Node* mCursorNode = nullptr;
  mutable int mCursorIndex = 0;
  std::vector<TObject*> mCellAnnotations;
  bool mBroadcasting = false;
};
