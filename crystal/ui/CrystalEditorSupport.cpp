#include "crystal/ui/CrystalEditorSupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QTableWidget>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/drawing/Colors.h"

QColor AtomQColor(const AtomColor& color) {
  CRGBColor rgb;
  rgb.red = color.red;
  rgb.green = color.green;
  rgb.blue = color.blue;
  QColor out;
  ConvertRGBColorToQColor(&rgb, &out);
  return out;
}

void SetAtomColor(AtomColor* color, const QColor& from) {
  QColor source = from;
  CRGBColor rgb;
  ConvertQColorToRGBColor(&source, &rgb);
  color->red = rgb.red;
  color->green = rgb.green;
  color->blue = rgb.blue;
}

QString AtomLabel(const TAtom& atom) {
  return QString::fromLatin1(atom.symbol ? atom.symbol : "") + QString::fromLatin1(atom.tag);
}

FieldRange AtomCoordinateRange(double edge) {
  const double length = edge > 0.0 && std::isfinite(edge) ? edge : 1.0;
  const double reach = std::floor(0.999999 * kFarthestSite / length);
  return FieldRange{-reach, reach};
}

bool ApplyAtomLabel(TAtom* atom, const QString& label) {
  const QByteArray text = label.trimmed().toLatin1();
  const int z = atomno(text.constData());
  if (z < 1 || z > kNumTabulatedElements) return false;
  const char* symbol = chemsymb[z - 1];
  // The symbol spans two letters when the label's first two match it.
  size_t used = 1;
  if (std::strlen(symbol) == 2 && text.size() >= 2 &&
      std::tolower(static_cast<unsigned char>(text[1])) == std::tolower(static_cast<unsigned char>(symbol[1])))
    used = 2;
  atom->symbol = symbol;
  atom->atomicNumber = int16_t(z);
  const QByteArray tag = text.mid(int(used), 4);
  std::memset(atom->tag, 0, sizeof atom->tag);
  std::memcpy(atom->tag, tag.constData(), size_t(tag.size()));
  return true;
}

void CommitTableEdit(QTableWidget* table) {
  if (!table) return;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QString());
  QApplication::sendEvent(table, &press);
}

namespace {

bool RunColorDialog(const QColor& initial, QWidget* parent, QColor* chosen) {
  QColorDialog dialog(initial, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  *chosen = dialog.selectedColor();
  return true;
}

ColorChooser gColorChooser = RunColorDialog;

}  // namespace

bool ChooseColor(const QColor& initial, QWidget* parent, QColor* chosen) {
  return gColorChooser(initial, parent, chosen);
}

void SetColorChooser(ColorChooser chooser) { gColorChooser = chooser ? chooser : RunColorDialog; }
