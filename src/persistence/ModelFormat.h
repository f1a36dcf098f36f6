#pragma once
// Constants of the binary model file and the error its tools raise.

#include "framework/Object.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace velmo {

// The 4 raw bytes a model file starts with.
inline constexpr QByteArrayView kModelMagic{"VLM0", 4};
inline constexpr QByteArrayView kOldModelMagic{"TPF0", 4};

// The header strings after the magic; read and ignored by the loader.
inline constexpr char16_t kModelProducer[] = u"KAPRADKA";
inline constexpr char16_t kModelVersion[] = u"4.0 BETA";
inline constexpr char16_t kModelComment[] = u"No comment";

// The element-record marker of a class record, and the reference values of
// an element-valued property.
inline constexpr int32_t kClassRecordMarker = -1;
inline constexpr int32_t kNullReference = -1;
inline constexpr int32_t kInlineReference = -2;

// How deep the elements of a file may nest. The depth of an element is 1 for
// an element without children and one more than its deepest child otherwise,
// counted over the child lists as the file states them. Element trees are
// walked and destroyed recursively all over the system; destroying a chain
// costs about 230 bytes of stack per level (900 with AddressSanitizer), so
// this limit keeps a tree within a 1 MB thread stack (the smallest the
// targets give a worker) and a sanitizer build within 8 MB. Real models nest
// a dozen levels. The saver refuses to write deeper trees and the loader
// refuses to read them.
inline constexpr int kMaxNestingDepth = 4'000;

// How deep element-valued properties may nest elements written in place
// (a property whose element has a property whose element ...). The loader
// reads them recursively; real models nest a handful.
inline constexpr int kMaxInlineDepth = 200;

// The largest model file the loaders read: 1 GiB. A file is read into
// memory whole and the tree loaded from it takes several times its size, so
// a larger one is refused before anything is allocated for it. Real models
// are far smaller.
inline constexpr qint64 kMaxModelFileSize = qint64{1} << 30;

// The type-kind code stored in a class record for a property of this kind:
// tkUString is stored as tkLString and tkWChar as tkChar.
inline int32_t storedKindCode(TypeKind kind) {
  if (kind == TypeKind::tkUString) return static_cast<int32_t>(TypeKind::tkLString);
  if (kind == TypeKind::tkWChar) return static_cast<int32_t>(TypeKind::tkChar);
  return static_cast<int32_t>(kind);
}

// A model file that cannot be written or read. offset() is the byte offset of
// the value that could not be read, or -1 when no position applies (a
// missing file, a failed write).
class ModelFileError : public std::runtime_error {
 public:
  explicit ModelFileError(const QString& text, qint64 offset = -1)
      : std::runtime_error(text.toStdString()), text_(text), offset_(offset) {}
  const QString& text() const noexcept { return text_; }
  qint64 offset() const noexcept { return offset_; }

 private:
  QString text_;
  qint64 offset_;
};

// The whole content of a model file. Raises ModelFileError (without an
// offset) when the file does not exist ("Soubor " + name + " neexistuje!"),
// is no regular file, cannot be read, or holds more than kMaxModelFileSize
// bytes.
QByteArray ReadModelFile(const QString& fileName);

// A model file's content for one forward pass: as a reader passes through
// a large file it gives the pages behind it back to the system, so the file
// and the model built from it are not both resident when the load ends.
// Small files, and systems that cannot map memory, keep all their bytes.
// Raises what ReadModelFile raises.
class ModelFileBytes {
 public:
  explicit ModelFileBytes(const QString& fileName);
  ModelFileBytes(const ModelFileBytes&) = delete;
  ModelFileBytes& operator=(const ModelFileBytes&) = delete;
  ~ModelFileBytes();

  QByteArrayView view() const { return {data_, size_}; }
  // Nothing before position is read again: whole pages well behind it may
  // go (they read as zeros afterwards).
  void Passed(qsizetype position);

 private:
  QByteArray bytes_;
  char* mapped_ = nullptr;
  size_t mappedLength_ = 0;
  const char* data_ = nullptr;
  qsizetype size_ = 0;
  qsizetype released_ = 0;  // bytes from the start already given back
};

}  // namespace velmo
