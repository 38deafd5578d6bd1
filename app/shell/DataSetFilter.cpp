/*
 * Narrows a dataset to the rows whose fields equal given texts, through a filter expression or
 * through a callback that tests each row. Both ways switch filtering off before they change the
 * condition and on again afterwards.
 */
#include "app/shell/DataSetFilter.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace shell {

std::string FilterText(const std::vector<FieldEquals>& conditions) {
  std::string text;
  for (const FieldEquals& c : conditions) {
    if (!text.empty()) text += " and ";
    text += c.field + "='";
    for (char ch : c.value) {
      // Doubling keeps a quote from ending the literal: the value D'A becomes 'D''A'.
      if (ch == '\'') text += '\'';
      text += ch;
    }
    text += '\'';
  }
  return text;
}

void TextFilter::Apply(db::TDataSet& dataSet, const std::vector<FieldEquals>& conditions) {
  dataSet.SetFiltered(false);
  dataSet.SetFilterText(FilterText(conditions));
  dataSet.SetFiltered(true);
}

void TextFilter::Remove(db::TDataSet& dataSet) { dataSet.SetFiltered(false); }

void RecordFilter::Apply(db::TDataSet& dataSet, const std::vector<FieldEquals>& conditions) {
  dataSet.SetFiltered(false);
  // The conditions are captured by copy because the handler outlives this call. An empty list
  // accepts every row.
  dataSet.SetOnFilterRecord([conditions](db::TDataSet& ds, bool& accept) {
    for (const FieldEquals& c : conditions) {
      const db::TField& field = ds.FieldByName(c.field);
      if (field.IsNull() || field.AsString() != c.value) {
        accept = false;
        return;
      }
    }
    accept = true;
  });
  dataSet.SetFiltered(true);
}

void RecordFilter::Remove(db::TDataSet& dataSet) {
  // As the engine does: the rows come back around the current one.
  const db::TBookmark current = dataSet.Active() ? dataSet.GetBookmark() : db::TBookmark();
  dataSet.SetFiltered(false);
  dataSet.SetOnFilterRecord({});
  // The bookmark is empty for a closed dataset, and its row may be gone, so both are checked.
  if (!current.empty() && dataSet.BookmarkValid(current.data())) dataSet.GotoBookmark(current);
}

}  // namespace shell
