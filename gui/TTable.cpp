// The table window: its grid model, constructors, labels and sizes, tags,
// selection messages, saving and menu states.

#include "gui/TTable.h"
#include "gui/ImagePlots.h"
#include "gui/WindowTags.h"

#include <QEvent>
#include <QAbstractTableModel>
#include <QAction>
#include <QFont>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QSaveFile>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/QuorinGlobals.h"
#include "gui/TImageControlWindow.h"
#include "gui/TInfoWindow.h"
#include "gui/TWindowApplication.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"
#include "core/numeric/EncodeNumber.h"

TTable* gCurrentFrontTableWindow = nullptr;

namespace {

QString cut255(const QString& text) { return text.left(255); }

int defaultSaveQuestion(TTable* table, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                  table, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  box.setDefaultButton(QMessageBox::Save);
  box.setIconPixmap(QPixmap(QStringLiteral(":/Images/Quorin48.png")));
  gShowingOpenFileDialog = true;
  const int answer = box.exec();
  gShowingOpenFileDialog = false;
  return answer;
}

} // namespace

TTable::SaveQuestion TTable::sSaveQuestion = defaultSaveQuestion;

QString FormatTableValue(float value, int decimals) {
  char text[64];
  if (std::fabs(value) > 100000.0f)
    std::snprintf(text, sizeof text, "%6.2E", double(value));
  else
    std::snprintf(text, sizeof text, "%.*f", decimals, double(value));
  return QString::fromLatin1(text);
}

// ---- the grid model --------------------------------------------------------------------------

// The cells of a table, written when they are drawn: a text set for the
// cell, else the value of the data array, else (tables made from a size) the
// placeholder number. Labels are the table's lists.
class TTableModel : public QAbstractTableModel {
public:
  // Cell text 12 pixels high, so that the values of a 60-pixel column fit.
  explicit TTableModel(QObject* parent) : QAbstractTableModel(parent) { mFont.setPixelSize(12); }

  void reset(int rows, int columns, const TArray* data, int decimals, bool placeholders) {
    beginResetModel();
    mRows = rows;
    mColumns = columns;
    mData = data;
    mDecimals = decimals;
    mPlaceholders = placeholders;
    mTexts.clear();
    mColors.clear();
    mBold.clear();
    endResetModel();
  }
  void setDecimals(int decimals) { mDecimals = decimals; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : mRows; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : mColumns; }

  bool contains(int row, int column) const { return row >= 0 && row < mRows && column >= 0 && column < mColumns; }

  QString cellText(int row, int column) const {
    if (!contains(row, column)) return QString();
    const auto found = mTexts.constFind(key(row, column));
    if (found != mTexts.constEnd()) return *found;
    if (mData) return FormatTableValue(valueAt(row, column), mDecimals);
    if (mPlaceholders) return QString::number(row * 1000 + column, 'g', 6);
    return QString();
  }
  void setCellText(int row, int column, const QString& text) {
    if (!contains(row, column)) return;
    mTexts.insert(key(row, column), text);
    const QModelIndex i = index(row, column);
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
  }
  // Text colour and bold face of single cells (result tables mark cells).
  void setCellColor(int row, int column, const QColor& color) {
    if (!contains(row, column)) return;
    mColors.insert(key(row, column), color);
    const QModelIndex i = index(row, column);
    Q_EMIT dataChanged(i, i, {Qt::ForegroundRole});
  }
  QColor cellColor(int row, int column) const { return mColors.value(key(row, column)); }
  void setCellBold(int row, int column, bool bold) {
    if (!contains(row, column)) return;
    if (bold) mBold.insert(key(row, column));
    else mBold.remove(key(row, column));
    const QModelIndex i = index(row, column);
    Q_EMIT dataChanged(i, i, {Qt::FontRole});
  }
  bool cellBold(int row, int column) const { return mBold.contains(key(row, column)); }
  float valueAt(int row, int column) const {
    // Complex data: the interleaved floats of the row, real part first.
    const int64_t stride = mData->isComplex ? 2 * int64_t(mData->width) : int64_t(mData->width);
    return mData->data[row * stride + column];
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return cellText(index.row(), index.column());
    case Qt::FontRole: {
      if (!mBold.contains(key(index.row(), index.column()))) return mFont;
      QFont bold = mFont;
      bold.setWeight(QFont::Bold);
      return bold;
    }
    case Qt::ForegroundRole: {
      const auto found = mColors.constFind(key(index.row(), index.column()));
      return found != mColors.constEnd() ? QVariant(*found) : QVariant();
    }
    case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || role != Qt::EditRole) return false;
    setCellText(index.row(), index.column(), value.toString());
    return true;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Placeholder cells of a table made from a size can be typed into.
    if (mPlaceholders && !mData) f |= Qt::ItemIsEditable;
    return f;
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    const QStringList& labels = orientation == Qt::Horizontal ? columnLabels : rowLabels;
    return section >= 0 && section < labels.size() ? QVariant(labels[section]) : QVariant(QString::number(section + 1));
  }
  void headerChanged(Qt::Orientation orientation, int section) { Q_EMIT headerDataChanged(orientation, section, section); }

  QStringList rowLabels;
  QStringList columnLabels;

