#pragma once

// Stack texts for crash reports. A frame is written as
//   "#<n> <function> (<scheme>:<module file name>+0x<offset>)"
// where the scheme is "module" for the program and the libraries it loads and "runtime" for the C
// and C++ runtime. Only a module's file name is written, never its folder, so no user path leaves
// the machine; functions whose names the module does not export are written as "?" and can be found
// from the offset with the build's symbols.

#include <string>
#include <string_view>

namespace corvanta::diagnostics {

// The stack of the calling thread, without its `skip` innermost frames (this function's own frame
// is never included).
std::string captureStackText(int skip = 0);

// The function name as a frame writes it: demangled, without parameter lists or any other
// parenthesised part, at most 120 characters; "?" when nothing is left.
std::string frameFunctionName(const char* symbol);

// Whether a module's file name is the C or C++ runtime's ("runtime:" in a frame) rather than the
// program's or a library's ("module:").
bool isRuntimeModule(std::string_view name);

}  // namespace corvanta::diagnostics
