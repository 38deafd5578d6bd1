// The program's register work through its real windows, offscreen, on a school of 1 000 pupils
// (500 per course) with full answer and point rows (and an observation for each sixth-year
// pupil), in the encrypted school database, against the same data work done through the
// database components alone, in the same run:
//  - start: the data module created, the main window shown and activated (the school record
//    found); anchor: a database component connects and the school's row is read;
//  - open register: the register shown over its 1 000 pupils; anchor: the pupil table opened on
//    `ape1;ape2;nomb` and its first screenful read;
//  - filter: the sixth year chosen, then group A; anchor: the same filter text on the table;
//  - Ctrl+End: the grid to its last row; anchor: Last and a screenful read backwards;
//  - save a pupil: the pupil-entry form's GRABAR (largest number read, row inserted); anchor: the
//    largest number read on the `numero` index, a row appended and posted;
//  - BORRAR: a sixth-year pupil with his answers, points and observation in one transaction;
//    anchor: the four rows located and deleted in one transaction;
//  - save the school record: the school-record form's GRABAR; anchor: the row edited and posted;
//  - close the register with compaction: SALIR, then the file compacted as "VER  DATOS" does;
//    anchor: SQLite's VACUUM of an equal database (synchronous=FULL, the same indexes).
// Prints each action's time and its ratio to the anchor (goals: each action under 100 ms and at
// most 2x its anchor; closing the register under 300 ms, compaction at least as fast as VACUUM).
// Run: bench_shell --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/evaluation/AnswerKeys.h"
#include "app/program/Datos.h"
#include "app/program/Principal.h"
#include "app/program/ProgramServices.h"
#include "app/program/SchoolDatabase.h"
#include "app/shell/Alta.h"
#include "app/shell/Alumnos.h"
#include "app/shell/Centro.h"
#include "app/shell/ProgramConfig.h"
#include "app/shell/TablePupilStores.h"
#include "bench/RatioReporter.h"
#include "bench/SchoolDrive.h"
#include "bench/TempFolder.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/os/Paths.h"
#include "platform/rtl/OleVariant.h"
#include "platform/ui/Application.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/RunModal.h"
#include "platform/ui/ScriptedMessages.h"
#include "platform/ui/data/DBGrid.h"

