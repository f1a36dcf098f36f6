/*
 * Exercises Tgis_ForestModel, whose units nest as LHC, LS, Oddeleni, Dilec, Porost and
 * PorostniSkupina. Most tests build the tree with SquareGroup, which adds a square group and
 * leaves the model's current-unit cursors on its path. Groups read their codes, labels,
 * categories, surveyors and parcel data from the units above them, and writes to those derived
 * codes are dropped. The cursor setters look units up level by level and clear the levels below;
 * with AutoCreate they build missing units under the current parent. Areas are summed in hectares
 * up the tree, UpdateAll computes boxes from the bottom up, and a save-and-load round trip must
 * give back the same derived values.
 */
#include "models/ForestModel.h"

#include "ForestTestSupport.h"
#include "GoldenListing.h"
#include "TestSupport.h"

#include "framework/DynamicProperties.h"
#include "persistence/ModelFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmo {
namespace {

using test::Square;
using test::SquareGroup;

// Reads a published property as text through the element's by-name lookup, so derived codes are
// checked the same way the shell would read them; names are ASCII literals, hence the Latin-1
// conversion.
QString Prop(TElement* e, const char* name) {
  return e->GetPropertyStringByName(QString::fromLatin1(name));
}

// ---- classes ----------------------------------------------------------------------

TEST(ForestClasses, GoldenListing) {
  test::ExpectStoredGettersCreateNothing({QStringLiteral("e_LHCModel")});
  // The class listing for the same group name must match the golden text file under the test data
  // directory, so any change to a published class or property needs that file updated too.
  test::ExpectGoldenListing(QStringLiteral(VELMO_TEST_DATA "/models/classes.txt"),
                            test::ClassListing({QStringLiteral("e_LHCModel")}));
}

TEST(ForestClasses, CollectionsReportFixedNames) {
  // Each row pairs a class name with the name its instances report whatever name is set on them.
  const std::pair<const char*, const char*> cases[] = {
      {"Tgis_LSCollection", "LS"},
      {"Tgis_OddeleniCollection", "Oddeleni"},
      {"Tgis_DilecCollection", "Dilce"},
      {"Tgis_PorostCollection", "Porosty"},
      {"Tgis_PorostniSkupinaCollection", "Skupiny"},
      {"Tgis_UserCollection", "USER"},
      {"Tgis_TezbaCollection", "TEZ"},
      {"TForest_ParcelConnectionEntity", "SKP_Porosty"},
      {"TForest_ParcelDetailConnectionEntity", "SKP_Skupiny"},
  };
  for (const auto& [cls, name] : cases) {
    // Creation goes through the class registry by string, which yields null for an unregistered
    // name; the assertion stops the loop before a null is dereferenced.
    Owned<TElement> e(CreateElementByName(QString::fromLatin1(cls)));
    ASSERT_NE(e, nullptr) << cls;
    // Setting "other" and then reading the fixed name back shows that these classes ignore SetName
    // rather than store it.
    e->SetName(QStringLiteral("other"));
    EXPECT_EQ(e->GetName(), QString::fromLatin1(name)) << cls;
  }
}

// ---- hierarchy --------------------------------------------------------------------

TEST(ForestHierarchy, GroupsDeriveCodesAndLabelFromTheirStand) {
  auto model = Create<Tgis_ForestModel>();
  // Arguments are compartment 12, sub-compartment A, stand 1, group "1a", a square at (0,0) with
  // side 100, and 3, which the group later reads back as its LS_Kod.
  Tgis_PorostniSkupina* group = SquareGroup(*model, 12, QStringLiteral("A"), QStringLiteral("1"),
                                            QStringLiteral("1a"), 0, 0, 100, 3);
  ASSERT_NE(group, nullptr);
  // Set after the group exists, so the expected "7" shows that LHC_LCR is read live from the LHC
  // and not copied into the group.
  model->GetActualLHC()->FLHC_LCR = 7;
  EXPECT_EQ(Prop(group, "Oddeleni"), QStringLiteral("12"));
  EXPECT_EQ(Prop(group, "Dilec"), QStringLiteral("A"));
  EXPECT_EQ(Prop(group, "Porost"), QStringLiteral("1"));
  EXPECT_EQ(Prop(group, "LS_Kod"), QStringLiteral("3"));
  // The group reads the LHC code the helper built the tree under; MovingAGroupToAnotherStand
  // passes the same value to CreatePorost to reach that LHC.
  EXPECT_EQ(Prop(group, "LHC"), QStringLiteral("612345"));
  EXPECT_EQ(Prop(group, "LHC_LCR"), QStringLiteral("7"));
  EXPECT_EQ(Prop(group, "PSK"), QStringLiteral("1a"));
  // The label joins compartment, sub-compartment and stand with no separator, then a space and the
  // group name: "12" + "A" + "1" + " 1a".
  EXPECT_EQ(StandGroupLabel(*group), QStringLiteral("12A1 1a"));
  EXPECT_EQ(group->Get_Porost()->GetName(), QStringLiteral("1"));
  // The parent getters must hand back the very units the model's cursors point at, which shows
  // SquareGroup left every cursor on this group's path.
  EXPECT_EQ(group->Get_Dilec(), model->GetActualDilec());
  EXPECT_EQ(group->Get_Oddeleni(), model->GetActualOddeleni());
  EXPECT_EQ(group->Get_LS(), model->GetActualLS());
  EXPECT_EQ(group->Get_LHC(), model->GetActualLHC());
  EXPECT_EQ(Prop(model->GetActualOddeleni(), "LS_KOD"), QStringLiteral("3"));
  EXPECT_EQ(Prop(model->GetActualDilec(), "Oddeleni"), QStringLiteral("12"));
  EXPECT_EQ(Prop(model->GetActualPorost(), "Dilec"), QStringLiteral("A"));
  EXPECT_EQ(Prop(model->GetActualLS(), "LHC"), QStringLiteral("612345"));
  EXPECT_EQ(group->GetGroup(), 110);
  // Derived codes are not written.
  group->SetPropertyStringByName(QStringLiteral("Oddeleni"), QStringLiteral("99"));
  model->GetActualDilec()->SetPropertyStringByName(QStringLiteral("DIL"), QStringLiteral("Z"));
  EXPECT_EQ(Prop(group, "Oddeleni"), QStringLiteral("12"));
  EXPECT_EQ(model->GetActualDilec()->GetName(), QStringLiteral("A"));
  // Writing POR renames the stand to that one character.
  model->GetActualPorost()->SetPropertyStringByName(QStringLiteral("POR"), QStringLiteral("7"));
  EXPECT_EQ(StandGroupLabel(*group), QStringLiteral("12A7 1a"));
}

TEST(ForestHierarchy, GroupOutsideTheHierarchyHasNoCodes) {
  // A group with no parents at all, used to show the fallback values read when no unit above
  // exists.
  auto group = Create<Tgis_PorostniSkupina>();
  group->SetName(QStringLiteral("3b.1"));
  group->SetGeometry(Square(0, 0, 50));
  // Without parents the numeric code reads "0", the character codes read a single space and the
  // category list reads empty.
  EXPECT_EQ(Prop(group.get(), "Oddeleni"), QStringLiteral("0"));
  EXPECT_EQ(Prop(group.get(), "Dilec"), QStringLiteral(" "));
  EXPECT_EQ(Prop(group.get(), "Porost"), QStringLiteral(" "));
  EXPECT_EQ(Prop(group.get(), "KATS"), QString());
  // PureSkupina drops the part from the dot on: "3b.1" gives "3b".
  EXPECT_EQ(Prop(group.get(), "PureSkupina"), QStringLiteral("3b"));
  EXPECT_EQ(group->Get_Porost(), nullptr);
  // A 50 by 50 square covers 2500 m², which is 0.25 ha.
  EXPECT_DOUBLE_EQ(group->GetPlocha(), 0.25);
  group->SetPropertyStringByName(QStringLiteral("KAT"), QStringLiteral("10"));  // no stand: nothing
  EXPECT_EQ(Prop(group.get(), "KAT"), QString());
}

TEST(ForestHierarchy, NumberedUnitsAreNamedByTheirNumber) {
  auto odd = Create<Tgis_Oddeleni>();
  // The number is parsed after trimming and stops at the first non-digit, so " 17 " and "17a" both
  // give 17.
  odd->SetName(QStringLiteral(" 17 "));
  EXPECT_EQ(odd->FCislo, 17);
  odd->SetName(QStringLiteral("17a"));
  EXPECT_EQ(odd->FCislo, 17);
  // Writing ODD sets both the number and the name, and the unit reads its own number as its
  // Oddeleni code.
  odd->SetPropertyStringByName(QStringLiteral("ODD"), QStringLiteral("23"));
  EXPECT_EQ(odd->GetName(), QStringLiteral("23"));
  EXPECT_EQ(Prop(odd.get(), "Oddeleni"), QStringLiteral("23"));
  // A compartment outside any LS reads its LHC code as "0" and has no LS.
  EXPECT_EQ(Prop(odd.get(), "LHC"), QStringLiteral("0"));
  EXPECT_EQ(odd->Get_LS(), nullptr);
}

TEST(ForestHierarchy, GroupPropertiesFallBackToTheStand) {
  auto model = Create<Tgis_ForestModel>();
  Tgis_PorostniSkupina* group = SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"),
                                            QStringLiteral("2"), 0, 0, 10);
  model->GetActualPorost()->FKAT_Poznamka = QStringLiteral("note");
  auto* props = Create<TDynamicProperties>().release();
  // From here the group answers by-name reads from this dynamic property object first and falls
  // back to its stand's fields for names it does not hold.
  group->SetProperties(props);
  // Written to the property object directly, so the read through the group below shows the lookup
  // reaching it.
  props->SetPropertyStringByName(QStringLiteral("Zastoupeni"), QStringLiteral("SM 80"));
  EXPECT_EQ(group->GetPropertyStringByName(QStringLiteral("Zastoupeni")), QStringLiteral("SM 80"));
  // The group itself has no KAT_Poznamka, so the stand's FKAT_Poznamka answers.
  EXPECT_EQ(group->GetPropertyStringByName(QStringLiteral("KAT_Poznamka")), QStringLiteral("note"));
  // The stand's own published property, not the group's.
  EXPECT_EQ(group->GetPropertyStringByName(QStringLiteral("MultiKatastr")),
            QStringLiteral("False"));
}

