// The openers of the structure display window's tables and calculators:
// the scattering-factor option dialog and tables, the reciprocal-space and
// angle tables, the plane calculator and the reflection angle search. The
// tables and the calculator are snapshots that live on beside the window.
#include <QDialog>

#include "core/messaging/FourCharCode.h"
#include "simulation/ui/display/DisplayWindowOpeners.h"
#include "simulation/ui/display/StructureDisplay.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/windows/AngleSearch.h"
#include "simulation/ui/windows/ReciprocalSpaceTables.h"
#include "simulation/ui/windows/ScatteringFactorTables.h"
#include "simulation/ui/windows/THKLCalculatorWindow.h"

void InstallTableOpeners() {
  // Scattering Factors Parameter Fit...: the dialog updates the document.
  SetDisplayWindowOpener(FourCharCode("epar"), [](TDisplayWindow& window, TQuorixDataObject& document,
                                                  const QString&) {
    TScatteringFactorOptionDialog dialog(&document, &window);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return OpenerAnswer{accepted, accepted && dialog.mChanged};
  });
  // Show Scattering Factors...
  SetDisplayWindowOpener(FourCharCode("edpr"), [](TDisplayWindow&, TQuorixDataObject& document, const QString&) {
    ShowScatteringFactorTables(&document);
    return OpenerAnswer{};
  });
  // Reciprocal Space Info...: the window has asked for the maximum |g|.
  SetDisplayWindowOpener(FourCharCode("rstb"), [](TDisplayWindow& window, TQuorixDataObject& document,
                                                  const QString& title) {
    if (!document.mSpecimen) return OpenerAnswer{};
    const float kiloVolts = document.mMicroscope ? document.mMicroscope->voltage : 200.0f;
    auto* table = new TReciprocalSpaceTable(document.mSpecimen, kiloVolts, window.reciprocalTableGMax());
    if (!title.isEmpty()) table->SetTitle(title);
    table->show();
    return OpenerAnswer{};
  });
  SetDisplayWindowOpener(FourCharCode("angt"), [](TDisplayWindow&, TQuorixDataObject& document,
                                                           const QString& title) {
    if (!document.mSpecimen) return OpenerAnswer{};
    auto* table = new TReciprocalAngleTable(document.mSpecimen);
    if (!title.isEmpty()) table->SetTitle(title);
    table->show();
    return OpenerAnswer{};
  });
  // Spacing/Angle Calculator...: works on its own copy of the crystal.
  SetDisplayWindowOpener(FourCharCode("plcl"), [](TDisplayWindow& window, TQuorixDataObject& document,
                                                  const QString& title) {
    if (!document.mCrystal) return OpenerAnswer{};
    auto* calculator = new THKLCalculatorWindow(document.mCrystal, &window);
    if (!title.isEmpty()) calculator->SetWindowTitle(title);
    calculator->show();
    return OpenerAnswer{};
  });
  // Search For Angle...: the search reads the current simulation, which is
  // this window's while it is in front.
  SetDisplayWindowOpener(FourCharCode("sran"), [](TDisplayWindow& window, TQuorixDataObject&, const QString&) {
    SearchForReciprocalAngle(&window);
    return OpenerAnswer{};
  });
}
