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
// stack, one result per set. Results of other kinds (spectrum streams) are
// not read: they are named in `refused`.

#include <QString>
#include <QStringList>

#include "image/formats/ImageFileData.h"

struct VeloxDecodedFile : DecodedImageFile {
  // The paths of the results that are not read, with what they are.
  QStringList refused;
};

// True when the file has the Velox layout ("/Data" with an "Image" or
// "SpectrumStream" group). Opens the file; false for non-HDF5 files.
bool IsVeloxEMDFile(const QString& path);

// Reads the image sets of a Velox-layout file. ok is false (with the message
// in error) when no image set could be read: damaged data, or a file that
// holds only results of other kinds (the message names them).
VeloxDecodedFile DecodeVeloxEMDFile(const QString& path);
