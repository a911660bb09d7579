// Tavorin: the application object creates the main window; the window system's message loop
// runs until it closes.
#include "shell/ui/TavorinApp.h"

wxIMPLEMENT_APP(CTavorin7App);
