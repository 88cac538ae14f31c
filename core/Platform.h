#pragma once
// The program's calls that only Linux or only the GNU C library offer, each
// with what it does elsewhere (nothing, or an answer of "unknown"), so that
// no other file needs a guard of its own. Header-only: the CIF library,
// which links nothing of the core, uses it too.
//
// Memory: huge pages under a large fresh block (filling a few hundred
// megabytes otherwise takes one page fault per 4 KB), the pages of a block
// entered before they are written, a file mapping's pages dropped once
// read, the allocator's free pages handed back, and the allocator's arenas
// held within an address-space limit. The process: the address space it
// uses and has left below its limit, the machine's memory, what the
// machine (within the process's memory cgroups) can still give, and its
// file-creation mask, as the kernel reports them. Code: the functions also built for
// AVX2.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

// Marks a function of plain loops to be built twice, for the baseline
// instruction set and for AVX2 (eight floats a step where the baseline takes
// four), the one the processor runs picked when the program loads. AVX2
// brings no fused multiply-add, so the roundings are the baseline's. Nothing
// where the compiler or the system cannot pick at load time, nor under the
// sanitizers, whose runtime is not up yet when the loader picks.
#if defined(__x86_64__) && defined(__linux__) && defined(__has_attribute) && \
    !defined(QUORIN_THREAD_SANITIZER) && !defined(QUORIN_ADDRESS_SANITIZER)
#if __has_attribute(target_clones)
#define ALSO_BUILT_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef ALSO_BUILT_FOR_AVX2
#define ALSO_BUILT_FOR_AVX2
#endif

// The size of a huge page (x86-64's 2 MB), which blocks meant for them are
// aligned to and measured in.
constexpr size_t kHugePageBytes = size_t(2) << 20;

// True where huge pages can be asked for under a block (AdviseHugePages).
constexpr bool kHugePagesOnRequest =
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    true;
#else
    false;
#endif

// Advises the whole huge pages (2 MB) inside [begin, begin + bytes) when the
// block holds at least `least` bytes. A hint only: failing it, or a system
// without huge pages on request, changes nothing.
inline void AdviseHugePages(const void* begin, size_t bytes, size_t least = size_t(8) << 20) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHugePage = kHugePageBytes;
  if (!begin || bytes < least) return;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(kHugePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), size_t(end - first), MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
  (void)least;
#endif
}

// Drops the pages of [begin, begin + bytes), whole pages of a read-only
// file mapping, from memory: a later read brings them back from the file.
// Does nothing elsewhere, where the pages stay until the mapping is let go.
inline void DropMappedFilePages(const void* begin, size_t bytes) {
#if defined(__linux__) && defined(MADV_DONTNEED)
  madvise(const_cast<void*>(begin), bytes, MADV_DONTNEED);
#else
  (void)begin;
  (void)bytes;
#endif
}

// The flag of mmap that enters a mapping's pages at once (one call instead
// of a fault per few pages); 0 where there is none.
constexpr int kMapPagesAtOnce =
#if defined(__linux__) && defined(MAP_POPULATE)
    MAP_POPULATE;
#else
    0;
#endif

// Hands the whole free pages the allocator keeps in its heaps back to the
// system (a few milliseconds): the many small blocks a large step freed
// otherwise stay resident until they are used again, beside the arrays the
// next step maps afresh. Does nothing where the allocator cannot.
inline void ReturnFreePagesToSystem() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Under an address-space limit (ulimit -v) keeps the allocator to its main
// arena. Each further arena reserves its heaps 64 MB at a time, so a block
// of half a megabyte can take 64 MB of the address space when its arena's
// heap is full: a step the check before an array (AllocateArrayBuffer)
// cannot see, which could leave too little for FFTW's own buffers, and
// FFTW ends the program when one cannot be had. The main arena grows by
// about what is asked for, so every block takes about its size. Called
// before the threads that would take arenas start; without a limit, or
// elsewhere, the allocator keeps its own number.
inline void HoldAllocatorArenasWithinAddressSpace() {
#if defined(__GLIBC__)
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  mallopt(M_ARENA_MAX, 1);
#endif
}

