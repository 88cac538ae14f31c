#include "simulation/ui/windows/TNonLinearImagingWindow.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalMapper>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gui/ButtonGate.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "crystal/TCrystal.h"
#include "image/microscope/TMicroscope.h"
#include "image/microscope/TransferFunction.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/specimen/TSpecimen.h"

namespace {

// The parameter rows: selection button, value field, step field, how the
// value is stored in the microscope and shown, and its lower bound.
struct ParameterRow {
  int button, value, step;
  float TMicroscope::*field;
  double shownPerStored;  // the field's text = stored value × this
  const char* format;
  bool boundedBelowByZero;
};

constexpr ParameterRow kParameterRows[] = {
    {4, 5, 6, &TMicroscope::focus, 1.0, "%0.f", false},
    {7, 8, 9, &TMicroscope::cs, 1.0e-7, "%0.3f", false},
    {10, 11, 12, &TMicroscope::divergence, 1000.0, "%0.3f", true},
    {13, 14, 15, &TMicroscope::delta, 1.0, "%0.1f", true},
    {16, 17, 18, &TMicroscope::astig2, 1.0, "%0.f", false},
    {19, 20, 21, &TMicroscope::astig2Angle, 1.0, "%0.f", false},
    {22, 23, 24, &TMicroscope::astig3, 1.0, "%0.f", false},
    {25, 26, 27, &TMicroscope::astig3Angle, 1.0, "%0.f", false},
    {28, 29, 30, &TMicroscope::coma, 1.0, "%0.f", true},
    {31, 32, 33, &TMicroscope::comaAngle, 1.0, "%0.f", false},
};

const ParameterRow* rowOfButton(int item) {
  for (const ParameterRow& row : kParameterRows)
    if (row.button == item) return &row;
  return nullptr;
}

const ParameterRow* rowOfValue(int item) {
  for (const ParameterRow& row : kParameterRows)
    if (row.value == item) return &row;
  return nullptr;
}

// The colours of the first ten pairs; later pairs are black.
TRGBColor* const kPairColors[] = {&RGBred,    &RGBgreen, &RGBblue,   &RGByellow, &RGBmoss,
                                  &RGBcyan,   &RGBorange, &RGBpink,  &RGBdarkred, &RGBpurple};

bool sameColor(const TRGBColor& a, const TRGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// A leading integer of the text, 0 without one.
int leadingInteger(const QString& text) { return int(std::strtol(text.toLatin1().constData(), nullptr, 10)); }
// A leading number of the text, 0 without one.
double leadingDouble(const QString& text) { return std::strtod(text.toLatin1().constData(), nullptr); }
// The whole text as a number, 0 when it is not one.
float wholeNumber(const QString& text) {
  bool ok = false;
  const float value = text.trimmed().toFloat(&ok);
  return ok ? value : 0.0f;
}

QString formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return QString::fromLatin1(text);
}

} // namespace

// ---- the form -------------------------------------------------------------------------------------

struct TNonLinearImagingWindow::Form {
  QWidget* central = nullptr;
  QGroupBox* group = nullptr;

  explicit Form(TNonLinearImagingWindow* window) {
    window->setObjectName(QStringLiteral("TNonLinearImagingWindow"));
    window->resize(750, 574);
    window->setWindowTitle(QObject::tr("Non-Linear Image Contributions"));
    central = new QWidget(window);
    central->setObjectName(QStringLiteral("centralwidget"));
    QFont font = central->font();
    font.setPointSize(11);
    central->setFont(font);
    window->setCentralWidget(central);

    auto* plot = new TNLDisplayWidget(central);
    place(plot, "graphWidget", QRect(16, 17, 719, 229));

    // The focus range; its fields in a 12-point font.
    QFont large = font, small = font;
    large.setPointSize(12);
    // The two long captions in a smaller font, so that they fit the form.
    small.setPointSize(10);
    auto* range = new QRadioButton(
        QObject::tr("Selected Transmission Coefficients as function of parameters and focus from"), central);
    place(range, "focusRange", QRect(16, 250, 574, 22))->setFont(small);
    place(new QLineEdit(QStringLiteral("-1100"), central), "minFocus", QRect(592, 250, 52, 22))->setFont(large);
    place(new QLabel(QStringLiteral("Å"), central), "focusUnit1", QRect(646, 250, 12, 22))->setFont(large);
    place(new QLabel(QObject::tr("to"), central), "focusTo", QRect(660, 250, 16, 22))->setFont(large);
    place(new QLineEdit(QStringLiteral("-1100"), central), "maxFocus", QRect(678, 250, 52, 22))->setFont(large);
    place(new QLabel(QStringLiteral("Å"), central), "focusUnit2", QRect(732, 250, 12, 22))->setFont(large);
    place(new QRadioButton(QObject::tr("Transmission Coefficient(s) for parameters below"), central),
          "microscopeParameters", QRect(16, 275, 480, 22));
    auto* modes = new QButtonGroup(window);
    modes->addButton(range);
    modes->addButton(central->findChild<QRadioButton*>(QStringLiteral("microscopeParameters")));

    group = new QGroupBox(QObject::tr(" Type or use left && right arrow keys to change selected value"), central);
    place(group, "groupBox", QRect(12, 303, 393, 259));
    // Its long title in a smaller font than the rows it holds.
    QFont title = font;
    title.setPointSize(10);
    group->setFont(title);
    buildParameterRows(window);
    for (QWidget* child : group->findChildren<QWidget*>()) child->setFont(font);
    buildPairControls();
  }

