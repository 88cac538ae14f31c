#include "image/ui/dialogs/THDFFileInspectorWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <climits>

#include "gui/ButtonGate.h"
#include "gui/TextPanes.h"
#include "core/numeric/Messages.h"

#include "image/TImage.h"
#include "image/ui/dialogs/TImageWidget.h"
#include "image/formats/ImageImport.h"
#include "image/hdf5/HDFImport.h"

namespace {

QDockWidget* makeDock(const char* title, QMainWindow* window, Qt::DockWidgetAreas areas) {
  auto* dock = new QDockWidget(QObject::tr(title), window);
  dock->setObjectName(QString::fromLatin1(title));
  dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
  dock->setAllowedAreas(areas);
  return dock;
}

// The icon of a tree entry: the application's picture when its resources
// hold one, else the nearest standard icon of the style.
QIcon entryIcon(const char* resource, QStyle::StandardPixmap fallback) {
  const QString path = QString::fromLatin1(resource);
  if (QFile::exists(path)) return QIcon(path);
  return QApplication::style()->standardIcon(fallback);
}

QTextEdit* makeText(QWidget* parent) {
  auto* text = new TRichTextPane(parent);
  text->setReadOnly(true);
  text->setTabStopDistance(40);
  return text;
}

// Rows a table of the data pane shows at most: a table of millions of cells
// would hold the interface for minutes; the dataset itself loads whole.
constexpr int kMaxTableRows = 100000;

} // namespace

THDFFileInspectorWindow::THDFFileInspectorWindow(HDFFileContent* content, QWidget* parent)
    : QMainWindow(parent), mData(content) {
  setAttribute(Qt::WA_DeleteOnClose);

  mFileItemsDock = makeDock("File Items", this, Qt::LeftDockWidgetArea);
  mFileItemsDock->setMinimumSize(200, 200);
  mTree = new QTreeWidget(mFileItemsDock);
  mFileItemsDock->setWidget(mTree);
  addDockWidget(Qt::LeftDockWidgetArea, mFileItemsDock);

  mItemDataDock = makeDock("Item Data", this, Qt::RightDockWidgetArea);
  mItemDataDock->setMinimumSize(600, 200);
  // The data pane's image takes the palette's tools, the keys and the
  // wheel; its statistics and calibration are in the Image menu.
  mImageView = new TImageWidget(mItemDataDock);
  mImageView->mZoomEnabled = true;
  QMenu* imageMenu = menuBar()->addMenu(tr("Image"));
  connect(imageMenu->addAction(tr("Min / Max")), &QAction::triggered, mImageView, &TImageWidget::doReportMinMax);
  connect(imageMenu->addAction(tr("Mean / Standard Deviation")), &QAction::triggered, mImageView,
          &TImageWidget::doReportMeanStdDeviation);
  connect(imageMenu->addAction(tr("All Statistics")), &QAction::triggered, mImageView,
          &TImageWidget::doReportAllStatistics);
  imageMenu->addSeparator();
  connect(imageMenu->addAction(tr("Calibrate with Ruler...")), &QAction::triggered, mImageView,
          &TImageWidget::doCalibrate);
  mItemDataDock->setWidget(mImageView);
  mItemText = makeText(mItemDataDock);
  mItemText->hide();
  mTable = new QTableWidget(mItemDataDock);
  mTable->hide();

  mDataSelectorDock = makeDock("Data Selector", this, Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::TopDockWidgetArea);
  mSelectorPanel = new QWidget(mDataSelectorDock);
  mDataSelectorDock->setWidget(mSelectorPanel);
  addDockWidget(Qt::TopDockWidgetArea, mDataSelectorDock);

  mMetadataDock = makeDock("Metadata", this, Qt::LeftDockWidgetArea | Qt::BottomDockWidgetArea);
  mMetadataDock->setMaximumHeight(400);
  mMetadataText = makeText(mMetadataDock);
  mMetadataDock->setWidget(mMetadataText);
  addDockWidget(Qt::BottomDockWidgetArea, mMetadataDock);

  // The data pane fills the middle of the window.
  setCentralWidget(mItemDataDock);
  createStatusBar();
  setGeometry(164, 100, 900, 650);
  setWindowTitle(content ? content->fileName : QString());

  buildTree();
  buildSelectorPanel();

  connect(mTree, &QTreeWidget::clicked, this, &THDFFileInspectorWindow::itemClicked);
  ConnectClick(mLoadImageButton, this, &THDFFileInspectorWindow::selectImage);
  ConnectClick(mLoadAndDismissButton, this, &THDFFileInspectorWindow::selectImageAndDismiss);
  ConnectClick(mCancelButton, this, &THDFFileInspectorWindow::Dismiss);
  mLoadImageButton->setEnabled(false);
  mLoadAndDismissButton->setEnabled(false);
  // Every HDF5 file, EMD or not, keeps the selectors and the double-click load.
  mImageView->SetDoubleClickCallback(datasetDoubleClickedCallbackFunction, this);

  mCurrentItem = nullptr;
  show();
  move(pos() + QPoint(40, 100));
}

