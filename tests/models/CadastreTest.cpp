/*
 * Exercises the cadastre model of areas, parcel groups, parcels and their parts, along with
 * owners, OLH persons and links to forest stands. The Cadastre fixture builds content as an import
 * script does, by writing the model's numbered cursor properties; each write finds or creates an
 * element and makes it current for the level below. The tests read names and derived values
 * through the string property interface and check the look-up indexes after renumbering, removal
 * and sorting. They follow how an owner or OLH resolves from a part up through its parcel, group
 * and area. The last tests cover forest links, extents after UpdateAll, and a save-and-load that
 * keeps every membership.
 */
#include "models/Cadastre.h"

#include "ForestTestSupport.h"
#include "GoldenListing.h"
#include "TestSupport.h"

#include "persistence/ModelFile.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

using test::Square;

// Reads any property as text by its Latin-1 name, the same way the import-style property writes go
// in.
QString Prop(TElement* e, const char* name) {
  return e->GetPropertyStringByName(QString::fromLatin1(name));
}
void SetProp(TElement* e, const char* name, const QString& value) {
  e->SetPropertyStringByName(QString::fromLatin1(name), value);
}

// An area 605 "Lhota" with two groups, built the way an import script
// does: through the model's numbered cursor properties.
struct Cadastre {
  // The fixture owns the model, and area points into it, valid for as long as the fixture lives.
  Owned<Tgis_ParcelModel> model = Create<Tgis_ParcelModel>();
  Tgis_Katastr* area = nullptr;

  // With FAutoCreate set, writing Katastr_Cislo creates area 605 and makes it the current area,
  // under which Group and Parcel then work.
  Cadastre() {
    model->FAutoCreate = true;
    SetProp(model.get(), "Katastr_Cislo", QStringLiteral("605"));
    area = model->GetActualKatastr();
    area->FNazev = QStringLiteral("Lhota");
  }
  Tgis_SkupinaParcel* Group(int n) {
    // Writing the number finds or creates group n in the current area; the model's current group
    // is returned.
    SetProp(model.get(), "SkupinaParcel_Cislo", QString::number(n));
    return model->GetActualSkupinaParcel();
  }
  // A parcel in the current group with `parts` parts.
  Tgis_Parcela* Parcel(const QString& number, int parts = 1) {
    // The text is parsed as a number with an optional sub-number, such as "-15/3" or "27/0\\611".
    // A new parcel starts with no parts, so each CreateParCast adds one and PartCount ends equal
    // to parts.
    SetProp(model.get(), "Parcela_CisloPodlomeni", number);
    Tgis_Parcela* parcel = model->GetActualParcela();
    for (int i = 0; i < parts; ++i) model->CreateParCast();
    return parcel;
  }
};

Tgis_ParcelaCast* PartOf(Tgis_Parcela* parcel, int index) {
  // at() throws for an index past the last part instead of reading beyond it.
  return parcel->Parts().at(static_cast<size_t>(index));
}

// ---- classes ------------------------------------------------------------------------

TEST(CadastreClasses, GoldenListing) {
  test::ExpectStoredGettersCreateNothing({QStringLiteral("e_KatastrModel")});
  // The class listing of e_KatastrModel must match the golden text file in the test data
  // directory.
  test::ExpectGoldenListing(QStringLiteral(VELMO_TEST_DATA "/models/cadastre_classes.txt"),
                            test::ClassListing({QStringLiteral("e_KatastrModel")}));
}

TEST(CadastreClasses, ComputedNamesCannotBeWritten) {
  Cadastre c;
  Tgis_SkupinaParcel* group = c.Group(3);
  // These names are computed: SetName has no effect, and names come from the area number, the
  // group number or fixed labels.
  c.area->SetName(QStringLiteral("x"));
  group->SetName(QStringLiteral("x"));
  group->CheckParcely()->SetName(QStringLiteral("x"));
  EXPECT_EQ(c.area->GetName(), QStringLiteral("605"));
  EXPECT_EQ(group->GetName(), QStringLiteral("3"));
  EXPECT_EQ(group->GetParcely()->GetName(), QStringLiteral("Parcely"));
  EXPECT_EQ(c.area->GetSkupinyParcel()->GetName(), QStringLiteral("Skupiny parcel"));
  // GetParcely only reads and returns null until CheckParcely creates the area's list, named
  // "PARCELY K".
  EXPECT_EQ(c.area->GetParcely(), nullptr);
  EXPECT_EQ(c.area->CheckParcely()->GetName(), QStringLiteral("PARCELY K"));
  EXPECT_EQ(group->CheckParCasti()->GetName(), QStringLiteral("Parcely_Cast"));
}

// ---- numbering and names -------------------------------------------------------------------

TEST(CadastreNames, ParcelAndPartTexts) {
  Cadastre c;
  c.Group(1);
  Tgis_Parcela* building = c.Parcel(QStringLiteral("-15/3"));
  Tgis_Parcela* whole = c.Parcel(QStringLiteral("27"));
  Tgis_Parcela* split = c.Parcel(QStringLiteral("27/1"), 2);
  Tgis_ParcelaCast* b = PartOf(building, 0);
  struct Case {
    TElement* element;
    const char* property;
    const char* expected;
  } cases[] = {
      {building, "Name", "-15/3"},
      {building, "PARCISAbs", "15"},
      {building, "PAR_SKU_KN", "1"},
      {b, "Name", "-15/3"},
      {b, "ParName", "-15/3"},
      {b, "ParNameAbs", "15/3"},
      {b, "ParNameAbsDTTO", "../3"},
      {b, "PARCAST", "1"},
      {b, "PAR_SKU_KN", "1"},
      {whole, "Name", "27"},
      {PartOf(whole, 0), "Name", "27"},
      {PartOf(whole, 0), "ParNameAbsDTTO", "27"},
      {PartOf(split, 0), "Name", "27/1.1"},
      {PartOf(split, 1), "Name", "27/1.2"},
      {PartOf(split, 1), "PARCAST", "2"},
      {split, "Multiparcela", "True"},
      {whole, "Multiparcela", "False"},
  };
  // Traced values: "-15/3" drops its sign for PARCISAbs and becomes "../3" in the DTTO form, while
  // "27" has no sub-number and stays. A single part takes its parcel's name, and parts of a
  // two-part parcel get ".1" and ".2", with PARCAST counting from 1.
  for (const Case& k : cases)
    EXPECT_EQ(Prop(k.element, k.property), QString::fromLatin1(k.expected))
        << k.property << " of " << k.element->GetName().toStdString();

  building->FPK = true;
  // Setting FPK on the parcel with the negative number changes its kind from 1 to 4.
  EXPECT_EQ(Prop(building, "PAR_SKU_KN"), QStringLiteral("4"));
  // A geometry of the parcel's own does not split it.
  whole->SetGeometry(Square(0, 0, 10));
  EXPECT_EQ(PartOf(whole, 0)->GetName(), QStringLiteral("27"));

  // A part without parcel.
  auto loose = Create<Tgis_ParcelaCast>();
  // A part without a parcel reads "?" for its names, 0 for PARCAST and -1 for its group number;
  // the PARCIS write has no parcel to reach, so PARCIS stays 0.
  EXPECT_EQ(loose->GetName(), QStringLiteral("?"));
  EXPECT_EQ(loose->GetParNameAbs(), QStringLiteral("?"));
  EXPECT_EQ(loose->GetPARCAST(), 0);
  EXPECT_EQ(loose->GetSKUPAR_CIS(), -1);
  EXPECT_EQ(Prop(loose.get(), "PUPFL_Text"), QStringLiteral("NE"));
  SetProp(loose.get(), "PARCIS", QStringLiteral("5"));
  EXPECT_EQ(loose->GetPARCIS(), 0);
}

