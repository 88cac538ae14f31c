#include "analysis/reconstruction/ReconstructionParameterFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "analysis/TIERecord.h"
#include "core/numeric/Messages.h"
#include "core/numeric/TextLines.h"

namespace {

const char* YesNo(bool value) { return value ? "YES" : "NO"; }

QString SuffixWithPoint(const QString& suffix) {
  return suffix.isEmpty() || suffix.startsWith(QLatin1Char('.')) ? suffix : QLatin1Char('.') + suffix;
}

QString NumberedImageName(const TIERecord& record, int i) {
  const int digits = record.numberFormat == 1 ? 2 : record.numberFormat == 2 ? 3 : 1;
  return record.baseName + QStringLiteral("%1").arg(record.firstIndex + record.increment * i, digits, 10, QLatin1Char('0')) +
         SuffixWithPoint(record.extension);
}

class ParameterTextWriter {
public:
  void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    mText += QString::vasprintf(format, args);
    va_end(args);
  }
  // A line whose first value is a text of the user's (a folder, a name).
  void quoted(const QString& prefix, const QString& text, const QString& rest = QString()) {
    mText += prefix + QLatin1Char('"') + text + QLatin1Char('"') + rest + QLatin1Char('\n');
  }
  QString text() const { return mText; }

private:
  QString mText;
};

void WriteImageLines(ParameterTextWriter& w, const TIERecord& r, std::span<const TIEImageShift> shifts) {
  const int n = r.imagesInRange();
  const QString fileName = QFileInfo(r.imagePath).fileName();
  for (int i = 0; i < n; ++i) {
    const bool known = r.arraysAllocated && i < r.numImages;
    const double start = known ? r.startFocus[i] : r.defaultFocus(i);
    const double found = known ? r.focus[i] : r.defaultFocus(i);
    const bool locked = known && r.focusLocked[i];
    const TIEImageShift shift = size_t(i) < shifts.size() ? shifts[size_t(i)] : TIEImageShift{};
    const QString values = QString::asprintf("\t%.1f\t%.1f\t%s  %.2f  %.2f", start, found, YesNo(locked), shift.x, shift.y);
    if (r.isMultiImageFile) {
      const QString label = QString::asprintf(
          "Image Name (# %d), Starting Focus and found Focus, Focus Locked,  ShiftX, ShiftY :\t", r.firstIndex + 1 + r.increment * i);
      w.quoted(label, fileName, values);
    } else {
      w.quoted(QStringLiteral("Image Name, Starting Focus and found Focus, Focus Locked,  ShiftX, ShiftY :\t"),
               NumberedImageName(r, i), values);
    }
  }
}

} // namespace

