// The upload of the results: the school's database files ("C:\quorvelia16\*.KMR") packed into
// an archive encrypted under the archive password, "<program folder>/<school code>.zip", and
// uploaded by SFTP into "QUORVELIA" below the account's current folder on the department's
// server as the school code, the date and minute of the send (yyyymmddhhnn, local time, from
// one clock reading) and ".zip". Every server key is accepted and kept in the key storage
// "C:\quorvelia16\temp" under the configured host key name. The settings come from
// ProgramConfig() at each connection.
//
// A send runs, in order: the key folder; the school code (none, or one with "/", "\" or a
// control character: "El código del centro no es correcto", nothing else happens); the
// connection unless connected (an SFTP session is started whenever none is active, a dropped
// connection is made anew; a failure shows the error dialog and the plain message and nothing is
// zipped); the database disconnected; an old archive deleted; the archive written; the database
// connected again (also when writing failed); the upload; the SFTP session ended; "Proceso de
// envío finalizado" and the archive deleted. A failed upload shows "No existe la carpeta
// solicitada" and keeps the archive. Input to the program's windows is held back for the whole
// send. The database file is only read. The SSH connection stays up between sends.
#pragma once

#include <functional>
#include <string>

#include "app/shell/EnvioDatabase.h"
#include "app/shell/EnvioFeedback.h"
#include "platform/net/KeyStorage.h"
#include "platform/net/SftpClient.h"
#include "platform/net/SshClient.h"
#include "platform/rtl/DateTime.h"

namespace shell {

// False for an empty code and for one that cannot name a file: with "/", "\" or a control
// character.
bool CodigoCentroValido(const std::string& code);

class Envio {
 public:
  // The database and the feedback controls outlive the object.
  Envio(EnvioDatabase& database, EnvioFeedback& feedback);

  // The clock the remote name is read from (rtl::Now by default).
  void SetClock(std::function<rtl::TDateTime()> clock) { clock_ = std::move(clock); }
  // The folder the archive is written in, ending in "/" (the program's folder by default).
  void SetArchiveFolder(std::string folder) { archiveFolder_ = std::move(folder); }

  // The send (the toolbar's "Enviar").
  void TBenviarClick();

  // Makes sure the client is connected with an SFTP session; false (after the error dialog)
  // when the server cannot be reached.
  bool conexionftpNEW();
  // Writes the archive of the school and uploads it.
  void Enviofinal(const std::string& code);

  const net::SshClient& Ssh() const { return ssh_; }
  const net::SftpClient& Sftp() const { return sftp_; }

 private:
  void Configure();
  // The archive written; the database is disconnected meanwhile.
  void WriteArchive(const std::string& archive);
  // Uploads the archive; false when any step failed.
  bool Upload(const std::string& archive, const std::string& code);

  EnvioDatabase& database_;
  EnvioFeedback& feedback_;
  std::function<rtl::TDateTime()> clock_;
  std::string archiveFolder_;
  net::FileKeyStorage keyStorage_;
  net::SshClient ssh_;
  net::SftpClient sftp_{ssh_};
};

}  // namespace shell
