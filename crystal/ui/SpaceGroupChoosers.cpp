#include "crystal/ui/SpaceGroupChoosers.h"

#include <memory>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "core/numeric/Messages.h"
#include "crystal/Atoms.h"
#include "crystal/ui/TClickableMap.h"

namespace {

constexpr int kCellWidth = 57;
constexpr int kCellHeight = 23;

// One piece of a symbol as printed: a screw axis's second digit is set
// lower and smaller, a rotoinversion digit carries a bar.
struct SymbolGlyph {
  QChar character;
  bool subscript = false;
  bool overbar = false;
};

QList<QList<SymbolGlyph>> SymbolGlyphs(const char* symbol) {
  QList<QList<SymbolGlyph>> tokens;
  for (const QString& token : QString::fromLatin1(symbol).split(' ', Qt::SkipEmptyParts)) {
    QList<SymbolGlyph> glyphs;
    bool bar = false;
    for (int i = 0; i < token.size(); ++i) {
      const QChar c = token[i];
      if (c == '-') {
        bar = true;
        continue;
      }
      SymbolGlyph glyph{c, false, bar};
      bar = false;
      if (c.isDigit() && i > 0 && token[i - 1].isDigit()) glyph.subscript = true;
      glyphs.append(glyph);
    }
    tokens.append(glyphs);
  }
  return tokens;
}

void DrawSymbol(QPainter& painter, const QRect& cell, const char* symbol) {
  const QList<QList<SymbolGlyph>> tokens = SymbolGlyphs(symbol);
  // The symbol in 12-pixel letters with 3 pixels between its parts, or
  // tighter when that does not fit the cell.
  QFont normal = painter.font();
  QFont small = normal;
  int kGap = 3;
  int width = 0;
  for (const auto& [size, gap] : {std::pair{12, 3}, std::pair{11, 2}, std::pair{10, 1}}) {
    normal.setPixelSize(size);
    small.setPixelSize(size - 3);
    kGap = gap;
    const QFontMetrics normalMetrics(normal), smallMetrics(small);
    width = 0;
    for (int t = 0; t < tokens.size(); ++t) {
      if (t > 0) width += kGap;
      for (const SymbolGlyph& g : tokens[t])
        width += (g.subscript ? smallMetrics : normalMetrics).horizontalAdvance(g.character);
    }
    if (width <= cell.width() - 4) break;
  }
  const QFontMetrics normalMetrics(normal), smallMetrics(small);
  int x = cell.left() + (cell.width() - width) / 2;
  const int baseline = cell.top() + (cell.height() + normalMetrics.ascent() - normalMetrics.descent()) / 2;
  for (int t = 0; t < tokens.size(); ++t) {
    if (t > 0) x += kGap;
    for (const SymbolGlyph& g : tokens[t]) {
      const QFontMetrics& metrics = g.subscript ? smallMetrics : normalMetrics;
      QFont font = g.subscript ? small : normal;
      font.setItalic(g.character.isLetter() && t > 0);
      painter.setFont(font);
      const int y = g.subscript ? baseline + 3 : baseline;
      painter.drawText(x, y, QString(g.character));
      const int advance = metrics.horizontalAdvance(g.character);
      if (g.overbar) {
        const int barY = y - normalMetrics.ascent() + 1;
        painter.drawLine(x, barY, x + advance - 1, barY);
      }
      x += advance;
    }
  }
}

}  // namespace

QPixmap SpaceGroupMapPicture(int first, int count, const SpaceGroupMapGeometry& grid) {
  const int width = grid.origin.x() * 2 + grid.columns * kCellWidth;
  const int height = grid.origin.y() * 2 + grid.rows * kCellHeight;
  QPixmap picture(width, height);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (int index = 0; index < grid.columns * grid.rows; ++index) {
    const QRect cell(grid.origin.x() + (index % grid.columns) * kCellWidth,
                     grid.origin.y() + (index / grid.columns) * kCellHeight, kCellWidth, kCellHeight);
    painter.setPen(QColor(0xC8, 0xC8, 0xC8));
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    const int number = first + index;
    if (index >= count || number < 1 || number > 230) continue;
    painter.setPen(Qt::black);
    DrawSymbol(painter, cell, gSpaceGroupSymbol[number - 1]);
  }
  return picture;
}

