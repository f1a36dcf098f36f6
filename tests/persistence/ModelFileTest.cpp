/*
 * Tests the model file format from both ends. On the saver's side it covers class records, stored
 * property kinds, element numbering, references, shared subtrees, cycles, depth limits, file
 * replacement and progress messages. On the loader's side it covers damaged, truncated, oversized
 * and old-variant files, nesting limits and the freeing of elements nothing holds, and then
 * byte-identical round trips and the text and JSON dumps. Files come either from saving test trees
 * or from building them item by item with FileBuilder and OldFileBuilder, and load reads them from
 * bytes under the source name test. LiveCounts snapshots around a failed load show that it freed
 * every stand and point it made.
 */
#include "framework/ClassRegistry.h"
#include "framework/Message.h"
#include "framework/World.h"
#include "persistence/ElementRelease.h"
#include "persistence/ModelDump.h"
#include "persistence/ModelFile.h"
#include "persistence/ModelFormat.h"
#include "persistence/ModelLoader.h"
#include "persistence/ModelSaver.h"
#include "persistence/OldFormat.h"

#include "ModelTestSupport.h"
#include "RandomTrees.h"
#include "TestClasses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <random>
#include <span>

namespace velmo::test {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Saves to bytes and fails the test on any error text; warnings go to the caller's list only when
// one is given.
QByteArray save(TElement* root, QStringList* warnings = nullptr) {
  QString error;
  const QByteArray bytes = SaveModelBytes(root, &error, warnings);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  return bytes;
}

// Saves a tree whose saver must send exactly these protocol texts.
QByteArray saveExpecting(TElement* root, const QStringList& warnings) {
  QStringList sent;
  const QByteArray bytes = save(root, &sent);
  // The texts must match in number and in the order the saver sent them.
  EXPECT_EQ(sent, warnings);
  return bytes;
}

// The saver's text for a Link1 of a stand to an entity written after it.
QStringList unstoredLink1(const char* target) {
  // Builds the one-text list the saver sends for this case, with the target's name quoted.
  return {QStringLiteral("TTestStand property \"Link1\" refers to TNameEntity \"%1\", which can "
                         "only be written after it: the reference is not stored")
              .arg(QLatin1String(target))};
}

// The source name test shows up in load errors, as in the text "test holds no element".
ModelLoadResult load(const QByteArray& bytes) {
  return LoadModelBytes(bytes, QStringLiteral("test"));
}

// The class records of a file, as class name -> (property name, kind) in
// file order.
std::map<QString, std::vector<std::pair<QString, int>>> classRecords(const QByteArray& bytes) {
  // Scans for each occurrence of the two-byte marker and tries to read a class record from there.
  // A record is an integer, the class name, another integer, then a list of property names, each
  // followed by its kind. A read error means the match was ordinary data and is skipped, and a
  // later record of the same class name overwrites an earlier one.
  std::map<QString, std::vector<std::pair<QString, int>>> records;
  const QByteArray marker = QByteArray::fromHex("02FF");
  qsizetype at = 0;
  while ((at = bytes.indexOf(marker, at)) >= 0) {
    ValueReader reader(QByteArrayView(bytes).sliced(at));
    try {
      reader.readInteger();
      const QString name = reader.readString();
      reader.readInteger();
      reader.readListStart();
      std::vector<std::pair<QString, int>> properties;
      while (!reader.peekListEnd()) {
        const QString property = reader.readString();
        properties.emplace_back(property, reader.readInteger());
      }
      records[name] = properties;
    } catch (const StreamReadError&) {
      // Not a class record after all.
    }
    // Moves past this match, so the next search starts two bytes on.
    at += 2;
  }
  return records;
}

// The counts are taken at construction; equal counts later show that every stand and point made in
// between has been destroyed.
struct LiveCounts {
  int stands = TTestStand::LiveCount();
  int points = TTestPoint::LiveCount();
  bool operator==(const LiveCounts&) const = default;
};

// A rich file: every stored kind, shared children, references in and out of
// the tree.
QByteArray richFile(unsigned seed, int count) {
  // The same seed gives the same tree and so the same bytes.
  RandomTrees trees(seed);
  auto root = trees.make(count);
  return save(root.get());
}

// ---- what the saver writes -------------------------------------------------

TEST(ModelSaver, ClassRecordsListEveryPropertyWithItsStoredKind) {
  // The stand's class record must list every declared property, in declaration order, each with
  // its stored kind number. Properties missing from the expected map are checked for name and
  // order only.
  auto stand = Create<TTestStand>(QStringLiteral("s"));
  const auto records = classRecords(save(stand.get()));
  ASSERT_EQ(records.count(QStringLiteral("TTestStand")), 1u);
  const auto& stored = records.at(QStringLiteral("TTestStand"));
  const ClassInfo& cls = TTestStand::staticClass();
  ASSERT_EQ(stored.size(), cls.properties.size());
  const std::map<QString, int> expectedKinds = {
      {QStringLiteral("ID"), 1},         {QStringLiteral("Name"), 10},
      {QStringLiteral("Code"), 10},      {QStringLiteral("Area"), 4},
      {QStringLiteral("Stems"), 1},      {QStringLiteral("Flag"), 3},
      {QStringLiteral("Kind"), 3},       {QStringLiteral("Species"), 6},
      {QStringLiteral("Mark"), 2},       {QStringLiteral("Short"), 5},
      {QStringLiteral("Link1"), 7},      {QStringLiteral("Big"), 16},
      {QStringLiteral("Letter"), 2},     {QStringLiteral("Secret"), 1},
      {QStringLiteral("NextElement"), 7}};
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].first, cls.properties[i].name);
    const auto expected = expectedKinds.find(stored[i].first);
    if (expected != expectedKinds.end()) {
      EXPECT_EQ(stored[i].second, expected->second) << stored[i].first.toStdString();
    }
  }
}

// Mark is the only field that holds a non-zero value of a stored kind, so the dump shows only
// Mark. The other fields set here are of kinds the file never holds, not stored at all, or
// negative zero, which counts as zero.
TEST(ModelSaver, StoresNonZeroValuesOfStoredKindsOnly) {
  auto stand = Create<TTestStand>();
  stand->FMark = 'A';
  stand->FBig = 5;               // tkInt64: never stored
  stand->FLetter = QChar(u'x');  // tkWChar: never stored
  stand->FSecret = 9;            // not stored
  stand->FArea = -0.0;           // equal to zero
  EXPECT_EQ(DumpModel(stand.get(), DumpFormat::Text), QStringLiteral("TTestStand\n  Mark = A\n"));
  // After loading, the fields that were not stored are back at their defaults.
  const ModelLoadResult result = load(save(stand.get()));
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  auto* loaded = dynamic_cast<TTestStand*>(result.root.get());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->FBig, 0);
  EXPECT_TRUE(loaded->FLetter.isNull());
  EXPECT_EQ(loaded->FSecret, 0);
  EXPECT_EQ(loaded->FMark, 'A');

  // Second pass: every stored kind holds a non-zero value, including a negative integer, a set and
  // a char above 127. All must come back equal and without warnings.
  stand->SetName(QStringLiteral("full"));
  stand->FCode = QStringLiteral(u"Dílec 12");
  stand->FArea = 12.25;
  stand->FStems = -70000;
  stand->FFlag = true;
  stand->FKind = TestKind::Oak;
  stand->FSpecies = 0b1010;
  stand->FMark = static_cast<char>(0xE8);
  stand->FShort = QStringLiteral("P1");
  const ModelLoadResult full = load(save(stand.get()));
  ASSERT_TRUE(full.ok()) << full.error.toStdString();
  auto* copy = dynamic_cast<TTestStand*>(full.root.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), QStringLiteral("full"));
  EXPECT_EQ(copy->FCode, stand->FCode);
  EXPECT_EQ(copy->FArea, 12.25);
  EXPECT_EQ(copy->FStems, -70000);
  EXPECT_TRUE(copy->FFlag);
  EXPECT_EQ(copy->FKind, TestKind::Oak);
  EXPECT_EQ(copy->FSpecies, 0b1010u);
  EXPECT_EQ(copy->FMark, static_cast<char>(0xE8));
  EXPECT_EQ(copy->FShort, QStringLiteral("P1"));
  EXPECT_TRUE(full.warnings.isEmpty()) << full.warnings.join(u'|').toStdString();
}

