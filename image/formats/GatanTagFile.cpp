#include "image/formats/GatanTagFile.h"

#include <QFileInfo>

#include "image/formats/CalibrationUnits.h"

#include <cmath>

namespace {

constexpr int kMaxRecords = 128;
constexpr int kMaxLevels = 128;
constexpr int kMaxStructFields = 100;

// One simple tag value with its encoded type.
struct GatanValue {
  int64_t type = 0;
  int64_t integer = 0; // integer value (floats truncated towards zero, 8-byte unsigned values above 2^63 - 1 clamped)
  uint64_t unsignedInteger = 0; // the value of an 8-byte unsigned tag (type 12) in full
  double real = 0.0;
  char character = 0;
};

struct Record {
  int64_t width = 0, height = 0, depth = 0;
  int64_t dataOffset = 0;
  int64_t dataType = 0;
  int64_t dataSize = 0;
};

// The calibration of the first two dimensions of a data record.
struct CalibrationSlot {
  int64_t origin = 0; // of dimension 1
  float scale[2] = {1.0f, 1.0f};
  QString units[2];
};

// The pixel type, bytes per pixel and kind of a DigitalMicrograph data type.
struct GatanPixelType {
  ImageDataType type;
  int bytes;
  int packed; // 0, or the packed-complex layout (3 or 4)
};

bool gatanPixelType(int64_t code, int version, GatanPixelType& t) {
  switch (code) {
  case 1: t = {Int16Data, 2, 0}; return true;
  case 2: t = {FloatData, 4, 0}; return true;
  case 3: t = {ComplexFloatData, 8, 0}; return true;
  case 5: t = {ComplexFloatData, 8, 3}; return true;
  case 6: t = {UInt8Data, 1, 0}; return true;
  case 7: t = {Int32Data, 4, 0}; return true;
  case 9: t = {Int8Data, 1, 0}; return true;
  case 10: t = {UInt16Data, 2, 0}; return true;
  case 11: t = {UInt32Data, 4, 0}; return true;
  case 12: t = {DoubleData, 8, 0}; return true;
  case 13: t = {ComplexDoubleData, 16, 0}; return true;
  case 14:
    if (version == 4) {
      t = {UInt8Data, 1, 0};
      return true;
    }
    return false;
  case 27: t = {ComplexFloatData, 8, 4}; return true;
  case 28: t = {ComplexDoubleData, 16, 4}; return true;
  default: return false;
  }
}

class GatanParser {
public:
  GatanParser(const FileBytes& bytes, int version, const QString& fileName, const GatanReadOptions& options,
              GatanDecodedFile& out)
      : mBytes(bytes), mVersion(version), mName(fileName), mOptions(options), mOut(out), mCur(bytes, true) {}

  void Run();

private:
  QString tag() const { return QStringLiteral("DM%1").arg(mVersion); }
  bool fail(const QString& what) {
    if (mOut.error.isEmpty()) mOut.Fail(QStringLiteral("Error reading %1 file %2: %3").arg(tag(), mName, what));
    mFailed = true;
    return false;
  }
  bool readCount(int64_t& v) {
    if (mVersion == 4) return mCur.I64(v);
    int32_t w = 0;
    const bool ok = mCur.I32(w);
    v = w;
    return ok;
  }
  bool readGroup();
  bool readEntry();
  bool readTag();
  bool readSimple(int64_t type, GatanValue& v);
  bool readArray(const std::vector<int64_t>& elementTypes, int64_t count);
  int64_t encodedTypeSize(int64_t type) const;
  QString label();
  void emitLine(const QString& line) {
    if (mOptions.makeTagDump) mOut.tagDump += line + QLatin1Char('\n');
  }
  void storeValue(const QString& name, const GatanValue& v);
  void storeNumber(const QString& name, int64_t n);
  // unicode: the text as characters, when the file gave more than bytes.
  void storeText(const QString& name, const QByteArray& text, const QString* unicode = nullptr);
  void storeStruct(const QString& name, const std::vector<GatanValue>& values);
  void testRecordTags(const QString& name, const QString& line, int64_t value);
  void testCalibrationTags(const QString& line, const GatanValue* v, const QString* text);
  Record* current() { return mRecordCount >= 1 && mRecordCount <= kMaxRecords ? &mRecords[size_t(mRecordCount - 1)] : nullptr; }
  CalibrationSlot* slot() { return mRecordCount >= 0 && mRecordCount < kMaxRecords ? &mSlots[size_t(mRecordCount)] : nullptr; }
  void buildImages();
  void calibrate(const CalibrationSlot& s, int recordNo, DecodedImage& im);
  // Checks the record's data against the file, then allocates im (w x h)
  // and decodes image number index of the record into it.
  bool decodePixels(const Record& r, const GatanPixelType& t, int64_t index, int64_t w, int64_t h, DecodedImage& im, int recordNo);

