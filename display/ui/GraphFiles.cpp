// How the data and the picture of a graph leave and enter a graph window or
// a graph widget: the graph data text file (for other programs: one section
// "X<tab>Y" per graph with its own points, written through a temporary
// file), copying to the application's clipboard (the graph's image) and the
// system's (a picture of the window), pasting a copied graph as further
// graphs, duplicating the graph and saving a picture of the window.

#include <QAction>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSettings>

#include <cstdio>
#include <functional>

#include "core/drawing/ObjectLists.h"
#include "core/messaging/FourCharCode.h"
#include "core/numeric/Messages.h"
#include "core/numeric/SaveFileChooser.h"
#include "core/numeric/TArray.h"
#include "display/ui/TGraphOptionsWindow.h"
#include "display/ui/TGraphWidget.h"
#include "display/ui/TGraphWindow.h"
#include "gui/GuiMessageSink.h"
#include "gui/QuorinGlobals.h"
#include "gui/SaveFileDialog.h"
#include "gui/TClipBoard.h"
#include "gui/TWindowApplication.h"
#include "image/TImage.h"

namespace {

TObject* firstPasteObject() {
  return gClipBoard && gClipBoard->Objects() && gClipBoard->Count() > 0 ? gClipBoard->Objects()->GetListObject(0)
                                                                         : nullptr;
}

TImage* clipboardGraphImage(TObject* object) {
  if (!object || object->GetType() != FourCharCode("imag")) return nullptr;
  auto* image = static_cast<TImage*>(object);
  const int mode = image->mDisplayType;
  return mode == kDisplayLinePlot || mode == kDisplayArgandPlot || mode == kDisplayComplexLinePlot ? image : nullptr;
}

void appendSection(QByteArray& text, const float* x, const float* y, int n) {
  text += "X\tY\n";
  char line[256];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "%f\t%f\n", double(x[i]), double(y[i]));
    text += line;
  }
}

bool writeWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    PutMessage(QString("Error writing \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

QString graphDataStartPath() {
  return QSettings().value("images/opendirectory").toString() + "/graph_data.txt";
}

void enablePasteActions() {
  if (!gTheApp) return;
  if (QAction* paste = gTheApp->FindAction("actionPaste")) paste->setEnabled(true);
  if (QAction* pasteInto = gTheApp->FindAction("actionPasteInto")) pasteInto->setEnabled(true);
}

// The picture format named by a suffix, or null.
// Asks where the graph data go, starting in the last folder used.
bool chooseGraphDataFile(QString& path) {
  return ChooseSaveFile("Save Graph Data as Text File:", graphDataStartPath().toUtf8().constData(), path,
                        FourCharCode("TEXT"));
}

// A copy of the graphs' image and a picture of the graph at its client size
// go to the clipboard.
void copyGraphToClipboard(const TImage& image, QSize size, const std::function<void(QPainter&)>& draw) {
  auto* copy = new TImage(&image, static_cast<const TRect*>(nullptr));
  QImage picture(std::max(1, size.width()), std::max(1, size.height()), QImage::Format_RGB32);
  picture.fill(Qt::white);
  {
    QPainter painter(&picture);
    draw(painter);
  }
  AddObjectToClipBoard(copy);
  AddImageToClipBoard(picture);
  enablePasteActions();
}

const char* formatOfSuffix(const QString& suffix) {
  const QString s = suffix.toLower();
  if (s == "png") return "PNG";
  if (s == "tif" || s == "tiff") return "TIFF";
  if (s == "jpg" || s == "jpeg") return "JPG";
  return nullptr;
}

void showUntitledCopy(const TImage* source) {
  auto* copy = new TImage(source, static_cast<const TRect*>(nullptr));
  copy->SetName(QStringLiteral("untitled"));
  copy->Display(nullptr, nullptr);
}

} // namespace

// ---- window ------------------------------------------------------------------------------------

bool TGraphWindow::Save(const QString& path) {
  QByteArray text;
  if (mData) {
    for (int g = 0; g < mNumGraphs; ++g) {
      appendSection(text, XValues(g), YValues(g), std::min(mNumPoints[size_t(g)], mData->width));
      text += "\n";
    }
  }
  return writeWholeFile(path, text);
}

void TGraphWindow::doCommandSave() {
  if (gFrontWindow != this) return;
  QString path;
  if (chooseGraphDataFile(path)) Save(path);
}

void TGraphWindow::doCommandSaveAs() { doCommandSave(); }

void TGraphWindow::doCommandCopy() {
  if (gFrontWindow != this || !mImage) return;
  copyGraphToClipboard(*mImage, size(), [this](QPainter& painter) { Draw(painter); });
}

void TGraphHost::PasteGraph(TImage* image) {
  // AddGraph repaints and puts a new options window in place of an open one.
  AddGraph(image);
}

void TGraphWindow::doCommandPaste() {
  if (gFrontWindow != this) return;
  TObject* first = firstPasteObject();
  if (!first) return;
  if (TImage* image = clipboardGraphImage(first); image && mOptionDown) {
    if (mLineTrace) {
      WriteStatus("Cannot Paste Graph into an active line trace");
      return;
    }
    if (!mImage || image->mRealSpace != mImage->mRealSpace) return;
    PasteGraph(image);
    return;
  }
  if (first->GetType() == FourCharCode("imag")) showUntitledCopy(static_cast<TImage*>(first));
}

void TGraphWindow::doCommandPasteInto() {
  if (gFrontWindow != this) return;
  TImage* image = clipboardGraphImage(firstPasteObject());
  if (!image) return;
  if (mLineTrace) {
    Beep();
    WriteStatus("Cannot Paste Graph into an active line trace");
    return;
  }
  if (mImage && image->mRealSpace == mImage->mRealSpace) PasteGraph(image);
}

void TGraphWindow::doCommandDuplicate() {
  if (gFrontWindow != this || !mImage) return;
  showUntitledCopy(mImage);
}

QImage TGraphWindow::ScreenPicture() {
  const int w = std::max(2, width() & ~1), h = std::max(2, height() & ~1);
  QImage picture(w, h, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return picture;
}

bool TGraphWindow::SaveScreenTo(const QString& path, const QString& filter) {
  QString target = path;
  const char* format = formatOfSuffix(QFileInfo(path).suffix());
  if (!format) {
    const char* suffix = nullptr;
    if (!ScreenPictureFormat(filter, &format, &suffix)) return false;
    target += suffix;
  }
  const QImage picture = ScreenPicture();
  QSaveFile file(target);
  if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, format) || !file.commit()) {
    PutMessage(QString("Error writing \"%1\": %2").arg(target, file.errorString()));
    return false;
  }
  return true;
}

