/*
 * Exercises the geometry element model with gtest: elements that hand their extent, hit tests and
 * some properties to an owned shape, property elements whose attributes child answers names the
 * element lacks, layers with deleted-UUID lists and named sub-layers, notes and points, and the
 * class registry listing. The model-file tests build one layer tree that holds every class
 * registered in the geometry units. They save it, load it back and compare the two trees property
 * by property and by structure, then check a text dump and the command-line tool's output.
 * Ownership moves by releasing Owned pointers into the receiving element, and the tests that check
 * user and time stamps open a WorldScope first.
 */
#include "geometry/GeometryElements.h"

#include "framework/ClassRegistry.h"
#include "framework/DynamicProperties.h"
#include "framework/Message.h"
#include "framework/PropertyAccess.h"
#include "framework/Sorting.h"
#include "framework/Tool.h"  // World.h needs TTechnology complete
#include "framework/ValueLists.h"
#include "framework/Values.h"
#include "framework/World.h"
#include "persistence/ModelDump.h"
#include "persistence/ModelFile.h"

#include "GoldenListing.h"
#include "PolygonGenerators.h"
#include "ShapeTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <set>
#include <vector>

namespace velmo {
namespace {

using test::Adopt;
using test::kGridOrigin;
using test::WorldScope;
using Ring = std::vector<TDoubleCoord>;

// A shape of the ring placed at the grid origin.
template <class T>
Owned<T> NewGridShape(const Ring& ring) {
  // Rings are written with small coordinates around zero; shifting by kGridOrigin places them in
  // the model's coordinate range, so every expected coordinate in the tests below is kGridOrigin
  // plus these offsets.
  return test::NewShape<T>(test::Shifted(ring, kGridOrigin));
}

// A 10 by 10 square with corners from (0,0) to (10,10), listed in clockwise order; its area is
// 100, which the hole and multi-area checks below build on.
const Ring kSquare10Cw{{0, 0}, {0, 10}, {10, 10}, {10, 0}};

// Builds a free attribute set from name/value pairs, reading names as Latin-1 and values as UTF-8
// so that accented values survive.
TDynamicProperties* NewAttributes(
    std::initializer_list<std::pair<const char*, const char*>> values) {
  // release hands the object to the caller; every caller here passes it straight to SetProperties,
  // which takes it as the element's child.
  auto* properties = Create<TDynamicProperties>().release();
  for (const auto& [name, value] : values) {
    properties->SetPropertyStringByName(QString::fromLatin1(name), QString::fromUtf8(value));
  }
  return properties;
}

// ---- geometry elements --------------------------------------------------------------

TEST(GeometryElement, TheShapeAnswersForTheElement) {
  // Checks one element twice: first with only its own rectangle, then with an area shape attached,
  // where extent, hits, angle, index and reference point all come from the shape.
  auto element = Create<TGeometryElement>();
  // Without a shape: the own rectangle, no hits.
  element->SetByDoubleRect({kGridOrigin.X, kGridOrigin.Y, kGridOrigin.X + 4, kGridOrigin.Y + 2});
  // The rectangle spans 4 by 2 from the origin; a region from +3 to +9 overlaps it, so
  // IsOverRegionEx is true, yet IsHitByXY is false because no shape exists to hit.
  EXPECT_TRUE(element->GetNoGeometry());
  EXPECT_FALSE(element->IsHitByXY(kGridOrigin.X + 1, kGridOrigin.Y + 1, 0.5));
  EXPECT_TRUE(element->IsOverRegionEx(kGridOrigin.X + 3, kGridOrigin.Y + 1, kGridOrigin.X + 9,
                                      kGridOrigin.Y + 9));
  EXPECT_EQ(element->GetAngle(), 0.0);
  EXPECT_EQ(element->GetGIndex(), 0);
  // This value must not survive: once a shape is attached, the element reports the shape's
  // reference point of 0.0 instead.
  element->SetRelRefX(0.5);

  auto* area = NewGridShape<TAreaElement>(kSquare10Cw).release();
  area->FAngle = 0.25;
  area->FGIndex = 12;
  // The shape is attached through the NextGeometry property by its live handle, the same path a
  // loader takes, rather than by calling SetGeometry.
  element->SetPropertyStringByName(QStringLiteral("NextGeometry"),
                                   QString::number(area->liveHandle()));
  ASSERT_EQ(element->GetGeometry(), area);
  EXPECT_FALSE(element->GetNoGeometry());
  EXPECT_EQ(element->FindElementName(QStringLiteral("geometry")), area);
  EXPECT_EQ(element->GetDoubleRect(), area->GetDoubleRect());
  EXPECT_EQ(element->GetRect(), area->GetRect());
  EXPECT_EQ(element->GetRelRefX(), 0.0);  // the shape's reference point
  // The point +5,+5 lies inside the shifted 10 by 10 square, so the hit succeeds and the same
  // shape is returned as the simple geometry under that point.
  EXPECT_TRUE(element->IsHitByXY(kGridOrigin.X + 5, kGridOrigin.Y + 5, 1));
  EXPECT_EQ(element->GetSimpleGeometryByXY(kGridOrigin.X + 5, kGridOrigin.Y + 5, 1), area);
  // A region from +11 to +12 lies just right of the square's edge at +10, so it does not overlap.
  EXPECT_FALSE(element->IsOverRegionEx(kGridOrigin.X + 11, kGridOrigin.Y, kGridOrigin.X + 12,
                                       kGridOrigin.Y + 1));
  // Angle and GIndex are read from and written to the shape: the element shows 0.25 from FAngle,
  // and writing 13 lands in the shape's FGIndex.
  EXPECT_EQ(element->GetPropertyStringByName(QStringLiteral("Angle")), QStringLiteral("0.25"));
  element->SetPropertyStringByName(QStringLiteral("GIndex"), QStringLiteral("13"));
  EXPECT_EQ(area->FGIndex, 13);
  // Writing the extent through the element moves the shape's.
  element->SetPropertyFloatByName(QStringLiteral("MinX"), kGridOrigin.X - 5);
  // Writing MinX 5 units left of the origin moves the shape's own rectangle, not a separate copy
  // in the element.
  EXPECT_EQ(area->MinX(), kGridOrigin.X - 5);
  element->ResetAndUpdate();  // recomputed from the shape's vertices
  // Recomputing from the vertices brings MinX back to kGridOrigin.X, because the square's smallest
  // x offset is 0.
  EXPECT_EQ(area->MinX(), kGridOrigin.X);
  element->Update();  // with a shape, the element's children are not collected
  EXPECT_EQ(area->MinX(), kGridOrigin.X);

  // With a plain geometry element, SpaceID reads -1, a write to Group is ignored (it still reads
  // -1), and MultiElement reads False.
  EXPECT_EQ(element->GetPropertyStringByName(QStringLiteral("SpaceID")), QStringLiteral("-1"));
  element->SetPropertyStringByName(QStringLiteral("Group"), QStringLiteral("4"));
  EXPECT_EQ(element->GetPropertyStringByName(QStringLiteral("Group")), QStringLiteral("-1"));
  EXPECT_EQ(element->GetPropertyStringByName(QStringLiteral("MultiElement")),
            QStringLiteral("False"));
  element->SetPropertyBooleanByName(QStringLiteral("NewUUID"), true);
  // NewUUID is a write-only trigger: setting it true fills FUUID with a parseable UUID in braced
  // form.
  EXPECT_FALSE(QUuid::fromString(element->FUUID).isNull());
  EXPECT_TRUE(element->FUUID.startsWith(u'{'));

  // A new shape replaces (and frees) the old one; a point keeps its
  // rectangle a point through the element.
  auto* point = Create<TPointElement>(kGridOrigin.X + 1, kGridOrigin.Y + 1).release();
  // Replacing the area with a point leaves exactly one child, so the old area is no longer held.
  element->SetGeometry(point);
  EXPECT_EQ(element->ElementsCount(), 1);
  EXPECT_EQ(element->GetGeometry(), point);
  element->SetMinX(kGridOrigin.X + 7);
  // Setting MinX to +7 also moves MaxX to +7, so the point's rectangle stays zero-wide.
  EXPECT_EQ(point->MaxX(), kGridOrigin.X + 7);
  // Passing nullptr removes the shape and the element has no children left.
  element->SetGeometry(nullptr);
  EXPECT_TRUE(element->GetNoGeometry());
  EXPECT_EQ(element->ElementsCount(), 0);
  // The own rectangle and reference point were cleared for the shape.
  EXPECT_FALSE(element->IsValid());
  EXPECT_EQ(element->GetRelRefX(), 0.0);
}

// A geometry element that holds several parts in a multi-area.
class TMultiTestElement : public TGeometryElement {
 public:
  // Claims to be a multi-element so that AddGeometry merges further shapes instead of replacing
  // the first.
  bool GetMultiElement() override { return true; }
  // The class named here decides which container AddGeometry creates once a second part arrives.
  TElementClass GetMultiElementClass() override { return &TMultiAreaElement::staticClass(); }
};

TEST(GeometryElement, AddGeometryGathersPartsOfAMultiElement) {
  // The parts used are 10 by 10 squares at x offsets 0, 20, 40 and 60.
  auto element = Create<TMultiTestElement>();
  auto* first = NewGridShape<TAreaElement>(kSquare10Cw).release();
  element->AddGeometry(first);
  // A single part is kept as the geometry itself; the multi-area is created only when a second
  // part arrives.
  EXPECT_EQ(element->GetGeometry(), first);
  auto* second = NewGridShape<TAreaElement>({{20, 0}, {20, 10}, {30, 10}, {30, 0}}).release();
  element->AddGeometry(second);
  auto* multi = dynamic_cast<TMultiAreaElement*>(element->GetGeometry());
  ASSERT_NE(multi, nullptr);
  EXPECT_EQ(multi->ElementsCount(), 2);
  // The first part now belongs only to the multi-area and no longer to the element directly, so
  // its owner count is 1.
  EXPECT_EQ(first->GetOwnersCount(), 1);  // moved, not shared
  // The parts span x offsets 0 to 30, so the merged rectangle is 30 wide.
  EXPECT_DOUBLE_EQ(element->GetRect()->GetWidth(), 30.0);
  // A multi-shape handed in gives its parts; its container is spent.
  auto* more = Create<TMultiAreaElement>().release();
  more->AddAndUpdateRect(
      NewGridShape<TAreaElement>({{40, 0}, {40, 10}, {50, 10}, {50, 0}}).release());
  more->AddAndUpdateRect(
      NewGridShape<TAreaElement>({{60, 0}, {60, 10}, {70, 10}, {70, 0}}).release());
  // A multi-area passed in is unpacked: its two parts join the existing multi-area, which now
  // holds four.
  element->AddGeometry(more);
  EXPECT_EQ(multi->ElementsCount(), 4);
  // Four 10 by 10 squares give 4 × 100 = 400, and x offsets 0 to 70 give a width of 70.
  EXPECT_DOUBLE_EQ(multi->GetArea(), 400.0);
  EXPECT_DOUBLE_EQ(element->GetRect()->GetWidth(), 70.0);
}

TEST(GeometryElement, DivisionCopiesTheElementForTheNewPart) {
  // The scope supplies the current user and time that the division stamps on both elements.
  WorldScope world;
  auto layer = Create<TAreaCollection>();
  auto elementOwned = Create<TPropertyGeometryElement>();
  auto* element = elementOwned.get();
  element->SetName(QStringLiteral("JPRL 12A"));
  element->FUUID = CreateUUID();
  element->FUID = QStringLiteral("nobody");
  // The line runs from offset 0 to 10; the piece split off below covers 5 to 10.
  auto* line = NewGridShape<TPolyLineElement>({{0, 0}, {10, 0}}).release();
  element->SetGeometry(line);
  element->SetProperties(NewAttributes({{"Druh", "oplocenka"}, {"Delka", "12"}}));
  layer->AddElement(std::move(elementOwned));
  const QString uuid = element->FUUID;

  auto* piece = NewGridShape<TPolyLineElement>({{5, 0}, {10, 0}}).release();
  const double before = NowAsDateTime();
  // The shape tells its owners it was divided, with the new piece as the message data; the owning
  // element answers by making a sibling in the same layer that carries the piece.
  line->SendMsgToOwners(tm_DivideGeometry, piece, false);
  ASSERT_EQ(layer->ElementsCount(), 2);
  auto* copy = dynamic_cast<TPropertyGeometryElement*>(layer->Get(1));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetGeometry(), piece);
  EXPECT_EQ(copy->GetName(), QStringLiteral("JPRL 12A"));
  // The copy gets a fresh UUID while the original keeps its own, so the two stay distinct records.
  EXPECT_NE(copy->FUUID, uuid);
  EXPECT_FALSE(QUuid::fromString(copy->FUUID).isNull());
  EXPECT_EQ(element->FUUID, uuid);
  // Both elements end up with the user from the world scope, replacing the value set above, and
  // share one time stamp taken after the division began.
  EXPECT_EQ(copy->FUID, QStringLiteral("hajny"));
  EXPECT_EQ(element->FUID, QStringLiteral("hajny"));
  EXPECT_GE(copy->FTimeStamp, before);
  EXPECT_EQ(copy->FTimeStamp, element->FTimeStamp);
  // The attributes are copied, not shared.
  ASSERT_NE(copy->GetProperties(), nullptr);
  // Separate attribute objects: changing Druh on the copy leaves the original's value unchanged.
  EXPECT_NE(copy->GetProperties(), element->GetProperties());
  EXPECT_EQ(copy->GetPropertyStringByName(QStringLiteral("Druh")), QStringLiteral("oplocenka"));
  copy->SetPropertyStringByName(QStringLiteral("Druh"), QStringLiteral("linie"));
  EXPECT_EQ(element->GetPropertyStringByName(QStringLiteral("Druh")), QStringLiteral("oplocenka"));
  // The original keeps its whole line; only the copy gets the piece.
  EXPECT_EQ(element->GetGeometry(), line);