TEST(ModelSaver, NumbersElementsInItsOwnTableWhateverTheirIds) {
  // IDs left behind by earlier walks and saves: a positive one (an element
  // number of another file), the current walk mark, never-numbered.
  auto* outside = Create<TTestPoint>(QStringLiteral("outside")).release();  // the stand's own
  outside->FID = 0;
  auto root = Create<TNameEntity>(QStringLiteral("root"));
  auto firstOwned = Create<TTestPoint>(QStringLiteral("first"));
  auto* first = firstOwned.get();
  first->FID = 5;
  auto standOwned = Create<TTestStand>(QStringLiteral("stand"));
  auto* stand = standOwned.get();
  // BaseID() is the walk mark; the saver must not take it as a number already given.
  stand->FID = BaseID();
  stand->SetLink1(outside);
  root->AddElement(std::move(firstOwned));
  root->AddElement(std::move(standOwned));

  // outside has ID 0, which is also the file number that first gets. Had the saver trusted IDs,
  // Link1 would load as first; instead outside is written in place and loads as its own element.
  const ModelLoadResult result = load(save(root.get()));
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  auto* loaded = dynamic_cast<TEntity*>(result.root.get());
  ASSERT_EQ(loaded->ElementsCount(), 2);
  auto* loadedStand = dynamic_cast<TTestStand*>(loaded->Get(1));
  ASSERT_NE(loadedStand, nullptr);
  ASSERT_NE(loadedStand->GetLink1(), nullptr);
  EXPECT_NE(loadedStand->GetLink1(), loaded->Get(0));
  EXPECT_EQ(loadedStand->GetLink1()->GetName(), QStringLiteral("outside"));
  EXPECT_EQ(loaded->Get(0)->GetName(), QStringLiteral("first"));
}

TEST(ModelSaver, LeavesWrittenElementsTheirNumbersAndTheOthersTheirOwnIds) {
  // The saver's table keeps its entry numbers in the IDs while it runs: the
  // IDs set here collide with those entries and with the file numbers.
  {
    auto root = Create<TNameEntity>(QStringLiteral("root"));
    auto* a = root->AddElement(Create<TTestPoint>(QStringLiteral("a")));
    auto* b = root->AddElement(Create<TTestPoint>(QStringLiteral("b")));
    auto* c = root->AddElement(Create<TNameEntity>(QStringLiteral("c")));
    auto* g = c->AddElement(Create<TTestPoint>(QStringLiteral("g")));
    root->FID = 4;
    a->FID = 2;
    b->FID = 0;
    c->FID = BaseID();
    g->FID = 3;
    // The IDs set above collide on purpose with the numbers the save gives: g will get 2, which a
    // holds now; root keeps 4; and c holds the walk mark.
    save(root.get());
    // Post-order, as the file lists them.
    EXPECT_EQ(a->FID, 0);
    EXPECT_EQ(b->FID, 1);
    EXPECT_EQ(g->FID, 2);
    EXPECT_EQ(c->FID, 3);
    EXPECT_EQ(root->FID, 4);
  }
  {
    // A save that fails half-way: what it wrote carries its number, what it
    // did not write its own ID, as if the save had never met it.
    auto root = Create<TNameEntity>(QStringLiteral("root"));
    auto* a = root->AddElement(Create<TTestPoint>(QStringLiteral("a")));
    // The message element makes the save fail once it is reached, after a is written and before b.
    root->AddElement(Create<TVelmoMessage>());
    auto* b = root->AddElement(Create<TTestPoint>(QStringLiteral("b")));
    root->FID = -1;
    a->FID = 42;
    b->FID = 9;
    QString error;
    // A failed save returns no bytes and puts the reason in the error.
    EXPECT_TRUE(SaveModelBytes(root.get(), &error).isEmpty());
    EXPECT_THAT(error.toStdString(), HasSubstr("is a message"));
    // a was written and keeps its number 0. b and root were never written and get back 9 and -1.
    EXPECT_EQ(a->FID, 0);
    EXPECT_EQ(b->FID, 9);
    EXPECT_EQ(root->FID, -1);
  }
}

TEST(ModelSaver, ReferencesToTreeElementsLoadAsTheSameElements) {
  // root -> parent -> stand -> leaf, root -> later; the stand refers to an
  // element written after it, and to its own entity.
  auto root = Create<TNameEntity>(QStringLiteral("root"));
  auto parentOwned = Create<TTestStand>(QStringLiteral("parent"));
  auto* parent = parentOwned.get();
  auto standOwned = Create<TTestStand>(QStringLiteral("stand"));
  auto* stand = standOwned.get();
  auto laterOwned = Create<TTestPoint>(QStringLiteral("later"));
  auto* later = laterOwned.get();
  root->AddElement(std::move(parentOwned));
  root->AddElement(std::move(laterOwned));
  parent->AddElement(std::move(standOwned));
  stand->AddElement(Create<TTestPoint>(QStringLiteral("leaf")));
  stand->SetLink1(later);
  stand->SetLink2(parent);

  // No warnings: Link1 to later is stored even though later is written after the stand, and Link2
  // to the stand's own parent is stored as well.
  const QByteArray bytes = saveExpecting(root.get(), {});
  const ModelLoadResult result = load(bytes);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  auto* r = dynamic_cast<TEntity*>(result.root.get());
  ASSERT_EQ(r->ElementsCount(), 2);
  auto* p = dynamic_cast<TTestStand*>(r->Get(0));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->ElementsCount(), 1);
  auto* s = dynamic_cast<TTestStand*>(p->Get(0));
  ASSERT_NE(s, nullptr);
  // References load as the very elements of the loaded tree, not as copies.
  EXPECT_EQ(s->GetLink1(), r->Get(1));
  EXPECT_EQ(s->GetLink2(), p);
  // Five elements in all: root, parent, stand, leaf and later, so the references duplicated
  // nothing.
  EXPECT_EQ(CountModel(r).elements, 5);
  // Saving the loaded tree gives the same bytes, so numbering and the order of references are
  // stable.
  EXPECT_EQ(save(r), bytes);

  // The stand refers to an element written after it that holds, through a
  // shared child, the stand's own entity: it cannot be written before the
  // stand, so it is written in place with what it holds.
  auto top = Create<TNameEntity>(QStringLiteral("top"));
  auto holderOwned = Create<TNameEntity>(QStringLiteral("holder"));
  auto* holder = holderOwned.get();
  auto referredOwned = Create<TNameEntity>(QStringLiteral("referred"));
  auto* referred = referredOwned.get();
  auto referringOwned = Create<TTestStand>(QStringLiteral("referring"));
  auto* referring = referringOwned.get();
  top->AddElement(std::move(holderOwned));
  top->AddElement(std::move(referredOwned));
  // holder is a child of both top and referred, so referred holds the referring stand through
  // holder.
  referred->AddElement(holder);
  holder->AddElement(std::move(referringOwned));
  referring->SetLink1(referred);
  // Still no warnings: referred is written in place at Link1, with holder and the stand's entity
  // inside it.
  const QByteArray again = saveExpecting(top.get(), {});
  const ModelLoadResult reloaded = load(again);
  ASSERT_TRUE(reloaded.ok()) << reloaded.error.toStdString();
  auto* t = dynamic_cast<TEntity*>(reloaded.root.get());
  ASSERT_EQ(t->ElementsCount(), 2);
  auto* h = dynamic_cast<TEntity*>(t->Get(0));
  auto* f = dynamic_cast<TEntity*>(t->Get(1));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->ElementsCount(), 1);
  // The shared holder loads as one element under both of its parents.
  EXPECT_EQ(f->Get(0), h);
  auto* s2 = dynamic_cast<TTestStand*>(h->Get(0));
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2->GetLink1(), f);
  EXPECT_EQ(save(t), again);
}

