#include "image/ui/dialogs/TExtractMotifDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>

#include "core/numeric/Messages.h"
#include "core/numeric/NumericHelpers.h"
#include "image/TImage.h"
#include "image/peaks/MotifExtraction.h"
#include "image/peaks/TLattice.h"
#include "image/peaks/TemplateMatching.h"
#include "gui/DialogFieldText.h"

namespace {

template <class W>
W* named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel* motifLabel(QWidget* parent, const char* name, const char* text) {
  return named(new QLabel(QString::fromUtf8(text), parent), name);
}

QLineEdit* motifEdit(QWidget* parent, const char* name, const QString& text = QString()) {
  auto* edit = named(new QLineEdit(text, parent), name);
  edit->setMaximumWidth(70);
  return edit;
}

// A row of widgets in a layout of its own name.
QHBoxLayout* motifRow(const char* name, std::initializer_list<QWidget*> widgets) {
  auto* row = new QHBoxLayout;
  row->setObjectName(QString::fromLatin1(name));
  for (QWidget* w : widgets) row->addWidget(w);
  row->addStretch(1);
  return row;
}

void enableRow(QLayout* row, bool on) {
  if (!row) return;
  for (int i = 0; i < row->count(); ++i)
    if (QWidget* w = row->itemAt(i)->widget()) w->setEnabled(on);
}

// A whole number of 1 .. 32767 in the field, else a message naming it.
bool readSize(const QWidget* dialog, const char* objectName, const char* label, int16_t& value) {
  const auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(objectName));
  if (!field) return true;
  const std::optional<int> number = WholeNumberOfText(field->text());
  if (!number) {
    PutMessage(NotANumberMessage({0, label, nullptr, true}, field->text()));
    return false;
  }
  if (*number < 1 || *number > 32767) {
    PutMessage(QStringLiteral("%1 needs a whole number from 1 to 32767: \"%2\" is not one.")
                   .arg(QString::fromUtf8(label), field->text()));
    return false;
  }
  value = int16_t(*number);
  return true;
}

} // namespace

