#pragma once
// Runs one test of this test program again in a process of its own (a
// fresh process, with no threads of the parent's), the environment given
// added: for runs that must meet a process-wide limit, as an address-space
// limit, that would end or mark the test program itself.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "tests/support/AddressSpaceLimit.h"

struct ChildOutcome {
  bool exitedNormally = false;  // false: ended by a signal (an abort, a crash)
  int exitCode = -1;
  QByteArray output;  // standard output and error, together
};

inline ChildOutcome RunTestInChild(const QString& test, const QString& variable, const QString& value) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(variable, value);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QFileInfo("/proc/self/exe").symLinkTarget(),
              {"--gtest_also_run_disabled_tests", "--gtest_filter=" + test});
  ChildOutcome outcome;
  if (!child.waitForFinished(-1)) return outcome;
  outcome.exitedNormally = child.exitStatus() == QProcess::NormalExit;
  outcome.exitCode = child.exitCode();
  outcome.output = child.readAll();
  return outcome;
}

// Runs `test` in a child under each address-space room of first, first +
// step, ... up to last MB (QUORIN_TEST_ROOM_MB, which the child reads) and
// expects each child to end normally with status 0, not by a signal.
// Skipped under the sanitizers, which reserve the address space themselves.
inline void ExpectEveryChildUnderARoomEndsWithZero(const QString& test, int first, int last, int step) {
#if defined(QUORIN_ADDRESS_SANITIZER) || defined(QUORIN_THREAD_SANITIZER)
  GTEST_SKIP() << "the sanitizers reserve the address space themselves";
#endif
  for (int room = first; room <= last; room += step) {
    const ChildOutcome child = RunTestInChild(test, "QUORIN_TEST_ROOM_MB", QString::number(room));
    EXPECT_TRUE(child.exitedNormally) << room << " MB:\n" << child.output.right(2000).toStdString();
    EXPECT_EQ(child.exitCode, 0) << room << " MB:\n" << child.output.right(2000).toStdString();
  }
}

// In such a child: the room given (MB), 0 when the test runs on its own.
inline int64_t ChildRoomMB() { return qEnvironmentVariableIntValue("QUORIN_TEST_ROOM_MB"); }

// In such a child: `run` under the address-space limit of the room given
// more than the process uses, the allocator's arenas held within it as the
// program holds them; its result. A limit that cannot be set ends the child
// with status 2.
inline bool RunUnderTheChildsRoom(const std::function<bool()>& run) {
  const AddressSpaceLimit limit(ChildRoomMB() << 20);
  if (!limit.Set()) _exit(2);
  HoldAllocatorArenasWithinAddressSpace();
  return run();
}

// Ends such a child, saying what the run said: status 0 when `ok`, else 1.
[[noreturn]] inline void EndChild(bool ok, const QString& said) {
  std::printf("said: %s\n", qPrintable(said));
  std::fflush(stdout);
  _exit(ok ? 0 : 1);
}

// Ends such a child whose run either did its work without a word or was
// refused with one box that begins with one of the refusals.
[[noreturn]] inline void EndChildOfARun(bool calculated, const QString& said, const QStringList& refusals) {
  bool refused = false;
  for (const QString& refusal : refusals) refused = refused || said.startsWith(refusal);
  EndChild(calculated ? said.isEmpty() : refused, said);
}