TEST(ForestHierarchy, MovingAGroupToAnotherStand) {
  auto model = Create<Tgis_ForestModel>();
  Tgis_PorostniSkupina* group = SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"),
                                            QStringLiteral("2"), 0, 0, 10);
  Tgis_Porost* first = model->GetActualPorost();
  // Arguments are LHC 612345, LS 1, compartment 1, sub-compartment "B" and stand "3"; the label
  // "1B3 2" below confirms the compartment.
  Tgis_Porost* second = model->CreatePorost(612345, 1, 1, QStringLiteral("B"), QStringLiteral("3"));
  group->Set_Porost(second);
  EXPECT_EQ(group->Get_Porost(), second);
  // Moving takes the group out of the old stand's items, leaving that stand empty.
  EXPECT_TRUE(first->GetNoItems());
  EXPECT_EQ(StandGroupLabel(*group), QStringLiteral("1B3 2"));
  // A null stand is ignored, so the group stays in the second stand.
  group->Set_Porost(nullptr);  // a group is never left without a stand
  EXPECT_EQ(group->Get_Porost(), second);
}

// ---- cursors ----------------------------------------------------------------------

TEST(ForestCursors, LookupsAreCaseInsensitiveAndCascade) {
  auto model = Create<Tgis_ForestModel>();
  SquareGroup(*model, 12, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1a"), 0, 0, 10);
  SquareGroup(*model, 12, QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("2"), 10, 0, 10);
  // Setting the LHC clears the LS cursor, which then reads -1 for none.
  model->SetActualLHC(model->FirstLHC());
  EXPECT_EQ(model->GetLS_Cislo(), -1);
  EXPECT_EQ(model->GetDilec_Name(), QString());
  // A compartment number alone is enough: the model finds compartment 12 and moves the LS cursor
  // to the LS that holds it, here 1.
  model->SetPropertyStringByName(QStringLiteral("Oddeleni_Cislo"), QStringLiteral("12"));
  EXPECT_EQ(model->GetOddeleni_Cislo(), 12);
  EXPECT_EQ(model->GetLS_Cislo(), 1);
  // Names match without regard to case, and the getter returns the stored spelling: "a" selects
  // "A", and "1A" selects "1a".
  model->SetPropertyStringByName(QStringLiteral("Dilec_Name"), QStringLiteral("a"));
  EXPECT_EQ(model->GetDilec_Name(), QStringLiteral("A"));
  model->SetPorost_Name(QStringLiteral("1"));
  model->SetSkupina_Name(QStringLiteral("1A"));
  EXPECT_EQ(model->GetSkupina_Name(), QStringLiteral("1a"));
  // A new sub-compartment clears the levels below it.
  model->SetDilec_Name(QStringLiteral("B"));
  EXPECT_EQ(model->GetPorost_Name(), QString());
  EXPECT_EQ(model->GetSkupina_Name(), QString());
  // Not found: none becomes current; no parent: none, cursor unchanged.
  model->SetDilec_Name(QStringLiteral("X"));
  EXPECT_EQ(model->GetActualDilec(), nullptr);
  model->SetPorost_Name(QStringLiteral("1"));
  EXPECT_EQ(model->GetActualPorost(), nullptr);
  // The shell turns a picked text that is no number into 0.
  model->SetOddeleni_Cislo(0);
  EXPECT_EQ(model->GetActualOddeleni(), nullptr);
  EXPECT_EQ(model->GetOddeleni_Cislo(), -1);
}

TEST(ForestCursors, CompartmentsOfEveryBeatCanBePicked) {
  auto model = Create<Tgis_ForestModel>();
  // The last argument is the LS number: compartment 5 goes into LS 1 and compartment 40 into LS 2.
  SquareGroup(*model, 5, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"), 0, 0, 10,
              1);
  SquareGroup(*model, 40, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"), 50, 0, 10,
              2);
  model->SetActualLHC(model->FirstLHC());
  // Compartments are counted across all LS units of the current LHC: one in each of two LS units
  // gives 2.
  EXPECT_EQ(model->GetOddCount(), 2);
  EXPECT_NE(model->GetOddeleniCislo(5), nullptr);
  EXPECT_EQ(model->GetLS_Cislo(), 1);
  // Beat 1 is current; compartment 40 lies in beat 2.
  Tgis_Oddeleni* forty = model->GetOddeleniCislo(40);
  ASSERT_NE(forty, nullptr);
  EXPECT_EQ(forty->FCislo, 40);
  EXPECT_EQ(model->GetLS_Cislo(), 2);
  EXPECT_EQ(model->GetOddeleniCislo(5)->FCislo, 5);
  EXPECT_EQ(model->GetLS_Cislo(), 1);
  // Missing everywhere: none, the beat stays.
  EXPECT_EQ(model->GetOddeleniCislo(77), nullptr);
  EXPECT_EQ(model->GetActualOddeleni(), nullptr);
  EXPECT_EQ(model->GetLS_Cislo(), 1);
  // FindOdds returns a new list named ODDS holding the compartments of all LS units; the caller
  // owns only the list.
  Owned<TOwnerEntity> odds = model->FindOdds();
  EXPECT_EQ(odds->GetName(), QStringLiteral("ODDS"));
  ASSERT_EQ(odds->ElementsCount(), 2);
  odds.reset();  // freeing the list leaves the compartments alone
  EXPECT_EQ(model->GetOddCount(), 2);
}

TEST(ForestCursors, AutoCreateBuildsUnderTheCurrentParent) {
  auto model = Create<Tgis_ForestModel>();
  // Written as text through the property interface; from here the cursor setters create missing
  // units instead of clearing the cursor.
  model->SetPropertyStringByName(QStringLiteral("AutoCreate"), QStringLiteral("True"));
  // Each setter creates its unit under the one chosen just before, so the order LHC, LS,
  // compartment, sub-compartment, stand, group is required.
  model->SetLHC_Cislo(612345);
  model->SetLS_Cislo(1);
  model->SetOddeleni_Cislo(3);
  model->SetDilec_Name(QStringLiteral("C"));
  model->SetPorost_Name(QStringLiteral("2"));
  model->SetSkupina_Name(QStringLiteral("5b"));
  ASSERT_NE(model->GetActualSkupina(), nullptr);
  EXPECT_EQ(StandGroupLabel(*model->GetActualSkupina()), QStringLiteral("3C2 5b"));
  // A newly created LHC has no year set, which reads 0.
  EXPECT_EQ(model->GetLHC_ROK(), 0);
  // Without a parent cursor nothing is created.
  auto empty = Create<Tgis_ForestModel>();
  // A fresh model has no current compartment or sub-compartment, so neither create call has a
  // parent to build under.
  EXPECT_EQ(empty->CreateDilecName(QStringLiteral("A")), nullptr);
  EXPECT_EQ(empty->CreatePorostName(QStringLiteral("1")), nullptr);
  // CreateItemName appends even a duplicate.
  Tgis_Porost* stand = model->GetActualPorost();
  // No check for an existing "5b" is made, so the stand now holds two members with that name.
  stand->CreateItemName(QStringLiteral("5b"));
  EXPECT_EQ(stand->Members().size(), 2u);
}

// ---- category lists ---------------------------------------------------------------

TEST(StandCategories, ItemsAreComparedWhole) {
  // Each case gives the list before, the property written, the value written and the list expected
  // after.
  struct Case {
    const char* before;
    const char* property;
    const char* value;
    const char* after;
  };
  // KAT moves the value to the front, removing an equal item first; NextKAT and NextZVL_STATUT
  // append only a value not already listed and ignore an empty one; items match only as whole
  // entries, so "1" leaves "10" alone.
  const Case cases[] = {
      {"10,20", "KAT", "20", "20,10"},
      {"10,20", "KAT", "10", "10,20"},
      {"10,20,30", "KAT", "30", "30,10,20"},
      {"10,20", "KAT", "5", "5,10,20"},
      {"", "KAT", "5", "5"},
      {"10,20", "KAT", "1", "1,10,20"},  // 1 is not 10
      {"10,20", "NextKAT", "1", "10,20,1"},
      {"10,20", "NextKAT", "20", "10,20"},
      {"", "NextKAT", "32a", "32a"},
      {"10", "NextKAT", "", "10"},
      {"10,20", "NextZVL_STATUT", "2", "10,20,2"},
      {"NATURA", "NextZVL_STATUT", "NATURA", "NATURA"},
  };
  for (const Case& c : cases) {
    auto stand = Create<Tgis_Porost>();
    // Property names containing "ZVL" act on FZVL_STATUT and all others on FKATS, so the same loop
    // covers both lists.
    const bool status = QString::fromLatin1(c.property).contains(QStringLiteral("ZVL"));
    (status ? stand->FZVL_STATUT : stand->FKATS) = QString::fromLatin1(c.before);
    stand->SetPropertyStringByName(QString::fromLatin1(c.property), QString::fromLatin1(c.value));
    EXPECT_EQ(status ? stand->FZVL_STATUT : stand->FKATS, QString::fromLatin1(c.after))
        << c.before << " " << c.property << " " << c.value;
  }
  auto stand = Create<Tgis_Porost>();
  stand->FKATS = QStringLiteral("21c,10");
  // Reading KAT returns only the first item: "21c,10" gives "21c".
  EXPECT_EQ(Prop(stand.get(), "KAT"), QStringLiteral("21c"));
}

// ---- areas ------------------------------------------------------------------------

TEST(ForestAreas, PlochaIsAlwaysHectares) {
  auto model = Create<Tgis_ForestModel>();
  // GetPlocha is computed from the geometry in hectares, while GetVymera returns the recorded
  // FFixedArea.
  Tgis_PorostniSkupina* a = SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"),
                                        QStringLiteral("1"), 0, 0, 100);  // 1 ha
  Tgis_PorostniSkupina* b = SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"),
                                        QStringLiteral("2"), 100, 0, 50);  // 0.25 ha
  a->AreaGeometry()->FFixedArea = 1.02;
  b->AreaGeometry()->FFixedArea = 0.24;
  Tgis_Porost* stand = model->GetActualPorost();
  // A 100 m square is 10000 m², which is 1 ha; the recorded 1.02 plays no part in Plocha.
  EXPECT_DOUBLE_EQ(a->GetPlocha(), 1.0);
  // The stand has no geometry, so it sums its groups: 1 + 0.25 = 1.25 ha.
  EXPECT_DOUBLE_EQ(stand->GetPlocha(), 1.25);
  // Without a geometry of its own a stand records what its groups record.
  EXPECT_DOUBLE_EQ(stand->GetVymera(), 1.26);
  EXPECT_DOUBLE_EQ(model->FirstLHC()->GetVymera(), 1.26);
  EXPECT_DOUBLE_EQ(model->FirstLHC()->GetPlocha(), 1.25);
  EXPECT_EQ(Prop(a, "Vymera"), QStringLiteral("1.02"));
  // A group with no KVAL_P value set reads "0".
  EXPECT_EQ(Prop(a, "KVAL_P"), QStringLiteral("0"));
  // A stand with its own geometry speaks hectares as well.
  stand->SetGeometry(Square(0, 0, 200));
  stand->AreaGeometry()->FFixedArea = 4.1;
  EXPECT_DOUBLE_EQ(stand->GetPlocha(), 4.0);
  EXPECT_DOUBLE_EQ(stand->GetVymera(), 4.1);
}