TExtractMotifDialog::TExtractMotifDialog(ExtractMotifRecord* record, QWidget* parent)
    : QDialog(parent), mRecord(record) {
  setObjectName(QStringLiteral("TExtractMotifDialog"));
  setWindowTitle(QStringLiteral("Average Lattice Motif"));
  build();
  auto* motifImage = findChild<QComboBox*>("motifImage");
  auto* templateImage = findChild<QComboBox*>("templateImage");

  // The listed windows: data default, template default.
  mWindows = ListImageWindows({"imag"});
  int dataIndex = -1, templateIndex = -1;
  for (int i = 0; i < mWindows.size(); ++i) {
    const ListedImageWindow& w = mWindows[i];
    mRecord->imageWindows.append(w.window);
    motifImage->addItem(w.title);
    templateImage->addItem(w.title);
    const QString name = w.image ? w.image->GetName() : QString();
    if (!nameOfImageUsedInTemplateMatching.isEmpty()) {
      if (name == nameOfImageUsedInTemplateMatching) dataIndex = i;
    } else if (w.widget == parent) {
      dataIndex = i;
    }
    if (name.contains(QStringLiteral("template"), Qt::CaseInsensitive)) templateIndex = i;
    // The calling window offers no template without a selection.
    if (w.widget == parent && !w.hasSelection)
      if (auto* model = qobject_cast<QStandardItemModel*>(templateImage->model()))
        if (QStandardItem* item = model->item(i)) item->setEnabled(false);
  }
  if (templateIndex >= 0) templateImage->setCurrentIndex(templateIndex);
  if (dataIndex >= 0) motifImage->setCurrentIndex(dataIndex);
  const int data = dataIndex >= 0 ? dataIndex : (mWindows.isEmpty() ? -1 : 0);
  const TImage* dataImage = data >= 0 ? mWindows[data].image : nullptr;

  auto* complex = findChild<QCheckBox*>("complex");
  if (dataImage && dataImage->IsComplex())
    complex->setChecked(true);
  else
    complex->setEnabled(false);

  // The template size: the template default's image, else the data window's
  // selection or image.
  int wt = 0, ht = 0;
  if (templateIndex >= 0 && mWindows[templateIndex].image) {
    wt = mWindows[templateIndex].image->Width();
    ht = mWindows[templateIndex].image->Height();
    mRecord->templateWidth = int16_t(wt);
    mRecord->templateHeight = int16_t(ht);
  } else if (data >= 0) {
    const ListedImageWindow& w = mWindows[data];
    if (w.hasSelection) {
      mRecord->templateWidth = int16_t(w.selectionWidth);
      mRecord->templateHeight = int16_t(w.selectionHeight);
    } else if (w.image) {
      mRecord->templateWidth = int16_t(w.image->Width());
      mRecord->templateHeight = int16_t(w.image->Height());
    }
  }

  findChild<QCheckBox*>("calculateSigmaMotif")->setChecked(mRecord->calculateSigmaMotif);
  findChild<QCheckBox*>("calculateSigmaTemplate")->setChecked(mRecord->calculateSigmaTemplate);
  findChild<QRadioButton*>("resampleMotif")->setChecked(mRecord->resampleMotif);
  findChild<QRadioButton*>("createNewImage")->setChecked(!mRecord->resampleMotif);
  auto* useLattice = findChild<QRadioButton*>("useLatticePeaks");
  useLattice->setChecked(mRecord->useLatticePeaks);
  findChild<QRadioButton*>("useAllPeaks")->setChecked(!mRecord->useLatticePeaks);

  auto* unitCells = findChild<QRadioButton*>("averageUnitCells");
  if (!mRecord->lattice) {
    mRecord->averageMode = 0;
    unitCells->setEnabled(false);
  }
  findChild<QRadioButton*>("averageTemplate")->setChecked(mRecord->averageMode == 0);
  unitCells->setChecked(mRecord->averageMode == 1);
  findChild<QGroupBox*>("averageTemplateGroup")->setEnabled(mRecord->averageMode == 0);
  findChild<QGroupBox*>("averageMotifGroup")->setEnabled(mRecord->averageMode == 1);

  findChild<QLineEdit*>("widthTemplate")->setText(QString::number(mRecord->templateWidth));
  findChild<QLineEdit*>("heightTemplate")->setText(QString::number(mRecord->templateHeight));
  findChild<QLineEdit*>("widthImage")->setText(QString::number(mRecord->cellsAcross));
  findChild<QLineEdit*>("heightImage")->setText(QString::number(mRecord->cellsDown));

  if (TLattice* lattice = mRecord->lattice) {
    const double lu = std::hypot(lattice->u.x, lattice->u.y), lv = std::hypot(lattice->v.x, lattice->v.y);
    auto* widthMotif = findChild<QLineEdit*>("widthMotif");
    auto* heightMotif = findChild<QLineEdit*>("heightMotif");
    auto* latticeA = findChild<QLabel*>("latticeA");
    auto* latticeB = findChild<QLabel*>("latticeB");
    widthMotif->setText(QString::number(inear(lu)));
    heightMotif->setText(QString::number(inear(lv)));
    latticeA->setText(QString::asprintf("%.2f", lu));
    latticeB->setText(QString::asprintf("%.2f", lv));
    // An axis without repeats takes the template's size.
    if (lattice->numLatticeVectorsU == 0 && templateIndex >= 0) {
      widthMotif->setText(QString::number(wt));
      latticeA->setText(QString::asprintf("%d", wt));
      lattice->u.x = wt;
      lattice->u.y = 0.0;
    }
    if (lattice->numLatticeVectorsV == 0 && templateIndex >= 0) {
      heightMotif->setText(QString::number(ht));
      latticeB->setText(QString::asprintf("%d", ht));
      lattice->v.x = 0.0;
      lattice->v.y = ht;
    }
    useLattice->setChecked(true);
  } else {
    useLattice->setEnabled(false);
  }
  clickOverrideTemplateDimensions();
  clickResampleMotif();

  connect(findChild<QRadioButton*>("averageTemplate"), &QRadioButton::clicked, this,
          &TExtractMotifDialog::clickAverageTemplate);
  connect(unitCells, &QRadioButton::clicked, this, &TExtractMotifDialog::clickAverageUnitCell);
  connect(findChild<QGroupBox*>("overrideTemplateDimensions"), &QGroupBox::clicked, this,
          &TExtractMotifDialog::clickOverrideTemplateDimensions);
  connect(motifImage, &QComboBox::currentIndexChanged, this, &TExtractMotifDialog::selectDataImage);
  connect(templateImage, &QComboBox::currentIndexChanged, this, &TExtractMotifDialog::selectTemplateImage);
  connect(findChild<QRadioButton*>("resampleMotif"), &QRadioButton::clicked, this,
          &TExtractMotifDialog::clickResampleMotif);
  connect(findChild<QRadioButton*>("createNewImage"), &QRadioButton::clicked, this,
          &TExtractMotifDialog::clickCreateImage);
  for (const char* name : {"widthMotif", "heightMotif"})
    connect(findChild<QLineEdit*>(name), &QLineEdit::textEdited, this, &TExtractMotifDialog::motifDimensionEdited);
  for (const char* name : {"widthImage", "heightImage"})
    connect(findChild<QLineEdit*>(name), &QLineEdit::textEdited, this, &TExtractMotifDialog::imageDimensionEdited);
}