private:
  static quint64 key(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }

  int mRows = 0;
  int mColumns = 0;
  const TArray* mData = nullptr;
  int mDecimals = 1;
  bool mPlaceholders = false;
  QHash<quint64, QString> mTexts;
  QHash<quint64, QColor> mColors;
  QSet<quint64> mBold;
  QFont mFont;
};

// ---- construction ----------------------------------------------------------------------------

void TTable::makeView() {
  mModel = new TTableModel(this);
  mView = new QTableView(this);
  mView->setModel(mModel);
  mView->setObjectName(QStringLiteral("tableWidget"));
  // Fixed section sizes: the view never measures the cells of a large table.
  mView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  mView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  mView->horizontalHeader()->setMinimumSectionSize(1);
  mView->verticalHeader()->setMinimumSectionSize(1);
  mView->setWordWrap(false);
  setCentralWidget(mView);
}

void TTable::connectSignals() {
  connect(mView, &QTableView::clicked, this,
          [this](const QModelIndex& index) { doClickTableEntry(index.row(), index.column()); });
  connect(mView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TTable::doSelectionChanged,
          Qt::UniqueConnection);
}

TTable::TTable(TCommander* commander) : TWindow(commander) {
  SetWindowType(FourCharCode("Tabl"));
  makeView();
  mRows = 8;
  mColumns = 10;
  mColumnWidth = 60;
  mRowHeight = 28;
  gCurrentFrontTableWindow = this;
  SetupMenuCallBacks();
}

TTable::TTable(int columns, int rows, short columnWidth, short rowHeight, TCommander* commander) : TWindow(commander) {
  SetWindowType(FourCharCode("iTbl"));
  makeView();
  mRows = std::max(rows, 0);
  mColumns = std::max(columns, 0);
  mColumnWidth = columnWidth;
  mRowHeight = rowHeight;
  mModel->reset(mRows, mColumns, nullptr, 1, true);
  setLabelsFromFormats("R%d", "C%d");
  mRowLabelsOn = mColumnLabelsOn = true;
  applySizes();
  connectSignals();
  gCurrentFrontTableWindow = this;
  applySizeRule();
  SetupMenuCallBacks();
}

TTable::TTable(TArray* array, short columnWidth, short rowHeight, TCommander* commander) : TWindow(commander) {
  SetWindowType(FourCharCode("iTbl"));
  makeView();
  mData = array;
  mColumnWidth = columnWidth;
  mRowHeight = rowHeight;
  if (array) {
    mRows = array->height;
    mColumns = array->isComplex ? 2 * array->width : array->width;
    applyNumberFormat(*array);
  }
  mModel->reset(mRows, mColumns, mData, mDecimals, false);
  setLabelsFromFormats("%d", "C%d");
  mRowLabelsOn = mColumnLabelsOn = true;
  applySizes();
  connectSignals();
  applySizeRule();
  SetupMenuCallBacks();
  SetWindowTitle(QStringLiteral("Fitted Gaussians"));
  show();
  gCurrentFrontTableWindow = this;
}

