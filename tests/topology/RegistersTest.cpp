/*
 * Exercises the register classes. A TObjectRegister keeps one slot per object number, and each
 * slot is an owner that holds the object and any pieces registered under the same number. A
 * TBlockRegister sends each object to the register named by its geometry's type letter. A
 * TRegister finds block registers by name, ignoring case, or creates them from a class name. The
 * tests also cover what a registered element learns about its number, block and undivided object,
 * how an owner takes in divided geometry, what a duplicate copies, and a selector that finds an
 * object through the world's object model.
 */
#include "topology/Registers.h"

#include "framework/ClassRegistry.h"
#include "framework/DynamicProperties.h"
#include "framework/Message.h"
#include "framework/World.h"
#include "topology/TopoElements.h"

#include "TestSupport.h"
#include "TopologyTestSupport.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// Builds a topology line with the given number and kind and a two-vertex polyline from (-10,-20)
// to (30,40), so its extent is known in advance. It returns a released raw pointer, so each test
// either hands the line to a register or wraps it in Owned itself.
TTopolLineElement* NewLine(int32_t number, int16_t kind = 0) {
  auto* line = Create<TTopolLineElement>().release();
  line->FCislo = number;
  line->FDruh = kind;
  auto* shape = Create<TPolyLineElement>().release();
  shape->AddXY(-10.0, -20.0);
  shape->AddXY(30.0, 40.0);
  shape->RecalculateRect();
  line->SetGeometry(shape);
  return line;
}

// Registering number 3 creates slots 0 to 3, so the count is 4, and every slot is an owner. Only
// slot 3 holds an object. Slot 0, the empty slot 1 and the out-of-range indices 4 and -1 all
// answer null.
TEST(ObjectRegister, SlotsUpToTheNumberAreCreatedAndSlotZeroHoldsNoObject) {
  auto reg = Create<TObjectRegister>();
  auto* e = NewLine(3);
  ASSERT_TRUE(reg->SetObject(3, e));
  ASSERT_EQ(reg->ElementsCount(), 4);
  for (int k = 0; k < 4; ++k) EXPECT_NE(dynamic_cast<TObjectOwner*>(reg->Get(k)), nullptr) << k;
  EXPECT_EQ(reg->GetObject(3), e);
  EXPECT_EQ(reg->GetObject(0), nullptr);
  EXPECT_EQ(reg->GetObject(1), nullptr);
  EXPECT_EQ(reg->GetObject(4), nullptr);
  EXPECT_EQ(reg->GetObject(-1), nullptr);
  // The register's extent grew by the object.
  EXPECT_DOUBLE_EQ(reg->MinX(), -10.0);
  EXPECT_DOUBLE_EQ(reg->MaxY(), 40.0);
  // A second object under the same number joins the slot.
  auto* second = NewLine(3);
  // The second object joins the existing owner instead of adding a slot, so the slot count stays 4
  // while the owner's count becomes 2.
  ASSERT_TRUE(reg->SetObject(3, second));
  EXPECT_EQ(reg->ElementsCount(), 4);
  EXPECT_EQ(dynamic_cast<TEntity*>(reg->Get(3))->ElementsCount(), 2);
  // GetObject still answers the first object, so the object added first stays the one the slot
  // reports.
  EXPECT_EQ(reg->GetObject(3), e);
}

TEST(ObjectRegister, NumbersOutsideTheRangeAreNotRegistered) {
  auto reg = Create<TObjectRegister>();
  // The accepted range is 1 to 500000. Zero, negatives and anything larger are refused by both
  // RegisterObject and SetObject, which create no slot and give the line no owner; that is why
  // Owned must free it.
  for (int32_t n : {0, -1, 500001, INT32_MAX, INT32_MIN}) {
    auto line = Owned<TTopolLineElement>(NewLine(n));
    EXPECT_FALSE(reg->RegisterObject(line.get())) << n;
    EXPECT_FALSE(reg->SetObject(n, line.get())) << n;
    EXPECT_EQ(reg->ElementsCount(), 0) << n;
    EXPECT_TRUE(line->NoOwners());
  }
  // The upper bound is inclusive: 500000 is accepted and needs 500001 slots, counting slot 0.
  auto* last = NewLine(500000);
  EXPECT_TRUE(reg->RegisterObject(last));
  EXPECT_EQ(reg->ElementsCount(), 500001);
  EXPECT_EQ(reg->GetObject(500000), last);
}

TEST(ObjectRegister, RemovingANumberFreesItsObjectsAndKeepsTheSlot) {
  auto reg = Create<TObjectRegister>();
  // WeakRef reports null once its element is destroyed, which shows that RemoveObject destroys
  // every object in the owner.
  WeakRef<TElement> first = NewLine(2);
  WeakRef<TElement> piece = NewLine(2);
  reg->SetObject(2, first.get());
  reg->SetObject(2, piece.get());
  reg->RemoveObject(2);
  EXPECT_EQ(first.get(), nullptr);
  EXPECT_EQ(piece.get(), nullptr);
  // The slot itself survives, so the count stays at 3 (slots 0 to 2).
  EXPECT_EQ(reg->ElementsCount(), 3);
  reg->RemoveObject(7);  // no such slot: nothing happens
  reg->RemoveObject(0);
  EXPECT_EQ(reg->ElementsCount(), 3);
}

