#include "crystal/ui/TPeriodicTableDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>

#include "crystal/Atoms.h"

namespace {

constexpr QPoint kPictureOrigin(8, 12);
constexpr int kBoxWidth = 24;
constexpr int kBoxHeight = 27;
constexpr int kColumnX[18] = {12, 38, 66, 92, 118, 146, 174, 200, 226, 254, 280, 308, 336, 362, 388, 416, 442, 470};

enum Row { kPeriod1, kPeriod2, kPeriod3, kPeriod4, kPeriod5, kPeriod6, kPeriod7, kLanthanides, kActinides };
constexpr int kRowY[9] = {16, 46, 74, 104, 132, 162, 192, 226, 260};

// Period row and group column (1-based) of element z.
void Place(int z, int* row, int* column) {
  if (z == 1) { *row = kPeriod1; *column = 1; return; }
  if (z == 2) { *row = kPeriod1; *column = 18; return; }
  if (z <= 10) { *row = kPeriod2; *column = z <= 4 ? z - 2 : z + 8; return; }
  if (z <= 18) { *row = kPeriod3; *column = z <= 12 ? z - 10 : z; return; }
  if (z <= 36) { *row = kPeriod4; *column = z - 18; return; }
  if (z <= 54) { *row = kPeriod5; *column = z - 36; return; }
  if (z <= 56) { *row = kPeriod6; *column = z - 54; return; }
  if (z <= 70) { *row = kLanthanides; *column = z - 53; return; }
  if (z <= 86) { *row = kPeriod6; *column = z - 68; return; }
  if (z <= 88) { *row = kPeriod7; *column = z - 86; return; }
  *row = kActinides;
  *column = z - 85;
}

}  // namespace

// ---- TElementFrame ----

TElementFrame::TElementFrame(QWidget* parent) : QFrame(parent) {}

void TElementFrame::mousePressEvent(QMouseEvent*) { Q_EMIT frameClicked(); }

void TElementFrame::paintEvent(QPaintEvent*) {
  if (!selected) return;
  QPainter painter(this);
  painter.setPen(QPen(Qt::red, 2));
  // The frame's rectangle shrunk by a pixel on each side.
  painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

// ---- TPeriodicTableDialog ----

QRect TPeriodicTableDialog::ElementBox(int z) {
  if (z < 1 || z > kNumTabulatedElements) return {};
  int row = 0, column = 1;
  Place(z, &row, &column);
  int x = kColumnX[column - 1];
  // The actinide boxes of the picture sit a pixel off the column edges.
  if (z == 90) x = 119;
  if (z == 92) x = 173;
  return QRect(x, kRowY[row], kBoxWidth, kBoxHeight);
}

QPixmap TPeriodicTableDialog::TablePicture() {
  QPixmap picture(491, 280);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing, false);
  QFont symbolFont = painter.font();
  symbolFont.setPixelSize(11);
  symbolFont.setBold(true);
  QFont numberFont = painter.font();
  numberFont.setPixelSize(7);
  for (int z = 1; z <= kNumTabulatedElements; ++z) {
    const QRect box = ElementBox(z).translated(-kPictureOrigin);
    int row = 0, column = 0;
    Place(z, &row, &column);
    QColor fill(0xE8, 0xF0, 0xFF);
    if (row == kLanthanides || row == kActinides) fill = QColor(0xFF, 0xF2, 0xDC);
    else if (column <= 2) fill = QColor(0xFF, 0xE4, 0xE1);
    else if (column >= 13) fill = QColor(0xE4, 0xF7, 0xE4);
    painter.fillRect(box, fill);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.setFont(numberFont);
    painter.drawText(box.adjusted(2, 1, -1, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(z));
    painter.setFont(symbolFont);
    painter.drawText(box.adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignVCenter, QString::fromLatin1(chemsymb[z - 1]));
  }
  return picture;
}

TPeriodicTableDialog::TPeriodicTableDialog(int atomicNumber, QWidget* parent)
    : QDialog(parent), elementNumber(atomicNumber) {
  setObjectName(QStringLiteral("TPeriodicTableDialog"));
  setWindowTitle(tr("Periodic Table"));
  setFixedSize(508, 335);
  auto* label = new QLabel(this);
  label->setObjectName(QStringLiteral("label"));
  label->setGeometry(QRect(kPictureOrigin, QSize(491, 280)));
  label->setPixmap(TablePicture());
  for (int z = 1; z <= kNumTabulatedElements; ++z) {
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("frame_%1").arg(z));
    box->setGeometry(ElementBox(z));
    box->setFrameShape(QFrame::StyledPanel);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  buttons->setGeometry(300, 298, 200, 32);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  for (int z = 1; z <= kNumTabulatedElements; ++z) {
    auto* box = findChild<QFrame*>(QStringLiteral("frame_%1").arg(z));
    if (!box) continue;
    auto* frame = new TElementFrame(this);
    frame->setObjectName(QStringLiteral("widget_%1").arg(z));
    frame->setGeometry(box->geometry());
    frame->raise();
    connect(frame, &TElementFrame::frameClicked, this, &TPeriodicTableDialog::selectElement);
    if (z == elementNumber) {
      frame->selected = true;
      mCurrentFrame = frame;
    }
  }
}

void TPeriodicTableDialog::selectElement() {
  auto* frame = qobject_cast<TElementFrame*>(sender());
  if (!frame || frame == mCurrentFrame) return;
  if (mCurrentFrame) {
    mCurrentFrame->selected = false;
    mCurrentFrame->update();
  }
  bool ok = false;
  const int z = frame->objectName().mid(int(qstrlen("widget_"))).toInt(&ok);
  elementNumber = ok ? z : 0;
  frame->selected = true;
  mCurrentFrame = frame;
  frame->update();
  update();
}

void TPeriodicTableDialog::paintEvent(QPaintEvent* event) { QDialog::paintEvent(event); }