  // An element nobody collects: the copy goes, the piece stays with its
  // divider.
  auto lonely = Create<TGeometryElement>();
  auto* lonelyLine = NewGridShape<TPolyLineElement>({{0, 0}, {0, 10}}).release();
  lonely->SetGeometry(lonelyLine);
  auto lonelyPiece = NewGridShape<TPolyLineElement>({{0, 5}, {0, 10}});
  lonelyLine->SendMsgToOwners(tm_DivideGeometry, lonelyPiece.get(), false);
  // No element took the piece (owner count 0), and the lonely element still has only its one
  // shape.
  EXPECT_EQ(lonelyPiece->GetOwnersCount(), 0);
  EXPECT_EQ(lonely->ElementsCount(), 1);
  // A message from another sender, or without a part, is not a division.
  element->SendMsg(tm_DivideGeometry, element, Create<TPolyLineElement>().release(), true);
  line->SendMsgToOwners(tm_DivideGeometry, nullptr, false);
  // Neither message added an element: the layer still holds the original and the one copy.
  EXPECT_EQ(layer->ElementsCount(), 2);
}

TEST(GeometryElement, PropertiesAnswerWhatTheElementDoesNot) {
  // Names are looked up on the element's own published properties first and in the attributes
  // child after that.
  auto element = Create<TPropertyGeometryElement>();
  // Without attributes an unknown name reads empty and writes nothing.
  element->SetPropertyStringByName(QStringLiteral("Druh"), QStringLiteral("x"));
  // Without attributes an unknown name reads as an empty string and HasPropertyByName is false.
  EXPECT_EQ(element->GetPropertyStringByName(QStringLiteral("Druh")), QString());
  EXPECT_FALSE(element->HasPropertyByName(QStringLiteral("Druh")));

  element->SetProperties(NewAttributes({{"Druh", "paseka"}, {"UID", "z vlastnosti"}}));
  struct Read {
    const char* name;
    const char* text;
  };
  // Lookups are case-insensitive in the attributes ("druh" finds "Druh"), and a name that is
  // neither published nor an attribute reads empty.
  const Read reads[] = {
      {"Druh", "paseka"},
      {"druh", "paseka"},
      {"UID", "z vlastnosti"},  // the own text is empty: the attributes answer
      {"SpaceID", "-1"},        // own first
      {"Nic", ""},
  };
  for (const Read& r : reads) {
    EXPECT_EQ(element->GetPropertyStringByName(QString::fromLatin1(r.name)),
              QString::fromUtf8(r.text))
        << r.name;
  }
  element->FUID = QStringLiteral("hajny");
  // Once FUID has text, the element's own UID wins over the attribute of the same name.
  EXPECT_EQ(element->GetPropertyStringByName(QStringLiteral("UID")), QStringLiteral("hajny"));
  EXPECT_TRUE(element->HasPropertyByName(QStringLiteral("Druh")));
  // TimeStamp counts as present because it is published by the element, even though the attributes
  // lack it.
  EXPECT_TRUE(element->HasPropertyByName(QStringLiteral("TimeStamp")));
  EXPECT_FALSE(element->HasPropertyByName(QStringLiteral("Nic")));

  // Writing: a published name is the element's, any other the attributes'.
  element->SetPropertyStringByName(QStringLiteral("UID"), QStringLiteral("lesnik"));
  EXPECT_EQ(element->FUID, QStringLiteral("lesnik"));
  // These names are not published, so each write creates or updates an attribute; the float write
  // stores a TFloatElement child, as checked below.
  element->SetPropertyFloatByName(QStringLiteral("Plocha"), 2.5);
  element->SetPropertyLongIntByName(QStringLiteral("Pocet"), 7);
  element->SetPropertyBooleanByName(QStringLiteral("Hotovo"), true);
  TProperties* attributes = element->GetProperties();
  EXPECT_DOUBLE_EQ(attributes->GetPropertyFloatByName(QStringLiteral("Plocha")), 2.5);
  EXPECT_EQ(element->GetPropertyLongIntByName(QStringLiteral("Pocet")), 7);
  EXPECT_TRUE(element->GetPropertyBooleanByName(QStringLiteral("Hotovo")));
  EXPECT_DOUBLE_EQ(element->GetPropertyFloatByName(QStringLiteral("Plocha")), 2.5);
  EXPECT_EQ(dynamic_cast<TFloatElement*>(attributes->FindElementName(QStringLiteral("Plocha"))) !=
                nullptr,
            true);
  // TimeStamp is published, so the float goes to FTimeStamp and no attribute of that name is
  // created.
  element->SetPropertyFloatByName(QStringLiteral("TimeStamp"), 45000.5);
  EXPECT_EQ(element->FTimeStamp, 45000.5);
  EXPECT_EQ(attributes->FindElementName(QStringLiteral("TimeStamp")), nullptr);

  // Setting the properties exchanges the child.
  element->SetProperties(NewAttributes({{"Druh", "jiny"}}));
  EXPECT_EQ(element->ElementsCount(), 1);
  EXPECT_EQ(element->GetPropertyStringByName(QStringLiteral("Druh")), QStringLiteral("jiny"));
}

// ---- deleted elements and layers ------------------------------------------------------

TEST(Layers, DeletedUUIDsAreRecordedWithUserAndTime) {
  WorldScope world;
  // A fresh layer has no deleted-UUID list until the first non-empty UUID is recorded; an empty
  // UUID is ignored and creates none.
  auto layer = Create<TGeometryElementCollection>();
  EXPECT_EQ(layer->GetDeletedUUIDs(), nullptr);
  layer->AddDeletedUUID(QString());
  EXPECT_EQ(layer->GetDeletedUUIDs(), nullptr);
  const double before = NowAsDateTime();
  // Writing NextDeletedUUID records an entry just as AddDeletedUUID does.
  layer->SetPropertyStringByName(QStringLiteral("NextDeletedUUID"), QStringLiteral("{b}"));
  layer->AddDeletedUUID(QStringLiteral("{a}"));
  TSortedEntity* deleted = layer->GetDeletedUUIDs();
  ASSERT_NE(deleted, nullptr);
  ASSERT_EQ(deleted->ElementsCount(), 2);
  // {a} sits at index 0 although it was added after {b}: the list is kept sorted by name.
  auto* first = dynamic_cast<TGeometryElementRIP*>(deleted->Get(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), QStringLiteral("{a}"));
  EXPECT_EQ(first->GetPropertyStringByName(QStringLiteral("UUID")), QStringLiteral("{a}"));
  // Each entry carries the world scope's user and a time stamp no earlier than the recording.
  EXPECT_EQ(first->FUID, QStringLiteral("hajny"));
  EXPECT_GE(first->FTimeStamp, before);
  EXPECT_FALSE(first->GetPropertyStringByName(QStringLiteral("TimeStampString")).isEmpty());
  // The layer holds the list as its one owner but not as a child element, so the layer's child
  // count stays 0.
  EXPECT_EQ(deleted->GetOwnersCount(), 1);
  EXPECT_EQ(layer->ElementsCount(), 0);  // the list is no child

  // From another layer's list: the entries are copied in.
  auto other = Create<TComplicatedGECollection>();
  other->AddDeletedUUID(QStringLiteral("{c}"));
  // The other layer's own {c} is gone and its list is a new object with two entries; entry 0 is
  // the same object as the first layer's {a}.
  other->SetDeletedUUIDs(deleted);
  ASSERT_EQ(other->GetDeletedUUIDs()->ElementsCount(), 2);
  EXPECT_NE(other->GetDeletedUUIDs(), deleted);
  EXPECT_EQ(other->GetDeletedUUIDs()->Get(0), first);
  // A list nobody owns is taken over as it is (what the model loader hands
  // in).
  auto* handed = Create<TSortedEntity>().release();
  handed->AddElement(Create<TGeometryElementRIP>(QStringLiteral("{z}")));
  // An unowned list is adopted as it is, replacing the layer's list, while the other layer's copy
  // keeps its two entries.
  layer->SetDeletedUUIDs(handed);
  EXPECT_EQ(layer->GetDeletedUUIDs(), handed);
  EXPECT_EQ(other->GetDeletedUUIDs()->ElementsCount(), 2);  // still holds a and b
  // Freed from elsewhere, the list leaves the layer.
  DestroyElement(handed);
  EXPECT_EQ(layer->GetDeletedUUIDs(), nullptr);
}

TEST(Layers, GetLayerFindsOrCreatesSubLayers) {
  auto root = Create<TComplicatedGECollection>(QStringLiteral("User"));
  struct Case {
    const char* name;
    const char* objectType;
  };
  // Each object type is the first letter of the name in upper case, including for the non-ASCII
  // name.
  const Case cases[] = {{"lines", "L"}, {"A", "A"}, {"notes", "N"}, {"čáry", "Č"}, {"P", "P"}};
  for (const Case& c : cases) {
    const QString name = QString::fromUtf8(c.name);
    TComplicatedGECollection* layer = root->GetLayer(name);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->GetName(), name);
    EXPECT_EQ(layer->FObjectType, QString::fromUtf8(c.objectType));
    // A second GetLayer returns the existing layer, and CheckLayer finds it under an upper-cased
    // name, so names match regardless of case.
    EXPECT_EQ(root->GetLayer(name), layer);
    EXPECT_EQ(root->CheckLayer(name.toUpper()), layer);
  }
  EXPECT_EQ(root->ElementsCount(), 5);
  EXPECT_EQ(root->GetLayers(0), root->GetLayer(QStringLiteral("lines")));
  // GetLayers returns nullptr outside 0..count-1, checked at both ends with 5 and -1.
  EXPECT_EQ(root->GetLayers(5), nullptr);
  EXPECT_EQ(root->GetLayers(-1), nullptr);
  // No layer can be found under an empty name, so none is made for it.
  EXPECT_EQ(root->GetLayer(QString()), nullptr);
  EXPECT_EQ(root->ElementsCount(), 5);
}