TEST(ForestAreas, HolesAndPartsOfAGroup) {
  auto model = Create<Tgis_ForestModel>();
  Tgis_PorostniSkupina* group = SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"),
                                            QStringLiteral("1"), 0, 0, 100);
  // The 20 m hole removes 400 m² = 0.04 ha, leaving 0.96.
  group->AreaGeometry()->AddHole(Square(40, 40, 20));
  EXPECT_DOUBLE_EQ(group->GetPlocha(), 0.96);
  // Adding a second part turns the geometry into a TMultiAreaElement, and its 1 ha is added: 0.96
  // + 1 = 1.96.
  group->AddGeometry(Square(200, 0, 100));
  ASSERT_NE(dynamic_cast<TMultiAreaElement*>(group->GetGeometry()), nullptr);
  EXPECT_DOUBLE_EQ(group->GetPlocha(), 1.96);
}

// ---- bounding boxes and order -------------------------------------------------------------

TEST(ForestModelOperations, UpdateAllComputesBoxesBottomUp) {
  auto model = Create<Tgis_ForestModel>();
  SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"), 0, 0, 10);
  // The groups span 0..10 by 0..10 and 100..110 by 50..60, so their union is {0, 0, 110, 60}.
  SquareGroup(*model, 2, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"), 100, 50,
              10);
  // The cursor is still on compartment 2, the last one SquareGroup built.
  Tgis_Oddeleni* second = model->GetActualOddeleni();
  // Writing UpdateAll as text starts the same bottom-up box pass as SetUpdateAll(true).
  model->SetPropertyStringByName(QStringLiteral("UpdateAll"), QStringLiteral("True"));
  EXPECT_EQ(model->GetDoubleRect(), (TDoubleRect{0, 0, 110, 60}));
  EXPECT_EQ(model->FirstLHC()->GetDoubleRect(), (TDoubleRect{0, 0, 110, 60}));
  EXPECT_EQ(second->GetDoubleRect(), (TDoubleRect{100, 50, 110, 60}));
  // A unit with its own geometry keeps the geometry's box.
  second->SetGeometry(Square(90, 40, 50));
  model->SetUpdateAll(true);
  EXPECT_EQ(second->GetDoubleRect(), (TDoubleRect{90, 40, 140, 90}));
  EXPECT_EQ(model->GetDoubleRect(), (TDoubleRect{0, 0, 140, 90}));
}

