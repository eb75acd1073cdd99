/*
 * Holds the one registered main window as an unowned pointer, null at first.
 */
#include "app/foundation/mainwindow.h"

namespace tabrelle {
namespace {
IMainWindow* g_mainWindow = nullptr;
}

IMainWindow* MainWindow() { return g_mainWindow; }
void SetMainWindow(IMainWindow* window) { g_mainWindow = window; }

}  // namespace tabrelle
