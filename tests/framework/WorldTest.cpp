/*
 * Exercises the global world and its message bus, the world's lazily made children, element and
 * property models with their links, inheritance models that order class names by ancestry, and a
 * memory-figures reader. The world singleton exists only while a main tool lives, so every test
 * here that makes a main tool destroys it before returning, leaving World() null for the next
 * test. A recording entity and a recording main tool keep a snapshot of each message they handle,
 * so tests can check which handler got a message, which receiver it carried and whether its
 * payload was still alive. The helpers Modelled and Tree build a modelled instance and render an
 * inheritance tree as text for comparison.
 */
#include "framework/ClassRegistry.h"
#include "framework/Models.h"
#include "framework/Tool.h"
#include "framework/ValueLists.h"
#include "framework/World.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmo {
namespace {

using test::CapturedMessages;
using test::TTestMainTool;

// Records the messages it is handed and what it could see of them.
class TRecordingEntity : public TOwnerEntity {
 public:
  // One snapshot per handled message, taken before the handler can throw.
  struct Seen {
    int kind;
    TElement* receiver;
    // True when the watched element still resolved during handling; this proves the payload is
    // destroyed only after the handler returns.
    bool dataAlive;
  };
  // Records before the kind-99 throw, so a failing delivery still shows up in seen; handled is set
  // only when the handler does not throw.
  void HandleMessage(TVelmoMessage& message, bool& handled) override {
    seen.push_back({message.FMessage, message.FReceiver, watch.get() != nullptr});
    if (message.FMessage == 99) throw std::runtime_error("handler failure");
    handled = true;
  }
  std::vector<Seen> seen;
  // Weak reference to the payload; it reads null once the payload has been destroyed.
  WeakRef<TElement> watch;
};

class TRecordingMainTool : public TTestMainTool {
 public:
  // Records the message, then forwards it to the base so the test main tool's normal handling
  // still runs.
  void HandleMessage(TVelmoMessage& message, bool& handled) override {
    seen.push_back({message.FMessage, message.FReceiver});
    TTestMainTool::HandleMessage(message, handled);
  }
  struct Seen {
    int kind;
    TElement* receiver;
  };
  std::vector<Seen> seen;
};

TEST(World, MainToolMakesTheGlobalWorldWhichEndsWithIt) {
  // Fails if an earlier test left a main tool, and with it the world, alive.
  ASSERT_EQ(World(), nullptr);
  // Making a main tool makes the global world; the handle is released because the main tool and
  // the world end each other.
  auto* main = Create<TTestMainTool>().release();
  TWorld* world = World();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(main->GetWorld(), world);
  EXPECT_EQ(world->GetMainTool(), main);
  EXPECT_EQ(world->IndexOf(main), 0);
  // Observes the world's destruction without keeping it alive.
  WeakRef<TWorld> alive(world);
  DestroyElement(main);
  EXPECT_EQ(alive.get(), nullptr);
  EXPECT_EQ(World(), nullptr);

  // The other way round: freeing the world frees its main tool.
  main = Create<TTestMainTool>().release();
  WeakRef<TTool> mainAlive(main);
  DestroyElement(World());
  EXPECT_EQ(mainAlive.get(), nullptr);
  EXPECT_EQ(World(), nullptr);
}

TEST(World, DeliversToReceiverOrMainToolAndDestroysTheMessage) {
  auto* main = Create<TRecordingMainTool>().release();
  auto receiver = Create<TRecordingEntity>();
  auto sender = Create<TElement>();

  // Released to a raw pointer because a message sent with the last argument true destroys its data
  // after delivery.
  auto* payload = Create<TNameElement>(QStringLiteral("payload")).release();
  receiver->watch = payload;
  sender->SendMsg(7, receiver.get(), payload, true);
  ASSERT_EQ(receiver->seen.size(), 1u);
  EXPECT_EQ(receiver->seen[0].receiver, receiver.get());
  EXPECT_TRUE(receiver->seen[0].dataAlive);  // destroyed only after delivery
  EXPECT_EQ(receiver->watch.get(), nullptr);
  EXPECT_TRUE(main->seen.empty());

  // A null receiver routes the message to the main tool, which is then written into the message as
  // its receiver.
  sender->SendMsg(5, nullptr, nullptr, false);
  ASSERT_EQ(main->seen.size(), 1u);
  EXPECT_EQ(main->seen[0].kind, 5);
  EXPECT_EQ(main->seen[0].receiver, main);  // the receiver is filled in

  // A throwing handler: swallowed, the payload still destroyed.
  auto* second = Create<TNameElement>().release();
  receiver->watch = second;
  // Kind 99 makes the recording handler throw; SendMsg does not let the exception out, and the
  // second seen entry shows the handler ran.
  sender->SendMsg(99, receiver.get(), second, true);
  EXPECT_EQ(receiver->seen.size(), 2u);
  EXPECT_EQ(receiver->watch.get(), nullptr);
  // Ends the global world so later tests start without one.
  DestroyElement(main);
}

TEST(World, MessageWhoseReceiverDiedIsDroppedNotHandedToTheMainTool) {
  auto* main = Create<TRecordingMainTool>().release();
  auto sender = Create<TElement>();
  auto receiver = Create<TRecordingEntity>();
  auto* payload = Create<TNameElement>().release();
  WeakRef<TElement> payloadAlive(payload);
  // Made while the receiver lives, delivered after it has died: the state of
  // a worker's message that waited while the UI thread freed its receiver.
  auto message = Create<TVelmoMessage>(7, sender.get(), receiver.get(), payload, true);
  receiver.reset();
  // A dead element reference publishes as "0", the same text as a null one.
  EXPECT_EQ(message->GetPropertyStringByName(QStringLiteral("Receiver")), QStringLiteral("0"));
  // SendVelmoMsg takes the message; a dead receiver means the message is dropped, not rerouted,
  // yet its kill-data payload is still destroyed.
  sender->SendVelmoMsg(std::move(message));
  EXPECT_TRUE(main->seen.empty());
  EXPECT_EQ(payloadAlive.get(), nullptr);

  // A dead sender does not stop a delivery; it reads null.
  auto live = Create<TRecordingEntity>();
  auto gone = Create<TElement>();
  message = Create<TVelmoMessage>(8, gone.get(), live.get(), nullptr, false);
  gone.reset();
  EXPECT_EQ(message->FSender.get(), nullptr);
  sender->SendVelmoMsg(std::move(message));
  ASSERT_EQ(live->seen.size(), 1u);
  EXPECT_EQ(live->seen[0].kind, 8);
  EXPECT_TRUE(main->seen.empty());
  DestroyElement(main);
}

TEST(World, SenderAndReceiverArePublishedAsElements) {
  auto sender = Create<TElement>();
  auto receiver = Create<TRecordingEntity>();
  auto message = Create<TVelmoMessage>(3, sender.get(), nullptr, nullptr, false);
  // Element references publish as the decimal live handle of the element.
  EXPECT_EQ(message->GetPropertyStringByName(QStringLiteral("Sender")),
            QString::number(sender->liveHandle()));
  EXPECT_EQ(message->GetPropertyStringByName(QStringLiteral("Receiver")), QStringLiteral("0"));
  // Writing a live handle resolves it back to the element.
  message->SetPropertyStringByName(QStringLiteral("Receiver"),
                                   QString::number(receiver->liveHandle()));
  EXPECT_EQ(message->FReceiver.get(), receiver.get());
  EXPECT_FALSE(message->FReceiver.expired());
  receiver.reset();
  // expired() separates a reference whose target died from one that was never set or was cleared.
  EXPECT_TRUE(message->FReceiver.expired());
  message->SetPropertyStringByName(QStringLiteral("Receiver"), QStringLiteral("0"));
  EXPECT_FALSE(message->FReceiver.expired());  // cleared, not dead
}

TEST(World, MessageWithNoReceiverAndNoMainToolIsDestroyedUnhandled) {
  // This world is not made by a main tool, so it must subscribe to the bus itself before it
  // delivers anything.
  auto world = Create<TWorld>();
  world->SubscribeToBus();
  auto sender = Create<TElement>();
  auto* payload = Create<TNameElement>().release();
  WeakRef<TElement> alive(payload);
  // No receiver and no main tool: nothing handles it, but the kill-data payload is still
  // destroyed.
  sender->SendMsg(5, nullptr, payload, true);
  EXPECT_EQ(alive.get(), nullptr);
  // Without KillData the payload stays with its owner.
  auto kept = Create<TNameElement>();
  // With kill-data false the message leaves kept alone, and the Owned handle still frees it at
  // scope end.
  sender->SendMsg(5, nullptr, kept.get(), false);
  EXPECT_EQ(world->GetMainTool(), nullptr);
}

TEST(World, DestroyedWorldNoLongerDelivers) {
  auto receiver = Create<TRecordingEntity>();
  auto sender = Create<TElement>();
  {
    auto world = Create<TWorld>();
    world->SubscribeToBus();
    // A single recorded message below shows the repeated subscription caused no duplicate
    // delivery.
    world->SubscribeToBus();  // once only
    sender->SendMsg(1, receiver.get(), nullptr, false);
  }
  // Sent after the world left scope, so only kind 1 was recorded.
  sender->SendMsg(2, receiver.get(), nullptr, false);
  ASSERT_EQ(receiver->seen.size(), 1u);
  EXPECT_EQ(receiver->seen[0].kind, 1);
}

TEST(World, ChildrenAreCreatedOnFirstUseAndReplacedBySetters) {
  auto world = Create<TWorld>();
  // A fresh world has no children until a getter asks for one.
  EXPECT_EQ(world->ElementsCount(), 0);
  TEntity* model = world->GetObjectModel();
  EXPECT_EQ(model->GetName(), QStringLiteral("Object model"));
  EXPECT_EQ(world->GetSysReg()->GetName(), QStringLiteral("System register"));
  EXPECT_EQ(world->GetWorkPlace()->GetName(), QStringLiteral("Work place"));
  EXPECT_EQ(world->GetObjectModel(), model);
  // Each getter makes its child on first call and returns the same one afterwards: three getters,
  // three children.
  EXPECT_EQ(world->ElementsCount(), 3);

  WeakRef<TEntity> old(model);
  auto* replacement = Create<TOwnerEntity>(QStringLiteral("mine")).release();
  // The setter destroys the previous child and puts the replacement in its place, so the count
  // stays 3.
  world->SetObjectModel(replacement);
  EXPECT_EQ(old.get(), nullptr);
  EXPECT_EQ(world->GetObjectModel(), replacement);
  EXPECT_EQ(world->ElementsCount(), 3);
  // Writing the child that is already there changes nothing.
  world->SetObjectModel(replacement);
  EXPECT_EQ(world->ElementsCount(), 3);

  world->SetUID(QStringLiteral("forester"));
  EXPECT_EQ(world->GetPropertyStringByName(QStringLiteral("UID")), QStringLiteral("forester"));
  // The ApplicTitle property is the one GetTitle reads.
  world->SetPropertyStringByName(QStringLiteral("ApplicTitle"), QStringLiteral("Velmo"));
  EXPECT_EQ(world->GetTitle(), QStringLiteral("Velmo"));
}

TEST(World, AdoptsTheClassRegistryWithoutOwningIt) {
  TVelmoClasses* registry = VelmoClasses();
  {
    auto world = Create<TWorld>();
    EXPECT_EQ(world->GetObjectClasses(), registry);
    EXPECT_EQ(world->GetObjectClasses(), registry);
    // The shared registry becomes the world's one child on first call; the second call adds
    // nothing.
    EXPECT_EQ(world->ElementsCount(), 1);
    EXPECT_EQ(registry->GetName(), QStringLiteral("ObjectClasses"));
    EXPECT_TRUE(registry->IsMyOwner(world.get()));
  }
  // The registry outlives the world, and with the world gone it has no owners left.
  EXPECT_EQ(VelmoClasses(), registry);
  EXPECT_EQ(GetVelmoClass(QStringLiteral("TWorld")), &TWorld::staticClass());
  EXPECT_EQ(registry->GetOwnersCount(), 0);
}

TEST(World, ReportsUnhandledExceptions) {
  // While a world exists, unhandled exceptions become texts prefixed "World Level Error :";
  // without one they go to the error list unchanged.
  CapturedMessages captured;
  platform::handleUnhandledException(QStringLiteral("before"));
  auto* main = Create<TTestMainTool>().release();
  platform::handleUnhandledException(QStringLiteral("boom"));
  World()->HandleException(nullptr, std::runtime_error("bang"));
  DestroyElement(main);
  platform::handleUnhandledException(QStringLiteral("after"));
  EXPECT_EQ(captured.texts(), (std::vector<QString>{QStringLiteral("World Level Error :boom"),
                                                    QStringLiteral("World Level Error :bang")}));
  EXPECT_EQ(captured.errors(),
            (std::vector<QString>{QStringLiteral("before"), QStringLiteral("after")}));
}

// ---- element models ---------------------------------------------------------

// An instance with its element model as a child, as a tool holds its model.
struct Modelled {
  // The model becomes a child of the instance, which makes the instance what the model and its
  // property models report from GetInstance.
  explicit Modelled(const QString& name) : instance(Create<TStringEntity>(name)) {
    model = Create<TElementModel>(name).release();
    model->FElementClassName = QStringLiteral("tstringentity");
    instance->AddElement(model);
    model->SetNewPropertyName(QStringLiteral("Value"));
  }
  // The only property model added is Value, so the last one is it.
  TPropertyModel* valueModel() { return model->GetLastPropertyModel(); }
  Owned<TStringEntity> instance;
  TElementModel* model;
};

TEST(World, ModelLinksCopyPropertyValuesAndAttachElements) {
  Modelled a(QStringLiteral("a"));
  Modelled b(QStringLiteral("b"));
  a.instance->SetValue(QStringLiteral("hello"));
  EXPECT_EQ(a.model->GetInstance(), a.instance.get());
  EXPECT_EQ(a.valueModel()->GetInstance(), a.instance.get());

  // Property to property: b.Value := a.Value.
  b.valueModel()->SetNewSourceLink(a.valueModel());
  b.valueModel()->LinkAll();
  EXPECT_EQ(b.instance->FValue, QStringLiteral("hello"));

  // Destination link, the other direction.
  b.instance->SetValue(QStringLiteral("back"));
  // Clears the earlier source link so only the destination link acts, pushing b's value into a.
  b.valueModel()->GetLinks()->FreeAll();
  b.valueModel()->SetNewDestinationLink(a.valueModel());
  b.valueModel()->LinkAll();
  EXPECT_EQ(a.instance->FValue, QStringLiteral("back"));

  // Element to element: a's instance becomes a child of b's, once.
  b.model->SetNewSourceLink(a.model);
  // Linking twice still adds a's instance only once; it sits at index 1 because b's model is child
  // 0.
  b.model->LinkAll();
  b.model->LinkAll();
  EXPECT_EQ(b.instance->IndexOf(a.instance.get()), 1);
  EXPECT_EQ(b.instance->GetClassCount(TStringEntity::staticClass()), 1);
  b.instance->RemoveElement(a.instance.get());
}

TEST(World, ModelPropertiesByNameCreateTheirPropertyModels) {
  auto properties = Create<TModelProperties>();
  // Writing an unknown name makes a property model of that name holding the value.
  properties->SetPropertyStringByName(QStringLiteral("Width"), QStringLiteral("5"));
  auto* width = dynamic_cast<TPropertyModel*>(properties->FindElementName(QStringLiteral("Width")));
  ASSERT_NE(width, nullptr);
  EXPECT_EQ(width->FValue, QStringLiteral("5"));
  // The lookup ignores case, and the result is the model's live handle.
  EXPECT_EQ(properties->GetPropertyStringByName(QStringLiteral("width")),
            QString::number(width->liveHandle()));
  // Reading an unknown name also makes a property model, here the second child, whose handle
  // resolves back to it.
  const QString height = properties->GetPropertyStringByName(QStringLiteral("Height"));
  EXPECT_EQ(properties->ElementsCount(), 2);
  EXPECT_EQ(resolveLiveHandle(height.toULongLong()), properties->Get(1));
}

TEST(World, ElementModelHelpers) {
  auto model = Create<TToolModel>(QStringLiteral("m"));
  // Each No* getter only asks; the child count below shows none of them made a list.
  EXPECT_TRUE(model->GetNoModelProperties());
  EXPECT_TRUE(model->GetNoModelElements());
  EXPECT_TRUE(model->GetNoImages());
  EXPECT_TRUE(model->GetNoModelTools());
  EXPECT_EQ(model->ElementsCount(), 0);  // asking creates nothing
  // Each New* property adds one item to the matching list, making that list first if needed.
  model->SetPropertyStringByName(QStringLiteral("NewPropertyName"), QStringLiteral("p"));
  model->SetPropertyStringByName(QStringLiteral("NewElementName"), QStringLiteral("e"));
  model->SetPropertyStringByName(QStringLiteral("NewImage"), QStringLiteral("pic.png"));
  model->SetPropertyStringByName(QStringLiteral("NewToolName"), QStringLiteral("t"));
  EXPECT_EQ(model->GetLastPropertyModel()->GetName(), QStringLiteral("p"));
  EXPECT_EQ(model->GetModelElements()->Get(0)->GetName(), QStringLiteral("e"));
  EXPECT_EQ(model->GetImages()->GetString(0), QStringLiteral("pic.png"));
  EXPECT_EQ(model->GetLastToolModel()->GetName(), QStringLiteral("t"));
  // Booleans publish as "False" or "True" text.
  EXPECT_EQ(model->GetPropertyStringByName(QStringLiteral("NoModelTools")),
            QStringLiteral("False"));
  EXPECT_EQ(model->GetPropertyStringByName(QStringLiteral("LastTool")),
            QString::number(model->GetLastToolModel()->liveHandle()));
}

// ---- inheritance models -----------------------------------------------------

// The tree below a model as "Class(child, child)".
QString Tree(TInheritanceModel* m) {
  // The root has no class name and prints as "*".
  QString out = m->GetClassName().isEmpty() ? QStringLiteral("*") : m->GetClassName();
  // Leaves print without parentheses.
  if (m->GetNoItems()) return out;
  QStringList items;
  for (int i = 0; i < m->ItemsCount(); ++i) items << Tree(m->GetItem(i));
  return out + u'(' + items.join(QStringLiteral(", ")) + u')';
}

TEST(World, InheritanceItemsOrderThemselvesByInheritance) {
  struct Case {
    QStringList inserted;
    QString tree;
  };
  // The tree does not depend on insertion order: inserting TOwnerEntity then TEntity still moves
  // TOwnerEntity under TEntity, and unrelated classes stay siblings at the root.
  const Case cases[] = {
      {{"TOwnerEntity", "TEntity"}, "*(TEntity(TOwnerEntity))"},
      {{"TEntity", "TOwnerEntity"}, "*(TEntity(TOwnerEntity))"},
      {{"TOwnerEntity", "TQuickEntity", "TEntity"}, "*(TEntity(TQuickEntity, TOwnerEntity))"},
      {{"TOwnerEntity", "TElement", "TNameEntity"}, "*(TElement(TNameEntity(TOwnerEntity)))"},
      {{"TQuickEntity", "TNameElement"}, "*(TQuickEntity, TNameElement)"},
  };
  for (const Case& c : cases) {
    auto entity = Create<TInheritanceModelEntity>();
    for (const QString& name : c.inserted) {
      entity->SetNewClassName(name);
      // Error 0 is success, and the inserted class becomes the actual item.
      EXPECT_EQ(entity->FError, 0) << name.toStdString();
      EXPECT_EQ(entity->GetActualClassName(), name);
    }
    EXPECT_EQ(Tree(entity.get()), c.tree) << c.inserted.join(u' ').toStdString();
  }
}

TEST(World, InheritanceLookupsAndErrors) {
  auto entity = Create<TInheritanceModelEntity>();
  // An empty model has no actual item: the name reads "NIL" with error 3.
  EXPECT_EQ(entity->GetActualClassName(), QStringLiteral("NIL"));
  EXPECT_EQ(entity->FError, 3);
  entity->SetNewClassName(QStringLiteral("TEntity"));
  entity->SetNewClassName(QStringLiteral("TOwnerEntity"));
  struct Case {
    const char* find;
    int error;
    const char* actual;
  };
  // Finding resolves to the deepest ancestor present, e.g. TStringEntity to TOwnerEntity; error 1
  // means no ancestor is in the tree, error 2 an unregistered class.
  const Case cases[] = {
      {"TStringEntity", 0, "TOwnerEntity"},  // deepest registered ancestor
      {"TQuickEntity", 0, "TEntity"},       {"TEntity", 0, "TEntity"},
      {"TNameElement", 1, "NIL"},  // no ancestor in the tree
      {"TNoSuchClass", 2, "NIL"},  // not registered
  };
  for (const Case& c : cases) {
    entity->SetFindClassName(QString::fromLatin1(c.find));
    EXPECT_EQ(entity->FError, c.error) << c.find;
    EXPECT_EQ(entity->GetActualClassName(), QString::fromLatin1(c.actual)) << c.find;
  }
  EXPECT_EQ(entity->GetItemForClassName(QStringLiteral("TStringEntity"))->GetClassName(),
            QStringLiteral("TOwnerEntity"));

  // The last find left no actual item, so there is nothing to rename.
  entity->SetActualClassName(QStringLiteral("TQuickEntity"));  // no actual item
  EXPECT_EQ(entity->FError, 3);
  entity->SetFindClassName(QStringLiteral("TOwnerEntity"));
  // After TOwnerEntity is found, its item is renamed in place, not re-sorted.
  entity->SetActualClassName(QStringLiteral("TQuickEntity"));  // replaces it
  EXPECT_EQ(Tree(entity.get()), QStringLiteral("*(TEntity(TQuickEntity))"));
  // Deleting the actual item leaves none selected, so the error is 3 again.
  entity->SetDeleteAI();
  EXPECT_EQ(entity->FError, 3);
  EXPECT_EQ(Tree(entity.get()), QStringLiteral("*(TEntity)"));
  entity->SetNewClassName(QStringLiteral("TNoSuchClass"));
  EXPECT_EQ(entity->FError, 2);
}

TEST(World, ItemClassFallsBackToTheInheritanceModel) {
  auto entity = Create<TInheritanceModelEntity>();
  // Valid, unknown and empty names all read back as TInheritanceModel.
  for (const char* name : {"TEntity", "TNoSuchClass", ""}) {
    entity->SetItemClassName(QString::fromLatin1(name));
    EXPECT_EQ(entity->GetItemClassName(), QStringLiteral("TInheritanceModel")) << name;
  }
  auto reg = Create<TSystemRegister>();
  reg->GetClassModels()->SetNewClassName(QStringLiteral("TEntity"));
  // The system register's class models make register class models as their items.
  EXPECT_NE(dynamic_cast<TRegisterClassModel*>(reg->GetClassModels()->GetActualItem()), nullptr);
  EXPECT_EQ(reg->GetClassModels()->GetName(), QStringLiteral("CLASS MODELS"));
  EXPECT_EQ(reg->GetImages()->GetName(), QStringLiteral("IMAGES"));
  EXPECT_EQ(reg->GetCursors()->GetName(), QStringLiteral("CURSORS"));
}

TEST(World, MemoryFiguresAreConsistent) {
  // Reads host memory, so only relations between the figures are checked, not exact values.
  const TMemoryElement::Figures f = TMemoryElement::Read();
  EXPECT_GT(f.totalPhys, 0u);
  EXPECT_LE(f.availPhys, f.totalPhys);
  EXPECT_LE(f.memoryLoad, 100u);
  EXPECT_GT(f.alocatedMemory, 0u);
  EXPECT_GE(f.totalPageFile, f.totalPhys);
  auto element = Create<TMemoryElement>();
  // The element publishes the same figures as integer properties.
  EXPECT_GT(element->GetPropertyIntByName(QStringLiteral("TotalPhys")), 0);
}

}  // namespace
}  // namespace velmo
