#pragma once
// TImageWidget: the image view that dialogs and analysis windows embed to
// show an image without a full image window: one TImage, the current
// section of a TImage3D, or one member of a series. It places the image at a
// magnification and pan offset (the drawing area's magnification and origin:
// where image pixel (0, 0) lies on the widget), fits it on demand, zooms with
// the wheel, a pinch and the zoom tool, pans with the hand tool, converts
// between widget and image pixels (also for oblique axes), keeps the
// physical aspect of images that ask for it, and paints the image with the
// display objects and the selection.
//
// Linked views: every user change of origin or magnification broadcasts
// 'draw' with a drawingBoundSpecification to the widget's listeners that
// registered 'draw'; a listening view applies it with setImageGeometry.
// Every zoom path keeps the magnification within 1/1024 .. 1024.

#include <QRect>
#include <cstddef>

#include "core/messaging/Commander.h"
#include "core/numeric/Rectangles.h"
#include "image/ui/dialogs/ImageViewMapping.h"
#include "image/ui/dialogs/TDrawingArea.h"

class TImage;
class TImage3D;
class TImageWidget;

// The double-click hook: returns true when it handled the click.
using ImageWidgetDoubleClickFunction = bool (*)(void* context, TImageWidget* view);

// The data of a 'draw' message: the image's left and top in widget pixels
// (the origin) and the magnification.
struct drawingBoundSpecification {
  float left = 0.0f;
  float top = 0.0f;
  float magnification = 1.0f;
};

// Widget pixels to image pixels and back (WindowToImagePoint and the other
// conversions of TImageViewCoordinates) follow the magnification, the origin
// and the shown image's shear.
class TImageWidget : public TDrawingArea, public TListener, public TImageViewCoordinates {
  Q_OBJECT

public:
  explicit TImageWidget(QWidget* parent = nullptr);
  ~TImageWidget() override;

  // What is shown. With owns the view deletes it when it is replaced or the
  // view goes; a null image releases what is shown.
  void SetImage(TImage* image, bool owns);
  void SetImage(TImage3D* volume, bool owns);
  void SetImage(std::nullptr_t, bool owns) { SetImage(static_cast<TImage*>(nullptr), owns); }
  // Shows images[0] of the series (repaints).
  void SetImageSeries(TImage** images, int count, bool owns);
  TImage* GetImage() const { return mImage; }
  // The image actually drawn: the image, the volume's section or the
  // current member of the series.
  TImage* GetShownImage() const { return mShownImage; }
  TImage3D* GetVolume() const { return mVolume; }

  // Takes over another view's origin and magnification.
  void setImageGeometry(drawingBoundSpecification* spec);
  // Refreshes the shown image after its data changed; broadcasts 'chIM'.
  void UpdateImage(bool survey);
  // Fits the image into the widget again.
  void ResetPanAndZoom() override;
  bool ListenToMessage(TMessage& message) override;
  using TListener::ListenToMessage;
  // Links two views: each follows the other's pans and zooms.
  static void LinkViews(TImageWidget* a, TImageWidget* b);

  // The hand tool: pans by the step since the last point.
  void DoHandTool(QPoint& p);
  // The zoom tool's release: zooms to a dragged band, else by a click step.
  void DoMagnifyingGlass(QPoint& p);
  // Zooms onto the selection grown by 100 image pixels.
  void centerSelectionRect();
  void SetSelectionRect(TRect& r) override;
  void pinchTriggered(QPinchGesture* gesture) override;
  QRect GetContentRect() override { return mImageRect; }

  void SetDoubleClickCallback(ImageWidgetDoubleClickFunction function, void* context) {
    mDoubleClickFunction = function;
    mDoubleClickContext = context;
  }

  // Where the image is drawn in widget coordinates.
  QRect ImageRect() const { return mImageRect; }
  double CentreX() const { return mCentreX; }
  double CentreY() const { return mCentreY; }

  bool mKeepPhysicalAspect = true;
  bool mHandToolAllowed = true;
  bool mFrameImage = false;

  // The pointer tool's press (tools, keys and reports in ImageWidgetTools.cpp).
  void DoMouseDownPointerTool(QMouseEvent* event) override;

Q_SIGNALS:
  void selectionChanged(TImageWidget* view);
  void imageClicked(QPoint point);
  void currentImageIndex(int currentImage);

public Q_SLOTS:
  // Statistics of the image written to the log.
  void doReportMeanStdDeviation();
  void doReportMinMax();
  void doReportAllStatistics();
  // Calibrates the image from the length of the current ruler or line.
  void doCalibrate();
  void displayImageModulus() { setComplexDisplayMode(1); }
  void displayImagePhase() { setComplexDisplayMode(2); }
  void displayImageModulusSquare() { setComplexDisplayMode(3); }
  void displayImageRealPart() { setComplexDisplayMode(4); }
  void displayImageImaginaryPart() { setComplexDisplayMode(5); }
  void doShowImageInfo();
  void doSetGrayScalePalette();
  void doSetBlackBodyPalette();
  void doSetRainbowPalette();

protected:
  ImageViewMapping ViewMapping() const override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void setComplexDisplayMode(int mode);
  void pressWithTool(int tool, QPoint p, QMouseEvent* event);
  void releaseWithTool(int tool, QPoint p, QMouseEvent* event);
  void finishLine(unsigned int kind);
  // Ends the drag of a new line trace: keeps and links it, or removes it
  // when it is too short.
  void finishTrace();
  // The mask tools (where masks are allowed): a new mask of the tool's class
  // becomes the current, selected object; the view listens to it.
  // A new mask of the tool, selected and pressed; a spot lies on the press.
  void createMask(int tool, const QPoint& press);
  void showCursorReadOut(QPoint p);
  // Opens a copy of what is shown in a new window.
  void openShownCopy();
  // Sends the transform of the selection's rectangle (or of the whole shown
  // image) to the linked transform window when one listens.
  void sendLinkedTransform(bool wholeImageWithoutSelection);
  // Fits the shown image into the widget; keepSecond also stores the fit
  // as the second magnification.
  void Fit(bool keepSecond);
  // The shown image's display rectangle size (right - left, bottom - top).
  void DisplaySize(double& iw, double& ih) const;
  bool Oblique() const;
  // The origin that puts image point (x, y) under widget point (px, py).
  void OriginKeeping(double px, double py, double x, double y);
  // Image rectangle at the rounded origin with the size of the image at m.
  void PlaceImageRect();
  // Broadcasts 'draw' to the linked views.
  void BroadcastGeometry();
  // Re-attaches the display objects to a new shown image.
  void ReattachObjects(TImage* oldShown);
  void ReleaseShown();

  TImage* mImage = nullptr;
  TImage** mSeries = nullptr;
  TImage3D* mVolume = nullptr;
  int mImageWidth = 0;
  int mImageHeight = 0;
  TRect mFrameRect;

protected:
  // Views that place the image themselves (the lattice views) set these.
  QRect mImageRect = QRect(QPoint(0, 0), QPoint(-1, -1));
  double mCentreX = 0.0;
  double mCentreY = 0.0;

private:
  TImage* mShownImage = nullptr;
  int mSeriesCount = 0;
  bool mOwnsImages = false;
  void* mDoubleClickContext = nullptr;
  ImageWidgetDoubleClickFunction mDoubleClickFunction = nullptr;
  drawingBoundSpecification mGeometry; // data of the last 'draw' broadcast
};
