/*
 * Google Test cases that check the tool framework: progress and protocol reports that reach the
 * main tool's callbacks, quit handling and the quit question, sequence and selection technologies,
 * building tools from models, status bits, parameters, recursive walks and INI options. Tests that
 * need the callbacks use MainToolTest, which builds one main tool per test; its progress_ and
 * protocol_ vectors are what those tests compare against. Tests that do not need it use plain
 * TEST. The small TTool subclasses in the file write into containers owned by the test so that
 * call order and results can be checked after the run.
 */
#include "framework/ClassRegistry.h"
#include "framework/Models.h"
#include "framework/PropertyAccess.h"
#include "framework/Tool.h"
#include "framework/World.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace velmo {
namespace {

using test::ProgressCall;
using test::ProgressId;
using test::TTestMainTool;

// A main tool (and with it the world, subscribed to the bus) for each test.
class MainToolTest : public ::testing::Test {
 protected:
  // Create hands back an owning pointer; release() moves ownership into main_, and the destructor
  // frees it with DestroyElement. Record() runs before each test body, and the tests expect
  // progress_ and protocol_ to collect reports from that point on.
  MainToolTest() : main_(Create<TTestMainTool>().release()) { main_->Record(); }
  ~MainToolTest() override { DestroyElement(main_); }
  TTestMainTool* main_;
};

// ---- progress ----------------------------------------------------------------

struct ProgressCase {
  // Label streamed with a failed expectation, so the failing parameter case can be told apart.
  const char* what;
  // Drives the worker tool that the test creates; the script may also make its own EXPECT checks.
  std::function<void(TTool&)> script;
  // Expected calls, with the tool's ID filled in by the test.
  std::vector<ProgressCall> expected;
};

// Mixes the main-tool fixture with a ProgressCase parameter, so every case gets a fresh main tool
// and empty recordings.
class ProgressTrace : public MainToolTest, public ::testing::WithParamInterface<ProgressCase> {};

// The worker is held as a raw pointer so it can be destroyed before the comparison; reports sent
// while it is destroyed are therefore part of progress_ when EXPECT_EQ runs.
TEST_P(ProgressTrace, CallbackSeesExactlyTheExpectedCalls) {
  const ProgressCase& c = GetParam();
  TTool* tool = Create<TTool>(QStringLiteral("worker")).release();
  // The ID is read before the script runs and before destruction; after DestroyElement the pointer
  // can no longer be used.
  const int32_t id = ProgressId(tool);
  c.script(*tool);
  // This must come before the comparison, or the destroyed-in-progress case would lack its final
  // entry.
  DestroyElement(tool);
  // The case's expectations are copied because GetParam() is const; the zero IDs in the copy are
  // then overwritten with the worker's ID.
  std::vector<ProgressCall> expected = c.expected;
  for (ProgressCall& call : expected) call.id = id;
  EXPECT_EQ(main_->progress_, expected) << c.what;
}

// One shared, default-constructed QString used for the unset text fields in the expected calls.
const QString kEmpty;

INSTANTIATE_TEST_SUITE_P(
    Tool, ProgressTrace,
    ::testing::Values(ProgressCase{"start, position, maximum, text, end",
                                   [](TTool& tool) {
                                     // Five calls before the second EndProgress produce exactly
                                     // five expected entries; the Load, 10 and 100 given here
                                     // reappear in the first entry.
                                     tool.StartProgress(QStringLiteral("Load"), 10, 100);
                                     tool.SetProgress(42);
                                     tool.SetMaxProgress(200);
                                     tool.SetProgressText(QStringLiteral("half"));
                                     tool.EndProgress();
                                     tool.EndProgress();  // already ended: nothing more
                                   },
                                   {{0, 10, QStringLiteral("Load"), kEmpty, 10, 100, 10},
                                    {0, 11, kEmpty, kEmpty, 0, 0, 42},
                                    {0, 12, kEmpty, kEmpty, 0, 200, 0},
                                    {0, 14, kEmpty, QStringLiteral("half"), 0, 0, 0},
                                    {0, 13, kEmpty, kEmpty, 0, 0, 0}}},
                      ProgressCase{"everything before start is dropped",
                                   [](TTool& tool) {
                                     // No StartProgress comes first, so none of these four calls,
                                     // not even EndProgress, adds an entry.
                                     tool.SetProgress(1);
                                     tool.SetMaxProgress(2);
                                     tool.SetProgressText(QStringLiteral("x"));
                                     tool.EndProgress();
                                   },
                                   {}},
                      ProgressCase{"NoProgress sends nothing at all",
                                   [](TTool& tool) {
                                     // NoProgress is set before the start, and the expected list
                                     // is empty, so every later progress call stays silent.
                                     tool.SetNoProgress(true);
                                     tool.StartProgress(QStringLiteral("Load"), 0, 5);
                                     tool.SetProgress(1);
                                     tool.SetProgressText(QStringLiteral("x"));
                                     tool.EndProgress();
                                     // This is checked after EndProgress, so the tool must also
                                     // not be left in progress when reporting is switched off.
                                     EXPECT_FALSE(tool.GetInProgress());
                                   },
                                   {}},
                      ProgressCase{"a second start closes the first report",
                                   [](TTool& tool) {
                                     // Four entries are expected from three calls: the second
                                     // StartProgress adds an entry with the same code as the final
                                     // one before its own start entry.
                                     tool.StartProgress(QStringLiteral("A"), 0, 1);
                                     tool.StartProgress(QStringLiteral("B"), 0, 2);
                                     tool.EndProgress();
                                   },
                                   {{0, 10, QStringLiteral("A"), kEmpty, 0, 1, 0},
                                    {0, 13, kEmpty, kEmpty, 0, 0, 0},
                                    {0, 10, QStringLiteral("B"), kEmpty, 0, 2, 0},
                                    {0, 13, kEmpty, kEmpty, 0, 0, 0}}},
                      ProgressCase{
                          "a tool destroyed in progress ends it",
                          [](TTool& tool) { tool.StartProgress(QStringLiteral("Load"), 0, 3); },
                          {{0, 10, QStringLiteral("Load"), kEmpty, 0, 3, 0},
                           {0, 13, kEmpty, kEmpty, 0, 0, 0}}}));

// a and b stay owned by unique pointers until the end of the test, so any reports from their
// destruction come after the checks.
TEST_F(MainToolTest, TwoToolsReportUnderDifferentIds) {
  auto a = Create<TTool>();
  auto b = Create<TTool>();
  a->StartProgress(QStringLiteral("a"), 0, 1);
  b->StartProgress(QStringLiteral("b"), 0, 1);
  a->SetProgress(1);
  ASSERT_EQ(main_->progress_.size(), 3u);
  // The first two entries come from different tools and must carry different IDs; the third, from
  // a again, must repeat a's ID.
  EXPECT_NE(main_->progress_[0].id, main_->progress_[1].id);
  EXPECT_EQ(main_->progress_[2].id, main_->progress_[0].id);
}

// Three ways of dropping a message are tested: empty text, NoProtocol set on the main tool rather
// than on the sender, and a cleared callback. Only the first message survives.
TEST_F(MainToolTest, ProtocolTextsReachTheProtocolCallbackUnlessNoProtocol) {
  auto tool = Create<TTool>();
  tool->PostTextMsg(tm::Protocol, QStringLiteral("warning 1"), nullptr);
  tool->PostTextMsg(tm::Protocol, QString(), nullptr);  // empty: dropped
  // NoProtocol is switched back off before the last message, so only the missing callback can
  // explain why warning 3 is dropped.
  main_->SetNoProtocol(true);
  tool->PostTextMsg(tm::Protocol, QStringLiteral("warning 2"), nullptr);
  main_->SetNoProtocol(false);
  main_->SetOn_Protocol_Event(nullptr);
  tool->PostTextMsg(tm::Protocol, QStringLiteral("warning 3"), nullptr);  // no callback
  EXPECT_EQ(main_->protocol_, std::vector<QString>{QStringLiteral("warning 1")});
}

// The progress callback must be readable and writable as a property of kind tkMethod, and writing
// back the value that was read must restore reporting.
TEST_F(MainToolTest, CallbacksArePublishedAsMethodProperties) {
  const PropertyInfo* p = main_->classInfo().property(u"On_Progress_Event");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind, TypeKind::tkMethod);
  // Saves the callback value that Record() installed, before it is cleared.
  const PropValue value = p->get(*main_);
  // Move the recorder to a fresh main tool through the property.
  main_->SetOn_Progress_Event(nullptr);
  auto tool = Create<TTool>();
  tool->StartProgress(QStringLiteral("lost"), 0, 1);
  tool->EndProgress();
  // While the callback is null, both the start and the end of the report are lost.
  EXPECT_TRUE(main_->progress_.empty());
  // Writes the saved callback back through the property, not through SetOn_Progress_Event.
  p->set(*main_, value);
  tool->StartProgress(QStringLiteral("kept"), 0, 1);
  // Only the new start is expected; the earlier lost report does not reappear.
  ASSERT_EQ(main_->progress_.size(), 1u);
  EXPECT_EQ(main_->progress_[0].name, QStringLiteral("kept"));
}

