// A report ready to be prepared: its template, the data sets it reads under the names the
// template gives them, and the value handler of the form that prints it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/report/DataSet.h"
#include "platform/report/Template.h"

namespace report {

// Asked for the value of a [name] that is neither a data field nor a report variable; the name
// as the template writes it. Nothing: the placeholder prints as empty text.
using ValueHandler = std::function<std::optional<std::string>(const std::string& name)>;

struct Report {
  std::string title{};  // the preview window's caption and the PDF's title
  Template layout{};
  std::vector<std::pair<std::string, DataSet*>> dataSets{};
  ValueHandler values{};

  // The data set is not owned and must outlive every preparation.
  void AddDataSet(std::string name, DataSet& dataSet) { dataSets.emplace_back(std::move(name), &dataSet); }
  // Null when the report has no data set of that name.
  DataSet* FindDataSet(std::string_view name) const;
};

}  // namespace report
