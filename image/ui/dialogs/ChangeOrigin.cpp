#include "image/ui/dialogs/ChangeOrigin.h"

#include "image/TImage.h"
#include "image/ui/dialogs/TChangeOriginDialog.h"

PlaneGroup gMotifPlaneGroup = kPlaneGroupP1;
bool gTranslateOrigin = false;

void OriginTranslation(int mode, int fractionChoice, double typedX, double typedY, int64_t nx, int64_t ny,
                       float* x, float* y) {
  *x = 0.0f;
  *y = 0.0f;
  if (mode == kFractionalOrigin) {
    // Integer division truncates before the conversion to float.
    const int64_t table[8][2] = {{nx / 2, ny / 2}, {nx / 2, 0},      {nx / 2, ny / 4}, {0, ny / 2},
                                 {nx / 4, ny / 2}, {nx / 4, 0},      {nx / 4, ny / 4}, {0, ny / 4}};
    if (fractionChoice >= 0 && fractionChoice < 8) {
      *x = float(table[fractionChoice][0]);
      *y = float(table[fractionChoice][1]);
    }
  } else if (mode == kAbsoluteOrigin) {
    const float tx = float(typedX), ty = float(typedY);
    *x = tx < 0.0f ? float(nx) + tx : tx;
    *y = ty < 0.0f ? float(ny) + ty : ty;
  }
}

bool GetPlaneGroup(PlaneGroup* group, float* x, float* y, int64_t nx, int64_t ny) {
  TChangeOriginDialog* dialog = new TChangeOriginDialog(group, int(nx), int(ny), nullptr);
  if (dialog->exec() != QDialog::Accepted) {
    delete dialog;
    return false;
  }
  const int mode = dialog->mOriginMode;
  const int choice = dialog->mFractionChoice;
  const double typedX = dialog->mTranslationX, typedY = dialog->mTranslationY;
  const int chosenGroup = dialog->mPlaneGroup;
  delete dialog;

  gTranslateOrigin = true;
  if (mode == kAutomaticOrigin) {
    *group = PlaneGroup(chosenGroup);
    gTranslateOrigin = false;
  } else {
    OriginTranslation(mode, choice, typedX, typedY, nx, ny, x, y);
  }
  return true;
}

void SetMotifOrigin(TImage* image) {
  if (!image || !image->mArray) return;
  const int64_t nx = image->mArray->width, ny = image->mArray->height;
  float tx = 0.0f, ty = 0.0f;
  if (!GetPlaneGroup(&gMotifPlaneGroup, &tx, &ty, nx, ny)) return;
  if (gTranslateOrigin)
    image->ShiftOrigin(tx, ty);  // periodic: new(x, y) = old(x + tx, y + ty)
  else
    RefineMotifOrigin(image, gMotifPlaneGroup);
  image->Update(true);
}
