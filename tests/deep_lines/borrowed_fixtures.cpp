// This program drives the engine over a pipe the way the play tests do and calls node searches
// on a prepared ply stack the way the node tests do: their fixtures are compiled in here rather
// than copied.
#include "tests/nodes/node_fixture.cpp"
#include "tests/play/engine_session.cpp"
