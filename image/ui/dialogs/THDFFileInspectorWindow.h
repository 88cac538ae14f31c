#pragma once
// THDFFileInspectorWindow: the window in which the user browses an HDF5 file
// (EMD and MATLAB 7.3 files are HDF5 files too) and loads a dataset as an
// image or a stack of planes. Four panes: the object tree ("File Items"), the
// data of the chosen dataset ("Item Data": image, table or text), the index
// selectors of datasets with more than two dimensions with the load buttons
// ("Data Selector"), and the metadata of the chosen object ("Metadata").
//
// The window owns the listing and keeps the file open; closing the window
// deletes it and closes the file. What the window computes (descriptions,
// slices, calibration, loading) is HDFInspectorData's; the window turns it
// into widgets.

#include <QList>
#include <QMainWindow>
#include <QModelIndex>
#include <QString>

#include <H5Cpp.h>

#include "image/hdf5/HDFInspectorData.h"

class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TImage;
class TImageWidget;

// Tree entry type codes.
enum HDFTreeEntryType { kHDFGroupEntry = 0, kHDFDatasetEntry = 1, kHDFTypeEntry = 2, kHDFAttributeEntry = 3 };

class THDFFileInspectorWindow : public QMainWindow {
  Q_OBJECT

public:
  // Builds and shows the window; takes ownership of the content.
  explicit THDFFileInspectorWindow(HDFFileContent* content, QWidget* parent = nullptr);
  ~THDFFileInspectorWindow() override;

  void createStatusBar();
  HDFFileObject* findParentEntry(HDFFileObject* node, int count);
  QTreeWidgetItem* findParentGroup(QList<QTreeWidgetItem*>& groups, QString path);
  // The path of a tree entry: its ancestors' texts and its own, "/"-joined.
  QString entryPath(QTreeWidgetItem* entry, bool expand = false) const;

  void displayGroup(QTreeWidgetItem* entry, QString path);
  void displayType(QTreeWidgetItem* entry, QString path);
  void displayAttribute(QString attributeName, QString ownerPath);
  void displayFirstEMDDataset();
  void displayDataset(QTreeWidgetItem* entry, QString path);
  void updateDataset(QTreeWidgetItem* entry, QString path);
  void setDataSelectors();
  void displayData(H5::DataSet& dataset);
  void createTableFromStringList(const QStringList& texts, int rows, int columns);
  // Fills the table from the image (rows along x) and deletes the image.
  void createTableFromImage(TImage* image);
  // The current dataset as a new image (the first image of a new stack for
  // selected planes), or null.
  TImage* loadImageFromCurrentDataSet();
  bool datasetDoubleClicked(TImageWidget* view);
  // The state of the selector widgets.
  HDFSelectors selectors() const;
  HDFInspectorData& data() { return mData; }

public Q_SLOTS:
  void itemClicked(const QModelIndex& index);
  void dataSelectorChanged(int value);
  void joinComplexDataChanged(int state);
  // A new dimension chosen for the image's rows or columns.
  void planeChanged(int index);
  void selectImage();
  void selectImageAndDismiss();
  void Dismiss();

public:
  QDockWidget* mFileItemsDock = nullptr;
  QDockWidget* mItemDataDock = nullptr;
  QDockWidget* mMetadataDock = nullptr;
  QDockWidget* mDataSelectorDock = nullptr;
  QTreeWidget* mTree = nullptr;
  QTableWidget* mTable = nullptr;
  TImageWidget* mImageView = nullptr;
  QWidget* mSelectorPanel = nullptr;
  QTextEdit* mMetadataText = nullptr;
  QTextEdit* mItemText = nullptr;
  QSpinBox* mSelectorSpinBoxes[kHDFSelectorCount] = {};
  QLabel* mSelectorLabels[kHDFSelectorCount] = {};
  QLabel* mDimLabels[kHDFSelectorCount] = {};
  QLabel* mDimNameLabels[kHDFSelectorCount] = {};
  QCheckBox* mSelectAllBoxes[kHDFSelectorCount] = {};
  // The dimensions the shown image's rows and columns run along.
  QLabel* mPlaneLabel = nullptr;
  QLabel* mPlaneColumnsLabel = nullptr;
  QComboBox* mPlaneRowsBox = nullptr;
  QComboBox* mPlaneColumnsBox = nullptr;
  QPushButton* mLoadImageButton = nullptr;
  QPushButton* mLoadAndDismissButton = nullptr;
  QPushButton* mCancelButton = nullptr;
  int mSelectorCount = kHDFSelectorCount;
  QTreeWidgetItem* mCurrentItem = nullptr;
  QTreeWidgetItem* mFirstEMDDataItem = nullptr;

private:
  void buildTree();
  // Describes the dataset and shows its slice; prepare: also the EMD
  // dimension labels and the selectors (a new dataset, not a new selection).
  void showDataset(const QString& path, bool prepare);
  void labelEMDDimensions(const QString& path, int rank);
  void buildSelectorPanel();
  void showDataWidget(QWidget* widget);
  void setLoadButtons();
  // Fills the plane boxes for a dataset of the given sizes and plane.
  void setPlaneBoxes(const std::vector<hsize_t>& dims, const HDFPlane& plane);
  void redisplayCurrentEntry();
  HDFInspectorData mData;
  // Entries whose group has no entry: not in the tree, deleted with the window.
  QList<QTreeWidgetItem*> mOrphanEntries;
};

// The double-click hook of the inspector's image view (context: the window).
bool datasetDoubleClickedCallbackFunction(void* window, TImageWidget* view);

// Makes ImportHDFFile open this window (called once at start-up).
void InstallHDFInspector();
