#include "analysis/ui/TDefineSTEMScanSequence.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

#include "gui/ButtonGate.h"
#include "core/numeric/Messages.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/formats/ImageImport.h"
#include "gui/DialogFieldText.h"

namespace {

enum Column { kNumberColumn = 0, kPathColumn = 1, kAngleColumn = 2 };

QString rowNumberText(int position) { return QString::asprintf("%d", position + 1); }

}  // namespace

TScanDisplayWidgetItem::TScanDisplayWidgetItem(const ScanFileEntry& entry, int position)
    : QTreeWidgetItem(0), fileName(entry.fileName), scanAngle(entry.scanAngle) {
  setText(kNumberColumn, rowNumberText(position));
  setText(kPathColumn, QFileInfo(QString::fromStdString(fileName)).fileName());
  setText(kAngleColumn, QString::asprintf("%.2f", scanAngle));
  setTextAlignment(kNumberColumn, Qt::AlignLeft | Qt::AlignVCenter);
  setTextAlignment(kPathColumn, Qt::AlignLeft | Qt::AlignVCenter);
  setFlags(flags() | Qt::ItemIsEditable);
}

TDefineSTEMScanSequence::TDefineSTEMScanSequence(STEMdriftCorrectionRecord* r, QWidget* parent)
    : QDialog(parent), record(r), scanList(r->scanFiles), stackRows(r->imageStack != nullptr) {
  buildForm();
  updateScanList();
}