namespace {

// This must stay even, with exactly half the pupils in each year, because the answer, point and
// observation rows are shared out by comparing a pupil's position with kPupils / 2.
constexpr int kPupils = 1000;  // the first half in the sixth year
constexpr int kScreenful = 20;

// The numbers run from 200000 to 200999 and all have six digits, so their order as texts is also
// their order as numbers. The pupil-saving anchor depends on that when it takes the last row of
// the `numero` index as the largest number.
std::string Numero(int i) { return std::to_string(200000 + i); }
bool Sixth(int i) { return i < kPupils / 2; }
// 7919 shares no factor with 1000, so the remainders are all different and every pupil gets a
// surname of his own, inserted out of alphabetical order: pupil 1 is APELLIDO919 and pupil 2 is
// APELLIDO838.
std::string Surname(int i) { return "APELLIDO" + std::to_string((i * 7919) % kPupils); }
// Groups follow each other in turn, so pupil 5 is in group B. Of the 500 sixth-year pupils, 125
// are in group A, which is what the second filter keeps on the freshly created school.
std::string Grupo(int i) { return std::string(1, "ABCD"[i % 4]); }

// The year decides which answer key applies, and the key's items name the columns to fill in that
// pupil's answer and point rows.
const evaluation::AnswerKey& KeyOf(int i) { return Sixth(i) ? evaluation::SixthYearKey() : evaluation::ThirdYearKey(); }

std::string File() { return os::MapPath("C:\\quorvelia16\\qvel16.KMR"); }

// A database component of the benchmark's own on the school's file.
struct Connection {
  // One text serves as the component's name and as the database name by which tables find it. The
  // constructor only sets properties; nothing is opened here.
  explicit Connection(const char* name) {
    database.SetName(name);
    database.SetDatabaseName(name);
    database.SetDatabaseFileName(File());
    database.SetPassword(ProgramConfig().DatabasePassword);
  }
  // The table is returned already open. Without an index name its order is left at the component's
  // default. It is tied to the connection by database name, so callers declare it after the
  // Connection and it is destroyed first.
  std::unique_ptr<TKMRTable> Table(const char* table, const char* index = nullptr) {
    auto t = std::make_unique<TKMRTable>();
    t->SetDatabaseName(database.DatabaseName());
    t->SetTableName(table);
    if (index) t->SetIndexFieldNames(index);
    t->Open();
    return t;
  }
  TKMRDatabase database;
};

// The school: its record, the pupils, an answer and a point row each, sixth-year observations.
void CreateSchool() {
  // The drive is created before the Connection, whose constructor already resolves the path of the
  // school's file on it.
  bench::CreateSchoolDrive();
  Connection c("setup");
  c.database.OpenConnection();
  // One transaction covers all 3501 rows: the school, 1000 pupils, 2000 answer and point rows and
  // 500 observations. Without it each Post would stand on its own.
  c.database.StartTransaction();
  auto centro = c.Table("centro");
  centro->Append();
  for (const char* field : {"codigo", "deno", "loca", "provi", "domi", "telefono", "correo"})
    centro->FieldByName(field).SetAsString(std::string(field) == "codigo" ? "03001234" : "TEXTO");
  // Replaces the TEXTO the loop has just put in this field, while the appended row is still
  // unposted.
  centro->FieldByName("provi").SetAsString("ALBERQUE");
  centro->Post();
  auto alumnos = c.Table("alumnos");
  for (int i = 0; i < kPupils; ++i) {
    alumnos->Append();
    alumnos->FieldByName("numero").SetAsString(Numero(i));
    alumnos->FieldByName("ape1").SetAsString(Surname(i));
    alumnos->FieldByName("nomb").SetAsString("NOMBRE");
    alumnos->FieldByName("cie").SetAsString("CIE" + std::to_string(1000000000000 + i));
    alumnos->FieldByName("sexo").SetAsString(i % 2 ? "H" : "M");
    alumnos->FieldByName("grupo").SetAsString(Grupo(i));
    alumnos->FieldByName("curso").SetAsString(Sixth(i) ? "6" : "3");
    alumnos->FieldByName("medidas").SetAsString("X");
    // Order numbers go from 1 to 25 and start again: pupil 24 gets 25 and pupil 25 gets 1.
    alumnos->FieldByName("norden").SetAsInteger(i % 25 + 1);
    alumnos->Post();
  }
  for (const char* name : {"Respuestas", "Puntuacion", "Respu3", "Puntu3"}) {
    // The table's name decides two things: these two names take the sixth-year pupils and the
    // other two the third-year ones, while an initial P further down marks a table of points,
    // filled with 1 instead of the answer A.
    const bool sixthTable = std::string(name) == "Respuestas" || std::string(name) == "Puntuacion";
    auto table = c.Table(name);
    for (int i = 0; i < kPupils; ++i) {
      // Skips the pupils of the other year, so each of the four tables ends with 500 rows and each
      // pupil has one answer row and one point row.
      if (Sixth(i) != sixthTable) continue;
      table->Append();
      table->FieldByName("numero").SetAsString(Numero(i));
      table->FieldByName("cie").SetAsString("CIE" + std::to_string(1000000000000 + i));
      const bool points = name[0] == 'P';
      for (const evaluation::KeyItem& item : KeyOf(i).items)
        table->FieldByName(std::string(item.field)).SetAsString(points ? "1" : "A");
      table->Post();
    }
  }
  auto observations = c.Table("Observa6");
  for (int i = 0; i < kPupils / 2; ++i) {
    observations->Append();
    observations->FieldByName("numero").SetAsString(Numero(i));
    observations->FieldByName("observa").SetAsString("Trabaja bien y participa en clase.");
    observations->Post();
  }
  c.database.Commit(true);
}

// The SQLite database equal to the school's, for VACUUM.
sqlite3* Sqlite() {
  // The lambda runs on the first call only, and later calls return the same handle. main calls it
  // before the benchmarks, so building the database is never part of a timing, and calls it again
  // at the end to close that handle.
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open((bench::TempFolder() + "/anchor.sqlite").c_str(), &d);
    // A failed statement ends the whole run, since ratios against a half-built anchor would mean
    // nothing.
    auto exec = [d](const std::string& sql) {
      char* error = nullptr;
      if (sqlite3_exec(d, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "anchor: %s\n", error);
        std::abort();
      }
    };
    // Both settings come before BEGIN because SQLite does not let the synchronous level change
    // inside a transaction. They hold for this connection, so the later VACUUM runs under them.
    exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; BEGIN");
    exec("CREATE TABLE alumnos(numero TEXT, ape1 TEXT, ape2 TEXT, nomb TEXT, cie TEXT, sexo TEXT, grupo TEXT, "
         "curso TEXT, codigo TEXT, medidas TEXT, norden INTEGER)");
    exec("CREATE UNIQUE INDEX alumnos_numero ON alumnos(numero)");
    exec("CREATE INDEX alux ON alumnos(ape1, ape2, nomb)");
    // Builds the same pupils with the same helper functions as CreateSchool. The two NULLs are
    // `ape2` and `codigo`, which CreateSchool leaves unset.
    for (int i = 0; i < kPupils; ++i)
      exec("INSERT INTO alumnos VALUES('" + Numero(i) + "', '" + Surname(i) + "', NULL, 'NOMBRE', 'CIE" +
           std::to_string(1000000000000 + i) + "', '" + (i % 2 ? "H" : "M") + "', '" + Grupo(i) + "', '" +
           (Sixth(i) ? "6" : "3") + "', NULL, 'X', " + std::to_string(i % 25 + 1) + ")");
    for (const char* name : {"Respuestas", "Puntuacion", "Respu3", "Puntu3"}) {
      const bool sixthTable = std::string(name) == "Respuestas" || std::string(name) == "Puntuacion";
      const evaluation::AnswerKey& key = sixthTable ? evaluation::SixthYearKey() : evaluation::ThirdYearKey();
      // The column list grows by one text column per item of the key, after the two fixed ones.
      // The INSERT further down gives no column names, so its values must follow the same order
      // and number.
      std::string columns = "numero TEXT, cie TEXT";
      for (const evaluation::KeyItem& item : key.items) columns += ", " + std::string(item.field) + " TEXT";
      exec("CREATE TABLE " + std::string(name) + "(" + columns + ")");
      exec("CREATE UNIQUE INDEX " + std::string(name) + "_numero ON " + name + "(numero)");
      for (int i = 0; i < kPupils; ++i) {
        if (Sixth(i) != sixthTable) continue;
        std::string values = "'" + Numero(i) + "', 'CIE" + std::to_string(1000000000000 + i) + "'";
        // Adds one value per key item, matching the columns created above: a key of 3 items would
        // give 2 + 3 = 5 values.
        for (size_t f = 0; f < key.items.size(); ++f) values += name[0] == 'P' ? ", '1'" : ", 'A'";
        exec("INSERT INTO " + std::string(name) + " VALUES(" + values + ")");
      }
    }
    exec("CREATE TABLE Observa6(numero TEXT, observa TEXT)");
    exec("CREATE UNIQUE INDEX Observa6_numero ON Observa6(numero)");
    for (int i = 0; i < kPupils / 2; ++i)
      exec("INSERT INTO Observa6 VALUES('" + Numero(i) + "', 'Trabaja bien y participa en clase.')");
    // The transaction has to be closed here, as SQLite refuses to VACUUM while one is open.
    exec("COMMIT");
    return d;
  }();
  return db;
}

