#include "app/shell/Carga.h"

#include <dlfcn.h>
#include <freexl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "platform/ui/Guard.h"
#include "platform/ui/ScriptedMessages.h"
#include "platform/xls/Workbook.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

// A text cell that begins with this makes the spreadsheet library die while it converts the
// text, as a crafted workbook that makes it read past its buffer does.
constexpr char kCrashingText[] = "\x7F" "CRASH";

// The library's cell reader as this test program sees it: every call goes on to the library, and
// a crashing text ends the process with the signal of a bad memory read. The workbook reader
// calls the library in a child process only, so only that child dies.
extern "C" int freexl_get_cell_value(const void* handle, unsigned int row, unsigned short column,
                                     FreeXL_CellValue* value) {
  using Reader = int (*)(const void*, unsigned int, unsigned short, FreeXL_CellValue*);
  static const auto library = reinterpret_cast<Reader>(dlsym(RTLD_NEXT, "freexl_get_cell_value"));
  const int rc = library(handle, row, column, value);
  if (rc == FREEXL_OK && (value->type == FREEXL_CELL_TEXT || value->type == FREEXL_CELL_SST_TEXT) &&
      std::strncmp(value->value.text_value, kCrashingText, sizeof kCrashingText - 1) == 0)
    raise(SIGSEGV);
  return rc;
}

namespace {

using namespace shell;

using ui::MessageIcon;
using ui::MessageKind;

// The pupil table in memory: `numero` and the surnames with the name are each unique, as in the
// delivered file. Refusals can be forced per number. Its transaction keeps the rows of its start
// and puts them back on Rollback; each call is logged.
class FakeStore : public PupilImportStore {
 public:
  std::string LargestNumber() override {
    ++maxCalls;
    int largest = -1;
    for (const ImportedPupil& row : rows) largest = std::max(largest, std::stoi(row.numero));
    return largest < 0 ? "" : std::to_string(largest);
  }
  bool Exists(const std::string& ape1, const std::string& ape2, const std::string& nomb) override {
    return std::any_of(rows.begin(), rows.end(), [&](const ImportedPupil& row) {
      return row.ape1 == ape1 && row.ape2 == ape2 && row.nomb == nomb;
    });
  }
  InsertOutcome Insert(const ImportedPupil& row) override {
    if (auto it = refusals.find(row.numero); it != refusals.end()) return it->second;
    for (const ImportedPupil& old : rows)
      if (old.numero == row.numero || std::tie(old.ape1, old.ape2, old.nomb) == std::tie(row.ape1, row.ape2, row.nomb))
        return {InsertOutcome::DuplicateKey, "Kenmora Engine Error # -8 duplicate key"};
    rows.push_back(row);
    return {};
  }
  void StartTransaction() override {
    transactions.push_back("start");
    saved = rows;
  }
  void Commit() override { transactions.push_back("commit"); }
  void Rollback() override {
    transactions.push_back("rollback");
    rows = saved;
  }

  ImportedPupil& Add(const std::string& numero, const std::string& ape1) {
    rows.push_back({numero, ape1, "", "N", "H", "6", "A", "C" + numero, 1});
    return rows.back();
  }
  std::vector<std::string> Numbers() const {
    std::vector<std::string> numbers;
    for (const ImportedPupil& row : rows) numbers.push_back(row.numero);
    return numbers;
  }

