#pragma once
// The small entry points around the image readers: new synthetic images,
// the folder remembered from the last image read, and the path functions
// that take C strings.

#include <QString>

#include <cstdint>
#include <functional>

class TImage;

// Parameters of a new synthetic image (the new-image dialog and the image
// calculator fill it).
struct CreateNewImageRec {
  int32_t width = 256;
  int32_t height = 256;
  uint16_t content = 1; // 1 constant, 2 Gaussian, 3 grid, 4 random; others zero
  uint8_t complexData = 0;
  float realValue = 0.0f;
  float imaginaryValue = 0.0f;
  float heightGaussian = 1.0f;
  float sigmaGaussian = 1.0f; // pixels
  int32_t gridSpacingX = 1;   // pixels
  int32_t gridSpacingY = 1;
};

// A new, undisplayed float (or complex float) image filled as the record
// says. A request that cannot be built (a size below 1, a grid spacing below
// 1, pixels the memory cannot give) is refused with a message and gives null.
TImage* createNewImage(CreateNewImageRec* rec);

// The settings key of the folder of the last image file read or saved
// through a dialog.
inline constexpr const char* kImageOpenDirectoryKey = "images/opendirectory";
// Remembers the folder of a file that was read or saved: the setting, and the shared
// current folder through the hook the application installs.
void RememberImageFolder(const QString& filePath);
void SetImageFolderHook(std::function<void(const QString& folder)> hook);

// Path functions over buffers of at least 512 bytes; at most 511 characters
// of the path are taken and at most 511 written.
void FileName(const char* path, char* out);     // after the last '/'
void FileBaseName(const char* path, char* out); // FileName of the path cut at its last '.'
void FileBasePath(const char* path, char* out); // before the last '/'

// Reserved entry: reads nothing.
int FSReadImageTiffFile(QString& path);
