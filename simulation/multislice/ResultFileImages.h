#pragma once
// Opening any simulation result file as an image: one record gives an image,
// several a stack of them. Pixel sizes come from the header's cell (a / nx,
// b / ny; 1 for an old header), and each image holds its rows as the shown
// simulated images do (ShownCellImage), at equal sampling. A file without a
// result header is handed to the general image reader. The file is checked
// against its size before anything is read; a short or damaged file is
// refused with "Error reading the file ...".

#include <QString>

class TImage;

// The image, or image 0 of a new stack (owned by the stack); null on failure.
TImage* imageFromSimulationFile(const QString& path);
// Reads the file the same way and shows the image or the stack; false when
// nothing could be shown.
bool DisplaySimulationOutput(const QString& path);
