#include "image/hdf5/HDFInspectorData.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/CalibrationUnits.h"
#include "image/formats/ImageFileData.h"

// ---------------------------------------------------------------- helpers

HDFSelectors::HDFSelectors() {
  for (int i = 0; i < kHDFSelectorCount; ++i) {
    value[i] = 1;
    selectAll[i] = false;
  }
}

HDFSlice::HDFSlice(HDFSlice&& o) noexcept
    : kind(o.kind), image(o.image), cells(std::move(o.cells)), rows(o.rows), columns(o.columns),
      headerLabel(std::move(o.headerLabel)), text(std::move(o.text)), title(std::move(o.title)),
      message(std::move(o.message)) {
  o.image = nullptr;
}

HDFSlice::~HDFSlice() { delete image; }

TImage* HDFSlice::takeImage() {
  TImage* i = image;
  image = nullptr;
  return i;
}

bool HDFNumericType(H5T_class_t typeClass, size_t size, H5T_sign_t sign, hid_t* memoryType, ImageDataType* pixelType) {
  if (typeClass == H5T_FLOAT) {
    if (size == 4) {
      *memoryType = H5T_NATIVE_FLOAT;
      *pixelType = FloatData;
      return true;
    }
    if (size == 8) {
      *memoryType = H5T_NATIVE_DOUBLE;
      *pixelType = DoubleData;
      return true;
    }
    return false;
  }
  if (typeClass != H5T_INTEGER || (sign != H5T_SGN_NONE && sign != H5T_SGN_2)) return false;
  const bool u = sign == H5T_SGN_NONE;
  switch (size) {
  case 1:
    *memoryType = u ? H5T_NATIVE_UCHAR : H5T_NATIVE_SCHAR;
    *pixelType = u ? UInt8Data : Int8Data;
    return true;
  case 2:
    *memoryType = u ? H5T_NATIVE_USHORT : H5T_NATIVE_SHORT;
    *pixelType = u ? UInt16Data : Int16Data;
    return true;
  case 4:
    *memoryType = u ? H5T_NATIVE_UINT : H5T_NATIVE_INT;
    *pixelType = u ? UInt32Data : Int32Data;
    return true;
  default: return false;
  }
}

bool HDFReadableElements(hid_t type, QString* refusal) {
  const H5T_class_t typeClass = H5Tget_class(type);
  const size_t size = H5Tget_size(type);
  if ((typeClass == H5T_INTEGER && size >= 1 && size <= 8) || (typeClass == H5T_FLOAT && size >= 2 && size <= 16))
    return true;
  if (refusal)
    *refusal = typeClass == H5T_INTEGER || typeClass == H5T_FLOAT
                   ? QStringLiteral("its elements are %1 bytes long").arg(qulonglong(size))
                   : QStringLiteral("its values are ") + HDFTypeDescription(typeClass, size);
  return false;
}

bool HDFReadableNumbers(hid_t type, hid_t* memoryType, ImageDataType* pixelType, QString* refusal) {
  if (!HDFReadableElements(type, refusal)) return false;
  const H5T_class_t typeClass = H5Tget_class(type);
  const size_t size = H5Tget_size(type);
  hid_t memory = -1;
  ImageDataType pixels = FloatData;
  if (HDFNumericType(typeClass, size, typeClass == H5T_INTEGER ? H5Tget_sign(type) : H5T_SGN_ERROR, &memory, &pixels)) {
    if (memoryType) *memoryType = memory;
    if (pixelType) *pixelType = pixels;
    return true;
  }
  if (refusal) *refusal = QStringLiteral("its values are ") + HDFTypeDescription(typeClass, size);
  return false;
}

QString HDFTypeDescription(H5T_class_t typeClass, size_t size) {
  if (typeClass == H5T_INTEGER) return QStringLiteral("%1-bit integers").arg(size * 8);
  if (typeClass == H5T_FLOAT) return QStringLiteral("%1-bit floating-point numbers").arg(size * 8);
  return HDFTypeClassName(int(typeClass)) + QStringLiteral(" data");
}

namespace {

bool endsWithData(const QString& path) { return path.endsWith(QLatin1String("data"), Qt::CaseInsensitive); }

// An EMD dimension vector: "dim" and a number (dim1, dim2, ...).
bool isDimensionName(const QString& leaf) {
  if (leaf.size() < 4 || !leaf.startsWith(QLatin1String("dim"), Qt::CaseInsensitive)) return false;
  for (int i = 3; i < leaf.size(); ++i)
    if (!leaf.at(i).isDigit()) return false;
  return true;
}

// Opens an attribute by name without the library printing a failure.
hid_t openAttribute(hid_t owner, const QString& name) {
  hid_t id = -1;
  const QByteArray n = name.toUtf8();
  H5E_BEGIN_TRY { id = H5Aopen(owner, n.constData(), H5P_DEFAULT); }
  H5E_END_TRY;
  return id;
}

struct InspectorHandle {
  hid_t id;
  herr_t (*close)(hid_t);
  ~InspectorHandle() {
    if (id >= 0) close(id);
  }
};

// The elements of a string attribute as texts: variable-length strings are
// read as pointers and freed, fixed-length ones through a zero-terminated
// copy of their type.
bool readStringAttribute(hid_t attribute, hid_t type, hssize_t n, QStringList* out) {
  if (n < 1 || n > (1 << 24)) return false;
  if (H5Tis_variable_str(type) > 0) {
    std::vector<char*> p(size_t(n), nullptr);
    InspectorHandle mem{H5Tcopy(H5T_C_S1), H5Tclose};
    H5Tset_size(mem.id, H5T_VARIABLE);
    H5Tset_cset(mem.id, H5Tget_cset(type));
    if (H5Aread(attribute, mem.id, p.data()) < 0) return false;
    for (char* s : p) {
      out->append(QString::fromUtf8(s ? s : ""));
      if (s) H5free_memory(s);
    }
    return true;
  }
  const size_t size = H5Tget_size(type);
  if (size == 0 || size > (1u << 24)) return false;
  InspectorHandle mem{H5Tcopy(H5T_C_S1), H5Tclose};
  H5Tset_size(mem.id, size + 1);
  H5Tset_cset(mem.id, H5Tget_cset(type));
  std::vector<char> buffer(size_t(n) * (size + 1), '\0');
  if (H5Aread(attribute, mem.id, buffer.data()) < 0) return false;
  for (hssize_t i = 0; i < n; ++i) {
    const char* s = buffer.data() + size_t(i) * (size + 1);
    out->append(QString::fromUtf8(s, int(strnlen(s, size))));
  }
  return true;
}

// The numeric values of an attribute, as doubles or as 64-bit integers.
template <class T>
bool readValues(hid_t attribute, hid_t memType, hssize_t n, std::vector<T>* v) {
  if (n < 1 || n > (1 << 24)) return false;
  v->assign(size_t(n), T());
  return H5Aread(attribute, memType, v->data()) >= 0;
}

hid_t nativeInteger(size_t size, H5T_sign_t sign) {
  const bool u = sign == H5T_SGN_NONE;
  switch (size) {
  case 1: return u ? H5T_NATIVE_UCHAR : H5T_NATIVE_SCHAR;
  case 2: return u ? H5T_NATIVE_USHORT : H5T_NATIVE_SHORT;
  case 4: return u ? H5T_NATIVE_UINT : H5T_NATIVE_INT;
  case 8: return u ? H5T_NATIVE_ULLONG : H5T_NATIVE_LLONG;
  default: return -1;
  }
}

// Integer values of an attribute read through their native type.
bool readIntegers(hid_t attribute, size_t size, H5T_sign_t sign, hssize_t n, std::vector<long long>* out) {
  if ((sign != H5T_SGN_NONE && sign != H5T_SGN_2) || nativeInteger(size, sign) < 0) return false;
  // The library converts to the wider native type; unsigned 64-bit values
  // beyond the signed range keep their bits.
  std::vector<long long> v;
  if (!readValues(attribute, sign == H5T_SGN_NONE && size == 8 ? H5T_NATIVE_ULLONG : H5T_NATIVE_LLONG, n, &v))
    return false;
  *out = std::move(v);
  return true;
}

QString formatFloat(double v) { return QString::asprintf("%f", v); }

// The value of a scalar number attribute as text ("" when it cannot be read).
QString scalarNumberText(hid_t attribute, H5T_class_t typeClass, size_t size, H5T_sign_t sign) {
  if (typeClass == H5T_FLOAT) {
    std::vector<double> v;
    return readValues(attribute, H5T_NATIVE_DOUBLE, 1, &v) ? formatFloat(v[0]) : QString();
  }
  std::vector<long long> v;
  return readIntegers(attribute, size, sign, 1, &v) ? QString::number(v[0]) : QString();
}

} // namespace

