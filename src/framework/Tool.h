#pragma once
// Tools do the work of the framework: each takes an Input element, does its
// job in DoIt and leaves an Output element. A technology is a tool holding
// other tools; the main tool is the technology at the top, owned by the
// world, and receives every message that has no receiver. Tools report
// warnings (kind 8) and progress (kinds 10-14) by sending messages.

#include "framework/Element.h"
#include "framework/Message.h"

#include <functional>
#include <vector>

namespace velmo {

class TToolModel;
class TWorld;

// Message kinds of the framework and the application.
namespace tm {
inline constexpr int StartTask = 0;
inline constexpr int EndTask = 1;
inline constexpr int QuitTask = 2;
inline constexpr int Done = 3;
inline constexpr int Protocol = 8;
inline constexpr int ProgressStart = 10;
inline constexpr int Progress = 11;
inline constexpr int ProgressMax = 12;
inline constexpr int ProgressEnd = 13;
inline constexpr int ProgressText = 14;
inline constexpr int EndHighActivity = 30;
inline constexpr int Help = 31;
inline constexpr int About = 32;
inline constexpr int ReView = 34;
inline constexpr int ShowGps = 42;
inline constexpr int ShowUnitList = 54;
inline constexpr int GeometryDivided = 64;
}  // namespace tm

// A progress report (kinds 10, 11 and 12).
class TProgressMessage : public TVelmoMessage {
  VELMO_CLASS(TProgressMessage, TVelmoMessage)

 public:
  TProgressMessage() = default;
  TProgressMessage(int message, TElement* sender, TElement* receiver, const QString& processName,
                   int32_t minProgress, int32_t maxProgress, int32_t progress)
      : TVelmoMessage(message, sender, receiver, nullptr, false),
        FProcessName(processName),
        FMinProgress(minProgress),
        FMaxProgress(maxProgress),
        FProgress(progress) {}

  QString FProcessName;
  int32_t FMinProgress = 0;
  int32_t FMaxProgress = 0;
  int32_t FProgress = 0;
};

// The parameters of a tool: an ordinary owner entity whose named slots carry
// named parameters.
class TParameters : public TOwnerEntity {
  VELMO_CLASS(TParameters, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;
};

class TTool : public TOwnerEntity {
  VELMO_CLASS(TTool, TOwnerEntity)

 public:
  // Bits of FStatus.
  enum StatusBit : uint16_t {
    kRunning = 1u << 0,
    kBusy = 1u << 1,
    kBreakRequest = 1u << 2,
    kBreakRequest2 = 1u << 3,
    kInProgress = 1u << 5,
    kNoProgress = 1u << 6,
    kIdle = 1u << 7,
    kZeroActivity = 1u << 8,
    kHighActivity = 1u << 9,
  };

  TTool() = default;
  explicit TTool(const QString& name) : TOwnerEntity(name) {}

  uint16_t FStatus = 0;
  int32_t FError = 0;
  bool FDynamicTool = false;
  bool FClient = false;

  // ---- input and output (never owned) ----
  TElement* GetInput() const { return FInPut.get(); }
  TElement* GetOutput() const { return FOutput.get(); }

  // ---- virtual operations, in slot order ----
  virtual void SetInput(TElement* input);
  virtual void SetOutput(TElement* output);
  virtual TParameters* GetParameters();
  virtual void SetParameters(TParameters* parameters);
  virtual TElement* GetNameParameter(const QString& name);
  virtual void SetNameParameter(const QString& name, TElement* element);
  virtual void SetBreak(bool value);
  virtual void DoIt();
  virtual bool IsPossibleToQuit();
  virtual bool ReadyForZeroActivity();
  virtual void EndZeroActivity();
  virtual void CreateSelfByModel();
  virtual void CreateDynamicPart();
  virtual void DestroyDynamicPart();
  virtual void UpdateModel();
  virtual void on_tm_StartTask(TVelmoMessage& message);
  virtual void on_tm_QuitTask(TVelmoMessage& message);
  virtual void on_tm_EndTask(TVelmoMessage& message);
  virtual void on_tm_Done(TVelmoMessage& message);
  // The name of the property numbered n; empty here.
  virtual QString NumberToPropertyName(int number);

