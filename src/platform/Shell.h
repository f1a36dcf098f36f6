#pragma once
// The operating system's shell: opening a web address in the user's browser,
// and the name of the platform the program runs on.

#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

// Opens the address with the system's handler; false when none took it.
// The default hands it to the desktop services; tests install a recorder.
bool openExternalUrl(const QUrl& url);
void setExternalUrlOpener(std::function<bool(const QUrl&)> opener);

// The system and word size, as shown on the information screen:
// "Windows 64", "Android 64", "Linux 64", ...
QString platformLabel();

// True when the standard error stream is a terminal (a progress bar may be
// drawn there).
bool stderrIsTerminal();

}  // namespace platform
