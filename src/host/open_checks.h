// The checks a disk file passes before the program writes to it or reads from it: the kinds of
// file that are refused, and the names of a directory that differ from a sought one only in case.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace tav {

// Whether the program refuses a file of this kind as a disk file: a FIFO, a socket, a block
// device, a directory or a terminal. Regular files and the other character devices (/dev/null,
// /dev/full) are taken. `fd` is the file opened, or -1 when only its name has been looked at (a
// terminal is then told by the device's class in sysfs, so that no serial line is opened for
// the check).
bool IsRefusedKind(const struct stat& st, int fd = -1);

// The entries of `directory` (a name of the file system) whose names differ from `name` only in
// the case of their letters, in the order of their names; `name` itself is not among them.
std::vector<std::string> NamesDifferingInCase(const std::string& directory,
                                              const std::string& name);

// The entries of `directory` whose names the directory listing shows cut (model/short_name.h)
// to `cut` (a name of the file system), regardless of case, in the order of their names. Only
// names that were actually cut are among them.
std::vector<std::string> NamesCutTo(const std::string& directory, const std::string& cut);

}  // namespace tav
