// The shared text dialog and the in-application file chooser.

#include "app/FileChooser.h"
#include "app/Superdialog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace velmo {
namespace {

// ---- text dialog -------------------------------------------------------------

struct Calls {
  // How many times each callback ran during one case.
  int ok = 0;
  int cancel = 0;
  int close = 0;
};

// ResetEvents comes first so that no callback from earlier wiring survives; the lambdas keep a
// reference to calls, which must outlive the dialog's use of them.
void Wire(TSuperdialog& d, Calls& calls, bool ok, bool cancel, bool close) {
  d.ResetEvents();
  if (ok) d.SetOnOK([&calls] { ++calls.ok; });
  if (cancel) d.SetOnCancel([&calls] { ++calls.cancel; });
  if (close) d.SetOnClose([&calls] { ++calls.close; });
}

TEST(Superdialog, CallbackRules) {
  struct Case {
    const char* name;
    bool ok, cancel, close;  // callbacks set
    void (TSuperdialog::*action)();
    int wantOk, wantCancel, wantClose;
  };
  // OK and cancel run their own callback instead of close, and fall back to close when theirs is
  // missing; CoverClick behaves as cancel. For example, "OK without callback closes" leaves ok at
  // 0 and raises close to 1.
  const Case cases[] = {
      {"OK runs OK, not close", true, true, true, &TSuperdialog::OKClick, 1, 0, 0},
      {"OK without callback closes", false, true, true, &TSuperdialog::OKClick, 0, 0, 1},
      {"cancel runs cancel, not close", true, true, true, &TSuperdialog::CancelClick, 0, 1, 0},
      {"cancel without callback closes", true, false, true, &TSuperdialog::CancelClick, 0, 0, 1},
      {"cover answers cancel to a waiting caller", true, true, true, &TSuperdialog::CoverClick, 0,
       1, 0},
      {"cover without cancel closes", true, false, true, &TSuperdialog::CoverClick, 0, 0, 1},
      {"close runs close", true, true, true, &TSuperdialog::Close, 0, 0, 1},
      {"nothing set", false, false, false, &TSuperdialog::OKClick, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TSuperdialog d;
    Calls calls;
    int keyboardHides = 0;
    // Each action, whatever its callbacks, must hide the keyboard exactly once.
    QObject::connect(&d, &TSuperdialog::hideKeyboard, [&keyboardHides] { ++keyboardHides; });
    Wire(d, calls, c.ok, c.cancel, c.close);
    d.Show();
    (d.*c.action)();
    EXPECT_EQ(calls.ok, c.wantOk) << c.name;
    EXPECT_EQ(calls.cancel, c.wantCancel) << c.name;
    EXPECT_EQ(calls.close, c.wantClose) << c.name;
    EXPECT_FALSE(d.IsVisible()) << c.name;
    EXPECT_EQ(keyboardHides, 1) << c.name;
    // The close callback runs once at most.
    d.Show();
    d.Close();
    // In every case, including those whose action never ran close, a second Show and Close leave
    // the close count where the action left it.
    EXPECT_EQ(calls.close, c.wantClose) << c.name;
  }
}

TEST(Superdialog, CallbackMayAskTheNextQuestion) {
  TSuperdialog d;
  int answered = 0;
  int secondClosed = 0;
  d.SetaText(QStringLiteral("Uložit?"));
  // The OK callback rewires the dialog and shows it again from inside OKClick; the checks below
  // require that OKClick does not hide the dialog or clear the new callbacks after its callback
  // returns.
  d.SetOnOK([&] {
    // The caller asks for a name next.
    d.ResetEvents();
    d.SetEditMode(true);
    d.SetaText(QStringLiteral("Název"));
    d.SetOnOK([&answered] { ++answered; });
    d.SetOnClose([&secondClosed] { ++secondClosed; });
    d.Show();
  });
  d.Show();
  d.OKClick();
  EXPECT_TRUE(d.IsVisible());
  EXPECT_TRUE(d.GetEditMode());
  EXPECT_EQ(secondClosed, 0);
  d.SetEditText(QStringLiteral("Hranice"));
  d.OKClick();
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(d.GetEditText(), QStringLiteral("Hranice"));
  EXPECT_FALSE(d.IsVisible());
}

TEST(Superdialog, LooksAndLayoutsKeepTheirTexts) {
  TSuperdialog d;
  EXPECT_EQ(d.GetOKText(), QStringLiteral("Ano"));
  EXPECT_EQ(d.GetStornoText(), QStringLiteral("Ne"));
  d.SetaText(QStringLiteral("Smazat linii?"));
  d.SetEditMode(true);
  // In edit mode the question text reads empty; turning edit mode off brings it back.
  EXPECT_EQ(d.GetaText(), QString());
  EXPECT_EQ(d.GetOKText(), QStringLiteral("Ano"));
  d.SetOKText(QStringLiteral("Uložit"));
  d.SetEditText(QStringLiteral("Linie"));
  // Brisk style replaces the button texts with capitals and empties the edit text; turning it off
  // restores the texts set before it.
  d.SetBriskStyle(true);
  EXPECT_EQ(d.GetOKText(), QStringLiteral("ANO"));
  EXPECT_EQ(d.GetStornoText(), QStringLiteral("NE"));
  EXPECT_EQ(d.GetEditText(), QString());
  d.SetBriskStyle(false);
  EXPECT_EQ(d.GetOKText(), QStringLiteral("Uložit"));
  EXPECT_EQ(d.GetEditText(), QStringLiteral("Linie"));
  d.SetEditMode(false);
  EXPECT_EQ(d.GetaText(), QStringLiteral("Smazat linii?"));
  EXPECT_EQ(d.GetOKText(), QStringLiteral("Ano"));
}

TEST(Superdialog, CompactEntryLayoutStaysAboveTheKeyboard) {
  // The expected tops follow min(centred top, keyboard top minus layout height), never below 0:
  // 450 − 200 = 250, while 100 − 200 = −100 becomes 0.
  TSuperdialog d;
  // 800 high window, 200 high layout: centred at 300.
  EXPECT_DOUBLE_EQ(d.EntryLayoutTop(800, 200, false, 0), 300);
  // The keyboard's top at 600: the layout ends at 500, nothing moves.
  EXPECT_DOUBLE_EQ(d.EntryLayoutTop(800, 200, true, 600), 300);
  // At 450 it would reach below: its bottom meets the keyboard.
  EXPECT_DOUBLE_EQ(d.EntryLayoutTop(800, 200, true, 450), 250);
  // Never above the window.
  EXPECT_DOUBLE_EQ(d.EntryLayoutTop(800, 200, true, 100), 0);
  d.KeyboardShown();
  EXPECT_TRUE(d.IsKeyboardVisible());
  d.KeyboardHidden();
  EXPECT_FALSE(d.IsKeyboardVisible());
}

// ---- file chooser --------------------------------------------------------------

class FileChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* d : {"data/sub", "data/Alpha", "public/shared"}) {
      ASSERT_TRUE(QDir().mkpath(dir_.filePath(QString::fromLatin1(d))));
    }
    // Extensions in both cases, a longer extension that shares the prefix, another extension and
    // none at all.
    for (const char* f :
         {"data/A.VLM", "data/b.vlm", "data/c.vlmx", "data/notes.txt", "data/noext"}) {
      QFile file(dir_.filePath(QString::fromLatin1(f)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
  }
  QString path(const char* relative) const {
    // Native separators, so the paths compare equal to the ones the chooser reports.
    return QDir::toNativeSeparators(dir_.filePath(QString::fromLatin1(relative)));
  }
  static QStringList Names(const TxFileDialog& chooser) {
    QStringList out;
    for (const auto& item : chooser.Items()) out << item.name;
    return out;
  }
  QTemporaryDir dir_;
};

TEST_F(FileChooserTest, FilterComparesExtensionsInCapitals) {
  TxFileDialog chooser(path("public"));
  chooser.SetFilter(QStringLiteral(".vlm"));
  chooser.SetDirectory(path("data"));
  // ".." comes first, then the directories, then the files; ".VLM" matches both A.VLM and b.vlm,
  // while c.vlmx does not match.
  EXPECT_EQ(Names(chooser), (QStringList{"..", "Alpha", "sub", "A.VLM", "b.vlm"}));
  const auto& items = chooser.Items();
  EXPECT_EQ(items[0].kind, TxFileDialog::kUp);
  EXPECT_EQ(items[0].detail, QStringLiteral("UP"));
  EXPECT_EQ(items[1].kind, TxFileDialog::kDirectory);
  EXPECT_EQ(items[1].detail, path("data/Alpha"));
  EXPECT_EQ(items[3].kind, TxFileDialog::kFile);
  EXPECT_EQ(items[3].detail, path("data/A.VLM"));
  EXPECT_EQ(chooser.GetFileName(), QStringLiteral("???"));
  EXPECT_FALSE(chooser.IsOKEnabled());
  EXPECT_EQ(chooser.GetUpText(), QStringLiteral("Nahoru"));

  // An empty filter lists every file.
  chooser.SetFilter(QString());
  chooser.SetDirectory(path("data"));
  EXPECT_EQ(Names(chooser),
            (QStringList{"..", "Alpha", "sub", "A.VLM", "b.vlm", "c.vlmx", "noext", "notes.txt"}));
}

TEST_F(FileChooserTest, ChoosingInFilesMode) {
  TxFileDialog chooser(path("public"));
  QStringList chosen;
  chooser.SetOnSelect([&chosen](const QString& p) { chosen << p; });
  chooser.SetDirectory(path("data"));
  chooser.Show();
  // A directory is entered and OK stays off.
  chooser.ListViewItemClickEx(2);
  EXPECT_EQ(chooser.getDirectory(), path("data/sub"));
  EXPECT_FALSE(chooser.IsOKEnabled());
  // ".." goes back up.
  chooser.ListViewItemClickEx(0);
  EXPECT_EQ(chooser.getDirectory(), path("data"));
  // A file fills the name field and allows OK.
  chooser.ListViewItemClickEx(4);
  EXPECT_EQ(chooser.GetFileName(), path("data/b.vlm"));
  EXPECT_TRUE(chooser.IsOKEnabled());
  // Outside the list: OK off, name empty.
  chooser.ListViewItemClickEx(99);
  EXPECT_FALSE(chooser.IsOKEnabled());
  EXPECT_EQ(chooser.GetFileName(), QString());
  chooser.ListViewItemClickEx(3);
  // OK hands the selected path to the select callback once and hides the chooser.
  chooser.b_OKClick();
  EXPECT_FALSE(chooser.IsVisible());
  EXPECT_EQ(chosen, QStringList{path("data/A.VLM")});
  // "Zavřít" only closes.
  chooser.Show();
  chooser.ListViewItemClickEx(3);
  chooser.b_CLoseClick();
  EXPECT_FALSE(chooser.IsVisible());
  EXPECT_EQ(chosen.size(), 1);
}

TEST_F(FileChooserTest, ChoosingInDirectoryMode) {
  TxFileDialog chooser(path("public"));
  QStringList chosen;
  chooser.SetOnSelect([&chosen](const QString& p) { chosen << p; });
  chooser.SetDirsOnly(true);
  chooser.SetDirectory(path("data"));
  EXPECT_EQ(Names(chooser), (QStringList{"..", "Alpha", "sub"}));
  // In directory mode the first click on a directory only marks it, fills the name field and
  // enables OK.
  chooser.ListViewItemClickEx(1);
  EXPECT_EQ(chooser.MarkedRow(), 1);
  EXPECT_EQ(chooser.GetFileName(), path("data/Alpha"));
  EXPECT_TRUE(chooser.IsOKEnabled());
  chooser.ListViewItemClickEx(2);
  EXPECT_EQ(chooser.MarkedRow(), 2);
  EXPECT_TRUE(chooser.data(chooser.index(2), TxFileDialog::MarkedRole).toBool());
  EXPECT_FALSE(chooser.data(chooser.index(1), TxFileDialog::MarkedRole).toBool());
  // The marked directory chosen again is entered.
  chooser.ListViewItemClickEx(2);
  EXPECT_EQ(chooser.getDirectory(), path("data/sub"));
  EXPECT_EQ(chooser.MarkedRow(), -1);
  // Back up to data and mark Alpha again before pressing OK.
  chooser.ListViewItemClickEx(0);
  chooser.ListViewItemClickEx(1);
  chooser.Show();
  chooser.b_OKClick();
  EXPECT_EQ(chosen, QStringList{path("data/Alpha")});
}

TEST_F(FileChooserTest, UpAndSearch) {
  TxFileDialog chooser(path("public"));
  chooser.SetDirectory(path("data/sub"));
  chooser.b_UpClick();
  EXPECT_EQ(chooser.getDirectory(), path("data"));
  // Editing the directory field turns the button into a search.
  chooser.ed_DirectoryEnter();
  EXPECT_EQ(chooser.GetUpText(), QStringLiteral("Hledej"));
  chooser.SetDirectoryText(path("public"));
  chooser.b_UpClick();
  EXPECT_EQ(chooser.getDirectory(), path("public"));
  EXPECT_EQ(Names(chooser), (QStringList{"..", "shared"}));
  EXPECT_EQ(chooser.GetUpText(), QStringLiteral("Nahoru"));
}

TEST_F(FileChooserTest, DirectoryThatCannotBeListedShowsThePublicDirectory) {
  TxFileDialog chooser(path("public"));
  // A directory that cannot be listed falls back to the public directory given to the constructor.
  chooser.SetDirectory(path("no/such/place"));
  EXPECT_EQ(chooser.getDirectory(), path("public"));
  EXPECT_EQ(Names(chooser), (QStringList{"..", "shared"}));
  // A directory with files only is listed as it is.
  chooser.SetDirectory(path("data/sub"));
  EXPECT_EQ(chooser.getDirectory(), path("data/sub"));
  // Even an empty listing keeps the ".." row.
  EXPECT_EQ(Names(chooser), QStringList{".."});
}

}  // namespace
}  // namespace velmo
