#include "simulation/ui/dialogs/TSTEMDetectorDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include "gui/ButtonGate.h"

void TSTEMDetectorDrawing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), Qt::black);
  const double half = std::min(width(), height()) / 2.0 - 2.0;
  const double scale = mDetector->displayGMax > 0.0 ? half / mDetector->displayGMax : 0.0;
  const QPointF centre(width() / 2.0, height() / 2.0);
  const double r1 = std::min(mDetector->innerRadius * scale, half), r2 = std::min(mDetector->outerRadius * scale, half);
  QPainterPath annulus;
  annulus.addEllipse(centre, r2, r2);
  annulus.addEllipse(centre, r1, r1);
  painter.fillPath(annulus, QColor(80, 160, 255));
  painter.setPen(QPen(Qt::white, 1.5));
  if (mDetector->numSegments > 1)
    for (const auto& s : mDetector->segments) {
      const double a = s.first * M_PI / 180.0;
      // Screen y runs down; angles run counter-clockwise from +x.
      painter.drawLine(centre + QPointF(r1 * std::cos(a), -r1 * std::sin(a)),
                       centre + QPointF(r2 * std::cos(a), -r2 * std::sin(a)));
    }
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, r1, r1);
  painter.drawEllipse(centre, r2, r2);
}

TSTEMDetectorDialog::TSTEMDetectorDialog(QWidget* parent, TSTEMDetector* detector)
    : QDialog(parent), mDetector(detector), mEdited(detector ? *detector : TSTEMDetector(nullptr)) {
  setObjectName(QStringLiteral("TSTEMDetectorDialog"));
  setWindowTitle(QStringLiteral("STEM Detector Configuration"));
  buildForm();
  showRadii();
}

void TSTEMDetectorDialog::buildForm() {
  auto* column = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  const double maxAngle = mEdited.RadiusToMilliradians(10.0);
  const auto spin = [&](const char* name, const char* caption, double maximum, double step, int decimals) {
    auto* box = new QDoubleSpinBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0.0, maximum);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    form->addRow(QString::fromUtf8(caption), box);
    return box;
  };
  mInnerQ = spin("innerRadiusInverseAngstrom", "R1 of Detector [1/Å]", 10.0, 0.1, 4);
  mInnerMrad = spin("innerRadiusMilliRadians", "R1 of Detector [mrad]", maxAngle, 1.0, 2);
  mOuterQ = spin("outerRadiusInverseAngstrom", "R2 of Detector [1/Å]", 10.0, 0.1, 4);
  mOuterMrad = spin("outerRadiusMilliRadians", "R2 of Detector [mrad]", maxAngle, 1.0, 2);
  mSegments = new QSpinBox(this);
  mSegments->setObjectName(QStringLiteral("numberSegments"));
  mSegments->setRange(1, 360);
  mSegments->setValue(mEdited.numSegments);
  form->addRow(QStringLiteral("Number of Segments"), mSegments);
  auto* rotateRow = new QHBoxLayout;
  auto* rotate = new QPushButton(QStringLiteral("Rotate Segments"), this);
  rotate->setObjectName(QStringLiteral("rotateArms"));
  mRotateAngle = new QLineEdit(QStringLiteral("0"), this);
  mRotateAngle->setObjectName(QStringLiteral("rotateAngle"));
  rotateRow->addWidget(rotate);
  rotateRow->addWidget(mRotateAngle);
  rotateRow->addWidget(new QLabel(QStringLiteral("[Deg.]"), this));
  form->addRow(rotateRow);
  mGMax = spin("gMaxArms", "Display G-Max [1/Å]", 100.0, 0.5, 2);
  mGMax->setMinimum(0.1);
  mGMax->setValue(mEdited.displayGMax);
  column->addLayout(form);
  mDrawing = new TSTEMDetectorDrawing(&mEdited, this);
  mDrawing->setObjectName(QStringLiteral("widget"));
  mDrawing->setMinimumSize(240, 240);
  column->addWidget(mDrawing, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TSTEMDetectorDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TSTEMDetectorDialog::reject);
  ConnectClick(rotate, this, &TSTEMDetectorDialog::rotateSegments);

  const auto radius = [this](double* field, QDoubleSpinBox* other, bool fromAngle) {
    return [this, field, other, fromAngle](double value) {
      *field = fromAngle ? mEdited.MilliradiansToRadius(value) : value;
      const QSignalBlocker blocker(other);
      other->setValue(fromAngle ? *field : mEdited.RadiusToMilliradians(value));
      mDrawing->update();
    };
  };
  connect(mInnerQ, &QDoubleSpinBox::valueChanged, this, radius(&mEdited.innerRadius, mInnerMrad, false));
  connect(mInnerMrad, &QDoubleSpinBox::valueChanged, this, radius(&mEdited.innerRadius, mInnerQ, true));
  connect(mOuterQ, &QDoubleSpinBox::valueChanged, this, radius(&mEdited.outerRadius, mOuterMrad, false));
  connect(mOuterMrad, &QDoubleSpinBox::valueChanged, this, radius(&mEdited.outerRadius, mOuterQ, true));
  connect(mSegments, &QSpinBox::valueChanged, this, [this](int n) {
    mEdited.SetSegments(n, mRotation);
    mDrawing->update();
  });
  connect(mGMax, &QDoubleSpinBox::valueChanged, this, [this](double g) {
    mEdited.displayGMax = g;
    mDrawing->update();
  });
}

void TSTEMDetectorDialog::showRadii() {
  const QSignalBlocker a(mInnerQ), b(mInnerMrad), c(mOuterQ), d(mOuterMrad);
  mInnerQ->setValue(mEdited.innerRadius);
  mInnerMrad->setValue(mEdited.RadiusToMilliradians(mEdited.innerRadius));
  mOuterQ->setValue(mEdited.outerRadius);
  mOuterMrad->setValue(mEdited.RadiusToMilliradians(mEdited.outerRadius));
}

void TSTEMDetectorDialog::rotateSegments() {
  bool ok = false;
  const double degrees = mRotateAngle->text().trimmed().toDouble(&ok);
  if (!ok) return;
  const int turn = int(std::lround(degrees));
  mRotation = (mRotation + turn) % 360;
  mEdited.RotateSegments(turn);
  mDrawing->update();
}

void TSTEMDetectorDialog::accept() {
  if (mDetector) *mDetector = mEdited;
  QDialog::accept();
}