// The running program: its data module behind the main window's services, the register open.
struct Program {
  // The data module goes into the services before the window is built on them, and the global
  // pointer is set before the window is shown, so code run by showing or activating it can already
  // use both. Handling the pending events at the end counts the work they hold as part of the
  // start.
  Program() {
    services.SetDataModule(std::make_unique<program::TDMdatos>());
    window = std::make_unique<program::TFrmPrincipal>(services);
    program::FrmPrincipal = window.get();
    window->show();
    window->Activate();
    QApplication::processEvents();
  }
  // The global is cleared first, while the window still exists. The members are then destroyed in
  // reverse order, the window before the services it was given, so `services` must stay declared
  // above `window`.
  ~Program() { program::FrmPrincipal = nullptr; }
  // Casting to a reference throws std::bad_cast if the services hold another kind of data module,
  // so a wrong setup stops at once instead of passing on a null pointer.
  program::TDMdatos& Data() { return dynamic_cast<program::TDMdatos&>(services.Data()); }
  program::ProgramServices services;
  std::unique_ptr<program::TFrmPrincipal> window;
};

// Creates the program on first use and shares it between the benchmarks. It returns the owning
// pointer by reference so that a caller can reset it; the next call then starts a new program.
std::unique_ptr<Program>& TheProgram() {
  static std::unique_ptr<Program> running;
  if (!running) running = std::make_unique<Program>();
  return running;
}

