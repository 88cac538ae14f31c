#include "analysis/ui/TCompareTwoImagesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/ButtonGate.h"
#include "core/drawing/CurrentTool.h"
#include "core/messaging/FourCharCode.h"
#include "gui/TWindow.h"
#include "image/ImageWindowHooks.h"
#include "image/TImage.h"
#include "image/ui/dialogs/ImageFileDialogs.h"
#include "image/ui/dialogs/TImageWidget.h"

TCompareTwoImagesDialog::ImageReader TCompareTwoImagesDialog::sImageReader = [] { return ImportImage(); };

namespace {

TImage* ImageOfWindow(TWindow* window) {
  auto* host = dynamic_cast<TImageHost*>(window);
  return host ? host->HostedImage() : nullptr;
}

}  // namespace

TCompareTwoImagesDialog::TCompareTwoImagesDialog(QWidget* parent) : TComparisonDialogBase(parent) {
  setObjectName(QStringLiteral("TCompareTwoImagesDialog"));
  auto* first = new TImageWidget(this);
  first->setObjectName(QStringLiteral("firstImageDisplay"));
  auto* second = new TImageWidget(this);
  second->setObjectName(QStringLiteral("secondImageDisplay"));

  auto* rows = new QVBoxLayout;
  auto* grid = new QGridLayout;
  const char* nameNames[2] = {"imageName1", "imageName2"};
  const char* menuNames[2] = {"selectImage1", "selectImage2"};
  const char* browseNames[2] = {"chooseImage1", "chooseImage2"};
  QPushButton* browse[2] = {};
  for (int side = 0; side < 2; ++side) {
    mNames[side] = new QLabel(QStringLiteral("None Loaded"), this);
    mNames[side]->setObjectName(QString::fromLatin1(nameNames[side]));
    mMenus[side] = new QComboBox(this);
    mMenus[side]->setObjectName(QString::fromLatin1(menuNames[side]));
    browse[side] = new QPushButton(QStringLiteral("Browse..."), this);
    browse[side]->setObjectName(QString::fromLatin1(browseNames[side]));
    browse[side]->setAutoDefault(false);
    grid->addWidget(mNames[side], 2 * side, 0, 1, 2);
    grid->addWidget(mMenus[side], 2 * side + 1, 0);
    grid->addWidget(browse[side], 2 * side + 1, 1);
  }
  auto* label = new QLabel(QStringLiteral("Name:"), this);
  label->setObjectName(QStringLiteral("label"));
  rows->addWidget(label);
  rows->addLayout(grid);
  buildForm(QStringLiteral("Compare 2 Images"), QStringLiteral("Images to Compare"), first, second, rows, false);

  for (TImageWidget* view : {first, second}) {
    view->AddListener(this, FourCharCode("draw"));
    view->AddListener(this, FourCharCode("chsl"));
  }
  for (QComboBox* menu : mMenus) menu->addItem(QStringLiteral("-------"));
  for (TWindow* window : qImageWindowList) {
    TImage* image = ImageOfWindow(window);
    if (!image || (image->GetType() != FourCharCode("imag") && image->GetType() != FourCharCode("simg"))) continue;
    mImageWindows.append(window);
    for (QComboBox* menu : mMenus) menu->addItem(window->windowTitle());
  }
  readSettings();
  connect(mMenus[0], &QComboBox::activated, this, &TCompareTwoImagesDialog::selectFirstImageFromMenu);
  connect(mMenus[1], &QComboBox::activated, this, &TCompareTwoImagesDialog::selectSecondImageFromMenu);
  ConnectClick(browse[0], this, &TCompareTwoImagesDialog::selectFirstImage);
  ConnectClick(browse[1], this, &TCompareTwoImagesDialog::selectSecondImage);

  mCompareButton = mButtonBox->button(QDialogButtonBox::Ok);
  mCompareButton->setText(QStringLiteral("Compare"));
  disableCompare();
  selectPointerTool();
}

TCompareTwoImagesDialog::~TCompareTwoImagesDialog() {
  // The views only show the images.
  mFirstView->SetImage(nullptr, false);
  mSecondView->SetImage(nullptr, false);
  delete mFirstImage;
  delete mSecondImage;
}

void TCompareTwoImagesDialog::disableCompare() {
  mCompareButton->setEnabled(false);
  mCompareButton->setDefault(false);
  mCompareButton->setAutoDefault(false);
  mCompareButton->setFocus();
}

void TCompareTwoImagesDialog::chooseFromMenu(int side, int index) {
  if (index <= 0 || index > mImageWindows.size()) {
    disableCompare();
    return;
  }
  TWindow* window = mImageWindows[index - 1];
  // The window may have closed while the dialog was open.
  if (!qImageWindowList.contains(window) || !ImageOfWindow(window)) {
    disableCompare();
    return;
  }
  TImage* source = ImageOfWindow(window);
  takeImage(side, new TImage(*source), source->GetName());
}

void TCompareTwoImagesDialog::chooseFromFile(int side) {
  TImage* image = sImageReader ? sImageReader() : nullptr;
  if (!image) return;
  takeImage(side, image, image->GetName());
}

void TCompareTwoImagesDialog::takeImage(int side, TImage* image, const QString& name) {
  TImageWidget* view = side == 0 ? mFirstView : mSecondView;
  TImage*& held = side == 0 ? mFirstImage : mSecondImage;
  view->SetImage(image, false);
  delete held;
  held = image;
  mNames[side]->setText(name);
  mImageWidth->setText(QString::number(image->Width()));
  mImageHeight->setText(QString::number(image->Height()));
  view->update();
  (side == 0 ? mFirstChosen : mSecondChosen) = true;
  if (mFirstChosen && mSecondChosen) {
    mCompareButton->setEnabled(true);
    mCompareButton->setDefault(true);
    mCompareButton->setAutoDefault(true);
    mCompareButton->setFocus();
  }
}

bool TCompareTwoImagesDialog::ListenToMessage(TMessage& message) {
  if (message.id == FourCharCode("draw")) {
    auto* spec = static_cast<drawingBoundSpecification*>(message.data);
    TImageWidget* other = nullptr;
    if (message.sender == static_cast<TCommander*>(mFirstView)) other = mSecondView;
    else if (message.sender == static_cast<TCommander*>(mSecondView)) other = mFirstView;
    if (other && spec) {
      other->setImageGeometry(spec);
      other->update();
    }
    return true;
  }
  if (message.id != FourCharCode("chsl")) return false;
  TComparisonDialogBase::ListenToMessage(message);
  selectPointerTool();
  return true;
}
