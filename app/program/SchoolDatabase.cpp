#include "app/program/SchoolDatabase.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/evaluation/AnswerKeys.h"
#include "app/shell/ProgramConfig.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/os/DurableReplace.h"
#include "platform/os/File.h"
#include "platform/rtl/OSError.h"

namespace program {

namespace {

const char* const kSetupName = "qvel16setup";
constexpr uint8_t kCipher = 1;  // Rijndael_256

struct Field {
  std::string name;
  db::TFieldType type;
  int size = 0;
  bool required = false;
};
struct Index {
  std::string name, fields;
  db::TIndexOptions options;
};
struct TableShape {
  std::string name;
  std::vector<Field> fields;
  std::vector<Index> indexes;
};

// An item field holds an answer ("A", "0,5", a longer text a user kept) or a point ("0,5").
constexpr int kItemWidth = 5;

std::vector<Field> PupilRowFields(const evaluation::AnswerKey& key) {
  std::vector<Field> fields = {{"numero", db::ftString, 6, true}, {"cie", db::ftString, 16}};
  for (const evaluation::KeyItem& item : key.items) fields.push_back({std::string(item.field), db::ftString, kItemWidth});
  return fields;
}

const Index kNumero{"numero", "numero", db::ixUnique};

std::vector<TableShape> Schema() {
  std::vector<TableShape> tables;
  tables.push_back({"alumnos",
                    {{"numero", db::ftString, 6, true},
                     {"ape1", db::ftString, 30},
                     {"ape2", db::ftString, 30},
                     {"nomb", db::ftString, 30},
                     {"cie", db::ftString, 16},
                     {"sexo", db::ftString, 1},
                     {"grupo", db::ftString, 1},
                     {"curso", db::ftString, 1},
                     {"codigo", db::ftString, 8},
                     {"medidas", db::ftString, 3},
                     {"norden", db::ftSmallint}},
                    // `norden` orders the class lists.
                    {kNumero, {"alux", "ape1;ape2;nomb", 0}, {"norden", "norden", 0}}});
  tables.push_back({"centro",
                    {{"codigo", db::ftString, 8},
                     {"deno", db::ftString, 50},
                     {"loca", db::ftString, 40},
                     {"provi", db::ftString, 30},
                     {"domi", db::ftString, 60},
                     {"telefono", db::ftString, 9},
                     {"correo", db::ftString, 60}},
                    {}});
  tables.push_back({"Respuestas", PupilRowFields(evaluation::SixthYearKey()), {kNumero}});
  tables.push_back({"Puntuacion", PupilRowFields(evaluation::SixthYearKey()), {kNumero}});
  tables.push_back({"Respu3", PupilRowFields(evaluation::ThirdYearKey()), {kNumero}});
  tables.push_back({"Puntu3", PupilRowFields(evaluation::ThirdYearKey()), {kNumero}});
  tables.push_back({"Observa6", {{"numero", db::ftString, 6, true}, {"observa", db::ftMemo}}, {kNumero}});
  tables.push_back({"Observacentro", {{"id", db::ftString, 2, true}, {"observacen", db::ftMemo}},
                    {{"id", "id", db::ixUnique}}});
  tables.push_back({"Escudo", {{"nudo", db::ftInteger}, {"brel", db::ftGraphic}}, {}});
  tables.push_back({"usuarios", {{"usuario", db::ftString, 20}}, {}});
  std::vector<Field> temporal = {{"orden", db::ftInteger},       {"norden", db::ftInteger}, {"alumno", db::ftString, 93},
                                 {"sexo", db::ftString, 1},      {"cie", db::ftString, 16}, {"curso", db::ftString, 1},
                                 {"grupo", db::ftString, 1},     {"codigo", db::ftString, 8},
                                 {"numero", db::ftString, 6},    {"medidas", db::ftString, 3},
                                 {"Prueba", db::ftString, 6},    {"control", db::ftString, 1},
                                 {"observa", db::ftMemo}};
  for (const char* mark : {"cl", "clc", "cle", "cm", "cct", "cali"}) temporal.push_back({mark, db::ftString, 4});
  for (const char* word : {"cl_literal", "cm_literal", "cct_literal", "cali_literal"})
    temporal.push_back({word, db::ftString, 13});
  tables.push_back({"Temporal", temporal, {}});
  return tables;
}

// The coat of arms of the seed row: a shield of our own, as PNG bytes.
std::string CoatOfArms() {
  QImage image(170, 200, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shield;
    shield.moveTo(10, 10);
    shield.lineTo(160, 10);
    shield.lineTo(160, 110);
    shield.quadTo(160, 170, 85, 195);
    shield.quadTo(10, 170, 10, 110);
    shield.closeSubpath();
    painter.fillPath(shield, QColor(0x80, 0x00, 0x20));
    painter.setPen(QPen(QColor(0xD4, 0xAF, 0x37), 6));
    painter.drawPath(shield);
    painter.setBrush(QColor(0xD4, 0xAF, 0x37));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(85, 90), 30, 30);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

void CreateTable(const TableShape& shape) {
  TKMRTable table;
  table.SetDatabaseName(kSetupName);
  table.SetTableName(shape.name);
  for (const Field& field : shape.fields) table.FieldDefs().Add(field.name, field.type, field.size, field.required);
  for (const Index& index : shape.indexes) table.IndexDefs().Add(index.name, index.fields, index.options);
  table.CreateTable();
}

// Appends one row, the fields given as texts.
void Seed(const std::string& tableName, const std::vector<std::pair<std::string, std::string>>& values) {
  TKMRTable table;
  table.SetDatabaseName(kSetupName);
  table.SetTableName(tableName);
  table.Open();
  table.Append();
  for (const auto& [field, value] : values) table.FieldByName(field).SetAsString(value);
  table.Post();
  table.Close();
}

void Build(const std::string& file) {
  TKMRDatabase database;
  database.SetName("Setup");
  database.SetDatabaseName(kSetupName);
  database.SetDatabaseFileName(file);
  database.SetPassword(ProgramConfig().DatabasePassword);
  database.SetCryptoAlgorithm(kCipher);
  database.SetMultiUser(false);
  database.SetSilentMode(true);
  database.CreateDatabase();
  database.OpenConnection();
  for (const TableShape& table : Schema()) CreateTable(table);
  Seed("Observacentro", {{"id", "3"}});
  Seed("Observacentro", {{"id", "6"}});
  Seed("Escudo", {{"nudo", "1"}, {"brel", CoatOfArms()}});
  database.CloseConnection();
}

}  // namespace

bool CreateSchoolDatabase(const std::string& file) {
  if (os::FileExists(file)) return false;
  // Outside the upload's "*.KMR" mask while it is incomplete.
  const std::string building = file + ".new";
  std::filesystem::remove(building);
  try {
    Build(building);
  } catch (...) {
    std::filesystem::remove(building);
    throw;
  }
  if (const int error = os::ReplaceFileDurably(building, file)) {
    std::filesystem::remove(building);
    rtl::RaiseLastOSError(error);
  }
  return true;
}

}  // namespace program
