// The image command pattern: region, copy, operation, name, new window.

#include "image/ui/window/ImageCommandPattern.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

#include <memory>
#include <new>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/OutOfMemory.h"
#include "core/numeric/Rectangles.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/TImageStack.h"
#include "image/TSelection.h"
#include "image/ui/window/ImageWindows.h"
#include "image/ui/window/TImageWindow.h"

namespace {

bool isSingleImageKind(unsigned int kind) { return kind != FourCharCode("stkI") && kind != FourCharCode("sect"); }

TSelection* selectionOf(const TImageWindow& window) { return dynamic_cast<TSelection*>(window.GetSelection()); }

// The stack form on a copy of the stack held in memory, named and shown.
void runOnStackCopy(TImageWindow& window, TImageStack& stack, const ImageCommand& command, const QString& name) {
  std::unique_ptr<TImageStack> copy;
  try {
    // The region the single-image branch copies, of every image.
    TRect rect;
    if (!command.wholeStackCopy && ImageCommandRegion(window, command.region, rect)) {
      copy = std::make_unique<TImageStack>(&stack, &rect);
    } else {
      copy = std::make_unique<TImageStack>(&stack, static_cast<const Volume*>(nullptr));
    }
    copy->mFilePath.clear();
    command.stackOperation(*copy);
  } catch (const std::bad_alloc&) {
    PutOutOfMemory(QStringLiteral("making the ") + name);
    return;
  }
  copy->mSurveyMode = stack.mSurveyMode;
  copy->SetName(name);
  TImageStack* shown = copy.release();
  shown->Display();
  // A stack without images (or one no window took) goes.
  if (shown->mWindow == nullptr) delete shown;
}

// "<result>: 3 NaN pixels of <image> (the first at column 10, row 4) make
// every value of the transform NaN" in the log, when the pixels (of the
// rectangle, else the whole image) hold any: numpy's transform is NaN
// everywhere too, and nothing else would say why.
void reportNaNPixels(const TImage& image, const TRect* rect, const QString& resultName) {
  const TArray* a = image.GetArray();
  if (!a || a->count == 0) return;
  const int left = rect ? std::clamp(rect->left, 0, a->width) : 0, right = rect ? std::clamp(rect->right, left, a->width) : a->width;
  const int top = rect ? std::clamp(rect->top, 0, a->height) : 0, bottom = rect ? std::clamp(rect->bottom, top, a->height) : a->height;
  const int values = a->isComplex ? 2 : 1;
  int64_t count = 0;
  int firstX = -1, firstY = -1;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const float* v = a->data + (int64_t(y) * a->width + x) * values;
      if (!std::isnan(v[0]) && !(values == 2 && std::isnan(v[1]))) continue;
      if (count++ == 0) firstX = x, firstY = y;
    }
  if (count == 0) return;
  Report(QStringLiteral("%1: %2 NaN %3 of %4 (the first at column %5, row %6) %7 every value of the transform NaN\n")
             .arg(resultName)
             .arg(count)
             .arg(count == 1 ? QStringLiteral("pixel") : QStringLiteral("pixels"))
             .arg(image.GetName())
             .arg(firstX)
             .arg(firstY)
             .arg(count == 1 ? QStringLiteral("makes") : QStringLiteral("make")));
}

} // namespace

QString ImageResultName(const QString& prefix, const QString& name) {
  const QString title = prefix + name;
  const QByteArray bytes = title.toUtf8();
  if (bytes.size() <= 255) return title;
  int n = 255;
  while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80) --n;
  return QString::fromUtf8(bytes.left(n));
}

TRect LargestCentredSquare(int width, int height) {
  const int half = std::min(width, height) / 2;
  const int left = width / 2 - half, top = height / 2 - half;
  return TRect(left, top, left + 2 * half, top + 2 * half);
}

bool ImageCommandRegion(const TImageWindow& window, ImageCommand::Region region, TRect& rect) {
  TImage* image = window.GetImage();
  if (!image || region == ImageCommand::Region::Whole) return false;
  if (TSelection* selection = selectionOf(window)) {
    rect = selection->selectionRect;
    return true;
  }
  // A single row or column has no square worth the name: the whole image.
  if (region == ImageCommand::Region::LargestCentredSquare && image->Width() != image->Height() &&
      std::min(image->Width(), image->Height()) >= 2) {
    rect = LargestCentredSquare(image->Width(), image->Height());
    return true;
  }
  return false;
}

bool ImageCommandApplies(const TImageWindow& window, const ImageCommand& command) {
  TImage* image = window.GetImage();
  if (!image || !image->GetArray()) return false;
  const unsigned int kind = image->GetType();
  if (command.everyKindAsSingleImage) return true;
  if (kind == FourCharCode("stkI")) return bool(command.stack) || (command.stackOperation && image->mImageStack);
  if (kind == FourCharCode("sect")) return bool(command.volume);
  return true;
}

TImage* RunImageCommand(TImageWindow& window, const ImageCommand& command) {
  TImage* image = window.GetImage();
  if (!image || !image->GetArray()) return nullptr;
  const QString name = ImageResultName(command.prefix, image->GetName());
  const unsigned int kind = image->GetType();
  if (!command.everyKindAsSingleImage && kind == FourCharCode("stkI") && !command.stack && command.stackOperation) {
    TImageStack* stack = image->mImageStack;
    if (!stack) return nullptr;
    if (!stack->mFileBacked) {
      runOnStackCopy(window, *stack, command, name);
      return nullptr;
    }
    if (!command.fileBackedShownImageOnly) {
      const int choice = ChooseStackProcessing(&window);
      if (choice < 0) return nullptr;
      if (choice == 1) {
        command.stackOperation(*stack);
        return nullptr;
      }
    }
    ImageCommand single = command;
    single.everyKindAsSingleImage = true;
    return RunImageCommand(window, single);
  }
  if (!command.everyKindAsSingleImage && !isSingleImageKind(kind)) {
    const auto& branch = kind == FourCharCode("stkI") ? command.stack : command.volume;
    if (branch) branch(window, name);
    return nullptr;
  }
  std::unique_ptr<TImage> copy;
  TImage* result = nullptr;
  try {
    TRect rect;
    const bool region = ImageCommandRegion(window, command.region, rect);
    TSelection* selection = selectionOf(window);
    const unsigned int shape = selection ? selection->GetType() : 0;
    const bool zeroing =
        command.zeroOutsideShapedSelection && (shape == FourCharCode("osel") || shape == FourCharCode("psel"));
    if (command.transformsPixels) reportNaNPixels(*image, region ? &rect : nullptr, name);
    if (command.makeFromWhole && !region && !zeroing) {
      result = command.makeFromWhole(*image);
    } else {
      copy = std::make_unique<TImage>(image, region ? &rect : nullptr);
      if (zeroing) copy->ZeroOutsideSelection(selection);
      if (command.makeFromCopy) {
        result = command.makeFromCopy(*copy);
        copy.reset();
      } else {
        if (command.changeCopy) command.changeCopy(*copy);
        if (command.transformCopy && !command.transformCopy(*copy)) return nullptr;
        result = copy.release();
      }
    }
  } catch (const std::bad_alloc&) {
    copy.reset();
    delete result;
    PutOutOfMemory(QStringLiteral("making the ") + name);
    return nullptr;
  }
  if (!result) return nullptr;
  result->SetName(name);
  result->Display(nullptr, nullptr);
  return result;
}