  QFont smallFont() const {
    QFont f = central->font();
    f.setPointSize(10);
    return f;
  }

  template <typename W>
  static W* place(W* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
  }

  void buildParameterRows(QObject* owner) {
    // Focus, Cs, divergence and focus spread: button, value, step label, step.
    struct Row {
      const char *button, *caption, *value, *text, *stepLabel, *step, *stepText;
    };
    const Row rows[] = {
        {"selectFocus", "Defocus [Å]", "focus", "-1100", "  Step [Å]", "stepFocus", "10"},
        {"selectCs", "Cs [mm]", "cs", "-0.01", "  Step [mm]", "stepCs", "0.1"},
        {"selectDiv", "Div [mrad]", "div", "0.15", "  Step [mrad]", "stepDiv", "0.05"},
        {"selectDelta", "Del [Å]", "delta", "20", "  Step [Å]", "stepDelta", "2"},
    };
    auto* first = new QButtonGroup(owner);
    int y = 26;
    for (const Row& r : rows) {
      auto* button = place(new QRadioButton(QObject::tr(r.caption), group), r.button, QRect(8, y, 114, 22));
      first->addButton(button);
      place(new QLineEdit(QString::fromUtf8(r.text), group), r.value, QRect(124, y, 62, 22));
      place(new QLabel(QObject::tr(r.stepLabel), group), (std::string(r.step) + "Label").c_str(), QRect(190, y, 100, 22));
      place(new QLineEdit(QString::fromLatin1(r.stepText), group), r.step, QRect(292, y, 44, 22));
      y += 27;
    }
    // The aberrations: button, magnitude, step, angle button, angle, angle step.
    const char* headings[] = {"Abberrations Mag [Å]", "Step [Å]", "Angle [°]", "Step [°]"};
    const int headingX[] = {8, 170, 238, 306}, headingW[] = {160, 60, 66, 60};
    for (int i = 0; i < 4; ++i)
      place(new QLabel(QObject::tr(headings[i]), group), (std::string("aberrationHeading") + char('1' + i)).c_str(),
            QRect(headingX[i], 138, headingW[i], 18));
    struct AberrationRow {
      const char *button, *caption, *value, *step, *stepText, *angleButton, *angle, *angleStep;
    };
    const AberrationRow aberrations[] = {
        {"select2Astigmatism", "Two fold", "astigmatism", "stepAstigmatism", "10", "selectAstigmatismAngle",
         "astigmatismAngle", "stepAtigmatismAngle"},
        {"select3Astigmatism", "Three fold", "threeFoldAstigmatism", "step3Astigmatism", "100",
         "select3AstigmatismAngle", "astigmatism3Angle", "stepAstigmatism3Angle"},
        {"selectComa", "Coma", "coma", "stepComa", "100", "selectComaAngle", "comaAngle", "stepComaAngle"},
    };
    auto* second = new QButtonGroup(owner);
    y = 160;
    for (const AberrationRow& r : aberrations) {
      second->addButton(place(new QRadioButton(QObject::tr(r.caption), group), r.button, QRect(8, y, 100, 22)));
      place(new QLineEdit(QStringLiteral("0"), group), r.value, QRect(110, y, 56, 22));
      place(new QLineEdit(QString::fromLatin1(r.stepText), group), r.step, QRect(170, y, 48, 22));
      second->addButton(place(new QRadioButton(group), r.angleButton, QRect(222, y, 20, 22)));
      place(new QLineEdit(QStringLiteral("0.00"), group), r.angle, QRect(244, y, 56, 22));
      place(new QLineEdit(QStringLiteral("5"), group), r.angleStep, QRect(306, y, 48, 22));
      y += 30;
    }
  }

