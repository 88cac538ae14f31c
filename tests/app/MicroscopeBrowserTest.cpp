// The stored microscopes and the default microscope in the settings store,
// the microscope browser and the default microscope's dialog. The settings
// file is read back by Python's configparser where /usr/bin/python3 exists.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include "analysis/TIERecord.h"
#include "app/TMicroscopeBrowser.h"
#include "app/TQuorinApplication.h"
#include "app/UserMicroscopes.h"
#include "image/microscope/TMicroscope.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/app/PanelTestSupport.h"
#include "tests/support/CapturingMessageSink.h"

namespace {

void ClearStoredMicroscopes() {
  QSettings settings;
  settings.remove("microscopes");
  settings.remove("defaultMicroscope");
  settings.sync();
  gUserMicroscopeList.clear();
}

QString SettingsFile() { return QSettings().fileName(); }

QByteArray SettingsBytes() {
  QSettings().sync();
  QFile file(SettingsFile());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored list as configparser reads the file: one line per microscope,
// "name voltage cs cs5 delta theta aperture"; empty without python.
QStringList StoredListByConfigParser(bool* ran) {
  QSettings().sync();
  const char* script = R"(import configparser, sys
p = configparser.ConfigParser(interpolation=None)
p.optionxform = str
p.read(sys.argv[1])
m = p['microscopes']
for i in range(1, int(m['size']) + 1):
    print(' '.join(m['%d\\%s' % (i, k)] for k in ('mName', 'mVoltage', 'mCs', 'mCs5', 'mDelta', 'mTheta', 'mAperture')))
)";
  QProcess python;
  python.start("/usr/bin/python3", {"-c", script, SettingsFile()});
  *ran = python.waitForStarted() && python.waitForFinished(10000) && python.exitCode() == 0;
  return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void WriteStoredList(const QList<TUserMicroscope>& list) {
  gUserMicroscopeList = list;
  setUserMicroscopes();
}

} // namespace

TEST(UserMicroscopes, FirstStartWritesTheBuiltInListWhichTheNextStartReads) {
  ClearStoredMicroscopes();
  readUserMicroscopes();
  ASSERT_EQ(gUserMicroscopeList.size(), 6);
  bool ran = false;
  const QStringList stored = StoredListByConfigParser(&ran);
  EXPECT_TRUE(ran || !QFile::exists("/usr/bin/python3"));
  if (ran) {
    // Floats are stored widened to double: 0.6 as 0.6000000238418579.
    EXPECT_EQ(stored, QStringList({"CM300 300 0.6000000238418579 0 20 0.15000000596046448 1.5",
                                   "4000EX 400 1 0 80 0.550000011920929 1.5",
                                   "ABT 200 0.30000001192092896 0 50 0.5 1.5",
                                   "ARM 800 2 0 150 0.8500000238418579 1.5",
                                   "200CX 200 1.2000000476837158 0 100 0.6499999761581421 1.5",
                                   "2000FX 200 1 0 80 0.5 1.5"}));
  }
  // The next start reads the same six in the same order.
  gUserMicroscopeList.clear();
  readUserMicroscopes();
  QStringList names;
  for (const TUserMicroscope& m : gUserMicroscopeList) names << m.mName;
  EXPECT_EQ(names, QStringList({"CM300", "4000EX", "ABT", "ARM", "200CX", "2000FX"}));
  EXPECT_FLOAT_EQ(gUserMicroscopeList[3].mVoltage, 800.0f);
  EXPECT_FLOAT_EQ(gUserMicroscopeList[4].mCs, 1.2f);
  EXPECT_FLOAT_EQ(gUserMicroscopeList[1].mTheta, 0.55f);

  // No stored default: the CM300 values, in Å and rad for the simulations
  // and as stored for the reconstruction record.
  readDefaultMicroscope();
  EXPECT_EQ(gMicroscope.name, "CM300");
  EXPECT_FLOAT_EQ(gMicroscope.cs, 6.0e6f);
  EXPECT_FLOAT_EQ(gMicroscope.divergence, 0.00015f);
  EXPECT_FLOAT_EQ(gTIERecord.microscope.cs, 0.6f);
  EXPECT_FLOAT_EQ(gTIERecord.microscope.divergence, 0.15f);
}

TEST(UserMicroscopes, StoredListsThatAreEmptyDamagedOrIncomplete) {
  // A list of size 0 stays empty.
  ClearStoredMicroscopes();
  WriteStoredList({});
  gUserMicroscopeList = BuiltInMicroscopes();
  readUserMicroscopes();
  EXPECT_TRUE(gUserMicroscopeList.isEmpty());

  // A list starting with a voltage of 0 is damaged: the built-in list
  // replaces it, in memory and in the store.
  WriteStoredList({{"Broken", 0.0f, 1, 0, 20, 0.1f, 1.5f}, {"Mine", 200.0f, 1, 0, 20, 0.1f, 1.5f}});
  readUserMicroscopes();
  ASSERT_EQ(gUserMicroscopeList.size(), 6);
  EXPECT_EQ(gUserMicroscopeList[0].mName, "CM300");
  EXPECT_EQ(QSettings().value("microscopes/size").toInt(), 6);

  // Missing keys take the defaults.
  {
    QSettings settings;
    settings.remove("microscopes");
    settings.beginWriteArray("microscopes");
    settings.setArrayIndex(0);
    settings.setValue("mName", "Sparse");
    settings.setValue("mCs", 1.4);
    settings.endArray();
  }
  readUserMicroscopes();
  ASSERT_EQ(gUserMicroscopeList.size(), 1);
  EXPECT_EQ(gUserMicroscopeList[0].mName, "Sparse");
  EXPECT_FLOAT_EQ(gUserMicroscopeList[0].mCs, 1.4f);
  EXPECT_FLOAT_EQ(gUserMicroscopeList[0].mVoltage, 300.0f);
  EXPECT_FLOAT_EQ(gUserMicroscopeList[0].mAperture, 1.5f);
}

TEST(UserMicroscopes, DefaultMicroscopeConvertsUnitsBothWays) {
  ClearStoredMicroscopes();
  {
    QSettings settings;
    settings.beginGroup("defaultMicroscope");
    settings.setValue("mName", "Titan");
    settings.setValue("mVoltage", 80.0);
    settings.setValue("mCs", 1.2);
    settings.setValue("mCs5", 2.5);
    settings.setValue("mTheta", 0.4);
  }
  readDefaultMicroscope();
  EXPECT_EQ(gMicroscope.name, "Titan");
  EXPECT_FLOAT_EQ(gMicroscope.voltage, 80.0f);
  EXPECT_FLOAT_EQ(gMicroscope.cs, 1.2e7f);
  EXPECT_FLOAT_EQ(gMicroscope.cs5, 2.5e7f);
  EXPECT_FLOAT_EQ(gMicroscope.divergence, 0.0004f);
  EXPECT_FLOAT_EQ(gMicroscope.delta, 20.0f);  // missing key
  // The wavelength follows the new voltage (80 kV: 0.041757 Å).
  EXPECT_NEAR(gMicroscope.wavelength, 0.041757f, 2e-6f);
  EXPECT_EQ(gTIERecord.microscope.name, "Titan");
  EXPECT_FLOAT_EQ(gTIERecord.microscope.cs, 1.2f);
  EXPECT_FLOAT_EQ(gTIERecord.microscope.cs5, 2.5f);
  EXPECT_FLOAT_EQ(gTIERecord.microscope.divergence, 0.4f);

  QSettings().remove("defaultMicroscope");
  writeDefaultMicroscope();
  QSettings settings;
  EXPECT_EQ(settings.value("defaultMicroscope/mName").toString(), "Titan");
  EXPECT_NEAR(settings.value("defaultMicroscope/mCs").toDouble(), 1.2, 1e-6);
  EXPECT_NEAR(settings.value("defaultMicroscope/mCs5").toDouble(), 2.5, 1e-6);
  EXPECT_NEAR(settings.value("defaultMicroscope/mTheta").toDouble(), 0.4, 1e-7);
  EXPECT_NEAR(settings.value("defaultMicroscope/mVoltage").toDouble(), 80.0, 0.0);
}

TEST(UserMicroscopes, SetDefaultMicroscopeTakesTheFirstOfThatName) {
  ClearStoredMicroscopes();
  WriteStoredList({{"Twin", 200, 1.1f, 0, 30, 0.2f, 1.0f}, {"Twin", 300, 2.2f, 0, 40, 0.3f, 2.0f}});
  setDefaultMicroscope("Twin");
  QSettings settings;
  EXPECT_NEAR(settings.value("defaultMicroscope/mCs").toDouble(), 1.1, 1e-6);
  setDefaultMicroscope("twin");  // names are case-sensitive: the CM300 values
  EXPECT_EQ(settings.value("defaultMicroscope/mName").toString(), "CM300");
  EXPECT_NEAR(settings.value("defaultMicroscope/mCs").toDouble(), 0.6, 1e-6);
  EXPECT_NEAR(settings.value("defaultMicroscope/mVoltage").toDouble(), 300.0, 0.0);
}

TEST(MicroscopeBrowser, ShowsTheListAndRewritesItOnlyWhenTouched) {
  ClearStoredMicroscopes();
  setupUserMicroscopes();
  // The list in memory differs from the stored one, so a rewrite shows.
  gUserMicroscopeList = {{"Alpha", 120, 1.3f, 0, 30, 0.2f, 1.0f}, {"Beta", 200, 0.5f, 0, 25, 0.1f, 2.0f}};

  {
    TMicroscopeBrowser browser;
    EXPECT_EQ(browser.windowTitle(), "List of Defined Microscopes");
    ASSERT_EQ(browser.table()->rowCount(), 2);
    EXPECT_EQ(browser.table()->item(0, 0)->text(), "Alpha");
    EXPECT_EQ(browser.table()->item(0, 2)->text(), "1.3");
    EXPECT_EQ(browser.table()->horizontalHeaderItem(5)->text(), "Div. [mrad]");
    EXPECT_FALSE(browser.findChild<QToolButton*>("deleteRow")->isEnabled());
    const QByteArray before = SettingsBytes();
    browser.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(browser.result(), QDialog::Accepted);
    EXPECT_EQ(SettingsBytes(), before);
    EXPECT_EQ(QSettings().value("microscopes/size").toInt(), 6);
  }
  {
    TMicroscopeBrowser browser;
    browser.table()->selectRow(1);
    EXPECT_TRUE(browser.findChild<QToolButton*>("deleteRow")->isEnabled());
    browser.accept();
    EXPECT_EQ(QSettings().value("microscopes/size").toInt(), 2);
    EXPECT_EQ(QSettings().value("microscopes/2/mName").toString(), "Beta");
  }
  {
    // Cancel discards every change.
    TMicroscopeBrowser browser;
    browser.addMicroscope();
    browser.reject();
    EXPECT_EQ(gUserMicroscopeList.size(), 2);
  }
}

TEST(MicroscopeBrowser, TypedNumbersAreStoredAndTextThatIsNoNumberIsRefused) {
  ClearStoredMicroscopes();
  setupUserMicroscopes();
  CapturingMessageSink sink;
  TMicroscopeBrowser browser;
  browser.show();
  QTableWidget* table = browser.table();

  // Refused: letters in any number column, a voltage of 0 or below. The
  // message names the column and the cell keeps its value.
  struct Case {
    int column;
    const char* text;
    const char* kept;
    const char* named;
  };
  for (const Case& c : {Case{1, "abc", "300", "Voltage [kV]"}, Case{1, "0", "300", "Voltage [kV]"},
                        Case{1, "-200", "300", "Voltage [kV]"}, Case{2, "1.2mm", "0.6", "Cs [mm]"},
                        Case{6, "", "1.5", "Aperture [1/A]"}}) {
    const int before = int(sink.messages().size());
    table->item(0, c.column)->setText(c.text);
    EXPECT_EQ(table->item(0, c.column)->text(), c.kept) << c.text;
    QCoreApplication::processEvents();  // the message follows the edit
    ASSERT_EQ(sink.messages().size(), before + 1) << c.text;
    EXPECT_TRUE(sink.messages().last().contains(c.named)) << sink.messages().last().toStdString();
  }
  // Accepted: numbers, also negative ones outside the voltage column.
  table->item(0, 3)->setText("-0.25");
  EXPECT_EQ(table->item(0, 3)->text(), "-0.25");

  // A number typed into a cell and confirmed only by OK is stored.
  table->setCurrentCell(2, 2);
  table->editItem(table->item(2, 2));
  auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(table->currentIndex()));
  ASSERT_NE(editor, nullptr);
  editor->setText("1.25");
  SaveScreenshot(&browser, "microscope_browser");
  browser.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
  ASSERT_EQ(gUserMicroscopeList.size(), 6);
  EXPECT_FLOAT_EQ(gUserMicroscopeList[2].mCs, 1.25f);
  EXPECT_FLOAT_EQ(gUserMicroscopeList[0].mCs5, -0.25f);
  EXPECT_FLOAT_EQ(gUserMicroscopeList[0].mVoltage, 300.0f);
  EXPECT_NEAR(QSettings().value("microscopes/3/mCs").toDouble(), 1.25, 1e-6);
}

