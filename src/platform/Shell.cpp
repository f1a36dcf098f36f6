/*
 * Lets callers swap in their own URL opener in place of the desktop services, and reports a
 * display label for the system and whether stderr is a terminal.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QSysInfo>

#include <cstdio>
#include <mutex>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace platform {

namespace {

struct Opener {
  std::mutex mutex;
  std::function<bool(const QUrl&)> open;
};

Opener& opener() {
  static Opener instance;
  return instance;
}

}  // namespace

bool openExternalUrl(const QUrl& url) {
  std::function<bool(const QUrl&)> open;
  {
    auto& o = opener();
    std::lock_guard lock(o.mutex);
    open = o.open;
  }
  if (open) return open(url);
  return QDesktopServices::openUrl(url);
}

void setExternalUrlOpener(std::function<bool(const QUrl&)> open) {
  auto& o = opener();
  std::lock_guard lock(o.mutex);
  o.open = std::move(open);
}

QString platformLabel() {
  QString system = QSysInfo::productType();
  if (system == u"windows") {
    system = QStringLiteral("Windows");
  } else if (system == u"android") {
    system = QStringLiteral("Android");
  } else if (system == u"macos" || system == u"osx") {
    system = QStringLiteral("macOS");
  } else {
    // For example, productType "osx" with a 64-bit word size gives "macOS 64"; an unlisted system
    // that is not Linux keeps its kernel type as the name.
    system = QSysInfo::kernelType() == u"linux" ? QStringLiteral("Linux") : QSysInfo::kernelType();
  }
  return system + u' ' + QString::number(QSysInfo::WordSize);
}

bool stderrIsTerminal() {
#ifdef Q_OS_WIN
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace platform
