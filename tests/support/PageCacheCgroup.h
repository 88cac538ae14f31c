#pragma once
// While one lives, the program runs in a version-1 memory cgroup of its
// own, a folder laid out as the kernel shows one: a limit, and a usage of
// which `cacheBytes` are clean page cache on the inactive list (a file
// written and read inside the group). What the machine can still give is
// that group's room as CgroupMemoryRoomBytes reads it from the folder;
// the arrays allocated since take their pages first from what is free and
// then from the cache, which the kernel drops for them, as in the real
// group. What the machine answered before comes back after. One at a time.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/Platform.h"
#include "core/numeric/TArray.h"

class PageCacheCgroup {
public:
  PageCacheCgroup(int64_t limitBytes, int64_t usageBytes, int64_t cacheBytes) {
    State& s = state();
    s.limit = limitBytes, s.anonymous = usageBytes - cacheBytes, s.cache = cacheBytes;
    s.arrays = TArray::sizeOfAllocatedArrays.load();
    s.folder = mFolder.path().toStdString();
    QDir().mkpath(mFolder.filePath("memory/job"));
    write("self", "4:memory:/job\n0::/\n");
    write("memory/job/memory.limit_in_bytes", std::to_string(limitBytes));
    mKept = SetMachineMemoryLeftQuery(&answer);
  }
  ~PageCacheCgroup() { SetMachineMemoryLeftQuery(mKept); }
  PageCacheCgroup(const PageCacheCgroup&) = delete;
  PageCacheCgroup& operator=(const PageCacheCgroup&) = delete;

private:
  struct State {
    int64_t limit = 0, anonymous = 0, cache = 0, arrays = 0;
    std::string folder;
  };
  static State& state() {
    static State s;
    return s;
  }
  static void writeFile(const std::string& path, const std::string& text) {
    QFile out(QString::fromStdString(path));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(text.data(), qint64(text.size()));
  }
  void write(const char* path, const std::string& text) { writeFile(state().folder + "/" + path, text); }
  // The group's files as the arrays allocated since leave them, then its
  // room as the program reads it; one thread at a time, as the kernel's
  // files are never seen half written.
  static uint64_t answer() {
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> lock(oneAtATime);
    const State& s = state();
    const int64_t anonymous = s.anonymous + TArray::sizeOfAllocatedArrays.load() - s.arrays;
    const int64_t cache = std::clamp<int64_t>(s.limit - anonymous, 0, s.cache);
    const std::string job = s.folder + "/memory/job/";
    writeFile(job + "memory.usage_in_bytes", std::to_string(std::max<int64_t>(anonymous, 0) + cache));
    writeFile(job + "memory.stat", "total_cache " + std::to_string(cache) + "\ntotal_rss " +
                                       std::to_string(std::max<int64_t>(anonymous, 0)) + "\ntotal_inactive_file " +
                                       std::to_string(cache) + "\ntotal_mapped_file 0\n");
    return CgroupMemoryRoomBytes((s.folder + "/self").c_str(), (s.folder + "/v2").c_str(),
                                 (s.folder + "/memory").c_str());
  }

  QTemporaryDir mFolder;
  MachineMemoryLeftQuery mKept = nullptr;
};