THDFFileInspectorWindow::~THDFFileInspectorWindow() {
  // The view's image goes first; the listing and the file go with mData.
  mImageView->SetImage(nullptr, true);
  qDeleteAll(mOrphanEntries);
}

void THDFFileInspectorWindow::createStatusBar() { statusBar()->showMessage(QString()); }

HDFFileObject* THDFFileInspectorWindow::findParentEntry(HDFFileObject* node, int count) {
  return mData.findParentEntry(node, count);
}

QTreeWidgetItem* THDFFileInspectorWindow::findParentGroup(QList<QTreeWidgetItem*>& groups, QString path) {
  if (!path.contains(QLatin1Char('/'))) return nullptr;
  const QString own = HDFLeafName(HDFParentPath(path));
  for (int i = int(groups.size()) - 1; i >= 0; --i)
    if (groups[i]->text(0) == own) return groups[i];
  return nullptr;
}

void THDFFileInspectorWindow::buildTree() {
  mTree->setColumnCount(1);
  mTree->setHeaderLabel(QStringLiteral("/"));
  mData.linkNodes();
  HDFFileContent* content = mData.mContent;
  if (!content) return;
  QList<QTreeWidgetItem*> groups;
  const QIcon groupIcon = entryIcon(":/Images/folder.png", QStyle::SP_DirIcon);
  const QIcon datasetIcon = entryIcon(":/Images/dataset.png", QStyle::SP_FileIcon);
  const QIcon typeIcon = entryIcon(":/Images/datatype.png", QStyle::SP_FileDialogInfoView);
  const QIcon attributeIcon = entryIcon(":/Images/attribute.png", QStyle::SP_FileDialogDetailedView);
  auto place = [&](HDFFileObject* node, int type, const QIcon& icon) {
    QTreeWidgetItem* entry = nullptr;
    if (!node->name.contains(QLatin1Char('/'))) {
      entry = new QTreeWidgetItem(mTree, QStringList(node->name), type);
    } else {
      // An entry whose group has no entry is made but never shown.
      QTreeWidgetItem* parent = findParentGroup(groups, node->name);
      entry = parent ? new QTreeWidgetItem(parent, QStringList(HDFLeafName(node->name)), type)
                     : new QTreeWidgetItem(QStringList(HDFLeafName(node->name)), type);
      if (!parent) mOrphanEntries.append(entry);
    }
    entry->setIcon(0, icon);
    return entry;
  };
  auto addAttributes = [&](HDFFileObject* node, QTreeWidgetItem* entry) {
    for (int a = 0; a < node->attributes.count; ++a) {
      const h5Object* attribute = node->attributes.GetObject(a);
      auto* item = new QTreeWidgetItem(entry, QStringList(attribute ? attribute->name : QString()), kHDFAttributeEntry);
      item->setIcon(0, attributeIcon);
    }
  };
  for (int i = 0; i < content->objects.count; ++i) {
    HDFFileObject* node = content->objects.GetObject(i);
    if (!node) {
      Report(QStringLiteral("Object number %1 is being returned as invalid\n").arg(i));
      continue;
    }
    switch (node->kind) {
    case kHDFGroupKind: {
      QTreeWidgetItem* entry = place(node, kHDFGroupEntry, groupIcon);
      groups.append(entry);
      addAttributes(node, entry);
      break;
    }
    case kHDFDataSetKind: {
      QTreeWidgetItem* entry = place(node, kHDFDatasetEntry, datasetIcon);
      addAttributes(node, entry);
      if (static_cast<HDFDataSet*>(node) == mData.mFirstEMDData) mFirstEMDDataItem = entry;
      break;
    }
    case kHDFNamedTypeKind: place(node, kHDFTypeEntry, typeIcon); break;
    default: break;
    }
  }
}

