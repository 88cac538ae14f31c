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
// value owns stays with the value. Null is ignored.
void DeleteImageWithOwner(TImage* image);

// A running script's values may own a volume or a stack that a window shows
// too; whatever road made the value, the volume or stack asks the values
// themselves, so that no value can be missed. The interpreter sets both
// answers for the length of a run (null otherwise):
// - gValueOwnsObject: true when a value owns the object (not when it only
//   borrows it); asked before a volume or a stack whose window closes, or
//   that a value or a running search lets go, is deleted. An owned object
//   stays with its value, without a window.
// - gNotifyObjectRemoved: a volume or a stack is being deleted; every value
//   that still points at it is emptied.
using ValueOwnsObjectQuery = bool (*)(const void* object);
using ObjectRemovedNotifier = void (*)(const void* object);
extern ValueOwnsObjectQuery gValueOwnsObject;
extern ObjectRemovedNotifier gNotifyObjectRemoved;
// gValueOwnsObject's answer; false without a run.
bool OwnedByAValue(const void* object);
// Tells gNotifyObjectRemoved, if set.
void NotifyObjectRemoved(const void* object);

// The volume an object stands for on the clipboard: a volume itself (kind
// img3) or a section of one (kind sect); null for anything else.
TImage3D* VolumeOf(TObject* object);
