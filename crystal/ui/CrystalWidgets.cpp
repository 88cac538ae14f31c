#include "crystal/ui/CrystalWidgets.h"

#include "crystal/CrystalUi.h"
#include "crystal/ui/TCrystalWindow.h"

namespace {

// Each operation opens the dialog or window this library provides for it.
// An operation whose widget is not built yet keeps the model's default (it
// makes nothing), so the command that reaches it stays disabled.
class CrystalWidgetFactoryImpl final : public CrystalUiFactory {
public:
  CrystalDialog* MakeBondsDialog(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  CrystalDialog* MakeSiteBrowser(TCrystalObject*, TObjectWindow*) override { return nullptr; }
  TObject* MakeReciprocalLattice(TCrystal*) override { return nullptr; }
  void DisplayCrystal(TCrystal* crystal) override {
    if (!crystal) return;
    auto* window = new TCrystalWindow(crystal);
    window->show();
    window->activateWindow();
  }
  bool HasCrystalWindow() const override { return true; }
  void UpdateAtomStyles(TAtom*, int) override {}
};

}  // namespace

CrystalUiFactory* CrystalWidgetFactory() {
  static CrystalWidgetFactoryImpl factory;
  return &factory;
}

void InstallCrystalWidgets() { SetCrystalUiFactory(CrystalWidgetFactory()); }