void TExtractMotifDialog::build() {
  auto* column = new QVBoxLayout(this);
  auto* label = motifLabel(this, "label", "Image to use for extracting the motif (Pay Attention):");
  auto* motifImage = named(new QComboBox(this), "motifImage");
  motifImage->setMinimumWidth(300);
  column->addLayout(motifRow("dataRow", {label, motifImage}));

  column->addWidget(named(new QRadioButton(
                              QStringLiteral("Average Motifs Based On Template Dimensions and Current Peak Positions"), this),
                          "averageTemplate"));
  auto* templateGroup = named(new QGroupBox(this), "averageTemplateGroup");
  auto* templateColumn = new QVBoxLayout(templateGroup);
  auto* templateImage = named(new QComboBox(templateGroup), "templateImage");
  templateImage->setMinimumWidth(300);
  templateColumn->addLayout(
      motifRow("templateRow", {motifLabel(templateGroup, "label_2", "Choose Template:"), templateImage}));
  auto* options = named(new QGroupBox(QStringLiteral("Options"), templateGroup), "templateImageoptionsGroup");
  auto* optionsColumn = new QVBoxLayout(options);
  auto* override =
      named(new QGroupBox(QStringLiteral("Manually over-ride one or both template dimensions"), options),
            "overrideTemplateDimensions");
  override->setCheckable(true);
  override->setChecked(false);
  auto* overrideRow = motifRow("horizontalLayout", {motifLabel(override, "label_3", "Width:"),
                                                    motifEdit(override, "widthTemplate"),
                                                    motifLabel(override, "label_6", "Pixels"),
                                                    motifLabel(override, "label_4", "Height:"),
                                                    motifEdit(override, "heightTemplate"),
                                                    motifLabel(override, "label_5", "Pixels")});
  override->setLayout(overrideRow);
  optionsColumn->addWidget(override);
  optionsColumn->addWidget(
      named(new QCheckBox(QStringLiteral("Calculate Standard Deviation of Template"), options), "calculateSigmaTemplate"));
  templateColumn->addWidget(options);
  column->addWidget(templateGroup);

  column->addWidget(named(new QRadioButton(
                              QStringLiteral("Average unit cells based upon current lattice dimensions and peak positions"),
                              this),
                          "averageUnitCells"));
  auto* motifGroup = named(new QGroupBox(this), "averageMotifGroup");
  auto* motifColumn = new QVBoxLayout(motifGroup);
  auto* cellOptions = named(new QGroupBox(QStringLiteral("Options"), motifGroup), "groupBox_5");
  auto* cellColumn = new QVBoxLayout(cellOptions);
  cellColumn->addWidget(
      named(new QCheckBox(QStringLiteral("Calculate Standard Deviation of Unit Cell"), cellOptions), "calculateSigmaMotif"));
  cellColumn->addWidget(
      named(new QRadioButton(QStringLiteral("Resample Unit Cell onto Lattice Axes"), cellOptions), "resampleMotif"));
  cellColumn->addLayout(motifRow("horizontalLayout_3", {motifLabel(cellOptions, "label_12", "Width:"),
                                                        motifEdit(cellOptions, "widthMotif"),
                                                        motifLabel(cellOptions, "label_14", "Height:"),
                                                        motifEdit(cellOptions, "heightMotif")}));
  cellColumn->addWidget(
      named(new QRadioButton(QStringLiteral("Create New Image ( Cells to Display )"), cellOptions), "createNewImage"));
  cellColumn->addWidget(motifLabel(cellOptions, "label_16", "Rectangular Image"));
  cellColumn->addLayout(motifRow("horizontalLayout_4", {motifLabel(cellOptions, "label_13", "NX:"),
                                                        motifEdit(cellOptions, "widthImage", QStringLiteral("10")),
                                                        motifLabel(cellOptions, "label_15", "NY:"),
                                                        motifEdit(cellOptions, "heightImage", QStringLiteral("10"))}));
  motifColumn->addWidget(cellOptions);
  motifColumn->addLayout(motifRow("horizontalLayout_2", {motifLabel(motifGroup, "label_7", "Lattice parameters"),
                                                         motifLabel(motifGroup, "label_8", "a:"),
                                                         motifLabel(motifGroup, "latticeA", "20..00"),
                                                         motifLabel(motifGroup, "label_9", "b:"),
                                                         motifLabel(motifGroup, "latticeB", "20..00")}));
  column->addWidget(motifGroup);

  auto* peaks = named(new QGroupBox(QStringLiteral("Peaks to use"), this), "groupBox_6");
  auto* peaksRow = new QHBoxLayout(peaks);
  peaksRow->addWidget(named(new QRadioButton(QStringLiteral("Use all peaks in the image"), peaks), "useAllPeaks"));
  peaksRow->addWidget(
      named(new QRadioButton(QStringLiteral("Use only peaks at Lattice Points"), peaks), "useLatticePeaks"));
  column->addWidget(peaks);
  column->addWidget(named(new QCheckBox(QStringLiteral("Extract Complex Data"), this), "complex"));

  auto* buttons = named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this),
                        "buttonBox");
  connect(buttons, &QDialogButtonBox::accepted, this, &TExtractMotifDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TExtractMotifDialog::reject);
  column->addWidget(buttons);
  resize(607, 533);
}

