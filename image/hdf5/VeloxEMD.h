#pragma once
// EMD files in the Velox layout (the acquisition program of the microscope
// vendor): not Berkeley EMD. A top-level group "Data" holds one group per
// kind of result ("Image", "SpectrumStream", ...), and each of those one
// group per result, named by an identifier, with a dataset "Data" and a
// dataset "Metadata" beside it. An image set's "Data" is (rows, columns,
// frames) in C order; "Metadata" holds one zero-padded JSON text per frame
// (a uint8 array of (bytes, frames)), whose "BinaryResult" gives the pixel
// size ("PixelSize" "width"/"height") and unit ("PixelUnitX"/"PixelUnitY").
//
// The reader decodes every image set as rows x columns images, its frames a
// stack, one result per set. A set that cannot be read (complex values, as
// of a Fourier transform, numbers of a type the HDF5 inspector does not
// show, or damaged data) is refused alone and the others
// are kept; results of other kinds (spectrum streams) are not read. Each is
// named in `refused` with the reason. Texts kept beside the data ("Text")
// are no data and pass without a word. Each image is titled as the
// acquisition program shows it: after the operation that made it or the
// display that shows it, else after the detector in its metadata.

#include <QString>
#include <QStringList>

#include "image/formats/ImageFileData.h"

struct VeloxDecodedFile : DecodedImageFile {
  // One clause per result that is not read, naming it and saying why
  // ("the spectrum stream /Data/SpectrumStream/... is not read").
  QStringList refused;
};

// "Error reading EMD file <name>: " followed by the clauses, "; " between.
QString VeloxRefusalMessage(const QString& fileName, const QStringList& refused);

// True when the file has the Velox layout ("/Data" with an "Image" or
// "SpectrumStream" group). Opens the file; false for non-HDF5 files.
bool IsVeloxEMDFile(const QString& path);

// Reads the image sets of a Velox-layout file. ok is false (with the message
// in error, built by VeloxRefusalMessage) when no image set could be read.
VeloxDecodedFile DecodeVeloxEMDFile(const QString& path);
