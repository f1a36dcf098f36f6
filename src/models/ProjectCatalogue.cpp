/*
 * Implements the project records, the catalogue of forest-management-unit and cadastral-area
 * entries, the attribute type text conversions and the class tables that publish each type's
 * fields by name. TVelmo01Projects reaches its two containers through GetLHCs and GetKatastrs,
 * which create them on first use, so every lookup and every New call goes through them. AddProject
 * appends a fresh entry, fills it from the first unit in the object model and then removes one
 * older entry of the same unit and year. The entry setters keep each entry's name in step with its
 * key, and the class tables send the key properties through those setters.
 */
#include "models/ProjectCatalogue.h"

#include "framework/ClassBuilder.h"
#include "framework/TextUtils.h"
#include "framework/World.h"
#include "models/ForestUnits.h"

#include <QDir>
#include <QFileInfo>

namespace velmo {

// ---- projects -----------------------------------------------------------------------

void TVELMOLHCProject::SetModified(bool value) {
  // Any call clears FLastChangesExported, even SetModified(false).
  FModified = value;
  FLastChangesExported = false;
}

QString TVELMOLHCProject::GetDataFileName() const {
  // Only the data directory is made absolute here. CheckBackSlash adjusts the copy in place, and
  // the name is then appended with no separator added by this method.
  QString directory = GetAbsolutePath(FDataDirectory);
  CheckBackSlash(directory);
  return directory + GetName() + QStringLiteral(".vlm");
}

bool TVELMOLHCProject::GetDataFileExists() const {
  // isFile is false both for a missing path and for a directory of that name.
  return QFileInfo(GetDataFileName()).isFile();
}

bool TVELMOLHCProject::GetExternalDataExists() const {
  // Unlike the data directory, this one is used as stored, so a relative value resolves against
  // the process's current directory.
  QString directory = FExternalDataDirectory;
  CheckBackSlash(directory);
  // The check passes only when DET.BLK is a directory; a plain file of that name does not count.
  return QFileInfo(directory + QStringLiteral("DET.BLK")).isDir();
}

// ---- catalogue entries --------------------------------------------------------------

void TVelmo01LHCInfo::SetLHCNumber(int32_t number) {
  // The number is stored before Rename runs, so the name uses the new number with the year already
  // stored. For example, 12 with year 2021 gives "12_2021".
  FLHCNumber = number;
  Rename();
}

// With number 12, year 0 or -5 gives "12" and year 2021 gives "12_2021".
void TVelmo01LHCInfo::SetLHCYear(int32_t year) {
  FLHCYear = year;
  Rename();
}

void TVelmo01LHCInfo::Rename() {
  // Both fields are read on every call, so whichever setter runs last decides the final name.
  SetName(FLHCYear <= 0 ? QString::number(FLHCNumber)
                        : QString::number(FLHCNumber) + u'_' + QString::number(FLHCYear));
}

void TVelmo01KatastrInfo::SetKatastrNumber(int32_t number) {
  FKatastrNumber = number;
  // The name is the decimal number, for example 650 gives "650". Assigning FKatastrNumber directly
  // leaves the name unchanged.
  SetName(QString::number(number));
}

// ---- the catalogue ------------------------------------------------------------------

namespace {

template <class T>
T* FindOrAppend(TEntity& owner) {
  // A container already present is reused, so repeated calls never add a second container of the
  // same class.
  if (auto* found = dynamic_cast<T*>(owner.FindElementClass(T::staticClass()))) return found;
  // The new container goes to AddElement, and the pointer it returns is handed back.
  auto* made = owner.AddElement(Create<T>());
  return made;
}

}  // namespace

TVelmo01LHCEntity* TVelmo01Projects::GetLHCs() {
  // Even a read has a side effect: on a catalogue with no containers it appends one. This includes
  // reads through the "LHCs" property.
  return FindOrAppend<TVelmo01LHCEntity>(*this);
}

TVelmo01KatastrEntity* TVelmo01Projects::GetKatastrs() {
  return FindOrAppend<TVelmo01KatastrEntity>(*this);
}

TVelmo01LHCInfo* TVelmo01Projects::GetLHCInfo(int32_t number, int32_t year, bool strict) {
  TVelmo01LHCInfo* withoutYear = nullptr;
  // With entries (12, 0) and (12, 2020), asking (12, 2021) non-strict finds no year match and
  // returns (12, 0). Asking (12, 0) returns whichever entry of number 12 comes first. Asking (12,
  // 0) strict returns only (12, 0).
  for (TElement* e : GetLHCs()->Elements()) {
    auto* info = dynamic_cast<TVelmo01LHCInfo*>(e);
    // Children of other classes are skipped.
    if (info == nullptr || info->FLHCNumber != number) continue;
    if (strict) {
      if (info->FLHCYear == year) return info;
      continue;
    }
    if (year == 0 || info->FLHCYear == year) return info;
    // This is overwritten on each yearless match, which is why the last one wins.
    if (info->FLHCYear == 0) withoutYear = info;
  }
  return strict ? nullptr : withoutYear;
}

TVelmo01KatastrInfo* TVelmo01Projects::GetKatastrInfo(int32_t number) {
  // The first entry of the number wins, so any later duplicates cannot be reached through this
  // lookup.
  for (TElement* e : GetKatastrs()->Elements()) {
    auto* info = dynamic_cast<TVelmo01KatastrInfo*>(e);
    if (info != nullptr && info->FKatastrNumber == number) return info;
  }
  return nullptr;
}

TVelmo01LHCInfo* TVelmo01Projects::NewLHCInfo() {
  // The raw pointer is taken before the move because the owning pointer is empty afterwards. The
  // entry keeps number 0 and year 0 until its setters run.
  auto infoOwned = Create<TVelmo01LHCInfo>();
  auto* info = infoOwned.get();
  GetLHCs()->AddElement(std::move(infoOwned));
  return info;
}

TVelmo01KatastrInfo* TVelmo01Projects::NewKatastrInfo() {
  auto infoOwned = Create<TVelmo01KatastrInfo>();
  auto* info = infoOwned.get();
  GetKatastrs()->AddElement(std::move(infoOwned));
  return info;
}

void TVelmo01Projects::AddProject(TVELMOLHCProject* project, QString& output, bool userDataSplitted,
                                  const QString& dataProfileName) {
  // Without a world, the overload gets a null model and returns after only adding an empty entry.
  TWorld* world = World();
  AddProject(world != nullptr ? world->GetObjectModel() : nullptr, project, output,
             userDataSplitted, dataProfileName);
}

void TVelmo01Projects::AddProject(TEntity* objectModel, TVELMOLHCProject* project, QString& output,
                                  bool userDataSplitted, const QString& dataProfileName) {
  output.clear();
  // The entry is appended before any check, so every early return below leaves an entry with
  // number 0 and year 0 in the catalogue.
  TVelmo01LHCInfo* entry = NewLHCInfo();
  if (project == nullptr || objectModel == nullptr) return;
  auto* data = dynamic_cast<TEntity*>(objectModel->FindElementName(QStringLiteral("DATA")));
  if (data == nullptr) return;
  auto* units = dynamic_cast<TEntity*>(data->FindElementName(QStringLiteral("LHC")));
  if (units == nullptr) return;
  auto* lhc = dynamic_cast<Tgis_LHC*>(units->FindElementClass(Tgis_LHC::staticClass()));
  if (lhc == nullptr) return;
  // Until SetLHCYear runs, the entry is named by the number alone.
  entry->SetLHCNumber(lhc->FCislo);
  // A unit named "Abc" with FROK 2020 gives the project the name "LHP_Abc_2020".
  project->SetName(QStringLiteral("LHP_") + lhc->GetName() + u'_' + QString::number(lhc->FROK));
  project->FYear = lhc->FROK;
  // The project's comment text is what ends up in the entry's source type.
  entry->FSourceTyp = project->FComment;
  entry->FSourcePath = project->FExternalDataDirectory;
  // This runs after the rename, so the entry stores the new "LHP_" name.
  entry->FProjectName = project->GetName();
  entry->SetLHCYear(project->FYear);
  entry->FUserDataSplitted = userDataSplitted;
  entry->FUserDataUUIDExists = true;
  entry->FDataProfileName = dataProfileName;
  // The new entry is last and has exactly this number and year, so the non-strict lookup returns
  // either an earlier entry of the same key or the new entry itself. An older yearless entry is
  // not chosen when the year is nonzero. With FROK 0, the first entry of the number with any year
  // is chosen. At most one older entry is freed per call.
  TVelmo01LHCInfo* older = GetLHCInfo(lhc->FCislo, lhc->FROK);
  if (older != nullptr && older != entry) GetLHCs()->FreeElement(older);
}

// ---- layer descriptions -------------------------------------------------------------

TVelmo01PropertiesInfo* TVelmo01UserLayerInfo::GetPropertiesInfo(const QString& kind) {
  for (TElement* e : Elements()) {
    // The comparison is exact and case-sensitive, and the first match wins.
    auto* info = dynamic_cast<TVelmo01PropertiesInfo*>(e);
    if (info != nullptr && info->GetName() == kind) return info;
  }
  return nullptr;
}

const EnumType& velmo01TypeEnum() {
  // The static is built once, on the first call. Its names follow the declaration order of
  // TVelmo01Type.
  static const EnumType type{
      QStringLiteral("TVelmo01Type"),
      {QStringLiteral("otUnknown"), QStringLiteral("otInteger"), QStringLiteral("otBoolean"),
       QStringLiteral("otFloat"), QStringLiteral("otString"), QStringLiteral("otDateTime")}};
  return type;
}

QString TVelmo01Property::GetTypeString() const {
  // A stored value outside the listed enumerators also falls through to "Unknown".
  switch (FTypekind) {
    case TVelmo01Type::otInteger:
      return QStringLiteral("integer");
    case TVelmo01Type::otBoolean:
      return QStringLiteral("boolean");
    case TVelmo01Type::otFloat:
      return QStringLiteral("float");
    case TVelmo01Type::otString:
      return QStringLiteral("string");
    case TVelmo01Type::otDateTime:
      return QStringLiteral("datetime");
    case TVelmo01Type::otUnknown:
      break;
  }
  // Every result round-trips through SetTypeString: "datetime" reads 'D', and "Unknown" reads 'U',
  // which maps back to otUnknown.
  return QStringLiteral("Unknown");
}

void TVelmo01Property::SetTypeString(const QString& text) {
  // An empty text yields '\0', which lands in the default case. For example, "float" selects
  // otFloat, while "text" reads 'T' and becomes otUnknown.
  const char16_t first = text.isEmpty() ? u'\0' : text.at(0).toUpper().unicode();
  switch (first) {
    case u'B':
      FTypekind = TVelmo01Type::otBoolean;
      break;
    case u'D':
      FTypekind = TVelmo01Type::otDateTime;
      break;
    case u'F':
      FTypekind = TVelmo01Type::otFloat;
      break;
    case u'I':
      FTypekind = TVelmo01Type::otInteger;
      break;
    case u'S':
      FTypekind = TVelmo01Type::otString;
      break;
    default:
      FTypekind = TVelmo01Type::otUnknown;
      break;
  }
}

// ---- class tables -------------------------------------------------------------------

VELMO_DEFINE_CLASS(TVelmoProject, "e_Velmo01Projects", b) {
  // Each prop pairs a published name with a getter and a setter; here both are the same field.
  b.prop("Author", &TVelmoProject::FAuthor, &TVelmoProject::FAuthor)
      .prop("Comment", &TVelmoProject::FComment, &TVelmoProject::FComment);
}

VELMO_DEFINE_CLASS(TVELMOLHCProject, "e_Velmo01Projects", b) {
  using P = TVELMOLHCProject;
  // Assigning Modified through this table runs SetModified, so it also clears LastChangesExported.
  // The three computed properties have no setter.
  b.prop("Year", &P::FYear, &P::FYear)
      .prop("DataDirectory", &P::FDataDirectory, &P::FDataDirectory)
      .prop("SymbolsDirectory", &P::FSymbolsDirectory, &P::FSymbolsDirectory)
      .prop("ExternalDataDirectory", &P::FExternalDataDirectory, &P::FExternalDataDirectory)
      .prop("ExternalParcelDirectory", &P::FExternalParcelDirectory, &P::FExternalParcelDirectory)
      .prop("ExportDataDirectory", &P::FExportDataDirectory, &P::FExportDataDirectory)
      .prop("ExportParcelDirectory", &P::FExportParcelDirectory, &P::FExportParcelDirectory)
      .prop("LastChangesExported", &P::FLastChangesExported, &P::FLastChangesExported)
      .prop("Modified", &P::FModified, &P::SetModified)
      .never()
      .prop("DataFileName", &P::GetDataFileName, nullptr)
      .never()
      .prop("DataFileExists", &P::GetDataFileExists, nullptr)
      .never()
      .prop("ExternalDataExists", &P::GetExternalDataExists, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TVelmo01Projects, "e_Velmo01Projects", b) {
  // Reading either property creates its container when it is missing.
  b.prop("LHCs", &TVelmo01Projects::GetLHCs, nullptr)
      .never()
      .prop("Katastrs", &TVelmo01Projects::GetKatastrs, nullptr)
      .never();
}

VELMO_DEFINE_CLASS(TVelmo01Info, "e_Velmo01Projects", b) {
  b.prop("SourceTyp", &TVelmo01Info::FSourceTyp, &TVelmo01Info::FSourceTyp)
      .prop("SourcePath", &TVelmo01Info::FSourcePath, &TVelmo01Info::FSourcePath)
      .prop("ProjectName", &TVelmo01Info::FProjectName, &TVelmo01Info::FProjectName);
}

VELMO_DEFINE_CLASS(TVelmo01LHCInfo, "e_Velmo01Projects", b) {
  using I = TVelmo01LHCInfo;
  // The key properties go through the setters, so assigning them through the table renames the
  // entry.
  b.prop("LHCNumber", &I::FLHCNumber, &I::SetLHCNumber)
      .prop("LHCYear", &I::FLHCYear, &I::SetLHCYear)
      .prop("Continual", &I::FContinual, &I::FContinual)
      .prop("UserDataSplitted", &I::FUserDataSplitted, &I::FUserDataSplitted)
      .prop("UserDataUUIDExists", &I::FUserDataUUIDExists, &I::FUserDataUUIDExists)
      .prop("DataProfileName", &I::FDataProfileName, &I::FDataProfileName);
}

VELMO_DEFINE_CLASS(TVelmo01KatastrInfo, "e_Velmo01Projects", b) {
  // Assigning the number through the table renames the entry as well.
  b.prop("KatastrNumber", &TVelmo01KatastrInfo::FKatastrNumber,
         &TVelmo01KatastrInfo::SetKatastrNumber);
}

// These containers publish no properties of their own.
VELMO_DEFINE_CLASS(TVelmo01LHCEntity, "e_Velmo01Projects", b) {}
VELMO_DEFINE_CLASS(TVelmo01KatastrEntity, "e_Velmo01Projects", b) {}

VELMO_DEFINE_CLASS(TVelmo01LayerInfo, "e_Velmo01Projects", b) {
  using L = TVelmo01LayerInfo;
  b.prop("LHC", &L::FLHC, &L::FLHC)
      .prop("Visible", &L::FVisible, &L::FVisible)
      .prop("Directory", &L::FDirectory, &L::FDirectory)
      .prop("DataExists", &L::FDataExists, &L::FDataExists);
}

VELMO_DEFINE_CLASS(TVelmo01UserLayerInfo, "e_Velmo01Projects", b) {
  using L = TVelmo01UserLayerInfo;
  // Unlike the project's Modified, this one is a plain field, and setting it has no side effect.
  b.prop("Modified", &L::FModified, &L::FModified)
      .prop("Shared", &L::FShared, &L::FShared)
      .prop("Restriction", &L::FRestriction, &L::FRestriction)
      .prop("Group", &L::FGroup, &L::FGroup);
}

VELMO_DEFINE_CLASS(TVelmo01PropertiesInfo, "e_Velmo01Projects", b) {
  using P = TVelmo01PropertiesInfo;
  b.prop("MapText", &P::FMapText, &P::FMapText)
      .prop("InfoText", &P::FInfoText, &P::FInfoText)
      .prop("MapProps", &P::FMapProps, &P::FMapProps)
      .prop("InfoProps", &P::FInfoProps, &P::FInfoProps)
      .prop("IcoFile", &P::FIcoFile, &P::FIcoFile);
}

VELMO_DEFINE_CLASS(TVelmo01PropertiesSetInfo, "e_Velmo01Projects", b) {
  using S = TVelmo01PropertiesSetInfo;
  b.prop("Text", &S::FText, &S::FText)
      .prop("V", &S::FV, &S::FV)
      .prop("MaxCount", &S::FMaxCount, &S::FMaxCount);
}

VELMO_DEFINE_CLASS(TVelmo01Property, "e_Velmo01Projects", b) {
  using P = TVelmo01Property;
  // Typekind and TypeString are two views of the same field, FTypekind. TypeString converts
  // through GetTypeString and SetTypeString.
  b.enumeration("Typekind", velmo01TypeEnum(), &P::FTypekind, &P::FTypekind)
      .prop("TypeString", &P::GetTypeString, &P::SetTypeString)
      .never()
      .prop("Text", &P::FText, &P::FText)
      .prop("V", &P::FV, &P::FV)
      .prop("Units", &P::FUnits, &P::FUnits)
      .prop("MinInt", &P::FMinInt, &P::FMinInt)
      .prop("MaxInt", &P::FMaxInt, &P::FMaxInt)
      .prop("MinFloat", &P::FMinFloat, &P::FMinFloat)
      .prop("MaxFloat", &P::FMaxFloat, &P::FMaxFloat)
      .prop("Prec", &P::FPrec, &P::FPrec)
      .prop("MinLength", &P::FMinLength, &P::FMinLength)
      .prop("MaxLength", &P::FMaxLength, &P::FMaxLength)
      .prop("Pattern", &P::FPattern, &P::FPattern)
      .prop("Time", &P::FTime, &P::FTime);
}

}  // namespace velmo