void THDFFileInspectorWindow::buildSelectorPanel() {
  const bool emd = mData.mIsEMD;
  mSelectorPanel->setGeometry(0, 0, 900, 122);
  mSelectorPanel->setFixedHeight(122);
  mSelectorPanel->setMinimumWidth(170 + 114 * mSelectorCount);
  auto button = [&](const char* text, int y) {
    auto* b = new QPushButton(QString::fromLatin1(text), mSelectorPanel);
    b->setGeometry(10, y, 140, 28);
    return b;
  };
  mLoadImageButton = button("Load Image", 2);
  mLoadAndDismissButton = button("Load and Dismiss", 32);
  mCancelButton = button("Cancel", 62);
  // Which two dimensions form the image: by default the last two of a plain
  // HDF5 file, x and y of an EMD or MAT-file.
  mPlaneLabel = new QLabel(QStringLiteral("Image rows along"), mSelectorPanel);
  mPlaneLabel->setGeometry(170, 94, 110, 24);
  mPlaneRowsBox = new QComboBox(mSelectorPanel);
  mPlaneRowsBox->setGeometry(284, 94, 130, 24);
  mPlaneColumnsLabel = new QLabel(QStringLiteral("columns along"), mSelectorPanel);
  mPlaneColumnsLabel->setGeometry(424, 94, 96, 24);
  mPlaneColumnsBox = new QComboBox(mSelectorPanel);
  mPlaneColumnsBox->setGeometry(522, 94, 130, 24);
  connect(mPlaneRowsBox, &QComboBox::currentIndexChanged, this, &THDFFileInspectorWindow::planeChanged);
  connect(mPlaneColumnsBox, &QComboBox::currentIndexChanged, this, &THDFFileInspectorWindow::planeChanged);
  for (int i = 0; i < mSelectorCount; ++i) {
    const int v = 170 + 114 * i;
    auto* spin = new QSpinBox(mSelectorPanel);
    spin->setGeometry(v + 42, 25, 62, 24);
    spin->setRange(-1, -1);
    spin->setEnabled(false);
    spin->hide();
    mSelectorSpinBoxes[i] = spin;
    auto* label = new QLabel(mSelectorPanel);
    label->setGeometry(v + 44, 1, 64, 24);
    label->hide();
    mSelectorLabels[i] = label;
    auto* box = new QCheckBox(QStringLiteral("select all"), mSelectorPanel);
    box->setGeometry(emd ? v : v + 30, 45, 100, 24);
    box->hide();
    mSelectAllBoxes[i] = box;
    if (emd) {
      auto* dim = new QLabel(QStringLiteral("Dim%1").arg(i + 1), mSelectorPanel);
      dim->setGeometry(v, 25, 34, 24);
      dim->hide();
      dim->setEnabled(false);
      mDimLabels[i] = dim;
      auto* dimName = new QLabel(mSelectorPanel);
      dimName->setGeometry(v, 63, 64, 24);
      dimName->hide();
      dimName->setEnabled(false);
      mDimNameLabels[i] = dimName;
    }
    connect(spin, &QSpinBox::valueChanged, this, &THDFFileInspectorWindow::dataSelectorChanged);
  }
}