  void HandleMessage(TVelmoMessage& message, bool& handled) override;

  // ---- status ----
  bool StatusBitSet(uint16_t bits) const { return (FStatus & bits) != 0; }
  void SetStatusBit(uint16_t bits, bool on);
  bool Running() const { return StatusBitSet(kRunning); }
  bool GetBusy() const { return StatusBitSet(kBusy); }
  void SetBusy(bool on) { SetStatusBit(kBusy, on); }
  bool GetIdle() const { return StatusBitSet(kIdle); }
  void SetIdle(bool on) { SetStatusBit(kIdle, on); }
  bool GetZeroActivity() const { return StatusBitSet(kZeroActivity); }
  void SetZeroActivity(bool on) { SetStatusBit(kZeroActivity, on); }
  bool GetHighActivity() const { return StatusBitSet(kHighActivity); }
  // Ending high activity while zero activity is requested sends kind 30.
  void SetHighActivity(bool on);
  bool GetInProgress() const { return StatusBitSet(kInProgress); }
  void SetInProgress(bool on) { SetStatusBit(kInProgress, on); }
  bool GetBreakWork() const { return StatusBitSet(kBreakRequest | kBreakRequest2); }
  bool GetNoProgress() const { return StatusBitSet(kNoProgress); }
  void SetNoProgress(bool on) { SetStatusBit(kNoProgress, on); }
  int32_t GetError() const { return FError; }
  void SetError(int32_t error) { FError = error; }

  // ---- parameters ----
  void AddParameter(TElement* element);
  // Stores the element under its own name.
  void AddNamedParameter(TElement* element);
  TElement* GetParameter(int index);
  void PutParameter(int index, TElement* element);
  void FreeParameter(TElement* element);
  // Drops the parameters element (shared parameters are only unlinked).
  void FreeParameters();
  bool GetNoParameters();

  // ---- numbered properties ----
  QString GetPropertyNumber(int number);
  void SetPropertyNumber(int number, const QString& text);

  // ---- progress, sent with no receiver so that they reach the main tool ----
  void StartProgress(const QString& name, int32_t minimum, int32_t maximum);
  void SetProgress(int32_t value);
  void SetMaxProgress(int32_t value);
  void SetProgressText(const QString& text);
  void EndProgress();

  // ---- models ----
  TToolModel* GetSelfModel();
  void SetSelfModel(TToolModel* model);

  // Number of HandleMessage calls of this tool still running.
  int HandlingDepth() const { return handlingDepth_; }

 protected:
  void BeforeDestruction() override;

 private:
  WeakRef<TElement> FInPut;
  WeakRef<TElement> FOutput;
  WeakRef<TParameters> FParameters;
  int handlingDepth_ = 0;
};

// The tool list of a technology. It stands for the technology: tools list it
// as their owner, so messages they send to their owners and their owner
// look-ups reach the technology.
class TTools : public TEnvelopeEntity {
  VELMO_CLASS(TTools, TEnvelopeEntity)

 public:
  TTools() = default;
};

class TTechnology : public TTool {
  VELMO_CLASS(TTechnology, TTool)

 public:
  using TTool::TTool;

  int32_t FActiveToolIndex = -1;

  TTools* GetTools();
  void SetTools(TTools* tools);
  TTool* GetTool(int index);
  void PutTool(int index, TTool* tool);
  TTool* GetToolByName(const QString& name);
  int ToolsCount();
  bool GetNoTools();