TEST(Layers, GetLayerReplacesAnOlderLayerAndKeepsItsElements) {
  auto root = Create<TComplicatedGECollection>(QStringLiteral("User"));
  // The root's order becomes N at index 0, the older plain area collection A at 1, and P at 2.
  root->GetLayer(QStringLiteral("N"));
  auto oldOwned = Create<TAreaCollection>();
  auto* old = oldOwned.get();
  old->SetName(QStringLiteral("A"));
  old->FColor = 0xFF00FF00;
  old->FUseColor = true;
  old->AddDeletedUUID(QStringLiteral("{gone}"));
  std::vector<WeakRef<TElement>> areas;
  for (int i = 0; i < 3; ++i) {
    auto elementOwned = Create<TPropertyGeometryElement>();
    auto* element = elementOwned.get();
    element->SetGeometry(NewGridShape<TAreaElement>(kSquare10Cw).release());
    old->AddElement(std::move(elementOwned));
    areas.emplace_back(element);
  }
  root->AddElement(std::move(oldOwned));
  root->GetLayer(QStringLiteral("P"));
  WeakRef<TElement> oldRef(old);

  // Asking in lower case finds the older collection named A; because it is not a
  // TComplicatedGECollection it is replaced by one that takes over its place, elements, deleted
  // UUIDs, colour settings and object type.
  TComplicatedGECollection* layer = root->GetLayer(QStringLiteral("a"));
  ASSERT_NE(layer, nullptr);
  // Still index 1 and still three children, so the new layer took the old one's slot instead of
  // being appended.
  EXPECT_EQ(root->IndexOf(layer), 1);  // in the old layer's place
  EXPECT_EQ(root->ElementsCount(), 3);
  EXPECT_EQ(oldRef.get(), nullptr);  // the old layer is freed
  ASSERT_EQ(layer->ElementsCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // The weak references show each element was moved and kept alive while the old layer was
    // freed.
    ASSERT_NE(areas[static_cast<size_t>(i)].get(), nullptr) << "element " << i << " was lost";
    EXPECT_EQ(layer->Get(i), areas[static_cast<size_t>(i)].get());
    // Each element has exactly one owner, the new layer, so none is left shared with the old one.
    EXPECT_EQ(layer->Get(i)->GetOwnersCount(), 1);
  }
  ASSERT_NE(layer->GetDeletedUUIDs(), nullptr);
  EXPECT_EQ(layer->GetDeletedUUIDs()->Get(0)->GetName(), QStringLiteral("{gone}"));
  EXPECT_EQ(layer->FColor, 0xFF00FF00u);
  EXPECT_TRUE(layer->FUseColor);
  EXPECT_EQ(layer->FObjectType, QStringLiteral("A"));
}