TEST(CadastreNames, WritingNamesSplitsNumbers) {
  const struct {
    const char* text;
    int cislo;
    int parpod;
  } cases[] = {
      {" 12 / 4 ", 12, 4}, {"15", 15, 0}, {"-7/2", -7, 2},
      {"x/3", 0, 3},       {"8/y", 8, 0}, {"9/2/1", 9, 0},
  };
  // The text is trimmed and split at "/", and a piece that is not a number gives 0. "x/3" gives 0
  // and 3, "8/y" gives 8 and 0, and with a second "/" the sub-number is 0, so "9/2/1" gives 9 and
  // 0.
  for (const auto& k : cases) {
    auto parcel = Create<Tgis_Parcela>();
    parcel->SetName(QString::fromLatin1(k.text));
    EXPECT_EQ(parcel->FCislo, k.cislo) << k.text;
    EXPECT_EQ(parcel->FPARPOD, k.parpod) << k.text;
  }

  Cadastre c;
  c.Group(1);
  Tgis_Parcela* parcel = c.Parcel(QStringLiteral("40"), 2);
  // A part's name writes the parcel's name up to the first ".".
  PartOf(parcel, 1)->SetName(QStringLiteral("33/2.5"));
  EXPECT_EQ(parcel->GetName(), QStringLiteral("33/2"));
  // The area's index moves with the rename: 33/2 now finds the parcel and 40 finds nothing.
  EXPECT_EQ(c.area->GetParcelaCislo(33, 2, -1), parcel);
  EXPECT_EQ(c.area->GetParcelaCislo(40, 0, -1), nullptr);

  Tgis_ParcelaCast* part = PartOf(parcel, 0);
  // "120/7" fills FPKCIS and FPKPOD, and the DTTO form replaces the number with "..". PK reads
  // True while the number is 120 and False once "abc" has set it to 0.
  SetProp(part, "PKName", QStringLiteral("120/7"));
  EXPECT_EQ(part->FPKCIS, 120);
  EXPECT_EQ(part->FPKPOD, 7);
  EXPECT_EQ(Prop(part, "PKNameDtto"), QStringLiteral("../7"));
  EXPECT_EQ(Prop(part, "PK"), QStringLiteral("True"));
  SetProp(part, "PKName", QStringLiteral("abc"));
  EXPECT_EQ(Prop(part, "PKName"), QStringLiteral("0"));
  EXPECT_EQ(Prop(part, "PK"), QStringLiteral("False"));
}

TEST(CadastreNames, NumberKinds) {
  Cadastre c;
  c.Group(1);
  Tgis_Parcela* parcel = c.Parcel(QStringLiteral("15"));
  Tgis_ParcelaCast* part = PartOf(parcel, 0);

  // The kind written on a parcel sets its sign and FPK. 4 gives -15 with FPK, 2 gives 15 without
  // it, and 1 gives -15 again.
  SetProp(parcel, "PAR_SKU_KN", QStringLiteral("4"));
  EXPECT_EQ(parcel->FCislo, -15);
  EXPECT_TRUE(parcel->FPK);
  SetProp(parcel, "PAR_SKU_KN", QStringLiteral("2"));
  EXPECT_EQ(parcel->FCislo, 15);
  EXPECT_FALSE(parcel->FPK);
  // The index follows the number written through the kind.
  SetProp(parcel, "PAR_SKU_KN", QStringLiteral("1"));
  EXPECT_EQ(c.area->GetParcelaCislo(-15, 0, -1), parcel);
  EXPECT_EQ(c.area->GetParcelaCislo(15, 0, -1), nullptr);

  // Part: GP, older numbering (PK) and NEP.
  EXPECT_EQ(part->GetPAR_SKU_KN(), 1);
  part->FPKCIS = 3;
  EXPECT_EQ(part->GetPAR_SKU_KN(), 4);
  part->FGP = true;
  EXPECT_EQ(part->GetPAR_SKU_KN(), 6);
  // Writing 5 clears the part's FGP and sets the parcel to 15 with FPK; writing 3 sets FNEP and
  // reads back as 3.
  SetProp(part, "PAR_SKU_KN", QStringLiteral("5"));
  EXPECT_FALSE(part->FGP);
  EXPECT_EQ(parcel->FCislo, 15);
  EXPECT_TRUE(parcel->FPK);
  EXPECT_EQ(part->GetPAR_SKU_KN(), 5);
  SetProp(part, "PAR_SKU_KN", QStringLiteral("3"));
  EXPECT_TRUE(part->FNEP);
  EXPECT_EQ(part->GetPAR_SKU_KN(), 3);
}

TEST(CadastreNames, YesNoTexts) {
  const struct {
    const char* text;
    bool before;
    bool after;
  } cases[] = {{"ANO", false, true}, {"ano", false, true}, {"A", false, true},
               {"NE", true, false},  {"x", true, false},   {"", true, true}};
  // "ANO", "ano" and "A" set FGP, "NE" and "x" clear it, and an empty text leaves it as it was.
  // Reading back gives only "ANO" or "NE".
  for (const auto& k : cases) {
    auto part = Create<Tgis_ParcelaCast>();
    part->FGP = k.before;
    SetProp(part.get(), "GP_Text", QString::fromLatin1(k.text));
    EXPECT_EQ(part->FGP, k.after) << k.text;
    EXPECT_EQ(Prop(part.get(), "GP_Text"), k.after ? QStringLiteral("ANO") : QStringLiteral("NE"));
  }
}

