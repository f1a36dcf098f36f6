#pragma once
// The three data directories of the field application: the public (shared,
// user-visible) directory with the device settings, system models and the
// projects' working directories; the home (private application-data)
// directory with the list of known projects; the documents directory with
// the volume tables.
//
// The platform decides where they are; the environment (VELMO_PUBLIC_DIR,
// VELMO_HOME_DIR, VELMO_DOCUMENTS_DIR) and then the program's options may
// move each of them, so tests and the demo never touch a user's real data.

#include <QProcessEnvironment>
#include <QString>

namespace platform {

struct Directories {
  QString publicDir;
  QString homeDir;
  QString documentsDir;
};

inline constexpr const char* kPublicDirVariable = "VELMO_PUBLIC_DIR";
inline constexpr const char* kHomeDirVariable = "VELMO_HOME_DIR";
inline constexpr const char* kDocumentsDirVariable = "VELMO_DOCUMENTS_DIR";

// Where the platform keeps them: on Linux ~/.local/share/velmo (public),
// the application's own data location (home) and the user's documents.
Directories defaultDirectories();

// base with every directory the environment names (non-empty variables)
// replaced.
Directories withEnvironment(Directories base, const QProcessEnvironment& environment);

// The platform defaults overridden by the process environment.
Directories environmentDirectories();

}  // namespace platform