void TGraphWindow::doCommandSaveScreen() {
  const QString name = TitleName();
  const QString start = QSettings().value("images/opendirectory").toString() + "/" + name;
  QString filter;
  const QString path = ChooseSaveScreenPath(this, start, &filter);
  if (path.isEmpty()) return;
  SaveScreenTo(path, filter);
}

// ---- widget ------------------------------------------------------------------------------------

bool TGraphWidget::Save(const QString& path) {
  QByteArray text;
  if (!mRunningPoints.isEmpty()) {
    std::vector<float> x, y;
    for (const QPointF& p : mRunningPoints) {
      x.push_back(float(p.x()));
      y.push_back(float(p.y()));
    }
    appendSection(text, x.data(), y.data(), int(x.size()));
  } else if (mData) {
    for (int g = 0; g < mNumGraphs; ++g)
      appendSection(text, XValues(g), YValues(g), std::min(mNumPoints[size_t(g)], mData->width));
  }
  return writeWholeFile(path, text);
}

void TGraphWidget::doCommandSave() {
  QString path;
  if (chooseGraphDataFile(path)) Save(path);
}

void TGraphWidget::doCommandSaveAs() { doCommandSave(); }

void TGraphWidget::doCommandCopy() {
  if (!mImage) return;
  copyGraphToClipboard(*mImage, size(), [this](QPainter& painter) { Draw(painter); });
}

void TGraphWidget::doCommandPaste() {
  TObject* first = firstPasteObject();
  if (!mImage || !first || first->GetType() != FourCharCode("imag")) return;
  if (TImage* image = clipboardGraphImage(first); image && mOptionDown) {
    if (mLineTrace) {
      WriteStatus("Cannot Paste Graph into an active line trace");
      return;
    }
    if (image->mRealSpace == mImage->mRealSpace) PasteGraph(image);
    return;
  }
  showUntitledCopy(static_cast<TImage*>(first));
}

void TGraphWidget::doCommandPasteInto() {
  TImage* image = clipboardGraphImage(firstPasteObject());
  if (!mImage || !image) return;
  if (mLineTrace) {
    Beep();
    WriteStatus("Cannot Paste Graph into an active line trace");
    return;
  }
  if (image->mRealSpace == mImage->mRealSpace) PasteGraph(image);
}
