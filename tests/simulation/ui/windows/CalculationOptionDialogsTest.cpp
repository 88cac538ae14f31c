// The option dialogs of the frozen-phonon, incoherent-image and
// weak-phase-object calculations: reading their fields, their refusals
// (the dialog stays open), fresh values at every opening, the weak-phase
// record's checks after the dialog, and frozen-phonon and weak-phase-object
// runs driven through the installed dialogs. Pictures of the three dialogs
// go to QUORIN_SCREENSHOT_DIR.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/numeric/Random.h"
#include "image/TImage.h"
#include "image/TImage3D.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CalculationHooks.h"
#include "simulation/multislice/DiffractionPatternRecord.h"
#include "simulation/multislice/ImageSummationOptions.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/multislice/TWPOCalculation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/setup/CalculationOptionDialogsInstall.h"
#include "simulation/ui/output/ImageSummationDialogs.h"
#include "simulation/ui/diffraction/TDiffractionPatternParameterDialog.h"
#include "simulation/ui/setup/TWPODialog.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/simulation/ui/windows/DialogTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

using dialog_test::Field;

void ClickOk(QDialog* dialog) {
  auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

void ClickCancel(QDialog* dialog) {
  auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QTest::mouseClick(box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
}

// Sets the named fields and clicks OK; returns the messages OK gave and
// whether the dialog closed.
struct OkOutcome {
  QStringList messages;
  bool closed = false;
};
OkOutcome TypeAndClickOk(QDialog* dialog, const std::map<std::string, QString>& texts) {
  for (const auto& [name, text] : texts) Field(dialog, name.c_str())->setText(text);
  CapturingMessageSink sink;
  ClickOk(dialog);
  return {sink.messages(), !dialog->isVisible()};
}

}  // namespace

TEST(ImageSummationDialogs, IntegerFieldsReadDecimalIntegersOrZero) {
  const std::vector<std::pair<QString, int>> table = {
      {"", 0}, {"ten", 0}, {"2.5", 0}, {" 12 ", 12}, {"-3", -3}, {"+4", 4}, {"1e3", 0}, {"99999999999", 0}};
  TFrozenPhononsDialog phonons(nullptr);
  TIncoherentImagesDialog incoherent(nullptr);
  const std::vector<std::pair<const char*, std::function<int()>>> getters = {
      {"numConfigurations", [&] { return phonons.numConfigurations(); }},
      {"numPointsBeamSpread", [&] { return incoherent.numTiltBins(); }},
      {"numPointsEnergySpread", [&] { return incoherent.numFocusConfigs(); }},
      {"numX", [&] { return incoherent.nX(); }},
      {"numY", [&] { return incoherent.nY(); }},
  };
  for (const auto& [name, get] : getters) {
    QDialog* owner = QString(name) == "numConfigurations" ? static_cast<QDialog*>(&phonons) : &incoherent;
    for (const auto& [text, expected] : table) {
      Field(owner, name)->setText(text);
      EXPECT_EQ(get(), expected) << name << " '" << text.toStdString() << "'";
    }
  }
}

TEST(ImageSummationDialogs, EveryOpeningStartsFromTheInitialValues) {
  for (int opening = 0; opening < 2; ++opening) {
    FrozenPhononOptions phonons;
    phonons.numConfigurations = 77;
    WhenDialogShows([&](QDialog* dialog) {
      EXPECT_EQ(dialog->windowTitle(), "Frozen Phonon Options for x");
      EXPECT_EQ(Field(dialog, "numConfigurations")->text(), "10");
      for (const char* box : {"showPotentials", "showAveragePotential", "showExitWaves"})
        EXPECT_FALSE(dialog->findChild<QCheckBox*>(box)->isChecked()) << box;
      if (opening == 0) SaveScreenshot(dialog, "frozen_phonons_dialog");
      Field(dialog, "numConfigurations")->setText("4");
      dialog->findChild<QCheckBox*>("showExitWaves")->setChecked(true);
      ClickOk(dialog);
    });
    ASSERT_TRUE(RunFrozenPhononsDialog(phonons, "Frozen Phonon Options for x", nullptr));
    EXPECT_EQ(phonons.numConfigurations, 4);
    EXPECT_TRUE(phonons.showExitWaves);
    EXPECT_FALSE(phonons.showAveragePotential);
    EXPECT_FALSE(phonons.showIndividualPotentials);

    IncoherentImageOptions incoherent;
    WhenDialogShows([&](QDialog* dialog) {
      EXPECT_EQ(Field(dialog, "numPointsBeamSpread")->text(), "7");
      EXPECT_EQ(Field(dialog, "numPointsEnergySpread")->text(), "100");
      EXPECT_EQ(Field(dialog, "numX")->text(), "2");
      EXPECT_EQ(Field(dialog, "numY")->text(), "2");
      if (opening == 0) SaveScreenshot(dialog, "incoherent_images_dialog");
      for (const char* name : {"numPointsBeamSpread", "numPointsEnergySpread", "numX", "numY"})
        Field(dialog, name)->setText("3");
      ClickOk(dialog);
    });
    ASSERT_TRUE(RunIncoherentImagesDialog(incoherent, "Calculate Incoherent Images -  x", nullptr));
    EXPECT_EQ(incoherent.numTiltBins, 3);
    EXPECT_EQ(incoherent.numFocusConfigs, 3);
    EXPECT_EQ(incoherent.nX, 3);
    EXPECT_EQ(incoherent.nY, 3);
  }
  // Cancel leaves the records alone.
  FrozenPhononOptions phonons;
  phonons.numConfigurations = 77;
  WhenDialogShows([](QDialog* dialog) {
    Field(dialog, "numConfigurations")->setText("4");
    ClickCancel(dialog);
  });
  EXPECT_FALSE(RunFrozenPhononsDialog(phonons, "t", nullptr));
  EXPECT_EQ(phonons.numConfigurations, 77);
}

TEST(ImageSummationDialogs, OkRefusesCountsTheCalculationsCannotUseAndStaysOpen) {
  struct Case {
    bool phonons;
    std::map<std::string, QString> texts;
    QString message;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {true, {{"numConfigurations", "0"}},
       "Number of specimen configurations is out of range: \"0\" (allowed: 1 to 10000)"},
      {true,
       {{"numConfigurations", "ten"}},
       "Number of specimen configurations needs a whole number: \"ten\" is not one."},
      {true, {{"numConfigurations", "99999999999"}},
       "Number of specimen configurations is out of range: \"99999999999\" (allowed: 1 to 10000)"},
      {true, {{"numConfigurations", "1"}}, ""},
      {false, {{"numPointsEnergySpread", "0"}}, "Number of focus values is out of range: \"0\" (allowed: 1 to 10000)"},
      {false, {{"numPointsBeamSpread", "-1"}},
       "Number of sampling points across the beam spread radius is out of range: \"-1\" (allowed: 0 to 1000)"},
      // No count is no untilted beam: refused as the configurations are.
      {false, {{"numPointsBeamSpread", "99999999999"}},
       "Number of sampling points across the beam spread radius is out of range: \"99999999999\" (allowed: 0 to "
       "1000)"},
      {false, {{"numPointsBeamSpread", "1000"}, {"numPointsEnergySpread", "1"}}, ""},
      {false, {{"numPointsBeamSpread", "abc"}},
       "Number of sampling points across the beam spread radius needs a whole number: \"abc\" is not one."},
      {false, {{"numPointsBeamSpread", ""}},
       "Number of sampling points across the beam spread radius needs a whole number: the field is empty."},
      {false, {{"numPointsBeamSpread", "0"}, {"numPointsEnergySpread", "1"}}, ""},
      {false, {{"numX", "0"}},
       "Number of Unit Cells to Display, Width is out of range: \"0\" (allowed: 1 to 100)"},
      {false, {{"numY", "-2"}},
       "Number of Unit Cells to Display, Height is out of range: \"-2\" (allowed: 1 to 100)"},
      {false, {{"numX", "1e3"}}, "Number of Unit Cells to Display, Width needs a whole number: \"1e3\" is not one."},
      {false, {{"numX", "100"}, {"numY", "100"}, {"numPointsEnergySpread", "10000"}}, ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QDialog> dialog;
    if (c.phonons)
      dialog = std::make_unique<TFrozenPhononsDialog>(nullptr);
    else
      dialog = std::make_unique<TIncoherentImagesDialog>(nullptr);
    dialog->show();
    const OkOutcome outcome = TypeAndClickOk(dialog.get(), c.texts);
    const std::string what = c.texts.begin()->first + "=" + c.texts.begin()->second.toStdString();
    if (c.message.isEmpty()) {
      EXPECT_TRUE(outcome.messages.isEmpty()) << what;
      EXPECT_TRUE(outcome.closed) << what;
      EXPECT_EQ(dialog->result(), QDialog::Accepted) << what;
    } else {
      EXPECT_EQ(outcome.messages, QStringList{c.message}) << what;
      EXPECT_FALSE(outcome.closed) << what;
    }
  }
}

TEST(WPODialog, TheRecordAfterTheDialogAndItsChecks) {
  // A refused OK keeps the dialog open with the typed texts and names the
  // field; the record keeps its values.
  struct Case {
    const char* what;
    std::map<std::string, QString> texts;
    std::vector<const char*> select;  // radio buttons to select
    bool accepted;
    QString message;
    std::function<void(const TWPOCalculation&)> check;
  };
  const std::vector<Case> cases = {
      {"unchanged", {}, {}, true, "", [](const TWPOCalculation& r) {
         EXPECT_EQ(r.startResolution, 3.0f);
         EXPECT_EQ(r.endResolution, 1.0f);
         EXPECT_FLOAT_EQ(r.resolutionStep, 0.2f);
         EXPECT_FALSE(r.autoDecrement);
         EXPECT_EQ(r.cellsX, 2);
         EXPECT_EQ(r.cellsY, 2);
         EXPECT_EQ(r.zoomFactor, 2.0f);
         EXPECT_FALSE(r.asImageStack);
         EXPECT_EQ(r.phaseFactor, 10.0f);
       }},
      {"end above start", {{"start", "1"}, {"end", "2"}}, {}, false,
       "Error ! EndRes. > StartRes. (Ending Resolution [ \u00C5 ]: \"2\", Starting Resolution [ \u00C5 ]: \"1\")", {}},
      {"start no number", {{"start", "abc"}}, {}, false,
       "Starting Resolution [ \u00C5 ] needs a number: \"abc\" is not one.", {}},
      {"end 0", {{"end", "0"}}, {}, false,
       "Ending Resolution [ \u00C5 ] is out of range: \"0\" (allowed: above 0 to 100)", {}},
      {"fixed step 0", {{"decrement", "0"}}, {}, false,
       "Error !, Delta Resolution must be > 0 (Fixed decrements in steps of [ \u00C5 ]: \"0\")", {}},
      {"fixed step no number", {{"decrement", "x"}}, {}, false,
       "Fixed decrements in steps of [ \u00C5 ] needs a number: \"x\" is not one.", {}},
      {"automatic step 0", {{"decrement", "0"}}, {"automatic"}, true, "",
       [](const TWPOCalculation& r) { EXPECT_TRUE(r.autoDecrement); }},
      {"automatic step no number", {{"decrement", "x"}}, {"automatic"}, true, "", {}},
      {"fixed step 0, equal limits", {{"start", "2"}, {"end", "2"}, {"decrement", "0"}}, {}, true, "", {}},
      {"negative step", {{"decrement", "-0.5"}}, {}, true, "",
       [](const TWPOCalculation& r) { EXPECT_EQ(r.resolutionStep, -0.5f); }},
      {"stack", {{"numX", " 3 "}, {"zoom", "0.5"}}, {"imageStack"}, true, "", [](const TWPOCalculation& r) {
         EXPECT_EQ(r.cellsX, 3);
         EXPECT_EQ(r.zoomFactor, 0.5f);
         EXPECT_TRUE(r.asImageStack);
       }},
      {"2.5 cells", {{"numX", "2.5"}}, {}, false,
       "Number of Unit Cells to display in X & Y, X needs a whole number: \"2.5\" is not one.", {}},
      {"no rows", {{"numY", "0"}}, {}, false,
       "Number of Unit Cells to display in X & Y, Y is out of range: \"0\" (allowed: 1 to 100)", {}},
      {"zoom 0", {{"zoom", "0"}}, {}, false,
       "Zoom Factor to be used in displaying images is out of range: \"0\" (allowed: above 0 to 100)", {}},
      {"zoom -1", {{"zoom", "-1"}}, {}, false,
       "Zoom Factor to be used in displaying images is out of range: \"-1\" (allowed: above 0 to 100)", {}},
  };
  for (const Case& c : cases) {
    TWPOCalculation record;
    bool shown = false;
    QStringList messages;
    WhenDialogShows([&](QDialog* dialog) {
      shown = true;
      EXPECT_EQ(dialog->windowTitle(), "Weak Phase Object Calculation");
      EXPECT_EQ(dialog->parentWidget(), nullptr);
      // The record's values replace the form's.
      const std::vector<std::pair<const char*, const char*>> initial = {
          {"start", "3"}, {"end", "1"}, {"decrement", "0.2"}, {"numX", "2"}, {"numY", "2"}, {"zoom", "2"}};
      for (const auto& [name, text] : initial) EXPECT_EQ(Field(dialog, name)->text(), text) << name;
      EXPECT_TRUE(dialog->findChild<QRadioButton*>("fixed")->isChecked());
      EXPECT_TRUE(dialog->findChild<QRadioButton*>("singleImages")->isChecked());
      if (std::string(c.what) == "unchanged") SaveScreenshot(dialog, "wpo_dialog");
      for (const char* button : c.select) dialog->findChild<QRadioButton*>(button)->setChecked(true);
      const OkOutcome outcome = TypeAndClickOk(dialog, c.texts);
      messages = outcome.messages;
      EXPECT_EQ(outcome.closed, c.accepted) << c.what;
      if (outcome.closed) return;
      for (const auto& [name, text] : c.texts) EXPECT_EQ(Field(dialog, name.c_str())->text(), text) << c.what;
      ClickCancel(dialog);
    });
    EXPECT_EQ(RunWPODialog(record), c.accepted) << c.what;
    EXPECT_TRUE(shown) << c.what;
    EXPECT_EQ(messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.what;
    // What the dialog lets through the calculation takes as it is.
    CapturingMessageSink sink;
    EXPECT_TRUE(ValidateWPOCalculation(record)) << c.what;
    EXPECT_TRUE(sink.messages().isEmpty()) << c.what;
    if (c.accepted && c.check) c.check(record);
    if (!c.accepted) EXPECT_EQ(record.startResolution, 3.0f) << c.what;
  }
  // Cancel: not accepted, nothing said.
  TWPOCalculation record;
  WhenDialogShows([](QDialog* dialog) {
    Field(dialog, "start")->setText("9");
    ClickCancel(dialog);
  });
  CapturingMessageSink sink;
  EXPECT_FALSE(RunWPODialog(record));
  EXPECT_EQ(record.startResolution, 3.0f);
  EXPECT_TRUE(sink.messages().isEmpty());
}

namespace {

// Two atoms in a 6 x 6 x 3 Å cell along [001] at 200 kV on a small grid,
// with the installed dialogs and the results caught by the output hooks.
struct CalculationFixture {
  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  std::unique_ptr<TSpecimen> specimen;
  TMicroscope microscope;
  TSimulation simulation;
  std::vector<std::unique_ptr<TImage>> images;
  std::vector<std::unique_ptr<TImageStack>> stacks;
  std::vector<std::unique_ptr<TImage3D>> volumes;
  std::vector<QString> montage;
  SimulationOutputHooks previousOutputs;
  CalculationOptionDialogs previousDialogs;

  CalculationFixture() {
    EnsureCrystalResources();
    crystal.reset(MakeCrystal(6.0, 6.0, 3.0, 90, 90, 90, 1, false, {{"Cu", 0, 0, 0}, {"O", 0.5, 0.5, 0.5}}));
    for (int i = 0; i < crystal->mNumBasisAtoms; ++i) crystal->mBasisAtoms[i].debyeWaller = 1.2;
    crystal->Update();
    specimen = std::make_unique<TSpecimen>(crystal.get());
    TVector zone{0, 0, 1, 0};
    specimen->CreateSpecimenUnitCell(zone);
    specimen->mGMax = 2.6f;
    microscope.SetVoltage(200.0f);
    microscope.cs = 1.0e7f;
    microscope.delta = 20.0f;
    microscope.divergence = 0.0003f;
    microscope.outerAperture = 100.0f;
    microscope.minIntensityExponent = 30.0f;
    simulation.fSpecimen = specimen.get();
    simulation.fMicroscope = &microscope;
    specimen->mSimulation = &simulation;
    simulation.fZoneAxis = zone;
    simulation.fKinematicalImaging = true;
    simulation.SetFilePath(dir.filePath("cuo.at"));
    simulation.fSliceThickness = 3.0f;
    simulation.fThicknessStart = 6.0f;
    simulation.fThicknessEnd = 6.0f;
    simulation.fThicknessStep = 6.0f;
    simulation.fNumThickness = 1;
    simulation.fTotalSlices = 2;
    simulation.fFocusStart = -200.0f;
    simulation.fFocusStep = -100.0f;
    simulation.fFocusEnd = -200.0f;
    simulation.fNumFocus = 1;
    simulation.fGMax = 2.0f;
    specimen->SetCalculationSize(&simulation.fGMax, &simulation.fNx, &simulation.fNy, &simulation.fNz);

    SimulationOutputHooks outputs;
    outputs.showImage = [this](TSimulation&, TImage* image) { images.emplace_back(image); };
    outputs.showStack = [this](TSimulation&, TImageStack* stack) { stacks.emplace_back(stack); };
    outputs.showVolume = [this](TSimulation&, TImage3D* volume) { volumes.emplace_back(volume); };
    outputs.beginMontage = [](TSimulation&) {};
    outputs.placeMontageImage = [this](TSimulation&, TImage* image) {
      montage.push_back(image->GetName());
      delete image;
      return true;
    };
    outputs.endMontage = [](TSimulation&) {};
    previousOutputs = SetSimulationOutputHooks(outputs);
    // The frozen-phonon images and stacks open windows of their own.
    SetImageDisplayHook([this](TImage* image) {
      if (image->mImageStack)
        stacks.emplace_back(image->mImageStack);
      else
        images.emplace_back(image);
    });
    previousDialogs = SetCalculationOptionDialogs({});
    InstallCalculationOptionDialogs([]() -> QWidget* { return nullptr; });
  }
  ~CalculationFixture() {
    SetSimulationOutputHooks(previousOutputs);
    SetImageDisplayHook({});
    SetCalculationOptionDialogs(previousDialogs);
    specimen->mSimulation = nullptr;
    simulation.fSpecimen = nullptr;
    simulation.fMicroscope = nullptr;
  }
};

}  // namespace

TEST(CalculationOptionDialogs, InstallingFillsEveryOptionHookAndKeepsTheOutputs) {
  const CalculationOptionDialogs previousDialogs = SetCalculationOptionDialogs({});
  SimulationOutputHooks mine;
  mine.showImage = [](TSimulation&, TImage* image) { delete image; };
  const SimulationOutputHooks previousOutputs = SetSimulationOutputHooks(mine);
  InstallCalculationOptionDialogs({});
  const CalculationOptionDialogs installed = SetCalculationOptionDialogs(previousDialogs);
  const SimulationOutputHooks outputs = SetSimulationOutputHooks(previousOutputs);
  EXPECT_TRUE(installed.diffractionPattern);
  EXPECT_TRUE(installed.frozenPhonons);
  EXPECT_TRUE(installed.incoherentImages);
  EXPECT_TRUE(installed.weakPhaseObject);
  EXPECT_TRUE(outputs.showImage);
}

TEST(DiffractionPatternParameterDialog, ShowsTheRecordAndTheDiskRadiusAndWritesBackOnOk) {
  DiffractionPatternRecord record;
  record.thickness = 251.4f;
  record.gMax = 2.5f;
  record.diskSize = 1.0f;
  record.wavelength = 0.0197f;
  record.width = record.height = 512;
  TDiffractionPatternParameterDialog dialog(&record, nullptr);
  EXPECT_EQ(dialog.windowTitle(), "Integrated Diffraction Pattern Options");
  EXPECT_EQ(Field(&dialog, "thickness")->text(), "251");
  EXPECT_EQ(Field(&dialog, "diskSize")->text(), "1.00");
  EXPECT_EQ(Field(&dialog, "gMax")->text(), "2.50");
  EXPECT_EQ(Field(&dialog, "imageSize")->text(), "512");
  auto* radius = dialog.findChild<QLabel*>("diskRadius");
  ASSERT_NE(radius, nullptr);
  EXPECT_EQ(radius->text(), "0.0508");
  // The label follows the typing (1.5 mrad at 0.0197 Å), and changes no field.
  QLineEdit* disk = Field(&dialog, "diskSize");
  disk->selectAll();
  QTest::keyClicks(disk, "1.5");
  EXPECT_EQ(radius->text(), "0.0761");
  EXPECT_EQ(record.diskSize, 1.0f);
  disk->selectAll();
  QTest::keyClick(disk, Qt::Key_Delete);
  EXPECT_EQ(radius->text(), "0");
  SaveScreenshot(&dialog, "integrated_pattern_dialog");

  // Image sizes: whole numbers up to the largest pattern, into both. Text
  // that is no number, or a value the run cannot take, in any field, is
  // refused by the field's label with its range, the dialog kept and
  // nothing stored.
  const char* kSizeLabel = "Calculated Image Size [pixels] Width/Height";
  const std::string kDisk = "Disk Size [mrad] is out of range: ";
  const std::string kThickness = "Thickness [\u00C5] is out of range: ";
  const struct {
    QString size, thickness;
    int64_t stored;  // the size stored, 512 when refused
    std::string message;
    QString disk = "1.5", gMax = "1.25";
  } sizes[] = {
      {"1024", "120", 1024, ""},
      {"16384", "120", 16384, ""},
      {" -8 ", "120", 512, kSizeLabel + std::string(" is out of range: \"-8\" (allowed: 1 to 16384)")},
      {"0", "120", 512, kSizeLabel + std::string(" is out of range: \"0\" (allowed: 1 to 16384)")},
      {"2147483647", "120", 512, kSizeLabel + std::string(" is out of range: \"2147483647\" (allowed: 1 to 16384)")},
      {"5000000000", "120", 512, kSizeLabel + std::string(" is out of range: \"5000000000\" (allowed: 1 to 16384)")},
      {"abc", "120", 512, kSizeLabel + std::string(" needs a whole number: \"abc\" is not one.")},
      {"1024", "x", 512, "Thickness [\u00C5] needs a number: \"x\" is not one."},
      {"1024", "0", 512, kThickness + "\"0\" (allowed: above 0 to 1000000000)"},
      {"1024", "99999999999", 512, kThickness + "\"99999999999\" (allowed: above 0 to 1000000000)"},
      {"1024", "1e400", 512, kThickness + "\"1e400\" (allowed: above 0 to 1000000000)"},
      {"1024", "120", 512,
       "Maximum Reciprocal Vector in Image [1/\u00C5] is out of range: \"0\" (allowed: above 0 to 20)", "1.5", "0"},
      {"1024", "120", 512, kDisk + "\"99999999999\" (allowed: above 0 to 1000)", "99999999999"},
      // 30 mrad at 0.0197 Å is a disc of 1.52 1/Å, beyond the g-max of 1.25.
      {"1024", "120", 512,
       kDisk + "its disc of 1.52 1/\u00C5 reaches beyond the Maximum Reciprocal Vector in Image of 1.25 1/\u00C5 "
               "(allowed: above 0 to 24.625)",
       "30"},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.size.toStdString() + " " + c.thickness.toStdString() + " " + c.disk.toStdString());
    DiffractionPatternRecord r = record;
    TDiffractionPatternParameterDialog d(&r, nullptr);
    d.show();
    Field(&d, "imageSize")->setText(c.size);
    Field(&d, "thickness")->setText(c.thickness);
    Field(&d, "diskSize")->setText(c.disk);
    Field(&d, "gMax")->setText(c.gMax);
    CapturingMessageSink sink;
    d.accept();
    EXPECT_EQ(sink.messages().join(" | ").toStdString(), c.message);
    EXPECT_EQ(r.width, c.stored);
    EXPECT_EQ(r.height, c.stored);
    EXPECT_EQ(r.wavelength, 0.0197f);
    if (!c.message.empty()) {
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(r.thickness, 251.4f);
      EXPECT_EQ(r.diskSize, 1.0f);
      EXPECT_EQ(r.gMax, 2.5f);
      continue;
    }
    EXPECT_EQ(r.thickness, 120.0f);
    EXPECT_EQ(r.diskSize, 1.5f);
    EXPECT_EQ(r.gMax, 1.25f);
  }
}

// What the record says a run cannot do is refused in place: a thickness
// beyond the slices of one run or below one cell, a g-max beyond the
// potential's, a size whose patterns the memory cannot hold.
TEST(DiffractionPatternParameterDialog, WhatTheRunCannotDoIsRefusedInPlace) {
  const DiffractionPatternRecord record{.thickness = 100.0f, .gMax = 1.0f, .diskSize = 0.5f, .wavelength = 0.025f,
                                        .sliceThickness = 2.0f, .cellSlices = 2, .potentialGMax = 2.0f};
  const struct {
    const char* field;
    const char* text;
    std::string message;
    int patternsAtOnce = 1;
  } cases[] = {
      {"thickness", "1e9", "Thickness [\u00C5] is out of range: \"1e9\" (allowed: 4 to 2000000)"},
      {"thickness", "3", "Thickness [\u00C5] is out of range: \"3\" (allowed: 4 to 2000000)"},
      {"thickness", "2000000", ""},
      {"gMax", "2.5", "Maximum Reciprocal Vector in Image [1/\u00C5] is out of range: \"2.5\" (allowed: above 0 to 2)"},
      {"gMax", "2", ""},
      // A million patterns of 16384 x 16384 complex values at once.
      {"imageSize", "16384",
       "integrated diffraction pattern of 16384 x 16384 pixels",
       1 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.text);
    DiffractionPatternRecord r = record;
    r.patternsAtOnce = c.patternsAtOnce;
    TDiffractionPatternParameterDialog d(&r, nullptr);
    d.show();
    Field(&d, c.field)->setText(c.text);
    CapturingMessageSink sink;
    d.accept();
    if (c.message.empty()) {
      EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join(" | ").toStdString();
      EXPECT_EQ(d.result(), QDialog::Accepted);
      continue;
    }
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages()[0].contains(QString::fromStdString(c.message))) << sink.messages()[0].toStdString();
    EXPECT_EQ(d.focusWidget(), Field(&d, c.field));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(r.thickness, 100.0f);
    EXPECT_EQ(r.gMax, 1.0f);
    EXPECT_EQ(r.width, 512);
  }
}

TEST(DiffractionPatternParameterDialog, CancelLeavesTheRecordAsTheCallerFilledIt) {
  DiffractionPatternRecord record;
  record.thickness = 100.0f;
  record.gMax = 2.0f;
  record.diskSize = 0.5f;
  record.wavelength = 0.025f;
  record.width = 300;
  record.height = 200;
  WhenDialogShows([](QDialog* dialog) {
    for (const char* name : {"thickness", "diskSize", "gMax", "imageSize"}) Field(dialog, name)->setText("7");
    ClickCancel(dialog);
  });
  EXPECT_FALSE(RunDiffractionPatternParameterDialog(record, "T", nullptr));
  EXPECT_EQ(record.thickness, 100.0f);
  EXPECT_EQ(record.gMax, 2.0f);
  EXPECT_EQ(record.diskSize, 0.5f);
  EXPECT_EQ(record.wavelength, 0.025f);
  EXPECT_EQ(record.width, 300);
  EXPECT_EQ(record.height, 200);
}

TEST(CalculationOptionDialogs, FrozenPhononImagesOfThreeConfigurationsThroughTheDialog) {
  CalculationFixture f;
  QString title;
  WhenDialogShows([&](QDialog* dialog) {
    title = dialog->windowTitle();
    // A count of 0 is refused and the dialog stays for another try.
    EXPECT_EQ(TypeAndClickOk(dialog, {{"numConfigurations", "0"}}).messages,
              QStringList{"Number of specimen configurations is out of range: \"0\" (allowed: 1 to 10000)"});
    dialog->findChild<QCheckBox*>("showAveragePotential")->setChecked(true);
    EXPECT_TRUE(TypeAndClickOk(dialog, {{"numConfigurations", "3"}}).closed);
  });
  Random::seedThisThread(61, 0);
  ASSERT_TRUE(f.simulation.CalculateFrozenPhononImages());
  EXPECT_EQ(title, "Frozen Phonon Options for cuo");
  std::vector<QString> names;
  for (const auto& image : f.images) names.push_back(image->GetName());
  const std::vector<QString> expected = {"Average Potential for onfiguration 1",
                                         "Average Potential for onfiguration 2",
                                         "Average Potential for onfiguration 3", "Image 1"};
  EXPECT_EQ(names, expected);
  // The averaged image shows the two atoms: not flat.
  const TArray& image = *f.images.back()->GetArray();
  float low = image.data[0], high = image.data[0];
  for (int64_t i = 0; i < image.Count(); ++i) low = std::min(low, image.data[i]), high = std::max(high, image.data[i]);
  EXPECT_GT(high - low, 1e-3f);
}

TEST(CalculationOptionDialogs, AWeakPhaseObjectSeriesThroughTheDialog) {
  for (bool asStack : {false, true}) {
    CalculationFixture f;
    WhenDialogShows([&](QDialog* dialog) {
      for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
               {"start", "3"}, {"end", "1"}, {"decrement", "1"}, {"numX", "1"}, {"numY", "1"}})
        Field(dialog, name)->setText(text);
      dialog->findChild<QRadioButton*>(asStack ? "imageStack" : "singleImages")->setChecked(true);
      ClickOk(dialog);
    });
    CapturingMessageSink sink;
    ASSERT_TRUE(f.simulation.CalculateWeakPhaseObject()) << asStack;
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
    if (asStack) {
      ASSERT_EQ(f.volumes.size(), 1u);
      EXPECT_EQ(f.volumes[0]->name, "WPO Images for cuo");
      EXPECT_EQ(f.volumes[0]->depth, 3);
      EXPECT_TRUE(f.montage.empty());
    } else {
      const std::vector<QString> expected = {"WPO: Resolution=3.00", "WPO: Resolution=2.00", "WPO: Resolution=1.00"};
      EXPECT_EQ(f.montage, expected);
      EXPECT_TRUE(f.volumes.empty());
    }
  }
}