TEST(ForestModelOperations, SortOrdersEveryLevel) {
  auto model = Create<Tgis_ForestModel>();
  // All groups sit on one spot, so only order matters; units are walked in the order they were
  // first created at each level.
  SquareGroup(*model, 10, QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("7"), 0, 0, 1);
  SquareGroup(*model, 10, QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("3"), 0, 0, 1);
  SquareGroup(*model, 10, QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("1"), 0, 0, 1);
  SquareGroup(*model, 10, QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("1"), 0, 0, 1);
  SquareGroup(*model, 9, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"), 0, 0, 1);
  QStringList before;
  ForEachStandGroup(*model, [&](Tgis_PorostniSkupina& g) { before << StandGroupLabel(g); });
  // Stand 10B2 holds "7" of age class 7 and "3" of age class 3.
  model->SetActualLHC(model->FirstLHC());
  model->SetOddeleni_Cislo(10);
  model->SetDilec_Name(QStringLiteral("B"));
  model->SetPorost_Name(QStringLiteral("2"));
  Tgis_Porost* stand = model->GetActualPorost();
  // GetItemName returns the base type, while the items are groups built by SquareGroup, hence the
  // static cast.
  static_cast<Tgis_PorostniSkupina*>(stand->GetItemName(QStringLiteral("7")))->FVEK_ST = 7;
  static_cast<Tgis_PorostniSkupina*>(stand->GetItemName(QStringLiteral("3")))->FVEK_ST = 3;
  model->SetSort(true);
  QStringList after;
  ForEachStandGroup(*model, [&](Tgis_PorostniSkupina& g) { after << StandGroupLabel(g); });
  // Before sorting, compartment 10 comes first because it was created first; after sorting, 9
  // precedes 10, so compartments compare as numbers, not text, where "10" would sort before "9".
  EXPECT_EQ(before, (QStringList{"10B2 7", "10B2 3", "10B1 1", "10A2 1", "9A1 1"}));
  EXPECT_EQ(after, (QStringList{"9A1 1", "10A2 1", "10B1 1", "10B2 3", "10B2 7"}));
}

// ---- surveyors --------------------------------------------------------------------

struct SurveyorFixture : ::testing::Test {
  void SetUp() override {
    model = Create<Tgis_ForestModel>();
    // Three groups in compartment 1, in stands A1, A2 and B1, so that assignments at compartment,
    // sub-compartment and stand level can be told apart.
    g1 = SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1"), 0, 0,
                     10);
    g2 = SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("1"), 0, 0,
                     10);
    g3 = SquareGroup(*model, 1, QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("1"), 0, 0,
                     10);
    odd = model->GetActualOddeleni();
    // The collection goes under the LHC and holds two surveyors, PIN 11 and PIN 12, for the groups
    // to reach through their units.
    surveyors = Create<Tgis_Taxator_Collection>().release();
    model->FirstLHC()->AddElement(surveyors);
    s = Create<Tgis_Taxator>().release();
    s->SetFullName(QStringLiteral("Jan Novák"));
    s->FPIN = 11;
    t = Create<Tgis_Taxator>().release();
    t->SetFullName(QStringLiteral("Petra Svobodová"));
    t->FPIN = 12;
    surveyors->AddElement(s);
    surveyors->AddElement(t);
  }
  Owned<Tgis_ForestModel> model;
  Tgis_PorostniSkupina* g1 = nullptr;
  Tgis_PorostniSkupina* g2 = nullptr;
  Tgis_PorostniSkupina* g3 = nullptr;
  Tgis_Oddeleni* odd = nullptr;
  Tgis_Taxator_Collection* surveyors = nullptr;
  Tgis_Taxator* s = nullptr;
  Tgis_Taxator* t = nullptr;
};

