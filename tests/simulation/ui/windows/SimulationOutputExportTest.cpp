// Writing a simulation's outputs to files: numbered names, one MRC file of
// all exit waves (validated by python3-mrcfile), 16-bit, 8-bit and
// floating-point TIFF (read by python3-tifffile), raw floats and EBN, the
// text of a diffraction pattern against numpy's transform of the wave, the
// save dialog of a complex exit wave, MAL input files with their parameter
// file, and the failures (a missing record, a folder that cannot be written,
// an output that cannot be prepared) that leave no half-written file.
// Every image is compared with its record in the row order the program
// shows it (the cell's b axis upwards).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/reconstruction/MALFiles.h"
#include "core/numeric/Abort.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/formats/ImageWriters.h"
#include "image/microscope/TMicroscope.h"
#include "simulation/multislice/CellImageRows.h"
#include "simulation/multislice/ResultFileHeader.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"
#include "simulation/ui/output/SimulationOutputExport.h"
#include "simulation/ui/output/TSImage.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/crystal/CrystalTestSupport.h"
#include "tests/support/CapturingMessageSink.h"
#include "tests/support/TestPaths.h"

namespace {

// A 4 x 4 x 4 Å cell in two slices at 200 kV: exit waves at 2, 4 and 6 Å
// and the images of four foci (-150 to 150 Å) at each, twelve images.
class OutputExport : public ::testing::Test {
protected:
  void SetUp() override {
    TestApplication();
    EnsureCrystalResources();
    gAbort = false;
    gHaveWarnedAboutIncompleteCell = true;
    ASSERT_TRUE(dir.isValid());
    crystal.reset(MakeCrystal(4, 4, 4, 90, 90, 90, 1, false,
                              {{"Sr", 0.1, 0.2, 0.1, 1, 0.5}, {"Ti", 0.6, 0.3, 0.3, 1, 0.4}, {"O", 0.3, 0.8, 0.6, 1, 0.6}}));
    specimen = new TSpecimen(crystal.get());
    TVector zone{0.0, 0.0, 1.0, 0.0};
    specimen->CreateSpecimenUnitCell(zone);
    specimen->CreateAtomSites();
    specimen->mGMax = 1.5f;
    specimen->mNumSlices = 2;
    specimen->mFull3DUnitCell = true;
    specimen->mThickness = TVector{2.0, 6.0, 2.0, 0.0};
    simulation = std::make_unique<TSimulation>(specimen);
    simulation->fMicroscope = new TMicroscope;
    TMicroscope& m = *simulation->fMicroscope;
    m.SetVoltage(200.0f);
    m.focus = -150.0f, m.focusEnd = 150.0f, m.focusStep = 100.0f;
    m.cs = 1.2e7f, m.delta = 30.0f, m.divergence = 0.0003f, m.outerAperture = 0.9f, m.vibrationX = 0.5f;
    simulation->fKinematicalImaging = true;
    simulation->SetFilePath(dir.filePath("cell.at"));
    simulation->Update();
    ASSERT_EQ(simulation->fNumThickness, 3);
    ASSERT_EQ(simulation->fNumFocus, 4);
    ASSERT_TRUE(simulation->CalculatePotential(false));
    ASSERT_TRUE(simulation->CalculateExitWaveFunctions(false));
    ASSERT_TRUE(simulation->CalculateImages(false));
    previous = SetSimulationExportDialogs({});
  }
  void TearDown() override {
    SetSimulationExportDialogs(previous);
    simulation.reset();
  }

  // The save dialogs answer with the file in the test's folder and format.
  void Choose(const QString& file, int32_t fileFormat) {
    SimulationExportDialogs d;
    d.imageFile = [this, file, fileFormat](QString& path, int32_t, SimulationExportFormat& format, QWidget*) {
      proposed = path;
      path = dir.filePath(file);
      format.fileFormat = fileFormat;
      return true;
    };
    d.diffractionPatternFile = [this, file](QString& path, QWidget*) {
      proposed = path;
      path = dir.filePath(file);
      return true;
    };
    d.malOptions = [this](MalOptionsRecord& options, QWidget*) {
      malShown = options;
      if (malEdit) malEdit(options);
      return true;
    };
    SetSimulationExportDialogs(d);
  }

