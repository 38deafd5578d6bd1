/*
 * Lays a report out into a finished document. Preparation works through the page designs of a
 * private template copy, keeps a cursor (y_, column_) on the current output page and copies each
 * band's objects there with their placeholders resolved. Hooks receive this same object as their
 * Context, so what they change in the copy or in the variables shows in whatever is placed
 * afterwards. Page breaks go through NewPage, which closes the page with its footer before the
 * next one opens.
 */
#include "platform/report/Prepare.h"

#include <QImage>
#include <algorithm>
#include <map>

#include "platform/report/Context.h"
#include "platform/report/Expand.h"
#include "platform/report/ReportError.h"
#include "platform/rtl/CaseMapping.h"

namespace report {
namespace {

class Preparation : public Context {
 public:
  // The template is copied because hooks alter its bands; the report itself is only referenced and
  // must outlive the run.
  explicit Preparation(const Report& report) : report_(report), work_(report.layout) {
    document_.title = report.title;
  }

  // Good for one run only, since the document is moved out at the end.
  Document Run() {
    for (const auto& entry : report_.dataSets) entry.second->First();
    for (Page& page : work_.pages) RunPage(page);
    return std::move(document_);
  }

  std::string Field(std::string_view dataSet, std::string_view field) const override {
    return Data(dataSet).Value(field);
  }

  void SetVariable(std::string_view name, std::string value) override {
    // Names are stored upper-cased, so Variable and Resolve must upper-case theirs before looking
    // them up.
    variables_[rtl::AnsiUpperCase(name)] = std::move(value);
  }

  std::string Variable(std::string_view name) const override {
    auto found = variables_.find(rtl::AnsiUpperCase(name));
    return found == variables_.end() ? std::string() : found->second;
  }

  Object& FindObject(std::string_view name) override {
    for (Page& page : work_.pages) {
      for (Band& band : page.bands) {
        if (Object* object = band.Find(name)) return *object;
      }
    }
    ThrowNoObject(name);
  }

  Band& FindBand(std::string_view name) override {
    for (Page& page : work_.pages) {
      if (Band* band = page.Find(name)) return *band;
    }
    throw EReportError("Report band \"" + std::string(name) + "\" not found");
  }

 private:
  DataSet& Data(std::string_view name) const {
    DataSet* dataSet = report_.FindDataSet(name);
    if (!dataSet) throw EReportError("Report data set \"" + std::string(name) + "\" not found");
    return *dataSet;
  }

  Band* FirstOfKind(Page& page, BandKind kind) {
    for (Band& band : page.bands) {
      if (band.kind == kind) return &band;
    }
    return nullptr;
  }

  void RunPage(Page& page) {
    page_ = &page;
    for (Band& band : page.bands) {
      // Rewinds again because an earlier page design may have read the same rows to their end.
      if (band.kind == BandKind::MasterData) Data(band.dataSet).First();
    }
    StartPage(true);
    for (Band& band : page.bands) {
      if (band.kind != BandKind::MasterData) continue;
      DataSet& rows = Data(band.dataSet);
      for (; !rows.Eof(); rows.Next()) PrintDataBand(band);
      // Closes a row of columns left partly filled, so that the next band starts below it.
      EndColumns();
    }
    if (Band* summary = FirstOfKind(page, BandKind::ReportSummary)) PrintFlowing(*summary);
    EndPage();
  }

  void StartPage(bool firstOfDesign) {
    PreparedPage& out = document_.pages.emplace_back();
    out.orientation = page_->orientation;
    out.width = page_->Width();
    out.height = page_->Height();
    // Counts the output pages of all designs so far, this one included: the document's second page
    // is even whichever design made it.
    bool even = document_.pages.size() % 2 == 0;
    left_ = page_->mirrorMargins && even ? page_->marginRight : page_->marginLeft;
    y_ = page_->marginTop;
    Band* footer = FirstOfKind(*page_, BandKind::PageFooter);
    // The footer's height is reserved here, before its hook runs, so a footer hidden by the hook
    // still leaves its space empty.
    bottom_ = out.height - page_->marginBottom - (footer ? footer->height : 0);
    dataOnPage_ = false;
    column_ = 0;
    if (firstOfDesign) {
      if (Band* title = FirstOfKind(*page_, BandKind::ReportTitle)) PrintFixed(*title);
    }
    if (Band* header = FirstOfKind(*page_, BandKind::PageHeader)) PrintFixed(*header);
  }

  void EndPage() {
    EndColumns();
    if (Band* footer = FirstOfKind(*page_, BandKind::PageFooter)) {
      y_ = bottom_;
      PrintFixed(*footer);
    }
  }

  void NewPage() {
    EndPage();
    StartPage(false);
  }

