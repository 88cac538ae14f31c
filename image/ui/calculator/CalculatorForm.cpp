#include "image/ui/calculator/CalculatorForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "image/ui/calculator/CalculatorDisplay.h"

// Mapping order: digits, point, exponent, powers and roots, Fourier and
// statistics, complex parts and combinations, limits, arithmetic, entry,
// functions, stack and angle keys, New, percent, Show, Rad, Deg, Enter.
const CalculatorButtonSpec kCalculatorButtons[68] = {
    {"button0", "0", "cal0"},
    {"button1", "1", "cal1"},
    {"button2", "2", "cal2"},
    {"button3", "3", "cal3"},
    {"button4", "4", "cal4"},
    {"button5", "5", "cal5"},
    {"button6", "6", "cal6"},
    {"button7", "7", "cal7"},
    {"button8", "8", "cal8"},
    {"button9", "9", "cal9"},
    {"buttonPeriod", ".", "cal."},
    {"buttonExp", "Exp", "cexp"},
    {"buttonXpow2", "x**2", "cx2 "},
    {"buttonXpow3", "x**3", "cx3 "},
    {"buttonXpowY", "x ^y", "cxn "},
    {"buttonRoot2", "x**1/2", "c2rt"},
    {"buttonRoot3", "x ^1/3", "c3rt"},
    {"buttonRootN", "x^1/y", "cnrt"},
    {"buttonFFT", "FT", "cfft"},
    {"buttonFFT1", "FT-1", "cift"},
    {"buttonMin", "Min", "cmin"},
    {"buttonMean", "Mean", "cmen"},
    {"buttonMax", "Max", "cmax"},
    {"buttonStdv", "Stdv", "cstd"},
    {"buttonMod", "Mod", "cmod"},
    {"buttonReal", "Real", "crl "},
    {"buttonPhase", "Phase", "cphs"},
    {"buttonImag", "Imag", "cima"},
    {"buttonInten", "Inten.", "mdsq"},
    {"buttonConj", "Conj.", "conj"},
    {"buttonComplexXY", "x + iy", "cxiy"},
    {"buttonEqualsX", "= x", "eqx "},
    {"buttonEqualsComplexXY", "= x + iy", "eqxy"},
    {"buttonXeIY", "x e(iy)", "cxey"},
    {"buttonCeiling", "ceiling", "ceil"},
    {"buttonFloor", "floor", "flor"},
    {"buttonPlus", "+", "cal+"},
    {"buttonMinus", "-", "cal-"},
    {"buttonMultiply", "x", "cal*"},
    {"buttonDivide", "/", "cal/"},
    {"buttonAC", "AC", "caAC"},
    {"buttonC", "C", "calC"},
    {"buttonDrop", "Drop", "Drop"},
    {"buttonFactorial", "x !", "cfct"},
    {"buttonRnd", "Rnd", "crnd"},
    {"buttonInverse", "1 / x", "c1/x"},
    {"buttonSin", "sin", "sin "},
    {"buttonCos", "cos", "cos "},
    {"buttonTan", "tan", "tan "},
    {"buttonSin1", "sin-1", "asin"},
    {"buttonCos1", "cos-1", "acos"},
    {"buttonTan1", "tan-1", "atan"},
    {"buttonLog10", "log10", "lg10"},
    {"buttonLog2", "log2", "log2"},
    {"buttonLogE", "logE", "loge"},
    {"button10x", "10^x", "10x "},
    {"button2x", "2^x", "2x  "},
    {"buttonEx", "e^x", "ex  "},
    {"buttonRoll", "Roll", "roll"},
    {"buttonPlusMinus", "+/-", "c+/-"},
    {"buttonSwap", "Swap", "swap"},
    {"buttonPi", "\xCF\x80", "cpi "},
    {"buttonNew", "New", "cnew"},
    {"buttonPercent", "%", "cal%"},
    {"pushButtonShowImage", "Show Image in Window", "cwin"},
    {"buttonRad", "Rad", "crad"},
    {"buttonDeg", "Deg", "cdeg"},
    {"buttonEnter", "Enter", "Entr"},
};

