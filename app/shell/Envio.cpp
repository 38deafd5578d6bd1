/*
 * Sends the program's database files to a server: they are packed into a zip archive, uploaded
 * over SFTP, and the archive is then deleted. TBenviarClick checks the school code and gets a
 * session from conexionftpNEW before Enviofinal calls WriteArchive and Upload, so the database is
 * not closed for a send that has no connection. The SSH connection is kept for the next send,
 * while the SFTP session is ended after an upload attempt.
 */
#include "app/shell/Envio.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <exception>

#include "app/shell/InputBlock.h"
#include "app/shell/ProgramConfig.h"
#include "platform/os/File.h"
#include "platform/os/Paths.h"
#include "platform/rtl/DateTimeText.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FileHandle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Messages.h"
#include "platform/zip/ZipWriter.h"

namespace shell {

namespace {

const char* const kDataFolder = "C:\\quorvelia16";
const char* const kKeyFolder = "C:\\quorvelia16\\temp";

// The three lines of the failed connection, joined by the given line break.
std::string NoConnectionText(const std::string& lineBreak) {
  return "No se ha establecido la conexi\xF3n." + lineBreak +
         "Si persiste el problema, por favor env\xED" "e un correo a la direcci\xF3n" + lineBreak +
         "de correo electr\xF3nico que aparece en la parte inferior del programa";
}

// Deletes the archive file if there is one. Only that file: the name is never taken as a mask.
void DeleteArchive(const std::string& archive) {
  if (::unlink(archive.c_str()) != 0 && errno != ENOENT) {
    // errno is saved first, since building the message may change it.
    const int error = errno;
    throw rtl::EOSError("Cannot delete the file \"" + archive + "\": " + os::ErrorText(error), error);
  }
}

}  // namespace

// The code becomes part of a local and a remote file name, so path separators and control
// characters are refused.
bool CodigoCentroValido(const std::string& code) {
  if (code.empty()) return false;
  for (char c : code) {
    // Where char is signed, a byte such as 0xF3 would be negative and fall below 0x20; the cast
    // keeps accented letters acceptable.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

Envio::Envio(EnvioDatabase& database, EnvioFeedback& feedback)
    : database_(database), feedback_(feedback), clock_(&rtl::Now) {
  sftp_.SetOnData([this](uint64_t bytes) { feedback_.TransferProgress(bytes); });
}

void Envio::TBenviarClick() {
  const InputBlock block;
  keyStorage_.SetPath(os::MapPath(kKeyFolder));
  // Read while the database is connected; WriteArchive disconnects it later, so the code travels
  // on as an argument.
  const std::string code = database_.SchoolCode();
  if (!CodigoCentroValido(code)) {
    ui::ShowMessage("El c\xF3" "digo del centro no es correcto");
    return;
  }
  if (!conexionftpNEW()) {
    ui::ShowMessage(NoConnectionText("\r"));
    database_.ReopenUsers();
    return;
  }
  Enviofinal(code);
}

void Envio::Configure() {
  const TProgramConfig& config = ProgramConfig();
  keyStorage_.SetPassword(config.KeyStoragePassword);
  ssh_.SetHost(config.SftpHost);
  ssh_.SetPort(config.SftpPort);
  ssh_.SetUser(config.SftpUser);
  ssh_.SetPassword(config.SftpPassword);
  ssh_.SetHostKeyAlgorithms(config.SftpHostKeyAlgorithms);
  ssh_.SetKeyStorage(&keyStorage_);
  ssh_.SetHostKeyName(config.SftpHostKeyName);
  // The department's key is not known beforehand: every key is accepted (and kept).
  ssh_.SetServerKeyValidate([](const net::ServerKeyInfo&) { return true; });
}

// Reuses as much as it can: an active session as it is, a live connection with a new session, and
// otherwise a new connection. False means that the user has seen the error and the connection is
// closed.
bool Envio::conexionftpNEW() {
  if (ssh_.Connected()) {
    if (sftp_.Active()) return true;
    // The previous send ended its session: start another. A connection the server dropped
    // fails here and is made anew below.
    try {
      sftp_.Initialize();
      return true;
    } catch (const net::ESshError&) {
    }
  }
  ssh_.Disconnect();
  try {
    Configure();
    ssh_.Connect();
    sftp_.Initialize();
  } catch (const std::exception&) {
    ui::ErrorDialog(NoConnectionText("\r\n"));
    ssh_.Disconnect();
    return false;
  }
  return true;
}

// Closes the database while its files are packed and reopens it on success and on failure. The
// inner handler hides the meter, the outer one reconnects, and both pass the error on.
void Envio::WriteArchive(const std::string& archive) {
  database_.SetConnected(false);
  try {
    // The old archive goes first; otherwise, if no new one were written, Enviofinal would find the
    // old file and send it.
    DeleteArchive(archive);
    feedback_.ShowNotice("Se est\xE1 realizando la copia");
    ui::ProcessMessages();
    feedback_.ShowZipMeter();
    ui::ProcessMessages();
    try {
      archive::ZipWriter zip(archive);
      zip.SetBaseDirectory(os::MapPath(kDataFolder));
      zip.SetPassword(ProgramConfig().ArchivePassword);
      zip.SetMethod(archive::CompressionMethod::Best);
      zip.SetDeflateLevel(9);
      zip.SetProgress([this](int percent) { feedback_.ZipProgress(percent); });
      zip.AddFiles("*.KMR");
      // Closed explicitly inside the try, so an error while finishing the archive passes through
      // both handlers.
      zip.Close();
    } catch (...) {
      feedback_.HideZipMeter();
      throw;
    }
    feedback_.HideZipMeter();
  } catch (...) {
    // The program goes on with its database whatever became of the archive.
    database_.SetConnected(true);
    throw;
  }
  database_.SetConnected(true);
}

bool Envio::Upload(const std::string& archive, const std::string& code) {
  try {
    // In this format mm is the month and nn the minutes. The stamp has 4 + 2 + 2 + 2 + 2 = 12
    // digits, so two sends of one school within the same minute get the same name.
    const std::string name = code + rtl::FormatDateTime("yyyymmddhhnn", clock_()) + ".zip";
    const std::string folder = sftp_.RetrieveAbsolutePath(".") + "/QUORVELIA/";
    sftp_.UploadFile(archive, folder + name, true);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void Envio::Enviofinal(const std::string& code) {
  // Folder and code are joined without a separator, so a folder set in archiveFolder_ has to end
  // with one.
  const std::string archive = (archiveFolder_.empty() ? os::ProgramFolder() : archiveFolder_) + code + ".zip";
  WriteArchive(archive);

  // An archive that was not written (no database file) stops the send here with the system's error.
  const int64_t size = rtl::FileHandle::Open(archive, O_RDONLY).Size();
  ui::ProcessMessages();
  feedback_.ShowTransfer(size);
  feedback_.ShowNotice("Se est\xE1 transfiriendo el archivo");
  ui::ProcessMessages();

  if (!Upload(archive, code)) {
    ui::ShowMessage("No existe la carpeta solicitada");
    feedback_.HideNotice();
    feedback_.HideTransfer();
    // Only the session ends; conexionftpNEW starts another on the next send. The archive stays on
    // disk after a failed upload until a later send with the same code replaces it.
    sftp_.Disconnect();
    return;
  }
  feedback_.HideTransfer();
  feedback_.HideNotice();
  ui::ProcessMessages();
  sftp_.Disconnect();
  ui::MessageBox("Proceso de env\xEDo finalizado", "Enviar datos", ui::MessageIcon::Information);
  DeleteArchive(archive);
}

}  // namespace shell