TEST(CadastreNames, OwnerNumbers) {
  const struct {
    const char* cislo;
    bool fix;
    int druh;
    const char* kod;
  } cases[] = {{"7123", false, 7, "123"},
               {"7", false, 7, "0"},
               {"", false, 0, "0"},
               {"A12", false, 0, "12"},
               {"7123", true, 2, "x9"}};
  // Without FFixMaj, MAJ_DRUH is the number's first character taken as a digit and MAJ_KOD is the
  // rest. "7123" gives 7 and "123", "A12" gives 0 and "12", and "7" or "" give code "0". With
  // FFixMaj, the stored 2 and "x9" are returned unchanged.
  for (const auto& k : cases) {
    auto owner = Create<Tgis_Majitel>();
    owner->FCislo = QString::fromLatin1(k.cislo);
    owner->FFixMaj = k.fix;
    owner->FMAJ_DRUH = 2;
    owner->FMAJ_KOD = QStringLiteral("x9");
    EXPECT_EQ(Prop(owner.get(), "MAJ_DRUH"), QString::number(k.druh)) << k.cislo;
    EXPECT_EQ(Prop(owner.get(), "MAJ_KOD"), QString::fromLatin1(k.kod)) << k.cislo;
  }
  auto owner = Create<Tgis_Majitel>();
  owner->FCislo = QStringLiteral("1001");
  owner->FJmeno = QStringLiteral("Jan");
  owner->FPrijmeni = QStringLiteral("Dvořák");
  owner->FAdresa = QStringLiteral("Lhota 5");
  // The name defaults to the number. FFullNameToName uses first then last name, FSwapJmeno
  // reverses them and FAdresaToName appends the address, each joined by a space.
  EXPECT_EQ(owner->GetName(), QStringLiteral("1001"));
  owner->FFullNameToName = true;
  EXPECT_EQ(owner->GetName(), QStringLiteral("Jan Dvořák"));
  owner->FSwapJmeno = true;
  owner->FAdresaToName = true;
  EXPECT_EQ(owner->GetName(), QStringLiteral("Dvořák Jan Lhota 5"));
  owner->FJmeno.clear();
  // An empty first name keeps its separator, so the full name is the last name followed by a
  // space.
  EXPECT_EQ(owner->GetFullName(), QStringLiteral("Dvořák "));
}

// ---- look-ups and the cursor ------------------------------------------------------------

TEST(CadastreLookups, GroupsByNumberAndComment) {
  Cadastre c;
  Tgis_SkupinaParcel* zero = c.Group(0);
  // A group created by comment is numbered by its position: group 0 comes first, so this one gets
  // 2.
  Tgis_SkupinaParcel* les = c.area->CreateSkupinaParcelComment(QStringLiteral("Les u potoka"));
  EXPECT_EQ(les->FCislo, 2);  // its position among the groups
  EXPECT_EQ(les->FComment, QStringLiteral("Les u potoka"));
  // Comment look-up ignores case, and both "0" and an empty text find group 0. Creating with a
  // known comment in other case returns the existing group.
  EXPECT_EQ(c.area->GetSkupinaParcelComment(QStringLiteral("LES U POTOKA")), les);
  EXPECT_EQ(c.area->GetSkupinaParcelComment(QStringLiteral("0")), zero);
  EXPECT_EQ(c.area->GetSkupinaParcelComment(QString()), zero);
  EXPECT_EQ(c.area->CreateSkupinaParcelComment(QStringLiteral("les u potoka")), les);
  EXPECT_EQ(c.area->GetSkupinaParcelComment(QStringLiteral("Pole")), nullptr);

  // Writing the comment on the model only looks up, also with AutoCreate.
  SetProp(c.model.get(), "SkupinaParcel_Comment", QStringLiteral("Pole"));
  EXPECT_EQ(c.model->GetActualSkupinaParcel(), nullptr);
  // The failed look-up added no group; the area still has its two.
  EXPECT_EQ(c.area->GetSkupinyParcel()->ElementsCount(), 2);
  SetProp(c.model.get(), "SkupinaParcel_Comment", QStringLiteral("les U potoka"));
  EXPECT_EQ(c.model->GetActualSkupinaParcel(), les);
  // Reading back gives the comment as stored, not as written, and the number of the group found.
  EXPECT_EQ(Prop(c.model.get(), "SkupinaParcel_Comment"), QStringLiteral("Les u potoka"));
  EXPECT_EQ(Prop(c.model.get(), "SkupinaParcel_Cislo"), QStringLiteral("2"));

  // Renaming a comment moves it in the index.
  SetProp(les, "SKUPAR_Comment", QStringLiteral("Louka"));
  EXPECT_EQ(c.area->GetSkupinaParcelComment(QStringLiteral("les u potoka")), nullptr);
  EXPECT_EQ(c.area->GetSkupinaParcelComment(QStringLiteral("louka")), les);
}

TEST(CadastreLookups, ParcelNumbersAndFormerAreaCodes) {
  Cadastre c;
  c.Group(1);
  // The number after the backslash is the former area code: 611 here. 612 below gives a second
  // parcel with the same number 27/0.
  Tgis_Parcela* old = c.Parcel(QStringLiteral("27/0\\611"));
  EXPECT_EQ(old->FKATUZE_KOD_PUV, 611);
  Tgis_Parcela* same = c.Parcel(QStringLiteral("27/0\\612"));
  EXPECT_NE(same, old);
  c.model->SetActualKatastr(c.area);
  // With AutoCreate off, the cursor writes below can only find, never create.
  c.model->FAutoCreate = false;
  // Without a code any former area matches, and the first one answers.
  SetProp(c.model.get(), "Parcela_CisloPodlomeni", QStringLiteral("27"));
  EXPECT_EQ(c.model->GetActualParcela(), old);
  EXPECT_EQ(Prop(c.model.get(), "Parcela_CisloPodlomeni"), QStringLiteral("27/0"));
  // The group of the parcel found becomes the current group.
  EXPECT_EQ(c.model->GetSkupinaParcel_Cislo(), 1);
  // Given a code, only the parcel with that code answers; 613 matches none.
  EXPECT_EQ(c.area->GetParcelaCislo(27, 0, 612), same);
  EXPECT_EQ(c.area->GetParcelaCislo(27, 0, 613), nullptr);
  // A sub-number that is no number leaves the code out.
  SetProp(c.model.get(), "Parcela_CisloPodlomeni", QStringLiteral("27/x\\612"));
  EXPECT_EQ(c.model->GetActualParcela(), old);
  SetProp(c.model.get(), "Parcela_CisloPodlomeni", QStringLiteral("28"));
  // A number that isn't found clears the current parcel, reads back empty and sets the current
  // group to -1.
  EXPECT_EQ(c.model->GetActualParcela(), nullptr);
  EXPECT_EQ(Prop(c.model.get(), "Parcela_CisloPodlomeni"), QString());
  EXPECT_EQ(c.model->GetSkupinaParcel_Cislo(), -1);

  // Deep numbers: a parcel renumbered is found by its new number only; one
  // taken out of the area is no longer found there.
  old->SetCislo(30);
  EXPECT_EQ(c.area->GetParcelaCislo(27, 0, -1), same);
  EXPECT_EQ(c.area->GetParcelaCislo(30, 0, 611), old);
  // Removing the parcel from the area's list also detaches it from the area, so its area code
  // reads -1.
  c.area->GetParcely()->RemoveElement(same);
  EXPECT_EQ(c.area->GetParcelaCislo(27, 0, -1), nullptr);
  EXPECT_EQ(same->GetKatastr(), nullptr);
  EXPECT_EQ(same->GetKU_KOD(), -1);
}

