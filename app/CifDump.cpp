#include "app/CifDump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>

#include "core/numeric/Messages.h"
#include "crystal/cif/CifFile.h"

namespace {

// The log takes the listing in pieces of about this size, so that a large
// file's listing never sits in memory twice at once.
constexpr size_t kReportPiece = 1u << 20;

void Flush(std::string* out) {
  if (out->empty()) return;
  Report(QString::fromUtf8(out->data(), qsizetype(out->size())));
  out->clear();
}

// Where the pieces of a listing go: to the log until it holds logLimit
// bytes, cut at the end of a line; from the piece that passes the limit on,
// the whole listing (the part already in the log included) goes to a file
// of the temporary folder, which the log names at the end.
class ListingSink {
public:
  ListingSink(const QString& path, size_t logLimit) : mName(QFileInfo(path).completeBaseName()), mLimit(logLimit) {}

  void Take(std::string* out) {
    if (out->empty()) return;
    mTotal += out->size();
    if (!mOverflowed && mLogged + out->size() <= mLimit) {
      mHead.append(*out);
      mLogged += out->size();
      Flush(out);
      return;
    }
    if (!mOverflowed) {
      mOverflowed = true;
      size_t fits = mLimit > mLogged ? mLimit - mLogged : 0;
      const size_t lineEnd = fits == 0 ? std::string::npos : out->rfind('\n', fits - 1);
      fits = lineEnd == std::string::npos ? 0 : lineEnd + 1;
      std::string first = out->substr(0, fits);
      mLogged += first.size();
      Flush(&first);
      openFile();
      writeFile(mHead);
      mHead.clear();
      mHead.shrink_to_fit();
    }
    writeFile(*out);
    out->clear();
  }

  // The closing line of an overflowed listing.
  void Finish() {
    if (!mOverflowed) return;
    std::string note = "\n\nThe listing takes " + std::to_string(mTotal) + " bytes; the log shows its first " +
                       std::to_string(mLogged) + ". ";
    if (mFile && mFile->flush() && !mFailed)
      note += "The whole listing is in " + mFile->fileName().toStdString() + "\n";
    else
      note += "The rest could not be kept: " +
              (mFile ? mFile->fileName().toStdString() + " could not be written" : std::string("no file could be made in ") +
                                                                                       QDir::tempPath().toStdString()) +
              "\n";
    Flush(&note);
    if (mFile) mFile->close();
  }

private:
  void openFile() {
    mFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/" + mName + "-listing-XXXXXX.txt");
    mFile->setAutoRemove(false);
    if (!mFile->open()) mFile.reset();
  }
  void writeFile(const std::string& text) {
    if (!mFile || mFailed || text.empty()) return;
    if (mFile->write(text.data(), qint64(text.size())) != qint64(text.size())) mFailed = true;
  }

  QString mName;
  size_t mLimit;
  size_t mLogged = 0, mTotal = 0;
  bool mOverflowed = false, mFailed = false;
  std::string mHead;
  std::unique_ptr<QTemporaryFile> mFile;
};

void Append(std::string* out, const CifString& text) { out->append(text.Text(), text.Length()); }

void AppendInteger(std::string* out, int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out->append(digits, size_t(end - digits));
}

// Six decimals, as "%f" writes them.
void AppendReal(std::string* out, double value) {
  char digits[400];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  if (result.ec == std::errc())
    out->append(digits, size_t(result.ptr - digits));
  else
    out->append(std::to_string(value));
}

void AppendItem(CifFile& file, unsigned block, unsigned category, unsigned item, std::string* out) {
  CifDataItem& column = file._datablocks[block]._categories[category]._items[item];
  out->append("\t\t\t itemName: ");
  Append(out, column._name);
  out->append("\t   itemKeyWord: ");
  Append(out, column._keyword);
  out->append("\n\n");
  const int type = file.GetItemDataType(int(block), int(category), int(item));
  if (type != CifTypeString && type != CifTypeInteger && type != CifTypeDouble) return;
  const uint32_t rows = column._itemValues.Count();
  for (uint32_t row = 0; row < rows; ++row) {
    const CifItemValue& value = column._itemValues.Data()[row];
    out->append("\t\t\t ");
    AppendInteger(out, int64_t(row) + 1);
    out->append("\t  ");
    if (type == CifTypeString || value._dataType != type)
      Append(out, value._text);
    else if (type == CifTypeInteger)
      AppendInteger(out, value.longVal);
    else
      AppendReal(out, value.doubleVal);
    out->push_back('\n');
  }
}

void AppendMessages(const char* kind, const ReVarCifArray<CifString>& messages, const CifString& blockName,
                    unsigned block, std::string* out) {
  out->append("\nThere are ");
  AppendInteger(out, messages.Count());
  out->append(" ").append(kind).append(" in block ");
  Append(out, blockName);
  out->append(" [");
  AppendInteger(out, block);
  out->append("]\n\n");
  for (unsigned i = 0; i < messages.Count(); ++i) {
    Append(out, messages.Data()[i]);
    out->push_back('\n');
  }
}

}  // namespace

