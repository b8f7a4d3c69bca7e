#include "support/new_count.h"

#include <cstdlib>
#include <new>

namespace grid2asc::testing {
namespace {

thread_local std::size_t* counting = nullptr;  // the live NewCount's tally
thread_local int pauses = 0;

void* counted_new(std::size_t size) {
  if (counting != nullptr && pauses == 0) ++*counting;
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = std::malloc(size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

NewCount::NewCount() : outer_(counting) { counting = &calls_; }
NewCount::~NewCount() { counting = outer_; }

NewCount::Paused::Paused() { ++pauses; }
NewCount::Paused::~Paused() { --pauses; }

using platform::Handle;

platform::IoResult UncountedPlatform::read(Handle handle, unsigned char* data, std::size_t size) {
  const NewCount::Paused paused;
  return below_.read(handle, data, size);
}
platform::IoResult UncountedPlatform::write(Handle handle, const unsigned char* data, std::size_t size) {
  const NewCount::Paused paused;
  return below_.write(handle, data, size);
}
platform::SeekResult UncountedPlatform::seek(Handle handle, std::int64_t offset, platform::Whence whence) {
  const NewCount::Paused paused;
  return below_.seek(handle, offset, whence);
}
bool UncountedPlatform::is_terminal(Handle handle) {
  const NewCount::Paused paused;
  return below_.is_terminal(handle);
}
platform::OpenResult UncountedPlatform::open_existing(const char* name, platform::Device device,
                                                      platform::Access access, platform::Share share) {
  const NewCount::Paused paused;
  return below_.open_existing(name, device, access, share);
}
platform::OpenResult UncountedPlatform::create_exclusive(const char* name, platform::Access access,
                                                         platform::Share share) {
  const NewCount::Paused paused;
  return below_.create_exclusive(name, access, share);
}
bool UncountedPlatform::file_exists(const char* name) {
  const NewCount::Paused paused;
  return below_.file_exists(name);
}
platform::StatusResult UncountedPlatform::close(Handle handle) {
  const NewCount::Paused paused;
  return below_.close(handle);
}
platform::StatusResult UncountedPlatform::remove_file(const char* name) {
  const NewCount::Paused paused;
  return below_.remove_file(name);
}
void* UncountedPlatform::allocate(std::size_t size) {
  const NewCount::Paused paused;
  return below_.allocate(size);
}
void UncountedPlatform::release(void* block) {
  const NewCount::Paused paused;
  below_.release(block);
}
platform::CommandLine UncountedPlatform::command_line() {
  const NewCount::Paused paused;
  return below_.command_line();
}
std::vector<std::string> UncountedPlatform::environment() {
  const NewCount::Paused paused;
  return below_.environment();
}
std::uint32_t UncountedPlatform::process_id() {
  const NewCount::Paused paused;
  return below_.process_id();
}
std::string UncountedPlatform::describe(int code) {
  const NewCount::Paused paused;
  return below_.describe(code);
}

}  // namespace grid2asc::testing

// The replaceable global allocation functions, counting. The array forms
// and every operator delete of the library end in these. The nothrow new is
// replaced too: a sanitizer's runtime gives one of its own, whose blocks
// our operator delete could not free.
void* operator new(std::size_t size) { return grid2asc::testing::counted_new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return grid2asc::testing::counted_new(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
