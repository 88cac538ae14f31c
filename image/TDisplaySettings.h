#pragma once
// The display options of a simulation's output images. An image that shows
// simulation output points to its simulation's record (TImage's
// mDisplaySettings) and takes contrast, brightness and, unless the record
// leaves them free, the black and white limits from it. The fixed-image
// fields ask for an image of fixed size and magnification besides the
// unit-cell images; the montage fields say whether and how the images of a
// focus and thickness series are tiled when they are shown, and hold the
// table of the user-defined layout. A plain record, copied member by member
// (the montage table with it).

#include <cstdint>
#include <vector>

// The montage table: image numbers (from 1, thickness-major) by row and column.
constexpr int kMontageRows = 100;
constexpr int kMontageColumns = 200;

// kMontageRows rows of kMontageColumns image numbers, empty until the
// simulation allocates it. table[i][j] is the image of row i, column j.
class TMontageTable {
public:
  // All entries 0 (allocated anew when it was empty).
  void Allocate() { mCells.assign(size_t(kMontageRows) * kMontageColumns, 0); }
  bool IsAllocated() const { return !mCells.empty(); }
  // Row pointer, or null for a row outside the table or an empty table.
  int16_t* operator[](int row) { return rowStart(row); }
  const int16_t* operator[](int row) const { return const_cast<TMontageTable*>(this)->rowStart(row); }
  // The entry, or 0 outside the table or in an empty table.
  int16_t At(int row, int column) const {
    const int16_t* r = (*this)[row];
    return r && column >= 0 && column < kMontageColumns ? r[column] : int16_t(0);
  }

private:
  int16_t* rowStart(int row) {
    if (mCells.empty() || row < 0 || row >= kMontageRows) return nullptr;
    return mCells.data() + size_t(row) * kMontageColumns;
  }
  std::vector<int16_t> mCells;
};

// Layouts of a montage.
enum MontageLayout : int32_t {
  kMontageDefocusAcross = 0,    // defocus across, thickness down
  kMontageThicknessAcross = 1,  // thickness across, defocus down
  kMontageUserDefined = 2       // the user's table (montageTable)
};

struct TDisplaySettings {
  float contrast = 1.0f;
  float brightness = 0.5f;
  bool option3 = false;
  bool limitsFree = true;
  float imageMagnification = 0.2f;  // Å per pixel of the fixed image
  bool createFixedImage = false;    // also make an image of fixed size and magnification
  int32_t imageSize = 512;          // pixel size of the fixed image
  int32_t option7 = 512;
  bool fitImagesToWindow = true;    // a single image is scaled to the display area
  float blackLimit = 0.5f;
  float whiteLimit = 0.5f;
  bool fitMontageImagesToCells = true;  // montage images are scaled to their cells
  bool montageOn = false;               // images shown as a montage
  int32_t montageLayout = kMontageDefocusAcross;
  // Order of the user-defined layout: 0 focus across and thickness down,
  // 1 thickness across and focus down.
  int32_t userLayoutOrder = 0;
  int16_t option15 = 0;
  int16_t montageDx = 2, montageDy = 2;          // separation of the images (pixels)
  int16_t montageStartX = 2, montageStartY = 2;  // where the montage starts (pixels)
  // The focus and thickness numbers (from 1) of the user-defined layout.
  int16_t montageStartFocus = 1, montageFocusStep = 1, montageEndFocus = 1;
  int16_t montageStartThickness = 1, montageThicknessStep = 1, montageEndThickness = 1;
  // Images across and down of the user-defined layout.
  int16_t montageColumns = 0, montageRows = 0;
  // Image numbers by row and column: of the user-defined layout, or of the
  // series in the order of layouts 0 and 1 (TSimulation::SetMontageSequence).
  TMontageTable montageTable;
};