  // ---- virtual operations, in slot order ----
  virtual TTool* GetActiveTool();
  virtual int GetActiveToolIndex();
  virtual void SetActiveTool(TTool* tool);
  virtual void SetActiveToolIndex(int index);
  virtual void AddToolProc(TTool* tool);
  virtual void AddTool(TTool* tool);
  virtual TTool* CreateToolByModel(TToolModel* model);
  virtual TTool* CreateTool(const QString& className, const QString& name);
  virtual void InsertTool(int index, TTool* tool);
  virtual void RemoveTool(TTool* tool);
  // Frees a tool of this technology. A tool whose HandleMessage is still
  // running (it quit from inside its own handler) is freed once the
  // outermost message delivery has returned.
  virtual void FreeTool(TTool* tool);

  void SetNewToolByModel(TToolModel* model) { CreateToolByModel(model); }
  void SetToolToFree(TTool* tool) { FreeTool(tool); }
  void ExchangeFieldTool(TTool*& field, TTool* tool);

  bool IsPossibleToQuit() override;
  bool ReadyForZeroActivity() override;
  void EndZeroActivity() override;
  void UpdateModel() override;
  void CreateSelfByModel() override;
  void CreateDynamicPart() override;
  void DestroyDynamicPart() override;
  void HandleMessage(TVelmoMessage& message, bool& handled) override;

 private:
  WeakRef<TTools> FTools;
};

// Runs its tools as a pipeline: each tool gets the previous tool's output
// as input, and all of them share the technology's parameters element.
class TSeqTechnology : public TTechnology {
  VELMO_CLASS(TSeqTechnology, TTechnology)

 public:
  using TTechnology::TTechnology;
  void DoIt() override;
};

// Runs the tool at SelIndex, or ElseTool when there is no such tool.
class TSelectTechnology : public TTechnology {
  VELMO_CLASS(TSelectTechnology, TTechnology)

 public:
  using TTechnology::TTechnology;

  int32_t FSelIndex = 0;
  TTool* GetElseTool() const { return FElseTool.get(); }
  void SetElseTool(TTool* tool);
  void DoIt() override;

 private:
  WeakRef<TTool> FElseTool;
};

// Walks its input tree: before, inside and after each element.
class TRecursor : public TTechnology {
  VELMO_CLASS(TRecursor, TTechnology)

 public:
  using TTechnology::TTechnology;

  bool FNotInside = false;
  int32_t FLevel = 0;

  void DoIt() override;

  // ---- virtual operations, in slot order ----
  virtual void GoInside(TElement* element);
  virtual bool QGoInside(TElement* element);
  virtual bool QProcessBefore(TElement* element);
  virtual bool QProcessAfter(TElement* element);
  virtual void Process(TElement* element);
  virtual void PrepareOutPut();

 private:
  void Visit(TElement* element);
  // Entities being walked; an entity that contains itself through its
  // children is not entered a second time.
  std::vector<const TElement*> path_;
};

// A walker whose steps are tools: BeforeTool and AfterTool run on each
// element, QGoInsideTool decides whether an entity is entered.
class TRecursorWithTools : public TRecursor {
  VELMO_CLASS(TRecursorWithTools, TRecursor)

 public:
  using TRecursor::TRecursor;

  TTool* GetBeforeTool() const { return FBeforeTool.get(); }
  TTool* GetAfterTool() const { return FAfterTool.get(); }
  TTool* GetQGoInsideTool() const { return FQGoInsideTool.get(); }
  void SetBeforeTool(TTool* tool) { ExchangeTool(FBeforeTool, tool); }
  void SetAfterTool(TTool* tool) { ExchangeTool(FAfterTool, tool); }
  void SetQGoInsideTool(TTool* tool) { ExchangeTool(FQGoInsideTool, tool); }

  bool QGoInside(TElement* element) override;
  bool QProcessBefore(TElement* element) override;
  bool QProcessAfter(TElement* element) override;