  void buildPairControls() {
    const char* headings[] = {"G1", "G1 / G2 Pair", "g1    g2  theta", "Draw", "Col"};
    const int headingX[] = {414, 456, 566, 672, 706}, headingW[] = {40, 106, 104, 34, 28};
    for (int i = 0; i < 5; ++i)
      place(new QLabel(QObject::tr(headings[i]), central), (std::string("listHeading") + char('1' + i)).c_str(),
            QRect(headingX[i], 303, headingW[i], 18));
    place(new QListWidget(central), "listWidget", QRect(412, 321, 323, 163));
    const char* names[] = {"h1", "k1", "l1", "h2", "k2", "l2"};
    const char* captions[] = {"H1", "K1", "L1", "H2", "K2", "L2"};
    const char* texts[] = {"2", "-2", "4", "1", "-1", "5"};
    for (int i = 0; i < 6; ++i) {
      const int x = 412 + i * 44 + (i >= 3 ? 8 : 0);
      place(new QLabel(QString::fromLatin1(captions[i]), central), (std::string("heading") + captions[i]).c_str(),
            QRect(x, 490, 40, 16))
          ->setAlignment(Qt::AlignHCenter);
      auto* edit = place(new QLineEdit(QString::fromLatin1(texts[i]), central), names[i], QRect(x, 508, 40, 22));
      edit->setAlignment(Qt::AlignCenter);
      edit->setMaximumWidth(40);
    }
    place(new QPushButton(QStringLiteral("+"), central), "addG1G2Pair", QRect(689, 492, 40, 24));
    place(new QPushButton(QStringLiteral("-"), central), "deleteG1G2Pair", QRect(689, 520, 40, 24));
    place(new QLabel(QObject::tr("Image Fourier Component G = G1 - G2:"), central), "gLabel",
          QRect(412, 546, 290, 22))
        ->setFont(smallFont());
    place(new QLabel(QStringLiteral("1 -1 -1"), central), "g3", QRect(702, 546, 46, 22));
  }
};

// ---- construction ---------------------------------------------------------------------------------

TNonLinearImagingWindow::TNonLinearImagingWindow(TSimulation* simulation)
    : TWindow(nullptr), mForm(std::make_unique<Form>(this)) {
  mMicroscope = std::make_unique<TMicroscope>(simulation && simulation->fMicroscope ? simulation->fMicroscope
                                                                                     : &gMicroscope);
  if (simulation && simulation->fSpecimen) mSpecimen = std::make_unique<TSpecimen>(simulation->fSpecimen);
  mPlot = findChild<TNLDisplayWidget*>(QStringLiteral("graphWidget"));
  mList = findChild<QListWidget*>(QStringLiteral("listWidget"));
  mGLabel = findChild<QLabel*>(QStringLiteral("g3"));
  mSampleCount = mPlot->width();
  mFocusAxis.assign(size_t(mSampleCount), 0.0f);
  mFrequencyAxis.assign(size_t(mSampleCount), 0.0f);
  mCurve.assign(size_t(mSampleCount), 0.0f);
  setMappings();
  mCurrentPairRow = -1;
  SetControlValue(0, 1);
  mPlot->SetData(&mFrequencyAxis, &mFocusAxis, &mCurve, &mPairs);
  mFrequencyMaximum = 1.5f;
  ComputeCrossTransmissionFunction();
  connect(mList, &QListWidget::currentRowChanged, this, &TNonLinearImagingWindow::gVectorPairSelected);
  fillValueFields();
  mSelectedParameter = 4;
  SetControlValue(4, 1);
  SetupMenuCallBacks();
}

TNonLinearImagingWindow::~TNonLinearImagingWindow() = default;

