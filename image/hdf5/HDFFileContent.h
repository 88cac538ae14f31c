#pragma once
// The listing of an HDF5 file (HDF5, EMD and MATLAB 7.3 files are all HDF5):
// one node per object reached from the root, in the order of the library's
// recursive visit, each with the names of its attributes, and the
// calibration record of an EMD data group. The inspector window shows the
// listing and loads datasets from the file it keeps open.
//
// The hierarchy lives only in the paths (and in the parent links that the
// inspector sets); nodes have no child lists. Everything here runs on the
// interface thread.

#include <QList>
#include <QPair>
#include <QString>

#include <H5Cpp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/messaging/TListArray.h"

struct HDFFileObject;

// Object kinds of the listing.
enum HDFObjectKind : int32_t {
  kHDFGroupKind = 0,
  kHDFDataSetKind = 1,
  kHDFAttributeKind = 2,
  kHDFSoftLinkKind = 3,
  kHDFNamedTypeKind = 4,
  kHDFOtherKind = 5
};

// One attribute of a group or dataset (only its name is kept).
struct h5Object {
  QString name;
  int32_t kind = kHDFAttributeKind;
  HDFFileObject* owner = nullptr;
};

struct HDFFileObject {
  HDFFileObject();
  explicit HDFFileObject(const char* path);
  virtual ~HDFFileObject() = default;
  HDFFileObject(const HDFFileObject&) = delete;
  HDFFileObject& operator=(const HDFFileObject&) = delete;

  // Path from the root without the leading "/" (data/image1/data).
  QString name;
  HDFFileObject* parent = nullptr;
  int32_t kind = kHDFOtherKind;
  TListArray<h5Object> attributes;
};

struct HDFGroup : HDFFileObject {
  HDFGroup();
  explicit HDFGroup(const char* path);
  bool isEMDGroup = false;
  int32_t reserved = 0;
};

// The extents of a dataspace, one per dimension (none for a scalar).
inline std::vector<hsize_t> ExtentsOf(const H5::DataSpace& space) {
  std::vector<hsize_t> extents(size_t(std::max(space.getSimpleExtentNdims(), 0)), 0);
  if (!extents.empty()) space.getSimpleExtentDims(extents.data());
  return extents;
}

struct HDFDataSet : HDFFileObject {
  HDFDataSet();
  explicit HDFDataSet(const char* path);
  bool isEMDData = false;
  int32_t rank = 0;
  // Chosen 1-based index per dimension (-1 for the two shown whole); empty
  // until the dataset is first shown.
  std::vector<int32_t> selectorIndex;
  // The dimensions last shown as the image's rows and columns (-1: the
  // file's default plane).
  int32_t planeRowDimension = -1;
  int32_t planeColumnDimension = -1;
  // (name, value text) per attribute, in the order of `attributes`; empty
  // until first built.
  QList<QPair<QString, QString>> attributeTable;
};

// Calibration of one EMD data group: step, name and unit code per dimension.
struct EMDDatagroup {
  // The group path is path cut at its last "/" (all of it without one).
  explicit EMDDatagroup(const char* path);
  explicit EMDDatagroup(const QString& path);
  // True when path cut at its last "/" is this group's path exactly.
  bool belongsToGroup(const char* path) const;
  bool belongsToGroup(const QString& path) const;
  // Sets n dimensions of step 1, empty name and unit code 9 (not read yet).
  void setDimensions(int n);

  QString name;
  uint32_t numberOfDimensions = 0;
  std::vector<float> calibration;
  std::vector<QString> dimensionNames;
  // 9 not read yet, else the calibration-unit code of TImage (0, 1 A, 2 nm).
  std::vector<int32_t> units;
};

inline constexpr int32_t kEMDUnitNotRead = 9;

struct HDFFileContent {
  HDFFileContent() = default;
  // Closes the file and deletes the nodes.
  ~HDFFileContent();
  HDFFileContent(const HDFFileContent&) = delete;
  HDFFileContent& operator=(const HDFFileContent&) = delete;

  // The first node whose path is path exactly, or null.
  HDFFileObject* find(const QString& path);

  uint8_t verbose = 0;
  H5::H5File* file = nullptr;
  QString fileName;
  TListArray<HDFFileObject> objects;
};

// The path with its last "/"-part removed ("" when it has no "/").
QString HDFParentPath(const QString& path);
// The last "/"-part of a path (the whole path when it has none).
QString HDFLeafName(const QString& path);

// Opens the file read-only and lists every object below the root. On failure
// returns null; error receives "Error trying to open the file %s Is it a valid
// HDF 5 File?" when the file is not HDF5, and stays empty when the listing
// itself failed (its error stack went to standard error).
HDFFileContent* ListHDFFile(const QString& path, bool verbose, QString* error = nullptr);

// The listing callbacks (link visit, attribute iteration); both return 0.
herr_t hdf_file_info(hid_t location, const char* name, const H5L_info_t* info, void* content);
herr_t hdf_attr_info(hid_t location, const char* name, const H5A_info_t* info, void* node);

// The error stack of the library to standard error (text: text and a newline
// to standard output).
void printErrorToConsole(const H5::Exception& error);
void printErrorToConsole(const char* text);

// Log lines "Entry:  ", "Group:  ", "Dataset:  ", "Parent:  " + name + "\n".
void PrintEntryName(const QString& name);
void PrintGroupName(const QString& name);
void PrintDatasetName(const QString& name);
void PrintParentName(const QString& name);

// The name of a type class ("Integer", "Float", ... "Array"; "Unknown" for the
// time class and anything else), cut to length - 1 characters.
void getTypeString(H5T_class_t typeClass, char* buffer, int length);
QString HDFTypeClassName(int typeClass);

// The byte form of a path handed to the library (UTF-8, as the platform's
// file functions take it).
QByteArray HDFFileNameBytes(const QString& path);