TEST(MicroscopeBrowser, AddDeleteAndSetAsDefault) {
  ClearStoredMicroscopes();
  setupUserMicroscopes();
  TMicroscopeBrowser browser;
  browser.findChild<QToolButton*>("addRow")->click();
  QTableWidget* table = browser.table();
  ASSERT_EQ(table->rowCount(), 7);
  QStringList added;
  for (int column = 0; column < 7; ++column) added << table->item(6, column)->text();
  EXPECT_EQ(added, QStringList({"Name", "300", "0.6", "0", "20", "0.15", "1.5"}));
  table->setCurrentCell(1, 0);
  browser.findChild<QToolButton*>("deleteRow")->click();
  ASSERT_EQ(table->rowCount(), 6);
  EXPECT_EQ(table->item(1, 0)->text(), "ABT");

  // 200CX (Cs 1.2 mm) as the default: at once in memory and the store; the
  // list is not written.
  const QByteArray listBefore = QSettings().value("microscopes/2/mName").toByteArray();
  table->setCurrentCell(3, 0);
  EXPECT_EQ(table->item(3, 0)->text(), "200CX");
  browser.findChild<QPushButton*>("pushButton")->click();
  EXPECT_EQ(gMicroscope.name, "200CX");
  EXPECT_FLOAT_EQ(gMicroscope.cs, 1.2e7f);
  EXPECT_FLOAT_EQ(gMicroscope.divergence, 0.00065f);
  EXPECT_FLOAT_EQ(gTIERecord.microscope.cs, 1.2f);
  EXPECT_NEAR(QSettings().value("defaultMicroscope/mCs").toDouble(), 1.2, 1e-6);
  EXPECT_EQ(QSettings().value("defaultMicroscope/mName").toString(), "200CX");
  EXPECT_EQ(QSettings().value("microscopes/2/mName").toByteArray(), listBefore);
  EXPECT_EQ(QSettings().value("microscopes/size").toInt(), 6);
}