  std::vector<ImportedPupil> rows;
  std::map<std::string, InsertOutcome> refusals;
  int maxCalls = 0;
  std::vector<std::string> transactions;
  std::vector<ImportedPupil> saved;
};

const std::string kHeadings = R"(["APELLIDO1","APELLIDO2","NOMBRE","SEXO","CURSO","GRUPO","CIE","NORDEN"])";
const std::string kFinalText = "Finalizado el proceso de importaci\xF3n.";
const std::string kFinalCaption = "Importaci\xF3n desde hoja de c\xE1lculo";

class CargaTest : public ::testing::Test {
 protected:
  // A workbook of the rows (JSON, one row each, headings first when wanted).
  std::string Workbook(const std::vector<std::string>& rows) {
    std::string json = "[";
    for (size_t i = 0; i < rows.size(); ++i) json += (i ? "," : "") + rows[i];
    json += "]";
    const std::string file = dir_.File("alumnos" + std::to_string(++books_) + ".xls");
    std::string output;
    EXPECT_EQ(ostest::RunProgram({"/usr/bin/python3", QUORVEL_SOURCE_DIR "/tests/app/shell/write_workbook.py", file, json},
                                 output),
              0)
        << output;
    return file;
  }
  // Runs the import as the button's guarded handler does; true when it ended without an error.
  bool Import(const std::string& file) {
    return ui::RunGuarded([&] { ImportarAlumnos(file, store_); });
  }
  // The texts of the messages shown, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const ui::MessageRequest& request : messages_.Requests()) texts.push_back(request.text);
    return texts;
  }
  void ExpectFinalMessageOnly() {
    ASSERT_EQ(messages_.Requests().size(), 1u) << ::testing::PrintToString(Texts());
    const ui::MessageRequest& box = messages_.Requests()[0];
    EXPECT_EQ(box.kind, MessageKind::Box);
    EXPECT_EQ(box.text, kFinalText);
    EXPECT_EQ(box.caption, kFinalCaption);
    EXPECT_EQ(box.icon, MessageIcon::Information);
    EXPECT_EQ(box.buttons, ui::MessageButtons::Ok);
  }

  ostest::TempDir dir_;
  int books_ = 0;
  FakeStore store_;
  ui::InstalledScriptedMessages messages_;
};

TEST_F(CargaTest, AnEmptyRegisterNumbersFrom300002) {
  ASSERT_TRUE(Import(Workbook({kHeadings, R"(["Garc\u00eda","L\u00f3pez","Mar\u00eda","M",6,"A","CIE0001",1])",
                               R"(["P\u00e9rez","","Juan","H","3","B","CIE0002",2])",
                               R"(["Ruiz","Sanz","Ana","M","6","A","CIE0003",3])"})));
  EXPECT_EQ(store_.Numbers(), (std::vector<std::string>{"300002", "300003", "300004"}));
  const ImportedPupil& first = store_.rows[0];
  EXPECT_EQ(first.ape1, "GARC\xCD" "A");
  EXPECT_EQ(first.ape2, "L\xD3PEZ");
  EXPECT_EQ(first.nomb, "MAR\xCD" "A");
  EXPECT_EQ(first.curso, "6");
  EXPECT_EQ(first.cie, "CIE0001");
  EXPECT_EQ(store_.rows[1].ape2, "");
  EXPECT_EQ(store_.rows[1].norden, 2);
  ExpectFinalMessageOnly();
}

TEST_F(CargaTest, TheBaseFollowsTheLargestNumber) {
  store_.Add("200005", "OTRO");
  ASSERT_TRUE(Import(Workbook({kHeadings, R"(["Ruiz","Sanz","Ana","M","6","A","CIE0003",""])"})));
  EXPECT_EQ(store_.Numbers(), (std::vector<std::string>{"200005", "200008"}));
  ExpectFinalMessageOnly();
}