TEST_F(SurveyorFixture, TheCompartmentsSurveyorAppliesBelowIt) {
  // With no surveyor anywhere, the group reads "-" as its surveyor and "?" as the level it comes
  // from, while the compartment reports its own level, "ODD".
  EXPECT_EQ(Prop(g1, "Taxator"), QStringLiteral("-"));
  EXPECT_EQ(Prop(g1, "TaxPro"), QStringLiteral("?"));
  EXPECT_EQ(Prop(odd, "TaxPro"), QStringLiteral("ODD"));
  // A surveyor on the compartment reaches every unit below it, and TaxPro names the level that
  // supplied it.
  odd->Set_Taxator(s);
  EXPECT_EQ(Prop(g1, "Taxator"), QStringLiteral(u"Jan Novák"));
  EXPECT_EQ(Prop(g1, "TaxatorPIN"), QStringLiteral("11"));
  EXPECT_EQ(Prop(g1, "TaxPro"), QStringLiteral("ODD"));
  EXPECT_EQ(Prop(g1->Get_Dilec(), "TaxPro"), QStringLiteral("ODD"));
  EXPECT_EQ(g1->Get_Taxator(), s);
}

TEST_F(SurveyorFixture, AssigningBelowAnAssignedCompartmentSplitsIt) {
  odd->Set_Taxator(s);
  Tgis_Porost* stand = g1->Get_Porost();
  // The compartment's assignment is split: it is cleared there, this stand gets t, and every other
  // stand in the compartment gets s directly.
  stand->Set_Taxator(t);
  // s let go of the compartment and took every other stand of it.
  EXPECT_EQ(odd->OwnTaxator(), nullptr);
  EXPECT_EQ(stand->OwnTaxator(), t);
  EXPECT_EQ(g2->Get_Porost()->OwnTaxator(), s);
  EXPECT_EQ(g3->Get_Porost()->OwnTaxator(), s);
  EXPECT_EQ(Prop(g1, "Taxator"), QStringLiteral(u"Petra Svobodová"));
  EXPECT_EQ(Prop(g1, "TaxPro"), QStringLiteral("POR"));
  EXPECT_EQ(Prop(g2, "Taxator"), QStringLiteral(u"Jan Novák"));
  EXPECT_EQ(Prop(g2, "TaxPro"), QStringLiteral("POR"));
  // Assigning a unit with members clears its members' own surveyors.
  g1->Get_Dilec()->Set_Taxator(t);
  EXPECT_EQ(stand->OwnTaxator(), nullptr);
  EXPECT_EQ(g2->Get_Porost()->OwnTaxator(), nullptr);
  EXPECT_EQ(Prop(g2, "Taxator"), QStringLiteral(u"Petra Svobodová"));
  EXPECT_EQ(Prop(g2, "TaxPro"), QStringLiteral("DIL"));
  EXPECT_EQ(Prop(g3, "Taxator"), QStringLiteral(u"Jan Novák"));
  // Writing the same surveyor again changes nothing; none releases.
  const int children = t->ElementsCount();
  g1->Get_Dilec()->Set_Taxator(t);
  EXPECT_EQ(t->ElementsCount(), children);
  // Null removes the assignment, and since no unit above g1 still has one, the group reads "-".
  g1->Get_Dilec()->Set_Taxator(nullptr);
  EXPECT_EQ(Prop(g1, "Taxator"), QStringLiteral("-"));
}

