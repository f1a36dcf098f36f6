// The interpreter base: sub-interpreters, reset, close, break, the busy
// guard, exceptions inside a walk, redraw messages and the view rectangle.

#include "mapservices/Interpret.h"
#include "mapservices/TileLayerInterpret.h"

#include "platform/RecordingCanvas.h"

#include "TileSetSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>

namespace velmo {
namespace {

// An interpreter that records what it is asked to do.
class TRecordingInterpret : public TInterpret {
 public:
  QString takes;  // class name it takes; empty: every element
  TElement* throwOn = nullptr;
  std::function<void(TElement*)> onProcess;
  std::vector<TElement*> seen;
  int resets = 0;
  int closes = 0;
  int afters = 0;
  int reviews = 0;

  bool IsItsClass(TElement* e) override {
    return e != nullptr && (takes.isEmpty() || e->className() == takes);
  }
  bool QGoInside(TElement*) override { return false; }
  void Process(TElement* e) override {
    seen.push_back(e);
    if (e == throwOn) throw std::runtime_error("walk failed");
    if (onProcess) onProcess(e);
  }
  void Reset(TDevice* device) override {
    ++resets;
    TInterpret::Reset(device);
  }
  void Close() override {
    ++closes;
    TInterpret::Close();
  }
  void AfterDoIt() override { ++afters; }
  void On_tm_ReView(TVelmoMessage& message, bool& handled) override {
    ++reviews;
    TInterpret::On_tm_ReView(message, handled);
  }
};

struct Device {
  platform::RecordingCanvas canvas{400, 400};
  Owned<TCanvasDevice> device = Create<TCanvasDevice>();
  Device() { device->SetCanvas(&canvas); }
};

TEST(Interpret, ResetCloseAndBreakReachEverySubInterpreter) {
  Device d;
  auto parent = Create<TInterpret>();
  auto* a = Create<TRecordingInterpret>().release();
  auto* b = Create<TRecordingInterpret>().release();
  parent->AddSubInterpret(a);
  parent->SetPropertyStringByName(QStringLiteral("NextInterpret"),
                                  QString::number(b->liveHandle()));
  parent->AddSubInterpret(nullptr);
  ASSERT_EQ(parent->ToolsCount(), 2);

  parent->FPrinting = true;
  parent->Reset(d.device.get());
  for (TRecordingInterpret* sub : {a, b}) {
    EXPECT_EQ(sub->resets, 1);
    EXPECT_EQ(sub->GetDevice(), d.device.get());
    EXPECT_TRUE(sub->FPrinting);
  }
  parent->SetBreak(true);
  EXPECT_TRUE(a->GetBreakWork());
  EXPECT_TRUE(b->GetBreakWork());
  parent->Reset(d.device.get());
  EXPECT_FALSE(a->GetBreakWork());

  parent->Close();
  EXPECT_EQ(parent->GetDevice(), nullptr);
  EXPECT_EQ(a->closes, 1);
  EXPECT_EQ(b->GetDevice(), nullptr);

  WeakRef<TRecordingInterpret> aliveA(a);
  parent->FreeSubInterprets();
  EXPECT_EQ(aliveA.get(), nullptr);
  EXPECT_EQ(parent->ToolsCount(), 0);
}

TEST(Interpret, TheDeviceIsReferredToNotOwned) {
  auto d = std::make_unique<Device>();
  WeakRef<TCanvasDevice> device(d->device.get());
  {
    auto interpret = Create<TInterpret>();
    interpret->Reset(d->device.get());
    EXPECT_EQ(interpret->GetDevice(), d->device.get());
  }
  EXPECT_NE(device.get(), nullptr);  // the interpreter went, the device stays
  auto interpret = Create<TInterpret>();
  interpret->Reset(d->device.get());
  d.reset();
  EXPECT_EQ(interpret->GetDevice(), nullptr);
}

TEST(Interpret, TheWalkHandsEachElementToTheSubInterpretersThatTakeIt) {
  // Two tile layers side by side under one entity, walked by a plain
  // interpreter with a tile-layer interpreter and a recorder as helpers.
  test::TileSet west(QStringLiteral("png"), {{QStringLiteral("A"), 0, 0, 500, 500, 0, 0, 1, 1}});
  test::TileSet east(QStringLiteral("png"), {{QStringLiteral("B"), 500, 0, 500, 500, 0, 0, 1, 1}});
  auto root = Create<TOwnerEntity>();
  for (const QString& dir : {west.Dir(), east.Dir()}) {
    auto layerOwned = Create<TGis_VelmoTilesLayer>();
    auto* layer = layerOwned.get();
    layer->SetMapDir(dir);
    layer->SetReadDefinition(false);
    root->AddElement(std::move(layerOwned));
  }
  root->AddElement(Create<TRectEntity>());

  test::View view(1000, 500, 0, 0);
  auto parent = Create<TInterpret>();
  parent->AddSubInterpret(Create<TGis_VelmoTilesLayerInterpret>().release());
  auto* recorder = Create<TRecordingInterpret>().release();
  recorder->takes = QStringLiteral("TGis_VelmoTilesLayer");
  parent->AddSubInterpret(recorder);
  parent->Reset(view.device.get());
  parent->SetInput(root.get());
  parent->DoIt();

  EXPECT_EQ(view.Pixel(250, 250), test::TileColour(0, 0, 0));
  EXPECT_EQ(view.Pixel(750, 250), test::TileColour(0, 0, 0));
  ASSERT_EQ(recorder->seen.size(), 2U);
  EXPECT_EQ(recorder->seen[0], root->Get(0));
  EXPECT_EQ(recorder->seen[1], root->Get(1));
  EXPECT_FALSE(parent->GetBusy());
}

TEST(Interpret, ASecondWalkWhileBusyIsIgnored) {
  auto interpret = Create<TRecordingInterpret>();
  auto input = Create<TOwnerEntity>();
  bool busyInside = false;
  interpret->onProcess = [&](TElement*) {
    busyInside = interpret->GetBusy();
    interpret->DoIt();  // re-entry, as from an event handled meanwhile
  };
  interpret->SetInput(input.get());
  interpret->DoIt();
  EXPECT_TRUE(busyInside);
  EXPECT_EQ(interpret->seen.size(), 1U);
  EXPECT_FALSE(interpret->GetBusy());
}

TEST(Interpret, AnExceptionEndsTheWalkWithoutEscaping) {
  test::ProtocolScope world;  // delivers messages to their receivers
  for (const bool redo : {false, true}) {
    SCOPED_TRACE(redo);
    auto interpret = Create<TRecordingInterpret>();
    auto input = Create<TOwnerEntity>();
    interpret->throwOn = input.get();
    interpret->SetInput(input.get());
    // Status bit value 8 asks for the walk to be redone after a failure.
    if (redo) interpret->SetStatusBit(TTool::kBreakRequest2, true);
    EXPECT_NO_THROW(interpret->DoIt());
    EXPECT_FALSE(interpret->GetBusy());
    EXPECT_FALSE(interpret->GetBreakWork());
    EXPECT_EQ(interpret->afters, redo ? 1 : 0);
    // The redraw request reaches the interpreter while it is still busy
    // with the failed walk, so it does not walk again.
    EXPECT_EQ(interpret->reviews, redo ? 1 : 0);
    EXPECT_EQ(interpret->seen.size(), 1U);
  }
}

TEST(Interpret, ARedrawMessageWalksItsDataAndPutsTheInputBack) {
  auto interpret = Create<TRecordingInterpret>();
  auto input = Create<TOwnerEntity>();
  auto data = Create<TOwnerEntity>();
  interpret->SetInput(input.get());

  TVelmoMessage review(tm::ReView, nullptr, interpret.get(), data.get(), false);
  bool handled = false;
  interpret->HandleMessage(review, handled);
  EXPECT_TRUE(handled);
  ASSERT_EQ(interpret->seen.size(), 1U);
  EXPECT_EQ(interpret->seen[0], data.get());
  EXPECT_EQ(interpret->GetInput(), input.get());

  TVelmoMessage empty(tm::ReView, nullptr, interpret.get(), nullptr, false);
  handled = false;
  interpret->HandleMessage(empty, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(interpret->seen.size(), 1U);

  TVelmoMessage other(tm::ReViewByElement, nullptr, interpret.get(), data.get(), false);
  handled = false;
  interpret->HandleMessage(other, handled);
  EXPECT_FALSE(handled);
  EXPECT_EQ(interpret->seen.size(), 1U);
}

TEST(RectInterpret, TheViewIsTheDeviceClipRegionAndCoversARotatedView) {
  Device d;
  TPageProjection* projection = d.device->GetProjection();
  projection->ChangeProjection(1000.0, 1000.0, 5333.0);  // one unit per pixel
  auto interpret = Create<TRectInterpret>();
  interpret->Reset(d.device.get());
  EXPECT_EQ(interpret->View(), (TDoubleRect{800.0, 800.0, 1200.0, 1200.0}));

  d.device->GetPage()->FClipping = true;
  d.device->GetPage()->SetClipRegion({100.0F, 50.0F, 300.0F, 150.0F});
  interpret->Reset(d.device.get());
  EXPECT_EQ(interpret->View(), (TDoubleRect{900.0, 1050.0, 1100.0, 1150.0}));

  // Turned by 45 degrees about the centre, the 400-unit square shows model
  // points up to 200 * sqrt(2) from the centre in every direction, at all
  // four corners of the page.
  d.device->GetPage()->FClipping = false;
  projection->SetAngle(std::numbers::pi / 4.0);
  interpret->Reset(d.device.get());
  const double reach = 200.0 * std::numbers::sqrt2;
  const TDoubleRect v = interpret->View();
  EXPECT_NEAR(v.MinX, 1000.0 - reach, 1e-6);
  EXPECT_NEAR(v.MaxX, 1000.0 + reach, 1e-6);
  EXPECT_NEAR(v.MinY, 1000.0 - reach, 1e-6);
  EXPECT_NEAR(v.MaxY, 1000.0 + reach, 1e-6);
  // Every page corner turned back into the model lies inside the view.
  for (const auto& [px, py] :
       {std::pair{0, 0}, std::pair{400, 0}, std::pair{0, 400}, std::pair{400, 400}}) {
    const TDoubleCoord m =
        d.device->TransformOut(projection->GetModelX(px), projection->GetModelY(py));
    EXPECT_GE(m.X, v.MinX - 1e-6);
    EXPECT_LE(m.X, v.MaxX + 1e-6);
    EXPECT_GE(m.Y, v.MinY - 1e-6);
    EXPECT_LE(m.Y, v.MaxY + 1e-6);
  }
}

}  // namespace
}  // namespace velmo