void TExtractMotifDialog::showTemplateSize(int index) {
  if (index < 0 || index >= mWindows.size()) return;
  const ListedImageWindow& w = mWindows[index];
  int width = 0, height = 0;
  if (w.hasSelection) {
    width = int(w.selectionWidth);
    height = int(w.selectionHeight);
  } else if (w.image) {
    width = w.image->Width();
    height = w.image->Height();
  }
  mRecord->templateWidth = int16_t(width);
  mRecord->templateHeight = int16_t(height);
  findChild<QLineEdit*>("widthTemplate")->setText(QString::number(width));
  findChild<QLineEdit*>("heightTemplate")->setText(QString::number(height));
}

void TExtractMotifDialog::selectDataImage(int index) {
  if (index < 0 || index >= mWindows.size()) return;
  const bool complex = mWindows[index].image && mWindows[index].image->IsComplex();
  auto* box = findChild<QCheckBox*>("complex");
  box->setEnabled(complex);
  box->setChecked(complex);
}

void TExtractMotifDialog::selectTemplateImage(int index) { showTemplateSize(index); }

void TExtractMotifDialog::clickAverageTemplate() {
  const bool on = findChild<QRadioButton*>("averageTemplate")->isChecked();
  findChild<QGroupBox*>("averageTemplateGroup")->setEnabled(on);
  auto* cells = findChild<QRadioButton*>("averageUnitCells");
  cells->setChecked(!on);
  findChild<QGroupBox*>("averageMotifGroup")->setEnabled(cells->isChecked());
}

