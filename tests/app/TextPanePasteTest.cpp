// Every text pane of the program (the log window, the text windows, the
// script editor, the reconstruction log, the stacking sequence, the HDF5
// inspector's texts) takes a paste only of what it can insert: with nothing
// usable on the clipboard, the keys, the menus' paste, a middle click and a
// drop leave the text as it was. Qt 6.4's own paste reads the first of the
// clipboard's formats without looking whether there is one, and ended the
// program when the clipboard held none (a fresh login's X clipboard).

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <memory>

#include "analysis/TIERecord.h"
#include "analysis/ui/TReconstructionLogWindow.h"
#include "app/TQuorinApplication.h"
#include "gui/QuorinGlobals.h"
#include "gui/TLogWindow.h"
#include "gui/TTextWindow.h"
#include "image/hdf5/HDFFileContent.h"
#include "image/ui/dialogs/THDFFileInspectorWindow.h"
#include "script/ui/editor/TScriptWindow.h"
#include "simulation/multislice/StackingInfo.h"
#include "simulation/ui/dialogs/TStackingDialog.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/support/TestPaths.h"

namespace {

// A window or dialog holding text panes; the log window is the
// application's own and is not deleted.
struct PaneHost {
  const char* name;
  std::function<QWidget*()> open;
};

const PaneHost kHosts[] = {
    {"log window",
     [] {
       if (!gLogWindow) OpenLogWindow();
       return static_cast<QWidget*>(gLogWindow);
     }},
    {"text window", [] { return static_cast<QWidget*>(new TTextWindow("notes")); }},
    {"script window", [] { return static_cast<QWidget*>(new TScriptWindow); }},
    {"reconstruction log",
     [] {
       TIERecord record;
       record.numImages = 1;
       return static_cast<QWidget*>(new TReconstructionLogWindow(TestTemporaryFolder() + "/rec.dat", record, {}));
     }},
    {"stacking dialog",
     [] {
       static TStackingInfo info;
       return static_cast<QWidget*>(new TStackingDialog(&info, nullptr));
     }},
    {"HDF5 inspector", [] { return static_cast<QWidget*>(new THDFFileInspectorWindow(new HDFFileContent)); }},
};

QList<QAbstractScrollArea*> TextPanes(QWidget* host) {
  QList<QAbstractScrollArea*> panes;
  for (QTextEdit* edit : host->findChildren<QTextEdit*>()) panes << edit;
  for (QPlainTextEdit* edit : host->findChildren<QPlainTextEdit*>()) panes << edit;
  return panes;
}

QString PaneText(QAbstractScrollArea* pane) {
  if (auto* rich = qobject_cast<QTextEdit*>(pane)) return rich->toPlainText();
  return qobject_cast<QPlainTextEdit*>(pane)->toPlainText();
}

void SetPaneText(QAbstractScrollArea* pane, const QString& text) {
  if (auto* rich = qobject_cast<QTextEdit*>(pane)) rich->setPlainText(text);
  else qobject_cast<QPlainTextEdit*>(pane)->setPlainText(text);
}

bool ReadOnly(QAbstractScrollArea* pane) {
  if (auto* rich = qobject_cast<QTextEdit*>(pane)) return rich->isReadOnly();
  return qobject_cast<QPlainTextEdit*>(pane)->isReadOnly();
}

// The clipboard's states that hold nothing a pane can insert: cleared (no
// data at all) and data with no formats (what the X clipboard gives when
// nobody owns it), and an image alone.
enum class Clipboard { Cleared, NoFormats, ImageOnly };

void PutOnClipboard(Clipboard state) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) continue;
    if (state == Clipboard::Cleared) {
      clipboard->clear(mode);
      continue;
    }
    auto* data = new QMimeData;
    if (state == Clipboard::ImageOnly) data->setData("image/png", QByteArray("\x89PNG\r\n\x1a\n", 8));
    clipboard->setMimeData(data, mode);
  }
}

