// The program's configuration: the passwords, the upload server's address and account and the
// support contact. The program has no configuration file, registry key or command-line option;
// these values are fixed here. The passwords, the server and the contact are placeholders, to be
// given their real values for a release; the lengths of the passwords are the real ones. Tests
// point the server at their own (host and port).
#pragma once

#include <string>

struct TProgramConfig {
  // The database file's password (18 characters).
  std::string DatabasePassword = "DatabasePass-PH-18";

  // The SFTP server of the education department and the school's account on it.
  std::string SftpHost = "sftp.quorvelia.invalid";
  int SftpPort = 22;
  std::string SftpUser = "trebu_sftp";
  std::string SftpPassword = "Account-Password-PH-00025";  // 25 characters
  // The server key algorithms offered: RSA (this system's SSH library has no DSA).
  std::string SftpHostKeyAlgorithms = "rsa-sha2-512,rsa-sha2-256,ssh-rsa";
  // The name under which the server's key is kept in the key storage.
  std::string SftpHostKeyName = "morlenta";

  // The key storage's password (15 characters).
  std::string KeyStoragePassword = "KeyStore-PH-015";

  // The upload archive's password (24 characters).
  std::string ArchivePassword = "Archive-Password-PH-0024";

  // The address shown in the main window's status bar for questions about the program.
  std::string SupportAddress = "soporte@quorvelia.invalid";
};

// The program's one configuration.
TProgramConfig& ProgramConfig();
