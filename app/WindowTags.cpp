#include "app/WindowTags.h"

#include "app/TWindow.h"
#include "core/numeric/Messages.h"

#include <cstdlib>

namespace {
constexpr int kTagCount = 500;
}

char* WindowTagTable() {
  if (!TWindow::windowTags) TWindow::windowTags = static_cast<char*>(std::calloc(kTagCount, 1));
  return TWindow::windowTags;
}

int FirstFreeWindowTag() {
  char* tags = WindowTagTable();
  for (int i = 0; i < kTagCount; ++i)
    if (!tags[i]) return i;
  return -1;
}

int ClaimWindowTag(int n, int held) {
  char* tags = WindowTagTable();
  if (n > kTagCount - 1) {
    PutMessage("Please use a window tag in the range 0-499");
    n = kTagCount - 1;
  }
  if (held >= 0 && held < kTagCount) tags[held] = 0;
  if (n < 0 || tags[n]) {
    n = FirstFreeWindowTag();
    if (n < 0) {
      if (held >= 0 && held < kTagCount) tags[held] = 1;
      return -1;
    }
  }
  tags[n] = 1;
  return n;
}