QString THDFFileInspectorWindow::entryPath(QTreeWidgetItem* entry, bool expand) const {
  if (!entry) return {};
  QString path = entry->text(0);
  for (QTreeWidgetItem* p = entry->parent(); p; p = p->parent()) {
    if (expand) p->setExpanded(true);
    path = p->text(0) + QLatin1Char('/') + path;
  }
  return path;
}

void THDFFileInspectorWindow::itemClicked(const QModelIndex&) {
  QTreeWidgetItem* entry = mTree->currentItem();
  if (!entry || entry == mCurrentItem) return;
  mCurrentItem = entry;
  switch (entry->type()) {
  case kHDFGroupEntry: displayGroup(entry, entryPath(entry)); break;
  case kHDFDatasetEntry: displayDataset(nullptr, entryPath(entry)); break;
  case kHDFTypeEntry: {
    QString path = entryPath(entry);
    path.remove(QStringLiteral("Type:"));
    displayType(entry, path);
    break;
  }
  case kHDFAttributeEntry: displayAttribute(entry->text(0), entryPath(entry->parent())); break;
  default: break;
  }
}

void THDFFileInspectorWindow::displayGroup(QTreeWidgetItem* entry, QString path) {
  HDFFileObject* node = mData.mContent->find(path);
  const int attributes = node ? int(node->attributes.count) : 0;
  QString text;
  if (!mData.describeGroup(path, entry ? entry->childCount() - attributes : 0, &text)) return;
  mMetadataText->setPlainText(text);
  mItemText->clear();
}

void THDFFileInspectorWindow::displayType(QTreeWidgetItem*, QString path) {
  mMetadataText->setPlainText(QStringLiteral("Type:") + path + QLatin1Char('\n'));
}

void THDFFileInspectorWindow::displayAttribute(QString attributeName, QString ownerPath) {
  QString text;
  if (mData.describeAttribute(attributeName, ownerPath, &text)) mMetadataText->setPlainText(text);
}

void THDFFileInspectorWindow::displayFirstEMDDataset() {
  if (!mFirstEMDDataItem) return;
  const QString path = entryPath(mFirstEMDDataItem, true);
  mTree->setCurrentItem(mFirstEMDDataItem);
  mCurrentItem = mFirstEMDDataItem;
  displayDataset(nullptr, path);
}

void THDFFileInspectorWindow::displayDataset(QTreeWidgetItem*, QString path) { showDataset(path, true); }

void THDFFileInspectorWindow::updateDataset(QTreeWidgetItem*, QString path) { showDataset(path, false); }

void THDFFileInspectorWindow::showDataset(const QString& path, bool prepare) {
  const HDFDatasetDescription d = mData.describeDataset(path);
  if (!d.opened) return;
  mMetadataText->setPlainText(d.text);
  mItemText->clear();
  if (!mData.mCurrentDataSet) return;
  if (prepare) labelEMDDimensions(path, d.rank);
  mItemDataDock->setWindowTitle(path);
  if (prepare) setDataSelectors();
  try {
    H5::DataSet ds = mData.mContent->file->openDataSet(path.toUtf8().constData());
    displayData(ds);
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
  }
}

void THDFFileInspectorWindow::labelEMDDimensions(const QString& path, int rank) {
  const EMDDatagroup* g = mData.prepareEMDGroup(path, rank);
  if (!g) return;
  for (int k = 0; k < rank && k < mSelectorCount && k < int(g->numberOfDimensions); ++k) {
    if (!mDimNameLabels[k]) continue;
    mDimNameLabels[k]->setText(g->dimensionNames[size_t(k)]);
    QCheckBox* box = mSelectAllBoxes[k];
    if (g->dimensionNames[size_t(k)].compare(QLatin1String("complex"), Qt::CaseInsensitive) == 0 &&
        box->text().compare(QLatin1String("join"), Qt::CaseInsensitive) != 0) {
      // The real and imaginary entries are joined into one complex image
      // while the box is checked.
      box->setText(QStringLiteral("join"));
      box->setChecked(true);
      mSelectorSpinBoxes[k]->setEnabled(false);
      connect(box, &QCheckBox::stateChanged, this, &THDFFileInspectorWindow::joinComplexDataChanged);
    }
  }
}

