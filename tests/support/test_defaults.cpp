// A test program started by hand runs as CTest runs it: on its backend
// (VEXLA_TEST_BACKEND_DEFAULT), finding the build's other programs in this
// build's folder (VEXLA_TEST_BIN_DEFAULT).  A variable that is already set
// (by CTest or by the person) is kept.
#include <cstdlib>

namespace {

const bool kDefaults = [] {
  setenv("VEXLA_BACKEND", VEXLA_TEST_BACKEND_DEFAULT, 0);
  setenv("VEXLA_TEST_BIN", VEXLA_TEST_BIN_DEFAULT, 0);
  return true;
}();

}  // namespace
