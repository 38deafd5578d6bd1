// RatioReporter: a console reporter that also keeps the time per iteration of every benchmark
// run (the median when the runs are repeated), so that a benchmark's main can print each figure
// as a ratio to its anchor of the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") medians[name] = r.GetAdjustedRealTime();
      } else if (r.iterations > 0) {
        nsPerOp[name] = r.GetAdjustedRealTime();
      }
    }
  }
  // Nanoseconds per iteration by run name ("BM_Name/arg").
  std::map<std::string, double> Results() const {
    std::map<std::string, double> out = nsPerOp;
    for (const auto& [name, ns] : medians) out[name] = ns;
    return out;
  }

 private:
  std::map<std::string, double> nsPerOp, medians;
};

}  // namespace bench