// ---- quitting ----------------------------------------------------------------

// Logs the end of its quit handler and its destruction; the handler touches
// the object after the technology has been told, as real handlers do.
class TQuittingTool : public TTool {
 public:
  // log_ points at a vector on the test's stack and is not owned, so the vector must outlive the
  // tool. mayQuit_ is the answer to IsPossibleToQuit.
  TQuittingTool(std::vector<QString>* log, bool mayQuit) : log_(log), mayQuit_(mayQuit) {
    SetName(QStringLiteral("quitter"));
  }
  bool IsPossibleToQuit() override { return mayQuit_; }
  // The log line is written after the base handler returns and calls GetName(), so the object must
  // still be alive at that point; the tests check that this entry comes before "destroyed".
  void on_tm_QuitTask(TVelmoMessage& message) override {
    TTool::on_tm_QuitTask(message);
    log_->push_back(GetName() + QStringLiteral(" handler returned"));
  }

 protected:
  // Logs before chaining to the base, so the entry is written while the object is still fully
  // intact.
  void BeforeDestruction() override {
    log_->push_back(QStringLiteral("destroyed"));
    TTool::BeforeDestruction();
  }

 private:
  std::vector<QString>* log_;
  bool mayQuit_;
};

// The tool is released into the technology through AddTool. WeakRef shows whether the tool was
// freed, and the log shows that the free came after the handler returned.
TEST_F(MainToolTest, QuittingToolIsFreedByItsTechnologyAfterItsHandlerReturns) {
  std::vector<QString> log;
  auto technology = Create<TTechnology>();
  auto* tool = Create<TQuittingTool>(&log, true).release();
  technology->AddTool(tool);
  WeakRef<TTool> alive(tool);
  auto sender = Create<TElement>();
  sender->SendMsg(tm::QuitTask, tool, nullptr, false);
  // Sent through SendMsg, the quit is fully done by the time SendMsg returns: the tool is freed
  // and removed from the technology.
  EXPECT_EQ(alive.get(), nullptr);
  EXPECT_TRUE(technology->GetNoTools());
  EXPECT_EQ(log, (std::vector<QString>{QStringLiteral("quitter handler returned"),
                                       QStringLiteral("destroyed")}));
}

