// The frame of the main window: top bar, side panel and main menu, the
// information screen and the keys.

#include "AppTestSupport.h"

#include "app/MessageQueue.h"
#include "platform/Shell.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

using test::AppTest;

// Fixture that clears the platform's external URL opener after every test, because
// InformationScreenAndItsLinks installs lambdas that capture a local list by reference, and a
// later test calling that opener would reach a dead stack frame.
class ShellTest : public AppTest {
 protected:
  void TearDown() override {
    platform::setExternalUrlOpener(nullptr);
    AppTest::TearDown();
  }
};

// The menu has six items. Only the second one, the unindented "Zobrazení", is hidden (visible ==
// (i != 1)). Items 0 to 3 each lead to their own side page, and item 5 closes the drawer.
TEST_F(ShellTest, MainMenuTextsAndPages) {
  Start();
  const QVariantList items = form().MenuItems();
  ASSERT_EQ(items.size(), 6);
  const QStringList texts{QStringLiteral("  Nástroje"),         QStringLiteral("Zobrazení"),
                          QStringLiteral("  Vrstvy"),           QStringLiteral("  Nastavení"),
                          QStringLiteral("  Zamknout displej"), QStringLiteral("  Zobrazení")};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(items[i].toMap()[QStringLiteral("text")].toString(), texts[i]);
    EXPECT_EQ(items[i].toMap()[QStringLiteral("visible")].toBool(), i != 1) << i;
  }
  form().MenuSymbolClick();
  EXPECT_TRUE(form().DrawerOpen());
  EXPECT_EQ(form().SidePage(), TMainForm::kMenuPage);
  const std::pair<int, int> pages[] = {{0, TMainForm::kToolsPage},
                                       {1, TMainForm::kViewPage},
                                       {2, TMainForm::kLayersPage},
                                       {3, TMainForm::kOptionsPage}};
  for (const auto& [item, page] : pages) {
    // Each click moves the side page off the menu page, so the menu is shown again before the next
    // item is clicked.
    form().ShowMainMenu();
    form().MainMenuItemClick(item);
    EXPECT_EQ(form().SidePage(), page) << item;
  }
  // Item 5, the indented second "Zobrazení", closes the drawer instead of choosing a page.
  form().MainMenuItemClick(5);
  EXPECT_FALSE(form().DrawerOpen());
}

// The top bar starts hidden and the logo shows it. The view page's switch both mirrors and sets
// the same visibility.
TEST_F(ShellTest, TopBarLogoAndViewSwitch) {
  Start();
  EXPECT_FALSE(form().GetTopBar_Visible());
  form().LogoClick();
  EXPECT_TRUE(form().GetTopBar_Visible());
  // The view page shows the bar's state in its switch.
  form().SetSidePage(TMainForm::kViewPage);
  EXPECT_TRUE(form().ViewTopBarSwitch());
  form().SetViewTopBarSwitch(false);
  EXPECT_FALSE(form().GetTopBar_Visible());
  // Shows the bar again, so that the next step can check that the menu symbol hides it.
  form().LogoClick();
  // Opening the drawer by the menu symbol hides the bar.
  form().MenuSymbolClick();
  EXPECT_FALSE(form().GetTopBar_Visible());
}

// The hand and tools buttons share one highlight. Opening the tools page moves it from hand to
// tools.
TEST_F(ShellTest, SideButtonColours) {
  Start();
  EXPECT_EQ(form().HandButtonColor().rgba(), TMainForm::kActiveButtonColor);
  EXPECT_EQ(form().ToolsButtonColor().rgba(), TMainForm::kIdleButtonColor);
  form().ToolsButtonClick();
  EXPECT_TRUE(form().DrawerOpen());
  EXPECT_EQ(form().SidePage(), TMainForm::kToolsPage);
  EXPECT_EQ(form().ToolsButtonColor().rgba(), 0xFF25E9A9u);
  EXPECT_EQ(form().HandButtonColor().rgba(), 0xFFE0E0E0u);
  // Closing the drawer with the browse tool active gives the hand back.
  form().DrawerClosed();
  EXPECT_FALSE(form().DrawerOpen());
  EXPECT_EQ(form().HandButtonColor().rgba(), 0xFF25E9A9u);
  EXPECT_EQ(form().ToolsButtonColor().rgba(), 0xFFE0E0E0u);
}

