// A whole process: start-up, the program's statements, and the end of the
// process that every run goes through, after a stop or after a failure.
#pragma once

#include <memory>
#include <type_traits>

#include "platform/platform.h"

namespace grid2asc::units {

struct Runtime;

inline constexpr int EXIT_STOPPED = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_NO_ENVIRONMENT = 255;

// The program's statements, as a plain reference to a function: a pointer,
// and the object it is called on for a lambda. Making one never allocates,
// so that a process short of memory meets its first allocation inside
// run_process, where it is reported. A lambda is referred to, not copied:
// it must outlive the call, as a lambda written in the call does.
class ProgramBody {
 public:
  // A plain function.
  ProgramBody(void (*function)(Runtime& runtime)) noexcept
      : function_(function), call_(&call_function) {}
  // A lambda or any other object called with the runtime.
  template <class Callable>
    requires(!std::is_same_v<std::remove_cvref_t<Callable>, ProgramBody> &&
             !std::is_convertible_v<Callable &&, void (*)(Runtime&)> && std::is_invocable_v<Callable&, Runtime&>)
  ProgramBody(Callable&& callable) noexcept
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        call_(&call_object<std::remove_reference_t<Callable>>) {}

  void operator()(Runtime& runtime) const { call_(*this, runtime); }

 private:
  static void call_function(const ProgramBody& body, Runtime& runtime) { body.function_(runtime); }
  template <class Callable>
  static void call_object(const ProgramBody& body, Runtime& runtime) {
    (*static_cast<Callable*>(body.object_))(runtime);
  }

  void (*function_)(Runtime& runtime) = nullptr;
  void* object_ = nullptr;
  void (*call_)(const ProgramBody& body, Runtime& runtime);
};

// Runs `body` and returns the process's exit status.
int run_process(platform::Platform& system, ProgramBody body);

}  // namespace grid2asc::units