TTable::TTable(TImage* image, short columnWidth, short rowHeight, TCommander* commander) : TWindow(commander) {
  buildFromImage(image, columnWidth, rowHeight);
  SetupMenuCallBacks();
  SetWindowTitle(taggedTitle(image && !image->GetName().isEmpty() ? image->GetName() : QStringLiteral("Untitled")));
  show();
  gCurrentFrontTableWindow = this;
}

TTable::TTable(TImage* image, const char* title, TCommander* commander) : TWindow(commander) {
  buildFromImage(image, 60, 24);
  SetupMenuCallBacks();
  SetWindowTitle(QString::fromUtf8(title ? title : ""));
  show();
  gCurrentFrontTableWindow = this;
}

void TTable::buildFromImage(TImage* image, short columnWidth, short rowHeight) {
  SetWindowType(FourCharCode("iTbl"));
  makeView();
  mImage = image;
  mColumnWidth = columnWidth;
  mRowHeight = rowHeight;
  if (image && image->GetArray()) {
    image->SetDisplayType(kDisplayTable);
    mData = new TArray(*image->GetArray());
    mRows = mData->height;
    mColumns = mData->isComplex ? 2 * mData->width : mData->width;
    applyNumberFormat(*mData);
  }
  mModel->reset(mRows, mColumns, mData, mDecimals, false);
  setLabelsFromFormats("R%d", "%d");
  mRowLabelsOn = mColumnLabelsOn = true;
  if (mData && mData->isComplex) {
    for (int k = 0; 2 * k + 1 < mColumns; ++k) {
      SetColLabel(2 * k + 1, QStringLiteral("Real %1").arg(k + 1).toUtf8().constData());
      SetColLabel(2 * k + 2, QStringLiteral("Imag %1").arg(k + 1).toUtf8().constData());
    }
  }
  applySizes();
  AssignWindowTag(image ? image->mWindowTag : -1);
  if (image) image->SetWindow(this);
  connectSignals();
  applySizeRule();
}

TTable::~TTable() {
  // Listeners drop their selection while the table can still answer them.
  broadcastIndex(FourCharCode("sRow"), -1);
  broadcastIndex(FourCharCode("sCol"), -1);
  mModel->reset(0, 0, nullptr, mDecimals, false);
  delete mData;
  mData = nullptr;
  if (gCurrentFrontTableWindow == this) gCurrentFrontTableWindow = nullptr;
  // The window holds its tag slot until now.
  const int tag = GetWindowTagNumber();
  if (windowTags && tag >= 0 && tag < kWindowTagCount) windowTags[tag] = 0;
  if (TImage* image = mImage) {
    mImage = nullptr;
    image->SetWindow(nullptr);
    DeleteImageWithOwner(image);
  }
}

TTableWindow::TTableWindow(TImage* image, TCommander* commander) : TTable(image, 60, 16, commander) {}

TRefinedPeaksTable::TRefinedPeaksTable(TImage* image, short columnWidth, short rowHeight, TCommander* commander)
    : TTable(image, columnWidth, rowHeight, commander) {
  const char* labels[] = {"IX", "IY", "X-Pos", "Y-Pos", "Ampl", "Sigma", "Base", "Chi-Sq"};
  for (int i = 0; i < 8; ++i) SetColLabel(i + 1, labels[i]);
}

TRefinedEllipticalPeaksTable::TRefinedEllipticalPeaksTable(TImage* image, short columnWidth, short rowHeight,
                                                           TCommander* commander)
    : TTable(image, columnWidth, rowHeight, commander) {
  const char* labels[] = {"IX", "IY", "X-Pos", "Y-Pos", "Ampl", "B1", "B2", "B3", "Base"};
  for (int i = 0; i < 9; ++i) SetColLabel(i + 1, labels[i]);
  if (GetDataArray() && GetDataArray()->width == 10) {
    SetColLabel(10, "Chi-Sq");
  } else {
    const char* more[] = {"Ampl-I", "B1-I", "B2-I", "B3-I", "Base-I", "Chi-Sq"};
    for (int i = 0; i < 6; ++i) SetColLabel(i + 10, more[i]);
  }
}