TEST(ModelSaver, StoresOneReferenceFromBelowToAnElementThatHoldsTheReferrers) {
  // Both stands refer to their common entity: its record must follow both,
  // so only the first reference can be written (with the entity in place).
  auto root = Create<TNameEntity>(QStringLiteral("root"));
  auto commonOwned = Create<TNameEntity>(QStringLiteral("common"));
  auto* common = commonOwned.get();
  auto firstOwned = Create<TTestStand>(QStringLiteral("first"));
  auto* first = firstOwned.get();
  auto secondOwned = Create<TTestStand>(QStringLiteral("second"));
  auto* second = secondOwned.get();
  root->AddElement(std::move(commonOwned));
  common->AddElement(std::move(firstOwned));
  common->AddElement(std::move(secondOwned));
  first->SetLink1(common);
  second->SetLink1(common);
  // After the first stand has written common in place, only the second stand's Link1 is reported
  // and left out.
  const QByteArray bytes = saveExpecting(root.get(), unstoredLink1("common"));
  const ModelLoadResult result = load(bytes);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  auto* c = dynamic_cast<TEntity*>(dynamic_cast<TEntity*>(result.root.get())->Get(0));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->ElementsCount(), 2);
  EXPECT_EQ(dynamic_cast<TTestStand*>(c->Get(0))->GetLink1(), c);
  EXPECT_EQ(dynamic_cast<TTestStand*>(c->Get(1))->GetLink1(), nullptr);
}

TEST(ModelSaver, LeavesOutAReferenceToTheRootWithAProtocolText) {
  auto root = Create<TNameEntity>(QStringLiteral("root"));
  auto* stand = root->AddElement(Create<TTestStand>(QStringLiteral("stand")));
  stand->SetLink1(root.get());
  // The root can only be written last, after every reference to it, so a link to it is dropped
  // with the same text.
  const QByteArray bytes = saveExpecting(root.get(), unstoredLink1("root"));
  const ModelLoadResult result = load(bytes);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  auto* loaded = dynamic_cast<TTestStand*>(dynamic_cast<TEntity*>(result.root.get())->Get(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetLink1(), nullptr);
}

// An element outside the tree gets no file number, so each of the two links writes its own copy
// and the copies load as two distinct elements. The element's own ID is left as it was.
TEST(ModelSaver, WritesAnElementOutsideTheTreeInPlaceAtEachReference) {
  auto stand = Create<TTestStand>(QStringLiteral("stand"));
  auto* shared = Create<TTestPoint>(QStringLiteral("shared")).release();
  stand->SetLink1(shared);
  stand->SetLink2(shared);
  const int savedId = shared->FID = 77;
  const QByteArray bytes = save(stand.get());
  EXPECT_EQ(shared->FID, savedId);
  const ModelLoadResult result = load(bytes);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  auto* loaded = dynamic_cast<TTestStand*>(result.root.get());
  ASSERT_NE(loaded->GetLink1(), nullptr);
  ASSERT_NE(loaded->GetLink2(), nullptr);
  EXPECT_NE(loaded->GetLink1(), loaded->GetLink2());
  EXPECT_EQ(loaded->GetLink2()->GetName(), QStringLiteral("shared"));
}

// R holds A, and A holds R and A itself. Both of A's children are left out: the dump shows A
// empty, and there are two warnings, one starting with R: and one with A:, each ending in a
// carriage return.
TEST(ModelSaver, EndsCyclesOfChildListsAndReportsTheChildLeftOut) {
  auto root = Create<TNameEntity>(QStringLiteral("R"));
  auto* inner = root->AddElement(Create<TNameEntity>(QStringLiteral("A")));
  inner->AddElement(root.get());
  inner->AddElement(inner);
  QStringList warnings;
  const QByteArray bytes = save(root.get(), &warnings);
  ASSERT_EQ(warnings.size(), 2);
  EXPECT_THAT(warnings[0].toStdString(), AllOf(StartsWith("R: "), EndsWith("\r")));
  EXPECT_THAT(warnings[1].toStdString(), AllOf(StartsWith("A: "), EndsWith("\r")));
  const ModelLoadResult result = load(bytes);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  EXPECT_EQ(DumpModel(result.root.get(), DumpFormat::Text),
            QStringLiteral("TNameEntity \"R\"\n  Name = R\n  TNameEntity \"A\"\n    Name = A\n"));
  inner->Clear();  // the test's own cycle
}

TEST(ModelSaver, WritesSharedSubTreesOnce) {
  // Forty diamonds: every level's two entities hold the same next level,
  // 2^40 paths from the root to the bottom.
  constexpr int kLevels = 40;
  auto root = Create<TNameEntity>(QStringLiteral("top"));
  TEntity* level = root.get();
  for (int i = 0; i < kLevels; ++i) {
    auto leftOwned = Create<TNameEntity>(QStringLiteral("L%1").arg(i));
    auto* left = leftOwned.get();
    auto rightOwned = Create<TNameEntity>(QStringLiteral("R%1").arg(i));
    auto* right = rightOwned.get();
    auto nextOwned = Create<TNameEntity>(QStringLiteral("N%1").arg(i));
    auto* next = nextOwned.get();
    level->AddElement(std::move(leftOwned));
    level->AddElement(std::move(rightOwned));
    left->AddElement(std::move(nextOwned));
    right->AddElement(next);
    level = next;
  }
  const QByteArray bytes = save(root.get());
  // At most 200 bytes per element: each shared next level is written once, which keeps the file
  // linear in the number of levels rather than in the 2^40 paths.
  EXPECT_LT(bytes.size(), 200 * 3 * kLevels);
  const ModelLoadResult result = load(bytes);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  // 121 elements for 40 levels: the top plus left, right and next on each level.
  EXPECT_EQ(CountModel(result.root.get()).elements, 1 + 3 * kLevels);
  auto* top = dynamic_cast<TEntity*>(result.root.get());
  // Both sides of the first diamond hold the same loaded next level.
  EXPECT_EQ(dynamic_cast<TEntity*>(top->Get(0))->Get(0),
            dynamic_cast<TEntity*>(top->Get(1))->Get(0));
}

// Builds depth entities, each holding the next; the root counts as one, so chain(1) is the root
// alone.
Owned<TEntity> chain(int depth) {
  auto root = Create<TEntity>();
  TEntity* last = root.get();
  for (int i = 1; i < depth; ++i) {
    auto* next = last->AddElement(Create<TEntity>());
    last = next;
  }
  return root;
}

// chain(kMaxNestingDepth) is exactly as deep as the loader reads. One level more must be refused
// at save time, so that no file the loader would reject is ever written.
TEST(ModelSaver, WritesNoTreeDeeperThanTheLoaderReads) {
  {
    auto deepest = chain(kMaxNestingDepth);
    const ModelLoadResult result = load(save(deepest.get()));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
  }
  auto tooDeep = chain(kMaxNestingDepth + 1);
  QString error;
  EXPECT_TRUE(SaveModelBytes(tooDeep.get(), &error).isEmpty());
  EXPECT_THAT(error.toStdString(),
              HasSubstr(QStringLiteral("deeper than %1").arg(kMaxNestingDepth).toStdString()));
}

TEST(ModelSaver, RefusesElementsOfClassesWithoutTheirOwnDeclaration) {
  // Saved, such an element would come back as its parent class.
  class TUndeclaredEntity : public TNameEntity {};
  auto root = Create<TNameEntity>(QStringLiteral("root"));
  root->AddElement(Create<TUndeclaredEntity>());
  QString error;
  EXPECT_TRUE(SaveModelBytes(root.get(), &error).isEmpty());
  EXPECT_THAT(error.toStdString(), HasSubstr("without a declaration of its own"));
}

// Each failure (too deep, a message, no root, an end marker as root) must leave the old contents
// in place and no other file in the directory.
TEST(ModelSaver, ReplacesTheFileOnlyAfterASuccessfulWrite) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("model.vlm"));
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
  }
  auto unwritable = chain(kMaxNestingDepth + 1);
  auto withMessage = Create<TNameEntity>(QStringLiteral("root"));
  withMessage->AddElement(Create<TVelmoMessage>());
  auto marker = Create<TYouShallNotPass>();
  const struct {
    const char* name;
    TElement* root;
    const char* error;
  } failures[] = {
      {"too deep", unwritable.get(), "deeper than"},
      {"a message", withMessage.get(), "TVelmoMessage is a message"},
      {"no input", nullptr, "nothing to save"},
      {"an end marker as the root", marker.get(), "end marker"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.name);
    const ModelSaveResult result = SaveModelFile(failure.root, path);
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error.toStdString(), HasSubstr(failure.error));
    EXPECT_EQ(readFile(path), QByteArray("old contents"));
    // Hidden files are listed too, so a leftover temporary file would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("model.vlm")});
  }
  // With no input, no file is created at all.
  EXPECT_FALSE(SaveModelFile(nullptr, dir.filePath(QStringLiteral("new.vlm"))).ok);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.vlm"))));

  auto good = Create<TNameEntity>(QStringLiteral("A"));
  good->AddElement(Create<TElement>());
  // A missing directory makes the save fail; it is not created.
  EXPECT_FALSE(SaveModelFile(good.get(), dir.filePath(QStringLiteral("missing/model.vlm"))).ok);
  const ModelSaveResult saved = SaveModelFile(good.get(), path);
  ASSERT_TRUE(saved.ok) << saved.error.toStdString();
  // The file holds exactly the bytes SaveModelBytes gives, and only model.vlm remains in the
  // directory.
  EXPECT_EQ(readFile(path), save(good.get()));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("model.vlm")});
}