// ---------------------------------------------------------------- construction

HDFInspectorData::HDFInspectorData(HDFFileContent* content) : mContent(content) {
  if (content) {
    mIsEMD = content->fileName.contains(QLatin1String(".emd"), Qt::CaseInsensitive);
    mIsMAT = content->fileName.contains(QLatin1String(".mat"), Qt::CaseInsensitive);
  }
}

HDFInspectorData::~HDFInspectorData() {
  delete mContent;
  delete mEMDGroups;
}

// ---------------------------------------------------------------- the tree

HDFFileObject* HDFInspectorData::findParentEntry(HDFFileObject* node, int count) {
  if (!node || !node->name.contains(QLatin1Char('/'))) return nullptr;
  const QString parentPath = HDFParentPath(node->name);
  for (int i = 0; i < count && i < mContent->objects.count; ++i) {
    HDFFileObject* candidate = mContent->objects.GetObject(i);
    if (candidate && candidate->name == parentPath) return candidate;
  }
  return nullptr;
}

void HDFInspectorData::linkNodes() {
  if (!mContent) return;
  for (int i = 0; i < mContent->objects.count; ++i) {
    HDFFileObject* node = mContent->objects.GetObject(i);
    if (!node) continue;
    node->parent = findParentEntry(node, i);
    if (node->kind == kHDFGroupKind) {
      for (int a = 0; a < node->attributes.count; ++a) {
        const h5Object* attribute = node->attributes.GetObject(a);
        if (attribute && attribute->name.contains(QLatin1String("emd_group_type"), Qt::CaseInsensitive)) {
          static_cast<HDFGroup*>(node)->isEMDGroup = true;
          mIsEMD = true;
        }
      }
    }
  }
  // The data of an EMD group: a dataset whose name ends in "data", or the
  // group's one dataset that is no dimension vector, whatever its name (the
  // realslice, diffractionslice or datacube of 4D-STEM simulation outputs).
  struct Members {
    HDFFileObject* group;
    bool hasData = false;
    std::vector<HDFDataSet*> others;
  };
  std::vector<Members> groups;
  QHash<const HDFFileObject*, size_t> indexOf;
  for (int i = 0; i < mContent->objects.count; ++i) {
    HDFFileObject* node = mContent->objects.GetObject(i);
    if (!node || node->kind != kHDFDataSetKind || !node->parent || node->parent->kind != kHDFGroupKind ||
        !static_cast<HDFGroup*>(node->parent)->isEMDGroup)
      continue;
    auto found = indexOf.constFind(node->parent);
    if (found == indexOf.constEnd()) {
      found = indexOf.insert(node->parent, groups.size());
      groups.push_back(Members{node->parent});
    }
    Members& members = groups[found.value()];
    auto* ds = static_cast<HDFDataSet*>(node);
    if (endsWithData(node->name)) {
      ds->isEMDData = true;
      members.hasData = true;
    } else if (!isDimensionName(HDFLeafName(node->name))) {
      members.others.push_back(ds);
    }
  }
  for (const Members& m : groups)
    if (!m.hasData && m.others.size() == 1) m.others.front()->isEMDData = true;
  for (int i = 0; i < mContent->objects.count; ++i) {
    HDFFileObject* node = mContent->objects.GetObject(i);
    if (!node || node->kind != kHDFDataSetKind || !static_cast<HDFDataSet*>(node)->isEMDData) continue;
    mHasEMDData = true;
    if (!mFirstEMDData) mFirstEMDData = static_cast<HDFDataSet*>(node);
  }
}

// ---------------------------------------------------------------- attributes

QString HDFInspectorData::readAttribute(hid_t attribute) {
  InspectorHandle type{H5Aget_type(attribute), H5Tclose};
  InspectorHandle space{H5Aget_space(attribute), H5Sclose};
  if (type.id < 0 || space.id < 0) return {};
  const H5T_class_t typeClass = H5Tget_class(type.id);
  const size_t size = H5Tget_size(type.id);
  const int rank = H5Sget_simple_extent_ndims(space.id);
  const hssize_t n = H5Sget_simple_extent_npoints(space.id);
  if (rank < 0 || rank > 1 || n < 1) return {};
  QString text;
  if (typeClass == H5T_STRING) {
    QStringList s;
    if (!readStringAttribute(attribute, type.id, n, &s)) return {};
    if (rank == 0 || n == 1) return s.first();
    for (const QString& e : s) text += e + QStringLiteral("  ");
    return text;
  }
  if (rank == 0) return {};
  if (typeClass == H5T_FLOAT) {
    std::vector<double> v;
    if (!readValues(attribute, H5T_NATIVE_DOUBLE, n, &v)) return {};
    if (n == 1) return formatFloat(v[0]);
    for (double d : v) text += formatFloat(d) + QStringLiteral("  ");
    return text;
  }
  if (typeClass == H5T_INTEGER) {
    std::vector<long long> v;
    if (!readIntegers(attribute, size, H5Tget_sign(type.id), n, &v)) return {};
    if (n == 1) return QString::number(v[0]);
    for (long long d : v) text += QString::number(d) + QStringLiteral("  ");
    return text;
  }
  return {};
}