TEST(CadastreLookups, CursorLevelsAndMissingLevels) {
  Cadastre c;
  Tgis_SkupinaParcel* group = c.Group(4);
  Tgis_Parcela* parcel = c.Parcel(QStringLiteral("12/1"));
  EXPECT_EQ(parcel->GetSkupinaParcel(), group);
  EXPECT_EQ(parcel->GetKatastr(), c.area);
  // The model's part operations work on the current parcel.
  Tgis_ParcelaCast* pk = c.model->CreateParCastPKCislo(88, 2);
  EXPECT_EQ(c.model->GetActualParCast(), pk);
  // A second call with the same older number finds the part made by the first, rather than adding
  // another.
  EXPECT_EQ(c.model->CreateParCastPKCislo(88, 2), pk);
  EXPECT_EQ(Prop(c.model.get(), "ParCastPK_CisloPodlomeni"), QStringLiteral("88/2"));
  // Reading a part by its older number never creates one.
  SetProp(c.model.get(), "ParCastPK_CisloPodlomeni", QStringLiteral("90/1"));
  EXPECT_EQ(c.model->GetActualParCast(), nullptr);
  // The failed look-up left the parcel with its first part and the 88/2 part only.
  EXPECT_EQ(parcel->PartCount(), 2);
  SetProp(c.model.get(), "ParCastPK_CisloPodlomeni", QStringLiteral("88/2"));
  EXPECT_EQ(c.model->GetActualParCast(), pk);

  // Each level clears the ones below.
  c.model->SetActualSkupinaParcel(group);
  EXPECT_EQ(c.model->GetActualParcela(), nullptr);
  EXPECT_EQ(c.model->GetActualParCast(), nullptr);
  c.model->SetActualKatastr(nullptr);
  EXPECT_EQ(c.model->GetActualSkupinaParcel(), nullptr);
  // Without a current area, every create returns null even with AutoCreate, and Katastr_Cislo
  // reads -1.
  EXPECT_EQ(c.model->CreateSkupinaParcelCislo(5), nullptr);
  EXPECT_EQ(c.model->CreateParcelaCislo(1, 0, -1), nullptr);
  EXPECT_EQ(c.model->CreateParCast(), nullptr);
  EXPECT_EQ(Prop(c.model.get(), "Katastr_Cislo"), QStringLiteral("-1"));
  // Without AutoCreate an unknown area clears the cursor.
  c.model->FAutoCreate = false;
  SetProp(c.model.get(), "Katastr_Cislo", QStringLiteral("605"));
  EXPECT_EQ(c.model->GetActualKatastr(), c.area);
  // 605 exists, so it is found without AutoCreate; 999 clears the cursor and adds no area.
  SetProp(c.model.get(), "Katastr_Cislo", QStringLiteral("999"));
  EXPECT_EQ(c.model->GetActualKatastr(), nullptr);
  EXPECT_EQ(c.model->Katastry().size(), 1u);
}

TEST(CadastreLookups, PartsByOlderNumbers) {
  auto parcel = Create<Tgis_Parcela>();
  // Two parts of the older number 10/1 with part numbers 1 and 2; CreateParcastDil(2) then finds b
  // instead of creating a part.
  Tgis_ParcelaCast* a = parcel->CreateParcastPKCisloDil(10, 1, 1);
  Tgis_ParcelaCast* b = parcel->CreateParcastPKCisloDil(10, 1, 2);
  b->FGP = true;
  Tgis_ParcelaCast* d = parcel->CreateParcastDil(2);
  EXPECT_EQ(d, b);  // found, not created
  // With both flags false the first part of 10/1, a, answers; with both true, b answers, the part
  // with FGP set.
  EXPECT_EQ(parcel->GetParcastPKCislo(10, 1, false, false), a);
  EXPECT_EQ(parcel->GetParcastPKCislo(10, 1, true, true), b);
  // The next-part search continues after the given part and finds nothing after b; a null start
  // begins at the first part.
  EXPECT_EQ(parcel->GetNextParcastPKCislo(a, 10, 1, false, false), b);
  EXPECT_EQ(parcel->GetNextParcastPKCislo(b, 10, 1, false, false), nullptr);
  EXPECT_EQ(parcel->GetParcastPKCisloDil(10, 1, 2, false, true), nullptr);
  EXPECT_EQ(parcel->GetNextParcastDil(nullptr, 1, false, false), a);
  a->SetGeometry(Square(0, 0, 10));
  b->SetGeometry(Square(10, 0, 10));
  // Point (15, 5) falls in b's square and (25, 5) in neither. The two 10 by 10 squares give 200
  // m², and b's 100 m² is 0.01 ha.
  EXPECT_EQ(parcel->GetParCastByXY(15, 5), b);
  EXPECT_EQ(parcel->GetParCastByXY(25, 5), nullptr);
  EXPECT_DOUBLE_EQ(parcel->GetPlocha(), 200.0);
  EXPECT_DOUBLE_EQ(b->GetPlocha_ha(), 0.01);
}

