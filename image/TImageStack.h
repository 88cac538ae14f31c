#pragma once
// An ordered series of images of one size and pixel type. What is here is
// the in-memory stack the image model needs (its images, their number and
// access by index); file-backed stacks and the stack operations come with
// the stack tools.

#include <QList>
#include <QString>

class TImage;

class TImageStack {
public:
  TImageStack() = default;
  ~TImageStack();
  TImageStack(const TImageStack&) = delete;
  TImageStack& operator=(const TImageStack&) = delete;

  // Appends the image; the stack owns it and the image points back to the stack.
  void AddImage(TImage* image);
  // Image i in order of addition, or null outside 0 .. count - 1.
  TImage* GetImage(short i) const;
  int NumberOfImages() const { return int(mImages.size()); }

  QString mName;

private:
  QList<TImage*> mImages;
};