  // The chosen output, or with all every output of the kind.
  int Export(int32_t type, int index, bool all) {
    SimulationOutputSelection s;
    s.displayType = type;
    s.index = index;
    const int n = type == kPotentialDisplay ? 1
                  : type >= kImageDisplay  ? simulation->fNumThickness * simulation->fNumFocus
                                           : simulation->fNumThickness;
    if (all)
      for (int i = 0; i < n; ++i) s.outputs.push_back(i);
    else
      s.outputs = {index};
    return ExportSimulationOutputs(*simulation, s, format, nullptr);
  }

  // Record n (from 0) of a result file.
  std::vector<float> Record(const char* extension, int n, bool complex) const {
    QFile file(simulation->ResultFilePath(extension));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const int64_t floats = int64_t(simulation->fNx) * simulation->fNy * (complex ? 2 : 1);
    std::vector<float> values(static_cast<size_t>(floats));
    const int64_t at = kResultHeaderBytes + n * floats * 4;
    EXPECT_LE(at + floats * 4, bytes.size());
    if (at + floats * 4 <= bytes.size()) std::memcpy(values.data(), bytes.constData() + at, size_t(floats * 4));
    return values;
  }

  // Record n in the row order of the shown outputs, which the exports keep:
  // row r holds the record's row (ny - r) mod ny.
  std::vector<float> ShownRecord(const char* extension, int n, bool complex) const {
    const std::vector<float> record = Record(extension, n, complex);
    const size_t ny = size_t(simulation->fNy), row = record.size() / std::max<size_t>(ny, 1);
    std::vector<float> shown(record.size());
    for (size_t r = 0; r < ny; ++r)
      std::copy_n(record.begin() + std::ptrdiff_t(((ny - r) % ny) * row), row, shown.begin() + std::ptrdiff_t(r * row));
    return shown;
  }

  static std::vector<float> Floats(const QString& path, qint64 offset = 0) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll().mid(offset);
    std::vector<float> values(size_t(bytes.size()) / 4);
    std::memcpy(values.data(), bytes.constData(), values.size() * 4);
    return values;
  }

  QStringList Files() const { return QDir(dir.path()).entryList({"out*"}, QDir::Files, QDir::Name); }

  // Runs the checker; skips when a module is missing.
  void Python(const QStringList& arguments) {
    QProcess python;
    python.start("/usr/bin/python3",
                 QStringList{SourceTreePath("tests/simulation/ui/windows/check_exported_outputs.py")} + arguments);
    ASSERT_TRUE(python.waitForFinished(60000));
    if (python.exitCode() == 3) GTEST_SKIP() << "python3 with numpy, mrcfile and tifffile is needed";
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardOutput().toStdString()
                                    << python.readAllStandardError().toStdString();
  }

  QTemporaryDir dir;
  std::unique_ptr<TCrystal> crystal;
  TSpecimen* specimen = nullptr;  // the simulation's
  std::unique_ptr<TSimulation> simulation;
  SimulationExportDialogs previous;
  SimulationExportFormat format;
  QString proposed;
  MalOptionsRecord malShown;
  std::function<void(MalOptionsRecord&)> malEdit;
};

}  // namespace

