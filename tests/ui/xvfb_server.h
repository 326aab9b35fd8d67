// An Xvfb server of the test program's own, on a display number the server
// picks itself (-displayfd), stopped when the program ends.
#pragma once

#include <string>

namespace tobrin_test {

// The display name (":N") of the program's X server, started on first use;
// empty, with the reason in `why`, when no server can start (Xvfb missing).
std::string TestDisplay(std::string& why);

}  // namespace tobrin_test