TEST(Layers, CollectionsTakeDividedElementsIn) {
  WorldScope world;
  auto layer = Create<TPolyLineCollection>();
  auto elementOwned = Create<TGeometryElement>();
  auto* element = elementOwned.get();
  auto* line = NewGridShape<TPolyLineElement>({{0, 0}, {10, 0}}).release();
  element->SetGeometry(line);
  layer->AddElement(std::move(elementOwned));
  // The divided element is sent by the geometry element itself; the collection takes it in
  // directly, giving two elements.
  element->SendMsgToOwners(tm_DivideGeometry, Create<TGeometryElement>().release(), false);
  EXPECT_EQ(layer->ElementsCount(), 2);
}

// ---- notes and points ---------------------------------------------------------------------

TEST(Notes, ListsAndAttributesAreChildren) {
  // A note stores its images and audio files in two string-list children, made on demand and named
  // IMG and AUD.
  auto note = Create<Tgis_Note>();
  note->SetPropertyFloatByName(QStringLiteral("MinX"), kGridOrigin.X);
  note->SetPropertyFloatByName(QStringLiteral("MinY"), kGridOrigin.Y);
  note->SetPropertyStringByName(QStringLiteral("Text"), QStringLiteral("Kůrovec u cesty"));
  EXPECT_TRUE(note->GetNoImages());
  EXPECT_TRUE(note->GetNoAudios());
  // GetImages does not create the list; CheckImages creates it on first call and returns the same
  // list afterwards.
  EXPECT_EQ(note->GetImages(), nullptr);
  TStringListElement* images = note->CheckImages();
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(images->GetName(), QStringLiteral("IMG"));
  EXPECT_EQ(note->CheckImages(), images);
  // An existing but empty list still counts as no images; NoImages turns False only once a string
  // is added.
  EXPECT_TRUE(note->GetNoImages());
  images->AddString(QStringLiteral("TSIMG_1.jpg"));
  EXPECT_FALSE(note->GetNoImages());
  EXPECT_EQ(note->GetPropertyStringByName(QStringLiteral("NoImages")), QStringLiteral("False"));
  TStringListElement* audios = note->CheckAudios();
  EXPECT_EQ(audios->GetName(), QStringLiteral("AUD"));
  EXPECT_NE(audios, images);
  EXPECT_TRUE(note->GetNoAudios());

  // An element already listed is not added again.
  note->AddElement(images);
  EXPECT_EQ(note->ElementsCount(), 2);
  EXPECT_EQ(images->GetOwnersCount(), 1);

  // Exchanging the attributes and lists frees the old child.
  note->SetProperties(NewAttributes({{"Stav", "1"}}));
  // Replacing the attributes frees the previous set, which the weak reference shows.
  WeakRef<TElement> first(note->GetProperties());
  note->SetProperties(NewAttributes({{"Stav", "2"}}));
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_EQ(note->GetProperties()->GetPropertyStringByName(QStringLiteral("Stav")),
            QStringLiteral("2"));
  auto* replacement = Create<TStringListElement>(QStringLiteral("whatever")).release();
  // The replacement list is renamed IMG; the count of 3 is the attributes, the new image list and
  // the audio list.
  note->SetImages(replacement);
  EXPECT_EQ(note->GetImages(), replacement);
  EXPECT_EQ(replacement->GetName(), QStringLiteral("IMG"));
  EXPECT_EQ(note->ElementsCount(), 3);
  // The note is hit 0.1 from its position within a tolerance of 1.
  EXPECT_TRUE(note->IsHitByXY(kGridOrigin.X + 0.1, kGridOrigin.Y, 1));
}