void TNonLinearImagingWindow::setMappings() {
  if (!mControlMapper) mControlMapper = new QSignalMapper(this);
  auto named = [this](const char* name) { return findChild<QWidget*>(QString::fromLatin1(name)); };
  auto button = [this](const char* name) { return findChild<QAbstractButton*>(QString::fromLatin1(name)); };
  auto edit = [this](const char* name) { return findChild<QLineEdit*>(QString::fromLatin1(name)); };
  ConnectClick(button("addG1G2Pair"), this, &TNonLinearImagingWindow::addGVectorPair);
  ConnectClick(button("deleteG1G2Pair"), this, &TNonLinearImagingWindow::deleteGVectorPair);
  for (auto [name, item] : {std::pair{"focusRange", 0}, std::pair{"microscopeParameters", 1}}) {
    mControlMapper->setMapping(named(name), item);
    ConnectClick(button(name), this, &TNonLinearImagingWindow::drawingModeChanged);
  }
  const std::pair<const char*, int> selectors[] = {
      {"selectFocus", 4},         {"selectCs", 7},           {"selectDiv", 10},
      {"selectDelta", 13},        {"select2Astigmatism", 16}, {"selectAstigmatismAngle", 19},
      {"select3Astigmatism", 22}, {"select3AstigmatismAngle", 25}, {"selectComa", 28},
      {"selectComaAngle", 31}};
  for (auto [name, item] : selectors) {
    mControlMapper->setMapping(named(name), item);
    connect(button(name), &QAbstractButton::clicked, mControlMapper, qOverload<>(&QSignalMapper::map));
    button(name)->installEventFilter(this);
  }
  button("focusRange")->installEventFilter(this);
  button("microscopeParameters")->installEventFilter(this);
  using Slot = void (TNonLinearImagingWindow::*)(const QString&);
  const struct {
    const char* name;
    int item;
    Slot slot;
  } values[] = {
      {"minFocus", 2, &TNonLinearImagingWindow::minFocusEdited},
      {"maxFocus", 3, &TNonLinearImagingWindow::maxFocusEdited},
      {"focus", 5, &TNonLinearImagingWindow::focusEdited},
      {"cs", 8, &TNonLinearImagingWindow::csEdited},
      {"div", 11, &TNonLinearImagingWindow::divEdited},
      {"delta", 14, &TNonLinearImagingWindow::deltaEdited},
      {"astigmatism", 17, &TNonLinearImagingWindow::astigmatismEdited},
      {"threeFoldAstigmatism", 23, &TNonLinearImagingWindow::threeFoldAstigmatismEdited},
      {"coma", 29, &TNonLinearImagingWindow::comaEdited},
      {"astigmatismAngle", 20, &TNonLinearImagingWindow::astigmatismAngleEdited},
      {"astigmatism3Angle", 26, &TNonLinearImagingWindow::astigmatism3AngleEdited},
      {"comaAngle", 32, &TNonLinearImagingWindow::comaAngleEdited},
  };
  for (const auto& v : values) {
    mControlMapper->setMapping(named(v.name), v.item);
    connect(edit(v.name), &QLineEdit::textEdited, this, v.slot);
  }
  const std::pair<const char*, int> steps[] = {
      {"stepFocus", 6},         {"stepCs", 9},           {"stepDiv", 12},         {"stepDelta", 15},
      {"stepAstigmatism", 18},  {"stepAtigmatismAngle", 21}, {"step3Astigmatism", 24},
      {"stepAstigmatism3Angle", 27}, {"stepComa", 30},   {"stepComaAngle", 33}};
  for (auto [name, item] : steps) mControlMapper->setMapping(named(name), item);
  const char* indices[] = {"h1", "k1", "l1", "h2", "k2", "l2"};
  for (int i = 0; i < 6; ++i) {
    mControlMapper->setMapping(named(indices[i]), 34 + i);
    connect(edit(indices[i]), &QLineEdit::textEdited, this, &TNonLinearImagingWindow::gVectorEdited);
  }
  connect(mControlMapper, &QSignalMapper::mappedInt, this, &TWindow::clickedEvent);
  connect(this, &TWindow::clicked, this, &TNonLinearImagingWindow::selectControl);
}

void TNonLinearImagingWindow::fillValueFields() {
  SetDialogItemText(2, formatted("%0.f", mFocusLimits[0]));
  SetDialogItemText(3, formatted("%0.f", mFocusLimits[1]));
  for (const ParameterRow& row : kParameterRows) writeParameterField(row.value);
}