QString ReconstructionParameterText(const TIERecord& r, std::span<const TIEImageShift> shifts) {
  ParameterTextWriter w;
  QString folder = r.directory;
  if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  w.quoted(QStringLiteral("Filepath:\t\t"), folder);
  w.line("Image File Format and Data Type:\t\t%d\t%d\n", r.imageFileFormat, r.imageDataType);
  w.line("Image Width:\t\t%ld\n", long(r.imageWidth));
  w.line("Image Height:\t\t%ld\n", long(r.imageHeight));
  w.line("Byte Swap and Data Offset:\t\t%s\t%ld\n", YesNo(r.byteSwap), long(r.dataOffset));
  w.line("Number of Files to use:\t\t%d\n", r.isMultiImageFile ? 1 : r.numImages);
  w.line("Images are simulated:\t\t%s\n", YesNo(r.imagesAreSimulated));
  w.line("Align Images:\t\t%s\n", YesNo(r.alignImages));
  if (r.alignImages) {
    const FRect& a = r.alignmentRect;
    w.line("Alignment Rectangle (left,top,right,bottom):\t\t%.2f\t%.2f\t%.2f\t%.2f\n", a.left, a.top, a.right, a.bottom);
    w.line("Alignment Method:\t\t%s\n", r.alignmentMethod != 0 ? "PhaseCorrelation" : "CrossCorrelation");
    if (r.alignmentMethod == 1) w.line("Maximum Alignment Frequency:\t\t%.2f\n", double(r.phaseCorrelationCutoff));
  }
  w.line("Assigned Starting Focus and Focus Interval:\t\t%.1f\t%.1f\n", double(r.microscope.focus), double(r.microscope.focusStep));
  w.line("Use Custom Focii:\t\t%s\n", YesNo(r.customFocus));
  w.line("Search for focus:\t\t%s\n", YesNo(r.searchForFocus));
  w.line("Use Linear Imaging:\t\t%s\n", YesNo(!r.nonLinearImaging));
  if (r.isMultiImageFile)
    w.line("Number of Images in File, Actual Images to use, starting position and increment:\t\t%d  %d  %d  %d\n",
           r.numImages, r.imagesInRange(), r.firstIndex + 1, r.increment);
  WriteImageLines(w, r, shifts);
  const TMicroscope& m = r.microscope;
  w.line("Sampling [Angstrom]:\t\t%.4f\n", double(r.sampling));
  w.line("Microscope Voltage [kV]:\t%.0f\n", double(m.voltage));
  w.line("Microscope Cs [mm]:\t\t%.4f\n", double(m.cs));
  w.line("Microscope Cs5 [mm]:\t\t%.4f\n", double(m.cs5));
  w.line("Microscope Spread of focus [Angstrom]:\t\t%.1f\n", double(m.delta));
  w.line("Microscope Convergence angle [mrad]:\t\t%.4f\n", double(m.divergence));
  w.line("Microscope Aperture [1/Angstrom]:\t\t%.4f\n", double(m.outerAperture));
  w.line("Pre-processing 'Subtract Background' and 'Background Value':\t\t%s\t%.4f\n", YesNo(r.subtractBackground),
         double(r.backgroundValue));
  w.line("Pre-processing 'Apply Wiener Filter':\t\t%s\n", YesNo(r.wienerFilter));
  w.line("Pre-processing 'Apply Low Frequency Cut Off' and 'Frequency cut-off [1/Angstrom]':\t\t%s\t%.4f\n",
         YesNo(r.lowFrequencyFilter), double(r.lowFrequencyCutoff));
  w.line("Pre-processing 'Apply High Frequency Cut Off' and 'Frequency cut-off [1/Angstrom]':\t\t%s\t%.4f\n",
         YesNo(r.highFrequencyFilter), double(r.highFrequencyCutoff));
  w.line("Post-processing 'Apply Low Frequency Cut Off' and 'Frequency cut-off [1/Angstrom]':\t\t%s\t%.4f\n",
         YesNo(r.postLowFrequencyFilter), double(r.postLowFrequencyCutoff));
  w.line("Post-processing 'Apply Average CTF Frequency Transfer':\t\t%s\n", YesNo(r.applyCTFDamping));
  const FRect& c = r.reconstructionRect;
  w.line("Reconstruction Rectangle (left,top,right,bottom):\t\t%.4f\t%.4f\t%.4f\t%.4f\n", c.left, c.top, c.right, c.bottom);
  const FRect& n = r.normalizationRect;
  w.line("Normalization Rectangle (left,top,right,bottom):\t\t%.4f\t%.4f\t%.4f\t%.4f\n", n.left, n.top, n.right, n.bottom);
  w.line("Fade to Mean at Image Edges ( Edge Width in Pixels):\t\t%s\t%d\n", YesNo(r.fadeToMean), r.fadeWidth);
  w.line("Microscope Coma [Angstrom] and Angle [Degree]:\t\t%.0f    %.0f\n", double(m.coma), double(m.comaAngle));
  w.line("Microscope 2-Fold Astigmatism [Angstrom] and Angle [Degree]:\t\t%.0f    %.0f\n", double(m.astig2),
         double(m.astig2Angle));
  w.line("Microscope 3-Fold Astigmatism [Angstrom] and Angle [Degree]:\t\t%.0f    %.0f\n", double(m.astig3),
         double(m.astig3Angle));
  return w.text();
}

bool WriteReconstructionParameterFile(const QString& path, const TIERecord& record, std::span<const TIEImageShift> shifts) {
  QSaveFile file(path);
  const QByteArray text = ReconstructionParameterText(record, shifts).toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    PutMessage(QStringLiteral("Error writing %1").arg(path));
    return false;
  }
  return true;
}

namespace {

// The lines of a parameter file and the values after their colons.
class ParameterTextReader {
public:
  ParameterTextReader(QByteArray text, QString path) : mText(std::move(text)), mPath(std::move(path)) {
    mText.append('\0');
    mCursor = mText.data();
  }

