#include "tests/support/ClippedTexts.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// The text as a button draws it: "&x" shows "x", "&&" shows "&".
QString WithoutMnemonic(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// Each line without the blanks at its end, which take no visible room.
QString WithoutTrailingBlanks(const QString& text) {
  QStringList lines = text.split('\n');
  for (QString& line : lines) {
    qsizetype end = line.size();
    while (end > 0 && line[end - 1].isSpace()) --end;
    line.truncate(end);
  }
  return lines.join('\n');
}

// The size of plain text in the font, broken at words to fit width when
// wrapping (a word wider than the width sticks out).
QSize PlainTextSize(const QFontMetrics& metrics, const QString& text, bool wrap, int width) {
  const int flags = Qt::TextExpandTabs | (wrap ? Qt::TextWordWrap : 0);
  return metrics.boundingRect(QRect(0, 0, wrap ? std::max(width, 1) : 1 << 20, 1 << 20), flags, text).size();
}

// The part of the widget that its ancestors up to root leave on screen, in
// the widget's coordinates. Contents of a scroll area are meant to extend
// past its viewport.
QRect VisibleRect(const QWidget* widget, const QWidget* root) {
  QRect visible = widget->rect();
  for (const QWidget* w = widget; w != root && !w->isWindow(); w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    if (parent == nullptr) break;
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    if (area && area->viewport() == parent) break;
    visible &= QRect(widget->mapFrom(parent, QPoint(0, 0)), parent->size());
  }
  return visible;
}

class Finder {
public:
  explicit Finder(const QWidget* root, bool widthsOnly = false) : mRoot(root), mWidthsOnly(widthsOnly) {}

  void check(const QWidget* widget) {
    mVisible = VisibleRect(widget, mRoot);
    if (auto* label = qobject_cast<const QLabel*>(widget)) checkLabel(label);
    else if (auto* push = qobject_cast<const QPushButton*>(widget)) checkPushButton(push);
    else if (auto* check = qobject_cast<const QCheckBox*>(widget)) checkIndicatorButton(check, QStyle::SE_CheckBoxContents);
    else if (auto* radio = qobject_cast<const QRadioButton*>(widget))
      checkIndicatorButton(radio, QStyle::SE_RadioButtonContents);
    else if (auto* tool = qobject_cast<const QToolButton*>(widget)) checkToolButton(tool);
    else if (auto* box = qobject_cast<const QGroupBox*>(widget)) checkGroupBox(box);
    else if (auto* edit = qobject_cast<const QLineEdit*>(widget)) checkLineEdit(edit);
    else if (auto* combo = qobject_cast<const QComboBox*>(widget)) checkComboBox(combo);
  }

  // Notes each text that lies under another widget: one that neither holds
  // it nor is held by it and draws over the text's place (a label or a
  // group box by its text, a plain container not at all, any other widget by
  // its whole visible rectangle). Call it after check has seen every widget.
  void findCovered(const QList<const QWidget*>& shown) {
    for (qsizetype i = 0; i < mTexts.size(); ++i) {
      const Text& text = mTexts[i];
      for (const QWidget* other : shown) {
        if (other == text.widget || other->isAncestorOf(text.widget) || text.widget->isAncestorOf(other)) continue;
        const qsizetype otherText = indexOfText(other);
        // Two texts over each other are one fault, named once.
        if (otherText >= 0 && otherText < i) continue;
        const QRect drawn = otherText >= 0 ? mTexts[otherText].place : drawnPlace(other, shown);
        if (!drawn.intersects(text.place)) continue;
        found << QStringLiteral("%1 \"%2\" \"%3\": lies under %4 \"%5\"")
                     .arg(className(text.widget), text.widget->objectName(), text.text, className(other),
                          other->objectName());
      }
    }
  }

  QStringList found;

private:
  struct Text {
    const QWidget* widget;
    QString text;
    QRect place; // in the window's coordinates
  };

  static QString className(const QWidget* widget) { return QString::fromLatin1(widget->metaObject()->className()); }

  qsizetype indexOfText(const QWidget* widget) const {
    for (qsizetype i = 0; i < mTexts.size(); ++i)
      if (mTexts[i].widget == widget) return i;
    return -1;
  }

  // Where a widget without a checked text draws, in the window's
  // coordinates: its whole visible rectangle when it has no shown children
  // (or fills its background, or is a spin or combo box); nothing for
  // containers, frameless frames, labels and group boxes without a text.
  QRect drawnPlace(const QWidget* widget, const QList<const QWidget*>& shown) const {
    if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QGroupBox*>(widget)) return {};
    const auto* frame = qobject_cast<const QFrame*>(widget);
    if (frame && frame->metaObject() == &QFrame::staticMetaObject && frame->frameShape() == QFrame::NoFrame) return {};
    const bool leaf = std::none_of(shown.begin(), shown.end(), [widget](const QWidget* w) { return w->parentWidget() == widget; });
    const bool draws = leaf || widget->autoFillBackground() || qobject_cast<const QAbstractSpinBox*>(widget) ||
                       qobject_cast<const QComboBox*>(widget);
    if (!draws) return {};
    return VisibleRect(widget, mRoot).translated(widget->mapTo(widget->window(), QPoint(0, 0)));
  }

  // Notes the text when its size does not fit into room (widget
  // coordinates), which is first cut to the visible part of the widget, and
  // keeps the place where the text is drawn, aligned in the room.
  void compare(const QWidget* widget, const QString& text, QSize needed, QRect room,
               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    room &= mVisible;
    const QRect place = QStyle::alignedRect(Qt::LeftToRight, alignment, needed.boundedTo(room.size()), room);
    mTexts.push_back({widget, text, place.translated(widget->mapTo(widget->window(), QPoint(0, 0)))});
    if (needed.width() <= room.width() && (mWidthsOnly || needed.height() <= room.height())) return;
    found << QStringLiteral("%1 \"%2\" \"%3\": needs %4 x %5, has %6 x %7")
                 .arg(className(widget), widget->objectName(), text)
                 .arg(needed.width())
                 .arg(needed.height())
                 .arg(std::max(room.width(), 0))
                 .arg(std::max(room.height(), 0));
  }

  void checkLabel(const QLabel* label) {
    // A label with a buddy shows "&x" as an underlined "x".
    const QString text = WithoutTrailingBlanks(label->buddy() ? WithoutMnemonic(label->text()) : label->text());
    if (text.isEmpty()) return;
    const QFontMetrics metrics = label->fontMetrics();
    int indent = label->indent();
    if (indent < 0) indent = label->frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    const int margin = label->margin();
    QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    room.setWidth(room.width() - indent);
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    QSize needed;
    if (rich) {
      QTextDocument document;
      document.setDefaultFont(label->font());
      document.setDocumentMargin(0);
      document.setHtml(label->text());
      if (label->wordWrap()) document.setTextWidth(room.width());
      needed = QSize(int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())));
    } else {
      needed = PlainTextSize(metrics, text, label->wordWrap(), room.width());
    }
    compare(label, text, needed, room, label->alignment());
  }

  // The room of a button's text beside its icon.
  static QSize TextAndIcon(const QAbstractButton* button, const QString& text) {
    QSize needed = PlainTextSize(button->fontMetrics(), text, false, 0);
    if (!button->icon().isNull()) needed.rwidth() += button->iconSize().width() + 4;
    return needed;
  }

  static QStyleOptionButton ButtonOption(const QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    return option;
  }

  void checkPushButton(const QPushButton* button) {
    const QString text = WithoutTrailingBlanks(WithoutMnemonic(button->text()));
    if (text.isEmpty()) return;
    QStyleOptionButton option = ButtonOption(button);
    if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    compare(button, text, TextAndIcon(button, text), room, Qt::AlignCenter);
  }

  void checkIndicatorButton(const QAbstractButton* button, QStyle::SubElement contents) {
    const QString text = WithoutTrailingBlanks(WithoutMnemonic(button->text()));
    if (text.isEmpty()) return;
    const QStyleOptionButton option = ButtonOption(button);
    const QRect room = button->style()->subElementRect(contents, &option, button);
    compare(button, text, TextAndIcon(button, text), room);
  }

  void checkToolButton(const QToolButton* button) {
    const QString text = WithoutTrailingBlanks(WithoutMnemonic(button->text()));
    const Qt::ToolButtonStyle style = button->toolButtonStyle();
    const bool iconShown = !button->icon().isNull() && style != Qt::ToolButtonTextOnly;
    const bool textShown = style != Qt::ToolButtonIconOnly || button->icon().isNull();
    if (text.isEmpty() || !textShown) return;
    QSize needed = PlainTextSize(button->fontMetrics(), text, false, 0);
    if (iconShown && style == Qt::ToolButtonTextBesideIcon) needed.rwidth() += button->iconSize().width() + 4;
    if (iconShown && style == Qt::ToolButtonTextUnderIcon) needed.rheight() += button->iconSize().height() + 4;
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    compare(button, text, needed, button->rect().adjusted(frame, frame, -frame, -frame), Qt::AlignCenter);
  }

  void checkGroupBox(const QGroupBox* box) {
    const QString text = WithoutTrailingBlanks(WithoutMnemonic(box->title()));
    if (text.isEmpty()) return;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat()) option.features |= QStyleOptionFrame::Flat;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The title runs from the label's left edge; the box's own edges bound it.
    const QSize needed = PlainTextSize(box->fontMetrics(), text, false, 0);
    compare(box, text, needed, QRect(label.left(), label.top(), box->width() - label.left(), label.height()));
  }

  void checkLineEdit(const QLineEdit* edit) {
    const QString text = edit->displayText();
    if (text.isEmpty()) return;
    // Widths alone: a field of text (a name, a path) scrolls its text, a
    // number field shows its number whole.
    bool number = false;
    text.trimmed().toDouble(&number);
    if (mWidthsOnly && !number) return;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.state |= QStyle::State_Sunken;
    // The edit keeps two pixels on either side of its text, one above and below.
    const QRect room = edit->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                           .marginsRemoved(edit->textMargins())
                           .adjusted(2, 1, -2, -1);
    const QFontMetrics metrics = edit->fontMetrics();
    compare(edit, text, QSize(metrics.horizontalAdvance(text), metrics.height()), room, edit->alignment());
  }

