// Calculate > Incoherent Images, Frozen Phonon Images and WPO Images of a
// structure display window: enabled for a document, each opens its options
// dialog (the first two over the display window), and Cancel calculates
// nothing.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>

#include "gui/QuorinGlobals.h"
#include "app/TQuorinApplication.h"
#include "simulation/ui/display/TDisplayWindow.h"
#include "simulation/document/TQuorixDataObject.h"
#include "simulation/multislice/TSimulation.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/simulation/ui/display/DisplayWindowTestSupport.h"

namespace {

class CalculationOptionCommands : public ::testing::Test {
protected:
  void SetUp() override { EnsureStructureDisplayInstalled(); }
  void TearDown() override { CloseAllDisplayWindows(); }
};

}  // namespace

TEST_F(CalculationOptionCommands, TheCalculateMenuOpensTheOptionDialogs) {
  TDisplayWindow* window = OpenInDisplayWindow(DisplayFixture("NaCl.at"));
  ASSERT_NE(window, nullptr);
  gDisplayWindow = window;
  gFrontWindow = window;
  window->on_actionCalculateMenuAboutToShow();
  const unsigned short status = window->GetDataObject()->mSimulation->fStatus;
  struct Case {
    const char* action;
    const char* dialog;
    const char* title;
    bool overWindow;
  };
  const Case cases[] = {
      {"actionCalculate_Frozen_Phonon_Images", "TFrozenPhononsDialog", "Frozen Phonon Options for NaCl", true},
      {"actionCalculate_Incoherent_Images", "TIncoherentImagesDialog", "Calculate Incoherent Images -  NaCl", true},
      {"actionCalculate_WPO_Images", "TWPODialog", "Weak Phase Object Calculation", false},
  };
  for (const Case& c : cases) {
    QAction* action = TestApplication()->FindAction(c.action);
    ASSERT_NE(action, nullptr) << c.action;
    EXPECT_TRUE(action->isEnabled()) << c.action;
    QString name, title;
    QWidget* parent = nullptr;
    bool seen = false;
    AnswerNextModal([&](QWidget* modal) {
      seen = true;
      name = modal->objectName();
      title = modal->windowTitle();
      parent = modal->parentWidget();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    action->trigger();
    EXPECT_TRUE(seen) << c.action;
    EXPECT_EQ(name, c.dialog);
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(parent, c.overWindow ? static_cast<QWidget*>(window) : nullptr) << c.action;
    EXPECT_EQ(window->GetDataObject()->mSimulation->fStatus, status) << c.action;
  }
}