QString HDFInspectorData::displayAttribute(hid_t attribute, QString& text) {
  InspectorHandle type{H5Aget_type(attribute), H5Tclose};
  InspectorHandle space{H5Aget_space(attribute), H5Sclose};
  if (type.id < 0 || space.id < 0) return {};
  char nameBuffer[256] = {};
  H5Aget_name(attribute, sizeof nameBuffer, nameBuffer);
  text += QStringLiteral("\t%1 = ").arg(QString::fromUtf8(nameBuffer));
  const H5T_class_t typeClass = H5Tget_class(type.id);
  const size_t size = H5Tget_size(type.id);
  const H5T_sign_t sign = typeClass == H5T_INTEGER ? H5Tget_sign(type.id) : H5T_SGN_ERROR;
  const int rank = H5Sget_simple_extent_ndims(space.id);
  const hssize_t n = H5Sget_simple_extent_npoints(space.id);
  if (rank >= 2) {
    std::vector<hsize_t> dims(size_t(rank), 0);
    H5Sget_simple_extent_dims(space.id, dims.data(), nullptr);
    text += QStringLiteral("\t Rank : %1 \n\t Dimension sizes : ").arg(rank);
    for (hsize_t d : dims) text += QStringLiteral("%1 ").arg(qulonglong(d));
    text += QLatin1Char('\n');
    if (typeClass == H5T_STRING) {
      text += QStringLiteral("\t Attribute data has String type \n");
    } else if (typeClass == H5T_FLOAT && (size == 4 || size == 8)) {
      text += QStringLiteral("\t Attribute data is %1 bit Floats ").arg(size * 8);
    } else if (typeClass == H5T_INTEGER && (size == 1 || size == 2 || size == 4 || size == 8)) {
      text += QStringLiteral("\t Attribute data is %1 bit Integers ").arg(size * 8);
    } else if (typeClass != H5T_FLOAT && typeClass != H5T_INTEGER) {
      text += QStringLiteral("\t Attribute data has Unknown type \n");
    }
    return readAttribute(attribute);
  }
  if (typeClass == H5T_STRING) {
    QStringList s;
    if (readStringAttribute(attribute, type.id, n, &s) && !s.isEmpty()) text += s.first() + QLatin1Char('\n');
  } else if (rank == 1 && typeClass == H5T_FLOAT) {
    std::vector<double> v;
    if (readValues(attribute, H5T_NATIVE_DOUBLE, n, &v)) {
      if (n == 1) {
        text += formatFloat(size == 8 ? v[0] : double(float(v[0]))) + QLatin1Char('\n');
      } else {
        for (double d : v) text += formatFloat(d) + QStringLiteral("  ");
        text += QLatin1Char('\n');
      }
    }
  } else if (rank == 1 && typeClass == H5T_INTEGER) {
    std::vector<long long> v;
    if (readIntegers(attribute, size, sign, n, &v)) {
      if (n == 1 && size == 1 && sign == H5T_SGN_2) {
        text += QChar(char(v[0])) + QString(QLatin1Char('\n'));
      } else if (n == 1) {
        text += QString::number(v[0]) + QLatin1Char('\n');
      } else {
        for (long long d : v) text += QString::number(d) + QStringLiteral("  ");
        text += QLatin1Char('\n');
      }
    }
  } else if (rank == 0 && (typeClass == H5T_FLOAT || typeClass == H5T_INTEGER)) {
    // A scalar number (h5py writes plain numbers so): its value and the line
    // end, so that the next attribute starts on its own line.
    const QString value = scalarNumberText(attribute, typeClass, size, sign);
    text += value + QLatin1Char('\n');
    return value;
  }
  return readAttribute(attribute);
}

bool HDFInspectorData::describeGroup(const QString& path, int memberCount, QString* text) {
  text->clear();
  try {
    H5::Group group = mContent->file->openGroup(path.toUtf8().constData());
    HDFFileObject* node = mContent->find(path);
    if (!node) return true;
    *text = QStringLiteral("Group: %1\n").arg(path);
    *text += QStringLiteral("    Group size = %1\n").arg(memberCount);
    *text += QStringLiteral("    Number of attributes = %1\n").arg(node->attributes.count);
    for (int i = 0; i < node->attributes.count; ++i) {
      const h5Object* a = node->attributes.GetObject(i);
      if (!a) continue;
      const hid_t id = openAttribute(group.getId(), a->name);
      if (id < 0) continue;
      displayAttribute(id, *text);
      H5Aclose(id);
    }
    return true;
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    Report(QStringLiteral("Unable top open Group ") + path + QLatin1Char('\n'));
    return false;
  }
}

bool HDFInspectorData::describeAttribute(const QString& attributeName, const QString& ownerPath, QString* text) {
  HDFFileObject* node = mContent->find(ownerPath);
  if (!node) {
    text->clear();
    return true;
  }
  try {
    H5::Group group;
    H5::DataSet dataset;
    hid_t owner = -1;
    if (node->kind == kHDFGroupKind) {
      group = mContent->file->openGroup(ownerPath.toUtf8().constData());
      owner = group.getId();
    } else if (node->kind == kHDFDataSetKind) {
      dataset = mContent->file->openDataSet(ownerPath.toUtf8().constData());
      owner = dataset.getId();
    } else {
      return false;
    }
    *text = QString();
    for (int i = 0; i < node->attributes.count; ++i) {
      const h5Object* a = node->attributes.GetObject(i);
      if (!a || a->name != attributeName) continue;
      *text = QStringLiteral("Attribute : %1\n").arg(attributeName);
      const hid_t id = openAttribute(owner, attributeName);
      if (id >= 0) {
        displayAttribute(id, *text);
        H5Aclose(id);
      }
      break;
    }
    return true;
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    Report(QString::fromLatin1(node->kind == kHDFGroupKind ? "Unable top open Group " : "Unable top open Dataset ") +
           ownerPath + QLatin1Char('\n'));
    return false;
  }
}

// ---------------------------------------------------------------- datasets

HDFDatasetDescription HDFInspectorData::describeDataset(const QString& path) {
  HDFDatasetDescription d;
  QString text;
  try {
    H5::DataSet ds = mContent->file->openDataSet(path.toUtf8().constData());
    InspectorHandle type{H5Dget_type(ds.getId()), H5Tclose};
    const H5T_class_t typeClass = H5Tget_class(type.id);
    const size_t size = H5Tget_size(type.id);
    H5::DataSpace space = ds.getSpace();
    d.dims = ExtentsOf(space);
    d.rank = int(d.dims.size());
    d.typeClass = int(typeClass);
    d.opened = true;

    QString dimensionLine = QStringLiteral("dimension: ");
    for (int k = 0; k < d.rank; ++k)
      dimensionLine += (k ? QStringLiteral(" x ") : QString()) + QString::number(qulonglong(d.dims[size_t(k)]));
    dimensionLine += QLatin1Char('\n');

    QString typeLine;
    switch (typeClass) {
    case H5T_INTEGER:
      if (size == 1 || size == 2 || size == 4 || size == 8) typeLine = QStringLiteral("    %1 bit Integers: ").arg(size * 8);
      break;
    case H5T_FLOAT:
      typeLine = size == 8 ? QStringLiteral("    64 bit Floating point numbers: ")
                           : QStringLiteral("    32 bit Floating point numbers: ");
      break;
    case H5T_STRING: typeLine = QStringLiteral("    Strings: "); break;
    case H5T_BITFIELD: typeLine = QStringLiteral("    Bit Fields: "); break;
    case H5T_OPAQUE: typeLine = QStringLiteral("    OPAQUE type: "); break;
    case H5T_COMPOUND: typeLine = QStringLiteral("    COMPOUND type: "); break;
    case H5T_REFERENCE: typeLine = QStringLiteral("    Data References: "); break;
    case H5T_ENUM: typeLine = QStringLiteral("    Enums: "); break;
    case H5T_VLEN: typeLine = QStringLiteral("    Vectors "); break;
    case H5T_ARRAY: typeLine = QStringLiteral("    Arrays: "); break;
    default: typeLine = QStringLiteral("    Unknown type "); break;
    }

    QString members;
    if (typeClass == H5T_COMPOUND) {
      const int n = H5Tget_nmembers(type.id);
      for (int i = 0; i < n; ++i) {
        char* name = H5Tget_member_name(type.id, unsigned(i));
        members += QStringLiteral("        Item %1: Name: \"%2\"   Type: %3\n")
                       .arg(i + 1)
                       .arg(QString::fromUtf8(name ? name : ""))
                       .arg(HDFTypeClassName(int(H5Tget_member_class(type.id, unsigned(i)))));
        if (name) H5free_memory(name);
      }
    }

    mColumnMajor = mIsEMD || mIsMAT;
    HDFFileObject* found = mContent->find(path);
    auto* node = found && found->kind == kHDFDataSetKind ? static_cast<HDFDataSet*>(found) : nullptr;
    if (node) {
      node->rank = d.rank;
      if (node->selectorIndex.size() != size_t(d.rank)) node->selectorIndex.assign(size_t(d.rank), 1);
      if (node->attributeTable.size() != node->attributes.count)
        node->attributeTable = QList<QPair<QString, QString>>(int(node->attributes.count));
      text = QStringLiteral("Dataset: %1\n").arg(path) + typeLine + dimensionLine + members +
             QStringLiteral("    Number of attributes = %1\n").arg(node->attributes.count);
      for (int i = 0; i < node->attributes.count; ++i) {
        const h5Object* a = node->attributes.GetObject(i);
        if (!a) continue;
        const hid_t id = openAttribute(ds.getId(), a->name);
        if (id < 0) continue;
        const QString value = displayAttribute(id, text);
        H5Aclose(id);
        node->attributeTable[i] = qMakePair(a->name, value);
      }
    }
    d.text = text;
    mCurrentDataSet = node;
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    Report(QStringLiteral("Unable to open Dataset ") + path + QLatin1Char('\n'));
    d.opened = false;
  }
  return d;
}

