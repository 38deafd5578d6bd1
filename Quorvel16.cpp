// The program's entry point.
#include "app/program/Datos.h"
#include "app/program/RunProgram.h"
#include "engine/sql/components/KMRMain.h"

int main(int argc, char** argv) {
  // Declared before RunProgram is called, so it is destroyed only after RunProgram returns.
  TKMRMainScope engine;
  return program::RunProgram(argc, argv, [] { return std::make_unique<program::TDMdatos>(); });
}
