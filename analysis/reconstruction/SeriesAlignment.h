#pragma once
// The per-image preprocessing of focal series and the series-alignment
// command: a series named by a TIERecord (numbered files or an image stack)
// is read, calibrated with the record's sampling, aligned image to image
// (AlignImages), its shifts optionally written to "<base>_ImageShifts.txt",
// and handed to the aligned-images window, which the widget library installs
// (SetAlignedImagesShower); without one the images are released.

#include <QString>

#include <functional>
#include <vector>

#include "analysis/ImageAlignment.h"

class TImage;
struct TIERecord;

// ---- preprocessing (each changes the image in place) ----
// Pixels above the mean plus 10 standard deviations, or negative, are
// replaced from their neighbours.
void image_RemoveCCDDefects(TImage* image);
// The record's low-frequency cut-off (a high-pass keeping the mean), its
// high-frequency cut-off (a low-pass) and its Wiener filter (values below 0
// raised to 0), each when chosen, in that order.
void image_Preprocess(TImage* image, TIERecord* record);
// Divides by the mean of the whole image and subtracts 1.
void image_normalize(TImage* image);
// Divides by the mean m of the area (fractions of the size; null: all) when
// |m| > 0.001, else adds 1.
void image_normalize(TImage* image, FRect* area);
// Nothing when the mean of the area is within 0.1 of the value; otherwise
// divides by the value when |value| > 0.001, else adds 1.
void image_normalize(TImage* image, FRect* area, float value);
// Gives the image the sampling (Å per pixel) in both directions, its
// physical size and Å as its unit.
void CalibrateImage(TImage& image, float sampling);
// Raises the image so that its minimum is 0.001 when it is 0 or below.
void image_onlyPositiveValue(TImage* image);

// ---- the series alignment ----
// Receives the aligned images of a series (owned by the receiver) with the
// record they were read for.
using AlignedImagesShower = std::function<void(const TIERecord& record, std::vector<TImage*>& images)>;
// Installs the receiver; returns the one it replaces (tests restore it).
AlignedImagesShower SetAlignedImagesShower(AlignedImagesShower shower);
// Hands the images to the receiver; without one they are released. The
// list is empty afterwards.
void ShowAlignedImages(const TIERecord& record, std::vector<TImage*>& images);

// The shift file's path: directory/"<base>_ImageShifts.txt".
QString ImageShiftFilePath(const TIERecord& record);
// One "%.4f\t%.4f\n" line per image; false when the file cannot be written.
bool WriteImageShiftFile(const QString& path, const std::vector<ImageShift>& shifts);

// The aligned images saved beside the series: directory/<base>aligned_<n>
// with the series' number format, n from firstIndex on (one a step, whatever
// the increment), the series' suffix, or ".tif" for TIFF series and none for
// DM3, DM4 and EBN series; MRC series as MRC files. Stops at the first file
// that cannot be written, with "Error writing <file>", and returns false.
// Formats without a writer write nothing.
bool SaveAlignedImages(const TIERecord& record, const std::vector<TImage*>& images);
// The images as raw data of the type (1 .. 7) without byte swap:
// folder/<base><n>.raw, n numbered as above; stops like SaveAlignedImages.
bool ExportAlignedImages(const TIERecord& record, const std::vector<TImage*>& images, const QString& folder,
                         const QString& base, int dataType);
// The name of image i of the aligned series: base, number firstIndex + i in
// the record's format, suffix.
QString AlignedImageName(const TIERecord& record, const QString& base, int i, const QString& suffix);

// The series-alignment command on the record: reads, aligns, writes the
// shift file when the record asks for it, and shows the images. Stops with
// "Canceled" when the user cancels (gAbort) before or after the alignment,
// and with "Canceled. Could not open file %s" at a file that cannot be read.
// With the record's saveAlignedImages the aligned images are saved as
// SaveAlignedImages does.
// The record's image stack, when it has one, is used up and cleared.
void AlignImageSeries(TIERecord* record);

// The record's numImages series images, read from its stack (which is then
// deleted) or its numbered files by its file format; false after a message
// naming the file (nothing kept) when one cannot be read.
bool ReadSeriesImages(TIERecord& record, std::vector<TImage*>& images);
