/*
 * Lists the cadastral parcels, parcel parts and owners under one stand of a model file, one
 * tab-separated line each. parcelsCommand loads the file, finds the forest model at the root or
 * among its children, looks up the stand and collects lines first from the stand's own parcel
 * group, then from each stand group lying on a different one. Once the file has loaded,
 * loaded.reset() runs before every return.
 */
#include "CadastreCommands.h"

#include "Output.h"

#include "framework/TextUtils.h"
#include "models/Cadastre.h"
#include "models/ForestModel.h"
#include "persistence/ModelFile.h"

#include <QFileInfo>

#include <cstdio>
#include <vector>

namespace velmo::cli {

namespace {

// The forest model of a data file: the root itself or one of its children.
Tgis_ForestModel* findForest(TElement* root) {
  // The root may itself be the forest model; otherwise only an entity root is searched, and any
  // other root gives null.
  if (auto* forest = dynamic_cast<Tgis_ForestModel*>(root)) return forest;
  auto* entity = dynamic_cast<TEntity*>(root);
  return entity != nullptr ? dynamic_cast<Tgis_ForestModel*>(
                                 entity->FindElementClass(Tgis_ForestModel::staticClass()))
                           : nullptr;
}

QString ownerText(Tgis_KatastralElement& e) {
  Tgis_Majitel* owner = e.GetMajitel();
  // Without an owner the line gets owner number 0 and an empty name, so it still has seven
  // columns.
  if (owner == nullptr) return QStringLiteral("0\t");
  return owner->FCislo + u'\t' + owner->GetFullName().trimmed();
}

// One line: area code and name, group number, stand group ("-" for the
// whole stand), parcel or part, sheet, owner number and name.
QString line(Tgis_SkupinaParcel& group, const QString& psk, const QString& parcel, int32_t lv,
             Tgis_KatastralElement& owned) {
  // Columns: area code, area name, group number, stand group, parcel, sheet, then the two owner
  // columns.
  return QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\n")
      .arg(group.GetKU_KOD())
      .arg(group.GetKU_Nazev())
      .arg(group.FCislo)
      .arg(psk.isEmpty() ? QStringLiteral("-") : psk, parcel)
      .arg(lv)
      .arg(ownerText(owned));
}

QString groupLines(Tgis_SkupinaParcel& group, const QString& psk) {
  QString out;
  // Parcels come first, then parcel parts; elements of other classes in either list are passed
  // over.
  if (Tgis_Parcely* parcels = group.GetParcely()) {
    for (TElement* e : parcels->Elements()) {
      if (auto* parcel = dynamic_cast<Tgis_Parcela*>(e))
        out += line(group, psk, parcel->GetName(), parcel->FLV, *parcel);
    }
  }
  if (Tgis_ParCasti* parts = group.GetParCasti()) {
    for (TElement* e : parts->Elements()) {
      if (auto* part = dynamic_cast<Tgis_ParcelaCast*>(e))
        out += line(group, psk, part->GetName(), part->GetLV(), *part);
    }
  }
  // A group without parcels still says where the stand lies.
  if (out.isEmpty()) out = line(group, psk, QStringLiteral("-"), 0, group);
  return out;
}

}  // namespace

int parcelsCommand(const QStringList& args) {
  if (args.size() != 4) return usageError(QStringLiteral("parcels needs FILE ODD DIL POR"));
  const QString& path = args[0];
  const auto odd = parseInt64(args[1]);
  // Checked before the file is loaded, so a bad number costs no load.
  if (!odd || *odd < 0 || *odd > 32767)
    return usageError(QStringLiteral("parcels: ODD is a compartment number, 0 to 32767"));
  if (!QFileInfo::exists(path)) {
    printError(QStringLiteral("%1: no such file").arg(path));
    return 1;
  }
  ModelLoadResult loaded = LoadModelFile(path);
  for (const QString& w : loaded.warnings)
    std::fprintf(stderr, "warning: %s\n", w.toUtf8().constData());
  if (!loaded.ok()) {
    printError(QStringLiteral("%1: %2").arg(path, describeLoadError(loaded)));
    return 1;
  }
  Tgis_ForestModel* forest = findForest(loaded.root.get());
  if (forest == nullptr) {
    printError(QStringLiteral("%1: holds no forest model").arg(path));
    loaded.reset();
    return 1;
  }
  Tgis_Porost* stand = nullptr;
  Tgis_LHC* unit = forest->FirstLHC();
  // The stand is looked up only when the unit, compartment and sub-compartment lookups all return
  // non-null; any failing step leaves stand null and gives exit status 3.
  if (unit != nullptr && forest->GetLHCCislo(unit->FCislo) != nullptr &&
      forest->GetOddeleniCislo(static_cast<int32_t>(*odd)) != nullptr &&
      forest->GetDilecName(args[2]) != nullptr)
    stand = forest->GetPorostName(args[3]);
  if (stand == nullptr) {
    printError(QStringLiteral("stand %1%2%3 not found in %4").arg(args[1], args[2], args[3], path));
    loaded.reset();
    return 3;
  }
  // The stand's parcel group, then those its groups lie on individually.
  QString out;
  auto* standGroup = dynamic_cast<Tgis_SkupinaParcel*>(stand->GetSkupinaParcel());
  if (standGroup != nullptr) out += groupLines(*standGroup, QString());
  for (TElement* m : stand->Members()) {
    auto* group = dynamic_cast<Tgis_PorostniSkupina*>(m);
    if (group == nullptr) continue;
    // A group reads its stand's parcel group unless it lies on one of its own.
    auto* own = dynamic_cast<Tgis_SkupinaParcel*>(group->GetSkupinaParcel());
    // Comparing with standGroup keeps a group that reads the stand's parcel group from repeating
    // the lines already printed under "-".
    if (own != nullptr && own != standGroup) out += groupLines(*own, group->GetName());
  }
  // The model is released before printing; out holds only its own text.
  loaded.reset();
  // A stand whose parcel groups yield no lines at all is reported with exit status 3.
  if (out.isEmpty()) {
    printError(
        QStringLiteral("stand %1%2%3 lies on no parcel group").arg(args[1], args[2], args[3]));
    return 3;
  }
  printOut(out);
  return 0;
}

}  // namespace velmo::cli
