/*
 * Implements the tool hierarchy. A TTool runs through DoIt on an Input element and leaves an
 * Output, keeps parameters in a TParameters child, and reports progress and activity as messages.
 * TTechnology keeps child tools in a TTools list, builds them from TToolModel descriptions, and
 * frees a tool when it reports EndTask. If that tool's HandleMessage is still running, the free is
 * queued per thread and done when the outermost DeliveryScope ends. TSeqTechnology chains tools so
 * each output feeds the next input, TSelectTechnology runs one chosen tool, and TRecursor walks an
 * element tree with cycle protection. TOldMainTool ties a world, ini-file options and host
 * callbacks together, and the class tables at the end publish properties to the registry.
 */
#include "framework/Tool.h"

#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/Models.h"
#include "framework/PropertyAccess.h"
#include "framework/RealIniFile.h"
#include "framework/Registration.h"
#include "framework/World.h"

#include "platform/Services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace velmo {

// ---- deferred frees --------------------------------------------------------

namespace {

// A tool that quit from inside its own HandleMessage: its technology frees it
// once the handler has returned. Deliveries run on the main thread only, so
// the queue is per thread.
struct DeferredFree {
  WeakRef<TTechnology> technology;
  WeakRef<TTool> tool;
};
// Nesting count of open DeliveryScopes on this thread; queued frees are carried out only when it
// is back at zero.
thread_local int tDeliveryDepth = 0;
thread_local std::vector<DeferredFree> tDeferredFrees;

// A pair is queued at most once. A second request for the same tool and technology while the first
// is pending is ignored, so FreeTool runs once per flush for it.
void deferFree(TTechnology* technology, TTool* tool) {
  for (const DeferredFree& d : tDeferredFrees) {
    if (d.tool.get() == tool && d.technology.get() == technology) return;
  }
  tDeferredFrees.push_back({technology, tool});
}

}  // namespace

// Scopes may nest: a delivery that triggers another takes the depth from 0 to 1 to 2.
DeliveryScope::DeliveryScope() {
  ++tDeliveryDepth;
}

DeliveryScope::~DeliveryScope() {
  // Only the outermost scope flushes, so a tool freed inside nested deliveries outlives every
  // delivery frame on the stack.
  if (--tDeliveryDepth == 0) FlushDeferredToolFrees();
}

void FlushDeferredToolFrees() {
  // Called in the middle of a delivery, this does nothing; the last DeliveryScope destructor calls
  // it again.
  if (tDeliveryDepth > 0 || tDeferredFrees.empty()) return;
  std::vector<DeferredFree> pending;
  // Swapping first lets FreeTool queue new entries, and the loop re-queue held ones, into a fresh
  // vector without disturbing the iteration over pending.
  pending.swap(tDeferredFrees);
  for (const DeferredFree& d : pending) {
    TTool* tool = d.tool.get();
    TTechnology* technology = d.technology.get();
    if (tool == nullptr || technology == nullptr) continue;
    // HandlingDepth is the re-entry count kept by TTool::HandleMessage; above zero means a handler
    // frame of this tool is still on the stack.
    if (tool->HandlingDepth() > 0) {
      // Its handler was entered directly, not through a delivery, and is
      // still running: wait for the next delivery to end.
      tDeferredFrees.push_back(d);
      continue;
    }
    // An exception from freeing one tool is swallowed so the remaining entries are still
    // processed.
    try {
      technology->FreeTool(tool);
    } catch (...) {
    }
  }
}

// ---- TTool -----------------------------------------------------------------

void TTool::SetStatusBit(uint16_t bits, bool on) {
  // The whole mask is set or cleared at once; the casts bring the promoted int result back into
  // the 16-bit status word.
  if (on) {
    FStatus = static_cast<uint16_t>(FStatus | bits);
  } else {
    FStatus = static_cast<uint16_t>(FStatus & ~bits);
  }
}

void TTool::SetHighActivity(bool on) {
  // Read before writing so the change from high to not high can be detected.
  const bool wasHigh = GetHighActivity();
  SetStatusBit(kHighActivity, on);
  // Only the end of high activity is news; a model loader writing false
  // into an idle tool is not.
  if (wasHigh && !on && GetZeroActivity()) SendMsg(tm::EndHighActivity, nullptr, nullptr, false);
}

void TTool::SetInput(TElement* input) {
  FInPut = input;
}
void TTool::SetOutput(TElement* output) {
  FOutput = output;
}

TParameters* TTool::GetParameters() {
  // Cached reference first, then an existing child, and only then a new child, so repeated calls
  // return the same element.
  if (TParameters* p = FParameters.get()) return p;
  // A tool read from a model file has its parameters as a child already.
  if (auto* found = dynamic_cast<TParameters*>(FindElementClass(TParameters::staticClass()))) {
    FParameters = found;
    return found;
  }
  auto* parameters = AddElement(Create<TParameters>());
  FParameters = parameters;
  return parameters;
}

void TTool::SetParameters(TParameters* parameters) {
  TParameters* current = FParameters.get();
  if (current == nullptr) {
    current = dynamic_cast<TParameters*>(FindElementClass(TParameters::staticClass()));
  }
  // Same element as now: only the cache is refreshed, and nothing is freed or re-added.
  if (current == parameters) {
    FParameters = parameters;
    return;
  }
  FParameters = parameters;
  // A shared parameters element is only unlinked here.
  if (current != nullptr) FreeElement(current);
  // The IndexOf check keeps an element that is already a child from being added a second time.
  if (parameters != nullptr && IndexOf(parameters) < 0) AddElement(parameters);
}

