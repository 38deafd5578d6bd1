// The program's printouts and data actions on a school of 1 000 pupils (500 sixth-year pupils in
// 20 groups with a point row each, 500 third-year pupils in 20 groups), through the real data
// module on an encrypted file, offscreen; every report goes to a PDF file through the report sink:
//  - the pupil reports of 30 selected sixth-year pupils (goal: under 500 ms);
//  - the record sheet of one group of 25 (goal: under 200 ms);
//  - the school report's data: the school's and every group's marks from the mark statements
//    (goal: under 100 ms and at least as fast as SQLite running the same statements on the same
//    data, read and summed the same way), and the whole report to PDF (goal: under 300 ms);
//  - the group lists and the label sheets of all 1 000 pupils (goals: under 2 s each);
//  - 1 000 report rows written into `Temporal` as a printout writes them (emptied first, all in
//    one transaction), and a 1 000-row pupil import as the import runs it (the name check and the
//    insert of each row, in one transaction; goal: under 2 s), each against SQLite doing the same
//    in one transaction (plain file, journal_mode=DELETE, synchronous=FULL; goal: at least as
//    fast, <= 1.0x in time);
//  - a 50 MB database file zipped as the upload zips it (deflate level 9, the traditional zip
//    encryption, libzip through archive::ZipWriter) and uploaded to an SFTP server on loopback,
//    against 7-Zip making the same kind of archive of the same file (7zz a -tzip -mem=ZipCrypto
//    -mx9) plus the same upload of its output (goal: <= 1.2x in time). Each upload case starts
//    a server of its own (a server exits by itself after a while).
// A case that fails (an engine error, a server that cannot be reached) is reported as an error
// with its message and the run goes on; its figures are left out of the summary.
// Run: bench_app_actions --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/ClassListStore.h"
#include "app/evaluation/GroupRecordSheet.h"
#include "app/evaluation/INFOCENUU.h"
#include "app/evaluation/Informecentro.h"
#include "app/evaluation/PupilReport.h"
#include "app/evaluation/ReadPointRow.h"
#include "app/evaluation/SheetStore.h"
#include "app/program/Datos.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/PupilImportStore.h"
#include "app/shell/PupilRegisterStore.h"
#include "app/shell/RegisterPrintouts.h"
#include "app/shell/SchoolRecordStore.h"
#include "bench/RatioReporter.h"
#include "bench/SchoolDrive.h"
#include "bench/TempFolder.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/os/Paths.h"
#include "platform/report/Output.h"
#include "platform/rtl/DateTime.h"
#include "platform/net/SftpClient.h"
#include "platform/net/SshClient.h"
#include "platform/zip/ZipWriter.h"
// The loopback SFTP server of the tests, and what it needs to run.
#include "tests/platform/net/support/SftpServer.cpp"
#include "tests/platform/os/support/OsTestDir.cpp"
#include "tests/platform/os/support/SpawnedProcess.cpp"

