// TKMRExportToSqlOptions: the published options of a table's export to SQL text. Nothing in the
// system exports; the options are kept and copied only.
#pragma once

struct TKMRExportToSqlOptions {
  bool Structure = true;
  bool AddDropTable = true;
  bool BlobSettings = false;
  bool Data = false;
  bool FieldNamesInInserts = false;
};