void TNonLinearImagingWindow::writeParameterField(int item) {
  const ParameterRow* row = rowOfValue(item);
  if (!row) return;
  SetDialogItemText(item, formatted(row->format, double((*mMicroscope).*(row->field)) * row->shownPerStored));
}

// ---- pairs ----------------------------------------------------------------------------------------

float TNonLinearImagingWindow::CalculateLengthOfGVector(TVector g) const {
  TCrystal* crystal = mSpecimen ? mSpecimen->mCrystal : nullptr;
  return crystal ? float(crystal->LengthOfRecipVector(g)) : 0.0f;
}

float TNonLinearImagingWindow::CalculateAngleBetweenGVectors(TVector g1, TVector g2) const {
  TCrystal* crystal = mSpecimen ? mSpecimen->mCrystal : nullptr;
  if (!crystal) return 0.0f;
  const double product = crystal->ReciprocalDotProduct(g1, g2);
  const double lengths = crystal->LengthOfRecipVector(g1) * crystal->LengthOfRecipVector(g2);
  // Rounding may carry the cosine of (anti)parallel vectors just past ±1.
  return float(std::acos(std::clamp(product / lengths, -1.0, 1.0)) * 180.0 / M_PI);
}

bool TNonLinearImagingWindow::GetImageComponentContributionPair(short row, TVector& g1, TVector& g2) const {
  if (row < 0 || row >= short(mPairs.size())) return false;
  g1 = mPairs[size_t(row)]->g1;
  g2 = mPairs[size_t(row)]->g2;
  return true;
}

TRGBColor TNonLinearImagingWindow::nextPairColor() const {
  // The first colour of the sequence that no pair holds: without removals
  // pair n gets colour n, and a removed pair's colour is given out again.
  for (TRGBColor* candidate : kPairColors) {
    const bool taken = std::any_of(mPairs.begin(), mPairs.end(),
                                   [&](const auto& pair) { return sameColor(pair->color, *candidate); });
    if (!taken) return *candidate;
  }
  return RGBblack;
}

QString TNonLinearImagingWindow::pairText(const GVectorPairRecord& pair) const {
  char text[160];
  const float g1 = CalculateLengthOfGVector(pair.g1), g2 = CalculateLengthOfGVector(pair.g2);
  const int n = std::snprintf(text, sizeof text, "[%d,%d,%d]  [%d,%d,%d] / [%d,%d,%d]  %.2f,%.2f  ",
                              inear(pair.G.x), inear(pair.G.y), inear(pair.G.z), int(pair.g1.x), int(pair.g1.y),
                              int(pair.g1.z), int(pair.g2.x), int(pair.g2.y), int(pair.g2.z), double(g1), double(g2));
  // A pair with the vector 0 0 0 has no angle.
  if (g1 > 0.0f && g2 > 0.0f)
    std::snprintf(text + n, sizeof text - size_t(n), "%.2f", double(CalculateAngleBetweenGVectors(pair.g1, pair.g2)));
  else
    std::snprintf(text + n, sizeof text - size_t(n), "-");
  return QString::fromLatin1(text);
}

void TNonLinearImagingWindow::addGVectorPair() {
  QString texts[6];
  for (int i = 0; i < 6; ++i) GetDialogItemText(34 + i, texts[i]);
  auto pair = std::make_unique<GVectorPairRecord>();
  pair->g1 = TVector{double(leadingInteger(texts[0])), double(leadingInteger(texts[1])),
                     double(leadingInteger(texts[2])), 0.0};
  pair->g2 = TVector{double(leadingInteger(texts[3])), double(leadingInteger(texts[4])),
                     double(leadingInteger(texts[5])), 0.0};
  pair->G = pair->g1 - pair->g2;
  pair->color = nextPairColor();
  pair->lengthG = CalculateLengthOfGVector(pair->G);
  const QString text = pairText(*pair);
  mPairs.push_back(std::move(pair));
  mCurrentPairRow = int(mPairs.size()) - 1;
  {
    // The new entry does not change the list's current row.
    const QSignalBlocker blocker(mList);
    auto* item = new QListWidgetItem(text, mList);
    item->setForeground(QBrush(ToQColor(&mPairs.back()->color)));
  }
  ComputeCrossTransmissionFunction();
  mPlot->update();
}

