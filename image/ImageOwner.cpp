#include "image/ImageOwner.h"

#include "core/messaging/FourCharCode.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/TSectionImage.h"

namespace {

TImageStack* owningStack(TImage* image) {
  return image->GetType() == FourCharCode("stkI") ? image->mImageStack : nullptr;
}

TImage3D* owningVolume(TImage* image) {
  return image->GetType() == FourCharCode("sect") ? image->mImage3D : nullptr;
}

} // namespace

ValueOwnsObjectQuery gValueOwnsObject = nullptr;
ObjectRemovedNotifier gNotifyObjectRemoved = nullptr;

bool OwnedByAValue(const void* object) { return object && gValueOwnsObject && gValueOwnsObject(object); }

void NotifyObjectRemoved(const void* object) {
  if (gNotifyObjectRemoved) gNotifyObjectRemoved(object);
}

bool ImageHasOwner(TImage* image) { return image && (owningStack(image) || owningVolume(image)); }

void DeleteImageWithOwner(TImage* image) {
  if (!image) return;
  if (TImageStack* stack = owningStack(image)) {
    // A stack a script value owns stays with the value.
    stack->WindowClosed();
  } else if (TImage3D* volume = owningVolume(image)) {
    // The volume deletes the section it shows, and a section image deletes
    // its volume; any other image marked as a section goes with the volume.
    if (volume->currentImage == image) {
      // The section lets go of its volume, which goes too unless a running
      // search holds it or a script value owns it.
      delete image;
    } else if (dynamic_cast<TSectionImage*>(image)) {
      delete image;
    } else {
      delete image;
      delete volume;
    }
  } else {
    delete image;
  }
}

TImage3D* VolumeOf(TObject* object) {
  if (!object) return nullptr;
  if (object->GetType() == FourCharCode("img3")) return static_cast<TImage3D*>(object);
  if (object->GetType() == FourCharCode("sect") && object->IsImage()) return static_cast<TImage*>(object)->mImage3D;
  return nullptr;
}
