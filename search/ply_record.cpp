/*
 * Holds the shared per-ply record stack that every node search indexes.
 */
#include "search/ply_record.h"

PlyRecord ply_stack[PLY_STACK_SIZE];