void TTable::createTableContent(int rows, int columns) {
  mRows = std::max(rows, 0);
  mColumns = std::max(columns, 0);
  mCurrentRow = mCurrentColumn = -1;
  mModel->reset(mRows, mColumns, mData, mDecimals, mData == nullptr);
  // The lists grow; they are not cleared first.
  for (int r = 0; r < mRows; ++r) mModel->rowLabels << QString::number(r + 1);
  for (int c = 0; c < mColumns; ++c) mModel->columnLabels << QStringLiteral("C%1").arg(c + 1);
  mModel->headerChanged(Qt::Horizontal, 0);
  applySizes();
  connectSignals();
  applySizeRule();
}

// ---- rules -----------------------------------------------------------------------------------

void TTable::applyNumberFormat(const TArray& data) {
  double largest = 0.0, smallest = 0.0;
  const int64_t n = int64_t(data.width) * data.height;
  if (n > 0) {
    double hi = -HUGE_VAL, lo = HUGE_VAL;
    for (int64_t i = 0; i < n; ++i) {
      const double v = data.isComplex ? std::hypot(double(data.data[2 * i]), double(data.data[2 * i + 1]))
                                      : double(data.data[i]);
      // A value that is not a finite number says nothing about the format.
      if (!std::isfinite(v)) continue;
      hi = std::max(hi, v);
      lo = std::min(lo, v);
    }
    if (hi >= lo) {
      largest = std::fabs(float(hi));
      smallest = std::fabs(float(lo));
    }
  }
  if (largest == 0.0 && smallest == 0.0) {
    mDecimals = 1;
    return;
  }
  // Logarithms of the single-precision values, truncated towards zero.
  const int eM = largest > 0.0 ? int(std::log10(float(largest))) : 0;
  const int em = smallest > 0.0 ? int(std::log10(float(smallest))) : 0;
  int d = INT32_MIN;
  if (largest > 0.0) d = std::max(d, 5 - eM);
  if (smallest > 0.0) d = std::max(d, 5 - em);
  mDecimals = d < 2 ? 1 : std::min(d, 7);
  if (d > 4) mColumnWidth = int16_t(mDecimals * 10 + 20);
  if (largest > 0.0 && eM >= 6) mColumnWidth = int16_t(mColumnWidth + 10);
}

void TTable::applySizes() {
  mView->horizontalHeader()->setDefaultSectionSize(mColumnWidth);
  mView->verticalHeader()->setDefaultSectionSize(mRowHeight);
}

void TTable::applySizeRule() {
  const QPoint corner = geometry().topLeft();
  const int width = std::min((mColumns + 1) * int(mColumnWidth), 800);
  const int height = std::min((mRows + 1) * int(mRowHeight), 700);
  setGeometry(QRect(corner, QSize(std::max(width, 1), std::max(height, 1))));
}

void TTable::setLabelsFromFormats(const char* rowFormat, const char* columnFormat) {
  char text[32];
  mModel->rowLabels.clear();
  mModel->columnLabels.clear();
  mModel->rowLabels.reserve(mRows);
  mModel->columnLabels.reserve(mColumns);
  for (int r = 0; r < mRows; ++r) {
    std::snprintf(text, sizeof text, rowFormat, r + 1);
    mModel->rowLabels << QString::fromLatin1(text);
  }
  for (int c = 0; c < mColumns; ++c) {
    std::snprintf(text, sizeof text, columnFormat, c + 1);
    mModel->columnLabels << QString::fromLatin1(text);
  }
}

// ---- cells -----------------------------------------------------------------------------------

void TTable::SetCellData(TableCell&, void*) {}

bool TTable::FetchCellData(TableCell& cell, void* value) {
  auto* out = static_cast<float*>(value);
  if (!mData || !mModel->contains(cell.row - 1, cell.column - 1)) {
    *out = 0.0f;
    return true;
  }
  *out = mModel->valueAt(cell.row - 1, cell.column - 1);
  return true;
}

