// The folders a name without a full path is taken from on Windows: the
// process's current folder and each drive's own.
#pragma once

#include <windows.h>

#include <string>

namespace grid2asc::platform {

// The process's current folder, as the system reports it.
inline std::wstring current_folder() {
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0) return std::wstring();
    if (length < folder.size()) {
      folder.resize(length);
      return folder;
    }
    folder.resize(length);
  }
}

// The current folder of a drive ("D:" alone is never a device name).
inline std::wstring drive_folder(wchar_t drive) {
  const wchar_t name[] = {drive, L':', L'\0'};
  std::wstring folder(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(name, static_cast<DWORD>(folder.size()), folder.data(), nullptr);
    if (length == 0) return std::wstring();
    if (length < folder.size()) {
      folder.resize(length);
      return folder;
    }
    folder.resize(length);
  }
}

}  // namespace grid2asc::platform