// Reads up to kScreenful rows from the current one, stopping early at the table's end in the
// chosen direction. The byte total exists only to be handed to DoNotOptimize, which keeps the
// compiler from dropping the reads.
void ReadScreenful(db::TDataSet& table, bool backwards) {
  size_t bytes = 0;
  for (int r = 0; r < kScreenful && !(backwards ? table.Bof() : table.Eof()); ++r) {
    for (const char* field : {"numero", "cie", "ape1", "ape2", "nomb", "sexo", "curso", "grupo", "medidas", "norden"})
      bytes += table.FieldByName(field).AsString().size();
    backwards ? table.Prior() : table.Next();
  }
  benchmark::DoNotOptimize(bytes);
}

// Runs `body` inside a form shown modally as the program shows it, then closes it with `close`.
template <class Form, class Store>
void InForm(Form*& global, Store& store, const std::function<void(Form&)>& body, QPushButton* Form::*close) {
  // The callback is registered before RunModal, because RunModal does not return until the form is
  // closed. Once the form is up, the callback runs `body` and clicks the close button, which lets
  // RunModal end. Capturing by reference works because all this happens within the one call.
  ui::WhenModal([&](QWidget& opened) {
    auto& form = dynamic_cast<Form&>(opened);
    body(form);
    (form.*close)->click();
  });
  ui::RunModal(global, [](Form&) {}, store);
}

// Returns only after the register has been closed again through its SALIR button, so a `body` with
// a benchmark loop inside runs entirely on one open register.
void InRegister(const std::function<void(shell::TFrmalumnos&)>& body) {
  InForm(shell::Frmalumnos, TheProgram()->Data().Register(), body, &shell::TFrmalumnos::BtnSalir);
}

void Choose(ui::RadioGroup* group, int index) {
  // Clicks the item instead of setting the index, so the form reacts as it would to a user, and
  // then handles the events this leaves pending.
  group->Item(index)->click();
  QApplication::processEvents();
}

// --- start -------------------------------------------------------------------------------------