void TNonLinearImagingWindow::deleteGVectorPair() {
  const int row = mCurrentPairRow;
  if (row < 0 || row >= int(mPairs.size())) return;
  {
    const QSignalBlocker blocker(mList);
    delete mList->takeItem(row);
    mPairs.erase(mPairs.begin() + row);
    for (auto& pair : mPairs) pair->highlight = false;
    mCurrentPairRow = -1;
    mList->setCurrentRow(-1);
  }
  if (mPairs.empty()) {
    mPlot->update();
    return;
  }
  // The pair that now stands in the removed one's row (or the last) becomes
  // current, as if chosen in the list.
  const int next = std::min(row, int(mPairs.size()) - 1);
  const QSignalBlocker blocker(mList);
  mList->setCurrentRow(next);
  gVectorPairSelected(next);
}

void TNonLinearImagingWindow::gVectorEdited(const QString&) {
  int v[6];
  for (int i = 0; i < 6; ++i) {
    QString text;
    GetDialogItemText(34 + i, text);
    v[i] = leadingInteger(text);
  }
  mGLabel->setText(QString::asprintf("%d %d %d", v[0] - v[3], v[1] - v[4], v[2] - v[5]));
}

void TNonLinearImagingWindow::gVectorPairSelected(int row) {
  if (row >= 0 && row < int(mPairs.size())) {
    if (mCurrentPairRow != -1 && mCurrentPairRow != row && mCurrentPairRow < int(mPairs.size()))
      mPairs[size_t(mCurrentPairRow)]->highlight = false;
    mPairs[size_t(row)]->highlight = true;
    mCurrentPairRow = row;
  } else {
    mCurrentPairRow = -1;
  }
  if (!mPairs.empty()) {
    ComputeCrossTransmissionFunction();
    mPlot->update();
  }
}

void TNonLinearImagingWindow::drawingModeChanged() {
  mPlot->SetDrawingMode(GetControlValue(0) ? 1 : 2);
  mPlot->update();
}

void TNonLinearImagingWindow::selectControl(int item) {
  if (rowOfButton(item) && GetControlValue(item)) mSelectedParameter = item;
}

// ---- computation ----------------------------------------------------------------------------------

std::pair<ZonePlaneFrequency, ZonePlaneFrequency> TNonLinearImagingWindow::zonePlanePair(
    const GVectorPairRecord& pair) const {
  // The zone cell's 2-D indices of each reflection (the component along the
  // zone axis dropped), then its components in the zone plane.
  TMatrix inverse;
  InvertMatrix(mSpecimen->mLatticeTransform, inverse);
  auto components = [&](const TVector& g) {
    const TVector v = inverse * g;
    return ZonePlaneComponents(inear(v.x), inear(v.y), mSpecimen->mAStar, mSpecimen->mBStar,
                               mSpecimen->mCosGammaStar, mSpecimen->mSinGammaStar);
  };
  return {components(pair.g1), components(pair.g2)};
}

void TNonLinearImagingWindow::ComputeCrossTransmissionFunction() {
  if (mPairs.empty() || mCurrentPairRow < 0 || mCurrentPairRow >= int(mPairs.size()) || !mSpecimen) return;
  const auto [g1, g2] = zonePlanePair(*mPairs[size_t(mCurrentPairRow)]);
  CrossTransmissionFocusCurve(*mMicroscope, g1, g2, mFocusLimits[0], mFocusLimits[1], mSampleCount,
                              mFocusAxis.data(), mCurve.data());
  for (int i = 0; i < mSampleCount; ++i) mFrequencyAxis[size_t(i)] = float(i) * (mFrequencyMaximum / float(mSampleCount));
  const TransferFunction lens(*mMicroscope);
  for (auto& pair : mPairs) {
    const auto [p1, p2] = zonePlanePair(*pair);
    pair->value = CrossTransmission(lens, p1, p2);
  }
}

void TNonLinearImagingWindow::UpdateCrossTransmissionFunction() {
  if (mPairs.empty()) return;
  ComputeCrossTransmissionFunction();
  mPlot->update();
}

// ---- edits and keys -------------------------------------------------------------------------------