TEST(Persons, FullNamesFollowSwapName) {
  auto p = Create<TPersonElement>();
  // Leading NUL characters and spaces are stripped from the stored first name, so "\0 Jan " is
  // kept as "Jan".
  p->SetPropertyStringByName(QStringLiteral("FirstName"),
                             QString(QChar(0)) + QStringLiteral(" Jan "));
  EXPECT_EQ(p->FFirstName, QStringLiteral("Jan"));
  EXPECT_EQ(p->GetFullName(), QStringLiteral("Jan"));
  // The full name is trimmed and split at the first space: the first word becomes the first name
  // and the rest, "Novák ml.", the second name.
  p->SetFullName(QStringLiteral("  Jan Novák ml."));
  EXPECT_EQ(p->FFirstName, QStringLiteral("Jan"));
  EXPECT_EQ(p->FSecondName, QStringLiteral(u"Novák ml."));
  // With FSwapName set, the name is read and parsed second name first, so "Dvořák Karel" stores
  // Karel as the first name.
  p->FSwapName = true;
  EXPECT_EQ(p->GetName(), QStringLiteral(u"Novák ml. Jan"));
  p->SetName(QStringLiteral(u"Dvořák Karel"));
  EXPECT_EQ(p->FFirstName, QStringLiteral("Karel"));
  EXPECT_EQ(p->FSecondName, QStringLiteral(u"Dvořák"));
}

// ---- user and harvest areas ------------------------------------------------------------------

