// A small tmpfs mounted over one folder, in a mount namespace of this test
// process's own, so that nothing of it is seen outside and it goes when the
// process ends even if the test does not get to unmount it.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace grid2asc::testing {

class SmallDevice {
 public:
  // `size` as mount takes it: "64k".
  explicit SmallDevice(const std::filesystem::path& where, const std::string& size = "64k") : where_(where) {
    std::filesystem::create_directory(where_);
    if (::unshare(CLONE_NEWNS) != 0) {
      refusal_ = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
      return;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      refusal_ = std::string("making / private: ") + std::strerror(errno);
      return;
    }
    const std::string options = "size=" + size;
    if (::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      refusal_ = "mount -t tmpfs -o " + options + ": " + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  SmallDevice(const SmallDevice&) = delete;
  SmallDevice& operator=(const SmallDevice&) = delete;
  ~SmallDevice() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace grid2asc::testing