TEST(CadastreLookups, OwnersAndOlhPersons) {
  auto owners = Create<Tgis_Majitele>();
  Tgis_Majitel* a = owners->CreateMajitelCislo(QStringLiteral("1001"));
  Tgis_Majitel* b = owners->CreateMajitelCislo(QStringLiteral("2002"));
  // Each created owner becomes the current one; creating a number already present returns that
  // owner, so the list stays at 2.
  EXPECT_EQ(owners->GetActualMajitel(), b);
  EXPECT_EQ(owners->CreateMajitelCislo(QStringLiteral("1001")), a);
  EXPECT_EQ(owners->ElementsCount(), 2);
  SetProp(owners.get(), "FindMajitelCislo", QStringLiteral("2002"));
  EXPECT_EQ(owners->GetActualMajitel(), b);
  // FindMajitelCislo sets the current owner to the match, or to null when there is none.
  SetProp(owners.get(), "FindMajitelCislo", QStringLiteral("3003"));
  EXPECT_EQ(owners->GetActualMajitel(), nullptr);
  // An owner renumbered is found by its new number.
  SetProp(a, "Cislo", QStringLiteral("3003"));
  EXPECT_EQ(owners->GetMajitelCislo(QStringLiteral("1001")), nullptr);
  EXPECT_EQ(owners->GetMajitelCislo(QStringLiteral("3003")), a);

  // A copy from another list takes the numbers as the original reports
  // them; one with a known number is not copied again.
  auto foreign = Create<Tgis_Majitele>();
  Tgis_Majitel* f = foreign->CreateMajitelCislo(QStringLiteral("4567"));
  f->FPrijmeni = QStringLiteral("Nová");
  Tgis_Majitel* copy = owners->CreateMajitelByMajitel(f);
  ASSERT_NE(copy, f);
  EXPECT_EQ(copy->FPrijmeni, QStringLiteral("Nová"));
  // Type and code are derived from the copy's number "4567" as in OwnerNumbers: 4 and "567".
  EXPECT_EQ(copy->FMAJ_DRUH, 4);
  EXPECT_EQ(copy->FMAJ_KOD, QStringLiteral("567"));
  EXPECT_EQ(owners->CreateMajitelByMajitel(f), copy);
  // An owner already in this list is returned as it is, and null gives null.
  EXPECT_EQ(owners->CreateMajitelByMajitel(b), b);
  EXPECT_EQ(owners->CreateMajitelByMajitel(nullptr), nullptr);

  // Sorting orders the owners by number, with a now at 3003, and the index still finds 4567
  // afterwards.
  SetProp(owners.get(), "SortByCislo", QStringLiteral("True"));
  QStringList order;
  for (TElement* e : owners->Elements()) order << static_cast<Tgis_Majitel*>(e)->FCislo;
  EXPECT_EQ(order, (QStringList{"2002", "3003", "4567"}));
  EXPECT_EQ(owners->GetMajitelCislo(QStringLiteral("4567")), copy);

  auto olhs = Create<TGis_OLHs>();
  TGis_OLH* o = olhs->CreateOLH_ID(QStringLiteral("OLH7"));
  o->FJmeno = QStringLiteral("Eva");
  o->FPrijmeni = QStringLiteral("Malá");
  // The current OLH is cleared first, so it is FindOLH_ID that sets it again. The OLH's name is
  // its ID, and FullName joins first and last name.
  olhs->SetActualOLH(nullptr);
  SetProp(olhs.get(), "FindOLH_ID", QStringLiteral("OLH7"));
  EXPECT_EQ(olhs->GetActualOLH(), o);
  EXPECT_EQ(o->GetName(), QStringLiteral("OLH7"));
  EXPECT_EQ(Prop(o, "FullName"), QStringLiteral("Eva Malá"));
}

// ---- moving parts between groups ------------------------------------------------------

TEST(CadastreGroups, MovingPartsSplitsAndJoinsTheParcel) {
  Cadastre c;
  Tgis_SkupinaParcel* g1 = c.Group(1);
  Tgis_Parcela* parcel = c.Parcel(QStringLiteral("50"), 2);
  // Group(2) creates g2 and makes it current without moving parcel 50, whose two parts stay in g1.
  Tgis_SkupinaParcel* g2 = c.Group(2);
  Tgis_ParcelaCast* first = PartOf(parcel, 0);
  Tgis_ParcelaCast* second = PartOf(parcel, 1);
  ASSERT_EQ(parcel->GetSkupinaParcel(), g1);

  SetProp(first, "SkupinaParcel", QString());  // none: no change of a split parcel's group
  // Moving one part of a two-part parcel splits it: the parcel leaves every group and each part
  // holds its group individually. g1 then has no whole parcel but still has a part.
  first->SetSkupinaParcel(g2);
  EXPECT_EQ(parcel->GetSkupinaParcel(), nullptr);
  EXPECT_EQ(first->IndividualSkupina(), g2);
  EXPECT_EQ(second->IndividualSkupina(), g1);
  EXPECT_EQ(first->GetSKUPAR_CIS(), 2);
  EXPECT_EQ(second->GetSKUPAR_CIS(), 1);
  EXPECT_TRUE(g1->GetNoParcela());
  EXPECT_FALSE(g1->GetNoParcast());

  second->SetSkupinaParcel(g2);
  // Once both parts share g2, the parcel joins g2 whole and the individual groups are cleared; g2
  // finds it as 50 with code 0.
  EXPECT_EQ(parcel->GetSkupinaParcel(), g2);
  EXPECT_EQ(first->IndividualSkupina(), nullptr);
  EXPECT_EQ(second->IndividualSkupina(), nullptr);
  EXPECT_TRUE(g1->GetNoParcast());
  EXPECT_TRUE(g2->GetNoParcast());
  EXPECT_EQ(g2->GetParcelaCislo(50, 0, 0), parcel);

  // Taking one part out of every group leaves the other where it was.
  first->SetSkupinaParcel(nullptr);
  EXPECT_EQ(parcel->GetSkupinaParcel(), nullptr);
  EXPECT_EQ(first->GetSkupinaParcel(), nullptr);
  EXPECT_EQ(second->GetSkupinaParcel(), g2);

  // A single-part parcel moves as a whole.
  Tgis_Parcela* single = c.Parcel(QStringLiteral("51"));
  // The new parcel goes to the current group, g2.
  EXPECT_EQ(single->GetSkupinaParcel(), g2);
  PartOf(single, 0)->SetSkupinaParcel(g1);
  EXPECT_EQ(single->GetSkupinaParcel(), g1);
  EXPECT_EQ(PartOf(single, 0)->IndividualSkupina(), nullptr);
  // Every parcel stays listed by its area throughout.
  EXPECT_EQ(single->GetKatastr(), c.area);
  EXPECT_EQ(parcel->GetKatastr(), c.area);
}

// ---- owner resolution ------------------------------------------------------------------------