void TTable::setText(TableCell& cell, const QString& text) { setText(cell.row - 1, cell.column - 1, text); }
QString TTable::text(TableCell& cell) { return text(cell.row - 1, cell.column - 1); }
void TTable::setText(int row, int column, const QString& text) { mModel->setCellText(row, column, text); }
QString TTable::text(int row, int column) { return mModel->cellText(row, column); }
void TTable::SetCellTextColor(int row, int column, const QColor& color) { mModel->setCellColor(row, column, color); }
QColor TTable::CellTextColor(int row, int column) const { return mModel->cellColor(row, column); }
void TTable::SetCellBold(int row, int column, bool bold) { mModel->setCellBold(row, column, bold); }
bool TTable::CellBold(int row, int column) const { return mModel->cellBold(row, column); }
QFont TTable::CellFont(int row, int column) const {
  return mModel->data(mModel->index(row, column), Qt::FontRole).value<QFont>();
}

void TTable::HoldImage(TImage* image) {
  mImage = image;
  if (image) {
    image->SetDisplayType(kDisplayTable);
    AssignWindowTag(image->mWindowTag);
    image->SetWindow(this);
  }
}

// ---- labels and sizes ------------------------------------------------------------------------

void TTable::SetRowLabel(int row, const char* text) {
  if (row < 1 || row > mModel->rowLabels.size()) return;
  mModel->rowLabels[row - 1] = QString::fromUtf8(text ? text : "");
  mModel->headerChanged(Qt::Vertical, row - 1);
  mRowLabelsOn = true;
}

void TTable::SetColLabel(int column, const char* text) {
  if (column < 1 || column > mModel->columnLabels.size()) return;
  mModel->columnLabels[column - 1] = QString::fromUtf8(text ? text : "");
  mModel->headerChanged(Qt::Horizontal, column - 1);
  mColumnLabelsOn = true;
}

namespace {
void copyLabel(const QStringList& labels, int n, char* text) {
  text[0] = 0;
  if (n < 1 || n > labels.size()) return;
  const QByteArray latin = labels[n - 1].toLatin1().left(255);
  std::memcpy(text, latin.constData(), size_t(latin.size()));
  text[latin.size()] = 0;
}
} // namespace

void TTable::GetRowLabel(int row, char* text) const { copyLabel(mModel->rowLabels, row, text); }
void TTable::GetColLabel(int column, char* text) const { copyLabel(mModel->columnLabels, column, text); }

void TTable::SetRowHeight(int height) {
  mRowHeight = int16_t(height);
  applySizes();
  mView->viewport()->update();
}

void TTable::SetColWidth(int width) {
  mColumnWidth = int16_t(width);
  applySizes();
  mView->viewport()->update();
}

// ---- title and tag ---------------------------------------------------------------------------

QString TTable::taggedTitle(const QString& name) const {
  return cut255(QString::fromLatin1(GetWindowTag()) + QStringLiteral(" : ") + name);
}

void TTable::SetTitle(const QString& title) {
  mTitle = title;
  SetTableTitle(title.toLatin1().constData());
}

void TTable::SetTableTitle(const char* title) {
  const QString text = QString::fromLatin1(title ? title : "");
  if (!mImage) {
    SetWindowTitle(text);
    return;
  }
  // The table keeps its own tag (it holds the image's tag already).
  AssignWindowTag(mImage->mWindowTag);
  mImage->SetName(text);
  SetWindowTitle(taggedTitle(text));
}

void TTable::AssignWindowTag(int n) {
  n = ClaimImageWindowTag(n);
  if (n >= 0 && mImage) mImage->mWindowTag = int16_t(n);
}

void TTable::SetWindowTag(int n) {
  AssignWindowTag(n < 0 ? -1 : n);
  const QString name = mImage && n >= 0 ? mImage->GetName().left(255) : QStringLiteral("untitled");
  SetWindowTitle(taggedTitle(name));
}

// ---- selection and messages ------------------------------------------------------------------

void TTable::broadcastIndex(unsigned int code, int value) {
  int32_t index = value;
  TMessage message(this, code, &index);
  BroadCastMessage(message);
}