TEST(MicroscopeBrowser, DefaultDialogShowsAndSetsTheDefaultMicroscope) {
  ClearStoredMicroscopes();
  SetDefaultMicroscopeInMemory({"JEM", 200, 1.0f, 0.5f, 40, 0.25f, 1.2f});
  TDefaultMicroscopeSettingsDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Default Reconstruction Settings ");
  QTableWidget* table = dialog.table();
  QStringList shown;
  for (int row = 0; row < 7; ++row) shown << table->item(row, 0)->text();
  EXPECT_EQ(shown, QStringList({"JEM", "200", "1", "0.5", "40", "0.25", "1.2"}));
  EXPECT_EQ(table->verticalHeaderItem(6)->text(), "Objective lens Aperture [1/A]");
  dialog.show();
  SaveScreenshot(&dialog, "default_microscope_dialog");

  CapturingMessageSink sink;
  table->item(1, 0)->setText("fast");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);  // still open
  ASSERT_EQ(sink.messages().size(), 1);
  EXPECT_TRUE(sink.messages()[0].contains("voltage [kV]"));
  table->item(1, 0)->setText("300");
  table->item(2, 0)->setText("0.9");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FLOAT_EQ(gMicroscope.cs, 9.0e6f);
  EXPECT_FLOAT_EQ(gMicroscope.voltage, 300.0f);
  EXPECT_FLOAT_EQ(gTIERecord.microscope.cs, 0.9f);
}