EMDDatagroup* HDFInspectorData::findEMDGroup(const QString& datasetPath) const {
  if (!mEMDGroups) return nullptr;
  for (int i = 0; i < mEMDGroups->count; ++i) {
    EMDDatagroup* g = mEMDGroups->GetObject(i);
    if (g && g->belongsToGroup(datasetPath)) return g;
  }
  return nullptr;
}

EMDDatagroup* HDFInspectorData::prepareEMDGroup(const QString& path, int rank) {
  if (!holdsGroupData(path)) return nullptr;
  if (!mEMDGroups) mEMDGroups = new TListArray<EMDDatagroup>;
  EMDDatagroup* group = findEMDGroup(path);
  if (group && !group->units.empty() && group->units[0] != kEMDUnitNotRead) return nullptr;
  if (!group) {
    group = new EMDDatagroup(path);
    mEMDGroups->AddObject(group);
  }
  if (group->numberOfDimensions != uint32_t(std::max(rank, 0)) || group->units.empty()) group->setDimensions(rank);
  if (mCurrentDataSet) getCalibration(mCurrentDataSet);
  return group;
}

namespace {

// A plane of values read in storage order as an image of rows x columns:
// column by column when the plane's rows run along the later dimension.
TImage* imageFromValues(const void* values, ImageDataType type, const HDFPlane& plane, const std::vector<hsize_t>& dims) {
  const int w = int(dims[size_t(plane.columnDimension)]);
  const int h = int(dims[size_t(plane.rowDimension)]);
  auto* image = new TImage(w, h, nullptr, 90.0f, FloatData);
  image->SetData(values, type, plane.columnMajor());
  return image;
}

bool fitsImage(hsize_t d0, hsize_t d1) {
  return d0 >= 1 && d1 >= 1 && d0 <= hsize_t(INT_MAX) && d1 <= hsize_t(INT_MAX) &&
         d0 * d1 <= hsize_t(INT_MAX);
}

QString captionOf(const HDFDataSet* node) {
  QString name, units;
  bool haveName = false, haveUnits = false;
  for (const auto& e : node->attributeTable) {
    if (!haveName && e.first.contains(QLatin1String("name"))) {
      name = e.second;
      haveName = true;
    }
    if (!haveUnits && e.first.contains(QLatin1String("units"))) {
      units = e.second;
      haveUnits = true;
    }
  }
  if (haveUnits) name += QLatin1Char(' ') + QString(units).remove(QLatin1Char('_'));
  return name;
}

void setImageCalibration(TImage* image, float x, float y, int32_t unit) {
  image->mCalibrationX = x;
  image->mCalibrationY = y;
  image->mPhysicalWidth = float(image->Width()) * x;
  image->mPhysicalHeight = float(image->Height()) * y;
  image->mCalibrationUnit = unit;
  image->UpdateCalibrationUnitString();
  image->mFileFormat = HDFSourceFormat;
}

} // namespace

int EMDAxisOf(const QString& name) {
  const auto is = [&](QLatin1Char axis) {
    return (name.size() == 1 || (name.size() >= 3 && name.at(name.size() - 2) == QLatin1Char('_'))) &&
           name.endsWith(axis, Qt::CaseInsensitive);
  };
  if (is(QLatin1Char('x'))) return 0;
  if (is(QLatin1Char('y'))) return 1;
  return -1;
}

bool HDFInspectorData::currentIsEMDData() const { return mCurrentDataSet && mCurrentDataSet->isEMDData; }

bool HDFInspectorData::holdsGroupData(const QString& path) const {
  if (endsWithData(path)) return true;
  HDFFileObject* node = mContent ? mContent->find(path) : nullptr;
  return node && node->kind == kHDFDataSetKind && static_cast<HDFDataSet*>(node)->isEMDData;
}

HDFPlane HDFInspectorData::planeOfEMDGroup(int rank) const {
  HDFPlane p;
  if (!currentIsEMDData() || rank < 2) return p;
  int x = -1, y = -1;
  if (const EMDDatagroup* g = findEMDGroup(mCurrentDataSet->name)) {
    const int named = std::min(int(g->numberOfDimensions), rank);
    const auto prefix = [&](int k) { return g->dimensionNames[size_t(k)].chopped(1); };
    for (int k = 0; k < named; ++k) {
      const int axis = EMDAxisOf(g->dimensionNames[size_t(k)]);
      if (axis == 0 && x < 0) x = k;
      if (axis == 1 && y < 0 && k != x) y = k;
    }
    // A 4D-STEM data cube names its scan R_x, R_y and its detector Q_x, Q_y:
    // the image is the last such pair, the pattern each scan position
    // records, and the scan selects it.
    for (int k = named - 1; k >= 0; --k) {
      if (EMDAxisOf(g->dimensionNames[size_t(k)]) != 0) continue;
      int partner = -1;
      for (int j = named - 1; j >= 0 && partner < 0; --j)
        if (EMDAxisOf(g->dimensionNames[size_t(j)]) == 1 && prefix(j).compare(prefix(k), Qt::CaseInsensitive) == 0)
          partner = j;
      if (partner < 0) continue;
      x = k;
      y = partner;
      break;
    }
    // A diffraction pattern is the image of the data that hold one: the
    // first two dimensions in one reciprocal length unit, whatever their
    // names (HyperSpy stores a 4-D set's pattern first, its scan after it,
    // and may name only the scan x and y), x first unless the names say
    // otherwise.
    std::vector<int> pattern;
    for (int k = 0; k < named && pattern.size() < 2; ++k) {
      const int32_t u = g->units[size_t(k)];
      if ((u == kInverseNanometer || u == kInverseAngstrom) && (pattern.empty() || u == g->units[size_t(pattern[0])]))
        pattern.push_back(k);
    }
    if (pattern.size() == 2) {
      const bool swapped = EMDAxisOf(g->dimensionNames[size_t(pattern[0])]) == 1 &&
                           EMDAxisOf(g->dimensionNames[size_t(pattern[1])]) == 0;
      x = pattern[swapped ? 1 : 0];
      y = pattern[swapped ? 0 : 1];
    }
  }
  // The writers put x first; a record naming only one of the two leaves the
  // other on the first of dimensions 0 and 1 it does not take.
  if (x < 0) x = y == 0 ? 1 : 0;
  if (y < 0 || y == x) y = x == 0 ? 1 : 0;
  p.columnDimension = x;
  p.rowDimension = y;
  return p;
}

HDFPlane HDFInspectorData::defaultPlane(const std::vector<hsize_t>& dims) const {
  const int rank = int(dims.size());
  HDFPlane p;
  if (rank < 1) return p;
  if (rank == 1) {
    p.columnDimension = 0;
    return p;
  }
  if (mIsMAT) {
    // MATLAB's (rows, columns, ...) appear reversed: x second-last, y last.
    p.columnDimension = rank - 2;
    p.rowDimension = rank - 1;
  } else if (currentIsEMDData()) {
    return planeOfEMDGroup(rank);
  } else if (const hsize_t last = dims[size_t(rank - 1)];
             rank >= 3 && last <= 4 && dims[size_t(rank - 2)] > last && dims[size_t(rank - 3)] > last) {
    // (..., h, w, c) with a few trailing entries: colour channels or real
    // and imaginary parts (our own complex images) of an h x w image.
    p.rowDimension = rank - 3;
    p.columnDimension = rank - 2;
  } else {
    p.rowDimension = rank - 2;
    p.columnDimension = rank - 1;
  }
  return p;
}