// 1200 elements with a step every 500 give six messages: a start (kind 10) carrying the total, a
// position (11) and a text (14) at 500 and again at 1000, then an end (13). With NoProgress none
// of kinds 10 to 14 is sent.
TEST(ModelSaver, ReportsProgressUnlessTold) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.vlm"));
  auto root = Create<TNameEntity>(QStringLiteral("root"));
  for (int i = 0; i < 1200; ++i) root->AddElement(Create<TElement>());
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "NoProgress" : "with progress");
    auto saver = Create<TSave>(path);
    saver->SetNoProgress(quiet);
    saver->SetInput(root.get());
    BusRecorder bus;
    saver->DoIt();
    std::vector<BusRecorder::Entry> progress;
    for (const auto& e : bus.entries) {
      // Only kinds 10 to 14 are progress; other traffic on the bus is ignored.
      if (e.kind >= 10 && e.kind <= 14) {
        EXPECT_EQ(e.sender, saver.get());
        progress.push_back(e);
      }
    }
    if (quiet) {
      EXPECT_TRUE(progress.empty());
      continue;
    }
    ASSERT_EQ(progress.size(), 6u);
    EXPECT_EQ(progress[0].kind, 10);
    EXPECT_EQ(progress[0].text, QStringLiteral("Ukládání modelu do souboru ") + path +
                                    QStringLiteral(" -celkem 1200 Elementů"));
    EXPECT_EQ(progress[0].maximum, 1200);
    EXPECT_EQ(progress[1].kind, 11);
    EXPECT_EQ(progress[1].progress, 500);
    EXPECT_EQ(progress[2].kind, 14);
    EXPECT_EQ(progress[2].text, QStringLiteral("Uloženo 500 elementů"));
    EXPECT_EQ(progress[3].progress, 1000);
    EXPECT_EQ(progress[4].text, QStringLiteral("Uloženo 1000 elementů"));
    EXPECT_EQ(progress[5].kind, 13);
  }
}

TEST(ModelSaver, ReportsClassesAndPropertiesAFileCannotHoldWell) {
  // Whether TTestUnregistered is registered already depends on which tests ran before, so the
  // unknown-class text is expected only when it is not. The save registers the class either way.
  const bool registered = GetVelmoClass(QStringLiteral("TTestUnregistered")) != nullptr;
  auto root = Create<TNameEntity>(QStringLiteral("root"));
  root->AddElement(Create<TTestUnregistered>(QStringLiteral("new")));
  root->AddElement(Create<TTestOdd>(QStringLiteral("odd")));
  QStringList expected = {QStringLiteral("TTestOdd property \"Counter\" is Read or Write Only!"),
                          QStringLiteral("TTestOdd property \"Thing\" is not Element!")};
  if (!registered) expected.prepend(QStringLiteral("TTestUnregistered - Unknown class !"));
  const QByteArray bytes = saveExpecting(root.get(), expected);
  EXPECT_NE(GetVelmoClass(QStringLiteral("TTestUnregistered")), nullptr);
  const ModelLoadResult result = load(bytes);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  EXPECT_EQ(dynamic_cast<TEntity*>(result.root.get())->Get(0)->className(),
            QStringLiteral("TTestUnregistered"));
}

// ---- what the loader reads ---------------------------------------------------

TEST(ModelLoader, ReportsPropertiesItCannotRestore) {
  // A hand-built file: a point numbered 0, then a TTestOdd numbered 1 whose class record lists
  // Counter, Thing and Partner under their old kinds.
  FileBuilder f;
  f.classRecord(QStringLiteral("TTestPoint"), 0, {{QStringLiteral("Name"), 10}});
  f.element(0, 0);
  f.text(0, u"not a stand");
  f.noChildren();
  f.classRecord(QStringLiteral("TTestOdd"), 1,
                {{QStringLiteral("Name"), 10},
                 {QStringLiteral("Counter"), 1},
                 {QStringLiteral("Thing"), 7},
                 {QStringLiteral("Partner"), 7}});
  f.element(1, 1);
  f.integer(1, 5);  // read-only now: dropped
  f.integer(3, 0);  // a point where a stand belongs
  f.children({});
  const ModelLoadResult result = load(f.finish());
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  // Counter and Thing are reported from the class record. Partner is reported when the point it
  // refers to cannot be set.
  EXPECT_EQ(result.warnings,
            (QStringList{QStringLiteral("TTestOdd property \"Counter\" is Read or Write Only!"),
                         QStringLiteral("TTestOdd property \"Thing\" is not Element!"),
                         QStringLiteral("Loader Property Set Error: TTestOdd Partner")}));
  auto* odd = dynamic_cast<TTestOdd*>(result.root.get());
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->FCounter, 0);
  EXPECT_EQ(odd->GetPartner(), nullptr);
}