TSpaceGroupChooser::TSpaceGroupChooser(int first, int count, const SpaceGroupMapGeometry& grid, int start,
                                       const char* option, bool startSetting, bool optionOnOwnLine, QWidget* parent)
    : QDialog(parent), mFirst(first), mCount(count) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(tr("Dialog"));
  spaceGroupNumber = start;

  // The map at the top, as large as its picture.
  mMap = new TClickableMap(this);
  mMap->setObjectName(QStringLiteral("mapLabel"));
  const QPixmap picture = SpaceGroupMapPicture(first, count, grid);
  mMap->setPixmap(picture);
  mMap->setGeometry(0, 0, picture.width(), picture.height());
  int y = picture.height() + 4;

  auto* numberRow = new QWidget(this);
  numberRow->setObjectName(QStringLiteral("layoutWidget"));
  auto* row = new QHBoxLayout(numberRow);
  row->setObjectName(optionOnOwnLine ? QStringLiteral("horizontalLayout") : QStringLiteral("horizontalLayout_7"));
  row->setContentsMargins(0, 0, 0, 0);
  if (option) {
    mSettingBox = new QCheckBox(tr(option), this);
    mSettingBox->setObjectName(QStringLiteral("secondSetting"));
    mSettingBox->setChecked(startSetting);
    if (optionOnOwnLine) {
      mSettingBox->setGeometry(8, y, picture.width() - 16, 20);
      y += 24;
    } else {
      mSettingBox->setParent(numberRow);
      row->addWidget(mSettingBox);
      row->addStretch();
    }
  }
  auto* label = new QLabel(tr("Space Group # (International Tables)"), numberRow);
  label->setObjectName(QStringLiteral("label_2"));
  mNumberField = new QLineEdit(numberRow);
  mNumberField->setObjectName(QStringLiteral("lineEdit"));
  mNumberField->setMaximumWidth(70);
  // No validator: one would drop the keys of a number beyond its range
  // (999 would become 99); OK refuses such a number with its range.
  mNumberField->setText(QString::number(spaceGroupNumber));
  if (!option || optionOnOwnLine) row->addStretch();
  row->addWidget(label);
  row->addWidget(mNumberField);
  numberRow->setGeometry(8, y, std::max(picture.width(), 300) - 16, 26);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TSpaceGroupChooser::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  mButtons = buttons;

  mMap->cellWidth = kCellWidth;
  mMap->cellHeight = kCellHeight;
  mMap->originX = grid.origin.x();
  mMap->originY = grid.origin.y();
  mMap->numItems = count;
  mMap->numRows = grid.rows;
  mMap->numColumns = grid.columns;
  connect(mMap, &TClickableMap::clicked, this, &TSpaceGroupChooser::chooseSpaceGroup);
  ShowSelection();
  connect(mNumberField, &QLineEdit::textChanged, this, &TSpaceGroupChooser::spaceGroupEdited);
}

void TSpaceGroupChooser::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The button box keeps to the bottom right corner.
  const QSize hint = mButtons->sizeHint();
  mButtons->setGeometry(width() - hint.width() - 8, height() - hint.height() - 6, hint.width(), hint.height());
}

void TSpaceGroupChooser::ShowSelection() {
  mMap->selectedIndex = spaceGroupNumber - mFirst;
  mMap->update();
}

void TSpaceGroupChooser::accept() {
  bool ok = false;
  const int number = mNumberField->text().trimmed().toInt(&ok, 10);
  if (!ok || number < mFirst || number >= mFirst + mCount) {
    PutMessage(QStringLiteral("Give a space group number from %1 to %2.").arg(mFirst).arg(mFirst + mCount - 1));
    return;
  }
  QDialog::accept();
}

