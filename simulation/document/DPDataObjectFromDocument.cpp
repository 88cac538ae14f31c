// The diffraction-pattern options a structure document's simulation starts
// with: the default record with a higher intensity threshold and the
// spot size of the document's microscope.
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/TDPDataObject.h"

TDPDataObject::TDPDataObject(TQuorixDataObject* document) {
  mMinIntensity = 5.0f;
  if (document && document->mMicroscope) mDivergence = document->mMicroscope->divergence;
}