void THDFFileInspectorWindow::setDataSelectors() {
  HDFDataSet* current = mData.mCurrentDataSet;
  if (!current) return;
  std::vector<hsize_t> dims;
  try {
    dims = ExtentsOf(mData.mContent->file->openDataSet(current->name.toUtf8().constData()).getSpace());
  } catch (const H5::Exception& e) {
    printErrorToConsole(e);
    Report(QStringLiteral("Unable top open Dataset ") + current->name + QLatin1Char('\n'));
    return;
  }
  const std::vector<int32_t> chosen = current->selectorIndex;
  const bool emdData = current->parent && current->parent->kind == kHDFGroupKind &&
                       static_cast<HDFGroup*>(current->parent)->isEMDGroup;
  const bool emdLayout = (mData.mIsEMD || emdData) && mDimLabels[0];
  HDFSelectors chosenPlane;
  chosenPlane.rowDimension = current->planeRowDimension;
  chosenPlane.columnDimension = current->planeColumnDimension;
  const int rank = int(dims.size());
  const HDFPlane plane = mData.planeOf(chosenPlane, dims);
  // No display while the widgets are adjusted.
  mData.mCurrentDataSet = nullptr;
  setPlaneBoxes(dims, plane);
  for (int i = 0; i < mSelectorCount; ++i) {
    QSpinBox* spin = mSelectorSpinBoxes[i];
    QCheckBox* box = mSelectAllBoxes[i];
    if (i >= rank) {
      spin->setRange(-1, -1);
      spin->setEnabled(false);
      spin->hide();
      mSelectorLabels[i]->hide();
      box->hide();
      if (emdLayout) {
        mDimLabels[i]->hide();
        mDimNameLabels[i]->hide();
      }
      continue;
    }
    const qulonglong size = dims[size_t(i)];
    mSelectorLabels[i]->setText(QStringLiteral("[1-%1]").arg(size));
    const bool isJoinBox = box->text().compare(QLatin1String("join"), Qt::CaseInsensitive) == 0;
    if (plane.contains(i) || rank < 2) {
      // A dimension of the plane is shown whole.
      spin->setRange(-1, -1);
      spin->setEnabled(false);
      box->setChecked(true);
      box->setEnabled(false);
    } else {
      // A box that was a plane's starts unticked as a selector.
      if (!box->isEnabled() && !isJoinBox) box->setChecked(false);
      spin->setRange(1, int(std::min<qulonglong>(size, qulonglong(INT_MAX))));
      spin->setEnabled(true);
      box->setEnabled(true);
      spin->setValue(size_t(i) < chosen.size() ? chosen[size_t(i)] : 1);
    }
    spin->show();
    mSelectorLabels[i]->setEnabled(true);
    mSelectorLabels[i]->show();
    box->show();
    if (emdLayout) {
      mDimLabels[i]->show();
      mDimLabels[i]->setEnabled(true);
      mDimNameLabels[i]->show();
      mDimNameLabels[i]->setEnabled(true);
      if (isJoinBox && !plane.contains(i)) spin->setEnabled(!box->isChecked());
    }
  }
  mSelectorPanel->update();
  mData.mCurrentDataSet = current;
}

HDFSelectors THDFFileInspectorWindow::selectors() const {
  HDFSelectors s;
  for (int i = 0; i < mSelectorCount; ++i) {
    s.value[i] = mSelectorSpinBoxes[i]->value();
    s.selectAll[i] = mSelectAllBoxes[i]->isChecked();
  }
  // -1 (no dataset of two dimensions) stands for the default plane.
  s.rowDimension = mPlaneRowsBox->currentIndex();
  s.columnDimension = mPlaneColumnsBox->currentIndex();
  return s;
}