TEST(UserAreas, FindUserIDTakesTheFirstGap) {
  auto collection = Create<Tgis_UserCollection>();
  // An empty collection yields 1; with 1, 2 and 4 taken, the lowest free number is 3.
  EXPECT_EQ(collection->FindUserID(), 1);
  for (int id : {1, 2, 4}) {
    auto areaOwned = Create<Tgis_UserAreaElement>();
    auto* area = areaOwned.get();
    area->FUserID = id;
    collection->AddElement(std::move(areaOwned));
  }
  EXPECT_EQ(collection->FindUserID(), 3);
}

TEST(UserAreas, AttachedAreasAnswerForTheirGroup) {
  auto model = Create<Tgis_ForestModel>();
  Tgis_PorostniSkupina* a = SquareGroup(*model, 4, QStringLiteral("C"), QStringLiteral("2"),
                                        QStringLiteral("3a"), 0, 0, 10);
  Tgis_PorostniSkupina* b = SquareGroup(*model, 4, QStringLiteral("C"), QStringLiteral("2"),
                                        QStringLiteral("5"), 10, 0, 10);
  auto* area = Create<Tgis_UserAreaElement>().release();
  // The area's name is its FUserID as text and its group number is FDruh, so 7 and 101 come back
  // below.
  area->FUserID = 7;
  area->FDruh = 101;
  // Attaching puts the area into a USER collection under the group, and the area then reads
  // Skupina, Oddeleni and Dilec through that group.
  area->Set_Skupina(a);
  EXPECT_EQ(area->Get_Skupina(), a);
  EXPECT_EQ(area->GetName(), QStringLiteral("7"));
  EXPECT_EQ(area->GetGroup(), 101);
  EXPECT_EQ(Prop(area, "Skupina"), QStringLiteral("3a"));
  EXPECT_EQ(Prop(area, "Oddeleni"), QStringLiteral("4"));
  EXPECT_EQ(Prop(area, "Dilec"), QStringLiteral("C"));
  EXPECT_FALSE(area->GetMultiElement());
  TElement* users = a->FindElementClass(Tgis_UserCollection::staticClass());
  ASSERT_NE(users, nullptr);
  EXPECT_EQ(users->GetName(), QStringLiteral("USER"));
  // Moving the area to b leaves a's USER collection empty.
  area->Set_Skupina(b);
  EXPECT_EQ(area->Get_Skupina(), b);
  EXPECT_TRUE(users->NoElements());

  auto* harvest = Create<TTEZPlocha>().release();
  harvest->FZpusob = 2;
  harvest->FNalehavost = 1;
  harvest->Set_Skupina(b);
  // The name is built as "TEZ " then FZpusob, a colon and FNalehavost: 2 and 1 give "TEZ 2:1".
  EXPECT_EQ(harvest->GetName(), QStringLiteral("TEZ 2:1"));
  EXPECT_EQ(harvest->GetGroup(), 135);
  EXPECT_EQ(harvest->Get_Skupina(), b);
  // Attaching a harvest area creates a Tezba collection under the target group.
  EXPECT_NE(b->FindElementClass(Tgis_TezbaCollection::staticClass()), nullptr);
  EXPECT_EQ(Prop(harvest, "Skupina"), QStringLiteral("5"));
}

// ---- parcel groups ----------------------------------------------------------------

// A parcel group as the cadastre would keep it: values read by name.
Owned<TPropertyGeometryElement> ParcelGroup(int number, int area) {
  // The parcel group keeps its values in a dynamic property object, set under the names the forest
  // units read: Cislo, KU_KOD, KU_Nazev, Vlastnik and LV.
  auto pg = Create<TPropertyGeometryElement>();
  auto* values = Create<TDynamicProperties>().release();
  pg->SetProperties(values);
  values->SetPropertyStringByName(QStringLiteral("Cislo"), QString::number(number));
  values->SetPropertyStringByName(QStringLiteral("KU_KOD"), QString::number(area));
  values->SetPropertyStringByName(QStringLiteral("KU_Nazev"), QStringLiteral(u"Hřebečná"));
  values->SetPropertyStringByName(QStringLiteral("Vlastnik"), QStringLiteral("815"));
  values->SetPropertyStringByName(QStringLiteral("LV"), QStringLiteral("44"));
  return pg;
}

TEST(ParcelLinks, WithoutACadastreEverythingReadsItsDefault) {
  auto model = Create<Tgis_ForestModel>();
  Tgis_PorostniSkupina* g = SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"),
                                        QStringLiteral("1"), 0, 0, 10);
  // Without a linked parcel group, numeric parcel values read "0", the cadastral name reads empty
  // and object lookups return null.
  EXPECT_EQ(g->GetSkupinaParcel(), nullptr);
  EXPECT_EQ(Prop(g, "VLASTNIK"), QStringLiteral("0"));
  EXPECT_EQ(Prop(g, "MAJ_KOD"), QStringLiteral("0"));
  EXPECT_EQ(Prop(g, "KU_KOD"), QStringLiteral("0"));
  EXPECT_EQ(Prop(g, "KU_Nazev"), QString());
  EXPECT_EQ(Prop(g->Get_Porost(), "VLASTNIK"), QStringLiteral("0"));
  EXPECT_EQ(g->ParcelObject(QStringLiteral("Majitel")), nullptr);
}

