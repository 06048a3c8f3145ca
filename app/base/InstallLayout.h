// Where the files that ship with the programs are, found from the running
// program's own place and never from where it was built: the programs sit in
// <prefix>/bin, their data in <prefix>/share/tarvex. The build tree has the
// same layout (build/bin, build/share/tarvex), so a program runs the same
// from the build tree, from `cmake --install` under any prefix, and from the
// package.
#pragma once

#include <QString>

namespace tarvex {

// The folder of the running executable; empty when the system cannot tell.
QString ProgramFolder();

// <prefix>/share/tarvex beside the program's bin folder; empty when the
// program's folder is unknown.
QString DataFolder();

}  // namespace tarvex
