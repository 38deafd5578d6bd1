/*
 * Turns a cursor's numeric result code into an exception whose message and stored text come from
 * the same lookup, TextOf. CheckEngineResult lets 0 pass, while RaiseEngineError throws for
 * whatever code it is given.
 */
#include "engine/sql/components/KMREngineError.h"

#include <string>

std::string EKMREngineError::TextOf(int32_t errorCode, const std::string& cursorText) {
  switch (errorCode) {
    case -1: return "Error adding record";
    case -2: return "Error updating record";
    case -3: return "Error deleting record";
    case -4: return "Error updating record - record was modified by other process";
    case -5: return "Error deleting record - record was modified by other process";
    case -6: return "Error updating record - record was deleted by other process";
    case -7: return "Error deleting record - record was deleted by other process";
    case -8: return cursorText;
    case -9: return "Cannot update record in temporary mode";
    case -10: return "Cannot delete record in temporary mode";
    case -11: return "Cannot cancel operation in temporary mode";
    case -12: return "Record is locked";
    case -13: return "Table is locked";
    // An unknown code is no failure here; the exception still carries its number.
    default: return {};
  }
}

// The text is looked up twice because the base class is built before errorText_ exists. Code -12
// ends the message with "# -12 Record is locked".
EKMREngineError::EKMREngineError(int32_t errorCode, const std::string& text)
    : db::EDatabaseError("Kenmora Engine Error # " + std::to_string(errorCode) + " " + TextOf(errorCode, text)),
      errorCode_(errorCode),
      errorText_(TextOf(errorCode, text)) {}

void RaiseEngineError(int32_t errorCode, const std::string& text) { throw EKMREngineError(errorCode, text); }

void CheckEngineResult(int32_t errorCode, const std::string& text) {
  // Positive codes raise as well as negative ones.
  if (errorCode != 0) RaiseEngineError(errorCode, text);
}