  // The text after the first ":" of the next line; false when there is no
  // line (silently) or it has no colon (with the message). A first line
  // that quotes its value needs no colon.
  bool next(QByteArray& values, bool quotedWithoutColon = false) {
    char line[1024];
    if (!ReadLine(line, sizeof line, &mCursor)) return false;
    ++mLine;
    mCurrent = QByteArray(line);
    const qsizetype colon = mCurrent.indexOf(':');
    if (colon < 0) {
      if (quotedWithoutColon && Quoted(mCurrent, nullptr)) {
        values = mCurrent;
        return true;
      }
      PutMessage("Missing : at the end of descriptive text");
      return false;
    }
    values = mCurrent.mid(colon + 1);
    return true;
  }
  // Optional lines: the values of the next line when it exists and has its
  // colon; nothing is consumed otherwise.
  bool optional(QByteArray& values) {
    char* keep = mCursor;
    char line[1024];
    if (!ReadLine(line, sizeof line, &mCursor) || !QByteArray(line).contains(':')) {
      mCursor = keep;
      return false;
    }
    ++mLine;
    values = QByteArray(line).mid(QByteArray(line).indexOf(':') + 1);
    return true;
  }
  bool refuse(const QString& reason) const {
    PutMessage(QStringLiteral("Error reading %1: line %2 %3").arg(QFileInfo(mPath).fileName()).arg(mLine).arg(reason));
    return false;
  }

  // The text between the first and the last double quote when they differ.
  static bool Quoted(const QByteArray& text, QByteArray* inside) {
    const qsizetype first = text.indexOf('"'), last = text.lastIndexOf('"');
    if (first < 0 || last <= first) return false;
    if (inside) *inside = text.mid(first + 1, last - first - 1);
    return true;
  }

private:
  QByteArray mText;
  QString mPath;
  char* mCursor = nullptr;
  int mLine = 0;
  QByteArray mCurrent;
};

QByteArray FirstWord(const QByteArray& values) {
  const QList<QByteArray> words = values.simplified().split(' ');
  return words.isEmpty() ? QByteArray() : words.front().left(255);
}

bool IsYes(const QByteArray& values) { return FirstWord(values) == "YES"; }

void ReadFloats(const QByteArray& values, std::initializer_list<float*> targets) {
  const QList<QByteArray> words = values.simplified().split(' ');
  int i = 0;
  for (float* target : targets) {
    bool ok = false;
    const float v = i < words.size() ? words[i].toFloat(&ok) : 0.0f;
    if (ok) *target = v;
    ++i;
  }
}

void ReadRect(const QByteArray& values, FRect& rect) {
  float l = float(rect.left), t = float(rect.top), r = float(rect.right), b = float(rect.bottom);
  ReadFloats(values, {&l, &t, &r, &b});
  rect.left = l, rect.top = t, rect.right = r, rect.bottom = b;
}

void ReadChoiceAndValue(const QByteArray& values, bool& choice, float& value) {
  choice = IsYes(values);
  float v = value;
  const QList<QByteArray> words = values.simplified().split(' ');
  if (words.size() > 1) ReadFloats(words[1], {&v});
  value = v;
}

int FileFormatOfName(const QString& name) {
  const struct {
    const char* word;
    int code;
  } kinds[] = {{"dm3", 2}, {"dm4", 3}, {"ebn", 4}, {"mrc", 5}, {"ser", 7}, {"dat", 0}, {"tif", 1}};
  const QString suffix = QFileInfo(name).suffix();
  for (const auto& k : kinds)
    if (suffix.contains(QLatin1String(k.word), Qt::CaseInsensitive)) return k.code;
  return 0;
}

// The base name, number, digits and suffix of a numbered file name: the
// last run of digits before the suffix.
struct NumberedName {
  QString base, suffix;
  int number = -1, digits = 0;
};

NumberedName SplitNumberedName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^(.*?)(\\d+)(\\.[^.]*)?$"));
  NumberedName split;
  const QRegularExpressionMatch m = pattern.match(name);
  if (!m.hasMatch()) return split;
  split.base = m.captured(1);
  split.digits = int(m.captured(2).size());
  split.number = m.captured(2).right(9).toInt();
  split.suffix = m.captured(3);
  return split;
}

struct ImageLine {
  QString name;
  float start = 0.0f, found = 0.0f;
  bool locked = false;
  double shiftX = 0.0, shiftY = 0.0;
};