TEST(Notes, PointElementAttributes) {
  auto point = Create<Tgis_PointElement>();
  const char* names[] = {"Symbol", "Comment", "Color", "Status", "Group"};
  // The colour is written in decimal: 4278190335 equals 0xFF0000FF, the value FColor is checked
  // against below.
  const char* values[] = {"12", "pařez", "4278190335", "1", "-3"};
  for (size_t i = 0; i < 5; ++i) {
    // Each attribute must read back exactly as written, including the negative group and the
    // accented comment.
    point->SetPropertyStringByName(QString::fromLatin1(names[i]), QString::fromUtf8(values[i]));
    EXPECT_EQ(point->GetPropertyStringByName(QString::fromLatin1(names[i])),
              QString::fromUtf8(values[i]));
  }
  EXPECT_EQ(point->FColor, 0xFF0000FFu);
}

// ---- class listing -----------------------------------------------------------------------

TEST(ClassRegistry, StoredGettersOfGeometryClassesCreateNothing) {
  // Checks that reading any stored property of the classes in these units does not create child
  // objects as a side effect.
  test::ExpectStoredGettersCreateNothing({QStringLiteral("G_elems"), QStringLiteral("e_Geometry"),
                                          QStringLiteral("E_proje"), QStringLiteral("E_device"),
                                          QStringLiteral("e_WCS"), QStringLiteral("T_applac")});
}

TEST(ClassRegistry, GoldenListingOfGeometryClasses) {
  // Compares the listing of the two geometry units' classes with a stored text file kept with the
  // test data.
  test::ExpectGoldenListing(
      QStringLiteral(VELMO_TEST_DATA "/geometry/classes.txt"),
      test::ClassListing({QStringLiteral("G_elems"), QStringLiteral("e_Geometry")}));
}

// ---- model files --------------------------------------------------------------------------