void AppendCifListing(CifFile& file, unsigned firstBlock, std::string* out,
                      const std::function<void(std::string*)>& flush) {
  const uint32_t blocks = file._datablocks.Count();
  out->append("\nNumber of data blocks: ");
  AppendInteger(out, blocks > firstBlock ? int64_t(blocks - firstBlock) : 0);
  out->append("\n\n");
  for (uint32_t b = firstBlock; b < blocks; ++b) {
    CifDataBlock& block = file._datablocks[b];
    out->append("Block Data Name: ");
    Append(out, block._name);
    out->append("\n\n\nNumber of categories: ");
    AppendInteger(out, block._categories.Count());
    out->append("\n\n");
    for (uint32_t g = 0; g < block._categories.Count(); ++g) {
      out->append("\nCategory # ");
      AppendInteger(out, int64_t(g) + 1);
      out->append("\n\n");
      for (uint32_t k = 0; k < block._categories[g]._items.Count(); ++k) {
        AppendItem(file, b, g, k, out);
        if (flush && out->size() >= kReportPiece) flush(out);
      }
    }
  }
}

void AppendCifDiagnostics(CifFile& file, unsigned firstBlock, std::string* out) {
  const CifDataBlock& globals = file._globals;
  if (globals._errors.Count() > 0) AppendMessages("errors", globals._errors, CifString("global_"), 0, out);
  for (uint32_t b = firstBlock; b < file._datablocks.Count(); ++b) {
    const CifDataBlock& block = file._datablocks[b];
    AppendMessages("errors", block._errors, block._name, b, out);
    AppendMessages("warnings", block._warnings, block._name, b, out);
  }
}

bool DumpCifFile(const QString& path, const QString& dictionaryFolder, const std::function<void()>& openLog,
                 size_t logLimit) {
  const QString core = dictionaryFolder + "/ddl_core";
  if (!QFile::exists(core)) {
    PutMessage("The CIF Dictionary File is not installed!");
    return false;
  }
  if (openLog) openLog();
  auto cif = std::make_unique<CifFile>();
  try {
    if (cif->ReadFile(QFile::encodeName(core).constData(), nullptr, 1) != 1) {
      PutMessage("Missing CIF Core Dictionary file ddl_core");
      return false;
    }
    const QString mm = dictionaryFolder + "/cif_mm.dic";
    if (cif->_datablocks.Count() != 1 ||
        cif->ReadFile(QFile::encodeName(mm).constData(), cif->_datablocks[0]._name.Text(), 1) != 1 ||
        cif->_datablocks.Count() != 2) {
      PutMessage("Missing CIF Dictionary file cif_mm.dic");
      return false;
    }
    if (!QFile::exists(path)) {
      PutMessage(QString("The file %1 is not found").arg(path));
      return false;
    }
    const int result = cif->ReadFile(QFile::encodeName(path).constData(), cif->_datablocks[1]._name.Text(), 0);
    if (result != 1) {
      // The diagnostics first, so that the log says why while the message
      // is read.
      std::string diagnostics;
      AppendCifDiagnostics(*cif, 2, &diagnostics);
      Flush(&diagnostics);
      PutMessage(QString("Parse error in file %1").arg(path));
      return false;
    }
  } catch (const char* text) {
    PutMessage(QString::fromUtf8(text));
    return false;
  }
  std::string out;
  out.reserve(kReportPiece + 4096);
  ListingSink sink(path, logLimit);
  AppendCifListing(*cif, 2, &out, [&](std::string* piece) { sink.Take(piece); });
  sink.Take(&out);
  sink.Finish();
  return true;
}
