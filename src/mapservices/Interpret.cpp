/*
 * Interpreters walk an element tree through the recursor base. They go into entities and hand each
 * element to the sub-interpreters whose IsItsClass accepts it, then pass each sub-interpreter's
 * output back to ProcessOutput. Sub-interpreters are made lazily by SetSubInterprets on the first
 * reset or walk, and Reset, Close and SetBreak are carried down to them. DoIt refuses to re-enter
 * while walking_ or busy is set, and a walk that throws under the second break request posts
 * ReView. The rect interpreter also keeps the model rectangle its device shows.
 */
#include "mapservices/Interpret.h"

#include "framework/ClassBuilder.h"

#include <algorithm>
#include <array>

namespace velmo {

// ---- TInterpret ---------------------------------------------------------------------

void TInterpret::AddSubInterpret(TTool* tool) {
  if (tool == nullptr) return;
  AddTool(tool);
}

bool TInterpret::QGoInside(TElement* element) {
  return dynamic_cast<TEntity*>(element) != nullptr;
}

bool TInterpret::QProcessBefore(TElement*) {
  return true;
}

void TInterpret::Process(TElement* element) {
  EnsureSubInterprets();
  for (int i = 0; i < ToolsCount(); ++i) {
    auto* sub = dynamic_cast<TInterpret*>(GetTool(i));
    if (sub == nullptr || !sub->IsItsClass(element)) continue;
    // The sub-interpreter may disappear during its own walk, so its output is read only while the
    // weak reference still holds it.
    WeakRef<TInterpret> alive(sub);
    sub->SetInput(element);
    sub->DoIt();
    if (TInterpret* still = alive.get()) ProcessOutput(still->GetOutput());
  }
}

void TInterpret::ProcessOutput(TElement*) {}

bool TInterpret::IsItsClass(TElement* element) {
  return element != nullptr;
}

void TInterpret::SetSubInterprets() {}

void TInterpret::FreeSubInterprets() {
  // Tools are freed from the end backwards, and the bound is checked again because freeing one
  // tool may shorten the list by more than one.
  for (int i = ToolsCount() - 1; i >= 0; --i) {
    if (i < ToolsCount()) FreeTool(GetTool(i));
  }
}

void TInterpret::EnsureSubInterprets() {
  if (subInterpretsMade_) return;
  // The flag is set before SetSubInterprets runs, so a reset or walk reached from inside it does
  // not create the sub-interpreters a second time.
  subInterpretsMade_ = true;
  SetSubInterprets();
}

void TInterpret::Reset(TDevice* device) {
  EnsureSubInterprets();
  // A reset that arrives while the walk runs (from events let through
  // between tiles) must not open the way for a second walk over the same
  // state, so busy stays set until the walk ends.
  if (!walking_) SetStatusBit(kBusy, false);
  SetStatusBit(kBreakRequest | kBreakRequest2, false);
  SetDevice(device);
  ForEachSubInterpret([&](TInterpret& sub) {
    sub.Reset(device);
    sub.FPrinting = FPrinting;
  });
}

void TInterpret::Close() {
  SetDevice(nullptr);
  ForEachSubInterpret([](TInterpret& sub) { sub.Close(); });
}

void TInterpret::BeforeDoIt() {}
void TInterpret::AfterDoIt() {}

bool TInterpret::CanUniGoInside() {
  return false;
}

void TInterpret::On_tm_ReView(TVelmoMessage& message, bool& handled) {
  handled = true;
  // Ignored while a walk runs. The input is replaced only for this walk and restored afterwards,
  // to null if the previous input has gone.
  if (GetBusy() || walking_) return;
  TElement* data = message.FData.get();
  if (data == nullptr) return;
  WeakRef<TElement> previous(GetInput());
  SetInput(data);
  DoIt();
  SetInput(previous.get());
}

void TInterpret::On_tm_ReViewByElement(TVelmoMessage&, bool&) {}

void TInterpret::HandleMessage(TVelmoMessage& message, bool& handled) {
  // The base handles the message first; the two redraw messages reach this class only when the
  // base left them unhandled.
  TRecursor::HandleMessage(message, handled);
  if (handled) return;
  if (message.FMessage == tm::ReView) {
    On_tm_ReView(message, handled);
  } else if (message.FMessage == tm::ReViewByElement) {
    On_tm_ReViewByElement(message, handled);
  }
}

void TInterpret::SetBreak(bool value) {
  TRecursor::SetBreak(value);
  // A sub-interpreter that throws does not stop the break from reaching the rest.
  ForEachSubInterpret([value](TInterpret& sub) {
    try {
      sub.SetBreak(value);
    } catch (...) {  // NOLINT(bugprone-empty-catch): a sub-interpreter's failure is not ours
    }
  });
}

void TInterpret::DoIt() {
  // Both flags are checked: walking_ is changed only by this method, while busy is a status bit
  // that other calls can set or clear.
  if (GetBusy() || walking_) return;
  EnsureSubInterprets();
  walking_ = true;
  SetBusy(true);
  try {
    BeforeDoIt();
    TRecursor::DoIt();
    AfterDoIt();
  } catch (...) {
    // Bit value 8 of the status is the second break request: the walk was
    // asked to be redone.
    if (StatusBitSet(kBreakRequest2)) {
      try {
        AfterDoIt();
      } catch (...) {  // NOLINT(bugprone-empty-catch): the walk has failed already
      }
      // When the walk was asked to be redone, AfterDoIt still gets its turn and a ReView is
      // posted; any other exception ends the walk silently.
      PostMsg(tm::ReView, this, nullptr, false);
    }
  }
  // This runs after every outcome, so the next DoIt is accepted, and SetBreak(false) also clears
  // the break of each sub-interpreter.
  walking_ = false;
  SetBusy(false);
  SetBreak(false);
}

// ---- TRectInterpret -----------------------------------------------------------------

void TRectInterpret::Reset(TDevice* device) {
  TInterpret::Reset(device);
  TDevice* d = GetDevice();
  const TPageProjection* projection = d != nullptr ? d->GetProjection() : nullptr;
  if (projection == nullptr) {
    // Without a device or projection, the view collapses to the zero rectangle.
    FMinX = FMinY = FMaxX = FMaxY = 0.0;
    return;
  }
  TDoubleRect v = projection->GetClipModelView();
  if (projection->FAngle != 0.0) {
    // The device turns the model before it projects it, so the model shown
    // is the view turned back: all four corners count, not only two.
    const std::array<TDoubleCoord, 4> corners = {
        TDoubleCoord{v.MinX, v.MinY}, TDoubleCoord{v.MaxX, v.MaxY}, TDoubleCoord{v.MinX, v.MaxY},
        TDoubleCoord{v.MaxX, v.MinY}};
    // The widened box starts from the unturned view, so it contains that view as well as the four
    // turned-back corners.
    TDoubleRect widened = v;
    for (const TDoubleCoord& c : corners) {
      const TDoubleCoord t = d->TransformOut(c.X, c.Y);
      widened.MinX = std::min(widened.MinX, t.X);
      widened.MinY = std::min(widened.MinY, t.Y);
      widened.MaxX = std::max(widened.MaxX, t.X);
      widened.MaxY = std::max(widened.MaxY, t.Y);
    }
    v = widened;
  }
  FMinX = v.MinX;
  FMinY = v.MinY;
  FMaxX = v.MaxX;
  FMaxY = v.MaxY;
}

// ---- class tables -------------------------------------------------------------------

VELMO_DEFINE_CLASS(TInterpret, "i_Basic", b) {
  // NextSubInterpret and NextInterpret have only setters, so assigning either one adds a
  // sub-interpreter rather than replacing one.
  b.prop("Device", &TInterpret::GetDevice, &TInterpret::SetDevice)
      .never()
      .prop("NextSubInterpret", nullptr, &TInterpret::AddSubInterpret)
      .never()
      .prop("NextInterpret", nullptr, &TInterpret::AddInterpret)
      .never()
      .prop("NoRect", &TInterpret::FNoRect, &TInterpret::FNoRect)
      .prop("NoResetReviewByELement", &TInterpret::FNoResetReviewByELement,
            &TInterpret::FNoResetReviewByELement);
}

VELMO_DEFINE_CLASS(TRectInterpret, "i_Basic", b) {
  // Exposes as read-write properties the four bounds that Reset fills.
  b.prop("MinX", &TRectInterpret::FMinX, &TRectInterpret::FMinX)
      .never()
      .prop("MinY", &TRectInterpret::FMinY, &TRectInterpret::FMinY)
      .never()
      .prop("MaxX", &TRectInterpret::FMaxX, &TRectInterpret::FMaxX)
      .never()
      .prop("MaxY", &TRectInterpret::FMaxY, &TRectInterpret::FMaxY)
      .never();
}

}  // namespace velmo
