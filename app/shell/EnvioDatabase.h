// What the upload needs of the database: the school code, the connection (closed while the
// archive is written, so that the file is complete and not held open) and the users table that
// a failed connection opens. The database components implement it over the data module.
#pragma once

#include <string>

namespace shell {

class EnvioDatabase {
 public:
  virtual ~EnvioDatabase() = default;

  // The school code: `codigo` of the last row of
  // "select codigo from centro where codigo is not null and codigo<>""" (scratch query), or
  // empty when there is none.
  virtual std::string SchoolCode() = 0;
  // Connects (true) or disconnects (false) the database; disconnecting closes every dataset and
  // the file. Setting the state it already has does nothing.
  virtual void SetConnected(bool connected) = 0;
  // Closes the users table, gives it the database's name and opens it again (after a failed
  // connection to the server).
  virtual void ReopenUsers() = 0;
};

}  // namespace shell