TEST(MicroscopeBrowser, MenuCommandsOpenTheBrowserAndWriteTheDefaultEvenWhenCancelled) {
  ClearStoredMicroscopes();
  setupUserMicroscopes();
  SetDefaultMicroscopeInMemory({"Kept", 200, 1.0f, 0, 40, 0.25f, 1.2f});
  TQuorinApplication* app = TestApplication();
  WhenDialogShows([](QDialog* dialog) {
    EXPECT_EQ(dialog->objectName(), "TDefaultMicroscopeSettingsDialog");
    dialog->reject();
  });
  app->FindAction("actionShowDefaultMicroscope")->trigger();
  EXPECT_EQ(QSettings().value("defaultMicroscope/mName").toString(), "Kept");
  EXPECT_NEAR(QSettings().value("defaultMicroscope/mTheta").toDouble(), 0.25, 1e-6);

  // Each use of Show Microscopes opens a browser of its own.
  app->FindAction("actionShowMicroscopes")->trigger();
  app->FindAction("actionShowMicroscopes")->trigger();
  QList<TMicroscopeBrowser*> browsers;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* browser = qobject_cast<TMicroscopeBrowser*>(widget); browser && browser->isVisible()) browsers << browser;
  ASSERT_EQ(browsers.size(), 2);
  EXPECT_FALSE(browsers[0]->isModal());
  EXPECT_EQ(browsers[0]->table()->rowCount(), 6);
  for (TMicroscopeBrowser* browser : browsers) browser->close();
}
