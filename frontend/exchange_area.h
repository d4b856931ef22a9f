// The exchange area that all processes of the pool map: a status word per process and the
// results the searches publish for the main process's time decisions. Every field has one
// writer and is read and written whole (atomically), without locks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/globals.h"

constexpr int32_t CHILD_READY = 1;
constexpr int32_t CHILD_EXITED = 2;

// One process's search: the root move it is searching in a first line or re-search (0
// otherwise) and its best line.
struct ProcessSlot {
  uint64_t current_move;
  uint64_t best_move;
  uint64_t score;  // signed 32-bit values, sign-extended
  uint64_t depth;
};

struct SharedResults {
  uint64_t main_best_score;
  uint64_t main_best_move;
  uint64_t main_depth;
  uint64_t p3_best_score;
  uint64_t p3_best_move;
  uint64_t p3_depth;
  uint64_t p3_second_score;
  uint64_t p3_second_move;
  uint64_t p3_second_depth;
  uint64_t unused[7];
  // Slots 0 .. MAX_PROCESSES: the time rules read one past the last process (always empty).
  ProcessSlot slots[MAX_PROCESSES + 1];
};

constexpr size_t EXCHANGE_AREA_BYTES = 0x28000;
constexpr size_t SHARED_RESULTS_OFFSET = 0x14000;

struct ExchangeArea {
  int32_t status[MAX_PROCESSES];
  char unused[SHARED_RESULTS_OFFSET - sizeof(int32_t) * MAX_PROCESSES];
  SharedResults results;
};
static_assert(offsetof(ExchangeArea, results) == SHARED_RESULTS_OFFSET);
static_assert(offsetof(SharedResults, slots) == 128 && sizeof(ProcessSlot) == 32);
static_assert(sizeof(ExchangeArea) <= EXCHANGE_AREA_BYTES);

// The mapped area; before the pool exists (tests, tools) a private one of the same layout.
extern ExchangeArea *exchange_view;
extern SharedResults *shared_results;

inline uint64_t shared_load(const uint64_t &field) { return __atomic_load_n(&field, __ATOMIC_RELAXED); }
inline void shared_store(uint64_t &field, uint64_t value) { __atomic_store_n(&field, value, __ATOMIC_RELAXED); }
inline int shared_load_int(const uint64_t &field) { return (int)(int64_t)shared_load(field); }
inline void shared_store_int(uint64_t &field, int value) { shared_store(field, (uint64_t)(int64_t)value); }

inline int32_t child_status(int index) { return __atomic_load_n(&exchange_view->status[index], __ATOMIC_ACQUIRE); }
inline void set_child_status(int index, int32_t value) {
  __atomic_store_n(&exchange_view->status[index], value, __ATOMIC_RELEASE);
}

inline ProcessSlot &own_process_slot() { return shared_results->slots[process_index]; }
