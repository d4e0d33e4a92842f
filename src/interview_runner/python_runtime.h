#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sandbox.h"

namespace norvu {

// The user's Python installation as the sandbox shows it.
struct PythonInstall {
  std::string executable;  // a real interpreter binary, every link resolved
  std::string lib_folder;  // <prefix>/lib (or lib64): the standard library and the interpreter's libraries
  std::string stdlib;      // <lib_folder>/pythonX.Y
};

// The first interpreter on `path` (a PATH value): in each absolute folder, in order, "python3" and then
// "python", taken once every link is resolved it is an executable ELF file. Shims and wrapper scripts
// (pyenv, asdf and the like) are scripts, so they are passed over for the real interpreter further on.
std::optional<std::string> find_python_executable(std::string_view path);

// The standard library that belongs to `executable`: <prefix>/lib/pythonX.Y or lib64/pythonX.Y holding
// os.py, where <prefix> is the folder above the executable's folder.
std::optional<PythonInstall> locate_python_install(const std::string& executable);

// What the sandbox binds for the interpreter: its binary and lib folder read-only, with every
// site-packages and dist-packages folder of this and the system's Pythons replaced by an empty folder.
std::vector<SandboxMount> python_mounts(const PythonInstall& install);

}  // namespace norvu
