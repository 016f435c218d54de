// Test main for the suites that need R itself: R's converter R_strtod and
// its constants R_PosInf, R_NaN and friends come from a real R, started
// once per test process (in the environment's SetUp, so that merely listing
// the tests does not start R).
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <Rembedded.h>
#define CSTACK_DEFNS
#include <Rinterface.h>

namespace {

class EmbeddedR : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("R_HOME", TOLVAR_R_HOME, 0);
    static char arg0[] = "R", arg1[] = "--vanilla", arg2[] = "--silent", arg3[] = "--no-save";
    static char *argv[] = {arg0, arg1, arg2, arg3};
    R_SignalHandlers = 0;  // leave SIGSEGV and friends to the sanitizers
    Rf_initialize_R(4, argv);
    // R would measure the stack from the test runner's frames, and under
    // AddressSanitizer frames are larger: switch its stack check off.
    R_CStackLimit = static_cast<uintptr_t>(-1);
    setup_Rmainloop();
  }
};

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new EmbeddedR);
  return RUN_ALL_TESTS();
}
