/*
 * Builds a new school database file in one pass and hands it over only when finished.
 * CreateSchoolDatabase has Build work on a temporary file beside the target, then swaps it into
 * place. Inside Build, the connection, the schema script and the table that takes the picture
 * share one database name, so the script and the picture need that connection open, and the script
 * must run first. Errors travel up as exceptions, and the temporary file is removed on the way.
 */
#include "app/program/SchoolDatabase.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <filesystem>

#include "app/program/SchoolSchemaScript.h"
#include "app/shell/ProgramConfig.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRSQLScript.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/os/DurableReplace.h"
#include "platform/os/File.h"
#include "platform/rtl/OSError.h"

namespace program {

namespace {

// The name under which the script and the table component find the connection that Build opens.
const char* const kSetupName = "qvel16setup";
constexpr uint8_t kCipher = 1;  // Rijndael_256

// The coat of arms of the seed row: a shield of our own, as PNG bytes.
std::string CoatOfArms() {
  // ARGB32 carries an alpha channel, so the area outside the shield stays transparent in the PNG.
  QImage image(170, 200, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image is saved.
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

// The one Escudo row, which SQL cannot carry: the picture goes in through the table component.
void SeedCoatOfArms() {
  // The table is declared after Build's connection is open and closed again before Build closes
  // that connection.
  TKMRTable table;
  table.SetDatabaseName(kSetupName);
  table.SetTableName("Escudo");
  table.Open();
  table.Append();
  table.FieldByName("nudo").SetAsInteger(1);
  table.FieldByName("brel").SetAsString(CoatOfArms());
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
  // Name, password and cipher are set before this call because the file is created from them.
  database.CreateDatabase();
  database.OpenConnection();
  RunSQLScript(kSetupName, std::string(SchoolSchemaScript()));
  SeedCoatOfArms();
  database.CloseConnection();
}

}  // namespace

bool CreateSchoolDatabase(const std::string& file) {
  // An existing file is never rebuilt or overwritten, whatever it contains.
  if (os::FileExists(file)) return false;
  // Outside the upload's "*.KMR" mask while it is incomplete.
  const std::string building = file + ".new";
  // Clears what an interrupted set-up left behind; removing a file that does not exist is no
  // error.
  std::filesystem::remove(building);
  try {
    Build(building);
  } catch (...) {
    std::filesystem::remove(building);
    throw;
  }
  // A nonzero result is the system's error code, kept in a variable so that the removal below
  // cannot change it before it is raised.
  if (const int error = os::ReplaceFileDurably(building, file)) {
    std::filesystem::remove(building);
    rtl::RaiseLastOSError(error);
  }
  return true;
}

}  // namespace program