public:
  static QRect LineEditTextRoom(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.state |= QStyle::State_Sunken;
    return edit->style()
        ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
        .marginsRemoved(edit->textMargins())
        .adjusted(2, 1, -2, -1);
  }

private:

  void checkComboBox(const QComboBox* combo) {
    const QString text = WithoutTrailingBlanks(combo->currentText());
    if (text.isEmpty() || combo->isEditable()) return; // an editable box shows its text in a line edit
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.currentText = combo->currentText();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    QSize needed = PlainTextSize(combo->fontMetrics(), text, false, 0);
    if (!combo->itemIcon(combo->currentIndex()).isNull()) needed.rwidth() += combo->iconSize().width() + 4;
    compare(combo, text, needed, room);
  }

  const QWidget* mRoot;
  bool mWidthsOnly;
  QRect mVisible;
  QList<Text> mTexts;
};

} // namespace

namespace {

QList<const QWidget*> ShownWidgets(const QWidget* root) {
  QList<const QWidget*> shown{root};
  for (const QWidget* child : root->findChildren<QWidget*>()) {
    // Popups and other windows of their own are not part of this one.
    if (child->window() == root->window() && child->isVisibleTo(root)) shown << child;
  }
  return shown;
}

} // namespace

std::string TextsWiderThanTheirRoom(const QWidget* root) {
  Finder finder(root, true);
  for (const QWidget* widget : ShownWidgets(root)) finder.check(widget);
  return finder.found.join('\n').toStdString();
}