TEST(ModelLoader, ReportsProgressAndListsItsElementsWhileLoading) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.vlm"));
  auto root = Create<TNameEntity>(QStringLiteral("root"));
  // 1200 elements make the file long enough for several progress steps.
  for (int i = 0; i < 1200; ++i) root->AddElement(Create<TNameElement>(QString::number(i)));
  ASSERT_TRUE(SaveModelFile(root.get(), path).ok);
  const qint64 size = QFileInfo(path).size();

  auto loader = Create<TLoad>(path);
  BusRecorder bus;
  int lastCount = 0;
  // At each position message the container must already hold more elements than at the previous
  // one, so elements are added while the loader reads, not at the end.
  bus.onMessage = [&](const BusRecorder::Entry& e) {
    if (e.kind != 11) return;
    auto* container = dynamic_cast<TEntity*>(loader->Get_Container());
    ASSERT_NE(container, nullptr);
    EXPECT_GT(container->ElementsCount(), lastCount);
    lastCount = container->ElementsCount();
  };
  loader->DoIt();
  Owned<TElement> loaded(loader->GetOutput());
  ASSERT_NE(loaded, nullptr);
  // Once done, the loader lets go of its container.
  EXPECT_EQ(loader->Get_Container(), nullptr);

  ASSERT_GE(bus.entries.size(), 4u);
  EXPECT_EQ(bus.entries.front().kind, 10);
  EXPECT_EQ(bus.entries.front().text, QStringLiteral("Načítání modelu ze souboru ") + path);
  EXPECT_EQ(bus.entries.front().maximum, size);
  EXPECT_EQ(bus.entries.back().kind, 13);
  qint64 previous = 0;
  // Between the start and the end, messages come in pairs: a position on a multiple of 200 bytes,
  // rising each time, then a text giving that position and the file size.
  for (size_t i = 1; i + 1 < bus.entries.size(); i += 2) {
    const auto& position = bus.entries[i];
    const auto& text = bus.entries[i + 1];
    ASSERT_EQ(position.kind, 11);
    EXPECT_EQ(position.progress % 200, 0);
    EXPECT_GT(position.progress, previous);
    previous = position.progress;
    EXPECT_EQ(text.kind, 14);
    EXPECT_EQ(text.text, QStringLiteral("%1 bytů z celkových %2").arg(position.progress).arg(size));
  }
  EXPECT_GT(lastCount, 0);
}

// A file one byte larger than a model file may be. It is sparse: making it
// writes nothing to the disk, and reading it would fill a gigabyte of zeros.
QString oversizedFile(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("huge.vlm"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  EXPECT_TRUE(file.resize(kMaxModelFileSize + 1));
  return path;
}

// Each unreadable path gives its own text. Only the empty file carries an offset, 0, because
// reading began there.
TEST(ModelLoader, ReportsFileErrorsWithTheirTexts) {
  QTemporaryDir dir;
  const QString empty = dir.filePath(QStringLiteral("empty.vlm"));
  QFile(empty).open(QIODevice::WriteOnly);
  const QString missing = dir.filePath(QStringLiteral("missing.vlm"));
  const QString huge = oversizedFile(dir);
  const struct {
    QString path;
    QString error;
    qint64 offset;
  } cases[] = {
      {QString(), QStringLiteral("Chybné jméno souboru :  !"), -1},
      {missing, QStringLiteral("Soubor ") + missing + QStringLiteral(" neexistuje!"), -1},
      {empty, empty + QStringLiteral(" ... neznámý typ souboru"), 0},
      {dir.path(), dir.path() + QStringLiteral(" is not a file"), -1},
      {huge, huge + QStringLiteral(" holds more than the 1073741824 bytes a model file may have"),
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const ModelLoadResult result = LoadModelFile(c.path);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.errorOffset, c.offset);
  }
  // A file without a single element fails under the source name given to load.
  FileBuilder nothing;
  const ModelLoadResult result = load(nothing.finish());
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.error, QStringLiteral("test holds no element"));
}

