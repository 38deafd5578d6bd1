// A report template: pages, each printing its bands; bands holding objects. Each page of the
// template prints all of its rows in turn (a report may print the same rows under two page
// designs). On each page of output the bands stand top to bottom: the report title (first page
// of the design only), the page header, the data bands, the report summary (after the last row)
// and the page footer at the bottom.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/report/Objects.h"
#include "platform/report/Units.h"

namespace report {

class Context;
struct Band;

// C++ in place of a template script: runs just before its band is printed, each time, and may
// change the band's objects, its visibility, its start-new-page flag, the report variables, and
// any object of the report (Context). Changes last until changed again within one preparation;
// every preparation starts from the template as designed.
using Hook = std::function<void(Context& report, Band& band)>;

enum class BandKind { ReportTitle, PageHeader, MasterData, Child, PageFooter, ReportSummary };

struct Band {
  std::string name{};
  BandKind kind = BandKind::MasterData;
  double height = 0;
  std::vector<Object> objects{};
  // MasterData: the data set whose rows it prints, one band per row.
  std::string dataSet{};
  // The Child band printed after each printing of this band (empty: none).
  std::string child{};
  // MasterData in columns: the rows fill the columns left to right, columnWidth apart.
  int columns = 1;
  double columnWidth = 0;
  // Tested before the band's hook runs: when set, the band starts a new page (unless nothing of
  // the data has been printed on the current page yet). A flag that the hook sets while one row
  // is prepared therefore starts the page of the next row.
  bool startNewPage = false;
  bool visible = true;
  Hook beforePrint{};

  // The object of that name; an error when there is none or it is of another kind.
  template <class T>
  T& Get(std::string_view objectName);
  Object* Find(std::string_view objectName);
};

enum class Orientation { Portrait, Landscape };

// An A4 page design; margins in units.
struct Page {
  std::string name{};
  Orientation orientation = Orientation::Portrait;
  double marginLeft = Mm(10), marginTop = Mm(10), marginRight = Mm(10), marginBottom = Mm(10);
  // Left and right margins swap on even pages of output.
  bool mirrorMargins = false;
  std::vector<Band> bands{};

  double Width() const { return orientation == Orientation::Portrait ? kA4Short : kA4Long; }
  double Height() const { return orientation == Orientation::Portrait ? kA4Long : kA4Short; }
  Band* Find(std::string_view bandName);
};

struct Template {
  std::vector<Page> pages{};
};

// The object as T; an error naming the object when it is of another kind.
template <class T>
T& As(Object& object);

[[noreturn]] void ThrowWrongKind(std::string_view objectName, const char* kind);
[[noreturn]] void ThrowNoObject(std::string_view objectName);

template <class T>
T& As(Object& object) {
  if (auto* typed = std::get_if<T>(&object)) return *typed;
  const char* kind = std::is_same_v<T, TextBox> ? "text box"
                     : std::is_same_v<T, Picture> ? "picture"
                     : std::is_same_v<T, Shape>   ? "shape"
                                                  : "line";
  ThrowWrongKind(NameOf(object), kind);
}

template <class T>
T& Band::Get(std::string_view objectName) {
  Object* object = Find(objectName);
  if (!object) ThrowNoObject(objectName);
  return As<T>(*object);
}

}  // namespace report