TEST(ParcelLinks, AGroupOnAnotherParcelGroupMakesItsStandMultiCadastre) {
  auto model = Create<Tgis_ForestModel>();
  Tgis_PorostniSkupina* a = SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"),
                                        QStringLiteral("1"), 0, 0, 10);
  Tgis_PorostniSkupina* b = SquareGroup(*model, 1, QStringLiteral("A"), QStringLiteral("1"),
                                        QStringLiteral("2"), 10, 0, 10);
  Tgis_Porost* stand = a->Get_Porost();
  auto first = ParcelGroup(17, 600001);
  auto second = ParcelGroup(18, 600002);
  // The stand had no parcel group, so linking group a links the stand instead, and b, which
  // follows its stand, reads the same parcel group.
  a->SetSkupinaParcel(first.get());  // the stand had none: the stand is linked
  EXPECT_EQ(stand->GetSkupinaParcel(), first.get());
  EXPECT_FALSE(stand->FMultiKatastr);
  EXPECT_EQ(b->GetSkupinaParcel(), first.get());
  // SK_PARC is the parcel group's Cislo, and the other values are read from that parcel group's
  // properties.
  EXPECT_EQ(Prop(b, "SK_PARC"), QStringLiteral("17"));
  EXPECT_EQ(Prop(b, "KU_KOD"), QStringLiteral("600001"));
  EXPECT_EQ(Prop(b, "KU_Nazev"), QStringLiteral(u"Hřebečná"));
  EXPECT_EQ(Prop(b, "VLASTNIK"), QStringLiteral("815"));
  EXPECT_EQ(Prop(b, "LV"), QStringLiteral("44"));
  EXPECT_EQ(Prop(stand, "SK_PARC"), QStringLiteral("17"));
  // A group on a parcel group other than its stand's marks the stand as multi-cadastre, and b is
  // listed first in that parcel group's detail connection list.
  b->SetSkupinaParcel(second.get());
  EXPECT_TRUE(stand->FMultiKatastr);
  EXPECT_EQ(b->GetSkupinaParcel(), second.get());
  EXPECT_EQ(a->GetSkupinaParcel(), first.get());
  TElement* detail = second->FindElementClass(TForest_ParcelDetailConnectionEntity::staticClass());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(static_cast<TEntity*>(detail)->IndexOf(b), 0);
  // Back to the stand's parcel group: the group follows its stand again.
  b->SetSkupinaParcel(first.get());
  EXPECT_EQ(b->GetSkupinaParcel(), first.get());
  EXPECT_TRUE(detail->NoElements());
  // Moving the stand to the second parcel group empties the first one's stand connection list.
  stand->SetSkupinaParcel(second.get());
  EXPECT_EQ(stand->GetSkupinaParcel(), second.get());
  TElement* links = first->FindElementClass(TForest_ParcelConnectionEntity::staticClass());
  ASSERT_NE(links, nullptr);
  EXPECT_TRUE(links->NoElements());
  // The model goes before the parcel groups that still list its units.
  model.reset();
}

// ---- files ---------------------------------------------------------------------------

TEST(ForestFiles, AModelReadsBackWithItsDerivedValues) {
  auto model = Create<Tgis_ForestModel>();
  Tgis_PorostniSkupina* g = SquareGroup(*model, 12, QStringLiteral("A"), QStringLiteral("1"),
                                        QStringLiteral("1a"), 0, 0, 100);
  // Age class, recorded area, category list, LHC year and a compartment surveyor are set so that
  // each must survive the file round trip.
  g->FVEK_ST = 4;
  g->AreaGeometry()->FFixedArea = 0.99;
  model->GetActualPorost()->FKATS = QStringLiteral("10,32a");
  model->FirstLHC()->FROK = 2021;
  auto surveyorsOwned = Create<Tgis_Taxator_Collection>();
  auto* surveyors = surveyorsOwned.get();
  auto sOwned = Create<Tgis_Taxator>();
  auto* s = sOwned.get();
  s->SetFullName(QStringLiteral("Jan Novák"));
  surveyors->AddElement(std::move(sOwned));
  model->FirstLHC()->AddElement(std::move(surveyorsOwned));
  model->GetActualOddeleni()->Set_Taxator(s);
  // Boxes are computed before saving, and the group and model boxes below must read the same after
  // loading.
  model->SetUpdateAll(true);
  QString error;
  // An empty result marks a failed save, with the reason written to error.
  const QByteArray bytes = SaveModelBytes(model.get(), &error);
  ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
  ModelLoadResult loaded = LoadModelBytes(bytes);
  ASSERT_TRUE(loaded.ok()) << loaded.error.toStdString();
  // The loaded root must be a forest model for the checks below, hence the checked cast.
  auto* copy = dynamic_cast<Tgis_ForestModel*>(loaded.root.get());
  ASSERT_NE(copy, nullptr);
  QStringList labels;
  ForEachStandGroup(*copy, [&](Tgis_PorostniSkupina& group) {
    labels << StandGroupLabel(group);
    EXPECT_EQ(group.FVEK_ST, 4);
    EXPECT_DOUBLE_EQ(group.GetPlocha(), 1.0);
    EXPECT_DOUBLE_EQ(group.GetVymera(), 0.99);
    // The list "10,32a" was saved on the stand, and KAT reads its first item back through the
    // group.
    EXPECT_EQ(Prop(&group, "KAT"), QStringLiteral("10"));
    EXPECT_EQ(Prop(&group, "Taxator"), QStringLiteral(u"Jan Novák"));
    EXPECT_EQ(group.GetDoubleRect(), (TDoubleRect{0, 0, 100, 100}));
  });
  // Exactly one group must come back, carrying the same label as before saving.
  EXPECT_EQ(labels, QStringList{QStringLiteral("12A1 1a")});
  EXPECT_EQ(copy->FirstLHC()->FROK, 2021);
  EXPECT_EQ(copy->GetDoubleRect(), (TDoubleRect{0, 0, 100, 100}));
  loaded.reset();
}

}  // namespace
}  // namespace velmo
