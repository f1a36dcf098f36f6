/*
 * Exercises the project list kept by the main window. Projects are added through the form, stored
 * in LHCS.vlm in the home directory, shown as rows of the list screen and read back at the next
 * start. The fixture gives two views of the same state: StoredEntries reads the saved file
 * directly, and Rows reads the screen's model roles. That lets each test compare what was
 * persisted with what is displayed. Messages and errors collect in messages_, which tests clear
 * between steps so that they count only the new ones.
 */
#include "app/ProjectList.h"

#include "AppTestSupport.h"

#include "framework/Values.h"
#include "persistence/ModelFile.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

using test::AppTest;

class ProjectListTest : public AppTest {
 protected:
  // The list as the file holds it: "name=path" per entry.
  QStringList StoredEntries() {
    // Loads the file fresh on each call, so the result shows what the last AddProject or
    // RemoveClicked saved rather than the in-memory list.
    QStringList out;
    ModelLoadResult loaded = LoadModelFile(homePath(QStringLiteral("LHCS.vlm")));
    EXPECT_TRUE(loaded.ok()) << describeLoadError(loaded).toStdString();
    // The failed load is already recorded by the EXPECT_TRUE above; returning the empty list lets
    // the caller's comparison fail instead of dereferencing a missing root.
    if (!loaded.ok()) return out;
    // The root entity itself carries the name LHCS; the entries are its children.
    EXPECT_EQ(loaded.root->GetName(), QStringLiteral("LHCS"));
    auto* list = dynamic_cast<TEntity*>(loaded.root.get());
    // Entries come out in file order, which is the order of adding, unlike Rows.
    for (TElement* child : list->Elements()) {
      // Children that are not string elements are skipped; each string element holds a name and,
      // in FValue, the project path.
      auto* s = dynamic_cast<TStringElement*>(child);
      if (s != nullptr) out << s->GetName() + u'=' + s->FValue;
    }
    // The strings already copied into out do not depend on the tree, so it can be released before
    // returning.
    loaded.reset();
    return out;
  }
  QStringList Rows() {
    QStringList out;
    // Reads the rows in display order, which the screen sorts by name.
    auto* screen = form().ProjectListForm();
    for (int i = 0; i < screen->rowCount(); ++i) {
      const QModelIndex index = screen->index(i);
      // Joins NameRole and PathRole in the same "name=path" shape as StoredEntries, so one
      // expected list serves both.
      out << screen->data(index, TKapradka_LHCList_Form::NameRole).toString() + u'=' +
                 screen->data(index, TKapradka_LHCList_Form::PathRole).toString();
    }
    return out;
  }
};

// A first run without LHCS.vlm shows no messages and an empty list; the first AddProject makes the
// list visible and creates the file.
TEST_F(ProjectListTest, FirstRunIsEmptyAndAddingCreatesTheFile) {
  Start();
  EXPECT_EQ(form().ProjectListForm()->Count(), 0);
  EXPECT_FALSE(QFile::exists(homePath(QStringLiteral("LHCS.vlm"))));
  EXPECT_TRUE(messages_.texts().empty());
  EXPECT_TRUE(messages_.errors().empty());

  const QString les = MakeProject(QStringLiteral("data/Les.vpx"));
  form().AddProject(les);
  EXPECT_TRUE(form().ProjectListForm()->IsVisible());
  EXPECT_EQ(StoredEntries(), QStringList{QStringLiteral("Les=") + les});
  EXPECT_FALSE(form().Busy());

  // Read back by the next start.
  Restart();
  EXPECT_EQ(Rows(), QStringList{QStringLiteral("Les=") + les});
  // The first progress line names the file the list was read from in native separators, so the
  // expected path is converted the same way.
  EXPECT_EQ(form().ProgressHistory().value(0),
            QStringLiteral("Čtení LHC z ") + QDir::toNativeSeparators(homePath("LHCS.vlm")));
}

TEST_F(ProjectListTest, DuplicatesAndNameClashes) {
  Start();
  const QString les = MakeProject(QStringLiteral("a/Les.vpx"));
  form().AddProject(les);
  // The same path again: refused with the message, the list keeps one entry.
  form().AddProject(les);
  // ASSERT rather than EXPECT, so that indexing [0] below never reads past an empty list.
  ASSERT_EQ(messages_.texts().size(), 1u);
  EXPECT_EQ(messages_.texts()[0], QStringLiteral("LHC už bylo přidáno ...."));
  EXPECT_EQ(StoredEntries().size(), 1);

  // The same file written differently is another entry; it shares the
  // working directory, which the user is told.
  messages_.clear();
  // The path is stored as given, without being made canonical, as the expected entries below show,
  // so two entries can name the same file.
  const QString otherSpelling = rootPath(QStringLiteral("a/../a/Les.vpx"));
  form().AddProject(otherSpelling);
  ASSERT_EQ(messages_.texts().size(), 1u);
  EXPECT_TRUE(messages_.texts()[0].contains(QStringLiteral("pracovní složku")));
  EXPECT_TRUE(messages_.texts()[0].contains(les));
  EXPECT_EQ(StoredEntries(),
            (QStringList{QStringLiteral("Les=") + les, QStringLiteral("Les=") + otherSpelling}));

  // A project of another name: no message.
  messages_.clear();
  form().AddProject(MakeProject(QStringLiteral("b/Bor.vpx")));
  EXPECT_TRUE(messages_.texts().empty());
  // Letter case alone does not make another working directory everywhere.
  form().AddProject(MakeProject(QStringLiteral("c/LES.vpx")));
  // Exactly one message appears although LES and Les differ only in letter case, so the clash
  // check treats them as the same name.
  EXPECT_EQ(messages_.texts().size(), 1u);
}