// One sheet with the rows the checks pick out; each row's number is base + its sheet row.
TEST_F(CargaTest, RowTestsKeysAndFields) {
  const std::string longName = std::string(31, 'a') + "z";
  ASSERT_TRUE(Import(Workbook({
      R"(["  apellido1 "," Apellido2","nombre","sexo","Curso","GRUPO ","cie","norden"])",
      R"(["Uno","","Ana","h"," 6 ","a","  cie\u00f1a1 ",""])",       // 2: sex in lower case, blanks
      R"(["Dos","","Ana","X","6","A","C2",1])",                          // 3: sex X
      R"(["Tres","","Ana","M","4","A","C3",1])",                         // 4: course 4
      R"(["Uno","","Ana","M","3","B","C4",1])",                          // 5: same pupil as row 2
      R"(["","","Ana","M","3","B","C5",1])",                             // 6: no first surname
      R"(["Seis","X","","M","3","B","C6",1])",                           // 7: no name
      R"(["Siete","X","Ana","M","3"," ","C7",1])",                       // 8: blank group
      R"(["Ocho","X","Ana","M","3","B","",1])",                          // 9: no CIE
      "null",                                                            // 10: empty row
      R"([")" + longName + R"(","\u00f1u\u00f1ez","\u00e9l","M",3,"c","C11",12])",  // 11: long surname
      R"([")" + std::string(30, 'a') + R"(","\u00d1U\u00d1EZ","\u00c9L","H","3","c","C12",1])",  // 12: its key again
  })));
  ASSERT_EQ(store_.Numbers(), (std::vector<std::string>{"300002", "300011"}));
  const ImportedPupil& uno = store_.rows[0];
  EXPECT_EQ(uno.sexo, "H");
  EXPECT_EQ(uno.curso, "6");
  EXPECT_EQ(uno.grupo, "A");
  EXPECT_EQ(uno.cie, "CIE\xF1" "A1");  // letters a to z only
  EXPECT_EQ(uno.norden, 1);            // empty cell
  const ImportedPupil& largo = store_.rows[1];
  EXPECT_EQ(largo.ape1, std::string(30, 'A'));
  EXPECT_EQ(largo.ape2, "\xD1U\xD1" "EZ");
  EXPECT_EQ(largo.nomb, "\xC9L");
  EXPECT_EQ(largo.norden, 12);
  ExpectFinalMessageOnly();
}

TEST_F(CargaTest, HeadingsOnlyAddNobodyAndStillEnd) {
  ASSERT_TRUE(Import(Workbook({kHeadings})));
  EXPECT_TRUE(store_.rows.empty());
  ExpectFinalMessageOnly();
}

TEST_F(CargaTest, WrongHeadingsWriteNothing) {
  for (const std::string& headings :
       {std::string(R"(["APELLIDO1","APELLIDO2","NOMBRE","SEXO","CURSO","GRUPO","CIE"])"),
        std::string(R"(["APELLIDO 1","APELLIDO2","NOMBRE","SEXO","CURSO","GRUPO","CIE","NORDEN"])"),
        std::string(R"(["APELLIDO2","APELLIDO1","NOMBRE","SEXO","CURSO","GRUPO","CIE","NORDEN"])")}) {
    messages_.Clear();
    ASSERT_TRUE(Import(Workbook({headings, R"(["Ruiz","Sanz","Ana","M","6","A","C1",1])"})));
    EXPECT_TRUE(store_.rows.empty());
    EXPECT_EQ(store_.maxCalls, 0);
    ASSERT_EQ(messages_.Requests().size(), 1u);
    EXPECT_EQ(messages_.Requests()[0].kind, MessageKind::Plain);
    EXPECT_EQ(messages_.Requests()[0].icon, MessageIcon::None);
    EXPECT_EQ(messages_.Requests()[0].text, "Los textos de las cabeceras de la hoja de c\xE1lculo no son correctas");
  }
}

TEST_F(CargaTest, ACancelledDialogSaysSo) {
  ImportarAlumnos(std::nullopt, store_);
  ASSERT_EQ(messages_.Requests().size(), 1u);
  EXPECT_EQ(messages_.Requests()[0].kind, MessageKind::Plain);
  EXPECT_EQ(messages_.Requests()[0].text, "Operaci\xF3n cancelada por el usuario");
}

// A file that is not a workbook, or a damaged one, ends the import with the reading layer's
// error before anything is asked of the store.
TEST_F(CargaTest, AnUnreadableWorkbookWritesNothing) {
  const std::string good = Workbook({kHeadings, R"(["Ruiz","Sanz","Ana","M","6","A","C1",1])"});
  const std::string bytes = testsupport::ReadWholeFile(good);
  const std::string cut = dir_.File("cortado.xls");
  testsupport::WriteWholeFile(cut, bytes.substr(0, bytes.size() / 3));
  const std::string text = dir_.File("texto.xls");
  testsupport::WriteWholeFile(text, "APELLIDO1;APELLIDO2\n");
  for (const std::string& file : {cut, text, dir_.File("no-existe.xls")}) {
    store_.maxCalls = 0;
    EXPECT_THROW(ImportarAlumnos(file, store_), xls::EWorkbookError) << file;
    EXPECT_TRUE(store_.rows.empty());
    EXPECT_EQ(store_.maxCalls, 0);
  }
  EXPECT_TRUE(messages_.Requests().empty());
}