// The address space the process uses now; 0 when the system does not say.
inline int64_t AddressSpaceInUseBytes() {
#if defined(__linux__)
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long long pages = 0;
  const int read = std::fscanf(f, "%lld", &pages);
  std::fclose(f);
  const long page = sysconf(_SC_PAGE_SIZE);
  return read == 1 && pages > 0 && page > 0 ? int64_t(pages) * page : 0;
#else
  return 0;
#endif
}

// The address space left below the process's limit (ulimit -v); the
// largest int64_t without a limit or where the system does not say.
inline int64_t AddressSpaceLeftBytes() {
  constexpr int64_t kUnbounded = INT64_MAX;
#if defined(__GLIBC__)
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnbounded;
  const int64_t inUse = AddressSpaceInUseBytes();
  if (inUse == 0) return kUnbounded;
  return std::max<int64_t>(0, int64_t(std::min<rlim_t>(limit.rlim_cur, rlim_t(kUnbounded))) - inUse);
#else
  return kUnbounded;
#endif
}

// The physical memory of the machine in bytes (0 when unknown).
inline uint64_t PhysicalMemoryBytes() {
#if defined(__linux__)
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
#else
  return 0;
#endif
}

// What MachineMemoryLeftBytes answers in place of the kernel while one is
// installed (SetMachineMemoryLeftQuery): a test's machine that has so much
// left, without taking it from the real one.
using MachineMemoryLeftQuery = uint64_t (*)();
inline std::atomic<MachineMemoryLeftQuery> gMachineMemoryLeftQuery{nullptr};

// Installs the query (null: the kernel's answer again) and returns the one
// it replaces.
inline MachineMemoryLeftQuery SetMachineMemoryLeftQuery(MachineMemoryLeftQuery query) {
  return gMachineMemoryLeftQuery.exchange(query);
}

namespace platform_detail {

// The first number of a file (a cgroup's limit or usage); false when the
// file cannot be read or holds no number ("max").
inline bool ReadFirstNumber(const std::string& path, unsigned long long& value) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  const bool read = std::fscanf(f, "%llu", &value) == 1;
  std::fclose(f);
  return read;
}

// The values of `inactive` and `mapped` in a cgroup's memory.stat (0 for
// one it does not list).
inline void ReadCacheCounts(const std::string& path, const char* inactive, const char* mapped,
                            unsigned long long& inactiveBytes, unsigned long long& mappedBytes) {
  inactiveBytes = mappedBytes = 0;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return;
  unsigned long long value = 0;
  char name[128];
  while (std::fscanf(f, "%127s %llu", name, &value) == 2) {
    if (std::strcmp(name, inactive) == 0) inactiveBytes = value;
    else if (std::strcmp(name, mapped) == 0) mappedBytes = value;
  }
  std::fclose(f);
}

}  // namespace platform_detail

