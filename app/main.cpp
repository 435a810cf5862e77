// The program's entry: the application shell's three calls.
#include "Unit1.h"
#include "toolkit/application.h"

int main() {
  return tk::RunProgram(
      [] {
        tk::Application->Initialize();
        tk::Application->CreateForm(Form1);
        tk::Application->Run();
      },
      {.backendVariable = "HOVER_BACKEND"});
}
