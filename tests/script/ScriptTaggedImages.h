#pragma once
// Images a test hands to scripts as the images of open windows: the window
// tags A1, A2, ... name them, and so do their names. The hooks are put back
// when the fixture ends; the images stay the test's.

#include <QString>

#include <utility>
#include <vector>

#include "image/TImage.h"
#include "script/interpreter/ScriptWindows.h"

class ScriptTaggedImages {
public:
  ScriptTaggedImages() {
    ScriptWindowHooks hooks = GetScriptWindowHooks();
    hooks.findImageWithWindowTag = [this](const char* tag) -> TImage* {
      const QString text = QString::fromLatin1(tag).left(7).toUpper();
      for (size_t i = 0; i < mImages.size(); ++i)
        if (text == QStringLiteral("A%1").arg(i + 1)) return mImages[i];
      return nullptr;
    };
    hooks.findImageWithWindowName = [this](const char* name) -> TImage* {
      for (TImage* image : mImages)
        if (image && image->GetName().compare(QString::fromLatin1(name), Qt::CaseInsensitive) == 0) return image;
      return nullptr;
    };
    mPrevious = SetScriptWindowHooks(hooks);
  }
  ~ScriptTaggedImages() { SetScriptWindowHooks(std::move(mPrevious)); }
  ScriptTaggedImages(const ScriptTaggedImages&) = delete;
  ScriptTaggedImages& operator=(const ScriptTaggedImages&) = delete;

  // The image becomes A<n>, n counted from 1 in the order of adding.
  void Add(TImage* image) { mImages.push_back(image); }

private:
  std::vector<TImage*> mImages;
  ScriptWindowHooks mPrevious;
};