  // Moves the cursor below the tallest cell of the open row of columns; does nothing when no row
  // is open.
  void EndColumns() {
    if (column_ > 0) y_ += columnHeight_;
    column_ = 0;
  }

  // A band too tall for any page is accepted while the page holds no data, as a further page would
  // not help. The tolerance absorbs rounding in the summed heights.
  bool Fits(double height) const { return y_ + height <= bottom_ + 1e-6 || !dataOnPage_; }

  // Title, header and footer: placed where the page has room for them, no page break.
  void PrintFixed(Band& band) {
    if (band.beforePrint) band.beforePrint(*this, band);
    if (!band.visible) return;
    Place(band, left_, y_);
    y_ += band.height;
  }

  // Summary: after the data, on a new page when it does not fit.
  void PrintFlowing(Band& band) {
    EndColumns();
    if (band.beforePrint) band.beforePrint(*this, band);
    if (!band.visible) return;
    if (!Fits(band.height)) NewPage();
    Place(band, left_, y_);
    y_ += band.height;
  }

  void PrintDataBand(Band& band) {
    if (band.startNewPage && dataOnPage_) NewPage();
    if (band.beforePrint) band.beforePrint(*this, band);
    if (band.visible) {
      if (band.columns > 1) {
        // Only the first cell of a row is tested for room; the cells beside it share its top edge
        // and its page.
        if (column_ == 0 && !Fits(band.height)) NewPage();
        Place(band, left_ + column_ * band.columnWidth, y_);
        columnHeight_ = column_ == 0 ? band.height : std::max(columnHeight_, band.height);
        // With 3 columns the cells stand at 0, 1 and 2 times columnWidth from left_; the third
        // raises column_ to 3, so the row is closed and the next cell starts at column 0 below.
        if (++column_ == band.columns) EndColumns();
      } else {
        EndColumns();
        if (!Fits(band.height)) NewPage();
        Place(band, left_, y_);
        y_ += band.height;
      }
      dataOnPage_ = true;
    }
    // The child band follows each printing of its band, and only then.
    if (band.visible && !band.child.empty()) {
      Band& child = FindBand(band.child);
      if (child.kind != BandKind::Child) throw EReportError("Report band \"" + child.name + "\" is not a child band");
      EndColumns();
      PrintDataBand(child);
    }
  }

  void Place(const Band& band, double x, double y) {
    PreparedPage& out = document_.pages.back();
    for (const Object& object : band.objects) {
      if (!IsVisible(object)) continue;
      // The copy is resolved and moved, so the template keeps its placeholders and positions for
      // the next row.
      Object placed = object;
      Rect& rect = RectOf(placed);
      rect.left += x;
      rect.top += y;
      if (auto* text = std::get_if<TextBox>(&placed)) {
        text->text = Expand(text->text, [this](std::string_view inside) { return Resolve(inside); });
      } else if (auto* picture = std::get_if<Picture>(&placed)) {
        Resolve(*picture);
      }
      out.objects.push_back(std::move(placed));
    }
  }

  // Tries a data field first, then a report variable, then the report's value handler; gives empty
  // text when none of them answers.
  std::string Resolve(std::string_view inside) {
    std::string_view dataSet, field;
    if (SplitField(inside, dataSet, field)) return Field(dataSet, field);
    auto variable = variables_.find(rtl::AnsiUpperCase(inside));
    if (variable != variables_.end()) return variable->second;
    if (report_.values) {
      if (std::optional<std::string> value = report_.values(std::string(inside))) return *value;
    }
    return {};
  }

  // Leaves the prepared picture independent of the data sets: its bytes are fetched now and the
  // link to the field is cleared.
  void Resolve(Picture& picture) {
    if (!picture.dataSet.empty()) picture.image = Field(picture.dataSet, picture.dataField);
    picture.dataSet.clear();
    picture.dataField.clear();
    if (picture.autoSize) {
      QImage image;
      if (image.loadFromData(reinterpret_cast<const uchar*>(picture.image.data()), qsizetype(picture.image.size()))) {
        // One image pixel counts as one unit, so an image of 200 by 80 pixels gets a box of 200 by
        // 80. An image that cannot be decoded keeps the designed size.
        picture.rect.width = image.width();
        picture.rect.height = image.height();
      }
      picture.autoSize = false;
    }
  }

  const Report& report_;
  Template work_;
  Document document_;
  std::map<std::string, std::string> variables_;
  Page* page_ = nullptr;
  double left_ = 0, y_ = 0, bottom_ = 0, columnHeight_ = 0;
  int column_ = 0;
  bool dataOnPage_ = false;
};

}  // namespace

Document Prepare(const Report& report) { return Preparation(report).Run(); }

}  // namespace report
