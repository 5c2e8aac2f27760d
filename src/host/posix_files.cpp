// Disk files on POSIX: opens that never wait and refuse what is no disk file, reads and writes
// with plain system calls (no user-space buffering, so every byte the program has written is with
// the operating system), the DOS-style directory search and the free space of a file system.
#include "host/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <utility>

#include "host/file_names.h"
#include "host/open_checks.h"
#include "ports/failure_codes.h"

namespace tav {

namespace {

// The directory that would hold `name`: "." for a bare name.
std::string ParentOf(const std::string& name) {
  const auto slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

int SearchFailureCode(int err) {
  if (err == ENOENT) return kPathNotFound;
  return FailureCodeForErrno(err, HostOp::kSearch);
}

// Splits a name at its last dot; "." and ".." are all name part.
std::pair<std::string_view, std::string_view> NameAndExtension(std::string_view name,
                                                               bool* hasDot) {
  const auto dot = name.find_last_of('.');
  if (name == "." || name == ".." || dot == std::string_view::npos) {
    *hasDot = false;
    return {name, {}};
  }
  *hasDot = true;
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool SameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool MatchesPart(std::string_view text, std::string_view pattern) {
  while (!pattern.empty()) {
    if (pattern[0] == '*') {
      while (!pattern.empty() && pattern[0] == '*') pattern.remove_prefix(1);
      if (pattern.empty()) return true;
      for (size_t i = 0; i <= text.size(); ++i)
        if (MatchesPart(text.substr(i), pattern)) return true;
      return false;
    }
    // "?" also matches the blanks that pad a short part to its full width.
    if (text.empty()) return pattern.find_first_not_of("?*") == std::string_view::npos;
    if (pattern[0] != '?' && !SameLetter(pattern[0], text[0])) return false;
    pattern.remove_prefix(1);
    text.remove_prefix(1);
  }
  return text.empty();
}

}  // namespace

FileSearch SplitFilePattern(std::string_view filespec) {
  std::string typed(filespec);
  if (typed.empty() || typed.back() == '/' || typed.back() == ':' || typed.back() == '\\')
    typed += "*.*";
  const auto slash = typed.find_last_of('/');
  if (slash == std::string::npos) return {".", typed};
  return {slash == 0 ? "/" : typed.substr(0, slash), typed.substr(slash + 1)};
}

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  bool nameDot = false, patternDot = false;
  const auto [namePart, nameExt] = NameAndExtension(name, &nameDot);
  const auto [patternPart, patternExt] = NameAndExtension(pattern, &patternDot);
  return MatchesPart(namePart, patternPart) && MatchesPart(nameExt, patternExt);
}

PosixFiles::~PosixFiles() {
  for (int& fd : fds_)
    if (fd >= 0) ::close(fd), fd = -1;
}

void PosixFiles::Fail(int code) {
  if (sink_) sink_->HandleFailure(code);
}

int PosixFiles::OpenFd(int channel) {
  if (channel < kFirstChannel || channel > kLastChannel || fds_[channel] < 0) {
    Fail(kFileNotOpen);
    return -1;
  }
  return fds_[channel];
}

bool PosixFiles::MayOpen(int channel, const std::string& name) {
  if (channel < kFirstChannel || channel > kLastChannel) {
    Fail(kFileNotOpen);
    return false;
  }
  if (fds_[channel] >= 0) {
    Fail(kFileAlreadyOpen);
    return false;
  }
  if (const int code = FileNameFailure(name)) {
    Fail(code);
    return false;
  }
  return true;
}

bool PosixFiles::OpenElsewhere(const struct stat& st) const {
  if (!S_ISREG(st.st_mode)) return false;  // /dev/null may well be the log and the target
  for (int channel = kFirstChannel; channel <= kLastChannel; ++channel) {
    struct stat open {};
    if (fds_[channel] >= 0 && ::fstat(fds_[channel], &open) == 0 && open.st_dev == st.st_dev &&
        open.st_ino == st.st_ino)
      return true;
  }
  return false;
}

bool PosixFiles::MayUse(const struct stat& st, int fd) {
  if (IsRefusedKind(st, fd)) {
    Fail(kPathFileAccess);
    return false;
  }
  if (OpenElsewhere(st)) {
    Fail(kFileAlreadyOpen);
    return false;
  }
  return true;
}

bool PosixFiles::FindByCase(std::string& name) {
  const std::string directory = ParentOf(name);
  const auto slash = name.find_last_of('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::vector<std::string> found = NamesDifferingInCase(directory, base);
  std::string note = "Names differing only in case:";
  // A name typed back from the listing's cut form ("firmwar~.bin") stands for the name it cut.
  if (found.empty() && base.find('~') != std::string::npos) {
    found = NamesCutTo(directory, base);
    note = "Names listed as " + NameForScreen(base) + ":";
  }
  if (found.size() == 1) {
    name = slash == std::string::npos ? found[0] : name.substr(0, slash + 1) + found[0];
    return true;
  }
  if (found.empty()) return true;  // the open itself tells what is missing
  for (const std::string& n : found) note += " " + NameForScreen(n);
  if (sink_) sink_->HandleFailureWithNote(kFileNotFound, note);
  return false;
}

int PosixFiles::OpenFile(const std::string& typed, Access access, bool* created) {
  std::string name = NameForFileSystem(typed);
  // The name is looked at before anything is opened: a FIFO must not be opened at all (a
  // writer would wait for a reader), and a file another channel holds must not be emptied.
  struct stat st {};
  bool missing = false;
  if (::stat(name.c_str(), &st) == 0) {
    if (!MayUse(st)) return -1;
  } else if (errno == ENOENT && access == Access::kRead) {
    if (!FindByCase(name)) return -1;
    if (::stat(name.c_str(), &st) == 0 && !MayUse(st)) return -1;
  } else if (errno == ENOENT) {
    missing = true;
  }

  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  switch (access) {
    case Access::kWrite:
      // Emptied only by EmptyForWriting. A missing file is created exclusively, so that the
      // open knows it made the file.
      flags |= O_WRONLY | O_CREAT | (missing ? O_EXCL : 0);
      break;
    case Access::kAppend:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
    case Access::kRead:
      flags |= O_RDONLY;
      break;
  }
  int fd;
  do fd = ::open(name.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0 && (flags & O_EXCL) != 0 && errno == EEXIST) {  // made by someone else meanwhile
    missing = false;
    flags &= ~O_EXCL;
    do fd = ::open(name.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) {
    const int err = errno;
    // A FIFO or socket put there since the look (ENXIO without a reader) is refused as any.
    const bool refused = ::stat(name.c_str(), &st) == 0 && IsRefusedKind(st);
    Fail(refused ? kPathFileAccess : OpenFailureCode(name, err));
    return -1;
  }
  // The file opened may not be the one looked at: what was opened decides.
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    Fail(FailureCodeForErrno(err, HostOp::kSize));
    return -1;
  }
  if (!MayUse(st, fd)) {
    ::close(fd);
    if (missing) ::unlink(name.c_str());
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  if (created) *created = missing;
  return fd;
}

bool PosixFiles::OpenForWriting(int channel, const std::string& name) {
  if (!MayOpen(channel, name)) return false;
  bool created = false;
  const int fd = OpenFile(name, Access::kWrite, &created);
  if (fd < 0) return false;
  fds_[channel] = fd;
  unwritten_[channel] = {true, created ? NameForFileSystem(name) : std::string()};
  return true;
}

bool PosixFiles::EmptyForWriting(int channel) {
  const int fd = OpenFd(channel);
  if (fd < 0) return false;
  if (!unwritten_[channel].pending) return true;
  unwritten_[channel] = {};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return true;
  if (::ftruncate(fd, 0) == 0) return true;
  Fail(FailureCodeForErrno(errno, HostOp::kWrite));
  return false;
}

void PosixFiles::RemoveUnwritten(int channel) {
  Unwritten unwritten = std::exchange(unwritten_[channel], {});
  if (!unwritten.pending || unwritten.path.empty()) return;
  // Only the file this channel made goes: the name may have been given to another since.
  struct stat named {
  }, open{};
  if (::lstat(unwritten.path.c_str(), &named) == 0 && ::fstat(fds_[channel], &open) == 0 &&
      named.st_dev == open.st_dev && named.st_ino == open.st_ino && named.st_size == 0)
    ::unlink(unwritten.path.c_str());
}

bool PosixFiles::OpenForAppend(int channel, const std::string& name) {
  if (!MayOpen(channel, name)) return false;
  // Every write goes to the end of the file: nothing written before is ever overwritten.
  const int fd = OpenFile(name, Access::kAppend);
  if (fd < 0) return false;
  fds_[channel] = fd;
  return true;
}

bool PosixFiles::OpenForReading(int channel, const std::string& name) {
  if (!MayOpen(channel, name)) return false;
  const int fd = OpenFile(name, Access::kRead);
  if (fd < 0) return false;
  fds_[channel] = fd;
  return true;
}

bool PosixFiles::IsOpen(int channel) const {
  return channel >= kFirstChannel && channel <= kLastChannel && fds_[channel] >= 0;
}

int64_t PosixFiles::Length(int channel) {
  const int fd = OpenFd(channel);
  if (fd < 0) return 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Fail(FailureCodeForErrno(errno, HostOp::kSize));
    return 0;
  }
  return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

std::string PosixFiles::Read(int channel, size_t n) {
  const int fd = OpenFd(channel);
  if (fd < 0) return "";
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::read(fd, out.data() + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      Fail(FailureCodeForErrno(errno, HostOp::kRead));
      return "";  // a failed read delivers no bytes
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

bool PosixFiles::Write(int channel, std::string_view bytes) {
  const int fd = OpenFd(channel);
  if (fd < 0) return false;
  // Nothing of the old contents may stay under new bytes.
  if (unwritten_[channel].pending && !EmptyForWriting(channel)) return false;
  while (!bytes.empty()) {
    const ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      Fail(FailureCodeForErrno(errno, HostOp::kWrite));
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

void PosixFiles::Close(int channel) {
  if (!IsOpen(channel)) return;
  RemoveUnwritten(channel);
  const int fd = fds_[channel];
  fds_[channel] = -1;
  // The descriptor is gone whatever close says; only a lost write (EIO, ENOSPC) is worth telling.
  if (::close(fd) != 0 && errno != EINTR) Fail(FailureCodeForErrno(errno, HostOp::kClose));
}

void PosixFiles::CloseAll() {
  for (int channel = kFirstChannel; channel <= kLastChannel; ++channel) Close(channel);
}

std::vector<DirEntry> PosixFiles::Search(const std::string& filespec) {
  const FileSearch search = SplitFilePattern(filespec);
  DIR* dir = ::opendir(NameForFileSystem(search.directory).c_str());
  if (!dir) {
    Fail(SearchFailureCode(errno));
    return {};
  }
  std::vector<DirEntry> found;
  while (const dirent* e = ::readdir(dir)) {
    // Matched and listed as the screen shows them.
    const std::string name = NameForScreen(e->d_name);
    // Names starting with a dot are the hidden files of this system.
    if (name[0] == '.' && name != "." && name != "..") continue;
    if (!MatchesDosPattern(name, search.pattern)) continue;
    bool directory = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st {};
      directory = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    found.push_back({name, directory});
  }
  ::closedir(dir);
  if (found.empty()) Fail(kFileNotFound);
  return found;
}

int64_t PosixFiles::FreeBytes(const std::string& filespec) {
  const FileSearch search = SplitFilePattern(filespec);
  struct statvfs vfs {};
  if (::statvfs(NameForFileSystem(search.directory).c_str(), &vfs) != 0) {
    Fail(SearchFailureCode(errno));
    return 0;
  }
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

}  // namespace tav
