// The files the commands write: checked before the port opens, written beside as NAME.partial
// and renamed over NAME once whole, so that a failed command never leaves a wrong NAME.
#pragma once

#include <string>

#include "script/script_context.h"

namespace tav {

struct OutputFile {
  std::string shown;    // the name as given, escaped for stderr
  std::string path;     // the file written: the name, or the regular file a link names
  std::string partial;  // path + ".partial"
  int fd = -1;          // open on `partial` (or stdout)
  bool toStdout = false;
};

// Checks `name` (a regular file, a symbolic link to one, or nothing there; "-" is stdout when
// `dashIsStdout`) and makes NAME.partial. 0, or the status after its failure line (2 for an
// empty name, 6 for anything else).
int PrepareOutput(ScriptContext& c, const std::string& name, bool dashIsStdout, OutputFile& f);
// Closes the partial file; then, when `whole`, renames it over the file. 0, or 6 after its line.
int FinishOutput(ScriptContext& c, OutputFile& f, bool whole);
// Closes and removes the partial file.
void DropOutput(OutputFile& f);
// Bytes the partial file holds now.
long long PartialSize(const OutputFile& f);

// Checks that `name` is a regular file or a link to one or nothing, without writing; "" when it
// is, else what is wrong with it.
std::string OutputNameProblem(const std::string& name);

}  // namespace tav