void PressKey(QWidget* pane, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(pane, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QCoreApplication::sendEvent(pane, &release);
}

void MiddleClick(QWidget* viewport) {
  const QPointF at(5, 5);
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent click(type, at, viewport->mapToGlobal(at), Qt::MiddleButton,
                      type == QEvent::MouseButtonPress ? Qt::MiddleButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &click);
  }
}

// A drag over the pane that ends in a drop.
void Drop(QWidget* viewport, const QMimeData& data, QPointF at) {
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &drop);
}

// Each road to a pane's paste.
void PasteByEveryRoad(QAbstractScrollArea* pane, const QMimeData& dropped) {
  pane->setFocus();
  PressKey(pane, Qt::Key_V, Qt::ControlModifier);
  PressKey(pane, Qt::Key_Insert, Qt::ShiftModifier);
  QMetaObject::invokeMethod(pane, "paste");
  MiddleClick(pane->viewport());
  Drop(pane->viewport(), dropped, QPointF(5, 5));
  // A drop that comes without the drag before it.
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pane->viewport(), &drop);
}

class TextPanePaste : public ::testing::Test {
protected:
  void SetUp() override { TestApplication(); }
  void TearDown() override { QGuiApplication::clipboard()->clear(); }
};

} // namespace

TEST_F(TextPanePaste, NothingUsableOnTheClipboardChangesNoPaneByAnyRoad) {
  for (const PaneHost& host : kHosts) {
    QPointer<QWidget> widget = host.open();
    ASSERT_TRUE(widget) << host.name;
    widget->show();
    const QList<QAbstractScrollArea*> panes = TextPanes(widget);
    EXPECT_FALSE(panes.isEmpty()) << host.name;
    for (QAbstractScrollArea* pane : panes) {
      for (const Clipboard state : {Clipboard::Cleared, Clipboard::NoFormats, Clipboard::ImageOnly}) {
        SetPaneText(pane, "kept\n");
        PutOnClipboard(state);
        QMimeData dropped;
        if (state == Clipboard::ImageOnly) dropped.setData("image/png", QByteArray("\x89PNG", 4));
        PasteByEveryRoad(pane, dropped);
        EXPECT_EQ(PaneText(pane), "kept\n") << host.name << " " << pane->metaObject()->className() << " clipboard "
                                            << int(state);
      }
    }
    if (widget != gLogWindow) delete widget;
  }
}

TEST_F(TextPanePaste, TextOnTheClipboardIsPastedIntoEveryEditablePane) {
  for (const PaneHost& host : kHosts) {
    QPointer<QWidget> widget = host.open();
    ASSERT_TRUE(widget) << host.name;
    widget->show();
    for (QAbstractScrollArea* pane : TextPanes(widget)) {
      SetPaneText(pane, "");
      QGuiApplication::clipboard()->setText("pasted");
      pane->setFocus();
      PressKey(pane, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(PaneText(pane), ReadOnly(pane) ? "" : "pasted") << host.name;
      QMimeData dropped;
      dropped.setText(" dropped");
      Drop(pane->viewport(), dropped, QPointF(200, 5));
      EXPECT_EQ(PaneText(pane), ReadOnly(pane) ? "" : "pasted dropped") << host.name;
    }
    if (widget != gLogWindow) delete widget;
  }
}

// A pane made anywhere in the program as Qt's own text edit, or a class
// built on one, would take the unguarded paste: every one is a TTextPane.
TEST_F(TextPanePaste, EveryTextEditOfTheProgramIsATextPane) {
  const QRegularExpression made(R"((new|public)\s+Q(Plain)?TextEdit\b|\bQ(Plain)?TextEdit\s+\w+\s*[({;])");
  QStringList found;
  for (const char* folder : {"core", "image", "crystal", "simulation", "script", "analysis", "display", "gui", "app"}) {
    QDirIterator files(SourceTreePath(folder), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
      const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
      for (int i = 0; i < lines.size(); ++i)
        if (lines[i].contains(made) && !file.fileName().endsWith("gui/TextPanes.h"))
          found << QString("%1:%2: %3").arg(file.fileName()).arg(i + 1).arg(lines[i].trimmed());
    }
  }
  EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}
