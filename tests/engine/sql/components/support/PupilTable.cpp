/*
 * Creates a pupil table, fills it with rows computed only from their numbers, and reads databases
 * back as lines of text. Because the same number gives the same row, dumps taken at different
 * times can be compared directly. Each function that reads or creates opens its own table
 * component by database name, while AppendPupils works on the table it is given.
 */
#include "tests/engine/sql/components/support/PupilTable.h"

#include <algorithm>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRSession.h"
#include "engine/sql/components/KMRSessionList.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"

namespace comptest {

void CreatePupilTable(const std::string& databaseName, const std::string& name) {
  TKMRTable t;
  t.SetDatabaseName(databaseName);
  t.SetTableName(name);
  t.FieldDefs().Add("numero", db::ftString, 6, true);
  t.FieldDefs().Add("cie", db::ftString, 16);
  t.FieldDefs().Add("ape1", db::ftString, 30);
  t.FieldDefs().Add("ape2", db::ftString, 30);
  t.FieldDefs().Add("nomb", db::ftString, 30);
  t.FieldDefs().Add("norden", db::ftSmallint);
  t.FieldDefs().Add("observa", db::ftMemo);
  t.FieldDefs().Add("foto", db::ftGraphic);
  t.IndexDefs().Add("numero", "numero", db::ixPrimary | db::ixUnique);
  // Options 0 lets several pupils share the same full name, which AppendPupils relies on once its
  // names repeat.
  t.IndexDefs().Add("nombres", "ape1;ape2;nomb", 0);
  t.CreateTable();
}

std::string PupilNumber(int32_t n) {
  std::string s = std::to_string(n);
  // Pads with zeros to the six characters of the field, so text order matches numeric order: 42
  // gives "000042". The min keeps the subtraction from wrapping for longer numbers, so 1234567
  // comes back unpadded.
  return std::string(6 - std::min<size_t>(6, s.size()), '0') + s;
}

std::string BlobOf(int32_t n) {
  // 0, 1, a page boundary and more, by turns.
  static const size_t sizes[] = {0, 1, 4095, 4096, 4097, 20000};
  // The size follows n modulo 6 and the content is shifted by n. For n = 8 this gives 4095 bytes
  // starting 8, 39, 70; for n = 6 it is empty.
  std::string bytes(sizes[static_cast<size_t>(n) % 6], '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + static_cast<size_t>(n)) % 256);
  return bytes;
}

void AppendPupils(TKMRTable& table, int32_t first, int32_t count) {
  static const char* surnames[] = {"García", "Pérez", "López", "Martín", "Ñúñez"};
  for (int32_t n = first; n < first + count; ++n) {
    table.Append();
    table.FieldByName("numero").SetAsString(PupilNumber(n));
    table.FieldByName("cie").SetAsString("CIE" + std::to_string(n * 7));
    table.FieldByName("ape1").SetAsString(surnames[n % 5]);
    // Dividing by 5 first makes the second surname change every five rows, so pairs repeat after
    // 25. Row 7 gets "López" and "Pérez". With 13 given names, full names repeat after 325 rows.
    table.FieldByName("ape2").SetAsString(surnames[(n / 5) % 5]);
    table.FieldByName("nomb").SetAsString("Nombre" + std::to_string(n % 13));
    table.FieldByName("norden").SetAsInteger(n % 30);
    if (n % 4 != 0) table.FieldByName("observa").SetAsString("observación " + std::to_string(n));
    // Rows whose BlobOf would be empty leave the field unset, just as every fourth row leaves
    // "observa" unset, so the table holds missing values too.
    if (n % 6 != 0) table.FieldByName("foto").SetAsString(BlobOf(n));
    table.Post();
  }
}

std::vector<std::string> DumpDatabase(const std::string& databaseName) {
  std::vector<std::string> out;
  std::vector<std::string> names;
  DefaultSession().FindDatabase(databaseName)->GetTableNamesStrict(names);
  // Sorting makes the dump independent of the order in which the database lists its tables.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    TKMRTable t;
    t.SetDatabaseName(databaseName);
    t.SetTableName(name);
    t.Open();
    out.push_back("table " + name);
    for (int32_t i = 0; i < t.AdvFieldDefs.Count(); ++i) {
      const TKMRAdvFieldDef& f = t.AdvFieldDefs[i];
      out.push_back("field " + f.Name + " " + std::to_string(f.AdvancedType) + " " + std::to_string(f.Size) + " " +
                    std::to_string(f.Required) + " " + std::to_string(f.BlobCompressionAlgorithm));
    }
    for (int32_t i = 0; i < t.AdvIndexDefs.Count(); ++i) {
      const TKMRAdvIndexDef& x = t.AdvIndexDefs[i];
      out.push_back("index " + x.Name + " " + x.Fields + " " + x.DescFields + " " + x.CaseInsFields + " " +
                    std::to_string(x.Options) + " " + x.MaxIndexedSizes);
    }
    t.First();
    while (!t.Eof()) {
      std::string row = "row";
      for (int32_t i = 0; i < t.FieldCount(); ++i) {
        db::TField& f = t.Fields()[i];
        // A null gets its own marker, so it does not look like an empty text in the comparison.
        row += f.IsNull() ? std::string("|<null>") : "|" + f.AsString();
      }
      out.push_back(row);
      t.Next();
    }
  }
  return out;
}

std::vector<std::string> PupilIndexOrders(const std::string& databaseName) {
  std::vector<std::string> out;
  TKMRTable t;
  t.SetDatabaseName(databaseName);
  t.SetTableName("alumnos");
  for (const char* index : {"numero", "nombres"}) {
    // The index is chosen while the table is closed, hence the Close at the end of each round.
    t.SetIndexName(index);
    t.Open();
    out.push_back(index);
    for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName("numero").AsString());
    t.Close();
  }
  return out;
}

}  // namespace comptest
