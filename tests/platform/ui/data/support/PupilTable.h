// A pupil table for the data-aware control tests: an in-memory table with a few of the register's
// fields, its data source, and a counting variant that tells how many records the dataset fetched
// and how many field values the controls read; where the screenshots go.
#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"

namespace ui::test {

class CountingDataSet : public db::TClientDataSet {
 public:
  int recordsFetched = 0;
  int fieldReads = 0;

  bool GetFieldData(db::TField& field, void* buffer) override {
    ++fieldReads;
    return db::TClientDataSet::GetFieldData(field, buffer);
  }

 protected:
  db::TGetResult GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) override {
    ++recordsFetched;
    return db::TClientDataSet::GetRecord(buffer, mode, doCheck);
  }
};

// numero (integer), cie (text 20), curso (text 1), medidas (text 3), norden (integer), observa (memo).
struct PupilTable {
  PupilTable() {
    ds.SetName("Talu");
    ds.FieldDefs().Add("numero", db::ftInteger);
    ds.FieldDefs().Add("cie", db::ftString, 20);
    ds.FieldDefs().Add("curso", db::ftString, 1);
    ds.FieldDefs().Add("medidas", db::ftString, 3);
    ds.FieldDefs().Add("norden", db::ftInteger);
    ds.FieldDefs().Add("observa", db::ftMemo);
    ds.CreateDataSet();
    source.SetDataSet(&ds);
  }

  // Appends rows numbered from..to-1, cie "ALUMNO <n>", curso "3" or "6" alternately.
  void Fill(int from, int to) {
    ds.DisableControls();
    for (int n = from; n < to; ++n) Add(n, "ALUMNO " + std::to_string(n), n % 2 ? "6" : "3", n % 3 ? "X" : "ACS");
    ds.EnableControls();
    ds.First();
  }

  void Add(int numero, const std::string& cie, const std::string& curso, const std::string& medidas) {
    ds.Append();
    ds.FieldByName("numero").SetAsInteger(numero);
    ds.FieldByName("cie").SetAsString(cie);
    ds.FieldByName("curso").SetAsString(curso);
    ds.FieldByName("medidas").SetAsString(medidas);
    ds.Post();
  }

  db::TField& F(const char* name) { return ds.FieldByName(name); }

  CountingDataSet ds;
  db::TDataSource source;
};

// <build>/artifacts/ui/<name>.png
inline QString ArtifactPath(const char* name) {
  const QString dir = QStringLiteral(QUORVEL_BINARY_DIR "/artifacts/ui");
  QDir().mkpath(dir);
  return dir + "/" + name + ".png";
}

}  // namespace ui::test
