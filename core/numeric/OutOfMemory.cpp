#include "core/numeric/OutOfMemory.h"

#include <exception>

#include "core/numeric/Messages.h"

QString MemorySizeText(int64_t bytes) {
  constexpr double kKB = 1024.0, kMB = 1024.0 * kKB, kGB = 1024.0 * kMB;
  const double size = double(bytes);
  if (size < kMB) return QString::number(size / kKB, 'f', 1) + QStringLiteral(" KB");
  return size < kGB ? QString::number(size / kMB, 'f', 1) + QStringLiteral(" MB")
                    : QString::number(size / kGB, 'f', 2) + QStringLiteral(" GB");
}

QString OutOfMemoryText(const QString& step, int64_t bytes) {
  QString text = step.isEmpty() ? QStringLiteral("Out of Memory") : QStringLiteral("Out of Memory while ") + step;
  if (bytes <= 0) return text;
  return text + QStringLiteral(": ") + MemorySizeText(bytes) + QStringLiteral(" asked for");
}

QString MemoryRefusal(const QString& run, int64_t bytes, int64_t room) {
  if (room <= 0 || bytes <= room) return {};
  return QStringLiteral("Unable to allocate sufficient memory: the ") + run + QStringLiteral(" needs ") +
         MemorySizeText(bytes) + QStringLiteral(", ") + MemorySizeText(room) + QStringLiteral(" can be had");
}

int64_t FailedAllocationBytes(std::exception_ptr failure) {
  if (!failure) return 0;
  try {
    std::rethrow_exception(failure);
  } catch (const AllocationFailure& f) {
    return f.Bytes();
  } catch (...) {
  }
  return 0;
}

void PutOutOfMemory(const QString& step, std::exception_ptr failure) {
  PutMessage(OutOfMemoryText(step, FailedAllocationBytes(failure)));
}