bool ReadImageLine(ParameterTextReader& in, ImageLine& image) {
  QByteArray values;
  if (!in.next(values)) return false;
  QByteArray name;
  QByteArray rest;
  if (ParameterTextReader::Quoted(values, &name)) {
    rest = values.mid(values.lastIndexOf('"') + 1);
  } else {
    name = FirstWord(values);
    rest = values.simplified().mid(name.size());
  }
  image.name = QString::fromUtf8(name);
  if (image.name.contains(QLatin1Char('/')) || image.name.contains(QLatin1Char('\\')) || image.name.isEmpty())
    return in.refuse(QStringLiteral("names an image with a folder or no name"));
  float x = 0.0f, y = 0.0f;
  ReadFloats(rest, {&image.start, &image.found});
  const QList<QByteArray> words = rest.simplified().split(' ');
  image.locked = words.size() > 2 && words[2] == "YES";
  if (words.size() > 4) ReadFloats(words[3] + ' ' + words[4], {&x, &y});
  image.shiftX = x, image.shiftY = y;
  return true;
}

bool ReadHead(ParameterTextReader& in, TIERecord& r) {
  QByteArray v;
  if (!in.next(v, true)) return false;
  QByteArray folder;
  r.directory = QString::fromUtf8(ParameterTextReader::Quoted(v, &folder) ? folder : FirstWord(v));
  if (!in.next(v)) return false;
  std::sscanf(v.constData(), "%d %d", &r.imageFileFormat, &r.imageDataType);
  long width = long(r.imageWidth), height = long(r.imageHeight), offset = long(r.dataOffset);
  if (!in.next(v)) return false;
  std::sscanf(v.constData(), "%ld", &width);
  if (!in.next(v)) return false;
  std::sscanf(v.constData(), "%ld", &height);
  if (!in.next(v)) return false;
  r.byteSwap = IsYes(v);
  const QList<QByteArray> words = v.simplified().split(' ');
  if (words.size() > 1) std::sscanf(words[1].constData(), "%ld", &offset);
  r.imageWidth = width, r.imageHeight = height, r.dataOffset = offset;
  return true;
}

bool ReadAlignmentAndFocus(ParameterTextReader& in, TIERecord& r) {
  QByteArray v;
  if (!in.next(v)) return false;
  r.imagesAreSimulated = IsYes(v);
  if (!in.next(v)) return false;
  r.alignImages = IsYes(v);
  if (r.alignImages) {
    if (!in.next(v)) return false;
    ReadRect(v, r.alignmentRect);
    if (!in.next(v)) return false;
    r.alignmentMethod = FirstWord(v) == "CrossCorrelation" ? 0 : 1;
    if (r.alignmentMethod == 1) {
      if (!in.next(v)) return false;
      ReadFloats(v, {&r.phaseCorrelationCutoff});
    }
  }
  if (!in.next(v)) return false;
  ReadFloats(v, {&r.microscope.focus, &r.microscope.focusStep});
  if (!in.next(v)) return false;
  r.customFocus = IsYes(v);
  if (!in.next(v)) return false;
  r.searchForFocus = IsYes(v);
  if (!in.next(v)) return false;
  r.nonLinearImaging = !IsYes(v);
  return true;
}

// Rows 6 and 13: how many images, which of them.
bool ReadCounts(ParameterTextReader& in, TIERecord& r, int files) {
  if (files != 1) {
    r.isMultiImageFile = false;
    r.numImages = r.numImagesToUse = files;
    r.lastIndex = r.firstIndex + (files - 1) * r.increment;
    return true;
  }
  r.isMultiImageFile = true;
  QByteArray v;
  if (!in.next(v)) return false;
  int inFile = 0, toUse = 0, first = 0, increment = 0;
  if (std::sscanf(v.constData(), "%d %d %d %d", &inFile, &toUse, &first, &increment) != 4)
    return in.refuse(QStringLiteral("does not hold four counts"));
  if (inFile < 1 || toUse < 0 || first < 0 || increment < 1)
    return in.refuse(QStringLiteral("holds a count or increment below 1"));
  if (toUse == 0) toUse = inFile;
  first = first > 0 ? first - 1 : 0;
  if (toUse > inFile || first + (toUse - 1) * increment >= inFile)
    return in.refuse(QStringLiteral("uses more images than the file holds"));
  r.numImages = inFile;
  r.numImagesToUse = toUse;
  r.firstIndex = first;
  r.increment = increment;
  r.lastIndex = first + (toUse - 1) * increment;
  return true;
}