// Unlike GetParameters, this lookup never creates the parameters child; with none present the
// result is null.
TElement* TTool::GetNameParameter(const QString& name) {
  TParameters* parameters = FParameters.get();
  if (parameters == nullptr) {
    parameters = dynamic_cast<TParameters*>(FindElementClass(TParameters::staticClass()));
  }
  return parameters ? parameters->GetElement(name) : nullptr;
}

void TTool::SetNameParameter(const QString& name, TElement* element) {
  // Goes through GetParameters, so the parameters child is created on demand.
  GetParameters()->SetElement(name, element);
}

// Setting raises only kBreakRequest, but clearing drops both break bits, so a reset also clears
// kBreakRequest2.
void TTool::SetBreak(bool value) {
  if (value) {
    SetStatusBit(kBreakRequest, true);
  } else {
    SetStatusBit(kBreakRequest | kBreakRequest2, false);
  }
}

void TTool::DoIt() {
  // The base only marks the tool running; the overrides in this file call it first and then do
  // their own work.
  SetStatusBit(kRunning, true);
}

bool TTool::IsPossibleToQuit() {
  return true;
}

bool TTool::ReadyForZeroActivity() {
  // The flag is always set. The result is false while high activity is still on, and a later
  // SetHighActivity(false) then sends EndHighActivity.
  SetZeroActivity(true);
  return !GetHighActivity();
}

void TTool::EndZeroActivity() {
  SetZeroActivity(false);
}

void TTool::CreateSelfByModel() {
  // The model is the TToolModel child found by class, as attached through SetSelfModel.
  TToolModel* model = GetSelfModel();
  if (model == nullptr) {
    PostTextMsg(tm::Protocol,
                QStringLiteral("Tool: ") + GetName() + QStringLiteral(" class: ") + className() +
                    QStringLiteral(" Has no model!"),
                nullptr);
    return;
  }
  // TTechnology::CreateSelfByModel reads this copied flag to decide whether to build child tools
  // from the model.
  FDynamicTool = model->FDynamicTool;
  if (TModelProperties* properties = model->FindModelProperties()) {
    for (int i = 0; i < properties->ElementsCount(); ++i) {
      auto* pm = dynamic_cast<TPropertyModel*>(properties->Get(i));
      if (pm == nullptr) continue;
      // Link-only property models carry no value to apply, but every property model still gets
      // LinkAll.
      if (!pm->FLinkOnly) SetPropertyStringByName(pm->GetName(), pm->FValue);
      pm->LinkAll();
    }
  }
  model->LinkAll();
}

void TTool::CreateDynamicPart() {}
void TTool::DestroyDynamicPart() {}

// The reverse of CreateSelfByModel: current property values are written back into the model's
// property models, skipping link-only ones and names this tool does not have.
void TTool::UpdateModel() {
  TToolModel* model = GetSelfModel();
  if (model == nullptr) return;
  TModelProperties* properties = model->FindModelProperties();
  if (properties == nullptr) return;
  for (int i = 0; i < properties->ElementsCount(); ++i) {
    auto* pm = dynamic_cast<TPropertyModel*>(properties->Get(i));
    if (pm == nullptr || pm->FLinkOnly) continue;
    if (HasPropertyByName(pm->GetName())) pm->FValue = GetPropertyStringByName(pm->GetName());
  }
}

void TTool::on_tm_StartTask(TVelmoMessage&) {}

void TTool::on_tm_QuitTask(TVelmoMessage&) {
  // A tool may refuse through IsPossibleToQuit; it then stays running and nothing is sent.
  if (!IsPossibleToQuit()) return;
  SetStatusBit(kRunning, false);
  // Through TTools this reaches the technology, which frees this tool once
  // this handler has returned.
  SendMsgToOwners(tm::EndTask, nullptr, false);
}

void TTool::on_tm_EndTask(TVelmoMessage&) {}
void TTool::on_tm_Done(TVelmoMessage&) {}

// Base tools have no numbered properties; the empty name makes GetPropertyNumber and
// SetPropertyNumber do nothing.
QString TTool::NumberToPropertyName(int) {
  return {};
}

void TTool::HandleMessage(TVelmoMessage& message, bool& handled) {
  // handled starts false and is set only for the four task messages, so derived handlers can tell
  // whether to go on dispatching.
  handled = false;
  // Counts re-entrant handler frames for HandlingDepth, which FreeTool reads to defer freeing; the
  // destructor lowers the count even if a handler throws.
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(handlingDepth_);
  switch (message.FMessage) {
    case tm::StartTask:
      on_tm_StartTask(message);
      handled = true;
      break;
    case tm::EndTask:
      on_tm_EndTask(message);
      handled = true;
      break;
    case tm::QuitTask:
      on_tm_QuitTask(message);
      handled = true;
      break;
    case tm::Done:
      on_tm_Done(message);
      handled = true;
      break;
    default:
      break;
  }
}

void TTool::AddParameter(TElement* element) {
  GetParameters()->AddElement(element);
}

void TTool::AddNamedParameter(TElement* element) {
  // Null is ignored; the element's own name becomes its key.
  if (element != nullptr) SetNameParameter(element->GetName(), element);
}

TElement* TTool::GetParameter(int index) {
  TParameters* parameters = GetParameters();
  // Out-of-range indexes give null; this call still creates the parameters child if there is none.
  if (index < 0 || index >= parameters->ElementsCount()) return nullptr;
  return parameters->Get(index);
}

