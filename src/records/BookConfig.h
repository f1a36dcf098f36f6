#pragma once
// Where the plan databases are: the directory kept in the small XML file
// "miniTarvonConf.xml" in the user's home directory (root element "root",
// its child "DBPath" holding the directory).

#include "records/ManagementBook.h"

#include <QString>
#include <vector>

namespace velmo {

class TKonfiguraceHK {
 public:
  static QString JmenoSouboru() { return QStringLiteral("miniTarvonConf.xml"); }
  // The directory of the databases; "\" when the file is missing or holds
  // none.
  static QString CestaDB(const QString& configFile);
  // Writes the directory into the file: an existing document keeps all else
  // it holds, a missing or unreadable one is created anew. The file is
  // replaced only once written whole. false with the reason on failure.
  static bool UlozCestuDB(const QString& configFile, const QString& directory,
                          QString* error = nullptr);
};

// A project opened: remember its directory as the database directory and
// list the unit databases found there.
std::vector<THKJednotka> OnSelectDir(const QString& homeDirectory, const QString& directory,
                                     QString* error = nullptr);

}  // namespace velmo
