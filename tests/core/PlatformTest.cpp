// What the kernel reports of the process is read as it stands: the
// file-creation mask as set (without setting it), the address space grown
// by a fresh mapping and left below a limit; a file mapping's pages dropped;
// the room memory cgroups leave, read from trees laid out as the kernel
// lays them out.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/Platform.h"
#include "tests/support/ProcessStatus.h"

TEST(Platform, TheKernelsReportsOfTheProcessAreReadAsTheyStand) {
#if !defined(__linux__)
  GTEST_SKIP() << "the kernel does not report them";
#else
  const mode_t saved = ::umask(0);
  for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(027), mode_t(0777)}) {
    ::umask(mask);
    EXPECT_EQ(ReportedCreationMask(), int(mask)) << std::oct << mask;
  }
  ::umask(saved);

  const int64_t before = AddressSpaceInUseBytes();
  constexpr size_t kMapped = size_t(256) << 20;
  void* block = ::mmap(nullptr, kMapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  const int64_t during = AddressSpaceInUseBytes();
  ::munmap(block, kMapped);
  EXPECT_GT(before, 0);
  // Other threads of the test program may map or unmap a little meanwhile.
  EXPECT_NEAR(double(during - before), double(kMapped), double(32 << 20));
#endif
}

// A read file mapping's pages dropped leave the process's resident memory
// and read back the file's bytes; the address space left is what the limit
// leaves beside what is in use, and unbounded without a limit.
TEST(Platform, MappedPagesAreDroppedAndTheAddressSpaceLeftFollowsTheLimit) {
#if !defined(__linux__)
  GTEST_SKIP() << "the kernel does not report them";
#else
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  constexpr size_t kBytes = size_t(32) << 20;
  std::vector<char> bytes(kBytes);
  for (size_t i = 0; i < kBytes; ++i) bytes[i] = char(i * 7 / 4096);
  ASSERT_EQ(file.write(bytes.data(), qint64(kBytes)), qint64(kBytes));
  ASSERT_TRUE(file.flush());
  void* mapped = ::mmap(nullptr, kBytes, PROT_READ, MAP_PRIVATE, file.handle(), 0);
  ASSERT_NE(mapped, MAP_FAILED);
  const char* p = static_cast<const char*>(mapped);
  long sum = 0;
  for (size_t i = 0; i < kBytes; i += 4096) sum += p[i];
  const long resident = StatusKilobytes("VmRSS:");
  DropMappedFilePages(mapped, kBytes);
  const long dropped = StatusKilobytes("VmRSS:");
  EXPECT_GT(resident - dropped, long(kBytes / 1024) * 3 / 4);
  EXPECT_EQ(std::memcmp(p, bytes.data(), kBytes), 0);
  ::munmap(mapped, kBytes);
  EXPECT_NE(sum, 0);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  if (saved.rlim_cur == RLIM_INFINITY) EXPECT_EQ(AddressSpaceLeftBytes(), INT64_MAX);
  rlimit limit = saved;
  limit.rlim_cur = rlim_t(AddressSpaceInUseBytes() + (int64_t(1) << 30));
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const int64_t left = AddressSpaceLeftBytes();
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_NEAR(double(left), double(int64_t(1) << 30), double(32 << 20));
#endif
}

