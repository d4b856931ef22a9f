// The processor check on the processor the tests run on (the emulator's "max" model in the
// 32-bit build, which has POPCNT). Its refusals are shown by running engine32 on models
// without POPCNT (tests/frontend).
#include <gtest/gtest.h>

#include "cpucheck/cpu_check.h"

#if defined(__i386__)
TEST(CpuCheck, ProcessorWithPopcntPasses) {
  EXPECT_GE(cpuid_max_leaf(), 1u);
  EXPECT_TRUE(cpu_has_popcnt());
}
#else
TEST(CpuCheck, OnlyThe32BitProgramChecks) { GTEST_SKIP() << "the check exists in the 32-bit build only"; }
#endif
