// The specimen's 'sCIF' command writes the crystal's mmCIF-style file once
// the application has installed its hooks: the file named in the chooser,
// nothing when the chooser is cancelled.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "app/StructureDocumentFileDialogs.h"
#include "core/messaging/FourCharCode.h"
#include "crystal/CrystalFiles.h"
#include "crystal/TCrystal.h"
#include "crystal/TQuorixDataRec.h"
#include "simulation/specimen/SpecimenHooks.h"
#include "simulation/specimen/TSpecimen.h"
#include "tests/support/CapturingMessageSink.h"

TEST(CrystalFileHooks, SCifWritesTheCrystalsCifFile) {
  const SpecimenHooks saved = GetSpecimenHooks();
  InstallStructureDocumentFileDialogs();
  ASSERT_TRUE(GetSpecimenHooks().createCifFile);

  QByteArray text =
      "Quorin Structure File\n225\n3.615 3.615 3.615 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n1 1\n1 Cu 0 0 0 0.5 1\n"
      "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
      "300.0\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";
  TQuorixDataRec record(text.data(), kStructureTextInput);
  ASSERT_TRUE(record.valid);
  TCrystal crystal(&record);
  std::strcpy(crystal.mName, "Cu fcc");
  TSpecimen specimen(&crystal);
  TVector zone{0, 0, 1, 0};
  specimen.CreateSpecimenUnitCell(zone);

  QTemporaryDir dir;
  QString asked, proposed;
  SetCrystalSaveFileChooser([&](const QString& title, const QString& name) {
    asked = title;
    proposed = name;
    return dir.filePath("exported.txt");
  });
  CapturingMessageSink sink;
  bool handled = false;
  specimen.DoCommand(MessageId("sCIF"), &handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(asked, "Save As CIF File:");
  EXPECT_EQ(proposed, "Cu fcc.cif");
  QFile written(dir.filePath("exported.cif"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray cif = written.readAll();
  EXPECT_TRUE(cif.startsWith("data_Cu_fcc\n\n_entry.id\t'Cu fcc'\n")) << cif.constData();
  EXPECT_TRUE(cif.contains("_atom_site_auth_seq_id"));
  EXPECT_TRUE(cif.contains("192  '"));  // the operators of group 225

  // Cancelled: nothing written, nothing said.
  SetCrystalSaveFileChooser([&](const QString&, const QString&) { return QString(); });
  QFile::remove(dir.filePath("exported.cif"));
  specimen.DoCommand(MessageId("sCIF"), &handled);
  EXPECT_FALSE(QFile::exists(dir.filePath("exported.cif")));
  EXPECT_TRUE(sink.messages().isEmpty()) << sink.messages().join('\n').toStdString();
  SetCrystalSaveFileChooser({});
  SetSpecimenHooks(saved);
}