TEST(OutputFileNames, NumberedSuffixesByFormat) {
  struct Case {
    int32_t format;
    int number;
    bool several;
    const char* name;
  };
  const std::vector<Case> cases = {
      {kGray16TiffFile, 1, false, "b_001.tif"}, {kGray8TiffFile, 9, true, "b_009.tif"},
      {kFloatTiffFile, 10, true, "b_010.tif"},  {kBinaryFloatFile, 12, true, "b_012.bin"},
      {kMRCFile, 3, true, "b.mrc"},             {kEBNFile, 1, false, "b"},
      {kEBNFile, 2, true, "b_002.ebn"},         {kMALFile, 5, false, "b_005.dat"},
      {kTextFile, 1, false, "b"},               {kTextFile, 11, true, "b_011.txt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SimulationOutputFileName("b", c.format, c.number, c.several), c.name) << c.format << " " << c.number;
  EXPECT_EQ(SimulationImageFileFilters(kExitWaveComplex),
            (QStringList{"Floating Point TIFF", "EBN Binary File", "Binary Floating Point"}));
  EXPECT_EQ(SimulationImageFileFilters(kImageDisplay).size(), 8);
  EXPECT_EQ(SimulationImageFileFormat("EBN Binary File"), kEBNFile);
  EXPECT_EQ(SimulationImageFileFormat("Binary Floating Point"), kBinaryFloatFile);
}

TEST_F(OutputExport, TwelveImagesAsRawFloatsAndAsEBNAreNumbered) {
  Choose("out.bin", kBinaryFloatFile);
  CapturingMessageSink sink;
  EXPECT_EQ(Export(kImageDisplay, 0, true), 12);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
  EXPECT_EQ(proposed, dir.path() + "/cell");
  QStringList expected;
  for (int i = 1; i <= 12; ++i) expected << QString::asprintf("out_%03d.bin", i);
  EXPECT_EQ(Files(), expected);
  // Thickness-major: file 6 is the second focus of the second thickness.
  for (int i : {0, 5, 11})
    EXPECT_EQ(Floats(dir.filePath(expected[i])), ShownRecord(".iout", i, false)) << i;
  EXPECT_TRUE(sink.log().contains("Writing the output file: " + dir.filePath("out_010.bin")));

  for (const QString& f : Files()) QFile::remove(dir.filePath(f));
  Choose("out.ebn", kEBNFile);
  EXPECT_EQ(Export(kImageDisplay, 0, true), 12);
  EXPECT_EQ(Files().size(), 12);
  EXPECT_EQ(Files().first(), "out_001.ebn");
  EXPECT_EQ(Files().last(), "out_012.ebn");
}

TEST_F(OutputExport, ThreeExitWaveAmplitudesInOneMRCFile) {
  Choose("out.tif", kMRCFile);
  CapturingMessageSink sink;
  EXPECT_EQ(Export(kExitWaveAmplitude, 1, true), 1);
  EXPECT_EQ(Files(), QStringList{"out.mrc"});
  const std::vector<float> file = Floats(dir.filePath("out.mrc"));
  const int nx = simulation->fNx, ny = simulation->fNy;
  ASSERT_EQ(file.size(), size_t(256 + 3 * nx * ny));
  int32_t header[4];
  std::memcpy(header, file.data(), sizeof header);
  EXPECT_EQ(header[0], nx);
  EXPECT_EQ(header[2], 3);
  EXPECT_EQ(header[3], 2);
  for (int k = 0; k < 3; ++k) {
    const std::vector<float> wave = ShownRecord(".mout", k, true);
    for (int i = 0; i < nx * ny; i += 7)
      EXPECT_NEAR(file[size_t(256 + k * nx * ny + i)], std::hypot(wave[size_t(2 * i)], wave[size_t(2 * i + 1)]), 1e-5f);
  }
  EXPECT_EQ(sink.log().count("Writing the MRC output file: "), 3);
  Python({"mrc", dir.filePath("out.mrc"), simulation->ResultFilePath(".mout"), QString::number(nx),
          QString::number(ny), "3", "amplitude"});
}

TEST_F(OutputExport, OneImageAs16BitTIFFAndAPotentialAs8BitTIFFOfItsRealPart) {
  Choose("out.png", kGray16TiffFile);
  EXPECT_EQ(Export(kImageDisplay, 4, false), 1);
  EXPECT_EQ(Files(), QStringList{"out_001.tif"});
  Python({"tiff16", dir.filePath("out_001.tif"), QString::number(simulation->fNx), QString::number(simulation->fNy)});

  QFile::remove(dir.filePath("out_001.tif"));
  Choose("out.tif", kGray8TiffFile);
  EXPECT_EQ(Export(kPotentialDisplay, 0, false), 1);
  // The same bytes as the real part of the potential written directly in
  // the shown row order.
  std::unique_ptr<TArray> potential(simulation->ImageLoadPotential(0, kRealSpace));
  ASSERT_TRUE(potential);
  ASSERT_TRUE(potential->isComplex);
  TSImage real(potential.get(), 90.0f);
  real.mPhysicalWidth = real.mPhysicalHeight = 4.0f;
  real.mCalibrationX = real.mCalibrationY = 4.0f / float(real.mWidth);
  real.mCalibrationUnit = kAngstrom;
  real.Real(true);
  FlipCellRows(real);
  QString direct = dir.filePath("direct.tif");
  ASSERT_TRUE(real.DoFile(direct, kGray8TiffFile));
  QFile a(dir.filePath("out_001.tif")), b(direct);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(OutputExport, AComplexExitWaveOffersThreeFormatsInTheSaveDialog) {
  SetSimulationExportDialogs({});
  format.filterIndex = 6;  // MAL, remembered from a long list
  format.fileFormat = kMALFile;
  QStringList offered;
  QString title, label;
  WhenDialogShows([&](QDialog* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle();
    offered = dialog->nameFilters();
    label = dialog->labelText(QFileDialog::FileType);
    EXPECT_EQ(dialog->selectedNameFilter(), "Floating Point TIFF");
    SaveScreenshot(dialog, "save_images_dialog");
    dialog->selectNameFilter("Binary Floating Point");
    ASSERT_TRUE(TypeFileName(dialog, dir.filePath("out.x")));
    static_cast<QDialog*>(dialog)->accept();
  });
  // As the output panel leaves them for a complex exit wave: real and
  // imaginary parts; and a resolution limit the export must not apply.
  const PrintFileOptionRec keptOptions = gPrintFileOptionRec;
  gPrintFileOptionRec.complexPart = 3;
  gExitWFResolutionLimited = true;
  gExitWFResolution = 0.5f;
  EXPECT_EQ(Export(kExitWaveComplex, 2, false), 1);
  gExitWFResolutionLimited = false;
  gPrintFileOptionRec = keptOptions;
  EXPECT_EQ(title, "Save Image(s) As");
  EXPECT_EQ(label, "Image Format");
  EXPECT_EQ(offered, (QStringList{"Floating Point TIFF", "EBN Binary File", "Binary Floating Point"}));
  EXPECT_EQ(format.fileFormat, kBinaryFloatFile);
  EXPECT_EQ(format.filterIndex, 5);
  EXPECT_EQ(Floats(dir.filePath("out_001.bin")), ShownRecord(".mout", 2, true));
}

// The name typed is not the name written (out.tif gives out_001.tif), so
// the save dialog does not ask to replace an out.tif that is there; the
// file there stays as it was.
// The save dialog asks about replacing the name typed only where that name
// is the one written: the numbered TIFF names are made from it, the MRC file
// is it.
TEST_F(OutputExport, TheSaveDialogAsksAboutTheNameTypedOnlyWhereItIsWritten) {
  struct Case {
    int16_t filter;
    int32_t fileFormat;
    const char* typed;
    bool asks;
    const char* written;
  };
  for (const Case& c : {Case{0, kGray16TiffFile, "out.tif", false, "out_001.tif"},
                        Case{3, kMRCFile, "out.mrc", true, "out.mrc"}}) {
    SCOPED_TRACE(c.typed);
    SetSimulationExportDialogs({});
    format.filterIndex = c.filter;
    format.fileFormat = c.fileFormat;
    QFile existing(dir.filePath(c.typed));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept");
    existing.close();
    bool asked = false;
    WhenDialogShows([&](QDialog* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      ASSERT_TRUE(TypeFileName(dialog, dir.filePath(c.typed)));
      // A question would show inside accept(): answered Yes, and noted.
      QTimer::singleShot(200, dialog, [&asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          asked = true;
          box->button(QMessageBox::Yes)->click();
        }
      });
      static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(Export(kImageDisplay, 4, false), 1);
    EXPECT_EQ(asked, c.asks);
    EXPECT_TRUE(QFile::exists(dir.filePath(c.written)));
    if (c.asks) continue;
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("kept"));
  }
}

TEST_F(OutputExport, ADiffractionPatternAsTextOfAmplitudesOrIntensities) {
  const PrintFileOptionRec kept = gPrintFileOptionRec;
  gPrintFileOptionRec.crystalIndices = 0;  // the pattern's own (h, k)
  for (const int part : {0, 1}) {
    gPrintFileOptionRec.complexPart = part;
    Choose(part ? "intensity.txt" : "amplitude.txt", kTextFile);
    SimulationOutputSelection s;
    s.displayType = kExitWaveComplex;
    s.index = 1;
    s.fourier = true;
    s.outputs = {1};
    CapturingMessageSink sink;
    EXPECT_EQ(ExportSimulationOutputs(*simulation, s, format, nullptr), 1);
    EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
    const QString file = dir.filePath(part ? "intensity_001.txt" : "amplitude_001.txt");
    ASSERT_TRUE(QFile::exists(file));
    Python({"pattern", file, simulation->ResultFilePath(".mout"), QString::number(simulation->fNx),
            QString::number(simulation->fNy), "1", part ? "intensity" : "amplitude"});
  }
  gPrintFileOptionRec = kept;
}

TEST_F(OutputExport, OneMALImageNumberedByTheSequenceNumberWithItsParameterFile) {
  Choose("out.dat", kMALFile);
  malEdit = [](MalOptionsRecord& options) {
    options.sequenceNumber = 5;
    options.imageSize = 256;
    options.sampling = 0.02f;
  };
  CapturingMessageSink sink;
  EXPECT_EQ(Export(kImageDisplay, 1, false), 1);
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('|').toStdString();
  EXPECT_EQ(malShown.imageSize, 1024);
  EXPECT_EQ(malShown.sequenceNumber, 2);
  EXPECT_FALSE(malShown.series);
  EXPECT_EQ(malShown.baseName, "out");
  EXPECT_EQ(Files(), (QStringList{"out.mal", "out_005.dat"}));
  EXPECT_EQ(QFileInfo(dir.filePath("out_005.dat")).size(), 256 * 256 * 2);
  QFile mal(dir.filePath("out.mal"));
  ASSERT_TRUE(mal.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = mal.readAll().split('\n');
  // 5.12 nm of view: 13 cells of 0.4 nm (5.2 nm) resampled to 256 pixels.
  EXPECT_TRUE(lines[4].startsWith("0.02031 ")) << lines[4].toStdString();
  EXPECT_TRUE(lines[9].startsWith("200 ")) << lines[9].toStdString();
  EXPECT_TRUE(lines[10].startsWith("1.20 ")) << lines[10].toStdString();   // mm
  EXPECT_TRUE(lines[11].startsWith("0.30 ")) << lines[11].toStdString();   // mrad
  EXPECT_TRUE(lines[12].startsWith("3.0 ")) << lines[12].toStdString();    // nm
  EXPECT_TRUE(lines[13].startsWith("9.0 ")) << lines[13].toStdString();    // 1/nm
  EXPECT_TRUE(lines[7].startsWith("0.0500 ")) << lines[7].toStdString();   // nm
  EXPECT_TRUE(lines[15].startsWith("1 ")) << lines[15].toStdString();
  EXPECT_TRUE(lines[16].startsWith("-15 ")) << lines[16].toStdString();
  EXPECT_TRUE(lines[17].startsWith("10.0 ")) << lines[17].toStdString();
}

TEST_F(OutputExport, FailuresLeaveNoHalfWrittenFile) {
  // The third exit wave is missing: the MRC file of three is not left behind.
  QFile mout(simulation->ResultFilePath(".mout"));
  ASSERT_TRUE(mout.open(QIODevice::ReadWrite));
  ASSERT_TRUE(mout.resize(mout.size() - 8));
  mout.close();
  Choose("out.mrc", kMRCFile);
  {
    CapturingMessageSink sink;
    EXPECT_EQ(Export(kExitWaveAmplitude, 0, true), 0);
    EXPECT_EQ(sink.messages(), QStringList{"Could not load the requested Exit Wave Function."});
  }
  EXPECT_TRUE(Files().isEmpty());
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.mrc*", "out*"}, QDir::Files | QDir::Hidden).isEmpty());

  // A folder that does not exist.
  Choose("missing/out.tif", kFloatTiffFile);
  {
    CapturingMessageSink sink;
    EXPECT_EQ(Export(kImageDisplay, 0, false), 0);
    EXPECT_EQ(sink.messages(), QStringList{"Unable to open the file " + dir.filePath("missing/out_001.tif")});
  }

  // A MAL sampling of 0 cannot be prepared.
  Choose("out.dat", kMALFile);
  malEdit = [](MalOptionsRecord& options) { options.sampling = 0.0f; };
  {
    CapturingMessageSink sink;
    EXPECT_EQ(Export(kImageDisplay, 0, false), 0);
    EXPECT_EQ(sink.messages(), QStringList{"Could not prepare the requested output."});
  }
  EXPECT_TRUE(Files().isEmpty());
}

TEST_F(OutputExport, ARefusedDiffractionPatternFileIsNotCountedAsWritten) {
  // An existing read-only out_001.txt is refused and kept; the export stops.
  const QString locked = dir.filePath("out_001.txt");
  {
    QFile f(locked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
  }
  QFile::setPermissions(locked, QFileDevice::ReadOwner);
  Choose("out.txt", kTextFile);
  SimulationOutputSelection s;
  s.displayType = kExitWaveComplex;
  s.fourier = true;
  s.outputs = {0, 1};
  CapturingMessageSink sink;
  EXPECT_EQ(ExportSimulationOutputs(*simulation, s, format, nullptr), 0);
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  EXPECT_EQ(sink.messages(), QStringList{"You do not have the permission to modify existing file " + locked});
  EXPECT_EQ(Files(), QStringList{"out_001.txt"});
}