void THDFFileInspectorWindow::setPlaneBoxes(const std::vector<hsize_t>& dims, const HDFPlane& plane) {
  const QSignalBlocker rowsBlocker(mPlaneRowsBox), columnsBlocker(mPlaneColumnsBox);
  mPlaneRowsBox->clear();
  mPlaneColumnsBox->clear();
  const int n = int(dims.size());
  const bool shown = n >= 2;
  for (QWidget* w : {static_cast<QWidget*>(mPlaneLabel), static_cast<QWidget*>(mPlaneRowsBox),
                     static_cast<QWidget*>(mPlaneColumnsLabel), static_cast<QWidget*>(mPlaneColumnsBox)})
    w->setVisible(shown);
  if (!shown) return;
  for (int i = 0; i < n; ++i) {
    QString text = QStringLiteral("Dim%1").arg(i + 1);
    if (i < mSelectorCount && mDimNameLabels[i] && !mDimNameLabels[i]->text().isEmpty()) text += QLatin1Char(' ') + mDimNameLabels[i]->text();
    text += QStringLiteral(" (%1)").arg(qulonglong(dims[size_t(i)]));
    mPlaneRowsBox->addItem(text);
    mPlaneColumnsBox->addItem(text);
  }
  mPlaneRowsBox->setCurrentIndex(plane.rowDimension);
  mPlaneColumnsBox->setCurrentIndex(plane.columnDimension);
}

void THDFFileInspectorWindow::planeChanged(int) {
  HDFDataSet* current = mData.mCurrentDataSet;
  if (!current) return;
  const int rows = mPlaneRowsBox->currentIndex(), columns = mPlaneColumnsBox->currentIndex();
  if (rows < 0 || columns < 0) return;
  if (rows == columns) {
    // Choosing the other's dimension swaps the two.
    QComboBox* other = sender() == mPlaneRowsBox ? mPlaneColumnsBox : mPlaneRowsBox;
    const int previous = sender() == mPlaneRowsBox ? current->planeRowDimension : current->planeColumnDimension;
    const QSignalBlocker blocker(other);
    other->setCurrentIndex(previous);
  }
  current->planeRowDimension = mPlaneRowsBox->currentIndex();
  current->planeColumnDimension = mPlaneColumnsBox->currentIndex();
  setDataSelectors();
  redisplayCurrentEntry();
}

void THDFFileInspectorWindow::showDataWidget(QWidget* widget) {
  for (QWidget* w : {static_cast<QWidget*>(mImageView), static_cast<QWidget*>(mTable), static_cast<QWidget*>(mItemText)})
    if (w != widget) w->hide();
  if (mItemDataDock->widget() != widget) mItemDataDock->setWidget(widget);
  widget->show();
}

void THDFFileInspectorWindow::setLoadButtons() {
  // Loading needs an image in the pane, whatever the number type.
  const bool loadable = mImageView->isVisibleTo(this) && mImageView->GetImage();
  mLoadImageButton->setEnabled(loadable);
  mLoadAndDismissButton->setEnabled(loadable);
}

void THDFFileInspectorWindow::displayData(H5::DataSet& dataset) {
  HDFSlice slice = mData.readSlice(dataset, selectors());
  statusBar()->showMessage(slice.message);
  switch (slice.kind) {
  case HDFSlice::Image:
    mImageView->SetImage(slice.takeImage(), true);
    showDataWidget(mImageView);
    mItemDataDock->setWindowTitle(slice.title);
    mImageView->update();
    break;
  case HDFSlice::Table:
    if (slice.image) {
      createTableFromImage(slice.takeImage());
    } else {
      createTableFromStringList(slice.cells, slice.rows, slice.columns);
    }
    if (!slice.headerLabel.isEmpty()) mTable->setHorizontalHeaderLabels(QStringList(slice.headerLabel));
    showDataWidget(mTable);
    mTable->update();
    break;
  case HDFSlice::Text:
    mItemText->setPlainText(slice.text);
    showDataWidget(mItemText);
    break;
  case HDFSlice::EmptyView:
    mImageView->SetImage(nullptr, true);
    showDataWidget(mImageView);
    mItemDataDock->setWindowTitle(slice.title);
    break;
  case HDFSlice::Nothing:
    mImageView->hide();
    mTable->hide();
    mItemText->hide();
    break;
  }
  setLoadButtons();
}

