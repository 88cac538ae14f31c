#pragma once
// The 3-D model of the flux maxima of a back-propagated exit wave: its 3-D
// peaks and, for each peak, a list of short cylinders ("slices"), one per
// section in which the maximum is strong enough, whose radius shrinks as the
// value falls away from the peak value. Built from 3-D peaks and filled by
// SetSlices, or built empty, filled by AddSlice and finished by SetColors;
// either leaves the peaks in fractions of the volume. It draws itself into
// the current OpenGL context; its window (the 3-D windows' TBigBangWindow)
// is opened through an opener those windows install.

#include <array>
#include <memory>
#include <vector>

#include "core/drawing/Colors.h"
#include "core/drawing/ObjectLists.h"
#include "core/drawing/TObject.h"
#include "core/messaging/Commander.h"
#include "core/messaging/TListArray.h"
#include "core/numeric/TArray.h"

class TCrystal;
class TImage3D;
class TPeak3D;

class TBigBangSlice : public TObject {
public:
  float x = 0.0f, y = 0.0f;  // voxels
  float z = -1.0f;           // section; -1: the slice's index in its list
  float imaginary = 0.0f, real = 0.0f;
  float radius = 0.0f;  // drawn only above 0
  TRGBColor colour{0, 0, 0, 1};
};

class TBigBangObject;
// Opens a window on the model; null: Display does nothing.
using BigBangWindowOpener = void (*)(TBigBangObject* model);
void SetBigBangWindowOpener(BigBangWindowOpener opener);

class TBigBangObject : public TObject, public TListener {
public:
  // A copy of the peaks (voxels), cell lengths a, b, c; one empty slice list per peak.
  TBigBangObject(TListArray<TPeak3D>* peaks, float a, float b, float c);
  // listCount empty slice lists for a volume of nx × ny × nz; no peaks, cell 0.
  TBigBangObject(int listCount, int nx, int ny, int nz);
  ~TBigBangObject() override;

  void AddSlice(int list, float x, float y, Cmplx& value);
  void AddSlice(int list, float x, float y, float z, float radius, TRGBColor& colour, Cmplx& value);
  // The slices of every peak from the volume; the peaks become fractions.
  // A second call rebuilds them from the voxel peaks.
  void SetSlices(TImage3D* volume, float f, float R);
  // Radii and colours of slices added by AddSlice, one peak per list.
  void SetColors(TImage3D* volume, float f, float R);
  // The pseudo-structure text of the peaks to the log.
  void Print() const;
  void Save() {}
  // Opens the model's window, "Back Propagated Flux Maxima".
  using TObject::Display;
  void Display() override;
  // The model's crystal in a crystal window, "Reconstructed Structure".
  void DisplayCrystal() const;
  // The slices as short cylinders and, with showUnitCell, the cell box,
  // centred on the origin, into the current OpenGL context.
  void DrawGL() const;
  void DrawUnitCellOutline() const;
  // A P 1 crystal of a, b, c with 90° angles and one carbon atom per peak at
  // (x, 1 − y, z); null when the cell is empty.
  TCrystal* CreateCrystal() const;
  // The twelve edges of the cell box, centred on the origin: start and end
  // corners, x, y, z each.
  using Edge = std::array<std::array<float, 3>, 2>;
  std::vector<Edge> UnitCellEdges() const;

  int listCount() const { return mListCount; }
  TObjectList* sliceList(int i) const { return mSlices[size_t(i)].get(); }
  TBigBangSlice* slice(int list, int j) const;
  int sliceCount(int list) const;
  TListArray<TPeak3D>* peaks() const { return mPeaks.get(); }
  float a = 0.0f, b = 0.0f, c = 0.0f;
  int nx = 0, ny = 0, nz = 0;
  float dx = 0.0f, dy = 0.0f, dz = 0.0f;
  bool showUnitCell = true;

  // The slice colour scale: entry 0 (the peak value) white-hot, 255 dark.
  static TRGBColor ScaleColour(int entry);

private:
  void makeLists(int count);
  int mListCount = 0;
  std::unique_ptr<TListArray<TPeak3D>> mPeaks;
  std::unique_ptr<TListArray<TPeak3D>> mVoxelPeaks;  // as given, for a second SetSlices
  std::vector<std::unique_ptr<TObjectList>> mSlices;
};
