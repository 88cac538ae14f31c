// A centre (h, k) no tilt can reach, typed key by key into any dialog that
// holds one: the linked tilt and azimuth never show a text that is no
// number, and OK refuses the centre by name, the dialog open and nothing
// stored.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QtTest/QTest>

#include <functional>
#include <memory>

#include "gui/DialogFieldText.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/dialogs/TEditLayeredSpecimenDialog.h"
#include "simulation/ui/dialogs/TEditMicroscopeDialog.h"
#include "simulation/ui/dialogs/TEditSpecimenDialog.h"
#include "simulation/ui/dialogs/TLayeredSimulationParametersDialog.h"
#include "simulation/ui/dialogs/TSimulationParametersDialog.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/simulation/ui/windows/LayeredDocumentFixture.h"
#include "tests/simulation/ui/windows/ParameterDialogFixtures.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using Document = std::unique_ptr<TQuorixDataObject>;
using MakeDialog = std::function<std::unique_ptr<QDialog>(TQuorixDataObject*)>;

template <typename D>
MakeDialog Make() {
  return [](TQuorixDataObject* document) { return std::make_unique<D>(document, nullptr); };
}

// The centres as the records hold them.
struct Centres {
  double laue[2];
  float aperture[2], opticAxis[2];
  double apertureCentre[2], opticAxisCentre[2];

  static Centres Of(const TQuorixDataObject& d) {
    const TSpecimen& s = *d.mSpecimen;
    const TMicroscope& m = *d.mMicroscope;
    return {{s.mCrystalTilt.x, s.mCrystalTilt.y},
            {m.apertureH, m.apertureK},
            {m.opticAxisH, m.opticAxisK},
            {m.apertureCentreH, m.apertureCentreK},
            {m.opticAxisCentreH, m.opticAxisCentreK}};
  }
  bool operator==(const Centres& o) const {
    return laue[0] == o.laue[0] && laue[1] == o.laue[1] && aperture[0] == o.aperture[0] &&
           aperture[1] == o.aperture[1] && opticAxis[0] == o.opticAxis[0] && opticAxis[1] == o.opticAxis[1] &&
           apertureCentre[0] == o.apertureCentre[0] && apertureCentre[1] == o.apertureCentre[1] &&
           opticAxisCentre[0] == o.opticAxisCentre[0] && opticAxisCentre[1] == o.opticAxisCentre[1];
  }
};

struct CentreCase {
  const char* dialog;
  MakeDialog make;
  bool layered;
  // The centre's fields by object name: h, then the tilt and the azimuth
  // that follow it.
  const char *h, *tilt, *angle;
  const char* refusal;
};

const char kLaue[] = "Improper Value for Center of Ewald Sphere (allowed: -1000 to 1000, within reach of the Ewald "
                     "sphere)";
const char kAperture[] = "Improper Value for Center of Aperture (allowed: -1000 to 1000, within reach of the Ewald "
                         "sphere)";
const char kOpticAxis[] = "Improper Value for Center of Optic Axis (allowed: -1000 to 1000, within reach of the "
                          "Ewald sphere)";

}  // namespace

TEST(CentresBeyondReach, TypedKeyByKeyTheyAreRefusedByNameInEveryDialog) {
  const CentreCase cases[] = {
      {"specimen", Make<TEditSpecimenDialog>(), false, "laueCircleH", "laueCircleTilt", "laueCircleAngle", kLaue},
      {"microscope", Make<TEditMicroscopeDialog>(), false, "apertureCenterH", "apertureCenterTilt",
       "apertureCenterAngle", kAperture},
      {"microscope", Make<TEditMicroscopeDialog>(), false, "opticAxisH", "opticAxisTilt", "opticAxisAngle",
       kOpticAxis},
      {"all parameters", Make<TSimulationParametersDialog>(), false, "laueCircleH", "laueCircleTilt",
       "laueCircleAngle", kLaue},
      {"all parameters", Make<TSimulationParametersDialog>(), false, "apertureCenterH", "apertureCenterTilt",
       "apertureCenterAngle", kAperture},
      {"all parameters", Make<TSimulationParametersDialog>(), false, "opticAxisH", "opticAxisTilt",
       "opticAxisAngle", kOpticAxis},
      {"layered specimen", Make<TEditLayeredSpecimenDialog>(), true, "laueCircleH", "laueCircleTilt",
       "laueCircleAngle", kLaue},
      {"layered parameters", Make<TLayeredSimulationParametersDialog>(), true, "laueCircleH", "laueCircleTilt",
       "laueCircleAngle", kLaue},
      {"layered parameters", Make<TLayeredSimulationParametersDialog>(), true, "apertureCenterH",
       "apertureCenterTilt", "apertureCenterAngle", kAperture},
      {"layered parameters", Make<TLayeredSimulationParametersDialog>(), true, "opticAxisH", "opticAxisTilt",
       "opticAxisAngle", kOpticAxis},
  };
  for (const CentreCase& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + ", " + c.h);
    Document document = c.layered ? layered_fixtures::StackedLayeredDocument("centres", true)
                                  : parameter_dialog_fixtures::OpenDocument("centres", parameter_dialog_fixtures::kCubic);
    ASSERT_NE(document, nullptr);
    const Centres before = Centres::Of(*document);
    std::unique_ptr<QDialog> dialog = c.make(document.get());
    dialog->show();
    QLineEdit* h = dialog_test::Field(*dialog, c.h);
    ASSERT_NE(h, nullptr);
    h->setFocus();
    h->selectAll();
    for (const QChar key : QStringLiteral("999")) {
      QTest::keyClicks(h, QString(key));
      for (const char* linked : {c.tilt, c.angle})
        EXPECT_TRUE(NumberOfText(dialog_test::FieldText(*dialog, linked)).has_value())
            << linked << " shows \"" << dialog_test::FieldText(*dialog, linked).toStdString() << "\" after \""
            << h->text().toStdString() << "\"";
    }
    CapturingMessageSink sink;
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), c.refusal);
    EXPECT_TRUE(Centres::Of(*document) == before);
    dialog->reject();
  }
}