HDFPlane HDFInspectorData::planeOf(const HDFSelectors& selectors, const std::vector<hsize_t>& dims) const {
  const int rank = int(dims.size());
  const int r = selectors.rowDimension, c = selectors.columnDimension;
  if (rank >= 2 && r >= 0 && c >= 0 && r != c && r < rank && c < rank) {
    HDFPlane p;
    p.rowDimension = r;
    p.columnDimension = c;
    return p;
  }
  return defaultPlane(dims);
}

HDFSlice HDFInspectorData::readCurrentSlice(const HDFSelectors& selectors) {
  if (!mCurrentDataSet) return {};
  try {
    H5::DataSet ds = mContent->file->openDataSet(mCurrentDataSet->name.toUtf8().constData());
    return readSlice(ds, selectors);
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    Report(QStringLiteral("Unable top open Dataset ") + mCurrentDataSet->name + QLatin1Char('\n'));
    return {};
  }
}

bool HDFInspectorData::sliceFits(hsize_t values, size_t bytesPerValue) const {
  int64_t bytes;
  if (values > hsize_t(INT64_MAX) || !CheckedMul(int64_t(values), int64_t(bytesPerValue), bytes)) return false;
  return bytes <= std::min(mSliceByteLimit, ImportMemoryLimitBytes());
}

HDFSlice HDFInspectorData::readSlice(H5::DataSet& ds, const HDFSelectors& selectors) {
  HDFSlice slice;
  if (!mCurrentDataSet) return slice;
  HDFDataSet* node = mCurrentDataSet;
  const QString& name = node->name;
  try {
    H5::DataSpace fileSpace = ds.getSpace();
    const std::vector<hsize_t> dims = ExtentsOf(fileSpace);
    const int rank = int(dims.size());
    InspectorHandle type{H5Dget_type(ds.getId()), H5Tclose};
    const H5T_class_t typeClass = H5Tget_class(type.id);
    const size_t size = H5Tget_size(type.id);
    const H5T_sign_t sign = typeClass == H5T_INTEGER ? H5Tget_sign(type.id) : H5T_SGN_ERROR;

    // The "complex" dimension of an EMD data group, joined when its box is checked.
    int complexDimension = 0;
    bool join = false;
    if (holdsGroupData(name)) {
      if (const EMDDatagroup* g = findEMDGroup(name)) {
        for (int k = 0; k < int(g->numberOfDimensions) && k < rank && k < kHDFSelectorCount; ++k) {
          if (g->dimensionNames[size_t(k)].compare(QLatin1String("complex"), Qt::CaseInsensitive) == 0) {
            join = join || selectors.selectAll[k];
            complexDimension = k;
          }
        }
      }
    }
    const HDFPlane plane = planeOf(selectors, dims);
    // A join needs the two entries of a dimension that is not in the plane.
    if (join && (dims[size_t(complexDimension)] < 2 || plane.contains(complexDimension))) join = false;

    std::vector<hsize_t> start(size_t(std::max(rank, 0)), 0), count(size_t(std::max(rank, 0)), 1);
    if (node->selectorIndex.size() != size_t(rank)) node->selectorIndex.assign(size_t(std::max(rank, 0)), 1);
    for (int k = 0; k < rank; ++k) {
      const int spin = k < kHDFSelectorCount ? selectors.value[k] : 1;
      const hsize_t v = hsize_t(std::max(spin, 1));
      const bool inPlane = plane.contains(k);
      start[size_t(k)] = (inPlane || (join && k == complexDimension))
                             ? 0
                             : std::min(v - 1, dims[size_t(k)] ? dims[size_t(k)] - 1 : 0);
      count[size_t(k)] = inPlane ? dims[size_t(k)] : 1;
      node->selectorIndex[size_t(k)] = inPlane ? -1 : std::max(spin, 1);
    }
    node->planeRowDimension = plane.rowDimension;
    node->planeColumnDimension = plane.columnDimension;
    if (rank > 0) fileSpace.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());

    const QString caption = captionOf(node);
    // d0 x d1: the plane's two sizes in storage order (the table of strings).
    const int lower = rank > 1 ? std::min(plane.rowDimension, plane.columnDimension) : 0;
    const int upper = rank > 1 ? std::max(plane.rowDimension, plane.columnDimension) : 0;
    const hsize_t d0 = rank > 0 ? dims[size_t(lower)] : 1;
    const hsize_t d1 = rank > 1 ? dims[size_t(upper)] : 1;
    const hsize_t elementCount = d0 * d1;
    const QString title = name + QStringLiteral(" --- Double Click in Image to Load Images(s) ---");
    mColumnMajor = mIsEMD || mIsMAT;

    if (typeClass == H5T_INTEGER || typeClass == H5T_FLOAT) {
      hid_t memType = -1;
      ImageDataType pixelType = FloatData;
      if (rank < 1) return slice;
      if (!HDFNumericType(typeClass, size, sign, &memType, &pixelType)) {
        slice.message = QStringLiteral("The dataset %1 holds %2, which are not shown or loaded as an image.")
                            .arg(name, HDFTypeDescription(typeClass, size));
        return slice;
      }
      if (!fitsImage(d0, d1) || !sliceFits(elementCount, size + (join ? 12 : 4))) {
        slice.message = QStringLiteral("The slice of dataset %1 is too large to be shown.").arg(name);
        return slice;
      }
      std::vector<char> buffer(size_t(elementCount) * size);
      H5::DataSpace memSpace(1, &elementCount);
      ds.read(buffer.data(), H5::DataType(H5Tcopy(memType)), memSpace, fileSpace);
      if (rank >= 2) {
        std::unique_ptr<TImage> first(imageFromValues(buffer.data(), pixelType, plane, dims));
        if (join) {
          start[size_t(complexDimension)] = 1;
          fileSpace.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());
          ds.read(buffer.data(), H5::DataType(H5Tcopy(memType)), memSpace, fileSpace);
          std::unique_ptr<TImage> second(imageFromValues(buffer.data(), pixelType, plane, dims));
          slice.image = new TImage(*first, *second);
        } else {
          slice.image = first.release();
        }
        slice.kind = HDFSlice::Image;
        slice.title = title;
      } else {
        slice.image = new TImage(int(d0), 1, nullptr, 90.0f, FloatData);
        slice.image->SetData(buffer.data(), pixelType, false);
        slice.image->SetName(caption);
        slice.kind = HDFSlice::Table;
        slice.headerLabel = (mIsEMD && name.contains(QLatin1String("dim"), Qt::CaseInsensitive)) ? caption : QString();
        slice.title = name;
      }
      return slice;
    }

    if (typeClass == H5T_STRING) {
      // The selected strings: one text for a single element, else a table of
      // the first two dimensions.
      const hsize_t n = rank == 0 ? 1 : elementCount;
      if (n > hsize_t(1) << 24) return slice;
      H5::DataSpace memSpace = rank == 0 ? H5::DataSpace(H5S_SCALAR) : H5::DataSpace(1, &n);
      QStringList texts;
      if (H5Tis_variable_str(type.id) > 0) {
        std::vector<char*> p(size_t(n), nullptr);
        H5::StrType mem(H5::PredType::C_S1, H5T_VARIABLE);
        mem.setCset(H5Tget_cset(type.id));
        ds.read(p.data(), mem, memSpace, fileSpace);
        for (char* s : p) {
          texts.append(QString::fromUtf8(s ? s : ""));
          if (s) H5free_memory(s);
        }
      } else {
        if (size == 0 || size > (1u << 20) || !sliceFits(n, size)) return slice;
        std::vector<char> buffer(size_t(n) * size, '\0');
        H5::DataType mem(H5Tcopy(type.id));
        ds.read(buffer.data(), mem, memSpace, fileSpace);
        for (hsize_t i = 0; i < n; ++i) {
          const char* s = buffer.data() + size_t(i) * size;
          texts.append(QString::fromUtf8(s, int(strnlen(s, size))));
        }
      }
      if (n == 1) {
        slice.kind = HDFSlice::Text;
        slice.text = texts.first();
      } else {
        slice.kind = HDFSlice::Table;
        slice.cells = texts;
        slice.rows = int(d0);
        slice.columns = int(d1);
        if (mIsEMD && name.contains(QLatin1String("dim"), Qt::CaseInsensitive)) slice.headerLabel = caption;
      }
      slice.title = name;
      return slice;
    }

    switch (typeClass) {
    case H5T_BITFIELD:
    case H5T_OPAQUE:
    case H5T_COMPOUND:
    case H5T_REFERENCE:
    case H5T_ENUM:
    case H5T_VLEN:
    case H5T_ARRAY:
      slice.kind = HDFSlice::EmptyView;
      slice.title = title;
      slice.message = QStringLiteral("The dataset %1 holds %2, which are not shown or loaded as an image.")
                          .arg(name, HDFTypeDescription(typeClass, size));
      break;
    default: break;
    }
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    delete slice.image;
    slice.image = nullptr;
    slice.kind = HDFSlice::Nothing;
  } catch (const std::bad_alloc&) {
    delete slice.image;
    slice.image = nullptr;
    slice.kind = HDFSlice::Nothing;
    slice.message = OutOfMemoryText(QStringLiteral("reading the HDF5 data set"), FailedAllocationBytes());
  }
  return slice;
}