  const FileBytes& mBytes;
  int mVersion;
  QString mName;
  GatanReadOptions mOptions;
  GatanDecodedFile& mOut;
  ByteCursor mCur;
  bool mFailed = false;
  bool mDataLittle = true;
  ImportMemoryBudget mBudget;

  std::vector<Record> mRecords = std::vector<Record>(kMaxRecords);
  std::vector<CalibrationSlot> mSlots = std::vector<CalibrationSlot>(kMaxRecords);
  int mRecordCount = 0;
  QByteArray mTagPath;
  QString mTagName;
  int mLevel = -1;
  std::vector<int64_t> mEntryCount = std::vector<int64_t>(kMaxLevels + 1, 0);
};

int64_t GatanParser::encodedTypeSize(int64_t type) const {
  switch (type) {
  case 0: return 0;
  case 2: case 4: return 2;
  case 3: case 5: case 6: return 4;
  case 7: return 8;
  case 8: case 9: case 10: return 1;
  // The 8-byte integers: 11 signed, 12 unsigned.
  case 11: case 12: return 8;
  default: return -1;
  }
}

QString GatanParser::label() {
  uint16_t n = 0;
  if (!mCur.U16(n)) return QString();
  if (n == 0) return QString::number(mEntryCount[size_t(mLevel)]);
  if (!mBytes.Contains(mCur.Position(), n)) {
    mCur.Skip(n); // fails the cursor
    return QString();
  }
  if (n > 255) {
    mCur.Skip(n);
    return QStringLiteral("Moving ahead %1").arg(n);
  }
  QByteArray bytes(n, Qt::Uninitialized);
  mCur.Bytes(bytes.data(), n);
  bytes.replace('\0', QByteArray());
  return QString::fromLatin1(bytes);
}

bool GatanParser::readGroup() {
  if (mLevel + 1 >= kMaxLevels) return fail(QStringLiteral("the tag tree is nested deeper than %1 levels").arg(kMaxLevels));
  ++mLevel;
  mEntryCount[size_t(mLevel)] = 0;
  uint8_t sorted = 0, open = 0;
  int64_t entries = 0;
  mCur.U8(sorted);
  mCur.U8(open);
  if (!readCount(entries)) return fail(QStringLiteral("the file ends inside the tag group %1").arg(QString::fromLatin1(mTagPath)));
  // Every entry takes at least its kind byte and its label length.
  if (entries > mCur.Remaining() / 3)
    return fail(QStringLiteral("the tag group %1 claims %2 entries").arg(QString::fromLatin1(mTagPath)).arg(entries));
  const QByteArray path = mTagPath;
  for (int64_t i = 0; i < entries; ++i)
    if (!readEntry()) return false;
  mTagPath = path;
  --mLevel;
  return true;
}

bool GatanParser::readEntry() {
  const QByteArray path = mTagPath;
  uint8_t kind = 0;
  if (!mCur.U8(kind)) return fail(QStringLiteral("the file ends inside the tag group %1").arg(QString::fromLatin1(mTagPath)));
  if (mVersion == 4 && kind == 0) return true;
  ++mEntryCount[size_t(mLevel)];
  const QString name = label();
  if (!mCur.Ok()) return fail(QStringLiteral("the file ends inside a tag label in %1").arg(QString::fromLatin1(mTagPath)));
  int64_t end = -1;
  if (mVersion == 4) {
    int64_t size = 0;
    if (!mCur.I64(size)) return fail(QStringLiteral("the file ends inside the entry %1").arg(name));
    if (size <= 0) return true;
    if (size > mCur.Remaining()) return fail(QStringLiteral("the entry %1 claims %2 bytes past the end of the file").arg(name).arg(size));
    end = mCur.Position() + size;
    if (kind != 20 && kind != 21) return mCur.Seek(end);
  }
  bool ok;
  if (kind == 21) {
    mTagName = name;
    ok = readTag();
  } else {
    QByteArray p = mTagPath + '.' + name.toLatin1();
    mTagPath = p.left(255);
    ok = readGroup();
  }
  mTagPath = path;
  if (!ok) return false;
  // A version-4 tag entry knows its own size: continue right after it.
  if (end >= 0 && kind == 21 && mCur.Position() != end && !mCur.Seek(end)) return fail(QStringLiteral("bad size of the tag %1").arg(name));
  return true;
}

bool GatanParser::readSimple(int64_t type, GatanValue& v) {
  v = GatanValue();
  v.type = type;
  const int64_t size = encodedTypeSize(type);
  if (type < 2 || size <= 0) return fail(QStringLiteral("the tag %1 has the unsupported type %2").arg(mTagName).arg(type));
  mCur.SetBigEndian(!mDataLittle);
  bool ok = true;
  switch (type) {
  case 2: { int16_t x = 0; ok = mCur.I16(x); v.integer = x; v.real = x; break; }
  case 3: { int32_t x = 0; ok = mCur.I32(x); v.integer = x; v.real = x; break; }
  case 4: { uint16_t x = 0; ok = mCur.U16(x); v.integer = x; v.real = x; break; }
  case 5: { uint32_t x = 0; ok = mCur.U32(x); v.integer = x; v.real = x; break; }
  case 6: { float x = 0; ok = mCur.F32(x); v.real = x; v.integer = std::isfinite(x) && std::fabs(x) < 9e18 ? int64_t(x) : 0; break; }
  case 7: { double x = 0; ok = mCur.F64(x); v.real = x; v.integer = std::isfinite(x) && std::fabs(x) < 9e18 ? int64_t(x) : 0; break; }
  case 8: case 9: case 10: { uint8_t x = 0; ok = mCur.U8(x); v.integer = x; v.real = x; v.character = char(x); break; }
  case 11: { int64_t x = 0; ok = mCur.I64(x); v.integer = x; v.real = double(x); break; }
  case 12: {
    uint64_t x = 0;
    ok = mCur.U64(x);
    v.unsignedInteger = x;
    v.integer = x > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(x);
    v.real = double(x);
    break;
  }
  default: break;
  }
  mCur.SetBigEndian(true);
  if (!ok) return fail(QStringLiteral("the file ends inside the value of the tag %1").arg(mTagName));
  return true;
}

bool GatanParser::readArray(const std::vector<int64_t>& types, int64_t count) {
  int64_t elementSize = 0;
  for (int64_t t : types) {
    const int64_t s = encodedTypeSize(t);
    if (s < 0) return fail(QStringLiteral("the array %1 has the unsupported element type %2").arg(mTagName).arg(t));
    elementSize += s;
  }
  int64_t byteCount;
  if (count < 0 || !CheckedMul(elementSize, count, byteCount) || byteCount > mCur.Remaining())
    return fail(QStringLiteral("the array %1 of %2 elements runs past the end of the file").arg(mTagName).arg(count));
  const int64_t last = types.empty() ? 0 : types.back();
  // Short arrays of 16-bit characters are texts; an image's Data array is
  // pixel data whatever its type.
  if (last == 4 && byteCount <= 255 && mTagName != QLatin1String("Data")) {
    QByteArray text(int(byteCount), Qt::Uninitialized);
    mCur.Bytes(text.data(), byteCount);
    // UTF-16 characters in the byte order of the values (unit texts hold
    // the micro sign, the Greek mu and the Angstrom sign).
    QString unicode;
    if (types.size() == 1)
      for (int i = 0; i + 1 < text.size(); i += 2) {
        const auto lo = uint8_t(text[mDataLittle ? i : i + 1]), hi = uint8_t(text[mDataLittle ? i + 1 : i]);
        const char16_t c = char16_t(lo | (hi << 8));
        if (c != 0) unicode += QChar(c);
      }
    text.replace('\0', QByteArray());
    if (types.size() != 1) unicode = QString::fromLatin1(text);
    storeText(mTagName, text, &unicode);
    return true;
  }
  const QString name = mTagName;
  storeNumber(name + QStringLiteral(".Size"), byteCount);
  storeNumber(name + QStringLiteral(".Offset"), mCur.Position());
  mCur.Skip(byteCount);
  mTagName = name;
  storeText(name, QStringLiteral("Array data unread. Encoded type = %1").arg(last).toLatin1());
  return true;
}

bool GatanParser::readTag() {
  char delim[4] = {0, 0, 0, 0};
  if (!mCur.Bytes(delim, 4)) return fail(QStringLiteral("the file ends inside the tag %1").arg(mTagName));
  QByteArray d(delim, 4);
  d.replace('\0', QByteArray());
  if (d != "%%%%") mOut.log += QStringLiteral("Tag type delimiter is not '%%%%'\n");
  const QString name = mTagName;

  if (mVersion == 3) {
    int32_t typeWords = 0, type = 0;
    mCur.I32(typeWords);
    if (!mCur.I32(type)) return fail(QStringLiteral("the file ends inside the tag %1").arg(name));
    if (type >= 2 && type <= 12) {
      GatanValue v;
      if (!readSimple(type, v)) return false;
      storeValue(name, v);
      return true;
    }
    auto readStructTypes = [&](std::vector<int64_t>& fields) -> bool {
      int32_t nameLength = 0, n = 0;
      mCur.I32(nameLength);
      if (!mCur.I32(n)) return fail(QStringLiteral("the file ends inside the structure %1").arg(name));
      if (n < 0 || n > kMaxStructFields) return fail(QStringLiteral("Too many fields in the structure %1").arg(name));
      fields.resize(size_t(n));
      for (int64_t& f : fields) {
        int32_t fieldName = 0, fieldType = 0;
        mCur.I32(fieldName);
        mCur.I32(fieldType);
        f = fieldType;
      }
      if (!mCur.Ok()) return fail(QStringLiteral("the file ends inside the structure %1").arg(name));
      return true;
    };
    if (type == 15) {
      std::vector<int64_t> fields;
      if (!readStructTypes(fields)) return false;
      std::vector<GatanValue> values(fields.size());
      for (size_t i = 0; i < fields.size(); ++i)
        if (!readSimple(fields[i], values[i])) return false;
      storeStruct(name, values);
      return true;
    }
    if (type == 20) {
      int32_t elementType = 0;
      if (!mCur.I32(elementType)) return fail(QStringLiteral("the file ends inside the array %1").arg(name));
      if (elementType == 20 && !mCur.I32(elementType)) return fail(QStringLiteral("the file ends inside the array %1").arg(name));
      std::vector<int64_t> types{elementType};
      if (elementType == 15 && !readStructTypes(types)) return false;
      int32_t count = 0;
      if (!mCur.I32(count)) return fail(QStringLiteral("the file ends inside the array %1").arg(name));
      return readArray(types, count);
    }
    if (type == 18) {
      int32_t length = 0;
      if (!mCur.I32(length)) return fail(QStringLiteral("the file ends inside the string %1").arg(name));
      QByteArray text;
      if (int16_t(length) > 0) {
        const int n = length & 32767;
        text.resize(n);
        if (!mCur.Bytes(text.data(), n)) return fail(QStringLiteral("the file ends inside the string %1").arg(name));
        text.replace('\0', QByteArray());
      }
      text = text.left(255);
      const QString unicode = text.isValidUtf8() ? QString::fromUtf8(text) : QString::fromLatin1(text);
      storeText(name, text, &unicode);
      return true;
    }
    return fail(QStringLiteral("the tag %1 has the unknown encoded type %2").arg(name).arg(type));
  }

  // Version 4: the type words describe the value completely.
  int64_t n = 0;
  if (!mCur.I64(n)) return fail(QStringLiteral("the file ends inside the tag %1").arg(name));
  if (n < 1 || n > 4 + 2 * kMaxStructFields || n > mCur.Remaining() / 8)
    return fail(QStringLiteral("the tag %1 claims %2 type words").arg(name).arg(n));
  std::vector<int64_t> w(static_cast<size_t>(n));
  for (int64_t& x : w) mCur.I64(x);
  if (!mCur.Ok()) return fail(QStringLiteral("the file ends inside the tag %1").arg(name));
  if (w[0] == 15) {
    if (n < 3 || w[2] < 0 || w[2] > kMaxStructFields || n < 3 + 2 * w[2])
      return fail(QStringLiteral("Too many fields in the structure %1").arg(name));
    for (int64_t i = 0; i < w[2]; ++i) {
      GatanValue v;
      if (!readSimple(w[size_t(4 + 2 * i)], v)) return false;
      storeValue(name, v);
    }
    return true;
  }
  if (w[0] == 20 && n == 3) return readArray({w[1]}, w[2]);
  if (w[0] == 20) {
    // An array of structures: 20, 15, name length, field count, (name
    // length, type) per field, element count.
    if (n < 5 || w[1] != 15 || w[3] < 0 || w[3] > kMaxStructFields || n != 5 + 2 * w[3])
      return fail(QStringLiteral("the array %1 has a malformed structure definition").arg(name));
    // The fields are interleaved element by element (a complex image's
    // pixels are (real, imaginary) pairs): one array of whole structures.
    std::vector<int64_t> fields;
    for (int64_t i = 0; i < w[3]; ++i) fields.push_back(w[size_t(5 + 2 * i)]);
    return readArray(fields, w[size_t(n - 1)]);
  }
  if (n == 1) {
    GatanValue v;
    if (!readSimple(w[0], v)) return false;
    storeValue(name, v);
    return true;
  }
  return true;
}

void GatanParser::storeValue(const QString& name, const GatanValue& v) {
  const QString head = QString::fromLatin1(mTagPath) + QLatin1Char('.') + name + QStringLiteral(" = ");
  QString line;
  switch (v.type) {
  case 6: case 7: line = head + QString::asprintf("%f", v.real); break;
  case 9: case 10: line = head + QLatin1Char(v.character); break;
  case 12: line = head + QString::number(v.unsignedInteger); break;
  default: line = head + QString::number(v.integer); break;
  }
  emitLine(line);
  testRecordTags(name, line, v.integer);
  testCalibrationTags(line, &v, nullptr);
}

void GatanParser::storeNumber(const QString& name, int64_t n) {
  const QString line = QString::fromLatin1(mTagPath) + QLatin1Char('.') + name + QStringLiteral(" = ") + QString::number(n);
  emitLine(line);
  testRecordTags(name, line, n);
}

void GatanParser::storeText(const QString& name, const QByteArray& text, const QString* unicode) {
  const QString latin = QString::fromLatin1(text);
  const QString line = QString::fromLatin1(mTagPath) + QLatin1Char('.') + name + QStringLiteral(" = ") + latin;
  emitLine(line);
  testCalibrationTags(line, nullptr, unicode ? unicode : &latin);
}

void GatanParser::storeStruct(const QString& name, const std::vector<GatanValue>& values) {
  QString line = QString::fromLatin1(mTagPath) + QLatin1Char('.') + name + QStringLiteral(" = ");
  for (const GatanValue& v : values) {
    switch (v.type) {
    case 2: case 3: case 4: case 5: case 11: line += QString::number(v.integer) + QLatin1Char(' '); break;
    case 12: line += QString::number(v.unsignedInteger) + QLatin1Char(' '); break;
    case 6: case 7: line += QString::asprintf("%f ", v.real); break;
    case 8: case 9: case 10: line += QLatin1Char(v.character); line += QLatin1Char(' '); break;
    default: break;
    }
  }
  line = line.left(255);
  emitLine(line);
  if (!values.empty()) testCalibrationTags(line, &values.front(), nullptr);
}

void GatanParser::testRecordTags(const QString& name, const QString& line, int64_t value) {
  if (name.contains(QLatin1String("Data.Size"))) {
    ++mRecordCount;
    if (Record* r = current()) r->dataSize = value;
  } else if (name.contains(QLatin1String("Data.Offset"))) {
    if (Record* r = current()) r->dataOffset = value;
  } else if (name.contains(QLatin1String("DataType"))) {
    if (Record* r = current()) r->dataType = value;
  } else if (line.contains(QLatin1String("Dimensions.1"))) {
    if (Record* r = current()) {
      r->width = value;
      r->height = 1;
      r->depth = 1;
    }
  } else if (line.contains(QLatin1String("Dimensions.2"))) {
    if (Record* r = current()) r->height = value;
  } else if (line.contains(QLatin1String("Dimensions.3"))) {
    if (Record* r = current()) r->depth = value;
  }
}

void GatanParser::testCalibrationTags(const QString& line, const GatanValue* v, const QString* text) {
  CalibrationSlot* s = slot();
  if (!s) return;
  if (v && (v->type == 6 || v->type == 7)) {
    if (line.contains(QLatin1String("Dimension.1.Scale"))) s->scale[0] = float(v->real);
    if (line.contains(QLatin1String("Dimension.2.Scale"))) s->scale[1] = float(v->real);
    if (line.contains(QLatin1String("Dimension.1.Origin"))) s->origin = v->integer;
  }
  if (text && line.contains(QLatin1String("Dimension.1.Units"))) s->units[0] = text->left(15);
  if (text && line.contains(QLatin1String("Dimension.2.Units"))) s->units[1] = text->left(15);
}

bool GatanParser::decodePixels(const Record& r, const GatanPixelType& t, int64_t index, int64_t w, int64_t h, DecodedImage& im,
                               int recordNo) {
  const int64_t pixels = w * h;
  int64_t bytes;
  if (!CheckedMul(pixels, t.bytes, bytes)) return fail(QStringLiteral("record %1 has an invalid size").arg(recordNo));
  // The offset comes from the file: its sign is checked before any arithmetic.
  if (r.dataOffset < 0)
    return fail(QStringLiteral("the image data of record %1 stand at the negative offset %2").arg(recordNo).arg(r.dataOffset));
  int64_t start;
  if (!CheckedMul(index, bytes, start) || start > INT64_MAX - r.dataOffset) return fail(QStringLiteral("record %1 has an invalid size").arg(recordNo));
  start += r.dataOffset;
  if (r.dataSize < (index + 1) * bytes)
    return fail(QStringLiteral("the image data of record %1 hold %2 bytes, its %3 x %4 x %5 pixels need %6")
                    .arg(recordNo).arg(r.dataSize).arg(r.width).arg(r.height).arg(std::max<int64_t>(1, r.depth)).arg((index + 1) * bytes));
  if (!mBytes.Contains(start, bytes))
    return fail(QStringLiteral("the image data of record %1 (%2 bytes at offset %3) lie past the end of the file")
                    .arg(recordNo).arg(bytes).arg(start));
  const bool complex = t.type == ComplexFloatData || t.type == ComplexDoubleData;
  if (!mBudget.Take(DecodedPagesBytes(w, h, 1, complex))) {
    mOut.Fail(OutOfMemoryMessage(mName));
    mFailed = true;
    return false;
  }
  im.Allocate(int32_t(w), int32_t(h), complex);
  std::vector<char> raw(static_cast<size_t>(bytes));
  mBytes.Read(start, raw.data(), bytes);
  if (mDataLittle != HostIsLittleEndian()) SwapBytes(raw.data(), long(pixels), t.type);
  ConvertToFloat(raw.data(), pixels, t.type, im.pixels.data());
  im.fileType = t.type;
  return true;
}

// The calibration of a record: both axes in the units the image keeps. A
// unit this program does not know leaves the record uncalibrated (pixels).
void GatanParser::calibrate(const CalibrationSlot& s, int recordNo, DecodedImage& im) {
  CalibrationUnitConversion x, y;
  if (!ConvertCalibrationUnit(s.units[0], x)) {
    if (!s.units[0].isEmpty())
      mOut.log += QStringLiteral("%1: the unit \"%2\" of record %3 is not known; it is left uncalibrated\n")
                      .arg(mName, s.units[0])
                      .arg(recordNo);
    return;
  }
  im.calibrated = true;
  im.unitCode = x.unitCode;
  im.samplingX = float(s.scale[0] * x.factor);
  // The second axis has its own scale when it is given in the same kind of unit.
  im.samplingY = ConvertCalibrationUnit(s.units[1], y) && y.unitCode == x.unitCode ? float(s.scale[1] * y.factor) : im.samplingX;
  if (mOut.suggestedReconstructionSampling == 0.0f && AngstromPerUnit(x.unitCode) > 0)
    mOut.suggestedReconstructionSampling = float(im.samplingX * AngstromPerUnit(x.unitCode));
}

// Every data record becomes a result of its own, in file order: a one-row
// record a spectrum, a two-dimensional one an image, a three-dimensional one
// a stack. RGB records (the thumbnail every file holds) are passed over.
void GatanParser::buildImages() {
  int32_t result = 0;
  int64_t rgbType = 0, unknownType = 0;
  const int n = std::min(mRecordCount, kMaxRecords);
  for (int r = 1; r <= n && !mFailed; ++r) {
    const Record& rec = mRecords[size_t(r - 1)];
    const CalibrationSlot& s = mSlots[size_t(r - 1)];
    if (rec.width < 1) continue;
    if (rec.dataType == 8 || rec.dataType == 23) {
      rgbType = rec.dataType;
      continue;
    }
    GatanPixelType t;
    if (!gatanPixelType(rec.dataType, mVersion, t)) {
      mOut.log += QStringLiteral("Unknown Image Format (data type %1) in record %2 of %3\n").arg(rec.dataType).arg(r).arg(mName);
      if (unknownType == 0) unknownType = rec.dataType;
      continue;
    }
    const int64_t w = rec.width, h = std::max<int64_t>(rec.height, 0), depth = rec.depth;
    if (!PixelCountFits(w, std::max<int64_t>(h, 1)) || depth > 32767 || depth < 0) {
      fail(QStringLiteral("record %1 has the invalid size %2 x %3 x %4").arg(r).arg(w).arg(h).arg(depth));
      break;
    }
    const QString info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(mName).arg(w).arg(h);
    if (h < 2 && depth <= 1) {
      DecodedImage im;
      if (!decodePixels(rec, t, 0, w, std::max<int64_t>(h, 1), im, r)) break;
      calibrate(s, r, im);
      im.spectrum = true;
      im.originX = float(s.origin);
      im.info = QStringLiteral("Spectrum: %1").arg(mName);
      im.record = result++;
      mOut.images.push_back(std::move(im));
      mOut.packedComplexLayout.push_back(0);
    } else if (h < 2) {
      mOut.log += QStringLiteral("Record %1 of %2 (%3 x 1 x %4) is not read\n").arg(r).arg(mName).arg(w).arg(depth);
    } else if (depth <= 1) {
      DecodedImage im;
      if (!decodePixels(rec, t, 0, w, h, im, r)) break;
      calibrate(s, r, im);
      im.reciprocalSpace = t.packed != 0;
      im.info = info;
      im.record = result++;
      mOut.images.push_back(std::move(im));
      mOut.packedComplexLayout.push_back(t.packed);
    } else {
      const int64_t imageBytes = w * h * t.bytes;
      // What the images would take in memory decides, not their bytes in the file.
      const bool complex = t.type == ComplexFloatData || t.type == ComplexDoubleData;
      if (mOptions.fileBackedStackBytes > 0 && DecodedPagesBytes(w, h, depth, complex) > mOptions.fileBackedStackBytes) {
        // Too large for memory: every image is checked, image 0 decoded.
        // One series of a file can stay in it.
        if (mOut.fileBacked.active) {
          mOut.log += QStringLiteral("Record %1 of %2 (%3 images) is too large to be read as well\n").arg(r).arg(mName).arg(depth);
          continue;
        }
        DecodedImage first;
        if (!decodePixels(rec, t, depth - 1, w, h, first, r) || !decodePixels(rec, t, 0, w, h, first, r)) break;
        calibrate(s, r, first);
        first.info = info;
        first.record = result;
        mOut.images.push_back(std::move(first));
        mOut.packedComplexLayout.push_back(0);
        auto& fb = mOut.fileBacked;
        fb.active = true;
        fb.record = result++;
        fb.type = t.type;
        fb.swap = mDataLittle != HostIsLittleEndian();
        fb.width = int32_t(w);
        fb.height = int32_t(h);
        fb.offsets.clear();
        for (int64_t k = 0; k < depth; ++k) fb.offsets.push_back(rec.dataOffset + k * imageBytes);
        mOut.stack = true;
        continue;
      }
      for (int64_t k = 0; k < depth && !mFailed; ++k) {
        DecodedImage im;
        if (!decodePixels(rec, t, k, w, h, im, r)) break;
        calibrate(s, r, im);
        im.info = info;
        im.record = result;
        mOut.images.push_back(std::move(im));
        mOut.packedComplexLayout.push_back(0);
        if (mOptions.progress && !mOptions.progress(int((k + 1) * 100 / depth))) {
          mOut.Fail(QString());
          mFailed = true;
        }
      }
      ++result;
      mOut.stack = true;
    }
  }
  if (mFailed) return;
  if (mOut.images.empty()) {
    if (unknownType != 0)
      fail(QStringLiteral("Unknown Image Format (data type %1)").arg(unknownType));
    else if (rgbType != 0)
      fail(QStringLiteral("it holds an RGB image (data type %1), which is not read").arg(rgbType));
    else
      fail(QStringLiteral("it holds no image"));
    return;
  }
  mOut.ok = true;
}

void GatanParser::Run() {
  mOut.sourceFormat = mVersion == 3 ? DM3SourceFormat : DM4SourceFormat;
  int32_t version = 0, order = 0;
  int64_t rootLength = 0;
  mCur.I32(version);
  if (mVersion == 4) {
    mCur.I64(rootLength);
  } else {
    int32_t l = 0;
    mCur.I32(l);
    rootLength = l;
  }
  mCur.I32(order);
  if (!mCur.Ok() || version != mVersion) {
    mOut.Fail(QStringLiteral("File not a valid DM%1 format").arg(mVersion));
    return;
  }
  mDataLittle = order == 1;
  try {
    if (!readGroup()) return;
    buildImages();
  } catch (const std::bad_alloc&) {
    mOut.Fail(OutOfMemoryMessage(mName));
  }
}

GatanDecodedFile decodePath(const QString& path, int version, const GatanReadOptions& options) {
  FileBytes bytes;
  if (!bytes.Open(path)) {
    GatanDecodedFile out;
    out.Fail(QStringLiteral("unable to open the file"));
    return out;
  }
  return DecodeGatanFile(bytes, version, QFileInfo(path).fileName(), options);
}

} // namespace

GatanDecodedFile DecodeGatanFile(const FileBytes& bytes, int version, const QString& fileName,
                                 const GatanReadOptions& options) {
  GatanDecodedFile out;
  GatanParser(bytes, version, fileName, options, out).Run();
  return out;
}

GatanDecodedFile DecodeGatanDM3File(const QString& path, const GatanReadOptions& options) {
  return decodePath(path, 3, options);
}

GatanDecodedFile DecodeGatanDM4File(const QString& path, const GatanReadOptions& options) {
  return decodePath(path, 4, options);
}

QString GatanPrecisionString(int code) {
  switch (code) {
  case 1: return QStringLiteral("int16");
  case 2: return QStringLiteral("float32");
  case 3: return QStringLiteral("complex8");
  case 5: return QStringLiteral("packedcomplex8");
  case 6: return QStringLiteral("uint8");
  case 7: return QStringLiteral("int32");
  case 9: return QStringLiteral("int8");
  case 10: return QStringLiteral("uint16");
  case 11: return QStringLiteral("uint32");
  case 12: return QStringLiteral("double");
  case 13: return QStringLiteral("complex16");
  case 14: return QStringLiteral("bit1");
  case 23: return QStringLiteral("rgb");
  default: return QString();
  }
}