// The room of a process's memory cgroups, version 2 and version 1: the
// smallest of its group's and the groups' above it limits less what each
// holds that the kernel cannot reclaim (the inactive page cache no process
// maps counts as room); a group without a limit, or files the system does
// not have, bound nothing; a group past its limit leaves a byte, never
// "unknown".
TEST(Platform, TheRoomOfTheMemoryCgroupsIsTheTightestOfTheirLimits) {
  constexpr unsigned long long MB = 1ull << 20;
  const std::string noLimitV1 = "9223372036854771712";
  struct Case {
    const char* what;
    const char* self;
    // Files under the tree: path, contents.
    std::vector<std::pair<std::string, std::string>> files;
    unsigned long long room;
  };
  const Case cases[] = {
      {"v2, the limit above the group",
       "0::/user.slice/job\n",
       {{"v2/user.slice/job/memory.max", "max\n"},
        {"v2/user.slice/job/memory.current", std::to_string(300 * MB)},
        {"v2/user.slice/memory.max", std::to_string(1024 * MB)},
        {"v2/user.slice/memory.current", std::to_string(800 * MB)},
        {"v2/user.slice/memory.stat", "anon 1\ninactive_file " + std::to_string(100 * MB) + "\nactive_file 7\n"}},
       324 * MB},
      {"v2, the group's own limit the tighter",
       "0::/user.slice/job\n",
       {{"v2/user.slice/job/memory.max", std::to_string(500 * MB)},
        {"v2/user.slice/job/memory.current", std::to_string(300 * MB)},
        {"v2/user.slice/memory.max", std::to_string(1024 * MB)},
        {"v2/user.slice/memory.current", std::to_string(800 * MB)}},
       200 * MB},
      {"v2 in a container: the namespace's root",
       "0::/\n",
       {{"v2/memory.max", std::to_string(2048 * MB)}, {"v2/memory.current", std::to_string(48 * MB)}},
       2000 * MB},
      {"v1 among other controllers",
       "5:cpu,cpuacct:/\n4:blkio,memory:/batch/42\n0::/\n",
       {{"v1/batch/42/memory.limit_in_bytes", std::to_string(4096 * MB)},
        {"v1/batch/42/memory.usage_in_bytes", std::to_string(1024 * MB)},
        {"v1/batch/42/memory.stat", "cache 5\ninactive_file 9\ntotal_inactive_file " + std::to_string(24 * MB) + "\n"},
        {"v1/batch/memory.limit_in_bytes", noLimitV1},
        {"v1/batch/memory.usage_in_bytes", std::to_string(9000 * MB)},
        {"v1/memory.limit_in_bytes", noLimitV1}},
       3096 * MB},
      {"v1 full of page cache, some of it mapped", "4:memory:/job\n",
       {{"v1/job/memory.limit_in_bytes", std::to_string(2048 * MB)},
        {"v1/job/memory.usage_in_bytes", std::to_string(2046 * MB)},
        {"v1/job/memory.stat", "total_cache " + std::to_string(1900 * MB) + "\ntotal_inactive_file " +
                                   std::to_string(1800 * MB) + "\ntotal_mapped_file " + std::to_string(60 * MB) + "\n"}},
       1742 * MB},
      {"v2, cache listed beyond the usage", "0::/job\n",
       {{"v2/job/memory.max", std::to_string(100 * MB)}, {"v2/job/memory.current", std::to_string(90 * MB)},
        {"v2/job/memory.stat", "inactive_file " + std::to_string(95 * MB) + "\nfile_mapped 0\n"}},
       100 * MB},
      {"v1 whose path the mount does not show: the mount's root", "4:memory:/docker/abc\n",
       {{"v1/memory.limit_in_bytes", std::to_string(512 * MB)}, {"v1/memory.usage_in_bytes", std::to_string(500 * MB)}},
       12 * MB},
      {"past the limit", "0::/job\n",
       {{"v2/job/memory.max", std::to_string(100 * MB)}, {"v2/job/memory.current", std::to_string(101 * MB)}}, 1},
      {"no limit anywhere", "4:memory:/a\n0::/a\n",
       {{"v1/a/memory.limit_in_bytes", noLimitV1}, {"v1/a/memory.usage_in_bytes", "1000"}, {"v2/a/memory.max", "max"},
        {"v2/a/memory.current", "1000"}},
       0},
      {"a limit without its usage", "0::/a\n", {{"v2/a/memory.max", "1000"}}, 0},
      {"no memory group", "3:cpu:/a\n", {{"v2/a/memory.max", "1000"}, {"v2/a/memory.current", "10"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const auto write = [&](const std::string& path, const std::string& text) {
      const QString file = tree.filePath(QString::fromStdString(path));
      QDir().mkpath(QFileInfo(file).absolutePath());
      QFile out(file);
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(text.data(), qint64(text.size()));
    };
    write("self", c.self);
    for (const auto& [path, text] : c.files) write(path, text);
    QDir().mkpath(tree.filePath("v1"));
    QDir().mkpath(tree.filePath("v2"));
    EXPECT_EQ(CgroupMemoryRoomBytes(tree.filePath("self").toLocal8Bit().constData(),
                                    tree.filePath("v2").toLocal8Bit().constData(),
                                    tree.filePath("v1").toLocal8Bit().constData()),
              c.room);
  }
  EXPECT_EQ(CgroupMemoryRoomBytes("/nonexistent/cgroup"), 0u);
}
