#include "gui/FormWidgets.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <vector>

void SetFormFontSize(QWidget* widget, int size) {
  QFont font = widget->font();
  font.setPixelSize(size);
  widget->setFont(font);
}

QDialogButtonBox* AddOkCancelButtons(QDialog* dialog, int x, int y, int width, int height, int fontSize) {
  auto* box = new QDialogButtonBox(dialog);
  box->setObjectName("buttonBox");
  box->setGeometry(x, y, width, height);
  box->setOrientation(Qt::Horizontal);
  box->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  SetFormFontSize(box, fontSize);
  QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return box;
}

void SetMinimumFieldWidth(QLineEdit* field, const QString& widest) {
  QStyleOptionFrame option;
  option.initFrom(field);
  option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
  const QFontMetrics metrics = field->fontMetrics();
  const QMargins margins = field->textMargins();
  // A line edit keeps two pixels beside its text on either side.
  const QSize text(metrics.horizontalAdvance(widest) + 4 + margins.left() + margins.right(), metrics.height());
  field->setMinimumWidth(field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, field).width());
}

void LetTrailingBlanksShrink(QLabel* label) {
  QString shown = label->text();
  while (!shown.isEmpty() && shown.back().isSpace()) shown.chop(1);
  if (shown.size() == label->text().size() || label->wordWrap()) return;
  // Measured as the label measures its text for its own size.
  const int text = label->fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextExpandTabs, shown).width();
  const QMargins frame = label->contentsMargins();
  label->setMinimumWidth(text + 2 * label->margin() + frame.left() + frame.right());
}

void ShowTextWithin(QLabel* label, const QString& text) {
  const int room = label->contentsRect().width() - 2 * label->margin();
  const QString shown = label->fontMetrics().elidedText(text, Qt::ElideMiddle, room);
  label->setText(shown);
  label->setToolTip(shown == text ? QString() : text);
}

QLineEdit* NamedField(const char* name, const char* text, bool readOnly) {
  auto* field = new QLineEdit(QString::fromUtf8(text));
  field->setObjectName(QString::fromLatin1(name));
  field->setReadOnly(readOnly);
  return field;
}

namespace {

// The widgets that take the keyboard by Tab, in the order of the layout.
void CollectInLayoutOrder(const QLayout* layout, std::vector<QWidget*>& widgets) {
  std::vector<int> order(size_t(layout->count()));
  for (int i = 0; i < layout->count(); ++i) order[size_t(i)] = i;
  if (const auto* grid = qobject_cast<const QGridLayout*>(layout)) {
    auto cell = [grid](int index) {
      int row = 0, column = 0, rows = 0, columns = 0;
      grid->getItemPosition(index, &row, &column, &rows, &columns);
      return std::pair(row, column);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cell(a) < cell(b); });
  }
  for (const int index : order) {
    QLayoutItem* item = layout->itemAt(index);
    if (const QLayout* inner = item->layout()) {
      CollectInLayoutOrder(inner, widgets);
    } else if (QWidget* widget = item->widget()) {
      if (widget->focusPolicy() & Qt::TabFocus) widgets.push_back(widget);
      if (const QLayout* own = widget->layout()) CollectInLayoutOrder(own, widgets);
    }
  }
}

}  // namespace

void TabOrderFollowsLayout(QWidget* form) {
  if (!form || !form->layout()) return;
  std::vector<QWidget*> widgets;
  CollectInLayoutOrder(form->layout(), widgets);
  for (size_t i = 1; i < widgets.size(); ++i) QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}