void TTool::PutParameter(int index, TElement* element) {
  TParameters* parameters = GetParameters();
  // The index may equal the count, which appends: with 3 parameters, index 3 appends and index 4
  // is ignored.
  if (index < 0 || index > parameters->ElementsCount()) return;
  if (index == parameters->ElementsCount()) {
    parameters->AddElement(element);
    return;
  }
  // Replaces the entry keeping the owner bookkeeping right; the old element
  // is freed unless someone else holds it.
  parameters->InsertElement(index, element);
  // After the insert, the old element sits one slot further: replacing slot 1 of [a,b,c] gives
  // [a,x,b,c], and freeing index 2 leaves [a,x,c].
  parameters->FreeElementIndex(index + 1);
}

void TTool::FreeParameter(TElement* element) {
  // Works only through the cached reference; with none cached, nothing is freed.
  if (TParameters* parameters = FParameters.get()) parameters->FreeElement(element);
}

void TTool::FreeParameters() {
  // SetParameters(nullptr) unlinks the current parameters child and clears the cache.
  SetParameters(nullptr);
}

bool TTool::GetNoParameters() {
  TParameters* parameters = FParameters.get();
  if (parameters == nullptr) {
    parameters = dynamic_cast<TParameters*>(FindElementClass(TParameters::staticClass()));
  }
  // True when there is no parameters child or it is empty; unlike GetParameters, this creates
  // nothing.
  return parameters == nullptr || parameters->NoElements();
}

QString TTool::GetPropertyNumber(int number) {
  const QString name = NumberToPropertyName(number);
  // Numbers map to names through NumberToPropertyName, and an unmapped number gives an empty
  // string.
  return name.isEmpty() ? QString() : GetPropertyStringByName(name);
}

void TTool::SetPropertyNumber(int number, const QString& text) {
  const QString name = NumberToPropertyName(number);
  if (!name.isEmpty()) SetPropertyStringByName(name, text);
}

void TTool::StartProgress(const QString& name, int32_t minimum, int32_t maximum) {
  // A tool with NoProgress set sends no progress messages at all.
  if (GetNoProgress()) return;
  // A second start without an end would leave the first report open in the
  // shell for good; close it first.
  if (GetInProgress()) EndProgress();
  // The start message carries the range and begins at the minimum: StartProgress("Load", 0, 100)
  // reports 0 within 0..100.
  SendVelmoMsg(
      Create<TProgressMessage>(tm::ProgressStart, this, nullptr, name, minimum, maximum, minimum));
  SetInProgress(true);
}

void TTool::SetProgress(int32_t value) {
  // Updates are dropped unless a report is open, so calls before StartProgress or after
  // EndProgress have no effect.
  if (!GetInProgress()) return;
  SendVelmoMsg(Create<TProgressMessage>(tm::Progress, this, nullptr, QString(), 0, 0, value));
}

void TTool::SetMaxProgress(int32_t value) {
  if (!GetInProgress()) return;
  // Only the maximum field carries a value in this message; the others are zero.
  SendVelmoMsg(Create<TProgressMessage>(tm::ProgressMax, this, nullptr, QString(), 0, value, 0));
}

void TTool::SetProgressText(const QString& text) {
  if (!GetInProgress()) return;
  PostTextMsg(tm::ProgressText, text, nullptr);
}

void TTool::EndProgress() {
  if (!GetInProgress()) return;
  // The flag is cleared before sending, so a handler that re-enters EndProgress returns early
  // instead of sending a second end.
  SetInProgress(false);
  SendMsg(tm::ProgressEnd, nullptr, nullptr, false);
}

TToolModel* TTool::GetSelfModel() {
  // The model child is looked up by class on every call; there is no cache.
  return dynamic_cast<TToolModel*>(FindElementClass(TToolModel::staticClass()));
}

void TTool::SetSelfModel(TToolModel* model) {
  TToolModel* old = GetSelfModel();
  if (old == model) return;
  // The previous model child is freed before the new one is added, so this setter leaves at most
  // one model child.
  if (old != nullptr) FreeElement(old);
  if (model != nullptr) AddElement(model);
}

void TTool::BeforeDestruction() {
  // Closes any open progress report before the entity is torn down.
  EndProgress();
  TOwnerEntity::BeforeDestruction();
}

// ---- TTechnology -----------------------------------------------------------

TTools* TTechnology::GetTools() {
  // Same three-step lookup as GetParameters: cache, then an existing TTools child, then a new one.
  if (TTools* tools = FTools.get()) return tools;
  if (auto* found = dynamic_cast<TTools*>(FindElementClass(TTools::staticClass()))) {
    FTools = found;
    return found;
  }
  // The envelope takes this technology as the one it stands for.
  auto* tools = AddElement(Create<TTools>());
  FTools = tools;
  return tools;
}

void TTechnology::SetTools(TTools* tools) {
  TTools* current = FTools.get();
  if (current == nullptr) current = dynamic_cast<TTools*>(FindElementClass(TTools::staticClass()));
  // The cache is set before the equality check, so passing the current list only refreshes the
  // reference.
  FTools = tools;
  if (current == tools) return;
  if (current != nullptr) FreeElement(current);
  if (tools != nullptr && IndexOf(tools) < 0) AddElement(tools);
}

int TTechnology::ToolsCount() {
  return GetTools()->ElementsCount();
}

bool TTechnology::GetNoTools() {
  return ToolsCount() == 0;
}

TTool* TTechnology::GetTool(int index) {
  TTools* tools = GetTools();
  if (index < 0 || index >= tools->ElementsCount()) return nullptr;
  // The cast gives null for an element in the list that is not a tool.
  return dynamic_cast<TTool*>(tools->Get(index));
}