// Sorting is by name without regard to case and by the value of embedded numbers. "bor" follows
// "Alej" although lowercase letters come after uppercase ones in code order, and "Cihelna 9"
// precedes "Cihelna 10" although a plain text compare puts "1" before "9".
TEST_F(ProjectListTest, RowsAreSortedByNameAndTapsReachTheWindow) {
  Start();
  const QString b = MakeProject(QStringLiteral("x/bor.vpx"));
  const QString a = MakeProject(QStringLiteral("x/Alej.vpx"));
  const QString c = MakeProject(QStringLiteral("x/Cihelna 10.vpx"));
  const QString c2 = MakeProject(QStringLiteral("x/Cihelna 9.vpx"));
  for (const QString& p : {b, a, c, c2}) form().AddProject(p);
  EXPECT_EQ(Rows(),
            (QStringList{QStringLiteral("Alej=") + a, QStringLiteral("bor=") + b,
                         QStringLiteral("Cihelna 9=") + c2, QStringLiteral("Cihelna 10=") + c}));
  // The file keeps the order of adding.
  EXPECT_EQ(StoredEntries().value(0), QStringLiteral("bor=") + b);

  // A tap opens the project: the list closes and the project is the
  // window's.
  auto* screen = form().ProjectListForm();
  // The row index counts displayed rows, so row 1 is "bor" in sorted order, not the second project
  // added.
  screen->RowTapped(1);
  EXPECT_FALSE(screen->IsVisible());
  EXPECT_EQ(form().ProjectName(), QStringLiteral("bor"));
}

TEST_F(ProjectListTest, DeleteRemovesTheSelectedEntryOnly) {
  Start();
  const QString a = MakeProject(QStringLiteral("x/A.vpx"));
  const QString b = MakeProject(QStringLiteral("x/B.vpx"));
  form().AddProject(a);
  form().AddProject(b);
  auto* screen = form().ProjectListForm();
  // Without a selection nothing happens.
  screen->RemoveClicked();
  EXPECT_EQ(StoredEntries().size(), 2);
  // Row 0 in sorted order is A, so B is the entry that remains.
  screen->SelectRow(0);
  screen->RemoveClicked();
  EXPECT_EQ(StoredEntries(), QStringList{QStringLiteral("B=") + b});
  EXPECT_EQ(Rows(), QStringList{QStringLiteral("B=") + b});
  // Removal clears the selection, so a second RemoveClicked would change nothing.
  EXPECT_EQ(screen->SelectedRow(), -1);
}

// Content that cannot load as a model file must not leave the window busy; the start reports one
// error and copies the exact bytes beside the list with the suffix .damaged.
TEST_F(ProjectListTest, DamagedFileGivesAnEmptyListAMessageAndABackup) {
  const QByteArray damaged = "VLM0\x05garbage that is no model file";
  WriteFile(homePath(QStringLiteral("LHCS.vlm")), damaged);
  Start();
  EXPECT_FALSE(form().Busy());
  EXPECT_EQ(form().ProjectListForm()->Count(), 0);
  ASSERT_EQ(messages_.errors().size(), 1u);
  EXPECT_TRUE(messages_.errors()[0].startsWith(QStringLiteral("Seznam LHC nelze přečíst")));
  const QString backup = homePath(QStringLiteral("LHCS.vlm.damaged"));
  EXPECT_EQ(ReadFile(backup), damaged);

  // Adding a project replaces the damaged file; the copy stays.
  const QString les = MakeProject(QStringLiteral("Les.vpx"));
  // Saving overwrites LHCS.vlm with the new list; the backup is not touched.
  form().AddProject(les);
  EXPECT_EQ(StoredEntries(), QStringList{QStringLiteral("Les=") + les});
  EXPECT_EQ(ReadFile(backup), damaged);
}

// A readable model file whose root is a TStringElement rather than a list entity is handled like a
// damaged one, and the error names the class it found.
TEST_F(ProjectListTest, FileHoldingSomethingElseIsDamagedToo) {
  auto stray = Create<TStringElement>(QStringLiteral("LHCS"), QStringLiteral("x"));
  ASSERT_TRUE(SaveModelFile(stray.get(), homePath(QStringLiteral("LHCS.vlm"))).ok);
  Start();
  EXPECT_EQ(form().ProjectListForm()->Count(), 0);
  ASSERT_EQ(messages_.errors().size(), 1u);
  EXPECT_TRUE(messages_.errors()[0].contains(QStringLiteral("TStringElement")));
  EXPECT_FALSE(form().Busy());
}

