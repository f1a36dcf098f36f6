#pragma once
// The shared confirmation and text-entry dialog: a frame over the whole
// window with a message, optionally one edit field, and two buttons, in one
// of two looks (the ordinary one and the compact "brisk" one).
//
// Callbacks: OK runs the OK callback, Cancel the cancel callback, and either
// then closes the dialog without its close callback; closing in any other
// way (a tap on the cover without a cancel callback, Close from the caller)
// runs the close callback once. The dialog is hidden before a button's
// callback runs, so a callback may show the dialog again with a new question.

#include <QObject>
#include <QString>

#include <array>
#include <functional>

namespace velmo {

class TSuperdialog : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool visible READ IsVisible NOTIFY changed)
  Q_PROPERTY(bool briskStyle READ GetBriskStyle WRITE SetBriskStyle NOTIFY changed)
  Q_PROPERTY(bool editMode READ GetEditMode WRITE SetEditMode NOTIFY changed)
  Q_PROPERTY(QString aText READ GetaText WRITE SetaText NOTIFY changed)
  Q_PROPERTY(QString editText READ GetEditText WRITE SetEditText NOTIFY changed)
  Q_PROPERTY(QString okText READ GetOKText WRITE SetOKText NOTIFY changed)
  Q_PROPERTY(QString stornoText READ GetStornoText WRITE SetStornoText NOTIFY changed)
  Q_PROPERTY(bool keyboardVisible READ IsKeyboardVisible NOTIFY changed)

 public:
  using Callback = std::function<void()>;

  explicit TSuperdialog(QObject* parent = nullptr);

  // Look and layout: the entry layout when editMode, the question layout
  // otherwise; each of the four layouts keeps its own texts.
  void SetBriskStyle(bool brisk);
  void SetEditMode(bool edit);
  bool GetBriskStyle() const { return FBriskStyle; }
  bool GetEditMode() const { return FEditMode; }

  void SetaText(const QString& text);
  QString GetaText() const { return layout().message; }
  // The edit field of the current look.
  void SetEditText(const QString& text);
  QString GetEditText() const { return editText_[look()]; }
  void SetOKText(const QString& text);
  QString GetOKText() const { return layout().ok; }
  void SetStornoText(const QString& text);
  QString GetStornoText() const { return layout().storno; }

  void SetOnOK(Callback callback) { FOnOK = std::move(callback); }
  void SetOnCancel(Callback callback) { FOnCancel = std::move(callback); }
  void SetOnClose(Callback callback) { FOnClose = std::move(callback); }
  void ResetEvents();
  bool HasOnCancel() const { return static_cast<bool>(FOnCancel); }

  bool IsVisible() const { return visible_; }
  bool IsKeyboardVisible() const { return keyboardVisible_; }

  // Where the top of the compact look's entry layout goes in a window of
  // windowHeight: centred, or moved up so that its bottom meets the top of
  // a visible on-screen keyboard it would otherwise reach below.
  Q_INVOKABLE double EntryLayoutTop(double windowHeight, double layoutHeight, bool keyboardVisible,
                                    double keyboardTop) const;

 public Q_SLOTS:
  void Show();
  // Runs the close callback once (if set), hides the keyboard and the dialog.
  void Close();
  // "Ano" / "ANO", or a tap on its panel.
  void OKClick();
  // "Ne" / "NE".
  void CancelClick();
  // A tap on the half-transparent cover: Cancel when a cancel callback is
  // set (the caller waits for an answer), otherwise a plain close.
  void CoverClick();
  // The on-screen keyboard appeared or went away.
  void KeyboardShown();
  void KeyboardHidden();

 Q_SIGNALS:
  void changed();
  // The view hides the on-screen keyboard.
  void hideKeyboard();

 private:
  struct Layout {
    QString message;
    QString ok;
    QString storno;
  };
  int look() const { return FBriskStyle ? 1 : 0; }
  Layout& layout() { return layouts_[look() * 2 + (FEditMode ? 1 : 0)]; }
  const Layout& layout() const { return layouts_[look() * 2 + (FEditMode ? 1 : 0)]; }
  // Hides the dialog without the close callback and runs callback.
  void Answer(const Callback& callback);

  Callback FOnOK;
  Callback FOnCancel;
  Callback FOnClose;
  bool FEditMode = false;
  bool FBriskStyle = false;
  bool visible_ = false;
  bool keyboardVisible_ = false;
  std::array<Layout, 4> layouts_;
  std::array<QString, 2> editText_;
};

}  // namespace velmo
