#include "gui/TClipBoard.h"

#include <QPainter>
#include <QPixmap>

#include "gui/TWindow.h"
#include "core/drawing/DrawingFunctions.h"
#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "image/ImageOwner.h"
#include "image/TImage.h"

TClipBoard* gClipBoard = new TClipBoard(0);

// ---- TImageObject -------------------------------------------------------------------------

TImageObject::TImageObject(QImage* image) : mImage(image) {
  SetObjectRect(0, 0, image ? image->width() : 0, image ? image->height() : 0);
}

TImageObject::~TImageObject() { delete mImage; }

void TImageObject::Draw(QPainter& painter) {
  if (mImage == nullptr) return;
  const QRect r = *GetObjectRect();
  // The object rectangle holds the image's size as right - left and
  // bottom - top; drawn at that size the picture is not resampled.
  painter.drawImage(QRect(r.left(), r.top(), r.right() - r.left(), r.bottom() - r.top()), *mImage,
                    QRect(0, 0, mImage->width(), mImage->height()));
}

// ---- TClipBoard ---------------------------------------------------------------------------

TClipBoard::TClipBoard(short n) : mObjects(new TObjectList), mBounds(0, 0, n, n) {}

namespace {

// The stack or 3-D image that owns an image, or null.
const void* imageOwner(TImage* image) {
  if (!ImageHasOwner(image)) return nullptr;
  return image->GetType() == FourCharCode("stkI") ? static_cast<const void*>(image->mImageStack)
                                                  : static_cast<const void*>(image->mImage3D);
}

// Deletes the list with its objects. The clipboard owns what it holds: an
// image of a stack or a 3-D image stands for its owner (a copy made for the
// clipboard), which goes with it, image and all, whether or not the image
// was marked as the list's; every other object goes with the list when the
// list owns it. An owner is deleted once however many of its images are on
// the clipboard.
void deleteClipboardObjects(TObjectList* objects) {
  QList<TImage*> owned;
  QList<const void*> owners;
  for (TObjectEntry* e = objects->head; e; e = e->next) {
    if (!e->object->IsImage()) continue;
    auto* image = static_cast<TImage*>(e->object);
    const void* owner = imageOwner(image);
    if (owner == nullptr) continue;
    image->mOwnedByList = false;  // its owner deletes it, never the list
    if (owners.contains(owner)) continue;
    owners << owner;
    owned << image;
  }
  delete objects;
  for (TImage* image : owned) DeleteImageWithOwner(image);
}

} // namespace

TClipBoard::~TClipBoard() {
  deleteClipboardObjects(mObjects);
  delete mPixmap;
}

int TClipBoard::Count() const { return mObjects->count; }

void TClipBoard::Clear() {
  deleteClipboardObjects(mObjects);
  mObjects = new TObjectList;
}

void TClipBoard::GetClipBoardRect(TRect* rect) {
  TRect u(0, 0, 0, 0);
  for (TObjectEntry* e = mObjects->head; e; e = e->next) {
    TRect r(*e->object->GetObjectRect());
    if (u.right == u.left) u = r;
    else UnionRect(&u, &r, &u);
  }
  *rect = u;
}

void TClipBoard::DrawClipBoard(QPainter& painter) {
  TRect u;
  GetClipBoardRect(&u);
  painter.fillRect(QRect(0, 0, u.right - u.left, u.bottom - u.top), QColor(252, 255, 255));
  for (TObjectEntry* e = mObjects->head; e; e = e->next) e->object->Draw(painter);
}

void TClipBoard::DrawClipBoard() {
  TRect u;
  GetClipBoardRect(&u);
  const QSize size(u.right - u.left, u.bottom - u.top);
  if (mPixmap == nullptr || mPixmap->size() != size) {
    delete mPixmap;
    mPixmap = new QPixmap(size);
  }
  if (mPixmap->isNull()) return;
  QPainter painter(mPixmap);
  paintRect(painter, u, &RGBwhite);
  for (TObjectEntry* e = mObjects->head; e; e = e->next) e->object->Draw(painter);
}

TWindow* TClipBoard::Display() {
  if (Count() == 0) return nullptr;
  auto* window = new TWindow();
  window->SetWindowTitle("Application Clipboard");
  TRect u;
  GetClipBoardRect(&u);
  OffsetRect(&u, -u.left, -u.top);
  TObject* oldest = mObjects->GetListObject(0);
  if (oldest && oldest->GetType() == FourCharCode("imag")) {
    if (auto* image = dynamic_cast<TImage*>(oldest); image && image->GetQImage())
      u = TRect(0, 0, image->GetQImage()->width(), image->GetQImage()->height());
  }
  auto* picture = new QImage(std::max(u.right - u.left, 1), std::max(u.bottom - u.top, 1), QImage::Format_RGB32);
  {
    QPainter painter(picture);
    DrawClipBoard(painter);
  }
  window->AddObject(new TImageObject(picture));
  window->setGeometry(200, 200, picture->width(), picture->height());
  window->show();
  Clear();
  return window;
}

void AddObjectToClipBoard(TObject* object) {
  if (gClipBoard->Count() > 0) gClipBoard->Clear();
  gClipBoard->Objects()->AddObject(object);
}

void DisplayClipboard() {
  if (gClipBoard->Count() > 0) gClipBoard->Display();
}

TObject* ClipboardImageToPaste() {
  if (!gClipBoard || gClipBoard->Count() == 0) return nullptr;
  TObject* oldest = gClipBoard->Objects()->GetListObject(0);
  if (!oldest) return nullptr;
  const unsigned int kind = oldest->GetType();
  return kind == FourCharCode("imag") || kind == FourCharCode("simg") ? oldest : nullptr;
}
