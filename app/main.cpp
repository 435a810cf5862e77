// The program's entry: the application shell's three calls.
#include "toolkit/application.h"
#include "ui/Unit1.h"

int main() {
  return tk::RunProgram(
      [] {
        tk::Application->Initialize();
        tk::Application->CreateForm(Form1);
        tk::Application->Run();
      },
      {.backendVariable = "HOVER_BACKEND"});
}