// A layer tree holding every geometry class.
Owned<TComplicatedGECollection> EveryGeometryClass() {
  // Returns the root of a tree meant to hold every geometry class, each with non-default values,
  // so that a save and load that dropped any property would change the compared texts.
  auto root = Create<TComplicatedGECollection>(QStringLiteral("Layers"));
  TComplicatedGECollection* user = root->GetLayer(QStringLiteral("User"));
  user->FText = QStringLiteral("Uživatelská vrstva");
  user->FColor = 0xFF336699;
  user->FVisible = true;
  user->FEnabled = true;
  user->FRestriction = 1;
  user->FGroup = 4;
  user->FUseSymbol = 2;
  user->FModified = true;
  // The layer's deleted-UUID list is saved as a property and shows in the dump as a reference.
  user->AddDeletedUUID(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));

  // Areas: plain with a hole, line-built with a line-built hole, multi.
  TComplicatedGECollection* areas = user->GetLayer(QStringLiteral("A"));
  auto plainOwned = Create<TPropertyGeometryElement>();
  auto* plain = plainOwned.get();
  plain->SetName(QStringLiteral("Paseka 1"));
  plain->FUUID = CreateUUID();
  plain->FTimeStamp = 45321.5;
  plain->FUID = QStringLiteral("hajny");
  auto* plainArea = NewGridShape<TAreaElement>(kSquare10Cw).release();
  // The hole is a 2 by 2 square inside the 10 by 10 one, and the fixed area and reference point
  // are set to values that differ from their defaults.
  plainArea->AddHole(NewGridShape<TAreaElement>({{2, 2}, {2, 4}, {4, 4}, {4, 2}}).release());
  plainArea->SetPropertyFloatByName(QStringLiteral("RelRefX"), 0.5);
  plainArea->SetPropertyFloatByName(QStringLiteral("RelRefY"), 0.3);
  plainArea->FFixedArea = 99.25;
  plainArea->FFixedAreaIndex = 2;
  plain->SetGeometry(plainArea);
  plain->SetProperties(NewAttributes({{"Druh", "holina"}, {"Poznamka", "čerstvá"}}));
  areas->AddElement(std::move(plainOwned));

  auto* built = Create<TPolyLineAreaElement>().release();
  auto* north = NewGridShape<TPolyLineElement>({{20, 0}, {20, 10}, {30, 10}}).release();
  auto* south = NewGridShape<TPolyLineElement>({{20, 0}, {30, 0}, {30, 10}}).release();
  // The area is built from two polylines that together close the square from (20,0) to (30,10),
  // one added with true and one with false; the first is later shared with a line object.
  built->AddPolyLine(north, true);
  built->AddPolyLine(south, false);
  built->RecalculateRect();
  built->CalculateLabelProps();
  auto* builtHole = Create<TPolyLineAreaElement>().release();
  // The hole ring repeats its first vertex at the end; its 2 by 2 square takes 4 off the area,
  // checked after loading.
  builtHole->AddPolyLine(
      NewGridShape<TPolyLineElement>({{22, 2}, {22, 4}, {24, 4}, {24, 2}, {22, 2}}).release(),
      false);
  builtHole->RecalculateRect();
  built->AddHole(builtHole);
  built->FGIndex = 3;
  built->FAngle = 1.5;
  built->FUUID = CreateUUID();
  auto builtElementOwned = Create<TGeometryElement>();
  auto* builtElement = builtElementOwned.get();
  builtElement->SetGeometry(built);
  areas->AddElement(std::move(builtElementOwned));

  auto* multi = Create<TMultiAreaElement>().release();
  multi->AddAndUpdateRect(
      NewGridShape<TAreaElement>({{40, 0}, {40, 10}, {50, 10}, {50, 0}}).release());
  auto* part = Create<TAreaElement>().release();
  for (const TDoubleCoord& p : Ring{{60, 0}, {60, 10}, {70, 0}}) {
    // Three-dimensional coordinates with Z 512.25 check that the third coordinate is saved; the
    // dump test looks for it.
    part->AddElement(Create<T3DCoordinate>(kGridOrigin.X + p.X, kGridOrigin.Y + p.Y, 512.25));
  }
  part->RecalculateRect();
  multi->AddAndUpdateRect(part);
  auto multiElementOwned = Create<TPropertyGeometryElement>();
  auto* multiElement = multiElementOwned.get();
  multiElement->SetGeometry(multi);
  areas->AddElement(std::move(multiElementOwned));

  // Lines: a polyline sharing the built area's line, a multi-polyline.
  TComplicatedGECollection* lines = user->GetLayer(QStringLiteral("L"));
  auto roadOwned = Create<TGeometryElement>();
  auto* road = roadOwned.get();
  // The same polyline object is owned both by the built area and by this element, so the loaded
  // file must rebuild one shared element with two owners.
  road->SetGeometry(north);  // shared with the built area
  lines->AddElement(std::move(roadOwned));
  auto* multiLine = Create<TMultiPolyLineElement>().release();
  // Both polylines meet at offset (10,25).
  multiLine->AddPolyLine(NewGridShape<TPolyLineElement>({{0, 20}, {10, 25}}).release(), true);
  multiLine->AddPolyLine(NewGridShape<TPolyLineElement>({{20, 20}, {10, 25}}).release(), false);
  multiLine->RecalculateRect();
  multiLine->CalculateLabelProps();
  auto multiLineElementOwned = Create<TGeometryElement>();
  auto* multiLineElement = multiLineElementOwned.get();
  multiLineElement->SetGeometry(multiLine);
  lines->AddElement(std::move(multiLineElementOwned));

  // Notes and points.
  TComplicatedGECollection* notes = user->GetLayer(QStringLiteral("N"));
  auto noteOwned = Create<Tgis_Note>(kGridOrigin.X + 3, kGridOrigin.Y + 4);
  auto* note = noteOwned.get();
  note->SetName(QStringLiteral("Mimo les"));
  note->FText = QStringLiteral("Kůrovec");
  note->FUUID = CreateUUID();
  note->FTimeStamp = 45321.75;
  note->FUID = QStringLiteral("hajny");
  note->CheckImages()->AddString(QStringLiteral("TSIMG_20240612.jpg"));
  note->CheckAudios()->AddString(QStringLiteral("TSAUD_20240612.3gp"));
  note->SetProperties(NewAttributes({{"Stav", "nový"}}));
  notes->AddElement(std::move(noteOwned));
  TComplicatedGECollection* points = user->GetLayer(QStringLiteral("P"));
  auto pointOwned = Create<Tgis_PointElement>();
  auto* point = pointOwned.get();
  // Sets the point's position through its rectangle, at values off the grid origin, together with
  // every point attribute.
  point->SetMinX(kGridOrigin.X - 7.5);
  point->SetMinY(kGridOrigin.Y + 2.25);
  point->FSymbol = 5;
  point->FComment = QStringLiteral("pařez");
  point->FColor = 0xFFFF0000;
  point->FStatus = 1;
  point->FGroup = -2;
  points->AddElement(std::move(pointOwned));

  // Collections of every kind, strings of every kind, a shape without an
  // element, an element without a shape, and the rectangle classes.
  auto* collections = root->AddElement(Create<TOwnerEntity>(QStringLiteral("collections")));
  auto pointCollectionOwned = Create<TPointCollection>();
  auto* pointCollection = pointCollectionOwned.get();
  pointCollection->FUseColor = true;
  pointCollection->FColor = 0xFF00FF00;
  pointCollection->FSymbol = 3;
  pointCollection->FUseSymbol = true;
  pointCollection->AddDeletedUUID(QStringLiteral("{aaaa}"));
  auto bareOwned = Create<TGeometryElement>();
  auto* bare = bareOwned.get();
  // A geometry element without a shape, kept only for its own rectangle and reference point.
  bare->SetByDoubleRect({kGridOrigin.X, kGridOrigin.Y, kGridOrigin.X + 8, kGridOrigin.Y + 2});
  bare->SetPropertyFloatByName(QStringLiteral("RelRefX"), 0.5);
  bare->FUUID = CreateUUID();
  pointCollection->AddElement(std::move(bareOwned));
  collections->AddElement(std::move(pointCollectionOwned));
  collections->AddElement(Create<TPolyLineCollection>());
  collections->AddElement(Create<TTextCollection>());
  collections->AddElement(Create<TAreaCollection>());
  collections->AddElement(Create<TGeometryElementCollection>());

  auto stringsOwned = Create<TGeometryString>();
  auto* strings = stringsOwned.get();
  auto* pointString = Create<TPointString>().release();
  pointString->AddAndUpdateRect(
      Create<TPointElement>(kGridOrigin.X + 1, kGridOrigin.Y + 1).release());
  auto* textString = Create<TTextString>().release();
  auto* text = Create<TTextElement>().release();
  text->FText = QStringLiteral("Oddělení 12");
  text->SetByDoubleRect({kGridOrigin.X, kGridOrigin.Y, kGridOrigin.X + 30, kGridOrigin.Y + 6});
  text->SetRefPosition(5);
  textString->AddAndUpdateRect(text);
  auto* lineString = Create<TPolyLineString>().release();
  lineString->AddAndUpdateRect(NewGridShape<TPolyLineElement>({{0, 0}, {1, 2}, {3, 3}}));
  auto* areaString = Create<TAreaString>().release();
  areaString->AddAndUpdateRect(NewGridShape<TAreaElement>({{0, 0}, {0, 1}, {1, 0}}));
  auto* polyElement = NewGridShape<TPolyElement>({{5, 5}, {6, 6}}).release();
  // Once loaded, the flag must not show up as a property difference, since PropertyTexts skips ID.
  polyElement->SetIsDone(true);  // not stored: lives in the identifier
  auto* geometry = Create<TGeometry>().release();
  geometry->SetByDoubleRect({kGridOrigin.X, kGridOrigin.Y, kGridOrigin.X + 1, kGridOrigin.Y + 1});
  // Each kind of string and the bare shapes are joined into one geometry string, which updates its
  // rectangle with each addition.
  for (TGeometry* g : std::initializer_list<TGeometry*>{pointString, textString, lineString,
                                                        areaString, polyElement, geometry}) {
    strings->AddAndUpdateRect(g);
  }
  collections->AddElement(std::move(stringsOwned));

  auto rectsOwned = Create<TRectEntity>(QStringLiteral("rects"));
  auto* rects = rectsOwned.get();
  rects->SetByDoubleRect({kGridOrigin.X, kGridOrigin.Y, kGridOrigin.X + 5, kGridOrigin.Y + 5});
  // The rectangle classes sit under a rectangle entity with their own extents and a dashed pen
  // style.
  rects->AddElement(Create<TRectangle>(
      TDoubleRect{kGridOrigin.X, kGridOrigin.Y, kGridOrigin.X + 3, kGridOrigin.Y + 4}));
  auto tTextOwned = Create<TText>();
  auto* tText = tTextOwned.get();
  tText->FText = QStringLiteral("Popis");
  tText->SetByDoubleRect({kGridOrigin.X, kGridOrigin.Y, kGridOrigin.X + 9, kGridOrigin.Y + 3});
  rects->AddElement(std::move(tTextOwned));
  auto drawRectOwned = Create<TDrawRectangle>();
  auto* drawRect = drawRectOwned.get();
  drawRect->SetByDoubleRect({kGridOrigin.X, kGridOrigin.Y, kGridOrigin.X + 2, kGridOrigin.Y + 2});
  drawRect->FPenStyle = TPenStyle::Dash;
  rects->AddElement(std::move(drawRectOwned));
  rects->AddElement(Create<TSelectedElement>());
  collections->AddElement(std::move(rectsOwned));
  return root;
}

