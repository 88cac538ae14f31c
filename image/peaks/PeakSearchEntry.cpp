#include "image/peaks/PeakSearchEntry.h"

#include <memory>
#include <new>

#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/NumericHelpers.h"
#include "core/numeric/TArray.h"
#include "image/Peak3DTools.h"
#include "image/PeakMaxima3D.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TPeak.h"
#include "image/TSectionImage.h"
#include "image/peaks/FindPeaks.h"

namespace peak_entry_detail {

constexpr const char* kCopyStep = "making the real copy for the peak search";

PeakCriteriaDialogs& InstalledDialogs() {
  static PeakCriteriaDialogs dialogs;
  return dialogs;
}


// What make returns, or null after the out-of-memory message when it runs
// out of memory.
template <class Make>
auto MadeOrReported(Make make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(kCopyStep);
  } catch (const char*) {
    PutOutOfMemory(kCopyStep);
  }
  return nullptr;
}

}  // namespace peak_entry_detail

QString PeakSearchCopyRefusedText() { return OutOfMemoryText(peak_entry_detail::kCopyStep, 0); }

PeakCriteriaDialogs SetPeakCriteriaDialogs(PeakCriteriaDialogs dialogs) {
  PeakCriteriaDialogs before = std::move(peak_entry_detail::InstalledDialogs());
  peak_entry_detail::InstalledDialogs() = std::move(dialogs);
  return before;
}

TImage* RealPeakSearchCopy(TImage* image) {
  if (image == nullptr || image->GetArray() == nullptr) return nullptr;
  return peak_entry_detail::MadeOrReported([image]() -> TImage* {
    auto copy = std::make_unique<TImage>(*image, nullptr);
    if (copy->IsComplex()) {
      switch (image->mComplexDisplayMode) {
        case kModulus: copy->Modulus(); break;
        case kPhase: copy->Phase(0); break;
        case kIntensity: copy->Intensity(); break;
        case kRealPart: copy->Real(false); break;
        case kImaginaryPart: copy->Imaginary(false); break;
        default: copy->Modulus(); break;
      }
    }
    return copy.release();
  });
}

TImage3D* RealPeakSearchCopy(TImage3D* volume) {
  if (volume == nullptr || volume->array == nullptr) return nullptr;
  return peak_entry_detail::MadeOrReported([volume]() -> TImage3D* {
    auto copy = std::make_unique<TImage3D>(volume, nullptr);
    copy->SetName(volume->name);
    if (copy->isComplex) {
      const int mode = volume->currentImage ? volume->currentImage->mComplexDisplayMode : kModulus;
      switch (mode) {
        case kPhase: copy->Phase(); break;
        case kIntensity: copy->Intensity(); break;
        case kRealPart: copy->RealPart(false); break;
        case kImaginaryPart: copy->ImaginaryPart(false); break;
        default: copy->Modulus(); break;
      }
    }
    return copy.release();
  });
}

bool GetPeakCriteria(TImage* image, PeakCriteraRecord* criteria) {
  const auto& ask = peak_entry_detail::InstalledDialogs().image;
  if (image == nullptr || criteria == nullptr || !ask) return false;
  return ask(image, criteria, image->GetWindow());
}

bool GetPeakCriteria(TImage3D* volume, PeakCriteraRecord* criteria) {
  const auto& ask = peak_entry_detail::InstalledDialogs().volume;
  if (volume == nullptr || criteria == nullptr || !ask) return false;
  return ask(volume, criteria, volume->GetWindow());
}

TPeakList* FindPeaksInImage(TImage* image, FRect* rect) {
  if (image == nullptr || image->GetArray() == nullptr) return nullptr;
  // Complex pixels are searched as the image shows them.
  std::unique_ptr<TImage> realCopy;
  TImage* searched = image;
  if (image->IsComplex()) {
    realCopy.reset(RealPeakSearchCopy(image));
    if (!realCopy) return nullptr;
    searched = realCopy.get();
  }
  TArray* pixels = searched->GetArray();
  const float minimum = pixels->Min(static_cast<FRect*>(nullptr));
  const float maximum = pixels->Max(static_cast<FRect*>(nullptr));
  PeakCriteraRecord criteria;
  criteria.image = nullptr;
  criteria.estimatedMin = minimum;
  criteria.estimatedMax = maximum;
  criteria.upperThreshold = maximum * 1.0001f;
  criteria.lowerThreshold = (criteria.upperThreshold - minimum) * 0.8f + minimum;
  criteria.cmRadius = 0;
  criteria.edgeDistance = 0;
  criteria.minDistance = 0;
  criteria.findMaxima = true;
  criteria.useCMRefinement = false;
  criteria.createBinaryPeakImage = false;

  const auto& ask = peak_entry_detail::InstalledDialogs().image;
  if (!ask || !ask(searched, &criteria, image->GetWindow())) return nullptr;

  TRect region;
  if (rect) {
    region.left = inear(rect->left);
    region.top = inear(rect->top);
    region.right = inear(rect->right);
    region.bottom = inear(rect->bottom);
  }
  TPeakList* list = FindPeaks(searched, &criteria, rect ? &region : nullptr);
  if (list && image->GetWindow()) list->SetWindow(image->GetWindow());
  return list;
}

TListArray<TPeak3D>* FindPeaksInImageVolume(TImage3D* volume) {
  if (volume == nullptr || volume->array == nullptr) return nullptr;
  std::unique_ptr<TImage3D> realCopy;
  TImage3D* searched = volume;
  if (volume->isComplex) {
    realCopy.reset(RealPeakSearchCopy(volume));
    if (!realCopy) return nullptr;
    searched = realCopy.get();
  }
  PeakCriteraRecord criteria;
  criteria.estimatedMin = searched->array->Min(nullptr, nullptr, nullptr);
  criteria.estimatedMax = searched->array->Max(nullptr, nullptr, nullptr);

  const auto& ask = peak_entry_detail::InstalledDialogs().volume;
  if (!ask || !ask(searched, &criteria, volume->GetWindow())) return nullptr;

  TListArray<TPeak3D>* peaks =
      ExperimentalFindMaxima(searched, criteria.lowerThreshold, criteria.upperThreshold, float(criteria.minDistance));
  if (peaks && peaks->count == 0) {
    delete peaks;
    return nullptr;
  }
  return peaks;
}

TListArray<TPeak3D>* FindPeaks(TImage3D* volume, float lower, float upper, TSelection* selection) {
  if (volume == nullptr || volume->array == nullptr) return nullptr;
  std::unique_ptr<TImage3D> realCopy;
  TImage3D* searched = volume;
  if (volume->isComplex) {
    realCopy.reset(RealPeakSearchCopy(volume));
    if (!realCopy) return nullptr;
    searched = realCopy.get();
  }
  TListArray<TPeak3D>* peaks = ExperimentalFindMaxima(searched, lower, upper, 0.0f);
  realCopy.reset();
  if (peaks == nullptr) return nullptr;
  if (peaks->count == 0) {
    delete peaks;
    return nullptr;
  }
  if (selection) RemovePeaksOutsideSelection(peaks, selection);
  return peaks;
}
