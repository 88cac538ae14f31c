#include "gui/WindowTags.h"

#include "gui/TWindow.h"
#include "core/numeric/Messages.h"

#include <cstdlib>

char* WindowTagTable() {
  if (!TWindow::windowTags) TWindow::windowTags = static_cast<char*>(std::calloc(kWindowTagCount, 1));
  return TWindow::windowTags;
}

int FirstFreeWindowTag() {
  char* tags = WindowTagTable();
  for (int i = 0; i < kWindowTagCount; ++i)
    if (!tags[i]) return i;
  return -1;
}

int ClaimWindowTag(int n, int held) {
  char* tags = WindowTagTable();
  if (n > kWindowTagCount - 1) {
    PutMessage("Please use a window tag in the range 0-499");
    n = kWindowTagCount - 1;
  }
  if (held >= 0 && held < kWindowTagCount) tags[held] = 0;
  if (n < 0 || tags[n]) {
    n = FirstFreeWindowTag();
    if (n < 0) {
      if (held >= 0 && held < kWindowTagCount) tags[held] = 1;
      return -1;
    }
  }
  tags[n] = 1;
  return n;
}
