#include "image/hdf5/HDFFileContent.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

#include "core/progress/EngineHooks.h"
#include "core/numeric/Messages.h"

// ---------------------------------------------------------------- nodes

HDFFileObject::HDFFileObject() = default;
HDFFileObject::HDFFileObject(const char* path) : name(QString::fromUtf8(path ? path : "")) {}

HDFGroup::HDFGroup() { kind = kHDFGroupKind; }
HDFGroup::HDFGroup(const char* path) : HDFFileObject(path) { kind = kHDFGroupKind; }

HDFDataSet::HDFDataSet() { kind = kHDFDataSetKind; }
HDFDataSet::HDFDataSet(const char* path) : HDFFileObject(path) { kind = kHDFDataSetKind; }

QString HDFParentPath(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

QString HDFLeafName(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

namespace {
// The group path of a member path: cut at the last "/", whole without one.
QString groupPathOf(const QString& path) {
  const int slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.left(slash);
}
} // namespace

EMDDatagroup::EMDDatagroup(const char* path) : EMDDatagroup(QString::fromUtf8(path ? path : "")) {}
EMDDatagroup::EMDDatagroup(const QString& path) : name(groupPathOf(path)) {}

bool EMDDatagroup::belongsToGroup(const char* path) const { return belongsToGroup(QString::fromUtf8(path ? path : "")); }
bool EMDDatagroup::belongsToGroup(const QString& path) const { return groupPathOf(path) == name; }

void EMDDatagroup::setDimensions(int n) {
  numberOfDimensions = uint32_t(std::max(n, 0));
  calibration.assign(numberOfDimensions, 1.0f);
  dimensionNames.assign(numberOfDimensions, QString());
  units.assign(numberOfDimensions, kEMDUnitNotRead);
}

HDFFileContent::~HDFFileContent() {
  if (file) {
    try {
      file->close();
    } catch (const H5::Exception& e) {
      printErrorToConsole(e);
    }
    delete file;
    file = nullptr;
  }
}

HDFFileObject* HDFFileContent::find(const QString& path) {
  for (int i = 0; i < objects.count; ++i) {
    HDFFileObject* node = objects.GetObject(i);
    if (node && node->name == path) return node;
  }
  return nullptr;
}

// ---------------------------------------------------------------- messages

void printErrorToConsole(const H5::Exception& error) {
  (void)error;
  H5::Exception::printErrorStack();
}

void printErrorToConsole(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

namespace {
void printLabelled(const char* label, const QString& name) {
  Report(QString::fromLatin1(label) + name + QLatin1Char('\n'));
  ProcessEngineEvents();
}
} // namespace

void PrintEntryName(const QString& name) { printLabelled("Entry:  ", name); }
void PrintGroupName(const QString& name) { printLabelled("Group:  ", name); }
void PrintDatasetName(const QString& name) { printLabelled("Dataset:  ", name); }
void PrintParentName(const QString& name) { printLabelled("Parent:  ", name); }

QString HDFTypeClassName(int typeClass) {
  static const char* const names[] = {"Integer",  "Float",     "Unknown", "String", "Bitfield", "Opaque",
                                      "Compound", "Reference", "Enum",    "Vector", "Array"};
  if (typeClass < 0 || typeClass > 10) return QStringLiteral("Unknown");
  return QString::fromLatin1(names[typeClass]);
}

void getTypeString(H5T_class_t typeClass, char* buffer, int length) {
  if (!buffer || length <= 0) return;
  const QByteArray name = HDFTypeClassName(int(typeClass)).toLatin1();
  const int n = std::min<int>(name.size(), length - 1);
  std::memcpy(buffer, name.constData(), size_t(n));
  buffer[n] = '\0';
}

QByteArray HDFFileNameBytes(const QString& path) { return QFile::encodeName(path); }

// ---------------------------------------------------------------- listing

namespace {

// Adds the attribute names of an open object to its node.
bool listAttributes(hid_t object, HDFFileObject* node) {
  hsize_t index = 0;
  return H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_INC, &index, hdf_attr_info, node) >= 0;
}

// The kind of the object a hard link names, found without the deprecated
// object-info calls: the object is opened and the library's identifier type
// tells what it is.
int32_t objectKind(hid_t location, const char* name, hid_t* opened) {
  hid_t object = -1;
  H5E_BEGIN_TRY { object = H5Oopen(location, name, H5P_DEFAULT); }
  H5E_END_TRY;
  *opened = object;
  if (object < 0) return kHDFOtherKind;
  switch (H5Iget_type(object)) {
  case H5I_GROUP: return kHDFGroupKind;
  case H5I_DATASET: return kHDFDataSetKind;
  case H5I_DATATYPE: return kHDFNamedTypeKind;
  default: return kHDFOtherKind;
  }
}

} // namespace

herr_t hdf_attr_info(hid_t location, const char* name, const H5A_info_t* info, void* data) {
  (void)info;
  auto* node = static_cast<HDFFileObject*>(data);
  auto* attribute = new h5Object;
  attribute->name = QString::fromUtf8(name);
  attribute->owner = node;
  node->attributes.AddObject(attribute);
  // The type and extent are looked at so that a damaged attribute shows up
  // while listing (and in the verbose description), not later.
  hid_t id = H5Aopen(location, name, H5P_DEFAULT);
  if (id < 0) return 0;
  hid_t space = H5Aget_space(id);
  hid_t type = H5Aget_type(id);
  if (space >= 0) {
    const int rank = H5Sget_simple_extent_ndims(space);
    if (rank > 0 && rank <= 32) {
      std::vector<hsize_t> dims(size_t(rank), 0);
      H5Sget_simple_extent_dims(space, dims.data(), nullptr);
    }
    H5Sclose(space);
  }
  if (type >= 0) H5Tclose(type);
  H5Aclose(id);
  return 0;
}

herr_t hdf_file_info(hid_t location, const char* name, const H5L_info_t* info, void* data) {
  auto* content = static_cast<HDFFileContent*>(data);
  HDFFileObject* node = nullptr;
  if (info && info->type == H5L_TYPE_SOFT) {
    node = new HDFFileObject(name);
    node->kind = kHDFSoftLinkKind;
    if (content->verbose) PrintEntryName(QString::fromUtf8(name) + QStringLiteral(" (soft link)"));
  } else if (info && info->type != H5L_TYPE_HARD) {
    node = new HDFFileObject(name);
    if (content->verbose) PrintEntryName(QString::fromUtf8(name));
  } else {
    hid_t object = -1;
    const int32_t kind = objectKind(location, name, &object);
    bool ok = true;
    if (kind == kHDFGroupKind) {
      node = new HDFGroup(name);
      ok = listAttributes(object, node);
      if (content->verbose) PrintGroupName(node->name);
    } else if (kind == kHDFDataSetKind) {
      node = new HDFDataSet(name);
      ok = listAttributes(object, node);
      if (content->verbose) PrintDatasetName(node->name);
    } else {
      node = new HDFFileObject(name);
      node->kind = kind;
      if (content->verbose) PrintEntryName(node->name);
    }
    if (object >= 0) H5Oclose(object);
    if (!ok) {
      delete node;
      return -1;
    }
  }
  if (content->verbose) {
    for (int i = 0; i < node->attributes.count; ++i)
      if (const h5Object* a = node->attributes.GetObject(i))
        Report(QStringLiteral("Attribute Name : ") + a->name + QLatin1Char('\n'));
  }
  content->objects.AddObject(node);
  return 0;
}

HDFFileContent* ListHDFFile(const QString& path, bool verbose, QString* error) {
  if (error) error->clear();
  if (path.isEmpty()) return nullptr;
  // Exceptions carry the failure; the library's stack is printed where they
  // are caught, not as each call fails.
  H5::Exception::dontPrint();
  const QByteArray name = HDFFileNameBytes(path);
  H5::H5File* file = nullptr;
  try {
    file = new H5::H5File(name.constData(), H5F_ACC_RDONLY, H5::FileCreatPropList::DEFAULT,
                          H5::FileAccPropList::DEFAULT);
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    if (error)
      *error = QStringLiteral("Error trying to open the file %1 Is it a valid HDF 5 File?").arg(path);
    return nullptr;
  }
  auto* content = new HDFFileContent;
  content->verbose = verbose ? 1 : 0;
  content->file = file;
  content->fileName = path;
  const herr_t visited =
      H5Lvisit_by_name(file->getId(), ".", H5_INDEX_NAME, H5_ITER_INC, hdf_file_info, content, H5P_DEFAULT);
  if (visited < 0) {
    H5Eprint2(H5E_DEFAULT, stderr);
    delete content;
    return nullptr;
  }
  return content;
}
