/*
 * Derives every per-project file and directory from the public directory and the project file's
 * name, and creates the directories that must exist. CheckDirectories needs Project and UID set
 * beforehand; Clear empties them all again, and Layer builds a layer's file name from Root and
 * PurePrj.
 */
#include "app/ProjectPath.h"

#include <QDir>
#include <QFileInfo>

namespace velmo {

QString WithSeparator(const QString& directory) {
  QString d = QDir::toNativeSeparators(directory);
  if (!d.endsWith(QDir::separator())) d += QDir::separator();
  return d;
}

namespace {

QString Join(const QString& directory, const QString& name) {
  return QDir::toNativeSeparators(QDir(directory).filePath(name));
}

bool MakePath(const QString& directory, QString* error) {
  if (QDir().mkpath(directory)) return true;
  // Only the first directory that could not be made is reported.
  if (error != nullptr && error->isEmpty()) *error = directory;
  return false;
}

}  // namespace

bool TProjectPath::CheckDirectories(const QString& publicDir, QString* error) {
  System = Join(Join(publicDir, QStringLiteral("map")), QStringLiteral("system"));
  PurePrj = QFileInfo(Project).completeBaseName();
  // Example: public directory /p and project /x/Les.vpx give PurePrj Les and Root
  // /p/map/project/Les/, in native separators.
  Root = WithSeparator(
      Join(Join(Join(publicDir, QStringLiteral("map")), QStringLiteral("project")), PurePrj));
  bool ok = MakePath(Root, error);
  User = Root + PurePrj + QStringLiteral("_USER.vlm");
  CFG = Root + PurePrj + QStringLiteral(".cfg");
  UserLayers = Root + QStringLiteral("USERLAYERS_") + UID + QStringLiteral(".xml");
  UDSM = Root + QStringLiteral("UDSM_") + PurePrj + QStringLiteral(".vlm");
  Audio = WithSeparator(Root + QStringLiteral("audio"));
  Img = WithSeparator(Root + QStringLiteral("img"));
  Ico = WithSeparator(Root + QStringLiteral("ico"));
  maps = WithSeparator(Root + QStringLiteral("maps"));
  wmsoffline = WithSeparator(Root + QStringLiteral("wmsoffline"));
  // Ico and wmsoffline are made by whoever fills them.
  for (const QString* d : {&Audio, &Img, &maps}) ok = MakePath(*d, error) && ok;
  return ok;
}

void TProjectPath::Clear() {
  VeryOld = {};
  Old = {};
  for (QString* s : {&Project, &PurePrj, &Root, &CFG, &User, &UID, &UserLayers, &UDSM, &Audio, &Img,
                     &Ico, &maps, &wmsoffline, &System}) {
    s->clear();
  }
}

QString TProjectPath::Layer(const QString& layerName) {
  // With the example above, Layer("Cesty") is /p/map/project/Les/UDSML_Les_Cesty.vlm.
  return Root + QStringLiteral("UDSML_") + PurePrj + u'_' + layerName + QStringLiteral(".vlm");
}

}  // namespace velmo
