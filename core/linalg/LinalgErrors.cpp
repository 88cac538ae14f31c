#include "core/linalg/LinalgErrors.h"

namespace {
LinalgErrorHandler gHandler = nullptr;
}

LinalgErrorHandler SetLinalgErrorHandler(LinalgErrorHandler handler) {
  LinalgErrorHandler previous = gHandler;
  gHandler = handler;
  return previous;
}

void LinalgFail(const char* text, LinalgFailure kind) {
  if (gHandler) gHandler(text, kind);
  throw LinalgError(text, kind);
}
