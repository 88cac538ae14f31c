#pragma once
// Where the sections of a tilt series go, the same for every kind of series
// (TEM outputs and STEM images): one MRC file, one raw file per section, or
// an image stack, by the record's destination. Sections arrive in tilt
// order.
//
// The MRC file is written to a temporary file and replaces the target only
// when it is complete, its header then holding nz, the mode and the
// statistics of every section written: a failed or stopped series leaves an
// earlier file of that name as it was; a stopped one keeps the sections
// written under the partial name (base name + "partial.mrc", with a "_"
// between them unless the base name ends with one) and says so in
// the log. The stack and the image it shows first (which names the window)
// take the stack's name, a short series' with what ended it and the count
// it holds. A run that ends because its document closes or the program
// quits opens and shows nothing (its files are kept). The
// mode comes from the caller (TiltSeriesMRCMode); integer modes store the
// values truncated toward zero and saturated at the type's limits. Raw files
// are numbered from the record's start number, in full.

#include <QString>

#include <cstdint>
#include <memory>

#include "core/numeric/TArray.h"

class TImage;
class TImageStack;
class SeriesMRCFile;
struct TTiltSeriesRecord;

class TiltSeriesWriter {
public:
  // prefix: the folder and base name, to which ".mrc" or the number and
  // ".raw" are added; the stack is named stackName.
  TiltSeriesWriter(const TTiltSeriesRecord& record, const QString& prefix, int32_t mrcMode, const QString& stackName);
  ~TiltSeriesWriter();
  TiltSeriesWriter(const TiltSeriesWriter&) = delete;
  TiltSeriesWriter& operator=(const TiltSeriesWriter&) = delete;

  // Before anything is computed: the MRC file's temporary file opened, or
  // the raw files' folder found writable. Otherwise "Unable to open the file
  // %s" and false.
  bool Open();
  // The next section. The stack takes the image; the files only read it,
  // and the image is released either way. False, after the message "Error
  // writing the file %s", when the MRC file could not be written; a raw file
  // that cannot be written is reported in the log and the series goes on.
  bool Write(std::unique_ptr<TImage>& image, ImageDataType rawType);
  // The end of a series of planned sections: the stack shown (when it holds
  // a section), the MRC header completed with the cell (the first section's
  // pixels at its calibration, as its labels give it, and sectionDepth Å per
  // section) and the file put in place (under the partial name when fewer
  // than planned were written), then opened as an image stack when the
  // record asks. outOfMemory: a short series ran out of memory rather than
  // being stopped.
  void Finish(float sectionDepth, int planned, bool outOfMemory = false);
  // Drops the MRC file unwritten: the target stays as it was.
  void Cancel();

  int Written() const { return mWritten; }
  QString MRCPath() const { return mPrefix + ".mrc"; }
  QString PartialMRCPath() const;
  QString RawPath(int section) const;

private:
  const TTiltSeriesRecord& mRecord;
  QString mPrefix;
  int32_t mMode;
  std::unique_ptr<SeriesMRCFile> mMRC;
  std::unique_ptr<TImageStack> mStack;
  int mWritten = 0;
};