void TTechnology::PutTool(int index, TTool* tool) {
  TTools* tools = GetTools();
  // Only an existing slot is replaced; an index equal to the count is ignored, unlike
  // PutParameter.
  if (index < 0 || index >= tools->ElementsCount() || tool == nullptr) return;
  // The displaced tool leaves the list without being freed, as a list
  // assignment would; the owner bookkeeping stays right.
  tools->RemoveElementIndex(index);
  tools->InsertElement(index, tool);
}

TTool* TTechnology::GetToolByName(const QString& name) {
  return dynamic_cast<TTool*>(GetTools()->FindElementName(name));
}

TTool* TTechnology::GetActiveTool() {
  if (FActiveToolIndex < 0) return nullptr;
  return GetTool(FActiveToolIndex);
}

int TTechnology::GetActiveToolIndex() {
  return FActiveToolIndex;
}

void TTechnology::SetActiveTool(TTool* tool) {
  // A tool that is not in the list gets a negative IndexOf result, which makes GetActiveTool
  // return null.
  FActiveToolIndex = tool ? GetTools()->IndexOf(tool) : -1;
}

void TTechnology::SetActiveToolIndex(int index) {
  // Out-of-range values become -1: index 5 with 3 tools clears the active tool.
  FActiveToolIndex = index >= 0 && index < ToolsCount() ? index : -1;
}

void TTechnology::AddToolProc(TTool* tool) {
  AddTool(tool);
}

void TTechnology::AddTool(TTool* tool) {
  GetTools()->AddElement(tool);
}

// The model's class name is resolved in the registry. Unknown and non-tool classes are refused
// with a protocol message; otherwise the tool is created, named after the model and added.
TTool* TTechnology::CreateToolByModel(TToolModel* model) {
  if (model == nullptr) return nullptr;
  const QString name = model->FElementClassName;
  if (name.isEmpty()) return nullptr;
  TElementClass cls = GetVelmoClass(name);
  if (cls == nullptr) {
    PostTextMsg(tm::Protocol, QStringLiteral("Unknown class: ") + name, nullptr);
    return nullptr;
  }
  if (!cls->inheritsFrom(TTool::staticClass())) {
    PostTextMsg(tm::Protocol, QStringLiteral("Class: ") + name + QStringLiteral(" is not a Tool"),
                nullptr);
    return nullptr;
  }
  auto* tool = dynamic_cast<TTool*>(cls->create());
  if (tool == nullptr) return nullptr;
  // Watches the tool across the property write below, which runs setter code that could free it.
  WeakRef<TTool> alive(tool);
  tool->SetName(model->GetName());
  AddTool(tool);
  if (!model->FAttachToPropertyName.isEmpty()) {
    // The attach property receives the tool's live handle as decimal text.
    SetPropStringByName(this, model->FAttachToPropertyName, QString::number(tool->liveHandle()));
  }
  // If that write freed the tool, null is returned and no model is attached.
  if (alive.get() == nullptr) return nullptr;
  // The model is attached and applied only once the tool is in the list.
  tool->SetSelfModel(model);
  tool->CreateSelfByModel();
  return alive.get();
}

// The same class checks as CreateToolByModel but without messages; the TTools list creates and
// names the element.
TTool* TTechnology::CreateTool(const QString& className, const QString& name) {
  TElementClass cls = GetVelmoClass(className);
  if (cls == nullptr || !cls->inheritsFrom(TTool::staticClass())) return nullptr;
  return dynamic_cast<TTool*>(GetTools()->CreateElement(className, name));
}

void TTechnology::InsertTool(int index, TTool* tool) {
  GetTools()->InsertElement(index, tool);
}

void TTechnology::RemoveTool(TTool* tool) {
  GetTools()->RemoveElement(tool);
}

void TTechnology::FreeTool(TTool* tool) {
  // Null is ignored.
  if (tool == nullptr) return;
  if (tool->HandlingDepth() > 0) {
    // Freeing it now would pull the object out from under its own running
    // handler.
    deferFree(this, tool);
    return;
  }
  GetTools()->FreeElement(tool);
}

void TTechnology::ExchangeFieldTool(TTool*& field, TTool* tool) {
  // The same non-null tool: nothing changes. With a previous field value, the old tool is freed
  // and the new one appended; with none, the new one is appended only if it is not already listed.
  if (field == tool && field != nullptr) return;
  if (field != nullptr) {
    FreeTool(field);
    AddTool(tool);
  } else if (tool != nullptr && GetTools()->IndexOf(tool) < 0) {
    AddTool(tool);
  }
  field = tool;
}

bool TTechnology::IsPossibleToQuit() {
  for (int i = 0; i < ToolsCount(); ++i) {
    // One refusing child makes the whole technology refuse; null slots are skipped.
    if (TTool* tool = GetTool(i); tool && !tool->IsPossibleToQuit()) return false;
  }
  return true;
}

bool TTechnology::ReadyForZeroActivity() {
  bool ready = TTool::ReadyForZeroActivity();
  for (int i = 0; i < ToolsCount(); ++i) {
    // The child call comes first in the &&, so every child is told even after one has reported not
    // ready.
    if (TTool* tool = GetTool(i)) ready = tool->ReadyForZeroActivity() && ready;
  }
  return ready;
}

void TTechnology::EndZeroActivity() {
  TTool::EndZeroActivity();
  for (int i = 0; i < ToolsCount(); ++i) {
    if (TTool* tool = GetTool(i)) tool->EndZeroActivity();
  }
}

void TTechnology::UpdateModel() {
  TTool::UpdateModel();
  for (int i = 0; i < ToolsCount(); ++i) {
    if (TTool* tool = GetTool(i)) tool->UpdateModel();
  }
}

void TTechnology::CreateSelfByModel() {
  TTool::CreateSelfByModel();
  // A dynamic technology does not build children from its model; otherwise CreateDynamicPart
  // creates one tool per tool model.
  if (!FDynamicTool) CreateDynamicPart();
}

