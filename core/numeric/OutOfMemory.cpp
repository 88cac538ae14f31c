#include "core/numeric/OutOfMemory.h"

#include <QStringList>

#include <algorithm>
#include <exception>

#include "core/numeric/Messages.h"
#include "core/numeric/TArray.h"

QString MemorySizeText(int64_t bytes) {
  constexpr double kKB = 1024.0, kMB = 1024.0 * kKB, kGB = 1024.0 * kMB;
  const double size = double(bytes);
  if (size < kMB) return QString::number(size / kKB, 'f', 1) + QStringLiteral(" KB");
  return size < kGB ? QString::number(size / kMB, 'f', 1) + QStringLiteral(" MB")
                    : QString::number(size / kGB, 'f', 2) + QStringLiteral(" GB");
}

QString MemoryFailureText(const QString& head, const QString& step, int64_t bytes, int64_t room) {
  QString text = step.isEmpty() ? head : head + QStringLiteral(" while ") + step;
  QStringList figures;
  if (bytes > 0) figures << MemorySizeText(bytes) + QStringLiteral(" asked for");
  if (room != kRoomUnknown) figures << MemorySizeText(std::max<int64_t>(room, 0)) + QStringLiteral(" can be had");
  return figures.isEmpty() ? text : text + QStringLiteral(": ") + figures.join(QStringLiteral(", "));
}

QString OutOfMemoryText(const QString& step, int64_t bytes, int64_t room) {
  return MemoryFailureText(QStringLiteral("Out of Memory"), step, bytes, room);
}

QString MemoryRefusalText(const QString& run, int64_t bytes, int64_t room) {
  if (bytes <= room) return {};
  return QStringLiteral("Unable to allocate sufficient memory: the ") + run + QStringLiteral(" needs ") +
         MemorySizeText(bytes) + QStringLiteral(", ") + MemorySizeText(std::max<int64_t>(room, 0)) +
         QStringLiteral(" can be had");
}

QString MemoryRefusal(const QString& run, int64_t bytes) {
  return MemoryRefusalText(run, bytes, MemoryCanBeHadBytes(bytes));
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

QString MemoryFailureTextOf(const QString& head, const QString& step, std::exception_ptr failure) {
  int64_t bytes = 0, room = kRoomUnknown;
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const AllocationFailure& f) {
    bytes = f.Bytes();
    room = f.Room();
  } catch (...) {
  }
  return MemoryFailureText(head, step, bytes, room);
}

QString OutOfMemoryTextOf(const QString& step, std::exception_ptr failure) {
  return MemoryFailureTextOf(QStringLiteral("Out of Memory"), step, failure);
}

void PutMemoryMessage(const QString& text) {
  PutMessage(text);
  ReportOnItsOwnLine(text + QLatin1Char('\n'));
}

void PutOutOfMemory(const QString& step, std::exception_ptr failure) { PutMemoryMessage(OutOfMemoryTextOf(step, failure)); }
