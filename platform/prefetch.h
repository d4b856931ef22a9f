// Starting a cache line's load ahead of its use.
#pragma once

// Asks for the cache line at an address, to be read soon. An asm statement, not the compiler's
// prefetch builtin: the compiler counts the builtin as having no effect, drops loops and calls
// made only of prefetches, and moves it past calls. A prefetch never faults, so the address may
// be one that is never read (a guessed key, or a table not yet allocated).
inline void prefetch_line(const void* address) { asm volatile("prefetcht0 (%0)" : : "r"(address)); }
