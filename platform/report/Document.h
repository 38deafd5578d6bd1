// A prepared report: its pages of output, each an A4 sheet with the objects printed on it at
// their places on the paper (units from the top-left corner), texts and pictures resolved. What
// the preview, the printer and the PDF file show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Objects.h"
#include "platform/report/Template.h"

namespace report {

struct PreparedPage {
  Orientation orientation = Orientation::Portrait;
  double width = kA4Short, height = kA4Long;
  std::vector<Object> objects{};

  // Every object of that name on the page, in printing order.
  template <class T>
  std::vector<const T*> FindAll(std::string_view objectName) const {
    std::vector<const T*> found;
    for (const Object& object : objects) {
      const T* typed = std::get_if<T>(&object);
      if (typed && SameName(typed->name, objectName)) found.push_back(typed);
    }
    return found;
  }
};

struct Document {
  std::string title{};
  std::vector<PreparedPage> pages{};
};

}  // namespace report