// ---------------------------------------------------------------- EMD calibration

TArray* HDFInspectorData::readData(const QString& path) {
  try {
    H5::DataSet ds = mContent->file->openDataSet(path.toUtf8().constData());
    H5::DataSpace fileSpace = ds.getSpace();
    const int rank = fileSpace.getSimpleExtentNdims();
    if (rank < 1) return nullptr;
    std::vector<hsize_t> dims(size_t(rank), 0), start(size_t(rank), 0), count(size_t(rank), 1);
    fileSpace.getSimpleExtentDims(dims.data());
    count[0] = dims[0];
    if (rank >= 2) count[1] = dims[1];
    const hsize_t d1 = rank >= 2 ? dims[1] : 1;
    if (!fitsImage(dims[0], d1)) return nullptr;
    const hsize_t n = dims[0] * d1;
    if (!DecodedPagesFit(int64_t(dims[0]), int64_t(d1), 1, true)) return nullptr;
    InspectorHandle type{H5Dget_type(ds.getId()), H5Tclose};
    hid_t memType = -1;
    ImageDataType pixelType = FloatData;
    if (!HDFReadableNumbers(type.id, &memType, &pixelType)) return nullptr;
    fileSpace.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());
    std::vector<char> buffer(size_t(n) * H5Tget_size(memType));
    H5::DataSpace memSpace(1, &n);
    ds.read(buffer.data(), H5::DataType(H5Tcopy(memType)), memSpace, fileSpace);
    if (rank == 1) return new TArray(int(n), 1, buffer.data(), pixelType);
    const int w = int(mColumnMajor ? dims[0] : dims[1]);
    const int h = int(mColumnMajor ? dims[1] : dims[0]);
    auto* a = new TArray(w, h, RealArraySpace);
    a->SetData(static_cast<const void*>(buffer.data()), pixelType, mColumnMajor);
    return a;
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    Report(QStringLiteral("Unable top open Dataset ") + path + QLatin1Char('\n'));
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

QString extentText(const std::vector<hsize_t>& dims) {
  QStringList sizes;
  for (const hsize_t d : dims) sizes << QString::number(qulonglong(d));
  return sizes.join(QStringLiteral(" x "));
}

// What a dimension vector gives its dimension.
enum class DimensionStep { Read, None, Refused };

// The step of an EMD dimension vector: its second value minus its first, of
// the two values read alone. A vector holds one value per entry of its
// dimension, or two (HyperSpy writes each dimension as its offset and the
// offset plus the step), in one row or column. One that holds more values
// than its dimension has entries, or spreads over several extents, is
// refused unread with why set. None for a vector without a step (fewer
// than two values, no numbers): the dimension is then in pixels.
DimensionStep readDimensionStep(H5::DataSet& ds, hsize_t entries, float* step, QString* why) {
  H5::DataSpace space = ds.getSpace();
  const std::vector<hsize_t> dims = ExtentsOf(space);
  const int rank = int(dims.size());
  // One value (a scalar or a vector of one) gives no step for a dimension of
  // several.
  const auto oneValue = [&] {
    *why = QStringLiteral("it holds one value for a dimension of %1").arg(qulonglong(entries));
    return DimensionStep::Refused;
  };
  if (rank < 1) return entries > 1 ? oneValue() : DimensionStep::None;
  // The values run along the one extent other than 1 (the last of a vector
  // of one value).
  int along = rank - 1, longer = 0;
  for (int d = 0; d < rank; ++d)
    if (dims[size_t(d)] != 1) {
      along = d;
      ++longer;
    }
  const hsize_t held = dims[size_t(along)];
  if (longer > 1 || (held > entries && held != 2)) {
    *why = QStringLiteral("it holds %1 values for a dimension of %2").arg(extentText(dims)).arg(qulonglong(entries));
    return DimensionStep::Refused;
  }
  InspectorHandle type{H5Dget_type(ds.getId()), H5Tclose};
  const H5T_class_t typeClass = H5Tget_class(type.id);
  if (held < 2 && entries > 1) return oneValue();
  if (held < 2 || (typeClass != H5T_INTEGER && typeClass != H5T_FLOAT)) return DimensionStep::None;
  if (!HDFReadableElements(type.id, why)) return DimensionStep::Refused;
  std::vector<hsize_t> start(size_t(rank), 0), count(size_t(rank), 1);
  count[size_t(along)] = 2;
  space.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());
  const hsize_t two = 2;
  H5::DataSpace memory(1, &two);
  double values[2] = {0.0, 0.0};
  ds.read(values, H5::PredType::NATIVE_DOUBLE, memory, space);
  const double d = values[1] - values[0];
  if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX)) return DimensionStep::None;
  *step = float(d);
  return DimensionStep::Read;
}

// An EMD "units" text as its writers encode it: the unit's characters
// between brackets, separated by "_" ("[n_m]", "[1_ _/_ _n_m]" for "1 / nm").
// A text of that form gives back its characters, an underscore of the unit
// itself included; any other has its brackets and underscores removed.
QString decodedEMDUnit(const QString& text) {
  const QString t = text.trimmed();
  if (t.size() >= 3 && t.size() % 2 == 1 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
    QString decoded;
    bool separated = true;
    for (int i = 1; i + 1 < t.size() && separated; ++i) {
      if (i % 2 == 1)
        decoded += t.at(i);
      else
        separated = t.at(i) == QLatin1Char('_');
    }
    if (separated) return decoded;
  }
  return QString(t).remove(QLatin1Char('_')).remove(QLatin1Char('[')).remove(QLatin1Char(']'));
}

