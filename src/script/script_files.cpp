// The commands' output files: checked first, written beside, renamed when whole.
#include "script/script_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "model/escaped_text.h"

namespace tav {
namespace {

// Output goes to a neighbouring .partial file that is put in place by rename, so the named file
// changes in a single step at the end. PrepareOutput comes first and fills the OutputFile that the
// later calls share; the bytes go to its fd, and FinishOutput or DropOutput ends the work. Both
// set fd to -1 after closing it, so DropOutput may follow a failed FinishOutput. For stdout no
// file is made, closed or removed.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISCHR(mode)) return "is a character device, not a regular file";
  if (S_ISBLK(mode)) return "is a block device, not a regular file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

// The file `name` writes: itself, or the regular file its links end in; `problem` when neither.
std::string Resolve(const std::string& name, std::string& problem) {
  struct stat st {};
  // lstat sees a link itself, not its target. Only a missing name passes here; another error is
  // the problem.
  if (::lstat(name.c_str(), &st) != 0) {
    if (errno != ENOENT) problem = std::strerror(errno);
    return name;  // nothing there: made as it is named (a missing directory is told at the make)
  }
  if (S_ISREG(st.st_mode)) return name;
  if (!S_ISLNK(st.st_mode)) {
    problem = KindOf(st.st_mode);
    return name;
  }
  struct stat target {};
  if (::stat(name.c_str(), &target) != 0) {
    problem = "is a symbolic link to nothing that can be written";
    return name;
  }
  if (!S_ISREG(target.st_mode)) {
    problem = std::string("is a symbolic link to something that ") + KindOf(target.st_mode);
    return name;
  }
  char resolved[PATH_MAX];
  // With the links resolved, the partial file lands in the target's own directory, and the later
  // rename replaces the target while the link stays.
  if (::realpath(name.c_str(), resolved) == nullptr) {
    problem = std::strerror(errno);
    return name;
  }
  return resolved;
}

}  // namespace

std::string OutputNameProblem(const std::string& name) {
  std::string problem;
  (void)Resolve(name, problem);
  return problem;
}

int PrepareOutput(ScriptContext& c, const std::string& name, bool dashIsStdout, OutputFile& f) {
  f.shown = EscapeControls(name);
  if (name.empty()) return c.Report(kScriptUsage, "the file name is empty");
  if (dashIsStdout && name == "-") {
    f.toStdout = true;
    f.fd = STDOUT_FILENO;
    f.shown = "stdout";
    return kScriptDone;
  }
  std::string problem;
  f.path = Resolve(name, problem);
  if (!problem.empty()) return c.Report(kScriptFileError, f.shown + " " + problem);
  f.partial = f.path + ".partial";
  // Never waits on a FIFO and never follows a link put in the partial file's place.
  const int fd =
      ::open(f.partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0)
    return c.Report(kScriptFileError, EscapeControls(f.partial) + ": " + std::strerror(errno));
  struct stat st {};
  // open has no O_TRUNC, so whatever is not a regular file is refused here before it could be
  // truncated.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return c.Report(kScriptFileError, EscapeControls(f.partial) + " " + KindOf(st.st_mode));
  }
  if (::ftruncate(fd, 0) != 0) {
    // Saved first, since close may change errno.
    const int err = errno;
    ::close(fd);
    return c.Report(kScriptFileError, EscapeControls(f.partial) + ": " + std::strerror(err));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f.fd = fd;
  return kScriptDone;
}

long long PartialSize(const OutputFile& f) {
  struct stat st {};
  // Goes by path, not by fd, so the size can still be had after FinishOutput closed an unfinished
  // file. It is 0 once the file is renamed or removed.
  if (f.toStdout || ::stat(f.partial.c_str(), &st) != 0) return 0;
  return static_cast<long long>(st.st_size);
}

int FinishOutput(ScriptContext& c, OutputFile& f, bool whole) {
  if (f.toStdout) return kScriptDone;
  // A write error may show up only at close, so this result is checked before the rename.
  const bool closed = f.fd < 0 || ::close(f.fd) == 0;
  const int err = errno;
  f.fd = -1;
  if (!closed)
    return c.Report(kScriptFileError, "writing " + EscapeControls(f.partial) + " failed (" +
                                          std::strerror(err) + ")");
  // Without `whole`, the partial file stays on disk under its own name.
  if (whole && ::rename(f.partial.c_str(), f.path.c_str()) != 0)
    return c.Report(kScriptFileError, "renaming " + EscapeControls(f.partial) + " to " + f.shown +
                                          " failed: " + std::strerror(errno));
  return kScriptDone;
}

void DropOutput(OutputFile& f) {
  if (f.toStdout) return;
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
  if (!f.partial.empty()) ::unlink(f.partial.c_str());
}

}  // namespace tav
