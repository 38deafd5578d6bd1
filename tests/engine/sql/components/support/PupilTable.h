// The program's pupil table for the component tests: text fields, a SMALLINT, a MEMO and a
// GRAPHIC, the unique primary index "numero" and the index "nombres" on "ape1;ape2;nomb"; rows
// filled from a seed, and a dump of a whole database (definitions without object ids, every row
// with every BLOB byte) to compare a file before and after a copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TKMRTable;

namespace comptest {

// Creates table `name` in the open or closed database component named databaseName.
void CreatePupilTable(const std::string& databaseName, const std::string& name = "alumnos");

// Appends rows numbered first .. first + count - 1 to an open table; the BLOB fields of row n
// hold BlobOf(n) bytes.
void AppendPupils(TKMRTable& table, int32_t first, int32_t count);
std::string PupilNumber(int32_t n);
std::string BlobOf(int32_t n);

// Every table of the database (its definitions, then its rows in table order, fields as text and
// BLOBs as bytes), one text per line.
std::vector<std::string> DumpDatabase(const std::string& databaseName);

// The pupils' numbers of table "alumnos" in the order of each index ("numero", then "nombres"),
// each list after the index's name; the database is open.
std::vector<std::string> PupilIndexOrders(const std::string& databaseName);

}  // namespace comptest
