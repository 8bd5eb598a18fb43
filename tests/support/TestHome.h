#pragma once
// Every test program runs in a home of its own, never the user's: HOME, XDG_DATA_HOME,
// XDG_CONFIG_HOME and XDG_CACHE_HOME name folders inside a fresh one made in $TMPDIR (/tmp when it
// is unset) before the program's first line runs and removed when it ends. A default preset or any
// setting saved in the user's real folders therefore changes no result, and no test writes there;
// a program run by hand gets the same start as under CTest. Before each test the home is emptied
// again (the cache kept), so the tests of one program do not see each other's files either.
// Programs the tests start inherit it.
#include <string>

namespace vorn::test {

// The program's home folder (HOME), without a trailing "/".
const std::string& TestHome();

}  // namespace vorn::test
