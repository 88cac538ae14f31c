#pragma once
// A picture object (TPicture) of an image: what pasting an image as a
// picture makes of it.

class QWidget;
class TImage;
class TPicture;

// Its display bitmap when the image has been rendered; otherwise the image
// drawn into a bitmap of its size, each side truncated down to an even number
// of pixels. The caller owns the picture.
TPicture* MakePictureOfImage(TImage* image, QWidget* parent);
