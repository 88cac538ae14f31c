#pragma once
// Running image-window commands in tests: the command by its code, the
// window it opened, the dialogs it asks answered by object name.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QString>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "core/messaging/FourCharCode.h"
#include "core/numeric/TArray.h"
#include "image/TImage.h"
#include "image/ui/window/TImageWindow.h"
#include "tests/app/PanelTestSupport.h"

inline unsigned int CommandCode(const char* text) {
  char code[5] = {};
  std::memcpy(code, text, 4);
  return FourCharCode(code);
}

// Runs the command and returns the image of the window it opened, or null.
inline TImage* RunWindowCommand(TImageWindow* window, const char* code) {
  const QList<TImageWindow*> before = ImageWindows();
  window->handleCommand(int(CommandCode(code)));
  for (TImageWindow* w : ImageWindows())
    if (!before.contains(w)) return w->GetImage();
  return nullptr;
}

// Runs a command the window must handle and returns the image of the window
// it opened, or null.
inline TImage* RunHandledCommand(TImageWindow* window, const char* code) {
  const QList<TImageWindow*> before = ImageWindows();
  EXPECT_TRUE(window->handleCommand(int(CommandCode(code)))) << code;
  for (TImageWindow* w : ImageWindows())
    if (!before.contains(w)) return w->GetImage();
  return nullptr;
}

// Answers the next modal dialog: fills the named line edits and accepts
// (or rejects when accept is false).
inline void AnswerDialog(std::vector<std::pair<const char*, QString>> fields, bool accept = true,
                         std::function<void(QDialog*)> more = {}) {
  WhenDialogShows([fields, accept, more](QDialog* dialog) {
    for (const auto& [name, text] : fields) {
      auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
      if (edit) edit->setText(text);
    }
    if (more) more(dialog);
    if (accept) dialog->accept();
    // An OK the dialog refuses (it stays open) is followed by Cancel, so
    // that the command comes back.
    if (!accept || dialog->isVisible()) dialog->reject();
  });
}

// Picks the entries of the next image-choice dialog ("A0 : title") by title.
inline void ChooseImagesByTitle(const QString& first, const QString& second) {
  WhenDialogShows([=](QDialog* d) {
    for (const auto& [name, title] : {std::pair{"firstImage", first}, std::pair{"secondImage", second}}) {
      auto* box = d->findChild<QComboBox*>(QString::fromLatin1(name));
      int index = -1;
      for (int k = 0; k < box->count() && index < 0; ++k)
        if (box->itemText(k).endsWith(QStringLiteral(" : ") + title)) index = k;
      EXPECT_GE(index, 0) << title.toStdString();
      box->setCurrentIndex(index);
    }
    d->accept();
  });
}

inline std::vector<float> PixelValues(const TImage* image) {
  const TArray* a = image->GetArray();
  return std::vector<float>(a->data, a->data + a->FloatCount());
}
