// The program's configuration: the passwords, the upload server's address and account, the
// support contact and the region's provinces with their school-code prefixes. The program has no
// configuration file, registry key or command-line option; these values are fixed here. The
// passwords, the server, the contact and the provinces are placeholders, to be given their real
// values for a release; the lengths of the passwords are the real ones. Tests point the server at
// their own (host and port).
#pragma once

#include <string>
#include <vector>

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

  // The region's nine provinces, in capitals and in alphabetical order (Windows-1252), as the
  // school record's province list offers them.
  std::vector<std::string> Provinces = {"ALBERQUE", "BRESCANA", "CORVELA", "DUR\xC1NTEZ", "ESQUIVA",
                                        "FONTARA", "LUNEDA", "MORL\xC1N", "TRESVIAL"};
  // The first two characters of every school code of the region, one per province, in the order
  // of Provinces.
  std::vector<std::string> SchoolCodePrefixes = {"03", "11", "17", "22", "28", "35", "41", "46", "50"};
};

// The program's one configuration.
TProgramConfig& ProgramConfig();
