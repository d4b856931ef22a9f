/*
 * Detects POPCNT support on 32-bit x86 builds. cpu_has_popcnt asks cpuid_max_leaf, which confirms
 * that CPUID exists before reading leaf 0, and it reads leaf 1's ECX flags only when leaf 1
 * exists.
 */
#include "cpucheck/cpu_check.h"

#if defined(__i386__)
#include <cpuid.h>

namespace {
// A processor has CPUID exactly when the ID bit of EFLAGS can be flipped.
bool eflags_id_bit_toggles() {
  uint32_t before, after;
  // Saves EFLAGS, writes it back with bit 21 flipped, reads what stuck, then restores the saved
  // flags.
  __asm__ volatile(
      "pushfl\n\t"
      "popl %0\n\t"
      "movl %0, %1\n\t"
      "xorl $0x200000, %1\n\t"
      "pushl %1\n\t"
      "popfl\n\t"
      "pushfl\n\t"
      "popl %1\n\t"
      "pushl %0\n\t"
      "popfl\n\t"
      : "=&r"(before), "=&r"(after)
      :
      : "cc");
  return ((before ^ after) & 0x200000u) != 0;
}
}  // namespace

uint32_t cpuid_max_leaf() {
  if (!eflags_id_bit_toggles()) return 0;
  uint32_t eax, ebx, ecx, edx;
  __cpuid(0, eax, ebx, ecx, edx);
  return eax;
}

bool cpu_has_popcnt() {
  if (cpuid_max_leaf() < 1) return false;
  uint32_t eax, ebx, ecx, edx;
  __cpuid(1, eax, ebx, ecx, edx);
  return (ecx & 0x800000u) != 0;
}
#endif
