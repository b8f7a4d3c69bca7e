// The file a name means to Windows, spelled out as a full verbatim path
// ("\\?\C:\work\KOLBANDE.94"), so that none of the system's older name rules
// apply to it when it is opened: a reserved device name in the last part of a
// path (NUL.A.B, sub\NUL.txt, COM2.94, CONIN$) is then a file like any other,
// and the 260-character limit of a path is gone.
//
// The path is made as the system itself makes the full path of a name, but
// without its device test:
//   - "/" and "\" both separate; runs of them count as one;
//   - a relative name is taken from the current folder, "\name" from the
//     root of the current folder's drive or share, "C:name" from the current
//     folder of drive C;
//   - "." parts are dropped, ".." drops the part before it (never the root);
//   - a part that ends in one "." loses it, and the last part loses all of
//     its trailing dots and blanks (as every other program's open of the
//     name would), unless the name ends in a separator.
// Names already in the system's verbatim form ("\\?\" or "\??\" followed by
// a drive or by UNC\) are taken as they stand; a name of the device space
// ("\\.\C:\dir\name") is taken as the name after its prefix. Any other name of
// those spaces ("\\.\COM2", "\\?\pipe\x", "\\?\GLOBALROOT\...") names no file
// at all, nor does a share name without its share.
//
// Pure, and compiled on every system, so that these rules are tested
// everywhere; only the Win32 platform uses it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grid2asc::platform {

// The current folder of a drive, as a full path ("D:\data"), for names of
// the form "D:name": a plain function, so that passing it never allocates.
using DriveFolder = std::wstring (*)(wchar_t drive);

// The verbatim full path of `name`, given the process's current folder (a
// full path: "C:\work", "\\server\share\work", or a verbatim one); nullopt
// when the name can name no file.
std::optional<std::wstring> verbatim_path(std::wstring_view name, std::wstring_view current_folder,
                                          DriveFolder drive_folder);

}  // namespace grid2asc::platform
