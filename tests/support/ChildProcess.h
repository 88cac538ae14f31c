#pragma once
// Runs one test of this test program again in a process of its own (a
// fresh process, with no threads of the parent's), the environment given
// added: for runs that must meet a process-wide limit, as an address-space
// limit, that would end or mark the test program itself.

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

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