// A tool that refuses to quit is running and keeps its place in the list, and its technology,
// whose only tool this is, then also refuses to quit.
TEST_F(MainToolTest, ToolThatMayNotQuitStays) {
  std::vector<QString> log;
  auto technology = Create<TTechnology>();
  auto* tool = Create<TQuittingTool>(&log, false).release();
  technology->AddTool(tool);
  // DoIt is called so the check on Running() after the quit message is meaningful.
  tool->DoIt();
  auto sender = Create<TElement>();
  sender->SendMsg(tm::QuitTask, tool, nullptr, false);
  EXPECT_EQ(technology->ToolsCount(), 1);
  EXPECT_TRUE(tool->Running());
  EXPECT_FALSE(technology->IsPossibleToQuit());
}

// When HandleMessage is called directly instead of through SendMsg, the free waits until
// FlushDeferredToolFrees is called.
TEST_F(MainToolTest, HandlerCalledDirectlyDefersTheFreeUntilItHasReturned) {
  std::vector<QString> log;
  auto technology = Create<TTechnology>();
  auto* tool = Create<TQuittingTool>(&log, true).release();
  technology->AddTool(tool);
  WeakRef<TTool> alive(tool);
  TVelmoMessage quit(tm::QuitTask, nullptr, tool, nullptr, false);
  bool handled = false;
  tool->HandleMessage(quit, handled);
  EXPECT_TRUE(handled);
  ASSERT_NE(alive.get(), nullptr);  // the end-task delivery ran inside its handler
  EXPECT_EQ(log, std::vector<QString>{QStringLiteral("quitter handler returned")});
  // Carries out the free that was put off; only after this are the tool and its list entry gone.
  FlushDeferredToolFrees();
  EXPECT_EQ(alive.get(), nullptr);
  EXPECT_TRUE(technology->GetNoTools());
}

