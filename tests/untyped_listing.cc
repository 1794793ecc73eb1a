// Preloaded into a program, makes every folder listing give no entry types (DT_UNKNOWN), as
// the listings of some NFS and FUSE mounts do: the program has to look at each entry itself.
#include <dirent.h>
#include <dlfcn.h>

namespace {

template <typename Entry>
Entry* Untyped(Entry* entry) {
  if (entry != nullptr) entry->d_type = DT_UNKNOWN;
  return entry;
}

}  // namespace

extern "C" {

struct dirent* readdir(DIR* dir) {
  static auto next = reinterpret_cast<struct dirent* (*)(DIR*)>(dlsym(RTLD_NEXT, "readdir"));
  return Untyped(next(dir));
}

struct dirent64* readdir64(DIR* dir) {
  static auto next = reinterpret_cast<struct dirent64* (*)(DIR*)>(dlsym(RTLD_NEXT, "readdir64"));
  return Untyped(next(dir));
}

}  // extern "C"