TEST(ModelLoader, TheOldLoaderReadsFilesUnderTheSameRules) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("missing.vlm"));
  const QString huge = oversizedFile(dir);
  const struct {
    QString path;
    QString error;
  } cases[] = {
      {QString(), QStringLiteral("Chybné jméno streamu :  !")},
      {missing, QStringLiteral("Soubor ") + missing + QStringLiteral(" neexistuje!")},
      {dir.path(), dir.path() + QStringLiteral(" is not a file")},
      {huge, huge + QStringLiteral(" holds more than the 1073741824 bytes a model file may have")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // The old loader throws ModelFileError with offset -1 for the same file errors and is left
    // with no output.
    auto loader = Create<TLoader>();
    loader->SetFileName(c.path);
    try {
      loader->DoIt();
      ADD_FAILURE() << "loaded";
    } catch (const ModelFileError& error) {
      EXPECT_EQ(error.text(), c.error);
      EXPECT_EQ(error.offset(), -1);
    }
    EXPECT_EQ(loader->GetOutput(), nullptr);
  }
  auto loader = Create<TLoader>();
  loader->SetFileName(dataPath(QStringLiteral("old-variant.vlm")));
  loader->DoIt();
  Owned<TElement> root(loader->GetOutput());
  // The output is detached from the loader, so that only root owns it.
  loader->SetOutput(nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(DumpModel(root.get(), DumpFormat::Text),
            QString::fromUtf8(readFile(dataPath(QStringLiteral("old-variant.dump.txt")))));
}

TEST(ModelLoader, ReadsTheOldVariantAndReportsItsErrorsLikeTheOldReader) {
  // Collects the error messages sent while loading, so they can be compared with the result texts
  // at the end.
  CapturedMessages messages;
  auto root = Create<TNameEntity>(QStringLiteral("root"));
  auto innerOwned = Create<TEntity>();
  auto* inner = innerOwned.get();
  auto* leaf = root->AddElement(Create<TNameElement>(QStringLiteral("leaf")));
  root->AddElement(std::move(innerOwned));
  inner->AddElement(leaf);
  auto saver = Create<TSaver>();
  EXPECT_EQ(saver->GetName(), QStringLiteral("VELMO.VLM"));
  // TSaver writes the old variant. Its bytes must equal the stored old-variant file, and the
  // current loader must read them into the same dump as the tree saved.
  const QByteArray bytes = saver->SaveToBytes(root.get());
  EXPECT_EQ(bytes, readFile(dataPath(QStringLiteral("old-variant.vlm"))));
  const ModelLoadResult result = load(bytes);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  EXPECT_EQ(DumpModel(result.root.get(), DumpFormat::Text),
            DumpModel(root.get(), DumpFormat::Text));

  OldFileBuilder unknown;
  unknown.element(u"TNameElement", 0);
  unknown.w.writeString(u"leaf");
  unknown.element(u"TFoo", 1);
  const ModelLoadResult unregistered = load(unknown.finish());
  EXPECT_EQ(unregistered.error, QStringLiteral("Neregistrovaný element: TFoo"));
  EXPECT_EQ(unregistered.errorOffset, 27);
  // Dropping the last 8 bytes damages the root's record.
  const ModelLoadResult damaged = load(bytes.first(bytes.size() - 8));
  EXPECT_EQ(damaged.error, QStringLiteral("Chyba při čtení elementu: TNameEntity"));
  // Errors in the old variant carry the old reader's texts and are also sent as error messages, in
  // the same order.
  EXPECT_EQ(messages.errors(), (std::vector<QString>{unregistered.error, damaged.error}));
}

// A file with one damaged record each, and where the damage is.
struct Damage {
  const char* name;
  QByteArray bytes;
  // Where the loader must report the error: the writer's size just before the bad item.
  qint64 offset;
  const char* error;
};

std::vector<Damage> damagedFiles() {
  std::vector<Damage> out;
  // Each case starts with one valid stand, numbered 0, whose class record lists Name, Link1 and
  // Big.
  auto stand = [](FileBuilder& f) {
    f.classRecord(
        QStringLiteral("TTestStand"), 0,
        {{QStringLiteral("Name"), 10}, {QStringLiteral("Link1"), 7}, {QStringLiteral("Big"), 16}});
    f.element(0, 0);
    f.text(0, u"first");
    f.noChildren();
  };
  {
    FileBuilder f;
    stand(f);
    const qint64 at = f.w.size();
    // No class record with number 3 was ever written.
    f.element(3, 1);
    f.noChildren();
    out.push_back({"class number without class record", f.finish(), at,
                   "class number 3 has no class record"});
  }
  {
    FileBuilder f;
    stand(f);
    f.element(0, 1);
    const qint64 at = f.w.size();
    // The record lists three properties, so property number 9 is out of range.
    f.text(9, u"x");
    f.noChildren();
    out.push_back({"property number beyond the class record", f.finish(), at,
                   "property number 9 is not in the class record of TTestStand"});
  }
  {
    FileBuilder f;
    stand(f);
    f.element(0, 1);
    const qint64 at = f.w.size();
    // Property 2 is Big, of a kind the file never holds.
    f.integer(2, 5);
    f.noChildren();
    out.push_back({"value of a kind the file never holds", f.finish(), at,
                   "property Big of TTestStand is stored as tkInt64"});
  }
  {
    FileBuilder f;
    stand(f);
    f.element(0, 1);
    // Ends the properties, then writes a child list by hand whose second entry, 2, names no
    // element read so far.
    f.w.writeListEnd();
    f.w.writeInteger(1);
    f.w.writeListStart();
    f.w.writeInteger(0);
    const qint64 at = f.w.size();
    f.w.writeInteger(2);
    f.w.writeListEnd();
    out.push_back({"child not read before", f.finish(), at, "child number 2 refers to no element"});
  }
  {
    FileBuilder f;
    stand(f);
    f.element(0, 1);
    const qint64 at = f.w.size();
    // An in-place value that is closed with nothing inside it.
    f.inPlace(1);
    f.endInPlace();
    f.noChildren();
    out.push_back({"element written in place without a record", f.finish(), at,
                   "an element written in place holds no element record"});
  }
  {
    FileBuilder f;
    stand(f);
    f.element(0, 1);
    f.index(0);
    const qint64 at = f.w.size();
    // A byte the reader reports as an unknown tag, where a string is expected.
    f.w.writeRaw(QByteArray::fromHex("07"));
    f.noChildren();
    out.push_back({"unknown tag", f.finish(), at, "expected a string, found unknown tag 0x07"});
  }
  {
    FileBuilder f;
    stand(f);
    const qint64 at = f.w.size();
    // A class record of a message class fails the load as soon as it is read.
    f.classRecord(QStringLiteral("TVelmoMessage"), 1, {});
    out.push_back({"a message", f.finish(), at, "TVelmoMessage is a message"});
  }
  return out;
}

// Each damaged file must fail at its own offset with its own text, and free whatever was read
// before the damage.
TEST(ModelLoader, StopsAtTheFirstDamagedRecordAndFreesWhatItRead) {
  for (const Damage& damage : damagedFiles()) {
    SCOPED_TRACE(damage.name);
    const LiveCounts before;
    const ModelLoadResult result = load(damage.bytes);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.errorOffset, damage.offset);
    EXPECT_THAT(result.error.toStdString(), HasSubstr(damage.error));
    EXPECT_EQ(LiveCounts(), before);
  }
}

// Every truncation of a valid file, from 0 bytes up, must fail, report an offset within what was
// read, and free everything.
TEST(ModelLoader, FailsCleanlyOnEveryPrefixOfAFile) {
  const QByteArray bytes = richFile(7, 60);
  ASSERT_TRUE(load(bytes).ok());
  const LiveCounts before;
  for (qsizetype length = 0; length < bytes.size(); ++length) {
    const ModelLoadResult result = load(bytes.first(length));
    ASSERT_FALSE(result.ok()) << length;
    EXPECT_GE(result.errorOffset, 0) << length;
    EXPECT_LE(result.errorOffset, length);
    ASSERT_EQ(LiveCounts(), before) << length;
  }
}

// 3000 rounds with a fixed seed, each overwriting one to four random bytes. A damaged file may
// still load, and then it is dumped and saved as well. Either way nothing may stay alive after
// reset.
TEST(ModelLoader, SurvivesRandomDamage) {
  const QByteArray bytes = richFile(11, 40);
  std::mt19937 rng(2024);
  const LiveCounts before;
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    QByteArray damaged = bytes;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < flips; ++i) {
      damaged[static_cast<qsizetype>(rng() % static_cast<uint32_t>(damaged.size()))] =
          static_cast<char>(rng());
    }
    ModelLoadResult result = load(damaged);
    if (result.ok()) {
      ++loaded;
      DumpModel(result.root.get(), DumpFormat::Json);
      SaveModelBytes(result.root.get());
    } else {
      EXPECT_GE(result.errorOffset, 0);
      EXPECT_LE(result.errorOffset, damaged.size());
    }
    result.reset();
    ASSERT_EQ(LiveCounts(), before) << round;
  }
  // At least some damaged files must load, so the success path is exercised too.
  EXPECT_GT(loaded, 0);
}

TEST(ModelLoader, RejectsNestingBeyondItsLimits) {
  // A chain of entities, each holding the one before.
  auto chainFile = [](int length, qint64* lastRecord) {
    FileBuilder f;
    f.classRecord(QStringLiteral("TEntity"), 0, {});
    for (int i = 0; i < length; ++i) {
      *lastRecord = f.w.size();
      f.element(0, i);
      if (i == 0) {
        f.noChildren();
      } else {
        f.children({i - 1});
      }
    }
    return f.finish();
  };
  qint64 at = 0;
  EXPECT_TRUE(load(chainFile(kMaxNestingDepth, &at)).ok());
  const ModelLoadResult deep = load(chainFile(kMaxNestingDepth + 1, &at));
  EXPECT_FALSE(deep.ok());
  EXPECT_EQ(deep.errorOffset, at);
  EXPECT_EQ(deep.error,
            QStringLiteral("elements nest deeper than %1 levels").arg(kMaxNestingDepth));

  // Stands written in place inside stands.
  auto inlineFile = [](int depth) {
    FileBuilder f;
    f.classRecord(QStringLiteral("TTestStand"), 0, {{QStringLiteral("Link1"), 7}});
    for (int i = 0; i < depth; ++i) {
      f.element(0, i);
      // Each stand's Link1 opens an in-place value that holds the next stand. The innermost stand
      // has no link, and the values are then closed in reverse order.
      f.inPlace(0);
    }
    f.element(0, depth);
    f.noChildren();
    for (int i = 0; i < depth; ++i) {
      f.endInPlace();
      f.noChildren();
    }
    return f.finish();
  };
  const LiveCounts before;
  EXPECT_TRUE(load(inlineFile(kMaxInlineDepth)).ok());
  const ModelLoadResult nested = load(inlineFile(kMaxInlineDepth + 1));
  EXPECT_FALSE(nested.ok());
  EXPECT_EQ(
      nested.error,
      QStringLiteral("elements written in place nest deeper than %1 levels").arg(kMaxInlineDepth));
  // A refused nesting frees every stand already made.
  EXPECT_EQ(LiveCounts(), before);
}