// Each geometry class maps to one type letter. A polyline-area goes to 'P' and a multi-polyline to
// 'L', and both a bare string geometry and no geometry at all go to 'X'. Every case is registered
// once as a physical object and once as a logic object, and the number rises each time, so no two
// elements share a slot.
TEST(BlockRegister, ObjectsGoToTheRegisterOfTheirGeometryType) {
  auto block = Create<TBlockRegister>(QStringLiteral("D"));
  struct Case {
    TGeometry* shape;
    char type;
  };
  const Case cases[] = {{Create<TPointElement>(1.0, 2.0).release(), 'B'},
                        {Create<TTextElement>().release(), 'T'},
                        {Create<TPolyLineElement>().release(), 'L'},
                        {Create<TAreaElement>().release(), 'P'},
                        {Create<TPolyLineAreaElement>().release(), 'P'},
                        {Create<TMultiPolyLineElement>().release(), 'L'},
                        {Create<TGeometryString>().release(), 'X'},
                        {nullptr, 'X'}};
  int32_t number = 1;
  for (const Case& c : cases) {
    for (bool logic : {false, true}) {
      auto* e = Create<TTopoLElement>().release();
      e->FCislo = number;
      if (c.shape != nullptr) {
        // The logic pass uses a copy of the shape, so the second element does not share the shape
        // already given to the first.
        e->SetGeometry(logic ? OwnedCast<TGeometry>(CreateElementCopy(c.shape)).release()
                             : c.shape);
      }
      ASSERT_TRUE(logic ? block->RegisterLogicObject(e) : block->RegisterObject(e));
      TObjectRegister* reg = block->FindObjectRegister(c.type);
      ASSERT_NE(reg, nullptr) << c.type;
      // The type register is named by its single letter and knows the name of its block.
      EXPECT_EQ(reg->GetName(), QString(QChar::fromLatin1(c.type)));
      EXPECT_EQ(block->GetObject(c.type, number), e);
      EXPECT_EQ(reg->GetBlockName(), QStringLiteral("D"));
      ++number;
    }
  }
  // Something that is no geometry element is ignored.
  auto plain = Create<TOwnerEntity>();
  EXPECT_FALSE(block->RegisterObject(plain.get()));
  EXPECT_EQ(block->GetObject('Q', 1), nullptr);
  // Failed lookups for an unknown type do not create a register.
  EXPECT_EQ(block->FindObjectRegister('Q'), nullptr);
}

TEST(Register, BlockRegistersAreFoundIgnoringCaseAndCreatedByClassName) {
  test::CapturedMessages messages;
  auto reg = Create<TRegister>();
  // This call creates the block from the class name "BlockRegister" and keeps the name exactly as
  // given.
  TBlockRegister* block = reg->GetAndCreateBlockRegister(QStringLiteral("c:\\data\\blok"),
                                                         QStringLiteral("BlockRegister"));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetName(), QStringLiteral("c:\\data\\blok"));
  // Lookup ignores case. A second GetAndCreate call with another casing returns the existing block
  // instead of making a second one.
  EXPECT_EQ(reg->GetBlockRegister(QStringLiteral("C:\\DATA\\BLOK")), block);
  EXPECT_EQ(reg->GetAndCreateBlockRegister(QStringLiteral("C:\\Data\\Blok"),
                                           QStringLiteral("TBlockRegister")),
            block);
  EXPECT_EQ(reg->GetBlockRegister(QStringLiteral("other")), nullptr);
  // A class that makes no block register gives nothing and adds nothing.
  EXPECT_EQ(reg->GetAndCreateBlockRegister(QStringLiteral("x"), QStringLiteral("TOwnerEntity")),
            nullptr);
  // Neither the failed creation nor the lookups added anything, so only the first block is
  // present.
  EXPECT_EQ(reg->ElementsCount(), 1);
}

TEST(RegisteredElement, KnowsItsNumberBlockAndUndividedObject) {
  auto block = Create<TBlockRegister>(QStringLiteral("BLOK"));
  auto* line = NewLine(5, 12);
  // An unregistered element reports number -1, itself as the original element and an empty block
  // name.
  EXPECT_EQ(line->GetOrigNo(), -1);
  EXPECT_EQ(line->GetOrigElement(), line);
  EXPECT_EQ(line->GetBlockName(), QString());
  EXPECT_FALSE(line->IsRegistered());
  // keep frees the line if the assertion fails. It is released once the block has accepted the
  // line.
  Owned<TElement> keep(line);
  ASSERT_TRUE(block->RegisterObject(line));
  keep.release();
  EXPECT_EQ(line->GetOrigNo(), 5);
  EXPECT_EQ(line->GetOrigElement(), line);
  EXPECT_EQ(line->GetBlockName(), QStringLiteral("BLOK"));
  EXPECT_EQ(line->GetBlockRegister(), block.get());
  // A piece joins the owner: it knows the undivided object.
  auto* piece = NewLine(5, 12);
  // The piece is placed straight into slot 5 of the 'L' register. It then reports the first line
  // as its original element, while the first line still reports itself.
  block->GetObjectRegister('L')->SetObject(5, piece);
  EXPECT_EQ(piece->GetOrigElement(), line);
  EXPECT_EQ(piece->GetOrigNo(), 5);
  EXPECT_EQ(line->GetOrigElement(), line);
}

