// RunCipherAnchor: a benchmark whose time is that of the SQLCipher anchor program (the
// SQLCIPHER_ANCHOR path, bench/sqlcipher/storage_sqlcipher.cpp), which runs one operation in a
// process of its own (SQLCipher and SQLite both export sqlite3_*) and prints its nanoseconds per
// item. Each iteration runs the program once; its manual time is that figure for `items` items,
// so that it compares with a benchmark of ours doing `items` per iteration.
#pragma once

#ifdef SQLCIPHER_ANCHOR

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/TempFolder.h"

namespace bench {

inline void RunCipherAnchor(benchmark::State& state, const char* op, int rows, double items) {
  for (auto _ : state) {
    const std::string command = std::string(SQLCIPHER_ANCHOR) + " " + op + " " + std::to_string(rows) + " " +
                                bench::TempFolder();
    FILE* pipe = popen(command.c_str(), "r");
    double ns = -1;
    if (pipe && std::fscanf(pipe, "%lf", &ns) != 1) ns = -1;
    if (pipe) pclose(pipe);
    if (ns <= 0) {
      state.SkipWithError("the SQLCipher anchor failed");
      break;
    }
    state.SetIterationTime(ns * items / 1e9);
  }
}

}  // namespace bench

#endif
