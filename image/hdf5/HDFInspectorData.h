#pragma once
// What the HDF5/EMD inspector knows and does apart from its widgets: the
// listed file, the EMD calibration records, the dataset shown last, the
// texts of the metadata pane, the slice the data selectors choose, the
// calibration of EMD data groups and the loading of a dataset as an image
// or a stack of planes. The inspector window (image/ui/dialogs) holds one and
// turns its results into widgets; tests drive it without a display.
//
// Orientation of the values. An HDF5 dataspace lists its dimensions slowest
// first (C order). Two dimensions form the image plane, the others select
// which plane is shown (or are selected whole for a stack). A plain HDF5
// file is taken as numpy, h5py and the instruments write it: a dataset of
// shape (n, h, w) is n images of h rows and w columns, so the last two
// dimensions are the plane, rows along the earlier one. The data of an EMD
// group (its "data", or its one dataset that is no dim vector, such as a
// simulation's realslice or datacube) are stored as their writers make
// them, x along dim1 and y along dim2, unless the names of the dim records
// put them elsewhere ("x", "y" or a name ending in "_x", "_y", such as R_x
// and Q_y) or two of them are in a reciprocal length unit (the diffraction
// pattern of a 4-D set is its image); the other datasets of an EMD file are
// plain HDF5 datasets. MAT-files are MATLAB's column-major arrays, whose dimensions appear in reverse, so x runs along the
// second-last dimension and y along the last.
// The user can choose any two dimensions as rows and columns.
// The image files this program writes (a group of "data", "calibration"
// and the attribute "calibration_unit") load with the calibration they store.

#include <QString>

#include <H5Cpp.h>

#include <cstdint>
#include <vector>

#include "core/messaging/TListArray.h"
#include "core/numeric/TArray.h"
#include "image/hdf5/HDFFileContent.h"

class TImage;
class TImage3D;
class TImageStack;

// The most bytes the preview of a dataset's slice takes.
inline constexpr int64_t kHDFPreviewBytes = int64_t(1) << 30;

// Number of dimensions that have a selector.
inline constexpr int kHDFSelectorCount = 10;

// The state of the data selectors: per dimension the spin-box value (1-based
// index; -1 for the first two dimensions and for dimensions that do not
// exist) and whether its "select all" (or "join") box is checked.
struct HDFSelectors {
  HDFSelectors();
  int value[kHDFSelectorCount];
  bool selectAll[kHDFSelectorCount];
  // The dimensions the image's rows (y) and columns (x) run along; -1 for
  // the file's default plane. The value and box of a plane dimension are
  // not used.
  int rowDimension = -1;
  int columnDimension = -1;
};

// The two dimensions of a dataset shown as an image, resolved for its rank.
struct HDFPlane {
  int rowDimension = -1;
  int columnDimension = -1;
  bool contains(int d) const { return d == rowDimension || d == columnDimension; }
  // Values read in storage order come column by column when the rows run
  // along the later dimension.
  bool columnMajor() const { return rowDimension > columnDimension; }
};

// What a display of the current dataset gives the data pane.
struct HDFSlice {
  enum Kind { Nothing, Image, Table, Text, EmptyView };
  HDFSlice() = default;
  HDFSlice(HDFSlice&& other) noexcept;
  HDFSlice& operator=(HDFSlice&&) = delete;
  HDFSlice(const HDFSlice&) = delete;
  ~HDFSlice();
  Kind kind = Nothing;
  // Image: the slice (a complex image when joined); Table of numbers: a
  // one-row image whose values fill the table. Owned until taken.
  TImage* image = nullptr;
  TImage* takeImage();
  // Table of texts: rows x columns cells, row-major.
  QStringList cells;
  int rows = 0;
  int columns = 0;
  // Table header label (EMD dimension datasets), empty for none.
  QString headerLabel;
  // Text view.
  QString text;
  // Title of the data pane.
  QString title;
  // Why nothing is shown (an unsupported type, a slice too large).
  QString message;
};

