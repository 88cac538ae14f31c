#pragma once
// What owns an image, and deleting an image through its owner: the shown
// image of a stack (kind stkI) belongs to its TImageStack and the current
// section of a 3-D image (kind sect) to its TImage3D, so deleting either
// image alone would leave the owner pointing at freed memory. Windows,
// clipboards and loaders that let go of an image call DeleteImageWithOwner.

class TImage;
class TImage3D;
class TObject;

// True when the image belongs to a stack or a 3-D image.
bool ImageHasOwner(TImage* image);
// Deletes the stack or 3-D image that owns the image (which goes with it),
// or the image itself when nothing owns it; a stack or volume that a script
// value holds stays with the value. Null is ignored.
void DeleteImageWithOwner(TImage* image);

// The volume an object stands for on the clipboard: a volume itself (kind
// img3) or a section of one (kind sect); null for anything else.
TImage3D* VolumeOf(TObject* object);