// A workbook that makes the spreadsheet library crash while reading it is reported as damaged
// through the program's error message; the process lives on and no row of it is imported, also
// none of the good rows before the crashing cell.
TEST_F(CargaTest, AWorkbookThatCrashesTheReaderIsReportedDamaged) {
  const std::string file = Workbook({kHeadings, R"(["Ruiz","Sanz","Ana","M","6","A","C1",1])",
                                     R"(["Gil","Mora","\u007fCRASH","H","6","A","C2",2])",
                                     R"(["Vega","Sanz","Eva","M","6","A","C3",3])"});
  EXPECT_FALSE(Import(file));
  EXPECT_TRUE(store_.rows.empty());
  EXPECT_EQ(store_.maxCalls, 0);
  ASSERT_EQ(messages_.Requests().size(), 1u) << ::testing::PrintToString(Texts());
  EXPECT_EQ(messages_.Requests()[0].text, xls::WorkbookErrorMessage(file, "the workbook is damaged") + ".");
  // The same workbook without the crashing cell imports its rows.
  const std::string sound = Workbook({kHeadings, R"(["Ruiz","Sanz","Ana","M","6","A","C1",1])",
                                      R"(["Gil","Mora","Luis","H","6","A","C2",2])"});
  messages_.Clear();
  ASSERT_TRUE(Import(sound));
  EXPECT_EQ(store_.rows.size(), 2u);
}

// Over-long fields are never cut: the row is named and left out, the rest goes on.
TEST_F(CargaTest, OverLongGroupOrCieLeavesTheRowOut) {
  ASSERT_TRUE(Import(Workbook({kHeadings, R"(["Uno","","Ana","M","6","AB","C1",1])",
                               R"(["Dos","","Ana","M","6","A","12345678901234567",1])",
                               R"(["Tres","","Ana","M","6","A","1234567890123456",1])"})));
  EXPECT_EQ(store_.Numbers(), (std::vector<std::string>{"300004"}));
  EXPECT_EQ(store_.rows[0].cie, "1234567890123456");
  ASSERT_EQ(messages_.Requests().size(), 3u);
  for (int i : {0, 1}) {
    EXPECT_EQ(messages_.Requests()[i].kind, MessageKind::Plain);
    EXPECT_EQ(messages_.Requests()[i].icon, MessageIcon::None);
  }
  EXPECT_EQ(messages_.Requests()[0].text, "La fila 2 no se ha importado: el campo GRUPO tiene m\xE1s de 1 caracteres");
  EXPECT_EQ(messages_.Requests()[1].text, "La fila 3 no se ha importado: el campo CIE tiene m\xE1s de 16 caracteres");
  EXPECT_EQ(messages_.Requests()[2].text, kFinalText);
}

// An order number that is not a whole number ends the import at its row; the pupils posted
// before it stay (the transaction is committed before the error goes on).
TEST_F(CargaTest, AFractionalOrderNumberEndsTheImportThere) {
  for (const char* norden : {"3.5", R"("3,5")", "40000"}) {
    store_.rows.clear();
    store_.Add("200001", "OTRO");
    store_.transactions.clear();
    messages_.Clear();
    EXPECT_FALSE(Import(Workbook({kHeadings, R"(["Uno","","Ana","M","6","A","C1",1])",
                                  std::string(R"(["Dos","","Ana","M","6","A","C2",)") + norden + "]",
                                  R"(["Tres","","Ana","M","6","A","C3",1])"})));
    EXPECT_EQ(store_.Numbers(), (std::vector<std::string>{"200001", "200004"})) << norden;
    EXPECT_EQ(store_.transactions, (std::vector<std::string>{"start", "commit"})) << norden;
    ASSERT_EQ(messages_.Requests().size(), 1u);
    EXPECT_EQ(messages_.Requests()[0].kind, MessageKind::DefaultError);
    EXPECT_EQ(messages_.Requests()[0].icon, MessageIcon::Error);
  }
  messages_.Clear();
  store_.rows.clear();
  EXPECT_FALSE(Import(Workbook({kHeadings, R"(["Dos","","Ana","M","6","A","C2",3.5])"})));
  EXPECT_EQ(messages_.Requests()[0].text, "'3,5' is not a valid integer value.");
}