// Element 0 is held only by element 2, which nothing holds. The loader must free both, leaving
// only the kept point alive under the root.
TEST(ModelLoader, FreesElementsTheResultDoesNotHold) {
  FileBuilder f;
  f.classRecord(QStringLiteral("TTestPoint"), 0, {{QStringLiteral("Name"), 10}});
  f.element(0, 0);  // nobody's child
  f.text(0, u"stray");
  f.noChildren();
  f.element(0, 1);
  f.text(0, u"kept");
  f.noChildren();
  f.classRecord(QStringLiteral("TEntity"), 1, {});
  f.element(1, 2);  // holds the stray point, but nothing holds it
  f.children({0});
  f.classRecord(QStringLiteral("TNameEntity"), 2, {{QStringLiteral("Name"), 10}});
  f.element(2, 3);
  f.text(0, u"root");
  f.children({1});
  const int before = TTestPoint::LiveCount();
  ModelLoadResult result = load(f.finish());
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  EXPECT_EQ(TTestPoint::LiveCount(), before + 1);
  result.root.reset();
  EXPECT_EQ(TTestPoint::LiveCount(), before);
}

TEST(ModelLoader, TellsWhichKeptElementsOnlyAReferenceHolds) {
  // linked is held only by the stand's Link1. The loader keeps it and lists it in unheld, and the
  // stand's ID is -1 afterwards. The stray point, when present, is freed, so the count still rises
  // by one.
  for (const bool stray : {false, true}) {
    SCOPED_TRACE(stray ? "with an element nothing reaches" : "everything reached");
    FileBuilder f;
    f.classRecord(QStringLiteral("TTestPoint"), 0, {{QStringLiteral("Name"), 10}});
    f.element(0, 0);
    f.text(0, u"linked");
    f.noChildren();
    int next = 1;
    if (stray) {
      f.element(0, next++);
      f.text(0, u"stray");
      f.noChildren();
    }
    const int stand = next++;
    f.classRecord(QStringLiteral("TTestStand"), 1, {{QStringLiteral("Link1"), 7}});
    f.element(1, stand);
    // Link1 is property 0 in this record and refers to element 0, linked.
    f.integer(0, 0);
    f.noChildren();
    f.classRecord(QStringLiteral("TNameEntity"), 2, {{QStringLiteral("Name"), 10}});
    f.element(2, next);
    f.text(0, u"root");
    f.children({stand});
    const int before = TTestPoint::LiveCount();
    ModelLoadResult result = load(f.finish());
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(TTestPoint::LiveCount(), before + 1);
    ASSERT_EQ(result.unheld.size(), 1u);
    ASSERT_NE(result.unheld[0].get(), nullptr);
    EXPECT_EQ(result.unheld[0]->GetName(), QStringLiteral("linked"));
    auto* loaded = dynamic_cast<TTestStand*>(dynamic_cast<TEntity*>(result.root.get())->Get(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetLink1(), result.unheld[0].get());
    EXPECT_EQ(loaded->FID, -1);
  }
}

TEST(ModelLoader, KeepsWhatIsReachableWhateverTheOrderOfMemoryAndLists) {
  // Elements in pool slabs and on the heap, a created list in no order of
  // address, child lists in no order of creation, a shared element, one
  // kept only by a reference and one nothing reaches: with and without
  // the classes telling which elements lead nowhere.
  for (const bool told : {false, true}) {
    SCOPED_TRACE(told ? "told which lead nowhere" : "told nothing");
    const int before = TTestPoint::LiveCount();
    std::vector<TElement*> created;
    std::vector<TTestPoint*> points;
    auto root = Create<TTestStand>();
    TTestStand* inner = nullptr;
    {
      // Points made inside the pool scope live in its slabs; the 50 made after it come from the
      // heap.
      ElementPool pool;
      const ElementPool::Scope scope(pool);
      inner = Create<TTestStand>().release();
      for (int i = 0; i < 3000; ++i) points.push_back(Create<TTestPoint>().release());
    }
    for (int i = 0; i < 50; ++i) points.push_back(Create<TTestPoint>().release());
    std::mt19937 random(7);
    std::vector<TTestPoint*> order = points;
    std::shuffle(order.begin(), order.end(), random);
    TTestPoint* linked = order[0];
    TTestPoint* stray = order[1];
    TTestPoint* shared = order[2];
    // A third of the points go to inner and the rest to root. shared goes to both, linked is only
    // referred to, and stray goes to nothing.
    for (size_t i = 3; i < order.size(); ++i)
      (i % 3 == 0 ? inner : root.get())->AddElement(order[i]);
    inner->AddElement(shared);
    root->AddElement(shared);
    inner->SetLink1(linked);
    root->AddElement(inner);
    // created lists every element but root in shuffled order, with root last.
    created.assign(points.begin(), points.end());
    created.push_back(inner);
    std::shuffle(created.begin(), created.end(), random);
    created.push_back(root.get());
    std::vector<uint8_t> edgeless;
    // One flag per created element: points hold no children, so with told they are marked as
    // leading nowhere.
    for (TElement* e : created) edgeless.push_back(dynamic_cast<TTestPoint*>(e) != nullptr ? 1 : 0);
    const WeakRef<TElement> strayRef(stray);

    // Frees what root does not reach, here only stray, and reports linked as kept only by a
    // reference. cycleAt -1 means no cycle was found.
    KeptTree kept =
        KeepReachable(created, root.release(), false,
                      told ? std::span<const uint8_t>(edgeless) : std::span<const uint8_t>());
    EXPECT_EQ(kept.cycleAt, -1);
    EXPECT_EQ(strayRef.get(), nullptr);
    // Every point but stray is still alive.
    EXPECT_EQ(TTestPoint::LiveCount(), before + static_cast<int>(points.size()) - 1);
    EXPECT_THAT(kept.unheld, ::testing::ElementsAre(linked));
    kept.root.reset();
    EXPECT_EQ(TTestPoint::LiveCount(), before);
  }
}

// ---- round trips ---------------------------------------------------------------

TEST(ModelRoundTrip, RandomTreesSaveLoadAndSaveAgainIdentically) {
  // For each of 25 seeds, saving the loaded tree must give the same bytes and the same dump as the
  // tree first saved.
  for (unsigned seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE(seed);
    RandomTrees trees(seed);
    auto root = trees.make(150);
    const QByteArray first = saveExpecting(root.get(), {});
    const ModelLoadResult result = load(first);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(u'|').toStdString();
    EXPECT_EQ(hex(save(result.root.get())), hex(first));
    EXPECT_EQ(DumpModel(result.root.get(), DumpFormat::Text),
              DumpModel(root.get(), DumpFormat::Text));
  }
}

TEST(ModelRoundTrip, ALargeFileGivesBackWhatTheLoaderPassedAndLoadsWhole) {
  // Large enough for the loader to give pages back several times on the way.
  auto root = Create<TEntity>();
  // 120000 points with notes of over 100 characters make a file larger than 12 MiB.
  const QString note(100, u'x');
  for (int i = 0; i < 120'000; ++i) {
    auto* point = root->AddElement(Create<TTestPoint>());
    point->FX = i;
    point->FY = -i;
    point->FNote = note + QString::number(i);
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("large.vlm"));
  ASSERT_TRUE(SaveModelFile(root.get(), path).ok);
  ASSERT_GT(QFileInfo(path).size(), 12 * 1024 * 1024);
  const ModelLoadResult result = LoadModelFile(path);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  EXPECT_TRUE(save(result.root.get()) == save(root.get()));

  // ModelFileBytes views the file. Passed tells it that the bytes before middle have been read, so
  // it may give their pages back.
  ModelFileBytes bytes(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  ASSERT_TRUE(bytes.view() == QByteArrayView(whole));
  const qsizetype middle = whole.size() / 2;
  bytes.Passed(middle);
  // What lies ahead is untouched, whatever went behind.
  EXPECT_TRUE(bytes.view().sliced(middle) == QByteArrayView(whole).sliced(middle));
#if defined(__linux__)
  // On Linux the first page, now behind the read position, reads as zeros.
  EXPECT_TRUE(bytes.view().first(4096) == QByteArray(4096, '\0'));
#endif
}

// ---- dumps ---------------------------------------------------------------------

TEST(ModelDump, GrowsWithTheElementsNotWithTheSquareOfTheDepth) {
  // The deepest chain a file may hold: indenting every line by its full
  // depth would make these dumps some hundred megabytes.
  auto deepest = chain(kMaxNestingDepth);
  for (const DumpFormat format : {DumpFormat::Text, DumpFormat::Json}) {
    const QString dump = DumpModel(deepest.get(), format);
    // Under 2000 characters per level, and exactly one class name per entity.
    EXPECT_LT(dump.size(), qsizetype{2000} * kMaxNestingDepth);
    EXPECT_EQ(dump.count(QStringLiteral("TEntity")), kMaxNestingDepth);
  }
}

// The stand is held twice and the point twice, once inside the stand. The first place of an
// element held more than once gets #n, and each later place shows -> #n. References print as @
// with the class and name, an element outside the tree is expanded under its reference, and quotes
// and line breaks in texts are escaped.
TEST(ModelDump, ShowsSharedElementsOnceAndReferencesReadably) {
  auto root = Create<TNameEntity>(QStringLiteral("root"));
  auto sharedOwned = Create<TTestPoint>(QStringLiteral("sdílený \"bod\""));
  auto* shared = sharedOwned.get();
  shared->FX = 1.5;
  auto standOwned = Create<TTestStand>(QStringLiteral("stand"));
  auto* stand = standOwned.get();
  stand->FCode = QStringLiteral("a\nb");
  stand->AddElement(std::move(sharedOwned));
  stand->SetLink1(shared);
  stand->SetLink2(Create<TNameElement>(QStringLiteral("outside")).release());
  root->AddElement(std::move(standOwned));
  root->AddElement(shared);
  root->AddElement(stand);

  EXPECT_EQ(DumpModel(root.get(), DumpFormat::Text),
            QStringLiteral(u"TNameEntity \"root\"\n"
                           u"  Name = root\n"
                           u"  TTestStand \"stand\" #1\n"
                           u"    Name = stand\n"
                           u"    Code = a\\nb\n"
                           u"    Mark = A\n"
                           u"    Link1 = @TTestPoint \"sdílený \\\"bod\\\"\" #2\n"
                           u"    Link2 = @TNameElement \"outside\"\n"
                           u"      TNameElement \"outside\"\n"
                           u"        Name = outside\n"
                           u"    TTestPoint \"sdílený \\\"bod\\\"\" #2\n"
                           u"      Name = sdílený \\\"bod\\\"\n"
                           u"      X = 1.5\n"
                           u"  TTestPoint \"sdílený \\\"bod\\\"\" -> #2\n"
                           u"  TTestStand \"stand\" -> #1\n"));

  // The JSON dump holds the same tree: the shared stand as an object with id #1, its later place
  // as a ref to #1, and texts without escapes.
  const QString json = DumpModel(root.get(), DumpFormat::Json);
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  const QJsonObject top = document.object();
  EXPECT_EQ(top[QStringLiteral("class")].toString(), QStringLiteral("TNameEntity"));
  const QJsonArray children = top[QStringLiteral("children")].toArray();
  ASSERT_EQ(children.size(), 3);
  const QJsonObject first = children[0].toObject();
  EXPECT_EQ(first[QStringLiteral("id")].toString(), QStringLiteral("#1"));
  EXPECT_EQ(first[QStringLiteral("properties")].toObject()[QStringLiteral("Code")].toString(),
            QStringLiteral("a\nb"));
  EXPECT_EQ(children[2].toObject()[QStringLiteral("ref")].toString(), QStringLiteral("#1"));
  // Properties in class order, not sorted by name.
  EXPECT_LT(json.indexOf(QStringLiteral("\"Name\"")), json.indexOf(QStringLiteral("\"Code\"")));
  EXPECT_LT(json.indexOf(QStringLiteral("\"Mark\"")), json.indexOf(QStringLiteral("\"Link1\"")));
  EXPECT_LT(json.indexOf(QStringLiteral("\"Code\"")), json.indexOf(QStringLiteral("\"Mark\"")));
  // The test's own sharing: the stand is held twice, the point twice and
  // referred to; the stand frees what it refers to and no list holds.
  root->Clear();
  stand->Clear();
  DestroyElement(stand);
}

}  // namespace
}  // namespace velmo::test