// The calibration unit of an EMD "units" text ("[n_m]", "[n_m^-1]",
// "[1_ _/_ _n_m]", "[Å]"), and how many of the image's units one of the
// file's is. False for a unit this program does not know.
bool emdUnit(const QString& units, CalibrationUnitConversion* out) {
  QString text = decodedEMDUnit(units).trimmed();
  bool inverse = false;
  static const QRegularExpression reciprocal(QStringLiteral("^1\\s*/"));
  if (text.endsWith(QLatin1String("^-1"))) {
    text.chop(3);
    inverse = true;
  } else if (const QRegularExpressionMatch m = reciprocal.match(text); m.hasMatch()) {
    text.remove(0, m.capturedLength());
    inverse = true;
  }
  text = text.trimmed();
  if (text.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0) text = QString(QChar(0x00C5));
  if (inverse) text.prepend(QLatin1String("1/"));
  return ConvertCalibrationUnit(text, *out);
}
} // namespace

void HDFInspectorData::getCalibration(HDFDataSet* dataset) {
  if (!mEMDGroups || !dataset) return;
  EMDDatagroup* group = findEMDGroup(dataset->name);
  if (!group || group->units.empty() || group->units[0] != kEMDUnitNotRead) return;
  std::fill(group->calibration.begin(), group->calibration.end(), 1.0f);
  std::fill(group->units.begin(), group->units.end(), 0);
  const int slash = dataset->name.lastIndexOf(QLatin1Char('/'));
  const QString groupPath = slash < 0 ? QString() : dataset->name.left(slash + 1);
  // The extents of the data, which the dimension vectors must match.
  std::vector<hsize_t> extents;
  try {
    extents = ExtentsOf(mContent->file->openDataSet(dataset->name.toUtf8().constData()).getSpace());
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    Report(QStringLiteral("Unable top open Dataset ") + dataset->name + QLatin1Char('\n'));
    return;
  }
  const int n = std::min({dataset->rank, int(group->numberOfDimensions), int(extents.size())});
  // A vector without units takes those of the vector read before it; its
  // name and step are its own (none: no name, one pixel).
  QString runningUnit;
  for (int k = 1; k <= n; ++k) {
    float step = 1.0f;
    QString runningName;
    const QString dimPath = groupPath + QStringLiteral("dim%1").arg(k);
    HDFFileObject* dim = mContent->find(dimPath);
    if (!dim || dim->kind != kHDFDataSetKind) continue;
    auto* dimNode = static_cast<HDFDataSet*>(dim);
    bool refused = false;
    try {
      H5::DataSet ds = mContent->file->openDataSet(dimPath.toUtf8().constData());
      if (dimNode->attributes.count > 0) {
        if (dimNode->attributeTable.isEmpty()) {
          for (int i = 0; i < dimNode->attributes.count; ++i) {
            const h5Object* a = dimNode->attributes.GetObject(i);
            QString value;
            const hid_t id = a ? openAttribute(ds.getId(), a->name) : -1;
            if (id >= 0) {
              value = readAttribute(id);
              H5Aclose(id);
            }
            dimNode->attributeTable.append(qMakePair(a ? a->name : QString(), value));
          }
        }
        for (const auto& e : dimNode->attributeTable) {
          if (e.first.contains(QLatin1String("name")))
            runningName = e.second;
          else if (e.first.contains(QLatin1String("units")))
            runningUnit = e.second;
        }
      }
      QString why;
      const DimensionStep read = readDimensionStep(ds, extents[size_t(k - 1)], &step, &why);
      if (read == DimensionStep::Refused)
        Report(QStringLiteral("Error reading %1 of %2: %3; the dimension is taken in pixels\n")
                   .arg(dimPath, QFileInfo(mContent->fileName).fileName(), why));
      refused = read != DimensionStep::Read;
      if (refused) step = 1.0f;
    } catch (const H5::Exception& e) {
      printErrorToConsole(e);
      Report(QStringLiteral("Unable top open Dataset ") + dimPath + QLatin1Char('\n'));
      continue;
    }
    int32_t unit = 0;
    CalibrationUnitConversion conversion;
    if (!refused && emdUnit(runningUnit, &conversion)) {
      unit = conversion.unitCode;
      step = float(double(step) * conversion.factor);
    }
    group->calibration[size_t(k - 1)] = step;
    group->units[size_t(k - 1)] = unit;
    group->dimensionNames[size_t(k - 1)] = runningName;
  }
}

// ---------------------------------------------------------------- loading

HDFInspectorData::LoadCalibration HDFInspectorData::loadCalibration(const HDFSelectors& selectors,
                                                                    const std::vector<hsize_t>& dims) {
  LoadCalibration c;
  HDFDataSet* node = mCurrentDataSet;
  if (!node->parent) return c;
  if (ownImageFileCalibration(planeOf(selectors, dims), &c)) return c;
  if (node->isEMDData) getCalibration(node);
  const EMDDatagroup* g = findEMDGroup(node->name);
  if (!g) return c;
  const int known = int(g->numberOfDimensions);
  for (int k = 0; k < known; ++k) {
    if (holdsGroupData(node->name) && g->dimensionNames[size_t(k)].compare(QLatin1String("complex"), Qt::CaseInsensitive) == 0) {
      c.complexDimension = k;
      c.complexVolume = k < kHDFSelectorCount && selectors.selectAll[k];
    }
  }
  // The steps of the image's own two dimensions: x of its columns, y of its
  // rows. Two different units (one of them unknown or refused) leave the
  // image in pixels.
  const HDFPlane plane = planeOf(selectors, dims);
  const auto unitOf = [&](int d) {
    const int32_t u = d >= 0 && d < known ? g->units[size_t(d)] : 0;
    return u == kEMDUnitNotRead ? 0 : u;
  };
  const int column = plane.columnDimension, row = plane.rowDimension;
  if (column >= 0 && column < known) c.x = g->calibration[size_t(column)];
  if (row >= 0 && row < known) c.y = g->calibration[size_t(row)];
  c.unit = unitOf(column);
  if (row >= 0 && unitOf(row) != c.unit) {
    c.x = c.y = 1.0f;
    c.unit = 0;
  }
  return c;
}

bool HDFInspectorData::ownImageFileCalibration(const HDFPlane& plane, LoadCalibration* c) const {
  const HDFDataSet* node = mCurrentDataSet;
  if (!node || !node->parent || node->parent->kind != kHDFGroupKind || static_cast<const HDFGroup*>(node->parent)->isEMDGroup)
    return false;
  const QString groupPath = node->parent->name;
  if (node->name != groupPath + QStringLiteral("/data")) return false;
  const HDFFileObject* steps = mContent->find(groupPath + QStringLiteral("/calibration"));
  if (!steps || steps->kind != kHDFDataSetKind) return false;
  QString unit;
  double step[2] = {0.0, 0.0};
  try {
    H5::Group group = mContent->file->openGroup(groupPath.toUtf8().constData());
    const hid_t attribute = openAttribute(group.getId(), QStringLiteral("calibration_unit"));
    if (attribute < 0) return false;
    unit = readAttribute(attribute);
    H5Aclose(attribute);
    H5::DataSet ds = mContent->file->openDataSet(steps->name.toUtf8().constData());
    InspectorHandle type{H5Dget_type(ds.getId()), H5Tclose};
    const H5T_class_t typeClass = H5Tget_class(type.id);
    if (ExtentsOf(ds.getSpace()) != std::vector<hsize_t>{2} || (typeClass != H5T_FLOAT && typeClass != H5T_INTEGER))
      return false;
    QString why;
    if (!HDFReadableElements(type.id, &why)) {
      Report(QStringLiteral("Error reading %1 of %2: %3; the image is taken in pixels\n")
                 .arg(steps->name, QFileInfo(mContent->fileName).fileName(), why));
      return false;
    }
    ds.read(step, H5::PredType::NATIVE_DOUBLE);
  } catch (const H5::Exception&) {
    return false;
  }
  // The file's calibration stands for its layout, with pixels for "px" (and
  // for any other unit, or steps that are no lengths).
  c->x = c->y = 1.0f;
  c->unit = 0;
  if (unit.trimmed().compare(QLatin1String("nm"), Qt::CaseInsensitive) != 0) return true;
  // The steps are x (along the columns, dimension 1) and y (along the rows,
  // dimension 0); a plane of other dimensions stays in pixels.
  const auto stepAlong = [&](int d) { return d == 1 ? step[0] : d == 0 ? step[1] : 0.0; };
  const double x = stepAlong(plane.columnDimension), y = stepAlong(plane.rowDimension);
  if (!(x > 0.0 && y > 0.0 && std::isfinite(x) && std::isfinite(y))) return true;
  c->x = float(x);
  c->y = float(y);
  c->unit = kNanometer;
  return true;
}

