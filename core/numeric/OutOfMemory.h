#pragma once
// The one box of a step refused for want of memory: "Out of Memory while "
// and the step, with the size the failed allocation asked for and what
// could be had when they are known.
// The array buffers and the checks made before a standard container is
// filled throw AllocationFailure, which carries both; any other
// std::bad_alloc leaves them unknown.

#include <QString>

#include <cstdint>
#include <exception>
#include <limits>
#include <new>

// What a refusal says when what can be had is not known.
constexpr int64_t kRoomUnknown = std::numeric_limits<int64_t>::max();

class AllocationFailure : public std::bad_alloc {
public:
  explicit AllocationFailure(int64_t bytes, int64_t room = kRoomUnknown) : mBytes(bytes), mRoom(room) {}
  int64_t Bytes() const { return mBytes; }
  // What could be had when the block was refused (MemoryCanBeHadBytes).
  int64_t Room() const { return mRoom; }
  const char* what() const noexcept override { return "allocation failed"; }

private:
  int64_t mBytes;
  int64_t mRoom;
};

// A size as the memory messages give it: "2.41 GB", "512.0 MB", "12.0 KB"
// (MB below a gigabyte, KB below a megabyte, binary units).
QString MemorySizeText(int64_t bytes);

// "Out of Memory while <step>: 2.41 GB asked for, 1.50 GB can be had" (MB
// below a gigabyte, binary units), the step a phrase such as "calculating
// the projected potential"; bytes 0 leaves the size out and room
// kRoomUnknown what can be had, an empty step gives "Out of Memory" alone.
QString OutOfMemoryText(const QString& step, int64_t bytes, int64_t room = kRoomUnknown);

// The same after another head than "Out of Memory" (a text of the
// program's own that stands as written, "Memory Allocation Error").
QString MemoryFailureText(const QString& head, const QString& step, int64_t bytes, int64_t room);

// A run or a size refused before anything is allocated: empty when `bytes`
// fit in what can be had now (MemoryCanBeHadBytes); otherwise "Unable to
// allocate sufficient memory: the <run> needs 5.00 GB, 1.50 GB can be had",
// the run a phrase such as "frozen-phonon run".
QString MemoryRefusal(const QString& run, int64_t bytes);
// The same against a given room (kRoomUnknown refuses nothing).
QString MemoryRefusalText(const QString& run, int64_t bytes, int64_t room);

// The size an AllocationFailure asked for; 0 for any other failure.
int64_t FailedAllocationBytes(std::exception_ptr failure = std::current_exception());

// The box's text for the failure given, by default the exception being
// handled (called inside a catch block): the size and what could be had
// come from an AllocationFailure (another failure says neither).
QString OutOfMemoryTextOf(const QString& step, std::exception_ptr failure = std::current_exception());
// The same after another head (MemoryFailureText).
QString MemoryFailureTextOf(const QString& head, const QString& step,
                            std::exception_ptr failure = std::current_exception());

// Puts a memory message (a refusal, an out-of-memory text) in the box and,
// on a line of its own, in the log, where it stays after the box is gone.
void PutMemoryMessage(const QString& text);

// Puts the message of OutOfMemoryTextOf.
void PutOutOfMemory(const QString& step, std::exception_ptr failure = std::current_exception());