void BM_Start(benchmark::State& state) {
  // Ends the shared program first, so that the one created in each iteration is the only one and
  // the global window pointer belongs to it.
  TheProgram().reset();
  for (auto _ : state) {
    auto running = std::make_unique<Program>();
    state.PauseTiming();
    // Closing is done by hand while the clock is stopped. By the end of the iteration the pointer
    // is empty, so its destructor adds nothing to the time.
    running.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Start)->Unit(benchmark::kMillisecond);

void BM_StartComponents(benchmark::State& state) {
  for (auto _ : state) {
    // The connection and the table are made anew in each iteration, so that connecting and opening
    // are measured every time.
    Connection c("anchor");
    c.database.OpenConnection();
    auto centro = c.Table("centro");
    size_t bytes = 0;
    for (const char* field : {"codigo", "deno", "loca", "provi", "domi", "telefono", "correo"})
      bytes += centro->FieldByName(field).AsString().size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_StartComponents)->Unit(benchmark::kMillisecond);

// --- the register --------------------------------------------------------------------------------

void BM_OpenRegister(benchmark::State& state) {
  // Makes sure the program is running before the loop, or the first iteration would include its
  // start.
  TheProgram();
  for (auto _ : state) {
    // The clock stops as soon as the register is up and its callback runs. Closing it happens
    // untimed inside InRegister, and the clock starts again only for the next opening.
    InRegister([&](shell::TFrmalumnos&) { state.PauseTiming(); });
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenRegister)->Unit(benchmark::kMillisecond);

void BM_OpenRegisterComponents(benchmark::State& state) {
  Connection c("anchor");
  for (auto _ : state) {
    auto alumnos = c.Table("alumnos", "ape1;ape2;nomb");
    alumnos->First();
    ReadScreenful(*alumnos, false);
  }
}
BENCHMARK(BM_OpenRegisterComponents)->Unit(benchmark::kMillisecond);

void BM_Filter(benchmark::State& state) {
  InRegister([&](shell::TFrmalumnos& form) {
    // The loop runs inside the open form, which leaves opening and closing the register outside
    // the measured time.
    for (auto _ : state) {
      Choose(form.RGsel, 2);
      form.Cbgrupos->SetValue("A");
      // The value is in place before the signal is raised by hand, so whatever is connected to it
      // already reads group A.
      emit form.Cbgrupos->Chosen();
      QApplication::processEvents();
      state.PauseTiming();
      // Goes back to the first choice untimed, so each iteration starts from the same state and
      // the sixth year is really chosen anew.
      Choose(form.RGsel, 0);
      state.ResumeTiming();
    }
  });
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

void BM_FilterComponents(benchmark::State& state) {
  Connection c("anchor");
  auto alumnos = c.Table("alumnos", "ape1;ape2;nomb");
  for (auto _ : state) {
    // Filters in two steps as the windows do, reading a screenful after each: on the fresh school
    // 500 rows pass the first text and 125 the second. The filter is switched off while its text
    // changes, so each new text is applied by one switching on.
    alumnos->SetFiltered(false);
    alumnos->SetFilterText("curso='6'");
    alumnos->SetFiltered(true);
    alumnos->First();
    ReadScreenful(*alumnos, false);
    alumnos->SetFiltered(false);
    alumnos->SetFilterText("curso='6' and grupo='A'");
    alumnos->SetFiltered(true);
    alumnos->First();
    ReadScreenful(*alumnos, false);
    state.PauseTiming();
    alumnos->SetFiltered(false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FilterComponents)->Unit(benchmark::kMillisecond);

void BM_CtrlEnd(benchmark::State& state) {
  InRegister([&](shell::TFrmalumnos& form) {
    db::TDataSet& talu = *form.Galu->DataSource()->DataSet();
    for (auto _ : state) {
      form.Galu->setFocus();
      QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
      QApplication::sendEvent(form.Galu, &press);
      QApplication::processEvents();
      state.PauseTiming();
      // Standing on the last row does not by itself set Eof; a further Next does. So one step must
      // reach the end if the key worked. From the row before the last, Next would only move to the
      // last one, Eof would stay false and the error would be reported.
      if (!talu.Eof()) talu.Next();
      if (!talu.Eof()) state.SkipWithError("Ctrl+End did not reach the last row");
      talu.First();
      QApplication::processEvents();
      state.ResumeTiming();
    }
  });
}
BENCHMARK(BM_CtrlEnd)->Unit(benchmark::kMillisecond);

void BM_CtrlEndComponents(benchmark::State& state) {
  Connection c("anchor");
  auto alumnos = c.Table("alumnos", "ape1;ape2;nomb");
  for (auto _ : state) {
    // Last places the table at its end, and the screenful is then read with Prior, as a grid
    // showing the final rows needs them. Returning to the first row is left untimed.
    alumnos->Last();
    ReadScreenful(*alumnos, true);
    state.PauseTiming();
    alumnos->First();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CtrlEndComponents)->Unit(benchmark::kMillisecond);

void BM_SavePupil(benchmark::State& state) {
  InRegister([&](shell::TFrmalumnos& form) {
    // Registered before the click on BtnAlta, which opens the entry form modally and so does not
    // return until that form closes. The whole loop runs inside the entry form, itself inside the
    // register.
    ui::WhenModal([&](QWidget& opened) {
      auto& alta = dynamic_cast<shell::TFrmAlta&>(opened);
      int k = 0;
      for (auto _ : state) {
        // The form is filled untimed before each save, so the measured part is the click and the
        // events that follow. The counter gives each pupil of a run a different surname.
        state.PauseTiming();
        alta.ape1->SetText("NUEVO" + std::to_string(k++));
        alta.nomb->SetText("ALUMNO");
        alta.grupo->SetText("A");
        alta.RGcurso->SetItemIndex(1);
        alta.RGsexo->SetItemIndex(0);
        alta.cie->SetText("CIE9000000000000");
        state.ResumeTiming();
        alta.Btnacceder->click();
        QApplication::processEvents();
      }
      alta.BtnSalir->click();
    });
    form.BtnAlta->click();
  });
}
BENCHMARK(BM_SavePupil)->Unit(benchmark::kMillisecond);

void BM_SavePupilComponents(benchmark::State& state) {
  Connection c("anchor");
  auto alumnos = c.Table("alumnos", "numero");
  int k = 0;
  for (auto _ : state) {
    alumnos->Last();
    // On the `numero` index the last row has the largest number, so 201499 would be followed by
    // 201500. Each posted row becomes the last one for the next iteration. This holds while all
    // numbers have six digits, since as a text 1000000 sorts before 999999.
    const std::string next = std::to_string(std::stoi(alumnos->FieldByName("numero").AsString()) + 1);
    alumnos->Append();
    alumnos->FieldByName("numero").SetAsString(next);
    alumnos->FieldByName("ape1").SetAsString("ANCLA" + std::to_string(k++));
    alumnos->FieldByName("nomb").SetAsString("ALUMNO");
    alumnos->FieldByName("grupo").SetAsString("A");
    alumnos->FieldByName("curso").SetAsString("6");
    alumnos->FieldByName("sexo").SetAsString("H");
    alumnos->FieldByName("cie").SetAsString("CIE9000000000000");
    alumnos->FieldByName("medidas").SetAsString("X");
    alumnos->Post();
  }
}
BENCHMARK(BM_SavePupilComponents)->Unit(benchmark::kMillisecond);

// Each run deletes pupils of its own: the program from the first sixth-year pupil up, the anchor
// from the last one down.
int nextDeleted = 0;

void BM_Borrar(benchmark::State& state) {
  InRegister([&](shell::TFrmalumnos& form) {
    db::TDataSet& talu = *form.Galu->DataSource()->DataSet();
    for (auto _ : state) {
      state.PauseTiming();
      // Finding the pupil is untimed, as the user would already be on his row; BORRAR then acts on
      // the current row. Its questions are answered by the scripted messages installed in main.
      if (!talu.Locate("numero", rtl::OleVariant::FromString(Numero(nextDeleted++)), 0))
        state.SkipWithError("pupil not found");
      state.ResumeTiming();
      form.BtnBorrar->click();
      QApplication::processEvents();
    }
  });
}
// A fixed iteration count bounds how many pupils are used up. It also becomes part of the
// benchmark's name, as "BM_Borrar/iterations:50", which main's table must repeat exactly.
BENCHMARK(BM_Borrar)->Unit(benchmark::kMillisecond)->Iterations(50);

int lastDeleted = kPupils / 2 - 1;

void BM_BorrarComponents(benchmark::State& state) {
  Connection c("anchor");
  std::vector<std::unique_ptr<TKMRTable>> tables;
  // The tables are opened before the loop and on the `numero` index that Locate searches. The
  // pupil's own row comes last, after the rows that refer to it.
  for (const char* name : {"Respuestas", "Puntuacion", "Observa6", "alumnos"}) tables.push_back(c.Table(name, "numero"));
  c.database.OpenConnection();
  for (auto _ : state) {
    const rtl::OleVariant numero = rtl::OleVariant::FromString(Numero(lastDeleted--));
    // The four deletions share one transaction, so each pupil costs a single commit.
    c.database.StartTransaction();
    for (auto& table : tables) {
      if (!table->Locate("numero", numero, 0)) state.SkipWithError("row not found");
      table->Delete();
    }
    c.database.Commit(true);
  }
}
BENCHMARK(BM_BorrarComponents)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_SaveSchoolRecord(benchmark::State& state) {
  InForm<shell::TFrmcentro>(shell::Frmcentro, TheProgram()->Data().SchoolRecords(), [&](shell::TFrmcentro& centro) {
    int k = 0;
    for (auto _ : state) {
      state.PauseTiming();
      // The last digit goes from 0 to 9 and round again, so consecutive saves in a run write a
      // different text of the same length.
      centro.deno->SetText("CEIP LAS ERAS " + std::to_string(k++ % 10));
      state.ResumeTiming();
      centro.Btnacceder->click();
      QApplication::processEvents();
    }
  }, &shell::TFrmcentro::BtnSalir);
}
BENCHMARK(BM_SaveSchoolRecord)->Unit(benchmark::kMillisecond);

void BM_SaveSchoolRecordComponents(benchmark::State& state) {
  Connection c("anchor");
  auto centro = c.Table("centro");
  int k = 0;
  for (auto _ : state) {
    centro->Edit();
    centro->FieldByName("deno").SetAsString("CEIP LAS ERAS " + std::to_string(k++ % 10));
    // Writes the other fields back with their own values, so the anchor sets them too instead of
    // only the one that changes.
    for (const char* field : {"loca", "provi", "domi", "telefono", "correo"})
      centro->FieldByName(field).SetAsString(centro->FieldByName(field).AsString());
    centro->Post();
  }
}
BENCHMARK(BM_SaveSchoolRecordComponents)->Unit(benchmark::kMillisecond);

// SALIR on the register, then the compaction as "VER  DATOS" runs it.
void BM_CloseRegister(benchmark::State& state) {
  Program& p = *TheProgram();
  for (auto _ : state) {
    state.PauseTiming();
    // The reverse of opening the register: the clock starts once the form is up, just before
    // InForm clicks SALIR. It then covers the closing, the compaction and the disconnecting and
    // reconnecting around it. The connection must be back for the next iteration's register.
    InRegister([&](shell::TFrmalumnos&) { state.ResumeTiming(); });
    p.Data().SetConnected(false);
    p.Data().CompactDatabase();
    p.Data().SetConnected(true);
  }
}
BENCHMARK(BM_CloseRegister)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Vacuum(benchmark::State& state) {
  sqlite3* d = Sqlite();
  for (auto _ : state)
    if (sqlite3_exec(d, "VACUUM", nullptr, nullptr, nullptr) != SQLITE_OK) state.SkipWithError("VACUUM failed");
}
BENCHMARK(BM_Vacuum)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Initialize takes the benchmark options out of the arguments before the application sees them.
  // The platform variable must be set before the application is built, as Qt reads it then; the
  // final 0 keeps a value the caller has already set.
  benchmark::Initialize(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ui::Application application(argc, argv);
  // Has to be in place for the whole run, since a real question box would wait for a user and
  // block the benchmarks.
  ui::InstalledScriptedMessages messages;  // every question answered OK, nothing shown
  CreateSchool();
  Sqlite();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The windows are destroyed while the application object still exists, which Qt requires, and
  // before the engine is shut down below.
  TheProgram().reset();
  const auto r = reporter.Results();
  std::printf("\nThe register's work through the program's windows against the components alone (time ratio, goal "
              "<= 2x and under 100 ms; closing the register under 300 ms, compaction <= 1.0x VACUUM):\n");
  for (const auto& [name, ours, anchor] :
       {std::tuple{"start to main window", "BM_Start", "BM_StartComponents"},
        std::tuple{"open register", "BM_OpenRegister", "BM_OpenRegisterComponents"},
        std::tuple{"filter", "BM_Filter", "BM_FilterComponents"},
        std::tuple{"Ctrl+End", "BM_CtrlEnd", "BM_CtrlEndComponents"},
        std::tuple{"save a pupil", "BM_SavePupil", "BM_SavePupilComponents"},
        std::tuple{"BORRAR", "BM_Borrar/iterations:50", "BM_BorrarComponents/iterations:50"},
        std::tuple{"save school record", "BM_SaveSchoolRecord", "BM_SaveSchoolRecordComponents"},
        std::tuple{"close register+compact", "BM_CloseRegister/iterations:5", "BM_Vacuum/iterations:5"}}) {
    auto a = r.find(ours), b = r.find(anchor);
    // A line is left out when either side did not run, for example under a benchmark filter, or
    // when the anchor's time would make the division meaningless. Otherwise 30 ms against an
    // anchor of 20 ms prints as 1.50x.
    if (a == r.end() || b == r.end() || b->second <= 0) continue;
    std::printf("  %-24s ours %8.2f ms   anchor %8.2f ms   %5.2fx\n", name, a->second, b->second,
                a->second / b->second);
  }
  benchmark::Shutdown();
  // Gives back the handle made at the start. The database is closed before its folder is removed.
  sqlite3_close(Sqlite());
  KMRMainEnd();
  bench::RemoveTempFolder();
  return 0;
}