TEST_F(ProjectListTest, FailedSaveIsReported) {
  // The home directory is a file: the list cannot be written.
  ASSERT_TRUE(QDir(dirs_.homeDir).removeRecursively());
  WriteFile(dirs_.homeDir, "not a directory");
  Start();
  form().AddProject(MakeProject(QStringLiteral("Les.vpx")));
  ASSERT_EQ(messages_.errors().size(), 1u);
  EXPECT_TRUE(messages_.errors()[0].startsWith(QStringLiteral("Seznam LHC se nepodařilo uložit")));
  EXPECT_FALSE(form().Busy());
  // The entry is kept in memory: nothing the user did is thrown away.
  EXPECT_EQ(form().ProjectListForm()->Count(), 1);
  QString error;
  // RegisterProject shows no message; it returns false and reports the same failure through its
  // out-parameter.
  EXPECT_FALSE(form().RegisterProject(MakeProject(QStringLiteral("Bor.vpx")), &error));
  EXPECT_FALSE(error.isEmpty());
}

// Registering the same path twice returns true both times and stores one entry. A missing project
// file returns false. Neither case shows a message or the list screen, unlike AddProject.
TEST_F(ProjectListTest, RegisteringForTheProgramIsQuietAndIdempotent) {
  Start();
  const QString les = MakeProject(QStringLiteral("Les.vpx"));
  QString error;
  ASSERT_TRUE(form().RegisterProject(les, &error)) << error.toStdString();
  ASSERT_TRUE(form().RegisterProject(les, &error)) << error.toStdString();
  EXPECT_EQ(StoredEntries(), QStringList{QStringLiteral("Les=") + les});
  EXPECT_FALSE(form().RegisterProject(rootPath(QStringLiteral("missing.vpx")), &error));
  EXPECT_TRUE(messages_.texts().empty());
  EXPECT_FALSE(form().ProjectListForm()->IsVisible());
}

TEST_F(ProjectListTest, AddButtonAsksForAProjectFileAndCancelShowsTheListAgain) {
  Start();
  const QString les = MakeProject(QStringLiteral("documents/Les.vpx"));
  // A file with another extension beside the project: the chooser's filter hides it, which the
  // item count of two checks.
  WriteFile(QDir(dirs_.documentsDir).filePath(QStringLiteral("Les.txt")), "x");
  auto* screen = form().ProjectListForm();
  TxFileDialog* chooser = form().FileDialog();
  form().ShowLHCList();
  screen->AddClicked();
  EXPECT_FALSE(screen->IsVisible());
  ASSERT_TRUE(chooser->IsVisible());
  EXPECT_EQ(chooser->GetCaption(), QStringLiteral("Projekt Kapradka(*.vpx)"));
  EXPECT_EQ(chooser->getDirectory(), QDir::toNativeSeparators(dirs_.documentsDir));
  // Item 0 is ".." and item 1 the project, which the second round below selects.
  ASSERT_EQ(chooser->Items().size(), 2u);  // ".." and the project
  // Closing without a choice returns to the list and adds nothing.
  chooser->b_CLoseClick();
  EXPECT_TRUE(screen->IsVisible());
  EXPECT_EQ(screen->Count(), 0);

  screen->AddClicked();
  chooser->ListViewItemClickEx(1);
  // Accepting adds the chosen project and shows the list again.
  chooser->b_OKClick();
  EXPECT_TRUE(screen->IsVisible());
  EXPECT_EQ(Rows(), QStringList{QStringLiteral("Les=") + les});
}

TEST_F(ProjectListTest, InAppBrowserOffersProjectFilesOfTheDocuments) {
  Start();
  WriteFile(QDir(dirs_.documentsDir).filePath(QStringLiteral("Les.vpx")), "<Project/>");
  // The image file is filtered out, so only ".." and the project remain.
  WriteFile(QDir(dirs_.documentsDir).filePath(QStringLiteral("foto.jpg")), "x");
  form().ProjectListForm()->BrowseClicked();
  TxFileDialog* chooser = form().FileDialog();
  ASSERT_TRUE(chooser->IsVisible());
  EXPECT_EQ(chooser->getDirectory(), QDir::toNativeSeparators(dirs_.documentsDir));
  EXPECT_EQ(chooser->GetFileName(), QStringLiteral("Klid jenom test"));
  ASSERT_EQ(chooser->Items().size(), 2u);  // ".." and the project
  chooser->ListViewItemClickEx(1);
  chooser->b_OKClick();
  // Accepting closes the chooser and adds the project to the list.
  EXPECT_FALSE(chooser->IsVisible());
  EXPECT_EQ(form().ProjectListForm()->Count(), 1);
}

}  // namespace
}  // namespace velmo