// A number beyond the six characters of `numero` is never posted.
TEST_F(CargaTest, ANumberBeyondSixDigitsStopsBeforePosting) {
  store_.Add("999997", "OTRO");
  EXPECT_FALSE(Import(Workbook({kHeadings, R"(["Uno","","Ana","M","6","A","C1",1])",
                                R"(["Dos","","Ana","M","6","A","C2",1])"})));
  EXPECT_EQ(store_.Numbers(), (std::vector<std::string>{"999997"}));
  ASSERT_EQ(messages_.Requests().size(), 1u);
  EXPECT_EQ(messages_.Requests()[0].kind, MessageKind::DefaultError);
  EXPECT_EQ(messages_.Requests()[0].text,
            "La fila 2 no se ha importado: el n\xFAmero de alumno 1000000 tiene m\xE1s de 6 cifras.");
}

// Only a duplicate key is called a duplicate; any other refusal shows its own text; the loop
// goes on after both.
TEST_F(CargaTest, RefusedRowsAreNamedForWhatTheyAre) {
  store_.refusals["300002"] = {InsertOutcome::DuplicateKey, "Kenmora Engine Error # -8 key violation"};
  store_.refusals["300003"] = {InsertOutcome::Failed, "Kenmora Engine Error # -12 Record is locked"};
  ASSERT_TRUE(Import(Workbook({kHeadings, R"(["Uno","","Ana","M","6","A","C1",1])",
                               R"(["Dos","","Ana","M","6","A","C2",1])", R"(["Tres","","Ana","M","6","A","C3",1])"})));
  EXPECT_EQ(store_.Numbers(), (std::vector<std::string>{"300004"}));
  EXPECT_EQ(store_.transactions, (std::vector<std::string>{"start", "commit"}));
  ASSERT_EQ(messages_.Requests().size(), 3u);
  const ui::MessageRequest duplicate{MessageKind::Box, "Grabaci\xF3n de datos",
                                     "Ya existe un alumno con los mismos apellidos, nombre.", MessageIcon::Information};
  const ui::MessageRequest failed{MessageKind::Box, "Grabaci\xF3n de datos",
                                  "Kenmora Engine Error # -12 Record is locked", MessageIcon::Error};
  EXPECT_EQ(messages_.Requests()[0], duplicate);
  EXPECT_EQ(messages_.Requests()[1], failed);
  EXPECT_EQ(messages_.Requests()[2].text, kFinalText);
}

// The same sheet twice: every pupil is found the second time. A program named like the
// spreadsheet application keeps running: the import ends no process.
TEST_F(CargaTest, ASecondImportAddsNothingAndNoProcessEnds) {
  const std::string excel = dir_.File("EXCEL.exe");
  ostest::CopyExecutable("/bin/sleep", excel);
  ostest::SpawnedProcess running({excel, "30"});
  const std::string file = Workbook({kHeadings, R"(["Uno","","Ana","M","6","A","C1",1])",
                                     R"(["Dos","","Ana","M","6","A","C2",1])"});
  ASSERT_TRUE(Import(file));
  ASSERT_EQ(store_.rows.size(), 2u);
  messages_.Clear();
  ASSERT_TRUE(Import(file));
  EXPECT_EQ(store_.Numbers(), (std::vector<std::string>{"300002", "300003"}));
  ExpectFinalMessageOnly();
  EXPECT_EQ(running.Wait(0), std::nullopt);
  running.Signal(SIGKILL);
}

}  // namespace