TEST(CadastreOwners, ResolutionThroughPartsGroupsAndAreas) {
  Cadastre c;
  auto owners = Create<Tgis_Majitele>();
  Tgis_Majitel* novak = owners->CreateMajitelCislo(QStringLiteral("1001"));
  novak->FJmeno = QStringLiteral("Petr");
  novak->FPrijmeni = QStringLiteral("Novák");
  novak->FAdresa = QStringLiteral("Lhota 12");
  Tgis_Majitel* obec = owners->CreateMajitelCislo(QStringLiteral("2050"));
  Tgis_Majitel* stat = owners->CreateMajitelCislo(QStringLiteral("9000"));

  Tgis_SkupinaParcel* g1 = c.Group(1);
  Tgis_Parcela* p1 = c.Parcel(QStringLiteral("101"), 2);
  Tgis_Parcela* p2 = c.Parcel(QStringLiteral("102"));
  Tgis_SkupinaParcel* g2 = c.Group(2);
  Tgis_Parcela* p3 = c.Parcel(QStringLiteral("103"));

  // Without anybody's owner every value has its default.
  EXPECT_EQ(Prop(g1, "Vlastnik"), QStringLiteral("0"));
  EXPECT_EQ(Prop(g1, "MAJ_KOD"), QStringLiteral("0"));
  EXPECT_EQ(Prop(g1, "MAJ_DRUH"), QStringLiteral("0"));
  EXPECT_EQ(Prop(g1, "OLH_Name"), QString());
  EXPECT_TRUE(g1->GetSameMajitel());

  // One owner shared by several parcels, written through the group.
  SetProp(g1, "Majitel", QString());  // none: nothing to do
  g1->SetMajitel(novak);
  // Writing through the group sets the owner on every part of its parcels: 2 parts of p1 plus 1 of
  // p2 makes 3. The owner's element count is the number of parts pointing at it.
  EXPECT_EQ(novak->ElementsCount(), 3);  // the three parts
  for (Tgis_Parcela* p : {p1, p2}) {
    EXPECT_EQ(p->GetMajitel(), novak);
    EXPECT_EQ(Prop(p, "Vlastnik"), QStringLiteral("1001"));
    EXPECT_EQ(Prop(p, "MAJ_Name"), QStringLiteral("Petr Novák"));
  }
  // Type and code derive from the number "1001": 1 and "001".
  EXPECT_EQ(Prop(g1, "MAJ_DRUH"), QStringLiteral("1"));
  EXPECT_EQ(Prop(g1, "MAJ_KOD"), QStringLiteral("001"));
  EXPECT_EQ(Prop(g1, "MAJ_Adresa"), QStringLiteral("Lhota 12"));
  EXPECT_TRUE(g1->GetSameMajitel());
  // p3 lies in g2, so the owner written through g1 never reaches it.
  EXPECT_EQ(p3->GetMajitel(), nullptr);

  // One part of a parcel with another owner: the parcel reads its first
  // part, and neither parcel nor group has one owner any more.
  PartOf(p1, 1)->SetMajitel(obec);
  // The moved part no longer counts for the first owner, which keeps only 2 parts.
  EXPECT_EQ(novak->ElementsCount(), 2);
  EXPECT_EQ(p1->GetMajitel(), novak);
  EXPECT_FALSE(p1->GetSameMajitel());
  EXPECT_FALSE(g1->GetSameMajitel());
  // Parts before the first one with an owner are skipped.
  PartOf(p1, 0)->SetMajitel(nullptr);
  EXPECT_EQ(p1->GetMajitel(), nullptr);
  EXPECT_TRUE(p1->GetSameMajitel());

  // A group's parts held individually answer first.
  Tgis_Parcela* p4 = c.Parcel(QStringLiteral("104"), 2);
  PartOf(p4, 0)->SetMajitel(obec);
  // Moving part 1 of p4 to g1 splits p4: that part is held by g1 individually and part 0 by g2.
  PartOf(p4, 1)->SetSkupinaParcel(g1);
  EXPECT_EQ(g1->GetFirstParCast(), PartOf(p4, 1));
  // g1 answers from its individual part first, which has no owner yet, so it reads null even
  // though p2 has one.
  EXPECT_EQ(g1->GetMajitel(), nullptr);
  PartOf(p4, 1)->SetMajitel(stat);
  EXPECT_EQ(g1->GetMajitel(), stat);
  // The other half of 104 went to g2 as a part of its own, and answers
  // before g2's parcels.
  EXPECT_EQ(PartOf(p4, 0)->IndividualSkupina(), g2);
  EXPECT_EQ(g2->GetMajitel(), obec);

  // An area's owner wins for every part and group of the area.
  c.area->SetMajitel(stat);
  for (Tgis_ParcelaElement* e :
       std::initializer_list<Tgis_ParcelaElement*>{g1, g2, p1, p2, p3, PartOf(p1, 1)}) {
    EXPECT_EQ(e->GetMajitel(), stat) << e->GetName().toStdString();
    // Each of them reports that its owner comes from the area.
    EXPECT_TRUE(e->GetIsKUMajitel());
  }
  // Under the area's owner, the group has one owner again despite its differing parts.
  EXPECT_TRUE(g1->GetSameMajitel());
  // The parts keep their own owners beneath.
  EXPECT_EQ(PartOf(p1, 1)->OwnMajitel(), obec);

  // Freeing an owner leaves nobody pointing at it.
  owners->FreeElement(obec);
  EXPECT_EQ(PartOf(p1, 1)->OwnMajitel(), nullptr);
  // Freeing an owner clears the parts' references but removes no parts.
  EXPECT_EQ(p1->PartCount(), 2);
}

TEST(CadastreOwners, OlhFollowsTheSameRules) {
  Cadastre c;
  auto olhs = Create<TGis_OLHs>();
  TGis_OLH* a = olhs->CreateOLH_ID(QStringLiteral("A1"));
  a->FOLH_PR_TIT = QStringLiteral("Ing.");
  a->FAdresa = QStringLiteral("Humpolec");
  TGis_OLH* b = olhs->CreateOLH_ID(QStringLiteral("B2"));
  Tgis_SkupinaParcel* g = c.Group(1);
  Tgis_Parcela* p = c.Parcel(QStringLiteral("7"), 2);
  g->SetOLH(a);
  EXPECT_EQ(Prop(g, "OLH_ID"), QStringLiteral("A1"));
  // The OLH set on the group reaches every part, and its values read through both part and parcel.
  EXPECT_EQ(Prop(PartOf(p, 1), "OLH_PR_TIT"), QStringLiteral("Ing."));
  EXPECT_EQ(Prop(p, "OLH_Adresa"), QStringLiteral("Humpolec"));
  EXPECT_TRUE(g->GetSameOLH());
  SetProp(PartOf(p, 1), "OLH", QString());
  // After the empty text is written to part 1's OLH, the parcel no longer has one OLH.
  EXPECT_FALSE(p->GetSameOLH());
  c.area->SetOLH(b);
  // The area's OLH answers for every part, as the area's owner did.
  EXPECT_EQ(PartOf(p, 1)->GetOLH(), b);
  EXPECT_EQ(Prop(p, "OLH_ID"), QStringLiteral("B2"));
  EXPECT_TRUE(g->GetSameOLH());
}