void TTable::doClickTableEntry(int row, int column) {
  mCurrentRow = row + 1;
  mCurrentColumn = column + 1;
  TableCell cell{mCurrentRow, mCurrentColumn};
  ClickCell(cell);
}

void TTable::ClickCell(TableCell& cell) {
  mLastCell = cell;
  mView->viewport()->update();
  int32_t where[2] = {cell.row - 1, cell.column - 1};
  TMessage message(this, FourCharCode("sCel"), where);
  BroadCastMessage(message);
}

void TTable::doSelectionChanged() {
  const QModelIndex current = mView->selectionModel()->currentIndex();
  const int row = current.isValid() ? current.row() + 1 : 0;
  const int column = current.isValid() ? current.column() + 1 : 0;
  if (row != mCurrentRow) {
    mCurrentRow = row;
    broadcastIndex(FourCharCode("sRow"), row);
  }
  if (column != mCurrentColumn) {
    mCurrentColumn = column;
    broadcastIndex(FourCharCode("sCol"), column);
  }
}

void TTable::SelectRow(int row) {
  {
    const QSignalBlocker quiet(mView->selectionModel());
    mView->selectRow(row - 1);
  }
  mCurrentRow = mCurrentRow == row ? -1 : row;
  broadcastIndex(FourCharCode("sRow"), row);
  mView->viewport()->update();
}

void TTable::SelectColumn(int column) {
  {
    const QSignalBlocker quiet(mView->selectionModel());
    mView->selectColumn(column - 1);
  }
  mCurrentColumn = -1;
  broadcastIndex(FourCharCode("sCol"), column);
  mView->viewport()->update();
}

bool TTable::ListenToMessage(TMessage& message) {
  const bool isRow = message.id == FourCharCode("sRow");
  const bool isColumn = message.id == FourCharCode("sCol");
  if (!isRow && !isColumn) return false;
  const int d = message.data ? *static_cast<const int32_t*>(message.data) : 0;
  const int count = isRow ? mRows : mColumns;
  if (d < 1 || d > count) return true;
  int32_t& current = isRow ? mCurrentRow : mCurrentColumn;
  {
    // The table follows; it does not tell the sender back.
    const QSignalBlocker quiet(mView->selectionModel());
    if (d == current) {
      current = -1;
    } else {
      current = d;
      if (isRow)
        mView->selectRow(d - 1);
      else
        mView->selectColumn(d - 1);
    }
  }
  const QModelIndex visible = isRow ? mModel->index(d - 1, 0) : mModel->index(0, d - 1);
  if (visible.isValid()) mView->scrollTo(visible);
  mView->viewport()->update();
  return true;
}

// ---- modified flag and closing ---------------------------------------------------------------

bool TTable::isModified() const { return mImage ? mImage->mModified : TWindow::isModified(); }

void TTable::setModified(bool modified) {
  TWindow::setModified(modified);
  if (mImage) mImage->mModified = modified;
}

bool TTable::AttemptClose() {
  if (!isModified()) return true;
  if (gOptionKeyDown) {
    setModified(false);
    return true;
  }
  // Named as its title shows it where its image has no name.
  const QString imageName = mImage ? mImage->GetName() : QString();
  const QString name = imageName.isEmpty() ? TitleName() : imageName;
  const int answer =
      sSaveQuestion(this, QStringLiteral("The Table '") + name + QStringLiteral("'\nhas been modified.\nDo you want to save your changes?"));
  if (answer == QMessageBox::Cancel) {
    gIsQuitting = false;
    return false;
  }
  if (answer == QMessageBox::Save) {
    if (AnswerSave()) return true;
    // A cancelled or failed save keeps the table and stops a quit.
    gIsQuitting = false;
    return false;
  }
  setModified(false);
  return true;
}

bool TTable::SaveForClose() {
  doCommandSave();
  return !isModified();
}

// ---- saving ----------------------------------------------------------------------------------

void TTable::doCommandSave() {
  if (!mImage || !mImage->mHasFile) {
    doCommandSaveAs();
    return;
  }
  // The image itself, to its file in its own kind.
  if (mImage->Save()) setModified(false);
}