// The description of a dataset and what follows from it.
struct HDFDatasetDescription {
  bool opened = false;
  QString text;
  int typeClass = -1;
  int rank = 0;
  std::vector<hsize_t> dims;
};

class HDFInspectorData {
public:
  // Takes ownership of the content; flags EMD and MAT files by their name.
  explicit HDFInspectorData(HDFFileContent* content);
  ~HDFInspectorData();
  HDFInspectorData(const HDFInspectorData&) = delete;
  HDFInspectorData& operator=(const HDFInspectorData&) = delete;

  // ---- the tree ----
  // The node whose path is node's path without its last part, among the
  // first count nodes; null for top-level paths.
  HDFFileObject* findParentEntry(HDFFileObject* node, int count);
  // Links every node to its parent and marks EMD groups (an attribute name
  // holds "emd_group_type") and their data: a dataset whose name ends in
  // "data", or else the group's one dataset that is no dimension vector
  // (dim1, dim2, ...) whatever its name; sets mIsEMD, mHasEMDData and
  // mFirstEMDData.
  void linkNodes();

  // ---- metadata texts ----
  // Appends the description of an open attribute to text and returns its
  // value as readAttribute gives it.
  static QString displayAttribute(hid_t attribute, QString& text);
  // The value of an open attribute as text ("" for what has no text form).
  static QString readAttribute(hid_t attribute);
  // The group's description; memberCount is its number of child entries
  // other than attributes. False (nothing shown) when it cannot be opened.
  bool describeGroup(const QString& path, int memberCount, QString* text);
  // "Attribute : name\n" and its description; false when the owner is not a
  // listed group or dataset or cannot be opened.
  bool describeAttribute(const QString& attributeName, const QString& ownerPath, QString* text);

  // ---- datasets ----
  // Describes the dataset at path, records rank, selector indexes and
  // attribute table in its node and makes it the current dataset (none when
  // no node has the path). opened is false when it could not be opened.
  HDFDatasetDescription describeDataset(const QString& path);
  // For the data of a group (holdsGroupData): finds or makes the EMD record of its group
  // and reads its calibration once. Returns the record when it was read now
  // (the window then labels the dimensions), else null.
  EMDDatagroup* prepareEMDGroup(const QString& path, int rank);
  // The record of the group of a dataset path, or null.
  EMDDatagroup* findEMDGroup(const QString& datasetPath) const;
  // Reads the selected slice of the current dataset; stores the spin-box
  // values in the node's selectorIndex.
  HDFSlice readSlice(H5::DataSet& dataset, const HDFSelectors& selectors);
  // Opens the current dataset and reads its slice; Nothing when there is no
  // current dataset or it cannot be opened.
  HDFSlice readCurrentSlice(const HDFSelectors& selectors);

  // The plane of a dataset of the given sizes: the selectors' choice when it
  // names two different dimensions below the rank, else defaultPlane. A
  // rank-1 dataset has only its column dimension 0. A plain file's default
  // is its last two dimensions, or the two before a trailing one of at most
  // four entries, fewer than each of those two (colour channels, real and
  // imaginary parts).
  HDFPlane planeOf(const HDFSelectors& selectors, const std::vector<hsize_t>& dims) const;
  HDFPlane defaultPlane(const std::vector<hsize_t>& dims) const;
  // The plane of the current dataset when it is an EMD group's data: columns
  // along the dimension its records name x, rows along the one named y
  // (of several pairs, such as a data cube's R_x, R_y and Q_x, Q_y, the last
  // whose names differ only in the axis), dimension 0 and 1 for what they do
  // not name; but the first two dimensions in one reciprocal length unit
  // when there are two (a diffraction pattern, whatever the names); no plane
  // (-1) otherwise.
  HDFPlane planeOfEMDGroup(int rank) const;
  bool currentIsEMDData() const;
  // True for the data of a group (a path ending in "data", or a dataset
  // linkNodes marked as its EMD group's data): the paths with a calibration
  // record.
  bool holdsGroupData(const QString& path) const;

