#include "core/numeric/OutOfMemory.h"

#include <exception>

#include "core/numeric/Messages.h"

QString OutOfMemoryText(const QString& step, int64_t bytes) {
  QString text = QStringLiteral("Out of Memory while ") + step;
  if (bytes <= 0) return text;
  constexpr double kMB = 1024.0 * 1024.0, kGB = 1024.0 * kMB;
  const double size = double(bytes);
  return text + QStringLiteral(": ") +
         (size < kGB ? QString::number(size / kMB, 'f', 1) + QStringLiteral(" MB")
                     : QString::number(size / kGB, 'f', 2) + QStringLiteral(" GB")) +
         QStringLiteral(" asked for");
}

void PutOutOfMemory(const QString& step) {
  int64_t bytes = 0;
  if (std::exception_ptr failure = std::current_exception()) {
    try {
      std::rethrow_exception(failure);
    } catch (const AllocationFailure& f) {
      bytes = f.Bytes();
    } catch (...) {
    }
  }
  PutMessage(OutOfMemoryText(step, bytes));
}
