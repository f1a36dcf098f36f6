/*
 * Shows the map image drawn by TMainForm as a Qt Quick item and passes pointer input to that form.
 * SetForm attaches a form, repaints on each mapChanged and reports the item's pixel size, so the
 * form draws an image of exactly that size. Size changes are sent again from geometryChange.
 * Press, move and release are forwarded only while a left-button press accepted here is in
 * progress, and losing the grab cancels it.
 */
#include "MapItem.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace velmo {

MapItem::MapItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::LeftButton);
  setOpaquePainting(true);
  // The map image has the item's size in pixels: drawn one to one.
  setAntialiasing(false);
  setMipmap(false);
}

void MapItem::SetForm(TMainForm* form) {
  // Setting the same form again is a no-op. A new form first drops every connection from the old
  // one to this item.
  if (form_ == form) return;
  if (form_) disconnect(form_, nullptr, this, nullptr);
  form_ = form;
  if (form_) {
    connect(form_, &TMainForm::mapChanged, this, [this] { update(); });
    SendSize();
  }
  update();
  Q_EMIT formChanged();
}

void MapItem::paint(QPainter* painter) {
  if (!form_) return;
  const QImage& image = form_->MapImage();
  // Source mode copies the image's pixels over whatever is there, with no blending, which fits an
  // item declared opaque.
  painter->setCompositionMode(QPainter::CompositionMode_Source);
  painter->drawImage(QPointF(0, 0), image);
}

void MapItem::SendSize() {
  if (!form_) return;
  // Sizes are rounded to whole pixels: 799.6 becomes 800. A zero size, as before layout, is not
  // sent.
  const int w = static_cast<int>(std::lround(width()));
  const int h = static_cast<int>(std::lround(height()));
  if (w > 0 && h > 0) form_->SetMapSize(w, h);
}

void MapItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) SendSize();
}

void MapItem::mousePressEvent(QMouseEvent* event) {
  if (!form_ || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  pressed_ = true;
  form_->ImageMouseDown(event->position().x(), event->position().y());
  // Accepting the press makes this item the grabber, so the move and release events that follow
  // come here.
  event->accept();
}

void MapItem::mouseMoveEvent(QMouseEvent* event) {
  if (!form_ || !pressed_) return;
  form_->ImageMouseMove(event->position().x(), event->position().y());
}

void MapItem::mouseReleaseEvent(QMouseEvent* event) {
  if (!form_ || !pressed_) return;
  pressed_ = false;
  form_->ImageMouseUp(event->position().x(), event->position().y());
}

void MapItem::mouseUngrabEvent() {
  // A pinch took the touch over: the press ends without a tap.
  if (form_ && pressed_) form_->ImageMouseCancel();
  // Reset on every ungrab, so a later stray move or release without a fresh press is ignored.
  pressed_ = false;
}

void MapItem::wheelEvent(QWheelEvent* event) {
  if (!form_) return;
  const int delta = event->angleDelta().y();
  // Only the vertical wheel angle is forwarded. A purely horizontal scroll gives 0 and is left
  // unaccepted.
  if (delta == 0) return;
  form_->ImageMouseWheel(event->position().x(), event->position().y(), delta);
  event->accept();
}

}  // namespace velmo