void TTechnology::CreateDynamicPart() {
  TToolModel* model = GetSelfModel();
  if (model == nullptr) return;
  // Child tool models sit in the model's tools container; each becomes a tool through
  // CreateToolByModel.
  TOwnerEntity* tools = model->FindModelTools();
  if (tools == nullptr) return;
  for (int i = 0; i < tools->ElementsCount(); ++i) {
    if (auto* toolModel = dynamic_cast<TToolModel*>(tools->Get(i))) CreateToolByModel(toolModel);
  }
}

void TTechnology::DestroyDynamicPart() {
  // Saves each child's state into its model before the children are freed.
  UpdateModel();
  // Runs backwards so a free does not shift indexes still to be visited; the bound check skips
  // indexes that earlier frees have left past the end.
  for (int i = ToolsCount() - 1; i >= 0; --i) {
    if (i < ToolsCount()) FreeTool(GetTool(i));
  }
}

void TTechnology::HandleMessage(TVelmoMessage& message, bool& handled) {
  // An EndTask from a child, sent by TTool::on_tm_QuitTask, frees the sender, or defers the free
  // if it is still in its handler; the base EndTask handler therefore never runs for a technology.
  if (message.FMessage == tm::EndTask) {
    handled = false;
    if (auto* tool = dynamic_cast<TTool*>(message.FSender.get())) FreeTool(tool);
    handled = true;
    return;
  }
  TTool::HandleMessage(message, handled);
}

// ---- TSeqTechnology --------------------------------------------------------

void TSeqTechnology::DoIt() {
  TTool::DoIt();
  if (GetNoTools()) return;
  for (int i = 0; i < ToolsCount(); ++i) {
    TTool* tool = GetTool(i);
    if (tool == nullptr) continue;
    WeakRef<TTool> alive(tool);
    SetActiveToolIndex(i);
    // Each child is given this technology's parameters element.
    tool->SetParameters(GetParameters());
    tool->SetInput(GetInput());
    tool->DoIt();
    // If the child freed itself during DoIt, the previous output is kept.
    if (TTool* still = alive.get()) SetOutput(still->GetOutput());
    // The output becomes the next child's input: A's output is B's input, and after the loop
    // Output holds the last result.
    SetInput(GetOutput());
  }
}

// ---- TSelectTechnology -----------------------------------------------------

void TSelectTechnology::SetElseTool(TTool* tool) {
  // Null is ignored, so this setter cannot clear the else tool.
  if (tool == nullptr) return;
  FElseTool = tool;
  // The else tool becomes a direct child, not an entry in the tools list, so tool indexes and
  // ToolsCount leave it out.
  if (IndexOf(tool) < 0) AddElement(tool);
}

void TSelectTechnology::DoIt() {
  TTool::DoIt();
  // FSelIndex picks from the tools list; a negative or out-of-range index gives null and falls
  // back to the else tool.
  TTool* choice = GetTool(FSelIndex);
  if (choice == nullptr) choice = GetElseTool();
  if (choice == nullptr) return;
  WeakRef<TTool> alive(choice);
  choice->SetInput(GetInput());
  choice->DoIt();
  if (TTool* still = alive.get()) SetOutput(still->GetOutput());
}

// ---- TRecursor -------------------------------------------------------------

void TRecursor::DoIt() {
  TTool::DoIt();
  // Level 1 is the root; GoInside raises it for each nesting and lowers it on the way out.
  FLevel = 1;
  TElement* input = GetInput();
  if (input == nullptr) return;
  PrepareOutPut();
  // path_ holds the entities being descended right now and is used to stop cycles.
  path_.clear();
  Visit(input);
}

void TRecursor::Visit(TElement* element) {
  // Processing can run before and after the descent. The base hooks return false, so only
  // subclasses process.
  if (QProcessBefore(element)) Process(element);
  if (QGoInside(element)) GoInside(element);
  if (QProcessAfter(element)) Process(element);
}

void TRecursor::GoInside(TElement* element) {
  if (FNotInside) return;
  auto* entity = ClassCast<TEntity>(element);
  if (entity == nullptr) return;
  // An entity already on the current path is not entered again, so a cycle of A containing B
  // containing A stops at the second A.
  if (std::find(path_.begin(), path_.end(), entity) != path_.end()) return;
  path_.push_back(entity);
  // The guard pops the path and restores the level even if a child visit throws.
  struct PathGuard {
    TRecursor& r;
    ~PathGuard() {
      r.path_.pop_back();
      --r.FLevel;
    }
  } guard{*this};
  ++FLevel;
  // ElementsCount is read again on each step, so children added or removed while processing change
  // how far the loop goes.
  for (int i = 0; i < entity->ElementsCount(); ++i) {
    if (TElement* child = entity->Get(i)) Visit(child);
  }
}

bool TRecursor::QGoInside(TElement* element) {
  // Only entities have children to enter.
  return ClassCast<TEntity>(element) != nullptr;
}
bool TRecursor::QProcessBefore(TElement*) {
  return false;
}
bool TRecursor::QProcessAfter(TElement*) {
  return false;
}
void TRecursor::Process(TElement*) {}
void TRecursor::PrepareOutPut() {}

// ---- TRecursorWithTools ----------------------------------------------------

void TRecursorWithTools::ExchangeTool(WeakRef<TTool>& field, TTool* tool) {
  TTool* old = field.get();
  // The reference is set first. The old tool is then freed as a child, and the new one becomes a
  // direct child if it is not one already.
  field = tool;
  if (old == tool) return;
  if (old != nullptr) FreeElement(old);
  if (tool != nullptr && IndexOf(tool) < 0) AddElement(tool);
}

