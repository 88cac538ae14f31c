#include "simulation/ui/windows/TAmplitudeWindow.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include <cstdio>

#include "gui/ButtonGate.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "simulation/multislice/TSimulation.h"
#include "simulation/ui/diffraction/AmplitudeCurves.h"
#include "simulation/ui/diffraction/TAmplitudeWidget.h"

struct TAmplitudeWindow::Form {
  QWidget* central = nullptr;

  explicit Form(TAmplitudeWindow* window) {
    window->setObjectName(QStringLiteral("TAmplitudeWindow"));
    window->setFixedSize(800, 572);
    window->setWindowTitle(QObject::tr("Amplitude/Intensity as a function of thickness"));
    central = new QWidget(window);
    central->setObjectName(QStringLiteral("centralwidget"));
    window->setCentralWidget(central);

    auto* graph = new TAmplitudeWidget(central);
    graph->setObjectName(QStringLiteral("graphWidget"));
    graph->setGeometry(14, 8, 642, 552);
    place(new QLabel(QObject::tr("Plot"), central), "label", QRect(672, 4, 35, 16));
    place(new QLabel(QObject::tr("h    k    l"), central), "label_2", QRect(714, 4, 61, 16));
    place(new QListWidget(central), "listWidget", QRect(666, 22, 122, 192));

    auto* group = new QGroupBox(QObject::tr("What to plot"), central);
    place(group, "groupBox", QRect(667, 230, 120, 116));
    auto* choices = new QWidget(group);
    choices->setGeometry(11, 31, 92, 46);
    auto* layout = new QVBoxLayout(choices);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* amplitude = new QRadioButton(QObject::tr("Amplitude"), choices);
    amplitude->setObjectName(QStringLiteral("amplitude"));
    auto* intensity = new QRadioButton(QObject::tr("Intensity"), choices);
    intensity->setObjectName(QStringLiteral("intensity"));
    layout->addWidget(amplitude);
    layout->addWidget(intensity);
    place(new QCheckBox(QObject::tr("Phase"), group), "phase", QRect(11, 83, 87, 20));
    place(new QPushButton(QObject::tr("Save to File..."), central), "saveToFile", QRect(663, 354, 127, 36));
  }

  static void place(QWidget* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
  }
};

TAmplitudeWindow::TAmplitudeWindow(const TAmplitudeDataRecord& record, QWidget*)
    : TWindow(nullptr), mForm(std::make_unique<Form>(this)) {
  mRecord = record;
  mList = findChild<QListWidget*>(QStringLiteral("listWidget"));
  mGraph = findChild<TAmplitudeWidget*>(QStringLiteral("graphWidget"));
  for (int j = 0; j < record.numBeams; ++j) {
    const TStoredBeam& beam = record.beams[j];
    char text[64];
    std::snprintf(text, sizeof text, "   %d   %d   %d", int(beam.h), int(beam.k), int(beam.l));
    auto* item = new QListWidgetItem(QString::fromLatin1(text), mList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  mGraph->setData(record);

  mIntensity = findChild<QRadioButton*>(QStringLiteral("intensity"));
  mAmplitude = findChild<QRadioButton*>(QStringLiteral("amplitude"));
  mPhase = findChild<QCheckBox*>(QStringLiteral("phase"));
  connect(mIntensity, &QRadioButton::clicked, mGraph, &TAmplitudeWidget::setDrawIntensity);
  mIntensity->setChecked(true);
  connect(mAmplitude, &QRadioButton::clicked, mGraph, &TAmplitudeWidget::setDrawAmplitude);
  connect(mPhase, &QCheckBox::clicked, mGraph, &TAmplitudeWidget::setDrawPhase);
  ConnectClick(findChild<QPushButton*>(QStringLiteral("saveToFile")), this, &TAmplitudeWindow::File);
  connect(mList, &QListWidget::itemClicked, mGraph, &TAmplitudeWidget::reflectionClicked);
  SetupMenuCallBacks();
}

TAmplitudeWindow::~TAmplitudeWindow() = default;

void TAmplitudeWindow::File() {
  const bool amplitude = mAmplitude->isChecked();
  const char* proposal = amplitude ? "amplitudes.txt" : "intensities.txt";
  QString path;
  if (!ChooseSaveFile("Write the data to File:", proposal, path, FourCharCode("TEXT"))) return;
  const QFileInfo info(path);
  if (info.exists() && !info.isWritable()) {
    PutMessage(QStringLiteral("You do not have the permission to modify existing file ") + path);
    return;
  }
  const QByteArray text = AmplitudeExportText(mGraph->record(), mGraph->amplitudes(),
                                              AmplitudeExportChoice{amplitude, mPhase->isChecked()});
  // Written beside the target and moved over it only when complete, so a
  // failed export leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    PutMessage(QStringLiteral("Unable to open ") + info.fileName());
    return;
  }
  if (file.write(text) != text.size() || !file.commit())
    PutMessage(QStringLiteral("Error writing the file ") + info.fileName());
}

TAmplitudeWindow* OpenAmplitudeWindow(const TAmplitudeDataRecord& record, const QString& title) {
  auto* window = new TAmplitudeWindow(record, nullptr);
  window->SetWindowTitle(title);
  window->show();
  return window;
}
