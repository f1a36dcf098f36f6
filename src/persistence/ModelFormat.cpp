#include "persistence/ModelFormat.h"

#include "framework/BulkMemory.h"

#include <QFile>
#include <QFileInfo>

#include <array>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace velmo {

namespace {

ModelFileError ReadError(const QFile& file) {
  return ModelFileError(QStringLiteral("cannot read ") + file.fileName() + QStringLiteral(": ") +
                        file.errorString());
}

ModelFileError TooLarge(const QString& fileName) {
  return ModelFileError(QStringLiteral("%1 holds more than the %2 bytes a model file may have")
                            .arg(fileName)
                            .arg(kMaxModelFileSize));
}

// Reads up to wanted bytes into data; fewer when the file ends first (it
// shrank meanwhile). Answers how many it read.
qint64 ReadUpTo(QFile& file, char* data, qint64 wanted) {
  qint64 filled = 0;
  while (filled < wanted) {
    const qint64 got = file.read(data + filled, wanted - filled);
    if (got < 0) throw ReadError(file);
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

// Opens a model file for reading, raising ReadModelFile's errors.
void OpenModelFile(const QString& fileName, QFile& file) {
  const QFileInfo info(fileName);
  if (!info.exists()) {
    throw ModelFileError(QStringLiteral("Soubor ") + fileName + QStringLiteral(" neexistuje!"));
  }
  // A device or a pipe could be read for ever.
  if (!info.isFile()) throw ModelFileError(fileName + QStringLiteral(" is not a file"));
  file.setFileName(fileName);
  if (!file.open(QIODevice::ReadOnly)) throw ReadError(file);
}
}  // namespace

QByteArray ReadModelFile(const QString& fileName) {
  QFile file;
  OpenModelFile(fileName, file);
  const qint64 declared = file.size();
  if (declared > kMaxModelFileSize) throw TooLarge(fileName);

  QByteArray data(declared, Qt::Uninitialized);
  data.truncate(ReadUpTo(file, data.data(), declared));
  // A file that grew meanwhile, or one that declares no size, is read on in
  // pieces up to the limit.
  std::array<char, 16384> piece{};
  for (;;) {
    const qint64 got = file.read(piece.data(), static_cast<qint64>(piece.size()));
    if (got < 0) throw ReadError(file);
    if (got == 0) break;
    if (data.size() + got > kMaxModelFileSize) throw TooLarge(fileName);
    data.append(piece.data(), got);
  }
  return data;
}

// ---- one forward pass ----------------------------------------------------------

namespace {
// Below this the pages a load could give back are not worth the system calls.
constexpr qint64 kMappedFromBytes = qint64{8} * 1024 * 1024;
// Pages are given back in steps of this, and only well behind the reader.
constexpr qsizetype kReleaseStep = qsizetype{4} * 1024 * 1024;
constexpr qsizetype kKeptBehind = qsizetype{64} * 1024;
}  // namespace

ModelFileBytes::ModelFileBytes(const QString& fileName) {
#if defined(__linux__)
  QFile file;
  OpenModelFile(fileName, file);
  const qint64 declared = file.size();
  if (declared > kMaxModelFileSize) throw TooLarge(fileName);
  if (declared >= kMappedFromBytes) {
    const auto length = static_cast<size_t>(declared);
    void* memory =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
      // Making tens of thousands of small pages for the read cost more than
      // the read.
      AdviseLargePages(memory, length);
      auto* bytes = static_cast<char*>(memory);
      qint64 filled = 0;
      bool grew = false;
      try {
        filled = ReadUpTo(file, bytes, declared);
        char extra = 0;
        grew = ReadUpTo(file, &extra, 1) > 0;
      } catch (...) {
        munmap(memory, length);
        throw;
      }
      if (!grew) {
        mapped_ = bytes;
        mappedLength_ = length;
        data_ = mapped_;
        size_ = filled;
        return;
      }
      munmap(memory, length);
      // It grew meanwhile: read it as a whole after all.
    }
  }
#endif
  bytes_ = ReadModelFile(fileName);
  data_ = bytes_.constData();
  size_ = bytes_.size();
}

ModelFileBytes::~ModelFileBytes() {
#if defined(__linux__)
  if (mapped_ != nullptr) munmap(mapped_, mappedLength_);
#endif
}

void ModelFileBytes::Passed(qsizetype position) {
#if defined(__linux__)
  if (mapped_ == nullptr || position - released_ < kReleaseStep + kKeptBehind) return;
  const auto page = static_cast<qsizetype>(sysconf(_SC_PAGESIZE));
  const qsizetype end = (position - kKeptBehind) / page * page;
  if (end <= released_) return;
  madvise(mapped_ + released_, static_cast<size_t>(end - released_), MADV_DONTNEED);
  released_ = end;
#else
  (void)position;
#endif
}

}  // namespace velmo