std::string ClippedTexts(const QWidget* root) {
  Finder finder(root);
  const QList<const QWidget*> shown = ShownWidgets(root);
  for (const QWidget* widget : shown) finder.check(widget);
  finder.findCovered(shown);
  return finder.found.join('\n').toStdString();
}

namespace {

// The widest text the field's validator takes, empty when it has none that
// bounds its values.
QString WidestValidValue(const QLineEdit* edit) {
  constexpr double kOpen = 1e9;
  QStringList candidates;
  if (auto* whole = qobject_cast<const QIntValidator*>(edit->validator())) {
    if (std::abs(double(whole->bottom())) < kOpen) candidates << QString::number(whole->bottom());
    if (std::abs(double(whole->top())) < kOpen) candidates << QString::number(whole->top());
  } else if (auto* real = qobject_cast<const QDoubleValidator*>(edit->validator())) {
    const int decimals = std::min(real->decimals(), 12);
    for (double end : {real->bottom(), real->top()})
      if (std::abs(end) < kOpen) candidates << QString::number(end, 'f', decimals);
  }
  QString widest;
  const QFontMetrics metrics = edit->fontMetrics();
  for (const QString& text : candidates)
    if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) widest = text;
  return widest;
}

// The widest item of an editable combo box whose field the edit is.
QString WidestChoice(const QLineEdit* edit) {
  const auto* combo = qobject_cast<const QComboBox*>(edit->parentWidget());
  if (!combo || combo->lineEdit() != edit) return {};
  QString widest;
  const QFontMetrics metrics = edit->fontMetrics();
  for (int i = 0; i < combo->count(); ++i)
    if (metrics.horizontalAdvance(combo->itemText(i)) > metrics.horizontalAdvance(widest)) widest = combo->itemText(i);
  return widest;
}

} // namespace

std::string FieldsNarrowerThanTheirValues(const QWidget* root) {
  QStringList found;
  for (const QLineEdit* edit : root->findChildren<QLineEdit*>()) {
    if (edit->window() != root->window() || !edit->isVisibleTo(root)) continue;
    const QString widest = edit->validator() ? WidestValidValue(edit) : WidestChoice(edit);
    if (widest.isEmpty()) continue;
    const int needed = edit->fontMetrics().horizontalAdvance(widest);
    const int room = Finder::LineEditTextRoom(edit).width();
    if (needed <= room) continue;
    found << QStringLiteral("QLineEdit \"%1\" takes \"%2\": needs %3, has %4")
                 .arg(edit->objectName(), widest)
                 .arg(needed)
                 .arg(room);
  }
  return found.join('\n').toStdString();
}
