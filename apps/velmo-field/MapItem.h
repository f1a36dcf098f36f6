#pragma once
// The map of the main window as a Qt Quick item: it shows the map image the
// main window's controller draws and hands the pointer input (press, move,
// release, wheel) to it. Pinches reach the controller from the screen's
// pinch area as zoom gestures.

#include "app/MainForm.h"

#include <QPointer>
#include <QQuickPaintedItem>

namespace velmo {

class MapItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(velmo::TMainForm* form READ Form WRITE SetForm NOTIFY formChanged)

 public:
  explicit MapItem(QQuickItem* parent = nullptr);

  TMainForm* Form() const { return form_; }
  void SetForm(TMainForm* form);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void formChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void SendSize();

  QPointer<TMainForm> form_;
  bool pressed_ = false;
};

}  // namespace velmo
