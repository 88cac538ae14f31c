#include "image/hdf5/HDFListing.h"

#include <QFileInfo>

#include <memory>
#include <vector>

#include "image/hdf5/HDFFileContent.h"
#include "image/hdf5/HDFProbe.h"

namespace {

// What the listing says of a dataset's type and extent.
struct DataSetShape {
  bool ok = false;
  int typeClass = -1;
  bool littleEndian = false;
  long elementSize = 0;
  std::vector<long long> dims;
};

DataSetShape ReadShape(hid_t file, const QString& path) {
  DataSetShape shape;
  const QByteArray name = path.toUtf8();
  hid_t dataset = -1;
  H5E_BEGIN_TRY { dataset = H5Dopen2(file, name.constData(), H5P_DEFAULT); }
  H5E_END_TRY;
  if (dataset < 0) return shape;
  const hid_t type = H5Dget_type(dataset);
  if (type >= 0) {
    shape.typeClass = int(H5Tget_class(type));
    shape.littleEndian = H5Tget_order(type) == H5T_ORDER_LE;
    shape.elementSize = long(H5Tget_size(type));
    H5Tclose(type);
  }
  const hid_t space = H5Dget_space(dataset);
  if (space >= 0) {
    const int rank = H5Sget_simple_extent_ndims(space);
    if (rank > 0 && rank <= H5S_MAX_RANK) {
      std::vector<hsize_t> dims(size_t(rank), 0);
      H5Sget_simple_extent_dims(space, dims.data(), nullptr);
      for (hsize_t d : dims) shape.dims.push_back((long long)d);
    }
    H5Sclose(space);
  }
  H5Dclose(dataset);
  shape.ok = true;
  return shape;
}

// The word of the type-class lines ("INTEGER", "FLOAT", ...).
const char* ClassWord(int typeClass) {
  switch (typeClass) {
  case H5T_INTEGER: return "INTEGER";
  case H5T_FLOAT: return "FLOAT";
  case H5T_STRING: return "STRING";
  case H5T_BITFIELD: return "BITFIELD";
  case H5T_OPAQUE: return "OPAQUE";
  case H5T_COMPOUND: return "COMPOUND";
  case H5T_REFERENCE: return "REFERENCE";
  case H5T_ENUM: return "ENUM";
  case H5T_VLEN: return "VECTOR";
  case H5T_ARRAY: return "ARRAY";
  default: return "UNKNOWN";
  }
}

// The first pass has two blanks before the line break for the known classes
// other than integers.
QString FirstPassClassLine(int typeClass) {
  const char* word = ClassWord(typeClass);
  const bool twoBlanks = typeClass != H5T_INTEGER && QByteArray(word) != "UNKNOWN";
  return QStringLiteral("\tData set has %1 type %2\n").arg(QString::fromLatin1(word), twoBlanks ? QStringLiteral(" ") : QString());
}

QString SummaryClassLine(int typeClass) {
  return QStringLiteral("\t\tData set has %1 type \n").arg(QString::fromLatin1(ClassWord(typeClass)));
}

QString DimensionLines(const DataSetShape& shape) {
  QString text;
  for (long long d : shape.dims) text += QStringLiteral("\t\t\tdimension %1\n").arg(d);
  return text;
}

QString AttributeLines(HDFFileObject& node) {
  QString text;
  for (int i = 0; i < node.attributes.count; ++i)
    if (const h5Object* attribute = node.attributes.GetObject(i))
      text += QStringLiteral("\t\tAttribute : %1\n").arg(attribute->name);
  return text;
}

QString FirstPass(const HDFFileObject& node, const DataSetShape* shape) {
  switch (node.kind) {
  case kHDFGroupKind: return QStringLiteral("\n\nObject with name %1 is a group \n").arg(node.name);
  case kHDFDataSetKind: {
    QString text = QStringLiteral(" Object with name %1 is a dataset \n").arg(node.name);
    text += FirstPassClassLine(shape->typeClass);
    if (shape->littleEndian) text += QStringLiteral("\tLittle endian order \n");
    text += QStringLiteral("\t\tData size is %1 \n").arg(shape->elementSize);
    text += QStringLiteral("\t\trank %1\n").arg(shape->dims.size());
    return text + DimensionLines(*shape);
  }
  case kHDFNamedTypeKind: return QStringLiteral(" Object with name %1 is a named datatype \n").arg(node.name);
  case kHDFSoftLinkKind: return QStringLiteral("\n\nObject with name %1 is a link \n").arg(node.name);
  default: return QStringLiteral(" Unable to identify an object\n ");
  }
}

QString Summary(int number, HDFFileObject& node, const DataSetShape* shape) {
  QString text = QStringLiteral("\n\nObject %1\tName: %2\n").arg(number).arg(node.name);
  switch (node.kind) {
  case kHDFAttributeKind: return text + QStringLiteral("\tType: Attribute \n");
  case kHDFDataSetKind:
    text += QStringLiteral("\tType: Dataset \n");
    if (shape->littleEndian) text += QStringLiteral("\t\t\tLittle endian order \n");
    text += QStringLiteral("\t\t\tData size is %1 \n").arg(shape->elementSize);
    text += QStringLiteral("\t\trank %1\n").arg(shape->dims.size());
    text += DimensionLines(*shape);
    text += SummaryClassLine(shape->typeClass);
    return text + AttributeLines(node);
  case kHDFGroupKind: return text + QStringLiteral("\tType: Group \n") + AttributeLines(node);
  default: return text;
  }
}

// The file is HDF5 when the library finds its signature (it reads no more
// than the superblock for that).
bool LooksLikeHDF5(const QString& path) {
  const QByteArray name = HDFFileNameBytes(path);
  htri_t accessible = -1;
  H5E_BEGIN_TRY { accessible = H5Fis_hdf5(name.constData()); }
  H5E_END_TRY;
  return accessible > 0;
}

} // namespace

QString DescribeHDFFileStructure(const QString& path, QString* error) {
  QString ignored;
  QString& message = error ? *error : ignored;
  message.clear();
  if (path.isEmpty() || !QFileInfo(path).isFile() || !LooksLikeHDF5(path)) {
    message = QStringLiteral("Error trying to open the file %1 Is it a valid HDF 5 File?").arg(path);
    return QString();
  }
  if (!ProbeHDFFile(path, &message)) return QString();
  // The content closes the file when it goes, on every way out.
  std::unique_ptr<HDFFileContent> content(ListHDFFile(path, false, &message));
  if (!content) {
    if (message.isEmpty()) message = QStringLiteral("Error reading %1: its objects cannot be listed").arg(QFileInfo(path).fileName());
    return QString();
  }
  const hid_t file = content->file->getId();
  std::vector<DataSetShape> shapes(size_t(content->objects.count));
  QString text;
  for (int i = 0; i < content->objects.count; ++i) {
    const HDFFileObject* node = content->objects.GetObject(i);
    if (!node) continue;
    if (node->kind == kHDFDataSetKind) shapes[size_t(i)] = ReadShape(file, node->name);
    text += FirstPass(*node, &shapes[size_t(i)]);
  }
  text += QStringLiteral("\n\n");
  for (int i = 0; i < content->objects.count; ++i) {
    HDFFileObject* node = content->objects.GetObject(i);
    if (!node) {
      text += QStringLiteral("Object number %1 is being returned as invalid\n").arg(i);
      continue;
    }
    text += Summary(i + 1, *node, &shapes[size_t(i)]);
  }
  return text;
}
