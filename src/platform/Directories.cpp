/*
 * Resolves the application's three data directories. It starts from Qt's standard writable
 * locations and replaces any of them that a non-empty environment variable names.
 * environmentDirectories chains the two steps: platform defaults first, then the process
 * environment.
 */
#include "platform/Directories.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

namespace {

QString writable(QStandardPaths::StandardLocation location) {
  return QStandardPaths::writableLocation(location);
}

}  // namespace

Directories defaultDirectories() {
  Directories d;
  const QString shared = writable(QStandardPaths::GenericDataLocation);
  d.publicDir = QDir(shared).filePath(QStringLiteral("velmo"));
  // The application's private location depends on the application's name;
  // without one it would be the shared location itself.
  QString home = writable(QStandardPaths::AppDataLocation);
  // A missing private location, or one equal to the shared one, falls back to a subdirectory of
  // the shared location. This keeps home separate from the public directory.
  if (home.isEmpty() || QDir::cleanPath(home) == QDir::cleanPath(shared)) {
    home = QDir(shared).filePath(QStringLiteral("velmo-field"));
  }
  d.homeDir = home;
  d.documentsDir = writable(QStandardPaths::DocumentsLocation);
  // Falls back to the user's home directory when the platform reports no documents location.
  if (d.documentsDir.isEmpty()) d.documentsDir = QDir::homePath();
  return d;
}

Directories withEnvironment(Directories base, const QProcessEnvironment& environment) {
  // An unset or empty variable leaves the existing value in place.
  const auto take = [&environment](const char* variable, QString& target) {
    const QString value = environment.value(QString::fromLatin1(variable));
    if (!value.isEmpty()) target = value;
  };
  take(kPublicDirVariable, base.publicDir);
  take(kHomeDirVariable, base.homeDir);
  take(kDocumentsDirVariable, base.documentsDir);
  return base;
}

Directories environmentDirectories() {
  return withEnvironment(defaultDirectories(), QProcessEnvironment::systemEnvironment());
}

}  // namespace platform
