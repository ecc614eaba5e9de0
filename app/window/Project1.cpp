// Kurendo's entry point: fills the network library's fixed tables, names the
// application, creates the main window (whose creation handler reads
// konto.txt from the current directory, or ends the program when it is
// missing) and runs the window's message loop.
#include <clocale>

#include "app/window/Unit1.h"
#include "coders/IdCoderMIME.h"
#include "coders/IdCoderUUE.h"
#include "coders/IdCoderXXE.h"
#include "message/IdGlobal.h"
#include "platform/MessageProcessor.h"
#include "transport/IdComponent.h"

using namespace platform;

namespace {

// The network library's fixed tables, filled once before the window exists
// and only read afterwards, in this order: the decode tables of base64,
// uuencode and xxencode, the temporary folder, and the lock that guards the
// socket stack. (The part registries fill themselves at their first use.)
void InitializeLibraryTables() {
    InitializeIdCoderMIME();
    InitializeIdCoderUUE();
    InitializeIdCoderXXE();
    InitializeIdGlobal();
    StackLock();
}

}  // namespace

int main() {
    MarkMainThread();
    // The clock shows the time in the user's long time format.
    std::setlocale(LC_TIME, "");
    InitializeLibraryTables();
    Application->Initialize();
    Application->SetTitle("Poczta");
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
