// Started at logon by the autostart entry: works off the run-once list.
#include "platform/shell/runonce/runonce.h"
#include "platform/shell/shell.h"

int main() {
    shell::RunPendingRunOnce(shell::ProgramFolder());
    return 0;
}