bool ReadImages(ParameterTextReader& in, TIERecord& r) {
  r.allocateArrays(r.numImages);
  r.imageShifts = new TIEImageShift[size_t(r.numImages)]();
  std::vector<ImageLine> images(size_t(r.numImagesToUse));
  for (int i = 0; i < r.numImagesToUse; ++i) {
    ImageLine& image = images[size_t(i)];
    if (!ReadImageLine(in, image)) return false;
    r.startFocus[i] = image.start;
    r.focus[i] = image.found;
    r.focusLocked[i] = image.locked;
    r.imageShifts[i] = {image.shiftX, image.shiftY};
  }
  const QString& name = images.front().name;
  r.imagePath = r.directory + QLatin1Char('/') + name;
  r.imageFileFormat = FileFormatOfName(name);
  if (r.isMultiImageFile) return true;
  // The numbering of a series of files is that of its names.
  const NumberedName first = SplitNumberedName(name);
  if (first.number < 0) return true;
  r.baseName = first.base;
  r.extension = first.suffix;
  r.numberFormat = first.digits == 3 && name.at(first.base.size()) == QLatin1Char('0') ? 2
                   : first.digits == 2 && name.at(first.base.size()) == QLatin1Char('0') ? 1
                                                                                          : 0;
  r.firstIndex = first.number;
  if (images.size() > 1) {
    const NumberedName second = SplitNumberedName(images[1].name);
    if (second.base == first.base && second.number > first.number) r.increment = second.number - first.number;
  }
  r.lastIndex = r.firstIndex + (r.numImagesToUse - 1) * r.increment;
  return true;
}

bool ReadProcessing(ParameterTextReader& in, TIERecord& r) {
  TMicroscope& m = r.microscope;
  QByteArray v;
  for (float* value : {&r.sampling, &m.voltage, &m.cs, &m.cs5, &m.delta, &m.divergence, &m.outerAperture}) {
    if (!in.next(v)) return false;
    ReadFloats(v, {value});
  }
  if (!in.next(v)) return false;
  ReadChoiceAndValue(v, r.subtractBackground, r.backgroundValue);
  if (!in.next(v)) return false;
  r.wienerFilter = IsYes(v);
  if (!in.next(v)) return false;
  ReadChoiceAndValue(v, r.lowFrequencyFilter, r.lowFrequencyCutoff);
  if (!in.next(v)) return false;
  ReadChoiceAndValue(v, r.highFrequencyFilter, r.highFrequencyCutoff);
  if (!in.next(v)) return false;
  ReadChoiceAndValue(v, r.postLowFrequencyFilter, r.postLowFrequencyCutoff);
  if (!in.next(v)) return false;
  r.applyCTFDamping = IsYes(v);
  return true;
}

void ReadOptionalRows(ParameterTextReader& in, TIERecord& r) {
  QByteArray v;
  if (in.optional(v)) ReadRect(v, r.reconstructionRect);
  if (in.optional(v)) ReadRect(v, r.normalizationRect);
  r.fadeToMean = false;
  r.fadeWidth = 16;
  if (in.optional(v)) {
    r.fadeToMean = IsYes(v);
    const QList<QByteArray> words = v.simplified().split(' ');
    bool ok = false;
    const int width = words.size() > 1 ? words[1].toInt(&ok) : 0;
    if (ok) r.fadeWidth = width;
  }
  TMicroscope& m = r.microscope;
  if (in.optional(v)) ReadFloats(v, {&m.coma, &m.comaAngle});
  if (in.optional(v)) ReadFloats(v, {&m.astig2, &m.astig2Angle});
  if (in.optional(v)) ReadFloats(v, {&m.astig3, &m.astig3Angle});
}

} // namespace

bool ReadReconstructionParameterFile(const QString& path, TIERecord** address) {
  if (address == nullptr || *address == nullptr) return false;
  TIERecord& r = **address;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    PutMessage(QStringLiteral("Unable to open file %1: %2").arg(path, file.errorString()));
    return false;
  }
  ParameterTextReader in(file.readAll(), path);
  file.close();
  r.firstIndex = 0;
  r.increment = 1;
  if (!ReadHead(in, r)) return false;
  QByteArray v;
  if (!in.next(v)) return false;
  int files = 0;
  if (std::sscanf(v.constData(), "%d", &files) != 1 || files < 1 || files > 32767)
    return in.refuse(QStringLiteral("does not hold a number of images of at least 1"));
  if (!ReadAlignmentAndFocus(in, r) || !ReadCounts(in, r, files) || !ReadImages(in, r) || !ReadProcessing(in, r))
    return false;
  ReadOptionalRows(in, r);
  return true;
}
