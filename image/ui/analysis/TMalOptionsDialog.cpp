#include "image/ui/analysis/TMalOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include "analysis/reconstruction/MALFiles.h"
#include "core/numeric/Messages.h"
#include "gui/DialogFieldText.h"

namespace {

template <class W>
W* Named(QWidget* parent, const char* name, const QString& text) {
  auto* w = new W(text, parent);
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QString Shown(float value) { return QString::number(double(value), 'g', 6); }

bool LittleEndianHost() { return QSysInfo::ByteOrder == QSysInfo::LittleEndian; }

template <class W>
W* Child(const QDialog* dialog, const char* name) {
  return dialog->findChild<W*>(QString::fromLatin1(name));
}

}  // namespace

TMalOptionsDialog::TMalOptionsDialog(MalOptionsRecord* record, QWidget* parent) : QDialog(parent), mRecord(record) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("TMalOptionsDialog"));
  setWindowTitle(tr("MAL File Options"));
  resize(359, 356);
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  auto* sizes = new QGroupBox(tr("Size of Focal Series input files..."), this);
  sizes->setObjectName(QStringLiteral("groupBox"));
  auto* sizeLayout = new QVBoxLayout(sizes);
  auto* size256 = Named<QRadioButton>(sizes, "size256", tr("256 x 256"));
  auto* size512 = Named<QRadioButton>(sizes, "size512", tr("512 x 512"));
  auto* size1024 = Named<QRadioButton>(sizes, "size1024", tr("1024 x 1024"));
  sizeLayout->addWidget(size256);
  sizeLayout->addWidget(size512);
  sizeLayout->addWidget(size1024);
  sizeLayout->addWidget(Named<QLabel>(sizes, "label", tr("Number of units and zoom are set automatically")));
  layout->addWidget(sizes);

  layout->addWidget(Named<QLabel>(this, "label_2", tr("Scaling of simulation (y = kx + b)")));
  auto* scaling = new QHBoxLayout;
  scaling->addWidget(Named<QLabel>(this, "label_3", tr("k: ")));
  auto* scalingK = Named<QLineEdit>(this, "scalingK", QStringLiteral("5000"));
  scaling->addWidget(scalingK);
  scaling->addWidget(Named<QLabel>(this, "label_6", tr("b: ")));
  auto* scalingB = Named<QLineEdit>(this, "scalingB", QStringLiteral("0"));
  scaling->addWidget(scalingB);
  layout->addLayout(scaling);

  auto* samplingRow = new QHBoxLayout;
  samplingRow->addWidget(Named<QLabel>(this, "label_5", tr("Desired sampling of image [nm/pixel]")));
  auto* sampling = Named<QLineEdit>(this, "sampling", QStringLiteral("0.02"));
  samplingRow->addWidget(sampling);
  layout->addLayout(samplingRow);
  layout->addWidget(Named<QLabel>(this, "label_4", QString()));

  auto* sequenceRow = new QHBoxLayout;
  sequenceRow->addWidget(Named<QLabel>(this, "label_7", tr("Sequence number (Automatic if montage set)")));
  auto* sequence = Named<QLineEdit>(this, "sequenceNumber", QStringLiteral("1"));
  sequenceRow->addWidget(sequence);
  layout->addLayout(sequenceRow);

  auto* malRow = new QHBoxLayout;
  auto* createMal = Named<QCheckBox>(this, "createMalFile", tr("Create MAL Parameter File:"));
  malRow->addWidget(createMal);
  auto* fileName = Named<QLabel>(this, "fileName", QString());
  malRow->addWidget(fileName);
  layout->addLayout(malRow);
  auto* pcLineEndings = Named<QCheckBox>(this, "pcLineEndings", tr("PC Line Endings"));
  layout->addWidget(pcLineEndings);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TMalOptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // The record's values replace the form's.
  (mRecord->imageSize == 256 ? size256 : mRecord->imageSize == 512 ? size512 : size1024)->setChecked(true);
  createMal->setChecked(mRecord->createMalFile);
  scalingK->setText(Shown(mRecord->scalingK));
  scalingB->setText(Shown(mRecord->scalingB));
  sampling->setText(Shown(mRecord->sampling));
  sequence->setText(QString::number(mRecord->sequenceNumber));
  sequence->setEnabled(!mRecord->series);
  fileName->setText(mRecord->baseName + QStringLiteral(".mal"));
  pcLineEndings->setChecked(mRecord->pcLineEndings);
  // A little-endian host always writes PC line endings.
  pcLineEndings->setVisible(!LittleEndianHost());
}

void TMalOptionsDialog::accept() {
  if (!FieldsHoldNumbers(this, {{"scalingK", "Scaling of simulation (y = kx + b), k"},
                                {"scalingB", "Scaling of simulation (y = kx + b), b"},
                                {"sampling", "Desired sampling of image [nm/pixel]"},
                                {"sequenceNumber", "Sequence number", true}}))
    return;
  const float sampling = Child<QLineEdit>(this, "sampling")->text().toFloat();
  if (!(sampling > 0.0f)) {
    PutMessage(tr("Desired sampling of image [nm/pixel] must be above 0: \"%1\"")
                   .arg(Child<QLineEdit>(this, "sampling")->text().trimmed()));
    return;
  }
  // A single image's number goes into its file name as a 16-bit count.
  const QString sequenceText = Child<QLineEdit>(this, "sequenceNumber")->text().trimmed();
  const int sequence = sequenceText.toInt();
  if (!mRecord->series && (sequence < 1 || sequence > 32767)) {
    PutMessage(tr("Sequence number is out of range: \"%1\"").arg(sequenceText) + AllowedRange(1, 32767));
    return;
  }
  mRecord->createMalFile = Child<QCheckBox>(this, "createMalFile")->isChecked();
  if (!LittleEndianHost()) mRecord->pcLineEndings = Child<QCheckBox>(this, "pcLineEndings")->isChecked();
  mRecord->scalingK = Child<QLineEdit>(this, "scalingK")->text().toFloat();
  mRecord->scalingB = Child<QLineEdit>(this, "scalingB")->text().toFloat();
  mRecord->sampling = sampling;
  if (!mRecord->series) mRecord->sequenceNumber = int16_t(sequence);
  mRecord->imageSize = Child<QRadioButton>(this, "size256")->isChecked()   ? int16_t(256)
                       : Child<QRadioButton>(this, "size512")->isChecked() ? int16_t(512)
                                                                           : int16_t(1024);
  QDialog::accept();
}