// One quit-question case: the scripted answer, and whether the terminate hook is expected to run.
struct QuitAnswer {
  platform::Answer answer;
  bool terminates;
};

class MainToolQuit : public MainToolTest, public ::testing::WithParamInterface<QuitAnswer> {};

// Stands in for the platform's question dialogs. It records each question text and returns the
// answer it was built with.
class ScriptedQuestions : public platform::Questions {
 public:
  explicit ScriptedQuestions(platform::Answer a) : answer(a) {}
  platform::Answer askYesNoCancel(const QString& text) override {
    asked.push_back(text);
    return answer;
  }
  platform::Answer answer;
  std::vector<QString> asked;
};

// The scripted questions and a counting terminate hook are installed around a quit sent to the
// main tool; only a Yes answer may end the application.
TEST_P(MainToolQuit, AsksBeforeEndingTheApplication) {
  auto questions = std::make_shared<ScriptedQuestions>(GetParam().answer);
  platform::setQuestions(questions);
  int terminated = 0;
  // The lambda captures terminated by reference, so the hook is cleared before the counter goes
  // out of scope.
  platform::setTerminateHook([&terminated] { ++terminated; });
  auto sender = Create<TElement>();
  sender->SendMsg(tm::QuitTask, nullptr, nullptr, false);  // no receiver: the main tool
  // Both hooks are reset before the expectations, so later tests, such as the headless one below,
  // see the default behaviour again.
  platform::setTerminateHook(nullptr);
  platform::setQuestions(nullptr);
  // The main tool must ask exactly once, with exactly this text, whatever the answer.
  EXPECT_EQ(questions->asked, std::vector<QString>{QStringLiteral("Opravdu ukončit aplikaci ?")});
  EXPECT_EQ(terminated, GetParam().terminates ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Tool, MainToolQuit,
                         ::testing::Values(QuitAnswer{platform::Answer::Yes, true},
                                           QuitAnswer{platform::Answer::No, false},
                                           QuitAnswer{platform::Answer::Cancel, false}));

// With no Questions object installed, ask() must answer Cancel.
TEST(Tool, HeadlessQuestionAnswersCancel) {
  EXPECT_EQ(platform::ask(QStringLiteral("?")), platform::Answer::Cancel);
}

// ---- technologies -------------------------------------------------------------

// Wraps its input's name: output "<name>(<input>)", kept in a results entity;
// remembers the parameters element it ran with.
class TWrapTool : public TTool {
 public:
  // results_ is not owned; it is the entity that keeps every output this tool creates.
  TWrapTool(const QString& name, TEntity* results) : results_(results) { SetName(name); }
  // Records its input and parameters for the test, then names its output from its own name and the
  // input's name. For example, A on input x gives "A(x)", and B on that gives "B(A(x))"; with no
  // input the parentheses are empty.
  void DoIt() override {
    TTool::DoIt();
    seenInput = GetInput();
    seenParameters = GetParameters();
    auto* out = results_->AddElement(Create<TNameEntity>(
        GetName() + u'(' + (GetInput() ? GetInput()->GetName() : QString()) + u')'));
    SetOutput(out);
  }
  TElement* seenInput = nullptr;
  TParameters* seenParameters = nullptr;

 private:
  TEntity* results_;
};

// A sequence must feed each tool's output to the next tool, make the last output its own, and give
// every tool the technology's parameters in place of the tool's own.
TEST(Tool, SequencePipesOutputsAndSharesParameters) {
  auto results = Create<TOwnerEntity>();
  auto input = Create<TNameEntity>(QStringLiteral("x"));
  auto seq = Create<TSeqTechnology>();
  auto* a = Create<TWrapTool>(QStringLiteral("A"), results.get()).release();
  auto* b = Create<TWrapTool>(QStringLiteral("B"), results.get()).release();
  seq->AddTool(a);
  seq->AddTool(b);
  // A's own parameters give way to the shared ones.
  a->AddParameter(Create<TNameElement>(QStringLiteral("own")).release());
  // A WeakRef to A's own parameters, used to show that they are freed once the shared parameters
  // replace them.
  WeakRef<TParameters> ownParameters(a->GetParameters());
  seq->SetInput(input.get());
  seq->DoIt();

  EXPECT_EQ(a->seenInput, input.get());
  EXPECT_EQ(b->seenInput, a->GetOutput());
  ASSERT_NE(seq->GetOutput(), nullptr);
  EXPECT_EQ(seq->GetOutput(), b->GetOutput());
  EXPECT_EQ(seq->GetOutput()->GetName(), QStringLiteral("B(A(x))"));
  EXPECT_EQ(a->seenParameters, seq->GetParameters());
  EXPECT_EQ(b->seenParameters, seq->GetParameters());
  EXPECT_EQ(ownParameters.get(), nullptr);
  // After the run, the active index is left on the last tool, B.
  EXPECT_EQ(seq->GetActiveToolIndex(), 1);
  // Shared: freeing a tool leaves the technology's parameters alive.
  WeakRef<TParameters> shared(seq->GetParameters());
  seq->FreeTool(a);
  EXPECT_NE(shared.get(), nullptr);
}

// Index 0 runs the one listed tool, A; index 1 is past the end of the list and -1 is negative, so
// both fall back to the else tool, E.
TEST(Tool, SelectionRunsTheChosenToolOrTheElseTool) {
  auto results = Create<TOwnerEntity>();
  auto input = Create<TNameEntity>(QStringLiteral("x"));
  auto select = Create<TSelectTechnology>();
  select->AddTool(Create<TWrapTool>(QStringLiteral("A"), results.get()).release());
  select->SetElseTool(Create<TWrapTool>(QStringLiteral("E"), results.get()).release());
  select->SetInput(input.get());
  for (const auto& [index, want] :
       {std::pair{0, QStringLiteral("A(x)")}, std::pair{1, QStringLiteral("E(x)")},
        std::pair{-1, QStringLiteral("E(x)")}}) {
    select->FSelIndex = index;
    // The output is cleared before each run, so a result left over from the previous index cannot
    // satisfy the checks.
    select->SetOutput(nullptr);
    select->DoIt();
    ASSERT_NE(select->GetOutput(), nullptr) << index;
    EXPECT_EQ(select->GetOutput()->GetName(), want) << index;
  }
}

// The cases run in order against the same technology, which has three tools. Any index outside
// 0..2, and any tool not in the list, leaves the active index at -1 and the active tool at null.
TEST(Tool, ActiveToolIndexStaysInsideTheList) {
  auto technology = Create<TTechnology>();
  for (int i = 0; i < 3; ++i) technology->AddTool(Create<TTool>().release());
  auto foreign = Create<TTool>();
  struct Case {
    std::function<void()> set;
    int index;
  };
  const Case cases[] = {
      {[&] { technology->SetActiveToolIndex(1); }, 1},
      {[&] { technology->SetActiveToolIndex(5); }, -1},
      {[&] { technology->SetActiveToolIndex(3); }, -1},
      {[&] { technology->SetActiveToolIndex(-2); }, -1},
      {[&] { technology->SetActiveTool(technology->GetTool(2)); }, 2},
      {[&] { technology->SetActiveTool(foreign.get()); }, -1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    cases[i].set();
    EXPECT_EQ(technology->GetActiveToolIndex(), cases[i].index) << "case " << i;
    EXPECT_EQ(technology->GetActiveTool(),
              cases[i].index < 0 ? nullptr : technology->GetTool(cases[i].index))
        << "case " << i;
  }
  // A stored index beyond a shrunken list reads as no tool.
  technology->SetActiveToolIndex(2);
  // After this call the list holds two tools, so the stored index 2 now points past the end.
  technology->FreeTool(technology->GetTool(2));
  EXPECT_EQ(technology->GetActiveTool(), nullptr);
}

// The tool is reached through the technology's tool list, yet both owner lookups must return the
// technology itself.
TEST(Tool, ToolsSeeThroughTheirListToTheTechnology) {
  auto technology = Create<TTechnology>(QStringLiteral("tech"));
  auto* tool = Create<TTool>().release();
  technology->AddTool(tool);
  EXPECT_EQ(tool->FindOwnerClass(TTechnology::staticClass()), technology.get());
  EXPECT_EQ(tool->FindClassInOwners(TTechnology::staticClass()), technology.get());
}

// An unknown class name and a known class that is not a tool both make CreateToolByModel return
// null, add one protocol line and leave the technology empty.
TEST_F(MainToolTest, CreateToolByModelReportsClassesItCannotUse) {
  auto technology = Create<TTechnology>();
  struct Case {
    QString className;
    QString report;
  };
  const Case cases[] = {
      {QStringLiteral("TNoSuchTool"), QStringLiteral("Unknown class: TNoSuchTool")},
      {QStringLiteral("TEntity"), QStringLiteral("Class: TEntity is not a Tool")},
  };
  for (const Case& c : cases) {
    // protocol_ is cleared for each case, so each case is checked against its own report alone.
    main_->protocol_.clear();
    auto model = Create<TToolModel>(QStringLiteral("m"));
    model->FElementClassName = c.className;
    EXPECT_EQ(technology->CreateToolByModel(model.get()), nullptr);
    EXPECT_EQ(main_->protocol_, std::vector<QString>{c.report});
    EXPECT_TRUE(technology->GetNoTools());
  }
}

// The class name is given in lower case and is still resolved to TTool without any protocol
// report. The tool takes the model's name, is listed at index 0, is attached to ElseTool, and gets
// the NoProgress value but not the link-only Client value.
TEST_F(MainToolTest, CreateToolByModelBuildsAndConfiguresTheTool) {
  auto select = Create<TSelectTechnology>();
  auto modelOwned = Create<TToolModel>(QStringLiteral("fallback"));
  // The raw pointer is taken before the move; after the move, modelOwned is empty and holder owns
  // the model.
  auto* model = modelOwned.get();
  auto holder = Create<TOwnerEntity>();
  holder->AddElement(std::move(modelOwned));
  model->FElementClassName = QStringLiteral("ttool");
  model->FAttachToPropertyName = QStringLiteral("ElseTool");
  model->SetNewPropertyName(QStringLiteral("NoProgress"));
  model->GetLastPropertyModel()->FValue = QStringLiteral("True");
  model->SetNewPropertyName(QStringLiteral("Client"));
  model->GetLastPropertyModel()->FValue = QStringLiteral("True");
  model->GetLastPropertyModel()->FLinkOnly = true;

  TTool* tool = select->CreateToolByModel(model);
  ASSERT_NE(tool, nullptr);
  EXPECT_TRUE(main_->protocol_.empty());
  EXPECT_EQ(tool->GetName(), QStringLiteral("fallback"));
  EXPECT_EQ(select->GetTool(0), tool);
  EXPECT_EQ(select->GetElseTool(), tool);
  EXPECT_EQ(tool->GetSelfModel(), model);
  EXPECT_EQ(model->GetInstance(), tool);
  EXPECT_TRUE(tool->GetNoProgress());
  EXPECT_FALSE(tool->FClient);  // LinkOnly: no value applied

  // UpdateModel writes the current value back.
  tool->SetNoProgress(false);
  // Having changed NoProgress on the tool, UpdateModel must write the new value back into the
  // model's NoProgress property as the string False.
  tool->UpdateModel();
  EXPECT_EQ(model->FindModelProperties()
                ->FindElementName(QStringLiteral("NoProgress"))
                ->GetPropertyStringByName(QStringLiteral("Value")),
            QStringLiteral("False"));
}

// A tool without a self model reports its name and class to the protocol when asked to build
// itself from a model.
TEST_F(MainToolTest, ToolWithoutModelSaysSo) {
  auto tool = Create<TTool>(QStringLiteral("lonely"));
  tool->CreateSelfByModel();
  EXPECT_EQ(main_->protocol_,
            std::vector<QString>{QStringLiteral("Tool: lonely class: TTool Has no model!")});
}

// Each tool sub-model becomes one tool, in the order the sub-models were added and named after
// them; DestroyDynamicPart removes those tools again.
TEST_F(MainToolTest, TechnologyModelCreatesItsDynamicPart) {
  auto technology = Create<TTechnology>(QStringLiteral("tech"));
  auto* model = Create<TToolModel>(QStringLiteral("tech")).release();
  model->FElementClassName = QStringLiteral("TTechnology");
  model->SetNewToolName(QStringLiteral("first"));
  model->GetLastToolModel()->FElementClassName = QStringLiteral("TTool");
  model->SetNewToolName(QStringLiteral("second"));
  model->GetLastToolModel()->FElementClassName = QStringLiteral("TTool");
  technology->SetSelfModel(model);
  technology->CreateSelfByModel();
  ASSERT_EQ(technology->ToolsCount(), 2);
  EXPECT_EQ(technology->GetTool(0)->GetName(), QStringLiteral("first"));
  EXPECT_EQ(technology->GetToolByName(QStringLiteral("second")), technology->GetTool(1));
  technology->DestroyDynamicPart();
  EXPECT_TRUE(technology->GetNoTools());
}

// SetBreak(false) must clear both break requests, including kBreakRequest2 set by hand.
// ReadyForZeroActivity fails while activity is high but still leaves zero activity waiting until
// EndZeroActivity.
TEST(Tool, StatusBitsAndActivity) {
  auto tool = Create<TTool>();
  tool->SetBreak(true);
  EXPECT_TRUE(tool->GetBreakWork());
  tool->FStatus |= TTool::kBreakRequest2;
  tool->SetBreak(false);
  EXPECT_FALSE(tool->GetBreakWork());
  EXPECT_EQ(tool->FStatus, 0);

  tool->SetHighActivity(true);
  EXPECT_FALSE(tool->ReadyForZeroActivity());
  EXPECT_TRUE(tool->GetZeroActivity());
  tool->EndZeroActivity();
  EXPECT_FALSE(tool->GetZeroActivity());
  // The published Booleans map onto their bits.
  SetPropStringByName(tool.get(), QStringLiteral("Idle"), QStringLiteral("True"));
  // Once zero activity has ended, only the high-activity bit is left, and setting the Idle
  // property adds the kIdle bit.
  EXPECT_EQ(tool->FStatus, TTool::kHighActivity | TTool::kIdle);
}

// Only VelmoBusMessage codes are recorded. Of the five changes to high activity, only the last
// one, made while zero activity is waiting, posts EndHighActivity.
TEST(Tool, EndOfHighActivityIsReportedOnlyWhenZeroActivityWaits) {
  auto bus = std::vector<int>();
  const int token = platform::messageBus().subscribe([&](const void*, platform::BusMessage& m) {
    if (auto* w = dynamic_cast<VelmoBusMessage*>(&m)) bus.push_back(w->message()->FMessage);
  });
  auto tool = Create<TTool>();
  tool->SetHighActivity(false);  // was not high: no news
  tool->SetHighActivity(true);
  tool->SetHighActivity(false);  // zero activity not requested
  tool->SetHighActivity(true);
  tool->ReadyForZeroActivity();
  tool->SetHighActivity(false);
  // The subscription is dropped before the check, so messages sent when the tool is destroyed at
  // the end of the test are not recorded.
  platform::messageBus().unsubscribe(token);
  EXPECT_EQ(bus, std::vector<int>{tm::EndHighActivity});
}

// Writing the element's liveHandle as a number to NextParameter adds that element as a parameter.
// Lookup by name finds "Mode" when asked for "mode", and an unknown name gives null.
TEST(Tool, ParametersByNameAndNumber) {
  auto tool = Create<TTool>();
  EXPECT_TRUE(tool->GetNoParameters());
  auto* p = Create<TStringEntity>(QStringLiteral("Mode")).release();
  SetPropStringByName(tool.get(), QStringLiteral("NextParameter"),
                      QString::number(p->liveHandle()));
  EXPECT_FALSE(tool->GetNoParameters());
  EXPECT_EQ(tool->GetNameParameter(QStringLiteral("mode")), p);
  EXPECT_EQ(tool->GetNameParameter(QStringLiteral("other")), nullptr);
  // TTool maps no numbers to properties.
  EXPECT_EQ(tool->GetPropertyNumber(0), QString());
  // Must be accepted without effect, since TTool maps no numbers to properties.
  tool->SetPropertyNumber(0, QStringLiteral("x"));
  tool->FreeParameters();
  EXPECT_TRUE(tool->GetNoParameters());
}

// ---- recursors ----------------------------------------------------------------

class TNameCollector : public TTool {
 public:
  // Collects the input's name on each run and does nothing when there is no input.
  void DoIt() override {
    TTool::DoIt();
    if (GetInput()) names.push_back(GetInput()->GetName());
  }
  QStringList names;
};

// The tree is root{a{a1, root}, b}, where the inner root is the same object. The before list is
// root, a, a1, root, b and the after list is a1, root, a, b, root: the inner root is visited but
// not entered again, which keeps the walk finite.
TEST(Tool, RecursorWithToolsWalksBeforeAndAfterAndSurvivesCycles) {
  auto root = Create<TOwnerEntity>(QStringLiteral("root"));
  auto* a = root->AddElement(Create<TOwnerEntity>(QStringLiteral("a")));
  a->AddElement(Create<TNameElement>(QStringLiteral("a1")));
  root->AddElement(Create<TNameElement>(QStringLiteral("b")));
  a->AddElement(root.get());  // a cycle: root inside its own child

  auto walker = Create<TRecursorWithTools>();
  auto* before = Create<TNameCollector>().release();
  auto* after = Create<TNameCollector>().release();
  walker->SetBeforeTool(before);
  walker->SetAfterTool(after);
  walker->SetInput(root.get());
  walker->DoIt();
  EXPECT_EQ(before->names, (QStringList{"root", "a", "a1", "root", "b"}));
  EXPECT_EQ(after->names, (QStringList{"a1", "root", "a", "b", "root"}));
  // After the walk, FLevel is expected to be 1.
  EXPECT_EQ(walker->FLevel, 1);
  // The cycle link is removed before the locals are destroyed, so tearing down root does not reach
  // root again through a.
  a->RemoveElement(root.get());
}

TEST(Tool, RecursorWithToolsEntersOnlyWhereTheInsideToolAnswers) {
  // The inside tool answers with an output only for entities named "open".
  class TOnlyOpen : public TTool {
   public:
    // Setting the input as output is the answer that lets the walker enter an entity.
    void DoIt() override {
      TTool::DoIt();
      if (GetInput() && GetInput()->GetName() == QStringLiteral("open")) SetOutput(GetInput());
    }
  };
  auto root = Create<TOwnerEntity>(QStringLiteral("open"));
  auto* closed = root->AddElement(Create<TOwnerEntity>(QStringLiteral("closed")));
  closed->AddElement(Create<TNameElement>(QStringLiteral("hidden")));
  root->AddElement(Create<TNameElement>(QStringLiteral("leaf")));
  auto walker = Create<TRecursorWithTools>();
  auto* before = Create<TNameCollector>().release();
  walker->SetBeforeTool(before);
  walker->SetQGoInsideTool(Create<TOnlyOpen>().release());
  walker->SetInput(root.get());
  walker->DoIt();
  // "closed" is visited but not entered because the inside tool gives no output for it, so
  // "hidden" never appears.
  EXPECT_EQ(before->names, (QStringList{"open", "closed", "leaf"}));
}

// ---- main tool ------------------------------------------------------------------

TEST_F(MainToolTest, IniOptionsAreReadAndWrittenOnlyWithAnOptionsElement) {
  // Without an options element, reading and writing the INI must do nothing: no file is created
  // and option lookups come back empty. Once options are set, only Value is written, and reading
  // the file restores it over a later change.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  main_->SetRootDirectory(dir.path());
  const QString ini = main_->GetIniFileName();
  EXPECT_TRUE(ini.startsWith(dir.path() + u'/'));
  EXPECT_TRUE(ini.endsWith(QStringLiteral(".INI")));

  main_->ReadParamsFromIni();
  main_->WriteParamsToIni();
  EXPECT_FALSE(QFile::exists(ini));
  EXPECT_EQ(main_->OptionPropString(QStringLiteral("Value")), QString());

  auto options = Create<TStringEntity>(QStringLiteral("opts"));
  options->SetValue(QStringLiteral("true story"));
  main_->SetOptions(options.get());
  main_->WriteParamsToIni();
  ASSERT_TRUE(QFile::exists(ini));
  QFile file(ini);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Only the properties beyond the entity's own: Value, not Name.
  EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed(),
            QStringLiteral("[Options]\r\nValue=true story"));
  EXPECT_TRUE(main_->OptionBooleanProp(QStringLiteral("Value")));

  options->SetValue(QStringLiteral("changed"));
  main_->ReadParamsFromIni();
  EXPECT_EQ(options->FValue, QStringLiteral("true story"));
  // Cleared because options is destroyed at the end of the test body, before the fixture destroys
  // the main tool.
  main_->SetOptions(nullptr);
}

}  // namespace
}  // namespace velmo