// ---- links to the forest --------------------------------------------------------------------

TEST(CadastreForest, ParcelGroupsSharedByStands) {
  auto forest = Create<Tgis_ForestModel>();
  // Three stand groups: a1 in stand 1, and a2 and a2b both in stand 2, as the last check confirms.
  Tgis_PorostniSkupina* a1 = test::SquareGroup(*forest, 1, "A", "1", "1a", 0, 0, 100);
  Tgis_PorostniSkupina* a2 = test::SquareGroup(*forest, 1, "A", "2", "1a", 100, 0, 100);
  Tgis_PorostniSkupina* a2b = test::SquareGroup(*forest, 1, "A", "2", "2b", 200, 0, 100);
  Tgis_Porost* stand1 = a1->Get_Porost();
  Tgis_Porost* stand2 = a2->Get_Porost();

  Cadastre c;
  auto owners = Create<Tgis_Majitele>();
  Tgis_Majitel* owner = owners->CreateMajitelCislo(QStringLiteral("3100"));
  owner->FJmeno = QStringLiteral("Lesy");
  owner->FPrijmeni = QStringLiteral("obce");
  // FCislo_ reads back as KU_KOD_ 6051, while the area number 605 is KU_KOD.
  c.area->FCislo_ = 6051;
  c.area->FKraj_Nazev = QStringLiteral("Kraj Vysočina");
  Tgis_SkupinaParcel* shared = c.Group(1);
  Tgis_Parcela* p = c.Parcel(QStringLiteral("200/1"));
  p->FLV = 17;
  PartOf(p, 0)->FLVC = 4;
  shared->SetMajitel(owner);
  Tgis_SkupinaParcel* other = c.Group(2);

  // Two stands on one parcel group; one stand group of the second stand on
  // another parcel group.
  stand1->SetSkupinaParcel(shared);
  stand2->SetSkupinaParcel(shared);
  a2b->SetSkupinaParcel(other);
  // other carries no stand but one stand group. stand2's groups lie on two parcel groups, which
  // sets FMultiKatastr.
  EXPECT_EQ(shared->GetPorosty()->ElementsCount(), 2);
  EXPECT_TRUE(shared->GetForestConnected());
  EXPECT_TRUE(other->GetNoPorosty());
  EXPECT_FALSE(other->GetNoSkupiny());
  EXPECT_TRUE(stand2->FMultiKatastr);

  // a1 and a2 read area, owner and parcel values through their stand's parcel group. LV comes from
  // parcel 200/1 and LVc from its part.
  for (Tgis_PorostniSkupina* g : {a1, a2}) {
    EXPECT_EQ(Prop(g, "SK_PARC"), QStringLiteral("1"));
    EXPECT_EQ(Prop(g, "KU_KOD"), QStringLiteral("605"));
    EXPECT_EQ(Prop(g, "KU_KOD_"), QStringLiteral("6051"));
    EXPECT_EQ(Prop(g, "KU_Nazev"), QStringLiteral("Lhota"));
    EXPECT_EQ(Prop(g, "Kraj_Nazev"), QStringLiteral("Kraj Vysočina"));
    EXPECT_EQ(Prop(g, "VLASTNIK"), QStringLiteral("3100"));
    EXPECT_EQ(Prop(g, "MAJ_Name"), QStringLiteral("Lesy obce"));
    EXPECT_EQ(Prop(g, "LV"), QStringLiteral("17"));
    EXPECT_EQ(Prop(g, "LVc"), QStringLiteral("4"));
  }
  // a2b's own link to other answers before its stand's link to shared: group 2, with no owner, so
  // "0".
  EXPECT_EQ(Prop(a2b, "SK_PARC"), QStringLiteral("2"));
  EXPECT_EQ(Prop(a2b, "VLASTNIK"), QStringLiteral("0"));

  // NextPorost adds once; RemovePorost takes the stand off.
  SetProp(shared, "NextPorost", QString());
  shared->SetNextPorost(stand1);
  // stand1 is already linked, so SetNextPorost leaves the count at 2.
  EXPECT_EQ(shared->GetPorosty()->ElementsCount(), 2);
  shared->RemovePorost(stand1);
  EXPECT_EQ(stand1->GetSkupinaParcel(), nullptr);
  // Once unlinked, the stand's groups read KU_KOD "0".
  EXPECT_EQ(Prop(a1, "KU_KOD"), QStringLiteral("0"));

  // Disconnecting frees the links and leaves the forest whole.
  SetProp(c.model.get(), "Disconnect", QStringLiteral("True"));
  // Disconnecting clears every stand link in both directions, while the stand structure stays as
  // it was.
  EXPECT_FALSE(shared->GetForestConnected());
  EXPECT_FALSE(other->GetForestConnected());
  EXPECT_EQ(stand2->GetSkupinaParcel(), nullptr);
  EXPECT_EQ(a2b->GetSkupinaParcel(), nullptr);
  EXPECT_EQ(a2b->Get_Porost(), stand2);
  EXPECT_EQ(stand2->GetItems()->ElementsCount(), 2);
}

// ---- model-wide operations ------------------------------------------------------------------

TEST(CadastreModel, SortOrdersAreasParcelsAndGroups) {
  Cadastre c;
  c.model->CreateKatastrCislo(99);
  c.model->CreateKatastrCislo(7);
  // The cursor is set back to 605 so the groups and parcels below are built in it.
  c.model->SetActualKatastr(c.area);
  Tgis_SkupinaParcel* g10 = c.Group(10);
  // The parcels are created in g10 out of order; group 2 is made only afterwards.
  for (const char* n : {"30/2", "4", "30/1", "-5"}) c.Parcel(QString::fromLatin1(n));
  c.Group(2);
  SetProp(c.model.get(), "Sort", QStringLiteral("1"));

  QStringList areas;
  for (Tgis_Katastr* a : c.model->Katastry()) areas << a->GetName();
  // Areas sort by number, 7, 99, 605, not as text. Parcels sort by number then sub-number, with -5
  // first; the group's own list follows the same order, and groups give 2 before 10.
  EXPECT_EQ(areas, (QStringList{"7", "99", "605"}));
  QStringList parcels;
  for (TElement* e : c.area->GetParcely()->Elements()) parcels << e->GetName();
  EXPECT_EQ(parcels, (QStringList{"-5", "4", "30/1", "30/2"}));
  QStringList inGroup;
  for (TElement* e : g10->GetParcely()->Elements()) inGroup << e->GetName();
  EXPECT_EQ(inGroup, parcels);
  QStringList groups;
  for (TElement* e : c.area->GetSkupinyParcel()->Elements()) groups << e->GetName();
  EXPECT_EQ(groups, (QStringList{"2", "10"}));
  // The indexes still answer after the reorder.
  EXPECT_EQ(c.model->GetKatastrCislo(7)->GetName(), QStringLiteral("7"));
  EXPECT_EQ(c.area->GetParcelaCislo(30, 2, -1)->GetName(), QStringLiteral("30/2"));
}