TImage* HDFInspectorData::loadImageFromCurrentDataSet(const HDFSelectors& selectors, const TImage* shown,
                                                      TImageStack** stackOut) {
  if (stackOut) *stackOut = nullptr;
  if (!mCurrentDataSet) return nullptr;
  const QString name = mCurrentDataSet->name;
  const QString imageName = QFileInfo(mContent->fileName).completeBaseName() + QLatin1Char(' ') + name;
  std::unique_ptr<H5::DataSet> ds;
  try {
    ds.reset(new H5::DataSet(mContent->file->openDataSet(name.toUtf8().constData())));
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    Report(QStringLiteral("Unable top open Dataset ") + name + QLatin1Char('\n'));
    return nullptr;
  }
  std::vector<hsize_t> extents;
  try {
    extents = ExtentsOf(ds->getSpace());
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    return nullptr;
  }
  const LoadCalibration cal = loadCalibration(selectors, extents);
  auto copyShown = [&]() -> TImage* {
    if (!shown) return nullptr;
    auto* image = new TImage(shown, nullptr);
    setImageCalibration(image, cal.x, cal.y, cal.unit);
    image->SetName(imageName);
    return image;
  };

  try {
    H5::DataSpace fileSpace = ds->getSpace();
    // The extents read above.
    const std::vector<hsize_t>& dims = extents;
    const int rank = int(dims.size());
    if (rank <= 2) return copyShown();
    const HDFPlane plane = planeOf(selectors, dims);
    int first = -1;
    for (int d = 0; d < rank && d < kHDFSelectorCount; ++d)
      if (!plane.contains(d) && selectors.selectAll[d] && dims[size_t(d)] >= 2) {
        first = d;
        break;
      }
    if (first < 0) return copyShown();
    if (const EMDDatagroup* g = findEMDGroup(name);
        g && first < int(g->numberOfDimensions) &&
        g->dimensionNames[size_t(first)].compare(QLatin1String("complex"), Qt::CaseInsensitive) == 0)
      return copyShown();

    InspectorHandle type{H5Dget_type(ds->getId()), H5Tclose};
    const H5T_class_t typeClass = H5Tget_class(type.id);
    const size_t size = H5Tget_size(type.id);
    hid_t memType = -1;
    ImageDataType pixelType = FloatData;
    if (!HDFNumericType(typeClass, size, typeClass == H5T_INTEGER ? H5Tget_sign(type.id) : H5T_SGN_ERROR, &memType,
                        &pixelType)) {
      PutMessage(QStringLiteral("The dataset %1 holds %2, which cannot be loaded as an image.")
                     .arg(name, HDFTypeDescription(typeClass, size)));
      return nullptr;
    }
    const hsize_t rows = dims[size_t(plane.rowDimension)], columns = dims[size_t(plane.columnDimension)];
    if (!fitsImage(rows, columns)) {
      PutMessage(QStringLiteral("The planes of dataset %1 are too large to be loaded.").arg(name));
      return nullptr;
    }

    const bool complexVolume = cal.complexVolume && cal.complexDimension >= 0 && cal.complexDimension < rank &&
                               !plane.contains(cal.complexDimension) && dims[size_t(cal.complexDimension)] >= 2;
    std::vector<hsize_t> start(size_t(rank), 0), count(size_t(rank), 1), extent(size_t(rank), 1), stride(size_t(rank), 1);
    count[size_t(plane.rowDimension)] = rows;
    count[size_t(plane.columnDimension)] = columns;
    // The planes of the selection in storage order: in a plain HDF5 file the
    // last selected dimension runs fastest (numpy's d.reshape(-1, h, w)), and
    // so in MAT-files (MATLAB's column-major order, dimensions reversed); in
    // an EMD group, which stores x first, the first one.
    std::vector<int> order;
    for (int d = 0; d < rank; ++d)
      if (!plane.contains(d)) order.push_back(d);
    if (!currentIsEMDData()) std::reverse(order.begin(), order.end());
    int64_t planes = 1;
    for (const int d : order) {
      const int v = d < kHDFSelectorCount ? selectors.value[d] : 1;
      start[size_t(d)] = v >= 2 ? std::min(hsize_t(v - 1), dims[size_t(d)] - 1) : 0;
      const bool all = d < kHDFSelectorCount && selectors.selectAll[d];
      if (all) {
        start[size_t(d)] = 0;
        extent[size_t(d)] = (complexVolume && d == cal.complexDimension) ? 1 : dims[size_t(d)];
      }
      stride[size_t(d)] = hsize_t(planes);
      planes *= int64_t(extent[size_t(d)]);
      if (planes > INT_MAX) {
        PutMessage(QStringLiteral("The selection of dataset %1 holds too many planes.").arg(name));
        return nullptr;
      }
    }

    // The planes are checked against the memory before any is read.
    if (!DecodedPagesFit(int64_t(columns), int64_t(rows), planes, complexVolume)) {
      PutMessage(OutOfMemoryMessage(QFileInfo(mContent->fileName).fileName()));
      return nullptr;
    }
    const hsize_t values = rows * columns;
    std::vector<char> buffer(size_t(values) * size);
    H5::DataSpace memSpace(1, &values);
    H5::DataType mem(H5Tcopy(memType));
    auto readPlane = [&]() -> TImage* {
      fileSpace.selectHyperslab(H5S_SELECT_SET, count.data(), start.data());
      ds->read(buffer.data(), mem, memSpace, fileSpace);
      return imageFromValues(buffer.data(), pixelType, plane, dims);
    };

    auto stack = std::make_unique<TImageStack>();
    for (int64_t l = 0; l < planes; ++l) {
      for (int d = 0; d < rank; ++d)
        if (!plane.contains(d) && extent[size_t(d)] >= 2) start[size_t(d)] = (hsize_t(l) / stride[size_t(d)]) % extent[size_t(d)];
      TImage* image = nullptr;
      if (complexVolume) {
        const size_t c = size_t(cal.complexDimension);
        start[c] = 0;
        std::unique_ptr<TImage> re(readPlane());
        start[c] = 1;
        std::unique_ptr<TImage> im(readPlane());
        start[c] = 0;
        image = new TImage(*re, *im);
      } else {
        image = readPlane();
      }
      setImageCalibration(image, cal.x, cal.y, cal.unit);
      image->SetName(imageName);
      stack->AddImage(image);
    }
    stack->SetName(imageName);
    stack->mZCalibration = 1.0f;
    TImage* result = stack->GetImage(0);
    TImageStack* owner = stack.release();
    if (stackOut) *stackOut = owner;
    return result;
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    return nullptr;
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("reading the HDF5 data set"));
    return nullptr;
  }
}

TImage3D* HDFInspectorData::loadVolumeFromCurrentDataSet(const HDFSelectors& selectors) {
  TImageStack* stack = nullptr;
  TImage* first = loadImageFromCurrentDataSet(selectors, nullptr, &stack);
  if (!stack) {
    delete first;
    return nullptr;
  }
  std::unique_ptr<TImageStack> planes(stack);
  try {
    return new TImage3D(stack);
  } catch (...) {
    PutOutOfMemory(QStringLiteral("making the volume of the HDF5 data set"));
    return nullptr;
  }
}