// Property texts of an element, except the identifier (numbers of a save),
// the memory estimates (which count parts made on first use) and element
// references (live handles): those are compared by structure.
std::vector<QString> PropertyTexts(TElement* e) {
  std::vector<QString> texts;
  for (const PropertyInfo& p : e->classInfo().properties) {
    if (!p.hasGetter() || p.name == u"ID" || p.name == u"Size" || p.name == u"WholeSize" ||
        p.kind == TypeKind::tkClass) {
      continue;
    }
    // FillWithData gives the same text form on both sides, so property values compare as "name =
    // value" strings.
    texts.push_back(p.name + QStringLiteral(" = ") + FillWithData(e, p));
  }
  return texts;
}

// Walks both trees in parallel; seen stops a second visit to an element reached again through a
// shared child or reference, after its class has been checked again.
void ExpectSameTree(TElement* want, TElement* got, const QString& path, std::set<TElement*>& seen) {
  ASSERT_NE(got, nullptr) << path.toStdString();
  ASSERT_EQ(got->className(), want->className()) << path.toStdString();
  // The class check runs before the seen check, so every path to a shared element still confirms
  // the class of what the loaded tree holds there.
  if (!seen.insert(want).second) return;
  EXPECT_EQ(PropertyTexts(got), PropertyTexts(want)) << path.toStdString();
  // References: the same structure on both sides.
  for (const PropertyInfo& p : want->classInfo().properties) {
    if (p.kind != TypeKind::tkClass || !p.hasGetter()) continue;
    auto* w = dynamic_cast<TElement*>(std::get<VObject*>(p.get(*want)));
    auto* g = dynamic_cast<TElement*>(std::get<VObject*>(p.get(*got)));
    const QString where = path + u'.' + p.name;
    if (w == nullptr) {
      EXPECT_EQ(g, nullptr) << where.toStdString();
    } else if (p.name != u"HoleOwnerArea" && p.name != u"OwnerArea") {  // back-references
      ExpectSameTree(w, g, where, seen);
    }
  }
  auto* we = dynamic_cast<TEntity*>(want);
  auto* ge = dynamic_cast<TEntity*>(got);
  if (we == nullptr) return;
  // Children must match in count before they are paired by index, so order matters as well.
  ASSERT_EQ(static_cast<int>(ge->Elements().size()), static_cast<int>(we->Elements().size()))
      << path.toStdString();
  for (size_t i = 0; i < we->Elements().size(); ++i) {
    // The path grows with child names so that a failure shows where in the tree it happened.
    ExpectSameTree(we->Elements()[i], ge->Elements()[i], path + u'/' + we->Elements()[i]->GetName(),
                   seen);
  }
}