void THDFFileInspectorWindow::createTableFromStringList(const QStringList& texts, int rows, int columns) {
  mTable->clear();
  if (rows > kMaxTableRows) {
    statusBar()->showMessage(QStringLiteral("The first %1 of %2 rows are shown").arg(kMaxTableRows).arg(rows));
    rows = kMaxTableRows;
  }
  mTable->setRowCount(rows);
  mTable->setColumnCount(columns);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const int n = i * columns + j;
      mTable->setItem(i, j, new QTableWidgetItem(n < texts.size() ? texts[n] : QString()));
    }
}

void THDFFileInspectorWindow::createTableFromImage(TImage* image) {
  mTable->clear();
  if (!image) return;
  const int w = image->Width(), h = image->Height();
  const TArray* a = image->GetArray();
  const int step = image->IsComplex() ? 2 : 1;
  const int rows = std::min(w, kMaxTableRows);
  if (rows < w) statusBar()->showMessage(QStringLiteral("The first %1 of %2 rows are shown").arg(rows).arg(w));
  mTable->setRowCount(rows);
  mTable->setColumnCount(h);
  for (int x = 0; x < rows; ++x)
    for (int y = 0; y < h; ++y) {
      QString s;
      s.setNum(double(a->data[(size_t(y) * size_t(w) + size_t(x)) * size_t(step)]), 'g', 6);
      mTable->setItem(x, y, new QTableWidgetItem(s));
    }
  if (mData.mIsEMD && mData.mCurrentDataSet && mData.mCurrentDataSet->name.contains(QLatin1String("dim"), Qt::CaseInsensitive))
    mTable->setHorizontalHeaderLabels(QStringList(image->GetName()));
  delete image;
}

void THDFFileInspectorWindow::redisplayCurrentEntry() {
  if (!mData.mCurrentDataSet) return;
  QTreeWidgetItem* entry = mTree->currentItem();
  if (!entry || entry->type() != kHDFDatasetEntry) return;
  updateDataset(nullptr, entryPath(entry));
}

void THDFFileInspectorWindow::dataSelectorChanged(int) { redisplayCurrentEntry(); }

void THDFFileInspectorWindow::joinComplexDataChanged(int) {
  if (!mData.mCurrentDataSet) return;
  for (int i = 0; i < mSelectorCount; ++i)
    if (sender() == mSelectAllBoxes[i]) mSelectorSpinBoxes[i]->setEnabled(!mSelectAllBoxes[i]->isChecked());
  redisplayCurrentEntry();
}

TImage* THDFFileInspectorWindow::loadImageFromCurrentDataSet() {
  const TImage* shown = mImageView->isVisibleTo(this) ? mImageView->GetImage() : nullptr;
  return mData.loadImageFromCurrentDataSet(selectors(), shown, nullptr);
}

void THDFFileInspectorWindow::selectImage() {
  if (TImage* image = loadImageFromCurrentDataSet()) ShowImportedImage(image);
}

void THDFFileInspectorWindow::selectImageAndDismiss() {
  selectImage();
  close();
}

void THDFFileInspectorWindow::Dismiss() { close(); }

bool THDFFileInspectorWindow::datasetDoubleClicked(TImageWidget*) {
  if (!mImageView->isVisibleTo(this)) return true;
  selectImage();
  return true;
}

bool datasetDoubleClickedCallbackFunction(void* window, TImageWidget* view) {
  return window && static_cast<THDFFileInspectorWindow*>(window)->datasetDoubleClicked(view);
}

void InstallHDFInspector() {
  SetHDFInspectorOpener([](HDFFileContent* content) {
    auto* window = new THDFFileInspectorWindow(content);
    if (window->data().mHasEMDData) window->displayFirstEMDDataset();
  });
}
