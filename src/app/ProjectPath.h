#pragma once
// The paths of the project that is open: one set for the whole program,
// cleared and computed again each time a project opens.

#include <QString>

namespace velmo {

class TProjectPath {
 public:
  // The paths of an older storage generation: routes, notes and user layers
  // beside the project file (prj) and in the public directory (Alt).
  struct TOldPathSet {
    QString Routes;
    QString Notes;
    QString User;
  };
  struct TOldPaths {
    TOldPathSet prj;
    TOldPathSet Alt;
  };

  static inline TOldPaths VeryOld;
  static inline TOldPaths Old;
  static inline QString Project;  // the project file, full path
  static inline QString PurePrj;  // its name without directory and extension
  static inline QString Root;     // public/map/project/<name>/
  static inline QString CFG;      // the project's INI file
  static inline QString User;     // <Root><name>_USER.vlm
  static inline QString UID;      // the user identifier
  static inline QString UserLayers;
  static inline QString UDSM;
  static inline QString Audio;
  static inline QString Img;
  static inline QString Ico;
  static inline QString maps;
  static inline QString wmsoffline;
  static inline QString System;  // public/map/system, without a separator

  // Computes every path from Project and UID under the public directory and
  // creates Root, Audio, Img and maps with their missing parents. False,
  // with the directory that could not be made in error, when one cannot be
  // created; the paths are computed all the same.
  static bool CheckDirectories(const QString& publicDir, QString* error = nullptr);
  // Empties every string.
  static void Clear();
  // The file of one user layer: <Root>UDSML_<name>_<layer>.vlm.
  static QString Layer(const QString& layerName);
};

// A directory path with the platform's separator at its end.
QString WithSeparator(const QString& directory);

}  // namespace velmo