TEST(CadastreModel, UpdateAllAndAreasOfGeometry) {
  Cadastre c;
  Tgis_SkupinaParcel* g = c.Group(1);
  Tgis_Parcela* p = c.Parcel(QStringLiteral("1"), 2);
  PartOf(p, 0)->SetGeometry(Square(0, 0, 100));
  PartOf(p, 1)->AddGeometry(Square(100, 0, 50));
  PartOf(p, 1)->AddGeometry(Square(300, 0, 50));
  PartOf(p, 0)->FVymera = 1.0;
  SetProp(PartOf(p, 1), "AddVymera", QStringLiteral("0.25"));
  SetProp(PartOf(p, 1), "AddVymera", QStringLiteral("0.25"));
  EXPECT_TRUE(PartOf(p, 1)->GetGeometry()->isInstanceOf(TMultiAreaElement::staticClass()));
  // Part 0's 100 by 100 square plus part 1's two 50 by 50 squares in a multi-area geometry give
  // 10000 + 5000 = 15000 m².
  EXPECT_DOUBLE_EQ(p->GetPlocha(), 15000.0);
  // FVymera 1.0 on part 0 plus 0.25 added twice on part 1 sums to 1.5, reported alike for the
  // parcel and for its part.
  EXPECT_DOUBLE_EQ(p->GetMultiVymera(), 1.5);
  EXPECT_DOUBLE_EQ(PartOf(p, 0)->GetMultiVymera(), 1.5);
  SetProp(c.model.get(), "UpdateAll", QStringLiteral("1"));
  // UpdateAll recomputes the extents, so area, group and model all reach x 350 from the square at
  // x 300 of size 50.
  EXPECT_EQ(c.area->GetDoubleRect(), (TDoubleRect{0, 0, 350, 100}));
  EXPECT_EQ(g->GetDoubleRect(), (TDoubleRect{0, 0, 350, 100}));
  EXPECT_EQ(c.model->GetDoubleRect(), (TDoubleRect{0, 0, 350, 100}));
}

TEST(CadastreModel, FileRoundTripKeepsEveryMembership) {
  auto root = Create<TOwnerEntity>(QStringLiteral("KATASTR"));
  auto modelOwned = Create<Tgis_ParcelModel>();
  auto* model = modelOwned.get();
  auto ownersOwned = Create<Tgis_Majitele>();
  auto* owners = ownersOwned.get();
  auto olhsOwned = Create<TGis_OLHs>();
  auto* olhs = olhsOwned.get();
  root->AddElement(std::move(modelOwned));
  root->AddElement(std::move(ownersOwned));
  // Model, owners and OLHs are siblings under one root, so the loaded references must resolve to
  // the copies in the same file.
  root->AddElement(std::move(olhsOwned));
  model->FAutoCreate = true;
  model->CreateKatastrCislo(605)->FNazev = QStringLiteral("Lhota");
  Tgis_SkupinaParcel* g1 = model->CreateSkupinaParcelCislo(1);
  g1->FComment = QStringLiteral("Les");
  Tgis_Parcela* p = model->CreateParcelaCislo(27, 1, 611);
  model->CreateParCast();
  model->CreateParCast()->SetGeometry(Square(0, 0, 10));
  Tgis_SkupinaParcel* g2 = model->CreateSkupinaParcelCislo(2);
  // Moving part 1 to g2 splits parcel 27/1 (code 611), so after loading each part must still hold
  // its group individually.
  PartOf(p, 1)->SetSkupinaParcel(g2);
  Tgis_Majitel* m = owners->CreateMajitelCislo(QStringLiteral("1001"));
  p->SetMajitel(m);
  olhs->SetActualOLH(olhs->CreateOLH_ID(QStringLiteral("X")));
  g2->SetOLH(olhs->GetActualOLH());

  QString error;
  const QByteArray bytes = SaveModelBytes(root.get(), &error);
  // Saving returns no bytes on failure and puts the message in error.
  ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
  ModelLoadResult loaded = LoadModelBytes(bytes);
  ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
  auto* copyRoot = dynamic_cast<TEntity*>(loaded.root.get());
  ASSERT_NE(copyRoot, nullptr);
  auto* copy =
      dynamic_cast<Tgis_ParcelModel*>(copyRoot->FindElementClass(Tgis_ParcelModel::staticClass()));
  auto* copyOwners =
      dynamic_cast<Tgis_Majitele*>(copyRoot->FindElementClass(Tgis_Majitele::staticClass()));
  auto* copyOlhs = dynamic_cast<TGis_OLHs*>(copyRoot->FindElementClass(TGis_OLHs::staticClass()));
  ASSERT_TRUE(copy && copyOwners && copyOlhs);
  Tgis_Katastr* area = copy->GetKatastrCislo(605);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->FNazev, QStringLiteral("Lhota"));
  Tgis_Parcela* cp = area->GetParcelaCislo(27, 1, 611);
  ASSERT_NE(cp, nullptr);
  ASSERT_EQ(cp->PartCount(), 2);
  // After loading, the parcel is still split. Part 0 reads g1's comment through its own group, and
  // the area of 100 comes from part 1's geometry alone.
  EXPECT_EQ(cp->GetSkupinaParcel(), nullptr);
  EXPECT_EQ(PartOf(cp, 0)->GetSKUPAR_Comment(), QStringLiteral("Les"));
  EXPECT_EQ(PartOf(cp, 1)->GetSKUPAR_CIS(), 2);
  EXPECT_EQ(PartOf(cp, 1)->GetName(), QStringLiteral("27/1.2"));
  EXPECT_DOUBLE_EQ(cp->GetPlocha(), 100.0);
  // The owner and the OLH resolve to the objects of the loaded lists, not to the originals.
  EXPECT_EQ(cp->GetMajitel(), copyOwners->GetMajitelCislo(QStringLiteral("1001")));
  EXPECT_TRUE(cp->GetSameMajitel());
  EXPECT_EQ(copyOlhs->GetActualOLH(), copyOlhs->GetOLH_ID(QStringLiteral("X")));
  EXPECT_EQ(PartOf(cp, 1)->GetOLH(), copyOlhs->GetActualOLH());
  loaded.reset();
}

}  // namespace
}  // namespace velmo
