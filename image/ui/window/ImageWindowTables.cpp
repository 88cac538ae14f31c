// The image window's table: Create Table opens a table window of a copy of
// the image beside the window, which stays as it is.

#include "gui/TTable.h"
#include "image/TImage.h"
#include "image/ui/window/TImageWindow.h"

void TImageWindow::doCommandCreateTable() {
  if (!mImage) return;
  const QString title = QStringLiteral("Table from Image ") + mImage->GetName();
  auto* copy = new TImage(*mImage);
  copy->SetName(title);
  // The copy gets a tag of its own.
  copy->mWindowTag = -1;
  auto* table = new TTable(copy, 60, 24, nullptr);
  table->SetTitle(title);
  const QRect frame = frameGeometry();
  table->move(frame.right() + 10, frame.top());
  table->show();
  table->raise();
}
