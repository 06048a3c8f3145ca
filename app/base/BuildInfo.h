// What this build is: the project's version and the commit it was built from.
#pragma once

#include <QString>

namespace tarvex {

// The commit of the source tree the programs were built from (12 hex
// digits); empty for a build outside a git checkout. Written at build time.
const char* BuildCommit();

// "1.0.0", or "1.0.0 (commit 0123456789ab)" when the commit is known: what
// --version of every program and the About box say.
QString VersionText();

}  // namespace tarvex