 private:
  void ExchangeTool(WeakRef<TTool>& field, TTool* tool);
  WeakRef<TTool> FBeforeTool;
  WeakRef<TTool> FAfterTool;
  WeakRef<TTool> FQGoInsideTool;
};

// The technology at the top. It creates the world, hands progress reports
// (kinds 10-14) to the progress callback and protocol texts (kind 8) to the
// protocol callback, and asks before the application ends.
class TOldMainTool : public TTechnology {
  VELMO_CLASS(TOldMainTool, TTechnology)

 public:
  // (ID, event, name, text, minimum, maximum, progress)
  using ProgressEvent =
      std::function<void(int32_t id, int32_t event, const QString& name, const QString& text,
                         int32_t minimum, int32_t maximum, int32_t progress)>;
  using ProtocolEvent = std::function<void(const QString& text)>;
  // Dialog requests: the chosen path, empty when cancelled. Not used by
  // this system.
  using SelectPathEvent = std::function<QString(const QString& initial)>;

  // Creates the world (the given one, or a plain TWorld), publishes it as
  // the global world, becomes its main tool, subscribes the world's
  // delivery to the message bus and installs the world's exception handler.
  explicit TOldMainTool(VObject* application = nullptr, TWorld* world = nullptr);

  bool FCancel = false;
  bool FNoProtocol = false;
  ProgressEvent FOn_Progress_Event;
  ProtocolEvent FOn_Protocol_Event;
  SelectPathEvent FOn_SelectFile_Event;
  SelectPathEvent FOn_SelectDirectory_Event;

  TWorld* GetWorld() const;

  void SetOn_Progress_Event(ProgressEvent event) { FOn_Progress_Event = std::move(event); }
  void SetOn_Protocol_Event(ProtocolEvent event) { FOn_Protocol_Event = std::move(event); }
  void SetOn_SelectFile_Event(SelectPathEvent event) { FOn_SelectFile_Event = std::move(event); }
  void SetOn_SelectDirectory_Event(SelectPathEvent event) {
    FOn_SelectDirectory_Event = std::move(event);
  }
  void SetNoProtocol(bool on) { FNoProtocol = on; }

  // The configured root directory; GetWorkingDirectory prefers it.
  void SetRootDirectory(const QString& directory) { FRootDirectory = directory; }

  void DoIt() override;
  void HandleMessage(TVelmoMessage& message, bool& handled) override;
  void on_tm_QuitTask(TVelmoMessage& message) override;
  void on_tm_Done(TVelmoMessage& message) override;

  // ---- virtual operations, in slot order ----
  virtual void ReadParamsFromIni();
  virtual void WriteParamsToIni();
  virtual void ReadParams();
  virtual QString GetIniFileName();
  virtual QString GetWorkingDirectory();
  // The options element and its companion setter, supplied by a subclass.
  virtual TElement* GetOptions() = 0;
  virtual void SetOptions(TElement* options) = 0;
  virtual void LoadCursors();
  virtual void RunStartScripts();
  virtual void On_tm_About(TVelmoMessage& message);
  virtual void on_tm_AddToProtocol(TVelmoMessage& message);
  virtual void on_tm_Help(TVelmoMessage& message);
  virtual void AddWorkTools();

  QString OptionPropString(const QString& name);
  bool OptionBooleanProp(const QString& name);

 protected:
  void BeforeDestruction() override;

 private:
  void HandleProgress(TVelmoMessage& message, bool& handled);
  WeakRef<TWorld> FOwnWorld;
  QString FRootDirectory;
};

// Pending frees of tools that quit from inside their own message handler.
// The world's delivery opens a scope; when the outermost scope closes, the
// tools whose handlers have returned are freed.
class DeliveryScope {
 public:
  DeliveryScope();
  ~DeliveryScope();
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;
};

// Frees the deferred tools whose handlers have returned. Runs by itself at
// the end of the outermost delivery.
void FlushDeferredToolFrees();

}  // namespace velmo