// The room the memory cgroups of the process leave it (a container's or a
// batch job's memory limit, which ends the process as the kernel's killer
// does when it is passed): for its group and each one above it that has a
// limit, the limit less what the group holds that the kernel cannot
// reclaim; the smallest of them. The page cache on the group's inactive list
// (memory.stat's inactive_file, version 1's total_inactive_file with the
// groups below) is clean cache the kernel drops first when the group nears
// its limit: it counts as room, but for the pages of it that processes map
// (their code, read again at once when dropped). Version 2 reads
// memory.max and memory.current under v2Root, version 1 memory.limit_in_bytes
// and memory.usage_in_bytes under v1Root, the group's path as `selfCgroup`
// names it. 0 where no group has a limit or the system does not say; at
// least 1 byte where one does.
inline uint64_t CgroupMemoryRoomBytes(const char* selfCgroup = "/proc/self/cgroup",
                                      const char* v2Root = "/sys/fs/cgroup",
                                      const char* v1Root = "/sys/fs/cgroup/memory") {
#if defined(__linux__)
  std::FILE* f = std::fopen(selfCgroup, "r");
  if (!f) return 0;
  std::string v1Path, v2Path;
  bool v1 = false, v2 = false;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    // hierarchy:controllers:path
    char* first = std::strchr(line, ':');
    char* second = first ? std::strchr(first + 1, ':') : nullptr;
    if (!second) continue;
    std::string path(second + 1);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    const std::string controllers(first + 1, second);
    if (controllers.empty() && std::strncmp(line, "0:", 2) == 0) {
      v2Path = path, v2 = true;
    } else {
      for (size_t begin = 0; begin <= controllers.size();) {
        const size_t end = std::min(controllers.find(',', begin), controllers.size());
        if (controllers.compare(begin, end - begin, "memory") == 0) v1Path = path, v1 = true;
        begin = end + 1;
      }
    }
  }
  std::fclose(f);
  // A limit this large is none (version 1 writes "no limit" as the largest
  // page-aligned number).
  constexpr unsigned long long kNoLimit = 1ull << 60;
  unsigned long long room = 0;
  bool limited = false;
  const auto walk = [&](const std::string& root, std::string path, const char* limitFile, const char* usageFile,
                        const char* inactiveKey, const char* mappedKey) {
    for (;;) {
      const std::string dir = root + (path == "/" ? std::string() : path) + "/";
      unsigned long long limit = 0, usage = 0;
      if (platform_detail::ReadFirstNumber(dir + limitFile, limit) && limit < kNoLimit &&
          platform_detail::ReadFirstNumber(dir + usageFile, usage)) {
        unsigned long long inactive = 0, mapped = 0;
        platform_detail::ReadCacheCounts(dir + "memory.stat", inactiveKey, mappedKey, inactive, mapped);
        const unsigned long long dropped = std::min(usage, inactive > mapped ? inactive - mapped : 0);
        const unsigned long long held = usage - dropped;
        const unsigned long long left = limit > held ? limit - held : 1;
        room = limited ? std::min(room, left) : left;
        limited = true;
      }
      if (path.empty() || path == "/") return;
      const size_t slash = path.find_last_of('/');
      path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    }
  };
  if (v2) walk(v2Root, v2Path, "memory.max", "memory.current", "inactive_file", "file_mapped");
  if (v1) walk(v1Root, v1Path, "memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file",
               "total_mapped_file");
  return limited ? uint64_t(std::max(room, 1ull)) : 0;
#else
  (void)selfCgroup;
  (void)v2Root;
  (void)v1Root;
  return 0;
#endif
}

// What the machine can still give a process: the memory the kernel counts
// as available (free, and caches it can drop) and the free swap, as
// /proc/meminfo says, within the room its memory cgroups leave it; 0 where
// neither says. Pages of a fresh block are only had when they are first
// written, so a block past this is not refused by the allocator: the
// kernel ends the process when it touches them.
inline uint64_t MachineMemoryLeftBytes() {
  if (const MachineMemoryLeftQuery query = gMachineMemoryLeftQuery.load()) return query();
#if defined(__linux__)
  uint64_t machine = 0;
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    unsigned long long available = 0, swap = 0, value = 0;
    bool seen = false;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) available = value, seen = true;
      else if (std::sscanf(line, "SwapFree: %llu kB", &value) == 1) swap = value;
    }
    std::fclose(f);
    if (seen) machine = uint64_t(available + swap) * 1024;
  }
  const uint64_t group = CgroupMemoryRoomBytes();
  if (machine == 0 || group == 0) return std::max(machine, group);
  return std::min(machine, group);
#else
  return 0;
#endif
}

// The process's file-creation mask as the kernel reports it, read without
// setting it; -1 where it is not reported.
inline int ReportedCreationMask() {
#if defined(__linux__)
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  int mask = -1;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (unsigned value = 0; std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = int(value);
      break;
    }
  std::fclose(f);
  return mask;
#else
  return -1;
#endif
}