namespace {
void runToolOn(TTool* tool, TElement* element) {
  // A hook with no tool does nothing; otherwise the element becomes the tool's input and the tool
  // runs.
  if (tool == nullptr) return;
  tool->SetInput(element);
  tool->DoIt();
}
}  // namespace

bool TRecursorWithTools::QProcessBefore(TElement* element) {
  runToolOn(GetBeforeTool(), element);
  // The tool does the processing itself, so false keeps Process from also running.
  return false;
}

bool TRecursorWithTools::QProcessAfter(TElement* element) {
  runToolOn(GetAfterTool(), element);
  return false;
}

bool TRecursorWithTools::QGoInside(TElement* element) {
  // Non-entities give true, and GoInside then ignores them anyway.
  if (dynamic_cast<TEntity*>(element) == nullptr) return true;
  TTool* tool = GetQGoInsideTool();
  if (tool == nullptr) return true;
  WeakRef<TTool> alive(tool);
  // The answer is this run's output, not one left from an earlier entity.
  tool->SetOutput(nullptr);
  runToolOn(tool, element);
  TTool* still = alive.get();
  // The walk descends only if the tool survived and produced an output; a null output skips this
  // entity's children.
  return still != nullptr && still->GetOutput() != nullptr;
}

// ---- TOldMainTool ----------------------------------------------------------

TOldMainTool::TOldMainTool(VObject* application, TWorld* world) {
  // A world made here is this tool's to free (see BeforeDestruction); it
  // holds the tool as its main tool in turn, so no handle can own it.
  TWorld* w = world ? world : Create<TWorld>().release();
  FOwnWorld = w;
  w->SetApplication(application);
  SetWorld(w);
  w->SetMainTool(this);
  w->SubscribeToBus();
  WeakRef<TWorld> ref(w);
  // Unhandled exceptions go to the world while it lives, and otherwise straight to the user as an
  // error; the weak capture keeps the handler from reaching a destroyed world.
  platform::setUnhandledExceptionHandler([ref](const QString& message) {
    if (TWorld* target = ref.get()) {
      target->HandleException(nullptr, message);
    } else {
      platform::userMessages().showError(message);
    }
  });
}

TWorld* TOldMainTool::GetWorld() const {
  return FOwnWorld.get();
}

void TOldMainTool::BeforeDestruction() {
  if (TWorld* w = FOwnWorld.get()) {
    // The world goes with the main tool that made it, unless another main
    // tool has taken over (or the world is the one freeing this tool, in
    // which case destroying it again does nothing).
    if (w->MainToolField() == this) {
      // The tool is taken out of the world before the world is destroyed, so the world does not
      // reach it again during its own teardown.
      w->RemoveElement(this);
      // The handler refers to this world, so it is cleared along with it.
      platform::setUnhandledExceptionHandler(nullptr);
      DestroyElement(w);
    }
  }
  TTechnology::BeforeDestruction();
}

void TOldMainTool::DoIt() {
  // Fixed start-up order: options, work tools, start scripts, then cursors; each step is empty
  // here and left to subclasses.
  TTool::DoIt();
  ReadParams();
  AddWorkTools();
  RunStartScripts();
  LoadCursors();
}

void TOldMainTool::HandleMessage(TVelmoMessage& message, bool& handled) {
  // The technology sees the message first, and only unhandled ones reach the cases below. QuitTask
  // goes through TTool::HandleMessage to the override of on_tm_QuitTask in this class.
  TTechnology::HandleMessage(message, handled);
  if (handled) return;
  switch (message.FMessage) {
    case tm::Done:
      on_tm_Done(message);
      break;
    case tm::Protocol:
      on_tm_AddToProtocol(message);
      break;
    case tm::ProgressStart:
    case tm::Progress:
    case tm::ProgressMax:
    case tm::ProgressEnd:
    case tm::ProgressText:
      // Only progress marks the message handled here; Protocol, Help and About leave it unhandled.
      HandleProgress(message, handled);
      break;
    case tm::Help:
      on_tm_Help(message);
      break;
    case tm::About:
      On_tm_About(message);
      break;
    default:
      break;
  }
}

void TOldMainTool::HandleProgress(TVelmoMessage& message, bool& handled) {
  // A copy: the callback may replace itself.
  const ProgressEvent callback = FOn_Progress_Event;
  if (!callback) return;
  // The sender's live handle is reinterpreted as a signed 32-bit id; a message with no sender
  // gives 0.
  const auto id = message.FSender
                      ? static_cast<int32_t>(static_cast<uint32_t>(message.FSender->liveHandle()))
                      : 0;
  const int32_t kind = message.FMessage;
  QString name;
  QString text;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t progress = 0;
  // Start, Progress and ProgressMax carry numbers, and only Start carries the name; ProgressEnd
  // carries nothing and is reported with zeros and empty strings.
  if (kind == tm::ProgressStart || kind == tm::Progress || kind == tm::ProgressMax) {
    if (const auto* p = dynamic_cast<const TProgressMessage*>(&message)) {
      if (kind == tm::ProgressStart) name = p->FProcessName;
      minimum = p->FMinProgress;
      maximum = p->FMaxProgress;
      progress = p->FProgress;
    }
  } else if (kind == tm::ProgressText) {
    if (const auto* t = dynamic_cast<const TVelmoTextMessage*>(&message)) text = t->FMessageText;
  }
  // Marked handled before the call, so the message stays handled even if the callback throws.
  handled = true;
  callback(id, kind, name, text, minimum, maximum, progress);
}