  // ---- EMD calibration and loading ----
  void getCalibration(HDFDataSet* dataset);
  // The first plane of a dataset as a new real array, or null.
  TArray* readData(const QString& path);
  // Loads the current dataset: a copy of the shown image (rank 2 or less,
  // or no dimension outside the plane selected whole) with the dataset's
  // calibration, or for selected dimensions a stack of planes whose first
  // image is returned (the stack owns it and is its mImageStack; *stack, when
  // given, receives it too). Images and stack are named after the file and
  // the dataset. Null after a message when nothing can be loaded.
  TImage* loadImageFromCurrentDataSet(const HDFSelectors& selectors, const TImage* shown, TImageStack** stack);
  // The selected planes of the current dataset as a new volume (complex when
  // the "complex" dimension is joined), calibrated like the stack; null when
  // no dimension outside the plane is selected whole, or after a message.
  TImage3D* loadVolumeFromCurrentDataSet(const HDFSelectors& selectors);

  HDFFileContent* mContent = nullptr;
  // The most a shown slice may take (the values read and the image made of
  // them): the preview never reads a whole huge dataset. The memory a read
  // may commit bounds it too, and bounds loading.
  int64_t mSliceByteLimit = kHDFPreviewBytes;
  bool mIsEMD = false;
  bool mIsMAT = false;
  bool mHasEMDData = false;
  // The file stores x before y (EMD and MAT-files): the default plane then
  // puts x along the earlier of its two dimensions.
  bool mColumnMajor = false;
  HDFDataSet* mCurrentDataSet = nullptr;
  HDFDataSet* mFirstEMDData = nullptr;
  TListArray<EMDDatagroup>* mEMDGroups = nullptr;

private:
  // The calibration of the current dataset's group for loading.
  struct LoadCalibration {
    float x = 1.0f, y = 1.0f;
    int32_t unit = 0;
    int complexDimension = -1;
    bool complexVolume = false;
  };
  LoadCalibration loadCalibration(const HDFSelectors& selectors, const std::vector<hsize_t>& dims);
  // The calibration of the image files this program writes (HDFImageWriters.h)
  // when the current dataset is the "data" of such a group: true with the
  // stored steps in nm for a plane of the image's rows and columns (pixels
  // for "px"), false for every other dataset.
  bool ownImageFileCalibration(const HDFPlane& plane, LoadCalibration* c) const;
  // True when a slice of values of bytesPerValue (read and shown) fits the
  // slice limit and the memory.
  bool sliceFits(hsize_t values, size_t bytesPerValue) const;
};

// The memory type and pixel type of a numeric HDF5 type: integers of 1, 2 and
// 4 bytes and floats of 4 and 8 bytes; false for everything else.
bool HDFNumericType(H5T_class_t typeClass, size_t size, H5T_sign_t sign, hid_t* memoryType, ImageDataType* pixelType);
// The check every read of a data set's numbers makes first, on the set's
// datatype: integers of at most 8 bytes and floats of at most 16. The
// library converts through a buffer sized by the file's element size, which
// a damaged file can make gigabytes however few values are read; any other
// type is refused, and *refusal (when given) says what its values are ("its
// elements are 1962934280 bytes long").
bool HDFReadableElements(hid_t type, QString* refusal = nullptr);
// The same check for the number types read as an image (HDFNumericType),
// with their memory and pixel types.
bool HDFReadableNumbers(hid_t type, hid_t* memoryType = nullptr, ImageDataType* pixelType = nullptr,
                        QString* refusal = nullptr);
// The axis an EMD dimension's name gives: 0 for "x" or a name ending in "_x"
// (R_x, k_x), 1 for "y" or "_y", -1 for any other name (letter case ignored).
int EMDAxisOf(const QString& name);
// A readable text for a type that cannot be loaded ("64-bit integers", ...).
QString HDFTypeDescription(H5T_class_t typeClass, size_t size);