namespace {

// Runs a case's body; an error ends the case as failed, with its message, and not the process.
template <class Body>
void Guarded(benchmark::State& state, Body&& body) {
  try {
    body();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

constexpr int kPupils = 1000;
constexpr int kSixthYear = 500;
constexpr int kGroups = 20;
constexpr int kRows = 1000;

std::string Numero(int i) { return std::to_string(200000 + i); }
std::string Curso(int i) { return i < kSixthYear ? "6" : "3"; }
std::string Grupo(int i) { return std::string(1, char('A' + i % kGroups)); }
// Some pupils with a support measure, some imported without one.
std::string Medidas(int i) {
  const char* measures[] = {"X", "RE", "ACS", "X", "DLC", "", "PA", "X"};
  return measures[i % 8];
}

// A pupil's points: every competence presented, the point depending on the pupil and the item.
std::string Point(int i, int item) { return (i + item) % 3 == 0 ? "0" : (i + item) % 3 == 1 ? "1" : "0,5"; }

program::TDMdatos& Module() {
  static std::unique_ptr<program::TDMdatos> module = [] {
    bench::CreateSchoolDrive();
    auto m = std::make_unique<program::TDMdatos>();
    m->SchoolRecords().Save({"03001234", "CEIP LAS ERAS", "VILLANUEVA", "ALBERQUE", "C/ MAYOR, 1", "912345678",
                             "secretaria@laseras.es"});
    m->CloseSchoolTable();
    TKMRTable& talu = m->Talu();
    talu.Open();
    for (int i = 0; i < kPupils; ++i) {
      talu.Append();
      talu.FieldByName("numero").SetAsString(Numero(i));
      talu.FieldByName("ape1").SetAsString("APELLIDO" + std::to_string(i % 97));
      talu.FieldByName("ape2").SetAsString("SEGUNDO" + std::to_string(i % 89));
      talu.FieldByName("nomb").SetAsString("NOMBRE" + std::to_string(i));
      talu.FieldByName("cie").SetAsString("CIE" + Numero(i));
      talu.FieldByName("sexo").SetAsString(i % 2 ? "H" : "M");
      talu.FieldByName("curso").SetAsString(Curso(i));
      talu.FieldByName("grupo").SetAsString(Grupo(i));
      talu.FieldByName("medidas").SetAsString(Medidas(i));
      talu.FieldByName("norden").SetAsInteger(i / kGroups + 1);
      talu.Post();
    }
    talu.Close();
    for (int i = 0; i < kSixthYear; ++i) {
      evaluation::SheetRows rows{Numero(i), "CIE" + Numero(i), {}, {}};
      int item = 0;
      for (const evaluation::KeyItem& key : evaluation::SixthYearKey().items) {
        rows.answers.push_back({key.field, "A"});
        rows.points.push_back({key.field, Point(i, item++)});
      }
      m->SixthYearSheets().SaveRows(rows);
    }
    return m;
  }();
  return *module;
}

// Every report shown goes to this PDF file.
void ExportToPdf() {
  static const std::string pdf = bench::TempFolder() + "/report.pdf";
  report::SetReportSink([](const report::Document& document) { report::ExportPdf(document, pdf); });
}

shell::ReportTables& Tables() { return *Module().Register().Printouts(); }

const rtl::TDateTime kDate = rtl::EncodeDate(2016, 5, 5);

void BM_PupilReports30(benchmark::State& state) {
  db::TDataSet& q6 = *Module().ClassLists().Sixth().DataSet();
  q6.Close();
  q6.Open();
  std::vector<db::TBookmark> selected;
  for (q6.First(); !q6.Eof() && selected.size() < 30; q6.Next()) selected.push_back(q6.GetBookmark());
  Guarded(state, [&] {
    for (auto _ : state) evaluation::PrintPupilReports(Tables(), q6, "6", selected, kDate);
  });
  q6.Close();
}
BENCHMARK(BM_PupilReports30)->Unit(benchmark::kMillisecond);

void BM_RecordSheet(benchmark::State& state) {
  Guarded(state, [&] {
    for (auto _ : state) evaluation::PrintRecordSheet(Tables(), "A", kDate);
  });
}
BENCHMARK(BM_RecordSheet)->Unit(benchmark::kMillisecond);

// The school report's data: the school's marks, then each group's.
void SchoolMarks(benchmark::State& state, evaluation::SchoolReportStore& store) {
  double sum = 0;
  Guarded(state, [&] {
    for (auto _ : state) {
      const evaluation::SetMarks school = evaluation::NotasCentro6(store, std::nullopt);
      sum += school.global.value.value_or(0);
      for (const std::string& grupo : store.Groups())
        sum += evaluation::NotasCentro6(store, grupo).global.value.value_or(0);
    }
  });
  benchmark::DoNotOptimize(sum);
}

void BM_SchoolReportData(benchmark::State& state) { SchoolMarks(state, Module().SchoolReport()); }
BENCHMARK(BM_SchoolReportData)->Unit(benchmark::kMillisecond);

// The same statements on SQLite, on the same rows, each row read into a point row and summed.
sqlite3* Sqlite() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open((bench::TempFolder() + "/anchor.sqlite").c_str(), &d);
    sqlite3_exec(d, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(d,
                 "CREATE TABLE alumnos(numero TEXT, ape1 TEXT, ape2 TEXT, nomb TEXT, cie TEXT, sexo TEXT, grupo TEXT, "
                 "curso TEXT, codigo TEXT, medidas TEXT, norden INTEGER); CREATE UNIQUE INDEX alumnos_numero ON "
                 "alumnos(numero); CREATE INDEX alux ON alumnos(ape1, ape2, nomb)",
                 nullptr, nullptr, nullptr);
    std::string columns;
    for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items)
      columns += ", " + std::string(item.field) + " TEXT";
    sqlite3_exec(d, ("CREATE TABLE puntuacion(numero TEXT, cie TEXT" + columns + "); CREATE UNIQUE INDEX p_numero ON "
                     "puntuacion(numero)")
                        .c_str(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(d, "CREATE TABLE temporal(orden INTEGER, norden INTEGER, alumno TEXT, sexo TEXT, cie TEXT, curso TEXT, "
                    "grupo TEXT, codigo TEXT, numero TEXT, medidas TEXT, Prueba TEXT, control TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(d, "INSERT INTO alumnos VALUES(?,?,?,?,?,?,?,?,NULL,?,?)", -1, &st, nullptr);
    for (int i = 0; i < kPupils; ++i) {
      const std::string values[] = {Numero(i),
                                    "APELLIDO" + std::to_string(i % 97),
                                    "SEGUNDO" + std::to_string(i % 89),
                                    "NOMBRE" + std::to_string(i),
                                    "CIE" + Numero(i),
                                    i % 2 ? "H" : "M",
                                    Grupo(i),
                                    Curso(i),
                                    Medidas(i)};
      for (int c = 0; c < 9; ++c) {
        if (values[c].empty())
          sqlite3_bind_null(st, c + 1);  // an empty text is stored as Null, as the engine stores it
        else
          sqlite3_bind_text(st, c + 1, values[c].c_str(), -1, SQLITE_TRANSIENT);
      }
      sqlite3_bind_int(st, 10, i / kGroups + 1);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    const std::size_t items = evaluation::SixthYearKey().items.size();
    std::string marks = "?,?";
    for (std::size_t k = 0; k < items; ++k) marks += ",?";
    sqlite3_prepare_v2(d, ("INSERT INTO puntuacion VALUES(" + marks + ")").c_str(), -1, &st, nullptr);
    for (int i = 0; i < kSixthYear; ++i) {
      sqlite3_bind_text(st, 1, Numero(i).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, ("CIE" + Numero(i)).c_str(), -1, SQLITE_TRANSIENT);
      for (std::size_t k = 0; k < items; ++k)
        sqlite3_bind_text(st, int(k) + 3, Point(i, int(k)).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

// The school-report store's PointRows on SQLite: the statement's lines joined, "pgrupo" bound.
std::vector<evaluation::PointRow> SqlitePointRows(const std::vector<std::string>& statement,
                                                  const std::optional<std::string>& pgrupo) {
  std::string text;
  for (const std::string& line : statement) text += line + "\n";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(Sqlite(), text.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "anchor: %s\n", sqlite3_errmsg(Sqlite()));
    std::abort();
  }
  if (pgrupo) sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, ":pgrupo"), pgrupo->c_str(), -1, SQLITE_TRANSIENT);
  // The item and its column, for each item the statement selects.
  std::vector<std::pair<const evaluation::KeyItem*, int>> columns;
  for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items)
    for (int c = 0; c < sqlite3_column_count(st); ++c)
      if (item.field == sqlite3_column_name(st, c)) {
        columns.emplace_back(&item, c);
        break;
      }
  std::vector<evaluation::PointRow> rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    evaluation::PointRow row;
    for (const auto& [item, c] : columns) {
      const unsigned char* value = sqlite3_column_text(st, c);
      if (value) row.SetText(*item, std::string(reinterpret_cast<const char*>(value)));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  return rows;
}

// The school report's store with its statements run on SQLite.
class SqliteSchoolReport : public evaluation::SchoolReportStore {
 public:
  explicit SqliteSchoolReport(evaluation::SchoolReportStore& tables) : tables_(tables) {}
  void Open(db::TDataSet&) override {}
  void Close(db::TDataSet&) override {}
  db::TDataSource& Observations() override { return tables_.Observations(); }
  db::TDataSet& Escudo() override { return tables_.Escudo(); }
  db::TClientDataSet& CentroRows() override { return tables_.CentroRows(); }
  db::TClientDataSet& CentroGroupRows() override { return tables_.CentroGroupRows(); }
  evaluation::reports::FrxCentro6Values School() override { return {}; }
  std::vector<std::string> Groups() override {
    std::vector<std::string> groups;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(Sqlite(), "select distinct grupo from alumnos where curso=\"6\" and grupo<>\"\" and grupo is not null",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) groups.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return groups;
  }
  std::vector<evaluation::PointRow> PointRows(const std::vector<std::string>& statement,
                                              const std::optional<std::string>& pgrupo) override {
    return SqlitePointRows(statement, pgrupo);
  }

 private:
  evaluation::SchoolReportStore& tables_;
};

void BM_SchoolReportDataSqlite(benchmark::State& state) {
  SqliteSchoolReport store(Module().SchoolReport());
  SchoolMarks(state, store);
}
BENCHMARK(BM_SchoolReportDataSqlite)->Unit(benchmark::kMillisecond);

void BM_SchoolReportPdf(benchmark::State& state) {
  evaluation::TFrmInformeCentro form(Module().SchoolReport());
  Guarded(state, [&] {
    for (auto _ : state) form.BtnInfocentroClick();
  });
}
BENCHMARK(BM_SchoolReportPdf)->Unit(benchmark::kMillisecond);

void BM_GroupLists1000(benchmark::State& state) {
  Guarded(state, [&] {
    for (auto _ : state) shell::PrintGroupLists(Tables(), shell::RegisterSelection{});
  });
}
BENCHMARK(BM_GroupLists1000)->Unit(benchmark::kMillisecond);

void BM_Labels1000(benchmark::State& state) {
  Guarded(state, [&] {
    for (auto _ : state) shell::PrintLabels(Tables(), shell::RegisterSelection{});
  });
}
BENCHMARK(BM_Labels1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1 000 group-list rows written into Temporal as a printout writes them: emptied first, every row
// posted, all in one transaction.
void BM_FillTemporal(benchmark::State& state) {
  shell::ReportTables& tables = Tables();
  Guarded(state, [&] {
    for (auto _ : state) {
      shell::FillTemporal(tables, [&] {
        for (int i = 0; i < kRows; ++i)
          shell::AppendRow(tables.TTemporal, [i](db::TDataSet& row) {
            row.FieldByName("orden").SetAsInteger(i + 1);
            row.FieldByName("norden").SetAsInteger(i / kGroups + 1);
            row.FieldByName("alumno").SetAsString("APELLIDO" + std::to_string(i % 97) + " SEGUNDO, NOMBRE");
            row.FieldByName("cie").SetAsString("CIE" + Numero(i));
            row.FieldByName("curso").SetAsString(Curso(i));
            row.FieldByName("grupo").SetAsString(Grupo(i));
            row.FieldByName("control").SetAsString("0");
          });
      });
    }
    shell::EmptyTemporal(tables);
  });
}
BENCHMARK(BM_FillTemporal)->Unit(benchmark::kMillisecond);

void BM_FillTemporalSqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(d, "INSERT INTO temporal(orden,norden,alumno,cie,curso,grupo,control) VALUES(?,?,?,?,?,?,?)", -1,
                     &st, nullptr);
  for (auto _ : state) {
    sqlite3_exec(d, "BEGIN; DELETE FROM temporal", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
      sqlite3_bind_int(st, 1, i + 1);
      sqlite3_bind_int(st, 2, i / kGroups + 1);
      const std::string texts[] = {"APELLIDO" + std::to_string(i % 97) + " SEGUNDO, NOMBRE", "CIE" + Numero(i), Curso(i),
                                   Grupo(i), "0"};
      for (int c = 0; c < 5; ++c) sqlite3_bind_text(st, c + 3, texts[c].c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
      sqlite3_reset(st);
    }
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_exec(d, "DELETE FROM temporal", nullptr, nullptr, nullptr);
  sqlite3_finalize(st);
}
BENCHMARK(BM_FillTemporalSqlite)->Unit(benchmark::kMillisecond);

shell::ImportedPupil Imported(int i) {
  return {std::to_string(300002 + i), "IMPORTADO" + std::to_string(i), "SEGUNDO", "NOMBRE", i % 2 ? "H" : "M", "6",
          Grupo(i), "CIEI" + std::to_string(i), int16_t(i / kGroups + 1)};
}

// The import's data work for each of 1 000 rows, in the import's one transaction: the name
// check, then the insert.
void BM_Import1000(benchmark::State& state) {
  shell::PupilImportStore& store = Module().Import();
  Guarded(state, [&] {
    for (auto _ : state) {
      bool imported = true;
      shell::InTransaction(store, [&] {
        for (int i = 0; i < kRows; ++i) {
          const shell::ImportedPupil row = Imported(i);
          if (store.Exists(row.ape1, row.ape2, row.nomb) || store.Insert(row).kind != shell::InsertOutcome::Inserted)
            imported = false;
        }
      });
      state.PauseTiming();
      TKMRQuery remove;
      remove.SetDatabaseName("qvel16.kmr");
      remove.SQL().Add("delete from alumnos where numero>=\"300000\"");
      remove.ExecSQL();
      state.ResumeTiming();
      if (!imported) {
        state.SkipWithError("not imported");
        break;
      }
    }
  });
}
BENCHMARK(BM_Import1000)->Unit(benchmark::kMillisecond);

void BM_Import1000Sqlite(benchmark::State& state) {
  sqlite3* d = Sqlite();
  sqlite3_stmt* exists = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(d, "SELECT 1 FROM alumnos WHERE ape1=? AND ape2=? AND nomb=?", -1, &exists, nullptr);
  sqlite3_prepare_v2(d, "INSERT INTO alumnos VALUES(?,?,?,?,?,?,?,?,NULL,NULL,?)", -1, &insert, nullptr);
  for (auto _ : state) {
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
      const shell::ImportedPupil row = Imported(i);
      for (auto [p, text] : {std::pair{1, &row.ape1}, {2, &row.ape2}, {3, &row.nomb}})
        sqlite3_bind_text(exists, p, text->c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(exists) == SQLITE_ROW) state.SkipWithError("exists");
      sqlite3_reset(exists);
      int p = 1;
      for (const std::string* text : {&row.numero, &row.ape1, &row.ape2, &row.nomb, &row.cie, &row.sexo, &row.grupo,
                                      &row.curso})
        sqlite3_bind_text(insert, p++, text->c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, p, row.norden);
      if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert failed");
      sqlite3_reset(insert);
    }
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_exec(d, "DELETE FROM alumnos WHERE numero>='300000'", nullptr, nullptr, nullptr);
    state.ResumeTiming();
  }
  sqlite3_finalize(exists);
  sqlite3_finalize(insert);
}
BENCHMARK(BM_Import1000Sqlite)->Unit(benchmark::kMillisecond);

// The upload's data: a database file of 50 MB, made of the encrypted pages of the benchmark's
// school file repeated (an encrypted file deflates as little as the real one), alone in a folder.
constexpr std::uintmax_t kUploadBytes = 50u * 1000u * 1000u;
const char* const kArchivePassword = "Archive-Password-PH-0024";

std::string UploadFolder() {
  static const std::string folder = [] {
    const std::string dir = bench::TempFolder() + "/upload";
    std::filesystem::create_directories(dir);
    const std::string school = os::MapPath("C:\\quorvelia16\\qvel16.KMR");
    std::string pages;
    {
      std::FILE* in = std::fopen(school.c_str(), "rb");
      if (!in) std::abort();
      char buffer[1 << 16];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) pages.append(buffer, n);
      std::fclose(in);
    }
    std::FILE* out = std::fopen((dir + "/qvel16.KMR").c_str(), "wb");
    if (!out || pages.empty()) std::abort();
    for (std::uintmax_t written = 0; written < kUploadBytes;) {
      const std::size_t n = std::size_t(std::min<std::uintmax_t>(pages.size(), kUploadBytes - written));
      std::fwrite(pages.data(), 1, n, out);
      written += n;
    }
    std::fclose(out);
    return dir;
  }();
  return folder;
}

// An SFTP server on loopback and a client connected to it with a session, for one upload case.
struct Loopback {
  nettest::SftpServer server;
  net::SshClient ssh;
  net::SftpClient sftp{ssh};
  Loopback() {
    ssh.SetHost("127.0.0.1");
    ssh.SetPort(server.Port());
    ssh.SetUser(nettest::SftpServer::kUser);
    ssh.SetPassword(nettest::SftpServer::kPassword);
    ssh.SetServerKeyValidate([](const net::ServerKeyInfo&) { return true; });
    ssh.Connect();
    sftp.Initialize();
  }
};
// The archive's size checked (a failed zip gives none), then it is removed.
void CheckAndRemove(benchmark::State& state, const std::string& archive) {
  std::error_code ec;
  if (std::filesystem::file_size(archive, ec) < kUploadBytes / 2) state.SkipWithError("the archive is too small");
  std::filesystem::remove(archive, ec);
}

void Upload(Loopback& server, const std::string& archive) {
  server.sftp.UploadFile(archive, server.sftp.RetrieveAbsolutePath(".") + "/upload.zip", true);
}

// Ours: the upload's archive as the zip writer makes it.
void ZipOurs(const std::string& archive) {
  archive::ZipWriter zip(archive);
  zip.SetBaseDirectory(UploadFolder());
  zip.SetPassword(kArchivePassword);
  zip.SetMethod(archive::CompressionMethod::Best);
  zip.SetDeflateLevel(9);
  zip.AddFiles("*.KMR");
  zip.Close();
}

// The anchor: 7-Zip's zip of the same file, the same encryption and deflate level.
void Zip7zz(benchmark::State& state, const std::string& archive) {
  std::string output;
  if (ostest::RunProgram({"/usr/bin/7zz", "a", "-bd", "-tzip", "-mem=ZipCrypto", "-mx9",
                          std::string("-p") + kArchivePassword, archive, UploadFolder() + "/qvel16.KMR"},
                         output, 600000) != 0)
    state.SkipWithError(output.c_str());
}

void BM_ZipUpload50MB(benchmark::State& state) {
  const std::string archive = bench::TempFolder() + "/ours.zip";
  Guarded(state, [&] {
    Loopback server;
    for (auto _ : state) {
      ZipOurs(archive);
      Upload(server, archive);
      CheckAndRemove(state, archive);
    }
  });
}
BENCHMARK(BM_ZipUpload50MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ZipUpload50MB7zz(benchmark::State& state) {
  const std::string archive = bench::TempFolder() + "/7zz.zip";
  Guarded(state, [&] {
    Loopback server;
    for (auto _ : state) {
      Zip7zz(state, archive);
      Upload(server, archive);
      CheckAndRemove(state, archive);
    }
  });
}
BENCHMARK(BM_ZipUpload50MB7zz)->Unit(benchmark::kMillisecond)->Iterations(1);

// Where the time goes: each side's zip alone (the rest of each row is the same upload).
void BM_Zip50MB(benchmark::State& state) {
  const std::string archive = bench::TempFolder() + "/ours.zip";
  Guarded(state, [&] {
    for (auto _ : state) {
      ZipOurs(archive);
      CheckAndRemove(state, archive);
    }
  });
}
BENCHMARK(BM_Zip50MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Zip50MB7zz(benchmark::State& state) {
  const std::string archive = bench::TempFolder() + "/7zz.zip";
  for (auto _ : state) {
    Zip7zz(state, archive);
    CheckAndRemove(state, archive);
  }
}
BENCHMARK(BM_Zip50MB7zz)->Unit(benchmark::kMillisecond)->Iterations(1);

// The ratio reporter, leaving out the figures of the cases that failed.
class CaseReporter : public bench::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> done;
    for (const Run& run : runs) {
      if (run.error_occurred)
        ConsoleReporter::ReportRuns({run});
      else
        done.push_back(run);
    }
    if (!done.empty()) RatioReporter::ReportRuns(done);
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  Module();
  Sqlite();
  ExportToPdf();
  UploadFolder();
  {
    // Both sides compute the same marks from the same rows.
    SqliteSchoolReport sqlite(Module().SchoolReport());
    evaluation::SchoolReportStore& ours = Module().SchoolReport();
    int differences = evaluation::NotasCentro6(ours, std::nullopt) == evaluation::NotasCentro6(sqlite, std::nullopt) ? 0 : 1;
    for (const std::string& grupo : ours.Groups())
      if (!(evaluation::NotasCentro6(ours, grupo) == evaluation::NotasCentro6(sqlite, grupo))) ++differences;
    std::printf("School report: %d group(s) of ours, %d of SQLite; %d set(s) of marks differ\n", int(ours.Groups().size()),
                int(sqlite.Groups().size()), differences);
  }
  CaseReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  auto ms = [&r](const char* name) {
    auto it = r.find(name);
    return it == r.end() ? -1.0 : it->second;
  };
  std::printf("\nThe program's printouts to PDF and data actions, 1 000 pupils (time, goal):\n");
  for (const auto& [name, run, goal] :
       {std::tuple{"pupil reports for 30", "BM_PupilReports30", 500.0}, {"record sheet", "BM_RecordSheet", 200.0},
        {"school report to PDF", "BM_SchoolReportPdf", 300.0}, {"school report data", "BM_SchoolReportData", 100.0},
        {"group lists of 1 000", "BM_GroupLists1000", 2000.0},
        {"labels of 1 000", "BM_Labels1000/iterations:3", 2000.0},
        {"import of 1 000 rows", "BM_Import1000", 2000.0}}) {
    if (ms(run) < 0)
      std::printf("  %-24s    no figure (failed or not run)\n", name);
    else
      std::printf("  %-24s %9.1f ms   goal < %6.0f ms\n", name, ms(run), goal);
  }
  std::printf("\nAgainst SQLite in the same run (time ratio, goal <= 1.0x):\n");
  for (const auto& [name, ours, anchor] :
       {std::tuple{"school report data", "BM_SchoolReportData", "BM_SchoolReportDataSqlite"},
        {"fill Temporal, 1 000 rows", "BM_FillTemporal", "BM_FillTemporalSqlite"},
        {"import of 1 000 rows", "BM_Import1000", "BM_Import1000Sqlite"}}) {
    const double a = ms(ours), b = ms(anchor);
    if (a < 0 || b <= 0) continue;
    std::printf("  %-26s ours %9.2f ms   SQLite %9.2f ms   %5.2fx\n", name, a, b, a / b);
  }
  {
    const double a = ms("BM_ZipUpload50MB/iterations:1"), b = ms("BM_ZipUpload50MB7zz/iterations:1");
    const double za = ms("BM_Zip50MB/iterations:1"), zb = ms("BM_Zip50MB7zz/iterations:1");
    if (a > 0 && b > 0)
      std::printf("\nA 50 MB database zipped and uploaded on loopback (goal <= 1.2x):\n"
                  "  ours %9.1f ms   7zz ZipCrypto -mx9 and the same upload %9.1f ms   %5.2fx\n",
                  a, b, a / b);
    if (za > 0 && zb > 0)
      std::printf("  the zip alone: ours %9.1f ms   7zz %9.1f ms   %5.2fx\n", za, zb, za / zb);
  }
  report::SetReportSink(nullptr);
  benchmark::Shutdown();
  sqlite3_close(Sqlite());
  KMRMainEnd();
  bench::RemoveTempFolder();
  return 0;
}