TEST(ObjectOwner, DividedGeometryBringsItsPieceAndPropertiesFallBackToTheObject) {
  test::WorldScope world;
  auto reg = Create<TObjectRegister>();
  auto* line = NewLine(1, 4);
  reg->SetObject(1, line);
  auto* owner = dynamic_cast<TObjectOwner*>(reg->Get(1));
  ASSERT_NE(owner, nullptr);
  // The owner answers property reads by name from its object.
  EXPECT_EQ(owner->GetPropertyStringByName(QStringLiteral("Cislo")), QStringLiteral("1"));
  EXPECT_EQ(owner->GetPropertyStringByName(QStringLiteral("Druh")), QStringLiteral("4"));
  // The divided object tells its owners, as a divided shape does.
  auto* piece = NewLine(1, 4);
  // The line tells its owners that it was divided, the same way a divided shape does. The owner
  // adds the piece as its second element.
  line->SendMsgToOwners(tm_DivideGeometry, piece, false);
  ASSERT_EQ(owner->ElementsCount(), 2);
  EXPECT_EQ(owner->Get(1), piece);
  // Only geometry elements join.
  auto stranger = Create<TOwnerEntity>();
  // This hand-built divide message carries a plain entity instead of a geometry element, so the
  // owner leaves it unhandled and does not grow.
  auto other = Create<TVelmoMessage>(tm_DivideGeometry, line, owner, stranger.get(), false);
  bool handled = false;
  owner->HandleMessage(*other, handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(owner->ElementsCount(), 2);
}

TEST(RegisteredElement, DuplicateCopiesTheAttributesNotTheShape) {
  auto area = Create<TTopolAreaElement>();
  area->FCislo = 77;
  area->FDruh = 12;
  area->FBarva = 3;
  area->FLineNo = 9;
  area->FHasChildren = true;
  area->FDone = true;
  area->FUUID = QStringLiteral("{a}");
  area->SetGeometry(Create<TAreaElement>().release());
  // CreateDuplicate copies the scalar attributes and flags but leaves FUUID empty and attaches no
  // geometry, so the copy needs a new identifier and its own shape.
  Owned<TRegisteredGeometryElement> copy = area->CreateDuplicate();
  auto* dup = dynamic_cast<TTopolAreaElement*>(copy.get());
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->FCislo, 77);
  EXPECT_EQ(dup->FDruh, 12);
  EXPECT_EQ(dup->FBarva, 3);
  EXPECT_EQ(dup->FLineNo, 9);
  EXPECT_TRUE(dup->FHasChildren);
  EXPECT_TRUE(dup->FDone);
  EXPECT_EQ(dup->FUUID, QString());
  EXPECT_EQ(dup->GetGeometry(), nullptr);
}

TEST(RegisterObjectSelector, FindsTheObjectInTheWorldsObjectModel) {
  test::WorldScope world;
  TEntity* model = World()->GetObjectModel();
  auto* holder = model->AddElement(Create<TOwnerEntity>(QStringLiteral("holder")));
  auto* reg = holder->AddElement(Create<TRegister>());
  TBlockRegister* block =
      reg->GetAndCreateBlockRegister(QStringLiteral("B1"), QStringLiteral("TBlockRegister"));
  auto* line = NewLine(8);
  block->RegisterObject(line);
  auto selector = Create<TRegisterObjectSelector>();
  // The selector is configured by name. The block name "b1" matches "B1" because block lookup
  // ignores case.
  selector->SetPropertyStringByName(QStringLiteral("BlockName"), QStringLiteral("b1"));
  selector->SetPropertyStringByName(QStringLiteral("ObjectType"), QStringLiteral("L"));
  selector->SetPropertyStringByName(QStringLiteral("ObjectNo"), QStringLiteral("8"));
  selector->DoIt();
  EXPECT_EQ(selector->GetOutput(), line);
  // The fields can also be set directly. A number with no object, or a block that does not exist,
  // gives null output instead of the previous result.
  selector->FObjectNo = 9;
  selector->DoIt();
  EXPECT_EQ(selector->GetOutput(), nullptr);
  selector->FObjectNo = 8;
  selector->FBlockName = QStringLiteral("nope");
  selector->DoIt();
  EXPECT_EQ(selector->GetOutput(), nullptr);
}

}  // namespace
}  // namespace velmo