TEST_F(ShellTest, OptionSwitchesSetWhatTapsSelect) {
  Start();
  form().SetCheckNotes(false);
  form().SetCheckLines(false);
  form().SetCheckAreas(false);
  form().SetCheckJPRL(false);
  // CHeckJPRL keeps its spelling from the state struct. All four flags must be false after the
  // setters.
  const TMainFormState& s = form().State();
  EXPECT_FALSE(s.CheckNotes || s.CheckLines || s.CheckAreas || s.CHeckJPRL);
  // Without a location service GPS stays off.
  form().SetGpsSwitch(true);
  EXPECT_FALSE(form().GpsSwitch());
}

// The opener set here records each URL and reports success. Links 0 and 1 must open the maker and
// privacy URLs in that order, and raise no error.
TEST_F(ShellTest, InformationScreenAndItsLinks) {
  Start();
  QList<QUrl> opened;
  platform::setExternalUrlOpener([&opened](const QUrl& url) {
    opened << url;
    return true;
  });
  form().b_infoClick();
  EXPECT_TRUE(form().InfoVisible());
  EXPECT_EQ(form().VersionText(), QStringLiteral("Kapradka 2.0.9 ") + platform::platformLabel());
  form().OpenInfoLink(0);
  form().OpenInfoLink(1);
  EXPECT_EQ(opened, (QList<QUrl>{TMainForm::MakerUrl(), TMainForm::PrivacyUrl()}));
  EXPECT_TRUE(messages_.errors().empty());
  // An opener that returns false makes the form queue exactly one error for the failed link.
  platform::setExternalUrlOpener([](const QUrl&) { return false; });
  form().OpenInfoLink(1);
  EXPECT_EQ(messages_.errors().size(), 1u);
  form().CloseInfo();
  EXPECT_FALSE(form().InfoVisible());
}

// Each Back press closes only the topmost layer: the dialog first (its cancel callback runs once),
// then the information screen, then the drawer. Back always returns true, while an unhandled key
// such as A returns false.
TEST_F(ShellTest, BackKeyClosesWhatLiesOnTopAndNeverQuits) {
  Start();
  int cancelled = 0;
  form().b_infoClick();
  form().Superdialog()->SetOnCancel([&cancelled] { ++cancelled; });
  form().Superdialog()->Show();
  EXPECT_TRUE(form().KeyReleased(Qt::Key_Back));
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(form().Superdialog()->IsVisible());
  EXPECT_TRUE(form().InfoVisible());
  EXPECT_TRUE(form().KeyReleased(Qt::Key_Back));
  EXPECT_FALSE(form().InfoVisible());
  form().MenuSymbolClick();
  EXPECT_TRUE(form().KeyReleased(Qt::Key_Back));
  EXPECT_FALSE(form().DrawerOpen());
  // Nothing left: still taken.
  EXPECT_TRUE(form().KeyReleased(Qt::Key_Back));
  EXPECT_FALSE(form().KeyReleased(Qt::Key_A));
}

// Messages and errors share one queue and are shown one at a time in arrival order. Acknowledge
// advances to the next entry and hides the queue once it is empty. An extra Acknowledge on an
// empty queue leaves Pending at 0.
TEST(MessageQueue, ShowsOneMessageAtATimeInOrder) {
  TMessageQueue queue;
  EXPECT_FALSE(queue.IsVisible());
  queue.showMessage(QStringLiteral("první"));
  queue.showError(QStringLiteral("druhá"));
  EXPECT_TRUE(queue.IsVisible());
  EXPECT_EQ(queue.Text(), QStringLiteral("první"));
  EXPECT_FALSE(queue.IsError());
  queue.Acknowledge();
  EXPECT_EQ(queue.Text(), QStringLiteral("druhá"));
  EXPECT_TRUE(queue.IsError());
  queue.Acknowledge();
  EXPECT_FALSE(queue.IsVisible());
  queue.Acknowledge();
  EXPECT_EQ(queue.Pending(), 0);
}

// A numeric tap sets Barva to that number. A colour name sets it to that entry's index, 13 for
// "zelená".
TEST_F(ShellTest, ColourListTaps) {
  Start();
  form().ColorItemTap(QStringLiteral("4"));
  EXPECT_EQ(form().Barva(), 4);
  form().ColorItemTap(QStringLiteral("zelená"));
  EXPECT_EQ(form().Barva(), 13);
}

}  // namespace
}  // namespace velmo
