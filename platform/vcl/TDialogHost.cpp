/*
 * Keeps one shared pointer to the installed host and falls back to a window-system host built when
 * it is first needed.
 */
#include "platform/vcl/TDialogHost.h"

#include "platform/vcl/TWindowDialogs.h"

namespace platform {

namespace {

TDialogHost* installed = nullptr;

}  // namespace

TDialogHost& DialogHost() {
    if (installed) return *installed;
    static TWindowDialogs windowDialogs;
    return windowDialogs;
}

void SetDialogHost(TDialogHost* host) { installed = host; }

TDialogHost* InstalledDialogHost() { return installed; }

}  // namespace platform