TEST(ModelFiles, EveryGeometryClassSurvivesARoundTrip) {
  auto tree = EveryGeometryClass();
  // Every class of the layer is in the tree.
  std::set<QString> classes;
  // Follows child elements and stored reference properties to gather the class names that occur in
  // the tree; references never stored are left out, since a file cannot carry them.
  std::function<void(TElement*)> collect = [&](TElement* e) {
    classes.insert(e->className());
    for (const PropertyInfo& p : e->classInfo().properties) {
      if (p.kind == TypeKind::tkClass && p.hasGetter() && p.stored != StoredRule::Never) {
        if (auto* r = dynamic_cast<TElement*>(std::get<VObject*>(p.get(*e)))) collect(r);
      }
    }
    if (auto* entity = dynamic_cast<TEntity*>(e)) {
      for (TElement* child : entity->Elements()) collect(child);
    }
  };
  collect(tree.get());
  TVelmoClasses* registry = VelmoClasses();
  for (int i = 0; i < registry->ElementsCount(); ++i) {
    TVelmoClass* entry = registry->Entry(i);
    // Every registered class of the two geometry units must appear in the tree, so a class added
    // later without a sample here fails this test.
    if (entry->GetUnitName() != u"e_Geometry" && entry->GetUnitName() != u"G_elems") continue;
    EXPECT_TRUE(classes.count(entry->GetName()) == 1) << entry->GetName().toStdString();
  }

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("UDSML_test_User.vlm"));
  const ModelSaveResult saved = SaveModelFile(tree.get(), path);
  ASSERT_TRUE(saved.ok) << saved.error.toStdString();
  // Warnings during save or load fail the test as well, not only errors.
  EXPECT_TRUE(saved.warnings.isEmpty()) << saved.warnings.join(u'\n').toStdString();
  ModelLoadResult loaded = LoadModelFile(path);
  ASSERT_TRUE(loaded.ok()) << describeLoadError(loaded).toStdString();
  EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(u'\n').toStdString();

  std::set<TElement*> seen;
  // The loaded root is compared with the original under the path name Layers.
  ExpectSameTree(tree.get(), loaded.root.get(), QStringLiteral("Layers"), seen);

  // The line shared by an area and a line object is one element again.
  auto* root = dynamic_cast<TComplicatedGECollection*>(loaded.root.get());
  ASSERT_NE(root, nullptr);
  TComplicatedGECollection* user = root->GetLayer(QStringLiteral("User"));
  auto* builtElement = dynamic_cast<TGeometryElement*>(user->GetLayer(QStringLiteral("A"))->Get(1));
  auto* road = dynamic_cast<TGeometryElement*>(user->GetLayer(QStringLiteral("L"))->Get(0));
  ASSERT_NE(builtElement, nullptr);
  ASSERT_NE(road, nullptr);
  // The polyline added first to the built area is the same object as the road's shape, and it has
  // both owners again.
  EXPECT_EQ(builtElement->GetGeometry()->Get(0), road->GetGeometry());
  EXPECT_EQ(road->GetGeometry()->GetOwnersCount(), 2);
  // The holes entity is the area's again, and its hole knows it.
  auto* built = dynamic_cast<TPolyLineAreaElement*>(builtElement->GetGeometry());
  ASSERT_NE(built, nullptr);
  ASSERT_NE(built->Holes(), nullptr);
  // Loading restores the links from the holes entity to its area and from the hole to the area
  // that owns it.
  EXPECT_EQ(built->Holes()->GetOwnerArea(), built);
  auto* hole = dynamic_cast<TAreaElement*>(built->Holes()->Get(0));
  ASSERT_NE(hole, nullptr);
  EXPECT_EQ(hole->GetHoleOwnerArea(), built);
  // The outer square is 10 × 10 = 100 and the hole 2 × 2 = 4, leaving 96.
  EXPECT_DOUBLE_EQ(built->GetArea(), 100.0 - 4.0);

  // A dump shows the shapes readably. (Elements stored in place of a
  // property, the holes and the deleted-UUID lists, appear as references
  // only.)
  const QString dump = DumpModel(loaded.root.get(), DumpFormat::Text);
  // Each string must occur somewhere in the text dump; on failure the whole dump is printed.
  for (const char* expected :
       {"TPolyLineAreaElement", "LinesOriginesHex = 01", "Holes = @THolesEntity",
        "DeletedUUIDs = @TSortedEntity", "UUID = {", "Text = Kůrovec", "X = -640000", "Z = 512.25",
        "FixedArea = 99.25", "RelRefY = 0.3", "Druh", "holina", "TimeStamp = 45321.75",
        "Tgis_PointElement", "Comment = pařez"}) {
    EXPECT_TRUE(dump.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                            << dump.toStdString();
  }
}

// The command-line tool reads such a file too, with the geometry classes'
// own property names. Disabled while the tool registers only the classes of
// the persistence layer: it then reads every shape as a plain TOwnerEntity
// and drops the shapes' properties (vertices included).
TEST(ModelFiles, VelmoDumpShowsTheShapes) {
  const QString tool =
      QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/velmo/velmo");
  // The tool is looked up relative to the test binary and the test is skipped when it is not
  // there.
  if (!QFile::exists(tool)) GTEST_SKIP() << "velmo is not built next to the tests";
  auto tree = EveryGeometryClass();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("layers.vlm"));
  ASSERT_TRUE(SaveModelFile(tree.get(), path).ok);
  QProcess velmo;
  velmo.start(tool, {QStringLiteral("dump"), path});
  // Waits up to 30000 ms, that is 30 seconds, for the tool to exit.
  ASSERT_TRUE(velmo.waitForFinished(30000));
  const QString out = QString::fromUtf8(velmo.readAllStandardOutput());
  const QString err = QString::fromUtf8(velmo.readAllStandardError());
  EXPECT_EQ(velmo.exitCode(), 0) << err.toStdString();
  for (const char* expected :
       {"TComplicatedGECollection \"Layers\"", "TPolyLineAreaElement", "LinesOriginesHex = 01",
        "Tgis_Note \"Mimo les\"", "FixedArea = 99.25", "X = -640000"}) {
    EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected;
  }
  // A root printed as TOwnerEntity would mean the tool loaded the geometry classes as generic
  // entities.
  EXPECT_FALSE(out.contains(QStringLiteral("TOwnerEntity \"Layers\"")))
      << "classes the tool does not know:\n"
      << out.left(2000).toStdString();
}

// A rectangle bound that is exactly 0 must come back. Disabled while the
// saver leaves out every float that is exactly 0: the bound then loads as the
// empty rectangle's ±1e30.
TEST(ModelFiles, ZeroRectangleBoundSurvivesARoundTrip) {
  // The x coordinate is exactly 0, so the point's rectangle has bounds that are exactly 0.
  auto point = Create<TPointElement>(0.0, -1150000.0);
  const QByteArray bytes = SaveModelBytes(point.get());
  ModelLoadResult loaded = LoadModelBytes(bytes);
  ASSERT_TRUE(loaded.ok());
  auto* back = dynamic_cast<TPointElement*>(loaded.root.get());
  ASSERT_NE(back, nullptr);
  // Compares the whole rectangle, so a 0 bound that loads as any other value fails.
  EXPECT_EQ(back->GetDoubleRect(), point->GetDoubleRect());
}

}  // namespace
}  // namespace velmo
