#pragma once
// Which kind of document a file is, judged from its suffix. This one table is
// used by every place that opens a file by its name: the image and structure
// readers, the open dialogs and the loader for files named on the command line
// or handed over by the platform, so a file that opens from a menu opens the
// same way from outside.
//
// The suffix is the text after the last dot of the file name. A rule matches
// when the suffix contains one of its words, letter case ignored, and the rules
// are tried in the order below (so "tiff" is a TIFF image and "dat" a raw image
// before "at" could make it a structure file).

#include <QFileInfo>
#include <QString>

#include <array>

enum class FileKind {
  Unknown,
  RawImage,         // dat, raw, wav, bin
  TiffImage,        // tif, tiff
  DM3Image,         // dm3
  DM4Image,         // dm4
  EBNImage,         // ebn
  MRCImage,         // mrc
  SERImage,         // ser
  SimulationResult, // pout, mout, iout: opened by the simulation's result reader
  HDFFile,          // emd, hdf, h5: opened in the HDF5 inspector
  MATLABFile,       // mat: opened by the HDF5 import
  XYZStructure,     // xyz
  CIFStructure,     // cif
  PDBStructure,     // pdb
  StructureText,    // at: the system's own structure text file
  LayeredStructure, // lay
};

struct FileKindRule {
  FileKind kind;
  std::array<const char*, 4> words; // unused slots are null
};

// Image rules first, in the order the image reader tries them, then the
// structure rules in the order the structure document tries them.
inline constexpr std::array<FileKindRule, 15> kFileKindRules{{
    {FileKind::RawImage, {"dat", "raw", "wav", "bin"}},
    {FileKind::TiffImage, {"tif", "tiff", nullptr, nullptr}},
    {FileKind::DM3Image, {"dm3", nullptr, nullptr, nullptr}},
    {FileKind::DM4Image, {"dm4", nullptr, nullptr, nullptr}},
    {FileKind::EBNImage, {"ebn", nullptr, nullptr, nullptr}},
    {FileKind::MRCImage, {"mrc", nullptr, nullptr, nullptr}},
    {FileKind::SERImage, {"ser", nullptr, nullptr, nullptr}},
    {FileKind::SimulationResult, {"pout", "mout", "iout", nullptr}},
    {FileKind::HDFFile, {"emd", "hdf", "h5", nullptr}},
    {FileKind::MATLABFile, {"mat", nullptr, nullptr, nullptr}},
    {FileKind::XYZStructure, {"xyz", nullptr, nullptr, nullptr}},
    {FileKind::CIFStructure, {"cif", nullptr, nullptr, nullptr}},
    {FileKind::PDBStructure, {"pdb", nullptr, nullptr, nullptr}},
    {FileKind::StructureText, {"at", nullptr, nullptr, nullptr}},
    {FileKind::LayeredStructure, {"lay", nullptr, nullptr, nullptr}},
}};

inline FileKind FileKindOfSuffix(const QString& suffix) {
  if (suffix.isEmpty()) return FileKind::Unknown;
  for (const FileKindRule& rule : kFileKindRules) {
    for (const char* word : rule.words) {
      if (word && suffix.contains(QLatin1String(word), Qt::CaseInsensitive)) return rule.kind;
    }
  }
  return FileKind::Unknown;
}

inline FileKind FileKindOfPath(const QString& path) { return FileKindOfSuffix(QFileInfo(path).suffix()); }

// Files that the image reader takes (it yields an image or opens its own
// window for HDF5 and MATLAB files).
inline bool IsImageFileKind(FileKind kind) {
  return kind >= FileKind::RawImage && kind <= FileKind::MATLABFile;
}

// Files that the structure document reads.
inline bool IsStructureFileKind(FileKind kind) {
  return kind >= FileKind::XYZStructure && kind <= FileKind::LayeredStructure;
}

// The message for a file no opener takes, naming the file: a name without a
// suffix says so rather than naming an empty type.
inline QString UnknownFileKindMessage(const QString& path) {
  const QFileInfo info(path);
  if (info.suffix().isEmpty())
    return QStringLiteral("Quorin cannot tell the kind of the file %1: its name has no suffix").arg(info.fileName());
  return QStringLiteral("Quorin does not open automatically files of type %1 (%2)").arg(info.suffix(), info.fileName());
}
