#pragma once
// A cursor over one line of text, the scanner of the definition-file parsers.
// Positions are 1-based; the cursor always stands on a character of the line
// or just after its end (1 <= Ukazovatko() <= length + 1), so no operation
// can read outside the line. An error is sticky: once set, reads give NUL,
// 0 or empty text until a new line is set.
//
// Lines of any length are read whole. (Readers of this kind were once
// limited to 253 characters; that limit is gone.)

#include "framework/TextUtils.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace velmo {

class TCtiRadekClass {
 public:
  TCtiRadekClass() = default;
  explicit TCtiRadekClass(const QString& text) : obsah_(text) {}

  const QString& Obsah() const { return obsah_; }
  int Ukazovatko() const { return ukazovatko_; }
  bool ChybaCteni() const { return chybaCteni_; }

  void NovyString(const QString& text);
  bool DosloKChybe() const { return chybaCteni_; }
  bool KonecRadku() const { return ukazovatko_ > length(); }
  void ZnovuOdZacatkuRadku() { ukazovatko_ = 1; }

  // Cursor one back; at the first position the error is set instead.
  void StepVl();
  // Cursor one on; when the cursor already stands after the end of the line
  // the error is set instead.
  void StepVp();
  // Cursor to pos, kept within 1 ... length + 1.
  void JdiNa(int pos);

  // The character at the cursor, which then advances. NUL with the error
  // set; beyond the end, sets the error and gives NUL.
  QChar DejChar();
  // The character at the cursor (NUL beyond the end); nothing moves.
  QChar AktualniZnak() const;

  void PreskocMezery();
  void PreskocMnozinu(const CharSet& set);
  void JdiNaMnozinu(const CharSet& set);
  void JdiZaZnak(QChar c);

  QString DejString(int n);
  QString DejStringPoZnak(QChar c);
  QString DejStringPoMnozinu(const CharSet& set);
  QString DejStringPoApostrof();
  QString DejParametrStr(bool& quoted);
  QString DejStringMeziApostrofy();

  int32_t DejInteger();
  int32_t DejLongInt();
  double DejReal();
  double DejExtended();
  double DejDekodovanyReal();
  bool DejBoolean();

 private:
  // A cursor is an int; a line beyond its range (gigabytes) is read only up
  // to where the cursor can count.
  int length() const {
    return static_cast<int>(
        std::min<qsizetype>(obsah_.size(), std::numeric_limits<int>::max() - 1));
  }
  QChar at(int pos) const { return obsah_[pos - 1]; }
  // Cursor to the first position from the current one where stop() holds,
  // or to the end.
  template <typename Stop>
  void advanceUntil(Stop stop);

  QString obsah_;
  int ukazovatko_ = 1;
  bool chybaCteni_ = false;
};

}  // namespace velmo