void TDefineSTEMScanSequence::buildForm() {
  setObjectName("TDefineSTEMScanSequence");
  resize(405, 270);
  setWindowTitle(tr("Edit STEM Images Info"));
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(2, 0, 10, 4);
  auto* group = new QGroupBox(tr("Defined Scans"), this);
  group->setObjectName("groupBox");
  auto* inGroup = new QVBoxLayout(group);
  inGroup->setContentsMargins(8, 6, 8, 4);

  scans = new TScanDisplayWidget(group);
  scans->setObjectName("scans");
  QFont font(QApplication::font().family());
  font.setPixelSize(11);  // the form's 11 points, as pixels (as the setup dialog's)
  scans->setFont(font);
  scans->setIndentation(2);
  scans->header()->setMinimumSectionSize(20);
  scans->header()->setDefaultSectionSize(40);
  scans->setColumnCount(3);
  scans->setHeaderLabels({tr("#"), tr("File Path"), tr("Angle [Deg.]")});
  scans->setColumnWidth(kNumberColumn, 40);
  scans->setColumnWidth(kPathColumn, 292);
  scans->setColumnWidth(kAngleColumn, 50);
  // The angles and their heading stay in view: the path column takes what
  // the other two leave.
  const int angleWidth = scans->header()->fontMetrics().horizontalAdvance(tr("Angle [Deg.]")) + 16;
  scans->setColumnWidth(kAngleColumn, std::max(50, angleWidth));
  scans->header()->setStretchLastSection(false);
  scans->header()->setSectionResizeMode(kPathColumn, QHeaderView::Stretch);
  scans->setMinimumSize(375, 143);
  inGroup->addWidget(scans, 1);

  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  auto* addButton = new QPushButton(tr("Add..."), group);
  addButton->setObjectName("addButton");
  deleteButton = new QPushButton(tr("Delete"), group);
  deleteButton->setObjectName("deleteButton");
  row->addWidget(addButton);
  row->addWidget(deleteButton);
  row->addStretch(1);
  inGroup->addLayout(row);
  main->addWidget(group, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  main->addWidget(buttons, 0, Qt::AlignRight);
  connect(buttons, &QDialogButtonBox::accepted, this, &TDefineSTEMScanSequence::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  ConnectClick(addButton, this, qOverload<>(&TDefineSTEMScanSequence::addScanFile));
  deleteButton->setEnabled(false);
  ConnectClick(deleteButton, this, &TDefineSTEMScanSequence::deleteScanFile);
  connect(scans, &QTreeWidget::itemClicked, this, &TDefineSTEMScanSequence::itemClicked);
}

void TDefineSTEMScanSequence::updateScanList() {
  scans->clear();
  for (size_t p = 0; p < scanList.size(); ++p)
    scans->addTopLevelItem(new TScanDisplayWidgetItem(scanList[p], int(p)));
}

void TDefineSTEMScanSequence::itemClicked(QTreeWidgetItem* item, int) {
  if (!item) return;
  scans->setCurrentItem(item);
  deleteButton->setEnabled(!stackRows);
}

void TDefineSTEMScanSequence::addScanFile() {
  QString start = QSettings().value("images/opendirectory").toString();
  if (start.isEmpty()) start = QDir::homePath();
  const QString path = QFileDialog::getOpenFileName(
      nullptr, tr("Select Image File"), start,
      tr("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *.ser *.wav *.emd *.hdf *.h5 *.bin *.pout "
         "*.mout *.iout)"));
  if (path.isEmpty()) return;
  addScanFile(path);
}

void TDefineSTEMScanSequence::addScanFile(const QString& path) {
  if (stackRows) {
    scanList.clear();
    scans->clear();
    stackRows = false;
  }
  const ScanFileEntry entry{path.toStdString(), scanList.size() == 1 ? 90.0 : 0.0};
  scanList.push_back(entry);
  filesChanged = true;
  scans->addTopLevelItem(new TScanDisplayWidgetItem(entry, scans->topLevelItemCount()));
  scans->viewport()->update();
}

void TDefineSTEMScanSequence::deleteScanFile() {
  QTreeWidgetItem* current = scans->currentItem();
  if (!current || stackRows) return;
  const int position = scans->indexOfTopLevelItem(current);
  if (position < 0 || position >= int(scanList.size())) return;
  scanList.erase(scanList.begin() + position);
  filesChanged = true;
  // The other rows keep the angles typed into them; only the numbers and
  // names are written anew.
  delete scans->takeTopLevelItem(position);
  scans->setCurrentItem(nullptr);
  renumberRows();
  scans->viewport()->update();
}

void TDefineSTEMScanSequence::renumberRows() {
  for (int p = 0; p < scans->topLevelItemCount(); ++p) {
    auto* item = static_cast<TScanDisplayWidgetItem*>(scans->topLevelItem(p));
    item->setText(kNumberColumn, rowNumberText(p));
    item->setText(kPathColumn, QFileInfo(QString::fromStdString(item->fileName)).fileName());
  }
}

void TDefineSTEMScanSequence::accept() {
  std::vector<ScanFileEntry> rows;
  for (int p = 0; p < scans->topLevelItemCount(); ++p) {
    auto* item = static_cast<TScanDisplayWidgetItem*>(scans->topLevelItem(p));
    const QString text = item->text(kAngleColumn);
    const std::optional<double> angle = NumberOfText(text);
    if (!angle) {
      PutMessage(tr("The angle of scan %1 is not a number: \"%2\".").arg(p + 1).arg(text));
      scans->setCurrentItem(item);
      return;
    }
    rows.push_back({item->fileName, *angle});
  }
  record->scanFiles = std::move(rows);
  if (filesChanged) {
    // A list of individual files now: a stack or series chosen before goes.
    delete record->imageStack;
    record->imageStack = nullptr;
    record->useImageStack = record->displayedImageStack = record->useFileSeries = false;
  }
  calibrateFromFiles();
  QDialog::accept();
}

void TDefineSTEMScanSequence::calibrateFromFiles() {
  // A stack or series took its calibration from its own image when it was
  // chosen; the entries of a stack name no file of their own.
  if (record->useImageStack || record->displayedImageStack || record->useFileSeries) return;
  for (const ScanFileEntry& entry : record->scanFiles) {
    if (record->calibrated) return;
    TImage* image = ReadImageFromFile(QString::fromStdString(entry.fileName));
    if (!image) continue;
    record->calibrateFrom(*image);
    ReleaseImportResult(image);
  }
}