void TExtractMotifDialog::clickAverageUnitCell() {
  const bool on = findChild<QRadioButton*>("averageUnitCells")->isChecked();
  findChild<QGroupBox*>("averageMotifGroup")->setEnabled(on);
  auto* templ = findChild<QRadioButton*>("averageTemplate");
  templ->setChecked(!on);
  findChild<QGroupBox*>("averageTemplateGroup")->setEnabled(templ->isChecked());
}

void TExtractMotifDialog::clickOverrideTemplateDimensions() {
  auto* group = findChild<QGroupBox*>("overrideTemplateDimensions");
  enableRow(group->layout(), group->isChecked());
}

// The size rows of both outputs stay open for typing (typing in one chooses
// its output); the radio buttons tell which is used.
void TExtractMotifDialog::clickResampleMotif() {
  findChild<QRadioButton*>("createNewImage")->setChecked(!findChild<QRadioButton*>("resampleMotif")->isChecked());
}

void TExtractMotifDialog::clickCreateImage() {
  findChild<QRadioButton*>("resampleMotif")->setChecked(!findChild<QRadioButton*>("createNewImage")->isChecked());
}

void TExtractMotifDialog::motifDimensionEdited(const QString&) {
  auto* resample = findChild<QRadioButton*>("resampleMotif");
  if (!resample->isChecked()) {
    resample->setChecked(true);
    clickResampleMotif();
  }
}

void TExtractMotifDialog::imageDimensionEdited(const QString&) {
  auto* create = findChild<QRadioButton*>("createNewImage");
  if (!create->isChecked()) {
    create->setChecked(true);
    clickCreateImage();
  }
}

void TExtractMotifDialog::accept() {
  const bool unitCells = findChild<QRadioButton*>("averageUnitCells")->isChecked();
  const bool resample = findChild<QRadioButton*>("resampleMotif")->isChecked();
  // Every size the chosen mode reads, checked before anything is stored.
  ExtractMotifRecord sizes = *mRecord;
  if (unitCells) {
    if (resample) {
      if (!readSize(this, "widthMotif", "Width", sizes.resampleWidth) ||
          !readSize(this, "heightMotif", "Height", sizes.resampleHeight))
        return;
    } else if (!readSize(this, "widthImage", "NX", sizes.cellsAcross) ||
               !readSize(this, "heightImage", "NY", sizes.cellsDown)) {
      return;
    }
  } else if (!readSize(this, "widthTemplate", "Template width", sizes.templateWidth) ||
             !readSize(this, "heightTemplate", "Template height", sizes.templateHeight)) {
    return;
  }
  const int data = findChild<QComboBox*>("motifImage")->currentIndex();
  const int templ = findChild<QComboBox*>("templateImage")->currentIndex();
  mRecord->dataWindow = data >= 0 && data < mWindows.size() ? mWindows[data].window : nullptr;
  mRecord->templateWindow = templ >= 0 && templ < mWindows.size() ? mWindows[templ].window : nullptr;
  mRecord->useLatticePeaks = findChild<QRadioButton*>("useLatticePeaks")->isChecked();
  mRecord->averageMode = unitCells ? 1 : 0;
  if (unitCells) {
    mRecord->calculateSigmaMotif = findChild<QCheckBox*>("calculateSigmaMotif")->isChecked();
    mRecord->resampleMotif = resample;
    mRecord->resampleWidth = sizes.resampleWidth;
    mRecord->resampleHeight = sizes.resampleHeight;
    mRecord->cellsAcross = sizes.cellsAcross;
    mRecord->cellsDown = sizes.cellsDown;
  } else {
    mRecord->calculateSigmaTemplate = findChild<QCheckBox*>("calculateSigmaTemplate")->isChecked();
    mRecord->overrideTemplateDimensions = findChild<QGroupBox*>("overrideTemplateDimensions")->isChecked();
    mRecord->templateWidth = sizes.templateWidth;
    mRecord->templateHeight = sizes.templateHeight;
  }
  auto* complex = findChild<QCheckBox*>("complex");
  mRecord->extractComplex = complex->isChecked() && complex->isEnabled();
  QDialog::accept();
}