void TOldMainTool::on_tm_QuitTask(TVelmoMessage&) {
  // Asks the user to confirm; any answer but Yes leaves the application running. This override
  // replaces the base quit, so no EndTask is sent.
  if (platform::ask(QStringLiteral("Opravdu ukončit aplikaci ?")) == platform::Answer::Yes) {
    platform::terminateApplication();
  }
}

void TOldMainTool::on_tm_Done(TVelmoMessage&) {}

namespace {

// The options element's own published properties: those after its
// LastIndex property (the entity properties), with a getter and a setter.
// References and methods are process-local and are never kept in a file.
template <class F>
void forEachOptionProperty(TElement* options, F&& f) {
  const ClassInfo& info = options->classInfo();
  int first = info.propertyIndex(u"LastIndex");
  // Without a LastIndex property, iteration starts right after the properties TElement itself
  // publishes.
  if (first < 0) first = TElement::staticClass().propertyCount() - 1;
  for (int i = first + 1; i < info.propertyCount(); ++i) {
    const PropertyInfo& p = info.properties[static_cast<size_t>(i)];
    if (!p.hasGetter() || !p.hasSetter()) continue;
    if (p.kind == TypeKind::tkClass || p.kind == TypeKind::tkMethod) continue;
    f(i, p);
  }
}

}  // namespace

void TOldMainTool::ReadParamsFromIni() {
  TElement* options = GetOptions();
  if (options == nullptr) return;
  TRealIniFile ini(GetIniFileName());
  forEachOptionProperty(options, [&](int index, const PropertyInfo& p) {
    // The current value is the ini default, so a missing key leaves the option as it is, and an
    // equal value skips the setter.
    const QString current = GetPropString(options, index);
    const QString text = ini.ReadString(QStringLiteral("Options"), p.name, current);
    if (text != current) SetPropString(options, index, text);
  });
}

void TOldMainTool::WriteParamsToIni() {
  TElement* options = GetOptions();
  if (options == nullptr) return;
  TRealIniFile ini(GetIniFileName());
  forEachOptionProperty(options, [&](int index, const PropertyInfo& p) {
    ini.WriteString(QStringLiteral("Options"), p.name, GetPropString(options, index));
  });
  // Written to disk once, after all keys are set.
  ini.UpdateFile();
}

void TOldMainTool::ReadParams() {}

QString TOldMainTool::GetIniFileName() {
  if (QCoreApplication::instance() != nullptr) {
    const QStringList args = QCoreApplication::arguments();
    // The first existing file argument with an INI suffix in any case wins, for example data.ini;
    // otherwise the name is the executable's base name plus .INI in the working directory.
    for (int i = 1; i < args.size(); ++i) {
      const QFileInfo info(args[i]);
      if (info.suffix().compare(QStringLiteral("INI"), Qt::CaseInsensitive) == 0 && info.isFile()) {
        return args[i];
      }
    }
  }
  const QString exe = QCoreApplication::instance() != nullptr
                          ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                          : QStringLiteral("velmo");
  return GetWorkingDirectory() + exe + QStringLiteral(".INI");
}

QString TOldMainTool::GetWorkingDirectory() {
  QString dir = FRootDirectory;
  if (dir.isEmpty()) {
    dir = QCoreApplication::instance() != nullptr ? QCoreApplication::applicationDirPath()
                                                  : QDir::currentPath();
  }
  // Always ends with a separator so file names can be appended directly.
  if (!dir.endsWith(u'/') && !dir.endsWith(u'\\')) dir += u'/';
  return dir;
}

void TOldMainTool::LoadCursors() {}
void TOldMainTool::RunStartScripts() {}
void TOldMainTool::On_tm_About(TVelmoMessage&) {}

void TOldMainTool::on_tm_AddToProtocol(TVelmoMessage& message) {
  if (FNoProtocol) return;
  const auto* textMessage = dynamic_cast<const TVelmoTextMessage*>(&message);
  // Non-text and empty messages are not forwarded; NoProtocol suppresses all of them.
  if (textMessage == nullptr || textMessage->FMessageText.isEmpty()) return;
  const ProtocolEvent callback = FOn_Protocol_Event;
  if (callback) callback(textMessage->FMessageText);
}

void TOldMainTool::on_tm_Help(TVelmoMessage&) {}
void TOldMainTool::AddWorkTools() {}

QString TOldMainTool::OptionPropString(const QString& name) {
  TElement* options = GetOptions();
  return options ? options->GetPropertyStringByName(name) : QString();
}

bool TOldMainTool::OptionBooleanProp(const QString& name) {
  const QString text = OptionPropString(name);
  // Only a leading T or t counts as true, as in "True" or "t"; empty text and anything else is
  // false.
  return !text.isEmpty() && (text[0] == u'T' || text[0] == u't');
}

// ---- class tables ----------------------------------------------------------

namespace {

// A callback travels as a MethodValue holding a copy of the std::function of
// the property's own signature.
template <class F>
MethodValue toMethod(const F& f) {
  // An empty function becomes an empty MethodValue, which fromMethod turns back into an empty
  // function.
  if (!f) return {};
  return MethodValue{std::make_shared<const F>(f)};
}

template <class F>
F fromMethod(const MethodValue& m) {
  if (!m.function) return {};
  // The static cast assumes the stored type is F; each property below pairs toMethod and
  // fromMethod with the same callback type.
  return *std::static_pointer_cast<const F>(m.function);
}

}  // namespace