void TTable::doCommandSaveAs() {
  QString proposal;
  if (mImage) {
    proposal = mImage->GetName() + QStringLiteral(".txt");
  } else {
    proposal = TitleName();
  }
  QString path;
  if (!ChooseSaveFile("Save Table As:", proposal.toUtf8().constData(), path, FourCharCode("TEXT"))) return;
  // The text holds every value: the image is safe once it is written.
  if (SaveContent(path)) setModified(false);
}

bool TTable::SaveContent(const QString& path) { return writeTable(path, true); }

bool TTable::SaveContent(const char* path) {
  // The 8-bit form leaves the labels out of an image table.
  return writeTable(QString::fromLocal8Bit(path ? path : ""), GetWindowType() != FourCharCode("iTbl"));
}

bool TTable::writeTable(const QString& path, bool withLabels) {
  QByteArray out;
  char number[256];
  if (withLabels && mColumnLabelsOn) {
    if (mRowLabelsOn) out += "col/row";
    for (int c = 0; c < mColumns; ++c) {
      out += '\t';
      out += mModel->columnLabels.value(c).toLatin1().left(255);
    }
    out += '\n';
  }
  for (int r = 0; r < mRows; ++r) {
    if (withLabels && mRowLabelsOn) out += mModel->rowLabels.value(r).toLatin1().left(255);
    for (int c = 0; c < mColumns; ++c) {
      out += '\t';
      if (mData) {
        float value = 0.0f;
        TableCell cell{r + 1, c + 1};
        FetchCellData(cell, &value);
        EncodeNumber(number, value);
        out += number;
      } else {
        // Without a data array the cells' texts are the table.
        out += mModel->cellText(r, c).toLatin1();
      }
    }
    out += '\n';
  }
  return WriteTableText(path, out);
}

bool WriteTableText(const QString& path, const QByteArray& text) {
  QSaveFile file(path);
  bool ok = !path.isEmpty() && file.open(QIODevice::WriteOnly);
  if (ok) ok = file.write(text) == text.size();
  ok = ok ? file.commit() : (file.cancelWriting(), false);
  if (!ok) {
    PutMessage(QStringLiteral("Error writing ") + path);
    return false;
  }
  return true;
}

// ---- the image host side ---------------------------------------------------------------------

void TTable::ShowHostedImage(TImage* image) {
  mImage = image;
  if (image) image->SetWindow(this);
}

void TTable::ReleaseImageAndClose() {
  mImage = nullptr;
  TWindow::setModified(false);
  close();
}

// ---- menus -----------------------------------------------------------------------------------

namespace {

QAction* action(const char* name) { return gTheApp ? gTheApp->FindAction(name) : nullptr; }

void setState(const char* name, bool enabled, bool checked) {
  if (QAction* a = action(name)) {
    a->setEnabled(enabled);
    if (a->isCheckable()) a->setChecked(checked);
  }
}

} // namespace

void TTable::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    if (mImage) {
      DrawImageDisplaySettings(mImage, true);
      WriteObjectInfo(mImage);
    }
  }
  TWindow::changeEvent(event);
}

void TTable::SetupMenuCallBacks() { TWindow::SetupMenuCallBacks(); }

void TTable::on_actionFileMenuAboutToShow() {
  TWindow::on_actionFileMenuAboutToShow();
  if (!gTheApp || gFrontWindow != this || !mImage) return;
  SetSubmenuEnabled("menuFILE", "menuExport_Raw_Data_As", true);
  if (QAction* save = action("actionSave")) {
    if (mImage->mModified) save->setEnabled(true);
    const QString name = mImage->GetName();
    if (mImage->mHasFile) {
      save->setText(QStringLiteral("Save Image \"") + name + QStringLiteral("\""));
    } else if (!name.isEmpty()) {
      save->setText(QStringLiteral("Save Table \"") + name + QStringLiteral("\"..."));
    } else {
      save->setText(QStringLiteral("Save Table \"") + TitleName() + QStringLiteral("\"..."));
    }
  }
  // Save As writes the table as text, which any table can do.
  if (QAction* saveAs = action("actionSave_As")) {
    saveAs->setEnabled(true);
    saveAs->setText(QStringLiteral("Save Table As..."));
  }
}