bool TSpaceGroupChooser::secondSetting() const { return mSettingBox && mSettingBox->isChecked(); }

void TSpaceGroupChooser::chooseSpaceGroup(int index) {
  if (index < 0 || index >= mCount || mFirst + index == spaceGroupNumber) return;
  spaceGroupNumber = mFirst + index;
  ShowSelection();
  mNumberField->setText(QString::number(spaceGroupNumber));
}

void TSpaceGroupChooser::spaceGroupEdited(const QString& text) {
  bool ok = false;
  const int number = text.toInt(&ok, 10);
  if (!ok || number < mFirst || number >= mFirst + mCount || number == spaceGroupNumber) return;
  spaceGroupNumber = number;
  ShowSelection();
}

TMonoclinicSpacegroupDialog::TMonoclinicSpacegroupDialog(int number, QWidget* parent)
    : TSpaceGroupChooser(1, 15, {5, 3, QPoint(6, 6)}, number, nullptr, false, false, parent) {
  resize(327, 180);
}

TOrthorhombicSpacegroupDialog::TOrthorhombicSpacegroupDialog(int number, bool setting, QWidget* parent)
    : TSpaceGroupChooser(16, 59, {10, 6, QPoint(6, 6)}, number, " 2'nd Setting", setting, false, parent) {
  resize(611, 240);
}

TTetragonalSpacegroupDialog::TTetragonalSpacegroupDialog(int number, bool setting, QWidget* parent)
    : TSpaceGroupChooser(75, 68, {10, 7, QPoint(6, 6)}, number, " 2'nd Setting", setting, false, parent) {
  resize(608, 262);
}

TTrigonalSpacegroupDialog::TTrigonalSpacegroupDialog(int number, bool rhombohedral, QWidget* parent)
    : TSpaceGroupChooser(143, 25, {5, 5, QPoint(6, 6)}, number, " Rhombohedral Axes", rhombohedral, true, parent) {
  resize(324, 238);
}

THexagonalSpacegroupDialog::THexagonalSpacegroupDialog(int number, QWidget* parent)
    : TSpaceGroupChooser(168, 27, {5, 6, QPoint(6, 6)}, number, nullptr, false, false, parent) {
  setWindowTitle(tr("Choose Spacegroup"));
  resize(320, 231);
}

TCubicSpacegroupDialog::TCubicSpacegroupDialog(int number, bool setting, QWidget* parent)
    : TSpaceGroupChooser(195, 36, {8, 5, QPoint(4, 6)}, number, " 2'nd Setting", setting, false, parent) {
  resize(488, 214);
}

bool RunSpaceGroupChooser(int system, QPoint topLeft, QWidget* parent, int* number, bool* secondSetting) {
  static const int first[6] = {1, 16, 75, 143, 168, 195};
  static const int last[6] = {15, 74, 142, 167, 194, 230};
  if (system < 0 || system > 5) return false;
  const bool inRange = *number >= first[system] && *number <= last[system];
  const int start = inRange ? *number : first[system];
  const bool setting = inRange && *secondSetting;
  std::unique_ptr<TSpaceGroupChooser> chooser;
  switch (system) {
    case 0: chooser = std::make_unique<TMonoclinicSpacegroupDialog>(start, parent); break;
    case 1: chooser = std::make_unique<TOrthorhombicSpacegroupDialog>(start, setting, parent); break;
    case 2: chooser = std::make_unique<TTetragonalSpacegroupDialog>(start, setting, parent); break;
    case 3: chooser = std::make_unique<TTrigonalSpacegroupDialog>(start, setting, parent); break;
    case 4: chooser = std::make_unique<THexagonalSpacegroupDialog>(start, parent); break;
    default: chooser = std::make_unique<TCubicSpacegroupDialog>(start, setting, parent); break;
  }
  chooser->move(topLeft);
  if (chooser->exec() != QDialog::Accepted) return false;
  *number = chooser->spaceGroupNumber;
  if (system != 0 && system != 4) *secondSetting = chooser->secondSetting();
  return true;
}