VELMO_DEFINE_CLASS(TProgressMessage, "Tools", b) {
  b.prop("ProcessName", &TProgressMessage::FProcessName, &TProgressMessage::FProcessName)
      .prop("MinProgress", &TProgressMessage::FMinProgress, &TProgressMessage::FMinProgress)
      .prop("MaxProgress", &TProgressMessage::FMaxProgress, &TProgressMessage::FMaxProgress)
      .prop("Progress", &TProgressMessage::FProgress, &TProgressMessage::FProgress);
}

VELMO_DEFINE_CLASS(TParameters, "Tools", b) {}

VELMO_DEFINE_CLASS(TTool, "Tools", b) {
  // NextParameter has only a setter: writing an element to it adds that element as a named
  // parameter under its own name.
  b.prop("Input", &TTool::GetInput, &TTool::SetInput)
      .never()
      .prop("Output", &TTool::GetOutput, &TTool::SetOutput)
      .never()
      .prop("Busy", &TTool::GetBusy, &TTool::SetBusy)
      .never()
      .prop("Idle", &TTool::GetIdle, &TTool::SetIdle)
      .never()
      .prop("ZeroActivity", &TTool::GetZeroActivity, &TTool::SetZeroActivity)
      .prop("HighActivity", &TTool::GetHighActivity, &TTool::SetHighActivity)
      .prop("InProgress", &TTool::GetInProgress, &TTool::SetInProgress)
      .never()
      .prop("BreakWork", &TTool::GetBreakWork, &TTool::SetBreak)
      .never()
      .prop("DynamicTool", &TTool::FDynamicTool, &TTool::FDynamicTool)
      .prop("SelfModel", &TTool::GetSelfModel, &TTool::SetSelfModel)
      .never()
      .prop("Error", &TTool::FError, &TTool::FError)
      .never()
      .prop("NextParameter", nullptr, &TTool::AddNamedParameter)
      .never()
      .prop("NoProgress", &TTool::GetNoProgress, &TTool::SetNoProgress)
      .prop("Client", &TTool::FClient, &TTool::FClient);
}

VELMO_DEFINE_CLASS(TTools, "Tools", b) {}

VELMO_DEFINE_CLASS(TTechnology, "Tools", b) {
  // ToolToAdd and ToolToRemove have no getter; writing a tool to them calls AddTool or RemoveTool.
  b.prop("ActiveTool", &TTechnology::GetActiveTool, &TTechnology::SetActiveTool)
      .prop("ToolToAdd", nullptr, &TTechnology::AddTool)
      .never()
      .prop("NewToolByModel", nullptr, &TTechnology::SetNewToolByModel)
      .never()
      .prop("ToolToFree", nullptr, &TTechnology::SetToolToFree)
      .never()
      .prop("ToolToRemove", nullptr, &TTechnology::RemoveTool)
      .never();
}

VELMO_DEFINE_CLASS(TSeqTechnology, "Tools", b) {}

VELMO_DEFINE_CLASS(TSelectTechnology, "Tools", b) {
  b.prop("SelIndex", &TSelectTechnology::FSelIndex, &TSelectTechnology::FSelIndex)
      .prop("ElseTool", &TSelectTechnology::GetElseTool, &TSelectTechnology::SetElseTool);
}

VELMO_DEFINE_CLASS(TRecursor, "Tools", b) {
  b.prop("NotInside", &TRecursor::FNotInside, &TRecursor::FNotInside)
      .prop("Level", &TRecursor::FLevel, &TRecursor::FLevel);
}

VELMO_DEFINE_CLASS(TRecursorWithTools, "Tools", b) {
  b.prop("BeforeTool", &TRecursorWithTools::GetBeforeTool, &TRecursorWithTools::SetBeforeTool)
      .prop("AfterTool", &TRecursorWithTools::GetAfterTool, &TRecursorWithTools::SetAfterTool)
      .prop("QGoInsideTool", &TRecursorWithTools::GetQGoInsideTool,
            &TRecursorWithTools::SetQGoInsideTool);
}

VELMO_DEFINE_CLASS(TOldMainTool, "Tools", b) {
  // Each callback is published as a MethodValue that wraps a copy of the std::function through
  // toMethod and fromMethod.
  b.prop("NoProtocol", &TOldMainTool::FNoProtocol, &TOldMainTool::SetNoProtocol)
      .prop(
          "On_Progress_Event", [](TOldMainTool& t) { return toMethod(t.FOn_Progress_Event); },
          [](TOldMainTool& t, const MethodValue& m) {
            t.SetOn_Progress_Event(fromMethod<ProgressEvent>(m));
          })
      .prop(
          "On_Protocol_Event", [](TOldMainTool& t) { return toMethod(t.FOn_Protocol_Event); },
          [](TOldMainTool& t, const MethodValue& m) {
            t.SetOn_Protocol_Event(fromMethod<ProtocolEvent>(m));
          })
      .prop(
          "On_SelectFile_Event", [](TOldMainTool& t) { return toMethod(t.FOn_SelectFile_Event); },
          [](TOldMainTool& t, const MethodValue& m) {
            t.SetOn_SelectFile_Event(fromMethod<SelectPathEvent>(m));
          })
      .prop(
          "On_SelectDirectory_Event",
          [](TOldMainTool& t) { return toMethod(t.FOn_SelectDirectory_Event); },
          [](TOldMainTool& t, const MethodValue& m) {
            t.SetOn_SelectDirectory_Event(fromMethod<SelectPathEvent>(m));
          });
}

void RegisterToolClasses() {
  // Registers four of the classes defined above with the class registry.
  RegisterVelmoClass(&TTool::staticClass());
  RegisterVelmoClass(&TTechnology::staticClass());
  RegisterVelmoClass(&TRecursorWithTools::staticClass());
  RegisterVelmoClass(&TProgressMessage::staticClass());
}

}  // namespace velmo
