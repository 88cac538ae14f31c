#pragma once
// The file dialogs of images: opening an image file chosen by the user, and
// the save dialog that offers the file kinds by name, with the questions
// that saving asks (scaling, existing HDF5 and MAT-files).

#include <QString>

#include "image/formats/ImageImport.h"

#include <memory>

class QFileDialog;
class QWidget;
class TImage;

// The filters of the open dialog: every kind the image reader takes (HDF5,
// EMD and MAT-files open in the HDF5 inspector), each family on its own,
// and all files (a file of unknown kind is then refused by name).
inline constexpr const char* kImageOpenFilter =
    "Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *.ser *.wav *.bin *.h5 *.hdf *.hdf5 *.emd *.mat);;"
    "TIFF Images (*.tif *.tiff);;"
    "MRC Images and Stacks (*.mrc);;"
    "Digital Micrograph Images (*.dm3 *.dm4);;"
    "SER and EBN Images (*.ser *.ebn);;"
    "Raw Images (*.dat *.raw *.wav *.bin);;"
    "HDF5, EMD and MAT Files (*.h5 *.hdf *.hdf5 *.emd *.mat);;"
    "All Files (*)";

// Asks for an image file in the folder read last and reads it; null when
// nothing was chosen or the file could not be read (after a message).
TImage* ReadImageFromFile(bool unused);
// The open dialog of images, ready to run: the folder read last and the
// kinds of kImageOpenFilter, the first preselected.
std::unique_ptr<QFileDialog> MakeImageOpenDialog(QWidget* parent = nullptr);
TImage* ImportImage();
// The same dialog; every image the chosen file holds (see ReadImagesFromFile).
std::vector<TImage*> ImportImages();
// A path given as text reads that file (a string literal would otherwise
// choose the dialog form above).
inline TImage* ReadImageFromFile(const char* path) { return ReadImageFromFile(QString::fromUtf8(path)); }

// The save dialog of an image, ready to run: caption "Save Image As", the
// proposed file (the folder read last, the image's name or "untitled", .tif
// or .mrc for stack and section images), the kinds as name filters with the
// preselected kind, and the suffix following the chosen kind.
std::unique_ptr<QFileDialog> MakeImageSaveDialog(TImage* image, QWidget* parent = nullptr);
// Runs the save dialog and saves; true when a file was written.
bool RunImageSaveDialog(TImage* image);
// The same for windows that export a computed image.
void SaveImage(TImage* image);

// The default suffix a save dialog takes when its file type becomes the
// filter: the first row of TIFF, MRC, EBN, Binary, MAL, HDF, MATLAB, ASCII
// that the filter names (case ignored) gives its suffix, unless the current
// suffix already fits it. Empty for no change.
QString DefaultSuffixForImageFilter(const QString& filter, const QString& currentSuffix);

// Asks for an image file, reads it and shows the image in a new window;
// the image's window (null when nothing was read).
class TObjectWindow;
TObjectWindow* OpenImage();

// Installs the dialogs as the questions of saving (ImageSaveHooks) and as
// the dialog of TImage::SaveAs. Called once by the application.
void InstallImageFileDialogs();
