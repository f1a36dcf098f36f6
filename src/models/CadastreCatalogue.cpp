/*
 * Empties repository items, turns stored model names into files inside the project directory, and
 * registers the cadastral areas of an opened object model in the catalogue. AddKatastr walks DATA
 * and then PARCELY of the object model. It reuses or creates one catalogue entry per area number.
 * It relies on CatalogueModelPath so that a superseded model file is deleted only when its name
 * stays inside the project directory. The class tables publish the repository's visibility, and
 * the item's name and emptiness, as properties.
 */
#include "models/CadastreCatalogue.h"

#include "framework/ClassBuilder.h"
#include "models/Cadastre.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmo {

void TVelmo01KRElement::SetEmpty(bool value) {
  // Writing false is ignored, so Empty then still reports whether children exist.
  if (!value) return;
  // The parcel model child's contents are freed before the item's own FreeAll takes its children
  // away.
  if (auto* model =
          dynamic_cast<Tgis_ParcelModel*>(FindElementClass(Tgis_ParcelModel::staticClass())))
    model->FreeAll();
  FreeAll();
}

QString CatalogueModelPath(const QString& projectDirectory, const QString& storedName) {
  QString name = storedName.trimmed();
  // Backslashes become slashes, so a name stored as "a\b.mdl" splits into the same parts on every
  // platform.
  name.replace(u'\\', u'/');
  if (name.isEmpty() || projectDirectory.isEmpty()) return {};
  // Absolute on any platform: a leading separator or a drive.
  if (name.startsWith(u'/') || name.contains(u':')) return {};
  // SkipEmptyParts collapses doubled separators: "a//b" gives the parts "a" and "b".
  const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    // Any ".." part rejects the whole name, even "a/../b", which would stay inside.
    if (part == u"..") return {};
  }
  if (parts.isEmpty()) return {};
  // The project directory is made absolute and cleaned, so the prefix test below compares like
  // with like.
  const QDir root(QDir::cleanPath(QFileInfo(projectDirectory).absoluteFilePath()));
  QString path = QDir::cleanPath(root.filePath(parts.join(u'/')));
  // The trailing slash keeps a sibling such as "/proj2" from passing as lying under the root
  // "/proj".
  if (!path.startsWith(root.path() + u'/')) return {};
  return path;
}

int AddKatastr(TEntity* objectModel, KatastrCatalogue& catalogue, const QString& sourcePath,
               const QString& modelFileName, const QString& projectDirectory) {
  // A missing object model, DATA or PARCELY returns 0 and leaves the catalogue untouched.
  if (objectModel == nullptr) return 0;
  auto* data = dynamic_cast<TEntity*>(objectModel->FindElementName(QStringLiteral("DATA")));
  if (data == nullptr) return 0;
  auto* parcels = dynamic_cast<TEntity*>(data->FindElementName(QStringLiteral("PARCELY")));
  if (parcels == nullptr) return 0;
  int registered = 0;
  for (TElement* e : parcels->Elements()) {
    auto* area = dynamic_cast<Tgis_Katastr*>(e);
    // Children of other types in PARCELY are skipped and not counted.
    if (area == nullptr) continue;
    TElement* entry = catalogue.GetKatastrInfo(area->FCislo);
    if (entry != nullptr) {
      const QString old = entry->GetPropertyStringByName(QStringLiteral("ProjectName"));
      // The comparison ignores case, so an entry already naming this model file in any letter case
      // keeps its file.
      if (old.compare(modelFileName, Qt::CaseInsensitive) != 0) {
        // A name leading out of the project directory is never deleted.
        const QString path = CatalogueModelPath(projectDirectory, old);
        if (!path.isEmpty() && QFileInfo(path).isFile()) QFile::remove(path);
      }
    } else {
      entry = catalogue.NewKatastrInfo();
      // When the catalogue cannot create an entry, the area is skipped and not counted.
      if (entry == nullptr) continue;
    }
    // Existing and new entries alike get all four properties rewritten, so a reused entry now
    // names this model and source.
    entry->SetPropertyLongIntByName(QStringLiteral("KatastrNumber"), area->FCislo);
    entry->SetPropertyStringByName(QStringLiteral("SourceTyp"), QStringLiteral("SHP"));
    entry->SetPropertyStringByName(QStringLiteral("SourcePath"), sourcePath);
    entry->SetPropertyStringByName(QStringLiteral("ProjectName"), modelFileName);
    ++registered;
  }
  return registered;
}

VELMO_DEFINE_CLASS(TVelmo01KatastrRepository, "e_KatastrModel", b) {
  b.prop("Visible", &TVelmo01KatastrRepository::FVisible, &TVelmo01KatastrRepository::FVisible);
}

VELMO_DEFINE_CLASS(TVelmo01KRElement, "e_KatastrModel", b) {
  b.prop("Nazev", &TVelmo01KRElement::FNazev, &TVelmo01KRElement::FNazev)
      .prop("Empty", &TVelmo01KRElement::GetEmpty, &TVelmo01KRElement::SetEmpty)
      .never();
}

}  // namespace velmo
