#include "display/view3d/ui/TSurfaceSettingsDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <Q3DSurface>
#include <QValue3DAxis>

#include <algorithm>
#include <limits>

#include "core/numeric/Messages.h"
#include "display/view3d/ui/TSurfaceWindow.h"
#include "image/TImage.h"

namespace {

struct AxisRow {
  const char* caption;      // as the user names the axis
  const char* labelName;
  const char* minName;
  const char* maxName;
  const char* rangeName;
  const char* placeholder;
};

// Rows in the order shown: columns, rows (the graph's z axis), values (its y axis).
const AxisRow kRows[] = {
    {"X-Axis", "label", "xMin", "xMax", "xrange", "x-range"},
    {"Y-Axis", "label_5", "zMin", "zMax", "zrange", "z-range"},
    {"Z-Axis", "label_2", "yMin", "yMax", "yrange", "y-range"},
};

// The smallest and largest plotted value: the pixels, or the real parts of a
// complex image.
std::pair<double, double> PlottedValueRange(const TImage& image) {
  const int64_t n = int64_t(image.Width()) * image.Height();
  const int stride = image.IsComplex() ? 2 : 1;
  double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
  for (int64_t i = 0; i < n; ++i) {
    const double v = image.mData[i * stride];
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return {lo, hi};
}

} // namespace

TSurfaceSettingsDialog::TSurfaceSettingsDialog(TSurfaceWindow* window) : QDialog(nullptr), mWindow(window) {
  setObjectName("TSurfaceSettingsDialog");
  resize(352, 188);
  QFont labelFont = font();
  labelFont.setPointSize(12);
  auto* grid = new QGridLayout;
  auto heading = [&](const char* name, const char* text, int column) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setFont(labelFont);
    grid->addWidget(label, 0, column);
  };
  heading("label_3", "Min", 1);
  heading("label_4", "Max", 2);
  heading("label_6", "Range", 3);
  int row = 1;
  for (const AxisRow& r : kRows) {
    auto* caption = new QLabel(r.caption, this);
    caption->setObjectName(r.labelName);
    caption->setFont(labelFont);
    grid->addWidget(caption, row, 0);
    for (const char* name : {r.minName, r.maxName}) {
      auto* edit = new QLineEdit("0", this);
      edit->setObjectName(name);
      edit->setMaximumWidth(81);
      grid->addWidget(edit, row, name == r.minName ? 1 : 2);
    }
    auto* range = new QLabel(r.placeholder, this);
    range->setObjectName(r.rangeName);
    range->setFont(labelFont);
    range->setMinimumWidth(80);
    grid->addWidget(range, row, 3);
    ++row;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName("buttonBox");
  connect(buttons, &QDialogButtonBox::accepted, this, &TSurfaceSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TSurfaceSettingsDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(buttons, 0, Qt::AlignRight);

  if (Q3DSurface* graph = mWindow ? mWindow->graph() : nullptr) {
    auto show = [this](const char* name, double value) { field(name)->setText(QString::number(value, 'g', 6)); };
    show("xMin", graph->axisX()->min());
    show("xMax", graph->axisX()->max());
    show("yMin", graph->axisY()->min());
    show("yMax", graph->axisY()->max());
    show("zMin", graph->axisZ()->min());
    show("zMax", graph->axisZ()->max());
  }
  if (const TImage* image = mWindow ? mWindow->image() : nullptr; image && image->mData) {
    rangeLabel("xrange")->setText(QString::asprintf("(%d - %d)", 0, image->Width() - 1));
    rangeLabel("zrange")->setText(QString::asprintf("(%d - %d)", 0, image->Height() - 1));
    const auto [lo, hi] = PlottedValueRange(*image);
    rangeLabel("yrange")->setText(QString::asprintf("(%.2f - %.2f)", lo, hi));
  }
  setWindowTitle("Display Limits");
}

QLineEdit* TSurfaceSettingsDialog::field(const char* name) const { return findChild<QLineEdit*>(name); }

QLabel* TSurfaceSettingsDialog::rangeLabel(const char* name) const { return findChild<QLabel*>(name); }

void TSurfaceSettingsDialog::accept() {
  float limits[3][2] = {};
  // The graph's x, y and z axes, in the order they are set.
  const AxisRow* rowsOfAxes[3] = {&kRows[0], &kRows[2], &kRows[1]};
  for (int axis = 0; axis < 3; ++axis) {
    const AxisRow& r = *rowsOfAxes[axis];
    for (int end = 0; end < 2; ++end) {
      QLineEdit* edit = field(end == 0 ? r.minName : r.maxName);
      bool ok = false;
      limits[axis][end] = edit->text().trimmed().toFloat(&ok);
      if (!ok) {
        PutMessage(QString("The %1 %2 \"%3\" is not a number").arg(r.caption, end == 0 ? "minimum" : "maximum",
                                                                    edit->text()));
        edit->setFocus();
        return;
      }
    }
    if (!(limits[axis][0] < limits[axis][1])) {
      PutMessage(QString("The %1 minimum must be below its maximum").arg(r.caption));
      field(r.minName)->setFocus();
      return;
    }
  }
  if (Q3DSurface* graph = mWindow ? mWindow->graph() : nullptr) {
    graph->axisX()->setRange(limits[0][0], limits[0][1]);
    graph->axisY()->setRange(limits[1][0], limits[1][1]);
    graph->axisZ()->setRange(limits[2][0], limits[2][1]);
    mWindow->UpdateWindow();
  }
  QDialog::accept();
}