void TTable::on_actionViewMenuAboutToShow() {
  TWindow::on_actionViewMenuAboutToShow();
  if (!gTheApp || gFrontWindow != this || !mImage || GetWindowType() != FourCharCode("iTbl")) return;
  const bool complex = mData && mData->isComplex;
  SetSubmenuEnabled("menuView", "menuImage_Representation", true);
  SetSubmenuEnabled("menuView", "menuComplex_Display_Mode", false);
  SetSubmenuEnabled("menuView", "menuColor_Mode", false);
  setState("actionViewAsRaster_Image", true, false);
  setState("actionViewAsTable", true, true);
  // The plot and surface views come with their windows.
  setState("actionViewAsLine_Plot", HasImageWindowMaker(complex ? kDisplayComplexLinePlot : kDisplayLinePlot), false);
  if (QAction* plot = action("actionViewAsLine_Plot"))
    plot->setText(complex ? QStringLiteral("Complex Line Plot(s)") : QStringLiteral("Line Plot(s)"));
  setState("actionViewAsArgand_Plot", complex && HasImageWindowMaker(kDisplayArgandPlot), false);
  setState("actionViewAsSurfacePlot", !complex && HasImageWindowMaker(kDisplaySurface), false);
  setState("actionCreateLine_Plot", LinePlotsPossible(*mImage), false);
  if (QAction* create = action("actionCreateLine_Plot"))
    create->setText(complex ? QStringLiteral("Create Complex Line Plot(s) From Image")
                            : QStringLiteral("Create Line Plot(s) From Image"));
  setState("actionCreateArgand_Plot", ArgandPlotPossible(*mImage), false);
  on_actionDisplayTypeMenuAboutToShow();
}

void TTable::on_actionImageMenuAboutToShow() { TWindow::on_actionImageMenuAboutToShow(); }

void TTable::on_actionDisplayTypeMenuAboutToShow() {
  if (!gTheApp || gFrontWindow != this) return;
  const bool complex = mData && mData->isComplex;
  setState("actionRaster_Image", mImage != nullptr, false);
  setState("actionTable", true, true);
  setState("actionLine_Plot", HasImageWindowMaker(kDisplayLinePlot), false);
  setState("actionArgand_Plot", mImage && complex && HasImageWindowMaker(kDisplayArgandPlot), false);
  setState("actionSurface_Plot", mImage && !complex && HasImageWindowMaker(kDisplaySurface), false);
}

bool TTable::handleCommand(int code) {
  switch (static_cast<unsigned int>(code)) {
  case FourCharCode("LPLT"):
    if (!mImage || !LinePlotsPossible(*mImage)) return false;
    ShowLinePlotsOfCopy(*mImage);
    return true;
  case FourCharCode("ARGN"):
    if (!mImage || !ArgandPlotPossible(*mImage)) return false;
    ShowArgandPlotOfCopy(*mImage);
    return true;
  default: return TWindow::handleCommand(code);
  }
}

bool TTable::GetCommandStatus(unsigned long long id, bool* enabled, bool* marked) {
  bool on = false, tick = false;
  switch (static_cast<unsigned int>(id)) {
  case FourCharCode("save"): on = mImage ? mImage->mModified : mRows > 0; break;
  case FourCharCode("LPLT"): on = mImage && LinePlotsPossible(*mImage); break;
  case FourCharCode("ARGN"): on = mImage && ArgandPlotPossible(*mImage); break;
  case FourCharCode("svas"): on = true; break;
  default: return TWindow::GetCommandStatus(id, enabled, marked);
  }
  if (enabled) *enabled = on;
  if (marked) *marked = tick;
  return true;
}

// ---- the window of an image in table mode ----------------------------------------------------

TObjectWindow* OpenTableWindow(TImage* image) {
  auto* table = new TTableWindow(image, nullptr);
  table->raise();
  table->activateWindow();
  return table;
}
