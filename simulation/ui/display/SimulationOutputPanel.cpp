#include "simulation/ui/display/SimulationOutputPanel.h"

#include "core/progress/RunningCalculations.h"
#include "core/progress/WorkGate.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

SimulationOutputPanelHandler& handler() {
  static SimulationOutputPanelHandler h;
  return h;
}

QFont PointFont(int points) {
  QFont font;
  font.setPointSize(points);
  return font;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int points = 10) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(PointFont(points));
  return label;
}

QFrame* PanelLine(QWidget* parent, const char* name, bool vertical = false) {
  auto* line = new QFrame(parent);
  line->setObjectName(QString::fromLatin1(name));
  line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QToolButton* PanelButton(QWidget* parent, const char* name, const QString& text, bool checkable) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setFont(PointFont(10));
  button->setCheckable(checkable);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

QLineEdit* CellField(QWidget* parent, const char* name) {
  auto* field = new QLineEdit(QStringLiteral("1"), parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setFixedWidth(38);
  return field;
}

}  // namespace

SimulationOutputPanel BuildSimulationOutputPanel(QWidget* contents, bool d) {
  SimulationOutputPanel panel;
  auto* outer = new QHBoxLayout(contents);
  outer->setContentsMargins(2, 4, 0, 4);
  outer->setSpacing(2);
  auto* column = new QVBoxLayout;
  outer->addLayout(column);
  outer->addWidget(PanelLine(contents, d ? "line_2" : "line_5", true));

  column->addWidget(Label(contents, d ? "label_8" : "label_4", QObject::tr("Image Object")));
  auto* grid = new QGridLayout;
  const char* sourceNames[4] = {"potential", "exitWave", "diffractionPattern", "image"};
  const QString sourceTexts[4] = {QObject::tr("Potential"), QObject::tr("Exit Wave"), QObject::tr("Diffr. Patt"),
                                  QObject::tr("Image")};
  for (int i = 0; i < 4; ++i) {
    panel.buttons[i] = PanelButton(contents, sourceNames[i], sourceTexts[i], true);
    panel.buttons[i]->setMinimumWidth(60);
    panel.buttons[i]->setMaximumWidth(78);
    grid->addWidget(panel.buttons[i], i / 2, i % 2);
  }
  column->addLayout(grid);
  column->addWidget(PanelLine(contents, d ? "line_8" : "line"));
  column->addWidget(Label(contents, d ? "label_13" : "label_5", QObject::tr("Optionally")));
  panel.buttons[4] = PanelButton(contents, "fourierTransform", QObject::tr("Apply Fourier Transform"), true);
  // The panel is narrow: the long caption in smaller type, a point smaller
  // still in the simulation window's narrower dock so it is not cut off.
  panel.buttons[4]->setFont(PointFont(d ? 8 : 7));
  column->addWidget(panel.buttons[4]);
  column->addWidget(PanelLine(contents, d ? "line_5" : "line_2"));
  column->addWidget(Label(contents, d ? "label_12" : "label_6", QObject::tr("Action")));
  panel.buttons[5] = PanelButton(contents, "display", QObject::tr("Display"), false);
  column->addWidget(panel.buttons[5]);
  auto* fileRow = new QHBoxLayout;
  panel.buttons[6] = PanelButton(contents, "file", QObject::tr("--> File..."), false);
  panel.buttons[7] = PanelButton(contents, "cancel", QObject::tr("Cancel"), false);
  fileRow->addWidget(panel.buttons[6]);
  fileRow->addWidget(panel.buttons[7]);
  column->addLayout(fileRow);
  column->addWidget(PanelLine(contents, d ? "line_6" : "line_3"));
  QLabel* cellsLabel = Label(contents, d ? "label_14" : "label_7", QObject::tr("Num Unit Cells to Display"), 9);
  cellsLabel->setWordWrap(true);
  column->addWidget(cellsLabel);
  auto* cells = new QGridLayout;
  cells->addWidget(Label(contents, d ? "label_10" : "label_2", QObject::tr("  Horizontally")), 0, 0);
  panel.numX = CellField(contents, "numX");
  cells->addWidget(panel.numX, 0, 1);
  cells->addWidget(Label(contents, d ? "label_11" : "label_3", QObject::tr("  Vertically")), 1, 0);
  panel.numY = CellField(contents, "numY");
  cells->addWidget(panel.numY, 1, 1);
  column->addLayout(cells);
  column->addWidget(PanelLine(contents, d ? "line_7" : "line_4"));
  column->addWidget(Label(contents, d ? "label_9" : "label", QObject::tr("Complex Display")));
  panel.complexDisplay = new QComboBox(contents);
  panel.complexDisplay->setObjectName(QStringLiteral("complexDisplay"));
  panel.complexDisplay->addItems({QObject::tr("Amplitude"), QObject::tr("Modulus Square"), QObject::tr("Phase"),
                                  QObject::tr("Real Part"), QObject::tr("Imaginary Part")});
  column->addWidget(panel.complexDisplay);
  if (d) {
    QFrame* bottom = PanelLine(contents, "line");
    bottom->setLineWidth(4);
    column->addWidget(bottom);
  }
  column->addStretch();
  return panel;
}

SimulationOutputPanelHandler SetSimulationOutputPanelHandler(SimulationOutputPanelHandler h) {
  SimulationOutputPanelHandler previous = std::move(handler());
  handler() = std::move(h);
  return previous;
}

bool HasSimulationOutputPanelHandler() { return bool(handler()); }

void ConnectSimulationOutputPanel(SimulationOutputPanel& panel, std::function<TQuorixDataObject*()> document,
                                  TSimulationDisplayWidget* widget) {
  const bool on = HasSimulationOutputPanelHandler();
  for (int role = 0; role < 8; ++role) {
    QToolButton* button = panel.buttons[role];
    button->setEnabled(on);
    // The panel lives as long as its buttons (a copy in the window).
    QObject::connect(button, &QToolButton::clicked, button, [role, &panel, document, widget](bool checked) {
      const bool alternate = QApplication::keyboardModifiers().testFlag(Qt::AltModifier);
      // What the document's run makes is shown once the run has ended.
      if (RefusedAtTheGate(panel.buttons[role]->text(), kChangesWhatARunUses, CalculationRunning(document()))) {
        if (panel.buttons[role]->isCheckable()) panel.buttons[role]->setChecked(!checked);
        return;
      }
      if (handler()) handler()(role, alternate, panel, document(), widget);
    });
  }
}
