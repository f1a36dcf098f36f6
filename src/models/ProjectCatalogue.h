#pragma once
// Projects, the catalogue of known forest management units and cadastral
// areas, and the layer descriptions that say which attributes the objects of
// a user layer carry and how their labels read. All of them live in model
// files and are built by the application from the user-layer definitions.

#include "framework/Element.h"
#include "models/CadastreCatalogue.h"

#include <QString>

#include <cstdint>

namespace velmo {

class TVelmoProject : public TOwnerEntity {
  VELMO_CLASS(TVelmoProject, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
  QString FAuthor;
  QString FComment;
};

// The project of one forest management unit.
class TVELMOLHCProject : public TVelmoProject {
  VELMO_CLASS(TVELMOLHCProject, TVelmoProject)

 public:
  using TVelmoProject::TVelmoProject;
  int32_t FYear = 0;
  QString FDataDirectory;
  QString FSymbolsDirectory;
  QString FExternalDataDirectory;
  QString FExternalParcelDirectory;
  QString FExportDataDirectory;
  QString FExportParcelDirectory;
  bool FLastChangesExported = false;
  bool FModified = false;

  // A change also means the last changes are not exported yet.
  void SetModified(bool value);
  // DataDirectory made absolute (against the root directory) + Name + ".vlm".
  QString GetDataFileName() const;
  bool GetDataFileExists() const;
  // A directory "DET.BLK" inside ExternalDataDirectory.
  bool GetExternalDataExists() const;
};

class TVelmo01Info : public TOwnerEntity {
  VELMO_CLASS(TVelmo01Info, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
  QString FSourceTyp;
  QString FSourcePath;
  QString FProjectName;
};

// One forest-management-unit entry; named by its key.
class TVelmo01LHCInfo : public TVelmo01Info {
  VELMO_CLASS(TVelmo01LHCInfo, TVelmo01Info)

 public:
  using TVelmo01Info::TVelmo01Info;
  int32_t FLHCNumber = 0;
  int32_t FLHCYear = 0;
  bool FContinual = false;
  bool FUserDataSplitted = false;
  bool FUserDataUUIDExists = false;
  QString FDataProfileName;

  // Both rename the entry: the number alone while the year is 0 or less,
  // else number + "_" + year.
  void SetLHCNumber(int32_t number);
  void SetLHCYear(int32_t year);

 private:
  void Rename();
};

// One cadastral-area entry; named by its number.
class TVelmo01KatastrInfo : public TVelmo01Info {
  VELMO_CLASS(TVelmo01KatastrInfo, TVelmo01Info)

 public:
  using TVelmo01Info::TVelmo01Info;
  int32_t FKatastrNumber = 0;
  void SetKatastrNumber(int32_t number);
};

class TVelmo01LHCEntity : public TOwnerEntity {
  VELMO_CLASS(TVelmo01LHCEntity, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
};

class TVelmo01KatastrEntity : public TOwnerEntity {
  VELMO_CLASS(TVelmo01KatastrEntity, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
};

// The catalogue root.
class TVelmo01Projects : public TOwnerEntity {
  VELMO_CLASS(TVelmo01Projects, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  // The containers, found by class among the children and created and
  // appended on first access.
  TVelmo01LHCEntity* GetLHCs();
  TVelmo01KatastrEntity* GetKatastrs();

  // Strict: the first entry of the number with exactly the year. Not
  // strict: the first whose year equals the one asked (any year when 0 is
  // asked), else the last of the number without a year.
  TVelmo01LHCInfo* GetLHCInfo(int32_t number, int32_t year, bool strict = false);
  TVelmo01KatastrInfo* GetKatastrInfo(int32_t number);
  TVelmo01LHCInfo* NewLHCInfo();
  TVelmo01KatastrInfo* NewKatastrInfo();

  // Registers the project of the forest management unit in the object
  // model ("DATA", in it "LHC", in that the first unit): a new entry
  // replaces an older one of the same unit and year. The project is renamed
  // "LHP_" + unit + "_" + year. The output text comes back empty. Without
  // the unit only the new entry is left.
  void AddProject(TVELMOLHCProject* project, QString& output, bool userDataSplitted,
                  const QString& dataProfileName);
  // The same against a given object model (the world's by default).
  void AddProject(TEntity* objectModel, TVELMOLHCProject* project, QString& output,
                  bool userDataSplitted, const QString& dataProfileName);
};

// The catalogue as the registration of cadastral areas sees it.
class ProjectsKatastrCatalogue final : public KatastrCatalogue {
 public:
  explicit ProjectsKatastrCatalogue(TVelmo01Projects& projects) : projects_(projects) {}
  TElement* GetKatastrInfo(int32_t number) override { return projects_.GetKatastrInfo(number); }
  TElement* NewKatastrInfo() override { return projects_.NewKatastrInfo(); }

 private:
  TVelmo01Projects& projects_;
};

class TVelmo01LayerInfo : public TOwnerEntity {
  VELMO_CLASS(TVelmo01LayerInfo, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
  int32_t FLHC = 0;
  bool FVisible = false;
  QString FDirectory;
  bool FDataExists = false;
};

class TVelmo01PropertiesInfo;

// One user layer: Name is the layer name, Value the layer list text; one
// attribute set per object kind as children.
class TVelmo01UserLayerInfo : public TStringEntity {
  VELMO_CLASS(TVelmo01UserLayerInfo, TStringEntity)

 public:
  using TStringEntity::TStringEntity;
  bool FModified = false;
  bool FShared = false;
  int32_t FRestriction = 0;
  int32_t FGroup = 0;

  // The attribute set of an object kind, or null.
  TVelmo01PropertiesInfo* GetPropertiesInfo(const QString& kind);
};

// The attribute set of one object kind, named by the kind.
class TVelmo01PropertiesInfo : public TOwnerEntity {
  VELMO_CLASS(TVelmo01PropertiesInfo, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
  QString FMapText;
  QString FInfoText;
  QString FMapProps;
  QString FInfoProps;
  QString FIcoFile;
};

// A repeatable group of attributes.
class TVelmo01PropertiesSetInfo : public TOwnerEntity {
  VELMO_CLASS(TVelmo01PropertiesSetInfo, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
  QString FText;
  int32_t FV = 0;
  int32_t FMaxCount = 0;
};

enum class TVelmo01Type : int32_t {
  otUnknown,
  otInteger,
  otBoolean,
  otFloat,
  otString,
  otDateTime
};
const EnumType& velmo01TypeEnum();

// One attribute definition, named by the attribute.
class TVelmo01Property : public TOwnerEntity {
  VELMO_CLASS(TVelmo01Property, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
  TVelmo01Type FTypekind = TVelmo01Type::otUnknown;
  QString FText;
  int32_t FV = 0;
  QString FUnits;
  int32_t FMinInt = 0;
  int32_t FMaxInt = 0;
  double FMinFloat = 0.0;
  double FMaxFloat = 0.0;
  int32_t FPrec = 0;
  int32_t FMinLength = 0;
  int32_t FMaxLength = 0;
  QString FPattern;
  int32_t FTime = 0;

  // "integer", "boolean", "float", "string", "datetime", else "Unknown".
  QString GetTypeString() const;
  // By the first character, case-insensitively: B, D, F, I, S; anything
  // else (an empty text too) is unknown.
  void SetTypeString(const QString& text);
};

}  // namespace velmo
