#include "image/SurfaceViewHooks.h"

#include <utility>

namespace {

IsoSurfaceWindowOpener& isoSurfaceWindowOpener() {
  static IsoSurfaceWindowOpener opener;
  return opener;
}

SurfacePaletteSetter& surfacePaletteSetter() {
  static SurfacePaletteSetter setter;
  return setter;
}

} // namespace

void SetIsoSurfaceWindowOpener(IsoSurfaceWindowOpener opener) { isoSurfaceWindowOpener() = std::move(opener); }
const IsoSurfaceWindowOpener& GetIsoSurfaceWindowOpener() { return isoSurfaceWindowOpener(); }
void SetSurfacePaletteSetter(SurfacePaletteSetter setter) { surfacePaletteSetter() = std::move(setter); }
const SurfacePaletteSetter& GetSurfacePaletteSetter() { return surfacePaletteSetter(); }