void TNonLinearImagingWindow::minFocusEdited(const QString& text) {
  mFocusLimits[0] = wholeNumber(text);
  UpdateCrossTransmissionFunction();
}
void TNonLinearImagingWindow::maxFocusEdited(const QString& text) {
  mFocusLimits[1] = wholeNumber(text);
  UpdateCrossTransmissionFunction();
}
void TNonLinearImagingWindow::focusEdited(const QString& text) {
  mMicroscope->focus = wholeNumber(text);
  UpdateCrossTransmissionFunction();
}
void TNonLinearImagingWindow::csEdited(const QString& text) {
  mMicroscope->cs = wholeNumber(text) * 1.0e7f;
  UpdateCrossTransmissionFunction();
}
void TNonLinearImagingWindow::divEdited(const QString& text) {
  mMicroscope->divergence = wholeNumber(text) * 0.001f;
  UpdateCrossTransmissionFunction();
}
void TNonLinearImagingWindow::deltaEdited(const QString& text) {
  mMicroscope->delta = wholeNumber(text);
  UpdateCrossTransmissionFunction();
}
void TNonLinearImagingWindow::astigmatismEdited(const QString& text) {
  mMicroscope->astig2 = wholeNumber(text);
  UpdateCrossTransmissionFunction();
}
void TNonLinearImagingWindow::threeFoldAstigmatismEdited(const QString& text) {
  mMicroscope->astig3 = wholeNumber(text);
  UpdateCrossTransmissionFunction();
}
void TNonLinearImagingWindow::comaEdited(const QString& text) {
  mMicroscope->coma = wholeNumber(text);
  UpdateCrossTransmissionFunction();
}
void TNonLinearImagingWindow::astigmatismAngleEdited(const QString& text) {
  mMicroscope->astig2Angle = wholeNumber(text);
  UpdateCrossTransmissionFunction();
}
void TNonLinearImagingWindow::astigmatism3AngleEdited(const QString& text) {
  mMicroscope->astig3Angle = wholeNumber(text);
  UpdateCrossTransmissionFunction();
}
void TNonLinearImagingWindow::comaAngleEdited(const QString& text) {
  mMicroscope->comaAngle = wholeNumber(text);
  UpdateCrossTransmissionFunction();
}

void TNonLinearImagingWindow::stepSelectedParameter(bool lower) {
  const ParameterRow* row = rowOfButton(mSelectedParameter);
  if (!row) return;
  QString stepText;
  GetDialogItemText(row->step, stepText);
  // The step is typed in the unit shown; the microscope keeps its own.
  const double step = leadingDouble(stepText) / row->shownPerStored;
  float& value = (*mMicroscope).*(row->field);
  // The focus goes the other way: Left or Down raises it.
  const bool focus = row->field == &TMicroscope::focus;
  const bool down = focus ? !lower : lower;
  double next = double(value) + (down ? -step : step);
  if (down && row->boundedBelowByZero) next = std::max(0.0, next);
  value = float(next);
  writeParameterField(row->value);
  UpdateCrossTransmissionFunction();
}

void TNonLinearImagingWindow::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  mShiftDown = modifiers & Qt::ShiftModifier;
  mOptionDown = modifiers & Qt::AltModifier;
  mControlDown = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
  switch (event->key()) {
  case Qt::Key_W:
    if (!(modifiers & Qt::ControlModifier)) return;
    if (modifiers & Qt::ShiftModifier) {
      ForEachOpenWindow(qWindowList, [this](TWindow* other) {
        if (other != this && other->GetWindowType() == GetWindowType()) other->close();
      });
    }
    close();
    return;
  case Qt::Key_Left:
  case Qt::Key_Down: stepSelectedParameter(true); return;
  case Qt::Key_Up:
  case Qt::Key_Right: stepSelectedParameter(false); return;
  default: return;
  }
}

bool TNonLinearImagingWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && qobject_cast<QAbstractButton*>(watched)) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: keyPressEvent(static_cast<QKeyEvent*>(event)); return true;
    default: break;
    }
  }
  return TWindow::eventFilter(watched, event);
}

TNonLinearImagingWindow* OpenNonLinearImagingWindow(TSimulation* simulation) {
  if (!simulation || !simulation->fSpecimen) {
    PutMessage("There is no Simulation Object Selected");
    return nullptr;
  }
  auto* window = new TNonLinearImagingWindow(simulation);
  window->show();
  return window;
}
