#pragma once
// TImageWidget: the embeddable image view of dialogs and inspector windows.
// It shows one TImage fitted into the widget at the image's aspect ratio and
// hands double clicks to an optional hook. This is the display part of the
// view; the switches of its own mouse, tool and key handling are kept so that
// owners can turn them off, and the view stays display-only while they are.

#include <QWidget>

class TImage;
class TImageWidget;

// The double-click hook: returns true when it handled the click.
using ImageWidgetDoubleClickFunction = bool (*)(void* context, TImageWidget* view);

class TImageWidget : public QWidget {
  Q_OBJECT

public:
  explicit TImageWidget(QWidget* parent = nullptr);
  ~TImageWidget() override;

  // Shows the image, fitted into the widget. With owns the view deletes it
  // when it is replaced or the view goes; a null image releases the current
  // one (deleting it when owned) and leaves the view empty.
  void SetImage(TImage* image, bool owns);
  TImage* GetImage() const { return mImage; }

  void SetDoubleClickCallback(ImageWidgetDoubleClickFunction function, void* context) {
    mDoubleClickFunction = function;
    mDoubleClickContext = context;
  }

  // Switches of the view's own handling (all on after construction).
  bool mMouseEnabled = true;
  bool mToolsEnabled = true;
  bool mKeysEnabled = true;

  // Where the image is drawn in widget coordinates (empty without image).
  QRect ImageRect() const;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  TImage* mImage = nullptr;
  bool mOwnsImage = false;
  ImageWidgetDoubleClickFunction mDoubleClickFunction = nullptr;
  void* mDoubleClickContext = nullptr;
};
