// Processor check of the 32-bit program: it runs only where POPCNT exists.
#pragma once
#include <cstdint>

#if defined(__i386__)
// Highest standard CPUID leaf, 0 when the processor has no CPUID instruction.
uint32_t cpuid_max_leaf();
// True when CPUID leaf 1 reports POPCNT.
bool cpu_has_popcnt();
#endif