namespace {

// The form's font. A family that resolves to a symbol font (on Linux
// "Symbol" is a Greek symbol font, not the Mac's text face) is replaced by
// the application's own family; missing families go through Qt's
// substitution.
QFont formFont(const char* family, int points) {
  QFont font(QString::fromLatin1(family));
  font.setPointSize(points);
  const QString resolved = QFontInfo(font).family();
  if (QFontDatabase::writingSystems(resolved).contains(QFontDatabase::Symbol) ||
      !QFontDatabase::writingSystems(resolved).contains(QFontDatabase::Latin)) {
    font = QApplication::font();
    font.setPointSize(points);
  }
  return font;
}

QPushButton* makeButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setMinimumSize(42, 24);
  button->setMaximumSize(80, 80);
  button->setFont(formFont("Symbol", 12));
  return button;
}

QWidget* layoutWidget(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

QGridLayout* grid(QWidget* owner, const char* name) {
  auto* layout = new QGridLayout(owner);
  layout->setObjectName(QString::fromLatin1(name));
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

QGridLayout* innerGrid(const char* name) {
  auto* layout = new QGridLayout();
  layout->setObjectName(QString::fromLatin1(name));
  layout->setSpacing(0);
  return layout;
}

struct Cell {
  const char* name;
  int row, column;
};

void fill(QGridLayout* layout, QWidget* parent, std::initializer_list<Cell> cells) {
  for (const Cell& c : cells) layout->addWidget(makeButton(parent, c.name), c.row, c.column);
}

QSpacerItem* spacer() { return new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

QLabel* label(QWidget* parent, const char* name, const char* text) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// Makes the widget's font smaller, down to 7 points, until the text fits
// into width pixels (the form's widths suit narrower fonts than most).
// Returns whether the font changed.
bool shrinkFontToFit(QWidget* widget, const QString& text, int width) {
  QFont font = widget->font();
  const int points = font.pointSize();
  auto tooWide = [&] {
    return QFontMetrics(font).boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextShowMnemonic, text).width() > width;
  };
  while (font.pointSize() > 7 && tooWide()) font.setPointSize(font.pointSize() - 1);
  if (font.pointSize() == points) return false;
  widget->setFont(font);
  return true;
}

// Sets a label's text, making its font smaller until the text fits the
// label's fixed width.
void fitText(QLabel* label, const QString& text) {
  label->setText(text);
  shrinkFontToFit(label, text, label->width());
}

// The width a push button leaves its caption, inside its frame.
int captionRoom(const QPushButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

} // namespace

void TImageCalculatorForm::setupUi(QMainWindow* window) {
  window->setObjectName(QStringLiteral("TImageCalculator"));
  window->resize(710, 452);
  window->setMinimumSize(710, 452);
  window->setMaximumSize(710, 452);
  window->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  window->setFont(formFont("Symbol", 10));

  centralwidget = new QWidget(window);
  centralwidget->setObjectName(QStringLiteral("centralwidget"));

  // The stack: level labels and the five views, deepest at the top.
  auto* stackBox = new QGroupBox(centralwidget);
  stackBox->setObjectName(QStringLiteral("stackDisplay"));
  stackBox->setGeometry(9, -1, 196, 449);
  QWidget* labels = layoutWidget(stackBox, "layoutWidget", 14, 41, 16, 398);
  auto* labelLayout = new QVBoxLayout(labels);
  labelLayout->setObjectName(QStringLiteral("verticalLayout"));
  labelLayout->setContentsMargins(0, 0, 0, 0);
  const Cell levelLabels[] = {{"label_5", 0, 0}, {"label_4", 0, 0}, {"label_3", 0, 0}, {"label_2", 0, 0}, {"label", 0, 0}};
  for (const Cell& c : levelLabels) labelLayout->addWidget(label(labels, c.name, ""));
  QWidget* views = layoutWidget(stackBox, "layoutWidget_2", 35, 20, 159, 427);
  auto* viewLayout = new QVBoxLayout(views);
  viewLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  viewLayout->setContentsMargins(0, 0, 0, 0);
  viewLayout->setSpacing(0);
  for (int level = 4; level >= 0; --level) {
    auto* view = new TStackElementDisplay(views);
    view->setObjectName(QStringLiteral("stack%1").arg(level));
    view->setMinimumSize(128, 50);
    view->setMaximumSize(150, 70);
    view->setFont(formFont("Symbol", 14));
    viewLayout->addWidget(view);
  }

  // The display, its labels, the selector and New.
  auto* display = new TCalculatorDisplay(centralwidget);
  display->setObjectName(QStringLiteral("display"));
  display->setGeometry(320, 19, 378, 44);
  display->setFrameShape(QFrame::StyledPanel);
  display->setFrameShadow(QFrame::Raised);
  QLabel* input = label(centralwidget, "label_7", "");
  input->setGeometry(261, 30, 42, 27);
  input->setMaximumWidth(100);
  input->setFont(formFont("Symbol", 12));
  QLabel* selectorLabel = label(centralwidget, "label_6", "");
  selectorLabel->setGeometry(226, 78, 96, 16);
  selectorLabel->setMaximumWidth(100);
  selectorLabel->setFont(formFont("Symbol", 12));
  auto* selector = new QComboBox(centralwidget);
  selector->setObjectName(QStringLiteral("imageSelector"));
  selector->setGeometry(322, 66, 297, 40);
  selector->setFont(formFont(".SF NS Text", 13));
  QPushButton* newButton = makeButton(centralwidget, "buttonNew");
  newButton->setGeometry(626, 67, 76, 39);
  newButton->setFont(formFont("Lucida Grande", 12));

  // Fourier and statistics; complex parts; complex combinations and limits.
  QWidget* fourier = layoutWidget(centralwidget, "layoutWidget_3", 220, 117, 150, 73);
  fill(grid(fourier, "gridLayout_3"), fourier,
       {{"buttonFFT", 0, 0}, {"buttonMin", 0, 1}, {"buttonMean", 0, 2}, {"buttonFFT1", 1, 0}, {"buttonMax", 1, 1},
        {"buttonStdv", 1, 2}});
  QWidget* parts = layoutWidget(centralwidget, "layoutWidget_4", 379, 116, 136, 108);
  fill(grid(parts, "gridLayout_4"), parts,
       {{"buttonMod", 0, 0}, {"buttonReal", 0, 1}, {"buttonPhase", 1, 0}, {"buttonImag", 1, 1}, {"buttonInten", 2, 0},
        {"buttonConj", 2, 1}});
  QWidget* complex = layoutWidget(centralwidget, "layoutWidget_6", 525, 117, 179, 74);
  fill(grid(complex, "gridLayout_5"), complex,
       {{"buttonComplexXY", 0, 0}, {"buttonEqualsX", 0, 1}, {"buttonEqualsComplexXY", 0, 2}, {"buttonXeIY", 1, 0},
        {"buttonCeiling", 1, 1}, {"buttonFloor", 1, 2}});
  QPushButton* show = makeButton(centralwidget, "pushButtonShowImage");
  show->setMinimumSize(130, 40);
  show->setMaximumSize(200, 40);
  show->setGeometry(522, 196, 182, 40);

  // Powers and roots, factorial group, stack and angle group.
  QWidget* powers = layoutWidget(centralwidget, "layoutWidget_7", 217, 238, 485, 70);
  auto* powerRow = new QHBoxLayout(powers);
  powerRow->setObjectName(QStringLiteral("horizontalLayout_3"));
  powerRow->setContentsMargins(0, 0, 0, 0);
  powerRow->setSpacing(0);
  QGridLayout* roots = innerGrid("gridLayout_2");
  fill(roots, powers,
       {{"buttonXpow2", 0, 0}, {"buttonXpow3", 0, 1}, {"buttonXpowY", 0, 2}, {"buttonRoot2", 1, 0},
        {"buttonRoot3", 1, 1}, {"buttonRootN", 1, 2}});
  QGridLayout* factorial = innerGrid("gridLayout_7");
  fill(factorial, powers,
       {{"buttonFactorial", 0, 0}, {"buttonRnd", 0, 1}, {"buttonInverse", 1, 0}, {"buttonPercent", 1, 1}});
  factorial->addItem(spacer(), 0, 2, 2, 1);
  QGridLayout* stackKeys = innerGrid("gridLayout_9");
  fill(stackKeys, powers,
       {{"buttonRoll", 0, 0}, {"buttonPlusMinus", 0, 1}, {"buttonRad", 0, 2}, {"buttonSwap", 1, 0},
        {"buttonPi", 1, 1}, {"buttonDeg", 1, 2}});
  powerRow->addLayout(roots);
  powerRow->addItem(spacer());
  powerRow->addLayout(factorial);
  powerRow->addLayout(stackKeys);

  // Digits, arithmetic and entry, functions.
  QWidget* keys = layoutWidget(centralwidget, "layoutWidget_5", 219, 314, 486, 128);
  auto* keyRow = new QHBoxLayout(keys);
  keyRow->setObjectName(QStringLiteral("horizontalLayout_2"));
  keyRow->setContentsMargins(0, 0, 0, 0);
  keyRow->setSpacing(0);
  QGridLayout* digits = innerGrid("gridLayout");
  fill(digits, keys,
       {{"button7", 0, 0}, {"button8", 0, 1}, {"button9", 0, 2}, {"button4", 1, 0}, {"button5", 1, 1},
        {"button6", 1, 2}, {"button1", 2, 0}, {"button2", 2, 1}, {"button3", 2, 2}, {"button0", 3, 0},
        {"buttonPeriod", 3, 1}, {"buttonExp", 3, 2}});
  QGridLayout* arithmetic = innerGrid("gridLayout_6");
  fill(arithmetic, keys,
       {{"buttonPlus", 0, 0}, {"buttonAC", 0, 1}, {"buttonMinus", 1, 0}, {"buttonC", 1, 1},
        {"buttonMultiply", 2, 0}, {"buttonDrop", 2, 1}, {"buttonDivide", 3, 0}, {"buttonEnter", 3, 1}});
  QGridLayout* functions = innerGrid("gridLayout_8");
  fill(functions, keys,
       {{"buttonSin", 0, 0}, {"buttonCos", 0, 1}, {"buttonTan", 0, 2}, {"buttonSin1", 1, 0}, {"buttonCos1", 1, 1},
        {"buttonTan1", 1, 2}, {"buttonLog10", 2, 0}, {"buttonLog2", 2, 1}, {"buttonLogE", 2, 2},
        {"button10x", 3, 0}, {"button2x", 3, 1}, {"buttonEx", 3, 2}});
  keyRow->addLayout(digits);
  keyRow->addItem(spacer());
  keyRow->addLayout(arithmetic);
  keyRow->addItem(spacer());
  keyRow->addLayout(functions);

  for (const char* name : {"button0", "button1", "button2", "button3", "button4", "button5", "button6", "button7",
                           "button8", "button9", "buttonExp"})
    centralwidget->findChild<QPushButton*>(QString::fromLatin1(name))->setMinimumSize(40, 20);
  for (const char* name : {"buttonPlus", "buttonMinus", "buttonMultiply", "buttonDivide"})
    centralwidget->findChild<QPushButton*>(QString::fromLatin1(name))->setFont(formFont("Symbol", 14));
  centralwidget->findChild<QPushButton*>(QStringLiteral("buttonEx"))->setFont(formFont("Lucida Grande", 12));
  for (const char* name : {"buttonRad", "buttonDeg"})
    centralwidget->findChild<QPushButton*>(QString::fromLatin1(name))->setCheckable(true);

  window->setCentralWidget(centralwidget);
  retranslateUi(window);
}

void TImageCalculatorForm::retranslateUi(QMainWindow* window) {
  window->setWindowTitle(QStringLiteral("Image Calculator"));
  for (const CalculatorButtonSpec& spec : kCalculatorButtons)
    if (auto* button = centralwidget->findChild<QPushButton*>(QString::fromLatin1(spec.name)))
      button->setText(QString::fromUtf8(spec.caption));
  const Cell levelTexts[] = {{"label_5", 4, 0}, {"label_4", 3, 0}, {"label_3", 2, 0}, {"label_2", 1, 0}, {"label", 0, 0}};
  const char* texts[] = {"x:", "y:", "2:", "3:", "4:"};
  for (const Cell& c : levelTexts)
    if (auto* l = centralwidget->findChild<QLabel*>(QString::fromLatin1(c.name))) l->setText(QString::fromLatin1(texts[c.row]));
  if (auto* box = centralwidget->findChild<QGroupBox*>(QStringLiteral("stackDisplay"))) box->setTitle(QStringLiteral("Stack"));
  if (auto* l = centralwidget->findChild<QLabel*>(QStringLiteral("label_7"))) fitText(l, QStringLiteral("Input:"));
  if (auto* l = centralwidget->findChild<QLabel*>(QStringLiteral("label_6")))
    fitText(l, QStringLiteral("Image Selector:"));
}

void TImageCalculatorForm::fitButtonCaptions() {
  // A smaller caption may let its column of the grid narrow in turn, so the
  // layouts are settled again until no font changes.
  for (int pass = 0; pass < 4; ++pass) {
    for (QLayout* layout : centralwidget->findChildren<QLayout*>()) layout->activate();
    bool changed = false;
    for (QPushButton* button : centralwidget->findChildren<QPushButton*>())
      changed |= shrinkFontToFit(button, button->text(), captionRoom(button));
    if (!changed) return;
  }
}