TEST(CalculationOptionDialogs, AnIntegratedPatternThroughTheDialogAndItsRefusal) {
  CalculationFixture f;
  // A field that is not a number is refused by the dialog; Cancel then
  // calculates nothing.
  WhenDialogShows([](QDialog* dialog) {
    const OkOutcome refused = TypeAndClickOk(dialog, {{"thickness", "thick"}});
    EXPECT_FALSE(refused.closed);
    EXPECT_EQ(refused.messages.join(" | ").toStdString(), "Thickness [\u00C5] needs a number: \"thick\" is not one.");
    ClickCancel(dialog);
  });
  {
    CapturingMessageSink sink;
    EXPECT_TRUE(f.simulation.CalculateIntegratedDiffractionPattern());
    EXPECT_TRUE(sink.messages().isEmpty());
  }
  EXPECT_TRUE(f.images.empty());
  // A thickness of 0, and one of more slices than a run calculates, are
  // refused in the dialog by the field's name, which keeps the keyboard.
  WhenDialogShows([](QDialog* dialog) {
    for (const char* thickness : {"0", "1e9"}) {
      const OkOutcome refused = TypeAndClickOk(dialog, {{"thickness", thickness}});
      EXPECT_FALSE(refused.closed);
      EXPECT_TRUE(refused.messages.join(" | ").startsWith(
          QString::fromUtf8("Thickness [\u00C5] is out of range: \"%1\" (allowed: ").arg(thickness)))
          << refused.messages.join(" | ").toStdString();
      EXPECT_EQ(dialog->focusWidget(), Field(dialog, "thickness"));
    }
    ClickCancel(dialog);
  });
  {
    CapturingMessageSink sink;
    EXPECT_TRUE(f.simulation.CalculateIntegratedDiffractionPattern());
    EXPECT_TRUE(sink.messages().isEmpty());
  }
  EXPECT_TRUE(f.images.empty());

  QString title;
  WhenDialogShows([&](QDialog* dialog) {
    title = dialog->windowTitle();
    EXPECT_EQ(Field(dialog, "thickness")->text(), "6");
    EXPECT_EQ(Field(dialog, "diskSize")->text(), "0.30");
    EXPECT_TRUE(TypeAndClickOk(dialog, {{"imageSize", "48"}, {"gMax", "1.5"}}).closed);
  });
  CapturingMessageSink sink;
  ASSERT_TRUE(f.simulation.CalculateIntegratedDiffractionPattern());
  EXPECT_EQ(title, "Calculate Integrated Diffraction Pattern for cuo");
  ASSERT_EQ(f.images.size(), 1u);
  EXPECT_EQ(f.images[0]->GetArray()->width, 48);
  EXPECT_EQ(f.images[0]->GetArray()->height, 48);
  // Its pixels span -g-max to g-max across the pattern.
  EXPECT_FLOAT_EQ(f.images[0]->mCalibrationX, 2.0f * 1.5f / 48.0f);
  EXPECT_FLOAT_EQ(f.images[0]->mCalibrationY, 2.0f * 1.5f / 48.0f);
  EXPECT_EQ(f.images[0]->mCalibrationUnit, kInverseAngstrom);
}