namespace velmo::test {
namespace {

TEST(ModelSaver, WorldRecordHoldsOnlyWhatTheWorldHolds) {
  // Saving and dumping a world must not pull the process's class registry,
  // system register or work place into the file through its getters.
  auto world = Create<TWorld>();
  world->FTitle = QStringLiteral("pracovní svět");
  world->SetObjectModel(Create<TNameEntity>(QStringLiteral("model")).release());
  // The world holds only its object model, so it has exactly one child. Its title and the model's
  // name must come back, and nothing else the world's getters return.
  const QByteArray bytes = save(world.get(), nullptr);
  EXPECT_EQ(world->ElementsCount(), 1);
  const ModelLoadResult result = load(bytes);
  ASSERT_TRUE(result.ok()) << result.error.toStdString();
  const QString dump = DumpModel(result.root.get(), DumpFormat::Text);
  EXPECT_TRUE(dump.contains(QStringLiteral("pracovní svět"))) << dump.toStdString();
  EXPECT_TRUE(dump.contains(QStringLiteral("\"model\""))) << dump.toStdString();
  for (const char* absent : {"TVelmoClasses", "System register", "Work place", "TTechnology"}) {
    EXPECT_FALSE(dump.contains(QLatin1String(absent))) << absent << "\n" << dump.toStdString();
  }
  // Two elements: the world and its model.
  EXPECT_EQ(CountModel(result.root.get()).elements, 2);
}

}  // namespace
}  // namespace velmo::test
