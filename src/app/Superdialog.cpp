/*
 * Holds the state of one shared dialog that a view shows through properties, and re-emits changed
 * after each setter that alters it. The four layouts are indexed as look*2 plus editMode, so each
 * combination of look and mode keeps its own message and button texts. Close runs the close
 * callback, taken out first, before hiding. OKClick and CancelClick go through Answer instead,
 * which drops the close callback before closing and then runs the button's own callback.
 */
#include "app/Superdialog.h"

#include <algorithm>
#include <utility>

namespace velmo {

TSuperdialog::TSuperdialog(QObject* parent) : QObject(parent) {
  // Indices 0 and 1 are the ordinary look's question and entry layouts, 2 and 3 the brisk look's,
  // matching layout().
  for (int i = 0; i < 2; ++i) {
    layouts_[i].ok = QStringLiteral("Ano");
    layouts_[i].storno = QStringLiteral("Ne");
    layouts_[2 + i].ok = QStringLiteral("ANO");
    layouts_[2 + i].storno = QStringLiteral("NE");
  }
}

void TSuperdialog::SetBriskStyle(bool brisk) {
  if (FBriskStyle == brisk) return;
  FBriskStyle = brisk;
  Q_EMIT changed();
}

void TSuperdialog::SetEditMode(bool edit) {
  if (FEditMode == edit) return;
  FEditMode = edit;
  Q_EMIT changed();
}

void TSuperdialog::SetaText(const QString& text) {
  layout().message = text;
  Q_EMIT changed();
}

void TSuperdialog::SetEditText(const QString& text) {
  if (editText_[look()] == text) return;
  editText_[look()] = text;
  Q_EMIT changed();
}

void TSuperdialog::SetOKText(const QString& text) {
  layout().ok = text;
  Q_EMIT changed();
}

void TSuperdialog::SetStornoText(const QString& text) {
  layout().storno = text;
  Q_EMIT changed();
}

void TSuperdialog::ResetEvents() {
  FOnOK = nullptr;
  FOnCancel = nullptr;
  FOnClose = nullptr;
}

void TSuperdialog::Show() {
  if (visible_) return;
  visible_ = true;
  Q_EMIT changed();
}

void TSuperdialog::Close() {
  // Taken out first: the callback may set a new one or show the dialog.
  const Callback onClose = std::exchange(FOnClose, nullptr);
  if (onClose) onClose();
  Q_EMIT hideKeyboard();
  if (visible_) {
    visible_ = false;
    Q_EMIT changed();
  }
}

void TSuperdialog::Answer(const Callback& callback) {
  FOnClose = nullptr;
  Close();
  callback();
}

void TSuperdialog::OKClick() {
  if (FOnOK) {
    // A copy is run, so a callback that calls SetOnOK while it runs does not destroy the function
    // being executed.
    const Callback onOK = FOnOK;
    Answer(onOK);
  } else {
    Close();
  }
}

void TSuperdialog::CancelClick() {
  if (FOnCancel) {
    const Callback onCancel = FOnCancel;
    Answer(onCancel);
  } else {
    Close();
  }
}

void TSuperdialog::CoverClick() {
  if (FOnCancel) {
    CancelClick();
  } else {
    Close();
  }
}

void TSuperdialog::KeyboardShown() {
  if (keyboardVisible_) return;
  keyboardVisible_ = true;
  Q_EMIT changed();
}

void TSuperdialog::KeyboardHidden() {
  if (!keyboardVisible_) return;
  keyboardVisible_ = false;
  Q_EMIT changed();
}

double TSuperdialog::EntryLayoutTop(double windowHeight, double layoutHeight, bool keyboardVisible,
                                    double keyboardTop) const {
  const double centred = (windowHeight - layoutHeight) / 2;
  // Example: window 800 and layout 300 give centred 250 and a bottom at 550. A keyboard whose top
  // is at 500 moves the top to 200. A keyboard top at 100 would give -200, so the result is 0.
  if (keyboardVisible && centred + layoutHeight > keyboardTop) {
    return std::max(0.0, keyboardTop - layoutHeight);
  }
  return centred;
}

}  // namespace velmo
